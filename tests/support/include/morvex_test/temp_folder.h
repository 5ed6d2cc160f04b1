#pragma once
// A fresh, uniquely named folder under the system's temporary folder, removed
// with everything in it when the fixture goes away.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace morvex::test {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    // Writes a file at `relative` (its folders made as needed); returns its path.
    std::filesystem::path write(const std::string& relative, std::span<const uint8_t> content) const;
    std::filesystem::path write(const std::string& relative, const std::string& content) const;

private:
    std::filesystem::path path_;
};

} // namespace morvex::test
