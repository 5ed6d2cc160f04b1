#pragma once
// A built-in program in both of its forms, and its creation in the form the
// hardware interface consumes.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "sorvo/render_interface.h"
#include "vesk_programs/vesk_programs.h"

namespace Vesk {

struct ShaderProgram {
    const uint32_t* spirv = nullptr;
    size_t spirvSize = 0;
    const uint8_t* msl = nullptr;
    size_t mslSize = 0;
};

// The program named Name (its Name##BlobSPIRV and Name##BlobMSL arrays).
#define VESK_SHADER_PROGRAM(Name)                                                                  \
    ::Vesk::ShaderProgram {                                                                        \
        ::Vesk::Name##BlobSPIRV, ::Vesk::Name##BlobSPIRV_size, ::Vesk::Name##BlobMSL,              \
            ::Vesk::Name##BlobMSL_size                                                             \
    }

inline constexpr const char* VertexEntryPoint = "VSMain";
inline constexpr const char* PixelEntryPoint = "PSMain";
inline constexpr const char* ComputeEntryPoint = "CSMain";

// The SPIR-V module for the SPIR-V format, the Metal library for the Metal
// format, and no data (size 0) for any other.
std::unique_ptr<sorvo::RenderShader> createShaderProgram(sorvo::RenderDevice* device, sorvo::RenderShaderFormat format,
                                                         const ShaderProgram& program, const char* entryPoint);

} // namespace Vesk
