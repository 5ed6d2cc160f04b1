#pragma once
// Shared set-up for the toolkit tests: the fixed test fonts (DejaVu from
// fonts-dejavu-core), a context, and a warning trap so a test fails on a warning it
// did not expect.
#include "uikit/context.h"
#include "uikit/log.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace uikit::test {

inline constexpr const char* test_font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* test_font_bold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
inline constexpr const char* test_font_mono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

void load_test_fonts();

class UikitTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads an RML document from text into the context and lays it out.
    Document* load(const std::string& rml, bool show = true);
    // A shown document with a body styled by sheet, for building trees in code.
    Document* make_document(const std::string& sheet = "");
    void update() { context->update(); }

    // Warnings recorded since SetUp; the test fails at TearDown unless it took them.
    std::vector<std::string> take_warnings();

    std::unique_ptr<Context> context;

private:
    std::shared_ptr<std::vector<std::string>> warnings_ = std::make_shared<std::vector<std::string>>();
};

// Box of an element in context pixels.
struct Rect {
    float x, y, w, h;
};
Rect border_rect(Element* e);

// Every element's border box and every text fragment under root, in document order:
// for comparing two layouts of the same document.
std::vector<float> geometry_of(Element& root);

} // namespace uikit::test
