// The firmware log of a simulated Tqk: its configuration (modules 0-31 without module 22,
// levels 0-4, resolution 1-128, event and UART options), the registration for log events,
// the log data it hands out and the events it sends.
//
//   0xFF30 set: byte 16 bit 1 events over the command interface, bit 0 UART; word 20 the
//          resolution; word 22 the count; the buffer count records {16-bit id, level, 0}.
//          Entries for module 22 are dropped; anything out of range answers 14.
//   0xFF31 register (byte 16 = 1) or unregister (0). Registering with events on sends two
//          log events 0xFF33 at once, one of each kind (byte 16 bit 0), each carrying the
//          first bytes of the log.
//   0xFF32 get: byte 16 bit 1 events, bit 0 UART, bit 2 registered; word 20 resolution;
//          word 22 the count (31); the buffer the records.
//   0xFF34 read log data of the kind byte 16 bit 0 into the buffer; byte 17 bit 1 set on
//          the last piece.
//   0xFF35 clear the log of that kind.
// Knob (function): fwlog_busy counted: the next N registrations answer 21.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "model/admin_descriptor.h"

namespace hostsim::parvox {

constexpr uint16_t kOpFwlogSet = 0xFF30;
constexpr uint16_t kOpFwlogRegister = 0xFF31;
constexpr uint16_t kOpFwlogQuery = 0xFF32;
constexpr uint16_t kOpFwlogEvent = 0xFF33;
constexpr uint16_t kOpFwlogRead = 0xFF34;
constexpr uint16_t kOpFwlogClear = 0xFF35;
constexpr uint16_t kRcFwlogBusy = 21;
constexpr uint16_t kFwlogAbsentModule = 22;
constexpr uint32_t kFwlogModuleSlots = 32;
// The log each kind holds after a power-on or a clear (bytes; placeholder).
constexpr uint32_t kFwlogDataBytes = 1500;
// How many bytes of the log one event carries.
constexpr uint32_t kFwlogEventBytes = 200;

class FirmwareLog {
public:
    struct Host {
        std::function<bool(const char*)> take;  // a counted knob fires
        std::function<void(admin::Descriptor, std::vector<uint8_t>)> sendEvent;
    };
    explicit FirmwareLog(Host host);

    static bool handles(uint16_t opcode) { return opcode >= kOpFwlogSet && opcode <= kOpFwlogClear; }
    uint16_t execute(admin::Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack);

private:
    uint16_t set(admin::Descriptor& d, const std::vector<uint8_t>& buffer);
    uint16_t query(admin::Descriptor& d, std::vector<uint8_t>& buffer);
    uint16_t read(admin::Descriptor& d, std::vector<uint8_t>& buffer);
    void refill(uint32_t kind);

    Host host_;
    uint8_t levels_[kFwlogModuleSlots] = {};
    bool events_ = false;
    bool uart_ = false;
    bool registered_ = false;
    uint16_t resolution_ = 10;
    std::vector<uint8_t> data_[2];
    uint32_t read_[2] = {};
};

}  // namespace hostsim::parvox
