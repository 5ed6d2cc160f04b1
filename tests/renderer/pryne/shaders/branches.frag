#version 450
// Raster-like program: the five draw words arrive as specialization constants,
// are copied into plain locals and a record, and decide branches, a switch,
// short circuits, selects, a loop inside a specialized branch, a loop with a
// specialized break, early returns of helpers and a discard. Each path adds a
// marker constant (1001.0 and up) so that a test can tell which paths survive.
layout(constant_id = 0) const uint rpOtherModeL = 0u;
layout(constant_id = 1) const uint rpOtherModeH = 0u;
layout(constant_id = 2) const uint rpColorCombinerL = 0u;
layout(constant_id = 3) const uint rpColorCombinerH = 0u;
layout(constant_id = 4) const uint rpFlagsValue = 0u;

struct RenderParams {
    uint ccL;
    uint ccH;
    uint omL;
    uint omH;
    uint flags;
};

layout(location = 0) in vec4 inColor;
layout(location = 0) out vec4 outColor;
layout(set = 0, binding = 1) uniform sampler2D gTexture;

RenderParams getRenderParams() {
    RenderParams rp;
    rp.ccL = rpColorCombinerL;
    rp.ccH = rpColorCombinerH;
    rp.omL = rpOtherModeL;
    rp.omH = rpOtherModeH;
    rp.flags = rpFlagsValue;
    return rp;
}

uint cycleType(RenderParams rp) { return (rp.omH >> 20u) & 3u; }

vec4 sampleTile(RenderParams rp, vec2 uv) {
    vec4 texel = vec4(0.0);
    if ((rp.flags & (1u << 17u)) != 0u) {
        texel = texture(gTexture, uv) + 1001.0;
        if (((rp.omH >> 12u) & 3u) == 2u) {
            texel += texture(gTexture, uv + 0.5) * 1002.0;
        }
    }
    return texel;
}

vec4 combine(RenderParams rp, vec4 texel, vec4 shade) {
    vec4 c;
    switch ((rp.ccL >> 20u) & 7u) {
    case 0u:
        c = texel * 1003.0;
        break;
    case 1u:
        c = shade * 1004.0;
        break;
    case 3u:
    case 4u:
        c = vec4(1005.0);
        break;
    default:
        c = shade + 1006.0;
        break;
    }
    return c;
}

float alphaCompare(RenderParams rp, float alpha) {
    if ((rp.omL & 3u) == 0u) {
        return 1016.0;
    }
    if (alpha < 0.5) {
        return 1017.0;
    }
    return 1018.0;
}

void main() {
    RenderParams rp = getRenderParams();
    vec4 shade = inColor;
    uint cycle = cycleType(rp);
    if (cycle == 2u) {
        outColor = sampleTile(rp, inColor.xy) + 1007.0;
        return;
    }
    vec4 texel = sampleTile(rp, inColor.zw);
    vec4 color = combine(rp, texel, shade);
    if ((rp.omL & 1u) != 0u && inColor.x > 0.5) {
        color += 1008.0;
    }
    if ((rp.omL & 2u) != 0u || inColor.y > 0.5) {
        color += 1009.0;
    }
    int depthMode = int((rp.omL >> 10u) & 3u) - 2;
    if (depthMode < 0) {
        color += 1010.0;
    }
    uint quotient = rp.ccH / (((rp.omH >> 4u) & 3u) + 1u);
    if ((quotient & 1u) == 1u) {
        color += 1011.0;
    }
    int signedQuotient = int(rp.ccH) / -3;
    if (signedQuotient > 5) {
        color += 1012.0;
    }
    uint selected = (rp.flags & 8u) != 0u ? 3u : 5u;
    if (selected == 3u) {
        color += 1013.0;
    }
    if (((rp.omL >> 10u) & 3u) == 3u) {
        uint samples = 1u << (rp.flags >> 30u);
        float sum = 0.0;
        for (uint i = 0u; i < samples; i++) {
            sum += texelFetch(gTexture, ivec2(int(i), 0), 0).x * 1014.0;
        }
        color.x += sum;
    }
    for (int i = 0; i < 4; i++) {
        if ((rp.flags & 4u) != 0u) {
            break;
        }
        color += 1015.0;
    }
    color.w += alphaCompare(rp, color.w);
    if (cycle == 1u) {
        color = combine(rp, color, texel) * 1019.0;
    }
    if ((rp.omL & 3u) == 1u && color.w < 0.5) {
        discard;
    }
    outColor = color;
}
