// Port options of the simulated firmware: the options a board of the function's connector
// type offers (how its eight logical ports, two quads of four lanes, split and at which
// speeds), the Get Port Option and Set Port Option commands, and the option the firmware
// applies when it starts.
//
// The option chosen for the next start is an NVM setting: it sits in a small record of the
// flash, so every later run (and a power cycle made by hostsim) finds it. The option that
// is active is the one the firmware took at its last start (power-on or EMP reset); it is
// kept beside it, since the firmware keeps running between the runs of the programs.
#include <algorithm>
#include <cstring>

#include "model/function.h"
#include "model/vexa/vexa_firmware.h"

namespace hostsim::vexa {

namespace {

// Speed field of an option record (per logical port).
constexpr uint8_t k10g = 4, k25g = 5, k50g = 6, k100g = 7, k40g = 9, kNone = 15;
constexpr uint8_t kRecordInvalid = 0x10;
constexpr uint8_t kIndexValid = 0x80;
constexpr uint8_t kLogicalPorts = 8;
// Records grow from 6 to 8 bytes after admin API 1.7.6.
constexpr uint32_t kLongRecordApi = 0x010706;
constexpr size_t kShortRecord = 6;
constexpr size_t kLongRecord = 8;

// The flash record: marker, option for the next start, option taken at the last start.
constexpr uint32_t kPortOptionRecord = 0xF0000;
constexpr uint8_t kRecordMarker = 0x50;

using Option = PortOption;

Option lanes(std::initializer_list<uint8_t> speeds, bool invalid = false) {
    Option o{};
    o.speed.fill(kNone);
    std::copy(speeds.begin(), speeds.end(), o.speed.begin());
    o.invalid = invalid;
    return o;
}

}  // namespace

Connector connectorOf(uint16_t deviceId) {
    static const uint16_t backplane[] = {0x1591, 0x1599, 0x188A, 0x1890, 0x1897, 0x12D1,
                                         0x12D5, 0x12DC, 0x1261, 0x1265, 0x1248};
    static const uint16_t qsfp[] = {0x1592, 0x159A, 0x188B, 0x1891, 0x12D2, 0x12D8, 0x12DD, 0x1262, 0x1266, 0x1249};
    static const uint16_t sfp[] = {0x1593, 0x159B, 0x188C, 0x1892, 0x1898, 0x12D3,
                                   0x12DA, 0x12DE, 0x1263, 0x1267, 0x124A};
    static const uint16_t rj45[] = {0x159C, 0x159D, 0x188D, 0x188E, 0x1893, 0x1894, 0x1899, 0x189A};
    auto in = [deviceId](const auto& ids) {
        return std::find(std::begin(ids), std::end(ids), deviceId) != std::end(ids);
    };
    if (in(backplane))
        return Connector::Backplane;
    if (in(qsfp))
        return Connector::Qsfp;
    if (in(sfp))
        return Connector::Sfp;
    if (in(rj45))
        return Connector::Rj45;
    return Connector::Other;
}

std::vector<PortOption> portOptionsFor(uint16_t deviceId) {
    switch (connectorOf(deviceId)) {
    case Connector::Qsfp:  // two cages of four lanes
        return {
            lanes({k100g, kNone, kNone, kNone, k100g}),                     // 2x1x100
            lanes({k50g, k50g, kNone, kNone, k50g, k50g}),                  // 2x2x50
            lanes({k25g, k25g, k25g, k25g, k25g, k25g, k25g, k25g}),        // 8x25
            lanes({k10g, k10g, k10g, k10g, k10g, k10g, k10g, k10g}),        // 8x10
            lanes({k100g}),                                                 // 100
            lanes({k40g, kNone, kNone, kNone, k40g}),                       // 2x1x40
            lanes({k50g, k50g, k50g, k50g, k50g, k50g, k50g, k50g}, true),  // beyond this board
        };
    case Connector::Backplane:
        return {
            lanes({k25g, k25g, k25g, k25g}),                          // 4x25
            lanes({k50g, k50g}),                                      // 2x50
            lanes({k100g}),                                           // 100
            lanes({k10g, k10g, k10g, k10g}),                          // 4x10
            lanes({k25g, k25g, k25g, k25g, k25g, k25g, k25g, k25g}),  // 8x25
        };
    case Connector::Sfp:
        return {
            lanes({k25g, k25g, k25g, k25g}),  // 4x25
            lanes({k10g, k10g, k10g, k10g}),  // 4x10
            lanes({k25g, k25g}),              // 2x25
            lanes({k10g, k10g}),              // 2x10
        };
    case Connector::Rj45:
        return {
            lanes({k10g, k10g, k10g, k10g}),  // 4x10
            lanes({k10g, k10g}),              // 2x10
        };
    case Connector::Other: break;
    }
    return {lanes({k100g})};
}

uint8_t PortOption::pmdCount() const {
    return (uint8_t)std::count_if(speed.begin(), speed.end(), [](uint8_t s) { return s != kNone; });
}

uint32_t Firmware::apiVersion() const {
    const int64_t forced = function_.fault("api_version");
    return forced > 0 ? (uint32_t)forced
                      : (uint32_t)kApiVersion[1] << 16 | (uint32_t)kApiVersion[2] << 8 | kApiVersion[3];
}

bool Firmware::nvmUpdatePending() { return function_.fault("nvm_update_pending") != 0; }

Firmware::PortOptionState Firmware::portOptionState() const {
    PortOptionState s = portOptionState_;
    uint8_t record[3] = {};
    if (function_.readMemory("nvm", kPortOptionRecord, record, sizeof record) && record[0] == kRecordMarker) {
        s.next = record[1];
        s.active = record[2];
    }
    const size_t count = portOptionsFor(function_.description().deviceId).size();
    if (s.next >= count || s.active >= count) {
        s = PortOptionState{};  // factory setting: the first option
    }
    return s;
}

void Firmware::storePortOptionState(const PortOptionState& s) {
    portOptionState_ = s;
    const uint8_t record[3] = {kRecordMarker, s.next, s.active};
    function_.writeMemory("nvm", kPortOptionRecord, record, sizeof record);
}

void Firmware::startWithConfiguredPortOption() {
    PortOptionState s = portOptionState();
    s.active = s.next;
    storePortOptionState(s);
}

uint16_t Firmware::getPortOptions(Descriptor& d, std::vector<uint8_t>& buffer) {
    const uint8_t lport = d.u8(16);
    if (d.u8(17) != 1 || lport >= kLogicalPorts) {
        return kRcInvalid;
    }
    const std::vector<PortOption> options = portOptionsFor(function_.description().deviceId);
    const size_t record = apiVersion() > kLongRecordApi ? kLongRecord : kShortRecord;
    if (buffer.size() < options.size() * record) {
        return kRcNoSpace;
    }
    std::fill(buffer.begin(), buffer.end(), 0);
    for (size_t o = 0; o < options.size(); ++o) {
        buffer[o * record] = (uint8_t)(options[o].pmdCount() | (options[o].invalid ? kRecordInvalid : 0));
        buffer[o * record + 1] = options[o].speed[lport];
    }
    const PortOptionState s = portOptionState();
    d.set8(18, (uint8_t)options.size());
    d.set8(19, 0);  // innermost PHY index
    d.set8(20, (uint8_t)(kIndexValid | s.active));
    d.set8(21, s.next != s.active ? (uint8_t)(kIndexValid | s.next) : 0);
    return kRcOk;
}

uint16_t Firmware::setPortOption(Descriptor& d) {
    const std::vector<PortOption> options = portOptionsFor(function_.description().deviceId);
    const uint8_t index = d.u8(18);
    if (d.u8(17) != 1 || index >= options.size() || options[index].invalid) {
        return kRcInvalid;  // only an option the get command reports as usable
    }
    if (nvmUpdatePending()) {
        return kRcNotPermitted;  // the NVM waits for its update to be activated
    }
    PortOptionState s = portOptionState();
    s.next = index;  // choosing the active option again leaves nothing pending
    storePortOptionState(s);
    return kRcOk;
}

}  // namespace hostsim::vexa
