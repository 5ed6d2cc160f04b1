// The cameras of a displayed frame: every recorded view, projection and
// view-projection at the frame's weight and at the previous displayed frame's,
// interpolated with the scene camera's rigid body, widened to the target
// aspect ratio when the game's projection asks for it or is a full-width 3D
// view, or replaced by the debugger's free camera.

#include <algorithm>
#include <cmath>

#include "vesk_interpolation/vesk_interpolation_processors.h"
#include "vesk_game_frame_access.h"

namespace Vesk {

namespace {

// Values of a group's aspectRatio setting. A missing group counts as AspectAutomatic, and any
// other value keeps the game's projection unscaled.
constexpr uint8_t AspectAutomatic = 0;
constexpr uint8_t AspectAlways = 2;
// Viewport origins from this value up are anchored to no screen edge.
constexpr uint16_t UnanchoredOrigin = 0x800;

int32_t nearestInt(float x) { return int32_t(std::round(x)); }

// Scales column 0 of every row, the clip-space x that row-vector points get from the projection; f
// below 1 squeezes the image horizontally so a wider slice fits.
void scaleFirstColumn(float4x4& m, float f) {
    for (int i = 0; i < 4; i++) m[i][0] *= f;
}

// The viewport's rectangle in quarter pixels, from its scale and translation
// and its clip ratios.
FixedRect viewportRect(const interop::RSPViewport& viewport, const int16_t* clip) {
    const float sx = viewport.scale.x, sy = viewport.scale.y;
    const float tx = viewport.translate.x, ty = viewport.translate.y;
    // Each edge is translate minus clip ratio times scale, in quarter pixels; translate 160, scale
    // 160 and ratios -1 and 1 give x0 = 1280 and x1 = 0, hence the min and max below.
    const int32_t x0 = nearestInt((tx - clip[0] * sx) * 4.0f);
    const int32_t y0 = nearestInt((ty - clip[1] * sy) * 4.0f);
    const int32_t x1 = nearestInt((tx - clip[2] * sx) * 4.0f);
    const int32_t y1 = nearestInt((ty - clip[3] * sy) * 4.0f);
    return FixedRect(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
}

// A 3D view that fills the pair's width, is not anchored to an edge and is
// wider than tall is widened automatically.
bool qualifiesForWidening(const DrawData& data, uint32_t v, const Projection& projection,
                          const FramebufferPair& pair) {
    FixedRect area = projection.scissorRect;
    if (projection.usesViewport()) {
        const interop::RSPViewport* viewport = entryOf(data.rspViewportVector, v);
        // Each viewport owns four clip ratios from v * 4; the check uses 64 bits so a large v
        // cannot wrap past the size.
        if (viewport == nullptr || uint64_t(v) * 4 + 4 > data.viewportClipRatios.size()) return false;
        area = area.intersection(viewportRect(*viewport, &data.viewportClipRatios[size_t(v) * 4]));
    }
    const uint16_t* origin = entryOf(data.viewportOrigins, v);
    // Full width means reaching both horizontal edges of the pair's scissor; an empty area or a
    // missing origin never qualifies.
    return !area.isEmpty() && area.ulx <= pair.scissorRect.ulx && area.lrx >= pair.scissorRect.lrx &&
           origin != nullptr && *origin == UnanchoredOrigin && area.width(true, true) > area.height(true, true);
}

float aspectFactor(const ProjectionProcessor::ProcessParams& params, const DrawData& data, uint32_t v,
                   const Projection& projection, const FramebufferPair& pair) {
    const TransformGroup* group = viewProjectionGroup(data, v);
    const uint8_t setting = group != nullptr ? group->aspectRatio : AspectAutomatic;
    // For example, an aspectRatioScale of 4/3 gives a factor of 0.75 on clip-space x.
    const float widened = 1.0f / params.aspectRatioScale;
    if (setting == AspectAlways) return widened;
    if (setting == AspectAutomatic && qualifiesForWidening(data, v, projection, pair)) return widened;
    return 1.0f;
}

} // namespace

void ProjectionProcessor::process(const ProcessParams& params) {
    WorkloadQueue& queue = *params.workloadQueue;
    for (const uint32_t slot : params.curFrame->workloadIds) {
        DrawData& data = workloadOf(queue, slot).drawData();
        // The interpolated and previous copies start equal to the recorded matrices. Views that no
        // projection reaches, or that processScene skips, are therefore drawn without motion, and
        // the vectors get the sizes processScene's index checks rely on.
        data.interpViewTransforms = data.viewTransforms;
        data.prevViewTransforms = data.viewTransforms;
        data.interpProjTransforms = data.projTransforms;
        data.prevProjTransforms = data.projTransforms;
        data.interpViewProjTransforms = data.viewProjTransforms;
        data.prevViewProjTransforms = data.viewProjTransforms;
    }
    // Perspective and orthographic scenes are each numbered from 0. sceneIndex only names a scene
    // within its own list, and the debugger camera compares it only for perspective projections.
    for (size_t i = 0; i < params.curFrame->perspectiveScenes.size(); i++) {
        processScene(params, params.curFrame->perspectiveScenes[i], i);
    }
    for (size_t i = 0; i < params.curFrame->orthographicScenes.size(); i++) {
        processScene(params, params.curFrame->orthographicScenes[i], i);
    }
}

void ProjectionProcessor::processScene(const ProcessParams& params, const GameScene& scene, size_t sceneIndex) {
    WorkloadQueue& queue = *params.workloadQueue;
    for (const GameIndices::Projection& x : scene.projections) {
        const Projection& projection = projectionOf(queue, x);
        if (projection.scissorRect.isNull()) continue;
        Workload& workload = workloadOf(queue, x.workloadIndex);
        DrawData& data = workload.drawData();
        const uint32_t v = projection.transformsIndex;
        // interpViewProjTransforms has the size of both view-projection copies, so this check
        // covers every write below.
        if (v >= data.viewTransforms.size() || v >= data.projTransforms.size() ||
            v >= data.interpViewProjTransforms.size()) {
            continue;
        }
        const DebuggerCamera& camera = workload.debuggerCamera;

        // body stays null, meaning no motion, unless there is a previous frame, a valid map, a
        // matched entry and both previous matrices, and the debugger camera is off.
        const GameFrameMap::ViewProjectionMap* body = nullptr;
        const float4x4* prevView = nullptr;
        const float4x4* prevProjRecorded = nullptr;
        const GameFrameMap::WorkloadMap* map = validMap(*params.curFrame, x.workloadIndex);
        if (params.prevFrame != nullptr && map != nullptr && !camera.enabled) {
            const GameFrameMap::ViewProjectionMap* entry = entryOf(map->viewProjections, v);
            if (entry != nullptr && entry->matched) {
                const DrawData& prevData = workloadOf(queue, map->prevWorkloadIndex).drawData();
                prevView = entryOf(prevData.viewTransforms, entry->prevIndex);
                prevProjRecorded = entryOf(prevData.projTransforms, entry->prevIndex);
                if (prevView != nullptr && prevProjRecorded != nullptr) body = entry;
            }
        }

        // The same factor goes on the current and the previous projection, so widening never
        // appears as motion.
        const float f = aspectFactor(params, data, v, projection, pairOf(queue, x));
        float4x4 view = data.viewTransforms[v];
        float4x4 proj = data.projTransforms[v];
        // The debugger camera replaces only perspective projections of its chosen scene and is
        // still widened below.
        if (camera.enabled && projection.type == Projection::Type::Perspective && sceneIndex == camera.sceneIndex) {
            view = camera.viewMatrix;
            proj = camera.projMatrix;
        }
        scaleFirstColumn(proj, f);

        // Without a rigid body, the interpolated and previous outputs both equal the current
        // widened matrices.
        float4x4 interpView = view, prevViewOut = view, interpProj = proj, prevProjOut = proj;
        if (body != nullptr) {
            const RigidBody& rigidBody = body->rigidBody;
            // The view follows the rigid body from the previous recorded view to the current one,
            // once at this frame's weight and once at the previous displayed frame's weight.
            interpView = rigidBody.lerp(params.curFrameWeight, *prevView, view, true);
            prevViewOut = rigidBody.lerp(params.prevFrameWeight, *prevView, view, true);
            // The projection is blended only when position or rotation motion is on; otherwise it
            // stays current while the view moves.
            if (rigidBody.linearEnabled || rigidBody.angularEnabled) {
                float4x4 prevProj = *prevProjRecorded;
                scaleFirstColumn(prevProj, f);
                interpProj = lerpMatrix(prevProj, proj, params.curFrameWeight);
                prevProjOut = lerpMatrix(prevProj, proj, params.prevFrameWeight);
            }
        }
        data.interpViewTransforms[v] = interpView;
        data.interpProjTransforms[v] = interpProj;
        data.prevViewTransforms[v] = prevViewOut;
        data.prevProjTransforms[v] = prevProjOut;
        data.interpViewProjTransforms[v] = hlsl::mul(interpView, interpProj);
        data.prevViewProjTransforms[v] = hlsl::mul(prevViewOut, prevProjOut);
    }
}

void ProjectionProcessor::upload(const ProcessParams& params) {
    uploads.clear();
    for (const uint32_t slot : params.curFrame->workloadIds) {
        Workload& workload = params.workloadQueue->workloadAt(slot);
        const DrawData& data = workload.drawData();
        // Only interpolated view-projections are sent, to each workload's ViewProjTransforms
        // buffer. The count never exceeds the recorded or the interpolated vector.
        uploads.push_back({data.interpViewProjTransforms.data(), 0,
                           std::min(data.viewProjTransforms.size(), data.interpViewProjTransforms.size()),
                           sizeof(float4x4), sorvo::RenderBufferFlag::STORAGE, {},
                           &workload.drawBuffers.pairs[DrawBuffers::ViewProjTransforms]});
    }
    uploader->submit(params.worker, uploads);
}

} // namespace Vesk
