#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The Foundation subset the Metal backend calls, in the C++ shape of Apple's
// interfaces: reference-counted objects (a new, alloc or copy result belongs
// to the caller; other results are autoreleased into the innermost pool of
// the calling thread), strings, errors, arrays, data, ranges, the process's
// operating-system version, and selectors for "does this object answer".

struct objc_selector;
using SEL = const objc_selector*;
// One selector per distinct name, as the runtime interns them.
SEL sel_registerName(const char* name);

namespace NS {

using UInteger = unsigned long;
using Integer = long;

enum StringEncoding : UInteger { UTF8StringEncoding = 4 };

struct Range {
    UInteger location = 0;
    UInteger length = 0;

    static Range Make(UInteger location, UInteger length) { return Range{location, length}; }
};

class Object {
public:
    Object* retain();
    void release();
    Object* autorelease();
    // Whether the object answers the message; the stand-in's objects answer
    // everything unless configured otherwise (a device of an older system).
    virtual bool respondsToSelector(SEL selector) const;
    UInteger retainCount() const { return references.load(std::memory_order_relaxed); }

protected:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

private:
    std::atomic<UInteger> references{1};
};

// Gives a class typed retain and autorelease, so callers keep their pointer
// types.
template <typename Derived, typename Base = Object>
class Referencing : public Base {
public:
    Derived* retain() { return static_cast<Derived*>(Object::retain()); }
    Derived* autorelease() { return static_cast<Derived*>(Object::autorelease()); }

protected:
    template <typename... Args>
    explicit Referencing(Args&&... args) : Base(std::forward<Args>(args)...) {}
};

class AutoreleasePool : public Referencing<AutoreleasePool> {
public:
    static AutoreleasePool* alloc();
    AutoreleasePool* init();
    // Releasing the pool drains it: everything autoreleased into it since it
    // was made is released.

    ~AutoreleasePool() override;
    void add(Object* object);

private:
    AutoreleasePool();
    std::vector<Object*> objects;
    AutoreleasePool* outer = nullptr;
};

class String : public Referencing<String> {
public:
    static String* string(const char* text, StringEncoding encoding);
    static String* alloc();
    String* init(const char* text, StringEncoding encoding);
    const char* utf8String() const { return text.c_str(); }
    bool isEqualToString(const String* other) const { return other != nullptr && other->text == text; }

private:
    String() = default;
    std::string text;
};

class Error : public Referencing<Error> {
public:
    // Made by the stand-in's devices when a call fails; autoreleased.
    static Error* make(const std::string& description);
    String* localizedDescription() const;

private:
    Error() = default;
    std::string description;
};

class Array : public Referencing<Array> {
public:
    // Retains the objects; the array is autoreleased.
    static Array* array(const Object* const* objects, UInteger count);
    // Stand-in construction of a new (+1) array.
    static Array* make(const std::vector<Object*>& objects);
    UInteger count() const { return items.size(); }
    template <typename T>
    T* object(UInteger index) const {
        return static_cast<T*>(items.at(index));
    }

    ~Array() override;

private:
    Array() = default;
    std::vector<Object*> items;
};

class Data : public Referencing<Data> {
public:
    // A copy of the bytes; autoreleased.
    static Data* make(const void* bytes, UInteger length);
    void* mutableBytes() { return content.data(); }
    const void* bytes() const { return content.data(); }
    UInteger length() const { return content.size(); }

private:
    Data() = default;
    std::vector<uint8_t> content;
};

struct OperatingSystemVersion {
    Integer majorVersion = 0;
    Integer minorVersion = 0;
    Integer patchVersion = 0;
};

class ProcessInfo : public Referencing<ProcessInfo> {
public:
    // The one process record (not owned by the caller).
    static ProcessInfo* processInfo();
    OperatingSystemVersion operatingSystemVersion() const;

private:
    ProcessInfo() = default;
};

} // namespace NS
