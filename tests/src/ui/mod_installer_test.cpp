// The mod installer on archives written by Python's zipfile: what each kind of
// handed-over file stages and reports, packages whose entries try to leave the
// mods folder, leftovers and planted links, finishing and cancelling.
#include "morvexui/mod_installer.h"

#include "mod_test_files.h"

#include "morvex/game_registry.h"
#include "morvex_test/python_zip.h"
#include "morvex_test/temp_folder.h"
#include "morvex_test/zip_builder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>

namespace morvexui::test {
namespace {

namespace fs = std::filesystem;
using morvex::test::Bytes;
using morvex::test::PythonZipEntry;
using morvex::test::bytes_of;
using morvex::test::manifest_text;

// Each test gets a fresh data folder registered as the config path, and a separate source folder
// for the files handed to the installer.
class ModInstallerTest : public testing::Test {
protected:
    void SetUp() override {
        // The tests expect the installer to use data/mods, as mods() builds it, after this
        // registration.
        morvex::register_config_path(data.path());
        fs::create_directories(mods());
    }

public:
    // Used by the table's cases.

    fs::path mods() const { return data.path() / "mods"; }
    // Handed-over files are written to the source folder, never into the mods folder, so listing()
    // shows only what the installer put there.
    fs::path outside(const std::string& name) const { return source.path() / name; }

    // A mod archive's bytes: its manifest (when an id is given) and other files.
    // Built in memory; packages, whose entry names matter, are written by Python.
    static Bytes archive_bytes(const std::string& mod_id, const std::vector<PythonZipEntry>& files = {}) {
        // The manifest is deflated and every other file is stored, whatever method the entry
        // names. An empty mod_id leaves out mod.json, which gives texture packs and invalid mods.
        morvex::test::ZipBuilder builder;
        if (!mod_id.empty()) builder.deflated("mod.json", bytes_of(manifest_text(mod_id)));
        for (const PythonZipEntry& file : files) builder.stored(file.name, file.content);
        return builder.build();
    }
    fs::path zip_file(const std::string& name, const std::vector<PythonZipEntry>& entries) {
        // write_python_zip returns an empty string on success and error text otherwise.
        EXPECT_EQ(morvex::test::write_python_zip(outside(name), entries), "");
        return outside(name);
    }
    fs::path mod_file(const std::string& name, const std::string& mod_id, const std::vector<PythonZipEntry>& files = {}) {
        return write(outside(name), archive_bytes(mod_id, files));
    }
    static fs::path write(const fs::path& path, const Bytes& bytes) {
        // Returns the path, so the call can sit directly in the file lists.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }
    // Every name in the mods folder.
    std::set<std::string> listing() const {
        // Lists only the top level of the mods folder; the test checks that nothing is written
        // outside it.
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(mods())) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    morvex::test::TempFolder data;
    morvex::test::TempFolder source;
};

// One staged installation, as "id|name|version|file|libraries|overwrite".
std::string summary(const ModInstaller::Installation& installation) {
    // Joins the library file names with commas. A package-staged mod reads as, for example,
    // "two|Name of two|1.2.3|two.mvm|lib.so|new".
    std::string libraries;
    for (const fs::path& library : installation.additional_files) {
        libraries += (libraries.empty() ? "" : ",") + library.filename().string();
    }
    return installation.mod_id + "|" + installation.display_name + "|" + installation.mod_version.to_string() + "|" +
           installation.mod_file.filename().string() + "|" + libraries + "|" +
           (installation.needs_overwrite_confirmation ? "overwrite" : "new");
}

TEST_F(ModInstallerTest, EachKindOfFileIsStagedOrReported) {
    // Content written as the texture-pack database in the cases below.
    const Bytes vesk = bytes_of("{}");
    struct Case {
        const char* name;
        std::function<std::list<fs::path>(ModInstallerTest&)> files;
        std::vector<std::string> messages; // "<src>" stands for the source folder
        std::vector<std::string> staged;
        std::set<std::string> left_after_start; // names in the mods folder
    };
    const std::vector<Case> cases = {
        {"a mod archive", [](ModInstallerTest& t) { return std::list{t.mod_file("a.mvm", "alpha")}; }, {},
         {"alpha|Name of alpha|1.2.3|a.mvm||new"}, {"a.mvm.new"}},
        {"a texture pack, its database in any letter case",
         [&](ModInstallerTest& t) { return std::list{t.mod_file("pack.vkz", "", {{"VESK.json", "stored", vesk}})}; },
         {}, {"pack|pack|0.0.0|pack.vkz||new"}, {"pack.vkz.new"}},
        {"a texture pack with a manifest is that mod",
         [&](ModInstallerTest& t) { return std::list{t.mod_file("tp.vkz", "beta", {{"vesk.json", "stored", vesk}})}; },
         {}, {"beta|Name of beta|1.2.3|tp.vkz||new"}, {"tp.vkz.new"}},
        {"neither mod nor pack",
         [](ModInstallerTest& t) {
             // A zip with neither a manifest nor a database is reported by its full path.
             return std::list{t.mod_file("x.vkz", "", {{"readme.txt", "stored", bytes_of("hello")}})};
         },
         {"<src>/x.vkz is not a mod."}, {}, {}},
        {"a manifest that does not parse is not a mod, even beside a database",
         [&](ModInstallerTest& t) {
             // The manifest's JSON is cut off, so the file is rejected even though a database sits
             // beside it.
             return std::list{t.zip_file("bad.vkz", {{"mod.json", "stored", bytes_of("{\"id\": 3")},
                                                     {"vesk.json", "stored", vesk}})};
         },
         {"<src>/bad.vkz is not a mod."}, {}, {}},
        {"not a zip",
         [](ModInstallerTest& t) { return std::list{write(t.outside("junk.mvm"), bytes_of("not a zip at all"))}; },
         {"junk.mvm is not a valid zip or mod."}, {}, {}},
        {"a native library refuses the whole list",
         [](ModInstallerTest& t) {
             // One native library in the list means nothing is staged, not even the valid a.mvm
             // before it.
             return std::list{t.mod_file("a.mvm", "alpha"), write(t.outside("lib.so"), bytes_of("ELF"))};
         },
         {"The provided mod(s) must be installed without extracting the ZIP file(s). Please install the mod ZIP "
          "file(s) directly."},
         {}, {}},
        {"a package: its library goes with its first .mvm",
         [](ModInstallerTest& t) {
             // The library is attached to two.mvm, the first .mvm, and not to the .vkz listed
             // earlier. notes.txt is neither staged nor reported.
             return std::list{t.zip_file("pkg.zip", {{"one.vkz", "stored", t.archive_bytes("one")},
                                                     {"two.mvm", "deflate", t.archive_bytes("two")},
                                                     {"lib.so", "deflate", bytes_of("library")},
                                                     {"three.mvm", "stored", t.archive_bytes("three")},
                                                     {"notes.txt", "stored", bytes_of("ignored")}})};
         },
         {},
         {"one|Name of one|1.2.3|one.vkz||new", "two|Name of two|1.2.3|two.mvm|lib.so|new",
          "three|Name of three|1.2.3|three.mvm||new"},
         {"one.vkz.new", "two.mvm.new", "lib.so.new", "three.mvm.new"}},
        {"a package of packs only: its library is dropped silently",
         [&](ModInstallerTest& t) {
             // The same kind of pack staged from inside a package reports version -1.-1.-1,
             // whereas handed over on its own it reports 0.0.0.
             return std::list{t.zip_file("pkg.zip", {{"pack.vkz", "stored", t.archive_bytes("", {{"vesk.json", "stored", vesk}})},
                                                     {"lib.so", "deflate", bytes_of("library")}})};
         },
         {}, {"pack|pack|-1.-1.-1|pack.vkz||new"}, {"pack.vkz.new"}},
        {"a package of libraries only",
         [](ModInstallerTest& t) { return std::list{t.zip_file("libs.zip", {{"lib.so", "deflate", bytes_of("x")}})}; },
         {"No mods found in libs.zip."}, {}, {}},
        {"an empty zip", [](ModInstallerTest& t) { return std::list{t.zip_file("empty.zip", {})}; },
         {"No mods found in empty.zip."}, {}, {}},
        {"a package entry that is no mod",
         [](ModInstallerTest& t) {
             // Each bad entry gets its own message, in entry order, and nothing is staged.
             return std::list{t.zip_file("pkg.zip", {{"bad.mvm", "stored", bytes_of("no zip")},
                                                     {"odd.mvm", "stored", t.archive_bytes("")}})};
         },
         {"Invalid mod (bad.mvm) in pkg.zip.", "Invalid mod (odd.mvm) in pkg.zip."}, {}, {}},
        {"package entries that would leave the mods folder are skipped",
         [](ModInstallerTest& t) {
             const Bytes mod = t.archive_bytes("evil");
             // Names with .., leading slashes, subfolders or backslashes, a bare .., and a symlink
             // entry are all skipped without a message; only ok.mvm is staged.
             return std::list{t.zip_file("pkg.zip", {{"../escape.mvm", "stored", mod},
                                                     {"/absolute.mvm", "stored", mod},
                                                     {"sub/inner.mvm", "stored", mod},
                                                     {"sub\\back.mvm", "stored", mod},
                                                     {"..", "stored", mod},
                                                     {"link.mvm", "symlink", bytes_of("/etc/passwd")},
                                                     {"ok.mvm", "stored", t.archive_bytes("fine")}})};
         },
         {}, {"fine|Name of fine|1.2.3|ok.mvm||new"}, {"ok.mvm.new"}},
    };
    // Each case starts from an empty mods folder.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(mods());
        fs::create_directories(mods());
        ModInstaller::Result result;
        // The stale message must not survive, because the expectation below compares the whole
        // list.
        result.error_messages = {"from an earlier call"};
        ModInstaller::start_mod_installation(c.files(*this), {}, result);
        std::vector<std::string> messages;
        for (std::string message : c.messages) {
            // Replaces the 5-character "<src>" prefix. For example, "<src>/x.vkz is not a mod."
            // becomes the source folder's path followed by "/x.vkz is not a mod.".
            if (message.starts_with("<src>")) message = source.path().string() + message.substr(5);
            messages.push_back(message);
        }
        EXPECT_EQ(result.error_messages, messages);
        std::vector<std::string> staged;
        for (const ModInstaller::Installation& installation : result.pending_installations) {
            staged.push_back(summary(installation));
        }
        EXPECT_EQ(staged, c.staged);
        // After start, each staged file sits in the mods folder under its name plus .new.
        EXPECT_EQ(listing(), c.left_after_start);
        // Nothing ever lands beside the mods folder.
        EXPECT_FALSE(fs::exists(data.path() / "escape.mvm.new"));
        EXPECT_FALSE(fs::exists(data.path() / "escape.mvm"));
        // Cancelling must clear the list it is given and leave the mods folder empty.
        std::vector<std::string> errors = {"stale"};
        ModInstaller::cancel_mod_installation(result, errors);
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(listing(), std::set<std::string>{});
    }
}

TEST_F(ModInstallerTest, ReplacingAskedForAndSwappedInOrPutBack) {
    // The existing a.mvm and lib.so make both installations need an overwrite confirmation.
    write(mods() / "a.mvm", bytes_of("old a"));
    write(mods() / "lib.so", bytes_of("old library"));
    const Bytes new_a = archive_bytes("alpha");
    const fs::path package = zip_file("pkg.zip", {{"b.mvm", "stored", archive_bytes("beta")},
                                                  {"lib.so", "stored", bytes_of("new library")}});
    ModInstaller::Result result;
    ModInstaller::start_mod_installation({write(outside("a.mvm"), new_a), package}, {}, result);
    ASSERT_TRUE(result.error_messages.empty());
    ASSERT_EQ(result.pending_installations.size(), 2u);
    // The archive exists; for the new mod, its library does.
    EXPECT_EQ(summary(result.pending_installations[0]), "alpha|Name of alpha|1.2.3|a.mvm||overwrite");
    EXPECT_EQ(summary(result.pending_installations[1]), "beta|Name of beta|1.2.3|b.mvm|lib.so|overwrite");

    // One swap fails: its staged file vanished before finishing.
    fs::remove(mods() / "lib.so.new");
    std::vector<std::string> errors = {"stale"};
    ModInstaller::finish_mod_installation(result, errors);
    // The error list is replaced, not appended to, and names only the rename that failed.
    EXPECT_EQ(errors, std::vector<std::string>{"Unable to rename lib.so."});
    // The other swaps still go through: a.mvm is replaced and b.mvm is installed, while lib.so
    // keeps its old content.
    EXPECT_EQ(morvex::test::read_file(mods() / "a.mvm"), new_a);
    EXPECT_EQ(morvex::test::read_file(mods() / "lib.so"), bytes_of("old library"));
    // No .new file is left behind after finishing.
    EXPECT_EQ(listing(), (std::set<std::string>{"a.mvm", "b.mvm", "lib.so"}));
}

TEST_F(ModInstallerTest, LeftoversAndPlantedLinksAreNeverWrittenThrough) {
    // A staged file left by an interrupted installation blocks a single archive...
    write(mods() / "a.mvm.new", bytes_of("leftover"));
    const fs::path single = mod_file("a.mvm", "alpha");
    ModInstaller::Result result;
    ModInstaller::start_mod_installation({single}, {}, result);
    // A single archive refuses to stage over an existing .new file and leaves the leftover
    // untouched.
    EXPECT_EQ(result.error_messages, std::vector<std::string>{"Unable to install a.mvm to mod directory."});
    EXPECT_TRUE(result.pending_installations.empty());
    EXPECT_EQ(morvex::test::read_file(mods() / "a.mvm.new"), bytes_of("leftover"));

    // ...and so does a link planted there, which is not followed.
    const fs::path victim = write(outside("victim"), bytes_of("keep me"));
    fs::remove(mods() / "a.mvm.new");
    // A symlink named like the staged file points at a file outside the mods folder.
    fs::create_symlink(victim, mods() / "a.mvm.new");
    // The result object is reused from the previous call; its messages come out the same, without
    // a second copy.
    ModInstaller::start_mod_installation({single}, {}, result);
    EXPECT_EQ(result.error_messages, std::vector<std::string>{"Unable to install a.mvm to mod directory."});
    // The link's target keeps its content, so the link was not written through.
    EXPECT_EQ(morvex::test::read_file(victim), bytes_of("keep me"));

    // A package replaces both kinds of leftover with a new file of its own.
    const Bytes packaged = archive_bytes("alpha");
    write(mods() / "b.mvm.new", bytes_of("leftover"));
    // A package writes both entries as new .new files, replacing the link and the leftover file.
    const fs::path package = zip_file("pkg.zip", {{"a.mvm", "stored", packaged}, {"b.mvm", "stored", packaged}});
    ModInstaller::start_mod_installation({package}, {}, result);
    EXPECT_TRUE(result.error_messages.empty());
    EXPECT_EQ(result.pending_installations.size(), 2u);
    EXPECT_FALSE(fs::is_symlink(mods() / "a.mvm.new"));
    EXPECT_EQ(morvex::test::read_file(mods() / "a.mvm.new"), packaged);
    EXPECT_EQ(morvex::test::read_file(mods() / "b.mvm.new"), packaged);
    // Replacing the link does not change the file it pointed at.
    EXPECT_EQ(morvex::test::read_file(victim), bytes_of("keep me"));

    std::vector<std::string> errors;
    // Finishing renames both staged files into place, which leaves only the two archives in the
    // mods folder.
    ModInstaller::finish_mod_installation(result, errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(listing(), (std::set<std::string>{"a.mvm", "b.mvm"}));
}

} // namespace
} // namespace morvexui::test
