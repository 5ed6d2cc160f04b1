// The platform's own dialogs through the dialog library (GTK here).

#include "vesk_tools/vesk_file_dialog.h"

namespace Vesk {

namespace {

// Takes the library's answer: the path on success, empty on cancel or error
// (both are reported to the caller alike).
std::filesystem::path answer(nfdresult_t result, nfdnchar_t* chosen) {
    if (result != NFD_OKAY) {
        return {};
    }
    std::filesystem::path path(chosen);
    NFD_FreePathN(chosen);
    return path;
}

class NativeBackend : public FileDialog::Backend {
public:
    void initialize() override { NFD_Init(); }
    void finish() override { NFD_Quit(); }

    std::filesystem::path pickFolder() override {
        nfdnchar_t* chosen = nullptr;
        return answer(NFD_PickFolderN(&chosen, nullptr), chosen);
    }

    std::filesystem::path openFile(const std::vector<FileFilter>& filters) override {
        const std::vector<nfdu8filteritem_t> items = convertFilters(filters);
        nfdnchar_t* chosen = nullptr;
        return answer(NFD_OpenDialogN(&chosen, items.data(), nfdfiltersize_t(items.size()), nullptr), chosen);
    }

    std::filesystem::path saveFile(const std::vector<FileFilter>& filters) override {
        const std::vector<nfdu8filteritem_t> items = convertFilters(filters);
        nfdnchar_t* chosen = nullptr;
        return answer(NFD_SaveDialogN(&chosen, items.data(), nfdfiltersize_t(items.size()), nullptr, nullptr), chosen);
    }
};

} // namespace

std::unique_ptr<FileDialog::Backend> createNativeFileDialogBackend() { return std::make_unique<NativeBackend>(); }

} // namespace Vesk
