#pragma once
// Draws what the toolkit produces through the hardware interface, inside the
// renderer's present pass, over the game image: indexed triangle geometry with
// a texture and a translation, scissor rectangles, a transform, and textures
// loaded by name, made from pixels or released. Geometry is streamed into two
// persistently mapped upload buffers; with multisampling it is drawn into an
// offscreen target that is resolved and blended over the swap-chain image at
// the end of the frame.
//
// Everything but the image queue runs on the present thread.
#include "sorvo/render_interface.h"

#include "uikit/render_interface.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace morvexui {

class RmlRenderInterface_Vesk_impl;

// Images handed over under a name (any thread; lock-free), turned into textures
// when the toolkit first asks for the name. Names begin with "?" so the toolkit
// passes them unchanged.
void queue_render_image_file(const std::string& name, const std::vector<char>& bytes);
void queue_render_image_rgba32(const std::string& name, const std::vector<char>& bytes, uint32_t width,
                               uint32_t height);

class RmlRenderInterface_Vesk {
public:
    RmlRenderInterface_Vesk();
    ~RmlRenderInterface_Vesk();

    // Builds a new implementation (replacing any previous one). The swap-chain
    // format is four 8-bit channels in B, G, R, A order; with sample_count above
    // 1 and the device supporting it for that format the UI is multisampled.
    void init(sorvo::RenderInterface* interface, sorvo::RenderDevice* device, uint32_t sample_count = 8);
    void reset();
    uikit::RenderInterface* get_rml_interface();
    // Begins a UI frame in the present pass's command list (the swap-chain
    // framebuffer is bound).
    void start(sorvo::RenderCommandList* list, int width, int height);
    // Ends it; with multisampling the UI is composited onto the framebuffer.
    void end(sorvo::RenderCommandList* list, sorvo::RenderFramebuffer* framebuffer);
    uint32_t sample_count() const;

private:
    std::unique_ptr<RmlRenderInterface_Vesk_impl> impl;
};

// Row pitch of a texture upload: row bytes rounded up to 256.
uint32_t upload_row_pitch(uint32_t width);

} // namespace morvexui
