#pragma once
// Events travel root-to-target (capture), at the target, then target-to-root (bubble).
#include "uikit/variant.h"

#include <string>
#include <unordered_map>

namespace uikit {

class Element;

using Dictionary = std::unordered_map<std::string, Variant>;

enum class EventPhase { None, Capture, Target, Bubble };

class Event {
public:
    Event(Element* target, std::string type, Dictionary parameters, bool interruptible);

    const std::string& type() const { return type_; }
    EventPhase phase() const { return phase_; }
    Element* target_element() const { return target_; }
    Element* current_element() const { return current_; }

    const Dictionary& parameters() const { return parameters_; }
    // A parameter converted to the fallback's type; the fallback when absent.
    int64_t get_parameter(const std::string& name, int64_t fallback) const;
    int get_parameter(const std::string& name, int fallback) const {
        return int(get_parameter(name, int64_t(fallback)));
    }
    float get_parameter(const std::string& name, float fallback) const;
    std::string get_parameter(const std::string& name, const std::string& fallback) const;

    bool is_interruptible() const { return interruptible_; }
    void stop_propagation();
    void stop_immediate_propagation();
    bool is_propagating() const { return propagating_; }
    // Asks the toolkit to skip its own handling (navigation, activation) of the event.
    void prevent_default() { default_prevented_ = true; }
    bool is_default_prevented() const { return default_prevented_; }
    bool is_immediate_propagating() const { return immediate_propagating_; }

    // Set by the dispatcher.
    void set_phase(EventPhase phase) { phase_ = phase; }
    void set_current_element(Element* element) { current_ = element; }

private:
    Element* target_;
    Element* current_ = nullptr;
    std::string type_;
    Dictionary parameters_;
    EventPhase phase_ = EventPhase::None;
    bool interruptible_;
    bool propagating_ = true;
    bool immediate_propagating_ = true;
    bool default_prevented_ = false;
};

class EventListener {
public:
    virtual ~EventListener() = default;
    virtual void process_event(Event& event) = 0;
    // Told when the listener is added to / removed from an element (also when the element dies).
    virtual void on_attach(Element*) {}
    virtual void on_detach(Element*) {}
};

} // namespace uikit
