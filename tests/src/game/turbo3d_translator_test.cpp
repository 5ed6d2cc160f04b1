// The Turbo3D translator on object lists built in RDRAM: the translated F3D
// list must draw the same screen triangles as the Turbo3D list itself (both
// read by the small evaluators of screen_triangles.h), and keep its exact
// command layout, scratch use, notices and bounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "morvex_test/guest_memory.h"
#include "pellnor/gbi_matrix.h"
#include "pellnor/turbo3d_translator.h"
#include "screen_triangles.h"

namespace quellmar {
namespace {

using test::ScreenTriangle;

// KSEG0 base: ObjectList hands out addresses with this bit set, and the tests mask it off or
// subtract it wherever a physical RDRAM offset is needed.
constexpr uint32_t k0 = 0x80000000u;

// Input vertex as the tests write it; s, t and colour default so geometry-only vertices stay short
// to write.
struct Vertex {
    int16_t x, y, z;
    int16_t s = 0, t = 0;
    uint32_t colour = 0xFFFFFFFF;
};

// Three vertex slot indices and a flag byte; the flag shows up as the top byte of the triangle
// command's second word, so flag 1 gives 0x01000A14 and flag 2 gives 0x02000A14.
struct Triangle {
    uint8_t a, b, c, flag = 0;
};

// Three scale and three translation values, written at offsets 80 and 88 of a global state.
struct ViewportRecord {
    int16_t scale[3];
    int16_t translation[3];
};

constexpr ViewportRecord screen_viewport{{640, 480, 511}, {640, 480, 511}};

// Builds Turbo3D records in RDRAM from 0x200000 upward and the object list at
// 0x100000; addresses handed out are KSEG0 addresses.
class ObjectList {
public:
    explicit ObjectList(morvex::test::Rdram& rdram) : rdram(rdram) {}

    // Writes a 100-byte global state: perspective at 0, a command pair at 8, segment bases at 16 +
    // 4 * s, viewport at 80 and 88, and the RDP command address at 96.
    uint32_t global_state(const ViewportRecord& vp, uint16_t perspective = 0xFFFF,
                          std::vector<std::pair<int, uint32_t>> segments = {}, uint32_t rdp_commands = 0) {
        // allocate rounds up to 16, so these 100 bytes take 112 and the next record still starts
        // 16-aligned.
        const uint32_t g = allocate(100);
        rdram.set_u16(g, perspective);
        rdram.set_u32(g + 8, 0xBA001402); // an othermode command
        rdram.set_u32(g + 12, 0x00000000);
        for (const auto& [s, base] : segments) rdram.set_u32(g + 16 + 4 * s, base);
        for (int i = 0; i < 3; ++i) {
            rdram.set_u16(g + 80 + 2 * i, uint16_t(vp.scale[i]));
            rdram.set_u16(g + 88 + 2 * i, uint16_t(vp.translation[i]));
        }
        rdram.set_u32(g + 96, rdp_commands);
        return g;
    }

    // Writes an 88-byte object state: render and texture words, then vertex count, first slot,
    // triangle count and flag, a command pair at 16 and the object's matrix at 24.
    uint32_t state(uint8_t count, uint8_t first, uint8_t triangles, uint8_t flag, const double (&matrix)[4][4],
                   uint32_t render = 0x00020000, uint32_t texture = 0) {
        const uint32_t s = allocate(88);
        rdram.set_u32(s, render);
        rdram.set_u32(s + 4, texture);
        rdram.set_u8(s + 8, count);
        rdram.set_u8(s + 9, first);
        rdram.set_u8(s + 10, triangles);
        rdram.set_u8(s + 11, flag);
        rdram.set_u32(s + 16, 0xB900031D);
        rdram.set_u32(s + 20, 0x00552078);
        // write_mtx takes an offset from the RDRAM base, hence s + 24 - k0.
        write_mtx(rdram.base(), s + 24 - k0, matrix);
        return s;
    }

    // Each vertex takes 16 bytes: x, y, z, a flag word, s, t and a 32-bit colour.
    uint32_t vertices(const std::vector<Vertex>& list) {
        const uint32_t v = allocate(16 * uint32_t(list.size()));
        for (size_t i = 0; i < list.size(); ++i) {
            const uint32_t at = v + 16 * uint32_t(i);
            rdram.set_u16(at, uint16_t(list[i].x));
            rdram.set_u16(at + 2, uint16_t(list[i].y));
            rdram.set_u16(at + 4, uint16_t(list[i].z));
            rdram.set_u16(at + 6, 0x1234); // a flag the copies must clear
            rdram.set_u16(at + 8, uint16_t(list[i].s));
            rdram.set_u16(at + 10, uint16_t(list[i].t));
            rdram.set_u32(at + 12, list[i].colour);
        }
        return v;
    }

    // Each triangle takes 4 bytes: three slot indices and the flag.
    uint32_t triangles(const std::vector<Triangle>& list) {
        const uint32_t t = allocate(4 * uint32_t(list.size()));
        for (size_t i = 0; i < list.size(); ++i) {
            rdram.set_u8(t + 4 * uint32_t(i), list[i].a);
            rdram.set_u8(t + 4 * uint32_t(i) + 1, list[i].b);
            rdram.set_u8(t + 4 * uint32_t(i) + 2, list[i].c);
            rdram.set_u8(t + 4 * uint32_t(i) + 3, list[i].flag);
        }
        return t;
    }

    // Appends a 16-byte record of four addresses at the list start; the scenarios pass 0 as the
    // global state of later objects.
    void object(uint32_t global, uint32_t state, uint32_t vertices, uint32_t triangles) {
        const uint32_t at = list_start + 16 * objects++;
        rdram.set_u32(at, global);
        rdram.set_u32(at + 4, state);
        rdram.set_u32(at + 8, vertices);
        rdram.set_u32(at + 12, triangles);
    }

    uint32_t list() const { return list_start; }
    // The list length in bytes, as both translate_turbo3d and the evaluator take it.
    uint32_t size() const { return 16 * objects; }

    // Returns the translated list's physical address; the tests read it at 0xC00000.
    uint32_t translate(Turbo3DNotices& notices) const { return translate_turbo3d(rdram.base(), list(), size(), notices); }
    std::vector<ScreenTriangle> expected() const {
        // The reference evaluator reads the Turbo3D list directly at its physical address.
        return test::turbo3d_triangles(rdram.base(), list() & 0xFFFFFF, size());
    }

private:
    // Bump allocator with no freeing: returns the old top, then advances by the size rounded up to
    // 16, e.g. 88 bytes advance next by 96.
    uint32_t allocate(uint32_t bytes) {
        const uint32_t at = next;
        next += (bytes + 15) & ~15u;
        return at;
    }

    morvex::test::Rdram& rdram;
    uint32_t next = k0 + 0x200000;
    const uint32_t list_start = k0 + 0x100000;
    uint32_t objects = 0;
};

// Orthographic and perspective-like transforms (w varies with z).
constexpr double ortho[4][4] = {{0.01, 0, 0, 0}, {0, 0.01, 0, 0}, {0, 0, 0.01, 0}, {-0.5, 0.25, 0.1, 1}};
constexpr double tilted[4][4] = {{0.008, 0.002, 0, 0}, {-0.002, 0.009, 0, 0}, {0, 0, 0.01, 0.002},
                                 {0.1, -0.2, 0.3, 1}};

// Five vertices at mixed depths; states with count 3 use only the first three.
const std::vector<Vertex> square = {{-40, -40, 10}, {40, -40, 10}, {40, 40, 20}, {-40, 40, 20}, {0, 60, -30}};

// Reads count commands of two words each from a physical address through KSEG0.
std::vector<uint32_t> commands(morvex::test::Rdram& rdram, uint32_t from, uint32_t count) {
    std::vector<uint32_t> words;
    for (uint32_t i = 0; i < 2 * count; ++i) words.push_back(rdram.u32(k0 + from + 4 * i));
    return words;
}

// The translated list's commands up to its end command.
std::vector<std::pair<uint32_t, uint32_t>> translated(morvex::test::Rdram& rdram) {
    std::vector<std::pair<uint32_t, uint32_t>> list;
    for (uint32_t at = turbo3d_list_address;; at += 8) {
        list.emplace_back(rdram.u32(k0 + at), rdram.u32(k0 + at + 4));
        if (list.back().first == 0xB8000000) return list;
    }
}

// Counts the commands whose first word has opcode as its top byte.
size_t count_opcode(const std::vector<std::pair<uint32_t, uint32_t>>& list, uint32_t opcode) {
    size_t n = 0;
    for (const auto& command : list) n += (command.first >> 24) == opcode ? 1 : 0;
    return n;
}

TEST(Turbo3D, AListWhoseFirstObjectHasNoStateGivesTheIdentityLoadAndTheEnd) {
    morvex::test::Rdram rdram;
    ObjectList objects(rdram);
    objects.object(0, 0, 0, 0);
    Turbo3DNotices notices;
    // The returned address is physical.
    EXPECT_EQ(objects.translate(notices), 0xC00000u);
    EXPECT_EQ(commands(rdram, 0xC00000, 2), (std::vector<uint32_t>{0x01020040, 0x00BFFF00, 0xB8000000, 0}));
    // The identity matrix the list's first command loads from 0xBFFF00.
    EXPECT_EQ(commands(rdram, 0xBFFF00, 8), (std::vector<uint32_t>{0x00010000, 0, 0x00000001, 0, 0, 0x00010000, 0,
                                                                   0x00000001, 0, 0, 0, 0, 0, 0, 0, 0}));
    // A size below one record holds no object either.
    rdram.set_u32(k0 + 0xC00008, 0xDEADBEEF);
    // Size 15 is below one 16-byte record, so no object is read, and the poison word at 0xC00008
    // must be overwritten by the end command.
    translate_turbo3d(rdram.base(), objects.list(), 15, notices);
    EXPECT_EQ(rdram.u32(k0 + 0xC00008), 0xB8000000u);
}

TEST(Turbo3D, ATriangleLoadsItsObjectsMatrixOnceAndEachVertexIntoItsSlot) {
    morvex::test::Rdram rdram;
    ObjectList objects(rdram);
    const uint32_t g = objects.global_state(screen_viewport, 0x1234);
    const uint32_t s = objects.state(3, 0, 2, 0, ortho, 0x00020002, 5);
    // Vertex count 3 from slot 0, then two triangles over slots 0 to 2 with flags 1 and 2.
    objects.object(g, s, objects.vertices(square), objects.triangles({{0, 1, 2, 1}, {0, 1, 2, 2}}));
    Turbo3DNotices notices;
    objects.translate(notices);
    const auto list = translated(rdram);
    // Identity, 15 segments, perspective, viewport, othermode; then the object.
    ASSERT_EQ(list.size(), 1u + 18 + 4 + 5 + 4 + 1);
    // Entries 1 through 15 carry segments 1 to 15, each with base 0 since no segment was given.
    EXPECT_EQ(list[1], std::make_pair(0xBC000406u, 0u));
    EXPECT_EQ(list[15], std::make_pair(0xBC003C06u, 0u));
    EXPECT_EQ(list[16], std::make_pair(0xBC00000Eu, 0x1234u));
    // The viewport is loaded from the global state's offset 80.
    EXPECT_EQ(list[17], std::make_pair(0x03800010u, (g & 0xFFFFFF) + 80));
    EXPECT_EQ(list[18], std::make_pair(0xBA001402u, 0u));
    EXPECT_EQ(list[19], std::make_pair(0xB6000000u, 0xFFFFFFFFu));
    EXPECT_EQ(list[20], std::make_pair(0xB7000000u, 0x00020006u));
    EXPECT_EQ(list[21], std::make_pair(0xBB000501u, 0xFFFFFFFFu)); // tile 5, texture on from the render state
    EXPECT_EQ(list[22], std::make_pair(0xB900031Du, 0x00552078u));
    // The matrix is loaded from the state's offset 24.
    EXPECT_EQ(list[23], std::make_pair(0x01030040u, (s & 0xFFFFFF) + 24));
    EXPECT_EQ(list[24].first, 0x04000010u);
    EXPECT_EQ(list[25].first, 0x04010010u);
    // Consecutive slots read consecutive 16-byte input vertices.
    EXPECT_EQ(list[25].second, list[24].second + 16);
    EXPECT_EQ(list[26].first, 0x04020010u);
    EXPECT_EQ(list[27], std::make_pair(0xBF000000u, 0x01000A14u));
    // The second triangle finds the matrix loaded.
    EXPECT_EQ(list[28].first, 0x04000010u);
    EXPECT_EQ(list[31], std::make_pair(0xBF000000u, 0x02000A14u));
    EXPECT_TRUE(test::same_triangles(test::f3d_triangles(rdram.base(), 0xC00000), objects.expected()));
}

// Each scenario builds a list; the translation must draw what the list draws.
struct Scenario {
    const char* name;
    void (*build)(ObjectList& objects);
    size_t triangles;
};

const Scenario scenarios[] = {
    {"vertex slots shared by two objects with their own matrices",
     [](ObjectList& o) {
         const uint32_t g = o.global_state(screen_viewport);
         o.object(g, o.state(3, 0, 1, 0, ortho), o.vertices(square), o.triangles({{0, 1, 2}}));
         // Loads two vertices into slots 3 and 4 under its own matrix while slots 0 to 2 keep the
         // first object's transform; {3, 4, 1, 2} carries flag 2.
         o.object(0, o.state(2, 3, 2, 0, tilted), o.vertices({square[3], square[4]}),
                  o.triangles({{0, 3, 4}, {3, 4, 1, 2}}));
     },
     3},
    {"an object without a matrix takes the last object's transform",
     [](ObjectList& o) {
         const uint32_t g = o.global_state(screen_viewport);
         o.object(g, o.state(3, 0, 1, 0, tilted), o.vertices(square), o.triangles({{0, 1, 2}}));
         // With turbo3d_no_matrix, slots 3 to 5 take tilted from the object before, not this
         // state's ortho.
         o.object(0, o.state(3, 3, 1, turbo3d_no_matrix, ortho), o.vertices({square[2], square[3], square[4]}),
                  o.triangles({{3, 4, 5}}));
     },
     2},
    {"screen-space objects under two viewports",
     [](ObjectList& o) {
         const uint32_t g1 = o.global_state(screen_viewport);
         const std::vector<Vertex> screen = {{100, 200, 300}, {900, 220, 310}, {500, 800, 320}};
         o.object(g1, o.state(3, 0, 1, turbo3d_no_xfm, ortho), o.vertices(screen), o.triangles({{0, 1, 2}}));
         // Slot 0 still holds the first object's vertex when this object draws {3, 4, 0}.
         o.object(0, o.state(3, 3, 1, turbo3d_no_xfm, ortho), o.vertices(screen), o.triangles({{3, 4, 0}}));
         // A second global state changes the viewport for the objects after it.
         const uint32_t g2 = o.global_state({{320, 240, 511}, {400, 300, 200}});
         o.object(g2, o.state(3, 0, 1, turbo3d_no_xfm, ortho), o.vertices(screen), o.triangles({{2, 1, 0}}));
         // A transformed object after screen-space ones; its triangle reuses slot 1 from the
         // object before.
         o.object(0, o.state(3, 6, 1, 0, tilted), o.vertices(square), o.triangles({{6, 7, 1}}));
     },
     4},
    {"segmented addresses through the global state's bases",
     [](ObjectList& o) {
         const uint32_t vertices = o.vertices(square);
         const uint32_t triangles = o.triangles({{0, 1, 2}, {2, 3, 0}});
         // Segment 5 holds the vertices' physical address and segment 6 the base 0x100, so
         // 0x06000000 plus the triangles' offset minus 0x100 resolves back to them.
         const uint32_t g = o.global_state(screen_viewport, 0xFFFF, {{5, vertices & 0xFFFFFF}, {6, 0x100}});
         o.object(g, o.state(4, 0, 2, 0, tilted), 0x05000000, 0x06000000 + (triangles & 0xFFFFFF) - 0x100);
     },
     2},
    {"slots from 62 take only two vertices; triangles on empty slots are dropped",
     [](ObjectList& o) {
         const uint32_t g = o.global_state(screen_viewport);
         // Count 5 from slot 62 leaves room for slots 62 and 63 only; of these triangles only {63,
         // 62, 63} uses filled slots, as slot 0 is still empty and 64 is out of range.
         o.object(g, o.state(5, 62, 3, 0, ortho), o.vertices(square),
                  o.triangles({{62, 63, 0}, {62, 63, 64}, {63, 62, 63}}));
         // Fills slot 0, so the same {62, 63, 0} now draws.
         o.object(0, o.state(1, 0, 1, 0, tilted), o.vertices({square[4]}), o.triangles({{62, 63, 0}}));
     },
     2},
};

TEST(Turbo3D, TheTranslatedListDrawsTheObjectListsScreenTriangles) {
    for (const Scenario& scenario : scenarios) {
        morvex::test::Rdram rdram;
        ObjectList objects(rdram);
        scenario.build(objects);
        Turbo3DNotices notices;
        // Stderr is captured only to keep notices out of the test output.
        testing::internal::CaptureStderr();
        objects.translate(notices);
        testing::internal::GetCapturedStderr();
        const std::vector<ScreenTriangle> expected = objects.expected();
        EXPECT_EQ(expected.size(), scenario.triangles) << scenario.name;
        EXPECT_TRUE(test::same_triangles(test::f3d_triangles(rdram.base(), 0xC00000), expected)) << scenario.name;
    }
}

TEST(Turbo3D, ScreenSpaceObjectsShareOneMatrixPerViewportAndCopyTheirVerticesWithoutFlags) {
    morvex::test::Rdram rdram;
    ObjectList objects(rdram);
    const uint32_t g1 = objects.global_state(screen_viewport);
    // The first vertex has its own s, t and colour so its copy can be checked field by field.
    const std::vector<Vertex> screen = {{100, 200, 300, 7, 9, 0x11223344}, {900, 220, 310}, {500, 800, 320}};
    objects.object(g1, objects.state(3, 0, 1, turbo3d_no_xfm, ortho), objects.vertices(screen),
                   objects.triangles({{0, 1, 2}}));
    objects.object(0, objects.state(3, 3, 1, turbo3d_no_xfm, ortho), objects.vertices(screen),
                   objects.triangles({{3, 4, 5}}));
    const uint32_t g2 = objects.global_state({{320, 240, 511}, {400, 300, 200}});
    objects.object(g2, objects.state(3, 0, 1, turbo3d_no_xfm, ortho), objects.vertices(screen),
                   objects.triangles({{0, 1, 2}}));
    Turbo3DNotices notices;
    testing::internal::CaptureStderr();
    objects.translate(notices);
    const std::string log = testing::internal::GetCapturedStderr();
    const auto list = translated(rdram);
    std::vector<uint32_t> loaded;
    for (const auto& command : list) {
        if (command.first == 0x01030040) loaded.push_back(command.second);
    }
    // One matrix for the first viewport, made at the start of the scratch
    // area, then the six vertex copies, then the second viewport's matrix.
    EXPECT_EQ(loaded, (std::vector<uint32_t>{0xE00000, 0xE00000 + 64 + 6 * 16}));
    // The first copy at 0xE00040 follows the 64-byte matrix: x and y packed, z with the 0x1234
    // flag word cleared, then s and t, then the colour.
    EXPECT_EQ(rdram.u32(k0 + 0xE00040), (100u << 16) | 200u);
    EXPECT_EQ(rdram.u32(k0 + 0xE00044), 300u << 16); // the flag cleared
    EXPECT_EQ(rdram.u32(k0 + 0xE00048), (7u << 16) | 9u);
    EXPECT_EQ(rdram.u32(k0 + 0xE0004C), 0x11223344u);
    char first_line[96];
    // vtxp and trip are the vertex and triangle addresses as stored in the object's record.
    std::snprintf(first_line, sizeof(first_line), "[t3d] NO_XFM object: vtxp=%08X trip=%08X vtx=3 v0=0 tris=1 ",
                  rdram.u32(objects.list() + 8), rdram.u32(objects.list() + 12));
    EXPECT_EQ(log.find(first_line), 0u) << log;
    char viewport_part[64];
    // The viewport address printed is the global state's physical address plus 80.
    std::snprintf(viewport_part, sizeof(viewport_part), "viewport=%06X vp=(640,480,511 | 640,480,511)\n",
                  (g1 & 0xFFFFFF) + 80);
    EXPECT_NE(log.find(viewport_part), std::string::npos) << log;
}

TEST(Turbo3D, AViewportWithAZeroScaleGivesScreenSpaceObjectsNoVertices) {
    morvex::test::Rdram rdram;
    ObjectList objects(rdram);
    // A y scale of zero.
    const uint32_t g = objects.global_state({{640, 0, 511}, {640, 480, 511}});
    objects.object(g, objects.state(3, 0, 1, turbo3d_no_xfm, ortho), objects.vertices(square),
                   objects.triangles({{0, 1, 2}}));
    Turbo3DNotices notices;
    testing::internal::CaptureStderr();
    objects.translate(notices);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_opcode(translated(rdram), 0xBF), 0u);
    EXPECT_EQ(count_opcode(translated(rdram), 0x04), 0u);
}

TEST(Turbo3D, NoticesArePrintedOnceForTransformOnlyObjectsAndSixTimesForScreenSpaceOnes) {
    morvex::test::Rdram rdram;
    ObjectList objects(rdram);
    const uint32_t g = objects.global_state(screen_viewport);
    const uint32_t vertices = objects.vertices(square);
    const uint32_t triangles = objects.triangles({{0, 1, 2}});
    // Two transform-only objects around eight screen-space ones, all sharing one state per kind.
    objects.object(g, objects.state(3, 0, 1, turbo3d_xfm_only, ortho), vertices, triangles);
    for (int i = 0; i < 8; ++i) objects.object(0, objects.state(3, 0, 1, turbo3d_no_xfm, ortho), vertices, triangles);
    objects.object(0, objects.state(3, 0, 1, turbo3d_xfm_only, ortho), vertices, triangles);
    Turbo3DNotices notices;
    testing::internal::CaptureStderr();
    objects.translate(notices);
    // The second run shares notices, so its counts add to the first's: the transform-only notice
    // appears once over four such objects and the screen-space one six times over sixteen.
    objects.translate(notices);
    const std::string log = testing::internal::GetCapturedStderr();
    auto occurrences = [&](const std::string& text) {
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(occurrences("[quellmar] Turbo3D XFM_ONLY object not supported yet, skipped\n"), 1u) << log;
    EXPECT_EQ(occurrences("[t3d] NO_XFM object: "), 6u) << log;
    // Transform-only objects emit nothing of their own.
    EXPECT_EQ(count_opcode(translated(rdram), 0xB6), 8u);
}

TEST(Turbo3D, AListFillingTheOutputEndsAtTheLastSlotWithOneLine) {
    morvex::test::Rdram rdram;
    ObjectList objects(rdram);
    const uint32_t g = objects.global_state(screen_viewport);
    // 255 triangles, the even-indexed ones over slots 2 to 4 with flag 1; 300 objects of them give
    // 76,500 expected triangles, more than the output holds.
    std::vector<Triangle> many(255, Triangle{0, 1, 2});
    for (int i = 0; i < 255; i += 2) many[i] = Triangle{2, 3, 4, 1};
    const uint32_t vertices = objects.vertices(square);
    const uint32_t triangles = objects.triangles(many);
    const uint32_t state = objects.state(5, 0, 255, 0, tilted);
    objects.object(g, state, vertices, triangles);
    // Later objects pass 0 as the global state and reuse the one state record.
    for (int i = 0; i < 299; ++i) objects.object(0, state, vertices, triangles);
    Turbo3DNotices notices;
    testing::internal::CaptureStderr();
    objects.translate(notices);
    const std::string log = testing::internal::GetCapturedStderr();
    // Overflow is reported on one line only, however many objects did not fit.
    EXPECT_EQ(log, "[quellmar] Turbo3D translation overflowed its buffer, frame truncated\n");
    EXPECT_EQ(rdram.u32(k0 + turbo3d_end_slot), 0xB8000000u);
    EXPECT_EQ(rdram.u32(k0 + turbo3d_end_slot + 8), 0u); // nothing past the area
    const std::vector<ScreenTriangle> drawn = test::f3d_triangles(rdram.base(), 0xC00000);
    std::vector<ScreenTriangle> expected = objects.expected();
    // Some but not all triangles fit: more than 60,000 of the 76,500.
    ASSERT_LT(drawn.size(), expected.size());
    ASSERT_GT(drawn.size(), 60000u);
    // What was drawn must be the expected triangles' prefix, in order.
    expected.resize(drawn.size());
    EXPECT_TRUE(test::same_triangles(drawn, expected));
}

} // namespace
} // namespace quellmar
