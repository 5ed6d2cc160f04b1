#include "game_test/model_file_builder.h"

namespace quellmar::test {

namespace {

class Writer {
public:
    Writer(morvex::test::Rdram& memory, uint32_t start) : memory_(memory), at_(start) {}
    uint32_t at() const { return at_; }
    void align() { at_ = (at_ + 3) & ~3u; }
    void u32(uint32_t value) {
        memory_.set_u32(at_, value);
        at_ += 4;
    }
    void u16(uint16_t value) {
        memory_.set_u16(at_, value);
        at_ += 2;
    }
    void u8(uint8_t value) {
        memory_.set_u8(at_, value);
        at_ += 1;
    }
    void skip(uint32_t bytes) { at_ += bytes; }

private:
    morvex::test::Rdram& memory_;
    uint32_t at_;
};

} // namespace

void write_texture(morvex::test::Rdram& memory, uint32_t address, const FileTexture& texture) {
    memory.set_u32(address, texture.width);
    memory.set_u32(address + 4, texture.height);
    memory.set_u32(address + 8, texture.kind);
    memory.set_u32(address + 12, texture.palette);
}

WrittenModel write_model_file(morvex::test::Rdram& memory, uint32_t address, const ModelFile& model) {
    const uint32_t n = static_cast<uint32_t>(model.nodes.size());
    const uint32_t t = static_cast<uint32_t>(model.textures.size());
    const uint32_t header_words = model.format == 1 ? 2 * n + 3 : 2 * n + 6 + t;
    WrittenModel out;
    out.file = address;
    Writer w(memory, address + 4 * header_words);
    auto header = [&](uint32_t index, uint32_t value) { memory.set_u32(address + 4 * index, value); };
    header(0, model.format == 1 ? 0x40000000u : 0x32000000u);
    header(1, n);

    for (uint32_t i = 0; i < n; i++) {
        const FileNode& node = model.nodes[i];
        w.align();
        const uint32_t entry = w.at();
        out.node_entries.push_back(entry);
        header(2 + i, entry - address);
        const uint32_t entry_words = model.format == 1 ? 4 : 5;
        const uint32_t vertices = entry + 4 * entry_words;
        const uint32_t triangles = vertices + 16 * static_cast<uint32_t>(node.vertices.size());
        const uint32_t triangle_end = triangles + 6 * static_cast<uint32_t>(node.triangles.size());
        w.u32(static_cast<uint32_t>(node.vertices.size()));
        w.u32(static_cast<uint32_t>(node.triangles.size()));
        w.u32(vertices - entry);
        w.u32(triangles - entry);
        const uint32_t batch_count_word = (triangle_end + 3) & ~3u;
        if (model.format == 2) w.u32(batch_count_word - entry);
        for (const FileVertex& v : node.vertices) {
            for (int16_t c : v.position) w.u16(static_cast<uint16_t>(c));
            w.u16(0);
            for (int16_t c : v.st) w.u16(static_cast<uint16_t>(c));
            for (uint8_t c : v.colour) w.u8(c);
        }
        for (const auto& tri : node.triangles)
            for (uint16_t number : tri) w.u16(number);
        out.vertices.push_back(vertices);
        out.triangles.push_back(triangles);
        w.align();
        if (model.format == 1) {
            header(n + 2 + i, static_cast<uint32_t>(node.texture));
            continue;
        }
        w.u32(static_cast<uint32_t>(node.batches.size()));
        out.batches.push_back(w.at());
        header(n + 4 + t + i, w.at() - address);
        for (const FileBatch& b : node.batches) {
            w.u32(static_cast<uint32_t>(b.texture));
            w.u16(b.first_vertex);
            w.u16(b.first_triangle);
            w.u16(b.vertex_count);
            w.u16(b.triangle_count);
            w.u32(0xDEADBEEFu); // filled when the asset is built
        }
    }
    if (model.format == 2) {
        header(n + 2, t);
        for (uint32_t k = 0; k < t; k++) {
            const FileTexture& texture = model.textures[k];
            out.textures.push_back(w.at());
            header(n + 3 + k, w.at() - address);
            write_texture(memory, w.at(), texture);
            w.skip(16 + ((texture.width * texture.height + 7) & ~7u));
        }
        out.palettes_4bit = w.at();
        header(2 * n + 4 + t, w.at() - address);
        for (uint32_t p = 0; p < 32 * model.palette_blocks; p += 2) w.u16(static_cast<uint16_t>(0x1000 + p + 1));
        out.palettes_8bit = w.at();
        header(2 * n + 5 + t, w.at() - address);
        for (uint32_t p = 0; p < 512 * model.palette_blocks; p += 2) w.u16(static_cast<uint16_t>(0x2000 + p + 1));
    }
    const uint32_t extra_word = model.format == 1 ? 2 * n + 2 : n + 3 + t;
    if (model.hierarchy) {
        out.hierarchy = w.at();
        header(extra_word, w.at() - address);
        for (uint32_t value : *model.hierarchy) w.u32(value);
    } else {
        header(extra_word, 0xFFFFFFFFu);
    }
    out.end = w.at();
    return out;
}

} // namespace quellmar::test
