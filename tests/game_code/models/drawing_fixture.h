#pragma once
// Models being drawn on synthetic RDRAM: an instance (or kmd object) with its
// record, a template whose nodes have Turbo3D objects and states, node
// transforms, the frame's list buffers and the camera's view-projection.

#include <cstdint>
#include <utility>
#include <vector>

#include "animation_fixture.h"

namespace quellmar::test {

using Commands = std::vector<std::pair<uint32_t, uint32_t>>;

class DrawingFixture : public AnimationFixture {
protected:
    void SetUp() override;

    // A model instance of `count` nodes, each with `objects` Turbo3D objects,
    // transforms when `with_nodes`, vertices at (16 k, 0, 0) for k < 4 (node i
    // shifted by 100 i in y).
    void make_instance(uint32_t count, uint32_t objects = 2, bool with_nodes = true);
    // A kmd object of `count` nodes with display lists.
    void make_kmd(uint32_t count, bool with_nodes = true);
    // Points the list cursors at empty buffers of framebuffer set `set`.
    void open_frame(uint16_t set = 0);
    Commands main_list();
    std::vector<std::vector<uint32_t>> turbo3d_list();
    // The entries of the frame's sorted draw list, head first.
    std::vector<uint32_t> sorted();
    uint32_t state(uint32_t set, uint32_t node) { return record + 0xAB0 + 88 * (30 * set + node); }
    uint32_t template_object(uint32_t node, uint32_t k) { return word(templ + 0x154 + 4 * node) + 16 * k; }
    void put_float_matrix(uint32_t address, const std::vector<float>& values);

    uint32_t templ = 0;
    uint32_t asset = 0;
    uint32_t main_start = 0;
    uint32_t turbo3d_start = 0;
};

} // namespace quellmar::test
