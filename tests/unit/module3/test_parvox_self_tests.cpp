// The 10-gigabit register, autoload, fan and overheating tests on simulated functions of each
// generation: each passes on a sound adapter and fails on the knob that breaks it.
#include <gtest/gtest.h>

#include "brun_diagnostics.h"
#include "diag/parvox_diag_self_tests.h"
#include "test_parvox_i_fixture.h"

namespace {

using namespace parvoxitest;

constexpr uint8_t kSelfTestBus = 0x41;
constexpr uint16_t kTqfX = 0x15AB;
constexpr uint16_t kTqd = 0x1528;
constexpr uint16_t kTqfA = 0x15C2;

class ParvoxSelfTests : public ParvoxHost {
protected:
    void StartNode(uint16_t deviceId, const nlohmann::json& faults = nlohmann::json::object()) {
        nlohmann::json function = ParvoxFunction(deviceId, kSelfTestBus, 0, faults);
        function["revision"] = "0x01";
        ASSERT_NO_FATAL_FAILURE(Start({function}, true));
        ASSERT_EQ(BrunGenerateAdapterList(BRUN_SCAN_SUPPORTED_ADAPTERS, false, &list_), KOR_SUCCESS);
        node_ = BrunGetNthAdapter(list_, 0);
        ASSERT_NE(node_, nullptr);
        ASSERT_EQ(BrunInitializeAdapter(kNvmFlags, node_), KOR_SUCCESS);
    }
    void TearDown() override {
        BrunFreeAdapterList(&list_);
        ParvoxHost::TearDown();
    }
    KOR_STATUS Registers(uint32_t* failed) {
        volatile uint32_t stop = 0;
        *failed = 0xFFFFFFFF;
        return BrunTestRegisters(node_, failed, &stop);
    }

    BRUN_ADAPTER_LIST list_ = nullptr;
    BRUN_ADAPTER_NODE* node_ = nullptr;
};

TEST_F(ParvoxSelfTests, RegisterTestPassesOnEveryGenerationAndClearsTheFailedOffset) {
    for (uint16_t deviceId : {kTqa, kTqb, kTqd, kTqe, kTqfX, kTqfA, kTqk, kVqh}) {
        SCOPED_TRACE(deviceId);
        ASSERT_NO_FATAL_FAILURE(StartNode(deviceId));
        ASSERT_NE(node_->Diagnostics.BrunFuncTestRegisters, nullptr);
        uint32_t failed = 0;
        EXPECT_EQ(Registers(&failed), KOR_SUCCESS);
        EXPECT_EQ(failed, 0u);
        BrunFreeAdapterList(&list_);
        Finish();
    }
}

TEST_F(ParvoxSelfTests, StuckRegisterBitFailsTheTestAtThatRegister) {
    const struct {
        uint16_t deviceId;
        uint32_t offset;
        uint32_t bit;
        KOR_STATUS status;
    } cases[] = {
        // A writable bit held at 0 fails the compare of the pattern that sets it.
        {kTqa, 0x200, 1, BRUN_STATUS_REGISTER_TEST_FAILED},
        {kTqa, 0xCC00 + 4 * 7, 19, BRUN_STATUS_REGISTER_TEST_FAILED},
        {kTqb, 0x1000 + 0x40 * 5, 7, BRUN_STATUS_REGISTER_TEST_FAILED},
        {kTqb, 0xCC00 + 4 * 2, 10, BRUN_STATUS_REGISTER_TEST_FAILED},  // under the partial mask
        {kTqb, 0x11010, 2, BRUN_STATUS_REGISTER_TEST_FAILED},
        {kTqd, 0x11010, 31, BRUN_STATUS_REGISTER_TEST_FAILED},
        {kTqk, 0xD000 + 0x40 * 3, 31, BRUN_STATUS_REGISTER_TEST_FAILED},
        {kTqk, 0x7004 + 0x40 * 63, 0, BRUN_STATUS_REGISTER_TEST_FAILED},
        {kVqh, 0xF630, 16, BRUN_STATUS_REGISTER_TEST_FAILED},
        // A bit the register does not keep, or the bits the partial mask leaves alone, or a
        // register only the older MACs test, pass.
        {kTqa, 0x200, 4, KOR_SUCCESS},
        {kTqb, 0xCC00, 3, KOR_SUCCESS},
        {kTqk, 0x11010, 31, KOR_SUCCESS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.deviceId << " " << c.offset << " bit " << c.bit);
        ASSERT_NO_FATAL_FAILURE(StartNode(c.deviceId, {{"reg_stuck_bit", (c.offset << 8) | c.bit}}));
        uint32_t failed = 0;
        EXPECT_EQ(Registers(&failed), c.status);
        EXPECT_EQ(failed, c.status == KOR_SUCCESS ? 0u : c.offset);
        BrunFreeAdapterList(&list_);
        Finish();
    }
}

TEST_F(ParvoxSelfTests, AutoloadChecksTheFirmwareStatusOnTqfXOnly) {
    ASSERT_NO_FATAL_FAILURE(StartNode(kTqfX));
    ASSERT_NE(node_->Diagnostics.BrunFuncTestAutoload, nullptr);
    volatile uint32_t stop = 0;
    EXPECT_EQ(BrunTestAutoload(node_, &stop), KOR_SUCCESS);
    SetFault("autoload_spoiled", 1);
    EXPECT_EQ(BrunTestAutoload(node_, &stop), BRUN_STATUS_REGISTER_TEST_FAILED);
    BrunFreeAdapterList(&list_);
    Finish();

    ASSERT_NO_FATAL_FAILURE(StartNode(kTqb));
    EXPECT_EQ(node_->Diagnostics.BrunFuncTestAutoload, nullptr);
    EXPECT_EQ(_BrunParvoxTestAutoload(node_, &stop), BRUN_STATUS_TEST_NOT_SUPPORTED);
}

TEST_F(ParvoxSelfTests, FanAndOverheatingTestsReadTheAdaptersSensors) {
    const struct {
        uint16_t deviceId;
        const char* knob;
        KOR_STATUS fan;
        KOR_STATUS overheating;
    } cases[] = {
        {kTqa, nullptr, KOR_SUCCESS, KOR_SUCCESS},
        {kTqa, "fan_failed", BRUN_STATUS_FAN_FAILED, BRUN_STATUS_FAN_FAILED},
        // No fan and no sensor on the fiber part of tqb.
        {kTqb, "fan_failed", KOR_NOT_IMPLEMENTED, KOR_NOT_IMPLEMENTED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.deviceId << " " << (c.knob ? c.knob : "sound"));
        nlohmann::json faults = nlohmann::json::object();
        if (c.knob != nullptr) {
            faults[c.knob] = 1;
        }
        ASSERT_NO_FATAL_FAILURE(StartNode(c.deviceId, faults));
        EXPECT_EQ(BrunTestThermalAlarm(node_), c.fan);
        EXPECT_EQ(_BrunParvoxTestOverheating(node_), c.overheating);
        BrunFreeAdapterList(&list_);
        Finish();
    }
}

}  // namespace
