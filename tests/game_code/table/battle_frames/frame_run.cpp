#include "frame_run.h"

#include <unistd.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "battle_record.h"
#include "game_common/memory.h"
#include "game_in_window.h"
#include "game_kernel/memory_map.h"
#include "morvex_test/child_run.h"
#include "pellnor/debug_harness.h"
#include "pellnor_test/renderer_probe.h"
#include "tessavarine/events.h"
#include "tessavarine/threads.h"
#include "vulkan_fixture.h"

namespace quellmar::test {

namespace {

namespace fs = std::filesystem;

// Only turns a frame that never reaches the screen into a failure.
constexpr auto frame_limit = std::chrono::seconds(20);

// The child's state: set before the runtime starts, then used by the game
// thread alone.
struct Child {
    const std::vector<MilestonePicture>* pictures = nullptr;
    fs::path folder;
    fs::path shots;
    // Reached while the frame before was late; taken at the next read whose
    // frame before was drawn.
    std::vector<const MilestonePicture*> waiting;
};
Child child;

const MilestonePicture* picture_of(const Milestone& milestone) {
    for (const MilestonePicture& picture : *child.pictures) {
        if (picture.milestone == milestone.name) return &picture;
    }
    return nullptr;
}

std::vector<uint16_t> colour_image(uint8_t* rdram, uint32_t address) {
    std::vector<uint16_t> words(size_t(frame_width) * frame_height);
    for (size_t i = 0; i < words.size(); i++) words[i] = read_u16(rdram, address + uint32_t(2 * i));
    return words;
}

// The colour image as a PNG beside the window's, for a person to look at.
void save_colour_image(const std::vector<uint16_t>& words, const fs::path& png) {
    std::vector<uint8_t> rgb;
    rgb.reserve(words.size() * 3);
    for (uint16_t word : words) {
        const Rgb c = rgb_of_rgba16(word);
        rgb.insert(rgb.end(), {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b)});
    }
    stbi_write_png(png.c_str(), frame_width, frame_height, 3, rgb.data(), frame_width * 3);
}

void log_result(const std::string& milestone, const char* source, const std::string& what,
                const std::string& result) {
    std::fprintf(stderr, "picture %s %s %s: %s\n", milestone.c_str(), source, what.c_str(), result.c_str());
}

// The last present may still be on its way to the X server: the window is
// read until it shows the colour image the frame wrote to RDRAM.
std::optional<FrameImage> capture_shown(const fs::path& png, const FrameImage& written, const std::string& milestone) {
    const auto deadline = std::chrono::steady_clock::now() + frame_limit;
    std::optional<FrameImage> window;
    Mismatch mismatch{1, "no screenshot of the window"};
    while (mismatch.count != 0 && std::chrono::steady_clock::now() < deadline) {
        window = quellmar::debug::capture_window(png.string()) ? FrameImage::from_window_png(png) : std::nullopt;
        if (window) mismatch = compare_with(*window, written);
        if (mismatch.count != 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    log_result(milestone, "window", "shows-rdram",
               mismatch.count == 0 ? "ok" : mismatch.first + " (" + std::to_string(mismatch.count) + " pixels)");
    return window;
}

void log_check(const std::string& milestone, const char* source, const ExpectedFrame::Check& check) {
    for (const ExpectedFrame::ShapeResult& shape : check.shapes) log_result(milestone, source, shape.name, shape.result);
    if (check.left != 0) {
        std::fprintf(stderr, "left %s %s: %u pixels keep an older frame's colour: %s\n", milestone.c_str(), source,
                     check.left, check.why_left.c_str());
    }
}

// On the game thread at controller 0's read, whose state is what the frame
// before it was drawn from. That frame's tasks were queued after its retrace;
// the game waits here, letting its scheduler run them, until the renderer has
// shown that frame.
void take_picture(uint8_t* rdram, const MilestonePicture& picture) {
    ExpectedFrame expected = picture.expect(rdram);
    for (const std::string& shape : picture.shows) expected.require(shape);
    const uint32_t framebuffer = osViGetNextFramebuffer();
    const auto deadline = std::chrono::steady_clock::now() + frame_limit;
    while (read(rdram, kernel::scheduler_step) != 0 && std::chrono::steady_clock::now() < deadline) {
        yield_self_1ms(rdram);
    }
    if (!pellnor::test::wait_until_shown(framebuffer, frame_limit)) {
        log_result(picture.milestone, "window", "frame", "the frame was never shown");
        return;
    }
    const std::vector<uint16_t> words = colour_image(rdram, framebuffer);
    save_colour_image(words, child.shots / (picture.milestone + "-rdram.png"));
    const FrameImage written = FrameImage::from_rgba16(words);
    const std::optional<FrameImage> window =
        capture_shown(child.shots / (picture.milestone + ".png"), written, picture.milestone);
    log_check(picture.milestone, "rdram", expected.check_rdram(written));
    if (window) {
        log_check(picture.milestone, "window", expected.check_window(*window, written));
    } else {
        log_result(picture.milestone, "window", "picture", "no screenshot of the window");
    }
}

[[noreturn]] void finish(const char* how) {
    std::ofstream(child.folder / "validation.txt") << sorvo::test::validationMessages();
    sorvo::test::removeValidationFiles();
    end_run(how);
}

// Once per frame, at controller 0's read, on the game thread.
void observe(uint8_t* rdram, const ScriptFollower& follower, const std::vector<const Milestone*>& reached) {
    watch_round(rdram);
    for (const Milestone* milestone : reached) {
        if (const MilestonePicture* picture = picture_of(*milestone)) child.waiting.push_back(picture);
    }
    // A late frame was never handed to the renderer: the screen still shows
    // an older one.
    if (!child.waiting.empty() && read(rdram, kernel::frame_late) == 0) {
        for (const MilestonePicture* picture : child.waiting) take_picture(rdram, *picture);
        child.waiting.clear();
    }
    if (follower.finished() && child.waiting.empty()) finish("goal");
    if (follower.over_budget()) finish("budget");
}

[[noreturn]] void run_child(const std::vector<uint8_t>& rom, const GameScript& script,
                            const std::vector<MilestonePicture>& pictures, const fs::path& folder,
                            const fs::path& shots) {
    // Everything the run prints, the driver's and the layers' lines too.
    const fs::path log = folder / "run.txt";
    std::FILE* out = std::fopen(log.c_str(), "w");
    if (out == nullptr) std::_Exit(5);
    dup2(fileno(out), STDOUT_FILENO);
    dup2(fileno(out), STDERR_FILENO);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    sorvo::test::enableValidation();
    // A crash of the game or the renderer names where it happened.
    quellmar::debug::install_crash_handler();
    fs::create_directories(shots);
    child.pictures = &pictures;
    child.folder = folder;
    child.shots = shots;
    // The run never returns: it outlives the runtime on this thread.
    const GameInWindow run{rom, folder / "data", &script, observe};
    run_game_in_window(run);
}

std::vector<PictureResult> read_pictures(const std::string& output) {
    std::vector<PictureResult> pictures;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("picture ", 0) != 0) continue;
        std::istringstream words(line.substr(8));
        PictureResult picture;
        words >> picture.milestone >> picture.source;
        std::string rest;
        std::getline(words, rest);
        const size_t colon = rest.find(": ");
        picture.what = rest.substr(1, colon - 1);
        picture.result = colon == std::string::npos ? rest : rest.substr(colon + 2);
        pictures.push_back(picture);
    }
    return pictures;
}

} // namespace

FramesReport run_frames(const std::vector<uint8_t>& rom, const GameScript& script,
                        const std::vector<MilestonePicture>& pictures, const fs::path& shots) {
    morvex::test::ChildRun run;
    const fs::path folder = run.folder();
    const fs::path shots_folder = shots.empty() ? folder / "shots" : shots;
    const int status = run.run([&] { run_child(rom, script, pictures, folder, shots_folder); });
    FramesReport report;
    report.run = read_run_report(folder / "run.txt", status);
    report.pictures = read_pictures(report.run.output);
    std::ifstream validation(folder / "validation.txt");
    std::stringstream text;
    text << validation.rdbuf();
    report.validation = text.str();
    return report;
}

} // namespace quellmar::test
