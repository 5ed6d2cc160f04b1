/*
 * Turns RML text into an element tree using pugixml. prepare rewrites &nbsp; into a numeric
 * reference pugixml accepts, and load parses the result while keeping whitespace-only text. build
 * then walks the parsed nodes recursively, appending text nodes and factory-made elements under a
 * parent. parse_rml_document also reads the head: it sets the title and merges linked and inline
 * style sheets onto any sheet the document already has. It then copies body attributes onto the
 * document and builds the body's children. parse_rml_fragment wraps the text in a made-up root so
 * that several top-level nodes parse as one tree.
 */
#include "rml_parser.h"

#include "uikit/document.h"
#include "uikit/element_text.h"
#include "uikit/factory.h"
#include "uikit/log.h"

#include <pugixml.hpp>

#include <filesystem>

namespace uikit {
namespace {

// Nesting deeper than this is cut off with a warning instead of exhausting the stack.
constexpr int max_depth = 200;

std::string prepare(std::string_view rml) {
    // The one HTML entity our documents use beyond XML's own five.
    std::string out;
    out.reserve(rml.size());
    // compare clamps its length at the end of the input, so a trailing "&nb" compares unequal and
    // is copied as is. After a match, i skips the other five characters, so "a&nbsp;b" becomes
    // "a&#160;b".
    for (size_t i = 0; i < rml.size(); ++i) {
        if (rml.compare(i, 6, "&nbsp;") == 0) {
            out += "&#160;";
            i += 5;
        } else {
            out.push_back(rml[i]);
        }
    }
    return out;
}

bool load(pugi::xml_document& xml, const std::string& text, const std::string& source) {
    // parse_ws_pcdata keeps whitespace-only text nodes, so the space in "<b>x</b> <i>y</i>"
    // survives as a text child between the two elements.
    const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata;
    pugi::xml_parse_result result = xml.load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
    if (!result) {
        log_warning(source + ": offset " + std::to_string(result.offset) + ": " + result.description() +
                    " (keeping what was read before it)");
        return false;
    }
    return true;
}

void build(const pugi::xml_node& node, Element& parent, int depth, const std::string& source) {
    // Depth starts at 0 for the body. At depth 201 the node itself was already appended by its
    // parent's call, so only its children are lost. The warning is logged once for each branch
    // that reaches the limit.
    if (depth > max_depth) {
        log_warning(source + ": elements nested deeper than " + std::to_string(max_depth) + " are dropped");
        return;
    }
    for (pugi::xml_node child : node.children()) {
        switch (child.type()) {
        case pugi::node_pcdata:
        // CDATA content becomes ordinary text. Comments, processing instructions and other node
        // types fall to default and are dropped.
        case pugi::node_cdata: parent.append_child(std::make_unique<ElementText>(child.value())); break;
        case pugi::node_element: {
            Attributes attributes;
            for (pugi::xml_attribute a : child.attributes()) attributes[a.name()] = a.value();
            // The factory sees the attributes before the element is attached. A null result drops
            // the element together with its whole subtree, with only a warning.
            std::unique_ptr<Element> element = instance_element(&parent, child.name(), attributes);
            if (!element) {
                log_warning(source + ": no element made for <" + std::string(child.name()) + ">");
                break;
            }
            Element* added = parent.append_child(std::move(element));
            // Attributes are applied again once the element sits under parent, so set_attribute
            // runs on the element as it is placed in the tree.
            for (const auto& [name, value] : attributes) added->set_attribute(name, value);
            // added points into the tree that parent owns, so the recursion fills the new element
            // in place.
            build(child, *added, depth + 1, source);
            break;
        }
        default: break;
        }
    }
}

} // namespace

void parse_rml_document(Document& document, std::string_view rml, const std::string& base_dir) {
    const std::string& source = document.source_url();
    pugi::xml_document xml;
    // The result is ignored. After a parse error the code below still uses whatever nodes pugixml
    // built.
    load(xml, prepare(rml), source);

    pugi::xml_node root = xml.child("rml");
    pugi::xml_node body;
    std::shared_ptr<StyleSheet> sheet;
    // Null sheets from failed loads or parses are skipped. Sheets combine in head order, so each
    // later sheet's rules get higher order numbers than earlier ones.
    auto add_sheet = [&](const std::shared_ptr<StyleSheet>& more) {
        if (!more) return;
        sheet = sheet ? sheet->combine(*more) : more;
    };
    if (root) {
        pugi::xml_node head = root.child("head");
        // Without a <head>, head is a null node whose children() is empty, so this loop does
        // nothing.
        for (pugi::xml_node h : head.children()) {
            const std::string name = h.name();
            if (name == "title") {
                // If there are several <title> elements, the last one wins.
                document.set_title(h.text().get());
            } else if (name == "link") {
                const std::string type = h.attribute("type").value();
                const std::string href = h.attribute("href").value();
                // Links whose type is missing or is neither of these two are skipped without a
                // warning.
                if (type != "text/rcss" && type != "text/css") continue;
                if (href.empty()) {
                    log_warning(source + ": style-sheet link without href");
                    continue;
                }
                std::filesystem::path path(href);
                // With base_dir "ui/menus", href "css/a.rcss" becomes "ui/menus/css/a.rcss" and
                // "../x.rcss" normalizes to "ui/x.rcss". Absolute paths are kept as given, and an
                // empty base_dir leaves relative paths as they are.
                if (path.is_relative() && !base_dir.empty()) path = std::filesystem::path(base_dir) / path;
                add_sheet(StyleSheet::load_file(path.lexically_normal().string()));
            } else if (name == "style") {
                // child_value returns the text of the first text child of <style>.
                add_sheet(StyleSheet::parse(h.child_value(), source));
            }
        }
        body = root.child("body");
        if (!body) log_warning(source + ": document has no <body>");
    } else {
        // A bare <body> root is accepted without a warning.
        body = xml.child("body");
        if (!body) {
            if (xml.first_child()) log_warning(source + ": document has no <rml> root");
            // With neither root, the whole document node acts as the body, so its top-level nodes
            // are built directly. An empty input produces no warning.
            body = xml;
        }
    }
    if (sheet) {
        // The document's existing sheet comes first, and the new rules are appended after it.
        if (document.style_sheet()) sheet = document.style_sheet()->combine(*sheet);
        document.set_style_sheet(sheet);
    }
    // The type check skips the document-node fallback, which has no attributes to copy.
    if (body && body.type() == pugi::node_element) {
        for (pugi::xml_attribute a : body.attributes()) document.set_attribute(a.name(), a.value());
    }
    if (body) build(body, document, 0, source);
}

void parse_rml_fragment(Element& parent, std::string_view rml) {
    pugi::xml_document xml;
    // The wrapper gives a fragment with several top-level nodes or bare text one root element to
    // parse.
    const std::string text = "<rml-fragment>" + prepare(rml) + "</rml-fragment>";
    load(xml, text, "inner RML of <" + parent.tag() + ">");
    build(xml.child("rml-fragment"), parent, 0, "inner RML");
}

std::string escape_rml_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        // Double quotes are escaped too, so the result can also go inside a double-quoted
        // attribute value. Bytes of 0x80 and above pass through unchanged.
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

} // namespace uikit
