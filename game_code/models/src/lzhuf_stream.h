#pragma once
// The streamed input of the LZHUF decoder: where it stands in the compressed
// file, measured against the file's stored size.

#include <cstdint>

namespace quellmar::models {

// True once the decoder has taken more bytes than the stored file holds and
// the one or two bytes the bit reader fetches ahead: the stream is short of
// what its unpacked size promises.
bool lzhuf_input_exhausted(uint8_t* rdram);

} // namespace quellmar::models
