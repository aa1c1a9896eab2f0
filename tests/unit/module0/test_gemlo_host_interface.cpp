// The manageability host interface on the simulated gqk (and gqai for the firmware load): the
// checksum, command lengths, the firmware's answer with and without status valid, a missing host
// interface or firmware, the DHCP cookie behind transmit filtering, the pass-through decision,
// the DHCP information write and its checksum, the command-RAM writer's unaligned start and
// tail, the firmware load and the flex window.
#include <gtest/gtest.h>

#include <vector>

#include "shared/gemlo_api.h"
#include "shared/gemlo_gqi.h"
#include "shared/gemlo_host_interface.h"
#include "shared/gemlo_registers.h"
#include "test_gemlo_fixture.h"

namespace {

constexpr uint16_t kGqk = 0x108C;
constexpr uint16_t kGql = 0x10D3;
constexpr uint16_t kGqai = 0x1521;

class GemloHostInterfaceTest : public gemlotest::GemloTest {
protected:
    void StartMng(uint16_t device, nlohmann::json faults = {{"mng_mode", 3}}) {
        gemlotest::FunctionSpec spec;
        spec.deviceId = device;
        spec.faults = faults;
        ASSERT_NO_FATAL_FAILURE(Start(spec));
        ASSERT_EQ(gemlo_init_mac_params(&hw), GEMLO_STATUS_SUCCESS);
        ASSERT_EQ(gemlo_init_nvm_params(&hw), GEMLO_STATUS_SUCCESS);
        ResetCounts();
    }
    uint8_t RamByte(uint32_t offset) { return (uint8_t)(Reg(GEMLO_HOST_IF + (offset & ~3u)) >> (8 * (offset & 3))); }
    // A command of `bytes` bytes (header included) whose bytes sum to 0.
    std::vector<uint32_t> Command(uint32_t bytes) {
        std::vector<uint8_t> b(bytes, 0);
        b[0] = 0x21;
        b[6] = (uint8_t)(bytes - 8);
        b[7] = (uint8_t)((bytes - 8) >> 8);
        for (uint32_t i = 8; i < bytes; i++) {
            b[i] = (uint8_t)(i * 7);
        }
        b[1] = gemlo_calculate_checksum(b.data(), bytes);
        std::vector<uint32_t> words(bytes / 4);
        memcpy(words.data(), b.data(), bytes);
        return words;
    }
    uint64_t RamAccesses() {
        uint64_t n = 0;
        for (uint32_t at = GEMLO_HOST_IF; at < GEMLO_HOST_IF + GEMLO_HI_MAX_BLOCK_BYTE_LENGTH; at += 4) {
            n += counts().readsOf[at] + counts().writesOf[at];
        }
        return n;
    }
};

TEST_F(GemloHostInterfaceTest, ChecksumIsTheTwosComplementOfTheByteSum) {
    const struct {
        std::vector<uint8_t> bytes;
        uint8_t expected;
    } rows[] = {{{}, 0}, {{0x61, 0x62, 0x63}, 0xDA}, {{0x00}, 0x00}, {{0xFF, 0x01}, 0x00}, {{0x80, 0x80, 0x01}, 0xFF}};
    for (const auto& r : rows) {
        EXPECT_EQ(gemlo_calculate_checksum(r.bytes.empty() ? nullptr : r.bytes.data(), (uint32_t)r.bytes.size()),
                  r.expected);
    }
    const uint8_t one = 5;
    EXPECT_EQ(gemlo_calculate_checksum(&one, 0), 0);
}

TEST_F(GemloHostInterfaceTest, CommandLengthsAndTheFirmwaresAnswer) {
    ASSERT_NO_FATAL_FAILURE(StartMng(kGqk));
    ASSERT_TRUE(hw.mac.mng_subsystem_present);
    ASSERT_TRUE(gemlo_check_mng_mode_generic(&hw));
    for (const uint32_t length : {256u, 1792u, 8u}) {
        SCOPED_TRACE(length);
        std::vector<uint32_t> buffer = Command(length);
        ResetCounts();
        ASSERT_EQ(gemlo_host_interface_command(&hw, buffer.data(), length), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(RamAccesses(), 2u * (length / 4)) << "written and read back once each";
        EXPECT_EQ(buffer[0] >> 16 & 0xFF, 1u) << "the firmware took it (header byte 2)";
    }
    // Bad lengths fail before the device is touched.
    for (const uint32_t length : {258u, 0u, 1796u, 6u}) {
        SCOPED_TRACE(length);
        std::vector<uint32_t> buffer(450, 0x11111111);
        ResetCounts();
        EXPECT_EQ(gemlo_host_interface_command(&hw, buffer.data(), length), GEMLO_STATUS_HOST_IF_ERROR);
        EXPECT_EQ(counts().calls(), 0u);
        EXPECT_EQ(buffer[0], 0x11111111u);
    }
    // A command whose bytes do not balance is answered with the refusal in byte 2.
    std::vector<uint32_t> bad = Command(16);
    bad[2] ^= 0x1;
    ASSERT_EQ(gemlo_host_interface_command(&hw, bad.data(), 16), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(bad[0] >> 16 & 0xFF, 2u);
}

// Without a host interface or its firmware nothing is sent and the caller learns it (-11), the
// buffer keeping what it held.
TEST_F(GemloHostInterfaceTest, MissingInterfaceFirmwareOrAnswerFails) {
    struct Row {
        const char* name;
        nlohmann::json faults;
        int clearFlag;  // 1: no host interface flag, 2: no firmware flag
        uint64_t minUs;
    };
    const Row rows[] = {
        {"host interface flag clear", {{"mng_mode", 3}}, 1, 0},
        {"firmware flag clear", {{"mng_mode", 3}}, 2, 0},
        {"no manageability mode", nlohmann::json::object(), 0, 0},
        {"no host interface", {{"mng_mode", 3}, {"hi_absent", 1}}, 0, 0},
        {"no firmware running", {{"mng_mode", 3}, {"hi_no_firmware", 1}}, 0, 0},
        {"command never done", {{"mng_mode", 3}, {"hi_never_done", 1}}, 0, 500000},
        {"no status valid", {{"mng_mode", 3}, {"hi_no_status", 1}}, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_NO_FATAL_FAILURE(StartMng(kGqk, r.faults));
        if (r.clearFlag == 1) {
            hw.mac.mng_subsystem_present = 0;
        } else if (r.clearFlag == 2) {
            hw.mac.mng_firmware_present = 0;
        }
        std::vector<uint32_t> buffer = Command(64);
        const std::vector<uint32_t> sent = buffer;
        const uint64_t before = NowUs();
        EXPECT_EQ(gemlo_host_interface_command(&hw, buffer.data(), 64), GEMLO_STATUS_HOST_IF_ERROR);
        EXPECT_EQ(buffer, sent);
        EXPECT_GE(NowUs() - before, r.minUs);
        if (r.clearFlag != 0) {
            EXPECT_EQ(counts().calls(), 0u);
        }
        Stop();
    }
}

TEST_F(GemloHostInterfaceTest, TransmitFilteringFollowsTheCookie) {
    struct Row {
        const char* name;
        nlohmann::json faults;
        bool corruptSignature;
        bool filtering;
    };
    const Row rows[] = {
        {"not in manageability mode", {{"mng_mode", 2}, {"mng_cookie_status", 1}}, false, false},
        {"cookie keeps filtering", {{"mng_mode", 3}, {"mng_cookie_status", 1}}, false, true},
        {"cookie turns it off", {{"mng_mode", 3}, {"mng_cookie_status", 0}}, false, false},
        {"bad checksum keeps it", {{"mng_mode", 3}, {"mng_cookie_bad", 1}}, false, true},
        {"another signature keeps it", {{"mng_mode", 3}}, true, true},
        {"host interface busy keeps nothing", {{"mng_mode", 3}, {"hi_no_firmware", 1}}, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_NO_FATAL_FAILURE(StartMng(kGqk, r.faults));
        if (r.corruptSignature) {
            // "IQRQ": the checksum is made to balance again so only the signature differs.
            const uint32_t word0 = Reg(GEMLO_HOST_IF + 0x6F0);
            SetReg(GEMLO_HOST_IF + 0x6F0, word0 + 0x01000000);
            const uint32_t word3 = Reg(GEMLO_HOST_IF + 0x6FC);
            SetReg(GEMLO_HOST_IF + 0x6FC, word3 - 0x01000000);
        }
        EXPECT_EQ(gemlo_enable_tx_pkt_filtering_generic(&hw), r.filtering);
        EXPECT_EQ(hw.mac.tx_pkt_filtering != 0, r.filtering);
        Stop();
    }
}

TEST_F(GemloHostInterfaceTest, CookieVlanStaysAdmittedThroughGqkInitialisation) {
    ASSERT_NO_FATAL_FAILURE(StartMng(kGqk, {{"mng_mode", 3}, {"mng_vlan", 100}}));
    (void)gemlo_enable_tx_pkt_filtering_generic(&hw);
    EXPECT_EQ(hw.mng.dhcp_cookie[6] | hw.mng.dhcp_cookie[7] << 8, 100);
    EXPECT_EQ(hw.mng.dhcp_cookie[0], 'I');
    hw.mac.ops.clear_vfta(&hw);
    EXPECT_EQ(Reg(GEMLO_VFTA + 4 * 3), 0x10u);
}

TEST_F(GemloHostInterfaceTest, PassThroughDecision) {
    struct Row {
        const char* name;
        uint16_t device;
        uint32_t manc;
        uint32_t factps;
        int64_t mode;
        int32_t word0f;  // gql: NVM word 0x0F (-1: untouched)
        bool firmware;
        bool expected;
    };
    const Row rows[] = {
        {"no firmware", kGqk, 0x00020000, 0, 2, -1, false, false},
        {"manageability receive off", kGqk, 0, 0, 2, -1, true, false},
        {"pass-through mode", kGqk, 0x00020000, 0, 2, -1, true, true},
        {"manageability mode is not pass-through", kGqk, 0x00020000, 0, 3, -1, true, false},
        {"clock gated", kGqk, 0x00020000, 0x20000000, 2, -1, true, false},
        {"gql word 0x0F pass-through", kGql, 0x00020000, 0, 0, 0x4000, true, true},
        {"gql word 0x0F other mode", kGql, 0x00020000, 0, 0, 0x6000, true, false},
        {"gql gated", kGql, 0x00020000, 0x20000000, 0, 0x4000, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_NO_FATAL_FAILURE(StartMng(r.device, {{"mng_mode", r.mode}}));
        hw.mac.mng_firmware_present = r.firmware ? 1 : 0;
        SetReg(GEMLO_MANC, r.manc);
        SetReg(GEMLO_FACTPS, r.factps);
        if (r.word0f >= 0) {
            SetEepromWord(0x0F, (uint16_t)r.word0f);
        }
        EXPECT_EQ(gemlo_enable_mng_pass_thru(&hw), r.expected);
        Stop();
    }
    // Neither the firmware status register nor gql: the older parts' pattern in MANC.
    ASSERT_NO_FATAL_FAILURE(StartMng(kGqk));
    hw.mac.fw_semaphore_present = 0;
    hw.mac.type = GEMLO_MAC_GQI;
    for (const auto& [manc, expected] : {std::pair{0x00020001u, true}, std::pair{0x00020003u, false}}) {
        SetReg(GEMLO_MANC, manc);
        EXPECT_EQ(gemlo_enable_mng_pass_thru(&hw), expected) << manc;
    }
}

TEST_F(GemloHostInterfaceTest, DhcpInformationFillsTheRamAfterTheHeaderAndBalancesIt) {
    // The firmware does not answer, so the RAM shows what the driver wrote.
    ASSERT_NO_FATAL_FAILURE(StartMng(kGqk, {{"mng_mode", 3}, {"hi_never_done", 0}}));
    SetKnob("hi_never_done", 1);
    SetReg(GEMLO_HOST_IF + 12, 0xFFFFFFFF);
    const uint8_t data[5] = {0x10, 0x20, 0x30, 0x40, 0x55};
    ASSERT_EQ(gemlo_mng_write_dhcp_info_generic(&hw, data, 5), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(Reg(GEMLO_HOST_IF + 8), 0x40302010u);
    EXPECT_EQ(Reg(GEMLO_HOST_IF + 12), 0x00000055u) << "the last word's top three bytes zero";
    EXPECT_EQ(RamByte(0), GEMLO_MNG_DHCP_TX_PAYLOAD_CMD);
    EXPECT_EQ(RamByte(6), 5);
    uint8_t sum = 0;
    for (uint32_t i = 0; i < 13; i++) {
        sum = (uint8_t)(sum + RamByte(i));
    }
    EXPECT_EQ(sum, 0) << "header and data sum to 0";
    EXPECT_NE(Reg(GEMLO_HICR) & GEMLO_HICR_C, 0u) << "issued, not waited for";

    // A previous command still running: -11 and nothing written.
    ResetCounts();
    EXPECT_EQ(gemlo_mng_write_dhcp_info_generic(&hw, data, 5), GEMLO_STATUS_HOST_IF_ERROR);
    EXPECT_EQ(RamAccesses(), 0u);
}

TEST_F(GemloHostInterfaceTest, RamWriterMergesAnUnalignedStartAndPadsTheTail) {
    ASSERT_NO_FATAL_FAILURE(StartMng(kGqk));
    SetReg(GEMLO_HOST_IF + 8, 0x44332211);
    SetReg(GEMLO_HOST_IF + 12, 0xFFFFFFFF);
    const uint8_t data[3] = {0xA1, 0xB2, 0xC3};
    uint8_t sum = 0x10;
    ResetCounts();
    ASSERT_EQ(gemlo_mng_host_if_write_generic(&hw, data, 3, 10, &sum), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(counts().readsOf[GEMLO_HOST_IF + 8], 1u);
    EXPECT_EQ(Reg(GEMLO_HOST_IF + 8), 0xB2A12211u);
    EXPECT_EQ(Reg(GEMLO_HOST_IF + 12), 0x000000C3u);
    EXPECT_EQ(sum, (uint8_t)(0x10 + 0xA1 + 0xB2 + 0xC3));
    // Past the RAM after the header, or nothing: -4 and no access.
    ResetCounts();
    EXPECT_EQ(gemlo_mng_host_if_write_generic(&hw, data, 3, 1782, &sum), GEMLO_STATUS_PARAM_ERROR);
    EXPECT_EQ(gemlo_mng_host_if_write_generic(&hw, data, 0, 8, &sum), GEMLO_STATUS_PARAM_ERROR);
    EXPECT_EQ(counts().calls(), 0u);
    EXPECT_EQ(gemlo_mng_host_if_write_generic(&hw, data, 3, 1781, &sum), GEMLO_STATUS_SUCCESS);
}

TEST_F(GemloHostInterfaceTest, FirmwareLoadIsRefusedBelowTypeThirtySixAndLoadsWindowsAbove) {
    ASSERT_NO_FATAL_FAILURE(StartMng(kGqai));
    std::vector<uint32_t> image(600, 0xA5A5A5A5);
    for (const gemlo_mac_type type : {GEMLO_MAC_GQN, GEMLO_MAC_GQAJ}) {
        hw.mac.type = type;
        ResetCounts();
        EXPECT_EQ(gemlo_load_firmware(&hw, image.data(), 2400), GEMLO_STATUS_CONFIG_ERROR);
        EXPECT_EQ(counts().calls(), 0u);
    }
    // The record as a generation that takes its firmware from the host.
    hw.mac.type = GEMLO_MAC_GQAB;
    for (const uint32_t length : {0u, 0x10004u, 10u}) {
        EXPECT_EQ(gemlo_load_firmware(&hw, image.data(), length), GEMLO_STATUS_BAD_ARGUMENT) << length;
    }
    counts().logged = GEMLO_HIBBA;
    ASSERT_EQ(gemlo_load_firmware(&hw, image.data(), 2400), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(counts().log, (std::vector<uint32_t>{0x40u << 10, 0x41u << 10, 0x42u << 10}));
    EXPECT_EQ(model().hostInterface().wordsLoaded(), 600u);
    EXPECT_NE(Reg(GEMLO_FWSM) & GEMLO_FWSM_FW_VALID, 0u);
    Stop();

    ASSERT_NO_FATAL_FAILURE(StartMng(kGqai, {{"mng_mode", 3}, {"hi_no_firmware", 1}}));
    hw.mac.type = GEMLO_MAC_GQAB;
    EXPECT_EQ(gemlo_load_firmware(&hw, image.data(), 2400), GEMLO_STATUS_CONFIG_ERROR);
}

TEST_F(GemloHostInterfaceTest, FlexWindowBytes) {
    ASSERT_NO_FATAL_FAILURE(StartMng(kGqk));
    SetReg(GEMLO_MANC, GEMLO_MANC_SMBUS_EN);
    const uint8_t bytes[5] = {1, 2, 3, 4, 5};
    ASSERT_EQ(gemlo_flex_write(&hw, 0x21, bytes, 5), GEMLO_STATUS_SUCCESS);
    uint8_t back[5] = {};
    ASSERT_EQ(gemlo_flex_read(&hw, 0x21, back, 5), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(0, memcmp(bytes, back, 5));
    EXPECT_EQ(gemlo_flex_read(&hw, 2046, back, 3), GEMLO_STATUS_PARAM_ERROR);
    EXPECT_EQ(gemlo_flex_write(&hw, 0, bytes, 0), GEMLO_STATUS_PARAM_ERROR);
    SetReg(GEMLO_MANC, 0);
    EXPECT_EQ(gemlo_flex_read(&hw, 0, back, 1), GEMLO_STATUS_HOST_IF_ERROR);
    hw.mac.mng_firmware_present = 0;
    EXPECT_EQ(gemlo_flex_write(&hw, 0, bytes, 1), GEMLO_STATUS_MAC_TYPE_ERROR);
}

}  // namespace
