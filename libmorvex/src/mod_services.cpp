#include "morvex/mod_services.h"

namespace morvex::mods {
namespace {

// Written once before start-up, read afterwards.
services_t& installed() {
    static services_t services;
    return services;
}

} // namespace

void set_services(const services_t& services) { installed() = services; }

const services_t& get_services() { return installed(); }

} // namespace morvex::mods
