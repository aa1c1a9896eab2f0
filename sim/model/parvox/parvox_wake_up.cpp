// The wake-up filters of the simulated 10-gigabit MAC (parvox_wake_up.h).
#include "model/parvox/parvox_wake_up.h"

#include <cstring>

namespace hostsim::parvox {

namespace {

constexpr size_t kAddress = 6;
constexpr size_t kEthernetHeader = 14;
constexpr size_t kMagicRepeats = 16;
// 6 + 16 x 6 = 102 bytes, so the shortest frame that can match has 116 bytes with its header.
constexpr size_t kMagicLength = kAddress + kMagicRepeats * kAddress;

bool isMagic(const uint8_t* data, size_t length, const uint8_t station[6]) {
    // The pattern may begin at any byte offset. When more than six 0xFF bytes precede the
    // addresses, a later start still lines up.
    for (size_t at = kEthernetHeader; at + kMagicLength <= length; ++at) {
        size_t i = 0;
        while (i < kAddress && data[at + i] == 0xFF) {
            ++i;
        }
        if (i < kAddress) {
            continue;
        }
        size_t repeats = 0;
        // The + 1 skips the six 0xFF bytes; the last compare ends at at + 102, which the loop
        // condition keeps within the frame.
        while (repeats < kMagicRepeats && memcmp(data + at + kAddress * (repeats + 1), station, kAddress) == 0) {
            ++repeats;
        }
        if (repeats == kMagicRepeats) {
            return true;
        }
    }
    return false;
}

}  // namespace

uint32_t wakeUpCauses(const uint8_t* data, size_t length, const uint8_t station[6], uint32_t control) {
    if (length < kEthernetHeader) {
        return 0;
    }
    static const uint8_t kBroadcast[kAddress] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    uint32_t causes = 0;
    // Broadcast must be tested before multicast, because its first byte has the group bit set as
    // well.
    if (memcmp(data, kBroadcast, kAddress) == 0) {
        causes |= kWakeUpBroadcast;
    } else if ((data[0] & 1) != 0) {
        causes |= kWakeUpMulticast;
    } else if (memcmp(data, station, kAddress) == 0) {
        causes |= kWakeUpDirected;
    }
    // This is independent of the destination address, so one broadcast frame can give both the
    // broadcast and the magic cause.
    if (isMagic(data, length, station)) {
        causes |= kWakeUpMagic;
    }
    return causes & control;
}

}  // namespace hostsim::parvox
