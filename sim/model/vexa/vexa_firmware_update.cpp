// The firmware's side of a packaged update: it takes the package's device data (0x070A) and
// then one component-table entry per component (0x070B), and answers each with a
// ComponentResponse and a ComponentResponseCode, comparing the entry's comparison stamp with
// the running component's:
//   NVM (identifier 6)        the ETrack id (shadow-RAM words 0x2D low, 0x2E high)
//   option ROM (5)            the combo version of the active bank's CIVD record (byte 5)
//   netlist (8)               the netlist's major version (active bank, byte 16)
// Answers: (0, 0) may be updated; (1, 1) the same stamp; (1, 2) an older stamp; (2, 6) a
// component this part does not carry or does not know; (2, 8) an entry that is not a
// component-table entry; (3, 0) any component while the firmware runs in recovery (it can
// only be accepted there). The knob `component_answer` (response << 8 | code) gives every
// component that answer instead, for the answers the firmware cannot reach on its own
// (a refused security revision (2, 7), a conflicting image (2, 4)).
#include <cstring>

#include "model/function.h"
#include "model/vexa/vexa_firmware.h"
#include "model/vexa/vexa_package_settings.h"

namespace hostsim::vexa {

namespace {

constexpr size_t kEntryHeader = 11;
constexpr uint16_t kClassificationFirmware = 10;
constexpr uint16_t kComponentNvm = 6;
constexpr uint16_t kComponentOrom = 5;
constexpr uint16_t kComponentNetlist = 8;
constexpr uint8_t kTransferStart = 1;
constexpr uint8_t kTransferEnd = 4;

}  // namespace

uint8_t Firmware::updateResetBits() const {
    switch (function_.fault("update_reset_level")) {
    case 1: return 0;   // power-on reset
    case 2: return 1;   // PCIe reset
    case 3: return 3;   // not a reset level
    default: return 2;  // an EMP reset suffices
    }
}

void Firmware::judgeComponent(const std::vector<uint8_t>& entry, uint8_t* response, uint8_t* code) {
    const int64_t forced = function_.fault("component_answer");
    if (forced != 0) {
        *response = (uint8_t)(forced >> 8);
        *code = (uint8_t)forced;
        return;
    }
    uint16_t classification = 0, identifier = 0;
    uint32_t stamp = 0;
    if (entry.size() >= kEntryHeader) {
        memcpy(&classification, &entry[0], 2);
        memcpy(&identifier, &entry[2], 2);
        memcpy(&stamp, &entry[5], 4);
    }
    if (entry.size() < kEntryHeader || classification != kClassificationFirmware || entry[4] != 0 ||
        kEntryHeader + entry[10] > entry.size()) {
        *response = 2;
        *code = 8;
        return;
    }
    const bool orom = nvm_->bankSize(kModuleOrom) != 0;
    if ((identifier != kComponentNvm && identifier != kComponentOrom && identifier != kComponentNetlist) ||
        (identifier == kComponentOrom && !orom)) {
        *response = 2;
        *code = 6;
        return;
    }
    if (function_.fault("fw_recovery") != 0) {
        *response = 3;
        *code = 0;
        return;
    }
    uint32_t current = 0;
    if (identifier == kComponentNvm) {
        current = (uint32_t)nvm_->viewWord(kSrEtrackLow) | (uint32_t)nvm_->viewWord(kSrEtrackHigh) << 16;
    } else if (identifier == kComponentOrom) {
        nvm_->flash().read(nvm_->activeBank(kModuleOrom) + 5, &current, 4);
    } else {
        nvm_->flash().read(nvm_->activeBank(kModuleNetlist) + 12 + 4, &current, 4);
    }
    *response = stamp == current ? 1 : stamp < current ? 1 : 0;
    *code = stamp == current ? 1 : stamp < current ? 2 : 0;
}

uint16_t Firmware::packageCommand(Descriptor& d, const std::vector<uint8_t>& buffer) {
    if (nvmHeldByOtherAgent()) {
        return kRcBusy;
    }
    if (d.opcode() == 0x070A) {
        packageData_ = !buffer.empty();
        if (packageData_ && !keepPackageSettings(function_, buffer)) {  // for the NVM activation that follows
            packageData_ = false;
            return kRcNoSpace;
        }
        return packageData_ ? kRcOk : kRcInvalid;
    }
    const uint8_t transfer = d.u8(19);
    if (!packageData_ || transfer == 0 || (transfer & ~(kTransferStart | 2 | kTransferEnd)) != 0) {
        return kRcInvalid;  // a table without its package, or no transfer position
    }
    uint8_t response = 0, code = 0;
    judgeComponent(buffer, &response, &code);
    d.set8(16, response);
    d.set8(17, code);
    if ((transfer & kTransferEnd) != 0) {
        packageData_ = false;
    }
    return kRcOk;
}

}  // namespace hostsim::vexa
