#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "metal_standin/mtl_library.h"

namespace metal_standin {

// The functions of a blob written by libraryBlob; false for any other bytes.
bool parseLibraryBlob(const void* data, size_t size, std::map<std::string, MTL::FunctionType>* functions);

// The `vertex`, `fragment` and `kernel` functions declared in Metal source,
// and the texture parameters each declares; false when the source declares no
// function or carries an #error (the stand-in's way of making a compilation
// fail).
bool scanLibrarySource(const std::string& source, std::map<std::string, MTL::FunctionType>* functions,
                       std::map<std::string, MTL::TextureArguments>* textures);

} // namespace metal_standin
