#pragma once
// Native open, save and folder dialogs on GTK 3. Every call runs on the main
// thread and blocks it until the user answers. Paths are UTF-8.

#include <cstddef>

typedef char nfdnchar_t;
typedef char nfdu8char_t;
typedef unsigned int nfdfiltersize_t;
typedef size_t nfdpathsetsize_t;

enum nfdresult_t {
    NFD_ERROR,  // the dialog could not be shown; NFD_GetError says why
    NFD_OKAY,   // the user chose something
    NFD_CANCEL, // the user closed the dialog without choosing
};

// One entry of the file-type list: the text shown, and comma-separated
// extensions without dots ("dds,png").
struct nfdu8filteritem_t {
    const nfdu8char_t* name;
    const nfdu8char_t* spec;
};
typedef nfdu8filteritem_t nfdnfilteritem_t;

// Opaque list of chosen paths from a multiple-selection dialog.
struct nfdpathset_t;

nfdresult_t NFD_Init();
void NFD_Quit();
const char* NFD_GetError();

// On NFD_OKAY *out holds a path to release with NFD_FreePathN.
nfdresult_t NFD_OpenDialogN(nfdnchar_t** out, const nfdnfilteritem_t* filters, nfdfiltersize_t count,
                            const nfdnchar_t* default_path);
nfdresult_t NFD_SaveDialogN(nfdnchar_t** out, const nfdnfilteritem_t* filters, nfdfiltersize_t count,
                            const nfdnchar_t* default_path, const nfdnchar_t* default_name);
nfdresult_t NFD_PickFolderN(nfdnchar_t** out, const nfdnchar_t* default_path);
void NFD_FreePathN(nfdnchar_t* path);

// On NFD_OKAY *out holds a set to release with NFD_PathSet_Free.
nfdresult_t NFD_OpenDialogMultipleN(const nfdpathset_t** out, const nfdnfilteritem_t* filters, nfdfiltersize_t count,
                                    const nfdnchar_t* default_path);
nfdresult_t NFD_PathSet_GetCount(const nfdpathset_t* set, nfdpathsetsize_t* count);
// On NFD_OKAY *out holds a copy to release with NFD_PathSet_FreePathN.
nfdresult_t NFD_PathSet_GetPathN(const nfdpathset_t* set, nfdpathsetsize_t index, nfdnchar_t** out);
void NFD_PathSet_FreePathN(const nfdnchar_t* path);
void NFD_PathSet_Free(const nfdpathset_t* set);
