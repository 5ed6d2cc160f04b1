#pragma once
// What a test's child process sees of the renderer it runs on: the program's
// renderer context, made with the test's own microcode database and wrapped so
// that the test learns how far the renderer has come, and the VI ticks.

#include <chrono>
#include <cstdint>
#include <span>

#include "morvex/start.h"
#include "pellnor/vesk_context.h"

namespace pellnor::test {

// The microcode the probed context recognises; the tables must outlive the
// process's runtime (set before it starts).
struct ProbedMicrocode {
    std::span<const Vesk::GBISegment> text;
    std::span<const Vesk::GBISegment> data;
};

// The CPU time the calling thread has spent, in nanoseconds.
uint64_t thread_cpu_nanoseconds();

// Called on the Gfx Thread after each graphics task with the CPU time the
// thread spent on it, in nanoseconds.
using TaskObserver = void (*)(const OSTask* task, uint64_t cpu_nanoseconds);

// Puts the probed context factory and the counting VI callback (which then
// plays the harness's step) into the program's callbacks. The observer, when
// given, sees every graphics task.
void probe_renderer(morvex::Configuration& config, const ProbedMicrocode& microcode,
                    TaskObserver observer = nullptr);

// Null until the Gfx Thread has made the context.
renderer::VeskContext* probed_context();
uint64_t vi_ticks();

// Blocks until a screen update has shown `framebuffer` (an N64 address) and
// every workload and present the front end had handed on by then is drawn and
// presented; false when no screen update showed it within `limit`.
bool wait_until_shown(uint32_t framebuffer, std::chrono::milliseconds limit);

} // namespace pellnor::test
