/*
 * Implements the registration side of a data model and its update pass. DataModelConstructor
 * methods fill the model's tables of variables, event callbacks, custom types and transforms,
 * refusing malformed names and names already taken by a variable or event. DataModelHandle only
 * records which variables are dirty. DataModel::update_views later takes that record, refreshes
 * the views whose dependencies it touches, then runs every view queued by add_view, including
 * views queued during the same pass. resolve turns an address that may begin with a data-for alias
 * into a DataVariable, and forget_element unlinks views from a removed element so the next pass
 * drops them.
 */
#include "data_model_internal.h"

#include "uikit/element.h"
#include "uikit/log.h"

#include <algorithm>

namespace uikit {

// A variable with no definition reads and writes as failure and has size 0, so callers can chain
// these calls without checking for null first.
bool DataVariable::get(Variant& out) const { return definition && definition->get(ptr, out); }
bool DataVariable::set(const Variant& in) const { return definition && definition->set(ptr, in); }
int DataVariable::size() const { return definition ? definition->size(ptr) : 0; }
// The child of an empty variable is empty, which is what lets resolve stop descending.
DataVariable DataVariable::child(const DataAddressEntry& entry) const {
    return definition ? definition->child(ptr, entry) : DataVariable{};
}

namespace {

// A variable made of a getter and an optional setter.
class FuncDefinition final : public VariableDefinition {
public:
    // The state lives in the two closures, so the ptr argument of get and set is ignored.
    FuncDefinition(DataGetFunc get, DataSetFunc set) : get_(std::move(get)), set_(std::move(set)) {}
    bool get(void*, Variant& out) override {
        if (!get_) return false;
        get_(out);
        return true;
    }
    bool set(void*, const Variant& in) override {
        // A binding made without a setter is read-only: set reports failure, and
        // ListeningView::write then marks nothing dirty.
        if (!set_) return false;
        set_(in);
        return true;
    }

private:
    DataGetFunc get_;
    DataSetFunc set_;
};

// A name must start with a letter or '_' and continue with letters, digits, '_' or '-'. For
// example "item-count" passes, while "2d" and "" fail. The unsigned char casts keep the ctype
// calls defined for bytes above 127.
bool valid_name(const std::string& name) {
    if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; });
}

} // namespace

void DataModelHandle::dirty_variable(const std::string& name) {
    // Handles without a model ignore every call.
    if (model_) model_->dirty.insert(name);
}

void DataModelHandle::dirty_all_variables() {
    // all_dirty makes the next update_views run every view, whatever its dependencies.
    if (model_) model_->all_dirty = true;
}

bool DataModelHandle::is_variable_dirty(const std::string& name) const {
    return model_ && (model_->all_dirty || model_->dirty.count(name) != 0);
}

bool DataModelConstructor::bind_variable(const std::string& name, DataVariable variable) {
    // An empty variable is refused without a warning. Variables and events share one namespace, so
    // a name taken by either is refused with a warning.
    if (!model_ || !variable.definition) return false;
    if (!valid_name(name) || model_->variables.count(name) || model_->events.count(name)) {
        log_warning("data model '" + model_->name() + "': cannot bind '" + name + "' (bad or duplicate name)");
        return false;
    }
    model_->variables[name] = variable;
    return true;
}

bool DataModelConstructor::bind_func(const std::string& name, DataGetFunc get, DataSetFunc set) {
    if (!model_ || !get) return false;
    // The definition joins owned_definitions only after binding succeeds, so the model keeps it
    // alive for as long as the variable points at it. On failure the unique_ptr frees it here.
    auto definition = std::make_unique<FuncDefinition>(std::move(get), std::move(set));
    DataVariable v{definition.get(), nullptr};
    if (!bind_variable(name, v)) return false;
    model_->owned_definitions.push_back(std::move(definition));
    return true;
}

bool DataModelConstructor::bind_event_callback(const std::string& name, DataEventFunc callback) {
    if (!model_ || !callback || !valid_name(name) || model_->events.count(name) || model_->variables.count(name)) {
        if (model_) log_warning("data model '" + model_->name() + "': cannot bind event '" + name + "'");
        return false;
    }
    model_->events[name] = std::move(callback);
    return true;
}

bool DataModelConstructor::register_custom_type(const std::string& type_name,
                                                std::unique_ptr<VariableDefinition> definition) {
    // A duplicate type name is refused, so the first definition stays in use; bindings hold a raw
    // pointer into this map.
    if (!model_ || !definition || model_->custom_types.count(type_name)) return false;
    model_->custom_types[type_name] = std::move(definition);
    return true;
}

bool DataModelConstructor::bind_custom(const std::string& name, const std::string& type_name, void* ptr) {
    if (!model_) return false;
    auto it = model_->custom_types.find(type_name);
    if (it == model_->custom_types.end()) {
        log_warning("data model '" + model_->name() + "': type '" + type_name + "' is not registered");
        return false;
    }
    // Every get, set, size and child call on the bound variable receives ptr together with the
    // registered definition.
    return bind_variable(name, {it->second.get(), ptr});
}

bool DataModelConstructor::register_transform_func(const std::string& name, DataTransformFunc transform) {
    // Transforms live in their own table and may share a name with a variable or event.
    if (!model_ || !transform || !valid_name(name) || model_->transforms.count(name)) return false;
    model_->transforms[name] = std::move(transform);
    return true;
}

DataModel::~DataModel() = default;

// Walks from the element up through its parents, so the result lists the innermost data-for scope
// first. Elements without an alias add nothing.
std::vector<const AliasScope*> DataModel::scopes(Element* element) const {
    std::vector<const AliasScope*> out;
    for (Element* e = element; e; e = e->parent()) {
        auto it = aliases.find(e);
        if (it != aliases.end()) out.push_back(&it->second);
    }
    return out;
}

// Example: under a clone of "row : rows" at index 2, the address [row, name] becomes [rows, #2,
// name]. "rows" is then looked up, followed by its child at index 2 and that child's "name".
DataVariable DataModel::resolve(const DataAddress& address, Element* scope) const {
    if (address.empty()) return {};
    DataAddress full = address;
    // Replace an alias (innermost first); the substituted address may itself start
    // with an outer alias.
    for (const AliasScope* s : scopes(scope)) {
        // Only a named entry (index < 0) can be an alias, and the replacement keeps the rest of
        // the address.
        if (!full.empty() && full[0].index < 0 && full[0].name == s->item_name) {
            DataAddress replaced = s->item_address;
            replaced.insert(replaced.end(), full.begin() + 1, full.end());
            full = std::move(replaced);
        }
    }
    // An unknown root name gives an empty variable.
    auto it = variables.find(full[0].name);
    if (it == variables.end()) return {};
    DataVariable v = it->second;
    // The descent stops at the first child lookup that comes back empty.
    for (size_t i = 1; i < full.size() && v; ++i) v = v.child(full[i]);
    return v;
}

void DataModel::add_view(std::unique_ptr<DataView> view) {
    // New views run once at the next update whatever is dirty.
    pending_.push_back(std::move(view));
}

// Views are only unlinked here, not destroyed. update_views skips them and erases them at the end
// of its next pass.
void DataModel::forget_element(Element* element) {
    for (auto& v : views_)
        if (v->element == element) v->element = nullptr;
    for (auto& v : pending_)
        if (v->element == element) v->element = nullptr;
    aliases.erase(element);
}

bool DataModel::update_views() {
    // With nothing dirty and nothing queued, this returns false without touching any view.
    if (!all_dirty && dirty.empty() && pending_.empty()) return false;
    // Views made during this pass (data-for clones) run in the same pass.
    const bool all = all_dirty;
    // The dirty set is taken and cleared before any view runs, so names dirtied while views run
    // wait for the next call.
    std::set<std::string> changed = std::move(dirty);
    dirty.clear();
    all_dirty = false;
    updating_ = true;
    bool any = false;
    for (size_t i = 0; i < views_.size(); ++i) {
        DataView& v = *views_[i];
        if (!v.element || v.broken) continue;
        // A view runs when all_dirty was set or when any of its top-level dependency names is in
        // the taken set.
        const bool needed = all || std::any_of(v.dependencies.begin(), v.dependencies.end(),
                                               [&](const std::string& d) { return changed.count(d) != 0; });
        if (!needed) continue;
        v.update(*this);
        any = true;
    }
    // This repeats because running a queued view, such as a data-for adding clones, can queue
    // further views. Each queued view runs once whatever is dirty. Broken or detached views still
    // move into views_.
    while (!pending_.empty()) {
        std::vector<std::unique_ptr<DataView>> fresh = std::move(pending_);
        pending_.clear();
        for (auto& v : fresh) {
            if (v->element && !v->broken) {
                v->update(*this);
                any = true;
            }
            views_.push_back(std::move(v));
        }
    }
    updating_ = false;
    // Views whose element was forgotten are erased only here, after both loops.
    views_.erase(std::remove_if(views_.begin(), views_.end(), [](const auto& v) { return !v->element; }), views_.end());
    return any;
}

} // namespace uikit
