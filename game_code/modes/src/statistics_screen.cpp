// The statistics screen (mode 4): one picture per character, paged left and
// right; character 5 has no page, and characters 9 and 1 only once unlocked.

#include "guest_text.h"
#include "hidden_characters.h"
#include "menu_input.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

constexpr int32_t page_count = 11;
constexpr uint32_t page_record_bytes = 16;
constexpr int32_t page_y = 13;
constexpr uint32_t page_flags = 1;
constexpr uint32_t longest_name = 64;

// The page's image name: word +0 of its record leads through two words to it.
uint32_t page_name(uint8_t* rdram, int32_t page) {
    const uint32_t record = stats_pages.address + page_record_bytes * static_cast<uint32_t>(page);
    return read_u32(rdram, read_u32(rdram, record));
}

void show_page(uint8_t* rdram, morvex_context* ctx, int32_t page, uint32_t suffix) {
    const uint32_t name = page_name(rdram, page);
    GuestText text(rdram, ctx, joined_length(rdram, {name, suffix}));
    text.assemble({name, suffix});
    replace_head_layer(rdram, ctx, {text.address(), 0, page_y, 0, 0, page_flags, menu_tag});
}

// One page further in `direction` (-1 or +1), past a page that is not shown
// (only one step: the pages beside the hidden ones are always shown).
int32_t next_page(uint8_t* rdram, int32_t page, int32_t direction) {
    page = (page + page_count + direction) % page_count;
    if (!character_shown(rdram, page)) {
        page += direction;
    }
    return page;
}

} // namespace

extern "C" void stats_update(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t element = a0(ctx);
    const uint16_t buttons = static_cast<uint16_t>(buttons_of(rdram, 0) | buttons_of(rdram, 1));
    if (!take_buttons(rdram, element, buttons)) {
        return;
    }
    const int32_t page = read(rdram, element, stats_screen::page);
    if (buttons & button_left) {
        const int32_t shown = next_page(rdram, page, -1);
        write(rdram, element, stats_screen::page, shown);
        show_page(rdram, ctx, shown, stats_suffix_left.address);
        menu_sound(rdram, ctx, sound_move);
    } else if (buttons & button_right) {
        const int32_t shown = next_page(rdram, page, 1);
        write(rdram, element, stats_screen::page, shown);
        show_page(rdram, ctx, shown, stats_suffix_right.address);
        menu_sound(rdram, ctx, sound_move);
    } else if (buttons & start_button) {
        leave_for(rdram, element, options_screen_mode);
        menu_sound(rdram, ctx, sound_confirm);
    }
}
