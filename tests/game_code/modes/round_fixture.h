#pragma once
// The round machine on the mode fixture: message templates whose images are
// loaded under the battle's tag (message n is the image "M<n>.B"), both
// fighters alive, a clock with its units digit, the win markers, the health
// bars; every step stands at its address, and `run_step` runs the round
// worker's current step as its task would.

#include "mode_fixture.h"

namespace quellmar::test {

class RoundFixture : public ModeFixture {
protected:
    void SetUp() override;

    // The round intro (func_80017CA8); answers the worker.
    uint32_t start_round();
    // The current step of `object`'s running task, its wait and flags.
    uint32_t step_of(uint32_t object);
    int16_t delay_of(uint32_t object);
    uint32_t task_flags_of(uint32_t object);
    // Runs the current step of `object` once.
    void run_step(uint32_t object);
    void set_step(uint32_t object, uint32_t step);

    void health(int16_t h0, int16_t h1);
    void wins(int16_t w0, int16_t w1);
    uint8_t input_active(uint32_t side);
    // Message n's template (display time 100 + n, fade step 16, sound n).
    uint32_t message_template(uint32_t n) const;
    // The message object made last from the image "M<n>.B", or 0.
    uint32_t message(uint32_t n) const;
    // Template n's image is not loaded.
    void unload_message(uint32_t n);
    uint32_t ladder_byte(uint32_t side, uint32_t character) const;
    // The calls after the first `mark` ones.
    std::vector<std::string> log_since(size_t mark) const;
    // The log's calls of message n's making from its template.
    static std::vector<std::string> making(uint32_t n, const std::string& tag);

    uint32_t clock = 0;
    uint32_t units = 0;
    uint32_t bar_left = 0;
    uint32_t bar_right = 0;
    uint32_t markers[2][10] = {};
    // func_8001E188's answer (the next ladder opponent, -1 for none).
    int32_t next_opponent = 3;
};

} // namespace quellmar::test
