#pragma once
// Which message a battle announcement shows: the round's call or the
// winner's message, by the file its model was loaded from.

#include <cstdint>
#include <string>

namespace quellmar::test {

struct Announcement {
    std::string name; // of its shape
    uint16_t colour;  // of its texture's shades; 0, a black no message shows, for another file
};

Announcement announcement_of(uint8_t* rdram, uint32_t record);

} // namespace quellmar::test
