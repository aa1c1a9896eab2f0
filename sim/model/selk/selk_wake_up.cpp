// The wake-up filters of the simulated 40-gigabit adapter (selk_wake_up.h).
#include "model/selk/selk_wake_up.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "model/function.h"
#include "model/selk/selk_firmware.h"

namespace hostsim::selk {

namespace {

// Records which kinds of wake-up a received frame matches and lets the host clear them.
// wakeUpFrame sets bits in the PF's status register and wakeUpWrite clears them. The state lives
// in the function's stored registers, at a base plus four bytes per PF.
constexpr size_t kAddressBytes = 6;
constexpr size_t kMagicSync = 6;
constexpr size_t kMagicRepeats = 16;
constexpr uint32_t kWakeEnableBit = 0x1;

// The magic packet's pattern: the sync bytes, then the address repeated.
bool hasMagicPacket(const uint8_t* data, size_t length, const uint8_t* own) {
    // The pattern is 6 + 16 * 6 = 102 bytes, so shorter data cannot match.
    std::vector<uint8_t> pattern(kMagicSync, 0xFF);
    for (size_t r = 0; r < kMagicRepeats; ++r) {
        pattern.insert(pattern.end(), own, own + kAddressBytes);
    }
    return std::search(data, data + length, pattern.begin(), pattern.end()) != data + length;
}

}  // namespace

bool wakeUpWrite(Function& function, uint32_t offset, uint32_t value) {
    const uint32_t at = kRegWakeStatus + 4 * pfOf(function);
    if (offset != at) {
        return false;
    }
    // Writing 0x1 over 0x7 leaves 0x6. The latched bit is not derived from the causes, so the host
    // has to write it as well to clear it.
    function.storeRegister(at, function.storedRegister(at) & ~value);
    return true;
}

void wakeUpFrame(Function& function, const uint8_t* data, size_t length) {
    const uint32_t k = 4 * pfOf(function);
    // The length test protects the six-byte destination comparisons below.
    if (length < kAddressBytes || (function.storedRegister(kRegWakeEnable + k) & kWakeEnableBit) == 0 ||
        function.fault("wake_up_none") != 0) {
        return;
    }
    const uint32_t mode = function.storedRegister(kRegWakeMode + k);
    std::array<uint8_t, kAddressBytes> own{};
    parseMacAddress(function.description().macAddress, own);
    uint32_t causes = 0;
    const bool broadcast = std::all_of(data, data + kAddressBytes, [](uint8_t b) { return b == 0xFF; });
    if ((mode & kWakeModeAddress) != 0 && (broadcast || std::memcmp(data, own.data(), kAddressBytes) == 0)) {
        causes |= kWakeAddress;
    }
    if ((mode & kWakeModeMagic) != 0 && hasMagicPacket(data, length, own.data())) {
        causes |= kWakeMagic;
    }
    if (causes != 0) {
        const uint32_t at = kRegWakeStatus + k;
        // Earlier causes stay until the host clears them. With both modes on, a broadcast frame
        // holding the magic pattern latches 0x7.
        function.storeRegister(at, function.storedRegister(at) | causes | kWakeLatched);
    }
}

}  // namespace hostsim::selk
