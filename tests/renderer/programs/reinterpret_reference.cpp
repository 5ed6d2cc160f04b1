/*
 * Computes on the CPU the colour one output pixel gets when a framebuffer is read as another
 * format. A branch is chosen from the source and destination format and size codes in the constant
 * buffer. Each branch rebuilds the bits the colour would have when stored, reads them back another
 * way, and converts the result to a colour. Inputs that match no branch return the source colour
 * unchanged.
 */
#include "reinterpret_reference.h"

#include <algorithm>
#include <cmath>

namespace Vesk::test {

namespace {

Color grey(float intensity, float alpha) { return {intensity, intensity, intensity, alpha}; }

} // namespace

Color reinterpretReference(const interop::FbReinterpretCB& c, const Color& color, uint32_t srcX, uint32_t srcY,
                           uint32_t x, const std::vector<uint8_t>& tlut) {
    // Palette path: the colour is packed into a dithered 16-bit word, and each output pixel takes
    // one byte of it as a palette index. Even x takes the high byte and odd x the low byte; for
    // example, x 3 shifts by 0.
    if (c.srcFmt == 0 && c.srcSiz == 2 && c.dstSiz == 1 && c.tlutFormat > 0) {
        const uint32_t ditherX = srcX + c.ditherOffset.x;
        const uint32_t ditherY = srcY + c.ditherOffset.y;
        const uint32_t seed = initRand(c.ditherRandomSeed, ditherY * c.resolution.x + ditherX, 16);
        const uint32_t word = packRGBA16(color, ditherValue(c.ditherPattern, ditherX, ditherY, seed), c.usesHDR != 0);
        const uint32_t index = (word >> (8 * (1 - x % 2))) & 0xFF;
        // Each index steps 8 bytes from 0x800. An entry's high byte sits at the address itself,
        // and both byte addresses wrap with & 0xFFF.
        const uint32_t address = 0x800 + index * 8;
        const uint32_t entry = tlut[(address + 1) & 0xFFF] | (tlut[address & 0xFFF] << 8);
        // tlutFormat is one above the type, so 0 skips this branch. Type 0x8000 unpacks a 16-bit
        // colour entry, 0xC000 takes intensity from the high byte and alpha from the low byte, and
        // any other type gives opaque black.
        const uint32_t type = c.tlutFormat - 1;
        if (type == 0x8000) return unpackRGBA16(entry);
        if (type == 0xC000)
            return {float(entry >> 8) / 255.0f, float(entry >> 8) / 255.0f, float(entry >> 8) / 255.0f,
                    float(entry & 0xFF) / 255.0f};
        return {0.0f, 0.0f, 0.0f, 1.0f};
    }
    // For the remaining paths the byte comes from green when srcX is odd and from red when it is
    // even.
    const uint32_t byte = floatToUINT8(srcX % 2 == 1 ? color[1] : color[0]);
    if (c.srcSiz == 1 && (c.dstFmt == 2 || c.dstFmt == 4) && c.dstSiz == 1) {
        return grey(float(byte) / 255.0f, float(byte) / 255.0f);
    }
    if (c.srcSiz == 1 && c.dstFmt == 3 && c.dstSiz == 1) {
        // Splits the byte into 4-bit intensity and alpha and widens each by repeating the nibble;
        // for example, 0xA3 gives intensity 0xAA and alpha 0x33.
        const uint32_t i = byte >> 4, a = byte & 15;
        return grey(float((i << 4) | i) / 255.0f, float((a << 4) | a) / 255.0f);
    }
    if (c.srcFmt == 0 && c.srcSiz == 2 && c.dstFmt == 3 && c.dstSiz == 2) {
        uint32_t tenBits[4];
        for (int k = 0; k < 4; k++) {
            tenBits[k] = uint32_t(roundEven(std::clamp(color[k] * 1023.0f, 0.0f, 1023.0f)));
        }
        // Builds a 32-bit word from three 10-bit channels at bits 22, 12 and 2, plus two alpha
        // bits that are all set when alpha is nonzero. Its high 16 bits become intensity and its
        // low 16 bits alpha.
        const uint32_t word = (tenBits[0] << 22) | (tenBits[1] << 12) | (tenBits[2] << 2) | (tenBits[3] > 0 ? 3 : 0);
        return grey(float(word >> 16) / 65535.0f, float(word & 0xFFFF) / 65535.0f);
    }
    return color;
}

} // namespace Vesk::test
