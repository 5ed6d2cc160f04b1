#pragma once
// The program's own UI events: what an element delivers to its mod callbacks and
// its process_event, made from toolkit events, enabled-state changes and the
// per-frame Update pass.
#include "morvexui/ui_style.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

namespace morvexui {

enum class EventType : uint32_t {
    None = 0,
    Click = 1,
    Focus = 2,
    Hover = 3,
    Enable = 4,
    Drag = 5,
    Text = 6,
    Update = 7,
    Navigate = 8,
    MouseButton = 9,
};

// An events mask has bit (1 << type) for every type an element wants.
namespace Events {
constexpr uint32_t Click = 1u << uint32_t(EventType::Click);
constexpr uint32_t Focus = 1u << uint32_t(EventType::Focus);
constexpr uint32_t Hover = 1u << uint32_t(EventType::Hover);
constexpr uint32_t Enable = 1u << uint32_t(EventType::Enable);
constexpr uint32_t Drag = 1u << uint32_t(EventType::Drag);
constexpr uint32_t Text = 1u << uint32_t(EventType::Text);
constexpr uint32_t Update = 1u << uint32_t(EventType::Update);
constexpr uint32_t Navigate = 1u << uint32_t(EventType::Navigate);
constexpr uint32_t MouseButton = 1u << uint32_t(EventType::MouseButton);
} // namespace Events

enum class DragPhase : uint32_t { None = 0, Start = 1, Move = 2, End = 3 };
enum class MouseButton : uint32_t { Left = 0, Right = 1, Middle = 2, Other = 3 };

// Toolkit buttons 0, 1 and 2 map to themselves, anything else to Other.
MouseButton convert_rml_mouse_button(int button);

struct EventClick {
    float x = 0.0f; // window pixels
    float y = 0.0f;
};
struct EventFocus {
    bool active = false; // focus gained
};
struct EventHover {
    bool active = false; // pointer entered
};
struct EventEnable {
    bool active = false; // became enabled
};
struct EventDrag {
    float x = 0.0f;
    float y = 0.0f;
    DragPhase phase = DragPhase::None;
};
struct EventText {
    std::string text; // the element's new "value"
};
struct EventNavigate {
    NavDirection direction = NavDirection::Up;
};
struct EventMouseButton {
    float x = 0.0f;
    float y = 0.0f;
    MouseButton button = MouseButton::Left;
    bool pressed = false;
};

struct Event {
    EventType type = EventType::None;
    std::variant<EventClick, EventFocus, EventHover, EventEnable, EventDrag, EventText, EventNavigate,
                 EventMouseButton, std::monostate>
        variant = std::monostate{};

    static Event click_event(float x, float y) { return {EventType::Click, EventClick{x, y}}; }
    static Event focus_event(bool active) { return {EventType::Focus, EventFocus{active}}; }
    static Event hover_event(bool active) { return {EventType::Hover, EventHover{active}}; }
    static Event enable_event(bool active) { return {EventType::Enable, EventEnable{active}}; }
    static Event drag_event(float x, float y, DragPhase phase) { return {EventType::Drag, EventDrag{x, y, phase}}; }
    static Event text_event(const std::string& text) { return {EventType::Text, EventText{text}}; }
    static Event update_event() { return {EventType::Update, std::monostate{}}; }
    static Event navigate_event(NavDirection direction) { return {EventType::Navigate, EventNavigate{direction}}; }
    static Event mousebutton_event(float x, float y, MouseButton button, bool pressed) {
        return {EventType::MouseButton, EventMouseButton{x, y, button, pressed}};
    }
};

// One mod callback registration: the context open when it was made, the guest
// address of the callback and the mod's user value.
struct UICallback {
    ContextId context;
    uint32_t function = 0;
    uint32_t userdata = 0;
};

// Copies one event for a registration into the process-wide queue that a game
// thread drains (any thread; lock-free). The queue holds at most
// max_queued_ui_callbacks entries: while it is full (no game thread has drained
// it) further entries are dropped, and so is one that finds no memory.
inline constexpr size_t max_queued_ui_callbacks = 4096;
void queue_ui_callback(ResourceId resource, const Event& event, const UICallback& callback);
struct QueuedCallback {
    ResourceId resource;
    Event event;
    UICallback callback;
};
// Game threads: takes the oldest queued entry; false when there is none.
bool try_dequeue_ui_callback(QueuedCallback& out);
// How many entries wait (never more than max_queued_ui_callbacks).
size_t queued_ui_callback_count();

// The record a mod callback receives, as the four words it occupies in guest
// memory (each read by the mod as a big-endian value): the event type, then x
// or the flag, y, and the drag phase.
struct MorvexuiEventData {
    uint32_t type = 0;
    uint32_t x_or_flag = 0; // float bits for Click and Drag; 1 or 0 for Focus, Hover and Enable
    uint32_t y = 0;         // float bits
    uint32_t phase = 0;     // Drag only; other events leave it as it was
};
// Fills the record for Click, Focus, Hover, Enable, Drag and Update; false for
// the types that have none (Text, Navigate, MouseButton).
bool convert_event(const Event& event, MorvexuiEventData& out);

} // namespace morvexui
