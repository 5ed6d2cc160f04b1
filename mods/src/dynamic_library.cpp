// First: <link.h> brings <elf.h>, whose relocation-type macros would clash
// with the recompiler's enumeration of the same names.
#include "morvex_mods/mod_code.h"

#include <dlfcn.h>
#include <link.h>

namespace morvex::mods {

DynamicLibrary::DynamicLibrary(const std::filesystem::path& path) {
    // Immediate binding: a library with a missing dependency fails here, not at
    // the first call from a game thread. Local: its symbols never interpose on
    // the program's or another mod's.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        return;
    }
    if (const auto* version = static_cast<const int32_t*>(get_symbol("morvex_api_version"))) {
        api_version_ = *version;
    }
}

DynamicLibrary::~DynamicLibrary() {
    if (handle_ != nullptr) {
        dlclose(handle_);
    }
}

void* DynamicLibrary::get_symbol(const char* name) const {
    return handle_ == nullptr ? nullptr : dlsym(handle_, name);
}

size_t DynamicLibrary::get_symbol_size(const void* address) const {
    Dl_info info{};
    ElfW(Sym)* symbol = nullptr;
    if (address == nullptr ||
        dladdr1(address, &info, reinterpret_cast<void**>(&symbol), RTLD_DL_SYMENT) == 0 || symbol == nullptr ||
        info.dli_saddr != address) {
        return 0;
    }
    return static_cast<size_t>(symbol->st_size);
}

} // namespace morvex::mods
