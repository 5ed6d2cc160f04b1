#pragma once
// Read-only access to the files of a texture pack, whether the pack is a
// folder or a zip archive. Names are relative to the pack root with '/'
// separators. After construction every operation but iteration may run on
// several threads at once.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace Vesk {

// vesk_filesystem.cpp
class FileSystemIteratorImplementation {
public:
    virtual ~FileSystemIteratorImplementation() = default;
    // The current file's name, valid until the next increment.
    virtual const std::string& value() = 0;
    virtual void increment() = 0;
    // True when both stand at the same position.
    virtual bool compare(const FileSystemIteratorImplementation* other) const = 0;
};

class FileSystem {
public:
    class Iterator {
    public:
        explicit Iterator(std::shared_ptr<FileSystemIteratorImplementation> implementation);
        const std::string& operator*() const;
        Iterator& operator++();
        bool operator==(const Iterator& other) const;
        bool operator!=(const Iterator& other) const { return !(*this == other); }

    private:
        std::shared_ptr<FileSystemIteratorImplementation> implementation;
    };

    virtual ~FileSystem() = default;
    virtual Iterator begin() const = 0;
    virtual Iterator end() const = 0;
    // Reads the whole file into dst, which must hold at least its size.
    virtual bool load(const std::string& name, uint8_t* dst, size_t dstSize) const = 0;
    // The file's size in bytes, 0 when there is no such file.
    virtual size_t getSize(const std::string& name) const = 0;
    virtual bool exists(const std::string& name) const = 0;
    // The name as this pack lists it, empty when there is none.
    virtual std::string makeCanonical(const std::string& name) const = 0;
};

// Turns every '\' into '/': pack names may come from tools on either kind of system.
std::string toForwardSlashes(std::string name);

// One texture pack to load: a folder, or a zip archive with the folder inside
// it that is the pack root (empty for the archive's root).
struct ReplacementDirectory {
    std::filesystem::path dirOrZipPath;
    std::string zipBasePath;

    ReplacementDirectory() = default;
    ReplacementDirectory(const std::filesystem::path& dirOrZipPath, const std::string& zipBasePath = "")
        : dirOrZipPath(dirOrZipPath), zipBasePath(zipBasePath) {}
};

// vesk_filesystem_directory.cpp
// A pack in a folder. Names that lead outside the root (through "..", an
// absolute path or a link) are treated as absent: packs come from mods.
class FileSystemDirectory : public FileSystem {
public:
    explicit FileSystemDirectory(const std::filesystem::path& root);
    ~FileSystemDirectory() override;

    Iterator begin() const override;
    Iterator end() const override;
    bool load(const std::string& name, uint8_t* dst, size_t dstSize) const override;
    size_t getSize(const std::string& name) const override;
    bool exists(const std::string& name) const override;
    std::string makeCanonical(const std::string& name) const override;

private:
    // root/name when it stays inside the root once links are resolved.
    bool insideRoot(const std::string& name, std::filesystem::path& resolved) const;

    // The root resolved once, with a trailing '/'; empty when it does not exist.
    std::string rootPrefix;
    std::shared_ptr<FileSystemIteratorImplementation> endIterator;
};

// vesk_filesystem_zip.cpp
enum class ZipCompression : uint32_t {
    None = 0,
    Deflate = 1,
    Zstd = 2,
};

struct FileSystemZipInfo {
    uint64_t localHeaderOffset = 0;
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
    uint32_t crc32 = 0; // kept as the archive gives it, not verified
    ZipCompression compression = ZipCompression::None;
};

// A pack in a zip archive (".vkz"), mapped once for the object's life.
class FileSystemZip : public FileSystem {
public:
    // Null when the archive cannot be mapped or its directory is damaged.
    static std::unique_ptr<FileSystemZip> create(const std::filesystem::path& archive, const std::string& baseFolder);

    FileSystemZip(const std::filesystem::path& archive, const std::string& baseFolder);
    ~FileSystemZip() override;
    bool isOpen() const;

    Iterator begin() const override;
    Iterator end() const override;
    bool load(const std::string& name, uint8_t* dst, size_t dstSize) const override;
    size_t getSize(const std::string& name) const override;
    bool exists(const std::string& name) const override;
    std::string makeCanonical(const std::string& name) const override;

    struct Implementation;

private:
    std::unique_ptr<Implementation> implementation;
};

} // namespace Vesk
