#pragma once
// What the frame's commands set for reading a texture: the other modes'
// cycle type and texture filter, the tile the F3D texture command names, and
// the eight tiles' addressing, followed command by command.

#include <array>
#include <cstdint>
#include <optional>

#include "morvex_test/texture_filter.h"

namespace quellmar::test {

using morvex::test::TextureSampling;
using morvex::test::TileAxis;

class TextureModes {
public:
    // One command of an F3D display list or an RDP command list (its two
    // words); commands that set none of the above are passed over.
    void follow(uint32_t w0, uint32_t w1);
    // The high other-mode word as a Turbo3D state sets it whole.
    void set_othermode_high(uint32_t word) { othermode_high = word; }

    // How the tile the texture command names is read: nothing when the other
    // modes ask for a filter these pictures do not paint (the average filter).
    std::optional<TextureSampling> sampling() const;

private:
    uint32_t othermode_high = 0;
    uint32_t tile = 0;
    struct Tile {
        TileAxis s, t;
    };
    std::array<Tile, 8> tiles{};
};

} // namespace quellmar::test
