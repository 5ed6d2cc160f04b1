#pragma once
// Line plots drawn with Dear ImGui. A plot is opened with BeginPlot, set up,
// filled with lines and closed with EndPlot, all inside one ImGui window and
// frame; what the developer changes (hidden lines) is kept per plot, by the
// plot's ImGui identifier, in the current context. Use on the thread that
// builds the ImGui frame.

#include <imgui.h>

namespace plots {

struct Context;

// Contexts are made after the ImGui context and destroyed before it. The first
// one made becomes current.
Context* CreateContext();
void DestroyContext(Context* context);
void SetCurrentContext(Context* context);
Context* GetCurrentContext();

// When a setting applies: every frame, or only the first time the plot or item
// is seen.
enum class Condition { Always, Once };

// The value range of the plot's vertical axis or the sample range of its
// horizontal one.
struct Range {
    double min = 0.0;
    double max = 1.0;
};

// A width of 0 or less fills the available width; a height of 0 takes the
// default height. False when the plot is not visible: then nothing else of the
// plot is called and EndPlot is not either.
bool BeginPlot(const char* title, ImVec2 size = ImVec2(-1.0f, 0.0f));
void EndPlot();

// The vertical axis: its label, and whether it fits the shown lines every
// frame. Before the first line.
void SetupAxisY(const char* label, bool autoFit);
void SetupAxisLimitsY(double min, double max, Condition condition = Condition::Once);

// The next line starts hidden (or shown); with Once only the first time the
// plot sees it, so that the developer's choice in the legend sticks.
void HideNextItem(bool hidden = true, Condition condition = Condition::Once);

// `count` samples at x = x0 + i * xscale, sample i being values[(offset + i) %
// count]: a ring buffer whose oldest sample sits at `offset`.
void PlotLine(const char* label, const double* values, int count, double xscale = 1.0, double x0 = 0.0,
              int offset = 0);

// Between BeginPlot and EndPlot: the axes as the last frame drew them, a
// point's position on the screen, and whether a line is hidden.
Range GetAxisRangeX();
Range GetAxisRangeY();
ImVec2 PlotToPixels(double x, double y);
bool IsItemHidden(const char* label);

} // namespace plots
