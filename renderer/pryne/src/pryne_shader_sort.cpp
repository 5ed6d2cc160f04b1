/*
 * Orders the shader's instructions so each one comes after every instruction with an edge into it,
 * with edges read from the linked list nodes hung off each instruction's firstListNode. In and out
 * degrees are recounted into inDegrees and outDegrees. A stack-based topological pass fails when
 * some instruction is never freed. Otherwise each instruction gets a longest-path level, and
 * sorting the level records rewrites sortedOrder.
 */
#include "pryne_report.h"

#include <pryne/pryne.h>

#include <algorithm>

namespace pryne {

bool Shader::sort() {
    parsed = false;
    const size_t count = instructions.size();
    inDegrees.assign(count, 0);
    outDegrees.assign(count, 0);
    for (uint32_t source = 0; source < count; ++source) {
        for (uint32_t node = instructions[source].firstListNode; node != none; node = listNodes[node].nextNode) {
            ++outDegrees[source];
            // A duplicate edge counts twice here and is walked twice below, so the counts still
            // reach zero.
            ++inDegrees[listNodes[node].instructionIndex];
        }
    }

    // Topological order: an instruction is ready once every edge into it has
    // been walked.
    std::vector<uint32_t> remaining(inDegrees);
    std::vector<uint32_t> stack;
    stack.reserve(count);
    for (uint32_t index = 0; index < count; ++index) {
        if (remaining[index] == 0) {
            stack.push_back(index);
        }
    }
    sortedOrder.clear();
    sortedOrder.reserve(count);
    while (!stack.empty()) {
        const uint32_t source = stack.back();
        stack.pop_back();
        sortedOrder.push_back(source);
        for (uint32_t node = instructions[source].firstListNode; node != none; node = listNodes[node].nextNode) {
            const uint32_t target = listNodes[node].instructionIndex;
            if (--remaining[target] == 0) {
                stack.push_back(target);
            }
        }
    }
    // An instruction on a cycle never drops to zero remaining edges and is never pushed; A->B->A
    // leaves both out.
    if (sortedOrder.size() < count) {
        return fail("Sorting shader failed, possibly due to a cyclic dependency in the instruction graph (possibly "
                    "from loop operations).\n");
    }

    // Level = longest path into the instruction; ordering by level, then by
    // file position, gives one stable order that respects every edge.
    std::vector<InstructionSort> records(count);
    for (uint32_t index = 0; index < count; ++index) {
        records[index].instructionIndex = index;
    }
    // Sources are visited in topological order, so each level is final before it spreads; edges
    // A->B, B->C and A->C give C level 2.
    for (const uint32_t source : sortedOrder) {
        for (uint32_t node = instructions[source].firstListNode; node != none; node = listNodes[node].nextNode) {
            uint32_t& level = records[listNodes[node].instructionIndex].level;
            level = std::max(level, records[source].level + 1);
        }
    }
    std::sort(records.begin(), records.end());
    for (uint32_t position = 0; position < count; ++position) {
        sortedOrder[position] = records[position].instructionIndex;
    }
    return true;
}

} // namespace pryne
