// Data models bound to documents: variables, functions, events, custom definitions,
// transforms, the data-* views, {{ }} text, dirty tracking and malformed bindings.
#include "software_renderer.h"
#include "uikit/data_model.h"
#include "uikit/document.h"
#include "uikit/element_text.h"
#include "uikit_fixture.h"

namespace uikit::test {
namespace {

class DataBinding : public UikitTest {
protected:
    // Joins the text of every text node under e in document order, recursing into child elements,
    // so a paragraph mixing {{ }} output and nested elements compares as one string.
    std::string text_of(Element* e) {
        std::string out;
        for (int i = 0; i < e->child_count(); ++i) {
            if (e->child(i)->is_text())
                out += static_cast<ElementText*>(e->child(i))->text();
            else
                out += text_of(e->child(i));
        }
        return out;
    }
};

TEST_F(DataBinding, VariablesViewsAndEvents) {
    bool flag = true;
    int count = 3;
    uint64_t big = 5000000000ull;
    std::string title = "Hello";
    std::vector<std::string> names = {"one", "two", "three"};
    int doubled_source = 21;
    std::vector<std::string> events;
    DataModelConstructor c = context->create_data_model("test");
    ASSERT_TRUE(c);
    // Variables are bound by pointer: the document reads the caller's variables, and assignments
    // made from RML write into them.
    EXPECT_TRUE(c.bind("flag", &flag));
    EXPECT_TRUE(c.bind("count", &count));
    EXPECT_TRUE(c.bind("big", &big));
    EXPECT_TRUE(c.bind("title", &title));
    EXPECT_TRUE(c.bind("names", &names));
    // The getter derives 42 from the source of 21; the setter halves whatever is written back.
    EXPECT_TRUE(c.bind_func(
        "doubled", [&](Variant& v) { v = Variant(doubled_source * 2); },
        [&](const Variant& v) { doubled_source = int(v.to_int() / 2); }));
    EXPECT_TRUE(c.bind_event_callback("pressed", [&](DataModelHandle, Event& e, const std::vector<Variant>& args) {
        std::string entry = e.type();
        for (const Variant& a : args) entry += ":" + a.to_string();
        events.push_back(entry);
    }));
    // Upper-cases its first argument and appends the second when one is given, so title |
    // shout('!') turns Hello into HELLO!.
    EXPECT_TRUE(c.register_transform_func("shout", [](const std::vector<Variant>& a) {
        std::string s = a.empty() ? "" : a[0].to_string();
        for (char& ch : s) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        return Variant(s + (a.size() > 1 ? a[1].to_string() : ""));
    }));
    EXPECT_FALSE(c.bind("count", &count)) << "duplicate names are refused";
    // Drains the warnings collected so far, so later checks start from none.
    take_warnings();
    DataModelHandle handle = c.get_model_handle();

    Document* d = load(R"RML(<rml><head><style>body { display: block; } div, p { display: block; }</style></head>
      <body data-model="test">
        <p id="text">{{ title | shout('!') }} has {{count + 1}} items, big {{big}}, doubled {{doubled}}</p>
        <p id="cond" data-if="flag && count > 2">shown</p>
        <p id="cls" data-class-hot="count >= 3" data-attr-title="'n=' + count" data-style-width="count * 10 + 'px'"/>
        <div id="list"><p data-for="name, i : names" data-event-click="pressed(i, name)">{{i}}={{name}}</p></div>
        <p id="set" data-event-click="count = count + 10; title = 'Bye'">x</p>
        <p id="ternary">{{ flag ? 'yes' : 'no' }}</p>
        <input id="off" type="checkbox" data-attrif-disabled="!flag"/>
      </body></rml>)RML");
    Element* text = d->get_element_by_id("text");
    // HELLO! comes from the transform, 4 from count + 1, the 64-bit value is printed whole, and 42
    // is 21 * 2 from the bound function.
    EXPECT_EQ(text_of(text), "HELLO! has 4 items, big 5000000000, doubled 42");
    EXPECT_FALSE(d->get_element_by_id("cond")->computed().display == Display::None);
    Element* cls = d->get_element_by_id("cls");
    EXPECT_TRUE(cls->is_class_set("hot"));
    EXPECT_EQ(cls->get_attribute_or("title"), "n=3");
    // data-style-width evaluates 3 * 10 + 'px' to 30px, which shows in the content box.
    EXPECT_FLOAT_EQ(cls->box().content.x, 30.0f);
    Element* list = d->get_element_by_id("list");
    ASSERT_EQ(list->child_count(), 4); // the hidden template and three clones
    // i counts from 0 and child 0 is the template, so child n shows item n - 1.
    EXPECT_EQ(text_of(list->child(1)), "0=one");
    EXPECT_EQ(text_of(list->child(3)), "2=three");
    EXPECT_EQ(text_of(d->get_element_by_id("ternary")), "yes");
    EXPECT_FALSE(d->get_element_by_id("off")->has_attribute("disabled"));

    // Events reach their callbacks with arguments; assignments write and refresh.
    list->child(2)->dispatch_event("click");
    EXPECT_EQ(events, (std::vector<std::string>{"click:1:two"}));
    d->get_element_by_id("set")->dispatch_event("click");
    // The assignments take effect at once, but the text shows them only after update rereads the
    // changed variables: 13 + 1 = 14 items, and BYE! from the new title.
    update();
    EXPECT_EQ(count, 13);
    EXPECT_EQ(title, "Bye");
    EXPECT_EQ(text_of(text), "BYE! has 14 items, big 5000000000, doubled 42");

    // Code changes show after marking the variable dirty; the items already
    // there keep their elements.
    Element* second = list->child(2);
    flag = false;
    names[1] = "deux";
    names.push_back("four");
    handle.dirty_variable("flag");
    handle.dirty_variable("names");
    update();
    EXPECT_EQ(d->get_element_by_id("cond")->computed().display, Display::None);
    ASSERT_EQ(list->child_count(), 5);
    // The clone for index 1 is the same element as before, updated in place to the new item; only
    // the added item gets a new clone.
    EXPECT_EQ(list->child(2), second);
    EXPECT_EQ(text_of(second), "1=deux");
    EXPECT_EQ(text_of(list->child(4)), "3=four");
    names.resize(1);
    handle.dirty_variable("names");
    update();
    // Shrinking to one item removes the extra clones, leaving the template and the clone for one.
    ASSERT_EQ(list->child_count(), 2);
    EXPECT_EQ(text_of(list->child(1)), "0=one");
    // flag was marked false earlier, so the ternary now reads no, and !flag adds disabled.
    EXPECT_EQ(text_of(d->get_element_by_id("ternary")), "no");
    EXPECT_TRUE(d->get_element_by_id("off")->has_attribute("disabled"));
    context->unload_document(d);
}

// The binding grid of a controls page: inputs.array[i][j] and inputs.A[j] through
// custom definitions registered under a type name.
struct Grid {
    std::string cells[21][2];
};
// Reads the std::string that a row's child points at.
struct CellDefinition : VariableDefinition {
    bool get(void* ptr, Variant& out) override {
        out = Variant(*static_cast<std::string*>(ptr));
        return true;
    }
};
struct RowDefinition : VariableDefinition {
    CellDefinition* cell;
    explicit RowDefinition(CellDefinition* c) : cell(c) {}
    int size(void*) override { return 2; }
    // Gives the row's two strings by index; any other index returns an empty DataVariable.
    DataVariable child(void* ptr, const DataAddressEntry& e) override {
        if (e.index < 0 || e.index > 1) return {};
        return {cell, &static_cast<std::string*>(ptr)[e.index]};
    }
};
struct ArrayDefinition : VariableDefinition {
    RowDefinition* row;
    explicit ArrayDefinition(RowDefinition* r) : row(r) {}
    int size(void*) override { return 21; }
    // Rows 0..20 give their two-string arrays to RowDefinition. The test's index 99 falls outside,
    // gets an empty variable and prints nothing.
    DataVariable child(void* ptr, const DataAddressEntry& e) override {
        if (e.index < 0 || e.index >= 21) return {};
        return {row, static_cast<Grid*>(ptr)->cells[e.index]};
    }
};
// Root of the inputs binding: the name array leads to the row list, and A leads straight to row 0.
// The nested definitions point at sibling members, so this object must stay where it was built, as
// it does inside its unique_ptr.
struct GridDefinition : VariableDefinition {
    CellDefinition cell;
    RowDefinition row{&cell};
    ArrayDefinition array{&row};
    bool get(void*, Variant&) override { return true; }
    int size(void*) override { return 21; }
    DataVariable child(void* ptr, const DataAddressEntry& e) override {
        if (e.name == "array") return {&array, ptr};
        if (e.name == "A") return {&row, static_cast<Grid*>(ptr)->cells[0]};
        return {};
    }
};

TEST_F(DataBinding, CustomDefinitionsDriveNestedLists) {
    Grid grid;
    for (int i = 0; i < 21; ++i)
        for (int j = 0; j < 2; ++j) grid.cells[i][j] = std::to_string(i) + "/" + std::to_string(j);
    DataModelConstructor c = context->create_data_model("controls_model");
    ASSERT_TRUE(c.register_custom_type("InputContainer", std::make_unique<GridDefinition>()));
    ASSERT_TRUE(c.bind_custom("inputs", "InputContainer", &grid));
    Document* d =
        load(R"RML(<rml><head><style>body, div { display: block; }</style></head><body data-model="controls_model">
        <div id="grid"><div class="row" data-for="input, i : inputs.array"><span data-for="binding, j : input">[{{binding}}]</span></div></div>
        <p id="direct">{{inputs.array[20][1]}} {{inputs.A[1]}} {{inputs.array[99][0]}}</p></body></rml>)RML");
    Element* g = d->get_element_by_id("grid");
    // One hidden template plus 21 row clones. Each row holds its own inner template plus two
    // spans, so 21 * 2 = 42 spans.
    ASSERT_EQ(g->child_count(), 22);
    int spans = 0;
    for (int i = 1; i < g->child_count(); ++i) spans += g->child(i)->child_count() - 1;
    EXPECT_EQ(spans, 42);
    // Child 0 of each row is the hidden inner template.
    EXPECT_EQ(text_of(g->child(21)->child(1)) + text_of(g->child(21)->child(2)), "[20/0][20/1]");
    // array[20][1] and A[1] (row 0, column 1) resolve. array[99][0] falls outside the 21 rows and
    // prints nothing, which leaves the trailing space.
    EXPECT_EQ(text_of(d->get_element_by_id("direct")), "20/1 0/1 ");
    context->unload_document(d);
}

TEST_F(DataBinding, DirtyVariablesRefreshOnlyTheirViews) {
    int reads_a = 0, reads_b = 0;
    int a = 1, b = 2;
    DataModelConstructor c = context->create_data_model("m");
    c.bind_func("a", [&](Variant& v) {
        ++reads_a;
        v = Variant(a);
    });
    c.bind_func("b", [&](Variant& v) {
        ++reads_b;
        v = Variant(b);
    });
    Document* d = load(R"RML(<rml><body data-model="m"><p id="pa">{{a}}</p><p id="pb">{{b}}</p></body></rml>)RML");
    // Loading reads each bound function once to fill its view.
    EXPECT_EQ(reads_a, 1);
    EXPECT_EQ(reads_b, 1);
    update();
    EXPECT_EQ(reads_a + reads_b, 2) << "nothing dirty, nothing read";
    a = 7;
    c.get_model_handle().dirty_variable("a");
    EXPECT_TRUE(c.get_model_handle().is_variable_dirty("a"));
    update();
    EXPECT_EQ(reads_a, 2);
    EXPECT_EQ(reads_b, 1);
    EXPECT_EQ(static_cast<ElementText*>(d->get_element_by_id("pa")->child(0))->text(), "7");
    // dirty_all_variables marks every binding, so b's getter runs again even though b did not
    // change.
    c.get_model_handle().dirty_all_variables();
    update();
    EXPECT_EQ(reads_b, 2);
    context->unload_document(d);
}

TEST_F(DataBinding, ControllersWriteBack) {
    std::string name = "start";
    bool enabled = false;
    int choice = 1;
    DataModelConstructor c = context->create_data_model("form");
    c.bind("name", &name);
    c.bind("enabled", &enabled);
    c.bind("choice", &choice);
    Document* d = load(R"RML(<rml><body data-model="form">
        <input id="name" type="text" data-value="name"/>
        <input id="box" type="checkbox" data-checked="enabled"/>
        <input id="r0" type="radio" name="c" value="0" data-checked="choice"/>
        <input id="r1" type="radio" name="c" value="1" data-checked="choice"/>
        <p id="echo">{{name}} {{enabled}} {{choice}}</p></body></rml>)RML");
    Element* input = d->get_element_by_id("name");
    EXPECT_EQ(input->get_attribute_or("value"), "start");
    // choice = 1 checks only the radio whose value attribute is 1.
    EXPECT_FALSE(d->get_element_by_id("r0")->has_attribute("checked"));
    EXPECT_TRUE(d->get_element_by_id("r1")->has_attribute("checked"));
    input->set_attribute("value", "typed");
    // On change, each control's new state goes back to its variable: the text from its value, the
    // checkbox from its checked attribute, and the radio writes its own value, 0.
    input->dispatch_event("change", {{"value", "typed"}});
    d->get_element_by_id("box")->set_attribute("checked", "");
    d->get_element_by_id("box")->dispatch_event("change");
    d->get_element_by_id("r0")->set_attribute("checked", "");
    d->get_element_by_id("r0")->dispatch_event("change");
    update();
    EXPECT_EQ(name, "typed");
    EXPECT_TRUE(enabled);
    EXPECT_EQ(choice, 0);
    // A bound bool prints as true in text.
    EXPECT_EQ(static_cast<ElementText*>(d->get_element_by_id("echo")->child(0))->text(), "typed true 0");
    EXPECT_FALSE(d->get_element_by_id("r1")->has_attribute("checked"));
    context->unload_document(d);
}

TEST_F(DataBinding, DuplicateModelsAndMalformedBindingsWarn) {
    EXPECT_TRUE(context->create_data_model("same"));
    // A second model under the same name is refused with exactly one warning.
    EXPECT_FALSE(context->create_data_model("same"));
    EXPECT_EQ(take_warnings().size(), 1u);
    int v = 1;
    context->get_data_model("same").bind("v", &v);
    const char* bad[] = {"{{ v + }}",
                         "{{ (v }}",
                         "{{ 'open }}",
                         "{{ v | }}",
                         "{{ ((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((v }}",
                         "{{ missing.deep[3] }}",
                         "{{ v[v[v]] }}",
                         "{{ }}",
                         "{{ v ? }}"};
    for (const char* text : bad) {
        // Each document also carries a malformed data-if, event expression and data-for beside the
        // bad text. The loop only requires that loading, clicking, updating and unloading all get
        // through, and at least one warning must result.
        Document* d = load(std::string("<rml><body data-model=\"same\"><p data-if=\"v ==\" data-event-click=\"= 3; "
                                       "nothing(\" data-for=\":\">x</p><p>") +
                           text + "</p></body></rml>");
        d->child(0)->dispatch_event("click");
        update();
        context->unload_document(d);
    }
    EXPECT_FALSE(take_warnings().empty());
    // A document naming a model that does not exist gets one warning.
    Document* d = load(R"RML(<rml><body data-model="nonexistent"><p>{{v}}</p></body></rml>)RML");
    EXPECT_EQ(take_warnings().size(), 1u);
    context->unload_document(d);
}

TEST_F(DataBinding, ModelsMadeAfterTheDocumentStillBind) {
    Document* d = load(R"RML(<rml><body data-model="late"><p id="p">{{value}}</p></body></rml>)RML");
    int value = 9;
    DataModelConstructor c = context->create_data_model("late");
    c.bind("value", &value);
    // The model was created after the document loaded; by the next update its {{value}} view shows
    // 9.
    update();
    EXPECT_EQ(static_cast<ElementText*>(d->get_element_by_id("p")->child(0))->text(), "9");
    context->unload_document(d);
}

TEST_F(DataBinding, BoundDocumentThroughTheRasteriser) {
    std::vector<std::string> colours = {"#ff0000", "#00ff00", "#0000ff"};
    int selected = 1;
    DataModelConstructor c = context->create_data_model("swatches");
    c.bind("colours", &colours);
    c.bind("selected", &selected);
    SoftwareRenderer renderer(300, 100);
    renderer.clear({0, 0, 0, 255});
    context->set_render_interface(&renderer);
    context->set_dimensions({300, 100});
    // Swatches are 100 by 50 in a row, and the picked one is 100 tall, so the point below a swatch
    // shows its colour only when it is selected.
    Document* d = load(R"RML(<rml><head><style>body { display: flex; } div { width: 100px; height: 50px; }
        .picked { height: 100px; }</style></head>
        <body data-model="swatches"><div data-for="colour, i : colours" data-style-background-color="colour"
             data-class-picked="i == selected"/></body></rml>)RML");
    context->render();
    EXPECT_EQ(renderer.at(50, 25), (Colourb{255, 0, 0, 255}));
    EXPECT_EQ(renderer.at(150, 75), (Colourb{0, 255, 0, 255}));
    // Below the unpicked red swatch, the cleared black shows through.
    EXPECT_EQ(renderer.at(50, 75), (Colourb{0, 0, 0, 255}));
    EXPECT_EQ(renderer.at(250, 25), (Colourb{0, 0, 255, 255}));
    selected = 2;
    colours[0] = "#ffffff";
    c.get_model_handle().dirty_variable("selected");
    c.get_model_handle().dirty_variable("colours");
    update();
    renderer.clear({0, 0, 0, 255});
    context->render();
    // After the marks, swatch 0 is white, swatch 1 drops back to 50 tall, and swatch 2 now fills
    // the lower half.
    EXPECT_EQ(renderer.at(50, 25), (Colourb{255, 255, 255, 255}));
    EXPECT_EQ(renderer.at(150, 75), (Colourb{0, 0, 0, 255}));
    EXPECT_EQ(renderer.at(250, 75), (Colourb{0, 0, 255, 255}));
    context->unload_document(d);
    // Detaches the renderer, a local of this test, before it goes out of scope.
    context->set_render_interface(nullptr);
}

} // namespace
} // namespace uikit::test
