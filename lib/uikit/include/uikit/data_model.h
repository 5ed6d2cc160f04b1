#pragma once
// Data models: named sets of variables, functions, event callbacks and transforms that
// documents bind to with data-* attributes and {{ }} text. Views refresh when a
// variable they read is marked dirty, and only then.
#include "uikit/data_variable.h"
#include "uikit/event.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace uikit {

class DataModel;

class DataModelHandle {
public:
    DataModelHandle() = default;
    explicit DataModelHandle(DataModel* model) : model_(model) {}
    explicit operator bool() const { return model_ != nullptr; }
    // Marks a top-level variable changed: views reading it refresh at the next update.
    void dirty_variable(const std::string& name);
    void dirty_all_variables();
    bool is_variable_dirty(const std::string& name) const;

private:
    DataModel* model_ = nullptr;
};

using DataGetFunc = std::function<void(Variant& out)>;
using DataSetFunc = std::function<void(const Variant& in)>;
using DataEventFunc = std::function<void(DataModelHandle, Event&, const std::vector<Variant>& arguments)>;
// Called as "value | name(extra...)": the piped value first, then the extra arguments.
using DataTransformFunc = std::function<Variant(const std::vector<Variant>& arguments)>;

class DataModelConstructor {
public:
    DataModelConstructor() = default;
    explicit DataModelConstructor(DataModel* model) : model_(model) {}
    // False when the toolkit refused to make the model (for example a duplicate name).
    explicit operator bool() const { return model_ != nullptr; }

    // Scalars (bool, integers, float, double, std::string) and vectors of them, by pointer.
    template <typename T>
    bool bind(const std::string& name, T* ptr) {
        if constexpr (requires(T v) {
                          v.size();
                          v[0];
                      } &&
                      !std::is_same_v<T, std::string>) {
            return bind_variable(name, {VectorDefinition<typename T::value_type>::instance(), ptr});
        } else {
            return bind_variable(name, {ScalarDefinition<T>::instance(), ptr});
        }
    }
    bool bind_func(const std::string& name, DataGetFunc get, DataSetFunc set = {});
    bool bind_event_callback(const std::string& name, DataEventFunc callback);
    // Custom definitions are registered once under a type name, then bound by that name.
    bool register_custom_type(const std::string& type_name, std::unique_ptr<VariableDefinition> definition);
    bool bind_custom(const std::string& name, const std::string& type_name, void* ptr);
    bool register_transform_func(const std::string& name, DataTransformFunc transform);
    bool bind_variable(const std::string& name, DataVariable variable);

    DataModelHandle get_model_handle() const { return DataModelHandle(model_); }

private:
    DataModel* model_ = nullptr;
};

} // namespace uikit
