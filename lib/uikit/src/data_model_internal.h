#pragma once
// The data model behind DataModelConstructor/DataModelHandle, and its views.
#include "uikit/data_model.h"

#include <map>
#include <memory>
#include <set>
#include <unordered_map>

namespace uikit {

class Context;
class Element;
class DataExpression;

// Names a data-for clone brings into scope: the item as an address, the index as a value.
struct AliasScope {
    std::string item_name;
    DataAddress item_address;
    std::string index_name;
    int index = 0;
};

struct DataView {
    virtual ~DataView() = default;
    virtual void update(DataModel& model) = 0;
    Element* element = nullptr;
    std::set<std::string> dependencies; // top-level variable names
    bool broken = false;
};

class DataModel {
public:
    DataModel(std::string name, Context* context) : name_(std::move(name)), context_(context) {}
    ~DataModel();

    const std::string& name() const { return name_; }
    Context* context() const { return context_; }

    std::unordered_map<std::string, DataVariable> variables;
    std::vector<std::unique_ptr<VariableDefinition>> owned_definitions;
    std::unordered_map<std::string, std::unique_ptr<VariableDefinition>> custom_types;
    std::unordered_map<std::string, DataEventFunc> events;
    std::unordered_map<std::string, DataTransformFunc> transforms;

    std::set<std::string> dirty;
    bool all_dirty = true;

    // Resolves an address whose first entry may be an alias of an enclosing data-for.
    DataVariable resolve(const DataAddress& address, Element* scope) const;
    // The alias scope chain visible from an element (innermost first).
    std::vector<const AliasScope*> scopes(Element* element) const;
    std::map<Element*, AliasScope> aliases;

    // Views: created when elements join a document that uses this model.
    void add_view(std::unique_ptr<DataView> view);
    void forget_element(Element* element);
    // Refreshes the views whose variables are dirty; true when any ran.
    bool update_views();

private:
    std::string name_;
    Context* context_;
    std::vector<std::unique_ptr<DataView>> views_;
    bool updating_ = false;
    std::vector<std::unique_ptr<DataView>> pending_; // views made while updating
};

// Finds and builds the views of elements under root that have not been scanned yet.
void scan_data_views(Context& context, Element& root);

} // namespace uikit
