// Zeroes the changed-pixel counter before a read.
#version 450

layout(local_size_x = 1, local_size_y = 1, local_size_z = 1) in;

layout(set = 0, binding = 0) buffer OutputCountBuffer {
    uint gOutputCount[];
};

void main() {
    gOutputCount[0] = 0u;
}
