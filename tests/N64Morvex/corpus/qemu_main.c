/* Runs the corpus under qemu-mips and prints every result, one per line. */
#include "prelude.h"

extern unsigned long long results[];
extern int result_count;
void run_all(void);

int test_main(void) {
    run_all();
    for (int i = 0; i < result_count; i++) {
        put_hex64(results[i]);
        put_text("\n");
    }
    return 0;
}
