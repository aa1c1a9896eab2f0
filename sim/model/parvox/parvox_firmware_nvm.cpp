// NVM commands of the simulated Tqk/Vqh firmware: reads of the shadow-RAM view, of the raw
// chip, of a module's active copy and of the PFA records it serves as modules; updates of
// the view and of a module's inactive copy, erases, the checksum and the shadow-RAM commit.
#include <algorithm>
#include <cstring>

#include "model/flash_store.h"
#include "model/parvox/parvox_firmware.h"

namespace hostsim::parvox {

using namespace hostsim::admin;

namespace {

constexpr uint8_t kReadRawFlash = 0x80;
// Module ids past the pointer words: the recovery bank's modules (Vqh) and the PFA records.
constexpr uint32_t kBankOffsets[3] = {kShadowRamBank0, kShadowRamBank1, kShadowRamRecoveryBank};

bool isModulePointer(uint16_t m) { return m == kWordNvmPointer || m == kWordOromPointer || m == kWordNetlistPointer; }

}  // namespace

int Firmware::validBank() const {
    int found = -1;
    const int banks = host_.vqh ? 3 : 2;
    for (int b = 0; b < banks; ++b) {
        uint16_t w = 0xFFFF;
        if (flash_.read(kBankOffsets[b], &w, 2) && (w & kBankMarkMask) == kBankValid) {
            if (found >= 0) {
                return -1;  // more than one valid bank
            }
            found = b;
        }
    }
    return found;
}

void Firmware::loadShadowRamView() {
    uint16_t* view = ram_.state().shadowRam;
    const int bank = validBank();
    if (bank < 0 || !flash_.read(kBankOffsets[bank], view, kShadowRamBytes)) {
        std::fill(view, view + kShadowRamWords, 0xFFFF);  // nothing valid: an erased view
    }
}

// Where one copy of a module starts, from the control words and pointers of `sr`.
static bool moduleCopy(const uint16_t* sr, uint16_t pointerWord, bool vqh, bool active, uint32_t* start,
                       uint32_t* size) {
    const uint16_t pointer = sr[pointerWord];
    const uint16_t units = sr[pointerWord + 1];
    if (pointer == 0 || pointer == 0xFFFF || units == 0 || units == 0xFFFF) {
        return false;
    }
    *size = (uint32_t)units * kFlashSector;
    uint32_t copy = activeCopyIndex(sr, pointerWord, vqh);
    if (!active) {
        copy = copy == 0 ? 1 : 0;  // the other of the two copies the layout keeps
    }
    *start = pointerOffset(pointer) + copy * *size;
    return true;
}

bool Firmware::moduleCopyOf(uint16_t module, bool active, uint32_t* start, uint32_t* size) const {
    std::vector<uint16_t> recovery;
    const uint16_t* sr = ram_.state().shadowRam;
    uint16_t pointerWord = module;
    if (host_.vqh && module >= kRecoveryModuleBase && isModulePointer((uint16_t)(module - kRecoveryModuleBase))) {
        recovery.assign(kShadowRamWords, 0xFFFF);
        if (!flash_.read(kShadowRamRecoveryBank, recovery.data(), kShadowRamBytes)) {
            return false;
        }
        sr = recovery.data();
        pointerWord = (uint16_t)(module - kRecoveryModuleBase);
    }
    if (!isModulePointer(pointerWord) || !moduleCopy(sr, pointerWord, host_.vqh, active, start, size)) {
        return false;
    }
    // A copy the chip does not hold is no copy (pointers are outside input to the firmware).
    return *start <= flash_.size() && *size <= flash_.size() - *start;
}

bool Firmware::readModule(uint16_t module, uint32_t offset, uint8_t* out, uint32_t length) {
    const uint16_t* view = ram_.state().shadowRam;
    if (module == 0) {
        if (offset > kShadowRamBytes || length > kShadowRamBytes - offset) {
            return false;
        }
        memcpy(out, reinterpret_cast<const uint8_t*>(view) + offset, length);
        return true;
    }
    if (module == kTlvMinSrev || module == kTlvNetlistMinSrev) {
        // The PFA record from its length word on.
        const uint32_t at = findPfaTlv(view, kShadowRamWords, module);
        if (at == 0) {
            return false;
        }
        const uint32_t bytes = (1u + view[at]) * 2;
        if (offset > bytes || length > bytes - offset) {
            return false;
        }
        memcpy(out, reinterpret_cast<const uint8_t*>(view + at) + offset, length);
        return true;
    }
    uint32_t start = 0, size = 0;
    if (!moduleCopyOf(module, true, &start, &size) || offset > size || length > size - offset) {
        return false;
    }
    return flash_.read(start + offset, out, length);
}

uint16_t Firmware::readNvm(Descriptor& d, std::vector<uint8_t>& buffer) {
    const uint32_t offset = nvmCommandOffset(d);
    const uint16_t module = d.u16(20);
    const uint32_t length = d.u16(22);
    // One command reads at most 4 KB and stays inside one 4 KB sector.
    if (length == 0 || length > buffer.size() || length > kFlashSector ||
        (offset % kFlashSector) + length > kFlashSector) {
        return kRcInvalid;
    }
    buffer.assign(length, 0xFF);
    if (module == 0 && (d.u8(19) & kReadRawFlash) != 0) {
        return flash_.read(offset, buffer.data(), length) ? kRcOk : kRcInvalid;  // 14 past the chip
    }
    if (module != 0 && module != kTlvMinSrev && module != kTlvNetlistMinSrev && !isModulePointer(module) &&
        !(host_.vqh && module >= kRecoveryModuleBase && isModulePointer((uint16_t)(module - kRecoveryModuleBase)))) {
        return kRcNoEntry;
    }
    return readModule(module, offset, buffer.data(), length) ? kRcOk : kRcInvalid;
}

uint16_t Firmware::checksum(Descriptor& d) {
    uint16_t* view = ram_.state().shadowRam;
    switch (d.u8(16)) {
    case 1:  // verify: the sum with the checksum word, 0xBABA when it holds
        d.set16(18, (uint16_t)(shadowRamSum(view, kShadowRamWords) + view[kWordChecksum]));
        return kRcOk;
    case 2: view[kWordChecksum] = shadowRamChecksum(view, kShadowRamWords); return kRcOk;
    default: return kRcInvalid;
    }
}

bool Firmware::commitShadowRam() {
    // The view goes to the other bank, which becomes the valid one; the old bank loses its
    // mark (programming only clears bits: 01 becomes 00). Vqh's recovery bank stays. The
    // new bank is written unmarked first, so a cut before its mark leaves the old one valid.
    FirmwareRamState& s = ram_.state();
    const int bank = validBank();
    const int target = bank == 0 ? 1 : 0;
    std::vector<uint16_t> words(s.shadowRam, s.shadowRam + kShadowRamWords);
    words[kWordControl1] = (uint16_t)(words[kWordControl1] | kBankMarkMask);  // erased marks
    s.committing = (uint32_t)target + 1;
    const uint16_t valid = (uint16_t)(words[kWordControl1] & ~(kBankMarkMask & ~kBankValid));
    if (!stepErase(kBankOffsets[target], kShadowRamBytes) ||
        !stepProgram(kBankOffsets[target], words.data(), kShadowRamBytes) ||
        !stepProgram(kBankOffsets[target], &valid, 2)) {
        return false;
    }
    if (bank >= 0) {
        const uint16_t cleared = 0xFFFF & ~kBankMarkMask;
        if (!stepProgram(kBankOffsets[bank], &cleared, 2)) {
            return false;
        }
    }
    s.committing = 0;
    return true;
}

// ---- Power loss ----------------------------------------------------------------------------

uint64_t Firmware::flashSteps() const { return ram_.state().flashSteps; }

bool Firmware::flashStep() {
    FirmwareRamState& s = ram_.state();
    if (s.powerLost != 0) {
        return false;
    }
    const int64_t n = host_.knob("power_loss_after");
    if (n != s.powerLossKnob) {
        s.powerLossKnob = n;  // a new value starts a new count
        s.powerLossFrom = s.flashSteps;
    }
    ++s.flashSteps;
    if (n > 0 && s.flashSteps - s.powerLossFrom == (uint64_t)n) {
        s.powerLost = 1;
        return false;
    }
    return true;
}

bool Firmware::stepErase(uint32_t offset, uint32_t length) {
    const bool wasLost = powerLost();
    if (!flashStep()) {
        if (!wasLost) {
            flash_.erase(offset, length / 2);
        }
        return false;
    }
    if (stepFails()) {
        flash_.erase(offset, length / 2);  // the erase fails half way, the firmware goes on
        return false;
    }
    return flash_.erase(offset, length);
}

bool Firmware::stepProgram(uint32_t offset, const void* data, uint32_t length) {
    const bool wasLost = powerLost();
    if (!flashStep()) {
        if (!wasLost) {
            flash_.program(offset, data, (length / 2) & ~1u);  // a torn write, whole words
        }
        return false;
    }
    if (stepFails()) {
        flash_.program(offset, data, (length / 2) & ~1u);  // the program fails half way
        return false;
    }
    return flash_.program(offset, data, length);
}

bool Firmware::stepFails() { return host_.function != nullptr && flashWriteFailsNow(*host_.function, writeFault_); }

void Firmware::powerOn() {
    FirmwareRamState& s = ram_.state();
    s.powerLost = 0;
    if (s.committing != 0) {
        // Cut after the new bank's mark and before the old bank's retirement: both are
        // marked valid; the new one stays.
        const uint32_t keep = s.committing - 1;
        const uint32_t other = keep == 0 ? 1 : 0;
        uint16_t w = 0xFFFF;
        uint16_t k = 0xFFFF;
        if (flash_.read(kBankOffsets[keep], &k, 2) && (k & kBankMarkMask) == kBankValid &&
            flash_.read(kBankOffsets[other], &w, 2) && (w & kBankMarkMask) == kBankValid) {
            const uint16_t cleared = 0xFFFF & ~kBankMarkMask;
            flash_.program(kBankOffsets[other], &cleared, 2);
            if (s.committingPending != 0) {
                s.pendingModules = 0;  // the new bank holds what was pending
                s.pendingPreservation = 0;
            }
        }
        s.committing = 0;
    }
    s.committingPending = 0;
    restart();
}

}  // namespace hostsim::parvox
