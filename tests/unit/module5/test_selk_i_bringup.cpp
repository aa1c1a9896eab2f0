// Bring-up of a 40-gigabit function on both transports: by initialisation flags and device
// id, the register path (mapped BAR, configuration-space window, switched off), the admin
// queue's tolerated failures, the firmware identity and the operation slots that follow.
#include <gtest/gtest.h>

#include "kor_private_ops.h"
#include "private/selk_i_internal.h"
#include "test_selk_i_fixture.h"

namespace {

using namespace selktest;

struct BringUpCase {
    const char* name;
    bool toolDriver;
    uint16_t deviceId;
    uint32_t flags;
    std::map<std::string, int64_t> faults;
    KOR_STATUS expected;
    uint32_t storedFlags;  // the adapter's flags after a successful bring-up
};

void PrintTo(const BringUpCase& c, std::ostream* out) { *out << c.name; }

class SelkBringUp : public SelkHost, public ::testing::WithParamInterface<BringUpCase> {};

TEST_P(SelkBringUp, EndsWithTheStatusAndFlagsOfItsCase) {
    const BringUpCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start(c.toolDriver, {SelkFunction(kBus, 0, c.deviceId, c.faults)}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    const int64_t before = OutstandingAllocations();
    const KOR_STATUS status = Open(c.flags, &handle);
    EXPECT_EQ(status, c.expected) << std::hex << status;
    if (status != KOR_SUCCESS) {
        EXPECT_EQ(handle, nullptr);
        EXPECT_EQ(_KorGetOpenAdapterCount(), 0u);
        EXPECT_EQ(OutstandingAllocations(), before) << "a failed bring-up gives back what it took";
        return;
    }
    EXPECT_EQ(Adapter(handle)->InitFlags, c.storedFlags) << std::hex << Adapter(handle)->InitFlags;
    EXPECT_EQ(KorGetMacType(handle) >> 16, KOR_SELK_MODULE_ID);
    ASSERT_NE(Context(handle), nullptr);
    // Nobody holds the tools queue between operations.
    EXPECT_EQ(Context(handle)->ToolsQRefCount, 0);
    EXPECT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
    EXPECT_EQ(OutstandingAllocations(), before);
}

const BringUpCase kBringUps[] = {
    {"BaseDriverIdentityOnly", false, 0x1572, 0, {}, KOR_SUCCESS, 0},
    {"BaseDriverNvm", false, 0x1572, kNvmFlags, {}, KOR_SUCCESS, kNvmFlags},
    {"BaseDriverEepromAsksForFlashToo", false, 0x1572, KOR_INIT_FLAG_EEPROM, {}, KOR_SUCCESS, kNvmFlags},
    {"ToolDriverNvm", true, 0x1572, kNvmFlags, {}, KOR_SUCCESS, kNvmFlags},
    {"ToolDriverIdentityOnly", true, 0x1572, 0, {}, KOR_SUCCESS, 0},
    {"ToolDriverNvmOnThePfQueue",
     true,
     0x1572,
     kNvmFlags | KOR_INIT_FLAG_NVM_ON_ADMIN_QUEUE,
     {},
     KOR_SUCCESS,
     kNvmFlags | KOR_INIT_FLAG_NVM_ON_ADMIN_QUEUE},
    // Flag 0x4 is refused before anything is allocated.
    {"Flag4Refused", true, 0x1572, kNvmFlags | 0x4, {}, KOR_INVALID_PARAMETER, 0},
    // 0x37CD keeps only the low byte of the flags; its shared-code MAC type is a virtual
    // function's, which the shared code's set-up refuses.
    {"Device37CDIsRefusedBySharedCode", true, 0x37CD, kNvmFlags, {}, KOR_ADAPTER_INITIALIZATION_FAILED, 0},
    {"Device37CDFlag4AboveTheLowByteIgnored", true, 0x37CD, 0x40000004, {}, KOR_INVALID_PARAMETER, 0},
    // The configuration-space window: asked for, or taken when BAR 0 cannot be mapped.
    {"ToolDriverWindowAskedFor",
     true,
     0x1572,
     kNvmFlags | KOR_INIT_FLAG_CONFIG_ACCESS,
     {},
     KOR_SUCCESS,
     kNvmFlags | KOR_INIT_FLAG_CONFIG_ACCESS},
    {"ToolDriverDeadWindowFails",
     true,
     0x1572,
     kNvmFlags | KOR_INIT_FLAG_CONFIG_ACCESS,
     {{"csr_window_dead", 1}},
     KOR_ADAPTER_INITIALIZATION_FAILED,
     0},
    {"BaseDriverDeadWindowGoesOn",
     false,
     0x1572,
     KOR_INIT_FLAG_CONFIG_ACCESS,
     {{"csr_window_dead", 1}},
     KOR_SUCCESS,
     KOR_INIT_FLAG_CONFIG_ACCESS},
    // Another agent's tools queue at the start is tolerated: the adapter opens without it.
    {"ToolDriverToolsQueueInUse", true, 0x1572, kNvmFlags, {{"tools_owner", 1}}, KOR_SUCCESS, kNvmFlags},
    // A firmware whose API major is 2 is refused unless the flags are exactly 0x20.
    {"ToolDriverApiMajor2Refused",
     true,
     0x1572,
     KOR_INIT_FLAG_NVM_ON_ADMIN_QUEUE | KOR_INIT_FLAG_FLASH,
     {{"api_version", 0x20000}},
     KOR_AQ_API_NOT_SUPPORTED,
     0},
    // A capability list longer than the first buffer is asked for again with the size named.
    {"ToolDriverCapabilitiesNeedALargerBuffer",
     true,
     0x1572,
     kNvmFlags,
     {{"caps_need_more", 100}},
     KOR_SUCCESS,
     kNvmFlags},
    {"BaseDriverCapabilitiesNeedALargerBuffer",
     false,
     0x1572,
     kNvmFlags,
     {{"caps_need_more", 100}},
     KOR_SUCCESS,
     kNvmFlags},
    // Recovery mode refuses the transmit/receive group.
    {"ToolDriverRecoveryWithTxRx", true, 0x1572, kAllGroups, {{"fw_recovery", 11}}, KOR_ADAPTER_IN_RECOVERY, 0},
    {"ToolDriverRecoveryWithoutTxRx", true, 0x1572, kNvmFlags, {{"fw_recovery", 11}}, KOR_SUCCESS, kNvmFlags},
    // No queues for this PF: the transmit/receive flag is dropped and bring-up succeeds.
    {"ToolDriverNoQueuesDropsTxRx",
     true,
     0x1572,
     kAllGroups,
     {{"qalloc_invalid", 1}},
     KOR_SUCCESS,
     kNvmFlags | KOR_INIT_FLAG_NVM_ON_ADMIN_QUEUE},
};

INSTANTIATE_TEST_SUITE_P(Cases, SelkBringUp, ::testing::ValuesIn(kBringUps),
                         [](const ::testing::TestParamInfo<BringUpCase>& info) {
                             return std::string(info.param.name);
                         });

class SelkBringUpFacts : public SelkHost {};

TEST_F(SelkBringUpFacts, BothTransportsReadTheSameFirmwareAndMacAddress) {
    for (bool toolDriver : {false, true}) {
        SCOPED_TRACE(toolDriver ? "tool driver" : "base driver");
        ASSERT_NO_FATAL_FAILURE(Start(toolDriver, {SelkFunction()}));
        KOR_ADAPTER_HANDLE handle = nullptr;
        ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
        KOR_SELK_ADAPTER_INTERFACE* context = Context(handle);
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(context->Hw.aq.api_major, 1);
        EXPECT_EQ(context->Hw.aq.api_minor, 15);
        EXPECT_TRUE(context->Hw.use_tools_queue);
        uint8_t mac[6] = {};
        EXPECT_EQ(KorReadAdapterMacAddress(handle, mac), KOR_SUCCESS);
        EXPECT_EQ(mac[0], 0x00);
        EXPECT_EQ(mac[2], 0x6C);
        EXPECT_EQ(mac[4], 0x5E);
        char text[KOR_SELK_FW_VERSION_TEXT_SIZE] = {};
        EXPECT_EQ(KorGetFirmwareVersion(handle, text), KOR_SUCCESS);
        EXPECT_EQ(std::string(text).rfind("FW:", 0), 0u) << text;
        EXPECT_NE(std::string(text).find(" API:1.15 "), std::string::npos) << text;
        EXPECT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
        open_.clear();
        if (toolDriverConnected_) {
            _KorOsSpecExitZtDriver();
            toolDriverConnected_ = false;
        }
        BrunRegisterFamilySlotFiller(KOR_SELK_MODULE_ID, nullptr);
        _KorRegisterModule(KOR_SELK_MODULE_ID, nullptr);
        StopOs();
    }
}

// The family's private value slot is filled whatever the open's flags: it answers 52.
TEST_F(SelkBringUpFacts, ThePrivateValueSlotAnswers52) {
    ASSERT_NO_FATAL_FAILURE(StartHost({SelkFunction()}));
    for (uint32_t flags : {0u, kNvmFlags}) {
        KOR_ADAPTER_HANDLE handle = nullptr;
        ASSERT_EQ(Open(flags, &handle), KOR_SUCCESS);
        uint32_t value = 0;
        EXPECT_EQ(_KorGetPrivateValue(handle, &value), KOR_SUCCESS) << flags;
        EXPECT_EQ(value, 52u) << flags;
        EXPECT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
        open_.clear();
    }
}

TEST_F(SelkBringUpFacts, RegistersSwitchedOffReadZeroAndRangeCheck) {
    ASSERT_NO_FATAL_FAILURE(StartHost({SelkFunction()}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(KOR_INIT_FLAG_FORCE_BASE_DRIVER, &handle), KOR_SUCCESS);
    uint32_t value = 0xFFFF;
    EXPECT_EQ(KorReadMacRegister32(handle, SELK_GLNVM_ULD, &value), KOR_SUCCESS);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(KorReadMacRegister32(handle, KOR_SELK_REGISTER_WINDOW_SIZE, &value), KOR_INVALID_MAC_REGISTER);
    EXPECT_EQ(KorWriteMacRegister32(handle, KOR_SELK_REGISTER_WINDOW_SIZE, 0), KOR_INVALID_MAC_REGISTER);
    // The shadow RAM size comes from the firmware's register reads in this mode.
    EXPECT_NE(Context(handle)->Hw.nvm.sr_size, 0u);
}

TEST_F(SelkBringUpFacts, FirmwareModeFollowsTheModeRegister) {
    const std::pair<int64_t, uint32_t> modes[] = {{0, 0}, {11, 1}, {48, 1}, {12, 2}, {49, 2}, {50, 3}, {51, 4}, {7, 0}};
    ASSERT_NO_FATAL_FAILURE(StartToolDriverHost({SelkFunction()}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(0, &handle), KOR_SUCCESS);
    for (const auto& [code, mode] : modes) {
        SetFault("fw_recovery", code);
        uint32_t read = 99;
        EXPECT_EQ(KorGetFirmwareRecoveryMode(handle, &read), KOR_SUCCESS);
        EXPECT_EQ(read, mode) << code;
    }
}

}  // namespace
