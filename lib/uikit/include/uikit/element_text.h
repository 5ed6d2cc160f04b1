#pragma once
// A run of text inside an element. Its style is its parent's; layout splits it into
// line fragments.
#include "uikit/element.h"
#include "uikit/font_engine.h"

namespace uikit {

class ElementText : public Element {
public:
    explicit ElementText(std::string text);

    const std::string& text() const { return text_; }
    void set_text(std::string text);
    bool is_text() const override { return true; }

    // One piece of the text on one line; position is the left end of its baseline,
    // relative to this element's border box.
    struct Fragment {
        std::string text;
        Vector2f position;
        float width = 0.0f;
        std::vector<ShapedGlyph> glyphs; // shaped once by layout, drawn as is
    };
    std::vector<Fragment>& fragments() { return fragments_; }
    const std::vector<Fragment>& fragments() const { return fragments_; }

    void render_content(DrawContext& draw) override;

protected:
    void get_rml(std::string& out) const override;

private:
    std::string text_;
    std::vector<Fragment> fragments_;
};

// An image; its source is the "src" attribute, loaded through the render interface.
class ElementImage : public Element {
public:
    explicit ElementImage(std::string tag);
    bool get_intrinsic_dimensions(Vector2f& dimensions) override;
    void render_content(DrawContext& draw) override;

protected:
    void on_attribute_change(const std::string& name) override;
};

} // namespace uikit
