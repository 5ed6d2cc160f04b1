/*
 * Turns an Error value into a fixed English message by scanning a table of pairs in order, and
 * gives a generic text to any value without a row.
 */
#include "zip/zip.h"

namespace zip {

namespace {
struct ErrorText {
    Error error;
    const char* text;
};

// Rows are matched by value, not by position, so their order need not follow the enum's; if a
// value were repeated, the first row would win.
constexpr ErrorText error_texts[] = {
    {Error::None, "no error"},
    {Error::MappingFailed, "the archive could not be mapped"},
    {Error::NotAnArchive, "not a zip archive"},
    {Error::MultiDisk, "spanned archives are not supported"},
    {Error::BadCentralDirectory, "the central directory is damaged"},
    {Error::BadLocalHeader, "an entry's local header is damaged"},
    {Error::DataOutOfBounds, "an entry's data lies outside the archive"},
    {Error::UnsupportedMethod, "unsupported compression method"},
    {Error::Encrypted, "encrypted entries are not supported"},
    {Error::EntryTooLarge, "an entry is larger than allowed"},
    {Error::BufferTooSmall, "the destination buffer is too small"},
    {Error::SizeMismatch, "an entry's data does not have its declared size"},
    {Error::CorruptData, "an entry's compressed data is damaged"},
    {Error::NotFound, "no such entry"},
    {Error::WriteFailed, "the extracted data could not be written"},
};
} // namespace

const char* error_text(Error error) {
    for (const ErrorText& row : error_texts) {
        if (row.error == error) {
            return row.text;
        }
    }
    // Returned for any value that no row lists, such as an integer cast to Error.
    return "unknown error";
}

} // namespace zip
