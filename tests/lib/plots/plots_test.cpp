// Plots built in headless ImGui frames (no renderer): the axes they fit, where
// samples land, the ring order of the samples, and lines hidden from the
// legend or from the start.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "plots/plots.h"

namespace {

class PlotsTest : public ::testing::Test {
protected:
    // Builds a headless ImGui context. No settings file is written, and the display size gives the
    // window room. Asking for the font atlas pixels builds the atlas that ImGui's NewFrame needs,
    // even though nothing uploads it. The plots context is made after ImGui's, and TearDown
    // destroys the two in reverse order.
    void SetUp() override {
        imgui = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(800.0f, 600.0f);
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        context = plots::CreateContext();
    }

    void TearDown() override {
        plots::DestroyContext(context);
        ImGui::DestroyContext(imgui);
    }

    // One frame with a window holding the plot; `body` runs between BeginPlot
    // and EndPlot. Returns the window's draw list vertex count.
    int frame(const std::function<void()>& body) {
        // The window is pinned to the same position and size every frame, so pixel positions
        // computed in one frame still hold when a later frame draws or takes a click.
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(600.0f, 500.0f));
        ImGui::Begin("window");
        int vertices = 0;
        if (plots::BeginPlot("Frametimes")) {
            body();
            plots::EndPlot();
        }
        // Read before End, while the plot's window is still the one GetWindowDrawList returns.
        vertices = ImGui::GetWindowDrawList()->VtxBuffer.Size;
        ImGui::End();
        ImGui::Render();
        return vertices;
    }

    // Whether the window's last draw data has a vertex within 2 pixels of p.
    static bool vertexNear(ImVec2 p) {
        const ImDrawData* data = ImGui::GetDrawData();
        // Scans every command list of the last Render, not only the plot window's, with a 2-pixel
        // tolerance on each axis for line thickness and rounding.
        for (int list = 0; list < data->CmdListsCount; list++) {
            for (const ImDrawVert& vertex : data->CmdLists[list]->VtxBuffer) {
                if (std::fabs(vertex.pos.x - p.x) <= 2.0f && std::fabs(vertex.pos.y - p.y) <= 2.0f) {
                    return true;
                }
            }
        }
        return false;
    }

    ImGuiContext* imgui = nullptr;
    plots::Context* context = nullptr;
};

TEST_F(PlotsTest, LimitsApplyOnceAndTheAxisThenFitsTheLines) {
    const double values[4] = {3.0, 5.0, 4.0, 7.0};
    plots::Range firstY;
    plots::Range laterY;
    plots::Range laterX;
    frame([&] {
        plots::SetupAxisY("ms", true);
        plots::SetupAxisLimitsY(0.0, 20.0, plots::Condition::Once);
        // Read right after the Once limits, so this frame shows 0..20 before any line has been
        // fitted.
        firstY = plots::GetAxisRangeY();
        plots::PlotLine("Present", values, 4);
    });
    frame([&] {
        plots::SetupAxisY("ms", true);
        plots::SetupAxisLimitsY(0.0, 20.0, plots::Condition::Once);
        // Read before this frame's PlotLine, yet already 3..7: the fit comes from the values drawn
        // in the first frame. X fits the sample indices 0..3 of the four values.
        laterY = plots::GetAxisRangeY();
        laterX = plots::GetAxisRangeX();
        plots::PlotLine("Present", values, 4);
    });
    EXPECT_EQ(firstY.min, 0.0);
    EXPECT_EQ(firstY.max, 20.0);
    EXPECT_EQ(laterY.min, 3.0);
    EXPECT_EQ(laterY.max, 7.0);
    EXPECT_EQ(laterX.min, 0.0);
    EXPECT_EQ(laterX.max, 3.0);
}

TEST_F(PlotsTest, WithoutAutoFitTheLimitsStay) {
    const double values[3] = {50.0, 60.0, 70.0};
    plots::Range y;
    for (int i = 0; i < 3; i++) {
        frame([&] {
            // Auto-fit is off, so the Once limits 0..20 hold through all three frames although
            // every value lies above 20.
            plots::SetupAxisY("ms", false);
            plots::SetupAxisLimitsY(0.0, 20.0, plots::Condition::Once);
            y = plots::GetAxisRangeY();
            plots::PlotLine("Present", values, 3);
        });
    }
    EXPECT_EQ(y.min, 0.0);
    EXPECT_EQ(y.max, 20.0);
}

TEST_F(PlotsTest, RingSamplesStartAtTheOffset) {
    // Oldest sample at index 2: the line reads 30, 40, 10, 20 from x = 0.
    const double values[4] = {10.0, 20.0, 30.0, 40.0};
    auto body = [&] {
        plots::SetupAxisY("ms", true);
        plots::PlotLine("Present", values, 4, 1.0, 0.0, 2);
    };
    // A first frame lets the auto-fit settle on Y 10..40 and X 0..3, so the second frame maps
    // points with the same range it draws with.
    frame(body);
    ImVec2 expected[4];
    ImVec2 unshifted;
    frame([&] {
        body();
        const double ring[4] = {30.0, 40.0, 10.0, 20.0};
        for (int i = 0; i < 4; i++) {
            expected[i] = plots::PlotToPixels(i, ring[i]);
        }
        // Where the sample 20 would land at x = 1 without the offset. With offset 2 that x holds
        // 40, so no vertex may be there.
        unshifted = plots::PlotToPixels(1, 20.0);
    });
    for (const ImVec2& point : expected) {
        EXPECT_TRUE(vertexNear(point)) << point.x << ", " << point.y;
    }
    EXPECT_FALSE(vertexNear(unshifted));
}

TEST_F(PlotsTest, HiddenOnceStartsHiddenAndTheLegendShowsIt) {
    const double values[2] = {1.0, 2.0};
    bool hidden[3] = {};
    auto body = [&](int index) {
        plots::PlotLine("Present", values, 2);
        // Once hides the item only the first time it appears, so later frames repeat this call
        // without hiding it again, and a legend click can show it.
        plots::HideNextItem(true, plots::Condition::Once);
        plots::PlotLine("Update Screen (API)", values, 2);
        hidden[index] = plots::IsItemHidden("Update Screen (API)");
    };
    frame([&] { body(0); });
    EXPECT_TRUE(hidden[0]);

    // Click the legend's second entry: press in one frame, release in the next.
    const float lineHeight = ImGui::GetTextLineHeight();
    ImVec2 entry;
    frame([&] {
        const ImVec2 topLeft = plots::PlotToPixels(plots::GetAxisRangeX().min, plots::GetAxisRangeY().max);
        // A point inside the legend's second row, measured from the plot area's top-left corner,
        // which is the pixel of the X minimum and the Y maximum.
        entry = ImVec2(topLeft.x + 12.0f, topLeft.y + 6.0f + lineHeight * 1.5f);
        body(1);
    });
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = entry;
    io.MouseDown[0] = true;
    frame([&] { body(1); });
    io.MouseDown[0] = false;
    frame([&] { body(1); });
    // Reads the state in a frame after the click, so hidden[2] reflects the toggle.
    frame([&] { body(2); });
    EXPECT_FALSE(hidden[2]);
}

TEST_F(PlotsTest, AHiddenLineDrawsNothing) {
    const double values[64] = {};
    // Both frames draw the same plot, so the vertex difference is the line's own vertices, more
    // than one for each of the 64 samples.
    const int shown = frame([&] { plots::PlotLine("Present", values, 64); });
    const int hidden = frame([&] {
        plots::HideNextItem(true, plots::Condition::Always);
        plots::PlotLine("Present", values, 64);
    });
    EXPECT_GT(shown, hidden + 64);
}

} // namespace
