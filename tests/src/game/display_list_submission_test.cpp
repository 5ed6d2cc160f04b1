// Display-list submission against a recording renderer: the calls each kind
// of task makes, the developer switches (logs, dumps, the patch pass and its
// HUD experiments, the late HUD), the HUD fix, and that every word changed in
// the game's lists is back after the submission, however it ended.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "morvex_test/guest_memory.h"
#include "morvex_test/temp_folder.h"
#include "pellnor/display_list_submission.h"

namespace pellnor::renderer {
namespace {

namespace fs = std::filesystem;

// Added to RDRAM offsets to form the addresses that task fields and call commands carry; set and
// word add it too, so the other constants here are plain offsets.
constexpr uint32_t k0 = 0x80000000u;
// The four lists sit 0x10000 apart, and list_words reads 0x60 bytes from each.
constexpr uint32_t top = 0x100000;
constexpr uint32_t first_sub = 0x110000;
constexpr uint32_t hud = 0x120000;
constexpr uint32_t third_sub = 0x130000;

// Positions of the commands of the task's top-level list.
constexpr uint32_t at_tile_size = top;
// Commands are two words, 8 bytes each; the rectangle takes three commands (top + 24 to top + 47),
// so the fill starts at top + 48.
constexpr uint32_t at_image16 = top + 8;
constexpr uint32_t at_image8 = top + 16;
constexpr uint32_t at_rectangle = top + 24;
constexpr uint32_t at_fill = top + 48;
constexpr uint32_t at_first_call = top + 56;
constexpr uint32_t at_hud_call = top + 64;
constexpr uint32_t at_third_call = top + 72;

// SetUp and TearDown unset every name here, so no value from the shell or an earlier case changes
// what a new DisplayListSubmission sees.
const char* const switches[] = {
    "QUELLMAR_LOG_TASKS",      "QUELLMAR_DUMP_TASK",     "QUELLMAR_NO_T3D",        "QUELLMAR_DUMP_T3D",
    "QUELLMAR_SKIP_DLS",       "QUELLMAR_SKIP_BG_OPS",   "QUELLMAR_HUD_LATE",      "QUELLMAR_NO_HUD_FIX",
    "QUELLMAR_CLAMP_BG_TILES", "QUELLMAR_SKIP_TEXRECTS", "QUELLMAR_SKIP_FILLS",    "QUELLMAR_HUD_FILL",
    "QUELLMAR_HUD_NO_AC",      "QUELLMAR_HUD_WIDE",      "QUELLMAR_HUD_TEX_SWAP",
};

// a and b default to 0, so {"reset"} matches a reset_rsp call.
struct Call {
    std::string what;
    uint32_t a = 0;
    uint32_t b = 0;
    bool operator==(const Call&) const = default;
};

// Lets gtest print mismatched call vectors, with the arguments in hex.
std::ostream& operator<<(std::ostream& out, const Call& call) {
    return out << call.what << "(" << std::hex << call.a << ", " << call.b << ")";
}

// Records each renderer call in order instead of drawing.
class RecordingRenderer : public DisplayListRenderer {
public:
    void reset_rsp() override { calls.push_back({"reset"}); }
    void load_ucode(uint32_t text, uint32_t data) override { calls.push_back({"load", text, data}); }
    void process_display_lists(uint32_t list) override {
        calls.push_back({"process", list});
        // Runs while the lists are being processed, so a test can read the patched memory at that
        // moment or throw to make the renderer leave early.
        if (during_process) during_process(list);
    }
    std::vector<Call> calls;
    std::function<void(uint32_t)> during_process;
};

class Submission : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : switches) unsetenv(name);
        write_task_lists();
    }
    void TearDown() override {
        for (const char* name : switches) unsetenv(name);
    }

    // Writes one command: w0 at the offset, w1 four bytes later.
    void set(uint32_t offset, uint32_t w0, uint32_t w1) {
        rdram.set_u32(k0 + offset, w0);
        rdram.set_u32(k0 + offset + 4, w1);
    }
    uint32_t word(uint32_t offset) const { return rdram.u32(k0 + offset); }

    // A frame's top-level list with a tile size, two texture images, a texture
    // rectangle, a fill and three sub-list calls, the second being the HUD.
    void write_task_lists() {
        set(at_tile_size, 0xF2000000, 0x00FFF0FC);
        set(at_image16, 0xFD100000, 0x00200000);
        set(at_image8, 0xFD480000, 0x00210000);
        set(at_rectangle, 0xE4050028, 0x00014010);
        set(at_rectangle + 8, 0xB3000000, 0);
        set(at_rectangle + 16, 0xB2000000, 0x10000400);
        set(at_fill, 0xF6050028, 0x00014010);
        set(at_first_call, 0x06000000, k0 + first_sub);
        set(at_hud_call, 0x06000000, k0 + hud);
        set(at_third_call, 0x06000000, k0 + third_sub);
        set(top + 80, 0xB8000000, 0);
        set(first_sub, 0xE7000000, 0);
        set(first_sub + 8, 0xB8000000, 0);
        set(hud, 0xE7000000, 0);
        set(hud + 8, 0xE8000000, 0);
        set(hud + 16, 0xFD480000, 0x00300000);
        set(hud + 24, 0xE4028028, 0x00014010);
        set(hud + 32, 0xB3000000, 0);
        set(hud + 40, 0xB2000000, 0x10000400);
        set(hud + 48, 0xFD100000, 0x00310000);
        set(hud + 56, 0xB8000000, 0);
        set(third_sub, 0xB8000000, 0);
    }

    // Every word of the task's lists.
    std::map<uint32_t, uint32_t> list_words() const {
        // A snapshot keyed by offset; one taken before submit compared with one taken after shows
        // that every patched word was put back.
        std::map<uint32_t, uint32_t> words;
        for (uint32_t base : {top, first_sub, hud, third_sub}) {
            for (uint32_t at = base; at < base + 0x60; at += 4) words[at] = word(at);
        }
        return words;
    }

    // Tasks differ only in microcode and size; ucode_data is always 0x55860, which reappears as
    // load_ucode's second argument. The default size 88 (0x58) covers eleven commands, top through
    // top + 87, including the last one written at top + 80.
    OSTask task(uint32_t ucode, uint32_t data_size = 88) const {
        OSTask t{};
        t.type = 1;
        t.ucode = k0 + ucode;
        t.ucode_data = k0 + 0x55860;
        t.data_ptr = k0 + top;
        t.data_size = data_size;
        return t;
    }

    // Submits one task and keeps what the submission printed.
    std::string submit(DisplayListSubmission& submission, const OSTask& t) {
        // Calls announce before submit, as the announcement checks expect, and captures stderr so
        // each case compares exactly what was printed.
        testing::internal::CaptureStderr();
        submission.announce(t);
        submission.submit(t);
        return testing::internal::GetCapturedStderr();
    }

    morvex::test::Rdram rdram;
    RecordingRenderer renderer;
    morvex::test::TempFolder dumps;
};

TEST_F(Submission, ATaskIsLoadedUnderItsOwnMicrocodeAndRunAfterAnRspReset) {
    DisplayListSubmission submission(rdram.base(), renderer, dumps.path());
    const std::string log = submit(submission, task(0x46000));
    // The RSP is reset before the microcode is loaded, and processing starts at the task's
    // data_ptr.
    EXPECT_EQ(renderer.calls, (std::vector<Call>{{"reset"}, {"load", 0x46000, 0x55860}, {"process", top}}));
    EXPECT_EQ(log, "[quellmar] graphics task with ucode 0x00046000 data 0x00055860\n");
}

TEST_F(Submission, EachMicrocodeIsAnnouncedOnce) {
    DisplayListSubmission submission(rdram.base(), renderer, dumps.path());
    std::string log;
    // The fourth task's 0x46000 prints nothing even though 0x47000 came between, so the submission
    // remembers every microcode it has announced, not only the last.
    for (uint32_t ucode : {0x46000u, 0x46000u, 0x47000u, 0x46000u}) log += submit(submission, task(ucode));
    EXPECT_EQ(log, "[quellmar] graphics task with ucode 0x00046000 data 0x00055860\n"
                   "[quellmar] graphics task with ucode 0x00047000 data 0x00055860\n");
}

TEST_F(Submission, TasksAreLoggedAfterTheGivenNumber) {
    const struct {
        const char* value;
        std::vector<int> logged;
    } rows[] = {{"0", {1, 2, 3, 4, 5, 6, 7}}, {"5", {6, 7}}, {"-2", {}}, {nullptr, {}}};
    for (const auto& row : rows) {
        if (row.value != nullptr) setenv("QUELLMAR_LOG_TASKS", row.value, 1);
        // A new submission per row resets both the task count and the announced microcodes, so
        // each row's log starts with one announcement line.
        DisplayListSubmission submission(rdram.base(), renderer, dumps.path());
        std::string log;
        for (int i = 0; i < 7; ++i) log += submit(submission, task(0x46000));
        // The first task's announcement comes before its log line.
        std::string expected = "[quellmar] graphics task with ucode 0x00046000 data 0x00055860\n";
        for (int n : row.logged) {
            // size 0x58 is the default data_size of 88.
            expected += "[quellmar] task #" + std::to_string(n) + " ucode 0x46000 data 0x100000 size 0x58\n";
        }
        EXPECT_EQ(log, expected) << (row.value ? row.value : "absent");
        unsetenv("QUELLMAR_LOG_TASKS");
    }
}

TEST_F(Submission, TheChosenTaskDumpsTheGamesRdramAsBigEndianWords) {
    setenv("QUELLMAR_DUMP_TASK", "2", 1);
    rdram.set_u32(k0, 0x11223344);
    rdram.set_u32(k0 + 0x7FFFFC, 0xAABBCCDD);
    DisplayListSubmission submission(rdram.base(), renderer, dumps.path());
    submit(submission, task(0x46000));
    // The first task is number 1, so no file exists yet; the file appears after the second submit.
    const fs::path path = dumps / "quellmar_task_2.bin";
    EXPECT_FALSE(fs::exists(path));
    const std::string log = submit(submission, task(0x46000));
    EXPECT_EQ(log, "[quellmar] dumped task 2 (ucode 0x46000, data 0x100000) to " + path.string() + "\n");
    // 8388608 bytes is 0x800000; the words set at offset 0 and 0x7FFFFC are its first and last
    // four bytes, written most significant byte first.
    ASSERT_EQ(fs::file_size(path), 8388608u);
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 4),
              (std::vector<unsigned char>{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(std::vector<unsigned char>(bytes.end() - 4, bytes.end()),
              (std::vector<unsigned char>{0xAA, 0xBB, 0xCC, 0xDD}));
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    // Only the owner may read and write the dump.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(Submission, ADumpNeverWritesThroughAPlantedLinkOrOverAnExistingFile) {
    setenv("QUELLMAR_DUMP_TASK", "1", 1);
    const fs::path victim = dumps.write("victim.txt", "keep me");
    // The dump's file name is taken by a link to another file before the task runs.
    fs::create_symlink(victim, dumps / "quellmar_task_1.bin");
    DisplayListSubmission submission(rdram.base(), renderer, dumps.path());
    const std::string log = submit(submission, task(0x46000));
    // The open fails with EEXIST instead of following the link, and the linked file keeps its 7
    // bytes.
    EXPECT_NE(log.find("[quellmar] could not write the dump " + (dumps / "quellmar_task_1.bin").string() +
                       ": File exists\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("dumped task"), std::string::npos) << log;
    EXPECT_EQ(fs::file_size(victim), 7u);
    // The task itself still ran.
    EXPECT_EQ(renderer.calls.back(), (Call{"process", top}));
}

TEST_F(Submission, Turbo3DTasksRunTheirTranslationUnderTheStandardMicrocode) {
    setenv("QUELLMAR_DUMP_T3D", "1", 1);
    DisplayListSubmission submission(rdram.base(), renderer, dumps.path());
    OSTask t3d = task(turbo3d_ucode, 16);
    t3d.data_ptr = k0 + 0x140000; // one record without state: an empty list
    submit(submission, t3d);
    // The translated task loads 0x46560 with the task's own ucode_data and processes 0xC00000
    // instead of data_ptr.
    EXPECT_EQ(renderer.calls, (std::vector<Call>{{"reset"}, {"load", 0x46560, 0x55860}, {"process", 0xC00000}}));
    EXPECT_EQ(word(0xC00008), 0xB8000000u);
    // The second task writes DL 1, so Turbo3D tasks are counted from 0; the dump is 3145728 bytes,
    // 0x300000.
    const std::string log = submit(submission, t3d);
    const fs::path path = dumps / "quellmar_t3d_1.bin";
    EXPECT_EQ(log, "[quellmar] dumped translated Turbo3D DL 1 to " + path.string() + "\n");
    EXPECT_EQ(fs::file_size(path), 3145728u);
    std::ifstream in(path, std::ios::binary);
    unsigned char first[4];
    in.read(reinterpret_cast<char*>(first), 4);
    EXPECT_EQ(std::vector<unsigned char>(first, first + 4), (std::vector<unsigned char>{0x01, 0x02, 0x00, 0x40}));
}

TEST_F(Submission, DroppedTurbo3DTasksResetTheRspOnlyAndAreNotCounted) {
    // An empty value is enough to switch the translation off.
    setenv("QUELLMAR_NO_T3D", "", 1);
    setenv("QUELLMAR_DUMP_T3D", "0", 1);
    DisplayListSubmission submission(rdram.base(), renderer, dumps.path());
    const std::string log = submit(submission, task(turbo3d_ucode, 16)) + submit(submission, task(turbo3d_ucode, 16));
    // Dropped tasks only reset the RSP: no load and no process.
    EXPECT_EQ(renderer.calls, (std::vector<Call>{{"reset"}, {"reset"}}));
    EXPECT_EQ(log.find("dumped"), std::string::npos);
    // With QUELLMAR_DUMP_T3D at 0, a counted first task would have written _0.bin; its absence
    // shows the dropped tasks were not counted.
    EXPECT_FALSE(fs::exists(dumps / "quellmar_t3d_0.bin"));
}

TEST_F(Submission, TheHudFixLendsTheRewrittenListToTheStandardMicrocodesTasksOnly) {
    const auto before = list_words();
    const struct {
        uint32_t ucode;
        const char* no_fix;
        uint32_t data_size;
        bool fixed;
    } rows[] = {
        {standard_ucode, nullptr, 88, true},
        {0x46000, nullptr, 88, false},
        {standard_ucode, "", 88, false},
        // The list ends before the HUD's call.
        {standard_ucode, nullptr, 64, false},
    };
    for (const auto& row : rows) {
        if (row.no_fix != nullptr) setenv("QUELLMAR_NO_HUD_FIX", row.no_fix, 1);
        RecordingRenderer recording;
        uint32_t hud_list_seen = 0;
        // Reads the HUD call's target while the renderer runs; only then does it point at
        // 0xBF0000.
        recording.during_process = [&](uint32_t) { hud_list_seen = word(at_hud_call + 4); };
        DisplayListSubmission submission(rdram.base(), recording, dumps.path());
        submit(submission, task(row.ucode, row.data_size));
        // Only the first row redirects the call. Another microcode, an empty QUELLMAR_NO_HUD_FIX,
        // or a data_size of 64 (which ends the list at top + 63, just before the HUD call) leave
        // the target as k0 + hud.
        EXPECT_EQ(hud_list_seen, row.fixed ? 0xBF0000u : k0 + hud) << std::hex << row.ucode;
        // Whether or not the call was redirected, the lists are as they were once submit returns.
        EXPECT_EQ(list_words(), before);
        unsetenv("QUELLMAR_NO_HUD_FIX");
    }
}

TEST_F(Submission, TheLateHudRunsTheFrameWithoutItsHudThenTheFirstListAgainThenTheHud) {
    setenv("QUELLMAR_HUD_LATE", "", 1);
    const auto before = list_words();
    std::vector<uint32_t> late;
    std::pair<uint32_t, uint32_t> hud_call_during{};
    // Snapshots the first eight words of the late list and the HUD call while processing runs.
    renderer.during_process = [&](uint32_t) {
        for (uint32_t i = 0; i < 8; ++i) late.push_back(word(late_hud_list_address + 4 * i));
        hud_call_during = {word(at_hud_call), word(at_hud_call + 4)};
    };
    DisplayListSubmission submission(rdram.base(), renderer, dumps.path());
    submit(submission, task(standard_ucode));
    EXPECT_EQ(renderer.calls,
              (std::vector<Call>{{"reset"}, {"load", standard_ucode, 0x55860}, {"process", late_hud_list_address}}));
    // The late list calls the top-level list, the first sub-list again and then the HUD; the call
    // to top carries the plain offset, the others the k0 address.
    EXPECT_EQ(late, (std::vector<uint32_t>{0x06000000, top, 0x06000000, k0 + first_sub, 0x06000000, k0 + hud,
                                           0xB8000000, 0}));
    // Meanwhile both words of the HUD call in the top-level list are zero, so the frame runs
    // without it.
    EXPECT_EQ(hud_call_during, std::make_pair(0u, 0u));
    EXPECT_EQ(list_words(), before);

    // Without a second call the task goes on to the HUD fix (none here: no call at all).
    renderer.calls.clear();
    set(at_first_call, 0xB8000000, 0);
    submit(submission, task(standard_ucode));
    EXPECT_EQ(renderer.calls.back(), (Call{"process", top}));
}

// One patch-pass scenario: the switches, then what the lists hold while the
// renderer runs them.
struct PatchScenario {
    const char* name;
    // Set before the submission is built and unset after the scenario.
    std::vector<std::pair<const char*, const char*>> environment;
    std::vector<std::pair<uint32_t, uint32_t>> changed; // offset, word while processing
};

// Each scenario lists only words that differ. Calls disabled by QUELLMAR_SKIP_DLS lose their first
// word only, while QUELLMAR_SKIP_BG_OPS zeroes both words of each command whose first byte it
// names. The clamp row changes bits 12..23 of the tile size's second word from 0xFFF to 0x7FC, 511
// times 4. In the swap row, each HUD image takes the address of the frame image with the same
// first word: 0x00210000 from at_image8 and 0x00200000 from at_image16.
const PatchScenario patch_scenarios[] = {
    {"an empty range disables no call", {{"QUELLMAR_SKIP_DLS", ""}}, {}},
    {"1-2 disables the second call only",
     {{"QUELLMAR_SKIP_DLS", "1-2"}},
     {{at_hud_call, 0}}},
    {"0-100 disables every call",
     {{"QUELLMAR_SKIP_DLS", "0-100"}},
     {{at_first_call, 0}, {at_hud_call, 0}, {at_third_call, 0}}},
    {"blanked calls are not counted in the range",
     {{"QUELLMAR_SKIP_DLS", "0-1"}, {"QUELLMAR_SKIP_BG_OPS", "F6,06"}},
     {{at_fill, 0}, {at_fill + 4, 0}, {at_first_call, 0}, {at_first_call + 4, 0}, {at_hud_call, 0},
      {at_hud_call + 4, 0}, {at_third_call, 0}, {at_third_call + 4, 0}}},
    {"texture rectangles and fills move off screen",
     {{"QUELLMAR_SKIP_DLS", ""}, {"QUELLMAR_SKIP_TEXRECTS", ""}, {"QUELLMAR_SKIP_FILLS", "0"}},
     {{at_rectangle, 0xE4FFCFFC}, {at_rectangle + 4, 0x00FF0FF0}, {at_fill, 0xF6FFCFFC}, {at_fill + 4, 0x00FF0FF0}}},
    {"wide tiles are clamped, then blanked: both undone",
     {{"QUELLMAR_SKIP_DLS", ""}, {"QUELLMAR_CLAMP_BG_TILES", ""}, {"QUELLMAR_SKIP_BG_OPS", "F2"}},
     {{at_tile_size, 0}, {at_tile_size + 4, 0}}},
    {"wide tiles are clamped to 511",
     {{"QUELLMAR_SKIP_DLS", ""}, {"QUELLMAR_CLAMP_BG_TILES", ""}},
     {{at_tile_size + 4, 0x007FC0FC}}},
    {"the HUD as red fills",
     {{"QUELLMAR_SKIP_DLS", ""}, {"QUELLMAR_HUD_FILL", ""}},
     {{hud, 0xBA001402}, {hud + 4, 0x00300000}, {hud + 8, 0xF7000000}, {hud + 12, 0xF801F801},
      {hud + 16, 0}, {hud + 20, 0}, {hud + 24, 0xF6028028}, {hud + 32, 0}, {hud + 40, 0}, {hud + 44, 0},
      {hud + 48, 0}, {hud + 52, 0}}},
    {"the HUD's tile sync becomes an alpha-compare setting",
     {{"QUELLMAR_SKIP_DLS", ""}, {"QUELLMAR_HUD_NO_AC", "3"}},
     {{hud + 8, 0xB9000002}, {hud + 12, 3}}},
    {"the HUD's rectangles stretch across the screen",
     {{"QUELLMAR_SKIP_DLS", ""}, {"QUELLMAR_HUD_WIDE", ""}},
     {{hud + 24, 0xE44FC028}, {hud + 28, 0x00000010}}},
    {"the HUD's textures swap for the frame's first ones",
     {{"QUELLMAR_SKIP_DLS", ""}, {"QUELLMAR_HUD_TEX_SWAP", ""}},
     {{hud + 20, 0x00210000}, {hud + 16, 0xFD480000}, {hud + 52, 0x00200000}}},
};

// Ranges count calls from 0 and exclude their end, which is why "1-2" touches only the HUD call
// and "0-100" reaches all three.
TEST_F(Submission, ThePatchPassChangesTheListsOnlyWhileTheRendererRunsThem) {
    const auto before = list_words();
    for (const PatchScenario& scenario : patch_scenarios) {
        for (const auto& [name, value] : scenario.environment) setenv(name, value, 1);
        std::map<uint32_t, uint32_t> during;
        RecordingRenderer recording;
        // Snapshots every list word at the moment the renderer runs.
        recording.during_process = [&](uint32_t) { during = list_words(); };
        DisplayListSubmission submission(rdram.base(), recording, dumps.path());
        // Not the standard microcode: the HUD fix stays out of the way.
        submit(submission, task(0x46000));
        // Words a scenario does not list must keep their original value during processing too.
        std::map<uint32_t, uint32_t> expected = before;
        for (const auto& [offset, value] : scenario.changed) expected[offset] = value;
        for (const auto& [offset, value] : expected) {
            EXPECT_EQ(during[offset], value) << scenario.name << " at 0x" << std::hex << offset;
        }
        // Once submit returns, every patch of the scenario is gone.
        EXPECT_EQ(list_words(), before) << scenario.name;
        for (const auto& [name, value] : scenario.environment) unsetenv(name);
    }
}

TEST_F(Submission, EveryPatchedWordIsBackWhenTheRendererLeavesEarly) {
    setenv("QUELLMAR_SKIP_DLS", "0-3", 1);
    setenv("QUELLMAR_SKIP_TEXRECTS", "", 1);
    setenv("QUELLMAR_HUD_FILL", "", 1);
    const auto before = list_words();
    // The throw comes from inside process_display_lists, after the patches are in place.
    renderer.during_process = [](uint32_t) { throw std::runtime_error("renderer gave up"); };
    DisplayListSubmission submission(rdram.base(), renderer, dumps.path());
    testing::internal::CaptureStderr();
    // submit lets the exception out; announce is not called here.
    EXPECT_THROW(submission.submit(task(standard_ucode)), std::runtime_error);
    testing::internal::GetCapturedStderr();
    // The patches are undone on the exception path too.
    EXPECT_EQ(list_words(), before);
}

TEST_F(Submission, HugeListSizesAreWalkedOnlyWithinTheRspsAddressSpace) {
    setenv("QUELLMAR_SKIP_DLS", "", 1);
    setenv("QUELLMAR_HUD_LATE", "", 1);
    // No end command, no call: the walks run to the end of what the RSP reaches.
    for (uint32_t at = top; at < top + 0x60; at += 8) set(at, 0xE7000000, 0);
    DisplayListSubmission submission(rdram.base(), renderer, dumps.path());
    // 0xFFFFFFF0 is far beyond the memory; the skip and late-HUD walks must stop on their own, and
    // with no call found, processing starts at top.
    submit(submission, task(standard_ucode, 0xFFFFFFF0));
    EXPECT_EQ(renderer.calls.back(), (Call{"process", top}));
}

} // namespace
} // namespace pellnor::renderer
