#include <thread>

#include "standin_fixture.h"

namespace metal_standin::test {
namespace {

using FoundationStandin = StandinTest;

TEST_F(FoundationStandin, PoolsReleaseWhatWasAutoreleasedIntoThem) {
    // The retain is on top of the autorelease into the fixture's pool, so the string outlives the
    // inner pool and is already counted in before.
    NS::String* kept = NS::String::string("kept", NS::UTF8StringEncoding)->retain();
    const int64_t before = liveObjects();
    {
        NS::AutoreleasePool* inner = NS::AutoreleasePool::alloc()->init();
        NS::String::string("inner", NS::UTF8StringEncoding);
        NS::Data::make("abc", 3);
        // The three are the inner pool itself, the string and the data; the last two were
        // autoreleased into the innermost pool.
        EXPECT_EQ(liveObjects(), before + 3);
        // Releasing the pool frees what it holds and then the pool, bringing the count back to
        // before.
        inner->release();
    }
    EXPECT_EQ(liveObjects(), before);
    EXPECT_STREQ(kept->utf8String(), "kept");
    // Ours and the fixture's pool's.
    EXPECT_EQ(kept->retainCount(), 2u);
    kept->release();

    // A thread without a pool leaks what it autoreleases; the stand-in says so.
    NS::String* leaked = nullptr;
    // With no pool on this thread the autorelease is reported, and the string keeps its one
    // reference from alloc.
    std::thread([&leaked]() { leaked = NS::String::alloc()->init("x", NS::UTF8StringEncoding)->autorelease(); }).join();
    const std::vector<std::string> reported = takeMisuses();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported[0].find("no autorelease pool"), std::string::npos);
    // Dropping that reference brings the live count back to the baseline that TearDown checks.
    leaked->release();
}

TEST_F(FoundationStandin, ArraysStringsErrorsAndSelectors) {
    NS::String* a = text("a");
    NS::String* b = text("b");
    const NS::Object* items[] = {a, b};
    NS::Array* array = NS::Array::array(items, 2);
    ASSERT_EQ(array->count(), 2u);
    EXPECT_EQ(array->object<NS::String>(1), b);
    // One reference from the fixture's pool and one held by the array.
    EXPECT_EQ(a->retainCount(), 2u);
    EXPECT_TRUE(text("a")->isEqualToString(a));
    EXPECT_FALSE(b->isEqualToString(a));
    EXPECT_STREQ(NS::Error::make("broken")->localizedDescription()->utf8String(), "broken");
    // Registering a name twice gives the same selector.
    EXPECT_EQ(sel_registerName("supportsFamily:"), sel_registerName("supportsFamily:"));
    EXPECT_NE(sel_registerName("supportsFamily:"), sel_registerName("location"));
}

TEST_F(FoundationStandin, OperatingSystemVersionFollowsTheSystem) {
    SystemProfile profile;
    profile.osMajorVersion = 12;
    setSystem(profile);
    EXPECT_EQ(NS::ProcessInfo::processInfo()->operatingSystemVersion().majorVersion, 12);
    setSystem(SystemProfile());
    EXPECT_EQ(NS::ProcessInfo::processInfo()->operatingSystemVersion().majorVersion, 15);
}

TEST_F(FoundationStandin, DispatchSemaphoresCountSignals) {
    dispatch_semaphore_t semaphore = dispatch_semaphore_create(0);
    dispatch_semaphore_signal(semaphore);
    dispatch_semaphore_signal(semaphore);
    EXPECT_EQ(dispatch_semaphore_wait(semaphore, DISPATCH_TIME_FOREVER), 0);
    EXPECT_EQ(dispatch_semaphore_wait(semaphore, DISPATCH_TIME_FOREVER), 0);
    // This wait blocks until the next signal; join would hang if that signal did not wake it.
    std::thread waiter([semaphore]() { dispatch_semaphore_wait(semaphore, DISPATCH_TIME_FOREVER); });
    dispatch_semaphore_signal(semaphore);
    waiter.join();
    dispatch_release(semaphore);

    // Static so the destructor lambda, which captures nothing, can still count its calls.
    static int destroyed = 0;
    const char bytes[] = "blob";
    dispatch_data_t data = dispatch_data_create(bytes, 4, nullptr, [] { destroyed++; });
    size_t size = 0;
    EXPECT_EQ(dispatch_data_standin_bytes(data, &size), bytes);
    EXPECT_EQ(size, 4u);
    dispatch_release(data);
    EXPECT_EQ(destroyed, 1);
}

// The registry holds a GPU's service entry under parents; "vendor-id" sits at
// a configured level and is found from below only by a recursive search of
// parents.
TEST_F(FoundationStandin, RegistryFindsTheVendorIdAboveTheService) {
    SystemProfile profile;
    profile.gpus[0].vendorIdBytes = {0x02, 0x10, 0x00, 0x00};
    profile.gpus[0].vendorIdDepth = 2;
    setSystem(profile);
    CFStringRef key = CFSTR("vendor-id");
    EXPECT_EQ(key, CFSTR("vendor-id"));

    // An unknown registry ID matches no service and gives 0.
    EXPECT_EQ(IOServiceGetMatchingService(kIOMainPortDefault, IORegistryEntryIDMatching(12345)), 0u);
    io_service_t service =
        IOServiceGetMatchingService(kIOMainPortDefault, IORegistryEntryIDMatching(profile.gpus[0].registryID));
    ASSERT_NE(service, 0u);
    io_registry_entry_t parent = 0;
    ASSERT_EQ(IORegistryEntryGetParentEntry(service, kIOServicePlane, &parent), kIOReturnSuccess);
    // With no iterate options the search does not climb past the parent, so the key is not found.
    EXPECT_EQ(IORegistryEntrySearchCFProperty(parent, kIOServicePlane, key, kCFAllocatorDefault, 0), nullptr);
    CFTypeRef found = IORegistryEntrySearchCFProperty(parent, kIOServicePlane, key, kCFAllocatorDefault,
                                                      kIORegistryIterateRecursively | kIORegistryIterateParents);
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(CFGetTypeID(found), CFDataGetTypeID());
    ASSERT_EQ(CFDataGetLength(static_cast<CFDataRef>(found)), 4);
    // Byte 1 is the 0x10 set in vendorIdBytes.
    EXPECT_EQ(CFDataGetBytePtr(static_cast<CFDataRef>(found))[1], 0x10);
    EXPECT_GT(openRegistryObjects(), 0);
    CFRelease(found);
    IOObjectRelease(parent);
    IOObjectRelease(service);
    // Once the data and both entries are released, no registry object stays open.
    EXPECT_EQ(openRegistryObjects(), 0);
    setSystem(SystemProfile());
}

} // namespace
} // namespace metal_standin::test
