/*
 * Picks the program's SPIR-V or Metal bytes to match the shader format and asks the device to
 * create a shader from them with the given entry point.
 */
#include "vesk_programs/vesk_shader_program.h"

namespace Vesk {

std::unique_ptr<sorvo::RenderShader> createShaderProgram(sorvo::RenderDevice* device, sorvo::RenderShaderFormat format,
                                                         const ShaderProgram& program, const char* entryPoint) {
    const void* data = nullptr;
    uint64_t size = 0;
    if (format == sorvo::RenderShaderFormat::SPIRV) {
        data = program.spirv;
        size = program.spirvSize;
    } else if (format == sorvo::RenderShaderFormat::METAL) {
        data = program.msl;
        size = program.mslSize;
    }
    // For any other format, data stays null and size stays 0, and these are passed to the device
    // unchanged.
    return device->createShader(data, size, entryPoint, format);
}

} // namespace Vesk
