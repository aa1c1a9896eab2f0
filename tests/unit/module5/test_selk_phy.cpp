// The 40-gigabit module's external PHYs on the simulated boards: which road a PHY register
// takes, the external PHY's information at bring-up, the PHY-flash search over the PHY ports
// and the ownership given back after a failed preparation, the checksummed I2C transfers and
// their retries, byte writes through the I2C command register (to the device address named),
// the sideband fabric, the SFP
// type, the EEPROM PHY's image write and the PHY identification NVM.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "kor_ops_logic.h"
#include "kor_phy_firmware_version.h"
#include "kor_phy_i2c_eeprom.h"
#include "model/phy_i2c_eeprom_model.h"
#include "model/phy_nvr_flash.h"
#include "model/selk/selk_mdio.h"
#include "model/selk/selk_model.h"
#include "private/selk_i_phy.h"
#include "test_selk_i_fixture.h"

namespace {

using selktest::kBus;
using selktest::kNvmFlags;
using selktest::SelkFunction;

constexpr uint16_t kFlashPhyDevice = 0x1589;      // MAC type 0x50001, the NVR-flash PHY
constexpr uint16_t kEepromPhyDevice = 0x37D3;     // MAC type 0x50003, the EEPROM PHY
constexpr uint16_t kFlatFlashPhyDevice = 0x37D2;  // MAC type 0x50003, the NVR-flash PHY
constexpr int64_t kApi18 = 0x010800;              // PHY registers over MDIO
constexpr uint32_t kMdioCommandPort0 = 0x8818C;

struct Board {
    uint16_t deviceId;
    std::map<std::string, int64_t> faults;
};

// One host whose functions sit on buses kBus, kBus + 1 ...; each is opened as the update tool
// opens it.
class SelkPhy : public selktest::SelkHost {
protected:
    std::vector<KOR_ADAPTER_HANDLE> Start(const std::vector<Board>& boards) {
        std::vector<nlohmann::json> functions;
        for (size_t i = 0; i < boards.size(); ++i) {
            nlohmann::json f = SelkFunction((uint8_t)(kBus + i), 0, boards[i].deviceId, boards[i].faults);
            f["interface"] = "vmnic" + std::to_string(10 + i);
            functions.push_back(f);
        }
        StartHost(functions);
        std::vector<KOR_ADAPTER_HANDLE> handles;
        for (size_t i = 0; i < boards.size(); ++i) {
            KOR_ADAPTER_HANDLE handle = nullptr;
            EXPECT_EQ(Open(kNvmFlags, &handle, selktest::Location((uint8_t)(kBus + i))), KOR_SUCCESS);
            handles.push_back(handle);
        }
        return handles;
    }
    KOR_ADAPTER_HANDLE Start(uint16_t deviceId, const std::map<std::string, int64_t>& faults = {}) {
        return Start(std::vector<Board>{{deviceId, faults}})[0];
    }
    static std::string Where(size_t i) {
        char text[16];
        snprintf(text, sizeof(text), "0000:%02x:00.0", (unsigned)(kBus + i));
        return text;
    }
    hostsim::selk::ExternalPhys& Phys(size_t i = 0) {
        return dynamic_cast<hostsim::selk::SelkModel&>(host().function(*hostsim::PciLocation::parse(Where(i)))->model())
            .phys();
    }
};

// The firmware's PHY commands above API 1.8; below it MDIO cycles through the controller of the
// MDIO port, which the sim leaves holding the last command.
TEST_F(SelkPhy, APhyRegisterGoesThroughTheFirmwareOrOverMdioAsTheVersionsSay) {
    struct Case {
        uint16_t deviceId;
        int64_t api;
        int64_t firmware;
        bool overMdio;
    };
    const Case cases[] = {
        {kFlashPhyDevice, 0, 0, false},
        {kFlashPhyDevice, kApi18, 0, true},  // this device stays on MDIO whatever its firmware
        {kFlatFlashPhyDevice, kApi18, 0x50000, true},
    };
    std::vector<Board> boards;
    for (const Case& c : cases) {
        Board b{c.deviceId, {}};
        if (c.api != 0) {
            b.faults["api_version"] = c.api;
        }
        if (c.firmware != 0) {
            b.faults["fw_version"] = c.firmware;
        }
        boards.push_back(b);
    }
    const std::vector<KOR_ADAPTER_HANDLE> handles = Start(boards);
    for (size_t i = 0; i < boards.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << std::hex << c.deviceId << " api " << c.api);
        KOR_ADAPTER_HANDLE handle = handles[i];
        uint16_t version = 0;
        ASSERT_EQ(KorReadPhyRegister16Ex(handle, hostsim::kNvrPhyDevice, 0x0020, &version), KOR_SUCCESS);
        EXPECT_EQ(version, hostsim::kNvrPhyFirmwareVersion);
        ASSERT_EQ(KorWritePhyRegister16Ex(handle, hostsim::kNvrPhyDevice, 0xC001, 0x1234), KOR_SUCCESS);
        uint16_t back = 0;
        ASSERT_EQ(KorReadPhyRegister16Ex(handle, hostsim::kNvrPhyDevice, 0xC001, &back), KOR_SUCCESS);
        EXPECT_EQ(back, 0x1234);
        EXPECT_EQ(DeviceRegister(kMdioCommandPort0, Where(i).c_str()) != 0, c.overMdio);
        if (c.overMdio) {
            SetFault("mdio_stuck", 1, Where(i).c_str());
            EXPECT_EQ(KorReadPhyRegister16Ex(handle, hostsim::kNvrPhyDevice, 0x0020, &version),
                      KOR_SELK_PHY_REGISTER_FAILED);
        }
    }
}

TEST_F(SelkPhy, BringUpFillsTheExternalPhyOrOnlyWarnsForADeviceWithout) {
    KOR_ADAPTER_HANDLE handle = Start(kFlashPhyDevice);
    const KOR_SELK_EXTERNAL_PHY& phy = Context(handle)->ExternalPhy;
    EXPECT_EQ(phy.InfoValid, 1);
    EXPECT_EQ(phy.Type, 19u);
    for (uint32_t k = 0; k < KOR_SELK_PHY_PORTS; ++k) {
        EXPECT_EQ(phy.Address[k], hostsim::selk::kPhyAddressBase + k);
    }
    EXPECT_EQ(Adapter(handle)->CachedPhyId, KOR_SELK_PHY_ID_NOT_READ);
    EXPECT_EQ(Adapter(handle)->PhyNvmType, 2u);
}

TEST_F(SelkPhy, ADeviceWithoutAnExternalPhyTypeLeavesTheInformationInvalid) {
    KOR_ADAPTER_HANDLE handle = Start(0x1572);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(Context(handle)->ExternalPhy.InfoValid, 0);
    uint32_t type = 0;
    EXPECT_EQ(_KorSelkGetExternalPhyType(Adapter(handle), &type), KOR_INVALID_PARAMETER);
}

// The flash sits behind the PHY of PHY port 2; the search from port 0 finds it on its third
// try and the PHY used before is current again afterwards.
TEST_F(SelkPhy, TheFlashSearchFindsTheFlashOnAnotherPhyPort) {
    const std::vector<KOR_ADAPTER_HANDLE> handles =
        Start({{kFlashPhyDevice, {{"phy_flash_port", 2}}},
               {kFlashPhyDevice, {{"phy_flash_port", 2}, {"api_version", kApi18}}}});
    for (size_t i = 0; i < handles.size(); ++i) {
        SCOPED_TRACE(i == 0 ? "through the firmware" : "over MDIO");
        KOR_ADAPTER_HANDLE handle = handles[i];
        const uint32_t before = KorGetPhyAddress(handle);
        KOR_PHY_FLASH_INFO info = {};
        ASSERT_EQ(KorGetPhyFlashInfo(handle, &info), KOR_SUCCESS);
        EXPECT_EQ(Context(handle)->ExternalPhy.FlashPhyAddress, hostsim::selk::kPhyAddressBase + 2);
        EXPECT_EQ(KorGetPhyAddress(handle), before);
        EXPECT_EQ(info.Size, hostsim::PhyNvrFlash::sizeOf(hostsim::kNvrPhyDefaultJedec));
        // The flash operations reach the flash PHY, not the current one.
        ASSERT_EQ(KorAcquirePhyFlashOwnership(handle), KOR_SUCCESS);
        ASSERT_EQ(KorWritePhyFlash8(handle, 0x10, 0x5A), KOR_SUCCESS);
        ASSERT_EQ(KorReleasePhyFlashOwnership(handle), KOR_SUCCESS);
        EXPECT_EQ(Phys(i).nvrPhy(2)->flash(0x10, 1)[0], 0x5A);
        EXPECT_EQ(KorGetPhyAddress(handle), before);
    }
}

// The PHY's firmware version word (1E.0020) through the public call, the same word the
// extended version splits into its first two parts.
TEST_F(SelkPhy, ThePhyFirmwareVersionIsItsVendorDevicesVersionWord) {
    KOR_ADAPTER_HANDLE handle = Start(kFlashPhyDevice);
    uint16_t version = 0;
    ASSERT_EQ(KorGetPhyFirmwareVersion(handle, &version), KOR_SUCCESS);
    KOR_PHY_FIRMWARE_VERSION parts = {};
    ASSERT_EQ(KorGetPhyFirmwareVersionEx(handle, 0, &parts), KOR_SUCCESS);
    EXPECT_EQ(version >> 8, parts.Field[0] & KOR_PHY_VERSION_FIELD_VALUE);
    EXPECT_EQ(version & 0xFF, parts.Field[1] & KOR_PHY_VERSION_FIELD_VALUE);
    EXPECT_NE(version, 0);
}

// The reset goes to the PHY of every PHY port the select register names present; the flash
// PHY's processor then runs the image its flash holds.
TEST_F(SelkPhy, ThePhyResetReachesEveryPresentPortAndRestartsFromTheFlash) {
    KOR_ADAPTER_HANDLE handle = Start(kFlashPhyDevice);
    const std::vector<uint8_t> image =
        hostsim::selk::buildPhyFirmwareImage(hostsim::selk::PhyKind::NvrFlash, {4, 1, 2, 3, 9});
    ASSERT_TRUE(Phys().nvrPhy(0)->store(0, image));
    EXPECT_EQ(Phys().nvrPhy(0)->runningVersion()[0], hostsim::kNvrPhyFirmwareVersion);
    const uint32_t before = KorGetPhyAddress(handle);
    ASSERT_EQ(KorResetPhy(handle), KOR_SUCCESS);
    EXPECT_EQ(Phys().nvrPhy(0)->runningVersion(), (std::array<uint16_t, 3>{0x0401, 0x0023, 0x0009}));
    for (uint32_t k = 0; k < KOR_SELK_PHY_PORTS; ++k) {
        uint16_t control = 0;
        ASSERT_TRUE(Phys().nvrPhy(k)->read(hostsim::kNvrPhyDevice, 0xC001, control));
        EXPECT_NE(control & 0x8000, 0) << "PHY port " << k;
    }
    EXPECT_EQ(KorGetPhyAddress(handle), before);
}

TEST_F(SelkPhy, APreparationThatFailsGivesBackThePhyInterfaceAndTheNvm) {
    KOR_ADAPTER_HANDLE handle = Start(kFlashPhyDevice);
    KOR_PHY_FLASH_INFO info = {};
    ASSERT_EQ(KorGetPhyFlashInfo(handle, &info), KOR_SUCCESS);
    SetFault("phy_nvr_stuck", 1);
    EXPECT_NE(KorAcquirePhyFlashOwnership(handle), KOR_SUCCESS);
    EXPECT_EQ(Adapter(handle)->PhyInterfaceOwned, 0);
    EXPECT_EQ(Adapter(handle)->PhyFlashOwned, 0);
    SetFault("phy_nvr_stuck", 0);
    EXPECT_EQ(KorAcquirePhyFlashOwnership(handle), KOR_SUCCESS);
    EXPECT_EQ(KorReleasePhyFlashOwnership(handle), KOR_SUCCESS);
}

// The PHY interface is taken once however often it is asked for and given back once; with the
// tools queue (the update tool's open) taking it changes nothing at the firmware, which keeps
// driving the PHY; without it the firmware's link management is off while it is held.
TEST_F(SelkPhy, ThePhyInterfaceIsHeldOnceAndLeftAloneUnderTheToolsQueue) {
    nlohmann::json second = SelkFunction((uint8_t)(kBus + 1), 0, kFlashPhyDevice);
    second["interface"] = "vmnic11";
    StartHost({SelkFunction(kBus, 0, kFlashPhyDevice), second});
    KOR_ADAPTER_HANDLE tools = nullptr;
    KOR_ADAPTER_HANDLE plain = nullptr;
    ASSERT_EQ(Open(kNvmFlags, &tools), KOR_SUCCESS);
    ASSERT_EQ(Open(kNvmFlags | KOR_INIT_FLAG_NVM_ON_ADMIN_QUEUE, &plain, selktest::Location((uint8_t)(kBus + 1))),
              KOR_SUCCESS);
    ASSERT_TRUE(Context(tools)->Hw.use_tools_queue);
    ASSERT_FALSE(Context(plain)->Hw.use_tools_queue);
    struct Case {
        KOR_ADAPTER_HANDLE handle;
        size_t board;
        bool firmwareWhileHeld;
    };
    for (const Case& c : {Case{tools, 0, true}, Case{plain, 1, false}}) {
        SCOPED_TRACE(c.board);
        ASSERT_EQ(KorAcquirePhyInterface(c.handle), KOR_SUCCESS);
        ASSERT_EQ(KorAcquirePhyInterface(c.handle), KOR_SUCCESS);
        EXPECT_EQ(Adapter(c.handle)->PhyInterfaceOwned, 1);
        EXPECT_EQ(Phys(c.board).firmwareDrivesPhy(), c.firmwareWhileHeld);
        ASSERT_EQ(KorReleasePhyInterface(c.handle), KOR_SUCCESS);
        EXPECT_EQ(Adapter(c.handle)->PhyInterfaceOwned, 0);
        EXPECT_TRUE(Phys(c.board).firmwareDrivesPhy());
        EXPECT_EQ(KorReleasePhyInterface(c.handle), KOR_SUCCESS);
    }
}

// A read whose request the PHY answers 0xBADA/0xBD is tried again after a bus reset, three
// attempts in all.
TEST_F(SelkPhy, ACombinedTransferRetriesAChecksumRejectionUpToThreeAttempts) {
    struct Case {
        int64_t rejections;
        KOR_STATUS status;
    };
    const Case cases[] = {{0, KOR_SUCCESS}, {2, KOR_SUCCESS}, {3, KOR_IO_FAILURE}};
    const std::vector<KOR_ADAPTER_HANDLE> handles =
        Start({{kEepromPhyDevice, {}}, {kEepromPhyDevice, {}}, {kEepromPhyDevice, {}}});
    for (size_t i = 0; i < handles.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.rejections);
        SetFault("i2c_xsum_reject", c.rejections, Where(i).c_str());
        const uint32_t rejectedBefore = Phys(i).bitBangBus()->rejected();
        uint16_t id = 0;
        EXPECT_EQ(KorReadI2CCombined(handles[i], hostsim::selk::kEepromPhyI2cAddress, &id, 0), c.status);
        EXPECT_EQ(Phys(i).bitBangBus()->rejected() - rejectedBefore, (uint32_t)c.rejections);
        if (c.status == KOR_SUCCESS) {
            EXPECT_EQ(id, hostsim::kEepromPhyId);
        }
    }
}

TEST_F(SelkPhy, ACombinedWriteReachesThePhyAndAnAbsentPhyFailsEveryAttempt) {
    KOR_ADAPTER_HANDLE handle = Start(kEepromPhyDevice);
    ASSERT_EQ(KorWriteI2CCombined(handle, hostsim::selk::kEepromPhyI2cAddress, 0x4321, 0x0014), KOR_SUCCESS);
    EXPECT_EQ(Phys().eepromPhy()->handshake(0x0014), 0x4321);
    // Another device address: nothing acknowledges.
    uint16_t value = 0;
    EXPECT_EQ(KorReadI2CCombined(handle, 0xB0, &value, 0), KOR_IO_FAILURE);
    const uint8_t bytes[2] = {0x12, 0x34};
    EXPECT_EQ(_KorSelkI2cChecksum(bytes, 2), hostsim::selk::i2cChecksum(bytes, 2));
    const uint8_t carry[2] = {0xFF, 0x02};  // 0x101: the carry comes back in
    EXPECT_EQ(_KorSelkI2cChecksum(carry, 2), (uint8_t)~0x02);
}

// MAC type 0x50003 writes bytes through the I2C command register: 16 bits per command, the
// neighbour read first and written back unchanged.
TEST_F(SelkPhy, AByteWriteKeepsItsNeighbourStaysInThePageAndReportsTheErrorBit) {
    KOR_ADAPTER_HANDLE handle = Start(kEepromPhyDevice);
    ASSERT_EQ(KorWriteI2CEeprom8(handle, 0x10, 0xAB), KOR_SUCCESS);
    ASSERT_EQ(KorWriteI2CEeprom8(handle, 0x11, 0xCD), KOR_SUCCESS);
    ASSERT_EQ(KorWriteI2CEeprom8(handle, 0xFE, 0x5A), KOR_SUCCESS);
    ASSERT_EQ(KorWriteI2CEeprom8(handle, 0xFF, 0xC3), KOR_SUCCESS);
    const auto& page = Phys().moduleEeprom();
    EXPECT_EQ(page[0x10], 0xAB);
    EXPECT_EQ(page[0x11], 0xCD);
    EXPECT_EQ(page[0xFE], 0x5A);
    EXPECT_EQ(page[0xFF], 0xC3);
    uint8_t back = 0;
    ASSERT_EQ(KorReadI2CEeprom8(handle, 0xFF, &back), KOR_SUCCESS);
    EXPECT_EQ(back, 0xC3);
    SetFault("i2c_error", 1);
    EXPECT_EQ(KorWriteI2CEeprom8(handle, 0x20, 1), KOR_IO_FAILURE);
    SetFault("i2c_error", 0);
    SetFault("i2c_not_ready", 1);
    EXPECT_EQ(KorReadI2CEeprom8(handle, 0x20, &back), KOR_TIMEOUT_ERROR);
}

// A byte for the identification NVM at 0xA8 (on the second function's I2C port) reaches it
// and leaves the module EEPROM at 0xA0 alone.
TEST_F(SelkPhy, AByteWriteReachesTheDeviceAddressItNames) {
    StartHost({SelkFunction(kBus, 1, kEepromPhyDevice, {})});
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kNvmFlags, &handle, selktest::Location(kBus, 1)), KOR_SUCCESS);
    hostsim::selk::ExternalPhys& phys =
        dynamic_cast<hostsim::selk::SelkModel&>(host().function(*hostsim::PciLocation::parse("0000:5e:00.1"))->model())
            .phys();
    const std::array<uint8_t, 256> module = phys.moduleEeprom();
    ASSERT_EQ(KorWriteI2CByte(handle, 0x21, 0xA8, 0x5C), KOR_SUCCESS);
    uint8_t back = 0;
    ASSERT_EQ(KorReadPhyIdNvm8(handle, 0x21, &back), KOR_SUCCESS);
    EXPECT_EQ(back, 0x5C);
    ASSERT_EQ(KorReadI2CByte(handle, 0x21, 0xA8, &back), KOR_SUCCESS);
    EXPECT_EQ(back, 0x5C);
    EXPECT_EQ(phys.moduleEeprom(), module);
}

TEST_F(SelkPhy, TheSidebandRefusesBadArgumentsUntouchedAndReportsItsErrorBits) {
    KOR_ADAPTER_HANDLE handle = Start(kEepromPhyDevice);
    uint32_t value = 0;
    ASSERT_EQ(KorWriteSbQrhbRegister(handle, 0x1234, 2, 0xCAFE), KOR_SUCCESS);
    const uint32_t command = DeviceRegister(KOR_SELK_REG_SIDEBAND_COMMAND);
    EXPECT_EQ(command & 0xFFFF, 0x1234u);
    EXPECT_EQ((command >> 28) & 7, 2u);
    EXPECT_EQ(_KorSelkReadSbQrhbRegister(handle, 0x10000, 1, &value), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorSelkWriteSbQrhbRegister(handle, 0x10, 8, 0), KOR_INVALID_PARAMETER);
    EXPECT_EQ(DeviceRegister(KOR_SELK_REG_SIDEBAND_COMMAND), command);
    SetFault("sideband_error", 1);
    EXPECT_EQ(_KorSelkReadSbQrhbRegister(handle, 0x10, 1, &value), KOR_QRHB_ACCESS_FAILED);
}

TEST_F(SelkPhy, TheSfpTypeComesFromThePhyTypeCodeOrTheModuleIdentifier) {
    struct Case {
        int64_t phyType;
        int64_t identifier;
        uint32_t sfpType;
    };
    const Case cases[] = {
        {3, 0, 1}, {34, 0, 1}, {17, 0, 0}, {49, 0, 0}, {40, 0x0D, 3}, {40, 0x03, 3}, {40, 0x11, 2},
    };
    KOR_ADAPTER_HANDLE handle = Start(kFlashPhyDevice);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.phyType << " " << c.identifier);
        SetFault("phy_type_code", c.phyType);
        SetFault("module_identifier", c.identifier);
        EXPECT_EQ(KorGetSfpType(handle), c.sfpType);
    }
}

// The image goes in with byte 0 held at 0 until the rest is written; one the EEPROM cannot
// hold is refused before anything is written.
TEST_F(SelkPhy, TheEepromImageWritesByteZeroLastAndRefusesAnOversizedImage) {
    KOR_ADAPTER_HANDLE handle = Start(kEepromPhyDevice);
    KOR_PHY_EEPROM_INFO info = {};
    ASSERT_EQ(KorGetPhyEepromInfo(handle, &info), KOR_SUCCESS);
    hostsim::PhyI2cEepromModel& model = *Phys().eepromPhy();
    const uint8_t one[1] = {0x77};
    const size_t before = model.writes().size();
    ASSERT_EQ(KorWritePhyEepromImage(handle, one, 1, 0, nullptr), KOR_SUCCESS);
    const std::vector<std::pair<uint16_t, uint8_t>> written(model.writes().begin() + (long)before,
                                                            model.writes().end());
    const std::vector<std::pair<uint16_t, uint8_t>> expected = {{0, 0}, {0, 0x77}};
    EXPECT_EQ(written, expected);
    EXPECT_EQ(model.handshake(0x0014), KOR_EEPROM_PHY_WRITTEN_KEY);

    const std::vector<uint8_t> oversized(0x10001, 0x11);
    const size_t writes = model.writes().size();
    EXPECT_EQ(KorWritePhyEepromImage(handle, oversized.data(), (uint32_t)oversized.size(), 0, nullptr),
              KOR_INVALID_PARAMETER);
    EXPECT_EQ(model.writes().size(), writes);
}

// A byte write that never ends stops the image there: nothing after it is written, and byte 0
// stays 0, so the EEPROM holds no image the PHY would take.
TEST_F(SelkPhy, AnEepromWriteThatNeverEndsStopsTheImageWithByteZeroClear) {
    KOR_ADAPTER_HANDLE handle = Start(kEepromPhyDevice, {{"phy_eeprom_write_fail_at", 3}});
    KOR_PHY_EEPROM_INFO info = {};
    ASSERT_EQ(KorGetPhyEepromInfo(handle, &info), KOR_SUCCESS);
    hostsim::PhyI2cEepromModel& model = *Phys().eepromPhy();
    const uint8_t image[4] = {0x77, 0x01, 0x02, 0x03};
    const size_t before = model.writes().size();
    EXPECT_NE(KorWritePhyEepromImage(handle, image, sizeof image, 0, nullptr), KOR_SUCCESS);
    const std::vector<std::pair<uint16_t, uint8_t>> written(model.writes().begin() + (long)before,
                                                            model.writes().end());
    const std::vector<std::pair<uint16_t, uint8_t>> expected = {{0, 0}, {1, 0x01}};
    EXPECT_EQ(written, expected);
    EXPECT_EQ(model.eeprom()[0], 0);
}

TEST_F(SelkPhy, TheIdentificationNvmIsFoundOnPort1Or3AndTakesWholeImagesOnly) {
    struct Case {
        int64_t port;
        bool supported;
        uint8_t configured;
    };
    const Case cases[] = {{0, true, 1}, {3, true, 3}, {5, false, 3}};
    std::vector<Board> boards;
    for (const Case& c : cases) {
        boards.push_back({kEepromPhyDevice, {{"phy_id_nvm_port", c.port}}});
    }
    const std::vector<KOR_ADAPTER_HANDLE> handles = Start(boards);
    for (size_t i = 0; i < boards.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.port);
        KOR_ADAPTER_HANDLE handle = handles[i];
        EXPECT_EQ(KorIsPhyIdNvmSupported(handle), c.supported);
        EXPECT_EQ(Context(handle)->ExternalPhy.IdNvmPort, c.configured);
        if (!c.supported) {
            continue;
        }
        std::vector<uint8_t> image(256);
        for (size_t n = 0; n < image.size(); ++n) {
            image[n] = (uint8_t)(n * 3 + 1);
        }
        ASSERT_EQ(KorWritePhyIdNvmImage(handle, image.data(), (uint32_t)image.size(), nullptr), KOR_SUCCESS);
        std::vector<uint8_t> back(256);
        ASSERT_EQ(KorReadPhyIdNvmImage(handle, back.data(), (uint32_t)back.size(), nullptr), KOR_SUCCESS);
        EXPECT_EQ(back, image);
        const std::vector<uint8_t> oversized(257, 0);
        EXPECT_EQ(KorWritePhyIdNvmImage(handle, oversized.data(), 257, nullptr), KOR_INVALID_PARAMETER);
        ASSERT_EQ(KorReadPhyIdNvmImage(handle, back.data(), (uint32_t)back.size(), nullptr), KOR_SUCCESS);
        EXPECT_EQ(back, image);
        uint8_t byte = 0;
        EXPECT_EQ(KorReadPhyIdNvm8(handle, 0x100, &byte), KOR_INVALID_PARAMETER);
    }
}

}  // namespace
