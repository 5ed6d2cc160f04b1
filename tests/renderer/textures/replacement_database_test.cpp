/*
 * Tests how the replacement database reads and writes its JSON, resolves each texture's operation
 * and shift through wildcard filters, converts hash texts, and maps entries to files in a pack.
 * Reading fills defaults that depend on which keys are present, and wrong types throw
 * nlohmann::json type_error. Writing sorts keys, indents by four and omits Auto values.
 * resolvePaths finds an entry's file by its path, trying .dds before .png, or by a key taken from
 * file names when the entry has no path. It fills a hash-keyed map plus the optional missing and
 * preload lists.
 */
#include <gtest/gtest.h>

#include "morvex_test/zip_builder.h"
#include "vesk_textures/vesk_filesystem.h"
#include "vesk_textures/vesk_replacement_database.h"

namespace {

using morvex::test::TempFolder;
using nlohmann::json;
using Vesk::ReplacementAutoPath;
using Vesk::ReplacementDatabase;
using Vesk::ReplacementOperation;
using Vesk::ReplacementResolvedPath;
using Vesk::ReplacementShift;
using Vesk::ReplacementTexture;

// Parses the text and converts it to a ReplacementDatabase; any error is thrown to the caller.
ReplacementDatabase parse(const std::string& text) { return json::parse(text).get<ReplacementDatabase>(); }

TEST(ReplacementDatabase, ConfigurationDefaultsDependOnWhatIsPresent) {
    struct Case {
        const char* file;
        ReplacementAutoPath autoPath;
        ReplacementOperation operation;
        ReplacementShift shift;
        uint32_t hashVersion;
    };
    // clang-format off
    const Case cases[] = {
        {R"({})", ReplacementAutoPath::Vesk, ReplacementOperation::Stream, ReplacementShift::Half, 5},
        {R"({"configuration": {}})", ReplacementAutoPath::Vesk, ReplacementOperation::Stream, ReplacementShift::None, 1},
        {R"({"configuration": {"configurationVersion": 2}})", ReplacementAutoPath::Vesk, ReplacementOperation::Stream,
         ReplacementShift::None, 1},
        {R"({"configuration": {"configurationVersion": 3}})", ReplacementAutoPath::Vesk, ReplacementOperation::Stream,
         ReplacementShift::Half, 1},
        {R"({"configuration": {"configurationVersion": -1}})", ReplacementAutoPath::Vesk,
         ReplacementOperation::Stream, ReplacementShift::Half, 1},
        {R"({"configuration": {"autoPath": "rice", "defaultOperation": "stall", "defaultShift": "auto",
             "hashVersion": 4}})",
         ReplacementAutoPath::Rice, ReplacementOperation::Stall, ReplacementShift::Auto, 4},
        {R"({"configuration": {"autoPath": "Rice", "defaultOperation": "bogus", "defaultShift": 7}})",
         ReplacementAutoPath::Vesk, ReplacementOperation::Preload, ReplacementShift::None, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Without a configuration object, shift defaults to Half and hashVersion to 5. With one,
        // they default to None and 1, except that shift is Half when configurationVersion is 3 or
        // negative. Enum names are case-sensitive: "Rice" falls back to Vesk, unknown operation
        // text gives Preload, and a number for shift gives None.
        ReplacementDatabase database = parse(c.file);
        EXPECT_EQ(database.configuration.autoPath, c.autoPath);
        EXPECT_EQ(database.configuration.defaultOperation, c.operation);
        EXPECT_EQ(database.configuration.defaultShift, c.shift);
        EXPECT_EQ(database.configuration.hashVersion, c.hashVersion);
        // Whatever the input says, the read configuration reports version 3.
        EXPECT_EQ(database.configuration.configurationVersion, 3u);
    }
}

TEST(ReplacementDatabase, EntriesAndFiltersReadTheirDefaults) {
    ReplacementDatabase database = parse(R"({
        "textures": [
            {"path": "a", "hashes": {"veskv1": "00000000000000aa"}},
            {"path": "b", "hashes": {"veskv1": "00000000000000aa", "vesk": "00000000000000bb"}, "operation": "Stream"},
            {"hashes": {"rice": "r"}, "operation": "stall", "shift": "none"},
            {"path": "Tex\\Foo.PNG", "unknown": 1}
        ],
        "operationFilters": [{"wildcard": "ui\\*"}, {"operation": "preload"}],
        "shiftFilters": [{"wildcard": "*.png"}, {"wildcard": "x", "shift": "none"}],
        "extraFiles": ["readme.txt"]
    })");
    // veskv1 fills hashes.vesk when vesk is absent, and vesk wins when both are given; unknown
    // keys are ignored.
    ASSERT_EQ(database.textures.size(), 4u);
    EXPECT_EQ(database.textures[0].hashes.vesk, "00000000000000aa");
    EXPECT_EQ(database.textures[1].hashes.vesk, "00000000000000bb");
    // "Stream" with a capital is not a known name and reads as Preload.
    EXPECT_EQ(database.textures[1].operation, ReplacementOperation::Preload);
    // An absent operation or shift reads as Auto.
    EXPECT_EQ(database.textures[0].operation, ReplacementOperation::Auto);
    EXPECT_EQ(database.textures[0].shift, ReplacementShift::Auto);
    EXPECT_EQ(database.textures[2].path, "");
    EXPECT_EQ(database.textures[2].hashes.rice, "r");
    EXPECT_EQ(database.textures[2].operation, ReplacementOperation::Stall);
    EXPECT_EQ(database.textures[2].shift, ReplacementShift::None);
    EXPECT_EQ(database.textures[3].path, "Tex\\Foo.PNG"); // paths are kept until resolved
    ASSERT_EQ(database.operationFilters.size(), 2u);
    // Filter wildcards have their backslashes turned into slashes on reading, unlike texture
    // paths.
    EXPECT_EQ(database.operationFilters[0].wildcard, "ui/*");
    // A filter without an operation gets Stream; one without a wildcard gets no pattern text.
    EXPECT_EQ(database.operationFilters[0].operation, ReplacementOperation::Stream);
    EXPECT_EQ(database.operationFilters[1].wildcard, "");
    // A shift filter without a shift gets Half.
    EXPECT_EQ(database.shiftFilters[0].shift, ReplacementShift::Half);
    EXPECT_EQ(database.shiftFilters[1].shift, ReplacementShift::None);
    EXPECT_EQ(database.extraFiles, std::vector<std::string>{"readme.txt"});
    EXPECT_EQ(database.getReplacement(0xaa).path, "a");
    // Lookup takes either the number or its hex text, in either case.
    EXPECT_EQ(database.getReplacement("00000000000000BB").path, "b");
}

TEST(ReplacementDatabase, WrongTypesThrowTheLibrarysErrors) {
    struct Case {
        const char* file;
        const char* message;
    };
    const Case cases[] = {
        {R"({"textures": [{"path": 5}]})", "type must be string, but is number"},
        {R"({"configuration": []})", "cannot use value() with array"},
        {R"([])", "cannot use value() with array"},
        {R"({"textures": [3]})", "cannot use value() with number"},
        {R"({"configuration": {"hashVersion": "5"}})", "type must be number, but is string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Only json::type_error is caught, so any other exception fails the test too; the expected
        // message is matched as a substring.
        try {
            parse(c.file);
            ADD_FAILURE() << "no error";
        } catch (const json::type_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(ReplacementDatabase, WritesSortedKeysIndentedByFour) {
    ReplacementDatabase database = parse(R"({
        "configuration": {"configurationVersion": 1},
        "textures": [
            {"path": "a", "hashes": {"veskv1": "0123456789abcdef"}, "operation": "auto"},
            {"path": "b", "hashes": {"vesk": "fedcba9876543210", "rice": "r"}, "operation": "stall", "shift": "half"}
        ],
        "operationFilters": [{"wildcard": "ui/*", "operation": "preload"}],
        "extraFiles": ["notes.txt"]
    })");
    std::ostringstream stream;
    // Expected: keys sorted at every level, four-space indent and a trailing newline.
    // configurationVersion 1 is written as 3, yet defaultShift stays none as read for version 1.
    // veskv1 comes out as vesk, rice is written even when empty, shiftFilters appears as an empty
    // array, and Auto operation and shift are left out.
    ASSERT_TRUE(Vesk::writeReplacementDatabase(stream, database));
    EXPECT_EQ(stream.str(), R"({
    "configuration": {
        "autoPath": "vesk",
        "configurationVersion": 3,
        "defaultOperation": "stream",
        "defaultShift": "none",
        "hashVersion": 1
    },
    "extraFiles": [
        "notes.txt"
    ],
    "operationFilters": [
        {
            "operation": "preload",
            "wildcard": "ui/*"
        }
    ],
    "shiftFilters": [],
    "textures": [
        {
            "hashes": {
                "rice": "",
                "vesk": "0123456789abcdef"
            },
            "path": "a"
        },
        {
            "hashes": {
                "rice": "r",
                "vesk": "fedcba9876543210"
            },
            "operation": "stall",
            "path": "b",
            "shift": "half"
        }
    ]
}
)");
    // Read back, the written file gives the same database.
    ReplacementDatabase again = parse(stream.str());
    // Compared as JSON values, so equality covers every serialised field.
    EXPECT_EQ(json(again), json(database));
}

TEST(ReplacementDatabase, TheLastMatchingFilterDecides) {
    ReplacementDatabase database;
    // Filters are checked in order and the last match wins: a.png matches both and gets Preload,
    // while a.dds matches only "*".
    database.operationFilters = {{"*", ReplacementOperation::Stall}, {"*.png", ReplacementOperation::Preload}};
    EXPECT_EQ(database.resolveOperation("a.png", ReplacementOperation::Auto), ReplacementOperation::Preload);
    EXPECT_EQ(database.resolveOperation("a.dds", ReplacementOperation::Auto), ReplacementOperation::Stall);
    // An operation set on the entry bypasses the filters.
    EXPECT_EQ(database.resolveOperation("a.png", ReplacementOperation::Stream), ReplacementOperation::Stream);
    std::swap(database.operationFilters[0], database.operationFilters[1]);
    // Once swapped, "*" comes last and overrides everything.
    EXPECT_EQ(database.resolveOperation("a.png", ReplacementOperation::Auto), ReplacementOperation::Stall);
    EXPECT_EQ(database.resolveOperation("a.dds", ReplacementOperation::Auto), ReplacementOperation::Stall);
    database.shiftFilters = {{"ui/*", ReplacementShift::None}};
    EXPECT_EQ(database.resolveShift("ui/a.png", ReplacementShift::Auto), ReplacementShift::None);
    // No shift filter matches a.png, so Auto becomes Half.
    EXPECT_EQ(database.resolveShift("a.png", ReplacementShift::Auto), ReplacementShift::Half);
}

TEST(ReplacementDatabase, WildcardsMatchTheWholeText) {
    struct Case {
        const char* text;
        const char* pattern;
        bool matches;
    };
    const Case cases[] = {
        {"", "*", true},           {"", "", true},
        {"", "?", false},          {"abc", "a?c", true},
        {"ac", "a?c", false},      {"dir/x.png", "*.png", true},
        {"a.png", "A*", false},    {"abcbc", "a*bc", true},
        {"abcb", "a*bc", false},   {"a/b/c.dds", "a/*/c.*", true},
        {"x.png", "*.png*", true}, {"x.pngx", "*.png", false},
    };
    // Patterns match the whole text and are case-sensitive; ? takes exactly one character and *
    // any run, including none and slashes.
    for (const Case& c : cases) {
        ReplacementDatabase database;
        database.configuration.defaultOperation = ReplacementOperation::Stream;
        // The only filter gives Stall and the default is Stream, so a Stall result means the
        // pattern matched.
        database.operationFilters = {{c.pattern, ReplacementOperation::Stall}};
        EXPECT_EQ(database.resolveOperation(c.text, ReplacementOperation::Auto) == ReplacementOperation::Stall,
                  c.matches)
            << "'" << c.text << "' against '" << c.pattern << "'";
    }
}

TEST(ReplacementDatabase, HashTexts) {
    // 64-bit hashes print as 16 zero-padded lower-case hex digits, 32-bit ones as 8.
    EXPECT_EQ(ReplacementDatabase::hashToString(uint64_t(0x1234)), "0000000000001234");
    EXPECT_EQ(ReplacementDatabase::hashToString(uint32_t(0xAB)), "000000ab");
    struct Case {
        const char* text;
        uint64_t hash;
    };
    const Case cases[] = {
        {"0x1F", 31},
        {"", 0},
        {"  fF", 255},
        {"12g4", 0x12},
        {"zz", 0},
        {"ffffffffffffffffff", UINT64_MAX},
        {"0123456789ABCDEF", 0x0123456789abcdefull},
    };
    for (const Case& c : cases) {
        // stringToHash skips leading spaces and an optional 0x and accepts either case. It stops
        // at the first non-hex character (12g4 gives 0x12) and gives 0 when no digit is read.
        EXPECT_EQ(ReplacementDatabase::stringToHash(c.text), c.hash) << c.text;
    }
    // Known extensions are removed whatever their case, only the last one; .jpg is left as it is.
    EXPECT_EQ(ReplacementDatabase::removeKnownExtension("Tex/Foo.PNG"), "Tex/Foo");
    EXPECT_EQ(ReplacementDatabase::removeKnownExtension("a.dds.png"), "a.dds");
    EXPECT_EQ(ReplacementDatabase::removeKnownExtension("a.jpg"), "a.jpg");
    // .PNG is not reported as known here, even though removeKnownExtension strips it from Foo.PNG.
    EXPECT_FALSE(ReplacementDatabase::isExtensionKnown(".PNG"));
}

TEST(ReplacementDatabase, AddAndFixKeepTheIndex) {
    ReplacementDatabase database;
    ReplacementTexture texture;
    texture.path = "one";
    texture.hashes.vesk = "00000000000000a1";
    // addReplacement returns the entry's index in textures.
    EXPECT_EQ(database.addReplacement(texture), 0u);
    texture.path = "two";
    EXPECT_EQ(database.addReplacement(texture), 0u); // same hash overwrites
    texture.hashes.vesk = "00000000000000b2";
    // A new hash appends at index 1.
    EXPECT_EQ(database.addReplacement(texture), 1u);
    EXPECT_EQ(database.getReplacement(0xa1).path, "two");

    ReplacementTexture fixed = texture;
    fixed.path = "fixed";
    fixed.hashes.vesk = "00000000000000c3";
    database.fixReplacement("00000000000000ff", fixed); // unknown old hash: nothing
    EXPECT_EQ(database.textures.size(), 2u);
    // An unknown hash looks up as a default entry with an empty hashes.vesk.
    EXPECT_EQ(database.getReplacement(0xc3).hashes.vesk, "");
    // Moves entry b2 to hash c3: the new hash finds it and the old one no longer does.
    database.fixReplacement("00000000000000b2", fixed);
    EXPECT_EQ(database.getReplacement(0xc3).path, "fixed");
    EXPECT_EQ(database.getReplacement(0xb2).hashes.vesk, "");
    fixed.path = "same hash";
    // fixReplacement under the same hash updates the entry in place.
    database.fixReplacement("00000000000000c3", fixed);
    EXPECT_EQ(database.getReplacement(0xc3).path, "same hash");
    // An unknown hash gives a default entry whose operation is Auto.
    EXPECT_EQ(database.getReplacement(0x999).operation, ReplacementOperation::Auto);
}

class ResolvePathsTest : public ::testing::Test {
protected:
    // Each file under pack/ holds its own name. outside.dds sits beside the pack folder to test
    // paths that climb out of it.
    void SetUp() override {
        for (const char* name : {"Tex/Foo.png", "both/x.dds", "both/x.png", "png/only.png",
                                 "sub/0123456789ABCDEF.dump.DDS", "sub/0123456789abcdef.png", "notes.txt",
                                 "rice/GAME#1A2B#3#4_all.png", "rice/a_b#c.png", "first.dds", "second.dds"}) {
            scratch.write(std::string("pack/") + name, std::string(name));
        }
        scratch.write("outside.dds", std::string("outside"));
    }

    TempFolder scratch;
};

TEST_F(ResolvePathsTest, EntriesResolveToPackFiles) {
    ReplacementDatabase database = parse(R"({
        "configuration": {"configurationVersion": 3, "defaultOperation": "stream"},
        "operationFilters": [{"wildcard": "png/*", "operation": "preload"}],
        "textures": [
            {"path": "Tex\\Foo.PNG", "hashes": {"vesk": "0000000000000001"}},
            {"path": "both/x.png", "hashes": {"vesk": "0000000000000002"}, "shift": "none"},
            {"path": "png/only", "hashes": {"vesk": "0000000000000003"}},
            {"path": "missing/file", "hashes": {"vesk": "0000000000000004"}},
            {"path": "../outside", "hashes": {"vesk": "0000000000000005"}},
            {"hashes": {"vesk": "0123456789abcdef"}, "operation": "stall"},
            {"hashes": {"vesk": "0123456789ABCDEF"}},
            {"path": "first", "hashes": {"vesk": "0000000000000009"}},
            {"path": "second", "hashes": {"vesk": "0000000000000009"}}
        ]
    })");
    Vesk::FileSystemDirectory pack(scratch.path() / "pack");
    std::unordered_map<uint64_t, ReplacementResolvedPath> resolved;
    std::vector<uint64_t> missing;
    std::unordered_set<std::string> preload;
    // Directory index 7 is copied into each resolved entry. missing collects hashes whose path
    // found no file, and preload collects the relative paths that resolve to Preload.
    database.resolvePaths(&pack, 7, resolved, false, &missing, &preload);

    // Backslashes become slashes, and the .PNG extension is matched to the file's .png.
    EXPECT_EQ(resolved.at(1).relativePath, "Tex/Foo.png");
    EXPECT_EQ(resolved.at(1).directoryIndex, 7u);
    EXPECT_EQ(resolved.at(2).relativePath, "both/x.dds"); // .dds is tried first
    EXPECT_EQ(resolved.at(2).shift, ReplacementShift::None);
    EXPECT_EQ(resolved.at(2).databaseShift, ReplacementShift::None);
    // shift is the resolved value (Half by default under configurationVersion 3); databaseShift is
    // what the entry itself said.
    EXPECT_EQ(resolved.at(1).shift, ReplacementShift::Half);
    EXPECT_EQ(resolved.at(1).databaseShift, ReplacementShift::Auto);
    EXPECT_EQ(resolved.at(3).operation, ReplacementOperation::Preload);
    EXPECT_EQ(resolved.at(3).databaseOperation, ReplacementOperation::Auto);
    EXPECT_EQ(resolved.count(4), 0u);
    EXPECT_EQ(resolved.count(5), 0u); // a path leading out of the pack is refused
    // By file name: the key is the lower-cased name up to its first point; the
    // last listed file of a key wins, so either sub file may take it.
    ASSERT_EQ(resolved.count(0x0123456789abcdefull), 1u);
    // Two path-less entries share this hash, and the one saying stall decides the resolved
    // operation.
    EXPECT_EQ(resolved.at(0x0123456789abcdefull).operation, ReplacementOperation::Stall);
    EXPECT_EQ(resolved.at(9).relativePath, "first.dds");  // the first entry of a hash resolves it
    EXPECT_EQ(database.getReplacement(9).path, "second"); // the last one is looked up
    // Missing hashes are listed in database order.
    EXPECT_EQ(missing, (std::vector<uint64_t>{4, 5}));
    EXPECT_EQ(preload, (std::unordered_set<std::string>{"png/only.png"}));

    std::unordered_map<uint64_t, ReplacementResolvedPath> ddsOnly;
    std::vector<uint64_t> ddsMissing;
    // With the .dds-only flag, a texture found only as .png is neither resolved nor missing; a
    // null preload pointer is accepted.
    database.resolvePaths(&pack, 0, ddsOnly, true, &ddsMissing, nullptr);
    EXPECT_EQ(ddsOnly.count(1), 0u); // found as .png, so not resolved and not missing
    EXPECT_EQ(ddsOnly.at(2).relativePath, "both/x.dds");
    EXPECT_EQ(ddsMissing, (std::vector<uint64_t>{4, 5}));

    database.configuration.defaultOperation = ReplacementOperation::Stall;
    // resolveOperations recomputes operations with the new default: entry 1 follows it to Stall,
    // while entry 3 keeps its filter's Preload.
    database.resolveOperations(resolved);
    EXPECT_EQ(resolved.at(1).operation, ReplacementOperation::Stall);
    EXPECT_EQ(resolved.at(3).operation, ReplacementOperation::Preload);
}

TEST_F(ResolvePathsTest, RiceNamesGiveKeysBetweenHashAndUnderscore) {
    ReplacementDatabase database = parse(R"({
        "configuration": {"autoPath": "rice"},
        "textures": [
            {"hashes": {"vesk": "00000000000000aa", "rice": "1a2b#3#4"}},
            {"hashes": {"vesk": "00000000000000bb", "rice": "c"}},
            {"hashes": {"vesk": "00000000000000cc", "rice": "1A2B#3#4"}}
        ]
    })");
    Vesk::FileSystemDirectory pack(scratch.path() / "pack");
    std::unordered_map<uint64_t, ReplacementResolvedPath> resolved;
    database.resolvePaths(&pack, 0, resolved, false);
    // Of the three entries only aa resolves, to the GAME file; bb's rice hash c finds no file.
    ASSERT_EQ(resolved.size(), 1u);
    EXPECT_EQ(resolved.at(0xaa).relativePath, "rice/GAME#1A2B#3#4_all.png");
}

TEST(ReplacementDatabaseZip, EntriesResolveInZipPacks) {
    TempFolder scratch;
    morvex::test::Bytes content = {1, 2, 3};
    // tex\\a.png is stored with a backslash, and the hash-named file is in upper case.
    auto archive = scratch.write("pack.vkz", morvex::test::ZipBuilder()
                                                 .stored("tex\\a.png", content)
                                                 .stored("tex/b.dds", content)
                                                 .stored("CAFE0000CAFE0000.png", content)
                                                 .build());
    auto pack = Vesk::FileSystemZip::create(archive, "");
    ASSERT_NE(pack, nullptr);
    // "01" and "02" read as hashes 1 and 2.
    ReplacementDatabase database = parse(R"({"textures": [
        {"path": "tex/a", "hashes": {"vesk": "01"}},
        {"path": "tex\\B", "hashes": {"vesk": "02"}},
        {"hashes": {"vesk": "cafe0000cafe0000"}}
    ]})");
    std::unordered_map<uint64_t, ReplacementResolvedPath> resolved;
    std::vector<uint64_t> missing;
    database.resolvePaths(pack.get(), 0, resolved, false, &missing);
    // The backslashed zip name is found under its slash form, and path-less entries match file
    // names regardless of hex case.
    EXPECT_EQ(resolved.at(1).relativePath, "tex/a.png");
    EXPECT_EQ(resolved.at(0xcafe0000cafe0000ull).relativePath, "CAFE0000CAFE0000.png");
    EXPECT_EQ(missing, std::vector<uint64_t>{2}); // zip names are case-sensitive
}

} // namespace
