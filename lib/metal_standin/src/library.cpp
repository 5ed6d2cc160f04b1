/*
 * Builds functions and libraries, writes argument buffers, and reads the two library forms. The
 * first form is a text blob of "type name" lines under a magic first line. The second is Metal
 * source, scanned with regular expressions for entry points and their texture parameters.
 * Library::newFunction looks a name up in its function map and pairs it with that function's
 * texture access map. ArgumentEncoder derives its slot count from its argument layout and must get
 * a CPU-visible buffer through setArgumentBuffer before any set call; after that it writes one
 * 8-byte word per slot.
 */
#include <cstring>
#include <regex>
#include <sstream>

#include "library_parsing.h"
#include "metal_standin/mtl_device.h"
#include "metal_standin/standin.h"

namespace MTL {

FunctionConstantValues* FunctionConstantValues::alloc() { return new FunctionConstantValues(); }

void FunctionConstantValues::setConstantValue(const void* value, DataType type, NS::UInteger index) {
    uint32_t word = 0;
    // Only the first four bytes are kept, whatever the type, so value must point to at least four
    // readable bytes. Setting the same index again replaces the earlier value.
    memcpy(&word, value, sizeof(word));
    values[index] = {type, word};
}

Function::Function(const std::string& name, FunctionType type, const FunctionConstantValues* constantValues,
                   TextureArguments textures)
    : constants(constantValues != nullptr ? constantValues->values
                                          : std::map<NS::UInteger, std::pair<DataType, uint32_t>>{}),
      textures(std::move(textures)), functionName(NS::String::alloc()->init(name.c_str(), NS::UTF8StringEncoding)),
      type(type) {}

// Releases the name string allocated in the constructor.
Function::~Function() { functionName->release(); }

void Function::setLabel(const NS::String* value) { label = value != nullptr ? value->utf8String() : ""; }

Library::Library(Device* device, std::map<std::string, FunctionType> functions,
                 std::map<std::string, TextureArguments> textures)
    : owner(device), functions(std::move(functions)), textures(std::move(textures)) {}

Function* Library::newFunction(const NS::String* name) { return newFunction(name, nullptr, nullptr); }

Function* Library::newFunction(const NS::String* name, const FunctionConstantValues* constants, NS::Error** error) {
    // Recorded before any check, so failed lookups appear in the log too.
    owner->recorder().record({"newFunction", {this}, {}, {}, {}});
    const std::string wanted = name != nullptr ? name->utf8String() : "";
    auto found = functions.find(wanted);
    std::string failure;
    // The injected failure is consulted on every call and before the lookup, so it wins even for a
    // name that exists.
    if (metal_standin::takeFailure("newFunction")) {
        failure = "Function " + wanted + " could not be specialized.";
    } else if (found == functions.end()) {
        failure = "Function " + wanted + " was not found in the library.";
    }
    // On failure the result is nullptr whether or not an error pointer was given; *error is only
    // written when error is non-null.
    if (!failure.empty()) {
        if (error != nullptr) {
            *error = NS::Error::make(failure);
        }
        return nullptr;
    }
    // A function declared with no texture parameters gets an empty map.
    auto declared = textures.find(wanted);
    return new Function(wanted, found->second, constants,
                        declared != textures.end() ? declared->second : TextureArguments{});
}

void Library::setLabel(const NS::String* value) { label = value != nullptr ? value->utf8String() : ""; }

ArgumentDescriptor* ArgumentDescriptor::alloc() { return new ArgumentDescriptor(); }

ArgumentDescriptor* ArgumentDescriptor::argumentDescriptor() { return alloc()->init()->autorelease(); }

ArgumentEncoder::ArgumentEncoder(std::vector<Argument> arguments) : arguments(std::move(arguments)) {
    for (const Argument& argument : this->arguments) {
        // slotCount ends one past the highest slot any argument covers, counting a non-array
        // argument as one slot. Arguments at index 0 (arrayLength 0) and index 2 (arrayLength 3)
        // give max(1, 5) = 5.
        slotCount = std::max(slotCount, argument.index + std::max<NS::UInteger>(argument.arrayLength, 1));
    }
}

void ArgumentEncoder::setArgumentBuffer(Buffer* buffer, NS::UInteger offset) {
    calls.record({"setArgumentBuffer", {buffer}, {int64_t(offset)}, {}, {}});
    // Private storage returns null contents, so such buffers are refused. On refusal, the previous
    // argument buffer and offset are kept.
    if (buffer == nullptr || buffer->contents() == nullptr || offset + encodedLength() > buffer->length()) {
        metal_standin::reportMisuse("setArgumentBuffer: no CPU-visible buffer with room for the arguments");
        return;
    }
    argumentBuffer = buffer;
    argumentOffset = offset;
}

const ArgumentEncoder::Argument* ArgumentEncoder::argumentAt(NS::UInteger index) const {
    for (const Argument& argument : arguments) {
        // Returns the first argument whose range covers index. With an array argument at index 2
        // of length 3, index 4 resolves to it and index 5 does not.
        if (index >= argument.index && index < argument.index + std::max<NS::UInteger>(argument.arrayLength, 1)) {
            return &argument;
        }
    }
    return nullptr;
}

void ArgumentEncoder::write(const char* call, NS::UInteger index, DataType expected, uint64_t value,
                            const void* object) {
    calls.record({call, {object}, {int64_t(index)}, {}, {}});
    const Argument* argument = argumentAt(index);
    // The kind checked is the covering argument's, so an element inside an array argument must
    // match the array's data type.
    if (argument == nullptr || argument->dataType != expected) {
        metal_standin::reportMisuse(std::string(call) + ": argument " + std::to_string(index) +
                                    " is not of that kind in the encoder's layout");
        return;
    }
    if (argumentBuffer == nullptr) {
        metal_standin::reportMisuse(std::string(call) + " before setArgumentBuffer");
        return;
    }
    // Each slot is 8 bytes past the argument offset: with offset 16, index 2 writes bytes 32 to
    // 39.
    auto* contents = static_cast<uint8_t*>(argumentBuffer->contents());
    memcpy(contents + argumentOffset + 8 * index, &value, sizeof(value));
}

void ArgumentEncoder::setBuffer(const Buffer* buffer, NS::UInteger offset, NS::UInteger index) {
    // A null buffer writes 0. The offset is folded into the written GPU address rather than stored
    // separately.
    write("setBuffer", index, DataTypePointer, buffer != nullptr ? buffer->gpuAddress() + offset : 0, buffer);
}

void ArgumentEncoder::setTexture(const Texture* texture, NS::UInteger index) {
    write("setTexture", index, DataTypeTexture, texture != nullptr ? texture->gpuResourceID()._impl : 0, texture);
}

void ArgumentEncoder::setSamplerState(const SamplerState* sampler, NS::UInteger index) {
    write("setSamplerState", index, DataTypeSampler, sampler != nullptr ? sampler->gpuResourceID()._impl : 0, sampler);
}

} // namespace MTL

namespace metal_standin {

namespace {

const char* const LibraryMagic = "metal-standin-library";

// Any type other than vertex and fragment is written as kernel, so a blob round-trips only these
// three kinds.
const char* typeName(MTL::FunctionType type) {
    switch (type) {
    case MTL::FunctionTypeVertex: return "vertex";
    case MTL::FunctionTypeFragment: return "fragment";
    default: return "kernel";
    }
}

// Leaves *type unchanged when it returns false.
bool parseType(const std::string& name, MTL::FunctionType* type) {
    if (name == "vertex") {
        *type = MTL::FunctionTypeVertex;
    } else if (name == "fragment") {
        *type = MTL::FunctionTypeFragment;
    } else if (name == "kernel") {
        *type = MTL::FunctionTypeKernel;
    } else {
        return false;
    }
    return true;
}

} // namespace

// For one kernel named add, the blob is the magic line followed by "kernel add", each ending in a
// newline.
std::vector<uint8_t> libraryBlob(const std::vector<std::pair<MTL::FunctionType, std::string>>& functions) {
    std::string text = std::string(LibraryMagic) + "\n";
    for (const auto& [type, name] : functions) {
        text += std::string(typeName(type)) + " " + name + "\n";
    }
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The functions of a blob; false when it is not one the stand-in wrote.
bool parseLibraryBlob(const void* data, size_t size, std::map<std::string, MTL::FunctionType>* functions) {
    std::istringstream text(std::string(static_cast<const char*>(data), size));
    std::string line;
    // Only the exact magic text is accepted as the first line.
    if (data == nullptr || !std::getline(text, line) || line != LibraryMagic) {
        return false;
    }
    // The trailing newline that libraryBlob writes yields no empty final line.
    while (std::getline(text, line)) {
        std::istringstream fields(line);
        std::string type;
        std::string name;
        MTL::FunctionType parsed;
        // Each line needs a type word and a name, and extra words are ignored. An empty or
        // malformed line fails the whole parse, but entries read before it stay in *functions. A
        // repeated name keeps its last type.
        if (!(fields >> type >> name) || !parseType(type, &parsed)) {
            return false;
        }
        (*functions)[name] = parsed;
    }
    return true;
}

namespace {

// The text between the parenthesis at `open` and the one that closes it.
std::string parameterList(const std::string& source, size_t open) {
    // Depth counts every parenthesis from open. For "f(a, (b)) {" with open at 1, the result is
    // "a, (b)"; with no closing parenthesis, the rest of the source is returned.
    int depth = 0;
    for (size_t i = open; i < source.size(); i++) {
        depth += source[i] == '(' ? 1 : source[i] == ')' ? -1 : 0;
        if (depth == 0) {
            return source.substr(open + 1, i - open - 1);
        }
    }
    return source.substr(open + 1);
}

// The texture parameters of a parameter list, as Metal's reflection reports
// them: `access::write` is write-only, `access::read_write` read-write, and
// read and sample access (the default) read-only.
MTL::TextureArguments scanTextureParameters(const std::string& parameters) {
    // Matches a texture type with template arguments, a parameter name and a [[texture(n)]]
    // attribute. Group 1 is the template-argument text and group 2 the index.
    static const std::regex texture(
        R"(texture\w*\s*<([^>]*)>\s*[A-Za-z_]\w*\s*\[\[\s*texture\s*\(\s*(\d+)\s*\)\s*\]\])");
    static const std::regex access(R"(access::(\w+))");
    MTL::TextureArguments found;
    for (std::sregex_iterator it(parameters.begin(), parameters.end(), texture), end; it != end; ++it) {
        const std::string arguments = (*it)[1].str();
        std::smatch accessMatch;
        // With no access:: in the template arguments the mode is sample, which maps to read-only.
        // For "texture2d<float, access::write> out [[texture(1)]]", index 1 becomes write-only.
        // Two parameters at the same index keep the later one.
        const std::string mode = std::regex_search(arguments, accessMatch, access) ? accessMatch[1].str() : "sample";
        found[NS::UInteger(std::stoul((*it)[2].str()))] = mode == "write"        ? MTL::BindingAccessWriteOnly
                                                          : mode == "read_write" ? MTL::BindingAccessReadWrite
                                                                                 : MTL::BindingAccessReadOnly;
    }
    return found;
}

} // namespace

bool scanLibrarySource(const std::string& source, std::map<std::string, MTL::FunctionType>* functions,
                       std::map<std::string, MTL::TextureArguments>* textures) {
    // Any "#error" text, even inside a comment or a string, fails the scan before any function is
    // recorded.
    if (source.find("#error") != std::string::npos) {
        return false;
    }
    // Group 1 is the qualifier, followed by a lazily matched return type. Group 2 is the function
    // name, and the match ends on the opening parenthesis.
    static const std::regex declaration(R"((vertex|fragment|kernel)\s+[A-Za-z_][\w:<>, ]*?\s+([A-Za-z_]\w*)\s*\()");
    for (std::sregex_iterator it(source.begin(), source.end(), declaration), end; it != end; ++it) {
        MTL::FunctionType type;
        // The regex admits only the three words that parseType accepts, so its result is not
        // checked.
        parseType((*it)[1].str(), &type);
        // position + length - 1 is the index of the '(' the match ended on, which parameterList
        // needs as its start.
        const std::string name = (*it)[2].str();
        (*functions)[name] = type;
        (*textures)[name] = scanTextureParameters(parameterList(source, size_t(it->position() + it->length() - 1)));
    }
    // The output map is tested, so entries already in it before the call also count as success.
    return !functions->empty();
}

} // namespace metal_standin
