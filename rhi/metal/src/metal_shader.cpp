/*
 * Loads a precompiled Metal library from a byte blob and produces specialised functions from it.
 * setName labels the library and any function created afterwards. createFunction applies unsigned
 * 32-bit function constants before looking up the stored entry point. The entry-point name,
 * library and label are owned objects, and the destructor releases each one that is non-null.
 */
#include <cstdio>

#include "metal_device.h"
#include "metal_pipelines.h"

namespace sorvo {

namespace {

// The blobs are the program's constant data: Metal reads them in place and
// nothing is freed when it lets go.
void keepBlob() {}

} // namespace

MetalShader::MetalShader(MetalDevice* device, const void* data, uint64_t size, const char* entryPointName,
                         RenderShaderFormat format)
    : format(format) {
    AutoreleaseScope scope;
    // A null entry point becomes the empty string, so functionName is never null.
    functionName = NS::String::alloc()->init(entryPointName != nullptr ? entryPointName : "", NS::UTF8StringEncoding);
    dispatch_data_t blob = dispatch_data_create(data, size, nullptr, keepBlob);
    NS::Error* error = nullptr;
    library = device->mtl->newLibrary(blob, &error);
    // Releases the reference that dispatch_data_create returned, on success and failure alike.
    dispatch_release(blob);
    if (library == nullptr) {
        printMetalFailure("MTLDevice newLibraryWithSource:", error);
    }
}

MetalShader::~MetalShader() {
    AutoreleaseScope scope;
    for (NS::Object* object : std::initializer_list<NS::Object*>{functionName, library, debugName}) {
        if (object != nullptr) {
            object->release();
        }
    }
}

void MetalShader::setName(const std::string& name) {
    AutoreleaseScope scope;
    // Releasing the previous label first lets setName be called repeatedly without leaking.
    if (debugName != nullptr) {
        debugName->release();
    }
    debugName = NS::String::alloc()->init(name.c_str(), NS::UTF8StringEncoding);
    if (library != nullptr) {
        library->setLabel(debugName);
    }
}

MTL::Function* MetalShader::createFunction(const RenderSpecConstant* specConstants, uint32_t specConstantCount) const {
    if (library == nullptr) {
        fprintf(stderr, "MTLLibrary newFunction: failed with error: the shader has no library.\n");
        return nullptr;
    }
    AutoreleaseScope scope;
    MTL::FunctionConstantValues* values = MTL::FunctionConstantValues::alloc()->init();
    for (uint32_t i = 0; specConstants != nullptr && i < specConstantCount; i++) {
        // Every value is passed as MTL::DataTypeUInt, so the shader's constant at each index has
        // to be declared as an unsigned 32-bit integer.
        values->setConstantValue(&specConstants[i].value, MTL::DataTypeUInt, specConstants[i].index);
    }
    NS::Error* error = nullptr;
    MTL::Function* function = library->newFunction(functionName, values, &error);
    // Released once the lookup is done, on success and failure alike.
    values->release();
    if (function == nullptr) {
        fprintf(stderr, "MTLLibrary newFunction: failed with error: %s.\n",
                error != nullptr ? error->localizedDescription()->utf8String() : "no error given");
        return nullptr;
    }
    // Functions created before a setName call keep whatever label they had; only functions created
    // later get the new name.
    if (debugName != nullptr) {
        function->setLabel(debugName);
    }
    return function;
}

} // namespace sorvo
