#pragma once
// Why a mod could not be opened, loaded, or have its code loaded. Values are
// reported as numbers and turned into English text only where a person reads
// them (scan lines, the start-up message box, code-load parameters).

#include <cstdint>
#include <string>

namespace morvex::mods {

enum class ModOpenError : uint32_t {
    Good = 0,
    DoesNotExist = 1,
    NotAFileOrFolder = 2,
    ReadError = 3,
    InvalidZip = 4,
    MissingManifest = 5,
    ManifestParseFailed = 6,
    InvalidManifestSchema = 7,
    WrongManifestFieldType = 8,
    MissingSchemaField = 9,
    WrongSchemaFieldType = 10,
    InvalidSchemaDefault = 11,
    InvalidVersion = 12,
    InvalidMinimumVersion = 13,
    InvalidDependency = 14,
    MissingManifestField = 15,
    DuplicateMod = 16,
    WrongGame = 17,
};

enum class ModLoadError : uint32_t {
    Good = 0,
    InvalidGame = 1,
    NeedsNewerVersion = 2,
    MissingDependency = 3,
    WrongDependencyVersion = 4,
    CodeLoadFailed = 5,
    RomPatchConflict = 6,
    InvalidRomPatch = 7,
};

enum class CodeModLoadError : uint32_t {
    Good = 0,
    InternalError = 1,
    SymbolsWithoutBinary = 2,
    BinaryWithoutSymbols = 3,
    SymbolParseFailed = 4,
    UndeclaredDependency = 5,
    OfflineLibraryLoadFailed = 6,
    LibraryLoadFailed = 7,
    NativeExportMissing = 8,
    RecompileFailed = 9,
    MissingReferenceSymbol = 10,
    MissingImport = 11,
    MissingCallbackEvent = 12,
    MissingReplacedFunction = 13,
    HooksUnavailable = 14,
    MissingHookedFunction = 15,
    NotHookable = 16,
    MissingReplacementFunction = 17,
    ReplacesPatchedFunction = 18,
    ModConflict = 19,
    DuplicateExports = 20,
    OfflineFunctionHooked = 21,
    MissingApiVersion = 22,
    UnsupportedApiVersion = 23,
};

// Stateless; callable from any thread. A value outside its enumeration gets a
// text naming the number.
std::string error_to_string(ModOpenError error);
std::string error_to_string(ModLoadError error);
std::string error_to_string(CodeModLoadError error);

} // namespace morvex::mods
