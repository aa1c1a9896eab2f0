// Bring-up of 10-gigabit functions: the firmware checks of Tqk and Vqh through the tools
// command interface (API version, a foreign owner of the mailbox, recovery mode, a blank
// flash), the register path when BAR 0 does not answer, and that a failed bring-up leaves
// nothing attached.
#include <gtest/gtest.h>

#include "debug_log_capture.h"
#include "kor_generic_services.h"
#include "test_parvox_i_fixture.h"

namespace {

using namespace parvoxitest;

class ParvoxBringUp : public ParvoxHost {};

struct FirmwareCase {
    const char* name;
    uint16_t deviceId;
    uint8_t function;
    nlohmann::json faults;
    uint32_t flags;
    KOR_STATUS expected;
    bool toolDriver = false;  // transmit and receive need the tool driver
};

TEST_F(ParvoxBringUp, FirmwareChecksOfTheAdminCommandGenerations) {
    const FirmwareCase cases[] = {
        {"default API", kTqk, 0, nlohmann::json::object(), kNvmFlags, KOR_SUCCESS},
        {"API 2.0 refused", kTqk, 0, {{"fw_api", 0x020000}}, kNvmFlags, KOR_AQ_API_NOT_SUPPORTED},
        {"API 2.0 with the ignore flag", kTqk, 0, {{"fw_api", 0x020000}}, kNvmFlags | 0x20, KOR_SUCCESS},
        {"API 1.10 warns only", kTqk, 0, {{"fw_api", 0x010A00}}, kNvmFlags, KOR_SUCCESS},
        {"API 1.4 warns only", kVqh, 0, {{"fw_api", 0x010400}}, kNvmFlags, KOR_SUCCESS},
        {"live foreign owner", kTqk, 0, {{"tools_owner", 30}}, kNvmFlags, KOR_ADAPTER_INITIALIZATION_FAILED},
        {"foreign owner with stamp 0", kTqk, 0, {{"tools_owner", 0}}, kNvmFlags, KOR_ADAPTER_INITIALIZATION_FAILED},
        {"stale foreign owner", kTqk, 0, {{"tools_owner", 206}}, kNvmFlags, KOR_SUCCESS},
        {"recovery on function 1", kTqk, 1, {{"fw_recovery", 0x30}}, kNvmFlags, KOR_RECOVERY_PF_NOT_ZERO},
        {"recovery with transmit",
         kTqk,
         0,
         {{"fw_recovery", 0x30}},
         kNvmFlags | KOR_INIT_FLAG_TX_RX,
         KOR_ADAPTER_IN_RECOVERY,
         true},
        {"tool driver", kTqk, 0, nlohmann::json::object(), kNvmFlags, KOR_SUCCESS, true},
        {"Vqh recovery is no refusal", kVqh, 1, {{"fw_recovery", 0x30}}, kNvmFlags, KOR_SUCCESS},
        {"blank flash", kTqk, 0, {{"blank_flash", 1}, {"fw_api", 0x020000}}, kNvmFlags, KOR_SUCCESS},
    };
    for (const FirmwareCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<nlohmann::json> functions = {ParvoxFunction(c.deviceId, 0x41, 0)};
        if (c.function != 0) {
            functions.push_back(ParvoxFunction(c.deviceId, 0x41, c.function, c.faults));
        } else {
            functions[0]["faults"] = c.faults;
        }
        ASSERT_NO_FATAL_FAILURE(Start(functions, c.toolDriver));
        const int64_t before = OutstandingAllocations();
        KOR_ADAPTER_HANDLE handle = nullptr;
        const KOR_STATUS status = Open(c.flags, &handle, Location(0x41, c.function));
        EXPECT_EQ(status, c.expected) << std::hex << status;
        const std::string at = LocationText(0x41, c.function);
        if (status == KOR_SUCCESS) {
            KOR_PARVOX_ADAPTER_INTERFACE* context = Context(handle);
            ASSERT_NE(context, nullptr);
            EXPECT_EQ(context->Hw.aci.use_tools, 1) << "EEPROM and flash without the admin path";
            EXPECT_EQ(context->ToolsAciRefCount, 0) << "every hold given back";
            const bool blank = c.faults.contains("blank_flash");
            // Otherwise the mode is the flash access bit (bit 1 of 0xB6138) read at bring-up.
            EXPECT_EQ(_KorTqkGetFlashAccessMode(handle),
                      blank ? KOR_PARVOX_FLASH_MODE_BLANK : (DeviceRegister(0xB6138, at) >> 1) & 1);
            // A blank flash comes up without asking the firmware for its API version.
            EXPECT_EQ(context->Hw.fw.api_major,
                      blank ? 0 : (c.faults.contains("fw_api") ? c.faults["fw_api"].get<int>() >> 16 : 1));
            if (!blank) {
                EXPECT_EQ(DeviceRegister(0x82000, at) >> 16, 0xFFFFu) << "the mailbox is left free";
                // The flash layout was read, so that the bank reads have their banks.
                EXPECT_NE(context->Hw.flash_info.nvm.active_bank, 0u);
                EXPECT_NE(context->Hw.flash_info.nvm.size, 0u);
            }
            ASSERT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
            open_.clear();
        } else {
            EXPECT_EQ(handle, nullptr);
        }
        EXPECT_EQ(OutstandingAllocations(), before) << "nothing is left of the bring-up";
        Finish();
    }
}

TEST_F(ParvoxBringUp, StaleOwnerIsTakenOverAndTheStampIsOurs) {
    ASSERT_NO_FATAL_FAILURE(Start({ParvoxFunction(kTqk, 0x41, 0, {{"tools_owner", 206}})}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
    // The last hold wrote its stamp and freed the owner word; the stamp is this host's time.
    const uint32_t stamp = DeviceRegister(0x8200C);
    EXPECT_EQ(stamp, Context(handle)->ToolsAciLastStamp);
    EXPECT_LE((uint32_t)KorGetCalendarSeconds() - stamp, 1u);
}

TEST_F(ParvoxBringUp, RegisterPathFallsBackToTheConfigurationWindow) {
    // The window's writes reach configuration space through the tool driver.
    for (uint16_t id : {kTqe, kTqk}) {
        SCOPED_TRACE(id);
        ASSERT_NO_FATAL_FAILURE(Start({ParvoxFunction(id, 0x41, 0, {{"bar_unmappable", 1}})}, true));
        KOR_ADAPTER_HANDLE handle = nullptr;
        ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
        KorAdapter* adapter = Adapter(handle);
        EXPECT_EQ(adapter->Operations.ReadMacRegister32, &_KorReadMacRegisterViaPciConfig);
        EXPECT_NE(adapter->InitFlags & KOR_INIT_FLAG_CONFIG_ACCESS, 0u);
        EXPECT_EQ(adapter->CsrWindow.AddressDword, id == kTqk ? 0x3Eu : 0x26u);
        EXPECT_EQ(adapter->CsrWindow.DataDword, id == kTqk ? 0x3Fu : 0x27u);
        uint32_t status = 0;
        ASSERT_EQ(KorReadMacRegister32(handle, 0x8, &status), KOR_SUCCESS);
        EXPECT_NE(status, 0xFFFFFFFFu) << "the window answers where BAR 0 reads all ones";
        ASSERT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
        open_.clear();
        Finish();
    }
}

// Without the tool driver the host takes no configuration writes, so the window cannot carry
// the registers: a function whose BAR 0 reads all ones and whose registers the base driver does
// not carry is refused (no port I/O here either), on every generation, instead of running on a
// window whose writes all fail.
TEST_F(ParvoxBringUp, WithoutConfigurationWritesTheWindowIsNotTaken) {
    for (uint16_t id : {kTqe, kTqk}) {
        SCOPED_TRACE(id);
        ASSERT_NO_FATAL_FAILURE(Start({ParvoxFunction(id, 0x41, 0, {{"bar_unmappable", 1}})}, false));
        KOR_ADAPTER_HANDLE handle = nullptr;
        EXPECT_EQ(Open(0, &handle), KOR_ADAPTER_INITIALIZATION_FAILED) << "a plain open";
        EXPECT_EQ(Open(KOR_INIT_FLAG_EEPROM | KOR_INIT_FLAG_FLASH, &handle), KOR_ADAPTER_INITIALIZATION_FAILED);
        open_.clear();
        Finish();
    }
}

// The same refusal seen from inside: the window check itself finds the configuration writes
// refused, so bring-up stops at the register path and never runs the shared code over a window
// whose every register access fails (the failing status alone would not tell the two apart).
TEST_F(ParvoxBringUp, WithoutConfigurationWritesNoRegisterAccessGoesThroughTheWindow) {
    for (uint16_t id : {kTqe, kTqk}) {
        SCOPED_TRACE(id);
        ASSERT_NO_FATAL_FAILURE(Start({ParvoxFunction(id, 0x41, 0, {{"bar_unmappable", 1}})}, false));
        KOR_ADAPTER_HANDLE handle = nullptr;
        const std::string trace = lumora_test::CaptureDebugLog(
            [&] { EXPECT_EQ(Open(kNvmFlags, &handle), KOR_ADAPTER_INITIALIZATION_FAILED); });
        EXPECT_NE(trace.find("Checking if the access to CSR via PCI I/O Configuration Space is allowed"),
                  std::string::npos)
            << "the window was asked about";
        EXPECT_EQ(trace.find("Setting address for the CSR register"), std::string::npos)
            << "a register access went through the refused window";
        EXPECT_EQ(trace.find("Entering parvox_init_shared_code"), std::string::npos)
            << "bring-up went on over the window";
        open_.clear();
        Finish();
    }
}

TEST_F(ParvoxBringUp, ForcedRegisterAccessLeavesTheWindowForTheMappedBar) {
    for (uint16_t id : {kTqe, kTqk}) {
        SCOPED_TRACE(id);
        ASSERT_NO_FATAL_FAILURE(Start({ParvoxFunction(id)}, true));
        KOR_ADAPTER_HANDLE handle = nullptr;
        ASSERT_EQ(Open(kNvmFlags | KOR_INIT_FLAG_CONFIG_ACCESS, &handle), KOR_SUCCESS);
        KorAdapter* adapter = Adapter(handle);
        ASSERT_EQ(adapter->Operations.ReadMacRegister32, &_KorReadMacRegisterViaPciConfig)
            << "the window was asked for";
        const uint32_t flashSize = adapter->FlashInfo.PartSize;
        EXPECT_EQ(_KorForceAccessToFlashByRegisters(handle, true), KOR_SUCCESS);
        EXPECT_EQ(adapter->Operations.ReadMacRegister32, &_KorParvoxReadRegister32);
        EXPECT_EQ(adapter->FlashInfo.PartSize, flashSize) << "the flash was found again";
        EXPECT_NE(adapter->Operations.SetupAdapterOperations, nullptr);
        uint32_t status = 0;
        ASSERT_EQ(KorReadMacRegister32(handle, 0x8, &status), KOR_SUCCESS);
        EXPECT_EQ(status, DeviceRegister(0x8));
        ASSERT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
        open_.clear();
        Finish();
    }
}

TEST_F(ParvoxBringUp, BothRegisterMethodsAtOnceAreRefused) {
    ASSERT_NO_FATAL_FAILURE(Start({ParvoxFunction(kTqe)}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    EXPECT_EQ(Open(KOR_INIT_FLAG_CONFIG_ACCESS | KOR_INIT_FLAG_IO_ACCESS, &handle), KOR_INVALID_PARAMETER);
}

TEST_F(ParvoxBringUp, EepromOrFlashAloneIsWidenedAfterTqb) {
    ASSERT_NO_FATAL_FAILURE(Start({ParvoxFunction(kTqe, 0x41), ParvoxFunction(kTqb, 0x42)}));
    KOR_ADAPTER_HANDLE tqe = nullptr;
    ASSERT_EQ(Open(KOR_INIT_FLAG_EEPROM, &tqe, Location(0x41)), KOR_SUCCESS);
    EXPECT_EQ(Adapter(tqe)->InitFlags, KOR_INIT_FLAG_EEPROM | KOR_INIT_FLAG_FLASH);
    KOR_ADAPTER_HANDLE tqb = nullptr;
    ASSERT_EQ(Open(KOR_INIT_FLAG_EEPROM, &tqb, Location(0x42)), KOR_SUCCESS);
    EXPECT_EQ(Adapter(tqb)->InitFlags, KOR_INIT_FLAG_EEPROM);
}

}  // namespace
