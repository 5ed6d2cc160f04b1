#pragma once
// Steps every object creator shares: a new object from the pool, its
// initialisation, asset names built in a frame buffer large enough for them,
// and asset-table look-ups.

#include <cstdint>

#include "game_common/call.h"

namespace quellmar::kernel {

// obj_allocate then obj_init with the default angles and no parent; 0 (and
// nothing initialised) when the object pool is exhausted.
uint32_t new_object(uint8_t* rdram, morvex_context* ctx, int16_t priority, uint32_t position, uint32_t task);

// Marks an object that could not be given what its kind needs for removal by
// the next object pass, without calling its update callback first.
void abandon_object(uint8_t* rdram, uint32_t object);

// The address of the asset-table entry of `name` under `tag`, or 0 when no
// loaded asset has that name.
uint32_t find_asset_entry(uint8_t* rdram, morvex_context* ctx, uint32_t name, uint32_t tag);

// A guest frame holding `name` followed by `suffix` (0 for none), built with
// the game's str_copy and str_concat. The game's buffers have fixed sizes
// (`least` bytes) and no bound; this one is never smaller than the name needs.
class NameBuffer {
public:
    NameBuffer(uint8_t* rdram, morvex_context* ctx, uint32_t name, uint32_t suffix, uint32_t least);
    uint32_t address() const { return frame_.local(outgoing_area); }

private:
    static constexpr uint32_t outgoing_area = 0x20;
    GuestFrame frame_;
};

} // namespace quellmar::kernel
