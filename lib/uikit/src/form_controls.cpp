/*
 * Implements the input element, whose behaviour follows its type attribute (checkbox, radio,
 * range, text or password), and the tab set element. Events reach process_default_action, which
 * toggles checks, moves range values or edits text. Each edit goes through commit, which writes
 * the value attribute and then dispatches "change". Text inputs keep a caret and an anchor as byte
 * offsets into the value, with the selection between them. A tab set gathers its tab and panel
 * children into "tabs" and "panels" containers, shows only the panel at the active index and
 * selects a tab when it is clicked.
 */
#include "uikit/form_controls.h"

#include "geometry.h"
#include "uikit/context.h"
#include "uikit/document.h"
#include "uikit/draw_context.h"
#include "uikit/font_engine.h"
#include "uikit/input.h"
#include "uikit/system_interface.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace uikit {
namespace {

// Outside a context, one dp counts as one pixel.
float dp_of(Element& e) { return e.context() ? e.context()->density_independent_pixel_ratio() : 1.0f; }

// Byte offset of the previous/next UTF-8 character boundary.
size_t previous_char(const std::string& s, size_t i) {
    if (i == 0) return 0;
    // Steps back over continuation bytes (10xxxxxx) to the lead byte: in "aé" (61 C3 A9), starting
    // from 3 it returns 1.
    --i;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    return i;
}
size_t next_char(const std::string& s, size_t i) {
    if (i >= s.size()) return s.size();
    // Skips continuation bytes going forward in the same way: starting from 1 in "aé" it returns
    // 3.
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    return i;
}

std::string format_number(double v) {
    char buffer[32];
    // %g keeps six significant digits, so 0.1 + 0.2 prints "0.3" and comparisons of the formatted
    // text ignore tiny float noise.
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
}

void draw_string(DrawContext& dc, FontInstance* font, const std::string& text, Vector2f baseline, float spacing,
                 Colourb colour) {
    FontEngine& fonts = font_engine();
    const ShapedText shaped = fonts.shape(font, text, spacing);
    // Every glyph is rasterised into the atlas before any quad is built.
    for (const ShapedGlyph& g : shaped.glyphs) fonts.glyph_image(g.font, g.glyph_index);
    // Quads are grouped by atlas page, so each page is submitted once with its own texture.
    std::map<int, Geometry> batches;
    for (const ShapedGlyph& g : shaped.glyphs) {
        const GlyphImage& image = fonts.glyph_image(g.font, g.glyph_index);
        if (image.page < 0) continue;
        batches[image.page].add_quad(
            {baseline.x + g.x + image.bearing.x, baseline.y + g.y + image.bearing.y, image.size.x, image.size.y},
            colour, image.uv0, image.uv1);
    }
    for (auto& [page, geometry] : batches)
        dc.submit(geometry.vertices, geometry.indices, dc.context().atlas_texture(page));
}

} // namespace

ElementFormControlInput::ElementFormControlInput(std::string tag) : Element(std::move(tag)) {}

std::string ElementFormControlInput::type() const { return get_attribute_or("type", "text"); }

void ElementFormControlInput::on_attribute_change(const std::string& name) {
    Element::on_attribute_change(name);
    // updating_ is set while commit writes the value. Only changes made elsewhere therefore move
    // the caret to the end and collapse the selection.
    if (name == "value" && !updating_) {
        caret_ = anchor_ = value().size();
        dirty_layout();
    } else if (name == "type" || name == "checked") {
        // A range follows the pointer while pressed, also outside its box: it drags.
        if (name == "type" && type() == "range")
            set_property(PropertyId::Drag, Property::make_keyword(int(Drag::Drag)));
        dirty_layout();
    }
}

void ElementFormControlInput::commit(const std::string& v) {
    // The change event follows the attribute write, so listeners read the new value.
    updating_ = true;
    set_attribute("value", v);
    updating_ = false;
    dispatch_event("change", {{"value", v}});
}

bool ElementFormControlInput::get_intrinsic_dimensions(Vector2f& d) {
    const float dp = dp_of(*this);
    const std::string t = type();
    // Sizes are in dp: checkboxes and radios are 16 square, ranges 100 by 16, and text inputs 150
    // wide by one line.
    if (t == "checkbox" || t == "radio")
        d = {16 * dp, 16 * dp};
    else if (t == "range")
        d = {100 * dp, 16 * dp};
    else {
        const ComputedValues& v = computed();
        const FontMetrics& m = font_engine().metrics(font_engine().font_for(v));
        d = {150 * dp, v.line_height_normal ? m.line_spacing : v.line_height};
    }
    return true;
}

double ElementFormControlInput::range_value(double fallback) const {
    const std::string v = value();
    if (v.empty()) return fallback;
    return std::strtod(v.c_str(), nullptr);
}

void ElementFormControlInput::step_range(int direction) {
    const double min = std::strtod(get_attribute_or("min", "0").c_str(), nullptr);
    const double max = std::strtod(get_attribute_or("max", "100").c_str(), nullptr);
    const double step = std::strtod(get_attribute_or("step", "1").c_str(), nullptr);
    // An empty value starts from the midpoint: with min 0, max 100 and step 1, a left key gives 50
    // - 1 = 49. The clamp accepts min and max in either order.
    const double v =
        std::clamp(range_value((min + max) / 2) + step * direction, std::min(min, max), std::max(min, max));
    // Formatting before comparing avoids a change event when the new value would read the same.
    if (format_number(v) != value()) commit(format_number(v));
}

void ElementFormControlInput::range_from_mouse(float x) {
    const double min = std::strtod(get_attribute_or("min", "0").c_str(), nullptr);
    const double max = std::strtod(get_attribute_or("max", "100").c_str(), nullptr);
    const double step = std::strtod(get_attribute_or("step", "1").c_str(), nullptr);
    const Vector2f content = get_absolute_offset(BoxArea::Content);
    // The width is at least 1, so a collapsed box cannot divide by zero.
    const float width = std::max(1.0f, box().content.x);
    const double f = std::clamp((x - content.x) / width, 0.0f, 1.0f);
    double v = min + f * (max - min);
    // Snaps to whole steps counted from min. With min 0, max 100, step 5 and the pointer 36.5%
    // across, 36.5 / 5 = 7.3 rounds to 7, giving 35.
    if (step > 0) v = min + std::round((v - min) / step) * step;
    if (format_number(v) != value()) commit(format_number(v));
}

void ElementFormControlInput::edit_text(Event& e) {
    std::string v = value();
    // The value can change elsewhere, so both offsets are clamped to its length before use.
    caret_ = std::min(caret_, v.size());
    anchor_ = std::min(anchor_, v.size());
    auto erase_selection = [&] {
        const size_t b = selection_begin(), en = selection_end();
        v.erase(b, en - b);
        caret_ = anchor_ = b;
    };
    bool changed = false;
    if (e.type() == "textinput") {
        std::string text = e.get_parameter("text", std::string());
        // One-line input: line breaks (Return also arrives as "\n") and control characters are dropped.
        text.erase(
            std::remove_if(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }),
            text.end());
        if (text.empty()) return;
        // The default of -1 means no limit. Otherwise maxlength counts bytes, measured after the
        // selection is removed: with maxlength 5 and value "abc", typing "defg" inserts "de".
        const int max_length = std::atoi(get_attribute_or("maxlength", "-1").c_str());
        erase_selection();
        if (max_length >= 0 && v.size() + text.size() > size_t(max_length))
            text.resize(size_t(max_length) > v.size() ? size_t(max_length) - v.size() : 0);
        v.insert(caret_, text);
        caret_ = anchor_ = caret_ + text.size();
        changed = !text.empty();
        e.prevent_default();
    } else {
        const int key = e.get_parameter("key_identifier", 0);
        const bool shift = e.get_parameter("shift_key", int64_t(0)) != 0;
        const bool ctrl = e.get_parameter("ctrl_key", int64_t(0)) != 0;
        switch (key) {
        // Backspace removes the selection when there is one, otherwise the character before the
        // caret. At the start of the text it changes nothing.
        case input::KI_BACK:
            if (selection_begin() != selection_end())
                erase_selection();
            else if (caret_ > 0) {
                const size_t p = previous_char(v, caret_);
                v.erase(p, caret_ - p);
                caret_ = anchor_ = p;
            } else
                break;
            changed = true;
            break;
        case input::KI_DELETE:
            if (selection_begin() != selection_end())
                erase_selection();
            else if (caret_ < v.size())
                v.erase(caret_, next_char(v, caret_) - caret_);
            else
                break;
            changed = true;
            break;
        // Arrow, Home and End keys move only the caret. The anchor follows below unless Shift is
        // held, which extends the selection.
        case input::KI_LEFT: caret_ = previous_char(v, caret_); break;
        case input::KI_RIGHT: caret_ = next_char(v, caret_); break;
        case input::KI_HOME: caret_ = 0; break;
        case input::KI_END: caret_ = v.size(); break;
        case input::KI_A:
            if (!ctrl) return;
            anchor_ = 0;
            caret_ = v.size();
            e.prevent_default();
            return;
        case input::KI_C:
        case input::KI_X:
            if (!ctrl) return;
            // A password is never copied out.
            if (type() != "password" && selection_begin() != selection_end())
                system_interface().set_clipboard_text(v.substr(selection_begin(), selection_end() - selection_begin()));
            if (key == input::KI_X && type() != "password" && selection_begin() != selection_end()) {
                erase_selection();
                changed = true;
            }
            e.prevent_default();
            if (changed) commit(v);
            return;
        case input::KI_V: {
            if (!ctrl) return;
            std::string pasted;
            system_interface().get_clipboard_text(pasted);
            // Pasting replays the clipboard text as a textinput event, so it gets the same
            // control-character filtering, selection replacement and maxlength cut as typing.
            Dictionary params{{"text", pasted}};
            Event paste(this, "textinput", params, false);
            edit_text(paste);
            e.prevent_default();
            return;
        }
        default: return;
        }
        if (!shift && !changed) anchor_ = caret_;
        e.prevent_default();
    }
    if (changed) commit(v);
}

void ElementFormControlInput::process_default_action(Event& e) {
    // Only events aimed at this input itself are handled, not ones arriving from its children.
    if (e.target_element() != this) return;
    const std::string t = type();
    const bool disabled = has_attribute("disabled");
    if (disabled) return;
    if (t == "checkbox" && e.type() == "click") {
        if (has_attribute("checked"))
            remove_attribute("checked");
        else
            set_attribute("checked", "");
        // An unchecked box reports an empty value; a checked one reports its value attribute, or
        // "on".
        dispatch_event("change",
                       {{"value", has_attribute("checked") ? get_attribute_or("value", "on") : std::string()}});
    } else if (t == "radio" && e.type() == "click") {
        // Clicking a radio that is already checked leaves it checked.
        if (has_attribute("checked")) return;
        // Other radios of the same name in the document turn off.
        if (Document* d = owner_document()) {
            std::vector<Element*> inputs;
            d->get_elements_by_tag_name(inputs, "input");
            for (Element* other : inputs) {
                // Radios are grouped by name attribute across the whole owner document. Each one
                // turned off gets its own change event.
                if (other != this && other->get_attribute_or("type") == "radio" &&
                    other->get_attribute_or("name") == get_attribute_or("name") && other->has_attribute("checked")) {
                    other->remove_attribute("checked");
                    other->dispatch_event("change", {{"value", std::string()}});
                }
            }
        }
        set_attribute("checked", "");
        dispatch_event("change", {{"value", get_attribute_or("value", "on")}});
    } else if (t == "range") {
        if (e.type() == "keydown") {
            const int key = e.get_parameter("key_identifier", 0);
            if (key == input::KI_LEFT || key == input::KI_DOWN)
                step_range(-1);
            else if (key == input::KI_RIGHT || key == input::KI_UP)
                step_range(1);
            else
                return;
            e.prevent_default();
        } else if (e.type() == "mousedown" && e.get_parameter("button", 0) == 0) {
            // Only the primary button (0) sets the value on press. Drag events then keep following
            // the pointer.
            range_from_mouse(e.get_parameter("mouse_x", 0.0f));
        } else if (e.type() == "drag") {
            range_from_mouse(e.get_parameter("mouse_x", 0.0f));
        }
    } else if (is_text_input() && (e.type() == "textinput" || e.type() == "keydown")) {
        edit_text(e);
    }
}

void ElementFormControlInput::render_content(DrawContext& dc) {
    const ComputedValues& v = style_state().values;
    const Box& b = box();
    const Vector2f pos = b.position(BoxArea::Content);
    const Colourb colour = dc.apply_opacity(v.colour);
    const float dp = dp_of(*this);
    Geometry g;
    const std::string t = type();
    if (t == "checkbox" || t == "radio") {
        BoxShape shape;
        // The border box fills the content box with a 2 dp border. A radio's radius of half the
        // width makes it round.
        shape.border_rect = {pos.x, pos.y, b.content.x, b.content.y};
        shape.border_width = {dp * 2, dp * 2, dp * 2, dp * 2};
        shape.border_colour = {colour, colour, colour, colour};
        const float r = t == "radio" ? b.content.x * 0.5f : 2 * dp;
        shape.radius = {r, r, r, r};
        fit_radii(shape);
        add_borders(g, shape);
        if (has_attribute("checked")) {
            BoxShape inner = shape;
            const float inset = 4 * dp;
            // The mark is inset by 4 dp: in a 16 dp box at 1 dp it is an 8 by 8 fill, round with
            // radius 4 for radios.
            inner.border_rect = {pos.x + inset, pos.y + inset, b.content.x - 2 * inset, b.content.y - 2 * inset};
            inner.border_width = {0, 0, 0, 0};
            const float ir = t == "radio" ? inner.border_rect.width * 0.5f : dp;
            inner.radius = {ir, ir, ir, ir};
            fit_radii(inner);
            add_background(g, inner, colour);
        }
        dc.submit(g.vertices, g.indices, 0);
        return;
    }
    if (t == "range") {
        const double min = std::strtod(get_attribute_or("min", "0").c_str(), nullptr);
        const double max = std::strtod(get_attribute_or("max", "100").c_str(), nullptr);
        // f is the value's fraction of the range, or 0 when min equals max.
        const double f = max == min ? 0.0 : std::clamp((range_value((min + max) / 2) - min) / (max - min), 0.0, 1.0);
        Colourb track = colour;
        track.a = uint8_t(track.a / 3);
        g.add_quad({pos.x, pos.y + b.content.y * 0.5f - dp, b.content.x, 2 * dp}, track);
        const float thumb = b.content.y;
        // The thumb is a square of the content height, and its left edge moves over the width
        // minus the thumb, so it stays inside the box: width 100, height 16 and f 0.5 give x = 42.
        g.add_quad({pos.x + float(f) * (b.content.x - thumb), pos.y, thumb, thumb}, colour);
        dc.submit(g.vertices, g.indices, 0);
        return;
    }
    // Text and password.
    FontInstance* font = font_engine().font_for(v);
    if (!font) return;
    const FontMetrics& m = font_engine().metrics(font);
    std::string shown = value();
    if (t == "password") {
        size_t count = 0;
        // Each character, counted by UTF-8 boundaries, becomes one three-byte mask sequence, so
        // "héllo" (6 bytes) becomes 15 bytes.
        for (size_t i = 0; i < shown.size(); i = next_char(shown, i)) ++count;
        shown.clear();
        for (size_t i = 0; i < count; ++i) shown += "\xE2\x80\xA2";
    }
    // Centres ascent plus descent in the content box: with height 20, ascent 12 and descent 4 the
    // baseline lies 2 + 12 = 14 below the top.
    const float baseline = pos.y + (b.content.y - (m.ascent + m.descent)) * 0.5f + m.ascent;
    auto offset_of = [&](size_t byte) {
        // Caret and selection offsets are byte offsets into the real value. For a password the
        // prefix is masked the same way, so positions line up with the drawn mask.
        std::string prefix = value().substr(0, std::min(byte, value().size()));
        if (t == "password") {
            size_t count = 0;
            for (size_t i = 0; i < prefix.size(); i = next_char(prefix, i)) ++count;
            prefix.clear();
            for (size_t i = 0; i < count; ++i) prefix += "\xE2\x80\xA2";
        }
        return font_engine().string_width(font, prefix, v.letter_spacing);
    };
    const bool focused = is_pseudo_class_set("focus");
    if (focused && selection_begin() != selection_end()) {
        const float x0 = offset_of(selection_begin()), x1 = offset_of(selection_end());
        Colourb sel = colour;
        // The selection is drawn at 35% of the text alpha.
        sel.a = uint8_t(sel.a * 0.35f);
        g.add_quad({pos.x + x0, baseline - m.ascent, x1 - x0, m.ascent + m.descent}, sel);
    }
    if (focused)
        g.add_quad({pos.x + offset_of(caret_), baseline - m.ascent, std::max(1.0f, dp), m.ascent + m.descent}, colour);
    // Highlight and caret are submitted untextured before the text, so the glyphs draw over them.
    dc.submit(g.vertices, g.indices, 0);
    draw_string(dc, font, shown, {pos.x, baseline}, v.letter_spacing, colour);
}

namespace {

// The tabs (or panels) of a container, in order: its element children.
std::vector<Element*> tab_items(Element* container) {
    std::vector<Element*> items;
    if (container == nullptr) return items;
    for (int i = 0; i < container->child_count(); ++i) {
        // Text nodes are skipped, so indices count elements only.
        if (!container->child(i)->is_text()) items.push_back(container->child(i));
    }
    return items;
}

} // namespace

struct ElementTabSet::TabClick : EventListener {
    ElementTabSet* owner;
    explicit TabClick(ElementTabSet* o) : owner(o) {}
    void process_event(Event& e) override {
        // container() creates an empty "tabs" child if none exists.
        Element* tabs = owner->container("tabs");
        // Climbs from the clicked element toward the tab set. The ancestor whose parent is the
        // tabs container is the clicked tab, and its position among them becomes the active index.
        for (Element* el = e.target_element(); el && el != owner; el = el->parent()) {
            if (el->parent() == tabs) {
                const std::vector<Element*> items = tab_items(tabs);
                for (size_t i = 0; i < items.size(); ++i) {
                    if (items[i] == el) owner->set_active_tab(int(i));
                }
                return;
            }
        }
    }
};

void ElementTabSetContainer::on_child_change() {
    // Adding or removing tabs or panels re-applies the active state, except while the tab set is
    // moving children itself.
    if (auto* tabset = dynamic_cast<ElementTabSet*>(parent()); tabset != nullptr && !tabset->moving_) {
        tabset->apply_active();
    }
}

ElementTabSet::ElementTabSet(std::string tag) : Element(std::move(tag)), listener_(std::make_unique<TabClick>(this)) {
    add_event_listener("click", listener_.get());
}

// Unregisters the click listener before listener_ is destroyed.
ElementTabSet::~ElementTabSet() { remove_event_listener("click", listener_.get()); }

Element* ElementTabSet::container(const char* tag) {
    // Returns the first child with that tag, or else appends a new container. moving_ makes
    // on_child_change return early if the append triggers it.
    for (int i = 0; i < child_count(); ++i)
        if (child(i)->tag() == tag) return child(i);
    moving_ = true;
    Element* made = append_child(std::make_unique<ElementTabSetContainer>(tag));
    moving_ = false;
    return made;
}

// Tabs and panels written directly inside the tab set are gathered into its "tabs"
// and "panels" children, where documents and code find them.
void ElementTabSet::on_child_change() {
    if (moving_) return;
    moving_ = true;
    // i is not advanced after a move because the next child slides into slot i.
    for (int i = 0; i < child_count();) {
        Element* c = child(i);
        if (c->tag() == "tab" || c->tag() == "panel") {
            // owned keeps c alive after removal, so c->tag() below is still valid.
            std::unique_ptr<Element> owned = remove_child(c);
            // moving_ is dropped for container(), which sets and clears it itself, then raised
            // again to cover the append into the target.
            moving_ = false;
            Element* target = container(c->tag() == "tab" ? "tabs" : "panels");
            moving_ = true;
            target->append_child(std::move(owned));
            continue;
        }
        ++i;
    }
    moving_ = false;
    apply_active();
}

// Counting tabs creates the tabs container when it is missing.
int ElementTabSet::get_num_tabs() { return int(tab_items(container("tabs")).size()); }

void ElementTabSet::apply_active() {
    Element* tabs = nullptr;
    Element* panels = nullptr;
    for (int i = 0; i < child_count(); ++i) {
        // Looks the containers up without creating them. When either is missing, its list is
        // empty.
        if (child(i)->tag() == "tabs") tabs = child(i);
        if (child(i)->tag() == "panels") panels = child(i);
    }
    const std::vector<Element*> tab_list = tab_items(tabs);
    for (size_t i = 0; i < tab_list.size(); ++i) tab_list[i]->set_pseudo_class("selected", int(i) == active_);
    const std::vector<Element*> panel_list = tab_items(panels);
    for (size_t i = 0; i < panel_list.size(); ++i) {
        // The active panel loses its local display override, so its style sheet display applies,
        // and all other panels get display none. An active_ past the end leaves no tab selected
        // and every panel hidden.
        if (int(i) == active_)
            panel_list[i]->remove_property(PropertyId::Display);
        else
            panel_list[i]->set_property(PropertyId::Display, Property::make_keyword(int(Display::None)));
    }
}

void ElementTabSet::set_active_tab(int index) {
    // Indices outside the current tab count are ignored.
    if (index < 0 || index >= get_num_tabs()) return;
    const bool changed = index != active_;
    active_ = index;
    apply_active();
    // The state is re-applied on every call, but tabchange fires only when the index actually
    // changed.
    if (changed) dispatch_event("tabchange", {{"tab_index", index}});
}

} // namespace uikit
