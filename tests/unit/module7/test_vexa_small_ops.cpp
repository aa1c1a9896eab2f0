// Small operations of the 100-gigabit module on simulated adapters: the minimum-speed masking
// of an adapter's link speeds by its device id, and the packet context the adapter keeps with
// its changed mark.
#include <gtest/gtest.h>

#include <cstring>

#include "kor_generic_services.h"
#include "kor_ops_logic.h"
#include "private/vexa_i_events.h"
#include "private/vexa_i_link.h"
#include "test_vexa_bringup_fixture.h"

namespace {

using namespace vexatest;

// One host with a function of each device that masks differently.
class VexaSmallOps : public VexaHost {
protected:
    struct Board {
        uint8_t bus;
        uint16_t device;
    };
    static constexpr Board kBoards[] = {
        {0xA1, 0x1592},  // fibre, 100 Mb/s possible
        {0xA2, 0x188A},  // fibre on the other MAC type
        {0xA3, 0x124F},  // copper-only
        {0xA4, 0x124E},  // copper-only without 100 Mb/s
    };
    void SetUp() override {
        VexaHost::SetUp();
        std::vector<nlohmann::json> functions;
        for (const Board& b : kBoards) {
            functions.push_back(VexaFunction(b.bus, 0, b.device));
        }
        ASSERT_NO_FATAL_FAILURE(StartHost(functions));
        for (size_t i = 0; i < std::size(kBoards); ++i) {
            ASSERT_EQ(KorInitializeAdapter(Location(kBoards[i].bus, 0), nullptr, &handles[i], kUpdateFlags),
                      KOR_SUCCESS)
                << std::hex << kBoards[i].device;
        }
    }
    void TearDown() override {
        for (KOR_ADAPTER_HANDLE h : handles) {
            if (h != nullptr) {
                EXPECT_EQ(KorReleaseAdapter(h), KOR_SUCCESS);
            }
        }
        VexaHost::TearDown();
    }
    KOR_ADAPTER_HANDLE Handle(uint16_t device) const {
        for (size_t i = 0; i < std::size(kBoards); ++i) {
            if (kBoards[i].device == device) {
                return handles[i];
            }
        }
        return nullptr;
    }
    KOR_ADAPTER_HANDLE handles[std::size(kBoards)] = {};
};

TEST_F(VexaSmallOps, SpeedsBelowTheMinimumAreMaskedByTheAdaptersDevice) {
    constexpr uint32_t k100M = 0x8, k1G = 0x20, k10G = 0x80, k25G = 0x1000, k2_5G = 0x400, k5G = 0x800;
    constexpr uint32_t k100G = 0x4000, k200G = 0x8000, k50G = 0x2000;
    constexpr uint32_t kLow = k100M | k1G | k2_5G | k5G | k10G;  // the 0xCA8 group
    struct Case {
        uint16_t device;
        uint32_t in;
        uint32_t out;
    };
    const Case cases[] = {
        // 100 or 200 Gb/s present: everything below 25 Gb/s goes, other speeds stay.
        {0x1592, kLow | k25G | k100G, k25G | k100G},
        {0x1592, kLow | k50G | k200G, k50G | k200G},
        {0x188A, kLow | k100G | 0x2, k100G | 0x2},  // 10 Mb/s is not in the group
        // Without them only 100 Mb/s goes.
        {0x1592, kLow | k25G, k1G | k2_5G | k5G | k10G | k25G},
        {0x188A, k100M, 0},
        // Copper-only devices keep their low speeds, and 100 Mb/s unless they never report it.
        {0x124F, kLow | k100G, kLow | k100G},
        {0x124E, kLow | k100G, k1G | k2_5G | k5G | k10G | k100G},
        {0x124E, k100M, 0},
        {0x1592, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "device 0x" << c.device << " speeds 0x" << c.in);
        uint32_t flags = c.in;
        ASSERT_EQ(_KorVexaMaskMinSupportedSpeeds(Handle(c.device), &flags), KOR_SUCCESS);
        EXPECT_EQ(flags, c.out);
    }
    uint32_t flags = kLow;
    EXPECT_EQ(_KorVexaMaskMinSupportedSpeeds(nullptr, &flags), KOR_INVALID_ADAPTER_HANDLE);
    EXPECT_EQ(flags, kLow) << "untouched";
    EXPECT_EQ(_KorVexaMaskMinSupportedSpeeds(Handle(0x1592), nullptr), KOR_INVALID_PARAMETER);
}

// The packet context: taken over whole; the changed mark is set when anything but the
// per-packet fields differs from the record before.
TEST_F(VexaSmallOps, PacketContextMarksHeaderChangesOnly) {
    constexpr size_t kSize = 36;
    constexpr size_t kMark = 29;
    uint8_t base[kSize];
    for (size_t i = 0; i < kSize; ++i) {
        base[i] = (uint8_t)(0x10 + i);
    }
    base[kMark] = 0;
    struct Case {
        size_t byte;  // the byte the new record changes
        bool marked;
    };
    const Case cases[] = {
        {0, false},  {1, false},  {2, false}, {3, false},  // the two leading 16-bit fields
        {24, false}, {25, false},                          // the payload length
        {4, true},   {6, true},   {8, true},  {10, true},  // header lengths and types
        {20, true},  {23, true},                           // the segment size
        {26, true},  {28, true},  {30, true}, {35, true},
    };
    KOR_ADAPTER_HANDLE h = Handle(0x1592);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "byte " << c.byte);
        // The same record twice: nothing differs, and the stored mark is the caller's 0.
        ASSERT_EQ(KorUpdatePacketContextInfo(h, base), KOR_SUCCESS);
        ASSERT_EQ(KorUpdatePacketContextInfo(h, base), KOR_SUCCESS);
        uint8_t stored[kSize] = {};
        ASSERT_EQ(KorGetAdapterSettingsRecord(h, stored), KOR_SUCCESS);
        ASSERT_EQ(memcmp(stored, base, kSize), 0);

        uint8_t next[kSize];
        memcpy(next, base, kSize);
        next[c.byte] ^= 0x5A;
        ASSERT_EQ(KorUpdatePacketContextInfo(h, next), KOR_SUCCESS);
        ASSERT_EQ(KorGetAdapterSettingsRecord(h, stored), KOR_SUCCESS);
        EXPECT_EQ(stored[kMark], c.marked ? 1 : 0);
        stored[kMark] = next[kMark];
        EXPECT_EQ(memcmp(stored, next, kSize), 0) << "the new record is taken over whole";
    }
    // The mark itself is the caller's when nothing else changed: a user that clears it after
    // acting on it sees it clear.
    uint8_t marked[kSize];
    memcpy(marked, base, kSize);
    marked[kMark] = 1;
    ASSERT_EQ(KorUpdatePacketContextInfo(h, marked), KOR_SUCCESS);
    ASSERT_EQ(KorUpdatePacketContextInfo(h, base), KOR_SUCCESS);
    uint8_t stored[kSize] = {};
    ASSERT_EQ(KorGetAdapterSettingsRecord(h, stored), KOR_SUCCESS);
    EXPECT_EQ(stored[kMark], 0);
    // The other adapters keep their own records.
    ASSERT_EQ(KorGetAdapterSettingsRecord(Handle(0x188A), stored), KOR_SUCCESS);
    EXPECT_EQ(stored[4], 0);

    EXPECT_EQ(KorUpdatePacketContextInfo(h, nullptr), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorVexaUpdatePacketContextInfo(nullptr, base), KOR_INVALID_ADAPTER_HANDLE);
}

}  // namespace
