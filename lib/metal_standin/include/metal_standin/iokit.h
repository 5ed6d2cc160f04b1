#pragma once

#include <cstdint>

// The IOKit registry and CoreFoundation subset the Metal backend calls to read
// a GPU's PCI vendor id. The stand-in's registry holds, for every GPU of the
// configured system, a service entry under a chain of parent entries, one of
// which may carry the "vendor-id" property (see metal_standin::GpuProfile).

using io_object_t = uint32_t;
using io_registry_entry_t = io_object_t;
using io_service_t = io_object_t;
using mach_port_t = uint32_t;
using kern_return_t = int;
using IOOptionBits = uint32_t;

struct CFType_standin;
using CFTypeRef = const void*;
using CFDictionaryRef = const CFType_standin*;
using CFMutableDictionaryRef = CFType_standin*;
using CFStringRef = const CFType_standin*;
using CFDataRef = const CFType_standin*;
using CFAllocatorRef = const CFType_standin*;
using CFTypeID = unsigned long;
using CFIndex = long;

constexpr mach_port_t kIOMainPortDefault = 0;
constexpr kern_return_t kIOReturnSuccess = 0;
constexpr kern_return_t kIOReturnNotFound = -536870160;
constexpr IOOptionBits kIORegistryIterateRecursively = 0x1;
constexpr IOOptionBits kIORegistryIterateParents = 0x2;
inline constexpr const char* kIOServicePlane = "IOService";
inline constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;

// A string constant as CFSTR gives; interned, never released.
CFStringRef CFSTR_standin(const char* text);
#define CFSTR(text) CFSTR_standin(text)

CFMutableDictionaryRef IORegistryEntryIDMatching(uint64_t entryID);
// Consumes the matching dictionary; 0 when nothing matches.
io_service_t IOServiceGetMatchingService(mach_port_t mainPort, CFDictionaryRef matching);
kern_return_t IORegistryEntryGetParentEntry(io_registry_entry_t entry, const char* plane, io_registry_entry_t* parent);
CFTypeRef IORegistryEntrySearchCFProperty(io_registry_entry_t entry, const char* plane, CFStringRef key,
                                          CFAllocatorRef allocator, IOOptionBits options);
kern_return_t IOObjectRelease(io_object_t object);

CFTypeID CFGetTypeID(CFTypeRef object);
CFTypeID CFDataGetTypeID();
CFIndex CFDataGetLength(CFDataRef data);
const uint8_t* CFDataGetBytePtr(CFDataRef data);
void CFRelease(CFTypeRef object);
