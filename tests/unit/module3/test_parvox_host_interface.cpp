// The host-interface transport and the Tqe shadow RAM reached through it, on a simulated Tqe
// whose firmware answers the commands.
#include <numeric>
#include <vector>

#include "shared/parvox_api.h"
#include "shared/parvox_eeprom.h"
#include "shared/parvox_generations.h"
#include "shared/parvox_host_interface.h"
#include "test_parvox_fixture.h"

namespace parvoxtest {
namespace {

constexpr uint32_t kSync = 0x10160;

class ParvoxHostInterface : public ParvoxTest {
protected:
    void SetUp() override {
        ParvoxTest::SetUp();
        FunctionSpec tqe;
        tqe.deviceId = 0x1563;
        tqe.macType = 6;
        ASSERT_NO_FATAL_FAILURE(Start(tqe));
        ASSERT_EQ(parvox_init_ops_Tqe(&hw), PARVOX_SUCCESS);
        ASSERT_EQ(hw.eeprom.ops.init_params(&hw), PARVOX_SUCCESS);
        ResetCounts();
    }
    uint64_t Commands() { return counts().writesOf[PARVOX_HICR]; }
    // A look at SW/FW sync takes its register semaphore (bit 31): the look gives it back.
    void ExpectReleased() {
        const uint32_t sync = Reg(kSync);
        SetReg(kSync, sync & 0x7FFFFFFF);
        EXPECT_EQ(sync & 0x41F, 0u) << "SW/FW sync software bits";
    }
    // A block of `bytes` bytes with this header.
    static std::vector<uint32_t> Block(uint32_t bytes, uint8_t command, uint8_t length, uint8_t checksum = 0) {
        std::vector<uint32_t> block(bytes / 4, 0);
        block[0] = command | (uint32_t)length << 8 | (uint32_t)checksum << 24;
        return block;
    }
};

TEST_F(ParvoxHostInterface, ChecksumMakesTheCoveredBytesSumToZero) {
    const uint8_t bytes[] = {0xDD, 0x05, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05};
    EXPECT_EQ(parvox_calculate_checksum(bytes, sizeof(bytes)), 0x0F);
    EXPECT_EQ(parvox_calculate_checksum(bytes, 0), 0);
    const uint8_t wraps[] = {0xFF, 0xFF, 0x02};
    EXPECT_EQ(parvox_calculate_checksum(wraps, sizeof(wraps)), 0);
}

TEST_F(ParvoxHostInterface, TransportRefusalsAndFailuresReleaseTheLock) {
    std::vector<uint32_t> block = Block(PARVOX_HI_MAX_BLOCK_BYTES + 4, 0x99, 0);
    // Lengths outside 1..1792 touch no register.
    for (uint32_t length : {0u, PARVOX_HI_MAX_BLOCK_BYTES + 1}) {
        EXPECT_EQ(parvox_host_interface_command(&hw, block.data(), length, 500, true),
                  PARVOX_ERR_HOST_INTERFACE_COMMAND)
            << length;
        EXPECT_EQ(parvox_hic_unlocked(&hw, block.data(), length, 500), PARVOX_ERR_HOST_INTERFACE_COMMAND);
    }
    EXPECT_EQ(counts().calls(), 0u);
    // A length that is not whole registers is refused after the enable check, nothing sent.
    EXPECT_EQ(parvox_host_interface_command(&hw, block.data(), 6, 500, true), PARVOX_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(Commands(), 0u);
    ExpectReleased();
    EXPECT_NE(Reg(PARVOX_FWSTS) & PARVOX_FWSTS_HOST_COMMAND, 0u) << "set before each command";

    const struct {
        const char* knob;
        uint64_t commands;
    } faults[] = {{"hi_disabled", 0}, {"hi_no_status", 1}};
    for (const auto& f : faults) {
        SCOPED_TRACE(f.knob);
        SetKnob(f.knob, 1);
        ResetCounts();
        block = Block(16, 0x99, 0);
        EXPECT_EQ(parvox_host_interface_command(&hw, block.data(), 16, 500, true), PARVOX_ERR_HOST_INTERFACE_COMMAND);
        EXPECT_EQ(Commands(), f.commands);
        ExpectReleased();
        SetKnob(f.knob, 0);
    }
    // A reply whose length does not fit behind the header: refused, the lock still released.
    block = Block(16, 0x99, 0x10);
    EXPECT_EQ(parvox_host_interface_command(&hw, block.data(), 16, 500, true), PARVOX_ERR_HOST_INTERFACE_COMMAND);
    ExpectReleased();
    block = Block(16, 0x99, 0x0C);
    EXPECT_EQ(parvox_host_interface_command(&hw, block.data(), 16, 500, true), PARVOX_SUCCESS);
    // The lock held elsewhere is never overruled for the transport's own bit.
    SetKnob("swfw_fw_held", 0x40);
    EXPECT_EQ(parvox_host_interface_command(&hw, block.data(), 16, 500, true), PARVOX_SUCCESS)
        << "0x400 has no firmware counterpart among the held bits";
    SetKnob("swfw_fw_held", 0);
}

TEST_F(ParvoxHostInterface, ActivationIsOnlyHandedOverAndItsWindowNotReadBack) {
    // The restarting firmware leaves the command bit and no status: the transport reports the
    // hand-over and leaves the proof to the activation counter.
    SetKnob("hi_no_status", 1);
    std::vector<uint32_t> block = Block(4, PARVOX_HI_CMD_ACTIVATE_FIRMWARE, 0, 0xFF);
    const std::vector<uint32_t> sent = block;
    EXPECT_EQ(parvox_host_interface_command(&hw, block.data(), 4, 0, true), PARVOX_SUCCESS);
    EXPECT_EQ(block, sent);
    EXPECT_EQ(Commands(), 1u);
    ExpectReleased();
}

// The short report (no text) of the Tqd generation, over the same firmware.
TEST_F(ParvoxHostInterface, DriverVersionReportAndItsRetries) {
    hw.bus.func = 1;
    EXPECT_EQ(parvox_set_fw_drv_ver_generic(&hw, 1, 2, 3, 4, 0, nullptr), PARVOX_SUCCESS);
    EXPECT_EQ(Commands(), 1u);
    // What the firmware got: port, the versions in reverse, a checksum that closes bytes 0-8.
    const uint32_t w0 = Reg(PARVOX_HI_BUFFER);
    const uint32_t w1 = Reg(PARVOX_HI_BUFFER + 4);
    const uint32_t w2 = Reg(PARVOX_HI_BUFFER + 8);
    EXPECT_EQ(w0 & 0xFF, 0xDDu);
    EXPECT_EQ(w1, 0x02030401u) << std::hex << w1;  // bytes 4-7: port 1, versions 4, 3, 2
    EXPECT_EQ(w2 & 0xFF, 1u);                      // byte 8: the first version number
    uint8_t bytes[9];
    for (uint32_t i = 0; i < 9; i++) {
        bytes[i] = (uint8_t)((i < 4 ? w0 : i < 8 ? w1 : w2) >> (8 * (i % 4)));
    }
    bytes[2] = 0;  // the firmware's status replaced the zero the checksum covered
    EXPECT_EQ(std::accumulate(bytes, bytes + 9, 0u) & 0xFF, 0u);
    // A status other than 1 is a failure after one good exchange; no status at all is tried 4 times.
    SetKnob("hi_status", 2);
    ResetCounts();
    EXPECT_EQ(parvox_set_fw_drv_ver_generic(&hw, 1, 2, 3, 4, 0, nullptr), PARVOX_ERR_HOST_INTERFACE_COMMAND);
    EXPECT_EQ(Commands(), 1u);
    SetKnob("hi_status", 0);
    SetKnob("hi_no_status", 1);
    ResetCounts();
    EXPECT_EQ(parvox_set_fw_drv_ver_generic(&hw, 1, 2, 3, 4, 0, nullptr), PARVOX_ERR_HOST_INTERFACE_COMMAND);
    EXPECT_EQ(Commands(), 4u);
    ExpectReleased();
}

TEST_F(ParvoxHostInterface, ShadowRamWordsAndBuffersThroughTheFirmware) {
    EXPECT_EQ(hw.eeprom.type, (uint32_t)PARVOX_EEPROM_FLASH);
    EXPECT_EQ(hw.eeprom.word_size, Chip().words());
    for (uint32_t i = 0; i < 600; i++) {
        SetEepromWord(0x200 + i, (uint16_t)(0x1000 + i));
    }
    uint16_t word = 0;
    ASSERT_EQ(parvox_read_eeprom(&hw, 0x205, &word), PARVOX_SUCCESS);
    EXPECT_EQ(word, 0x1005);
    // 513 words: two commands, the last word from the low half of a register.
    std::vector<uint16_t> words(514, 0xEEEE);
    ResetCounts();
    ASSERT_EQ(parvox_read_ee_hostif_buffer_Tqe(&hw, 0x200, 513, words.data()), PARVOX_SUCCESS);
    EXPECT_EQ(Commands(), 2u);
    for (uint32_t i = 0; i < 513; i++) {
        ASSERT_EQ(words[i], 0x1000 + i) << i;
    }
    EXPECT_EQ(words[513], 0xEEEE) << "nothing past the count";
    ExpectReleased();

    ASSERT_EQ(parvox_write_eeprom(&hw, 0x300, 0xBEEF), PARVOX_SUCCESS);
    EXPECT_EQ(EepromWord(0x300), 0xBEEF);
    uint16_t three[] = {1, 2, 3};
    ASSERT_EQ(parvox_write_ee_hostif_buffer_Tqe(&hw, 0x301, 3, three), PARVOX_SUCCESS);
    EXPECT_EQ(EepromWord(0x303), 3);
    // A write the firmware answers with another status fails; a buffer stops at it.
    SetKnob("hi_status", 2);
    ResetCounts();
    EXPECT_EQ(parvox_write_eeprom(&hw, 0x300, 0x1234), PARVOX_ERR_HOST_INTERFACE_COMMAND);
    EXPECT_EQ(parvox_write_ee_hostif_buffer_Tqe(&hw, 0x301, 3, three), PARVOX_ERR_HOST_INTERFACE_COMMAND);
    EXPECT_EQ(Commands(), 2u);
    SetKnob("hi_status", 0);
    ExpectReleased();
}

TEST_F(ParvoxHostInterface, ChecksumOfImagesWalksThePointers) {
    std::vector<uint16_t> image(0x42, 0);
    for (uint32_t i = 0; i < image.size(); i++) {
        image[i] = (uint16_t)(i * 3);
    }
    for (uint32_t p = 0x02; p <= 0x0E; p++) {
        image[p] = 0xFFFF;
    }
    auto plainSum = [&] {
        uint16_t sum = 0;
        for (uint32_t i = 0; i < 0x42; i++) {
            sum = (uint16_t)(sum + (i == 0x3F ? 0 : image[i]));
        }
        return sum;
    };
    EXPECT_EQ(parvox_calc_checksum_Tqe(&hw, image.data(), 0x42), (uint16_t)(0xBABA - plainSum()));
    EXPECT_EQ(parvox_calc_checksum_Tqe(&hw, image.data(), 0x41), PARVOX_ERR_PARAM);

    // Pointer 0x06 sums 0x24 words from its target on, without a length word; pointer 0x03
    // reads its length first; 0x04 and 0x05 are skipped.
    image.resize(0x200, 0);
    image[0x06] = 0x100;
    for (uint32_t i = 0; i < 0x30; i++) {
        image[0x100 + i] = 1;
    }
    image[0x03] = 0x150;
    image[0x150] = 4;
    for (uint32_t i = 1; i <= 6; i++) {
        image[0x150 + i] = 0x10;
    }
    image[0x04] = 0x150;
    const uint16_t base = plainSum();
    EXPECT_EQ(parvox_calc_checksum_Tqe(&hw, image.data(), (uint32_t)image.size()),
              (uint16_t)(0xBABA - (uint16_t)(base + 0x24 + 4 * 0x10)));
    // A section past the image's end.
    EXPECT_EQ(parvox_calc_checksum_Tqe(&hw, image.data(), 0x120), PARVOX_ERR_PARAM);
    // A length section that would reach the last shadow-RAM word adds nothing.
    image[0x03] = 0x1F0;
    image[0x1F0] = (uint16_t)(hw.eeprom.word_size - 0x1F0);
    EXPECT_EQ(parvox_calc_checksum_Tqe(&hw, image.data(), (uint32_t)image.size()),
              (uint16_t)(0xBABA - (uint16_t)(plainSum() + 0x24)));
}

TEST_F(ParvoxHostInterface, DeviceChecksumUpdatedThenValidated) {
    // A section longer than one 256-word chunk on the device.
    SetEepromWord(0x03, 0x800);
    SetEepromWord(0x800, 300);
    for (uint32_t i = 1; i <= 300; i++) {
        SetEepromWord(0x800 + i, 1);
    }
    ASSERT_EQ(hw.eeprom.ops.update_checksum(&hw), PARVOX_SUCCESS);
    // The firmware's copy agrees with a walk over the same words as an image.
    std::vector<uint16_t> image(Chip().words());
    for (uint32_t i = 0; i < image.size(); i++) {
        image[i] = EepromWord(i);
    }
    EXPECT_EQ(EepromWord(0x3F), parvox_calc_checksum_Tqe(&hw, image.data(), (uint32_t)image.size()));
    uint16_t computed = 0;
    EXPECT_EQ(hw.eeprom.ops.validate_checksum(&hw, &computed), PARVOX_SUCCESS);
    EXPECT_EQ(computed, EepromWord(0x3F));
    // A mismatch still hands the computed checksum back.
    const uint16_t good = EepromWord(0x3F);
    SetEepromWord(0x3F, (uint16_t)(good + 1));
    computed = 0;
    EXPECT_EQ(hw.eeprom.ops.validate_checksum(&hw, &computed), PARVOX_ERR_EEPROM_CHECKSUM);
    EXPECT_EQ(computed, good);
    ExpectReleased();
}

TEST_F(ParvoxHostInterface, PhyTokenBesideTheSwFwBits) {
    auto tokens = [&] { return counts().writesOf[PARVOX_HICR]; };
    ASSERT_EQ(parvox_get_phy_token(&hw), PARVOX_SUCCESS);
    EXPECT_EQ(parvox_get_phy_token(&hw), PARVOX_ERR_TOKEN_RETRY) << "held: busy";
    ASSERT_EQ(parvox_put_phy_token(&hw), PARVOX_SUCCESS);

    // Busy a few times: asked again at once until granted, the register bit held meanwhile.
    SetKnob("token_busy", 3);
    ResetCounts();
    ASSERT_EQ(parvox_acquire_swfw_sync_Tqg(&hw, PARVOX_SWFW_PHY_TOKEN | 0x2), PARVOX_SUCCESS);
    EXPECT_EQ(tokens(), 4u);
    const uint32_t sync = Reg(kSync);
    SetReg(kSync, sync & 0x7FFFFFFF);
    EXPECT_EQ(sync & 0x2, 0x2u);
    parvox_release_swfw_sync_Tqg(&hw, PARVOX_SWFW_PHY_TOKEN | 0x2);
    ExpectReleased();
    EXPECT_EQ(parvox_get_phy_token(&hw), PARVOX_SUCCESS) << "given back";
    ASSERT_EQ(parvox_put_phy_token(&hw), PARVOX_SUCCESS);

    // Busy for good (the token already out), or a wrong answer: failure, and the register
    // bits given back.
    ASSERT_EQ(parvox_get_phy_token(&hw), PARVOX_SUCCESS);
    ResetCounts();
    EXPECT_EQ(parvox_acquire_swfw_sync_Tqg(&hw, PARVOX_SWFW_PHY_TOKEN | 0x2), PARVOX_ERR_TOKEN_RETRY);
    EXPECT_EQ(tokens(), 999u);
    ExpectReleased();
    ASSERT_EQ(parvox_put_phy_token(&hw), PARVOX_SUCCESS);
    SetKnob("hi_status", 5);
    EXPECT_EQ(parvox_acquire_swfw_sync_Tqg(&hw, PARVOX_SWFW_PHY_TOKEN | 0x2), PARVOX_ERR_FW_RESP_INVALID);
    ExpectReleased();
    // Only the token: no register bit is taken (the firmware kept the token it answered
    // wrongly about: given back first).
    SetKnob("hi_status", 0);
    ASSERT_EQ(parvox_put_phy_token(&hw), PARVOX_SUCCESS);
    ASSERT_EQ(parvox_acquire_swfw_sync_Tqg(&hw, PARVOX_SWFW_PHY_TOKEN), PARVOX_SUCCESS);
    ExpectReleased();
    parvox_release_swfw_sync_Tqg(&hw, PARVOX_SWFW_PHY_TOKEN);
}

TEST_F(ParvoxHostInterface, FirmwarePhyActivityCarriesBigEndianWords) {
    uint32_t data[PARVOX_FW_PHY_DATA_WORDS] = {};
    ASSERT_EQ(parvox_fw_phy_activity(&hw, PARVOX_FW_PHY_ACT_GET_PHY_INFO, &data), PARVOX_SUCCESS);
    EXPECT_EQ(data[0] & 0xFFF, 0x2Cu);
    EXPECT_EQ(data[0] >> 16, 0x0141u);
    EXPECT_EQ(data[1] & 0xF, 1u);
    // A status other than 1 is tried again, 50 times in all.
    SetKnob("hi_status", 2);
    ResetCounts();
    EXPECT_EQ(parvox_fw_phy_activity(&hw, PARVOX_FW_PHY_ACT_GET_LINK_INFO, &data), PARVOX_ERR_HOST_INTERFACE_COMMAND);
    EXPECT_EQ(Commands(), 50u);
    ExpectReleased();
}

}  // namespace
}  // namespace parvoxtest
