// Sideband register access through the adapter's slots against a simulated 100-gigabit adapter.
#include <gtest/gtest.h>

#include "kor_os_pci.h"
#include "test_vexa_bringup_fixture.h"

namespace {

using namespace vexatest;

// Sideband messages ride a control-queue ring: a host in tool-driver mode with a function
// whose revision keeps the tools queue off the register mailbox.
class VexaSideband : public VexaHost {
protected:
    KorAdapter* Open(const std::map<std::string, int64_t>& faults = {}) {
        StartToolDriverHost({RingFunction(0xAF, 0, faults)});
        EXPECT_EQ(KorInitializeAdapter(Location(0xAF, 0), nullptr, &handle_, kUpdateFlags), KOR_SUCCESS);
        KorAdapter* adapter = handle_ != nullptr ? _KorGetAdapterFromHandle(handle_) : nullptr;
        if (adapter != nullptr) {
            EXPECT_NE(adapter->Operations.ReadSbQrhbRegister, nullptr);
            EXPECT_NE(adapter->Operations.WriteSbQrhbRegister, nullptr);
        }
        return adapter;
    }
    void Close() {
        EXPECT_EQ(KorReleaseAdapter(handle_), KOR_SUCCESS);
        EXPECT_EQ(OutstandingAllocations(), allocations_);
    }
    KOR_ADAPTER_HANDLE handle_ = nullptr;
};

TEST_F(VexaSideband, RefusesDestinationsAbove15AndMissingOutput) {
    KorAdapter* adapter = Open();
    ASSERT_NE(adapter, nullptr);
    uint32_t value = 7;
    EXPECT_EQ(adapter->Operations.ReadSbQrhbRegister(handle_, 0x10, 16, &value), 1u);
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(adapter->Operations.ReadSbQrhbRegister(handle_, 0x10, 1, nullptr), 1u);
    EXPECT_EQ(adapter->Operations.WriteSbQrhbRegister(handle_, 0x10, 16, 1), 1u);
    Close();
}

// Targets whose enable byte does not take 0xFF refuse both directions before any message.
TEST_F(VexaSideband, ClosedTargetsFailBothDirections) {
    KorAdapter* adapter = Open({{"sideband_locked", 1}});
    ASSERT_NE(adapter, nullptr);
    uint32_t value = 7;
    EXPECT_EQ(adapter->Operations.WriteSbQrhbRegister(handle_, 0x20, 3, 0x55), 0xC86A4012u);
    EXPECT_EQ(adapter->Operations.ReadSbQrhbRegister(handle_, 0x20, 3, &value), 0xC86A4012u);
    EXPECT_EQ(value, 7u);
    Close();
}

}  // namespace
