/*
 * Implements the reference counting, per-thread autorelease pools, selector interning and small
 * value classes used across the library. Every Object adjusts a process-wide live count in its
 * constructor and destructor, and liveObjects reads that count. Pools form a per-thread stack
 * linked through outer: init pushes a pool, and destruction pops it and releases what was added.
 * alloc and Array::make return objects the caller must release. String::string, Array::array,
 * Error::make and Data::make autorelease theirs into the thread's current pool.
 */
#include "metal_standin/foundation.h"

#include <map>
#include <memory>
#include <mutex>

#include "metal_standin/records.h"
#include "metal_standin/standin.h"

namespace {

// Every stand-in object alive in the process; any thread.
std::atomic<int64_t> liveObjectCount{0};

// The innermost pool of this thread.
thread_local NS::AutoreleasePool* currentPool = nullptr;

} // namespace

SEL sel_registerName(const char* name) {
    // Interned for the process: one stable address per name.
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<std::string>> names;
    std::lock_guard lock(mutex);
    // operator[] creates an empty entry on first use. The string is then made once and never
    // freed, so equal names always get the same, lasting address.
    std::unique_ptr<std::string>& entry = names[name];
    if (!entry) {
        entry = std::make_unique<std::string>(name);
    }
    return reinterpret_cast<SEL>(entry.get());
}

namespace metal_standin {

int64_t liveObjects() { return liveObjectCount.load(std::memory_order_acquire); }

} // namespace metal_standin

namespace NS {

Object::Object() { liveObjectCount.fetch_add(1, std::memory_order_acq_rel); }

Object::~Object() { liveObjectCount.fetch_sub(1, std::memory_order_acq_rel); }

Object* Object::retain() {
    references.fetch_add(1, std::memory_order_relaxed);
    return this;
}

void Object::release() {
    // fetch_sub returns the count before subtracting, so the release that takes it from 1 to 0
    // deletes the object. acq_rel makes other owners' earlier writes visible before the delete.
    if (references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete this;
    }
}

Object* Object::autorelease() {
    // Without a pool the object is only reported, not released, and is returned as is.
    if (currentPool == nullptr) {
        metal_standin::reportMisuse("autorelease with no autorelease pool on the thread (the object leaks)");
        return this;
    }
    currentPool->add(this);
    return this;
}

bool Object::respondsToSelector(SEL) const { return true; }

AutoreleasePool::AutoreleasePool() = default;

AutoreleasePool* AutoreleasePool::alloc() { return new AutoreleasePool(); }

AutoreleasePool* AutoreleasePool::init() {
    // init pushes this pool onto the thread's stack, so pools must be destroyed innermost first on
    // the same thread.
    outer = currentPool;
    currentPool = this;
    return this;
}

AutoreleasePool::~AutoreleasePool() {
    // An out-of-order drain leaves currentPool unchanged but still releases this pool's objects.
    if (currentPool != this) {
        metal_standin::reportMisuse("autorelease pool drained out of order or on another thread");
    } else {
        currentPool = outer;
    }
    // Releasing may autorelease more into this pool's successor; drain ours
    // as it stands.
    std::vector<Object*> drained;
    drained.swap(objects);
    for (Object* object : drained) {
        object->release();
    }
}

// An object added twice is released twice when the pool drains.
void AutoreleasePool::add(Object* object) { objects.push_back(object); }

String* String::string(const char* text, StringEncoding encoding) {
    return alloc()->init(text, encoding)->autorelease();
}

String* String::alloc() { return new String(); }

String* String::init(const char* value, StringEncoding) {
    // A null value gives an empty string; the encoding is not used.
    text = value != nullptr ? value : "";
    return this;
}

Error* Error::make(const std::string& description) {
    auto* error = new Error();
    error->description = description;
    return error->autorelease();
}

String* Error::localizedDescription() const { return String::string(description.c_str(), UTF8StringEncoding); }

Array* Array::array(const Object* const* objects, UInteger count) {
    std::vector<Object*> items;
    for (UInteger i = 0; i < count; i++) {
        // The cast only allows passing the objects to make, which retains each one.
        items.push_back(const_cast<Object*>(objects[i]));
    }
    return make(items)->autorelease();
}

Array* Array::make(const std::vector<Object*>& objects) {
    auto* array = new Array();
    for (Object* object : objects) {
        array->items.push_back(object->retain());
    }
    return array;
}

Array::~Array() {
    for (Object* object : items) {
        object->release();
    }
}

Data* Data::make(const void* bytes, UInteger length) {
    auto* data = new Data();
    const auto* begin = static_cast<const uint8_t*>(bytes);
    // The bytes are copied, so the source may be freed after the call.
    data->content.assign(begin, begin + length);
    return data->autorelease();
}

namespace {
// Made when the program starts, so that it is among the objects alive before
// any test counts them.
ProcessInfo* const processRecord = ProcessInfo::processInfo();
} // namespace

ProcessInfo* ProcessInfo::processInfo() {
    static ProcessInfo* info = new ProcessInfo();
    return info;
}

OperatingSystemVersion ProcessInfo::operatingSystemVersion() const {
    OperatingSystemVersion version;
    // Only majorVersion is set, taken from the current system's osMajorVersion.
    version.majorVersion = metal_standin::currentSystem().osMajorVersion;
    return version;
}

} // namespace NS
