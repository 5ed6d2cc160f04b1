#pragma once
// Messages the game may ask for when a given display list is submitted to the
// renderer, parsed or completed. The Gfx Thread notifies every graphics task.

#include <cstdint>

// kind: 0 submitted, 1 parsed, 2 completed.
void osExQueueDisplaylistEvent(uint8_t* rdram, uint32_t mq, uint32_t msg, uint32_t displaylist, uint32_t kind);

namespace tessavarine::extensions {

// Each posts (source SP) and forgets every queued event of its kind for the list.
void on_displaylist_submitted(uint32_t displaylist);
void on_displaylist_parsed(uint32_t displaylist);
void on_displaylist_completed(uint32_t displaylist);

} // namespace tessavarine::extensions
