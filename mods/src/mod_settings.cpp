/*
 * Puts a blocking concurrent queue of settings messages behind a pointer to an implementation, and
 * reads and writes the mods list file that records which mods are enabled and their load order.
 * default_mod_config_wait sets how a consumer waits: with no time limit for the first message of a
 * batch, and for up to one second for each later one. The list file is read through the
 * backup-aware reader and written through write_settings_json, which hands the dumped text to the
 * backup writer.
 */
#include "morvex_mods/mod_settings.h"

#include <algorithm>
#include <span>

#include <concurrentqueue/blockingconcurrentqueue.h>

#include "backup_file/backup_file.h"
#include "config_schema_json.h"
#include "json_file.h"
#include "settings_json.h"

namespace morvex::mods {

using nlohmann::json;

struct ModConfigQueue::Queue {
    moodycamel::BlockingConcurrentQueue<ModConfigQueueItem> items;
};

ModConfigQueue::ModConfigQueue() : queue_(std::make_unique<Queue>()) {}

// Defaulted here, where Queue is a complete type, because destroying the unique_ptr needs its full
// definition.
ModConfigQueue::~ModConfigQueue() = default;

void ModConfigQueue::push(ModConfigQueueItem item) { queue_->items.enqueue(std::move(item)); }

bool ModConfigQueue::try_pop(ModConfigQueueItem& out) { return queue_->items.try_dequeue(out); }

void ModConfigQueue::pop(ModConfigQueueItem& out) { queue_->items.wait_dequeue(out); }

bool ModConfigQueue::pop_for(ModConfigQueueItem& out, std::chrono::microseconds limit) {
    return queue_->items.wait_dequeue_timed(out, limit);
}

// Outside a batch this blocks until an item arrives and always returns true; within a batch it
// returns false once one second passes with no item.
bool default_mod_config_wait(ModConfigQueue& queue, ModConfigQueueItem& out, bool within_batch) {
    if (!within_batch) {
        queue.pop(out);
        return true;
    }
    return queue.pop_for(out, std::chrono::seconds(1));
}

bool write_settings_json(const std::filesystem::path& path, const json& value) {
    const std::string text = value.dump(4, ' ', false, json::error_handler_t::replace);
    return backup_file::write_file_with_backup(
        path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

bool parse_mods_config(const std::filesystem::path& path, std::unordered_set<std::string>& enabled,
                       std::vector<std::string>& order) {
    std::optional<json> file = read_json_file_with_backup(path);
    // No value read means failure; a value that is not an object still counts as success but adds
    // nothing to either output.
    if (!file) {
        return false;
    }
    if (!file->is_object()) {
        return true;
    }
    if (auto listed = file->find("enabled_mods"); listed != file->end()) {
        std::vector<std::string> ids;
        // The ids are added to what enabled already holds; when get_to_vec reports failure,
        // nothing is inserted.
        if (get_to_vec(*listed, ids)) {
            enabled.insert(ids.begin(), ids.end());
        }
    }
    if (auto listed = file->find("mod_order"); listed != file->end()) {
        get_to_vec(*listed, order);
    }
    return true;
}

bool save_mods_config(const std::filesystem::path& path, const std::unordered_set<std::string>& enabled,
                      const std::vector<std::string>& order) {
    // Sorted, so the same state always gives the same file.
    std::vector<std::string> enabled_sorted(enabled.begin(), enabled.end());
    std::sort(enabled_sorted.begin(), enabled_sorted.end());
    json file = json::object();
    file["enabled_mods"] = enabled_sorted;
    file["mod_order"] = order;
    return write_settings_json(path, file);
}

} // namespace morvex::mods
