// The UI's vertex program: a 2D position moved and transformed as a row
// vector (matrix stored row by row).
#version 450

layout(push_constant, row_major) uniform Input {
    mat4 transform;
    vec2 translation;
} gInput;

layout(location = 0) in vec2 POSITION;
layout(location = 1) in vec4 COLOR;
layout(location = 2) in vec2 TEXCOORD;

layout(location = 0) out vec4 outColor;
layout(location = 1) out vec2 outTexCoord;

void main() {
    gl_Position = vec4(POSITION + gInput.translation, 0.0, 1.0) * gInput.transform;
    gl_Position.y = -gl_Position.y;
    outColor = COLOR;
    outTexCoord = TEXCOORD;
}
