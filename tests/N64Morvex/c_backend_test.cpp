// The corpus through the C-source back end: the printed functions compile
// with g++ and give the results qemu-mips gives.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cfenv>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "N64Morvex/live_recompiler_init.h"
#include "N64Morvex/recompiler.h"
#include "corpus_build.h"

namespace {

using namespace N64Morvex;
using namespace n64morvex_test;

struct CorpusProgram {
    const char* file;
    bool n32;
};

class CBackend : public testing::TestWithParam<CorpusProgram> {};

TEST_P(CBackend, CorpusCompilesWithGxxAndMatchesQemu) {
    auto build = build_corpus(std::string(N64MORVEX_CORPUS_DIR "/") + GetParam().file,
                              N64MORVEX_CORPUS_DIR "/qemu_main.c", GetParam().n32);
    ASSERT_TRUE(build->failure.empty()) << build->failure;
    Context context = load_mod(*build);
    live_recompiler_init();

    std::ostringstream body;
    std::vector<std::vector<uint32_t>> statics(context.sections.size());
    for (size_t i = 0; i < context.functions.size(); i++) {
        testing::internal::CaptureStdout();
        bool ok = recompile_function(context, i, body, statics, true);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ok) << context.functions[i].name;
    }
    EXPECT_TRUE(statics[0].empty());

    std::ostringstream source;
    source << "#include \"c_runtime.h\"\n";
    for (const Function& function : context.functions) {
        source << "MORVEX_FUNC void " << function.name << "(uint8_t* rdram, morvex_context* ctx);\n";
    }
    // C++ forbids a goto past an initialised local, which the printed
    // "gpr jr_addend_... = ...;" lines are; the harness declares those
    // variables up front and turns the lines into assignments.
    std::string text = body.str();
    std::regex addend(R"(gpr (jr_addend_[0-9A-F]{8}))");
    std::set<std::string> addends;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), addend); it != std::sregex_iterator(); ++it) {
        addends.insert((*it)[1].str());
    }
    for (const std::string& name : addends) {
        source << "static thread_local uint64_t " << name << ";\n";
    }
    source << "#define gpr\n" << text << "#undef gpr\n";
    source << "static morvex_func_t* lookup_function(uint32_t vram) {\n";
    for (const Function& function : context.functions) {
        source << "    if (vram == 0x" << std::hex << function.vram << std::dec << "u) return " << function.name
               << ";\n";
    }
    source << "    std::printf(\"Failed to find function at 0x%08X\\n\", vram);\n    std::exit(1);\n}\n";
    source << "extern \"C\" void corpus_run_all(uint8_t* rdram, morvex_context* ctx) { run_all(rdram, ctx); }\n";

    morvex::test::TempFolder folder;
    std::ofstream(folder / "corpus.cpp") << source.str();
    auto compile = morvex::test::run_shell("g++ -std=c++20 -O0 -w -fpermissive -ffp-contract=off -shared -fPIC -I" +
                                           std::string(N64MORVEX_CORPUS_DIR) + " -I" + MORVEX_ABI_INCLUDE_DIR + " " +
                                           (folder / "corpus.cpp").string() + " -o " + (folder / "corpus.so").string());
    ASSERT_EQ(compile.status, 0) << compile.output.substr(0, 4000);

    void* library = dlopen((folder / "corpus.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto run_all = reinterpret_cast<morvex_func_t*>(dlsym(library, "corpus_run_all"));
    ASSERT_NE(run_all, nullptr);

    morvex::test::Rdram rdram;
    rdram.write_bytes(corpus_base, build->image);
    auto ctx = morvex::test::make_context();
    if (GetParam().n32) {
        ctx->f_odd = &ctx->f1.u32l; // 64-bit FPU mode
    }
    run_all(rdram.base(), ctx.get());
    fesetround(FE_TONEAREST);
    std::vector<uint64_t> results = read_results(rdram, *build);
    dlclose(library);

    ASSERT_EQ(results.size(), build->reference_results.size());
    for (size_t i = 0; i < results.size(); i++) {
        EXPECT_EQ(results[i], build->reference_results[i]) << "result " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, CBackend,
                         testing::Values(CorpusProgram{"corpus.c", false}, CorpusProgram{"corpus64.c", true}),
                         [](const auto& info) {
                             std::string file = info.param.file;
                             return file.substr(0, file.find('.'));
                         });

} // namespace
