/*
 * Builds two tables at compile time from instruction_table.def, the same list the InstrId enum
 * comes from, so each row's index is its identifier. One table holds every identifier's info, and
 * the other holds 64 slots per group that map a key to its identifier. A static_assert stops the
 * build when two rows claim one slot.
 */
#include "instruction_info.h"

#include <array>

namespace mips::detail {
namespace {

constexpr std::array<InstrInfo, instr_id_count> infos = {{
#define MIPS_INSTR(id, mnemonic, table, key, format, properties)                                                       \
    {mnemonic, Table::table, key, Format::format, properties},
#include "mips_decoder/instruction_table.def"
#undef MIPS_INSTR
}};

constexpr size_t table_count = static_cast<size_t>(Table::count);

// Every group is selected by at most six bits.
using Lookup = std::array<std::array<InstrId, 64>, table_count>;

constexpr Lookup build_lookup() {
    Lookup lookup{};
    for (auto& group : lookup) {
        group.fill(InstrId::invalid);
    }
    for (size_t i = 0; i < infos.size(); i++) {
        const InstrInfo& entry = infos[i];
        if (entry.table != Table::Pseudo) {
            // Keys are masked to six bits; Pseudo rows get no slot and come only from alias
            // selection.
            lookup[static_cast<size_t>(entry.table)][entry.key & 63] = static_cast<InstrId>(i);
        }
    }
    return lookup;
}

constexpr Lookup lookups = build_lookup();

// Catches a table row that lands on a key another row already took.
constexpr bool keys_are_unique() {
    size_t placed = 0;
    for (const auto& group : lookups) {
        for (InstrId id : group) {
            placed += id != InstrId::invalid;
        }
    }
    size_t encoded = 0;
    for (const InstrInfo& entry : infos) {
        encoded += entry.table != Table::Pseudo;
    }
    // A collision overwrites a slot, so placed ends up below encoded.
    return placed == encoded;
}
static_assert(keys_are_unique(), "two instruction rows share one encoding");

} // namespace

const InstrInfo& info(InstrId id) {
    size_t index = static_cast<size_t>(id);
    // An out-of-range identifier falls back to row 0.
    return infos[index < infos.size() ? index : 0];
}

InstrId lookup(Table table, unsigned key) {
    // Keys of 64 or more give invalid.
    return key < 64 ? lookups[static_cast<size_t>(table)][key] : InstrId::invalid;
}

} // namespace mips::detail

namespace mips {

std::string_view instr_name(InstrId id) { return detail::info(id).name; }

} // namespace mips
