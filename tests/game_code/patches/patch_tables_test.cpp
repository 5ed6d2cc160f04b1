/*
 * Registers the patch binary, its section table and the base exports and events, then initialises
 * the overlays. It checks that the function at the patch code's link address is the placeholder,
 * and that reading the patch data places its two words in guest RAM at the first section's
 * address.
 */
#include <gtest/gtest.h>

#include "morvex/base_exports.h"
#include "morvex/overlays.h"
#include "morvex_test/guest_memory.h"
#include "quellmar/patches.h"

namespace quellmar::patches {
namespace {

using namespace morvex::overlays;

TEST(PatchCode, RegistersAndRunsAtItsLinkAddress) {
    register_patches(kq_patches_bin, kq_patches_bin_size, section_table, num_sections);
    register_base_exports(export_table);
    register_base_events(event_names);
    // The registered event-name table adds no base events.
    EXPECT_EQ(num_base_events(), 0u);
    init_overlays();
    EXPECT_EQ(get_function(static_cast<int32_t>(patch_code_address)), &quellmar_patches_placeholder);

    morvex::test::Rdram rdram;
    read_patch_data(rdram.base(), morvex::test::sext32(patch_code_address));
    EXPECT_EQ(rdram.u32(0x80801000u), 0x03E00008u);
    EXPECT_EQ(rdram.u32(0x80801004u), 0u);
    // The patch binary is eight bytes: exactly the two words checked above.
    EXPECT_EQ(get_patch_binary().size(), 8u);
    EXPECT_EQ(get_patch_section_ram_addr(0), patch_code_address);
}

} // namespace
} // namespace quellmar::patches
