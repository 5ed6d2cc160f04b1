/*
 * These exports let mods create and destroy textures and build image views. Texture bytes, either
 * raw RGBA32 or an encoded image file, are copied out of RDRAM into a per-thread buffer, given a
 * number and queued under the name mod_texture_name builds. A mutex-guarded registry records which
 * mod made each number, so destroying a texture checks ownership before the image is released. The
 * two image-view exports run through guest::exclusive, under the UI-state lock with the mod's
 * context open. The texture exports themselves take only the registry lock.
 */
#include "morvexui/ui_api_images.h"

#include "ui_api_guest.h"

#include "morvexui/ui_context.h"
#include "morvexui/ui_state.h"
#include "morvexui/ui_widgets.h"

#include "morvex/base_exports.h"
#include "morvex_abi/guest_memory.h"

#include <map>
#include <mutex>
#include <vector>

namespace morvexui {

namespace {

// The source named in the exit line of these exports' fatal errors.
constexpr const char* images_source = "src/ui/ui_api_images";

struct TextureRegistry {
    std::mutex mutex; // guards live and next
    // Each live number with the mod that made it: only that mod may destroy it.
    std::map<uint32_t, uint64_t> live;
    uint32_t next = 0;
};

TextureRegistry& texture_registry() {
    // The registry is created on first use and never deleted.
    static auto* registry = new TextureRegistry();
    return *registry;
}

// Guest bytes in their natural order, one buffer per game thread.
thread_local std::vector<char> swapped_image_bytes;

uint32_t new_texture_number(uint64_t mod_index) {
    TextureRegistry& registry = texture_registry();
    std::lock_guard lock(registry.mutex);
    // Numbers start at 0 and increase by one for each texture, whichever mod asks.
    const uint32_t number = registry.next++;
    registry.live.emplace(number, mod_index);
    return number;
}

void copy_guest_bytes(uint8_t* rdram, uint32_t address, uint64_t length, const guest::Caller& caller) {
    if (!guest::range_valid(address, length)) {
        guest::fatal("Fatal error in mod - attempted to create a texture from memory outside of RDRAM", caller);
    }
    // The buffer is resized to the exact length, then filled byte by byte, so it holds only this
    // call's image.
    swapped_image_bytes.assign(size_t(length), 0);
    for (uint64_t i = 0; i < length; ++i) {
        swapped_image_bytes[i] = char(morvex::read_u8(rdram, address + uint32_t(i)));
    }
}

void create_imageview(uint8_t*, morvex_context* ctx, const guest::ModCall& call) {
    // A context the calling mod did not make ends the process before anything is created.
    const ContextId context = guest::own_context(guest::arg(ctx, 0), call);
    Element* parent =
        guest::resolve_parent(context, guest::arg(ctx, 1), guest::Caller{images_source, __LINE__, call.name});
    // The texture number from a2 only names the source; it is not looked up in the registry.
    Image* image = context.create_element<Image>(parent, mod_texture_name(guest::arg(ctx, 2)));
    guest::set_result(ctx, image->get_resource_id().slot_id);
}

void set_imageview_texture(uint8_t*, morvex_context* ctx) {
    const guest::Caller caller{images_source, 116, "morvexui_set_imageview_texture"};
    Style* resource = guest::resolve_resource(guest::arg(ctx, 0), caller);
    // A style handle reaches this check; an element handle gets its source replaced.
    if (!resource->is_element()) guest::fatal("Fatal error in mod - attempted to set texture of non-element", caller);
    static_cast<Element*>(resource)->set_src(mod_texture_name(guest::arg(ctx, 1)));
}

} // namespace

// For example, texture 5 gives "?/mod_api/5", the name that both queueing and release use.
std::string mod_texture_name(uint32_t texture) { return "?/mod_api/" + std::to_string(texture); }

void register_ui_image_exports() {
    using morvex::overlays::register_ext_base_export;
    // These five exports are registered under the same names as their C entry points.
    register_ext_base_export("morvexui_create_texture_rgba32", morvexui_create_texture_rgba32);
    register_ext_base_export("morvexui_create_texture_image_bytes", morvexui_create_texture_image_bytes);
    register_ext_base_export("morvexui_destroy_texture", morvexui_destroy_texture);
    register_ext_base_export("morvexui_create_imageview", morvexui_create_imageview);
    register_ext_base_export("morvexui_set_imageview_texture", morvexui_set_imageview_texture);
}

} // namespace morvexui

using namespace morvexui;
using morvexui::guest::arg;
using morvexui::guest::Caller;
using morvexui::guest::set_result;

extern "C" void morvexui_create_texture_rgba32(uint8_t* rdram, morvex_context* ctx, uint64_t mod_index) {
    const uint32_t address = arg(ctx, 0);
    const uint32_t width = arg(ctx, 1);
    const uint32_t height = arg(ctx, 2);
    // Checking the sides first keeps the byte count within 64 bits.
    if (width > max_mod_texture_side || height > max_mod_texture_side) {
        guest::fatal("Fatal error in mod - attempted to create a texture larger than 16384 by 16384",
                     Caller{images_source, __LINE__, "morvexui_create_texture_rgba32"});
    }
    // The RGBA32 byte count is width times height times 4; for example, 2 by 3 gives 24 bytes.
    const uint64_t length = uint64_t(width) * height * 4;
    copy_guest_bytes(rdram, address, length, Caller{images_source, __LINE__, "morvexui_create_texture_rgba32"});
    // The number is taken only after the bytes have been copied, so a fatal copy never registers a
    // texture.
    const uint32_t number = new_texture_number(mod_index);
    queue_image_from_bytes_rgba32(mod_texture_name(number), swapped_image_bytes, width, height);
    set_result(ctx, number);
}

extern "C" void morvexui_create_texture_image_bytes(uint8_t* rdram, morvex_context* ctx, uint64_t mod_index) {
    // a1 is the byte length of an encoded image file; its size is not checked against the side
    // limit.
    copy_guest_bytes(rdram, arg(ctx, 0), arg(ctx, 1), Caller{images_source, __LINE__, "morvexui_create_texture_image_bytes"});
    const uint32_t number = new_texture_number(mod_index);
    queue_image_from_bytes_file(mod_texture_name(number), swapped_image_bytes);
    set_result(ctx, number);
}

extern "C" void morvexui_destroy_texture(uint8_t*, morvex_context* ctx, uint64_t mod_index) {
    const uint32_t number = arg(ctx, 0);
    {
        TextureRegistry& registry = texture_registry();
        std::lock_guard lock(registry.mutex);
        // Another mod's texture does not exist for this one.
        const auto found = registry.live.find(number);
        // A number that was never made, was already destroyed or belongs to another mod ends the
        // process.
        if (found == registry.live.end() || found->second != mod_index) {
            guest::fatal("Fatal error in mod - attempted to destroy texture that doesn't exist!",
                         Caller{images_source, 42, "release_texture"});
        }
        // The entry is erased under the lock, so a second destroy of the same number is fatal.
        registry.live.erase(found);
    }
    // The image is released after the lock has been dropped.
    release_image(mod_texture_name(number));
}

extern "C" void morvexui_create_imageview(uint8_t* rdram, morvex_context* ctx, uint64_t mod_index) {
    // The string names the export in fatal messages; create_imageview receives the ModCall.
    guest::exclusive<"morvexui_create_imageview", create_imageview>(rdram, ctx, mod_index);
}

extern "C" void morvexui_set_imageview_texture(uint8_t* rdram, morvex_context* ctx, uint64_t mod_index) {
    // set_imageview_texture takes no ModCall, so run calls it with rdram and ctx only.
    guest::exclusive<"morvexui_set_imageview_texture", set_imageview_texture>(rdram, ctx, mod_index);
}
