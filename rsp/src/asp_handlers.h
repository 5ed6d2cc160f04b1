#pragma once
// The command handlers of the audio microcode. Each takes its command from
// r[w0] and r[w1]; a "resume" function is the part of a handler behind its
// first DMA and reads its operands from the scalar registers only.

#include "asp_machine.h"

namespace morvex::rsp {

// Buffer, state and mix commands (asp_state_commands.cpp).
void set_segment(AspMachine& m);
void set_loop(AspMachine& m);
void set_buffer(AspMachine& m);
void set_volume(AspMachine& m);
void load(AspMachine& m);
void save(AspMachine& m);
void load_book(AspMachine& m);
void clear(AspMachine& m);
void dmem_move(AspMachine& m);
void interleave(AspMachine& m);
void mix(AspMachine& m);

// ADPCM decode (asp_adpcm.cpp).
void adpcm_decode(AspMachine& m);
void adpcm_decode_resume(AspMachine& m);

// Resample (asp_resample.cpp).
void resample(AspMachine& m);
void resample_resume(AspMachine& m);

// Envelope mixer (asp_envelope_mix.cpp).
void envelope_mix(AspMachine& m);
void envelope_mix_resume(AspMachine& m);

// Pole filter (asp_pole_filter.cpp).
void pole_filter(AspMachine& m);
void pole_filter_resume(AspMachine& m);

} // namespace morvex::rsp
