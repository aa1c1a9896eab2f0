// The wake-up filters of the simulated gigabit MAC (vosk_wake_up.h).
#include "model/vosk/vosk_wake_up.h"

#include <algorithm>
#include <cstring>

#include "model/vosk/vosk_registers.h"

namespace hostsim::vosk {

namespace {

constexpr size_t kAddressBytes = 6;
constexpr size_t kMagicSync = 6;
constexpr size_t kMagicRepeats = 16;

bool hasMagicPacket(const uint8_t* data, size_t length, const uint8_t* own) {
    const size_t magic = kMagicSync + kMagicRepeats * kAddressBytes;
    for (size_t at = 0; at + magic <= length; ++at) {
        if (!std::all_of(data + at, data + at + kMagicSync, [](uint8_t b) { return b == 0xFF; })) {
            continue;
        }
        bool repeated = true;
        for (size_t r = 0; r < kMagicRepeats && repeated; ++r) {
            repeated = std::memcmp(data + at + kMagicSync + r * kAddressBytes, own, kAddressBytes) == 0;
        }
        if (repeated) {
            return true;
        }
    }
    return false;
}

}  // namespace

uint32_t wakeUpCauses(uint32_t wufc, const uint8_t* data, size_t length, const uint8_t* own) {
    if (length < kAddressBytes) {
        return 0;
    }
    uint32_t causes = 0;
    const bool broadcast = std::all_of(data, data + kAddressBytes, [](uint8_t b) { return b == 0xFF; });
    if (broadcast) {
        causes |= kWakeBroadcast;
    } else if ((data[0] & 1) != 0) {
        causes |= kWakeMulticast;
    } else if (std::memcmp(data, own, kAddressBytes) == 0) {
        causes |= kWakeExact;
    }
    if (hasMagicPacket(data, length, own)) {
        causes |= kWakeMagic;
    }
    return causes & wufc;
}

}  // namespace hostsim::vosk
