/*
 * Checks the 2D drawing the kernel emits in copy mode for background layers and UI elements. Each
 * test builds colour-indexed images in guest memory, calls the kernel drawing function, then
 * replays the emitted display-list commands through CopyModeRaster and compares every screen
 * pixel, or the commands themselves, with the expected result. Expected pixels come from texel(),
 * so a wrong row or column offset shows up as a different index.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "copy_mode_raster.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/memory_map.h"
#include "object_fixture.h"

namespace quellmar {
namespace {

using namespace quellmar::kernel;
using test::callee_fakes;
using test::CopyModeRaster;
using Commands = std::vector<std::pair<uint32_t, uint32_t>>;

// The colour index of an image's pixel (x, y): different along rows and columns.
uint8_t texel(uint32_t x, uint32_t y) { return static_cast<uint8_t>((x * 3 + y * 29 + 1) & 0xFF); }

// Shared fixture: builds test images, replays a list on a 320x240 model and compares the whole
// screen.
class CopyModeDrawing : public test::ObjectFixture {
protected:
    // A colour-indexed image with its palette; returns its address.
    uint32_t image(uint32_t at, uint32_t width, uint32_t height) {
        // A header of three words, width, height and 1, then width * height index bytes from
        // offset 16, row by row, then 256 16-bit palette entries; for a 320x100 image the palette
        // starts at at + 16 + 32000.
        memory.set_u32(at, width);
        memory.set_u32(at + 4, height);
        memory.set_u32(at + 8, 1);
        for (uint32_t y = 0; y < height; y++) {
            for (uint32_t x = 0; x < width; x++) memory.set_u8(at + 16 + y * width + x, texel(x, y));
        }
        for (uint32_t i = 0; i < 256; i++)
            memory.set_u16(at + 16 + width * height + 2 * i, static_cast<uint16_t>(i | 1));
        return at;
    }
    // Runs a list's commands on the raster model, in copy mode as the frame
    // set-up leaves it.
    CopyModeRaster raster(uint32_t list_offset, Global<uint32_t> cursor) {
        // A set-other-mode word whose cycle-type bits (20-21) are 2, putting the model in copy
        // mode before the list's own commands.
        Commands commands = {{0xBA001402u, 0x00200000u}};
        const Commands drawn = commands_in(list_offset, cursor);
        commands.insert(commands.end(), drawn.begin(), drawn.end());
        CopyModeRaster model(320, 240);
        model.run(memory, commands);
        return model;
    }
    // Every pixel of the screen: the expected index (or untouched).
    void expect_screen(const CopyModeRaster& model, const std::function<int(int, int)>& expected) {
        int wrong = 0;
        for (int y = 0; y < 240; y++) {
            for (int x = 0; x < 320; x++) {
                // The post-increment runs only on a mismatch, so every wrong pixel is counted but
                // only the first five are reported.
                if (model.pixel(x, y) != expected(x, y) && wrong++ < 5) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << model.pixel(x, y) << ", not "
                                  << expected(x, y);
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
};

// Background layers.
class BackgroundLayers : public CopyModeDrawing {
protected:
    void SetUp() override {
        CopyModeDrawing::SetUp();
        memory.set_u16(screen_width.address, 320);
        memory.set_u16(screen_height.address, 240);
        // The fake asset_find always reports the layer being created, indexed by next_asset.
        callee_fakes().on("asset_find", [this](uint8_t*, morvex_context* c) { return_s32(c, next_asset); });
    }
    // A layer of a new image (all flags but the colour key as given).
    uint32_t layer(uint32_t width, uint32_t height, int32_t x_base, int32_t y_base, uint32_t flags = 1,
                   int32_t x_factor = 0, int32_t y_factor = 0) {
        // Each layer gets its own 256 KB slot from 0x80400000 for its image and registers it in
        // the asset-table entry numbered next_asset.
        const uint32_t at = 0x80400000u + 0x40000 * next_asset;
        memory.set_u32(models::asset_table.address + models::asset_entry::size * next_asset, image(at, width, height));
        const uint32_t made =
            call(bg_layer_create, {0x80390000u, static_cast<uint32_t>(x_base), static_cast<uint32_t>(y_base),
                                   static_cast<uint32_t>(x_factor), static_cast<uint32_t>(y_factor), flags, 7});
        // Advanced only after the create call, so asset_find inside it still returns this layer's
        // index.
        next_asset++;
        return made;
    }
    void scroll(int32_t x, int32_t y, int32_t base) {
        memory.set_u32(models::background_scroll_x.address, static_cast<uint32_t>(x));
        memory.set_u32(models::background_scroll_y.address, static_cast<uint32_t>(y));
        memory.set_u32(models::background_base_x.address, static_cast<uint32_t>(base));
    }
    // Heights of the rectangles (one per block; wrapped blocks draw two).
    std::vector<int> rectangle_rows(uint32_t list_offset, Global<uint32_t> cursor) {
        std::vector<int> rows;
        for (const auto& [w0, w1] : commands_in(list_offset, cursor)) {
            // A texture-rectangle pair (0xE4) holds the last row in w0 and the first row in w1 as
            // 10.2 fixed point; both are inclusive, hence + 1.
            if ((w0 >> 24) == 0xE4) rows.push_back(static_cast<int>(((w0 & 0xFFF) >> 2) - ((w1 & 0xFFF) >> 2) + 1));
        }
        return rows;
    }
    int32_t next_asset = 0;
};

TEST_F(BackgroundLayers, ABandIsTheImageScrolledIntoPlace) {
    struct Case {
        uint32_t width;
        int32_t x_base, y_base;
        uint32_t height;
        int first_image_row;
        int first_screen_row;
        int rows;
    };
    const Case cases[] = {
        {512, 10, 50, 40, 0, 50, 40},     // inside each row: one piece
        {400, 200, 50, 13, 0, 50, 13},    // past the right edge: wrapped
        {330, 10, 0, 20, 0, 0, 20},       // x_offset + 320 equal to the width: still one piece
        {331, 12, 0, 20, 0, 0, 20},       // one more pixel of scroll: wrapped
        {320, 0, -30, 100, 30, 0, 70},    // scrolled above the screen: from image row 30
        {640, 700, 230, 100, 0, 230, 10}, // x_base wraps; cut at row 240
    };
    for (const Case& c : cases) {
        // Clearing the list head drops the previous case's layer so only this case's one is drawn.
        write(rdram(), background_layers[0], 0);
        open_frame();
        layer(c.width, c.height, c.x_base, c.y_base);
        call(bg_draw_all);
        const CopyModeRaster model = raster(gfx_buffer::main_list.offset, main_list_cursor);
        // For example 700 % 640 = 60, so screen column x shows image column (60 + x) % 640.
        const int x_offset = c.x_base % static_cast<int>(c.width);
        expect_screen(model, [&](int x, int y) {
            if (y < c.first_screen_row || y >= c.first_screen_row + c.rows) return CopyModeRaster::untouched;
            const int row = y - c.first_screen_row + c.first_image_row;
            return static_cast<int>(
                texel(static_cast<uint32_t>((x_offset + x) % static_cast<int>(c.width)), static_cast<uint32_t>(row)));
        });
        // The palette loaded is the newest image's, right after its width * height pixels.
        EXPECT_EQ(model.palette(), 0x80400000u + 0x40000 * (next_asset - 1) + 16 + c.width * c.height);
        EXPECT_EQ(model.palette_colours(), 256u);
    }
}

TEST_F(BackgroundLayers, BlocksFitTheLowerTmem) {
    layer(512, 13, 0, 0);
    call(bg_draw_all);
    // The heights match 2048 / 320 = 6 rows per block when a band is in one piece: 6 + 6 + 1 = 13.
    EXPECT_EQ(rectangle_rows(gfx_buffer::main_list.offset, main_list_cursor), (std::vector<int>{6, 6, 1}));
    write(rdram(), background_layers[0], 0);
    open_frame();
    layer(400, 13, 100, 0);
    call(bg_draw_all);
    // Wrapped, the heights match 2048 / 400 = 5 rows per block: 5 + 5 + 3 = 13, each block listed
    // twice.
    EXPECT_EQ(rectangle_rows(gfx_buffer::main_list.offset, main_list_cursor), (std::vector<int>{5, 5, 5, 5, 3, 3}))
        << "wrapped blocks of 5, 5 and 3 rows, two rectangles each";
}

TEST_F(BackgroundLayers, ParallaxAndTheFogFillBelowTheLowestBand) {
    memory.set_u8(partial_clear.address, 1);
    memory.set_u16(fog_colour.address, 0xFF);
    // Scroll is 64 across and -16 down with a base of 5: at factor 0x8000 the far layer moves 32
    // columns and starts at image column 5 + 32, while the near one at 0x10000 starts at 5 + 64
    // and image row 16.
    scroll(64, -16, 5);
    // A far layer at half the scroll, a near one at full: the list draws
    // newest first.
    layer(512, 100, 0, 66, 1, 0x8000, 0x10000); // y = 66 - 16 = 50, rows 50..149
    layer(512, 300, 0, 0, 1, 0x10000, 0x10000); // y = -16: reaches row 240 and does not count
    call(bg_draw_all);
    const CopyModeRaster model = raster(gfx_buffer::main_list.offset, main_list_cursor);
    // The near layer, drawn first, covers every row; the far one is drawn over rows 50 to 149,
    // then the fog fill over rows 150 to 213, leaving the near layer visible from row 214.
    expect_screen(model, [&](int x, int y) {
        if (y < 50) return static_cast<int>(texel(static_cast<uint32_t>(5 + 64 + x), static_cast<uint32_t>(y + 16)));
        if (y < 150) return static_cast<int>(texel(static_cast<uint32_t>(5 + 32 + x), static_cast<uint32_t>(y - 50)));
        if (y < 214) return CopyModeRaster::filled; // 64 rows of fog colour
        return static_cast<int>(texel(static_cast<uint32_t>(5 + 64 + x), static_cast<uint32_t>(y + 16)));
    });
    const Commands commands = commands_in(gfx_buffer::main_list.offset, main_list_cursor);
    // The fill is the last six commands: sync, switch to cycle type 3 (0x00300000), fill colour,
    // the fill rectangle, sync and back to copy. As the raster model decodes it, 0xF64FC354 /
    // 0x00000258 covers x 0 to 319 and y 150 to 213.
    const Commands fill(commands.end() - 6, commands.end());
    EXPECT_EQ(fill, (Commands{{0xE7000000u, 0},
                              {0xBA001402u, 0x00300000u},
                              {0xF7000000u, 0xF801F801u},
                              {0xF64FC354u, 0x00000258u},
                              {0xE7000000u, 0},
                              {0xBA001402u, 0x00200000u}}))
        << "rows 150 to 213 of the fog colour";
}

TEST_F(BackgroundLayers, NoFillWithoutABandOrWhenSwitchedOff) {
    struct Case {
        uint8_t fill_switch;
        uint32_t options;
        int32_t y_base;
        bool fills;
    };
    // A 100-row layer from y_base 139 ends at row 238 and leaves room for a fill; from 140 it ends
    // at row 239, the last row, so none is drawn. Options bit 0x40 or a zero partial_clear byte
    // also stop the fill.
    const Case cases[] = {{1, 0, 100, true},  {0, 0, 100, false}, {1, 0x40, 100, false}, {1, 0, 139, true},
                          {1, 0, 140, false}, {1, 0, 240, false} /* off the screen: nothing at all */};
    for (const Case& c : cases) {
        write(rdram(), background_layers[0], 0);
        open_frame();
        memory.set_u8(partial_clear.address, c.fill_switch);
        memory.set_u32(frame_options.address, c.options);
        layer(512, 100, 0, c.y_base);
        call(bg_draw_all);
        bool filled = false;
        for (const auto& [w0, w1] : commands_in(gfx_buffer::main_list.offset, main_list_cursor)) {
            // 0xF6 is the fill-rectangle opcode, so any one marks a fill.
            filled |= (w0 >> 24) == 0xF6;
        }
        EXPECT_EQ(filled, c.fills) << c.y_base;
        if (c.y_base >= 240) EXPECT_TRUE(commands_in(gfx_buffer::main_list.offset, main_list_cursor).empty());
    }
    write(rdram(), background_layers[0], 0);
    open_frame();
    call(bg_draw_all);
    EXPECT_TRUE(commands_in(gfx_buffer::main_list.offset, main_list_cursor).empty()) << "an empty list draws nothing";
}

TEST_F(BackgroundLayers, ForegroundLayersGoToTheExtraListUnscrolled) {
    scroll(100, 0, 7);
    memory.set_u8(partial_clear.address, 1);
    // Flags 1 | 2 make a foreground layer; its x factor of 0x10000 has no effect, so the expected
    // image column is just x_base 3 + x, with no scroll of 100 or base of 7.
    const uint32_t front = layer(512, 30, 3, 20, 1 | 2, 0x10000, 0);
    EXPECT_EQ(field(front, bg_layer::flags), 3u);
    // Bit 1 of frame_options is set by creating the layer, before any drawing.
    EXPECT_EQ(memory.u32(frame_options.address) & 2, 2u) << "the extra list is submitted";
    call(bg_draw_all);
    EXPECT_TRUE(commands_in(gfx_buffer::main_list.offset, main_list_cursor).empty()) << "and no fill below it";
    const CopyModeRaster model = raster(gfx_buffer::list_c.offset, list_c_cursor);
    expect_screen(model, [&](int x, int y) {
        if (y < 20 || y >= 50) return CopyModeRaster::untouched;
        return static_cast<int>(texel(static_cast<uint32_t>(3 + x), static_cast<uint32_t>(y - 20)));
    });
}

TEST_F(BackgroundLayers, CreationKeysTheTopLeftColourAndTheListRunsNewestFirst) {
    // Created with flags 0, the layer zeroes the palette entry of its top-left texel, texel(0, 0)
    // = 1, while texel(1, 0) = 4 keeps 4 | 1 = 5.
    const uint32_t keyed = layer(512, 10, 0, 0, 0);
    const uint32_t palette = field(keyed, bg_layer::palette);
    EXPECT_EQ(memory.u16(palette + 2 * texel(0, 0)), 0u);
    EXPECT_EQ(memory.u16(palette + 2 * texel(1, 0)), texel(1, 0) | 1u);
    // pixels points just past the 16-byte header of the image.
    EXPECT_EQ(field(keyed, bg_layer::pixels), 0x80400000u + 16);
    EXPECT_EQ(callee_fakes().calls_of("str_concat").back().args[1], bg_name_suffix.address);

    const uint32_t second = layer(512, 10, 0, 0);
    const uint32_t third = layer(512, 10, 0, 0);
    // The list head is the newest layer and each next points to the one made before it.
    EXPECT_EQ(memory.u32(background_layers.address), third);
    EXPECT_EQ(field(third, bg_layer::next), second);
    call(bg_layer_delete, {second});
    EXPECT_EQ(field(third, bg_layer::next), keyed);
    call(bg_layer_delete, {second}); // no longer listed: left alone
    call(bg_layer_delete, {third});
    EXPECT_EQ(memory.u32(background_layers.address), keyed);
    call(bg_layer_delete, {keyed});
    EXPECT_EQ(memory.u32(background_layers.address), 0u);
    // The same call on an empty list must also return without effect.
    call(bg_layer_delete, {keyed});

    callee_fakes().on("asset_find", [](uint8_t*, morvex_context* c) { return_s32(c, -1); });
    EXPECT_EQ(call(bg_layer_create, {0x80390000u, 0, 0, 0, 0, 0, 7}), 0u) << "a missing picture makes no layer";
    EXPECT_EQ(memory.u32(background_layers.address), 0u);
}

// UI elements.
class UiElements : public CopyModeDrawing {
protected:
    // Guest addresses of the sprite, its table of 16-byte frame entries and the part arrays, 0x100
    // bytes per frame.
    static constexpr uint32_t sprite = 0x80500000u;
    static constexpr uint32_t frames = 0x80500100u;
    static constexpr uint32_t parts = 0x80500400u;

    void SetUp() override {
        CopyModeDrawing::SetUp();
        memory.set_u16(screen_width.address, 320);
        memory.set_u16(screen_height.address, 240);
        // The sprite's word at 0x48 points to its frame table; every frame made by frame() uses
        // the 320x100 image at 0x80510000.
        memory.set_u32(sprite + 0x48, frames);
        image(0x80510000u, 320, 100);
    }
    // Frame `index` with the given parts {top, left, right, bottom, x offset, y offset}.
    void frame(uint32_t index, std::vector<std::array<int32_t, 6>> rectangles) {
        // An entry holds the part count at 0, the part array at 4 and the image at 0xC; each part
        // is six 32-bit words, 24 bytes.
        const uint32_t entry = frames + 16 * index;
        const uint32_t array = parts + 0x100 * index;
        memory.set_u32(entry, static_cast<uint32_t>(rectangles.size()));
        memory.set_u32(entry + 4, array);
        memory.set_u32(entry + 0xC, 0x80510000u);
        for (uint32_t p = 0; p < rectangles.size(); p++) {
            for (uint32_t w = 0; w < 6; w++)
                memory.set_u32(array + 24 * p + 4 * w, static_cast<uint32_t>(rectangles[p][w]));
        }
    }
    // A worker object at (x, y) whose timer, `shown`, selects the sprite frame; flags default to
    // 0x10000.
    uint32_t element(int32_t x, int32_t y, int16_t shown, uint32_t flags = 0x10000) {
        const uint32_t object = worker(0);
        set(object, game_object::image, sprite);
        set(object, game_object::flags, flags);
        set(object, game_object::timer, shown);
        set(object, game_object::position[0], x);
        set(object, game_object::position[1], y);
        return object;
    }
};

TEST_F(UiElements, PartsAreCutFromTheFrameImage) {
    // The second part spans columns 100 to 219 (120 wide) and rows 40 to 59 (bottom 60 excluded),
    // offset (30, 12) from the element at (5, 20), so it lands at x 35 to 154 and y 32 to 51; the
    // first is 16 by 10 at (5, 20).
    frame(2, {{0, 0, 15, 10, 0, 0}, {40, 100, 219, 60, 30, 12}});
    call(func_80015724, {element(5, 20, 2)});
    const CopyModeRaster model = raster(gfx_buffer::list_2d.offset, list_2d_cursor);
    EXPECT_EQ(model.palette(), 0x80510000u + 16 + 320 * 100);
    expect_screen(model, [](int x, int y) {
        if (x >= 35 && x < 155 && y >= 32 && y < 52) {
            return static_cast<int>(texel(static_cast<uint32_t>(100 + x - 35), static_cast<uint32_t>(40 + y - 32)));
        }
        if (x >= 5 && x < 21 && y >= 20 && y < 30) {
            return static_cast<int>(texel(static_cast<uint32_t>(x - 5), static_cast<uint32_t>(y - 20)));
        }
        return CopyModeRaster::untouched;
    });
}

TEST_F(UiElements, WidePartsAreDrawnInBlocksThatFitTheLowerTmem) {
    struct Case {
        std::array<int32_t, 6> part;
        int rectangles;
    };
    // 2048 / 320 = 6 rows per block (the last of 100 rows: 4); 16 wide: 128.
    const Case cases[] = {{{0, 0, 319, 100, 0, 0}, 17}, {{0, 0, 15, 100, 0, 0}, 1}, {{0, 0, 15, 200, 0, 0}, 2}};
    for (const Case& c : cases) {
        open_frame();
        frame(0, {c.part});
        call(func_80015724, {element(0, 0, 0)});
        const CopyModeRaster model = raster(gfx_buffer::list_2d.offset, list_2d_cursor);
        EXPECT_EQ(model.rectangles(), c.rectangles);
    }
}

TEST_F(UiElements, ElementsAtTheEdgesMoveOrAreCut) {
    frame(0, {{0, 0, 31, 16, 0, 0}});
    // At (-5, 230) the 32x16 part is moved right to x 0 and cut after row 239; at (300, 0) it
    // keeps its place and loses the columns past 319.
    call(func_80015724, {element(-5, 230, 0)});
    call(func_80015724, {element(300, 0, 0)});
    const CopyModeRaster model = raster(gfx_buffer::list_2d.offset, list_2d_cursor);
    expect_screen(model, [](int x, int y) {
        if (x < 32 && y >= 230)
            return static_cast<int>(texel(static_cast<uint32_t>(x), static_cast<uint32_t>(y - 230)));
        if (x >= 300 && y < 16)
            return static_cast<int>(texel(static_cast<uint32_t>(x - 300), static_cast<uint32_t>(y)));
        return CopyModeRaster::untouched;
    });
}

TEST_F(UiElements, HiddenOrEmptyFramesLoadOnlyThePaletteAndTasksStillRun) {
    frame(0, {{0, 0, 15, 10, 0, 0}});
    frame(1, {});
    int task_runs = 0;
    // Flags 0x10004 hide this element; the one made after it shows frame 1, which has no parts.
    const uint32_t hidden = element(0, 0, 0, 0x10004);
    set(field(hidden, game_object::first_task), object_task::callback,
        test::guest_callback([&](uint8_t*, morvex_context*) { task_runs++; }));
    call(func_80015724, {hidden});
    call(func_80015724, {element(0, 0, 1)});
    // The callback is on the hidden element, so its tasks run though nothing is drawn.
    EXPECT_EQ(task_runs, 1);
    // Each element emits only this palette load: the image address without the 0x80000000 bit,
    // tile 7 at TMEM word 0x100, and a load of 256 colours.
    const Commands palette_load = {{0xFD100000u, 0x00510000u + 16 + 320 * 100},
                                   {0xE8000000u, 0},
                                   {0xF5000100u, 0x07000000u},
                                   {0xE6000000u, 0},
                                   {0xF0000000u, 0x073FC000u},
                                   {0xE7000000u, 0}};
    Commands twice = palette_load;
    twice.insert(twice.end(), palette_load.begin(), palette_load.end());
    EXPECT_EQ(commands_in(gfx_buffer::list_2d.offset, list_2d_cursor), twice);
}

TEST_F(UiElements, AFrameChangedByATaskShowsFromTheNextFrame) {
    frame(0, {{0, 0, 15, 10, 0, 0}});
    frame(1, {{0, 0, 15, 10, 0, 0}, {0, 0, 15, 10, 100, 100}});
    // Flag 0x4000000 sends the element to list_c; its task sets the timer to 1 during the draw.
    const uint32_t object = element(0, 0, 0, 0x10000 | 0x4000000);
    set(field(object, game_object::first_task), object_task::callback,
        test::guest_callback([&](uint8_t* r, morvex_context*) { write(r, object, game_object::timer, 1); }));
    call(func_80015724, {object});
    // This frame still shows frame 0's one part, so the frame was chosen before the task ran;
    // frame 1's two parts appear after open_frame.
    EXPECT_EQ(raster(gfx_buffer::list_c.offset, list_c_cursor).rectangles(), 1);
    EXPECT_EQ(memory.u32(frame_options.address) & 2, 2u) << "the extra list is submitted";
    EXPECT_TRUE(commands_in(gfx_buffer::list_2d.offset, list_2d_cursor).empty());
    open_frame();
    call(func_80015724, {object});
    EXPECT_EQ(raster(gfx_buffer::list_c.offset, list_c_cursor).rectangles(), 2);
}

} // namespace
} // namespace quellmar
