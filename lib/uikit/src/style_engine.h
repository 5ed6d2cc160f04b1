#pragma once
// The cascade: matches rules, layers inline properties over them, inherits and resolves.
#include "uikit/element.h"

namespace uikit {

class StyleSheet;

// Restyles element (and, when needed, its subtree). Returns true when any computed
// value changed, so the caller knows to lay out again.
bool update_style(Element& element, const StyleSheet* sheet, float dp_ratio, bool force);

} // namespace uikit
