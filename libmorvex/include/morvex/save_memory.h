#pragma once
// Save memory (EEPROM, SRAM, FlashRAM) emulated over one byte buffer that mirrors
// the save file in the data folder's "saves" folder. Game threads change and read
// the buffer at once; the saving thread writes the whole buffer through the backup
// writer once changes pause for 10 ms (or after 129 changes in a row).

#include <cstdint>
#include <span>
#include <string>

#include "morvex/game_registry.h"

namespace morvex {

// Save type of the started game; None until a game starts.
void set_save_type(SaveType type);
SaveType get_save_type();
bool eeprom_allowed();
bool sram_allowed();
bool flashram_allowed();
uint32_t get_save_size(SaveType type);

// Buffer access under the save-buffer lock, in N64 memory order (byte i of the
// buffer is save memory byte i). A range that does not lie wholly inside the
// buffer is refused: false, one warning line, nothing copied. Writes and clears
// signal the saving thread once.
bool save_write(uint8_t* rdram, int32_t ram, uint32_t offset, uint32_t count);
bool save_write_ptr(const void* src, uint32_t offset, uint32_t count);
bool save_read(uint8_t* rdram, int32_t ram, uint32_t offset, uint32_t count);
bool save_clear(uint32_t offset, uint32_t count, uint8_t value);

// A name that may become one path component of the save file: not empty, no
// separator, no NUL, not "." or "..".
bool is_plain_save_name(const std::u8string& name);
// data folder / "saves" / subfolder (when not empty) / name ".bin". False (and
// the path unchanged) when either part is not a plain name.
bool set_save_file_path(const std::u8string& subfolder, const std::u8string& name);
// Loads the save file (or its backup) into the buffer; zeros past the end of a
// shorter file, all zeros when neither opens. Creates the save folder first.
void read_save_file();
// Writes the buffer to the save file. A failure prints a line naming the file and
// shows the message box, once until a write succeeds again.
void update_save_file();

} // namespace morvex

namespace tessavarine {

std::string get_save_file_path();
// At game start, after the save type is set: sizes the buffer for the save type,
// loads the current game's save file and starts the saving thread.
void init_saving(uint8_t* rdram);
// Writes pending changes to the current file, then switches to subfolder/name and
// loads it. The subfolder is a mod id: only plain names are accepted (false
// otherwise, nothing changes).
bool change_save_file(const std::u8string& subfolder, const std::u8string& name);
// Ends the saving thread after it has written every pending change. Safe to call
// any number of times, from the exit path or after the exit flag was set.
void flush_saving();
void join_saving_thread();

} // namespace tessavarine
