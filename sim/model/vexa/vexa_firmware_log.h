// The firmware log of the simulated 100-gigabit adapter: what the firmware writes to it and
// how it is read. Each configuration (0xFF30) writes one line "module MM level L\n" for every
// module whose level is not 0, to log 0 (bit 0 of byte 16 of 0xFF34 and 0xFF35 chooses
// log 1, which the firmware leaves empty). 0xFF34 hands out as much of the log as the buffer holds (byte 17 bit 1: more is
// left), 0xFF35 empties it. While the host is registered for log events (0xFF31), each new
// line also goes out as an event 0xFF33 (byte 16 bit 0 the log) with the line as its data.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "model/vexa/vexa_descriptor.h"

namespace hostsim::vexa {

struct Event;

constexpr uint16_t kOpcodeFwLogEvent = 0xFF33;
constexpr uint16_t kOpcodeFwLogData = 0xFF34;
constexpr uint16_t kOpcodeFwLogClear = 0xFF35;

class FirmwareLogData {
public:
    // A configuration was taken: `entries` are the 32 module entries (module id 16-bit, level
    // byte, a spare byte); `events` is the firmware's event queue when the host is registered.
    void configured(const std::vector<uint8_t>& entries, std::deque<Event>* events);
    uint16_t execute(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack);

private:
    std::vector<uint8_t> log_;
};

}  // namespace hostsim::vexa
