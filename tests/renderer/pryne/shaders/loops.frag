#version 450
// Loops under specialized control: a sample loop in a helper inlined into a
// specialized branch, a switch inside a loop with break and continue, a loop
// inside a switch case with a fall-through, a do-while and a while whose
// conditions are specialized. Markers from 2001.0 tell the paths apart.
layout(constant_id = 0) const uint rpOtherModeL = 0u;
layout(constant_id = 1) const uint rpOtherModeH = 0u;
layout(constant_id = 4) const uint rpFlagsValue = 0u;

layout(location = 0) in vec4 inColor;
layout(location = 0) out vec4 outColor;
layout(set = 3, binding = 2) uniform sampler2DMS gBackgroundDepth;

float backgroundDepth(uint flags, ivec2 pixel) {
    uint sampleCount = 1u << (flags >> 30u);
    float sum = 0.0;
    for (uint s = 0u; s < sampleCount; s++) {
        sum += texelFetch(gBackgroundDepth, pixel, int(s)).x;
    }
    return sum / float(sampleCount) + 2001.0;
}

void main() {
    uint omL = rpOtherModeL;
    uint omH = rpOtherModeH;
    uint flags = rpFlagsValue;
    vec4 color = inColor;
    ivec2 pixel = ivec2(gl_FragCoord.xy);

    if (((omL >> 10u) & 3u) == 3u) {
        if (abs(gl_FragCoord.z - backgroundDepth(flags, pixel)) > 0.001) {
            discard;
        }
    }

    for (int i = 0; i < 3; i++) {
        switch (omH & 3u) {
        case 0u:
            color += 2002.0;
            break;
        case 1u:
            color *= 2003.0;
            continue;
        case 2u:
            if (color.x > 0.5) {
                color -= 2004.0;
            }
            break;
        default:
            color += 2005.0;
            break;
        }
        if ((flags & 16u) != 0u) {
            break;
        }
        color += 2006.0;
    }

    switch ((omH >> 2u) & 3u) {
    case 1u:
        for (int j = 0; j < int(inColor.w * 4.0); j++) {
            color.y += 2007.0;
        }
        break;
    case 2u:
        color.z += 2008.0;
    case 3u:
        color.w += 2009.0;
        break;
    default:
        break;
    }

    int k = 0;
    do {
        color.x += 2010.0;
        k++;
    } while ((flags & 32u) != 0u && k < int(inColor.z * 8.0));

    int m = 0;
    while ((flags & 64u) != 0u && m < int(inColor.y * 8.0)) {
        color.y += 2011.0;
        m++;
    }

    outColor = color;
}
