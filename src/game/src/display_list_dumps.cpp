/*
 * Streams a range of RDRAM to a newly created file in chunks of 4096 words, turning each word to
 * big-endian byte order first. Failures to open, write or close come back as text instead of
 * stopping the program.
 */
#include "display_list_dumps.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>

#include "rdram_commands.h"

namespace pellnor::renderer {

namespace {

constexpr uint32_t chunk_words = 4096;

uint32_t big_endian(uint32_t value) {
    return std::endian::native == std::endian::little ? __builtin_bswap32(value) : value;
}

} // namespace

std::string write_rdram_dump(const std::filesystem::path& path, uint8_t* rdram, uint32_t offset, uint32_t bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::strerror(errno);
    std::array<uint8_t, chunk_words * 4> chunk;
    std::string reason;
    // Only whole words are written, so a trailing 1 to 3 bytes of `bytes` are dropped; a failure
    // ends the loop at the next check.
    for (uint32_t done = 0; done + 4 <= bytes && reason.empty();) {
        const uint32_t words = std::min<uint32_t>(chunk_words, (bytes - done) / 4);
        for (uint32_t i = 0; i < words; ++i) {
            const uint32_t value = big_endian(quellmar::rdram_commands::word(rdram, offset + done + 4 * i));
            std::memcpy(chunk.data() + 4 * i, &value, 4);
        }
        for (uint32_t written = 0; written < words * 4;) {
            const ssize_t result = ::write(fd, chunk.data() + written, words * 4 - written);
            // A write interrupted by a signal is retried, and a short write continues from where
            // it stopped.
            if (result < 0 && errno == EINTR) continue;
            if (result <= 0) {
                reason = result < 0 ? std::strerror(errno) : "nothing was written";
                break;
            }
            written += uint32_t(result);
        }
        done += words * 4;
    }
    // A close failure is reported only when no earlier error was.
    if (::close(fd) != 0 && reason.empty()) reason = std::strerror(errno);
    return reason;
}

} // namespace pellnor::renderer
