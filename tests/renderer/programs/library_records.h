/*
 * Lists every shader record of a ShaderLibrary beside its member name, so a test can loop over all
 * the records and report a failure by name. The pointers refer into the library passed in, so the
 * vector must not outlive it; the names are string literals with static storage. Each string
 * spells the member it is paired with.
 */
#pragma once
// The shader library's records by name, for tests that walk all of them.

#include <utility>
#include <vector>

#include "vesk_programs/vesk_shader_library.h"

namespace Vesk::test {

// Builds a fresh vector on each call, in the order written below; a ShaderLibrary member missing
// from this list is never visited by a loop over the result.
inline std::vector<std::pair<const char*, const ShaderRecord*>> libraryRecords(const ShaderLibrary& library) {
    return {
        {"bicubicScaling", &library.bicubicScaling},
        {"boxFilter", &library.boxFilter},
        {"compose", &library.compose},
        {"debug", &library.debug},
        {"fbChangesClear", &library.fbChangesClear},
        {"fbChangesDrawColor", &library.fbChangesDrawColor},
        {"fbChangesDrawDepth", &library.fbChangesDrawDepth},
        {"fbReadAnyChanges", &library.fbReadAnyChanges},
        {"fbReadAnyFull", &library.fbReadAnyFull},
        {"fbReinterpret", &library.fbReinterpret},
        {"fbWriteColor", &library.fbWriteColor},
        {"fbWriteDepth", &library.fbWriteDepth},
        {"fbWriteDepthMS", &library.fbWriteDepthMS},
        {"gaussianFilterRGB3x3", &library.gaussianFilterRGB3x3},
        {"histogramAverage", &library.histogramAverage},
        {"histogramClear", &library.histogramClear},
        {"histogramSet", &library.histogramSet},
        {"idle", &library.idle},
        {"luminanceHistogram", &library.luminanceHistogram},
        {"postProcess", &library.postProcess},
        {"rspModify", &library.rspModify},
        {"rspProcess", &library.rspProcess},
        {"rspSmoothNormal", &library.rspSmoothNormal},
        {"rspVertexTestZ", &library.rspVertexTestZ},
        {"rspVertexTestZMS", &library.rspVertexTestZMS},
        {"rspWorld", &library.rspWorld},
        {"rtCopyColorToDepth", &library.rtCopyColorToDepth},
        {"rtCopyDepthToColor", &library.rtCopyDepthToColor},
        {"rtCopyColorToDepthMS", &library.rtCopyColorToDepthMS},
        {"rtCopyDepthToColorMS", &library.rtCopyDepthToColorMS},
        {"textureDecode", &library.textureDecode},
        {"textureCopy", &library.textureCopy},
        {"textureResolve", &library.textureResolve},
        {"videoInterfaceLinear", &library.videoInterfaceLinear},
        {"videoInterfaceNearest", &library.videoInterfaceNearest},
        {"videoInterfacePixel", &library.videoInterfacePixel},
    };
}

} // namespace Vesk::test
