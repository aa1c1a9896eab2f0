// The gigabit firmware-interface, QRP and QRP-status tests on simulated functions: the QRP part
// (gqk) passes with its self test's pass value, and each fault of its firmware (a wrong or
// missing self-test answer, a part without QRP, the wrong firmware mode, a reset loop, a
// stopped firmware clock) gives its own status and code.
#include <gtest/gtest.h>

#include <memory>

#include "brun_diagnostics.h"
#include "diag/tremix_diag.h"
#include "diag/tremix_diag_qrp.h"
#include "test_tremix_fixture.h"

namespace {

using namespace tremixtest;

constexpr uint16_t kQrpGqk = 0x108C;
constexpr uint16_t kQrpGqai = 0x1521;
constexpr KOR_STATUS kHostInterfaceFailed = 0xC86A201C;

class TremixDiagQrp : public TremixHost {
protected:
    void TearDown() override {
        node_.reset();
        TremixHost::TearDown();
    }
    // Opens the function; `offered` sets EEPROM word 0x10 bits 2 and 3, which offer the
    // management test on the QRP part.
    BRUN_ADAPTER_NODE* OpenNode(uint16_t deviceId, nlohmann::json faults, bool offered) {
        Start(true, {TremixFunction(kBus, deviceId, faults)});
        KOR_ADAPTER_HANDLE handle = nullptr;
        EXPECT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS) << std::hex << deviceId;
        if (offered) {
            uint16_t word = 0;
            EXPECT_EQ(KorReadEeprom16(handle, 0x10, &word), KOR_SUCCESS);
            EXPECT_EQ(KorWriteEeprom16(handle, 0x10, (uint16_t)(word | 0x000C)), KOR_SUCCESS);
            EXPECT_EQ(KorUpdateEepromChecksum(handle), KOR_SUCCESS);
        }
        node_ = std::make_unique<BRUN_ADAPTER_NODE>();
        node_->AdapterHandle = handle;
        node_->InitFlags = kNvmFlags;
        node_->Device.DeviceId = deviceId;
        EXPECT_EQ(_BrunTremixInitFunctionPointers(node_.get()), KOR_SUCCESS);
        return node_.get();
    }
    std::unique_ptr<BRUN_ADAPTER_NODE> node_;
};

TEST_F(TremixDiagQrp, FirmwareInterfaceSendsTheNullCommandWhenTheInterfaceIsOn) {
    struct Case {
        const char* what;
        nlohmann::json faults;
        KOR_STATUS expected;
    } const cases[] = {
        {"answered", {{"mng_mode", 3}}, KOR_SUCCESS},
        {"never answered", {{"mng_mode", 3}, {"hi_never_done", 1}}, kHostInterfaceFailed},
        {"no firmware: nothing to test", {{"mng_mode", 3}, {"hi_no_firmware", 1}}, KOR_SUCCESS},
        {"no manageability mode: nothing to test", nlohmann::json::object(), KOR_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BRUN_ADAPTER_NODE* node = OpenNode(kQrpGqai, c.faults, false);
        ASSERT_NE(node->Diagnostics.BrunFuncTestFirmwareInterface, nullptr);
        EXPECT_EQ(BrunTestFirmwareInterface(node), c.expected);
        node_.reset();
        Finish();
    }
}

// The QRP test and the status that reports it, by the firmware's faults.
TEST_F(TremixDiagQrp, QrpTestAndStatusFollowTheFirmware) {
    constexpr KOR_STATUS kBist = BRUN_TREMIX_STATUS_QRP_BIST_FAILED;
    struct Case {
        const char* what;
        nlohmann::json faults;
        KOR_STATUS test;
        uint32_t passed, code;
        KOR_STATUS status;  // of the QRP status query
    } const cases[] = {
        {"sound", {{"mng_mode", 3}}, KOR_SUCCESS, BRUN_QRP_PASSED, BRUN_TREMIX_QRP_BIST_PASS, KOR_SUCCESS},
        {"wrong self-test value",
         {{"mng_mode", 3}, {"qrp_bist_result", 0x118}},
         kBist,
         BRUN_QRP_FAILED,
         0x118,
         KOR_SUCCESS},
        {"silent self test", {{"mng_mode", 3}, {"qrp_bist_silent", 1}}, kBist, BRUN_QRP_FAILED, 0, KOR_SUCCESS},
        {"no QRP on the part",
         {{"mng_mode", 3}, {"qrp_absent", 1}},
         BRUN_TREMIX_STATUS_QRP_NOT_ON_ADAPTER,
         BRUN_QRP_FAILED,
         BRUN_QRP_ADAPTER_NOT_QRP,
         KOR_SUCCESS},
        {"firmware in another mode",
         {{"mng_mode", 2}, {"qrp_bist_result", 0x118}},
         kBist,
         BRUN_QRP_FAILED,
         BRUN_QRP_DISABLED,
         KOR_SUCCESS},
        {"firmware reset loop",
         {{"mng_mode", 3}, {"qrp_bist_result", 0x118}, {"qrp_reset_loop", 1}},
         kBist,
         BRUN_QRP_FAILED,
         BRUN_QRP_FW_RESET_LOOP,
         KOR_SUCCESS},
        {"firmware clock stopped",
         {{"mng_mode", 3}, {"qrp_bist_result", 0x118}, {"qrp_clock_stopped", 1}},
         kBist,
         BRUN_QRP_FAILED,
         BRUN_QRP_FW_CLOCK_ERROR,
         KOR_SUCCESS},
        // Every self test of the status fails on the interface: its failure comes back.
        {"commands never answered",
         {{"mng_mode", 3}, {"hi_never_done", 1}},
         BRUN_TREMIX_STATUS_QRP_SELF_DIAGNOSTIC_FAILED,
         BRUN_QRP_FAILED,
         0,
         kHostInterfaceFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BRUN_ADAPTER_NODE* node = OpenNode(kQrpGqk, c.faults, true);
        ASSERT_NE(node->Diagnostics.BrunFuncTestQrp, nullptr);
        EXPECT_EQ(BrunTestQrp(node), c.test);
        uint32_t passed = 0xFF;
        uint32_t code = 0xFF;
        uint32_t state = 0xFF;
        auto slot = reinterpret_cast<KOR_STATUS (*)(BRUN_ADAPTER_NODE*, uint32_t*, uint32_t*, uint32_t*)>(
            node->Diagnostics.BrunFuncGetQrpStatus);
        EXPECT_EQ(slot(node, &passed, &code, &state), c.status);
        EXPECT_EQ(passed, c.passed);
        EXPECT_EQ(code, c.code);
        node_.reset();
        Finish();
    }
}

// Where the management test is not offered the QRP test is Not Implemented, and the status says
// why: not a QRP part, or the QRP part whose NVM does not offer it.
TEST_F(TremixDiagQrp, StatusWithoutTheManagementTestNamesTheReason) {
    struct Case {
        uint16_t deviceId;
        uint32_t code;
    } const cases[] = {{kQrpGqai, BRUN_QRP_ADAPTER_NOT_QRP}, {kQrpGqk, BRUN_QRP_DISABLED}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.deviceId);
        BRUN_ADAPTER_NODE* node = OpenNode(c.deviceId, nlohmann::json::object(), false);
        EXPECT_EQ(_BrunTremixTestQrp(node), KOR_NOT_IMPLEMENTED);
        uint32_t passed = 0xFF;
        uint32_t code = 0xFF;
        uint32_t state = 0xFF;
        EXPECT_EQ(_BrunTremixGetQrpStatus(node, &passed, &code, &state), KOR_NOT_IMPLEMENTED);
        EXPECT_EQ(passed, BRUN_QRP_NOT_OFFERED);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(state, 0u);
        node_.reset();
        Finish();
    }
}

}  // namespace
