/*
 * Holds an event's target, type, parameters and propagation flags, which Element::dispatch_event
 * reads and listeners change.
 */
#include "uikit/event.h"

namespace uikit {

Event::Event(Element* target, std::string type, Dictionary parameters, bool interruptible)
    : target_(target), type_(std::move(type)), parameters_(std::move(parameters)), interruptible_(interruptible) {}

// A missing name returns fallback. A present value is converted with the same fallback, used when
// conversion fails.
int64_t Event::get_parameter(const std::string& name, int64_t fallback) const {
    auto it = parameters_.find(name);
    return it == parameters_.end() ? fallback : it->second.to_int(fallback);
}

float Event::get_parameter(const std::string& name, float fallback) const {
    auto it = parameters_.find(name);
    return it == parameters_.end() ? fallback : float(it->second.to_double(fallback));
}

std::string Event::get_parameter(const std::string& name, const std::string& fallback) const {
    auto it = parameters_.find(name);
    return it == parameters_.end() ? fallback : it->second.to_string(fallback);
}

// Events created as non-interruptible ignore both stop requests.
void Event::stop_propagation() {
    if (interruptible_) propagating_ = false;
}

void Event::stop_immediate_propagation() {
    if (interruptible_) {
        propagating_ = false;
        immediate_propagating_ = false;
    }
}

} // namespace uikit
