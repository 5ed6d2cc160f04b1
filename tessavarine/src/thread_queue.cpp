// Priority-ordered thread queues linked through the OSThread_t records.

#include "guest_words.h"
#include "tessavarine/threads.h"

namespace tessavarine {
namespace {

// Head of the run queue. Only the running game thread touches it; hand-overs
// through the run semaphores order those accesses.
uint32_t running_queue_impl = 0;

// The head word of a queue: a host word for the run queue, a word in RDRAM for
// a message queue's waiting list.
uint32_t* head_word(uint8_t* rdram, uint32_t queue) {
    if (queue == ultra::run_queue) {
        return &running_queue_impl;
    }
    return reinterpret_cast<uint32_t*>(guest_pointer(rdram, queue));
}

// Host address of the link word of a thread (the link is the record's first word).
uint32_t* link_word(uint8_t* rdram, uint32_t thread) {
    return reinterpret_cast<uint32_t*>(guest_pointer(rdram, thread + ultra::thread_next));
}

int32_t priority_of(uint8_t* rdram, uint32_t thread) { return read_s32(rdram, thread + ultra::thread_priority); }

} // namespace

void thread_queue_insert(uint8_t* rdram, uint32_t queue, uint32_t thread) {
    const int32_t priority = priority_of(rdram, thread);
    uint32_t* link = head_word(rdram, queue);
    while (*link != 0 && priority_of(rdram, *link) > priority) {
        link = link_word(rdram, *link);
    }
    write_u32(rdram, thread + ultra::thread_next, *link);
    *link = thread;
    write_u32(rdram, thread + ultra::thread_queue, queue);
}

uint32_t thread_queue_pop(uint8_t* rdram, uint32_t queue) {
    uint32_t* head = head_word(rdram, queue);
    const uint32_t thread = *head;
    *head = read_u32(rdram, thread + ultra::thread_next);
    write_u32(rdram, thread + ultra::thread_queue, 0);
    return thread;
}

bool thread_queue_remove(uint8_t* rdram, uint32_t queue, uint32_t thread) {
    if (queue == 0) {
        return false;
    }
    uint32_t* link = head_word(rdram, queue);
    while (*link != 0) {
        if (*link == thread) {
            *link = read_u32(rdram, thread + ultra::thread_next);
            return true;
        }
        link = link_word(rdram, *link);
    }
    return false;
}

bool thread_queue_empty(uint8_t* rdram, uint32_t queue) { return *head_word(rdram, queue) == 0; }

uint32_t thread_queue_peek(uint8_t* rdram, uint32_t queue) { return *head_word(rdram, queue); }

} // namespace tessavarine
