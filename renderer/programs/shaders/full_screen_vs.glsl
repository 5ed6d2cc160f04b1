// One triangle that covers the whole target, made from the vertex index; uv
// runs from (0, 0) at the top-left corner to (1, 1) at the bottom-right.
#version 450

layout(location = 0) out vec2 TEXCOORD0;

void main() {
    int i = gl_VertexIndex;
    vec2 uv = vec2(i == 2 ? 2.0 : 0.0, i == 1 ? 2.0 : 0.0);
    TEXCOORD0 = uv;
    gl_Position = vec4(2.0 * uv.x - 1.0, 1.0 - 2.0 * uv.y, 1.0, 1.0);
    // Normalised device y points down in Vulkan.
    gl_Position.y = -gl_Position.y;
}
