// A frame as the simulated wire carries it: the bytes from the destination address on, its
// four-byte frame check sequence (FCS) last, low byte first as it goes on the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hostsim::wire {

constexpr size_t kFcsBytes = 4;

// The Ethernet FCS (the reflected CRC-32 of polynomial 0x04C11DB7) of `length` bytes.
uint32_t frameCheckSequence(const uint8_t* data, size_t length);

struct Frame {
    std::vector<uint8_t> bytes;  // data, then the FCS

    // A frame of `data` with its correct FCS appended.
    static Frame withFcs(const uint8_t* data, size_t length);
    size_t dataLength() const { return bytes.size() >= kFcsBytes ? bytes.size() - kFcsBytes : 0; }
    // True when the last four bytes are the FCS of the bytes before them.
    bool fcsGood() const;
    // Writes the correct FCS over the last four bytes (after the data was changed).
    void refreshFcs();
};

}  // namespace hostsim::wire
