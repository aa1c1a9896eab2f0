// The GNSS receiver of a simulated time-synchronisation Tqk, behind its I2C node of the link
// topology, and the pin expander beside it.
//
// Receiver registers: 0xFD-0xFE the number of bytes waiting (most significant byte first),
// 0xFF the byte stream out (0xFF when nothing waits). A write carries its register byte and
// data bytes, all of them part of the stream in; the receiver takes frames of sync 0xB5 0x62,
// class, id, 16-bit little-endian length, payload and two 8-bit Fletcher checksum bytes
// (over class to payload), skipping bytes before a sync and dropping frames whose checksum
// or length is wrong. It answers:
//   0x0A/0x04 (version poll, empty) with a 0x0A/0x04 version frame;
//   0x06/any id (configuration) with acknowledge 0x05/0x01 {class, id}; a 0x06/0x8A setting
//   of key 0x20910359 turns the RF monitor on (value 1) or off (0); while on, whenever
//   nothing waits the receiver has a 0x0A/0x38 RF monitor frame waiting: a 4-byte header
//   (byte 1 the block count, 2) and 24-byte blocks (byte 2 antenna status, byte 3 antenna
//   power, bytes 12-13 the noise level).
// Expander: register 0 the pin byte, bit 4 clear when the receiver is fitted.
// Knobs (function): gnss_absent 1: the receiver is not fitted (expander bit 4 set, nothing
// answers); 2: neither the receiver nor its I2C node are in the topology. gnss_silent flag:
// the receiver takes frames and never answers.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

namespace hostsim::parvox {

constexpr uint8_t kUbxSync1 = 0xB5;
constexpr uint8_t kUbxSync2 = 0x62;
constexpr uint8_t kGnssRegCountHigh = 0xFD;
constexpr uint8_t kGnssRegStream = 0xFF;
constexpr uint8_t kExpanderFittedBit = 0x10;
constexpr uint32_t kRfMonitorKey = 0x20910359;
constexpr uint8_t kRfBlocks = 2;
constexpr uint32_t kRfBlockBytes = 24;
// What the RF blocks report (placeholders).
constexpr uint8_t kRfAntennaStatus = 2;  // ok
constexpr uint8_t kRfAntennaPower = 1;   // on
constexpr uint16_t kRfNoiseBase = 80;    // block i reports kRfNoiseBase + i

// The two checksum bytes of a frame's class..payload bytes.
void ubxChecksum(const uint8_t* bytes, size_t length, uint8_t* a, uint8_t* b);
// A whole frame.
std::vector<uint8_t> ubxFrame(uint8_t cls, uint8_t id, const std::vector<uint8_t>& payload);

class GnssReceiver {
public:
    explicit GnssReceiver(std::function<int64_t(const char*)> knob) : knob_(std::move(knob)) {}
    bool fitted() const { return knob_("gnss_absent") == 0; }
    bool inTopology() const { return knob_("gnss_absent") < 2; }
    // The receiver's registers.
    void write(uint8_t reg, const uint8_t* data, uint32_t length);
    void read(uint8_t reg, uint8_t* out, uint32_t length);
    uint8_t expanderPins() const { return fitted() ? 0x00 : kExpanderFittedBit; }
    bool rfMonitorOn() const { return rfMonitor_; }

private:
    void take(uint8_t byte);
    void frameIn(uint8_t cls, uint8_t id, const std::vector<uint8_t>& payload);
    void send(const std::vector<uint8_t>& frame);
    void keepRfWaiting();

    std::function<int64_t(const char*)> knob_;
    std::vector<uint8_t> in_;
    std::deque<uint8_t> out_;
    bool rfMonitor_ = false;
};

}  // namespace hostsim::parvox
