#pragma once
// The C-source back end's text for every function of a context, compiled with
// g++ into a shared library and loaded, the way printed code is meant to be
// built: with the runtime's macros of corpus/c_runtime.h.

#include <string>

#include "N64Morvex/context.h"
#include "morvex_abi/context.h"
#include "morvex_test/temp_folder.h"

namespace n64morvex_test {

class CBackendLibrary {
public:
    explicit CBackendLibrary(const N64Morvex::Context& context);
    ~CBackendLibrary();
    CBackendLibrary(const CBackendLibrary&) = delete;
    CBackendLibrary& operator=(const CBackendLibrary&) = delete;

    // Empty when the library is loaded, else what went wrong.
    const std::string& failure() const { return failure_; }
    morvex_func_t* function(const std::string& name) const;
    // The current section addresses that relocated immediates read.
    void set_section_addresses(const int32_t* addresses) const;

private:
    morvex::test::TempFolder folder_;
    void* library_ = nullptr;
    std::string failure_;
};

} // namespace n64morvex_test
