#pragma once
// A fresh, uniquely named folder under the system's temporary folder, removed
// with everything in it when the fixture goes away.

#include <filesystem>

namespace morvex::test {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace morvex::test
