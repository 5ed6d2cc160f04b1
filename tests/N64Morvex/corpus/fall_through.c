/* Functions whose code runs on into the function after them, as hand-written
   code may: no return at the end, a chain of such functions, a return whose
   delay slot is the next function's first instruction, a call at the end
   that returns past that slot, a likely branch at the end that is not taken
   and one that is taken. The symbol sizes stop where the next function
   starts. run_all() fills results[] as in corpus.c. */

typedef unsigned long long u64;
typedef int s32;

u64 results[64];
int result_count;

static void put(u64 value) { results[result_count++] = value; }

#include "freestanding.h"

s32 add_one_then_double(s32 value);
s32 add_three_then_double(s32 value);
s32 twice_plus_five(s32 value);
s32 call_at_the_end(s32 value);
s32 likely_not_taken(s32 value);
s32 branch_taken_at_the_end(s32 value);

#define FUNCTION(name) ".globl " #name "\n.type " #name ",@function\n" #name ":\n"
#define END(name) ".size " #name ",.-" #name "\n"

__asm__(".set push\n.set noreorder\n.set noat\n.text\n"
        /* Runs on into double_it. */
        FUNCTION(add_one_then_double) "addiu $4,$4,1\n" END(add_one_then_double)
        FUNCTION(double_it) "jr $31\nsll $2,$4,1\n" END(double_it)
        /* Two functions of one instruction each run on into double_again. */
        FUNCTION(add_three_then_double) "addiu $4,$4,1\n" END(add_three_then_double)
        FUNCTION(add_two) "addiu $4,$4,2\n" END(add_two)
        FUNCTION(double_again) "jr $31\nsll $2,$4,1\n" END(double_again)
        /* The return's delay slot is add_five's first instruction. */
        FUNCTION(twice_plus_five) "sll $2,$4,1\njr $31\n" END(twice_plus_five)
        FUNCTION(add_five) "addiu $2,$2,5\njr $31\nnop\n" END(add_five)
        /* The call's delay slot is add_three_slot; the call returns into
           finish_call. */
        FUNCTION(call_at_the_end) "addiu $29,$29,-24\nsw $31,20($29)\njal double_it\n" END(call_at_the_end)
        FUNCTION(add_three_slot) "addiu $4,$4,3\n" END(add_three_slot)
        FUNCTION(finish_call) "lw $31,20($29)\naddiu $2,$2,1\njr $31\naddiu $29,$29,24\n" END(finish_call)
        /* Never taken: the slot, add_hundred, is skipped. */
        FUNCTION(likely_not_taken) "move $2,$4\n1: bnel $2,$4,1b\n" END(likely_not_taken)
        FUNCTION(add_hundred) "addiu $2,$2,100\n" END(add_hundred)
        FUNCTION(add_one_and_return) "jr $31\naddiu $2,$2,1\n" END(add_one_and_return)
        /* Taken unless the value is 0; either way the slot adds 100. */
        FUNCTION(branch_taken_at_the_end) "move $2,$4\nb 2f\nnop\n1: jr $31\nnop\n2: bne $2,$0,1b\n"
            END(branch_taken_at_the_end)
        FUNCTION(add_hundred_and_return) "addiu $2,$2,100\njr $31\nnop\n" END(add_hundred_and_return)
        ".set pop\n");

static const s32 inputs[] = {0, 1, -7, 1000, 0x7FFFFFF0};

void run_all(void) {
    result_count = 0;
    for (int i = 0; i < 5; i++) {
        s32 value = inputs[i];
        put((u64)(s32)add_one_then_double(value));
        put((u64)(s32)add_three_then_double(value));
        put((u64)(s32)twice_plus_five(value));
        put((u64)(s32)call_at_the_end(value));
        put((u64)(s32)likely_not_taken(value));
        put((u64)(s32)branch_taken_at_the_end(value));
    }
}
