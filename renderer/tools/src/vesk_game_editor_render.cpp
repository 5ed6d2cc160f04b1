// The "Render" tab: frame times of every stage as plotted lines with their
// averages, the texture pool, shader counts, the ubershader switches and the
// device's facts.

#include <imgui.h>

#include <array>
#include <atomic>
#include <iterator>

#include "plots/plots.h"
#include "vesk_app/vesk_application.h"
#include "vesk_app/vesk_application_window.h"
#include "vesk_app/vesk_present_ring.h"
#include "vesk_app/vesk_workload_ring.h"
#include "vesk_dl/vesk_state.h"
#include "vesk_programs/vesk_raster_shader_cache.h"
#include "vesk_textures/vesk_texture_cache.h"
#include "vesk_tools/vesk_game_editor.h"

namespace Vesk {

namespace {

// One row of the frame-time display: the legend label, the printf format of its average line, and
// the timer whose history is plotted.
struct Series {
    const char* label;
    // The average's line, with the average in milliseconds and its rate.
    const char* averageFormat;
    const ProfilingTimer* timer;
};

// Reads the shared flag, lets the checkbox edit a local copy and stores it back every frame, so
// other threads see the value through the atomic.
void drawSwitch(const char* label, std::atomic<bool>& value) {
    bool shown = value.load();
    ImGui::Checkbox(label, &shown);
    value.store(shown);
}

// Automatic and any other value fall through to "Unknown".
const char* graphicsApiName(UserConfiguration::GraphicsAPI api) {
    switch (api) {
    case UserConfiguration::GraphicsAPI::D3D12: return "Graphics API: D3D12";
    case UserConfiguration::GraphicsAPI::Vulkan: return "Graphics API: Vulkan";
    case UserConfiguration::GraphicsAPI::Metal: return "Graphics API: Metal";
    default: return "Graphics API: Unknown";
    }
}

} // namespace

void GameEditor::drawRender(State& state, const SharedView& shared) {
    Application& app = *state.external.app;
    WorkloadRing& workloads = *app.workloadQueue;
    // The order of this table sets both the order of the plotted lines and the order of the
    // average lines under the plot.
    const Series series[] = {
        {"Present", "Average Present (OS): %fms (%.1f FPS)\n", &app.presentQueue->presentProfiler},
        {"Renderer (CPU)", "Average Renderer (CPU): %fms (%.1f FPS)\n", &workloads.frameProfiler},
        {"Renderer (GPU)", "Average Renderer (GPU): %fms (%.1f FPS)\n", &workloads.gpuProfiler},
        {"Matching", "Average Matching (CPU): %fms (%.1f FPS)\n", &workloads.matchProfiler},
        {"Workload", "Average Workload: %fms (%.1f FPS)\n", &workloads.workloadProfiler},
        {"Display List (API)", "Average Display List (API): %fms (%.1f FPS)\n", &app.displayListsProfiler},
        {"Display List (CPU)", "Average Display List (CPU): %fms (%.1f FPS)\n", &state.displayListTimer},
        {"Update Screen (API)", "Average Update Screen (API): %fms (%.1f FPS)\n", &app.screenUpdateProfiler},
        {"Update Screen (VI Changed)", "Average Update Screen (VI Changed): %fms (%.1f FPS)\n",
         &state.viChangeTimer},
        {"Update Screen (CPU)", "Average Update Screen (CPU): %fms (%.1f FPS)\n", &state.screenUpdateTimer},
    };
    if (plots::BeginPlot("Frametimes")) {
        // Most timers belong to the workload and present threads: the tab plots
        // copies of their histories, never the rings they are writing.
        constexpr size_t seriesCount = std::size(series);
        std::array<ProfilingTimer::History, seriesCount> histories;
        for (size_t i = 0; i < seriesCount; i++) {
            series[i].timer->copyHistory(histories[i]);
        }
        plots::SetupAxisY("ms", true);
        // With Condition::Once the 0 to 20 ms range is set only when the plot first appears, so
        // later zooming or panning is kept.
        plots::SetupAxisLimitsY(0.0, 20.0, plots::Condition::Once);
        for (size_t i = 0; i < seriesCount; i++) {
            // The API screen update line starts hidden; its legend entry can still show it.
            if (series[i].timer == &app.screenUpdateProfiler) {
                plots::HideNextItem(true, plots::Condition::Once);
            }
            const ProfilingTimer::History& history = histories[i];
            // The history's write index is passed as the offset, so the ring is drawn from its
            // oldest sample to its newest, one unit per sample starting at x = 0.
            plots::PlotLine(series[i].label, history.values.data(), int(history.values.size()), 1.0, 0.0,
                            int(history.index));
        }
        plots::EndPlot();
        for (size_t i = 0; i < seriesCount; i++) {
            const double average = histories[i].average();
            // The rate is 1000 divided by the average in ms: an average of 16.667 ms prints 60.0
            // FPS.
            ImGui::Text(series[i].averageFormat, average, 1000.0 / average);
        }
        ImGui::NewLine();
        // Shown only when the cache is a TextureCache; its byte counts are divided by 1048576 to
        // print megabytes, so 268435456 bytes reads 256.0 MB.
        if (auto* cache = dynamic_cast<TextureCache*>(state.external.textureCache)) {
            uint64_t used = 0;
            uint64_t cached = 0;
            uint64_t limit = 0;
            cache->getReplacementPoolStats(used, cached, limit);
            ImGui::Text("Texture Pool Used: %.1f MB\n", used / 1048576.0);
            ImGui::Text("Texture Pool Cached: %.1f MB\n", cached / 1048576.0);
            ImGui::Text("Texture Pool Limit: %1.f MB\n", limit / 1048576.0);
            // The stream time is divided by 1000 before it is printed with the ms label.
            ImGui::Text("Average Texture Stream: %fms\n", cache->getAverageStreamLoadTime() / 1000.0);
        }
    }

    ImGui::NewLine();
    // The count is shown only when the external cache is a RasterShaderCache.
    if (auto* shaders = dynamic_cast<RasterShaderCache*>(state.external.rasterShaderCache)) {
        ImGui::Text("Specialized Shaders: %u", shaders->shaderCount());
    }
    ImGui::NewLine();
    // These two flags are atomics on the workload ring, edited here through drawSwitch.
    drawSwitch("Ubershaders Only", workloads.ubershadersOnly);
    drawSwitch("Ubershaders Visible", workloads.ubershadersVisible);
    ImGui::NewLine();
    ImGui::TextUnformatted(graphicsApiName(app.chosenGraphicsAPI));
    ImGui::Text("Display Refresh Rate (OS): %d\n", int(app.appWindow->getRefreshRate()));
    const sorvo::RenderDeviceCapabilities& capabilities = app.device->getCapabilities();
    // The swap chain's rate is shown only when the device reports display timing.
    if (capabilities.displayTiming) {
        ImGui::Text("Display Refresh Rate (RHI): %d\n", int(shared.swapChainRefreshRate));
    }
    const sorvo::RenderDeviceDescription& description = app.device->getDescription();
    ImGui::Text("Vendor ID: 0x%08x", description.vendor);
    // The cast makes the value match %llx whatever its own 64-bit type is.
    ImGui::Text("Driver Version: 0x%016llx", (unsigned long long)description.driverVersion);
    ImGui::Text("Raytracing: %d", int(capabilities.raytracing));
    ImGui::Text("Raytracing State Update: %d", int(capabilities.raytracingStateUpdate));
    ImGui::Text("Sample Locations: %d", int(capabilities.sampleLocations));
    ImGui::Text("Descriptor Indexing: %d", int(capabilities.descriptorIndexing));
    ImGui::Text("Scalar Block Layout: %d", int(capabilities.scalarBlockLayout));
    ImGui::Text("Sampler Mirror Clamp To Edge: %d", int(capabilities.samplerMirrorClampToEdge));
    ImGui::Text("Present Wait: %d", int(capabilities.presentWait));
    ImGui::Text("Display Timing: %d", int(capabilities.displayTiming));
    ImGui::Text("Prefer HDR: %d", int(capabilities.preferHDR));
}

} // namespace Vesk
