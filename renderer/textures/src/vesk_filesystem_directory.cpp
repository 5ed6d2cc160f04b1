#include "vesk_textures/vesk_filesystem.h"

#include <fstream>

namespace Vesk {

namespace fs = std::filesystem;

namespace {

// The root's canonical path followed by '/', the prefix every name inside the
// pack resolves to; empty when the root cannot be resolved (nothing is inside).
std::string rootPrefixOf(const fs::path& root) {
    std::error_code error;
    fs::path canonical = fs::canonical(root, error);
    if (error) {
        return {};
    }
    std::string prefix = canonical.generic_string();
    if (prefix.empty() || prefix.back() != '/') {
        prefix += '/';
    }
    return prefix;
}

// The name of `resolved` (a canonical path) relative to the root, when it lies
// inside it; the root itself is not a name.
bool relativeInside(const std::string& rootPrefix, const std::string& resolved, std::string& relative) {
    if (rootPrefix.empty() || resolved.size() <= rootPrefix.size() ||
        resolved.compare(0, rootPrefix.size(), rootPrefix) != 0) {
        return false;
    }
    relative = resolved.substr(rootPrefix.size());
    return true;
}

// Resolves root/name through every link, once; false when it does not exist
// or leads outside the root.
bool resolveInside(const std::string& rootPrefix, const std::string& name, fs::path& resolved, std::string& relative) {
    if (name.empty() || rootPrefix.empty()) {
        return false;
    }
    std::error_code error;
    resolved = fs::canonical(fs::path(rootPrefix) / name, error);
    return !error && relativeInside(rootPrefix, resolved.generic_string(), relative);
}

// Walks the pack from its resolved root. Entries are classified by the types
// the directory listing gives, so a plain file costs no call to the file
// system; only a link is resolved, and listed (under its target's name) when
// it leads to a file inside the root. Links to folders are not descended into.
class FileSystemDirectoryIterator : public FileSystemIteratorImplementation {
public:
    // The end position.
    FileSystemDirectoryIterator() = default;

    explicit FileSystemDirectoryIterator(std::string rootPrefix) : rootPrefix(std::move(rootPrefix)) {
        if (this->rootPrefix.empty()) {
            return;
        }
        std::error_code error;
        walk = fs::recursive_directory_iterator(this->rootPrefix, error);
        if (error) {
            walk = {};
            return;
        }
        settle();
    }

    const std::string& value() override { return name; }

    void increment() override {
        advance();
        settle();
    }

    bool compare(const FileSystemIteratorImplementation* other) const override {
        auto* directory = dynamic_cast<const FileSystemDirectoryIterator*>(other);
        return directory != nullptr && walk == directory->walk;
    }

private:
    // A folder that cannot be read ends the walk instead of throwing: the
    // files listed so far stay usable.
    void advance() {
        std::error_code error;
        walk.increment(error);
        if (error) {
            walk = {};
        }
    }

    bool current() {
        const fs::directory_entry& entry = *walk;
        std::error_code error;
        if (entry.is_symlink(error)) {
            fs::path resolved;
            return resolveInside(rootPrefix, entry.path().generic_string().substr(rootPrefix.size()), resolved,
                                 name) &&
                   fs::is_regular_file(resolved, error);
        }
        if (error || !entry.is_regular_file(error)) {
            return false;
        }
        // The walk started at the resolved root, so the path begins with it.
        name = entry.path().generic_string().substr(rootPrefix.size());
        return true;
    }

    void settle() {
        while (walk != fs::recursive_directory_iterator()) {
            if (current()) {
                return;
            }
            advance();
        }
        name.clear();
    }

    std::string rootPrefix;
    fs::recursive_directory_iterator walk;
    std::string name;
};

} // namespace

FileSystemDirectory::FileSystemDirectory(const fs::path& root)
    : rootPrefix(rootPrefixOf(root)), endIterator(std::make_shared<FileSystemDirectoryIterator>()) {}

FileSystemDirectory::~FileSystemDirectory() = default;

FileSystem::Iterator FileSystemDirectory::begin() const {
    return Iterator(std::make_shared<FileSystemDirectoryIterator>(rootPrefix));
}

FileSystem::Iterator FileSystemDirectory::end() const { return Iterator(endIterator); }

bool FileSystemDirectory::insideRoot(const std::string& name, fs::path& resolved) const {
    std::string relative;
    return resolveInside(rootPrefix, name, resolved, relative);
}

bool FileSystemDirectory::load(const std::string& name, uint8_t* dst, size_t dstSize) const {
    fs::path resolved;
    if (!insideRoot(name, resolved)) {
        return false;
    }
    std::ifstream stream(resolved, std::ios::binary);
    if (!stream.is_open()) {
        return false;
    }
    // A file shorter than dstSize leaves the rest of dst untouched.
    stream.read(reinterpret_cast<char*>(dst), std::streamsize(dstSize));
    return !stream.bad();
}

size_t FileSystemDirectory::getSize(const std::string& name) const {
    fs::path resolved;
    if (!insideRoot(name, resolved)) {
        return 0;
    }
    std::error_code error;
    uintmax_t size = fs::file_size(resolved, error);
    return error ? 0 : size_t(size);
}

bool FileSystemDirectory::exists(const std::string& name) const {
    // Resolving succeeds only for what exists.
    fs::path resolved;
    return insideRoot(name, resolved);
}

std::string FileSystemDirectory::makeCanonical(const std::string& name) const {
    fs::path resolved;
    std::string relative;
    return resolveInside(rootPrefix, name, resolved, relative) ? relative : std::string();
}

} // namespace Vesk
