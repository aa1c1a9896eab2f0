// The management pins of the oldest copper part (gqd), driven by software through the
// device control register: a data pin and a clock pin, each with a direction bit. The PHY
// samples the data pin on every rising clock edge while the data pin is an output, finds
// the frame after a preamble of at least 32 ones (start 01, read 10 or write 01, 5-bit PHY
// address, 5-bit register; a write then has the turnaround 10 and 16 data bits), and
// answers a read by driving the data pin: a turnaround zero on the next rising edge, then
// the 16 data bits, most significant first, one per rising edge.
#pragma once

#include <cstdint>
#include <functional>

namespace hostsim::vosk {

constexpr uint32_t kMdioPreambleBits = 32;

// What a frame reaches: the PHY's registers at one address (a read of nothing floats high).
struct MdioTarget {
    std::function<bool(uint32_t address, uint32_t reg, uint16_t* value)> read;
    std::function<void(uint32_t address, uint32_t reg, uint16_t value)> write;
};

class MdioPins {
public:
    // The pins as the control register drives them now.
    void drive(bool clock, bool data, bool dataIsOutput, const MdioTarget& target);
    // The level of the data pin as the host reads it while it is an input.
    bool dataIn() const { return driving_ ? driveBit_ : true; }
    // Frames decoded so far (reads and writes), for show and tests.
    uint64_t frames() const { return frames_; }

private:
    void rise(bool data, bool dataIsOutput, const MdioTarget& target);
    void restart() {
        state_ = State::Preamble;
        ones_ = 0;
        bits_ = 0;
        shift_ = 0;
    }

    enum class State { Preamble, Header, WriteData, ReadAnswer };
    State state_ = State::Preamble;
    bool clock_ = false;
    uint32_t ones_ = 0;   // consecutive ones seen in the preamble
    uint32_t bits_ = 0;   // bits of the current field
    uint32_t shift_ = 0;  // the bits so far
    uint32_t address_ = 0;
    uint32_t reg_ = 0;
    uint16_t answer_ = 0;
    bool driving_ = false;
    bool driveBit_ = true;
    uint64_t frames_ = 0;
};

}  // namespace hostsim::vosk
