#pragma once

#include <cstddef>
#include <cstdint>

// The libdispatch subset the Metal backend calls: counting semaphores and
// data objects over borrowed bytes. Objects are released with dispatch_release.

struct dispatch_object_standin;
struct dispatch_semaphore_standin;
struct dispatch_data_standin;
struct dispatch_queue_standin;

using dispatch_semaphore_t = dispatch_semaphore_standin*;
using dispatch_data_t = dispatch_data_standin*;
using dispatch_queue_t = dispatch_queue_standin*;
using dispatch_time_t = uint64_t;
// Run when the data object is destroyed; a function rather than a block here.
using dispatch_block_t = void (*)();

constexpr dispatch_time_t DISPATCH_TIME_FOREVER = ~0ull;

dispatch_semaphore_t dispatch_semaphore_create(long value);
// Returns non-zero when a waiter was woken.
long dispatch_semaphore_signal(dispatch_semaphore_t semaphore);
// Returns 0 once the count could be taken; the stand-in waits only forever.
long dispatch_semaphore_wait(dispatch_semaphore_t semaphore, dispatch_time_t timeout);

dispatch_data_t dispatch_data_create(const void* buffer, size_t size, dispatch_queue_t queue,
                                     dispatch_block_t destructor);
// The borrowed bytes of a data object (stand-in reading aid for libraries).
const void* dispatch_data_standin_bytes(dispatch_data_t data, size_t* size);

void dispatch_release(dispatch_semaphore_t object);
void dispatch_release(dispatch_data_t object);
