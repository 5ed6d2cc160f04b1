/*
 * Builds host shared libraries for tests by writing source to a temporary folder and running g++
 * through the shell. It also produces the opening of a mod library's source: the ABI header
 * include, plus an extern "C" block that declares the variables the host fills in or reads when
 * binding the library. Test sources append to that block's output and then pass the whole text to
 * build_shared_library.
 */
#include "native_library_build.h"

#include <fstream>
#include <sstream>

#include "morvex_test/shell.h"
#include "morvex_test/temp_folder.h"

namespace morvex::test {

std::string build_shared_library(const std::string& source, const std::filesystem::path& output) {
    TempFolder folder;
    // The folder and its source are removed when the function returns, after the compiler has run.
    std::ofstream(folder / "library.cpp") << source;
    // Symbolic: the library's references to its own variables never bind to
    // the program's functions of the same names.
    ShellResult result = run_shell("g++ -std=c++20 -O1 -shared -fPIC -Wl,-Bsymbolic -I" MORVEX_ABI_INCLUDE_DIR " -o " +
                                   output.string() + " " + (folder / "library.cpp").string());
    // Exit status 0 gives an empty string; any other status returns the shell's output, the
    // compiler's messages.
    return result.status == 0 ? std::string() : result.output;
}

std::string mod_library_slots(size_t imports, size_t sections, const std::string& without) {
    // Name and declaration; the entry points with the types code calls them by.
    const std::pair<const char*, std::string> variables[] = {
        {"morvex_api_version", "int32_t morvex_api_version = 1;"},
        {"imported_funcs", "morvex_func_t* imported_funcs[" + std::to_string(imports) + "];"},
        {"reference_symbol_funcs", "morvex_func_t* reference_symbol_funcs[1];"},
        {"base_event_index", "uint32_t base_event_index;"},
        {"morvex_trigger_event", "void (*morvex_trigger_event)(uint8_t* rdram, morvex_context* ctx, uint32_t index);"},
        {"get_function", "morvex_func_t* (*get_function)(int32_t vram);"},
        {"cop0_status_write", "void (*cop0_status_write)(morvex_context* ctx, uint32_t value);"},
        {"cop0_status_read", "uint32_t (*cop0_status_read)(morvex_context* ctx);"},
        {"switch_error", "void (*switch_error)(const char* function, uint32_t vram, uint32_t jtbl);"},
        {"do_break", "void (*do_break)(uint32_t vram);"},
        {"ran_off_end", "void (*ran_off_end)(const char* function, uint32_t vram);"},
        {"check_host_stack", "void (*check_host_stack)(const char* function);"},
        {"reference_section_addresses", "const int32_t* reference_section_addresses;"},
        {"section_addresses", "int32_t section_addresses[" + std::to_string(sections) + "];"},
    };
    std::ostringstream source;
    // extern "C" keeps the declared names unmangled, so the host can find them by their plain
    // names.
    source << "#include <cstdint>\n#include \"morvex_abi/context.h\"\nextern \"C\" {\n";
    for (const auto& [name, declaration] : variables) {
        // A name that matches none of the entries leaves every variable in; for example,
        // mod_library_slots(2, 3) declares imported_funcs[2] and section_addresses[3].
        if (name != without) source << declaration << "\n";
    }
    source << "}\n";
    return source.str();
}

} // namespace morvex::test
