/* Runs one speed program SPEED_CALLS times under qemu-mips and prints its
   checksum; timing runs of different call counts apart takes the emulator's
   start-up out of the time per call. */
#include "prelude.h"

unsigned int SPEED_FUNCTION(void);

int test_main(void) {
    unsigned int check = 0;
    for (int i = 0; i < SPEED_CALLS; i++) check = SPEED_FUNCTION();
    put_hex32(check);
    put_text("\n");
    return 0;
}
