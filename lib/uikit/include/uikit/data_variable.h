#pragma once
// Variables a data model exposes to documents: a definition (how to get, set, size and
// descend into a kind of value) plus a pointer to the value itself.
#include "uikit/variant.h"

#include <cstdint>
#include <string>
#include <vector>

namespace uikit {

// One step of a data address: a member name ("array") or an index ("[3]").
struct DataAddressEntry {
    std::string name;
    int index = -1;
};
using DataAddress = std::vector<DataAddressEntry>;

class VariableDefinition;

struct DataVariable {
    VariableDefinition* definition = nullptr;
    void* ptr = nullptr;

    explicit operator bool() const { return definition != nullptr; }
    bool get(Variant& out) const;
    bool set(const Variant& in) const;
    int size() const;
    DataVariable child(const DataAddressEntry& entry) const;
};

class VariableDefinition {
public:
    virtual ~VariableDefinition() = default;
    // Each returns false (or an empty variable) when the kind of value has no such operation.
    virtual bool get(void* ptr, Variant& out) {
        (void)ptr;
        (void)out;
        return false;
    }
    virtual bool set(void* ptr, const Variant& in) {
        (void)ptr;
        (void)in;
        return false;
    }
    virtual int size(void* ptr) {
        (void)ptr;
        return 0;
    }
    virtual DataVariable child(void* ptr, const DataAddressEntry& entry) {
        (void)ptr;
        (void)entry;
        return {};
    }
};

// Plain values: bool, integers, floating values and strings. Writes convert the incoming
// value (a boolean as 0 or 1, a floating value truncated, text parsed as a number).
template <typename T>
class ScalarDefinition final : public VariableDefinition {
public:
    bool get(void* ptr, Variant& out) override {
        const T& v = *static_cast<T*>(ptr);
        if constexpr (std::is_same_v<T, std::string>)
            out = Variant(v);
        else if constexpr (std::is_same_v<T, bool>)
            out = Variant(v);
        else if constexpr (std::is_floating_point_v<T>)
            out = Variant(double(v));
        else
            out = Variant(int64_t(v));
        return true;
    }
    bool set(void* ptr, const Variant& in) override {
        T& v = *static_cast<T*>(ptr);
        if constexpr (std::is_same_v<T, std::string>)
            v = in.to_string();
        else if constexpr (std::is_same_v<T, bool>)
            v = in.to_bool();
        else if constexpr (std::is_floating_point_v<T>)
            v = T(in.to_double());
        else
            v = T(in.to_int());
        return true;
    }
    static ScalarDefinition* instance() {
        static ScalarDefinition definition;
        return &definition;
    }
};

// std::vector<T> of scalars: size and indexed children.
template <typename T>
class VectorDefinition final : public VariableDefinition {
public:
    int size(void* ptr) override { return int(static_cast<std::vector<T>*>(ptr)->size()); }
    DataVariable child(void* ptr, const DataAddressEntry& entry) override {
        auto& v = *static_cast<std::vector<T>*>(ptr);
        if (entry.index < 0 || size_t(entry.index) >= v.size()) return {};
        return {ScalarDefinition<T>::instance(), &v[size_t(entry.index)]};
    }
    static VectorDefinition* instance() {
        static VectorDefinition definition;
        return &definition;
    }
};

} // namespace uikit
