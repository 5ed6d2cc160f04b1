#version 450
layout(set = 0, binding = 0) uniform texture2D colorTexture;
layout(set = 0, binding = 1) uniform sampler colorSampler;
layout(push_constant) uniform Tint {
    vec4 multiply;
    vec4 add;
} tint;
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 fragColor;
void main() {
    fragColor = texture(sampler2D(colorTexture, colorSampler), uv) * tint.multiply + tint.add;
}
