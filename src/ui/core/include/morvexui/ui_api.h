#pragma once
// The UI as mod code reaches it: the exports mods import by name (contexts,
// widgets, style setters, element values, navigation, callbacks), and the
// delivery of the callbacks mods register on their elements. The exports run
// on game threads with the translated-function signature; a mod that misuses
// them ends the process with a "Fatal error in mod - " message.
#include "morvex_abi/context.h"

#include <cstdint>

namespace morvexui {

// Registers the 98 UI exports with the runtime's extended base export table in
// their fixed order, then the five image exports. Once, before any mod loads.
// The mod loader's shim tells each call which mod makes it: a mod reaches only
// the contexts it created (with their roots), and any other context, named or
// open on the calling thread, ends the process with "Fatal error in mod -
// attempted to reach a UI context the mod did not create".
void register_ui_exports();

// The deepest a mod's elements nest: a new element lies at most this many levels
// below its context's root (or below the unattached element its tree hangs
// from), and an export asked to build deeper ends the process naming itself.
// The toolkit's passes over a tree (style, layout, drawing, hit testing, focus
// search) recurse once per level; the costliest level, an inline block's layout,
// takes about 1.6 KB of stack in an optimised build and 17 KB under the address
// sanitizer, so a frame over a tree this deep stays near 1 MiB in every build,
// inside the smallest stack a thread of ours gets (2 MiB, glibc's default when
// the stack size is unlimited; 8 MiB otherwise).
inline constexpr int max_mod_element_depth = 64;

// The runtime's game-frame point (the game thread, once per frame): delivers
// the callbacks queued so far using only guest stack below the stack pointer
// (nothing at or above it is written), and hands the registers back as it
// found them.
void run_ui_callbacks_at_frame(uint8_t* rdram, morvex_context* ctx);

} // namespace morvexui

extern "C" {
// Delivers the queued mod UI callbacks on the calling game thread: each entry
// queued when it begins (later ones wait for the next call) becomes a 16-byte
// record at the guest stack pointer S and a call of the mod's function with
// a0 = element, a1 = S, a2 = userdata, with the element's context open and the
// stack pointer 16 bytes lower. Entries without a record are dropped.
void morvex_run_ui_callbacks(uint8_t* rdram, morvex_context* ctx);
}
