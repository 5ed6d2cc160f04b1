#pragma once
// The toolkit documents of UI contexts live in the one toolkit context "main"
// that the UI state owns; contexts reach it through these (each takes the
// UI-state lock).
#include <filesystem>

namespace uikit {
class Document;
}

namespace morvexui {

// Loads an RML document into the "main" toolkit context; null when there is no
// UI state or the file cannot be read.
uikit::Document* load_document(const std::filesystem::path& path);
// An empty document whose root tag is "body"; null when there is no UI state.
uikit::Document* create_empty_document();

} // namespace morvexui
