// Translated from the patch image (generated form).

#include "quellmar/patches.h"

// 0x80801000: jr $ra; nop
void quellmar_patches_placeholder(uint8_t*, morvex_context*) {}
