// Receive-side coalescing of the simulated 10-gigabit MAC (tqb and later): on a receive queue
// whose coalescing control (0x102C + 0x40·q, bit 0) is on and whose descriptors are advanced,
// the in-order TCP segments of one IPv4 flow (addresses and ports alike, each segment's
// sequence number where the data before it ended, no flag but ACK, PSH and FIN, some payload)
// are gathered into the receive buffer of the flow's first segment: the first segment's
// headers, then every segment's payload, the IPv4 total length and header checksum renewed
// (the TCP checksum is left as the first segment's). Nothing is written back while the flow's
// coalescing is open; it is closed, and the descriptor written back with the count of the
// segments it holds in dword 0 bits 20:17 (at most 15), when:
// - a segment with PSH or FIN has been added,
// - a segment of the flow does not continue it or would not fit the receive buffer (that
//   segment then opens the flow anew),
// - the coalescing control of the queue is switched off,
// - an interrupt throttle register (0x820 + 4·v up to vector 23, 0x122A0 + 4·v above) is
//   written: the throttle interval starts again, which ends every open coalescing.
// A queue that is switched off (its receive control's enable bit cleared) or whose ring is moved
// (base or length written) drops its open coalescings without a write-back.
//
// Knob "rsc_ignored": the MAC coalesces nothing (every segment is a frame of its own).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hostsim::parvox {

constexpr uint32_t kRscControlField = 0x2C;  // in a receive queue's register block
constexpr uint32_t kRscEnable = 1u << 0;
constexpr uint32_t kRxRscCountShift = 17;  // write-back dword 0
constexpr uint32_t kRxRscCountMax = 15;
constexpr const char* kKnobRscIgnored = "rsc_ignored";

// True for an interrupt throttle register.
bool isInterruptThrottle(uint32_t offset);

// A frame as coalescing sees it.
struct TcpSegment {
    bool valid = false;  // a segment coalescing takes
    bool closes = false;  // PSH or FIN: the coalescing ends with it
    uint32_t source = 0, destination = 0;
    uint16_t sourcePort = 0, destinationPort = 0;
    uint32_t sequence = 0;
    size_t ipAt = 0;
    size_t payloadAt = 0, payloadLength = 0;
};
TcpSegment tcpSegmentOf(const uint8_t* data, size_t length);

// One open coalescing.
struct OpenCoalescing {
    uint32_t queue = 0;
    TcpSegment first;
    uint32_t nextSequence = 0;
    uint64_t descriptor = 0;  // where its receive descriptor lies
    uint64_t buffer = 0;      // and its buffer
    std::vector<uint8_t> frame;
    uint32_t segments = 0;
};

class ReceiveCoalescing {
public:
    // The open coalescing of the segment's flow on the queue (null: none).
    OpenCoalescing* find(uint32_t queue, const TcpSegment& segment);
    // True when the segment continues the open coalescing and fits a buffer of `room` bytes.
    static bool continues(const OpenCoalescing& open, const TcpSegment& segment, size_t room);
    // Adds a continuing segment's payload.
    static void append(OpenCoalescing& open, const uint8_t* data, const TcpSegment& segment);
    // Opens the coalescing of a segment written into `buffer` of the descriptor at `descriptor`.
    OpenCoalescing& open(uint32_t queue, const TcpSegment& segment, const uint8_t* data, size_t length,
                         uint64_t descriptor, uint64_t buffer);
    // Takes out the open coalescings of one queue, or of every queue (`all`), oldest first.
    std::vector<OpenCoalescing> close(uint32_t queue, bool all);
    // Takes out the one given.
    OpenCoalescing close(const OpenCoalescing& open);
    void reset() { open_.clear(); }

private:
    std::vector<OpenCoalescing> open_;
};

}  // namespace hostsim::parvox
