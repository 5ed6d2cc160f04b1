// Trees far deeper than any document or mod builds leave their document and die
// without recursion: each way a subtree comes down or moves runs on a stack
// that a recursion over its levels would overflow.
#include "thread_stack.h"
#include "uikit_fixture.h"

#include "uikit/document.h"

#include "morvex_test/forked_run.h"

#include <cstdlib>
#include <functional>

namespace uikit::test {
namespace {

// A recursion over 5,000 levels fits in 64 KiB only at under 14 bytes a level.
constexpr int levels = 5'000;
constexpr size_t small_stack = 64 * 1024;

struct Chain {
    Element* top;
    Element* deepest;
};

Chain chain_under(Element& parent) {
    Chain chain{parent.append_child(std::make_unique<Element>("div")), nullptr};
    chain.deepest = chain.top;
    for (int level = 1; level < levels; ++level) {
        chain.deepest = chain.deepest->append_child(std::make_unique<Element>("div"));
    }
    return chain;
}

using DeepTree = UikitTest;

TEST_F(DeepTree, LeavesItsDocumentAndDiesWithoutRecursion) {
    struct Case {
        const char* name;
        // Brings the chain down (or moves it) in document d; true when the tree
        // is then where it should be.
        std::function<bool(Document& d, const Chain& chain)> work;
    };
    const Case cases[] = {
        {"taken out of its document, then destroyed",
         [](Document& d, const Chain& chain) {
             d.remove_child(chain.top).reset();
             return d.child_count() == 0;
         }},
        {"replaced by new inner RML",
         [](Document& d, const Chain&) {
             d.set_inner_rml("<div/>");
             return d.child_count() == 1 && d.child(0)->child_count() == 0;
         }},
        {"moved into another document",
         [this](Document& d, const Chain& chain) {
             Document* other = context->create_document();
             other->append_child(d.remove_child(chain.top));
             return chain.deepest->owner_document() == other && chain.top->owner_document() == other;
         }},
        {"unloaded with its document",
         [this](Document& d, const Chain&) {
             const int before = context->document_count();
             context->unload_document(&d);
             return context->document_count() == before - 1;
         }},
        {"destroyed with its context",
         [this](Document&, const Chain&) {
             context.reset();
             return true;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document* d = make_document();
        const Chain chain = chain_under(*d);
        const morvex::test::ShellResult run = morvex::test::run_forked([&] {
            run_on_stack(small_stack, [&] {
                if (!c.work(*d, chain)) std::_Exit(3);
            });
        });
        EXPECT_EQ(run.status, 0) << run.output;
        context->unload_document(d);
    }
}

} // namespace
} // namespace uikit::test
