#pragma once
// RML text to elements (pugixml underneath). Malformed input is reported as warnings;
// whatever was read before the fault is kept.
#include <string>
#include <string_view>

namespace uikit {

class Document;
class Element;

// Fills a document from a whole RML file's text: head (title, style-sheet links,
// inline <style>) and body. base_dir resolves relative links.
void parse_rml_document(Document& document, std::string_view rml, const std::string& base_dir);

// Appends the elements of an inner-RML fragment to parent.
void parse_rml_fragment(Element& parent, std::string_view rml);

// Escapes text so it reads back unchanged as RML.
std::string escape_rml_text(std::string_view text);

} // namespace uikit
