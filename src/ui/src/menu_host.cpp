#include "morvexui/menu_host.h"
#include "morvexui/menus.h"

namespace morvexui {

namespace {
// Written once by the composition root before the renderer starts; read
// afterwards without a lock.
MenuHost installed_host;
} // namespace

void set_menu_host(const MenuHost& host) { installed_host = host; }
const MenuHost& menu_host() { return installed_host; }

UiMenus document_menus() {
    UiMenus menus;
    menus.create_launcher_menu = create_launcher_menu;
    menus.create_config_menu = create_config_menu;
    menus.get_launcher_context_id = get_launcher_context_id;
    menus.get_config_context_id = get_config_context_id;
    menus.get_config_sub_menu_context_id = get_config_sub_menu_context_id;
    menus.config_menu_set_cont_or_kb = morvex::config_menu_set_cont_or_kb;
    menus.finish_scanning_input = morvex::finish_scanning_input;
    return menus;
}

} // namespace morvexui
