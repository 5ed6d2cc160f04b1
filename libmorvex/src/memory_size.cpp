/*
 * Hands the configured game memory size back to guest code in r2.
 */
#include "morvex/memory_size.h"

extern "C" void osGetMemSize_morvex(uint8_t*, morvex_context* ctx) { ctx->r2 = morvex::game_memory_size; }
