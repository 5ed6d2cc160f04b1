#pragma once
// Collapsing headers do not open for ImGui's log by themselves: this opens
// every header of the debugger in the GUI's state, by the identifiers the
// debugger gives them. Call inside the window the debugger draws into, before
// it does, in the same frame.

namespace Vesk {
class WorkloadSlot;
}

namespace Vesk::test {

void openDebuggerHeaders(const WorkloadSlot& workload);

} // namespace Vesk::test
