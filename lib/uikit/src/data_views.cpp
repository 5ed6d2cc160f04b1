// Data views and controllers: what each data-* attribute and {{ }} text does to its
// element, and how element changes write back into the model.
#include "data_expression.h"
#include "data_model_internal.h"
#include "rml_parser.h"
#include "uikit/context.h"
#include "uikit/document.h"
#include "uikit/element_text.h"
#include "uikit/log.h"

#include <algorithm>

namespace uikit {
namespace {

struct ExpressionView : DataView {
    std::unique_ptr<DataExpression> expression;
    // Evaluates with the view's element as the alias scope and with no event. A view without an
    // expression yields an empty Variant.
    Variant value(DataModel& model) { return expression ? expression->evaluate({model, element, nullptr}) : Variant(); }
};

struct IfView final : ExpressionView {
    void update(DataModel& model) override {
        // A true value removes the local display property so the style sheet decides again. A
        // false value sets display:none.
        if (value(model).to_bool())
            element->remove_property(PropertyId::Display);
        else
            element->set_property(PropertyId::Display, Property::make_keyword(int(Display::None)));
    }
};

struct AttributeView final : ExpressionView {
    std::string attribute;
    // The attribute is rewritten on every update, even when the value is unchanged.
    void update(DataModel& model) override { element->set_attribute(attribute, value(model).to_string()); }
};

// data-attrif-*: the attribute is there while the expression is true (for
// attributes whose presence is their meaning, such as "disabled").
struct AttributeIfView final : ExpressionView {
    std::string attribute;
    void update(DataModel& model) override {
        const bool on = value(model).to_bool();
        // The presence checks skip the set or remove when the attribute is already in the wanted
        // state.
        if (on && !element->has_attribute(attribute))
            element->set_attribute(attribute, "");
        else if (!on && element->has_attribute(attribute))
            element->remove_attribute(attribute);
    }
};

struct ClassView final : ExpressionView {
    std::string name;
    void update(DataModel& model) override { element->set_class(name, value(model).to_bool()); }
};

struct StyleView final : ExpressionView {
    std::string property;
    void update(DataModel& model) override {
        const std::string v = value(model).to_string();
        // An empty string removes the local property, so the style sheet's value applies again.
        if (v.empty())
            element->remove_property(property);
        else
            element->set_property(property, v);
    }
};

struct RmlView final : ExpressionView {
    std::string last;
    void update(DataModel& model) override {
        std::string v = value(model).to_string();
        // last holds the markup applied previously. An unchanged value returns early instead of
        // rebuilding the element's children through set_inner_rml.
        if (v == last) return;
        last = v;
        element->set_inner_rml(v);
    }
};

struct TextView final : DataView {
    struct Part {
        std::string literal;
        std::unique_ptr<DataExpression> expression;
    };
    // Built by add_text_view. For example, "Hi {{name}}!" gives {"Hi ", name} followed by {"!", no
    // expression}. A part whose expression failed to parse adds only its literal.
    std::vector<Part> parts;
    void update(DataModel& model) override {
        std::string out;
        for (const Part& p : parts) {
            out += p.literal;
            if (p.expression) out += p.expression->evaluate({model, element, nullptr}).to_string();
        }
        // Text views are only made for ElementText nodes, so the cast holds.
        static_cast<ElementText*>(element)->set_text(out);
    }
};

// Listens on the element and writes back into the model (data-value, data-checked,
// data-event-*).
struct ListeningView : ExpressionView, EventListener {
    // Set by listen. Must be called before any event arrives, because write and EventView
    // dereference it.
    DataModel* model = nullptr;
    std::string event_type;
    ~ListeningView() override {
        // The listener is removed unless forget_element has already cleared element.
        if (element) element->remove_event_listener(event_type, this);
    }
    void listen(Element* e, const std::string& type, DataModel& m) {
        model = &m;
        event_type = type;
        e->add_event_listener(type, this);
    }
    void write(const Variant& v) {
        DataAddress address;
        // Writes back only when the whole expression is one address. The address is resolved
        // through the element's aliases. Only after a successful set are all top-level names the
        // expression reads marked dirty. For example, "row.name" inside a clone of "row : rows"
        // dirties "rows".
        if (!expression || !expression->single_address(address, {*model, element, nullptr})) return;
        if (DataVariable var = model->resolve(address, element); var && var.set(v)) {
            std::set<std::string> roots;
            expression->dependencies(*model, element, roots);
            for (const std::string& r : roots) model->dirty.insert(r);
        }
    }
};

struct ValueView final : ListeningView {
    void update(DataModel& m) override { element->set_attribute("value", value(m).to_string()); }
    void process_event(Event& e) override {
        // Change events that bubble up from descendants are ignored. The event's "value" parameter
        // is used first, with the element's value attribute as the fallback.
        if (e.target_element() != element) return;
        write(Variant(e.get_parameter("value", element->get_attribute_or("value"))));
    }
};

struct CheckedView final : ListeningView {
    bool radio() const { return element->get_attribute_or("type") == "radio"; }
    void update(DataModel& m) override {
        const Variant v = value(m);
        // For a radio button, it is checked when the bound value equals this input's value
        // attribute. Any other input uses the value's truth.
        const bool on = radio() ? v.to_string() == element->get_attribute_or("value") : v.to_bool();
        if (on)
            element->set_attribute("checked", "");
        else
            element->remove_attribute("checked");
    }
    void process_event(Event& e) override {
        if (e.target_element() != element) return;
        const bool on = element->has_attribute("checked");
        // A radio writes only when it became checked, so the unchecked members of its group leave
        // the variable alone. A checkbox writes its new state as a bool.
        if (radio()) {
            if (on) write(Variant(element->get_attribute_or("value")));
        } else {
            write(Variant(on));
        }
    }
};

struct EventView final : ListeningView {
    void update(DataModel&) override {}
    // update does nothing. The statements run with the event, so "ev.<name>" reads its parameters,
    // and every variable they assign is marked dirty.
    void process_event(Event& e) override {
        if (!expression || !element) return;
        std::set<std::string> assigned;
        expression->run({*model, element, &e}, assigned);
        for (const std::string& r : assigned) model->dirty.insert(r);
    }
};

void scan(Context& context, Element& e, DataModel* model);

struct ForView final : DataView {
    // These defaults apply when the spec has no "names :" part.
    std::string item_name = "it";
    std::string index_name = "it_index";
    std::unique_ptr<DataExpression> array;
    std::string template_rml;
    std::vector<Element*> clones;
    DataAddress cloned_address; // the array the clones stand for
    // Clones already made are kept when the array changes (with them the focus,
    // the pressed element and every pointer code holds): their own bindings
    // follow their items. Only a change of length adds or removes clones at the
    // end, and a different array makes them all again.
    void update(DataModel& model) override {
        Element* parent = element->parent();
        // Clones are inserted as siblings of the template, so nothing can be cloned while the
        // template has no parent.
        if (!parent) return;
        DataAddress address;
        // An array expression that is not a single address, such as a literal, removes every
        // clone.
        if (!array || !array->single_address(address, {model, element, nullptr})) {
            remove_clones_from(0);
            return;
        }
        // Pointing at a different array, say from "rows" to "archive", rebuilds every clone.
        if (!same_address(address, cloned_address)) remove_clones_from(0);
        cloned_address = address;
        DataVariable v = model.resolve(address, element);
        // A negative size counts as zero.
        const size_t count = size_t(std::max(v.size(), 0));
        if (clones.size() > count) remove_clones_from(count);
        for (size_t i = clones.size(); i < count; ++i) {
            // Each new clone is parsed afresh from the template's outer RML. data-for is stripped
            // so the clone is not a template itself, and display is removed to undo the template's
            // hiding.
            Element holder("#holder");
            parse_rml_fragment(holder, template_rml);
            // If the template parses to nothing, this pass makes no further clones.
            if (holder.child_count() == 0) return;
            std::unique_ptr<Element> clone = holder.remove_child(holder.child(0));
            clone->remove_attribute("data-for");
            clone->remove_property(PropertyId::Display);
            // Each clone goes after the last clone, or after the template, so the clones keep
            // index order. next stays null when that element is the parent's last child.
            Element* before = clones.empty() ? element : clones.back();
            Element* next = nullptr;
            for (int k = 0; k < parent->child_count(); ++k) {
                if (parent->child(k) == before && k + 1 < parent->child_count()) next = parent->child(k + 1);
            }
            Element* placed = parent->insert_before(std::move(clone), next);
            DataAddress item = address;
            // The item address is the array address plus an index entry. For example, [rows]
            // becomes [rows, #3] for i = 3.
            item.push_back({{}, int(i)});
            // The alias is registered before scan, because scanning computes the clone's
            // dependencies and resolves item_name through aliases.
            model.aliases[placed] = AliasScope{item_name, item, index_name, int(i)};
            clones.push_back(placed);
            scan(context_of(model), *placed, &model);
        }
    }
    // Removes clones from the end until only first clones remain.
    void remove_clones_from(size_t first) {
        Element* parent = element->parent();
        while (clones.size() > first) {
            if (parent) parent->remove_child(clones.back());
            clones.pop_back();
        }
    }
    static bool same_address(const DataAddress& a, const DataAddress& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            // Addresses match only when every entry has the same name and index.
            if (a[i].name != b[i].name || a[i].index != b[i].index) return false;
        }
        return true;
    }
    static Context& context_of(DataModel& model) { return *model.context(); }
};

template <typename View>
View* make_expression_view(DataModel& model, Element& e, const std::string& text, bool statements,
                           std::unique_ptr<DataView>& out) {
    auto view = std::make_unique<View>();
    view->element = &e;
    // When the text does not parse, out is left empty and null is returned. Dependencies are fixed
    // here, with the element's aliases as they stand at creation.
    view->expression = DataExpression::parse(text, statements);
    if (!view->expression) return nullptr;
    view->expression->dependencies(model, &e, view->dependencies);
    View* raw = view.get();
    out = std::move(view);
    return raw;
}

void add_text_view(DataModel& model, ElementText& t) {
    const std::string& text = t.text();
    // Text without "{{" gets no view.
    if (text.find("{{") == std::string::npos) return;
    auto view = std::make_unique<TextView>();
    view->element = &t;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t open = text.find("{{", pos);
        if (open == std::string::npos) {
            view->parts.push_back({text.substr(pos), nullptr});
            break;
        }
        const size_t close = text.find("}}", open + 2);
        // With no closing "}}", the rest of the text, braces included, is kept as literal.
        if (close == std::string::npos) {
            log_warning("text binding without '}}': " + text);
            view->parts.push_back({text.substr(pos), nullptr});
            break;
        }
        TextView::Part part{text.substr(pos, open - pos),
                            DataExpression::parse(text.substr(open + 2, close - open - 2), false)};
        if (part.expression) part.expression->dependencies(model, &t, view->dependencies);
        view->parts.push_back(std::move(part));
        pos = close + 2;
    }
    model.add_view(std::move(view));
}

// The spec is either "expr" or "item[, index] : expr". For example, "row, n : rows" gives item
// "row", index "n" and array " rows". An all-blank names part trims to an empty item name.
void add_for_view(DataModel& model, Element& e, const std::string& spec) {
    auto view = std::make_unique<ForView>();
    view->element = &e;
    std::string array_text = spec;
    const size_t colon = spec.find(':');
    if (colon != std::string::npos) {
        std::string names = spec.substr(0, colon);
        array_text = spec.substr(colon + 1);
        const size_t comma = names.find(',');
        auto trim = [](std::string s) {
            s.erase(0, s.find_first_not_of(" \t\n"));
            s.erase(s.find_last_not_of(" \t\n") + 1);
            return s;
        };
        view->item_name = trim(names.substr(0, comma));
        if (comma != std::string::npos) view->index_name = trim(names.substr(comma + 1));
    }
    view->array = DataExpression::parse(array_text, false);
    DataAddress probe;
    if (!view->array || view->item_name.empty()) {
        log_warning("data-for '" + spec + "' is malformed");
        // A broken view is still queued, but update_views never runs it.
        view->broken = true;
    }
    if (view->array) view->array->dependencies(model, &e, view->dependencies);
    // The template stays in the tree, hidden, and is not bound itself.
    e.set_property(PropertyId::Display, Property::make_keyword(int(Display::None)));
    // The outer RML is captured after hiding. Each clone removes the display property again before
    // it is inserted.
    std::string rml = e.get_outer_rml();
    view->template_rml = std::move(rml);
    model.add_view(std::move(view));
}

void mark_scanned(Element& e) {
    // Marks the whole template subtree, so later scans never bind the template's contents.
    e.set_data_scanned(true);
    for (int i = 0; i < e.child_count(); ++i) mark_scanned(*e.child(i));
}

void scan_attributes(Context& context, Element& e, DataModel& model) {
    (void)context;
    // Copy: views may set attributes while we go.
    const Attributes attributes = e.attributes();
    for (const auto& [name, value] : attributes) {
        // data-model and data-for are handled by scan. Unknown data-* attributes log a warning and
        // get no view.
        if (name.rfind("data-", 0) != 0 || name == "data-model" || name == "data-for") continue;
        std::unique_ptr<DataView> view;
        if (name == "data-if") {
            make_expression_view<IfView>(model, e, value, false, view);
        } else if (name == "data-rml") {
            make_expression_view<RmlView>(model, e, value, false, view);
        } else if (name == "data-value") {
            // data-value and data-checked listen for "change". data-event-<type> listens for
            // <type> and parses its value as statements.
            if (auto* v = make_expression_view<ValueView>(model, e, value, false, view)) v->listen(&e, "change", model);
        } else if (name == "data-checked") {
            if (auto* v = make_expression_view<CheckedView>(model, e, value, false, view))
                v->listen(&e, "change", model);
        } else if (name.rfind("data-attrif-", 0) == 0) {
            if (auto* v = make_expression_view<AttributeIfView>(model, e, value, false, view))
                v->attribute = name.substr(12);
        } else if (name.rfind("data-attr-", 0) == 0) {
            if (auto* v = make_expression_view<AttributeView>(model, e, value, false, view))
                v->attribute = name.substr(10);
        } else if (name.rfind("data-class-", 0) == 0) {
            if (auto* v = make_expression_view<ClassView>(model, e, value, false, view)) v->name = name.substr(11);
        } else if (name.rfind("data-style-", 0) == 0) {
            if (auto* v = make_expression_view<StyleView>(model, e, value, false, view)) v->property = name.substr(11);
        } else if (name.rfind("data-event-", 0) == 0) {
            if (auto* v = make_expression_view<EventView>(model, e, value, true, view))
                v->listen(&e, name.substr(11), model);
        } else {
            log_warning("unknown data binding attribute '" + name + "'");
            continue;
        }
        if (view) model.add_view(std::move(view));
    }
}

void scan(Context& context, Element& e, DataModel* model) {
    // data-model switches to the named model, or to none when the name is not found. The warning
    // is logged only on an element's first scan.
    if (const std::string* name = e.get_attribute("data-model")) {
        DataModel* found = context.find_data_model(*name);
        if (!found && !e.data_scanned()) log_warning("data model '" + *name + "' does not exist");
        model = found;
    }
    if (!model) {
        // Without a model the walk still descends, looking for nested data-model elements.
        for (int i = 0; i < e.child_count(); ++i) scan(context, *e.child(i), nullptr);
        return;
    }
    // Elements already scanned are not bound again, but their children are still visited so new
    // children get views. A scanned data-for template stops the descent.
    if (!e.data_scanned()) {
        e.set_data_scanned(true);
        if (e.is_text()) {
            add_text_view(*model, static_cast<ElementText&>(e));
            return;
        }
        if (const std::string* spec = e.get_attribute("data-for")) {
            add_for_view(*model, e, *spec);
            mark_scanned(e);
            return;
        }
        scan_attributes(context, e, *model);
    } else if (e.has_attribute("data-for")) {
        return;
    }
    for (int i = 0; i < e.child_count(); ++i) scan(context, *e.child(i), model);
}

} // namespace

void scan_data_views(Context& context, Element& root) {
    // The model of an element comes from its nearest data-model ancestor.
    DataModel* model = nullptr;
    // Starts at root's parent. An ancestor whose model name is not found is passed over, and the
    // search moves on to its own ancestors.
    for (Element* a = root.parent(); a && !model; a = a->parent()) {
        if (const std::string* name = a->get_attribute("data-model")) model = context.find_data_model(*name);
    }
    scan(context, root, model);
}

} // namespace uikit
