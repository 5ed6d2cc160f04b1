#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <semaphore>
#include <thread>

#include "morvex/save_memory.h"
#include "morvex/save_routines.h"
#include "morvex_test/eventually.h"
#include "morvex_test/guest_memory.h"
#include "morvex_test/temp_folder.h"
#include "save_state.h"
#include "tessavarine/error_handling.h"
#include "tessavarine/message_queue.h"

namespace morvex::test {
namespace {

using namespace std::chrono_literals;

// Counts the times a file is renamed into place in a folder: the backup writer
// installs every new version of a file that way, once per write.
class FileInstallCounter {
public:
    explicit FileInstallCounter(const std::filesystem::path& folder) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // Creations are watched too, so that no two queued events are identical (the
        // kernel merges those).
        inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO | IN_CREATE);
    }
    ~FileInstallCounter() { close(fd_); }
    int count(const std::string& name) {
        alignas(inotify_event) char buffer[8192];
        ssize_t length;
        while ((length = read(fd_, buffer, sizeof(buffer))) > 0) {
            for (char* p = buffer; p < buffer + length;) {
                auto* event = reinterpret_cast<inotify_event*>(p);
                if ((event->mask & IN_MOVED_TO) && event->len > 0 && name == event->name) total_++;
                p += sizeof(inotify_event) + event->len;
            }
        }
        return total_;
    }

private:
    int fd_;
    int total_ = 0;
};

class SaveMemory : public ::testing::Test {
protected:
    void SetUp() override { tessavarine::error_handling::set_headless(true); }
    void TearDown() override { tessavarine::flush_saving(); }

    void start(SaveType type, const std::filesystem::path& data_folder = {}) {
        register_config_path(data_folder.empty() ? data_.path() : data_folder);
        set_current_game(u8"save.test");
        set_save_type(type);
        tessavarine::init_saving(rdram_.base());
    }
    std::filesystem::path saves() const { return data_.path() / "saves"; }
    std::vector<uint8_t> file(const std::filesystem::path& path) const {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    // Calls a routine with a0..a3 and returns v0 as a signed 32-bit value.
    int32_t call(morvex_func_t* routine, uint32_t a0 = 0, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0) {
        ctx_->r4 = sext32(a0);
        ctx_->r5 = sext32(a1);
        ctx_->r6 = sext32(a2);
        ctx_->r7 = sext32(a3);
        ctx_->r2 = 0x7777;
        routine(rdram_.base(), ctx_.get());
        return static_cast<int32_t>(ctx_->r2);
    }

    TempFolder data_;
    Rdram rdram_;
    std::unique_ptr<morvex_context> ctx_ = make_context();
};

TEST_F(SaveMemory, SaveTypesDecideSizesAndAllowedKinds) {
    struct Row {
        SaveType type;
        uint32_t size;
        bool eeprom, sram, flash;
        int32_t probe;
    };
    // clang-format off
    const Row rows[] = {
        {SaveType::None, 0, false, false, false, 0},       {SaveType::Eep4k, 512, true, false, false, 1},
        {SaveType::Eep16k, 2048, true, false, false, 2},   {SaveType::Sram, 32768, false, true, false, 0},
        {SaveType::Flashram, 131072, false, false, true, 0}, {SaveType::AllowAll, 131072, true, true, true, 2},
        {static_cast<SaveType>(9), 0, false, false, false, 0},
    };
    // clang-format on
    for (const Row& row : rows) {
        set_save_type(row.type);
        EXPECT_EQ(get_save_size(row.type), row.size);
        EXPECT_EQ(eeprom_allowed(), row.eeprom);
        EXPECT_EQ(sram_allowed(), row.sram);
        EXPECT_EQ(flashram_allowed(), row.flash);
        EXPECT_EQ(call(osEepromProbe_morvex), row.probe);
    }
}

TEST_F(SaveMemory, EepromBlocksAndBounds) {
    start(SaveType::Eep4k);
    rdram_.set_u32(0x80100000u, 0x11223344u);
    rdram_.set_u32(0x80100004u, 0x55667788u);
    // Only the low 8 bits of the block number count: 0x105 is block 5.
    EXPECT_EQ(call(osEepromWrite_morvex, 0, 0x105, 0x80100000u), 0);
    EXPECT_EQ(call(osEepromRead_morvex, 0, 5, 0x80200000u), 0);
    EXPECT_EQ(rdram_.u32(0x80200000u), 0x11223344u);
    EXPECT_EQ(rdram_.u32(0x80200004u), 0x55667788u);

    // Past a 4 kbit EEPROM's 64 blocks, or a length reaching past its end.
    rdram_.set_u32(0x80300000u, 0xAAAAAAAAu);
    EXPECT_EQ(call(osEepromWrite_morvex, 0, 64, 0x80100000u), -1);
    EXPECT_EQ(call(osEepromRead_morvex, 0, 64, 0x80300000u), -1);
    EXPECT_EQ(rdram_.u32(0x80300000u), 0xAAAAAAAAu);
    EXPECT_EQ(call(osEepromLongWrite_morvex, 0, 63, 0x80100000u, 9), -1);
    EXPECT_EQ(call(osEepromLongRead_morvex, 0, 0, 0x80300000u, 0xFFFFFFFFu), -1);
    EXPECT_EQ(call(osEepromLongWrite_morvex, 0, 62, 0x80100000u, 16), 0);

    tessavarine::flush_saving();
    auto bytes = file(saves() / "save.test.bin");
    ASSERT_EQ(bytes.size(), 512u);
    EXPECT_EQ(bytes[0x28], 0x11) << "big-endian words reach the file most significant byte first";
    EXPECT_EQ(bytes[0x2F], 0x88);
    EXPECT_EQ(bytes[62 * 8], 0x11);
}

TEST_F(SaveMemory, FlashramPagesAndBounds) {
    start(SaveType::Flashram);
    EXPECT_EQ(call(osFlashInit_morvex), static_cast<int32_t>(0x808000B8u));
    EXPECT_EQ(ctx_->r2, 0xFFFFFFFF808000B8ull);
    call(osFlashReadId_morvex, 0x80100000u, 0x80100004u);
    EXPECT_EQ(rdram_.u32(0x80100000u), 0x11118001u);
    EXPECT_EQ(rdram_.u32(0x80100004u), 0x00C2001Eu);

    EXPECT_EQ(call(osFlashSectorErase_morvex, 1024), -1);
    EXPECT_EQ(call(osFlashSectorErase_morvex, 3), 0);
    for (uint32_t i = 0; i < 128; i++) rdram_.set_u8(0x80110000u + i, static_cast<uint8_t>(i));
    ctx_->r29 = sext32(0x80400000u);
    rdram_.set_u32(0x80400010u, 2);           // page count
    rdram_.set_u32(0x80400014u, 0x80500000u); // queue
    osCreateMesgQueue(rdram_.base(), 0x80500000u, 0x80500100u, 8);
    EXPECT_EQ(call(osFlashWriteBuffer_morvex, 0, 0, 0x80110000u, 0x80500000u), 0);
    EXPECT_EQ(call(osFlashWriteArray_morvex, 4), 0);
    EXPECT_EQ(call(osFlashWriteArray_morvex, 1024), -1);
    EXPECT_EQ(call(osFlashReadArray_morvex, 0, 0, 3, 0x80120000u), 0);
    EXPECT_EQ(rdram_.u8(0x80120000u), 0xFF) << "page 3 erased";
    EXPECT_EQ(rdram_.u8(0x80120080u + 5), 5) << "page 4 written from the buffer";
    rdram_.set_u32(0x80400010u, 0x02000001u); // a count whose byte length wraps 32 bits
    rdram_.set_u8(0x80130000u, 0x42);
    EXPECT_EQ(call(osFlashReadArray_morvex, 0, 0, 0, 0x80130000u), -1);
    EXPECT_EQ(rdram_.u8(0x80130000u), 0x42);
    tessavarine::dequeue_external_messages(rdram_.base());
    EXPECT_EQ(rdram_.u32(0x80500008u), 3u) << "write buffer and both array reads completed";
}

TEST_F(SaveMemory, WrongKindOfSaveMemoryIsFatal) {
    // The saving thread is running: the child must start afresh.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    start(SaveType::Eep4k);
    EXPECT_EXIT(call(osFlashInit_morvex), ::testing::ExitedWithCode(1),
                "Attempted to use FlashRAM saving with other save type\n");
    set_save_type(SaveType::Flashram);
    EXPECT_EXIT(call(osEepromRead_morvex, 0, 0, 0x80100000u), ::testing::ExitedWithCode(1),
                "Attempted to use EEPROM saving with other save type\n");
}

// The saving thread's gathering ends when the test says the changes paused,
// never by the clock: then what is counted does not depend on how fast this
// machine runs the test (the 10 ms pause itself is the runtime's clock).
struct HandPauses {
    static inline std::counting_semaphore<> pauses{0};
    static inline std::atomic<int> taken{0};
    static inline int given = 0; // the test's own count

    // A pause counts only once every change signalled before it was taken.
    static bool wait(moodycamel::LightweightSemaphore& changes, int64_t) {
        while (!save_state().stop_requested.load(std::memory_order_acquire)) {
            const bool paused = pauses.try_acquire();
            if (changes.tryWait()) {
                if (paused) pauses.release();
                return true;
            }
            if (paused) {
                taken.fetch_add(1, std::memory_order_release);
                return false;
            }
            if (changes.wait(100)) {
                return true;
            }
        }
        return false;
    }

    // Pauses the changes and waits until the saving thread has taken the pause
    // and is gathering again, so the write of the cycle it ended is done.
    static void pause() {
        for (int i = 0; i < 2; i++) {
            pauses.release();
            const int wanted = ++given;
            ASSERT_TRUE(eventually([wanted] { return taken.load(std::memory_order_acquire) >= wanted; }));
        }
    }
};

TEST_F(SaveMemory, ChangesAreCoalescedIntoFewWrites) {
    save_state().change_wait.store(&HandPauses::wait, std::memory_order_release);
    start(SaveType::Eep16k);
    FileInstallCounter installs(saves());
    HandPauses::pause();
    EXPECT_EQ(installs.count("save.test.bin"), 0) << "nothing changed, nothing written";

    for (int i = 0; i < 3; i++) call(osEepromWrite_morvex, 0, i, 0x80100000u);
    HandPauses::pause();
    EXPECT_EQ(installs.count("save.test.bin"), 1) << "three changes, one write";

    // A long run with no pause is written after every 129 changes: 129, 258,
    // then the last 42 once the changes pause.
    for (int i = 0; i < 300; i++) call(osEepromWrite_morvex, 0, i & 0xFF, 0x80100000u);
    HandPauses::pause();
    EXPECT_EQ(installs.count("save.test.bin"), 4);
    tessavarine::flush_saving();
    save_state().change_wait.store(&wait_on_clock, std::memory_order_release);
    EXPECT_EQ(installs.count("save.test.bin"), 4) << "nothing was left to write";
}

TEST_F(SaveMemory, PendingChangesReachTheFileOnFlush) {
    start(SaveType::Eep4k);
    rdram_.set_u32(0x80100000u, 0xCAFEF00Du);
    call(osEepromWrite_morvex, 0, 1, 0x80100000u);
    tessavarine::flush_saving();
    tessavarine::flush_saving();
    auto bytes = file(saves() / "save.test.bin");
    ASSERT_EQ(bytes.size(), 512u);
    EXPECT_EQ(bytes[8], 0xCA);
}

TEST_F(SaveMemory, SwitchingFilesAndRefusedNames) {
    start(SaveType::Eep4k);
    rdram_.set_u32(0x80100000u, 0x01020304u);
    call(osEepromWrite_morvex, 0, 0, 0x80100000u);
    ASSERT_TRUE(tessavarine::change_save_file(u8"", u8"extra"));
    EXPECT_EQ(file(saves() / "save.test.bin")[0], 0x01) << "changes before the switch are in the old file";
    EXPECT_EQ(tessavarine::get_save_file_path(), (saves() / "extra.bin").string());
    call(osEepromRead_morvex, 0, 0, 0x80200000u);
    EXPECT_EQ(rdram_.u32(0x80200000u), 0u) << "the new file does not exist yet: zeros";

    ASSERT_TRUE(tessavarine::change_save_file(u8"some_mod", u8"save.test"));
    EXPECT_EQ(tessavarine::get_save_file_path(), (saves() / "some_mod" / "save.test.bin").string());

    const std::u8string refused_subfolders[] = {u8"..", u8".", u8"a/b", u8"/tmp", u8"a\\b", std::u8string(u8"a\0b", 3)};
    for (const auto& subfolder : refused_subfolders) {
        EXPECT_FALSE(tessavarine::change_save_file(subfolder, u8"x"));
    }
    EXPECT_FALSE(tessavarine::change_save_file(u8"mod", u8"../../escape"));
    EXPECT_FALSE(tessavarine::change_save_file(u8"mod", u8""));
    EXPECT_EQ(tessavarine::get_save_file_path(), (saves() / "some_mod" / "save.test.bin").string());
}

TEST_F(SaveMemory, ShortFilesFillTheirLengthAndMissingOnesGiveZeros) {
    std::filesystem::create_directories(data_.path() / "saves");
    std::ofstream(data_.path() / "saves" / "save.test.bin.bak", std::ios::binary) << "\x10\x20\x30";
    start(SaveType::Eep4k);
    call(osEepromRead_morvex, 0, 0, 0x80200000u);
    EXPECT_EQ(rdram_.u32(0x80200000u), 0x10203000u) << "the backup is read when the file is missing";
}

// Only a regular file is read as the save: a pipe at its name would hold the
// Game Start Thread until a writer came, and a device is no save. The backup
// stands in, and one line says why the file itself was passed over.
TEST_F(SaveMemory, AnythingButARegularFileAtTheSaveNameIsPassedOver) {
    namespace fs = std::filesystem;
    enum class Entry { Missing, Pipe, Device, Backup };
    struct Case {
        const char* name;
        Entry file;
        Entry backup;
        uint8_t expected; // bytes 0..99; the backup holds 0x33
    };
    const Case cases[] = {
        {"a pipe with a backup", Entry::Pipe, Entry::Backup, 0x33},
        {"a device with a backup", Entry::Device, Entry::Backup, 0x33},
        {"a pipe and a piped backup", Entry::Pipe, Entry::Pipe, 0x00},
        {"no file and a piped backup", Entry::Missing, Entry::Pipe, 0x00},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path data = data_.path() / std::to_string(index++);
        const fs::path path = data / "saves" / "save.test.bin";
        fs::create_directories(path.parent_path());
        const fs::path backup = data / "saves" / "save.test.bin.bak";
        for (const auto& [entry, name] : {std::pair{c.file, path}, std::pair{c.backup, backup}}) {
            if (entry == Entry::Pipe) {
                ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
            } else if (entry == Entry::Device) {
                fs::create_symlink("/dev/urandom", name);
            } else if (entry == Entry::Backup) {
                std::ofstream(name, std::ios::binary) << std::string(100, '\x33');
            }
        }
        testing::internal::CaptureStderr();
        start(SaveType::Eep4k, data);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said, c.file == Entry::Missing
                            ? ""
                            : "[WARN] The save file " + path.string() + " is not a regular file and is not read\n");
        ASSERT_EQ(call(osEepromLongRead_morvex, 0, 0, 0x80200000u, 512), 0);
        for (uint32_t i = 0; i < 512; i++) {
            ASSERT_EQ(rdram_.u8(0x80200000u + i), i < 100 ? c.expected : 0) << "byte " << i;
        }
    }
}

// A save file shorter than the save type, reached through change_save_file:
// past its end the buffer holds zeros, as at a fresh start, never the bytes of
// the file used before; so the next write cannot carry them into the new file.
TEST_F(SaveMemory, ASwitchToAShortFileNeverKeepsThePreviousSave) {
    struct Case {
        const char* name;
        bool file;
        bool backup;
        uint8_t expected; // bytes 0..99 after the switch
    };
    const Case cases[] = {
        {"short file", true, false, 0x11},
        {"short backup only", false, true, 0x22},
        {"neither", false, false, 0x00},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path data = data_.path() / std::to_string(index++);
        std::filesystem::create_directories(data / "saves");
        const std::vector<uint8_t> previous(512, 0xAA);
        std::ofstream(data / "saves" / "save.test.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(previous.data()), 512);
        if (c.file) std::ofstream(data / "saves" / "short.bin", std::ios::binary) << std::string(100, '\x11');
        if (c.backup) std::ofstream(data / "saves" / "short.bin.bak", std::ios::binary) << std::string(100, '\x22');
        start(SaveType::Eep4k, data);
        ASSERT_TRUE(tessavarine::change_save_file(u8"", u8"short"));

        ASSERT_EQ(call(osEepromLongRead_morvex, 0, 0, 0x80200000u, 512), 0);
        for (uint32_t i = 0; i < 512; i++) {
            ASSERT_EQ(rdram_.u8(0x80200000u + i), i < 100 ? c.expected : 0) << "byte " << i;
        }
        rdram_.set_u32(0x80100000u, 0x55555555u);
        rdram_.set_u32(0x80100004u, 0x55555555u);
        call(osEepromWrite_morvex, 0, 0, 0x80100000u);
        tessavarine::flush_saving();
        const auto written = file(data / "saves" / "short.bin");
        ASSERT_EQ(written.size(), 512u);
        for (uint32_t i = 0; i < 512; i++) {
            ASSERT_EQ(written[i], i < 8 ? 0x55 : i < 100 ? c.expected : 0) << "byte " << i;
        }
        EXPECT_EQ(file(data / "saves" / "save.test.bin"), previous) << "the previous save is untouched";
    }
}

// A save file that cannot be written is said once (a line naming the file, then
// the box) until a write succeeds; the buffer keeps the data meanwhile, so the
// first write that succeeds stores everything.
TEST_F(SaveMemory, AFailingWriteIsSaidOnceUntilAWriteSucceeds) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::function<void(const fs::path& data)> damage;
        std::function<void(const fs::path& data)> repair;
        const char* reason;
        const char* data_folder = ""; // relative to the case's folder
    };
    const std::string box = "Failed to write to the save file. Check your file permissions and whether the save "
                            "folder has been moved to Dropbox or similar, as this can cause issues.\n";
    const Case cases[] = {
        {"a folder in place of the temporary file",
         [](const fs::path& d) { fs::create_directories(d / "saves" / "save.test.bin.temp"); },
         [](const fs::path& d) { fs::remove(d / "saves" / "save.test.bin.temp"); }, "Is a directory"},
        {"a full disk",
         [](const fs::path& d) {
             fs::create_directories(d / "saves");
             fs::create_symlink("/dev/full", d / "saves" / "save.test.bin.temp");
         },
         [](const fs::path&) {}, "No space left on device"},
        {"a save folder that cannot be created", [](const fs::path& d) { std::ofstream(d / "file") << "x"; },
         [](const fs::path& d) {
             fs::remove(d / "file");
             fs::create_directories(d / "file" / "data" / "saves");
         },
         "Not a directory", "file/data"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = data_.path() / std::to_string(index++);
        const fs::path data = root / c.data_folder;
        const fs::path path = data / "saves" / "save.test.bin";
        fs::create_directories(root);
        c.damage(root);
        // The first attempt may be the saving thread's own as it ends; either
        // way the failure is said once.
        testing::internal::CaptureStderr();
        start(SaveType::Eep4k, data);
        tessavarine::flush_saving(); // from here on the test writes the file itself
        const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        save_write_ptr(bytes, 16, 8);
        update_save_file();
        update_save_file();
        update_save_file();
        std::string expected;
        if (std::string(c.data_folder).size() > 0) {
            expected = "[WARN] Cannot create the save folder " + path.parent_path().string() + ": Not a directory\n";
        }
        expected += "[WARN] Cannot write the save file " + path.string() + " (" + c.reason + ")\n" + box;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);

        c.repair(root);
        testing::internal::CaptureStderr();
        update_save_file();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        const auto saved = file(path);
        ASSERT_EQ(saved.size(), 512u);
        EXPECT_EQ(saved[16], 1);
        EXPECT_EQ(saved[23], 8);

        // A new failure after a success is said again.
        fs::create_directories(data / "saves" / "save.test.bin.temp");
        testing::internal::CaptureStderr();
        update_save_file();
        update_save_file();
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "[WARN] Cannot write the save file " + path.string() + " (Is a directory)\n" + box);
        fs::remove(data / "saves" / "save.test.bin.temp");
    }
}

} // namespace
} // namespace morvex::test
