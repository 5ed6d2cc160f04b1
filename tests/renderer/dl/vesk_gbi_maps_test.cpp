// The handler maps of every family as recognition fills them: each command
// byte names exactly the handler the family assigns, and every other byte is
// empty. Behaviour of the handlers is tested with each family.

#include <map>
#include <set>

#include "vesk_dl/vesk_gbi_extended.h"
#include "vesk_dl/vesk_gbi_f3d.h"
#include "vesk_dl/vesk_gbi_f3dex.h"
#include "vesk_dl/vesk_gbi_rdp.h"
#include "vesk_dl/vesk_gbi_s2dex.h"
#include "vesk_frame_fixture.h"

using namespace Vesk;

namespace {

using Map = std::map<uint32_t, GBIFunction>;

// The RDP handlers at their full command bytes.
Map rdpEntries() {
    using namespace GBI_RDP;
    // Every RDP command at its full byte, 0x00 and 0xE4 to 0xFF with 0xF1 left out: 28 entries
    // that each family map starts from.
    return {{0x00, noOp},         {0xE4, texrect},      {0xE5, texrectFlip},  {0xE6, loadSync},
            {0xE7, pipeSync},     {0xE8, tileSync},     {0xE9, fullSync},     {0xEA, setKeyGB},
            {0xEB, setKeyR},      {0xEC, setConvert},   {0xED, setScissor},   {0xEE, setPrimDepth},
            {0xEF, setOtherMode}, {0xF0, loadTLUT},     {0xF2, setTileSize},  {0xF3, loadBlock},
            {0xF4, loadTile},     {0xF5, setTile},      {0xF6, fillRect},     {0xF7, setFillColor},
            {0xF8, setFogColor},  {0xF9, setBlendColor}, {0xFA, setPrimColor}, {0xFB, setEnvColor},
            {0xFC, setCombine},   {0xFD, setTextureImage}, {0xFE, setDepthImage}, {0xFF, setColorImage}};
}

// Works on a copy: a null handler removes the byte, and any other adds or replaces it. F3DWAVE
// uses the null to leave 0xB4 empty.
Map with(Map base, const Map& changes) {
    for (const auto& [byte, handler] : changes) {
        if (handler == nullptr) {
            base.erase(byte);
        } else {
            base[byte] = handler;
        }
    }
    return base;
}

Map f3dMap() {
    using namespace GBI_F3D;
    // F3D replaces the RDP no-op at 0x00 with the extended hook and the three image commands with
    // its own handlers.
    return with(rdpEntries(), {{0x00, GBI_EXTENDED::noOpHook}, {0x01, matrix}, {0x03, moveMem}, {0x04, vertex},
                               {0x06, runDl}, {0x09, sprite2DBase}, {0xB3, rdpHalf2}, {0xB4, rdpHalf1},
                               {0xB5, quad}, {0xB6, clearGeometryMode}, {0xB7, setGeometryMode}, {0xB8, endDl},
                               {0xB9, setOtherModeL}, {0xBA, setOtherModeH}, {0xBB, texture}, {0xBC, moveWord},
                               {0xBD, popMatrix}, {0xBE, cullDl}, {0xBF, tri1}, {0xC0, GBI_RDP::noOp},
                               {0xFD, setTextureImage}, {0xFE, setDepthImage}, {0xFF, setColorImage}});
}

Map f3dexMap() {
    using namespace GBI_F3DEX;
    // F3DEX builds on F3D, rebinding the geometry bytes to its own handlers and adding 0xAF to
    // 0xB2.
    return with(f3dMap(), {{0x04, vertex}, {0xAF, loadUCode}, {0xB0, branchZ}, {0xB1, tri2}, {0xB2, modifyVertex},
                           {0xB5, quad}, {0xBE, cullDl}, {0xBF, tri1}});
}

Map f3dex2Map() {
    using namespace GBI_F3DEX2;
    // F3DEX2 starts again from the RDP entries because its command bytes move; it reuses F3DEX's
    // modify vertex, cull, depth branch and microcode load at new bytes.
    return with(rdpEntries(),
                {{0x01, vertex}, {0x02, GBI_F3DEX::modifyVertex}, {0x03, GBI_F3DEX::cullDl},
                 {0x04, GBI_F3DEX::branchZ}, {0x05, tri1}, {0x06, tri2}, {0x07, quad}, {0x08, line3D},
                 {0xD5, special1}, {0xD6, dmaIO}, {0xD7, texture}, {0xD8, popMatrix}, {0xD9, geometryMode},
                 {0xDA, matrix}, {0xDB, moveWord}, {0xDC, moveMem}, {0xDD, GBI_F3DEX::loadUCode},
                 {0xDE, GBI_F3D::runDl}, {0xDF, GBI_F3D::endDl}, {0xE0, GBI_EXTENDED::noOpHook},
                 {0xE1, GBI_F3D::rdpHalf1}, {0xE2, setOtherModeL}, {0xE3, setOtherModeH}, {0xEF, setOtherMode},
                 {0xF1, GBI_F3D::rdpHalf2}, {0xFD, GBI_F3D::setTextureImage}, {0xFE, GBI_F3D::setDepthImage},
                 {0xFF, GBI_F3D::setColorImage}});
}

Map s2dexMap() {
    using namespace GBI_S2DEX;
    // S2DEX keeps F3D's list control, half words and other-mode handlers but none of its geometry;
    // 0xE4 becomes half word 0, replacing the RDP texture rectangle.
    return with(rdpEntries(),
                {{0x00, GBI_EXTENDED::noOpHook}, {0x01, bg1Cyc}, {0x02, bgCopy}, {0x06, GBI_F3D::runDl},
                 {0xAF, GBI_F3DEX::loadUCode}, {0xB1, objRenderMode}, {0xB3, GBI_F3D::rdpHalf2},
                 {0xB4, GBI_F3D::rdpHalf1}, {0xB8, GBI_F3D::endDl}, {0xB9, GBI_F3D::setOtherModeL},
                 {0xBA, GBI_F3D::setOtherModeH}, {0xBC, moveWord}, {0xC1, objLoadTxtr}, {0xC2, objLoadTxSprite},
                 {0xC3, objLoadTxRect}, {0xC4, objLoadTxRectR}, {0xE4, rdpHalf0}, {0xFD, GBI_F3D::setTextureImage},
                 {0xFE, GBI_F3D::setDepthImage}, {0xFF, GBI_F3D::setColorImage}});
}

Map s2dex2Map() {
    using namespace GBI_S2DEX;
    // S2DEX2 moves the object commands to 0x05 through 0x0B and borrows F3DEX2's other-mode
    // handlers.
    return with(rdpEntries(),
                {{0x05, objLoadTxtr}, {0x06, objLoadTxSprite}, {0x07, objLoadTxRect}, {0x08, objLoadTxRectR},
                 {0x09, bg1Cyc}, {0x0A, bgCopy}, {0x0B, objRenderMode}, {0xDB, GBI_S2DEX2::moveWord},
                 {0xDD, GBI_F3DEX::loadUCode}, {0xDE, GBI_F3D::runDl}, {0xDF, GBI_F3D::endDl},
                 {0xE0, GBI_EXTENDED::noOpHook}, {0xE1, GBI_F3D::rdpHalf1}, {0xE2, GBI_F3DEX2::setOtherModeL},
                 {0xE3, GBI_F3DEX2::setOtherModeH}, {0xE4, GBI_S2DEX2::rdpHalf0}, {0xEF, GBI_F3DEX2::setOtherMode},
                 {0xF1, GBI_F3D::rdpHalf2}, {0xFD, GBI_F3D::setTextureImage}, {0xFE, GBI_F3D::setDepthImage},
                 {0xFF, GBI_F3D::setColorImage}});
}

Map mapOf(const GBI& gbi) {
    // Only occupied bytes are kept, so an expected map lists just the handlers and any extra
    // handler in the table shows as a difference.
    Map map;
    for (uint32_t byte = 0; byte < 256; byte++) {
        if (gbi.map[byte] != nullptr) map[byte] = gbi.map[byte];
    }
    return map;
}

struct FamilyMaps : test::FrameFixture {};

} // namespace

TEST_F(FamilyMaps, EveryFamilyMapsEachByteToItsHandler) {
    // The two reset hooks each family must install, null where a family has none after a load, and
    // its push value: 4 for the F3D, F3DEX and S2DEX maps, 1 for the F3DEX2 and S2DEX2 ones.
    const struct {
        GBIUCode ucode;
        Map expected;
        GBIResetFunction reset;
        GBIResetFunction resetFromLoad;
        uint32_t pushValue;
    } cases[] = {
        {GBIUCode::F3D, f3dMap(), GBI_F3D::reset, nullptr, 4},
        {GBIUCode::F3DGOLDEN, with(f3dMap(), {{0xB1, GBI_F3DGOLDEN::triX}, {0xBD, GBI_F3D::moveWord}}),
         GBI_F3D::reset, nullptr, 4},
        {GBIUCode::F3DPD,
         with(f3dMap(), {{0x04, GBI_F3DPD::vertex}, {0x07, GBI_F3DPD::vertexColor}, {0xB1, GBI_F3DGOLDEN::triX}}),
         GBI_F3D::reset, nullptr, 4},
        {GBIUCode::F3DWAVE,
         with(f3dMap(), {{0x04, GBI_F3DWAVE::vertex}, {0xBF, GBI_F3DWAVE::tri1}, {0xB1, GBI_F3DWAVE::tri2},
                         {0xB5, GBI_F3DWAVE::quad}, {0xB2, GBI_F3D::rdpHalf2}, {0xB3, GBI_F3D::rdpHalf1},
                         {0xB4, nullptr}}),
         GBI_F3D::reset, nullptr, 4},
        {GBIUCode::F3DEX, f3dexMap(), GBI_F3D::reset, GBI_F3D::reset, 4},
        {GBIUCode::F3DEX2, f3dex2Map(), GBI_F3DEX2::reset, GBI_F3DEX2::reset, 1},
        {GBIUCode::F3DZEX2, with(f3dex2Map(), {{0x04, GBI_F3DZEX2::branchW}}), GBI_F3DEX2::reset,
         GBI_F3DEX2::reset, 1},
        {GBIUCode::L3DEX2, with(f3dex2Map(), {{0x08, GBI_L3DEX2::line3D}}), GBI_F3DEX2::reset, GBI_F3DEX2::reset,
         1},
        {GBIUCode::S2DEX, s2dexMap(), GBI_S2DEX::reset, nullptr, 4},
        {GBIUCode::S2DEX2, s2dex2Map(), GBI_S2DEX2::reset, GBI_S2DEX2::resetFromLoad, 1},
    };
    for (const auto& c : cases) {
        useFamily(c.ucode);
        const GBI* gbi = interpreter.currentGBI;
        ASSERT_NE(gbi, nullptr) << uint32_t(c.ucode);
        EXPECT_EQ(gbi->ucode, c.ucode);
        const Map actual = mapOf(*gbi);
        // Compared byte by byte rather than as whole maps, so a failure names the family and the
        // byte.
        for (uint32_t byte = 0; byte < 256; byte++) {
            const auto expected = c.expected.find(byte);
            const auto found = actual.find(byte);
            // A byte missing from a map counts as null, so both a lost handler and an unexpected
            // one fail.
            const GBIFunction want = expected != c.expected.end() ? expected->second : nullptr;
            const GBIFunction got = found != actual.end() ? found->second : nullptr;
            EXPECT_EQ(got, want) << "family " << uint32_t(c.ucode) << " byte 0x" << std::hex << byte;
        }
        EXPECT_EQ(gbi->reset, c.reset) << uint32_t(c.ucode);
        EXPECT_EQ(gbi->resetFromLoad, c.resetFromLoad) << uint32_t(c.ucode);
        EXPECT_EQ(gbi->constants.at(F3DENUM::G_MTX_PUSH), c.pushValue) << uint32_t(c.ucode);
        // Selecting the family also copies its push value into the RSP's push mask.
        EXPECT_EQ(rsp.pushMask, c.pushValue);
    }
}

TEST_F(FamilyMaps, RawRDPStreamsIndexBySixBitOpcodes) {
    GBI raw;
    // Raw streams index by six-bit opcodes rather than full bytes.
    GBI_RDP::setup(&raw, false);
    Map expected;
    for (const auto& [byte, handler] : rdpEntries()) {
        // The opcode is the byte's low six bits: 0xE4 becomes 0x24 and 0xFF becomes 0x3F.
        expected[byte & 0x3F] = handler;
    }
    // Texture rectangles take their low-level forms, which read coordinates from their own words.
    expected[0x24] = GBI_RDP::texrectLLE;
    expected[0x25] = GBI_RDP::texrectFlipLLE;
    // The eight triangle opcodes 0x08 to 0x0F share one handler.
    for (uint32_t op = 0x08; op <= 0x0F; op++) expected[op] = GBI_RDP::tri;
    EXPECT_EQ(mapOf(raw), expected);
    // 28 RDP entries plus 8 triangle opcodes; the rectangle forms only replace the entries at 0x24
    // and 0x25.
    EXPECT_EQ(mapOf(raw).size(), 36u);
    // 0x31 is 0xF1's opcode, which the RDP list leaves out.
    EXPECT_EQ(raw.map[0x31], nullptr);
}

TEST_F(FamilyMaps, ExtendedTableHasOneHandlerPerIndex) {
    // A set drops repeated handlers, so its size reaches CommandCount only with that many distinct
    // ones.
    std::set<GBIFunction> distinct(std::begin(GBI_EXTENDED::Map), std::end(GBI_EXTENDED::Map));
    EXPECT_EQ(distinct.size(), GBI_EXTENDED::CommandCount);
    EXPECT_EQ(GBI_EXTENDED::Map[0], GBI_EXTENDED::noOp);
    EXPECT_EQ(GBI_EXTENDED::Map[52], GBI_EXTENDED::setScissorAspectV1);
    // The interpreter dispatches extended commands through extendedOp.
    EXPECT_EQ(interpreter.extendedFunction, GBI_EXTENDED::extendedOp);
}
