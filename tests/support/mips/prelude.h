/* Freestanding support for reference programs run under qemu-mips: Linux o32 /
   n32 syscalls for output and exit, and hexadecimal printing. The program
   defines test_main(); _start calls it and exits with its result. */
#pragma once

#if _MIPS_SIM == _ABIO32
#define PRELUDE_SYS_WRITE 4004
#define PRELUDE_SYS_EXIT 4001
#else
#define PRELUDE_SYS_WRITE 6001
#define PRELUDE_SYS_EXIT 6058
#endif

static long prelude_syscall3(long number, long a, long b, long c) {
    register long v0 __asm__("$2") = number;
    register long a0 __asm__("$4") = a;
    register long a1 __asm__("$5") = b;
    register long a2 __asm__("$6") = c;
    register long a3 __asm__("$7");
    __asm__ volatile("syscall"
                     : "+r"(v0), "=r"(a3)
                     : "r"(a0), "r"(a1), "r"(a2)
                     : "memory", "$1", "$3", "$8", "$9", "$10", "$11", "$12", "$13", "$14", "$15", "$24", "$25", "hi",
                       "lo");
    return v0;
}

static void put_text(const char* text) {
    long length = 0;
    while (text[length] != 0) {
        length++;
    }
    prelude_syscall3(PRELUDE_SYS_WRITE, 1, (long)text, length);
}

/* Prints value as `digits` hexadecimal digits, upper case, no prefix. */
static void put_hex(unsigned long long value, int digits) {
    char buffer[17];
    for (int i = digits - 1; i >= 0; i--) {
        buffer[i] = "0123456789ABCDEF"[value & 0xF];
        value >>= 4;
    }
    buffer[digits] = 0;
    put_text(buffer);
}

static void put_hex32(unsigned int value) { put_hex(value, 8); }
static void put_hex64(unsigned long long value) { put_hex(value, 16); }

int test_main(void);

void __start(void) {
    int status = test_main();
    prelude_syscall3(PRELUDE_SYS_EXIT, status, 0, 0);
    for (;;) {}
}
