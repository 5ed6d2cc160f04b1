/*
 * Hides the choice of back end behind one interface. The constructor builds either a live batch or
 * a C back-end library from the context, so exactly one of the two pointers is set. Every method
 * forwards to whichever one exists.
 */
#include "translated_functions.h"

namespace n64morvex_test {

const char* backend_name(Backend backend) { return backend == Backend::Live ? "live" : "c"; }

TranslatedFunctions::TranslatedFunctions(Backend backend, const N64Morvex::Context& context)
    : link_addresses_(link_addresses(context)) {
    if (backend == Backend::Live) {
        batch_ = std::make_unique<LiveBatch>(context);
    } else {
        library_ = std::make_unique<CBackendLibrary>(context);
    }
}

std::string TranslatedFunctions::failure() const {
    if (batch_) {
        return batch_->good() ? "" : "the live batch is not good";
    }
    return library_->failure();
}

morvex_func_t* TranslatedFunctions::function(const std::string& name) const {
    return batch_ ? batch_->function(name) : library_->function(name);
}

void TranslatedFunctions::activate() const {
    // Only the C library is given the section link addresses computed in the constructor; the live
    // batch activates without them.
    batch_ ? batch_->activate() : library_->set_section_addresses(link_addresses_.data());
}

} // namespace n64morvex_test
