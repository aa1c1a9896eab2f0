// The port side of the simulated Tqk/Vqh firmware: PHY abilities and configuration, link
// information and its events, the link topology, I2C, MDIO, the port LED and the module
// EEPROM behind the cage.
#include <algorithm>
#include <cstring>

#include "model/parvox/parvox_firmware.h"
#include "model/parvox/parvox_firmware_diag.h"

namespace hostsim::parvox {

using namespace hostsim::admin;

namespace {

// PHY types of the copper port (low mask bits): 100BASE-TX, 1000BASE-T, 2500BASE-T,
// 5GBASE-T, 10GBASE-T.
constexpr uint64_t kCopperTypes = 1ull << 0 | 1ull << 2 | 1ull << 7 | 1ull << 10 | 1ull << 12;
constexpr uint8_t kCapsPowerDown = 0x04;
constexpr uint8_t kCapsNotAllowed = 0x10;
constexpr uint16_t kEeeCapabilities = 0x0001 | 0x0002 | 0x0004 | 0x0800 | 0x1000;
constexpr uint16_t kMaxFrame = 9728;
constexpr uint8_t kModuleComplianceEnforced = 0x01;
// Report modes of the abilities (bit 0 of the word is the qualified-modules flag).
constexpr uint16_t kReportActive = 4;
constexpr uint8_t kLinkUp = 0x01;
constexpr uint8_t kMediaAvailable = 0x40;
constexpr uint8_t kAutonegDone = 0x01;
constexpr uint8_t kPauseBoth = 0x60;
// Link status events: byte 18 bit 0 of a link query turns them on; mask bit 1 (link up
// and down) keeps them away.
constexpr uint8_t kLinkEventsEnable = 0x01;
constexpr uint16_t kMaskLinkChange = 0x0002;
constexpr uint16_t kSffWrite = 0x8000;
constexpr uint32_t kModulePageBytes = 256;

// The PHY type of a speed flag on the copper port, and the link-speed code.
struct SpeedRow {
    uint32_t flag;
    uint8_t typeBit;
    uint16_t code;
};
constexpr SpeedRow kSpeeds[] = {{0x2, 0, 1}, {0x8, 0, 2}, {0x20, 2, 4}, {0x400, 7, 8}, {0x800, 10, 16}, {0x80, 12, 32}};

void put64(std::vector<uint8_t>& b, size_t at, uint64_t v) { memcpy(&b[at], &v, 8); }
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { memcpy(&b[at], &v, 4); }
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) { memcpy(&b[at], &v, 2); }

}  // namespace

uint64_t Firmware::phyTypesLow() const { return configuredTypes_ != 0 ? configuredTypes_ : kCopperTypes; }

uint16_t Firmware::phyAbilities(Descriptor& d, std::vector<uint8_t>& buffer) {
    const uint16_t mode = (uint16_t)(d.u16(18) & ~1u);
    if ((mode & 0xF0) != 0 || buffer.size() < kPhyAbilitiesBytes) {
        return kRcInvalid;
    }
    buffer.assign(kPhyAbilitiesBytes, 0);
    // The active configuration reports what the host applied; the others what the PHY has.
    put64(buffer, 0, mode == kReportActive ? phyTypesLow() : kCopperTypes);
    put64(buffer, 8, 0);
    buffer[16] = mode == kReportActive ? (uint8_t)(phyCaps_ | (phyPoweredDown_ ? kCapsPowerDown : 0)) : 0x03;
    buffer[17] = 0;
    put16(buffer, 18, kEeeCapabilities);
    put16(buffer, 20, 0);
    put32(buffer, 22, kPhyId);
    put16(buffer, 26, kPhyFirmwareVersion);
    buffer[34] = 0;
    buffer[35] = kModuleComplianceEnforced;
    buffer[36] = 0;
    put16(buffer, 42, 0);
    return kRcOk;
}

uint16_t Firmware::setPhyConfig(const std::vector<uint8_t>& buffer) {
    if (buffer.size() < 24) {
        return kRcInvalid;
    }
    uint64_t low = 0;
    memcpy(&low, buffer.data(), 8);
    const uint8_t caps = buffer[16];
    if ((caps & kCapsNotAllowed) != 0 || (low & ~kCopperTypes) != 0) {
        return kRcInvalid;  // a type the PHY does not have
    }
    const bool wasUp = host_.link().up && !phyPoweredDown_;
    configuredTypes_ = low;
    phyCaps_ = (uint8_t)(caps & 0x03);
    phyPoweredDown_ = (caps & kCapsPowerDown) != 0;
    if (wasUp != (host_.link().up && !phyPoweredDown_)) {
        queueLinkEvent();
    }
    return kRcOk;
}

uint16_t Firmware::linkInfo(Descriptor& d, std::vector<uint8_t>& buffer) {
    if (buffer.size() < kLinkInfoBytes) {
        return kRcInvalid;
    }
    if ((d.u8(18) & 0x02) != 0) {
        linkEvents_ = (d.u8(18) & kLinkEventsEnable) != 0;  // 0x03 on, 0x02 off; 0 asks only
    }
    const WireLink wire = host_.link();
    const bool up = wire.up && !phyPoweredDown_;
    buffer.assign(kLinkInfoBytes, 0);
    buffer[2] = (uint8_t)(kMediaAvailable | (up ? kLinkUp : 0));
    buffer[3] = up ? (uint8_t)(kAutonegDone | (phyCaps_ == 0x03 ? kPauseBoth : 0)) : 0;
    buffer[5] = phyLoopback_ ? kLinkCfgLoopback : 0;
    put16(buffer, 6, kMaxFrame);
    if (up) {
        for (const SpeedRow& r : kSpeeds) {
            if (r.flag == wire.speed) {
                put16(buffer, 10, r.code);
                put64(buffer, 16, 1ull << r.typeBit);
            }
        }
    }
    return kRcOk;
}

void Firmware::queueLinkEvent() {
    if (!linkEvents_ || (eventMask_ & kMaskLinkChange) != 0) {
        return;
    }
    Event e;
    e.descriptor.set16(0, kFlagDone | kFlagComplete | kFlagBuffer);
    e.descriptor.set16(2, kOpGetLinkInfo);
    e.descriptor.set16(4, (uint16_t)kLinkInfoBytes);
    Descriptor query;
    e.data.assign(kLinkInfoBytes, 0);
    linkInfo(query, e.data);
    events_.push_back(std::move(e));
}

uint16_t Firmware::topology(Descriptor& d) {
    const uint8_t type = d.u8(18), index = d.u8(19);
    uint16_t boardHandle = 0;
    uint8_t boardPart = 0;
    if (diag_->topologyNode(type, index, &boardHandle, &boardPart)) {
        d.set16(20, boardHandle);
        if (d.opcode() == kOpTopologyHandle) {
            d.set8(22, boardPart);
        }
        return kRcOk;
    }
    for (const TopologyNode& n : kTopology) {
        if (n.type == type && n.index == index) {
            d.set16(20, n.handle);
            if (d.opcode() == kOpTopologyHandle) {
                d.set8(22, n.partNumber);
            }
            return kRcOk;
        }
    }
    return kRcNoEntry;
}

uint16_t Firmware::i2c(Descriptor& d) {
    if (uint16_t rc = 0; diag_->i2c(d, &rc)) {
        return rc;  // a node of the time-synchronisation board
    }
    // The module cage's EEPROM answers at 0xA0 and 0xA2 (7-bit 0x50, 0x51) behind the cage's
    // I2C node; any other device gives no acknowledge.
    const uint16_t device = d.u16(22);
    const uint32_t length = d.u8(24) & 0xF;
    const uint16_t offset = d.u16(26);
    const ModuleKind kind = host_.module();
    const bool moduleDevice = device == kModuleAddress || device == kModuleDiagnosticsAddress ||
                              device == (kModuleAddress >> 1) || device == (kModuleDiagnosticsAddress >> 1);
    if (!moduleDevice || kind == ModuleKind::None || length > 4 || offset + length > kModulePageBytes) {
        return kRcIoError;
    }
    const uint32_t base =
        (device == kModuleDiagnosticsAddress || device == (kModuleDiagnosticsAddress >> 1)) ? kModulePageBytes : 0;
    if (d.opcode() == kOpWriteI2c) {
        for (uint32_t i = 0; i < length; ++i) {
            moduleWrites_[base + offset + i] = d.u8(28 + i);
        }
        return kRcOk;
    }
    const std::array<uint8_t, 512> contents = moduleEepromContents(kind);
    for (uint32_t i = 0; i < length; ++i) {
        auto it = moduleWrites_.find(base + offset + i);
        d.set8(16 + i, it != moduleWrites_.end() ? it->second : contents[base + offset + i]);
    }
    return kRcOk;
}

uint16_t Firmware::mdio(Descriptor& d) {
    // Registers of the PHY behind the firmware, by device (bits 4:0 of byte 22) and
    // register; the identifier answers at device 1 registers 2 and 3.
    const uint8_t device = d.u8(22) & 0x1F;
    const uint16_t reg = d.u16(24);
    const uint32_t key = (uint32_t)device << 16 | reg;
    if (d.opcode() == kOpWriteMdio) {
        mdio_[key] = d.u16(26);
        return kRcOk;
    }
    uint16_t v = 0;
    if (auto it = mdio_.find(key); it != mdio_.end()) {
        v = it->second;
    } else if (device == 1 && reg == 2) {
        v = (uint16_t)(kPhyId >> 16);
    } else if (device == 1 && reg == 3) {
        v = (uint16_t)kPhyId;
    }
    d.set16(26, v);
    return kRcOk;
}

uint16_t Firmware::sffEeprom(Descriptor& d, std::vector<uint8_t>& buffer) {
    const uint16_t word = d.u16(18);
    const uint8_t device = (uint8_t)((word & 0x7F) << 1);
    const uint16_t offset = d.u16(20);
    const ModuleKind kind = host_.module();
    if (kind == ModuleKind::None) {
        return kRcIoError;  // an empty cage
    }
    if ((device != kModuleAddress && device != kModuleDiagnosticsAddress) || offset >= kModulePageBytes ||
        buffer.empty() || offset + buffer.size() > kModulePageBytes) {
        return kRcInvalid;
    }
    const uint32_t base = device == kModuleDiagnosticsAddress ? kModulePageBytes : 0;
    if ((word & kSffWrite) != 0) {
        for (size_t i = 0; i < buffer.size(); ++i) {
            moduleWrites_[base + offset + (uint32_t)i] = buffer[i];
        }
        return kRcOk;
    }
    const std::array<uint8_t, 512> contents = moduleEepromContents(kind);
    for (size_t i = 0; i < buffer.size(); ++i) {
        auto it = moduleWrites_.find(base + offset + (uint32_t)i);
        buffer[i] = it != moduleWrites_.end() ? it->second : contents[base + offset + i];
    }
    return kRcOk;
}

}  // namespace hostsim::parvox
