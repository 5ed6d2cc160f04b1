/*
 * Blends each workload's RDP tile rectangles between the previous and the current game frame, then
 * uploads them. process copies the recorded tiles into interpRdpTiles and moves the corner
 * coordinates of each tile that the frame map marks as matched. upload passes both tile lists to
 * uploadMatched for the RDPTiles buffer.
 */
#include "vesk_interpolation/vesk_interpolation_processors.h"
#include "vesk_game_frame_access.h"

namespace Vesk {

void TileProcessor::process(const ProcessParams& params) {
    if (params.prevFrame == nullptr) return;
    WorkloadQueue& queue = *params.workloadQueue;
    const float w = params.curFrameWeight;
    for (const uint32_t slot : params.curFrame->workloadIds) {
        const GameFrameMap::WorkloadMap* map = validMap(*params.curFrame, slot);
        if (map == nullptr) continue;
        DrawData& data = workloadOf(queue, slot).drawData();
        // Copying first means tiles without a matched entry keep their current coordinates.
        data.interpRdpTiles = data.rdpTiles;
        for (uint32_t k = 0; k < data.interpRdpTiles.size(); k++) {
            const GameFrameMap::TileMap* entry = entryOf(map->tiles, k);
            if (entry == nullptr || !entry->matched) continue;
            interop::RDPTile& tile = data.interpRdpTiles[k];
            float* coordinates[4] = {&tile.uls, &tile.ult, &tile.lrs, &tile.lrt};
            for (int c = 0; c < 4; c++) {
                // Each corner moves from the previous value toward the current one by w: from 10,
                // current 20, w 0.25 gives 12.5, and w 1 leaves 20.
                const float from = entry->prevCoords[c];
                *coordinates[c] = from + (*coordinates[c] - from) * w;
            }
        }
    }
}

void TileProcessor::upload(const ProcessParams& params) {
    uploadMatched(params, &DrawData::interpRdpTiles, &DrawData::rdpTiles, DrawBuffers::RDPTiles);
}

} // namespace Vesk
