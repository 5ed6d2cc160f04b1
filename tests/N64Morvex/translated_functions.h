#pragma once
// Every function of a context through one back end: a live batch, or the C
// back end's text compiled into a library. Tests that hold both back ends to
// one expectation run through this.

#include <memory>
#include <string>
#include <vector>

#include "N64Morvex/context.h"
#include "c_backend_library.h"
#include "corpus_build.h"

namespace n64morvex_test {

enum class Backend { Live, C };

const char* backend_name(Backend backend);

class TranslatedFunctions {
public:
    TranslatedFunctions(Backend backend, const N64Morvex::Context& context);

    // Empty when every function is ready to run, else what went wrong.
    std::string failure() const;
    morvex_func_t* function(const std::string& name) const;
    // Makes computed calls (by address) reach these functions, at their
    // sections' link addresses.
    void activate() const;

private:
    std::vector<int32_t> link_addresses_;
    std::unique_ptr<LiveBatch> batch_;
    std::unique_ptr<CBackendLibrary> library_;
};

} // namespace n64morvex_test
