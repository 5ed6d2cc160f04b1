// Texture-pack actions from the mod system and the mod menu, queued from any
// thread and applied in order by the renderer context's drain: which packs
// load, in which order, and when the texture cache is told at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <thread>
#include <vector>

#include "morvex_mods/manifest.h"
#include "morvex_mods/mod_context.h"
#include "pellnor/texture_pack_actions.h"
#include "tessavarine/error_handling.h"

namespace pellnor::renderer {
namespace {

namespace fs = std::filesystem;
using morvex::mods::ConfigOption;
using morvex::mods::ConfigOptionType;
using morvex::mods::ConfigValue;

// The mod system as the drain asks it: ids with load-order places; unknown
// ids sort as the largest value.
class FakeModOrder {
public:
    // Load-order place by mod id; ids left out get SIZE_MAX from order_index.
    std::map<std::string, size_t> order;
    // Builds the queries the drain takes; each pack's file is "/packs/<id>.vkz", the path the
    // tests compare against.
    ModOrderQueries queries() {
        ModOrderQueries q;
        q.order_index = [this](const std::string& id) {
            const auto found = order.find(id);
            return found == order.end() ? SIZE_MAX : found->second;
        };
        q.filename = [](const std::string& id) { return "/packs/" + id + ".vkz"; };
        return q;
    }
};

class TexturePackActions : public testing::Test {
protected:
    void SetUp() override {
        // The queue is the process's own: start from an empty one.
        drain_texture_pack_actions(sets, order.queries());
        // The drain above may change sets while applying leftover actions, so sets are cleared
        // after it, not before.
        sets = TexturePackSets();
    }

    std::optional<std::vector<fs::path>> drain() { return drain_texture_pack_actions(sets, order.queries()); }

    // A mod whose manifest carries `schema` (the JSON of its options) and whose
    // stored values are `values`, opened last in the context. The reference
    // holds until the next mod is opened.
    const morvex::mods::ModHandle& open_mod(const std::string& id, const std::string& options,
                                            std::map<std::string, ConfigValue> values = {}) {
        // The options text is spliced into the config_schema array; an empty string gives a mod
        // with no options.
        const std::string text = R"({"game_id": "quellmar", "id": ")" + id +
                                 R"(", "display_name": "Pack", "version": "1.0.0", "authors": ["Someone"],
                                 "minimum_morvex_version": "0.1.0", "config_schema": {"options": [)" +
                                 options + "]}}";
        morvex::mods::ModManifest manifest;
        std::string param;
        // A manifest that fails to parse is reported with the offending parameter, and the mod is
        // still added after it.
        EXPECT_EQ(morvex::mods::parse_manifest(manifest, std::vector<char>(text.begin(), text.end()), param),
                  morvex::mods::ModOpenError::Good)
            << param;
        morvex::mods::ConfigStorage storage;
        // Stored values override the schema's defaults; for the Off/On enum the value is the
        // option's index, so 0 means Off.
        for (auto& [option, value] : values) storage.value_map[option] = value;
        context.add_opened_mod(std::move(manifest), std::move(storage), {}, {}, {});
        return *context.opened_mod(context.num_opened_mods() - 1);
    }

    // Wraps the given type fields in an option carrying the special id the drain reads as the
    // pack's on/off switch.
    static std::string switch_option(const std::string& type_and_values) {
        return R"({"id": "_morvex_texture_pack_enabled", "name": "Textures", )" + type_and_values + "}";
    }

    morvex::mods::ModContext context;
    TexturePackSets sets;
    FakeModOrder order;
};

using Paths = std::vector<fs::path>;

TEST_F(TexturePackActions, ASwitchedOffPackIsNotLoadedUntilItsSwitchGoesOn) {
    // The stored 0 selects Off even though the schema's default is On.
    const auto& mod = open_mod("off", switch_option(R"("type": "Enum", "options": ["Off", "On"], "default": "On")"),
                               {{"_morvex_texture_pack_enabled", uint32_t{0}}});
    enable_texture_pack(context, mod);
    // An empty list rather than nullopt: the enable was an action, so the list is rebuilt, but the
    // pack is held back as secondary-disabled while staying enabled.
    EXPECT_EQ(drain(), Paths{});
    EXPECT_TRUE(sets.enabled.contains("off"));
    EXPECT_TRUE(sets.secondary_disabled.contains("off"));
    secondary_enable_texture_pack("off");
    // Loading needs both: the id in enabled and not in secondary_disabled.
    EXPECT_EQ(drain(), Paths{"/packs/off.vkz"});
    secondary_disable_texture_pack("off");
    EXPECT_EQ(drain(), Paths{});
}

TEST_F(TexturePackActions, EnablingReadsTheSwitchOrTreatsTheSwitchlessPackAsOn) {
    // Only an Enum with exactly two values under the special id acts as a switch; a Number under
    // that id, three enum values or no such option all leave the pack on.
    const struct {
        const char* id;
        std::string options;
        std::map<std::string, ConfigValue> values;
        bool loaded;
    } rows[] = {
        {"stored_on", switch_option(R"("type": "Enum", "options": ["Off", "On"], "default": "Off")"),
         {{"_morvex_texture_pack_enabled", uint32_t{1}}}, true},
        {"default_on", switch_option(R"("type": "Enum", "options": ["Off", "On"], "default": "On")"), {}, true},
        {"default_off", switch_option(R"("type": "Enum", "options": ["Off", "On"], "default": "Off")"), {}, false},
        {"no_switch", R"({"id": "other", "name": "Other", "type": "Number", "default": 1})", {}, true},
        {"number_switch", switch_option(R"("type": "Number", "default": 0)"), {}, true},
        {"three_values", switch_option(R"("type": "Enum", "options": ["A", "B", "C"], "default": "A")"), {}, true},
    };
    // Sets persist across rows, so each drain lists every pack enabled so far; each row checks
    // only for its own path.
    for (const auto& row : rows) {
        enable_texture_pack(context, open_mod(row.id, row.options, row.values));
        const auto packs = drain();
        ASSERT_TRUE(packs.has_value()) << row.id;
        EXPECT_EQ(std::find(packs->begin(), packs->end(), fs::path(std::string("/packs/") + row.id + ".vkz")) !=
                      packs->end(),
                  row.loaded)
            << row.id;
    }
}

TEST_F(TexturePackActions, PacksAreHandedOverLatestInTheLoadOrderFirst) {
    // Higher places come first: late at 7, middle at 5, early at 3, and gone, absent from the map,
    // gets SIZE_MAX and leads.
    order.order = {{"early", 3}, {"late", 7}, {"middle", 5}};
    for (const char* id : {"early", "late", "gone", "middle"}) open_mod(id, "");
    for (size_t i = 0; i < 4; ++i) enable_texture_pack(context, *context.opened_mod(i));
    // An id the mod system no longer knows comes before all others.
    EXPECT_EQ(drain(), (Paths{"/packs/gone.vkz", "/packs/late.vkz", "/packs/middle.vkz", "/packs/early.vkz"}));
    // Index 3 is middle, the fourth mod opened.
    disable_texture_pack(*context.opened_mod(3));
    EXPECT_EQ(drain(), (Paths{"/packs/gone.vkz", "/packs/late.vkz", "/packs/early.vkz"}));
}

TEST_F(TexturePackActions, EveryActionRebuildsTheListAndNoActionLeavesTheCacheAlone) {
    // Nothing queued gives nullopt, which tells the caller to leave the texture cache untouched.
    EXPECT_EQ(drain(), std::nullopt);
    // A reorder with no pack enabled still empties the cache's list once.
    trigger_texture_pack_update();
    EXPECT_EQ(drain(), Paths{});
    // The trigger was consumed by the previous drain, so the queue is empty again.
    EXPECT_EQ(drain(), std::nullopt);
    // Disabling a mod never enabled changes nothing but still rebuilds.
    disable_texture_pack(open_mod("never", ""));
    EXPECT_EQ(drain(), Paths{});
    EXPECT_TRUE(sets.enabled.empty());
}

TEST_F(TexturePackActions, ActionsFromOneThreadApplyInItsOrderWhileOthersQueueToo) {
    std::vector<std::thread> producers;
    // Four threads each queue 500 disable/enable pairs for their own id; only each thread's own
    // order matters, so how the threads interleave does not change the outcome.
    for (int t = 0; t < 4; ++t) {
        producers.emplace_back([t] {
            const std::string id = "pack" + std::to_string(t);
            for (int i = 0; i < 500; ++i) {
                secondary_disable_texture_pack(id);
                secondary_enable_texture_pack(id);
            }
        });
    }
    for (std::thread& producer : producers) producer.join();
    // Only pack0 has a mod opened and enabled; the other three ids merely end up not
    // secondary-disabled.
    const auto& mod = open_mod("pack0", "");
    enable_texture_pack(context, mod);
    // Each thread's last action was an enable of its own switch.
    EXPECT_EQ(drain(), Paths{"/packs/pack0.vkz"});
    EXPECT_TRUE(sets.secondary_disabled.empty());
}

TEST_F(TexturePackActions, AMisdeclaredSwitchIsRejectedWithItsMessageOnlyWhenAsked) {
    // The rejection messages below are read from stdout with headless mode on.
    tessavarine::error_handling::set_headless(true);
    ConfigOption option;
    option.id = "_morvex_texture_pack_enabled";
    option.type = ConfigOptionType::Number;
    option.variant = morvex::mods::ConfigOptionNumber{};
    const std::string start =
        "[ERROR] Mod has the special config option id for enabling an HD texture pack "
        "(\"_morvex_texture_pack_enabled\"), ";
    testing::internal::CaptureStdout();
    // With the second argument false, a misdeclared switch is rejected without any message.
    EXPECT_FALSE(is_texture_pack_enable_config_option(option, false));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(is_texture_pack_enable_config_option(option, true));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), start + "but the config option is not an enum.\n");

    option.type = ConfigOptionType::Enum;
    // An enum with three values fails the exactly-two rule and gets its own message.
    option.variant = morvex::mods::ConfigOptionEnum{{"Off", "On", "Auto"}, 0};
    testing::internal::CaptureStdout();
    EXPECT_FALSE(is_texture_pack_enable_config_option(option, true));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), start + "but the config option doesn't have exactly 2 values.\n");

    option.variant = morvex::mods::ConfigOptionEnum{{"Off", "On"}, 1};
    // Two enum values under the special id are accepted whatever the default index.
    EXPECT_TRUE(is_texture_pack_enable_config_option(option, true));
    option.id = "something_else";
    testing::internal::CaptureStdout();
    // Any other id is simply not the switch: false with no message, even when messages are asked
    // for.
    EXPECT_FALSE(is_texture_pack_enable_config_option(option, true));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

} // namespace
} // namespace pellnor::renderer
