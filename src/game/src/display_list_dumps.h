#pragma once
// Developer dumps of RDRAM for display-list debugging. A dump goes into a
// shared place such as /tmp, so its file is created new (never opened through
// a link planted under its name, never written over an existing file) and
// readable by this user only.

#include <cstdint>
#include <filesystem>
#include <string>

namespace pellnor::renderer {

// Writes `bytes` of RDRAM from `offset` as big-endian 32-bit words (each word
// most significant byte first) into a new file at `path`. Returns an empty
// text on success, else the reason.
std::string write_rdram_dump(const std::filesystem::path& path, uint8_t* rdram, uint32_t offset, uint32_t bytes);

} // namespace pellnor::renderer
