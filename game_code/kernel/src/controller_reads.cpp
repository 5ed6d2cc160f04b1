// Reading the controllers through the SDK: set-up of the ports that answer,
// one read always in flight, and the per-frame update of both players.

#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "morvex_abi/ultra.h"
#include "tessavarine/sdk_entry_points.h"

using namespace quellmar;
using namespace quellmar::kernel;
namespace ultra = morvex::ultra;

namespace {

// Bit tested in each port's error byte: a port whose bit is set counts as absent even when its
// pattern bit says it answered.
constexpr uint8_t status_no_response = 0x08;
// Only ports 0 and 1 are probed and only two player records are kept, whatever port count the
// caller passes.
constexpr uint32_t game_ports = 2;

// cont_init's frame: a one-message queue, its message and the bit pattern.
constexpr uint32_t frame_size = 80;
constexpr uint32_t local_queue = 0x18;
constexpr uint32_t local_message = 0x30;
// Byte that osContInit fills with one bit per answering port, bit n for port n, read back after
// the probe.
constexpr uint32_t local_pattern = 0x34;

// Player records are consecutive: player 1's record starts controller_record::size bytes after
// player 0's.
uint32_t record_of(uint32_t player) { return controller_records.address + player * controller_record::size; }

} // namespace

// Returns ports_examined, which is read and incremented here but not reset, so the count continues
// from whatever it held on entry.
extern "C" void cont_init(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t max_ports = a0(ctx);
    GuestFrame frame(ctx, frame_size);
    const uint32_t queue = frame.local(local_queue);
    const uint32_t pattern = frame.local(local_pattern);
    // A one-slot queue in the stack frame receives the serial event while osContInit probes the
    // ports.
    call_game(rdram, ctx, osCreateMesgQueue_morvex, queue, frame.local(local_message), 1);
    call_game(rdram, ctx, osSetEventMesg_morvex, ultra::event_si, queue, 1);
    call_game(rdram, ctx, osContInit_morvex, queue, pattern, controller_status.address);

    // After the probe, serial events go to the shared controller_queue instead, which is what
    // cont_read polls.
    call_game(rdram, ctx, osCreateMesgQueue_morvex, controller_queue.address, controller_messages.address, 1);
    call_game(rdram, ctx, osSetEventMesg_morvex, ultra::event_si, controller_queue.address, 0);
    // Every port first points at absent_controller, so a port that fails the probe reads that data
    // and not a stale buffer.
    for (uint32_t port = 0; port < controller_pointers.count; port++) {
        write(rdram, controller_pointers[port], absent_controller.address);
    }
    for (uint32_t player = 0; player < game_ports; player++) {
        write(rdram, record_of(player), controller_record::connected, 0);
    }

    const uint8_t answered = read_u8(rdram, pattern);
    for (uint32_t port = 0; port < game_ports; port++) {
        // Status entries are 4 bytes per port, and the error flags are in byte 3.
        const uint8_t error = read_u8(rdram, controller_status.address + 4 * port + 3);
        if ((answered & (1u << port)) != 0 && (error & status_no_response) == 0) {
            // Each connected port gets its own 6-byte slot in controller_data.
            write(rdram, controller_pointers[port], controller_data.address + 6 * port);
            write(rdram, record_of(port), controller_record::connected, 1);
            // Example: with max_ports 1 and a count of 0, port 0 connects and the count becomes 1,
            // then port 1 matches and returns 1. That path skips the increment and never starts a
            // read.
            if (read(rdram, ports_examined) == max_ports) {
                return_u32(ctx, read(rdram, ports_examined));
                return;
            }
        }
        write(rdram, ports_examined, read(rdram, ports_examined) + 1);
    }
    // Starts the one read that cont_read then keeps in flight.
    call_game(rdram, ctx, osContStartReadData_morvex, controller_queue.address);
    return_u32(ctx, read(rdram, ports_examined));
}

// A finished read is collected and the next one started; otherwise the last
// finished read's data stays.
extern "C" void cont_read(uint8_t* rdram, morvex_context* ctx) {
    // A non-blocking receive; no message means the read is still running, and controller_data
    // keeps the last completed read.
    if (static_cast<int32_t>(call_game(rdram, ctx, osRecvMesg_morvex, controller_queue.address, 0,
                                       ultra::mesg_noblock)) == ultra::no_message) {
        return;
    }
    // The data is collected before the next read starts, so exactly one read is pending again
    // afterwards.
    call_game(rdram, ctx, osContGetReadData_morvex, controller_data.address);
    call_game(rdram, ctx, osContStartReadData_morvex, controller_queue.address);
}

extern "C" void input_update(uint8_t* rdram, morvex_context* ctx) {
    // Counts every frame, including frames where no read has completed.
    write(rdram, frame_counter, read(rdram, frame_counter) + 1);
    call_game(rdram, ctx, cont_read);
    for (uint32_t player = 0; player < game_ports; player++) {
        const uint32_t record = record_of(player);
        // A player needs both flags set. Otherwise pressed is zeroed, so a disabled or absent
        // player shows no presses.
        if (read(rdram, record, controller_record::enabled) != 0 &&
            read(rdram, record, controller_record::connected) != 0) {
            call_game(rdram, ctx, process_player_input, player);
        } else {
            write(rdram, record, controller_record::pressed, 0);
        }
    }
}
