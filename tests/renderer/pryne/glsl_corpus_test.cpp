// Respecialization of GLSL programs shaped like the raster programs, compiled
// by the test build: every output must pass spirv-val, and exactly the paths
// that the constants leave open must survive. Each path of the programs adds
// its own marker constant; a small model of each program says which markers a
// set of constants keeps.
#include "spirv_oracle.h"

#include <pryne/pryne.h>

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <random>
#include <set>

namespace pryne::test {
namespace {

// Five 32-bit words that specConstants hands over as SpecIds 0 to 4 in field order. The models
// below read small bit fields out of them.
struct DrawWords {
    uint32_t omL = 0;
    uint32_t omH = 0;
    uint32_t ccL = 0;
    uint32_t ccH = 0;
    uint32_t flags = 0;
};

// Every constant is a single 32-bit value; the models assume omL is SpecId 0 and flags is SpecId
// 4.
std::vector<SpecConstant> specConstants(const DrawWords& words) {
    return {{0, {words.omL}}, {1, {words.omH}}, {2, {words.ccL}}, {3, {words.ccH}}, {4, {words.flags}}};
}

// Each word prints as eight hex digits; the whole line is well under the 96-byte buffer.
std::string describe(const DrawWords& words) {
    char text[96];
    std::snprintf(text, sizeof text, "omL %08X omH %08X ccL %08X ccH %08X flags %08X", words.omL, words.omH, words.ccL,
                  words.ccH, words.flags);
    return text;
}

// Markers of branches.frag for these words.
std::set<int> branchesMarkers(const DrawWords& w) {
    std::set<int> markers;
    // Runs before the cycle check, so 1001 and 1002 can appear even when cycle 2 returns early.
    auto sampleTile = [&] {
        if ((w.flags & (1u << 17)) != 0) {
            markers.insert(1001);
            if (((w.omH >> 12) & 3) == 2) {
                markers.insert(1002);
            }
        }
    };
    auto combine = [&] {
        switch ((w.ccL >> 20) & 7) {
        case 0:
            markers.insert(1003);
            break;
        case 1:
            markers.insert(1004);
            break;
        case 3:
        case 4:
            markers.insert(1005);
            break;
        default:
            markers.insert(1006);
            break;
        }
    };
    // Bits 20 and 21 of omH. Cycle 2 keeps only the sample markers and 1007, skipping combine and
    // every later marker.
    const uint32_t cycle = (w.omH >> 20) & 3;
    sampleTile();
    if (cycle == 2) {
        markers.insert(1007);
        return markers;
    }
    combine();
    if ((w.omL & 1) != 0) {
        markers.insert(1008);
    }
    markers.insert(1009);
    // The int32_t cast makes the subtraction signed: fields 0 and 1 give -2 or -1 and add 1010,
    // while 2 and 3 do not.
    if (int32_t((w.omL >> 10) & 3) - 2 < 0) {
        markers.insert(1010);
    }
    // The divisor is 1 to 4 and never zero. For example, omH bits 4-5 equal to 2 divide ccH by 3,
    // so ccH 9 gives 3, which is odd, and 1011 is added.
    if (((w.ccH / (((w.omH >> 4) & 3) + 1)) & 1) == 1) {
        markers.insert(1011);
    }
    // ccH is read as signed. Truncating division by -3 exceeds 5 only for ccH at or below -18: -18
    // gives 6, while -17 gives 5.
    if (int32_t(w.ccH) / -3 > 5) {
        markers.insert(1012);
    }
    if ((w.flags & 8) != 0) {
        markers.insert(1013);
    }
    if (((w.omL >> 10) & 3) == 3) {
        markers.insert(1014);
    }
    if ((w.flags & 4) == 0) {
        markers.insert(1015);
    }
    // 1016 and the pair 1017, 1018 exclude each other.
    if ((w.omL & 3) == 0) {
        markers.insert(1016);
    } else {
        markers.insert(1017);
        markers.insert(1018);
    }
    if (cycle == 1) {
        markers.insert(1019);
    }
    return markers;
}

// Markers of loops.frag for these words.
std::set<int> loopsMarkers(const DrawWords& w) {
    // 2010 is present for any words.
    std::set<int> markers = {2010};
    if (((w.omL >> 10) & 3) == 3) {
        markers.insert(2001);
    }
    // Exactly one of 2002 to 2005, chosen by omH bits 0-1.
    markers.insert(2002 + int(w.omH & 3));
    if ((w.omH & 3) != 1 && (w.flags & 16) == 0) {
        markers.insert(2006);
    }
    // Field 0 adds nothing. Field 2 adds both 2008 and 2009, and field 3 adds 2009 alone.
    switch ((w.omH >> 2) & 3) {
    case 1:
        markers.insert(2007);
        break;
    case 2:
        markers.insert(2008);
        markers.insert(2009);
        break;
    case 3:
        markers.insert(2009);
        break;
    }
    if ((w.flags & 64) != 0) {
        markers.insert(2011);
    }
    return markers;
}

// Markers of vertex.vert for these words.
std::set<int> vertexMarkers(const DrawWords& w) {
    std::set<int> markers;
    if ((w.flags & 1) == 0) {
        markers.insert(3001);
    }
    // Reads the same cycle bits of omH as branchesMarkers: cycle 2 drops 3002 whatever omL says.
    if (((w.omH >> 20) & 3) != 2 && (w.omL & 4) != 0) {
        markers.insert(3002);
    }
    return markers;
}

// Without the legalisation every decision goes through a variable: nothing
// folds, every marker stays.
std::function<std::set<int>(const DrawWords&)> allMarkers(int first, int last) {
    // Ignores the words and returns every marker from first to last inclusive.
    return [first, last](const DrawWords&) {
        std::set<int> markers;
        for (int marker = first; marker <= last; ++marker) {
            markers.insert(marker);
        }
        return markers;
    };
}

// The marker constants (1001 to 9999) a module still defines.
std::set<int> markersIn(const std::vector<uint32_t>& module) {
    std::set<uint32_t> floatTypes;
    std::set<int> markers;
    // Starts past the five header words and steps by each instruction's word count. It stops at a
    // zero count, which would otherwise never advance.
    for (size_t index = 5; index < module.size() && (module[index] >> 16) != 0; index += module[index] >> 16) {
        const uint32_t opcode = module[index] & 0xFFFF;
        // Only OpConstants whose type id was declared earlier as a float count. Word 1 holds the
        // type, and word 3 the one-word value.
        if (opcode == SpvOpTypeFloat) {
            floatTypes.insert(module[index + 1]);
        } else if (opcode == SpvOpConstant && floatTypes.count(module[index + 1]) != 0) {
            const float value = std::bit_cast<float>(module[index + 3]);
            // Markers are whole numbers above 1000, so the bounds keep 1001 to 9999, and int()
            // recovers e.g. 1003 from 1003.0.
            if (value > 1000.5f && value < 10000.0f) {
                markers.insert(int(value));
            }
        }
    }
    return markers;
}

struct CorpusProgram {
    const char* name;  // compiled shader, without ".spv"
    std::function<std::set<int>(const DrawWords&)> markers;
};

// Lets gtest show the program's name in its output instead of the struct's bytes.
void PrintTo(const CorpusProgram& program, std::ostream* out) { *out << program.name; }

class CorpusProgramTest : public testing::TestWithParam<CorpusProgram> {};

// Draw words drawn so that every small field takes all its values often.
DrawWords randomWords(std::mt19937& random) {
    DrawWords words;
    words.omL = random();
    words.omH = random();
    words.ccL = random();
    words.ccH = random();
    words.flags = random();
    return words;
}

// Parses once, then runs 300 rounds of words from a fixed seed, so a failing round can be
// reproduced.
TEST_P(CorpusProgramTest, KeepsExactlyTheOpenPathsAndPassesValidation) {
    const std::vector<uint32_t> module = readCompiledShader(GetParam().name);
    Shader shader;
    const Parsed parsed = parseCapturing(shader, module);
    ASSERT_TRUE(parsed.ok) << parsed.errors;

    std::mt19937 random(23);
    for (int round = 0; round < 300; ++round) {
        const DrawWords words = randomWords(random);
        const Respecialized out = respecialize(shader, specConstants(words));
        ASSERT_TRUE(out.ok) << describe(words) << "\n" << out.errors;
        ASSERT_EQ(validate(out.words), "") << describe(words) << "\n" << disassemble(out.words);
        EXPECT_EQ(markersIn(out.words), GetParam().markers(words)) << describe(words) << "\n" << disassemble(out.words);
        // Each spec constant must have been turned into a plain constant.
        EXPECT_EQ(countOpcode(out.words, SpvOpSpecConstant), 0u);
        EXPECT_LT(out.words.size(), module.size());
    }
}

// gtest accepts only letters, digits and underscores in names, hence the dots become underscores.
INSTANTIATE_TEST_SUITE_P(Glsl, CorpusProgramTest,
                         testing::Values(CorpusProgram{"branches.frag.legal", branchesMarkers},
                                         CorpusProgram{"loops.frag.legal", loopsMarkers},
                                         CorpusProgram{"vertex.vert.legal", vertexMarkers},
                                         CorpusProgram{"branches.frag.raw", allMarkers(1001, 1019)},
                                         CorpusProgram{"loops.frag.raw", allMarkers(2001, 2011)},
                                         CorpusProgram{"vertex.vert.raw", allMarkers(3001, 3002)}),
                         [](const testing::TestParamInfo<CorpusProgram>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

} // namespace
} // namespace pryne::test
