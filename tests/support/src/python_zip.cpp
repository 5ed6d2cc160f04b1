/*
 * Builds zip archives for tests by running a Python zipfile script. This allows duplicate names,
 * names that keep a backslash, directory and symlink entries, and a chosen compression method per
 * entry. Each entry becomes three script arguments: name, method, and the path of a temporary file
 * holding its content. The script reads them in threes after the archive path and the comment.
 */
#include "morvex_test/python_zip.h"

#include "morvex_test/shell.h"

namespace morvex::test {

namespace {

// A method other than dir or symlink must be a key of methods, or the script raises and fails. A
// directory entry sets the Unix directory mode plus the DOS directory bit, and its content file is
// read but unused.
constexpr const char* writer_script = R"PY(
import sys, zipfile, warnings
warnings.simplefilter("ignore")  # duplicate names are written on purpose
methods = {"stored": zipfile.ZIP_STORED, "deflate": zipfile.ZIP_DEFLATED, "lzma": zipfile.ZIP_LZMA}
archive, comment, spec = sys.argv[1], sys.argv[2], sys.argv[3:]
with zipfile.ZipFile(archive, "w") as z:
    z.comment = comment.encode()
    for i in range(0, len(spec), 3):
        name, method = spec[i], spec[i + 1]
        content = open(spec[i + 2], "rb").read()
        if method == "dir":
            info = zipfile.ZipInfo(name)
            info.external_attr = 0o40755 << 16 | 0x10
            z.writestr(info, b"")
            continue
        if method == "symlink":  # a Unix symbolic link whose content is its target
            info = zipfile.ZipInfo(name)
            info.create_system = 3
            info.external_attr = 0o120777 << 16
            z.writestr(info, content)
            continue
        info = zipfile.ZipInfo(name)  # keeps a backslash in the name as it is
        info.compress_type = methods[method]
        z.writestr(info, content)
)PY";

} // namespace

std::string write_python_zip(const std::filesystem::path& archive, const std::vector<PythonZipEntry>& entries,
                             const std::string& comment) {
    // Contents go through files: one argument may not exceed 128 KiB.
    TempFolder contents;
    std::vector<std::string> arguments = {archive.string(), comment};
    for (size_t i = 0; i < entries.size(); i++) {
        arguments.push_back(entries[i].name);
        arguments.push_back(entries[i].method);
        // Each content file is named by the entry's index, so entries with equal names never
        // overwrite each other's content.
        arguments.push_back(contents.write(std::to_string(i), entries[i].content).string());
    }
    std::string output;
    int status = run_python(writer_script, arguments, &output);
    // Returns an empty string on success, otherwise the exit status and the script's combined
    // stdout and stderr. The content files are removed when contents goes out of scope.
    return status == 0 ? std::string() : "python failed (" + std::to_string(status) + "): " + output;
}

} // namespace morvex::test
