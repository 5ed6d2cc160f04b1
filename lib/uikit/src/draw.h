#pragma once
// Drawing: backgrounds, borders, content and scrollbars of a laid-out document.
namespace uikit {

class Context;
class Document;
class RenderInterface;

void draw_document(Context& context, RenderInterface& render, Document& document);

} // namespace uikit
