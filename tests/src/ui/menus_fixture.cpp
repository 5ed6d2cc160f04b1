/*
 * Sets up what each menus test runs in: a temporary data folder used as the config path and
 * APP_FOLDER_PATH, a game registered from a generated ROM image, the installed UI, and a file
 * dialog that answers from a script. ModelProbe reads, counts, writes and fires events in a data
 * model by loading a small document bound to that model and letting the toolkit evaluate it; each
 * of its four operations takes the UI state lock. MenusTest::SetUp creates the environment after
 * the base fixture and starts the menus. TearDown lets the base fixture finish first, and then the
 * environment's destructor runs leftover UI-thread tasks and resets the hosts, hooks and graphics
 * configuration. Scripted answers are used in order when the UI thread runs the queued completion,
 * not when the dialog is opened.
 */
#include "menus_fixture.h"

#include "morvexui/ui_render_hooks.h"
#include "morvexui/ui_state.h"
#include "ui_state_record.h"

#include "morvex/game_registry.h"
#include "morvex_test/synthetic_game.h"
#include "pellnor/settings_files.h"
#include "pellnor/settings_store.h"
#include "pellnor/ui_dispatch.h"
#include "pellnor/ui_input_hooks.h"
#include "pellnor/ui_wiring.h"
#include "tessavarine/graphics_config.h"
#include "uikit/element_text.h"

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace morvexui::test {

// Both are static: answers stay queued across tests, and MenusEnvironment sets requests back to 0.
std::deque<std::optional<std::filesystem::path>> ScriptedFileDialog::answers;
int ScriptedFileDialog::requests = 0;

void ScriptedFileDialog::script(std::optional<std::filesystem::path> answer) { answers.push_back(std::move(answer)); }

// Counts the request at once but queues the completion on the UI thread. There it takes the oldest
// scripted answer, or none when the queue is empty, and reports a cancelled dialog with an empty
// path.
void ScriptedFileDialog::open(FileDialogCompletion completion) {
    ++requests;
    pellnor::dispatch_on_ui_thread([completion = std::move(completion)] {
        std::optional<std::filesystem::path> answer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        completion(answer.has_value(), answer.value_or(std::filesystem::path()));
    });
}

const std::u8string test_game_id = u8"menus.test.n64";

std::vector<uint8_t> synthetic_rom() {
    // Fills 0x2000 bytes with i * 7 + 3 wrapped to a byte, so byte 40 is 283 - 256 = 27; the first
    // four bytes and the name at 0x20 are overwritten afterwards.
    std::vector<uint8_t> rom(0x2000);
    for (size_t i = 0; i < rom.size(); ++i) rom[i] = uint8_t(i * 7 + 3);
    const uint8_t big_endian_mark[] = {0x80, 0x37, 0x12, 0x40};
    std::memcpy(rom.data(), big_endian_mark, 4);
    // The header name of the game this port is made for.
    std::memcpy(rom.data() + 0x20, "QUELL MAR", 9);
    return rom;
}

uikit::Element* ModelProbe::element(const std::string& rml) {
    // Each call loads a new document with an id taken from count_ (probe0, probe1 and so on), so
    // ids never collide; update evaluates the bindings before the element is returned.
    const std::string id = "probe" + std::to_string(count_++);
    uikit::Document* document = context->load_document_from_memory("<rml><body data-model=\"" + model + "\"><div id=\"" +
                                                                    id + "\">" + rml + "</div></body></rml>");
    context->update();
    return document->get_element_by_id(id);
}

std::string ModelProbe::read(const std::string& expression) {
    std::lock_guard lock(ui_state_mutex());
    uikit::Element* holder = element("{{" + expression + "}}");
    // A binding that yields no text node is reported as <no text> instead of failing.
    if (holder == nullptr || holder->child_count() == 0 || !holder->child(0)->is_text()) return "<no text>";
    return static_cast<uikit::ElementText*>(holder->child(0))->text();
}

int ModelProbe::count(const std::string& expression) {
    std::lock_guard lock(ui_state_mutex());
    // The hidden template stays beside its clones.
    return element("<span data-for=\"item : " + expression + "\">x</span>")->child_count() - 1;
}

void ModelProbe::write(const std::string& variable, const std::string& value) {
    std::lock_guard lock(ui_state_mutex());
    // The text input's data-value binding carries the dispatched change value into the named
    // variable.
    uikit::Element* input = element("<input type=\"text\" data-value=\"" + variable + "\"/>")->child(0);
    input->dispatch_event("change", {{"value", value}});
}

void ModelProbe::event(const std::string& expression) {
    std::lock_guard lock(ui_state_mutex());
    element("<span data-event-click=\"" + expression + "\">x</span>")->child(0)->dispatch_event("click", {});
}

MenusEnvironment::MenusEnvironment() {
    // APP_FOLDER_PATH and the config path both point at the temporary data folder, so settings and
    // stored ROMs go there.
    setenv("APP_FOLDER_PATH", data.path().c_str(), 1);
    morvex::register_config_path(data.path());
    // The registered game is built from synthetic_rom, so the launcher tests validate against that
    // image.
    morvex::register_game(morvex::test::synthetic_game_entry(synthetic_rom(), test_game_id, nullptr));
    morvex::set_project_version({0, 1, 1, "-menus"});
    pellnor::load_config();
    pellnor::install_ui();
    menu = menu_host();
    menu.game_id = test_game_id;
    // The launcher tests drive the file dialog through the script instead of a real dialog.
    menu.open_file_dialog = ScriptedFileDialog::open;
    set_menu_host(menu);
    // requests is static, so it is set back to 0 for each environment.
    ScriptedFileDialog::requests = 0;
}

MenusEnvironment::~MenusEnvironment() {
    // Pending UI-thread tasks run first, so none of them runs after the hosts below are reset.
    pellnor::run_ui_thread_tasks();
    set_menu_host({});
    set_ui_menus({});
    set_ui_host({});
    pellnor::set_settings_change_listener({});
    pellnor::set_ui_input_hooks({});
    tessavarine::renderer::set_graphics_config({});
    unsetenv("APP_FOLDER_PATH");
}

UiHost MenusEnvironment::ui_host() const {
    UiHost host = morvexui::ui_host();
    host.get_asset_path = test_asset_path;
    return host;
}

nlohmann::json read_json(const std::filesystem::path& path) {
    std::ifstream in(path);
    // With exceptions off, nlohmann::json returns a discarded value for invalid or empty input
    // instead of throwing.
    return nlohmann::json::parse(in, nullptr, false);
}

void MenusTest::SetUp() {
    UiTest::SetUp();
    env = std::make_unique<MenusEnvironment>();
    // The base fixture's clock is kept when the host is replaced by the environment's.
    const auto now = host.now;
    host = env->ui_host();
    host.now = now;
    start_ui(ui_menus());
    // Drawing and laying out once leaves the launcher ready before any test looks at it.
    frame_and_layout();
}

void MenusTest::TearDown() {
    // The base fixture is torn down before the environment is dropped, so the environment's
    // destructor resets the hosts after that teardown.
    UiTest::TearDown();
    env.reset();
}

uikit::DataModelHandle MenusTest::model_handle(const std::string& model) {
    std::lock_guard lock(ui_state_mutex());
    return toolkit()->get_data_model(model).get_model_handle();
}

void MenusTest::settle() {
    std::lock_guard lock(ui_state_mutex());
    // Updating the toolkit evaluates pending model changes and clears dirty flags, which tests
    // rely on before checking a flag.
    toolkit()->update();
}

void MenusTest::run_main_thread() { pellnor::run_ui_thread_tasks(); }

uikit::Element* MenusTest::config_element(const std::string& id) {
    return get_config_context_id().get_document()->get_element_by_id(id);
}

uikit::Element* MenusTest::launcher_element(const std::string& id) {
    return get_launcher_context_id().get_document()->get_element_by_id(id);
}

void MenusTest::click(uikit::Element* element) {
    // If the element is null, ASSERT_NE returns from click at once, so no event is sent.
    ASSERT_NE(element, nullptr);
    std::lock_guard lock(ui_state_mutex());
    element->dispatch_event("click", {{"button", 0}});
}

void MenusTest::frame_and_layout() {
    frame();
    layout();
}

// Splits output at each [ERROR] marker. Each message runs up to the next marker and loses one
// trailing newline. For "[ERROR] a", a newline and "[ERROR] b", the marker at 0 finds the next one
// at 10, giving the two characters "a" plus newline, cut to "a", and then "b" up to the end.
std::vector<std::string> MenusTest::error_lines(const std::string& output) {
    constexpr std::string_view marker = "[ERROR] ";
    std::vector<std::string> messages;
    size_t at = output.find(marker);
    while (at != std::string::npos) {
        const size_t next = output.find(marker, at + marker.size());
        std::string message = output.substr(at + marker.size(), next == std::string::npos ? next : next - at - marker.size());
        if (!message.empty() && message.back() == '\n') message.pop_back();
        messages.push_back(message);
        at = next;
    }
    return messages;
}

} // namespace morvexui::test
