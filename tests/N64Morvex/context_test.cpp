/*
 * Unit tests of Context's default flags, its registration helpers and move assignment.
 * Dependencies are registered once per name, while imports and event symbols are appended even
 * when their names repeat, with the name maps pointing at the latest one. Dependency events are
 * found by name and dependency index or else appended, and an unknown dependency index is refused.
 * Move assignment replaces everything in the destination and leaves the source's collections
 * empty.
 */
#include <gtest/gtest.h>

#include "N64Morvex/context.h"

namespace {

using N64Morvex::Context;

TEST(Context, FreshContextIsEmptyWithDefaultFlags) {
    Context context;
    EXPECT_FALSE(context.all_reference_sections_relocatable);
    EXPECT_TRUE(context.skip_r26_addend_check);
    EXPECT_FALSE(context.use_lookup_for_all_function_calls);
    EXPECT_FALSE(context.trace_mode);
    EXPECT_TRUE(context.sections.empty() && context.functions.empty() && context.dependencies.empty());
}

// Each new dependency also gets an entry in the by-name index and in the per-dependency maps of
// events and imports, so all three grow by one. A repeated name changes none of them.
TEST(Context, RepeatedDependencyIsNotRegisteredAgain) {
    Context context;
    EXPECT_TRUE(context.add_dependency("*"));
    EXPECT_TRUE(context.add_dependency("other"));
    EXPECT_FALSE(context.add_dependency("*"));
    EXPECT_EQ(context.dependencies.size(), 2u);
    EXPECT_EQ(context.dependencies_by_name.size(), 2u);
    EXPECT_EQ(context.dependency_events_by_name.size(), 2u);
    EXPECT_EQ(context.dependency_imports_by_name.size(), 2u);
    EXPECT_EQ(context.dependencies_by_name.at("other"), 1u);
}

// Both imports are kept, and the name map for dependency 0 points at the later one, index 1. An
// import is placed in IMPORT_SECTION_INDEX at the given offset and records its dependency.
TEST(Context, ImportsWithOneNameAreAllKeptAndTheLaterIsFound) {
    Context context;
    context.add_dependency("*");
    context.add_import_symbol("f", 0);
    context.add_import_symbol("f", 0);
    ASSERT_EQ(context.import_symbols.size(), 2u);
    EXPECT_EQ(context.dependency_imports_by_name[0].at("f"), 1u);
    EXPECT_EQ(context.import_symbols[1].section_index, N64Morvex::IMPORT_SECTION_INDEX);
    EXPECT_EQ(context.import_symbols[1].section_offset, 0u);
    EXPECT_EQ(context.import_symbols[1].dependency_index, 0u);
}

// Events are keyed by name and dependency index: ("e", 1) gets 0, ("e", 0) is new and gets 1, and
// ("e", 1) again finds 0 without adding anything. With only two dependencies, index 2 is refused
// and index is left untouched.
TEST(Context, DependencyEventsAreFoundOrAppended) {
    Context context;
    context.add_dependency("a");
    context.add_dependency("b");
    size_t index = 99;
    EXPECT_TRUE(context.add_dependency_event("e", 1, index));
    EXPECT_EQ(index, 0u);
    EXPECT_TRUE(context.add_dependency_event("e", 0, index));
    EXPECT_EQ(index, 1u);
    EXPECT_TRUE(context.add_dependency_event("e", 1, index));
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(context.dependency_events.size(), 2u);
    index = 99;
    EXPECT_FALSE(context.add_dependency_event("e", 2, index));
    EXPECT_EQ(index, 99u);
}

TEST(Context, CallbacksAndEvents) {
    Context context;
    // The first argument goes to dependency_event_index and the second to function_index. Adding
    // succeeds even though no dependency event 3 has been registered.
    EXPECT_TRUE(context.add_callback(3, 7));
    EXPECT_EQ(context.callbacks[0].function_index, 7u);
    EXPECT_EQ(context.callbacks[0].dependency_event_index, 3u);

    // As with imports, both event symbols are kept, and the reference map names the later one, in
    // EVENT_SECTION_INDEX.
    context.add_event_symbol("ev");
    context.add_event_symbol("ev");
    ASSERT_EQ(context.event_symbols.size(), 2u);
    EXPECT_EQ(context.reference_symbols_by_name.at("ev").symbol_index, 1u);
    EXPECT_EQ(context.reference_symbols_by_name.at("ev").section_index, N64Morvex::EVENT_SECTION_INDEX);
}

TEST(Context, MoveAssignmentTakesEverythingAndEmptiesTheSource) {
    Context source;
    source.add_dependency("*");
    source.add_import_symbol("f", 0);
    source.sections.emplace_back();
    source.functions.emplace_back();
    source.functions_by_vram[0x80000000].push_back(0);
    source.rom = {1, 2, 3};
    source.trace_mode = true;
    source.skip_r26_addend_check = false;

    Context destination;
    destination.add_event_symbol("old");
    // The destination's own event symbol is dropped, and the flags are taken from the source along
    // with the collections.
    destination = std::move(source);
    EXPECT_EQ(destination.dependencies.size(), 1u);
    EXPECT_EQ(destination.import_symbols.size(), 1u);
    EXPECT_EQ(destination.rom.size(), 3u);
    EXPECT_TRUE(destination.event_symbols.empty());
    EXPECT_TRUE(destination.trace_mode);
    EXPECT_FALSE(destination.skip_r26_addend_check);
    EXPECT_TRUE(source.dependencies.empty() && source.import_symbols.empty() && source.sections.empty() &&
                source.functions.empty() && source.functions_by_vram.empty() && source.rom.empty() &&
                source.dependency_imports_by_name.empty());
}

} // namespace
