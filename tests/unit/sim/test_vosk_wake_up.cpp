// The gigabit model's wake-up filters: a magic packet is found wherever it lies in the frame,
// behind a longer run of 0xFF bytes too, and not when it is cut short or names another
// address; only the causes the filter control enables are latched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "model/vosk/vosk_registers.h"
#include "model/vosk/vosk_wake_up.h"

namespace {

using hostsim::vosk::kWakeBroadcast;
using hostsim::vosk::kWakeExact;
using hostsim::vosk::kWakeMagic;
using hostsim::vosk::wakeUpCauses;

const uint8_t kOwn[6] = {0x02, 0x00, 0xAF, 0x00, 0x00, 0x01};
const uint8_t kOther[6] = {0x02, 0x00, 0xAF, 0x00, 0x00, 0x02};

// A frame to another station (no address cause), `lead` filler bytes, `sync` bytes 0xFF,
// `repeats` copies of `address`, then `tail` filler bytes.
std::vector<uint8_t> Frame(size_t lead, size_t sync, size_t repeats, const uint8_t* address, size_t tail) {
    std::vector<uint8_t> f(kOther, kOther + 6);
    f.resize(14 + lead, 0x5A);
    f.insert(f.end(), sync, 0xFF);
    for (size_t r = 0; r < repeats; ++r) {
        f.insert(f.end(), address, address + 6);
    }
    f.insert(f.end(), tail, 0x5A);
    return f;
}

TEST(VoskWakeUp, AMagicPacketIsFoundWhereverItLiesAndOnlyWhenWhole) {
    struct Case {
        const char* name;
        std::vector<uint8_t> frame;
        bool magic;
    };
    const Case cases[] = {
        {"right after the header", Frame(0, 6, 16, kOwn, 20), true},
        {"in the middle", Frame(37, 6, 16, kOwn, 11), true},
        {"ending with the frame", Frame(5, 6, 16, kOwn, 0), true},
        {"behind a longer run of 0xFF", Frame(3, 9, 16, kOwn, 4), true},
        {"a sync of five bytes", Frame(3, 5, 16, kOwn, 4), false},
        {"fifteen copies, the frame ends", Frame(3, 6, 15, kOwn, 0), false},
        {"fifteen copies, then other bytes", Frame(3, 6, 15, kOwn, 12), false},
        {"another station's address", Frame(3, 6, 16, kOther, 4), false},
    };
    for (const Case& c : cases) {
        const uint32_t causes = wakeUpCauses(kWakeMagic | kWakeExact, c.frame.data(), c.frame.size(), kOwn);
        EXPECT_EQ(causes, c.magic ? kWakeMagic : 0u) << c.name;
    }
}

TEST(VoskWakeUp, OnlyTheEnabledCausesAreLatched) {
    std::vector<uint8_t> frame = Frame(0, 6, 16, kOwn, 0);
    std::fill(frame.begin(), frame.begin() + 6, 0xFF);  // to the broadcast address as well
    EXPECT_EQ(wakeUpCauses(kWakeMagic | kWakeBroadcast, frame.data(), frame.size(), kOwn), kWakeMagic | kWakeBroadcast);
    EXPECT_EQ(wakeUpCauses(kWakeBroadcast, frame.data(), frame.size(), kOwn), kWakeBroadcast);
    EXPECT_EQ(wakeUpCauses(kWakeMagic, frame.data(), frame.size(), kOwn), kWakeMagic);
    EXPECT_EQ(wakeUpCauses(0, frame.data(), frame.size(), kOwn), 0u);
}

}  // namespace
