// Loaders of the model file types: the file is read, a model asset is built
// beside it in a second slot, and a per-mode record (a Turbo3D template or a
// kmd template) is built from the asset with the plain allocator. Reloads,
// after the heap was reset between modes, build the record again from the
// file still in the table (the record they replace is not freed).

#include "asset_loading.h"
#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "game_models/unlisted_functions.h"

using namespace quellmar;
using namespace quellmar::models;

namespace {

constexpr uint32_t asset_header_bytes = 204;
constexpr uint32_t asset_bytes_per_node = 48;
constexpr uint32_t kmd_template_bytes = 2664;
constexpr uint32_t model_template_bytes = 976;
constexpr uint32_t node_count_word = 4;

// A model kind: the template's parameter table, its kind word, and whether the template gets vertex normals or per-node
// data.
struct TemplateKind {
    uint32_t table;
    uint32_t kind;
    bool normals;
    bool node_data;
};

const TemplateKind tmd{node_parameters_tmd.address, 8, true, false};
const TemplateKind sp3{node_parameters_common.address, 0, false, false};
const TemplateKind k3{node_parameters_k3.address, 16, false, false};
const TemplateKind k4{node_parameters_k4.address, 2, false, false};
const TemplateKind k2{node_parameters_common.address, 4, false, true};
const TemplateKind k5{node_parameters_common.address, 1, false, true};

// A block from the plain heap; 0 (with a warning) when there is no room.
uint32_t allocate_record(uint8_t* rdram, morvex_context* ctx, uint32_t entry, uint32_t size) {
    const uint32_t block = call_game(rdram, ctx, mem_alloc, size, 0, 0);
    if (block == 0) {
        warn_about_file(rdram, "No room in the heap for the model", entry + asset_entry::name.offset);
    }
    return block;
}

// The file read, its slot moved to the second one, and a model asset of
// 48n + 204 bytes built from it in a new first slot (the stored size then
// holds that size). The model asset, or 0 when the file was left out for
// want of room (the entry is then freed).
uint32_t read_model_file(uint8_t* rdram, morvex_context* ctx, uint32_t entry) {
    call_game(rdram, ctx, asset_read, entry);
    const uint32_t file = read(rdram, entry, asset_entry::data);
    if (file == 0) {
        return 0;
    }
    const int32_t file_slot = read(rdram, entry, asset_entry::slot);
    write(rdram, entry, asset_entry::slot2, file_slot);
    const uint32_t nodes = read_u32(rdram, file + node_count_word);
    const uint32_t size = asset_bytes_per_node * nodes + asset_header_bytes;
    write(rdram, entry, asset_entry::stored_size, size);
    call_game(rdram, ctx, func_80026A94, entry, size);
    const uint32_t model = read(rdram, entry, asset_entry::data);
    if (model == 0) {
        warn_about_file(rdram, "No room in the heap for the model", entry + asset_entry::name.offset);
        call_game(rdram, ctx, asset_free, entry);
        return 0;
    }
    write(rdram, model, model_asset::node_count, nodes);
    call_game(rdram, ctx, model_asset_load_from_memory_slot, model, static_cast<uint32_t>(file_slot));
    return model;
}

// model_init_from_asset(template, model, name, 0, table, tag) and the kind's
// finishing steps; the template goes to the entry's second word.
void build_template(uint8_t* rdram, morvex_context* ctx, uint32_t entry, uint32_t model, uint32_t record,
                    const TemplateKind& kind, bool normals_first) {
    {
        GuestFrame frame(ctx, 0x18);
        call_game(rdram, ctx, model_init_from_asset, record, model, entry + asset_entry::name.offset, 0, kind.table,
                  read(rdram, entry, asset_entry::tag));
    }
    if (kind.normals && normals_first) {
        call_game(rdram, ctx, model_build_vertex_normals, record);
    }
    // sp3 templates have no kind of their own: theirs is 0, not what the
    // fresh block happened to hold.
    write(rdram, record, model_template::kind, kind.kind);
    if (kind.normals && !normals_first) {
        call_game(rdram, ctx, model_build_vertex_normals, record);
    }
    if (kind.node_data) {
        call_game(rdram, ctx, func_80035CCC, record);
    }
    write(rdram, entry, asset_entry::data2, record);
}

// The model asset and a fresh per-mode record of `size` bytes for a new file;
// {0, 0} when either found no room (the entry is then freed).
struct Built {
    uint32_t model;
    uint32_t record;
};

Built load_model(uint8_t* rdram, morvex_context* ctx, uint32_t entry, uint32_t size) {
    const uint32_t model = read_model_file(rdram, ctx, entry);
    const uint32_t record = model != 0 ? allocate_record(rdram, ctx, entry, size) : 0;
    if (model != 0 && record == 0) {
        call_game(rdram, ctx, asset_free, entry);
    }
    return {record != 0 ? model : 0, record};
}

// The same for a file already in the table: its asset rebuilt from the file.
Built reload_model(uint8_t* rdram, morvex_context* ctx, uint32_t entry, uint32_t size) {
    const uint32_t model = read(rdram, entry, asset_entry::data);
    const uint32_t record = model != 0 ? allocate_record(rdram, ctx, entry, size) : 0;
    if (record == 0) {
        return {0, 0};
    }
    call_game(rdram, ctx, model_asset_build_from_file, model);
    return {model, record};
}

void load_template(uint8_t* rdram, morvex_context* ctx, const TemplateKind& kind) {
    const uint32_t entry = a0(ctx);
    const Built built = load_model(rdram, ctx, entry, model_template_bytes);
    if (built.record == 0) {
        return;
    }
    // The batch builder prepares the file's data on this first build only.
    write(rdram, built.model, model_asset::first_build, 1);
    build_template(rdram, ctx, entry, built.model, built.record, kind, false);
    write(rdram, built.model, model_asset::first_build, 0);
}

void reload_template(uint8_t* rdram, morvex_context* ctx, const TemplateKind& kind) {
    const uint32_t entry = a0(ctx);
    const Built built = reload_model(rdram, ctx, entry, model_template_bytes);
    if (built.record != 0) {
        build_template(rdram, ctx, entry, built.model, built.record, kind, true);
    }
}

// func_8000DAB0(record, model, name, flag, tag): the kmd template.
void build_kmd(uint8_t* rdram, morvex_context* ctx, uint32_t entry, const Built& built, uint32_t flag) {
    if (built.record == 0) {
        return;
    }
    {
        GuestFrame frame(ctx, 0x18);
        call_game(rdram, ctx, func_8000DAB0, built.record, built.model, entry + asset_entry::name.offset, flag,
                  read(rdram, entry, asset_entry::tag));
    }
    write(rdram, entry, asset_entry::data2, built.record);
}

void load_kmd(uint8_t* rdram, morvex_context* ctx, uint32_t flag) {
    const uint32_t entry = a0(ctx);
    const Built built = load_model(rdram, ctx, entry, kmd_template_bytes);
    build_kmd(rdram, ctx, entry, built, flag);
}

void reload_kmd(uint8_t* rdram, morvex_context* ctx, uint32_t flag) {
    const uint32_t entry = a0(ctx);
    const Built built = reload_model(rdram, ctx, entry, kmd_template_bytes);
    build_kmd(rdram, ctx, entry, built, flag);
}

} // namespace

// kmd models: type 3 (flag 0) and gmd, type 7 (flag 1).
extern "C" void func_800271C0(uint8_t* rdram, morvex_context* ctx) { load_kmd(rdram, ctx, 0); }
extern "C" void func_80027680(uint8_t* rdram, morvex_context* ctx) { reload_kmd(rdram, ctx, 0); }
extern "C" void asset_load_gmd(uint8_t* rdram, morvex_context* ctx) { load_kmd(rdram, ctx, 1); }
extern "C" void asset_reload_gmd(uint8_t* rdram, morvex_context* ctx) { reload_kmd(rdram, ctx, 1); }

// Templates of model instances: tmd (type 8, kind 8 with vertex normals), sp3
// (12, no kind word), k3 (20, kind 16), k4 (21, kind 2), k2 (15, kind 4) and
// k5 (22, kind 1), the last two with their per-node data.
extern "C" void asset_load_tmd(uint8_t* rdram, morvex_context* ctx) { load_template(rdram, ctx, tmd); }
extern "C" void asset_reload_tmd(uint8_t* rdram, morvex_context* ctx) { reload_template(rdram, ctx, tmd); }
extern "C" void asset_load_sp3(uint8_t* rdram, morvex_context* ctx) { load_template(rdram, ctx, sp3); }
extern "C" void asset_reload_sp3(uint8_t* rdram, morvex_context* ctx) { reload_template(rdram, ctx, sp3); }
extern "C" void asset_load_k3(uint8_t* rdram, morvex_context* ctx) { load_template(rdram, ctx, k3); }
extern "C" void asset_reload_k3(uint8_t* rdram, morvex_context* ctx) { reload_template(rdram, ctx, k3); }
extern "C" void asset_load_k4(uint8_t* rdram, morvex_context* ctx) { load_template(rdram, ctx, k4); }
extern "C" void asset_reload_k4(uint8_t* rdram, morvex_context* ctx) { reload_template(rdram, ctx, k4); }
extern "C" void asset_load_k2(uint8_t* rdram, morvex_context* ctx) { load_template(rdram, ctx, k2); }
extern "C" void asset_reload_k2(uint8_t* rdram, morvex_context* ctx) { reload_template(rdram, ctx, k2); }
extern "C" void asset_load_k5(uint8_t* rdram, morvex_context* ctx) { load_template(rdram, ctx, k5); }
extern "C" void asset_reload_k5(uint8_t* rdram, morvex_context* ctx) { reload_template(rdram, ctx, k5); }
