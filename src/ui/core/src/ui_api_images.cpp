#include "morvexui/ui_api_images.h"

#include "ui_api_guest.h"

#include "morvexui/ui_context.h"
#include "morvexui/ui_state.h"
#include "morvexui/ui_widgets.h"

#include "morvex/base_exports.h"
#include "morvex_abi/guest_memory.h"

#include <mutex>
#include <set>
#include <vector>

namespace morvexui {

namespace {

// The source named in the exit line of these exports' fatal errors.
constexpr const char* images_source = "src/ui/ui_api_images";

struct TextureRegistry {
    std::mutex mutex; // guards live and next
    std::set<uint32_t> live;
    uint32_t next = 0;
};

TextureRegistry& texture_registry() {
    static auto* registry = new TextureRegistry();
    return *registry;
}

// Guest bytes in their natural order, one buffer per game thread.
thread_local std::vector<char> swapped_image_bytes;

uint32_t new_texture_number() {
    TextureRegistry& registry = texture_registry();
    std::lock_guard lock(registry.mutex);
    const uint32_t number = registry.next++;
    registry.live.insert(number);
    return number;
}

void copy_guest_bytes(uint8_t* rdram, uint32_t address, uint64_t length, const guest::Caller& caller) {
    if (!guest::range_valid(address, length)) {
        guest::fatal("Fatal error in mod - attempted to create a texture from memory outside of RDRAM", caller);
    }
    swapped_image_bytes.assign(size_t(length), 0);
    for (uint64_t i = 0; i < length; ++i) {
        swapped_image_bytes[i] = char(morvex::read_u8(rdram, address + uint32_t(i)));
    }
}

void create_imageview(uint8_t*, morvex_context* ctx) {
    const ContextId context{guest::arg(ctx, 0)};
    Element* parent = guest::resolve_parent(context, guest::arg(ctx, 1),
                                            guest::Caller{images_source, __LINE__, "morvexui_create_imageview"});
    Image* image = context.create_element<Image>(parent, mod_texture_name(guest::arg(ctx, 2)));
    guest::set_result(ctx, image->get_resource_id().slot_id);
}

void set_imageview_texture(uint8_t*, morvex_context* ctx) {
    const guest::Caller caller{images_source, 116, "morvexui_set_imageview_texture"};
    Style* resource = guest::resolve_resource(guest::arg(ctx, 0), caller);
    if (!resource->is_element()) guest::fatal("Fatal error in mod - attempted to set texture of non-element", caller);
    static_cast<Element*>(resource)->set_src(mod_texture_name(guest::arg(ctx, 1)));
}

} // namespace

std::string mod_texture_name(uint32_t texture) { return "?/mod_api/" + std::to_string(texture); }

void register_ui_image_exports() {
    morvex::overlays::register_base_export("morvexui_create_texture_rgba32", morvexui_create_texture_rgba32);
    morvex::overlays::register_base_export("morvexui_create_texture_image_bytes", morvexui_create_texture_image_bytes);
    morvex::overlays::register_base_export("morvexui_destroy_texture", morvexui_destroy_texture);
    morvex::overlays::register_base_export("morvexui_create_imageview", morvexui_create_imageview);
    morvex::overlays::register_base_export("morvexui_set_imageview_texture", morvexui_set_imageview_texture);
}

} // namespace morvexui

using namespace morvexui;
using morvexui::guest::arg;
using morvexui::guest::Caller;
using morvexui::guest::set_result;

extern "C" void morvexui_create_texture_rgba32(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t address = arg(ctx, 0);
    const uint32_t width = arg(ctx, 1);
    const uint32_t height = arg(ctx, 2);
    if (width > max_mod_texture_side || height > max_mod_texture_side) {
        guest::fatal("Fatal error in mod - attempted to create a texture larger than 16384 by 16384",
                     Caller{images_source, __LINE__, "morvexui_create_texture_rgba32"});
    }
    const uint64_t length = uint64_t(width) * height * 4;
    copy_guest_bytes(rdram, address, length, Caller{images_source, __LINE__, "morvexui_create_texture_rgba32"});
    const uint32_t number = new_texture_number();
    queue_image_from_bytes_rgba32(mod_texture_name(number), swapped_image_bytes, width, height);
    set_result(ctx, number);
}

extern "C" void morvexui_create_texture_image_bytes(uint8_t* rdram, morvex_context* ctx) {
    copy_guest_bytes(rdram, arg(ctx, 0), arg(ctx, 1), Caller{images_source, __LINE__, "morvexui_create_texture_image_bytes"});
    const uint32_t number = new_texture_number();
    queue_image_from_bytes_file(mod_texture_name(number), swapped_image_bytes);
    set_result(ctx, number);
}

extern "C" void morvexui_destroy_texture(uint8_t*, morvex_context* ctx) {
    const uint32_t number = arg(ctx, 0);
    {
        TextureRegistry& registry = texture_registry();
        std::lock_guard lock(registry.mutex);
        if (registry.live.erase(number) == 0) {
            guest::fatal("Fatal error in mod - attempted to destroy texture that doesn't exist!",
                         Caller{images_source, 42, "release_texture"});
        }
    }
    release_image(mod_texture_name(number));
}

extern "C" void morvexui_create_imageview(uint8_t* rdram, morvex_context* ctx) {
    guest::exclusive<create_imageview>(rdram, ctx);
}

extern "C" void morvexui_set_imageview_texture(uint8_t* rdram, morvex_context* ctx) {
    guest::exclusive<set_imageview_texture>(rdram, ctx);
}
