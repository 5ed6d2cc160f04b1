#pragma once
// The launcher and the configuration menu on the real assets, with the shell's
// own settings store, files and bindings behind them (a fresh data folder per
// test), a scripted file dialog and a game of the test's own whose ROM is a
// small synthetic image. No GPU: frames lay out and update the documents.
#include "ui_fixture.h"

#include "morvexui/menu_host.h"
#include "morvexui/menus.h"

#include "morvex_test/temp_folder.h"
#include "uikit/document.h"

#include <nlohmann/json.hpp>

#include <deque>
#include <memory>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace morvexui::test {

// Answers the launcher's file dialog as a user would, from a script: each
// request takes the next answer (a path, or nullopt for a cancel). Like the
// native dialog it returns at once and calls back from the main thread's
// queue, which the test runs.
class ScriptedFileDialog {
public:
    static void script(std::optional<std::filesystem::path> answer);
    static void open(FileDialogCompletion completion);
    static int requests;

private:
    static std::deque<std::optional<std::filesystem::path>> answers;
};

// The test game's id and a ROM image that passes its digest.
extern const std::u8string test_game_id;
std::vector<uint8_t> synthetic_rom();

// Reads and writes data-model variables the way a document does: through
// bindings of a hidden document of its own.
class ModelProbe {
public:
    ModelProbe(uikit::Context* context, std::string model) : context(context), model(std::move(model)) {}
    std::string read(const std::string& expression);
    // How many items a data-for over the expression makes.
    int count(const std::string& expression);
    // A data-value write, as an input's change makes it (views refresh at the next update).
    void write(const std::string& variable, const std::string& value);
    // A data event expression run as a click on an element would run it.
    void event(const std::string& expression);

private:
    uikit::Element* element(const std::string& rml);
    uikit::Context* context;
    std::string model;
    int count_ = 0;
};

// What every menus test stands on: a fresh data folder with the shell's
// settings on their defaults, the test game registered, and the program's own
// UI wiring (pellnor::install_ui) with the test's assets, game and dialog.
class MenusEnvironment {
public:
    MenusEnvironment();
    ~MenusEnvironment();
    // The program's UI host record with the test's assets.
    UiHost ui_host() const;
    void set_menu(const MenuHost& host);

    morvex::test::TempFolder data;
    MenuHost menu;
};

// Reads a settings file of the data folder.
nlohmann::json read_json(const std::filesystem::path& path);

class MenusTest : public UiTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs what the main thread has queued (the dialog's answers).
    void run_main_thread();
    uikit::Element* config_element(const std::string& id);
    uikit::Element* launcher_element(const std::string& id);
    // A click as the toolkit delivers it: at the element, bubbling up.
    void click(uikit::Element* element);
    // A frame with the documents laid out.
    void frame_and_layout();
    // Messages shown to the user during `work` ("[ERROR] ..." lines).
    template <typename F>
    std::vector<std::string> messages_during(F&& work) {
        ::testing::internal::CaptureStdout();
        work();
        return error_lines(::testing::internal::GetCapturedStdout());
    }
    std::filesystem::path data_folder() const { return env->data.path(); }
    ModelProbe probe(const std::string& model) { return ModelProbe(toolkit(), model); }
    // A model's handle, to see which variables a change marked.
    uikit::DataModelHandle model_handle(const std::string& model);
    // Marks every variable of every model clean (a frame's update does it too).
    void settle();

    std::unique_ptr<MenusEnvironment> env;

private:
    static std::vector<std::string> error_lines(const std::string& output);
};

} // namespace morvexui::test
