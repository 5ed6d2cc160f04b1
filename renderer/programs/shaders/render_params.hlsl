// Placed ahead of each generated raster shader text.
uint select_uint(bool condition, uint a, uint b) { return condition ? a : b; }
int select_int(bool condition, int a, int b) { return condition ? a : b; }
typedef uint RenderFlags;
struct RenderParams {
    uint ccL;
    uint ccH;
    uint omL;
    uint omH;
    RenderFlags flags;
};
