// The initialisers of the generations with the admin command interface and their own
// operations: the slot tables per device, the MAC reset, link capabilities, the receive-unit
// stop, the preserved-field array and the part-number string; and the Tqd SW/FW semaphore.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shared/parvox_aci_caps.h"
#include "shared/parvox_aci_nvm.h"
#include "shared/parvox_aci_phy.h"
#include "shared/parvox_api.h"
#include "shared/parvox_generations.h"
#include "shared/parvox_osdep.h"
#include "shared/parvox_registers.h"
#include "test_parvox_aci_nvm_firmware.h"

namespace parvoxtest {
namespace {

using AciGeneration = ParvoxAciNvmTest;

// Each case starts from a zeroed record that borrows just the adapter, so whatever is checked was
// put there by parvox_init_shared_code from the vendor and device ids. 0x57B0 and 0x57B1 share a
// MAC type but differ in EEE speeds, and 0x57AC differs from both in the special flag, so neither
// can be derived from the type alone.
TEST_F(AciGeneration, InitialiserTablesByDevice) {
    struct Case {
        uint16_t device;
        uint32_t macType;
        bool special;
        uint32_t eee;
    };
    const Case cases[] = {{0x57B0, PARVOX_MAC_TQK, false, 0x0C80},
                          {0x57AC, PARVOX_MAC_TQK, true, 0x0C80},
                          {0x57B1, PARVOX_MAC_TQK, false, 0x0400},
                          {0x126F, PARVOX_MAC_VQH, false, 0x0C80},
                          {0x1271, PARVOX_MAC_VQH, false, 0x0CAA}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.device);
        parvox_hw record = {};
        record.adapter = hw.adapter;
        record.vendor_id = KOR_MAKER_VENDOR_ID;
        record.device_id = c.device;
        ASSERT_EQ(parvox_init_shared_code(&record), PARVOX_SUCCESS);
        EXPECT_EQ(record.mac.type, c.macType);
        EXPECT_EQ(record.mac.special_device != 0, c.special);
        EXPECT_EQ(record.phy.eee_speeds_supported, c.eee);
        EXPECT_EQ(record.phy.eee_speeds_advertised, c.eee);
        const parvox_mac_operations& mac = record.mac.ops;
        EXPECT_EQ(mac.reset_hw, parvox_reset_hw_Tqk);
        EXPECT_EQ(mac.check_link, parvox_check_link_Tqk);
        EXPECT_EQ(mac.get_nvm_version, parvox_get_nvm_ver_active);
        EXPECT_EQ(mac.get_fw_version, parvox_aci_get_fw_ver);
        EXPECT_EQ(mac.acquire_swfw_sync, parvox_acquire_swfw_sync_Tqd);
        EXPECT_EQ(mac.blink_led_start, parvox_blink_led_start_Tqd);
        EXPECT_EQ(mac.get_san_mac_addr, nullptr);
        EXPECT_EQ(mac.get_thermal_sensor_data, nullptr);
        EXPECT_EQ(record.phy.ops.init, parvox_init_phy_ops_Tqk);
        EXPECT_EQ(record.eeprom.ops.read, parvox_read_ee_aci_Tqk);
        EXPECT_EQ(record.eeprom.ops.read_pba_string, parvox_read_pba_string_Tqk);
        // A high index, because an initialiser that filled just the first mailbox entry would pass
        // a check of entry 0.
        EXPECT_EQ(record.mbx.ops[63].init_params, parvox_init_mbx_params_pf);
        EXPECT_EQ(record.mac.rar_count, 128u);
        EXPECT_EQ(record.mac.max_link_up_time, 90u);
    }
    // A Vqh id outside both lists gets no EEE speeds.
    parvox_hw vqh = hw;
    // parvox_init_ops_Vqh is called directly here, without the step that derives the MAC type from
    // the device id, so the type has to be set by hand.
    vqh.device_id = 0x1270;
    vqh.mac.type = PARVOX_MAC_VQH;
    ASSERT_EQ(parvox_init_ops_Vqh(&vqh), PARVOX_SUCCESS);
    EXPECT_EQ(vqh.phy.eee_speeds_supported, 0u);
    EXPECT_EQ(vqh.phy.eee_speeds_advertised, 0u);

    // The Tqd and Tqe initialisers run for their own types too.
    for (uint16_t device : {0x1528, 0x1563}) {
        parvox_hw record = {};
        record.adapter = hw.adapter;
        record.vendor_id = KOR_MAKER_VENDOR_ID;
        record.device_id = device;
        EXPECT_EQ(parvox_init_shared_code(&record), PARVOX_SUCCESS) << std::hex << device;
        EXPECT_EQ(record.mac.ops.reset_hw, parvox_reset_hw_Tqd);
        // Tqe reaches its shadow RAM through the firmware, Tqd through the EEPROM registers.
        EXPECT_EQ(record.eeprom.ops.read, device == 0x1563 ? parvox_read_ee_hostif_Tqe : parvox_read_eerd_Tqd);
    }
}

// Walks each type number from 0 to the last, so a type added to the enumeration is checked as one
// without a mailbox until it joins the list below. The other types also get success, but their
// record must stay as it was.
TEST_F(AciGeneration, MailboxParametersByMacType) {
    for (uint32_t type = 0; type <= PARVOX_MAC_TYPE_LAST; type++) {
        parvox_hw record = {};
        record.mac.type = type;
        // A marker: the types with a mailbox must have their counters cleared to 0, and the others
        // must keep the 9.
        record.mbx.stats[2] = 9;
        EXPECT_EQ(parvox_init_mbx_params_pf(&record), PARVOX_SUCCESS);
        const bool pf = type == 2 || type == 4 || type == 6 || type == 7 || type == 8 || type == 12 || type == 14;
        EXPECT_EQ(record.mbx.size, pf ? 16 : 0) << type;
        EXPECT_EQ(record.mbx.timeout, pf ? 2000u : 0u);
        EXPECT_EQ(record.mbx.usec_delay, pf ? 500u : 0u);
        EXPECT_EQ(record.mbx.stats[2], pf ? 0u : 9u);
    }
}

TEST_F(AciGeneration, LinkCapabilitiesAndSpecialDevice) {
    hw.phy.speeds_supported = 0x0CA0;
    uint32_t speed = 0;
    bool autoneg = false;
    ASSERT_EQ(parvox_get_link_capabilities_Tqk(&hw, &speed, &autoneg), PARVOX_SUCCESS);
    EXPECT_EQ(speed, 0x0CA0u);
    EXPECT_TRUE(autoneg);
    hw.mac.special_device = 1;
    // The same call with speeds_supported still 0x0CA0: the special device overrides what the PHY
    // reports with 1 gigabit full duplex and no autonegotiation.
    ASSERT_EQ(parvox_get_link_capabilities_Tqk(&hw, &speed, &autoneg), PARVOX_SUCCESS);
    EXPECT_EQ(speed, PARVOX_LINK_SPEED_1GB_FULL);
    EXPECT_FALSE(autoneg);
    EXPECT_EQ(parvox_get_link_capabilities_Tqk(&hw, nullptr, &autoneg), PARVOX_ERR_PARAM);
    // The PHY operations send nothing for it.
    EXPECT_EQ(parvox_identify_phy_Tqk(&hw), PARVOX_SUCCESS);
    EXPECT_EQ(parvox_reset_phy_Tqk(&hw), PARVOX_SUCCESS);
    EXPECT_EQ(parvox_setup_link_Tqk(&hw, 0x80, false), PARVOX_SUCCESS);
    // The log was not cleared in this test, so this covers the capability calls as well: they
    // answer from the record and send no command.
    EXPECT_TRUE(fw.log.empty());
}

TEST_F(AciGeneration, ResetRunsTwiceWhenAskedAndClearsTheFlag) {
    ASSERT_EQ(parvox_init_ops_Tqk(&hw), PARVOX_SUCCESS);
    hw.phy.ops.init = nullptr;  // the PHY is not what this test looks at
    // Stopping the adapter is replaced by a plain success, so that the time measured below and the
    // registers checked come from the reset itself.
    hw.mac.ops.stop_adapter = [](parvox_hw*) { return PARVOX_SUCCESS; };
    hw.mac.flags |= PARVOX_MAC_FLAG_RESET_REQUESTED;
    fw.regs[parvox_map(&hw, PARVOX_MAP_FWSM)] = 0x1;
    fw.selfClearing[PARVOX_CTRL] = 0x04000000;  // the reset bit clears when the reset is done
    const uint64_t start = VirtualUs();
    EXPECT_EQ(parvox_reset_hw_Tqk(&hw), PARVOX_SUCCESS);
    // Whole division leaves room for short polling delays: two settle times give 200 ms and up to
    // 299 ms still counts as 2, while a single reset would give 1 and a third one 3.
    EXPECT_EQ((VirtualUs() - start) / 100000, 2u);  // two resets, 100 ms settle each
    EXPECT_EQ(hw.mac.flags & PARVOX_MAC_FLAG_RESET_REQUESTED, 0);
    EXPECT_EQ(fw.regs[PARVOX_RX_PB_SIZE], 0x60000u);
    EXPECT_EQ(hw.mac.rar_count, 128u);
    EXPECT_EQ(hw.mac.mng_fw_present, 1);
    EXPECT_EQ(fw.regs[parvox_map(&hw, PARVOX_MAP_SW_FW_SYNC)] & 0x1F, 0u);  // the sync bits given back

    // A reset bit that never clears: -15, and the rest of the reset still runs.
    hw.mac.rar_count = 5;
    fw.regs[PARVOX_CTRL] = 0x8;  // bit 3 stays set in this script
    // The request flag was cleared by the first call, so this is an ordinary reset. The receive
    // address count was spoilt to 5 beforehand; finding 128 again shows that the steps after the
    // failed wait were still carried out.
    EXPECT_EQ(parvox_reset_hw_Tqk(&hw), PARVOX_ERR_RESET_FAILED);
    EXPECT_EQ(hw.mac.rar_count, 128u);
}

// Receive already off (bit 0 clear) sends nothing and leaves the loopback alone. Receive on clears
// the loopback bit first, notes that it was set, and asks the firmware to stop. With error 5 the
// command is sent three times and then bit 0 is cleared in the register itself, 0x3 becoming 0x2.
// In the second row the register keeps 0x3, because the scripted firmware accepts the stop without
// touching it.
TEST_F(AciGeneration, DisableRxFallsBackToTheRegister) {
    struct Case {
        uint32_t rxControl;
        uint32_t loopback;
        uint16_t retval;
        uint32_t rxAfter;
        uint32_t loopbackAfter;
        bool wasOn;
        size_t commands;
    };
    const Case cases[] = {{0x0, 0x1, 0, 0x0, 0x1, false, 0},
                          {0x3, 0x1, 0, 0x3, 0x0, true, 1},
                          {0x3, 0x0, 5, 0x2, 0x0, false, 3}};  // the stop is a retried opcode
    // The order of the rows counts: the third starts with rx_loopback_was_on left set by the
    // second and expects it clear, so the call has to write the flag both ways.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rxControl);
        fw.log.clear();
        fw.regs[PARVOX_RX_CONTROL] = c.rxControl;
        fw.regs[PARVOX_VM_LOOPBACK_CONTROL] = c.loopback;
        // Copied into a local so that the handler holds the value itself; the handler stays
        // installed in the firmware after this iteration's variables are gone.
        const uint16_t retval = c.retval;
        fw.handlers[0x000C] = [retval](AciCommand& command) { command.reply.retval = retval; };
        parvox_disable_rx_Tqk(&hw);
        EXPECT_EQ(fw.regs[PARVOX_RX_CONTROL], c.rxAfter);
        EXPECT_EQ(fw.regs[PARVOX_VM_LOOPBACK_CONTROL], c.loopbackAfter);
        EXPECT_EQ(hw.mac.rx_loopback_was_on != 0, c.wasOn);
        EXPECT_EQ(fw.log.size(), c.commands);
    }
}

// ---- Preserved-field array and PBA ----------------------------------------------------------------
class AciPfa : public ParvoxAciNvmTest {
protected:
    // A PFA at word 0x200 with the given TLVs (type, length words, data) and a length word.
    void LayOut(const std::vector<std::vector<uint16_t>>& tlvs, int lengthOverride = -1) {
        // Word 0x40 points to the array. Its first word is the length, which counts itself, and
        // the TLVs follow from 0x201. With TLVs of 4 and 5 words `at` ends at 0x20A and the length
        // becomes 10. A negative override means the computed length is used.
        nvm.sr[0x40] = 0x200;
        uint32_t at = 0x201;
        for (const auto& tlv : tlvs) {
            for (uint16_t word : tlv) {
                nvm.sr[at++] = word;
            }
        }
        nvm.sr[0x200] = lengthOverride >= 0 ? (uint16_t)lengthOverride : (uint16_t)(at - 0x200);
    }
};

TEST_F(AciPfa, TlvLookup) {
    struct Case {
        const char* name;
        std::vector<std::vector<uint16_t>> tlvs;
        int length;
        int status;
        uint16_t offset;
    };
    // In the first row the leading TLV fills 0x201-0x204, so type 0x16 is found at 0x205. In the
    // wrapping row the next position would be 0x201 + 2 + 0xFFFE = 0x10201, which in 16 bits is
    // 0x201 again: a walk with 16-bit sums would never leave that TLV.
    const Case cases[] = {
        {"second TLV", {{0x01, 2, 0, 0}, {0x16, 3, 3, 0x4142, 0}}, -1, 0, 0x205},
        {"empty TLV", {{0x16, 0}}, -1, PARVOX_ERR_TLV_EMPTY, 0},
        {"absent", {{0x01, 1, 0}}, -1, PARVOX_ERR_TLV_NOT_FOUND, 0},
        {"length passing the array", {{0x01, 0x7000}, {0x16, 3, 3, 0, 0}}, -1, PARVOX_ERR_TLV_NOT_FOUND, 0},
        {"length that would wrap", {{0x01, 0xFFFE}, {0x16, 3, 3, 0, 0}}, -1, PARVOX_ERR_TLV_NOT_FOUND, 0},
        {"array past the shadow RAM", {{0x01, 1, 0}}, 0xFFFF, PARVOX_ERR_TLV_NOT_FOUND, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Wipes the words of the row before, which could otherwise be found behind a shorter
        // array.
        nvm.sr.assign(8192, 0);
        LayOut(c.tlvs, c.length);
        uint16_t offset = 0;
        uint16_t length = 0;
        EXPECT_EQ(parvox_get_pfa_module_tlv(&hw, &offset, &length, 0x16), c.status);
        EXPECT_EQ(offset, c.offset);
    }
}

TEST_F(AciPfa, PbaString) {
    struct Case {
        const char* name;
        std::vector<uint16_t> tlv;
        uint32_t size;
        int status;
        std::string text;
    };
    // The data of the TLV starts with a section size in words that counts itself, and each further
    // word holds two characters, high byte first: 0x4734 0x3132 reads "G412". The buffer needs one
    // more byte for the terminator, so four characters do not fit in 4 bytes, while a section of 1
    // has no characters and fits in 1.
    const Case cases[] = {
        {"two words", {0x16, 3, 3, 0x4734, 0x3132}, 32, 0, std::string("G412")},
        {"section of 1", {0x16, 1, 1}, 1, 0, std::string()},
        {"buffer of 2n bytes", {0x16, 3, 3, 0x4734, 0x3132}, 4, PARVOX_ERR_PARAM, std::string()},
        {"section larger than the TLV", {0x16, 2, 3, 0x4734, 0x3132}, 32, PARVOX_ERR_TLV_EMPTY, std::string()},
        {"section of 0", {0x16, 2, 0, 0x4734}, 32, PARVOX_ERR_TLV_EMPTY, std::string()},
        {"empty TLV", {0x16, 0}, 32, PARVOX_ERR_TLV_EMPTY, std::string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nvm.sr.assign(8192, 0);
        LayOut({c.tlv});
        // Four guard bytes follow the size that the call is told about, and the first of them is
        // checked for every row, refused ones included.
        std::vector<uint8_t> text(c.size + 4, 0xEE);
        EXPECT_EQ(parvox_read_pba_string_Tqk(&hw, text.data(), c.size), c.status);
        if (c.status == 0) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(text.data())), c.text);
        }
        EXPECT_EQ(text[c.size], 0xEE);  // nothing written past the buffer
    }
}

// ---- Tqd SW/FW semaphore -----------------------------------------------------------------------------
TEST_F(AciGeneration, SwFwSyncGivesUpPastItsAttemptLimit) {
    const uint32_t sync = parvox_map(&hw, PARVOX_MAP_SW_FW_SYNC);
    struct Case {
        const char* name;
        uint32_t held;
        int status;
        uint32_t after;
    };
    // The expected values are those of the whole register, so a row also fails if the register
    // semaphore in bit 31 is left set.
    const Case cases[] = {
        {"free", 0x0, 0, 0x1},
        // Past the attempt limit the resource is not taken by force and nobody's bits change.
        {"firmware holds it", 0x20, PARVOX_ERR_SWFW_SYNC, 0x20},
        {"flash busy", 0x10, PARVOX_ERR_SWFW_SYNC, 0x10},
        {"another agent holds it", 0x1 | 0x4 | 0x400, PARVOX_ERR_SWFW_SYNC, 0x1 | 0x4 | 0x400},
        {"another agent with an I2C bit", 0x1 | 0x800, PARVOX_ERR_SWFW_SYNC, 0x1 | 0x800},
    };
    hw.mac.type = PARVOX_MAC_TQK;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fw.regs[sync] = c.held;
        const uint64_t start = NowUs();
        EXPECT_EQ(parvox_acquire_swfw_sync_Tqd(&hw, 0x1), c.status);
        EXPECT_EQ(fw.regs[sync], c.after);
        if (c.held != 0) {
            EXPECT_GE((NowUs() - start) / 1000, 5000u);  // 1000 attempts 5 ms apart first
        }
    }
    // A release may clear just the bits it names: 0x2 and 0x800 survive the release of 0x1. The
    // second mask, 0x1802, also names 0x1000, which is not set and must not become set.
    fw.regs[sync] = 0x1 | 0x2 | 0x800;
    parvox_release_swfw_sync_Tqd(&hw, 0x1);
    EXPECT_EQ(fw.regs[sync], 0x2u | 0x800u);
    parvox_release_swfw_sync_Tqd(&hw, 0x1802);
    EXPECT_EQ(fw.regs[sync], 0u);

    // A register semaphore that never frees: -16.
    fw.regs[sync] = 0x80000000;
    // The resource bits are all free here, so bit 31 alone makes the call fail.
    EXPECT_EQ(parvox_acquire_swfw_sync_Tqd(&hw, 0x2), PARVOX_ERR_SWFW_SYNC);
}

}  // namespace
}  // namespace parvoxtest
