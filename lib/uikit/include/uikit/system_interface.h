#pragma once
// What the toolkit asks of the platform: time, the mouse cursor and the clipboard.
// The application installs one (on SDL, for instance); without one the toolkit keeps
// its own clipboard and leaves the cursor alone.
#include <string>

namespace uikit {

class SystemInterface {
public:
    virtual ~SystemInterface() = default;
    // Seconds since some fixed start.
    virtual double get_elapsed_time() = 0;
    // Cursor names come from the "cursor" property ("" for the default cursor).
    virtual void set_mouse_cursor(const std::string& name) { (void)name; }
    virtual void set_clipboard_text(const std::string& text) { clipboard_ = text; }
    virtual void get_clipboard_text(std::string& text) { text = clipboard_; }

private:
    std::string clipboard_;
};

// Not owned; null restores the built-in one.
void set_system_interface(SystemInterface* system);
SystemInterface& system_interface();

} // namespace uikit
