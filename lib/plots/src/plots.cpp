/*
 * Keeps each plot's state in a map keyed by its ImGui ID, and BeginPlot makes that state current
 * until EndPlot. BeginPlot reserves the frame, draws its background, title and border, and clears
 * the per-frame line list and extents. Each PlotLine maps its samples to pixels through the ranges
 * the previous frame settled on, draws them clipped to the plot area, and widens the extents.
 * EndPlot draws the axis labels, the y label and the legend, whose rows toggle the hidden flag. It
 * then refits x, and y when auto-fit is on, from the extents for the next frame.
 */
#include "plots/plots.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "current_context/current_context.h"

namespace plots {

namespace {

constexpr float DefaultHeight = 300.0f;
// Pixel gap used for the plot area's inset, the title, the legend's corner offset, the
// swatch-to-label gap and the axis labels.
constexpr float Padding = 6.0f;
constexpr float LegendSwatch = 10.0f;

// Line colours in the order lines first appear in a plot.
constexpr ImU32 Palette[] = {
    IM_COL32(0, 114, 189, 255),  IM_COL32(217, 83, 25, 255),  IM_COL32(237, 177, 32, 255),
    IM_COL32(126, 47, 142, 255), IM_COL32(119, 172, 48, 255), IM_COL32(77, 190, 238, 255),
    IM_COL32(162, 20, 47, 255),  IM_COL32(255, 255, 255, 255), IM_COL32(255, 105, 180, 255),
    IM_COL32(150, 150, 150, 255),
};
constexpr int PaletteSize = int(sizeof(Palette) / sizeof(Palette[0]));

// Kept across frames for each line: the hidden flag, flipped by the legend or set by HideNextItem,
// and the palette colour given when the line was first seen.
struct ItemState {
    bool hidden = false;
    ImU32 color = 0;
};

// The data extents the lines of one frame cover.
struct Extents {
    // Starts inverted, so the first add sets both bounds and empty() stays true until then.
    double min = DBL_MAX;
    double max = -DBL_MAX;

    bool empty() const { return min > max; }
    void add(double value) {
        min = std::min(min, value);
        max = std::max(max, value);
    }
};

// x and y are the ranges this frame maps with. seen becomes true at the first EndPlot and gates
// Once limits. area is the inner rectangle lines are drawn in.
struct PlotState {
    bool seen = false;
    Range x;
    Range y;
    bool autoFitY = false;
    std::string yLabel;
    ImRect area;
    std::unordered_map<std::string, ItemState> items;
    // Labels of the lines of the current frame, in call order, for the legend.
    std::vector<std::string> frameItems;
    Extents frameX;
    Extents frameY;
};

} // namespace

// The nextItem fields hold a pending HideNextItem request until the next PlotLine or EndPlot
// clears it.
struct Context {
    std::unordered_map<ImGuiID, PlotState> plots;
    PlotState* current = nullptr;
    bool nextItemHideSet = false;
    bool nextItemHidden = false;
    Condition nextItemCondition = Condition::Once;
};

namespace {

current_context::CurrentContext<Context> contexts;

// Every call made between BeginPlot and EndPlot reaches the open plot through this.
PlotState& currentPlot() {
    IM_ASSERT(contexts.get() != nullptr && contexts.get()->current != nullptr && "call between BeginPlot and EndPlot");
    return *contexts.get()->current;
}

// Linear map from plot.x onto the area's width, and a zero span puts every point at the centre.
// With x 0..10 and an area from 100 to 300, x = 5 gives t = 0.5 and pixel 200.
float toPixelsX(const PlotState& plot, double x) {
    const double span = plot.x.max - plot.x.min;
    const double t = span != 0.0 ? (x - plot.x.min) / span : 0.5;
    return float(plot.area.Min.x + t * plot.area.GetWidth());
}

// Same as x but measured up from the area's bottom, since screen y grows downward: y.min lands on
// area.Max.y.
float toPixelsY(const PlotState& plot, double y) {
    const double span = plot.y.max - plot.y.min;
    const double t = span != 0.0 ? (y - plot.y.min) / span : 0.5;
    return float(plot.area.Max.y - t * plot.area.GetHeight());
}

// A fitted range never collapses to a point, so that a flat line is drawn in
// the middle of the plot rather than dividing by zero.
Range fitted(const Extents& extents) {
    // For extents 4..4, half is 2 and the range is 2..6. For 0..0, half is 0.5 and the range is
    // -0.5..0.5.
    if (extents.min == extents.max) {
        const double half = extents.min != 0.0 ? std::abs(extents.min) * 0.5 : 0.5;
        return {extents.min - half, extents.max + half};
    }
    return {extents.min, extents.max};
}

// One row per line of this frame, stacked from the area's top-left corner. A click flips the
// hidden flag, which shows from the next frame's PlotLine because the line is already drawn.
void drawLegend(PlotState& plot, ImDrawList* drawList) {
    const float lineHeight = ImGui::GetTextLineHeight();
    ImVec2 cursor(plot.area.Min.x + Padding, plot.area.Min.y + Padding);
    for (const std::string& label : plot.frameItems) {
        ItemState& item = plot.items[label];
        const ImVec2 textSize = ImGui::CalcTextSize(label.c_str(), nullptr, true);
        const ImRect row(cursor, ImVec2(cursor.x + LegendSwatch + Padding + textSize.x, cursor.y + lineHeight));
        const ImGuiID id = ImGui::GetID(("##legend_" + label).c_str());
        // Marks the ID alive this frame, since the row is never submitted through ItemAdd.
        ImGui::KeepAliveID(id);
        bool hovered = false;
        bool held = false;
        if (ImGui::ButtonBehavior(row, id, &hovered, &held)) {
            item.hidden = !item.hidden;
        }
        const ImU32 textColor = ImGui::GetColorU32(item.hidden ? ImGuiCol_TextDisabled : ImGuiCol_Text);
        const float swatchTop = cursor.y + (lineHeight - LegendSwatch) * 0.5f;
        drawList->AddRectFilled(ImVec2(cursor.x, swatchTop), ImVec2(cursor.x + LegendSwatch, swatchTop + LegendSwatch),
                                item.hidden ? ImGui::GetColorU32(ImGuiCol_TextDisabled) : item.color);
        // Text from "##" on is not drawn, matching the width CalcTextSize measured with hidden
        // text skipped.
        drawList->AddText(ImVec2(cursor.x + LegendSwatch + Padding, cursor.y), textColor, label.c_str(),
                          ImGui::FindRenderedTextEnd(label.c_str()));
        cursor.y += lineHeight;
    }
}

void drawAxisLabels(const PlotState& plot, ImDrawList* drawList) {
    const ImU32 color = ImGui::GetColorU32(ImGuiCol_Text);
    char text[32];
    // y.max goes at the top right, y.min at the bottom right, both right-aligned inside the area.
    snprintf(text, sizeof(text), "%g", plot.y.max);
    drawList->AddText(ImVec2(plot.area.Max.x - ImGui::CalcTextSize(text).x - Padding, plot.area.Min.y), color, text);
    snprintf(text, sizeof(text), "%g", plot.y.min);
    drawList->AddText(ImVec2(plot.area.Max.x - ImGui::CalcTextSize(text).x - Padding,
                             plot.area.Max.y - ImGui::GetTextLineHeight()),
                      color, text);
}

} // namespace

Context* CreateContext() { return contexts.create(); }

void DestroyContext(Context* context) { contexts.destroy(context); }

void SetCurrentContext(Context* context) { contexts.set(context); }

Context* GetCurrentContext() { return contexts.get(); }

bool BeginPlot(const char* title, ImVec2 size) {
    IM_ASSERT(contexts.get() != nullptr && contexts.get()->current == nullptr && "no plot context, or EndPlot missing");
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) {
        return false;
    }
    const ImGuiID id = ImGui::GetID(title);
    // A width of 0 or less fills the available region, and a height of 0 or less uses
    // DefaultHeight.
    const float width = size.x > 0.0f ? size.x : ImGui::GetContentRegionAvail().x;
    const float height = size.y > 0.0f ? size.y : DefaultHeight;
    const ImVec2 min = window->DC.CursorPos;
    const ImRect frame(min, ImVec2(min.x + width, min.y + height));
    // The layout cursor advances even when ItemAdd then rejects the clipped item, so later widgets
    // keep their place.
    ImGui::ItemSize(frame);
    if (!ImGui::ItemAdd(frame, id)) {
        // Returns before the state is made current, so nothing else of the plot may be called.
        return false;
    }

    PlotState& plot = contexts.get()->plots[id];
    contexts.get()->current = &plot;
    // Per-frame data is reset; items, ranges and seen persist.
    plot.frameItems.clear();
    plot.frameX = {};
    plot.frameY = {};

    ImDrawList* drawList = window->DrawList;
    drawList->AddRectFilled(frame.Min, frame.Max, ImGui::GetColorU32(ImGuiCol_FrameBg));
    const float titleHeight = ImGui::GetTextLineHeight() + Padding;
    const char* titleEnd = ImGui::FindRenderedTextEnd(title);
    const float titleWidth = ImGui::CalcTextSize(title, titleEnd).x;
    drawList->AddText(ImVec2(frame.Min.x + (width - titleWidth) * 0.5f, frame.Min.y + Padding * 0.5f),
                      ImGui::GetColorU32(ImGuiCol_Text), title, titleEnd);
    // The area sits below the title line and is inset by Padding on the other three sides.
    plot.area = ImRect(ImVec2(frame.Min.x + Padding, frame.Min.y + titleHeight),
                       ImVec2(frame.Max.x - Padding, frame.Max.y - Padding));
    drawList->AddRect(plot.area.Min, plot.area.Max, ImGui::GetColorU32(ImGuiCol_Border));
    return true;
}

void EndPlot() {
    PlotState& plot = currentPlot();
    ImDrawList* drawList = ImGui::GetWindowDrawList();
    drawAxisLabels(plot, drawList);
    if (!plot.yLabel.empty()) {
        drawList->AddText(ImVec2(plot.area.Min.x + Padding, plot.area.Max.y - ImGui::GetTextLineHeight()),
                          ImGui::GetColorU32(ImGuiCol_Text), plot.yLabel.c_str());
    }
    drawLegend(plot, drawList);
    // The next frame shows what this one held.
    if (!plot.frameX.empty()) {
        plot.x = fitted(plot.frameX);
    }
    if (plot.autoFitY && !plot.frameY.empty()) {
        plot.y = fitted(plot.frameY);
    }
    // From now on, SetupAxisLimitsY with Once no longer applies to this plot.
    plot.seen = true;
    contexts.get()->current = nullptr;
    // Drops a HideNextItem request that no PlotLine consumed.
    contexts.get()->nextItemHideSet = false;
}

void SetupAxisY(const char* label, bool autoFit) {
    PlotState& plot = currentPlot();
    plot.yLabel = label != nullptr ? label : "";
    plot.autoFitY = autoFit;
}

void SetupAxisLimitsY(double min, double max, Condition condition) {
    PlotState& plot = currentPlot();
    // Once applies only before this plot's first EndPlot.
    if (condition == Condition::Always || !plot.seen) {
        plot.y = {min, max};
    }
}

void HideNextItem(bool hidden, Condition condition) {
    contexts.get()->nextItemHideSet = true;
    contexts.get()->nextItemHidden = hidden;
    contexts.get()->nextItemCondition = condition;
}

void PlotLine(const char* label, const double* values, int count, double xscale, double x0, int offset) {
    PlotState& plot = currentPlot();
    const std::string key = label;
    const bool firstTime = plot.items.find(key) == plot.items.end();
    ItemState& item = plot.items[key];
    if (firstTime) {
        // Counts the new entry, so the first line gets Palette[0] and the eleventh wraps back to
        // it.
        item.color = Palette[(plot.items.size() - 1) % PaletteSize];
    }
    // With Once, only a label seen for the first time takes the request, so a legend toggle
    // survives later frames.
    if (contexts.get()->nextItemHideSet && (firstTime || contexts.get()->nextItemCondition == Condition::Always)) {
        item.hidden = contexts.get()->nextItemHidden;
    }
    contexts.get()->nextItemHideSet = false;
    // Recorded even when hidden, so the legend still lists the line and can show it again.
    plot.frameItems.push_back(key);
    if (item.hidden || count <= 0) {
        return;
    }

    std::vector<ImVec2> points(static_cast<size_t>(count));
    // Brings a negative or oversized offset into 0..count-1. For example, offset -1 with count 5
    // gives (-1 + 5) % 5 = 4.
    const int start = ((offset % count) + count) % count;
    for (int i = 0; i < count; i++) {
        const double x = x0 + i * xscale;
        const double y = values[(start + i) % count];
        plot.frameX.add(x);
        plot.frameY.add(y);
        // Mapped with last frame's ranges, so samples outside them fall outside the area and are
        // cut by the clip rect below.
        points[size_t(i)] = ImVec2(toPixelsX(plot, x), toPixelsY(plot, y));
    }
    ImDrawList* drawList = ImGui::GetWindowDrawList();
    drawList->PushClipRect(plot.area.Min, plot.area.Max, true);
    drawList->AddPolyline(points.data(), count, item.color, ImDrawFlags_None, 1.0f);
    drawList->PopClipRect();
}

Range GetAxisRangeX() { return currentPlot().x; }

Range GetAxisRangeY() { return currentPlot().y; }

ImVec2 PlotToPixels(double x, double y) {
    const PlotState& plot = currentPlot();
    return ImVec2(toPixelsX(plot, x), toPixelsY(plot, y));
}

bool IsItemHidden(const char* label) {
    const PlotState& plot = currentPlot();
    const auto it = plot.items.find(label);
    // False for a label this plot has never drawn.
    return it != plot.items.end() && it->second.hidden;
}

} // namespace plots
