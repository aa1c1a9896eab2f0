// The diagnostic services of a simulated Tqk firmware besides its NVM and port commands: the
// firmware log, the debug dump, the SPDM store, the clock generation unit of the
// time-synchronisation boards (the 100-gigabit family's unit model, part 0x24, at topology
// node type 9, with the PHY's recovered-clock outputs 0x0630/0x0631) and the GNSS receiver
// at node type 11 (part 0x48) with its I2C node of type 1 (part 0x21).
//
// Knobs (function): cgu_absent flag: no clock unit (and no recovered-clock outputs) on the
// board; the GNSS and firmware-log knobs of parvox_gnss.h and parvox_firmware_log.h;
// dump_stuck of parvox_debug_dump.h. Vqh boards carry neither the unit nor the receiver.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "model/admin_descriptor.h"
#include "model/parvox/parvox_cable.h"
#include "model/parvox/parvox_debug_dump.h"
#include "model/parvox/parvox_firmware_log.h"
#include "model/parvox/parvox_gnss.h"
#include "model/parvox/parvox_spdm.h"

namespace hostsim {
class Function;
}
namespace hostsim::vexa {
class ClockUnit;
}

namespace hostsim::parvox {

// Topology nodes of the time-synchronisation board (placeholder handles).
constexpr uint8_t kNodeTypeCgu = 9;
constexpr uint8_t kCguPart = 0x24;
constexpr uint16_t kCguHandle = 0x0150;
constexpr uint8_t kNodeTypeGnss = 11;
constexpr uint8_t kGnssPart = 0x48;
constexpr uint16_t kGnssHandle = 0x0160;
constexpr uint8_t kNodeTypeI2c = 1;
constexpr uint8_t kGnssI2cPart = 0x21;
constexpr uint8_t kGnssI2cIndex = 1;  // index 0 is the module cage's bus
constexpr uint16_t kGnssI2cHandle = 0x0161;

class FirmwareDiag {
public:
    struct Host {
        Function* function = nullptr;
        std::function<int64_t(const char*)> knob;
        std::function<bool(const char*)> take;
        std::function<void(admin::Descriptor, std::vector<uint8_t>)> sendEvent;
        bool vqh = false;
    };
    explicit FirmwareDiag(Host host);
    ~FirmwareDiag();

    bool handles(uint16_t opcode) const;
    uint16_t execute(admin::Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack);
    // A node of this board at (type, index): its handle and part number.
    bool topologyNode(uint8_t type, uint8_t index, uint16_t* handle, uint8_t* part) const;
    // An I2C command addressed to one of this board's nodes (by handle, bytes 20-21); false
    // for another node.
    bool i2c(admin::Descriptor& d, uint16_t* rc);
    GnssReceiver& gnss() { return gnss_; }
    SpdmStore& spdm() { return spdm_; }

private:
    bool cguFitted() const;
    bool timingBoard() const { return !host_.vqh; }

    Host host_;
    FirmwareLog log_;
    DebugDump dump_;
    SpdmStore spdm_;
    GnssReceiver gnss_;
    std::unique_ptr<vexa::ClockUnit> clock_;
    FirmwareCableTest cable_;
};

}  // namespace hostsim::parvox
