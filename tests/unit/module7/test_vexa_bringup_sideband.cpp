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
    void TearDown() override {
        if (connected_) {
            _KorOsSpecExitZtDriver();
        }
        VexaHost::TearDown();
    }
    KorAdapter* Open(const std::map<std::string, int64_t>& faults = {}) {
        nlohmann::json f = VexaFunction(0xAF, 0, 0x1592, faults);
        f["revision"] = "0x00";
        nlohmann::json description = Description({f});
        description["settings"]["tool_driver"] = {
            {"installed", true}, {"loaded", true}, {"references", 0}, {"version", "1.0.12"}};
        StartHostFrom(description);
        EXPECT_EQ(KorInitializeZtDriverConnection(false), KOR_SUCCESS);
        _KorOsSpecSetZtDriverMode();
        connected_ = true;
        allocations_ = OutstandingAllocations();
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
    bool connected_ = false;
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
