#include "vesk_textures/vesk_filesystem.h"

#include <fstream>

namespace Vesk {

namespace fs = std::filesystem;

namespace {

// The path of `candidate` relative to `canonicalRoot` with '/' separators, when
// it lies inside the root. Both must already be canonical.
bool relativeInside(const fs::path& canonicalRoot, const fs::path& candidate, std::string& relative) {
    fs::path result = candidate.lexically_relative(canonicalRoot);
    if (result.empty() || result.is_absolute() || *result.begin() == "..") {
        return false;
    }
    relative = result.generic_string();
    return true;
}

fs::path canonicalRootOf(const fs::path& root) {
    std::error_code error;
    fs::path canonical = fs::weakly_canonical(root, error);
    return error ? root : canonical;
}

class FileSystemDirectoryIterator : public FileSystemIteratorImplementation {
public:
    // The end position.
    FileSystemDirectoryIterator() = default;

    explicit FileSystemDirectoryIterator(const fs::path& root) : rootPath(root), canonicalRoot(canonicalRootOf(root)) {
        std::error_code error;
        walk = fs::recursive_directory_iterator(root, error);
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

    // Moves on until the walk stands at a regular file inside the root (links
    // to files are followed, so a link leading out of the pack is passed over).
    void settle() {
        name.clear();
        while (walk != fs::recursive_directory_iterator()) {
            std::error_code error;
            if (walk->is_regular_file(error)) {
                fs::path canonical = fs::weakly_canonical(walk->path(), error);
                if (!error && relativeInside(canonicalRoot, canonical, name)) {
                    return;
                }
            }
            advance();
        }
        name.clear();
    }

    fs::path rootPath;
    fs::path canonicalRoot;
    fs::recursive_directory_iterator walk;
    std::string name;
};

} // namespace

FileSystemDirectory::FileSystemDirectory(const fs::path& root)
    : rootPath(root), endIterator(std::make_shared<FileSystemDirectoryIterator>()) {}

FileSystemDirectory::~FileSystemDirectory() = default;

FileSystem::Iterator FileSystemDirectory::begin() const {
    return Iterator(std::make_shared<FileSystemDirectoryIterator>(rootPath));
}

FileSystem::Iterator FileSystemDirectory::end() const { return Iterator(endIterator); }

bool FileSystemDirectory::insideRoot(const std::string& name, fs::path& resolved) const {
    if (name.empty()) {
        return false;
    }
    std::error_code error;
    resolved = fs::weakly_canonical(rootPath / name, error);
    std::string relative;
    return !error && relativeInside(canonicalRootOf(rootPath), resolved, relative);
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
    fs::path resolved;
    if (!insideRoot(name, resolved)) {
        return false;
    }
    std::error_code error;
    return fs::exists(resolved, error);
}

std::string FileSystemDirectory::makeCanonical(const std::string& name) const {
    std::error_code error;
    fs::path canonical = fs::canonical(rootPath / name, error);
    if (error) {
        return {};
    }
    std::string relative;
    if (!relativeInside(canonicalRootOf(rootPath), canonical, relative)) {
        return {};
    }
    return relative;
}

} // namespace Vesk
