/*
 * Collects named images, each either an encoded file or raw RGBA pixels with their size, in one
 * process-wide concurrent queue. Any thread enqueues a record holding the name and bytes, and
 * try_dequeue_render_image hands records out one at a time, returning false once the queue is
 * empty.
 */
#include "ui_image_queue.h"

#include "morvexui/ui_render_interface.h"

#include <concurrentqueue/concurrentqueue.h>


namespace morvexui {

namespace {

moodycamel::ConcurrentQueue<ImageFromBytes>& image_queue() {
    static auto* queue = new moodycamel::ConcurrentQueue<ImageFromBytes>(1024);
    return *queue;
}

} // namespace

void queue_render_image_file(const std::string& name, const std::vector<char>& bytes) {
    image_queue().enqueue(ImageFromBytes{ImageFromBytes::Kind::File, 0, 0, name, bytes});
}

void queue_render_image_rgba32(const std::string& name, const std::vector<char>& bytes, uint32_t width,
                               uint32_t height) {
    image_queue().enqueue(ImageFromBytes{ImageFromBytes::Kind::Rgba32, width, height, name, bytes});
}

bool try_dequeue_render_image(ImageFromBytes& out) { return image_queue().try_dequeue(out); }

} // namespace morvexui
