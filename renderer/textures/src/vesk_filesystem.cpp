/*
 * Forwards FileSystem::Iterator's dereference, step and equality to a shared backend
 * implementation, so each file system supplies only its own walk; toForwardSlashes turns every
 * backslash of a name into a forward slash.
 */
#include "vesk_textures/vesk_filesystem.h"

#include <algorithm>

namespace Vesk {

FileSystem::Iterator::Iterator(std::shared_ptr<FileSystemIteratorImplementation> implementation)
    : implementation(std::move(implementation)) {}

const std::string& FileSystem::Iterator::operator*() const { return implementation->value(); }

FileSystem::Iterator& FileSystem::Iterator::operator++() {
    implementation->increment();
    return *this;
}

bool FileSystem::Iterator::operator==(const Iterator& other) const {
    return implementation->compare(other.implementation.get());
}

std::string toForwardSlashes(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

} // namespace Vesk
