/*
 * Runs a callable on a new POSIX thread with a requested stack size and blocks until it finishes,
 * aborting with a message on stderr if a checked pthread call fails. The callable is passed by
 * address, which stays valid because the caller waits in pthread_join.
 */
#include "thread_stack.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>

namespace uikit::test {

namespace {

void* run_work(void* work) {
    (*static_cast<const std::function<void()>*>(work))();
    return nullptr;
}

void require(int status, const char* call) {
    if (status == 0) return;
    std::fprintf(stderr, "run_on_stack: %s failed with %d\n", call, status);
    std::abort();
}

} // namespace

void run_on_stack(size_t bytes, const std::function<void()>& work) {
    pthread_attr_t attributes;
    require(pthread_attr_init(&attributes), "pthread_attr_init");
    require(pthread_attr_setstacksize(&attributes, bytes), "pthread_attr_setstacksize");
    pthread_t thread;
    require(pthread_create(&thread, &attributes, run_work, const_cast<std::function<void()>*>(&work)),
            "pthread_create");
    pthread_attr_destroy(&attributes);
    require(pthread_join(thread, nullptr), "pthread_join");
}

} // namespace uikit::test
