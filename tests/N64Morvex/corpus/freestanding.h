/* The two library routines the cross compiler may call on its own for block
   copies and clears, which a freestanding corpus program must define. */
#pragma once

void* memcpy(void* dst, const void* src, unsigned long n) {
    unsigned char* d = dst;
    const unsigned char* s = src;
    while (n--) *d++ = *s++;
    return dst;
}
void* memset(void* dst, int value, unsigned long n) {
    unsigned char* d = dst;
    while (n--) *d++ = (unsigned char)value;
    return dst;
}
