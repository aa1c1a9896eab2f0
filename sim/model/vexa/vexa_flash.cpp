// Flash layout and NVM accesses of the simulated 100-gigabit firmware.
#include "model/vexa/vexa_flash.h"

#include <cstring>

#include "model/function.h"
#include "model/vexa/vexa_descriptor.h"

namespace hostsim::vexa {

namespace {

// Serves firmware-style reads, updates and erases by turning a module id and an offset into an
// absolute position in the function's "nvm" memory. Reads use the active bank of a module, while
// updates and erases use the inactive one; the pointer, size and control words in the shadow RAM
// decide which is which. Those words are fetched again for each access, so a change to them takes
// effect at the next call. Banked accesses therefore depend on the words that formatFactoryImage
// lays down.
constexpr uint16_t kControlWordValid = 0x0040;  // bits 7:6 = 01, every module on bank 1
constexpr uint16_t kNetlistModuleId = 0x011B;

// A pointer word in 4 KB units (bit 15 set).
constexpr uint16_t pointerWord(uint32_t bytes) { return (uint16_t)(0x8000u | (bytes / 4096)); }

// Bit 15 selects 4 KB units; without it the value counts 16-bit words. 0x8010 gives 0x10000 and
// 0x0100 gives 0x200.
uint32_t pointerBytes(uint16_t v) { return (v & 0x8000) ? (uint32_t)(v & 0x7FFF) * 4096 : (uint32_t)v * 2; }

void put16(std::vector<uint8_t>& b, uint32_t at, uint16_t v) { memcpy(&b[at], &v, 2); }
void put32(std::vector<uint8_t>& b, uint32_t at, uint32_t v) { memcpy(&b[at], &v, 4); }

}  // namespace

uint32_t Flash::size() const { return function_.memorySize("nvm"); }

bool Flash::erased() const {
    uint16_t control = 0;
    // A failed read counts as erased too; otherwise only the control word at the start of bank 1
    // is tested.
    return !function_.readMemory("nvm", kNvmBankStart, &control, 2) || control == 0xFFFF;
}

bool Flash::writeBytes(uint32_t offset, const void* data, uint32_t length) {
    return function_.writeMemory("nvm", offset, data, length);
}

void Flash::formatFactoryImage(uint16_t deviceId) {
    // The 12-byte security-revision area is the last piece of the layout, so this one check covers
    // the writes below.
    if (size() < kMinSrevArea + 12) {
        return;  // too small for the layout; the flash stays as it is
    }
    // Shadow RAM at the start of NVM bank 1.
    std::vector<uint8_t> sr(kShadowRamBytes, 0);
    put16(sr, 0x00, kControlWordValid);
    put16(sr, 2 * 0x18, 0x1003);          // dev-starter version
    put16(sr, 2 * 0x2D, 0x8A5C);          // EETRACK low
    put16(sr, 2 * 0x2E, 0x8000);          // EETRACK high
    put16(sr, 2 * 0x42, pointerWord(kNvmBankStart));
    put16(sr, 2 * 0x43, (uint16_t)(kNvmBankSize / 4096));
    put16(sr, 2 * 0x44, pointerWord(kOromBankStart));
    put16(sr, 2 * 0x45, (uint16_t)(kOromBankSize / 4096));
    put16(sr, 2 * 0x46, pointerWord(kNetlistBankStart));
    put16(sr, 2 * 0x47, (uint16_t)(kNetlistBankSize / 4096));
    put16(sr, 40, 0x0001);                // NVM security revision (low, high)
    put16(sr, 42, 0x0000);
    writeBytes(kNvmBankStart, sr.data(), (uint32_t)sr.size());

    // Option ROM: a CIVD record whose 74 bytes sum to 0.
    std::vector<uint8_t> civd(74, 0);
    memcpy(civd.data(), "$CIV", 4);
    put32(civd, 5, 0x01020300u | (deviceId & 0xFF));
    uint8_t sum = 0;
    // The loop leaves out the last byte, which then balances the others. For device id 0x1592 the
    // sum is 0x9E, so the last byte becomes 0x62.
    for (size_t i = 0; i + 1 < civd.size(); ++i) {
        sum = (uint8_t)(sum + civd[i]);
    }
    civd.back() = (uint8_t)(0x100 - sum);
    writeBytes(kOromBankStart, civd.data(), (uint32_t)civd.size());

    // Netlist: module id, length of 48 words, no extra header, identification block.
    std::vector<uint8_t> netlist(12 + 96, 0);
    put16(netlist, 0, kNetlistModuleId);
    put16(netlist, 4, 48);
    put32(netlist, 12 + 4, 0x00000001);
    put32(netlist, 12 + 8, 0x00000002);
    put32(netlist, 12 + 12, 0x00000003);
    put32(netlist, 12 + 16, 0x00000004);
    writeBytes(kNetlistBankStart, netlist.data(), (uint32_t)netlist.size());

    std::vector<uint8_t> srev(12, 0);
    writeBytes(kMinSrevArea, srev.data(), (uint32_t)srev.size());
}

uint16_t Flash::shadowWord(uint32_t word) const {
    uint16_t v = 0xFFFF;
    function_.readMemory("nvm", shadowRamBase() + 2 * word, &v, 2);
    return v;
}

uint32_t Flash::shadowRamBase() const {
    // Bank 1 of the NVM module holds the control word; bit 5 moves the shadow RAM to bank 2.
    uint16_t control = 0xFFFF;
    function_.readMemory("nvm", kNvmBankStart, &control, 2);
    // An erased control word of 0xFFFF has both valid bits set, fails the first test and so
    // selects bank 1. The bank addresses are constants here because the pointer words can be read
    // only once the shadow RAM has been found.
    if ((control & 0xC0) == 0x40 && (control & 0x20) != 0) {
        return kNvmBankStart + kNvmBankSize;
    }
    return kNvmBankStart;
}

// The size word directly follows the pointer word: 0x30 in word 0x43 makes an NVM bank 0x30000
// bytes long.
uint32_t Flash::bankSize(uint16_t module) const { return (uint32_t)shadowWord(module + 1u) * 4096; }

uint32_t Flash::activeBank(uint16_t module) const {
    const uint16_t control = shadowWord(0);
    const uint16_t bit = module == kModuleNvm ? 0x20 : module == kModuleOrom ? 0x08 : 0x10;
    const uint32_t first = pointerBytes(shadowWord(module));
    return (control & bit) ? first + bankSize(module) : first;
}

uint32_t Flash::inactiveBank(uint16_t module) const {
    const uint32_t first = pointerBytes(shadowWord(module));
    // With the NVM pointer at 0x10000 and a bank size of 0x30000, an active bank at 0x10000 yields
    // 0x40000, and an active bank at 0x40000 yields 0x10000.
    return activeBank(module) == first ? first + bankSize(module) : first;
}

uint16_t Flash::read(uint16_t module, uint32_t offset, bool flash, uint8_t* out, uint32_t length) const {
    uint64_t start = 0;
    uint64_t limit = size();
    if (module == kModuleFlat) {
        if (!flash) {
            start = shadowRamBase();
            limit = kShadowRamBytes;
        }
    } else if (module == kModuleNvm || module == kModuleOrom || module == kModuleNetlist) {
        start = activeBank(module);
        limit = bankSize(module);
    } else if (module == kModuleMinSrev) {
        start = kMinSrevArea;
        limit = 12;
    } else {
        return kRcInvalid;
    }
    // The 64-bit sums keep a large offset from wrapping around the tests. The second test is
    // needed because bank starts and sizes come from flash contents and may reach past the end of
    // the chip.
    if ((uint64_t)offset + length > limit || start + offset + length > size()) {
        return kRcInvalid;
    }
    return function_.readMemory("nvm", (uint32_t)(start + offset), out, length) ? kRcOk : kRcInvalid;
}

uint16_t Flash::update(uint16_t module, uint32_t offset, const uint8_t* data, uint32_t length) {
    uint64_t start = 0;
    uint64_t limit = 0;
    if (module == kModuleFlat) {
        start = shadowRamBase();
        limit = kShadowRamBytes;
    } else if (module == kModuleNvm || module == kModuleOrom || module == kModuleNetlist) {
        // The data lands in the bank that read does not use, so the running contents stay in
        // place.
        start = inactiveBank(module);
        limit = bankSize(module);
    } else if (module == kModuleMinSrev) {
        start = kMinSrevArea;
        limit = 12;
    } else {
        return kRcInvalid;
    }
    if ((uint64_t)offset + length > limit || start + offset + length > size()) {
        return kRcInvalid;
    }
    return writeBytes((uint32_t)(start + offset), data, length) ? kRcOk : kRcInvalid;
}

uint16_t Flash::erase(uint16_t module) {
    if (module != kModuleNvm && module != kModuleOrom && module != kModuleNetlist) {
        return kRcInvalid;
    }
    const uint32_t start = inactiveBank(module);
    const uint32_t length = bankSize(module);
    // A size word of 0 leaves nothing to erase and is reported as an invalid request.
    if (length == 0 || (uint64_t)start + length > size()) {
        return kRcInvalid;
    }
    return function_.eraseMemory("nvm", start, length) ? kRcOk : kRcInvalid;
}

}  // namespace hostsim::vexa
