/*
 * Answers IOKit and Core Foundation registry calls from the GPU profiles of
 * metal_standin::currentSystem(), keeping no registry state beyond counts. A caller builds a
 * matching dictionary with IORegistryEntryIDMatching and passes it to IOServiceGetMatchingService,
 * which consumes it and returns the GPU's level-0 entry. From there IORegistryEntryGetParentEntry
 * walks up the levels, and IORegistryEntrySearchCFProperty reads "vendor-id" as a data object.
 * Each entry and each non-string CF object handed out is counted under registryMutex.
 * IOObjectRelease and CFRelease take those counts back down, and openRegistryObjects sums what is
 * left.
 */
#include "metal_standin/iokit.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "metal_standin/standin.h"

// The stand-in registry is derived from the configured system on every query.
// Entry numbers encode (GPU index, level): level 0 is the GPU's service entry,
// level k its k-th parent. Objects handed out are counted so that tests can
// see that every one is released.

struct CFType_standin {
    // kind says which field carries the value: text for strings, bytes for data, matchingID for
    // matching dictionaries.
    enum class Kind { String, Data, Dictionary } kind;
    std::string text;
    std::vector<uint8_t> bytes;
    uint64_t matchingID = 0;
};

namespace {

constexpr CFTypeID DataTypeID = 2;

// Guards openEntries and openCFObjects; CFSTR_standin's string table has its own mutex.
std::mutex registryMutex;
// Entries and CF objects handed out and not yet released.
std::map<io_object_t, int> openEntries;
int openCFObjects = 0;

// The GPU index is stored plus one so that no valid entry is 0, the value returned here for no
// match. For example, GPU 0 level 0 is 0x100 and GPU 1 level 2 is 0x202; a level must stay below
// 256 or it spills into the GPU bits.
io_object_t entryNumber(size_t gpu, uint32_t level) { return io_object_t((gpu + 1) << 8 | level); }
size_t entryGpu(io_object_t entry) { return (entry >> 8) - 1; }
uint32_t entryLevel(io_object_t entry) { return entry & 0xFF; }

// Counts per entry number, so an entry handed out twice needs two IOObjectRelease calls.
io_object_t handOut(io_object_t entry) {
    std::lock_guard lock(registryMutex);
    openEntries[entry]++;
    return entry;
}

// Entry 0 gives nullptr, and so does a GPU index beyond the configured list.
const metal_standin::GpuProfile* profileOf(io_object_t entry) {
    const auto& gpus = metal_standin::currentSystem().gpus;
    const size_t gpu = entryGpu(entry);
    return (entry != 0 && gpu < gpus.size()) ? &gpus[gpu] : nullptr;
}

CFType_standin* makeCF(CFType_standin::Kind kind) {
    std::lock_guard lock(registryMutex);
    openCFObjects++;
    return new CFType_standin{kind, {}, {}, 0};
}

} // namespace

namespace metal_standin {

// Registry objects not yet released (read by the stand-in's tests).
int openRegistryObjects() {
    std::lock_guard lock(registryMutex);
    int open = openCFObjects;
    for (const auto& [entry, count] : openEntries) {
        open += count;
    }
    return open;
}

} // namespace metal_standin

// Interns strings: the same text always yields the same pointer, and the object stays in the
// static table for the rest of the process.
CFStringRef CFSTR_standin(const char* text) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<CFType_standin>> strings;
    std::lock_guard lock(mutex);
    std::unique_ptr<CFType_standin>& entry = strings[text];
    if (!entry) {
        entry = std::make_unique<CFType_standin>(CFType_standin{CFType_standin::Kind::String, text, {}, 0});
    }
    return entry.get();
}

CFMutableDictionaryRef IORegistryEntryIDMatching(uint64_t entryID) {
    CFType_standin* matching = makeCF(CFType_standin::Kind::Dictionary);
    matching->matchingID = entryID;
    return matching;
}

io_service_t IOServiceGetMatchingService(mach_port_t, CFDictionaryRef matching) {
    if (matching == nullptr) {
        return 0;
    }
    // The dictionary is released here whether or not a GPU matches, so the caller must not release
    // it again. A null dictionary returns 0 without releasing anything.
    const uint64_t wanted = matching->matchingID;
    CFRelease(matching);
    const auto& gpus = metal_standin::currentSystem().gpus;
    // The first GPU whose registryID matches wins, and the entry handed out is its level 0.
    for (size_t i = 0; i < gpus.size(); i++) {
        if (gpus[i].registryID == wanted) {
            return handOut(entryNumber(i, 0));
        }
    }
    return 0;
}

kern_return_t IORegistryEntryGetParentEntry(io_registry_entry_t entry, const char* plane, io_registry_entry_t* parent) {
    const metal_standin::GpuProfile* profile = profileOf(entry);
    // Levels run from 0 to registryDepth. With registryDepth 2, entry 0x100 gives 0x101, 0x101
    // gives 0x102, and 0x102 gives kIOReturnNotFound. Because the depth is checked first, entry +
    // 1 only ever raises the level byte.
    if (profile == nullptr || strcmp(plane, kIOServicePlane) != 0 || entryLevel(entry) >= profile->registryDepth) {
        return kIOReturnNotFound;
    }
    *parent = handOut(entry + 1);
    return kIOReturnSuccess;
}

CFTypeRef IORegistryEntrySearchCFProperty(io_registry_entry_t entry, const char* plane, CFStringRef key, CFAllocatorRef,
                                          IOOptionBits options) {
    const metal_standin::GpuProfile* profile = profileOf(entry);
    if (profile == nullptr || strcmp(plane, kIOServicePlane) != 0 || key == nullptr || key->text != "vendor-id" ||
        profile->vendorIdBytes.empty()) {
        return nullptr;
    }
    // The property sits at one level; the search sees it from that level, and
    // from below it when searching parents recursively.
    const uint32_t level = entryLevel(entry);
    // Both option bits are needed; with either alone, only the entry's own level is searched.
    const bool searchesParents =
        (options & kIORegistryIterateRecursively) != 0 && (options & kIORegistryIterateParents) != 0;
    // With vendorIdDepth 2, level 2 finds the property with any options, level 0 finds it only
    // with both bits, and level 3 never finds it.
    const bool found = level == profile->vendorIdDepth || (searchesParents && level < profile->vendorIdDepth);
    if (!found) {
        return nullptr;
    }
    // The returned data object is counted and must be passed to CFRelease.
    CFType_standin* data = makeCF(CFType_standin::Kind::Data);
    data->bytes = profile->vendorIdBytes;
    return data;
}

kern_return_t IOObjectRelease(io_object_t object) {
    std::lock_guard lock(registryMutex);
    auto it = openEntries.find(object);
    // Counts that reach zero stay in the map and add nothing to openRegistryObjects; a further
    // release of that entry is reported as misuse.
    if (it == openEntries.end() || it->second == 0) {
        metal_standin::reportMisuse("IOObjectRelease of an entry that is not held");
        return kIOReturnNotFound;
    }
    it->second--;
    return kIOReturnSuccess;
}

CFTypeID CFGetTypeID(CFTypeRef object) {
    const auto* cf = static_cast<const CFType_standin*>(object);
    // Only data objects report DataTypeID, so comparing with CFDataGetTypeID() separates data from
    // strings and dictionaries.
    return cf->kind == CFType_standin::Kind::Data ? DataTypeID : 1;
}

CFTypeID CFDataGetTypeID() { return DataTypeID; }

CFIndex CFDataGetLength(CFDataRef data) { return CFIndex(data->bytes.size()); }

const uint8_t* CFDataGetBytePtr(CFDataRef data) { return data->bytes.data(); }

void CFRelease(CFTypeRef object) {
    const auto* cf = static_cast<const CFType_standin*>(object);
    // Strings come from the interned table and were never counted, so they are neither deleted nor
    // subtracted.
    if (cf->kind == CFType_standin::Kind::String) {
        return;
    }
    std::lock_guard lock(registryMutex);
    openCFObjects--;
    delete cf;
}
