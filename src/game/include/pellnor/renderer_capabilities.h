#pragma once
// What the graphics device offers, as the renderer context found it when it
// was set up: the graphics page shows the choices it allows, and the game's
// patch code asks whether framebuffers are kept in high precision. Written on
// the Gfx Thread, read from any thread; everything reads 0 / false until a
// context records its device.

namespace pellnor::renderer {

struct DeviceCapabilities {
    int max_msaa = 0; // 0 none, 1 2x, 2 4x, 3 8x
    bool sample_positions = false;
    bool high_precision_fb = false;
};

void record_device_capabilities(const DeviceCapabilities& capabilities);

int VeskMaxMSAA();
bool VeskSamplePositionsSupported();
bool VeskHighPrecisionFBEnabled();

} // namespace pellnor::renderer
