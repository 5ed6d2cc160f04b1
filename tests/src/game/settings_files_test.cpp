/*
 * Tests the settings files in the data folder named by APP_FOLDER_PATH. load_config reads
 * general.json, sound.json, graphics.json and controls.json, falls back to a .bak copy or to
 * defaults, and writes default files where needed; save_config writes the values in use. The cases
 * check the exact default text, how loosely typed JSON values convert, gap filling in bindings,
 * and a save-and-load round trip. Each kind of damage is checked for its single exact stderr line,
 * the kept backup and silence on the next load. Also covered: a folder that cannot be created, a
 * full device, a read-only folder in an unprivileged child, and an empty folder path.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "morvex_test/temp_folder.h"
#include "pellnor/graphics_config_file.h"
#include "pellnor/input_bindings.h"
#include "pellnor/settings_files.h"
#include "pellnor/settings_store.h"

namespace pellnor {
namespace {

namespace fs = std::filesystem;
using morvex::GameInput;
using morvex::InputDevice;
using morvex::InputField;
using nlohmann::json;

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Binary mode keeps the bytes exact; the temporary stream flushes and closes at the end of the
// statement.
void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Each case gets an empty data folder through APP_FOLDER_PATH.
class SettingsFiles : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = temp_.path();
        // Overwrite is 1, so each test replaces the path a previous test set.
        setenv("APP_FOLDER_PATH", folder_.c_str(), 1);
    }
    morvex::test::TempFolder temp_;
    fs::path folder_;
};

TEST_F(SettingsFiles, FreshFolderReceivesTheDefaultFiles) {
    load_config();
    // The expected text is byte for byte: four-space indent, keys sorted, no trailing newline.
    EXPECT_EQ(read_text(folder_ / "general.json"), R"({
    "analog_camera_invert_mode": "On",
    "background_input_mode": "On",
    "debug_mode": false,
    "film_grain_mode": "On",
    "gyro_sensitivity": 50,
    "invert_y_axis_mode": "On",
    "joystick_deadzone": 0,
    "mouse_sensitivity": 0,
    "radio_comm_box_mode": "Original",
    "rumble_strength": 50,
    "targeting_mode": "Switch"
})");
    EXPECT_EQ(read_text(folder_ / "sound.json"), R"({
    "bgm_volume": 100,
    "low_health_beeps": true,
    "main_volume": 100,
    "sfx_volume": 100,
    "voice_volume": 100
})");
    EXPECT_EQ(read_text(folder_ / "graphics.json"), R"({
    "api_option": "Auto",
    "ar_option": "Expand",
    "developer_mode": false,
    "ds_option": 1,
    "hpfb_option": "Auto",
    "hr_option": "Clamp16x9",
    "msaa_option": "MSAA2X",
    "res_option": "Auto",
    "rr_manual_value": 60,
    "rr_option": "Display",
    "wm_option": "Windowed"
})");
    json controls = json::parse(read_text(folder_ / "controls.json"));
    // Each binding is a two-element list of fields; START's second slot is type 0, id 0.
    EXPECT_EQ(controls["keyboard"].size(), 21u);
    EXPECT_EQ(controls["keyboard"]["START"],
              json::parse(R"([{"input_id":40,"input_type":1},{"input_id":0,"input_type":0}])"));
    EXPECT_EQ(controls["controller"]["C_UP"],
              json::parse(R"([{"input_id":-4,"input_type":4},{"input_id":8,"input_type":3}])"));
    EXPECT_EQ(tessavarine::renderer::get_graphics_config(), tessavarine::renderer::GraphicsConfig());
}

TEST_F(SettingsFiles, UnreadableFileFallsBackToItsBackupWithoutRewriting) {
    // The backup's values are used, but the damaged main file is not replaced.
    write_text(folder_ / "general.json", "{ not json");
    write_text(folder_ / "general.json.bak", R"({"rumble_strength": 7})");
    load_config();
    EXPECT_EQ(morvex::get_rumble_strength(), 7);
    EXPECT_EQ(read_text(folder_ / "general.json"), "{ not json");
}

TEST_F(SettingsFiles, GeneralValuesConvertWithoutClamping) {
    // Every value here has an unusual type or range.
    write_text(folder_ / "general.json",
               R"({"rumble_strength": 250, "gyro_sensitivity": 75.9, "mouse_sensitivity": true,
                   "joystick_deadzone": "wide", "radio_comm_box_mode": "Hold", "debug_mode": 1,
                   "targeting_mode": "Hold"})");
    load_config();
    // 250 stays 250, 75.9 truncates to 75, true reads as 1 and a string as 0. The unknown "Hold"
    // for the radio box reads as value 0 (Expand) even though the written default is "Original".
    EXPECT_EQ(morvex::get_rumble_strength(), 250);
    EXPECT_EQ(morvex::get_gyro_sensitivity(), 75);
    EXPECT_EQ(morvex::get_mouse_sensitivity(), 1);
    EXPECT_EQ(morvex::get_joystick_deadzone(), 0);
    // An unknown string reads as value 0, not as the key's default.
    EXPECT_EQ(get_radio_comm_box_mode(), RadioBoxMode::Expand);
    EXPECT_FALSE(get_debug_mode_enabled());
    EXPECT_EQ(get_targeting_mode(), TargetingMode::Hold);
}

TEST_F(SettingsFiles, ControlsSectionsFillGapsFromDefaults) {
    write_text(folder_ / "controls.json", R"({
        "keyboard": {"A": [{"input_type": 1, "input_id": 4}, {"input_type": 1, "input_id": 5}, {"input_type": 1}],
                     "B": [], "C_UP": [7, {"input_id": 3}],
                     "DPAD_UP": [{"input_type": 4, "input_id": -2147483648}, {"input_type": 4, "input_id": -3}]},
        "controller": 5})");
    load_config();
    // A lists three elements; slots 0 and 1 take the first two.
    EXPECT_EQ(morvex::get_input_binding(GameInput::A, 0, InputDevice::Keyboard), (InputField{1, 4}));
    EXPECT_EQ(morvex::get_input_binding(GameInput::A, 1, InputDevice::Keyboard), (InputField{1, 5}));
    // An empty list keeps what is there (unbound at start-up).
    EXPECT_EQ(morvex::get_input_binding(GameInput::B, 0, InputDevice::Keyboard), InputField{});
    // A missing member takes the default into slot 0 and leaves slot 1.
    EXPECT_EQ(morvex::get_input_binding(GameInput::START, 0, InputDevice::Keyboard), (InputField{1, 40}));
    // Slot 1 keeps its start-up value.
    EXPECT_EQ(morvex::get_input_binding(GameInput::START, 1, InputDevice::Keyboard), InputField{});
    // Malformed elements read as unbound or partial, never end the program.
    EXPECT_EQ(morvex::get_input_binding(GameInput::C_UP, 0, InputDevice::Keyboard), InputField{});
    // The bare 7 becomes unbound, and the element with only an id gets type 0.
    EXPECT_EQ(morvex::get_input_binding(GameInput::C_UP, 1, InputDevice::Keyboard), (InputField{0, 3}));
    // The most negative axis id has no direction: refused, not negated.
    EXPECT_EQ(morvex::get_input_binding(GameInput::DPAD_UP, 0, InputDevice::Keyboard), InputField{});
    // INT_MIN cannot be negated within int, so it is refused. "controller": 5 is not an object, so
    // C_UP's controller slot 1 takes the default {3, 8}.
    EXPECT_EQ(morvex::get_input_binding(GameInput::DPAD_UP, 1, InputDevice::Keyboard), (InputField{4, -3}));
    // A section that is no object gives every input its default.
    EXPECT_EQ(morvex::get_input_binding(GameInput::C_UP, 1, InputDevice::Controller), (InputField{3, 8}));
}

TEST_F(SettingsFiles, SoundFileResetsThenApplies) {
    // Set before loading to show that load resets sound to defaults first, so bgm ends at 100 even
    // though the file omits it.
    set_bgm_volume(5);
    write_text(folder_ / "sound.json", R"({"main_volume": 40, "low_health_beeps": false})");
    load_config();
    EXPECT_EQ(get_main_volume(), 40);
    EXPECT_EQ(get_bgm_volume(), 100);
    EXPECT_FALSE(get_low_health_beeps_enabled());
}

TEST_F(SettingsFiles, GraphicsFieldsReadTheirKeysOrDefaults) {
    using namespace tessavarine::renderer;
    struct Case {
        const char* text;
        GraphicsConfig expected;
    };
    GraphicsConfig msaa8;
    msaa8.msaa_option = Antialiasing::MSAA8X;
    GraphicsConfig lowercase;
    lowercase.res_option = Resolution::Original;
    lowercase.hr_option = HUDRatioMode::Original;
    GraphicsConfig numbers;
    numbers.ds_option = 2;
    numbers.rr_manual_value = 1;
    GraphicsConfig defaults;
    // "auto" and "clamp" match no name and give Original for each field. 2.9 truncates to 2 and
    // true becomes 1. A string for a number or 1 for a bool leaves the default, and an array root
    // leaves every default.
    for (const Case& c :
         {Case{R"({"msaa_option": "MSAA8X"})", msaa8},
          Case{R"({"res_option": "auto", "hr_option": "clamp"})", lowercase},
          Case{R"({"ds_option": 2.9, "rr_manual_value": true})", numbers},
          Case{R"({"ds_option": "two", "developer_mode": 1})", defaults}, Case{R"([1, 2])", defaults}}) {
        write_text(folder_ / "graphics.json", c.text);
        // Loading succeeds even for a root that is an array.
        ASSERT_TRUE(load_graphics_config(folder_ / "graphics.json")) << c.text;
        EXPECT_EQ(get_graphics_config(), c.expected) << c.text;
    }
}

TEST_F(SettingsFiles, SavedConfigurationLoadsBackEqual) {
    using namespace tessavarine::renderer;
    GraphicsConfig config;
    config.wm_option = WindowMode::Fullscreen;
    config.api_option = GraphicsApi::Vulkan;
    config.rr_manual_value = 144;
    set_graphics_config(config);
    set_sfx_volume(33);
    morvex::set_input_binding(GameInput::L, 1, InputDevice::Controller, InputField{4, -6});
    save_config();
    // Resetting before load makes the equality prove that the values came from the files.
    set_graphics_config(GraphicsConfig());
    set_sfx_volume(100);
    pellnor::reset_input_bindings();
    load_config();
    EXPECT_EQ(get_graphics_config(), config);
    EXPECT_EQ(get_sfx_volume(), 33);
    EXPECT_EQ(morvex::get_input_binding(GameInput::L, 1, InputDevice::Controller), (InputField{4, -6}));
}

// One case per kind of damage: the file in place, the one line said about it
// (exactly), and what is found afterwards. Nothing the user had is lost: a
// damaged file ends up as the backup when the defaults are written over it.
TEST_F(SettingsFiles, DamagedFilesAreReportedOnceAndKept) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> damage;
        std::function<std::string(const fs::path&)> line;
        std::function<void(const fs::path&)> check;
        bool said_again = false; // the damaged file is still in place at the next start
    };
    // 100000 opening brackets then 100000 closing ones, far past the 8-level limit in the expected
    // message.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const Case cases[] = {
        {"a folder in place of the file",
         [](const fs::path& f) {
             // The directory, with its content, is expected to end up as general.json.bak, with a
             // default file written in its place.
             fs::create_directories(f / "general.json" / "inside");
             write_text(f / "general.json" / "inside" / "note", "kept");
         },
         [](const fs::path& f) {
             return "Settings file " + (f / "general.json").string() +
                    " cannot be read (Is a directory) and has no backup; the defaults are used\n";
         },
         [](const fs::path& f) {
             EXPECT_EQ(morvex::get_rumble_strength(), 50);
             EXPECT_EQ(json::parse(read_text(f / "general.json"))["rumble_strength"], 50);
             EXPECT_EQ(read_text(f / "general.json.bak" / "inside" / "note"), "kept");
         }},
        {"a folder in place of the file, with a backup",
         [](const fs::path& f) {
             // With a backup present the directory stays put, so the next load reports it again
             // (said_again).
             fs::create_directories(f / "general.json");
             write_text(f / "general.json.bak", R"({"rumble_strength": 7})");
         },
         [](const fs::path& f) {
             return "Settings file " + (f / "general.json").string() +
                    " cannot be read (Is a directory); its backup general.json.bak was read instead\n";
         },
         [](const fs::path& f) {
             EXPECT_EQ(morvex::get_rumble_strength(), 7);
             EXPECT_TRUE(fs::is_directory(f / "general.json"));
         },
         true},
        {"a named pipe in place of the file, which no one writes",
         [](const fs::path& f) { mkfifo((f / "controls.json").c_str(), 0600); },
         [](const fs::path& f) {
             // A FIFO with no writer is reported as not a regular file without the load blocking
             // on it, and it is later found renamed to .bak.
             return "Settings file " + (f / "controls.json").string() +
                    " is not a regular file and has no backup; the defaults are used\n";
         },
         [](const fs::path& f) {
             EXPECT_EQ(morvex::get_input_binding(GameInput::START, 0, InputDevice::Keyboard), (InputField{1, 40}));
             EXPECT_EQ(fs::status(f / "controls.json.bak").type(), fs::file_type::fifo);
         }},
        {"a 50 MB file", [](const fs::path& f) { write_text(f / "sound.json", std::string(50 << 20, '[')); },
         [](const fs::path& f) {
             // 50 << 20 bytes is well past the 1 MiB limit, and the whole file is kept as the
             // backup.
             return "Settings file " + (f / "sound.json").string() +
                    " is larger than 1 MiB and has no backup; the defaults are used\n";
         },
         [](const fs::path& f) {
             EXPECT_EQ(get_main_volume(), 100);
             EXPECT_EQ(fs::file_size(f / "sound.json.bak"), 50u << 20);
             EXPECT_EQ(json::parse(read_text(f / "sound.json"))["main_volume"], 100);
         }},
        {"nesting deeper than the format", [&deep](const fs::path& f) { write_text(f / "controls.json", deep); },
         [](const fs::path& f) {
             return "Settings file " + (f / "controls.json").string() +
                    " nests deeper than 8 levels and has no backup; the defaults are used\n";
         },
         [&deep](const fs::path& f) {
             EXPECT_EQ(morvex::get_input_binding(GameInput::START, 0, InputDevice::Keyboard), (InputField{1, 40}));
             EXPECT_EQ(read_text(f / "controls.json.bak"), deep);
         }},
        {"a damaged file and a damaged backup",
         [](const fs::path& f) {
             // Both damaged: the main file replaces the damaged backup, which is lost.
             write_text(f / "graphics.json", "{");
             write_text(f / "graphics.json.bak", "[1,");
         },
         [](const fs::path& f) {
             return "Settings file " + (f / "graphics.json").string() +
                    " is not valid JSON and its backup graphics.json.bak is not valid JSON; the defaults are used\n";
         },
         [](const fs::path& f) {
             EXPECT_EQ(tessavarine::renderer::get_graphics_config(), tessavarine::renderer::GraphicsConfig());
             EXPECT_EQ(read_text(f / "graphics.json.bak"), "{");
         }},
        {"a missing file and a damaged backup",
         [](const fs::path& f) { write_text(f / "general.json.bak", "nonsense"); },
         [](const fs::path& f) {
             // The damaged backup is left untouched and a new default general.json is written.
             return "Settings file " + (f / "general.json").string() +
                    " is missing and its backup general.json.bak is not valid JSON; the defaults are used\n";
         },
         [](const fs::path& f) {
             EXPECT_EQ(read_text(f / "general.json.bak"), "nonsense");
             EXPECT_TRUE(fs::is_regular_file(f / "general.json"));
         }},
        {"values out of range",
         [](const fs::path& f) {
             // Out-of-range numbers produce no message and no rewrite.
             write_text(f / "sound.json", R"({"main_volume": -5, "bgm_volume": 2147483647})");
             write_text(f / "general.json", R"({"rumble_strength": 250})");
         },
         [](const fs::path&) { return std::string(); },
         [](const fs::path& f) {
             // Kept as written; readers clamp where they use them.
             EXPECT_EQ(get_main_volume(), -5);
             // percent_fraction clamps at use: -5 gives 0, while INT_MAX and 250 give 1.
             EXPECT_EQ(get_bgm_volume(), INT_MAX);
             EXPECT_EQ(morvex::get_rumble_strength(), 250);
             EXPECT_EQ(percent_fraction(get_main_volume()), 0.0f);
             EXPECT_EQ(percent_fraction(get_bgm_volume()), 1.0f);
             EXPECT_EQ(percent_fraction(morvex::get_rumble_strength()), 1.0f);
             EXPECT_EQ(read_text(f / "general.json"), R"({"rumble_strength": 250})");
         }},
    };
    int index = 0;
    for (const Case& c : cases) {
        // Each case gets its own subfolder, so damage never carries over between cases.
        const fs::path folder = folder_ / std::to_string(index++);
        fs::create_directories(folder);
        setenv("APP_FOLDER_PATH", folder.c_str(), 1);
        c.damage(folder);
        testing::internal::CaptureStderr();
        load_config();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line(folder)) << c.name;
        // Names the case in any failure raised inside check.
        SCOPED_TRACE(c.name);
        c.check(folder);
        // Once rewritten, the folder reads back in silence.
        testing::internal::CaptureStderr();
        // The second load is silent where the files were rewritten; only a damaged file still in
        // place is reported again.
        load_config();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said_again ? c.line(folder) : "") << c.name;
    }
}

TEST_F(SettingsFiles, AFolderThatCannotBeCreatedIsSaidOnceAndDefaultsApply) {
    // A regular file stands where a folder component must be, so creating data fails with "Not a
    // directory".
    write_text(folder_ / "file", "a file where a folder should be");
    const fs::path data = folder_ / "file" / "data";
    setenv("APP_FOLDER_PATH", data.c_str(), 1);
    // Although creation fails, load still applies the defaults, so 5 becomes 100.
    set_sfx_volume(5);
    testing::internal::CaptureStderr();
    load_config();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Cannot create the data folder " + data.string() +
                  " (Not a directory); the default settings are used and not saved\n");
    EXPECT_EQ(get_sfx_volume(), 100);
    EXPECT_EQ(morvex::get_input_binding(GameInput::START, 0, InputDevice::Keyboard), (InputField{1, 40}));
    set_sfx_volume(5);
    testing::internal::CaptureStderr();
    // Save reports the failure with its own wording and keeps the values in use.
    save_config();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Cannot create the data folder " + data.string() + " (Not a directory); the settings are not saved\n");
    EXPECT_EQ(get_sfx_volume(), 5) << "the settings in use stay";
    EXPECT_EQ(read_text(folder_ / "file"), "a file where a folder should be");
}

TEST_F(SettingsFiles, AFullDiskLeavesTheFileAsItWas) {
    load_config();
    const std::string before = read_text(folder_ / "sound.json");
    // Writing the new version of sound.json runs into a device that is always full.
    fs::create_symlink("/dev/full", folder_ / "sound.json.temp");
    // sound.json.temp points to /dev/full, so the write of the new sound.json fails with no space
    // left; general.json and the others still save with backups.
    set_sfx_volume(33);
    testing::internal::CaptureStderr();
    save_config();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Cannot save the settings file sound.json in " + folder_.string() + " (No space left on device)\n");
    EXPECT_EQ(read_text(folder_ / "sound.json"), before);
    EXPECT_FALSE(fs::exists(folder_ / "sound.json.bak"));
    EXPECT_EQ(get_sfx_volume(), 33);
    EXPECT_EQ(json::parse(read_text(folder_ / "general.json"))["rumble_strength"], 50) << "the other files saved";
    EXPECT_TRUE(fs::exists(folder_ / "general.json.bak"));
}

// Runs action in a child process that may not write where it does not own the
// folder (a test run as root gives up its rights first) and returns what the
// child wrote to standard error. The child's status is its own verdict.
std::string stderr_of_unprivileged(const std::function<bool()>& action) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
        ADD_FAILURE() << "pipe";
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        // stderr is redirected before rights are dropped, so every message from action reaches the
        // parent.
        dup2(pipe_ends[1], STDERR_FILENO);
        close(pipe_ends[0]);
        constexpr uid_t nobody = 65534;
        // Root ignores the folder's mode bits, so it must drop rights to feel the read-only
        // folder. The group goes first, since after setuid the process may no longer change it;
        // exit code 3 marks that failure.
        if (geteuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0)) {
            _exit(3);
        }
        // _exit leaves out atexit handlers and destructors copied from the test process; 0 or 1
        // carries action's verdict.
        _exit(action() ? 0 : 1);
    }
    // The parent must close its own write end, or read would never see end of file.
    close(pipe_ends[1]);
    std::string text;
    char buffer[4096];
    ssize_t length;
    // Reads until end of file, which comes once the child exits and its write ends close.
    while ((length = read(pipe_ends[0], buffer, sizeof(buffer))) > 0) {
        text.append(buffer, static_cast<size_t>(length));
    }
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // 1 means action returned false, and 3 means rights could not be dropped.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    return text;
}

TEST_F(SettingsFiles, AReadOnlyFolderIsSaidOnceAndTheFilesStay) {
    load_config();
    const std::string sound = read_text(folder_ / "sound.json");
    // 0555 forbids creating or renaming entries, so no file in the folder can be replaced.
    chmod(folder_.c_str(), 0555);
    const std::string said = stderr_of_unprivileged([] {
        load_config();
        set_sfx_volume(33);
        save_config();
        // The settings in use stay at 33 even though save fails.
        return get_sfx_volume() == 33;
    });
    // Write access is restored before the checks so the folder can be read and cleaned up.
    chmod(folder_.c_str(), 0700);
    // A single line names all four files in save order.
    EXPECT_EQ(said, "Cannot save the settings files general.json, graphics.json, controls.json, sound.json in " +
                        folder_.string() + " (Permission denied)\n");
    EXPECT_EQ(read_text(folder_ / "sound.json"), sound);
    EXPECT_FALSE(fs::exists(folder_ / "sound.json.bak"));
}

TEST(SettingsFilesNoFolder, SavingWithAnEmptyDataFolderWritesNothing) {
    morvex::test::TempFolder temp;
    const fs::path work = temp.path();
    fs::path previous = fs::current_path();
    fs::current_path(work);
    // With an empty folder path, save must write nothing at all; running from an empty work folder
    // shows that nothing landed in the current directory.
    setenv("APP_FOLDER_PATH", "", 1);
    save_config();
    EXPECT_TRUE(fs::is_empty(work));
    // Restores the previous working directory for the tests that follow.
    fs::current_path(previous);
}

} // namespace
} // namespace pellnor
