// The launcher over the runtime's real ROM check and store, with a scripted
// file dialog standing in for the user.
#include "menus_fixture.h"

#include "rom_messages.h"

#include "morvexui/ui_state.h"

#include "morvex/rom_selection.h"
#include "morvex_test/temp_folder.h"
#include "tessavarine/runtime_state.h"
#include "uikit/form_controls.h"

#include <fstream>
#include <iterator>

namespace morvexui::test {
namespace {

namespace fs = std::filesystem;
using morvex::RomValidationError;

// Reads the whole file as bytes; a file that cannot be opened yields an empty vector.
std::vector<uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The image with the bytes of every halfword swapped (a ".v64" dump).
std::vector<uint8_t> byte_swapped(std::vector<uint8_t> image) {
    // Swaps the pairs in place, and an odd last byte stays where it is, so {1, 2, 3, 4, 5} becomes
    // {2, 1, 4, 3, 5}.
    for (size_t i = 0; i + 1 < image.size(); i += 2) std::swap(image[i], image[i + 1]);
    return image;
}

class Launcher : public MenusTest {
protected:
    bool start_shown() {
        // Drawing and laying out first makes visibility reflect the latest model; exactly one of
        // Start and Select ROM is expected to be visible.
        frame_and_layout();
        std::lock_guard lock(ui_state_mutex());
        const bool start = launcher_element("launcher__start-game")->is_visible();
        EXPECT_NE(start, launcher_element("launcher__select-rom")->is_visible());
        return start;
    }
    // The runtime stores the ROM under the game id with a .z64 suffix, here menus.test.n64.
    fs::path stored_rom() const { return data_folder() / "menus.test.n64.z64"; }
    // Clicks "Select ROM" and lets the main thread answer with `answer`.
    std::vector<std::string> choose(std::optional<fs::path> answer) {
        // The answer must be queued before the click, because the dialog takes it from the queue
        // only when its completion runs on the main thread; messages are collected only while that
        // thread's tasks run.
        ScriptedFileDialog::script(std::move(answer));
        click(launcher_element("launcher__select-rom"));
        return messages_during([&] { run_main_thread(); });
    }
};

TEST_F(Launcher, ChoosingTheGamesRomValidatesStoresItAndEnablesStart) {
    EXPECT_FALSE(start_shown());
    // The dump is byte-swapped and kept in a subfolder, so validation has to accept the swapped
    // order and any path.
    const fs::path chosen = env->data.write("dumps/game.v64", byte_swapped(synthetic_rom()));
    EXPECT_TRUE(choose(chosen).empty());
    // One click makes exactly one dialog request.
    EXPECT_EQ(ScriptedFileDialog::requests, 1);
    // Stored in the data folder in big-endian order, whatever the dump's order.
    EXPECT_EQ(read_bytes(stored_rom()), synthetic_rom());
    EXPECT_TRUE(start_shown());
    EXPECT_EQ(probe("launcher_model").read("kq_rom_valid"), "true");
}

// The ROM is written and checked, and the menus are started again, all inside a death-test child,
// so the launcher is built after the runtime's check.
TEST_F(Launcher, AStoredRomThatPassedAtStartNeedsNoChoice) {
    // The runtime's verdict on stored ROMs is taken once per process: the rest runs in a child.
    EXPECT_EXIT(
        {
            env->data.write("menus.test.n64.z64", synthetic_rom());
            morvex::check_all_stored_roms();
            start_ui(ui_menus());
            std::exit(start_shown() ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Launcher, EachRefusedRomShowsItsOneMessageAndChangesNothing) {
    std::vector<uint8_t> other_game = synthetic_rom();
    // synthetic_rom writes the header name at 0x20, so this changes the name; 0x1000 lies outside
    // that name, so the next image keeps the name but not the digest; byte 0 is the first of
    // big_endian_mark.
    other_game[0x20] = 'X'; // another header name, another digest
    std::vector<uint8_t> other_version = synthetic_rom();
    other_version[0x1000] ^= 0xFF; // the game's name, another digest
    std::vector<uint8_t> not_a_rom = synthetic_rom();
    not_a_rom[0] = 0x12;
    struct Case {
        const char* name;
        fs::path file;
        const char* message;
    } cases[] = {
        {"empty", env->data.write("empty.z64", std::string()), "Failed to open ROM file."},
        {"missing", env->data / "nowhere.z64", "Failed to open ROM file."},
        {"not a ROM", env->data.write("text.z64", not_a_rom), "This is not a valid ROM file."},
        {"other game", env->data.write("other.z64", other_game), "This ROM is not the correct game."},
        {"other version", env->data.write("version.z64", other_version),
         "This ROM is the correct game, but the wrong version.\n"
         "This project requires the NTSC-U N64 version of the game."},
    };
    // Each refused file leaves the data folder without a stored ROM and Start hidden; an empty
    // file and a missing one share a message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(choose(c.file), std::vector<std::string>{c.message});
        EXPECT_FALSE(fs::exists(stored_rom()));
        EXPECT_FALSE(start_shown());
    }
    // A game the runtime does not know.
    MenuHost unknown_game = menu_host();
    // The same good image is refused when the host asks for a game id that was never registered.
    unknown_game.game_id = u8"unknown.game";
    set_menu_host(unknown_game);
    EXPECT_EQ(choose(env->data.write("good.z64", synthetic_rom())),
              std::vector<std::string>{"An unknown error has occurred."});
    EXPECT_FALSE(start_shown());
}

TEST_F(Launcher, ARomThatCannotBeStoredIsSaidAndStartStaysOff) {
    // Pointing the config path at a folder that does not exist makes storing fail after validation
    // passes.
    morvex::register_config_path(env->data / "no_such_folder");
    EXPECT_EQ(choose(env->data.write("good.z64", synthetic_rom())),
              std::vector<std::string>{"Failed to store the ROM in the data folder."});
    EXPECT_FALSE(start_shown());
}

TEST_F(Launcher, EveryResultHasItsText) {
    // Values 1 to 7 each have a text; 0 and anything past 7 have none.
    const std::pair<uint32_t, const char*> rows[] = {
        {0, nullptr},
        {1, "Failed to open ROM file."},
        {2, "This is not a valid ROM file."},
        {3, "This ROM is not the correct game."},
        {4, "This game isn't supported yet."},
        {5, "This ROM is the correct game, but the wrong version.\n"
            "This project requires the NTSC-U N64 version of the game."},
        {6, "An unknown error has occurred."},
        {7, "Failed to store the ROM in the data folder."},
        {8, nullptr},
        {0xFFFFFFFF, nullptr},
    };
    for (const auto& [value, text] : rows) {
        const char* found = rom_selection_message(RomValidationError(value));
        // Both sides are turned into strings, with (none) for null, because comparing the two
        // const char* values directly would compare pointers.
        EXPECT_EQ(found == nullptr ? std::string("(none)") : std::string(found),
                  text == nullptr ? std::string("(none)") : std::string(text))
            << value;
    }
}

TEST_F(Launcher, AFailedChoiceAfterAGoodOneKeepsTheStoredRom) {
    // A failed choice made after a good one keeps the stored file and Start.
    choose(env->data.write("good.z64", synthetic_rom()));
    EXPECT_EQ(choose(env->data.write("empty.z64", std::string())), std::vector<std::string>{"Failed to open ROM file."});
    EXPECT_EQ(read_bytes(stored_rom()), synthetic_rom());
    EXPECT_TRUE(start_shown());
}

TEST_F(Launcher, ACancelledDialogIsSilent) {
    // An empty answer is a cancelled dialog: no message and nothing stored.
    EXPECT_TRUE(choose(std::nullopt).empty());
    EXPECT_FALSE(fs::exists(stored_rom()));
    EXPECT_FALSE(start_shown());
}

TEST_F(Launcher, StartNeedsAValidRom) {
    // The button is hidden without a ROM, but a document could still raise the event.
    click(launcher_element("launcher__start-game"));
    // The click is refused: no game starts and the launcher stays shown.
    EXPECT_FALSE(tessavarine::is_game_started());
    EXPECT_TRUE(is_context_shown(get_launcher_context_id()));

    choose(env->data.write("good.z64", synthetic_rom()));
    click(launcher_element("launcher__start-game"));
    EXPECT_TRUE(tessavarine::is_game_started());
    // Starting records the chosen game as the current one and hides every context.
    EXPECT_TRUE(morvex::current_game_id() == test_game_id);
    EXPECT_FALSE(is_any_context_shown());
    // A started game cannot be undone: put the status back for the next test.
    tessavarine::game_status().store(tessavarine::GameStatus::None);
}

TEST_F(Launcher, ItsButtonsOpenTheConfigurationMenuOnTheirTab) {
    const std::pair<const char*, int> rows[] = {
        {"launcher__settings", 0}, {"launcher__controls", 1}, {"launcher__mods", 4}, {"launcher__settings", 0}};
    for (const auto& [button, tab] : rows) {
        SCOPED_TRACE(button);
        // Each round starts from the launcher alone, since a click hides it and shows the
        // configuration menu.
        hide_all_contexts();
        show_context(get_launcher_context_id());
        click(launcher_element(button));
        EXPECT_TRUE(is_context_shown(get_config_context_id()));
        EXPECT_FALSE(is_context_shown(get_launcher_context_id()));
        std::lock_guard lock(ui_state_mutex());
        EXPECT_EQ(get_config_tabset()->get_active_tab(), tab);
    }
}

TEST_F(Launcher, ShowsTheVersionWithItsSuffix) {
    std::lock_guard lock(ui_state_mutex());
    // The text joins the version 0.1.1 set by MenusEnvironment with its suffix -menus.
    EXPECT_EQ(launcher_element("launcher__version")->get_inner_rml(), "Version 0.1.1-menus");
}

// The exit runs in a child process so the test program keeps running; the child reports is_exited
// through its exit code.
TEST_F(Launcher, ExitQuitsTheProgram) {
    EXPECT_EXIT(
        {
            click(launcher_element("launcher__exit"));
            std::exit(tessavarine::is_exited() ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace morvexui::test
