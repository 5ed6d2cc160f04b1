#pragma once
// The mod system's settings files and the thread that writes them:
// "mods.json" (the enabled mods and the user's order) and one
// "mod_config/<mod id>.json" per mod (its option values, see config_storage.h).
// Changes are queued from any thread; only the settings thread writes, once per
// burst, after a second without further changes, through the backup writer.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

namespace morvex::mods {

struct ModConfigQueueSaveMod {
    std::string mod_id; // write that mod's option file
};
struct ModConfigQueueSave {}; // write "mods.json"
struct ModConfigQueueEnd {};  // stop the settings thread
using ModConfigQueueItem = std::variant<ModConfigQueueSaveMod, ModConfigQueueSave, ModConfigQueueEnd>;

// A lock-free queue: any thread pushes without waiting, one thread takes.
class ModConfigQueue {
public:
    ModConfigQueue();
    ~ModConfigQueue();
    ModConfigQueue(const ModConfigQueue&) = delete;
    ModConfigQueue& operator=(const ModConfigQueue&) = delete;

    void push(ModConfigQueueItem item);
    bool try_pop(ModConfigQueueItem& out);
    void pop(ModConfigQueueItem& out); // waits without limit
    bool pop_for(ModConfigQueueItem& out, std::chrono::microseconds limit);

private:
    struct Queue;
    std::unique_ptr<Queue> queue_;
};

// How the settings thread takes its next message. `within_batch` false: wait
// for as long as it takes (true). True: wait for the quiet period that ends a
// batch; false when it passed without a message.
using ModConfigWait = std::function<bool(ModConfigQueue& queue, ModConfigQueueItem& out, bool within_batch)>;
// The quiet period is one second.
bool default_mod_config_wait(ModConfigQueue& queue, ModConfigQueueItem& out, bool within_batch);

// Reads "mods.json" (else its backup). False when neither is one JSON value.
// "enabled_mods" adds its ids to `enabled` only when it is an array of strings;
// "mod_order" fills `order` (left empty when an element is not a string).
bool parse_mods_config(const std::filesystem::path& path, std::unordered_set<std::string>& enabled,
                       std::vector<std::string>& order);
// Writes "mods.json" through the backup writer: 4-space indent, keys in byte
// order, UTF-8 unescaped, no final new line; the enabled ids sorted.
bool save_mods_config(const std::filesystem::path& path, const std::unordered_set<std::string>& enabled,
                      const std::vector<std::string>& order);

} // namespace morvex::mods
