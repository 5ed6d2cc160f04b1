#pragma once
// Layout entry point: computes every box of a document for a viewport.
#include "uikit/types.h"

namespace uikit {

class Document;

// With reuse off, every box is laid out afresh whenever it is asked for (time grows
// exponentially with nested flex items): the reference the reuse is checked against.
void layout_document(Document& document, Vector2f viewport, bool reuse = true);

} // namespace uikit
