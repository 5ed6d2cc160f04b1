#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// The database shipped beside the program: every mapping line is one SDL
// accepts, and SDL then maps the pad it names.
TEST(ControllerMappings, EveryLineOfTheShippedDatabaseIsAValidMapping) {
    ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    std::vector<std::string> mappings;
    std::ifstream in(QUELLMAR_CONTROLLER_DB);
    ASSERT_TRUE(in) << QUELLMAR_CONTROLLER_DB;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] != '#') {
            mappings.push_back(line);
        }
    }
    ASSERT_FALSE(mappings.empty());
    ASSERT_GE(SDL_GameControllerAddMappingsFromFile(QUELLMAR_CONTROLLER_DB), 0) << SDL_GetError();
    // Each line is now SDL's mapping for the pad it names (GUID, then name).
    for (const std::string& mapping : mappings) {
        std::string guid = mapping.substr(0, mapping.find(','));
        std::string name = mapping.substr(guid.size() + 1, mapping.find(',', guid.size() + 1) - guid.size() - 1);
        char* found = SDL_GameControllerMappingForGUID(SDL_JoystickGetGUIDFromString(guid.c_str()));
        ASSERT_NE(found, nullptr) << mapping;
        EXPECT_EQ(std::string(found).rfind(guid + "," + name + ",", 0), 0u) << found;
        SDL_free(found);
    }

    // A firmware version the database does not name still finds its line, by vendor and product.
    SDL_JoystickGUID series_pad = SDL_JoystickGetGUIDFromString("030000005e040000120b000007050000");
    char* found = SDL_GameControllerMappingForGUID(series_pad);
    ASSERT_NE(found, nullptr);
    EXPECT_NE(std::string(found).find(",Xbox Series Controller,a:b0,"), std::string::npos) << found;
    SDL_free(found);
    SDL_Quit();
}

} // namespace
