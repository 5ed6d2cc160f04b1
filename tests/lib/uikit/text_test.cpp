// Shaping, measurement, fallback faces and line breaking with the fixed test fonts.
#include "uikit/document.h"
#include "uikit/element_text.h"
#include "uikit/font_engine.h"
#include "uikit_fixture.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace uikit::test {
namespace {

// The fixture's helpers look up DejaVu Sans at a given size and weight and measure strings with
// zero letter spacing.
class Text : public UikitTest {
protected:
    FontInstance* font(float size = 20.0f, int weight = 400) {
        return font_engine().get_font("DejaVu Sans", FontStyle::Normal, weight, size);
    }
    float width(const std::string& s, float size = 20.0f) { return font_engine().string_width(font(size), s, 0.0f); }
};

TEST_F(Text, FacesMatchFamilyWeightAndStyle) {
    FontInstance* regular = font();
    FontInstance* bold = font(20.0f, 700);
    ASSERT_NE(regular, nullptr);
    ASSERT_NE(bold, nullptr);
    // Bold and regular must be separate instances, and bold must measure wider.
    EXPECT_NE(regular, bold);
    EXPECT_GT(width("Hello"), 0.0f);
    EXPECT_GT(font_engine().string_width(bold, "Hello", 0.0f), width("Hello"));
    // Unknown families use the first family loaded.
    EXPECT_EQ(font_engine().get_font("No Such Family", FontStyle::Normal, 400, 20.0f), regular);
    EXPECT_NE(font_engine().get_font("DejaVu Sans Mono", FontStyle::Normal, 400, 20.0f), regular);
    // Metrics scale with size.
    const FontMetrics& m20 = font_engine().metrics(regular);
    const FontMetrics& m40 = font_engine().metrics(font(40.0f));
    // Doubling the size should double the ascent to within a pixel; line spacing must exceed the
    // font size.
    EXPECT_NEAR(m40.ascent, 2.0f * m20.ascent, 1.0f);
    EXPECT_GT(m20.line_spacing, 20.0f);
}

TEST_F(Text, MeasurementIsStableAndKerned) {
    const float a = width("AVATAR WAVE");
    // The comparison is exact, so measuring the same string twice must be deterministic.
    EXPECT_EQ(a, width("AVATAR WAVE"));
    // DejaVu Sans kerns "AV": the pair is narrower than its letters apart.
    EXPECT_LT(width("AV"), width("A") + width("V"));
    // Letter spacing adds after every glyph.
    EXPECT_NEAR(font_engine().string_width(font(), "abcd", 2.5f), width("abcd") + 10.0f, 0.01f);
    // Twice the size, twice the width (within hinting).
    EXPECT_NEAR(width("Hello world", 40.0f), 2.0f * width("Hello world"), 2.0f);
}

TEST_F(Text, MissingGlyphsComeFromTheFallbackFace) {
    // Find a character the mono face has and the proportional face lacks.
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face sans, mono;
    ASSERT_EQ(FT_New_Face(library, test_font, 0, &sans), 0);
    ASSERT_EQ(FT_New_Face(library, test_font_mono, 0, &mono), 0);
    // A FreeType char index of 0 means the face lacks the glyph. The scan stops at the first code
    // point the mono face has and the sans face lacks. The library and faces are freed before the
    // engine under test is used.
    uint32_t missing = 0;
    for (uint32_t cp = 0x100; cp < 0x30000 && !missing; ++cp) {
        if (FT_Get_Char_Index(mono, cp) && !FT_Get_Char_Index(sans, cp)) missing = cp;
    }
    FT_Done_Face(sans);
    FT_Done_Face(mono);
    FT_Done_FreeType(library);
    if (!missing) GTEST_SKIP() << "no character found that only the mono face has";

    // Hand-made UTF-8: two bytes below 0x800, three below 0x10000, otherwise four. For example,
    // 0x2500 encodes as E2 94 80. The scan starts at 0x100, so the one-byte form is never needed.
    std::string utf8;
    if (missing < 0x800) {
        utf8 = {char(0xC0 | (missing >> 6)), char(0x80 | (missing & 0x3F))};
    } else if (missing < 0x10000) {
        utf8 = {char(0xE0 | (missing >> 12)), char(0x80 | ((missing >> 6) & 0x3F)), char(0x80 | (missing & 0x3F))};
    } else {
        utf8 = {char(0xF0 | (missing >> 18)), char(0x80 | ((missing >> 12) & 0x3F)),
                char(0x80 | ((missing >> 6) & 0x3F)), char(0x80 | (missing & 0x3F))};
    }
    // A separate engine with only the sans face loaded, so the missing glyph first shows as index
    // 0.
    FontEngine engine;
    ASSERT_TRUE(engine.load_face(test_font));
    FontInstance* primary = engine.get_font("DejaVu Sans", FontStyle::Normal, 400, 20.0f);
    ShapedText before = engine.shape(primary, "a" + utf8, 0.0f);
    ASSERT_EQ(before.glyphs.size(), 2u);
    EXPECT_EQ(before.glyphs[1].glyph_index, 0u) << "the primary face shows its missing-glyph box";
    // Once the mono face is loaded as a fallback, only the missing character should switch faces;
    // the letters around it stay on primary.
    ASSERT_TRUE(engine.load_face(test_font_mono, true));
    ShapedText after = engine.shape(primary, "a" + utf8 + "b", 0.0f);
    ASSERT_EQ(after.glyphs.size(), 3u);
    EXPECT_EQ(after.glyphs[0].font, primary);
    EXPECT_NE(after.glyphs[1].font, primary);
    EXPECT_NE(after.glyphs[1].glyph_index, 0u);
    EXPECT_EQ(after.glyphs[2].font, primary);
    // The fallback face is never chosen by family for ordinary text.
    EXPECT_EQ(engine.get_font("DejaVu Sans Mono", FontStyle::Normal, 400, 20.0f), primary);
}

TEST_F(Text, LinesBreakAtSpacesWithinTheWidth) {
    const float word = width("hello");
    const float space = width(" ");
    const float two_words = width("hello world");
    // The width allows "hello world" plus half a space, so no line can take another word. Runs of
    // spaces and the newline collapse to single breaking spaces, and three 30px lines give a
    // height of 90.
    const std::string sheet = "#p { font-family: \"DejaVu Sans\"; font-size: 20px; line-height: 30px; width: " +
                              std::to_string(two_words + space * 0.5f) + "px; }";
    Document* d = make_document(sheet);
    d->set_inner_rml(R"(<div id="p">hello world   hello
        world hello</div>)");
    update();
    Element* p = d->get_element_by_id("p");
    auto* text = static_cast<ElementText*>(p->child(0));
    ASSERT_TRUE(text->is_text());
    std::vector<std::string> lines;
    for (const auto& f : text->fragments()) lines.push_back(f.text);
    EXPECT_EQ(lines, (std::vector<std::string>{"hello world", "hello world", "hello"}));
    EXPECT_FLOAT_EQ(p->box().content.y, 90.0f);
    // Baselines sit one line height apart; fragment widths are the measured strings.
    ASSERT_EQ(text->fragments().size(), 3u);
    EXPECT_FLOAT_EQ(text->fragments()[1].position.y - text->fragments()[0].position.y, 30.0f);
    EXPECT_FLOAT_EQ(text->fragments()[0].width, two_words);
    EXPECT_FLOAT_EQ(text->fragments()[2].width, word);

    // Centred text and no wrapping.
    p->set_property("text-align", "center");
    update();
    // content.x is the content width, so centring puts the last line's left edge at half the
    // leftover space.
    EXPECT_NEAR(text->fragments()[2].position.x + text->get_absolute_left() - p->get_absolute_left(),
                (p->box().content.x - word) * 0.5f, 0.01f);
    p->set_property("white-space", "nowrap");
    update();
    // With wrapping off the whole text is one fragment, with whitespace still collapsed to single
    // spaces.
    EXPECT_EQ(text->fragments().size(), 1u);
    EXPECT_EQ(text->fragments()[0].text, "hello world hello world hello");
}

TEST_F(Text, InlineElementsAndBreaks) {
    Document* d = make_document("#p { font-family: \"DejaVu Sans\"; font-size: 20px; line-height: 24px; width: 500px; }"
                                "em { font-weight: bold; padding: 0 6px; } span { text-transform: uppercase; }");
    // p's children are: text "one ", em, text " ", span, br, then text "four&five". The br makes
    // two 24px lines, giving a height of 48.
    d->set_inner_rml(R"(<div id="p">one <em id="em">two</em> <span>three</span><br/>four&amp;five</div>)");
    update();
    Element* p = d->get_element_by_id("p");
    Element* em = d->get_element_by_id("em");
    EXPECT_FLOAT_EQ(p->box().content.y, 48.0f);
    auto* two = static_cast<ElementText*>(em->child(0));
    ASSERT_EQ(two->fragments().size(), 1u);
    // The inline box wraps its text plus padding.
    EXPECT_NEAR(em->box().size().x, two->fragments()[0].width + 12.0f, 0.01f);
    EXPECT_NEAR(em->get_absolute_left(), p->get_absolute_left() + width("one "), 0.5f);
    auto* three = static_cast<ElementText*>(p->child(3)->child(0));
    EXPECT_EQ(three->fragments()[0].text, "THREE");
    auto* last = static_cast<ElementText*>(p->child(p->child_count() - 1));
    EXPECT_EQ(last->fragments()[0].text, "four&five");
    EXPECT_NEAR(last->get_absolute_top(), p->get_absolute_top() + 24.0f, 0.01f);
}

// A long text is a text node and a break for every line, in order, one line box
// each; setting it again replaces every element the last one made.
TEST_F(Text, ALongTextIsANodeAndABreakPerLine) {
    Document* d = make_document("#p { font-family: \"DejaVu Sans\"; font-size: 10px; line-height: 12px; }");
    Element* p = d->append_child(d->create_element("div"));
    p->set_id("p");
    constexpr int lines = 3000;
    for (const char* word : {"first", "second"}) {
        std::string rml;
        // Each line is a text node and a br, so p ends with 6000 children. The second pass checks
        // that set_inner_rml replaces the first pass's children, and each top is 12 per line.
        for (int i = 0; i < lines; ++i) rml += word + std::to_string(i) + "<br/>";
        p->set_inner_rml(rml);
        update();
        ASSERT_EQ(p->child_count(), 2 * lines) << word;
        for (int i : {0, 1, lines / 2, lines - 1}) {
            auto* text = static_cast<ElementText*>(p->child(2 * i));
            ASSERT_TRUE(text->is_text()) << word << " " << i;
            EXPECT_EQ(text->text(), word + std::to_string(i));
            EXPECT_EQ(p->child(2 * i + 1)->tag(), "br");
            ASSERT_EQ(text->fragments().size(), 1u);
            EXPECT_NEAR(text->get_absolute_top(), 12.0f * float(i), 0.01f) << word << " " << i;
        }
        EXPECT_FLOAT_EQ(p->box().content.y, 12.0f * lines) << word;
    }
    Element* middle = p->child(lines);
    Element* next = p->child(lines + 1);
    // remove_child returns null for a node that is not a direct child. From the true parent it
    // hands back the same element and later siblings move down one.
    EXPECT_EQ(d->remove_child(middle), nullptr) << "not a child of the document";
    EXPECT_EQ(p->remove_child(middle).get(), middle);
    EXPECT_EQ(p->child(lines), next);
    EXPECT_EQ(p->child_count(), 2 * lines - 1);
}

} // namespace
} // namespace uikit::test
