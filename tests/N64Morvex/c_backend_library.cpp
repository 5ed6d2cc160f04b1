/*
 * Builds a shared library from the C back end's text for a whole context and lets tests call into
 * it. The constructor recompiles every function into one text. It adds prototypes, variable
 * declarations, a vram-to-function lookup and extern "C" wrappers, writes the source into the
 * temporary folder, compiles it with g++ and loads it. Any step that fails stores a message in
 * failure_ and stops there. function() and set_section_addresses() go through dlsym on the loaded
 * library and return or do nothing when loading failed.
 */
#include "c_backend_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "N64Morvex/live_recompiler_init.h"
#include "N64Morvex/recompiler.h"
#include "N64Morvex/traps.h"
#include "morvex_test/shell.h"

namespace n64morvex_test {

using namespace N64Morvex;

CBackendLibrary::CBackendLibrary(const Context& context) {
    live_recompiler_init();
    std::ostringstream body;
    // One list per section, which recompile_function may fill with static functions it finds; the
    // check below refuses a context that produced any.
    std::vector<std::vector<uint32_t>> statics(context.sections.size());
    for (size_t i = 0; i < context.functions.size(); i++) {
        // The recompiler's standard output is captured around each function and then discarded, so
        // it stays out of the test log.
        testing::internal::CaptureStdout();
        bool ok = recompile_function(context, i, body, statics, true);
        testing::internal::GetCapturedStdout();
        if (!ok) {
            failure_ = "the C back end refused " + context.functions[i].name;
            return;
        }
    }
    for (const std::vector<uint32_t>& list : statics) {
        if (!list.empty()) {
            failure_ = "the C back end made static functions";
            return;
        }
    }

    // With every function declared first, printed functions can call each other whatever their
    // order in the text; MORVEX_FUNC makes them static.
    std::ostringstream source;
    source << "#include \"c_runtime.h\"\n";
    for (const Function& function : context.functions) {
        source << "MORVEX_FUNC void " << function.name << "(uint8_t* rdram, morvex_context* ctx);\n";
    }
    // C++ forbids a goto past an initialised local, which the printed
    // "gpr jr_addend_... = ...;" lines are; the harness declares those
    // variables up front and turns the lines into assignments.
    std::string text = body.str();
    // The capture group is the variable's name: "gpr jr_addend_80001234" yields
    // jr_addend_80001234. The set drops repeats, so each name is declared only once.
    std::regex addend(R"(gpr (jr_addend_[0-9A-F]{8}))");
    std::set<std::string> addends;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), addend); it != std::sregex_iterator(); ++it) {
        addends.insert((*it)[1].str());
    }
    for (const std::string& name : addends) {
        source << "static thread_local uint64_t " << name << ";\n";
    }
    // Defining gpr as empty turns each "gpr jr_addend_X = ...;" line into an assignment to the
    // variable declared above. The macro is undefined afterwards so it reaches no later text.
    source << "#define gpr\n" << text << "#undef gpr\n";
    // Computed calls reach a function where its section is placed.
    source << "static morvex_func_t* lookup_function(uint32_t vram) {\n";
    for (const Function& function : context.functions) {
        const Section& section = context.sections[function.section_index];
        // Each function's address is its offset within its section added to the section's current
        // placement. For example, a function at 0x80001040 in a section with ram_addr 0x80001000
        // matches section_addresses[i] + 0x40u. std::dec restores decimal, so the next section
        // index prints correctly.
        source << "    if (vram == (uint32_t)section_addresses[" << function.section_index << "] + 0x" << std::hex
               << function.vram - section.ram_addr << std::dec << "u) return " << function.name << ";\n";
    }
    // An address that matches no function prints a message and exits the whole test process.
    source << "    std::printf(\"Failed to find function at 0x%08X\\n\", vram);\n    std::exit(1);\n}\n";
    for (const Function& function : context.functions) {
        // The printed functions are static, so these unmangled c_backend_<name> wrappers are what
        // function() finds through dlsym.
        source << "extern \"C\" void c_backend_" << function.name << "(uint8_t* rdram, morvex_context* ctx) { "
               << function.name << "(rdram, ctx); }\n";
    }
    source << "extern \"C\" void c_backend_set_section_addresses(const int32_t* table) { section_addresses = table; "
              "}\n";

    // The temporary stream flushes and closes at the end of this statement, before g++ reads the
    // file.
    std::ofstream(folder_ / "library.cpp") << source.str();
    // -ffp-contract=off keeps g++ from fusing a multiply and an add into one step, so each
    // floating operation rounds on its own. -fpermissive and -w let the printed text compile
    // without stopping on diagnostics.
    auto compile = morvex::test::run_shell("g++ -std=c++20 -O0 -w -fpermissive -ffp-contract=off -shared -fPIC -I" +
                                           std::string(N64MORVEX_CORPUS_DIR) + " -I" + MORVEX_ABI_INCLUDE_DIR + " " +
                                           (folder_ / "library.cpp").string() + " -o " +
                                           (folder_ / "library.so").string());
    if (compile.status != 0) {
        // Only the first 4000 characters of the compiler output are kept.
        failure_ = compile.output.substr(0, 4000);
        return;
    }
    // RTLD_NOW resolves every symbol at load, so an unresolved one fails here and not during a
    // call. After loading, the library's check_host_stack pointer is set to the host function,
    // which every printed function frame calls on entry, so this must happen before any function
    // runs.
    library_ = dlopen((folder_ / "library.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) {
        failure_ = dlerror();
        return;
    }
    *static_cast<void (**)(const char*)>(dlsym(library_, "check_host_stack")) = check_host_stack;
}

CBackendLibrary::~CBackendLibrary() {
    // library_ stays null when compiling or loading failed, so there is nothing to close.
    if (library_) dlclose(library_);
}

morvex_func_t* CBackendLibrary::function(const std::string& name) const {
    // Null when the library is not loaded, or when no wrapper c_backend_<name> exists.
    return library_ ? reinterpret_cast<morvex_func_t*>(dlsym(library_, ("c_backend_" + name).c_str())) : nullptr;
}

void CBackendLibrary::set_section_addresses(const int32_t* addresses) const {
    using Setter = void (*)(const int32_t*);
    // Stores the pointer itself in the library, not a copy of the table, so the array must outlive
    // every call that reads relocated immediates.
    if (library_) reinterpret_cast<Setter>(dlsym(library_, "c_backend_set_section_addresses"))(addresses);
}

} // namespace n64morvex_test
