// Port-side answers of the simulated firmware: MAC addresses, PHY capabilities, link
// information, netlist topology, sideband registers and the firmware log.
#include <algorithm>
#include <cstring>

#include "model/function.h"
#include "model/vexa/vexa_external_phy.h"
#include "model/vexa/vexa_firmware.h"
#include "model/vexa/vexa_port_settings.h"
#include "wire/wire_knobs.h"

namespace hostsim::vexa {

namespace {

constexpr size_t kPhyCapsSize = 560;
constexpr uint64_t kPhyType100gCr4 = 1ull << 51;
constexpr uint16_t kLinkSpeed100g = 0x0400;
constexpr uint8_t kLinkUp = 0x01;
constexpr uint8_t kMediaAvailable = 0x40;
constexpr size_t kMacEntrySize = 8;
constexpr size_t kSwitchPorts = 4;
constexpr uint8_t kNodeTypePhy = 0;
constexpr uint16_t kPhyNodeHandleBase = 0x0040;

}  // namespace

// The link follows the function's description and the wire: a line the wire's knobs hold
// down (down, flapping, open or shorted) reads down.
bool Firmware::linkUp() const {
    return function_.description().link == "Up" && !wire::wireKnobsOf(function_).lineDown(clock_());
}

uint16_t Firmware::readMacAddresses(Descriptor& d, std::vector<uint8_t>& buffer) {
    if (buffer.size() < 2 * kMacEntrySize) {
        return kRcInvalid;
    }
    // One LAN address per logical port in switch mode, else this PF's LAN address and its
    // wake-up address.
    std::vector<std::array<uint8_t, 8>> entries;
    if (identity_.switchMode) {
        for (size_t port = 0; port < kSwitchPorts; ++port) {
            std::array<uint8_t, 8> e{(uint8_t)port, 0};
            memcpy(&e[2], mac_.data(), 6);
            e[7] = (uint8_t)(e[7] + port);
            entries.push_back(e);
        }
    } else {
        const uint8_t port = function_.description().location.function & 7;
        std::array<uint8_t, 8> lan{port, 0};
        memcpy(&lan[2], mac_.data(), 6);
        std::array<uint8_t, 8> wol = lan;
        wol[1] = 1;
        entries = {lan, wol};
    }
    const size_t count = std::min(entries.size(), buffer.size() / kMacEntrySize);
    buffer.assign(count * kMacEntrySize, 0);
    for (size_t i = 0; i < count; ++i) {
        memcpy(&buffer[i * kMacEntrySize], entries[i].data(), kMacEntrySize);
    }
    d.set8(16, 0x10);  // addresses valid
    d.set8(20, (uint8_t)count);
    return kRcOk;
}

uint16_t Firmware::phyCapabilities(std::vector<uint8_t>& buffer) {
    if (buffer.size() < kPhyCapsSize) {
        return kRcInvalid;
    }
    std::fill(buffer.begin(), buffer.end(), 0);
    memcpy(&buffer[0x00], &kPhyType100gCr4, 8);
    buffer[0x10] = 0x03;  // both pause abilities
    // A PHY of part 0x2F is asked for the version it runs; other PHYs' NVM is the firmware's.
    Phy2F* phy = phy2F();
    const std::array<uint8_t, 8> phyFw = phy != nullptr ? phy->capabilityVersion() : topologyDevice().firmwareVersion();
    memcpy(&buffer[26], phyFw.data(), phyFw.size());
    buffer[0x22] = 0x1F;  // FEC options
    buffer[0x25] = 0x11;  // module type: direct-attach copper
    buffer[0x26] = 0x00;
    buffer[0x27] = 0x01;
    return kRcOk;
}

uint16_t Firmware::linkInfo(std::vector<uint8_t>& buffer) {
    const size_t size = identity_.sharedMacType == 3 ? 56 : 32;
    if (buffer.size() < size) {
        return kRcInvalid;
    }
    std::fill(buffer.begin(), buffer.end(), 0);
    const bool up = linkUp();
    buffer[2] = (uint8_t)(kMediaAvailable | (up ? kLinkUp : 0));
    buffer[3] = 0x01;  // auto-negotiation completed
    const uint16_t mtu = 9728;
    memcpy(&buffer[6], &mtu, 2);
    const uint16_t speed = up ? kLinkSpeed100g : 0;
    memcpy(&buffer[10], &speed, 2);
    memcpy(&buffer[16], &kPhyType100gCr4, 8);
    return kRcOk;
}

uint16_t Firmware::topologyHandle(Descriptor& d) {
    const uint8_t type = d.u8(18) & 0x0F;
    const uint8_t index = d.u8(19);
    auto it = topology_.find((uint16_t)(type << 8 | index));
    if (it == topology_.end() && type == kNodeTypeModuleCage) {
        return answerModuleCageNode(function_, index, d);
    }
    uint16_t nodeHandle = it == topology_.end() ? 0 : it->second.first;
    uint8_t partNumber = it == topology_.end() ? 0 : it->second.second;
    // The netlist the function's description gives: an external PHY (node type 0) and an
    // identification EEPROM (node type 8 for part 0x43, 7 for part 0x10), both on index 0
    // unless told otherwise.
    const int64_t phyPart = function_.fault("netlist_phy_part");
    if (it == topology_.end() && type == kNodeTypePhy && phyPart > 0 &&
        index == (uint8_t)function_.fault("netlist_phy_index")) {
        nodeHandle = (uint16_t)(kPhyNodeHandleBase + index);
        partNumber = (uint8_t)phyPart;
    }
    const int64_t eepromPart = function_.fault("netlist_id_eeprom");
    if (it == topology_.end() && index == 0 &&
        ((eepromPart == 0x43 && type == 8) || (eepromPart == 0x10 && type == 7))) {
        nodeHandle = kIdEepromNodeHandle;
        partNumber = (uint8_t)eepromPart;
    }
    // The GPIO controller and expander (type 10) and the clock unit (type 9) of the board.
    if (it == topology_.end()) {
        uint16_t h = 0;
        uint8_t p = 0;
        if (GpioExpander::topologyNode(function_, type, index, h, p) ||
            ClockUnit::topologyNode(function_, type, index, h, p) ||
            GnssReceiver::topologyNode(function_, type, index, h, p)) {
            nodeHandle = h;
            partNumber = p;
        }
    }
    // An empty netlist slot answers handle 0 and part number 0.
    d.set16(20, nodeHandle);
    d.set8(22, partNumber);
    return kRcOk;
}

uint16_t Firmware::sideband(std::vector<uint8_t>& buffer) {
    if (buffer.size() < 12) {
        return kRcInvalid;
    }
    uint16_t low;
    uint32_t high;
    memcpy(&low, &buffer[6], 2);
    memcpy(&high, &buffer[8], 4);
    const uint64_t key = (uint64_t)buffer[0] << 48 | (uint64_t)high << 16 | low;
    if (buffer[2] != 0) {
        if (buffer.size() < 16) {
            return kRcInvalid;
        }
        uint32_t value;
        memcpy(&value, &buffer[12], 4);
        sidebandRegisters_[key] = value;
        return kRcOk;
    }
    auto it = sidebandRegisters_.find(key);
    const uint32_t value = it == sidebandRegisters_.end() ? 0 : it->second;
    memcpy(&buffer[4], &value, 4);
    return kRcOk;
}

uint16_t Firmware::firmwareLog(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack) {
    switch (d.opcode()) {
    case 0xFF30: {  // set configuration
        const uint16_t count = d.u16(22);
        if (count > 32 || (size_t)count * 4 > buffer.size()) {
            return kRcInvalid;
        }
        for (uint16_t i = 0; i < count; ++i) {
            uint16_t module;
            memcpy(&module, &buffer[i * 4], 2);
            if (module < 32) {
                fwlogEntries_[module * 4 + 2] = buffer[i * 4 + 2];
            }
        }
        fwlogFlags_ = (uint16_t)((fwlogFlags_ & 0x04) | (d.u8(16) & 0x13));
        fwlogResolution_ = d.u16(20);
        return kRcOk;
    }
    case 0xFF31:  // register for log events
        fwlogFlags_ = (uint16_t)(d.u8(16) == 1 ? fwlogFlags_ | 0x04 : fwlogFlags_ & ~0x04);
        return kRcOk;
    case 0xFF32: {  // get configuration
        if (buffer.size() < fwlogEntries_.size()) {
            return kRcInvalid;
        }
        buffer.assign(fwlogEntries_.begin(), fwlogEntries_.end());
        d.set8(16, (uint8_t)fwlogFlags_);
        d.set16(20, fwlogResolution_);
        d.set16(22, 32);
        dataBack = true;
        return kRcOk;
    }
    case 0xFF34:  // get log data: the log is empty
        buffer.clear();
        d.set8(17, 0);
        dataBack = true;
        return kRcOk;
    default:  // 0xFF35 clear
        return kRcOk;
    }
}

}  // namespace hostsim::vexa
