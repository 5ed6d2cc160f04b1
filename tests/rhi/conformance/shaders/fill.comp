#version 450
layout(local_size_x = 64) in;
layout(set = 0, binding = 0) buffer Output {
    uint values[];
} outputBuffer;
layout(push_constant) uniform Parameters {
    uint multiplier;
    uint offset;
    uint count;
} parameters;
layout(constant_id = 0) const uint extra = 0;
void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i < parameters.count) {
        outputBuffer.values[i] = i * parameters.multiplier + parameters.offset + extra;
    }
}
