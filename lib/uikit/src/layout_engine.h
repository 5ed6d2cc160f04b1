#pragma once
// Layout entry point: computes every box of a document for a viewport.
#include "uikit/types.h"

namespace uikit {

class Document;

void layout_document(Document& document, Vector2f viewport);

} // namespace uikit
