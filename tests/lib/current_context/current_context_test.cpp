#include "current_context/current_context.h"

#include <gtest/gtest.h>

namespace {

struct Counted {
    static inline int alive = 0;
    Counted() { alive++; }
    ~Counted() { alive--; }
};

TEST(CurrentContext, FirstContextBecomesCurrentAndDestroyingItLeavesNone) {
    current_context::CurrentContext<Counted> contexts;
    EXPECT_EQ(contexts.get(), nullptr);
    Counted* first = contexts.create();
    Counted* second = contexts.create();
    EXPECT_EQ(contexts.get(), first);
    EXPECT_EQ(Counted::alive, 2);

    // Destroying a context that is not current keeps the current one.
    contexts.destroy(second);
    EXPECT_EQ(contexts.get(), first);
    EXPECT_EQ(Counted::alive, 1);

    contexts.destroy(first);
    EXPECT_EQ(contexts.get(), nullptr);
    EXPECT_EQ(Counted::alive, 0);

    // With none current, the next context made is current again; set switches.
    Counted* third = contexts.create();
    Counted* fourth = contexts.create();
    EXPECT_EQ(contexts.get(), third);
    contexts.set(fourth);
    EXPECT_EQ(contexts.get(), fourth);
    contexts.destroy(third);
    EXPECT_EQ(contexts.get(), fourth);
    contexts.destroy(fourth);
    EXPECT_EQ(contexts.get(), nullptr);
    EXPECT_EQ(Counted::alive, 0);
}

} // namespace
