// The external PHY with an EEPROM behind its registers, on the simulated PHY: detection over
// MDIO and I2C, EEPROM bytes and images with their ownership slices, the write order that keeps
// an interrupted image invalid, reloads, and the firmware version texts of this PHY and of the
// part-0x32 PHY.
#include <map>

#include "kor_ops_logic.h"
#include "kor_phy_firmware_version.h"
#include "kor_phy_i2c_eeprom.h"
#include "model/phy_i2c_eeprom_model.h"
#include "test_flash_rig_fixture.h"

namespace {

using flashrig::FlashRig;
using flashrig::Pattern;

// Where the PHY answers, and what stands at the other addresses.
struct PhyBus {
    // Not owned: the fixture's phy_ holds the model, and SetUp points this at it.
    hostsim::PhyI2cEepromModel* phy = nullptr;
    int mdioAddress = -1;  // -1: not on MDIO
    int i2cAddress = -1;   // -1: not on I2C
    // Only the MDIO callbacks go by this address. The I2C callbacks get theirs as an argument.
    uint32_t current = 0;  // the PHY address the adapter uses
    // Counts of ownership taken and given back. Equal counts after a call show that it released
    // what it took, also when it failed.
    int taken = 0;
    int released = 0;
    // While this is empty the part-0x32 PHY does not exist. Once filled, it answers reads of its
    // device before the MDIO address is looked at.
    std::map<uint32_t, uint16_t> part32;  // device 0x1E registers of the part-0x32 PHY
};
// The callbacks receive only an adapter handle, so the bus they act on is kept here and reset by
// SetUp.
PhyBus g_bus;

KOR_STATUS BusSetAddress(KOR_ADAPTER_HANDLE, uint32_t address) {
    g_bus.current = address;
    return KOR_SUCCESS;
}
uint32_t BusGetAddress(KOR_ADAPTER_HANDLE) { return g_bus.current; }
// Gives 0 whichever address is current, so this call cannot tell one PHY from another.
KOR_STATUS BusGetId(KOR_ADAPTER_HANDLE, uint32_t* id) {
    *id = 0;
    return KOR_SUCCESS;
}
KOR_STATUS BusReadEx(KOR_ADAPTER_HANDLE, uint32_t device, uint32_t reg, uint16_t* value) {
    if (!g_bus.part32.empty() && device == KOR_PART32_PHY_DEVICE) {
        *value = g_bus.part32.count(reg) ? g_bus.part32[reg] : 0;
        return KOR_SUCCESS;
    }
    // Unlike I2C, a wrong MDIO address still reads successfully, with 0x0141 in register 0 and 0
    // elsewhere. Detection has to judge the values read, not the status.
    if ((int)g_bus.current == g_bus.mdioAddress) {
        *value = g_bus.phy->read((uint16_t)reg);
    } else {
        *value = reg == 0 ? 0x0141 : 0;  // another PHY
    }
    return KOR_SUCCESS;
}
KOR_STATUS BusWriteEx(KOR_ADAPTER_HANDLE, uint32_t, uint32_t reg, uint16_t value) {
    // Writes to another address are dropped but reported as successful.
    if ((int)g_bus.current == g_bus.mdioAddress) {
        g_bus.phy->write((uint16_t)reg, value);
    }
    return KOR_SUCCESS;
}
KOR_STATUS BusReadI2c(KOR_ADAPTER_HANDLE, uint32_t address, uint16_t* value, uint32_t reg) {
    // With i2cAddress at -1 no address matches, so each I2C access fails with this status.
    if ((int)address != g_bus.i2cAddress) {
        return 0xC86A2006;  // nothing answers
    }
    *value = g_bus.phy->read((uint16_t)reg);
    return KOR_SUCCESS;
}
KOR_STATUS BusWriteI2c(KOR_ADAPTER_HANDLE, uint32_t address, uint16_t value, uint32_t reg) {
    if ((int)address != g_bus.i2cAddress) {
        return 0xC86A2006;
    }
    g_bus.phy->write((uint16_t)reg, value);
    return KOR_SUCCESS;
}
KOR_STATUS BusAcquire(KOR_ADAPTER_HANDLE) {
    ++g_bus.taken;
    return KOR_SUCCESS;
}
KOR_STATUS BusRelease(KOR_ADAPTER_HANDLE) {
    ++g_bus.released;
    return KOR_SUCCESS;
}

class EepromPhy : public FlashRig {
protected:
    void SetUp() override {
        FlashRig::SetUp();
        phy_ = std::make_unique<hostsim::PhyI2cEepromModel>([] { return flashrig::NowNs(); });
        // The reset comes before the model is attached, as it would clear the pointer again. It
        // also puts both PHY addresses back to -1.
        g_bus = {};
        g_bus.phy = phy_.get();
        KOR_ADAPTER_OPERATIONS& ops = adapter_->Operations;
        ops.SetPhyAddress = BusSetAddress;
        ops.GetPhyAddress = BusGetAddress;
        ops.GetPhyId = BusGetId;
        ops.ReadPhyRegister16Ex = BusReadEx;
        ops.WritePhyRegister16Ex = BusWriteEx;
        ops.ReadI2CCombined = BusReadI2c;
        ops.WriteI2CCombined = BusWriteI2c;
        ops.AcquirePhyFlashOwnership = BusAcquire;
        ops.ReleasePhyFlashOwnership = BusRelease;
    }
    // The PHY on MDIO at `address`, the adapter's transport the MDIO one.
    void OnMdio(int address) {
        // Places the PHY and switches the adapter's register functions to MDIO, but does not
        // detect it. The I2C address is left as it was.
        g_bus.mdioAddress = address;
        adapter_->Operations.ReadPhyRegister16 = _KorEepromPhyReadRegisterMdio;
        adapter_->Operations.WritePhyRegister16 = _KorEepromPhyWriteRegisterMdio;
        adapter_->Operations.GetPhyEepromInfo = _KorEepromPhyGetEepromInfoMdio;
    }
    void OnI2c(int address) {
        g_bus.i2cAddress = address;
        adapter_->Operations.ReadPhyRegister16 = _KorEepromPhyReadRegisterI2c;
        adapter_->Operations.WritePhyRegister16 = _KorEepromPhyWriteRegisterI2c;
        adapter_->Operations.GetPhyEepromInfo = _KorEepromPhyGetEepromInfoI2c;
    }
    std::unique_ptr<hostsim::PhyI2cEepromModel> phy_;
};

TEST_F(EepromPhy, MdioDetectionTakesTheCurrentAddressOrScans) {
    struct Case {
        int PhyAt;
        uint32_t Current;
        KOR_STATUS Expected;
        uint32_t Found;
    };
    const Case cases[] = {
        {3, 3, KOR_SUCCESS, 3},            // the current address answers
        {5, 0, KOR_SUCCESS, 5},            // another PHY at the current address: scanned
        {31, 7, KOR_SUCCESS, 31},          // the last address scanned
        {-1, 0, KOR_HARDWARE_FAILURE, 0},  // nothing answers
    };
    for (const Case& c : cases) {
        // Forgets what the previous case found. Otherwise an earlier detection would stand and the
        // case where nothing answers would succeed.
        adapter_->PhyEepromInfo = {};
        adapter_->EepromPhyAddress = 0;
        OnMdio(c.PhyAt);
        g_bus.current = c.Current;
        EXPECT_EQ(_KorEepromPhyDetectMdio(handle_), c.Expected) << c.PhyAt;
        if (c.Expected == KOR_SUCCESS) {
            EXPECT_EQ(adapter_->EepromPhyAddress, c.Found);
            // Detection leaves the adapter's current PHY address on the PHY it found, so a scan
            // from 0 that finds address 5 ends with 5 selected.
            EXPECT_EQ(g_bus.current, c.Found);
            EXPECT_EQ(adapter_->PhyEepromInfo.Size, KOR_EEPROM_PHY_EEPROM_SIZE);
            EXPECT_EQ(adapter_->PhyEepromInfo.Valid, 1);
            EXPECT_EQ(_KorEepromPhyGetPhyAddress(handle_), c.Found);
        } else {
            EXPECT_EQ(adapter_->PhyEepromInfo.Valid, 0);
        }
    }
    // Found before and gone now: the earlier address stands over MDIO; over I2C the scan fails.
    OnMdio(9);
    ASSERT_EQ(_KorEepromPhyDetectMdio(handle_), KOR_SUCCESS);
    g_bus.mdioAddress = -1;
    // Nothing answers at any address now, but the information from the successful detection is
    // still valid, so the call succeeds and keeps address 9.
    EXPECT_EQ(_KorEepromPhyDetectMdio(handle_), KOR_SUCCESS);
    EXPECT_EQ(adapter_->EepromPhyAddress, 9u);
    EXPECT_EQ(_KorEepromPhyDetectI2c(handle_), KOR_HARDWARE_FAILURE);
    // The failed I2C scan must not overwrite the address found earlier.
    EXPECT_EQ(adapter_->EepromPhyAddress, 9u);
}

TEST_F(EepromPhy, I2cDetectionTriesTheUsualAddressThenTheEvenOnes) {
    struct Case {
        int PhyAt;
        KOR_STATUS Expected;
    };
    // 0xBE is the usual address and 0x40 is reached by the scan of even addresses. A PHY at the
    // odd address 0x41 is not tried, so detection fails although it would answer.
    for (const Case c : {Case{0xBE, KOR_SUCCESS}, Case{0x40, KOR_SUCCESS}, Case{0x41, KOR_HARDWARE_FAILURE}}) {
        adapter_->PhyEepromInfo = {};
        OnI2c(c.PhyAt);
        KOR_PHY_EEPROM_INFO info = {};
        // The information was cleared above, so this request has to detect the PHY first.
        EXPECT_EQ(_KorEepromPhyGetEepromInfoI2c(handle_, &info), c.Expected) << c.PhyAt;
        if (c.Expected == KOR_SUCCESS) {
            EXPECT_EQ(adapter_->EepromPhyAddress, (uint32_t)c.PhyAt);
            EXPECT_EQ(info.Size, KOR_EEPROM_PHY_EEPROM_SIZE);
            // The register transport reaches the PHY at the address found.
            uint16_t id = 0;
            ASSERT_EQ(KorReadPhyRegister16(handle_, KOR_EEPROM_PHY_REG_ID, &id), KOR_SUCCESS);
            EXPECT_EQ(id, KOR_EEPROM_PHY_ID);
        }
    }
}

TEST_F(EepromPhy, BytesAndImagesGoThroughTheEepromRegistersUnderOwnership) {
    OnMdio(4);
    ASSERT_EQ(_KorEepromPhyDetectMdio(handle_), KOR_SUCCESS);
    const std::vector<uint8_t> bytes = Pattern(1200, 0x0C);
    std::copy(bytes.begin(), bytes.end(), phy_->eeprom().begin());

    uint8_t b = 0;
    // Offset 700 is 0x2BC, above 255, so the read is right only if more than the low address byte
    // reaches the PHY.
    ASSERT_EQ(_KorEepromPhyReadEeprom8(handle_, 700, &b), KOR_SUCCESS);
    EXPECT_EQ(b, bytes[700]);
    ASSERT_EQ(_KorEepromPhyWriteEeprom8(handle_, 0x2000, 0x5A), KOR_SUCCESS);
    EXPECT_EQ(phy_->eeprom()[0x2000], 0x5A);
    // One read and one write, each taking ownership once and giving it back.
    EXPECT_EQ(g_bus.taken, 2);
    EXPECT_EQ(g_bus.released, 2);

    // An image read gives ownership up at offsets 0, 512 and 1024.
    g_bus.taken = g_bus.released = 0;
    std::vector<uint8_t> image(1200, 0);
    const uint64_t before = flashrig::NowNs();
    ASSERT_EQ(_KorEepromPhyReadEepromImage(handle_, image.data(), 1200, nullptr), KOR_SUCCESS);
    EXPECT_EQ(image, bytes);
    // One take at the start and one after each of the three pauses, at offsets 0, 512 and 1024,
    // make four.
    EXPECT_EQ(g_bus.taken, 4);
    EXPECT_EQ(g_bus.released, 4);
    // Three pauses of at least 5 ms each, so at least 15 ms pass on the simulated clock.
    EXPECT_GE(flashrig::NowNs() - before, 3u * 5000000u);

    EXPECT_EQ(_KorEepromPhyEraseEeprom(handle_), KOR_SUCCESS);
    EXPECT_EQ(phy_->eeprom()[0], 0x00);
}

TEST_F(EepromPhy, AnImageWriteMarksByteZeroInvalidUntilTheRestIsInThenReloads) {
    OnI2c(0xBE);
    ASSERT_EQ(_KorEepromPhyDetectI2c(handle_), KOR_SUCCESS);
    const std::vector<uint8_t> image = {0xA1, 0xB2, 0xC3};
    ASSERT_EQ(_KorEepromPhyWriteEepromImage(handle_, image.data(), 3, 0, nullptr), KOR_SUCCESS);
    using Write = std::pair<uint16_t, uint8_t>;
    // The exact order matters: byte 0 is first set to 0, bytes 1 and 2 follow, and the real 0xA1
    // goes in last. An interruption before that last write leaves byte 0 at 0, which marks the
    // image invalid.
    EXPECT_EQ(phy_->writes(), (std::vector<Write>{{0, 0x00}, {1, 0xB2}, {2, 0xC3}, {0, 0xA1}}));
    EXPECT_EQ(phy_->handshake(0x0011), 0);
    EXPECT_EQ(phy_->handshake(0x0014), KOR_EEPROM_PHY_WRITTEN_KEY);
    EXPECT_EQ(phy_->reloads(), 1u);
    EXPECT_EQ(g_bus.taken, g_bus.released);

    // A byte that never completes ends the loop; byte 0 keeps its 0 and nothing reloads.
    phy_->faults().busy = true;
    const std::vector<uint8_t> other = Pattern(600, 0x44);
    EXPECT_EQ(_KorEepromPhyWriteEepromImage(handle_, other.data(), 600, 0, nullptr), KOR_EEPROM_WRITE_FAILURE);
    // The count is still the one from the first image, so the failed write started no reload.
    EXPECT_EQ(phy_->reloads(), 1u);
    // Ownership is given back on the failure path too; a leak would show as more takes than
    // releases.
    EXPECT_EQ(g_bus.taken, g_bus.released);
}

TEST_F(EepromPhy, CommandsThatNeverCompleteFailAfterTheirPolls) {
    OnMdio(1);
    ASSERT_EQ(_KorEepromPhyDetectMdio(handle_), KOR_SUCCESS);
    phy_->faults().busy = true;
    uint8_t b = 0;
    const uint64_t before = flashrig::NowNs();
    EXPECT_EQ(_KorEepromPhyReadEeprom8Unlocked(handle_, 0, &b), KOR_EEPROM_READ_FAILED);
    // At least 500 ms of simulated time, 500 times 1,000,000 ns, must pass before the read gives
    // up.
    EXPECT_GE(flashrig::NowNs() - before, 500u * 1000000u);
    EXPECT_EQ(_KorEepromPhyWriteEeprom8Unlocked(handle_, 0, 0), KOR_EEPROM_WRITE_FAILURE);
}

TEST_F(EepromPhy, ReloadOutcomes) {
    OnMdio(2);
    ASSERT_EQ(_KorEepromPhyDetectMdio(handle_), KOR_SUCCESS);
    struct Case {
        bool Fails;
        bool Hangs;
        KOR_STATUS Expected;
    };
    for (const Case c : {Case{false, false, KOR_SUCCESS}, Case{true, false, KOR_EEPROM_READ_FAILED},
                         Case{false, true, KOR_TIMEOUT_ERROR}}) {
        // Both faults are set in each round, so one from the previous round cannot carry over.
        phy_->faults().reloadFails = c.Fails;
        phy_->faults().reloadHangs = c.Hangs;
        EXPECT_EQ(_KorEepromPhyReload(handle_), c.Expected) << c.Fails << c.Hangs;
    }
    // The model counts the failed and the hanging reload as well, one for each case.
    EXPECT_EQ(phy_->reloads(), 3u);
}

TEST_F(EepromPhy, VersionTexts) {
    OnMdio(6);
    char text[32] = {};
    uint32_t size = sizeof(text);
    // No detection ran before this, so the version call has to find the PHY at address 6 itself.
    ASSERT_EQ(_KorEepromPhyGetFirmwareVersionExString(handle_, 0, text, &size), KOR_SUCCESS);
    // The word is split into hexadecimal digits: 1, then 2, then the low byte as 34.
    EXPECT_STREQ(text, "1.2.34");  // the model's version word 0x1234
    KOR_PHY_FIRMWARE_VERSION version = {};
    // Filled beforehand to show what happens to a field this PHY does not supply. The top bit
    // marks a field as valid: supplied fields come back with it set, while this one loses the bit
    // and keeps its 7.
    version.Field[3] = 0x80000007;
    ASSERT_EQ(_KorEepromPhyGetFirmwareVersionEx(handle_, 0, &version), KOR_SUCCESS);
    EXPECT_EQ(version.Field[0], 0x80000001u);
    EXPECT_EQ(version.Field[2], 0x80000034u);
    EXPECT_EQ(version.Field[3], 0x00000007u);
    EXPECT_EQ(_KorEepromPhyGetFirmwareVersionEx(handle_, 1, &version), KOR_INVALID_PARAMETER);

    // The registers are printed in hexadecimal: 0x0102 gives 1.2, 0x0034 gives 3.4 and 0x0056
    // gives 56.
    g_bus.part32 = {{KOR_PART32_PHY_REG_VERSION, 0x0102},
                    {KOR_PART32_PHY_REG_REVISION, 0x0034},
                    {KOR_PART32_PHY_REG_BUILD, 0x0056}};
    ASSERT_EQ(_KorPart32PhyGetFirmwareVersionExString(handle_, 0, text, &size), KOR_SUCCESS);
    EXPECT_STREQ(text, "1.2.3.4.56");
    // The size includes the terminating zero, so 1.2.3 fits exactly in 6 bytes.
    uint32_t small = 6;
    ASSERT_EQ(_KorPart32PhyGetFirmwareVersionExString(handle_, 0, text, &small), KOR_SUCCESS);
    EXPECT_STREQ(text, "1.2.3");  // cut at whole fields within the buffer
    // One byte less has no room for the third field and its terminator, so the text ends after 1.2
    // and the call still succeeds.
    small = 5;
    ASSERT_EQ(_KorPart32PhyGetFirmwareVersionExString(handle_, 0, text, &small), KOR_SUCCESS);
    EXPECT_STREQ(text, "1.2");

    // A buffer of no bytes cannot hold even the terminator, so it is refused instead of cut.
    uint32_t none = 0;
    EXPECT_EQ(_KorPart32PhyGetFirmwareVersionExString(handle_, 0, text, &none), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorPart32PhyGetFirmwareVersionExString(nullptr, 0, text, &size), KOR_INVALID_ADAPTER_HANDLE);
    EXPECT_EQ(_KorEepromPhyGetFirmwareVersionExString(handle_, 0, nullptr, &size), KOR_INVALID_PARAMETER);

    // No PHY found: the version read fails.
    g_bus.mdioAddress = -1;
    // The earlier detection must be forgotten as well. While it is valid, its address would stand
    // and the missing PHY would not be noticed here.
    adapter_->PhyEepromInfo = {};
    EXPECT_EQ(_KorEepromPhyGetFirmwareVersionExString(handle_, 0, text, &size), KOR_HARDWARE_FAILURE);
}

}  // namespace
