// The admin-command shared code against the simulated Tqk and Vqh firmware: bring-up's
// commands and the flash layout as the simulated adapter answers them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kor_adapter.h"
#include "shared/parvox_aci_caps.h"
#include "shared/parvox_aci_nvm.h"
#include "shared/parvox_aci_phy.h"
#include "shared/parvox_aci_services.h"
#include "shared/parvox_api.h"
#include "shared/parvox_generations.h"
#include "test_parvox_fixture.h"

namespace parvoxtest {
namespace {

// Runs the shared bring-up code against a simulated function instead of scripted answers. Bring
// starts the device, publishes its function in gFunction, replaces both register operations and
// only then calls parvox_init_shared_code, so that register traffic from initialisation on goes
// through the replacements. The operations are plain functions that ignore their adapter handle,
// which is why they share this global. Faults reach the simulator as a JSON object at start, or
// later through SetKnob.
hostsim::Function* gFunction = nullptr;

// The test adapter's register slots reach the whole register space of the simulated function
// (the ACI windows lie beyond the fixture's mapped window).
KOR_STATUS _SimRead(KOR_ADAPTER_HANDLE, uint32_t offset, uint32_t* value) {
    *value = 0xFFFFFFFF;
    // The result of the read is ignored and success is reported, so a register the function does
    // not fill in reads as all ones.
    gFunction->readRegister(offset, value);
    return KOR_SUCCESS;
}
KOR_STATUS _SimWrite(KOR_ADAPTER_HANDLE, uint32_t offset, uint32_t value) {
    return gFunction->writeRegister(offset, value) ? KOR_SUCCESS : 1;
}

class AciOnSim : public ParvoxTest {
protected:
    // The ASSERT macros here return from Bring only, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to stop the test as well.
    void Bring(uint16_t device, uint32_t macType, nlohmann::json faults = nlohmann::json::object()) {
        FunctionSpec spec;
        spec.deviceId = device;
        spec.macType = macType;
        spec.extra["faults"] = faults;
        ASSERT_NO_FATAL_FAILURE(Start(spec));
        gFunction = &function();
        KorAdapter* adapter = _KorGetAdapterFromHandle(handle_);
        adapter->Operations.ReadMacRegister32 = _SimRead;
        adapter->Operations.WriteMacRegister32 = _SimWrite;
        ASSERT_EQ(parvox_init_shared_code(&hw), PARVOX_SUCCESS);
    }
    void TearDown() override {
        // The pointer is cleared last, so that any register access made while the base fixture
        // shuts down still finds the function.
        ParvoxTest::TearDown();
        gFunction = nullptr;
    }
};

TEST_F(AciOnSim, BringUpCommandsOnATqk) {
    ASSERT_NO_FATAL_FAILURE(Bring(0x57B0, 12));
    ASSERT_EQ(parvox_aci_get_fw_ver(&hw), PARVOX_SUCCESS);
    EXPECT_EQ(hw.fw.api_major, 1);
    EXPECT_EQ(hw.fw.api_minor, 7);
    ASSERT_EQ(parvox_discover_caps(&hw), PARVOX_SUCCESS);
    EXPECT_NE(hw.dev_caps.common_cap.valid_functions, 0u);
    EXPECT_NE(hw.dev_caps.num_funcs, 0u);
    parvox_fwlog_set_support_ena(&hw);
    EXPECT_TRUE(parvox_fwlog_supported(&hw));

    ASSERT_EQ(parvox_init_nvm(&hw), PARVOX_SUCCESS);
    EXPECT_EQ(hw.flash_info.flash_size, 16u << 20);
    EXPECT_EQ(hw.flash_info.sr_words, 32768u);
    EXPECT_EQ(hw.flash_info.nvm.offset, 0x100000u);
    EXPECT_EQ(hw.flash_info.nvm.active_bank, 1u);
    EXPECT_EQ(hw.flash_info.netlist.offset, 0x700000u);
    EXPECT_NE(hw.nvm_info.eetrack, 0u);
    EXPECT_NE(hw.netlist_info.major | hw.netlist_info.minor | hw.netlist_info.type, 0u);

    uint16_t checksum = 0;
    EXPECT_EQ(parvox_validate_eeprom_checksum(&hw, &checksum), PARVOX_SUCCESS);
    // The result is an int that carries either a checksum or a negative status, so the sign is
    // checked before the value is compared.
    const int calculated = parvox_calc_eeprom_checksum_Tqk(&hw);
    ASSERT_GE(calculated, 0);
    EXPECT_EQ(calculated, checksum);

    uint8_t pba[32] = {};
    EXPECT_EQ(parvox_read_pba_string(&hw, pba, sizeof(pba)), PARVOX_SUCCESS);
    EXPECT_GT(strlen(reinterpret_cast<char*>(pba)), 0u);
}

TEST_F(AciOnSim, FlashSizeAt8MiB) {
    ASSERT_NO_FATAL_FAILURE(Bring(0x57B0, 12, {{"flash_mib", 8}}));
    ASSERT_EQ(parvox_init_nvm(&hw), PARVOX_SUCCESS);
    EXPECT_EQ(hw.flash_info.flash_size, 8u << 20);
}

TEST_F(AciOnSim, NvmResourceHeldByAnotherAgentIsWaitedFor) {
    ASSERT_NO_FATAL_FAILURE(Bring(0x57B0, 12, {{"nvm_lock_held", 200}}));
    const uint64_t start = NowUs();
    ASSERT_EQ(parvox_acquire_nvm(&hw, PARVOX_RES_READ), PARVOX_SUCCESS);
    // Only a lower bound of 150 ms is checked; a call that did not wait for the other holder would
    // return well below it.
    EXPECT_GE(NowUs() - start, 150000u);
    parvox_release_nvm(&hw);
}

TEST_F(AciOnSim, FailingCapabilityListsAndBlankFlash) {
    ASSERT_NO_FATAL_FAILURE(Bring(0x57B0, 12, {{"caps_fail", 1}, {"blank_flash", 1}}));
    EXPECT_EQ(parvox_discover_caps(&hw), PARVOX_ERR_ACI_ERROR);
    // The call returns the general ACI error, and the firmware's own code, 5, is kept in
    // last_status.
    EXPECT_EQ(hw.aci.last_status, 5u);
    EXPECT_EQ(parvox_init_nvm(&hw), PARVOX_ERR_NVM_BLANK_MODE);
    EXPECT_EQ(hw.flash_info.blank_nvm_mode, 1);
}

// The simulated interface found busy (another agent's command) is waited for by the send
// entry; a firmware that takes a command and never answers ends it with the time-out.
TEST_F(AciOnSim, BusyInterfaceAndNoAnswer) {
    ASSERT_NO_FATAL_FAILURE(Bring(0x57B0, 12, {{"aci_busy", 3}}));
    const uint64_t start = VirtualUs();
    ASSERT_EQ(parvox_aci_get_fw_ver(&hw), PARVOX_SUCCESS);
    // The integer division tolerates extra polling time: anything from 300000 to 399999 us counts
    // as 3.
    EXPECT_EQ((VirtualUs() - start) / 100000, 3u);  // three refusals, 100 ms each
    // Set only after a command has succeeded, so the time-out below belongs to the second command
    // alone.
    SetKnob("aci_no_answer", 1);
    EXPECT_EQ(parvox_aci_get_fw_ver(&hw), PARVOX_ERR_ACI_TIMEOUT);
}

TEST_F(AciOnSim, VqhComesUpOnTheSameTables) {
    ASSERT_NO_FATAL_FAILURE(Bring(0x126F, 14));
    EXPECT_EQ(hw.mac.type, PARVOX_MAC_VQH);
    // 0x0C80 is 0x0800, 0x0400 and 0x0080 together.
    EXPECT_EQ(hw.phy.eee_speeds_supported, 0x0C80u);
    ASSERT_EQ(parvox_init_nvm(&hw), PARVOX_SUCCESS);
    EXPECT_EQ(hw.flash_info.flash_size, 16u << 20);
}

}  // namespace
}  // namespace parvoxtest
