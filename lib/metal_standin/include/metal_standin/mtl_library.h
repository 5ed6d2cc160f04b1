#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "metal_standin/mtl_resources.h"

// Libraries, functions and function constants; argument descriptors and the
// argument encoder that lays out an argument buffer.
//
// The stand-in "compiles" Metal source by finding its `vertex`, `fragment`
// and `kernel` function declarations, and reads a library blob as the text
// metal_standin::libraryBlob writes: its functions' names, one per line.
namespace MTL {

enum FunctionType : NS::UInteger { FunctionTypeVertex = 1, FunctionTypeFragment = 2, FunctionTypeKernel = 3 };

enum BindingAccess : NS::UInteger { BindingAccessReadOnly = 0, BindingAccessReadWrite = 1, BindingAccessWriteOnly = 2 };

// A function's texture arguments, by texture index, with the access their
// declaration gives them (sampled textures are read-only). Only functions
// compiled from source have them: a library blob declares no arguments.
using TextureArguments = std::map<NS::UInteger, BindingAccess>;

class CompileOptions : public NS::Referencing<CompileOptions> {};

class FunctionConstantValues : public NS::Referencing<FunctionConstantValues> {
public:
    static FunctionConstantValues* alloc();
    FunctionConstantValues* init() { return this; }
    // The stand-in reads 32-bit values (the only type the backend passes).
    void setConstantValue(const void* value, DataType type, NS::UInteger index);

    // index -> (type, 32-bit value)
    std::map<NS::UInteger, std::pair<DataType, uint32_t>> values;

private:
    FunctionConstantValues() = default;
};

class Function : public NS::Referencing<Function> {
public:
    NS::String* name() const { return functionName; }
    FunctionType functionType() const { return type; }
    void setLabel(const NS::String* label);

    Function(const std::string& name, FunctionType type, const FunctionConstantValues* constants,
             TextureArguments textures);
    ~Function() override;
    std::string labelText() const { return label; }
    // The constants the function was specialised with.
    const std::map<NS::UInteger, std::pair<DataType, uint32_t>> constants;
    const TextureArguments textures;

private:
    NS::String* functionName = nullptr;
    FunctionType type = FunctionTypeKernel;
    std::string label;
};

class Library : public NS::Referencing<Library> {
public:
    // +1 function, or null for a name the library does not hold.
    Function* newFunction(const NS::String* name);
    Function* newFunction(const NS::String* name, const FunctionConstantValues* constants, NS::Error** error);
    void setLabel(const NS::String* label);

    Library(Device* device, std::map<std::string, FunctionType> functions,
            std::map<std::string, TextureArguments> textures);
    std::string labelText() const { return label; }
    const std::map<std::string, FunctionType>& functionNames() const { return functions; }

private:
    Device* owner = nullptr;
    std::map<std::string, FunctionType> functions;
    std::map<std::string, TextureArguments> textures;
    std::string label;
};

class ArgumentDescriptor : public NS::Referencing<ArgumentDescriptor> {
public:
    static ArgumentDescriptor* alloc();
    ArgumentDescriptor* init() { return this; }
    // Autoreleased.
    static ArgumentDescriptor* argumentDescriptor();
    void setDataType(DataType value) { type = value; }
    void setIndex(NS::UInteger value) { argumentIndex = value; }
    void setArrayLength(NS::UInteger value) { length = value; }
    void setTextureType(TextureType value) { texture = value; }
    void setAccess(BindingAccess value) { bindingAccess = value; }

    DataType dataType() const { return type; }
    NS::UInteger index() const { return argumentIndex; }
    NS::UInteger arrayLength() const { return length; }
    TextureType textureType() const { return texture; }
    BindingAccess access() const { return bindingAccess; }

private:
    ArgumentDescriptor() = default;
    DataType type = DataTypeNone;
    NS::UInteger argumentIndex = 0;
    NS::UInteger length = 0;
    TextureType texture = TextureType2D;
    BindingAccess bindingAccess = BindingAccessReadOnly;
};

// The stand-in's argument-buffer layout is the tier-2 one for every tier:
// argument index i (array element e of an argument at index i counts as
// i + e) is the 8 bytes at offset 8 * i, holding a buffer's GPU address plus
// its offset, or a texture's or sampler's resource id.
class ArgumentEncoder : public NS::Referencing<ArgumentEncoder> {
public:
    NS::UInteger encodedLength() const { return 8 * slotCount; }
    void setArgumentBuffer(Buffer* buffer, NS::UInteger offset);
    void setBuffer(const Buffer* buffer, NS::UInteger offset, NS::UInteger index);
    void setTexture(const Texture* texture, NS::UInteger index);
    void setSamplerState(const SamplerState* sampler, NS::UInteger index);

    // From a copy of the arguments' settings.
    struct Argument {
        DataType dataType = DataTypeNone;
        NS::UInteger index = 0;
        NS::UInteger arrayLength = 0;
        TextureType textureType = TextureType2D;
    };
    explicit ArgumentEncoder(std::vector<Argument> arguments);
    const std::vector<Argument> arguments;
    metal_standin::Recorder& recorder() { return calls; }

private:
    // The argument whose slots include index, or null.
    const Argument* argumentAt(NS::UInteger index) const;
    void write(const char* call, NS::UInteger index, DataType expected, uint64_t value, const void* object);

    NS::UInteger slotCount = 0;
    Buffer* argumentBuffer = nullptr;
    NS::UInteger argumentOffset = 0;
    metal_standin::Recorder calls;
};

} // namespace MTL
