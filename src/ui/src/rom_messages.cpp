#include "rom_messages.h"

namespace morvexui {

namespace {

using morvex::RomValidationError;

struct RomMessage {
    RomValidationError error;
    const char* text;
};

constexpr RomMessage rom_messages[] = {
    {RomValidationError::FailedToOpen, "Failed to open ROM file."},
    {RomValidationError::NotARom, "This is not a valid ROM file."},
    {RomValidationError::IncorrectRom, "This ROM is not the correct game."},
    {RomValidationError::NotYet, "This game isn't supported yet."},
    {RomValidationError::IncorrectVersion,
     "This ROM is the correct game, but the wrong version.\nThis project requires the NTSC-U N64 version of the game."},
    {RomValidationError::OtherError, "An unknown error has occurred."},
    // The ROM was right but its copy could not be written to the data folder:
    // without the copy the game cannot start, so this is said, not passed over.
    {RomValidationError::FailedToWrite, "Failed to store the ROM in the data folder."},
};

} // namespace

const char* rom_selection_message(RomValidationError error) {
    for (const RomMessage& message : rom_messages) {
        if (message.error == error) return message.text;
    }
    return nullptr;
}

} // namespace morvexui
