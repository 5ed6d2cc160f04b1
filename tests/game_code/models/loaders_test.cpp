// The loaders by file type: what each type's new-file and reload actions do
// with a file of a synthetic cartridge, and the calls they make into the
// models and audio code.

#include <algorithm>

#include "asset_fixture.h"
#include "game_audio/memory_map.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "game_test/guest_callbacks.h"
#include "game_test/wad_builder.h"

namespace quellmar::test {
namespace {

using namespace quellmar::models;

// Loads folders of a built cartridge image and reads back the asset entries' words and the calls
// recorded by the callee fakes.
class Loaders : public AssetFixture {
protected:
    // Loads one folder holding `files` under `tag`.
    void load(std::vector<WadFile> files, uint16_t tag = 1) {
        // The image holds a single folder named DATA. It is opened with `tag`, which later tests
        // vary to choose a sound channel.
        set_rom(build_wad({{"DATA", std::move(files)}}));
        open("/DATA", tag);
    }
    uint32_t field(uint32_t index, Field<uint32_t> f) { return memory.u32(entry(index) + f.offset); }
    int32_t slot_of(uint32_t index, Field<int32_t> f) {
        // The slot is stored as an unsigned word and read back signed, so an empty slot compares
        // as −1.
        return static_cast<int32_t>(memory.u32(entry(index) + f.offset));
    }
    std::vector<std::string> calls() { return callee_fakes().texts(); }
    std::vector<std::string> calls_except_reads() {
        std::vector<std::string> out;
        for (const std::string& text : calls()) {
            // rfind with position 0 is a prefix test. It drops DMA reads, so expectations list
            // only the calls into other code.
            if (text.rfind("dma_read", 0) != 0) out.push_back(text);
        }
        return out;
    }
};

// Builds the expected text through FakeCall, so it is formatted exactly like the recorded calls.
std::string text(const char* name, std::initializer_list<uint32_t> args) { return FakeCall{name, args}.text(); }

// A model file of `nodes` nodes (word 1), padded to 64 bytes.
std::vector<uint8_t> model_file(uint32_t nodes) {
    // Word 0 is 0x40 and word 1 is the node count. The rest is zero up to 64 bytes.
    std::vector<uint8_t> bytes = words({0x40, nodes});
    bytes.resize(64, 0);
    return bytes;
}

TEST_F(Loaders, OffsetTablesBecomeAddresses) {
    // Word 0 is the count 3, and words 1 to 3 are the offsets 0, 8 and 12. The tail is padding of
    // 0xAA up to 32 bytes.
    std::vector<uint8_t> file = words({3, 0, 8, 12});
    file.resize(32, 0xAA);
    load({{"TABLE", 0, file}, {"EMPTY", 0, words({0, 0x11111111})}});
    const uint32_t data = field(0, asset_entry::data);
    // The payload starts after the four header words. The first three words are expected to become
    // payload + 0, + 8 and + 12, and the count moves to data2.
    const uint32_t payload = data + 16;
    EXPECT_EQ(memory.u32(data), payload);
    EXPECT_EQ(memory.u32(data + 4), payload + 8);
    EXPECT_EQ(memory.u32(data + 8), payload + 12);
    EXPECT_EQ(memory.u32(data + 12), 12u) << "the last offset stays where it was";
    EXPECT_EQ(field(0, asset_entry::data2), 3u);
    const uint32_t empty = field(1, asset_entry::data);
    // The second file's count is 0, so its words, including 0x11111111, are expected unchanged and
    // data2 to be 0.
    EXPECT_EQ(memory.u32(empty), 0u);
    EXPECT_EQ(memory.u32(empty + 4), 0x11111111u) << "a count of 0 leaves the data";
    EXPECT_EQ(field(1, asset_entry::data2), 0u);
}

TEST_F(Loaders, AnOffsetTableLongerThanItsFileIsCut) {
    // A count of 0x40000000 in a 12-byte file is expected to shrink to 2. The first word is
    // expected to become data + 12 + 4, from its offset 4.
    load({{"TABLE", 0, words({0x40000000, 4, 8})}});
    const uint32_t data = field(0, asset_entry::data);
    EXPECT_EQ(field(0, asset_entry::data2), 2u);
    EXPECT_EQ(memory.u32(data), data + 12 + 4);
}

// A texture of 2 × 2 pixels whose first pixel selects palette entry 1.
std::vector<uint8_t> texture() {
    // Header words hold width 2 and height 2. Four one-byte pixel indices follow, then three
    // big-endian 16-bit palette colours, so entry 0 is at +20 and entry 1 at +22.
    std::vector<uint8_t> bytes = words({2, 2, 0, 0});
    for (uint8_t pixel : {1, 0, 0, 2}) bytes.push_back(pixel);
    for (uint16_t colour : {0x1111, 0x2222, 0x3333}) {
        bytes.push_back(static_cast<uint8_t>(colour >> 8));
        bytes.push_back(static_cast<uint8_t>(colour));
    }
    return bytes;
}

// A sprite of three frames using textures "TEXA" and "TEXB" (and index 3, past them).
std::vector<uint8_t> sprite() {
    // The frame count is at word 4, texture names in 16-byte slots from offset 8, and the frame
    // table offset at 0x48. The frames are 16 bytes each from 0x4C.
    std::vector<uint8_t> bytes(0x4C + 3 * 16, 0);
    put_word(bytes, 4, 3);
    // "texa" is lowercase, yet frame 0 is expected to resolve to the entry loaded as "TEXA".
    for (const auto& [k, name] : {std::pair{0u, "texa"}, std::pair{1u, "TEXB"}}) {
        for (uint32_t i = 0; name[i] != 0; i++) bytes[8 + 16 * k + i] = static_cast<uint8_t>(name[i]);
    }
    put_word(bytes, 0x48, 0x4C);
    // Each frame has a data offset at +4 and a texture index at +8. Index 3 is past both names.
    const uint32_t frames[3][2] = {{0x100, 0}, {0x200, 1}, {0x300, 3}};
    for (uint32_t f = 0; f < 3; f++) {
        put_word(bytes, 0x4C + 16 * f + 4, frames[f][0]);
        put_word(bytes, 0x4C + 16 * f + 8, frames[f][1]);
    }
    return bytes;
}

TEST_F(Loaders, SpritesPointAtTheirFramesAndTextures) {
    load({{"TEXA", 1, texture()}, {"SPRITE", 2, sprite()}});
    const uint32_t tex = field(0, asset_entry::data);
    const uint32_t file = field(1, asset_entry::data);
    EXPECT_EQ(memory.u16(tex + 16 + 4 + 2), 0u) << "the first pixel's palette entry is now transparent";
    EXPECT_EQ(memory.u16(tex + 16 + 4), 0x1111u);
    EXPECT_EQ(memory.u32(file + 0x48), file + 0x4C);
    const uint32_t frames = file + 0x4C;
    EXPECT_EQ(memory.u32(frames + 4), file + 0x100);
    // The texture index at +8 is expected to yield the texture entry's address at +12.
    EXPECT_EQ(memory.u32(frames + 12), tex);
    EXPECT_EQ(memory.u32(frames + 16 + 12), 0u) << "TEXB is not loaded: no address";
    EXPECT_EQ(memory.u32(frames + 32 + 12), 0u) << "index past the names";
    const int32_t slot = slot_of(1, asset_entry::slot);
    // The sprite's memory slot is expected to carry func_80027004's address in its word at +0xC.
    EXPECT_EQ(memory.u32(kernel::mem_slots.address + 16 * static_cast<uint32_t>(slot) + 0xC),
              address_of::func_80027004);

    // Opened again: the textures are found again, the key is not applied again.
    memory.set_u16(tex + 16 + 4 + 2, 0x7777);
    memory.set_u32(frames + 12, 0);
    open("/DATA", 1);
    EXPECT_EQ(memory.u16(tex + 16 + 4 + 2), 0x7777u);
    EXPECT_EQ(memory.u32(frames + 12), tex);
    EXPECT_EQ(memory.u32(frames + 4), file + 0x100) << "offsets are not added twice";

    // The heap moves the block: its addresses follow.
    call(asset_free, {entry(0)});
    call(assets_clear_unused);
    call(reset_and_compact_heap);
    call(func_80026250);
    const uint32_t moved = field(0, asset_entry::data);
    ASSERT_NE(moved, file);
    EXPECT_EQ(memory.u32(moved + 0x48), moved + 0x4C);
    EXPECT_EQ(memory.u32(moved + 0x4C + 16 + 4), moved + 0x200);
    EXPECT_EQ(memory.u32(moved + 0x4C + 32 + 4), moved + 0x300);
}

TEST_F(Loaders, ASpriteWithMoreFramesThanItsFileHoldsIsCut) {
    std::vector<uint8_t> bytes = sprite();
    // The file claims 1000 frames but holds only three, so the count is expected to drop to 3.
    put_word(bytes, 4, 1000);
    load({{"SPRITE", 2, bytes}});
    const uint32_t file = field(0, asset_entry::data);
    EXPECT_EQ(memory.u32(file + 4), 3u);
}

TEST_F(Loaders, ModelFilesBuildAnAssetBesideTheFileAndATemplate) {
    // type is the file type, builder the call that makes the template, and table its table
    // argument. kind is the template kind expected afterwards, and after lists the calls that
    // follow, each taking the template.
    struct Case {
        uint32_t type;
        const char* builder;
        uint32_t table;
        uint32_t kind;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {8, "model_init_from_asset", node_parameters_tmd.address, 8, {"model_build_vertex_normals"}},
        {12, "model_init_from_asset", node_parameters_common.address, 0, {}},
        {20, "model_init_from_asset", node_parameters_k3.address, 16, {}},
        {21, "model_init_from_asset", node_parameters_k4.address, 2, {}},
        {15, "model_init_from_asset", node_parameters_common.address, 4, {"func_80035CCC"}},
        {22, "model_init_from_asset", node_parameters_common.address, 1, {"func_80035CCC"}},
        {3, "func_8000DAB0", 0, 0, {}},
        {7, "func_8000DAB0", 1, 0, {}},
    };
    for (const Case& c : cases) {
        call(func_80025E6C);
        // 2 is neither 0 nor 1, so the expected 1 proves the builder hook ran and read byte 0xC8
        // of the asset passed in a1.
        uint32_t first_build_seen = 2;
        callee_fakes().on(c.builder,
                          [&](uint8_t* r, morvex_context* x) { first_build_seen = read_u8(r, morvex::a1(x) + 0xC8); });
        set_rom(build_wad({{"DATA", {{"MODEL", c.type, model_file(3)}}}}));
        callee_fakes().clear_calls();
        open("/DATA", 0x5000);
        ASSERT_EQ(count(), 1u) << c.type;
        const uint32_t model = field(0, asset_entry::data);
        const uint32_t record = field(0, asset_entry::data2);
        // With 3 nodes the stored size is 48 × 3 + 204 = 348 bytes.
        EXPECT_EQ(field(0, asset_entry::stored_size), 48u * 3 + 204) << c.type;
        EXPECT_EQ(memory.u32(model), 3u) << "the asset's first word is the node count";
        const int32_t file_slot = slot_of(0, asset_entry::slot2);
        ASSERT_GE(file_slot, 0) << c.type;
        const uint32_t name = entry(0) + asset_entry::name.offset;
        std::vector<std::string> expected = {
            text("model_asset_load_from_memory_slot", {model, static_cast<uint32_t>(file_slot)})};
        // Types 3 and 7 go through func_8000DAB0 with table 0 or 1 and set no kind. All other
        // types go through model_init_from_asset.
        if (c.type == 3 || c.type == 7) {
            expected.push_back(text("func_8000DAB0", {record, model, name, c.table, 0x5000}));
        } else {
            expected.push_back(text("model_init_from_asset", {record, model, name, 0, c.table, 0x5000}));
            EXPECT_EQ(memory.u32(record + model_template::kind.offset), c.kind) << c.type;
            EXPECT_EQ(first_build_seen, 1u) << "first build while the template is made " << c.type;
            // Byte 0xC8 read as 1 during the build is expected to be back at 0 afterwards.
            EXPECT_EQ(memory.u8(model + 0xC8), 0u) << c.type;
        }
        for (const std::string& name_after : c.after) expected.push_back(text(name_after.c_str(), {record}));
        EXPECT_EQ(calls_except_reads(), expected) << c.type;

        // The reload builds a new template from the asset in the table.
        callee_fakes().clear_calls();
        // Opening the same folder again is expected to rebuild the asset from the file and make a
        // template at a new address from it.
        open("/DATA", 0x5000);
        ASSERT_EQ(count(), 1u);
        const uint32_t again = field(0, asset_entry::data2);
        EXPECT_NE(again, record) << c.type;
        std::vector<std::string> reloaded = {text("model_asset_build_from_file", {model})};
        if (c.type == 3 || c.type == 7) {
            reloaded.push_back(text("func_8000DAB0", {again, model, name, c.table, 0x5000}));
        } else {
            reloaded.push_back(text("model_init_from_asset", {again, model, name, 0, c.table, 0x5000}));
            EXPECT_EQ(memory.u32(again + model_template::kind.offset), c.kind) << c.type;
        }
        for (const std::string& name_after : c.after) reloaded.push_back(text(name_after.c_str(), {again}));
        EXPECT_EQ(calls_except_reads(), reloaded) << c.type;
    }
}

TEST_F(Loaders, SoundFilesGoToTheAudioCode) {
    const std::vector<uint8_t> bank = {1, 2, 3, 4, 5, 6, 7, 8};
    load({{"MUSIC", 9, {9, 9, 9, 9}}, {"WAVES", 11, {8, 8, 8, 8}}, {"SFX", 14, {7, 7, 7, 7}}});
    const uint32_t song = field(0, asset_entry::data);
    const uint32_t player = music_player, sequence = music_reader;
    // Expected order: the music sequence is set up first, then the music bank, then the effects
    // player. The volume call gets only the low 16 bits, 0x5678, of the stored 0x12345678.
    const std::vector<std::string> expected = {
        text("alSeqNew", {sequence, song, 4}),
        text("alSeqNewMarker", {sequence, audio::music_loop_start.address, 0}),
        text("alSeqNewMarker", {sequence, audio::music_loop_end.address, 0xFFFFFFFFu}),
        text("alSeqpLoop", {player, audio::music_loop_start.address, audio::music_loop_end.address, 0xFFFFFFFFu}),
        text("alSeqpSetBank", {player, music_first_bank}),
        text("alSeqpSetSeq", {player, sequence}),
        text("alSeqpSetVol", {player, 0x5678}),
        text("alBnkfNew", {music_bank, field(1, asset_entry::data)}),
        text("sound_init_player", {bank_buffers[1], field(2, asset_entry::data), 1}),
    };
    EXPECT_EQ(calls_except_reads(), expected);
    EXPECT_EQ(memory.u8(audio::music_on.address), 1u);
    EXPECT_EQ(memory.u32(audio::music_volume.address), 0x12345678u);
    EXPECT_EQ(memory.u32(audio::music_seq_data.address), song);
    EXPECT_EQ(memory.u32(audio::music_seq_size.address), 4u);

    // Tag 1 above gave channel 1. Here tags 5 and 0x6000 are expected to give channel 2, and tag 0
    // channel 0.
    for (const auto& [tag, channel] : {std::pair{5u, 2u}, std::pair{0x6000u, 2u}, std::pair{0u, 0u}}) {
        callee_fakes().clear_calls();
        load({{"SFX", 14, {7, 7, 7, 7}}}, static_cast<uint16_t>(tag));
        const auto init = callee_fakes().calls_of("sound_init_player");
        ASSERT_EQ(init.size(), 1u) << tag;
        EXPECT_EQ(init[0].args[2], channel) << tag;
    }

    callee_fakes().clear_calls();
    load({{"CTL", 10, bank}, {"SFB", 13, bank}, {"VOX", 19, bank}}, 0x6000);
    // The three entries from the first load plus one per SFX reload make 6. The three bank files
    // add none.
    EXPECT_EQ(count(), 6u) << "the bank files' entries are freed";
    EXPECT_EQ(bytes_at(music_bank, 8), bank);
    EXPECT_EQ(memory.u32(audio::music_bank_size.address), 8u);
    EXPECT_EQ(bytes_at(bank_buffers[2], 8), bank);
    EXPECT_EQ(memory.u8(audio::sound_bank_loaded[2].address), 1u);
    EXPECT_EQ(callee_fakes().texts("sound_init_player"),
              (std::vector<std::string>{text("sound_init_player", {bank_buffers[2], 0x7DE880, 2})}));
    for (uint32_t i = 0; i < count(); i++) EXPECT_NE(memory.u16(entry(i) + asset_entry::type.offset), 19u);
}

TEST_F(Loaders, BankFilesLargerThanTheirBuffersAreNotCopied) {
    // A 5640-byte file would reach the sentinel at offset 5632. The sentinel is expected to
    // survive, with nothing copied, the bank not marked loaded, no entry made, and an error naming
    // "SFB".
    memory.set_u32(bank_buffers[1] + 5632, 0xB0B0B0B0u);
    testing::internal::CaptureStderr();
    load({{"SFB", 13, std::vector<uint8_t>(5640, 0x55)}}, 1);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(memory.u32(bank_buffers[1] + 5632), 0xB0B0B0B0u);
    EXPECT_EQ(memory.u32(bank_buffers[1]), 0u);
    EXPECT_EQ(memory.u8(audio::sound_bank_loaded[1].address), 0u);
    EXPECT_EQ(count(), 0u);
    EXPECT_NE(errors.find("\"SFB\""), std::string::npos) << errors;
}

TEST_F(Loaders, AnimationsGoThroughTheHookAndPlayerFilesByTheirSettings) {
    std::vector<uint32_t> hooked;
    // The hook records its a0, which is expected to be the animation's entry address.
    const uint32_t hook = guest_callback([&](uint8_t*, morvex_context* c) { hooked.push_back(morvex::a0(c)); });
    memory.set_u32(loader_state.address, hook);
    memory.set_u8(symbol_file_wanted.address + 18, 1); // player 1 wants its file
    load({{"ANIM", 16, {1, 2, 3, 4}}, {"PLAYER", 18, {5, 6, 7, 8}}}, 1);
    EXPECT_EQ(hooked, (std::vector<uint32_t>{entry(0)}));
    // With a hook set, the loader leaves the animation's data at 0 and reads nothing for it.
    EXPECT_EQ(field(0, asset_entry::data), 0u) << "the hook decides what is read";
    EXPECT_NE(field(1, asset_entry::data), 0u);

    memory.set_u32(loader_state.address, 0);
    load({{"ANIM", 16, {1, 2, 3, 4}}, {"PLAYER", 18, {5, 6, 7, 8}}}, 0);
    ASSERT_EQ(count(), 4u);
    EXPECT_EQ(bytes_at(field(2, asset_entry::data), 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    // Without the wanted byte, the player file gets no data and an empty slot of −1.
    EXPECT_EQ(field(3, asset_entry::data), 0u) << "player 0 does not want its file: nothing read";
    EXPECT_EQ(slot_of(3, asset_entry::slot), -1);
}

TEST_F(Loaders, EveryTypeReachesItsLoader) {
    // Which calls into other code each type makes, for a new file and again
    // for the file already loaded; types without outside calls only read.
    // Bank files leave no entry behind, so opening their folder again loads
    // them anew.
    const struct {
        // new_calls and reload_calls count the calls into other code, DMA reads excluded.
        // leaves_no_entry marks the bank types, whose entries are freed.
        uint32_t type;
        size_t new_calls;
        size_t reload_calls;
        bool leaves_no_entry;
    } cases[] = {{0, 0, 0, false},  {1, 0, 0, false}, {4, 0, 0, false},  {5, 0, 0, false}, {6, 0, 0, false},
                 {9, 7, 7, false},  {10, 0, 0, true}, {11, 1, 1, false}, {13, 0, 0, true}, {14, 1, 1, false},
                 {17, 0, 0, false}, {19, 1, 1, true}, {23, 0, 0, false}, {40, 0, 0, false}};
    for (const auto& c : cases) {
        callee_fakes().clear_calls();
        call(func_80025E6C);
        load({{"FILE", c.type, {1, 2, 3, 4}}}, 1);
        EXPECT_EQ(calls_except_reads().size(), c.new_calls) << c.type;
        EXPECT_EQ(count(), c.leaves_no_entry ? 0u : 1u) << c.type;
        const size_t reads_before = reads.size();
        callee_fakes().clear_calls();
        open("/DATA", 1);
        EXPECT_EQ(calls_except_reads().size(), c.reload_calls) << c.type;
        // A reload reads only the directory (1 read). Bank types add a second read because their
        // file is loaded anew.
        EXPECT_EQ(reads.size(), reads_before + (c.leaves_no_entry ? 2 : 1))
            << "a reload reads only the directory " << c.type;
    }
}

TEST_F(Loaders, PrimitiveColourOrRenderMode) {
    // The cursor word holds the address where the command list continues.
    const uint32_t cursor_word = scratch_address, list = scratch_address + 0x100;
    memory.set_u32(cursor_word, list);
    // With record 0, one 8-byte command is expected at the list and the cursor advances by 8.
    call(func_80027C54, {0, cursor_word});
    EXPECT_EQ(memory.u32(list), 0xFA000000u);
    EXPECT_EQ(memory.u32(list + 4), 0xFFFFFFFFu);
    EXPECT_EQ(memory.u32(cursor_word), list + 8);

    const uint32_t record = scratch_address + 0x200, state = scratch_address + 0x300;
    // With a record, its word at +4 points at a state. The expected value lands at state + 0x14,
    // compared without its low 3 bits.
    memory.set_u32(record + 4, state);
    memory.set_u32(state + 0x10, 0xEF000000u);
    memory.set_u32(state + 0x14, 0);
    call(func_80027C54, {record, 0});
    EXPECT_EQ(memory.u32(state + 0x14) & ~7u, 0x504240u & ~7u);
}

} // namespace
} // namespace quellmar::test
