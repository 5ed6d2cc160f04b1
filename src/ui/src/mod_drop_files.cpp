// Installing dropped or chosen files: the installer's two phases with the
// prompts in between, and the mod menu's rescan afterwards.
#include "morvexui/menus.h"
#include "morvexui/mod_installer.h"
#include "morvexui/ui_prompt.h"
#include "morvexui/ui_state.h"

#include "morvex_mods/mod_system.h"
#include "tessavarine/runtime_state.h"

namespace morvexui {

namespace {

// Puts a newline only between entries, never at the end. An empty list gives an empty string, and
// one entry comes back unchanged.
std::string join_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty()) text += "\n";
        text += line;
    }
    return text;
}

// Files that could not be swapped in are named once the rest is in place.
void report_finish_errors(const std::vector<std::string>& errors) {
    // The temporary string lives until the end of the full expression, so the c_str pointer stays
    // valid for the whole message_box call.
    if (!errors.empty()) message_box(("Error Installing Mods\n" + join_lines(errors)).c_str());
}

void refresh_mod_list() {
    // The open context, if any, is closed around update_mod_list and reopened afterwards. When
    // no_context comes back, nothing was open and nothing is reopened.
    const ContextId previous = try_close_current_context();
    update_mod_list(true);
    if (previous != no_context) previous.open();
}

// Only installations flagged for overwrite confirmation produce a line. The old name starts as "?"
// with an empty id and a zero version. These are replaced only when the file name yields a mod id
// that the mod system has details for.
std::vector<ModInstaller::Confirmation> confirmations_of(const ModInstaller::Result& result) {
    std::vector<ModInstaller::Confirmation> confirmations;
    for (const ModInstaller::Installation& installation : result.pending_installations) {
        if (!installation.needs_overwrite_confirmation) continue;
        ModInstaller::Confirmation line{"?", installation.display_name, "", installation.mod_id, {0, 0, 0, ""},
                                        installation.mod_version};
        const std::string old_id = morvex::mods::get_mod_id_from_filename(installation.mod_file.filename());
        if (!old_id.empty()) {
            if (const std::optional<morvex::mods::ModDetails> details = morvex::mods::get_details_for_mod(old_id)) {
                line.old_mod_name = details->display_name;
                line.old_mod_id = details->mod_id;
                line.old_version = details->version;
            }
        }
        confirmations.push_back(std::move(line));
    }
    return confirmations;
}

// With the same name on both sides a line reads "Name (old -> new)". Otherwise it reads "OldName
// (old) -> NewName (new)", with versions as their to_string gives them.
std::string overwrite_question(const std::vector<ModInstaller::Confirmation>& confirmations) {
    std::vector<std::string> lines;
    for (const ModInstaller::Confirmation& c : confirmations) {
        if (c.old_mod_name == c.new_mod_name) {
            lines.push_back(c.new_mod_name + " (" + c.old_version.to_string() + " -> " + c.new_version.to_string() +
                            ")");
        } else {
            lines.push_back(c.old_mod_name + " (" + c.old_version.to_string() + ") -> " + c.new_mod_name + " (" +
                            c.new_version.to_string() + ")");
        }
    }
    return join_lines(lines);
}

} // namespace

void drop_files(const std::list<std::filesystem::path>& file_paths) {
    // Once the game has started, dropped files are ignored entirely, without any prompt.
    if (tessavarine::is_game_started()) return;
    open_notification("Installing Mods", "Please Wait");
    ModInstaller::Result result;
    // The first phase runs synchronously under the "Please Wait" notification, which is closed
    // before any other prompt opens.
    ModInstaller::start_mod_installation(file_paths, {}, result);
    close_prompt();
    std::vector<std::string> errors;
    if (!result.error_messages.empty()) {
        open_info_prompt("Error Installing Mods", join_lines(result.error_messages), "OK", {},
                         ButtonVariant::Tertiary);
        // On any first-phase error, nothing is finished: the error prompt opens and the staged
        // installation is cancelled.
        ModInstaller::cancel_mod_installation(result, errors);
        return;
    }
    const std::vector<ModInstaller::Confirmation> confirmations = confirmations_of(result);
    // When no installation would replace an existing mod, the installation finishes at once
    // without asking.
    if (confirmations.empty()) {
        ModInstaller::finish_mod_installation(result, errors);
        report_finish_errors(errors);
        refresh_mod_list();
        return;
    }
    // Both answers capture result by value, so the pending installations outlive this function
    // until the user picks one.
    open_choice_prompt(
        "Overwrite Mods?", overwrite_question(confirmations), "Overwrite", "Cancel",
        [result] {
            // No mod file about to be replaced may stay open in the mod system.
            morvex::mods::close_mods();
            std::vector<std::string> finish_errors;
            ModInstaller::finish_mod_installation(result, finish_errors);
            report_finish_errors(finish_errors);
            refresh_mod_list();
        },
        [result] {
            // Errors from a cancel the user asked for are not shown.
            std::vector<std::string> ignored;
            ModInstaller::cancel_mod_installation(result, ignored);
        },
        ButtonVariant::Success, ButtonVariant::Error, true, "");
}

} // namespace morvexui
