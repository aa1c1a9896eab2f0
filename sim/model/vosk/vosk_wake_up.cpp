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

// Whether the frame holds six 0xFF bytes followed by the station's address sixteen times,
// anywhere in it. One pass: `run` counts the 0xFF bytes that end at the byte looked at, so
// each place where a sync ends is tried once.
bool hasMagicPacket(const uint8_t* data, size_t length, const uint8_t* own) {
    const size_t magic = kMagicSync + kMagicRepeats * kAddressBytes;
    size_t run = 0;
    for (size_t i = 0; i < length; ++i) {
        run = data[i] == 0xFF ? run + 1 : 0;
        if (run < kMagicSync) {
            continue;
        }
        const size_t at = i + 1 - kMagicSync;
        if (at + magic > length) {
            return false;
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
    // Only the causes the filter control enables are answered: the search for a magic packet
    // runs only when it is one of them.
    if ((wufc & kWakeMagic) != 0 && hasMagicPacket(data, length, own)) {
        causes |= kWakeMagic;
    }
    return causes & wufc;
}

}  // namespace hostsim::vosk
