#include "zip/zip.h"

#include <algorithm>
#include <limits>
#include <vector>
#include <zlib.h>
#include <zstd.h>

namespace zip {

namespace {

// Pieces handed to the sink: large enough for few calls, small enough that
// nothing close to a whole entry is ever held.
constexpr size_t piece_size = size_t(1) << 18;

// Hands pieces on while they stay within the declared size.
class Receiver {
public:
    Receiver(const EntrySink& sink, uint64_t declared) : sink_(sink), declared_(declared) {}

    // False ends the extraction (refused, or more data than declared).
    bool give(std::span<const uint8_t> data) {
        if (data.empty()) {
            return true;
        }
        if (data.size() > declared_ - offset_) {
            overrun_ = true;
            return false;
        }
        if (!sink_(offset_, data)) {
            refused_ = true;
            return false;
        }
        offset_ += data.size();
        return true;
    }
    // The result once the input has ended (or `give` returned false).
    Error finish(Error decoder_error) const {
        if (refused_) {
            return Error::WriteFailed;
        }
        if (overrun_) {
            return Error::SizeMismatch;
        }
        if (decoder_error != Error::None) {
            return decoder_error;
        }
        return offset_ == declared_ ? Error::None : Error::SizeMismatch;
    }

private:
    const EntrySink& sink_;
    uint64_t declared_;
    uint64_t offset_ = 0;
    bool refused_ = false;
    bool overrun_ = false;
};

Error extract_stored(std::span<const uint8_t> source, Receiver& receiver) {
    for (size_t at = 0; at < source.size(); at += piece_size) {
        if (!receiver.give(source.subspan(at, std::min(piece_size, source.size() - at)))) {
            break;
        }
    }
    return receiver.finish(Error::None);
}

Error extract_deflate(std::span<const uint8_t> source, Receiver& receiver) {
    z_stream stream{};
    // Negative window bits: raw deflate, as zip stores it, without zlib header.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        return Error::CorruptData;
    }
    std::vector<uint8_t> out(piece_size);
    // zlib counts input in 32-bit units; larger spans are fed in pieces.
    constexpr size_t input_piece = std::numeric_limits<uInt>::max();
    size_t in_done = 0;
    int status = Z_OK;
    bool stopped = false;
    while (status == Z_OK && !stopped) {
        stream.next_in = const_cast<Bytef*>(source.data() + in_done);
        stream.avail_in = uInt(std::min(source.size() - in_done, input_piece));
        stream.next_out = out.data();
        stream.avail_out = uInt(out.size());
        const uInt in_given = stream.avail_in;
        status = inflate(&stream, Z_NO_FLUSH);
        in_done += in_given - stream.avail_in;
        const size_t produced = out.size() - stream.avail_out;
        stopped = !receiver.give(std::span<const uint8_t>(out.data(), produced));
        // Neither input taken nor output made: the stream ended early.
        if (status == Z_BUF_ERROR) {
            break;
        }
    }
    inflateEnd(&stream);
    if (stopped || status == Z_STREAM_END) {
        return receiver.finish(Error::None);
    }
    return receiver.finish(Error::CorruptData);
}

Error extract_zstd(std::span<const uint8_t> source, Receiver& receiver) {
    ZSTD_DStream* stream = ZSTD_createDStream();
    if (stream == nullptr) {
        return Error::CorruptData;
    }
    std::vector<uint8_t> out(piece_size);
    ZSTD_inBuffer input{source.data(), source.size(), 0};
    Error error = Error::None;
    bool stopped = false;
    size_t hint = 1;
    // A hint of 0 ends a frame; further frames may follow in the same entry.
    while (!stopped && (input.pos < input.size || hint != 0)) {
        ZSTD_outBuffer output{out.data(), out.size(), 0};
        const size_t consumed_before = input.pos;
        hint = ZSTD_decompressStream(stream, &output, &input);
        if (ZSTD_isError(hint)) {
            error = Error::CorruptData;
            break;
        }
        stopped = !receiver.give(std::span<const uint8_t>(out.data(), output.pos));
        // Input used up with a frame still open and nothing more to write: truncated.
        if (!stopped && input.pos == input.size && input.pos == consumed_before && output.pos == 0 && hint != 0) {
            error = Error::CorruptData;
            break;
        }
    }
    ZSTD_freeDStream(stream);
    return receiver.finish(stopped ? Error::None : error);
}

} // namespace

Error extract_entry(std::span<const uint8_t> bytes, const Entry& entry, const EntrySink& sink, const Limits& limits) {
    if (entry.is_encrypted) {
        return Error::Encrypted;
    }
    if (entry.uncompressed_size > limits.max_entry_size) {
        return Error::EntryTooLarge;
    }
    std::span<const uint8_t> source;
    if (Error error = entry_data(bytes, entry, source); error != Error::None) {
        return error;
    }
    Receiver receiver(sink, entry.uncompressed_size);
    switch (Method(entry.method)) {
    case Method::Stored:
        if (entry.compressed_size != entry.uncompressed_size) {
            return Error::SizeMismatch;
        }
        return extract_stored(source, receiver);
    case Method::Deflate: return extract_deflate(source, receiver);
    case Method::Zstd: return extract_zstd(source, receiver);
    }
    return Error::UnsupportedMethod;
}

} // namespace zip
