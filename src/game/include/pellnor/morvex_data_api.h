#pragma once
// Host-side containers for mod code, addressed by 32-bit handles: maps from
// u32 keys to u32 values, maps from u32 keys to zero-filled blocks of guest
// memory, sets of u32, and slot maps of u32 values or of guest-memory blocks.
// A handle (and a slot-map key) is a slot index in bits 0-19 and the slot's
// version in bits 20-29; bits 30-31 are ignored. Mod code imports the 35
// functions by name from the game ("*"); an invalid handle, or an invalid key
// given to a slot map's get or set, ends the program with a message naming the
// function.
//
// Each kind has one table with its own mutex, each container its own mutex; a
// table's mutex is released before a container's is taken, and no guest block
// is allocated or freed while either is held. Containers outlive a destroy
// that races with an operation already past the table.

namespace morvexutil {

// Registers the 35 morvexutil_* functions; called once before mods load.
void register_data_api_exports();

} // namespace morvexutil
