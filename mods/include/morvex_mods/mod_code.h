#pragma once
// A mod's MIPS code as host functions, behind one interface: a library built
// ahead of time for this platform (".so", opened with dlopen), or code the live
// recompiler generates while mods load. Rebuilt hooked game functions use the
// live form too. Handles are made and bound on the thread that loads mods; the
// functions they hand out then run on game threads like any translated code.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "N64Morvex/context.h"
#include "N64Morvex/live_generator.h"
#include "morvex_mods/mod_errors.h"
#include "morvex_mods/mod_function.h"

namespace morvex::mods {

// What generated or pre-built mod code calls into the runtime with.
struct ModCodeHandleInputs {
    uint32_t base_event_index = 0; // global index of the code's first own event
    void (*trigger_event)(uint8_t* rdram, morvex_context* ctx, uint32_t event_index) = nullptr;
    morvex_func_t* (*get_function)(int32_t vram) = nullptr;
    void (*cop0_status_write)(morvex_context* ctx, uint32_t value) = nullptr;
    uint32_t (*cop0_status_read)(morvex_context* ctx) = nullptr;
    void (*switch_error)(const char* function, uint32_t vram, uint32_t jtbl) = nullptr;
    void (*do_break)(uint32_t vram) = nullptr;
    // For printed C (native libraries): the stop of control that runs past a
    // function's end and the host stack check on entering each function
    // (N64Morvex/traps.h), which the live generator's code calls directly.
    void (*ran_off_end)(const char* function, uint32_t vram) = nullptr;
    void (*check_host_stack)(const char* function) = nullptr;
    // Where each game code section runs, by the section numbering of the mod
    // symbol files (the runtime's rows); must stay alive while the code can run.
    const int32_t* reference_section_addresses = nullptr;
};

// The runtime's own entry points and section table.
ModCodeHandleInputs runtime_code_inputs(uint32_t base_event_index);

class ModCodeHandle {
public:
    virtual ~ModCodeHandle() = default;
    virtual bool good() const = 0;
    virtual uint32_t get_api_version() const = 0;
    virtual void set_imported_function(size_t import_index, GenericFunction function) = 0;
    // Binds the code's calls into game functions. The detail names the first
    // call that does not resolve.
    virtual CodeModLoadError populate_reference_symbols(const N64Morvex::Context& context,
                                                        std::string& error_param) = 0;
    virtual uint32_t get_base_event_index() const = 0;
    virtual void set_local_section_address(size_t section_index, int32_t address) = 0;
    virtual GenericFunction get_function_handle(size_t function_index) const = 0;
};

// 1 is the only version mod libraries may declare. 0xFFFFFFFF (a library
// without "morvex_api_version") gives MissingApiVersion and leaves the detail
// alone; any other gives UnsupportedApiVersion with the number as the detail.
CodeModLoadError validate_api_version(uint32_t api_version, std::string& error_param);

// A native library opened with dlopen(RTLD_NOW | RTLD_LOCAL); closed when destroyed.
class DynamicLibrary {
public:
    explicit DynamicLibrary(const std::filesystem::path& path);
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    bool good() const { return handle_ != nullptr; }
    // "morvex_api_version" as read when the library opened; -1 without it.
    int32_t get_api_version() const { return api_version_; }
    // The symbol's address, or null (also for a library that did not open).
    void* get_symbol(const char* name) const;
    // The byte size the library's symbol table gives the object at a symbol's
    // address; 0 when it does not say.
    size_t get_symbol_size(const void* address) const;

private:
    void* handle_ = nullptr;
    int32_t api_version_ = -1;
};

// A mod library built ahead of time: one host function per function of the
// mod's symbol file, plus variables through which the host hands it the
// runtime's entry points and the places of its sections.
class DynamicLibraryCodeHandle final : public ModCodeHandle {
public:
    DynamicLibraryCodeHandle(const std::filesystem::path& library_path, const N64Morvex::Context& context,
                             const ModCodeHandleInputs& inputs);

    bool good() const override { return is_good_ && library_ != nullptr && library_->good(); }
    uint32_t get_api_version() const override;
    void set_imported_function(size_t import_index, GenericFunction function) override;
    CodeModLoadError populate_reference_symbols(const N64Morvex::Context& context, std::string& error_param) override;
    uint32_t get_base_event_index() const override;
    void set_local_section_address(size_t section_index, int32_t address) override;
    GenericFunction get_function_handle(size_t function_index) const override;
    // Closes the library; the handle stays not good.
    void set_bad();

private:
    // An array the library exports, with the number of entries its symbol
    // table gives it, so the host never writes past it.
    template <typename T>
    struct LibraryArray {
        T* entries = nullptr;
        size_t capacity = 0;
    };

    bool is_good_ = true;
    std::unique_ptr<DynamicLibrary> library_;
    std::vector<morvex_func_t*> functions_;
    LibraryArray<morvex_func_t*> imported_funcs_;
    LibraryArray<morvex_func_t*> reference_symbol_funcs_;
    uint32_t* base_event_index_ = nullptr;
    void** trigger_event_ = nullptr;
    void** get_function_ = nullptr;
    void** cop0_status_write_ = nullptr;
    void** cop0_status_read_ = nullptr;
    void** switch_error_ = nullptr;
    void** do_break_ = nullptr;
    void** ran_off_end_ = nullptr;
    void** check_host_stack_ = nullptr;
    const int32_t** reference_section_addresses_ = nullptr;
    LibraryArray<int32_t> section_addresses_;
};

// Host code generated from the context by the live recompiler.
class LiveRecompilerCodeHandle final : public ModCodeHandle {
public:
    // `game_section_indices` gives, for each section of the context, the game
    // section (runtime row) it stands for; empty for a mod's own sections.
    // `regenerated`: the context holds game functions rebuilt with their hooks,
    // whose sections are read from the runtime's table, so the handle keeps no
    // section addresses of its own.
    LiveRecompilerCodeHandle(const N64Morvex::Context& context, const ModCodeHandleInputs& inputs,
                             std::unordered_map<size_t, size_t> entry_hooks,
                             std::unordered_map<size_t, size_t> return_hooks,
                             std::vector<size_t> game_section_indices, bool regenerated);

    bool good() const override { return is_good_; }
    uint32_t get_api_version() const override { return 1; }
    void set_imported_function(size_t import_index, GenericFunction function) override;
    CodeModLoadError populate_reference_symbols(const N64Morvex::Context& context, std::string& error_param) override;
    uint32_t get_base_event_index() const override { return base_event_index_; }
    // Not for a regenerated handle, which has no addresses of its own; an index
    // past the context's sections is ignored.
    void set_local_section_address(size_t section_index, int32_t address) override;
    GenericFunction get_function_handle(size_t function_index) const override;

private:
    uint32_t base_event_index_ = 0;
    std::unique_ptr<N64Morvex::LiveGeneratorOutput> output_;
    bool is_good_ = false;
    std::vector<int32_t> local_section_addresses_; // sized once; generated code holds pointers into it
};

// "section: <hex> func offset: 0x<hex>", the detail of an unresolved game call.
std::string reference_symbol_detail(uint16_t section_index, uint32_t offset);

} // namespace morvex::mods
