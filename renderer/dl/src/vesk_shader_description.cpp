/*
 * Hashes a shader description's raw bytes and writes its mode words and flags as shader source
 * that fills a RenderParams value.
 */
#include "vesk_dl/vesk_shader_description.h"

#include <xxhash.h>

namespace Vesk {

uint64_t ShaderDescription::hash() const { return XXH3_64bits(this, sizeof(ShaderDescription)); }

std::string ShaderDescription::toShader() const {
    return "RenderParams rp;rp.omL = " + std::to_string(omL) + "U;rp.omH = " + std::to_string(omH) +
           "U;rp.ccL = " + std::to_string(ccL) + "U;rp.ccH = " + std::to_string(ccH) +
           "U;rp.flags = " + std::to_string(flags) + ";";
}

} // namespace Vesk
