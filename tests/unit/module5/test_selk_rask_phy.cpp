// The 40-gigabit module's Rask PHY (0x158A) and register-window PHY (0x15FF) on the simulated
// boards: the PHY firmware versions, the temperature sensor and its threshold, the line
// loopback, FEC per lane and bank and through the firmware's PHY configuration, the EEPROM
// arbitration, the three Rask firmware uploads with the PHY's CRC answers, and the
// register-window upload with its check and the reset.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kor_ops_logic.h"
#include "kor_phy_nvm_type.h"
#include "model/phy_nvr_flash.h"
#include "model/rask_phy.h"
#include "model/selk/selk_mdio.h"
#include "model/selk/selk_model.h"
#include "private/selk_i_phy.h"
#include "private/selk_i_phy_rask.h"
#include "shared/selk_phy.h"
#include "test_selk_i_fixture.h"

namespace {

using selktest::kBus;
using selktest::kNvmFlags;
using selktest::SelkFunction;

constexpr uint16_t kRaskDevice = 0x158A;
constexpr uint16_t kWindowDevice = 0x15FF;
constexpr uint16_t kFlashPhyDevice = 0x1589;
constexpr uint32_t kPhyFirmwareModuleBytes = 0x20000;  // the PHY Firmware flash module of 0x158A

class SelkRaskPhy : public selktest::SelkHost {
protected:
    KOR_ADAPTER_HANDLE Start(uint16_t deviceId, const std::map<std::string, int64_t>& faults = {}) {
        StartHost({SelkFunction(kBus, 0, deviceId, faults)});
        KOR_ADAPTER_HANDLE handle = nullptr;
        EXPECT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
        return handle;
    }
    hostsim::selk::ExternalPhys& Phys() {
        return dynamic_cast<hostsim::selk::SelkModel&>(
                   host().function(*hostsim::PciLocation::parse("0000:5e:00.0"))->model())
            .phys();
    }
    uint16_t Register(uint8_t device, uint16_t reg) {
        uint16_t value = 0xDEAD;
        EXPECT_TRUE(Phys().raskPhy()->read(device, reg, value));
        return value;
    }
    void SetRegister(uint8_t device, uint16_t reg, uint16_t value) {
        EXPECT_TRUE(Phys().raskPhy()->write(device, reg, value));
    }
};

// A module's data whose 32-bit items pass the PHY's check (their sum is 0).
std::vector<uint16_t> CheckedModuleData(uint32_t items, uint16_t seed) {
    std::vector<uint32_t> words;
    for (uint32_t i = 0; i + 1 < items; ++i) {
        words.push_back((uint32_t)(seed + i) * 0x10001u + 7);
    }
    words.push_back(hostsim::raskUploadCheckWord(words));
    std::vector<uint16_t> data;
    for (uint32_t w : words) {
        data.push_back((uint16_t)w);
        data.push_back((uint16_t)(w >> 16));
    }
    return data;
}

// A Rask firmware file: words 1-3 the module offsets (each from its own word), each module its
// length in words then its header and data; padded to `total` words.
std::vector<uint16_t> RaskImage(const std::vector<std::vector<uint16_t>>& modules, uint32_t total) {
    std::vector<uint16_t> image(4, 0);
    for (size_t m = 0; m < 3; ++m) {
        const uint32_t header = m == 2 ? 2 : 3;
        image[1 + m] = (uint16_t)(image.size() - (1 + m));
        image.push_back((uint16_t)(modules[m].size() + header));
        image.insert(image.end(), header - 1, 0);
        image.insert(image.end(), modules[m].begin(), modules[m].end());
    }
    image.resize(std::max<size_t>(total, image.size()), 0xFFFF);
    return image;
}

std::vector<uint8_t> Bytes(const std::vector<uint16_t>& words) {
    std::vector<uint8_t> bytes;
    for (uint16_t w : words) {
        bytes.push_back((uint8_t)w);
        bytes.push_back((uint8_t)(w >> 8));
    }
    return bytes;
}

std::string VersionString(KOR_ADAPTER_HANDLE handle, uint32_t type, KOR_STATUS* status) {
    char text[32] = {};
    uint32_t size = sizeof(text);
    *status = KorGetPhyFirmwareVersionExString(handle, type, text, &size);
    return text;
}

TEST_F(SelkRaskPhy, EachPhyTypeGivesItsFirmwareVersionsInItsOwnForm) {
    KOR_ADAPTER_HANDLE handle = Start(kRaskDevice);
    struct Case {
        uint32_t type;
        KOR_STATUS status;
        const char* text;
    };
    const Case cases[] = {{1, KOR_SUCCESS, "0019.4001"},
                          {2, KOR_SUCCESS, "10A5.2047"},
                          {3, KOR_SUCCESS, "0213"},
                          {4, KOR_INVALID_PARAMETER, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        KOR_STATUS status = 0;
        EXPECT_EQ(VersionString(handle, c.type, &status), c.text);
        EXPECT_EQ(status, c.status);
    }
    KOR_SELK_PHY_VERSION_RECORD record = {};
    ASSERT_EQ(_KorSelkRaskGetFirmwareVersionEx(handle, 1, &record), KOR_SUCCESS);
    EXPECT_EQ(record.Part[0], KOR_SELK_PHY_VERSION_PRESENT | hostsim::kRaskSbusVersion);
    EXPECT_EQ(record.Part[1], 0u);
    EXPECT_EQ(record.Part[2], KOR_SELK_PHY_VERSION_PRESENT | hostsim::kRaskSbusBuild);
}

TEST_F(SelkRaskPhy, TheNvrFlashPhyGivesFiveHexadecimalParts) {
    KOR_ADAPTER_HANDLE handle = Start(kFlashPhyDevice);
    const std::vector<uint8_t> image =
        hostsim::selk::buildPhyFirmwareImage(hostsim::selk::PhyKind::NvrFlash, {0x1A, 2, 3, 0xB, 0x2C});
    ASSERT_TRUE(Phys().nvrPhy(0)->store(0, image));
    ASSERT_EQ(KorResetPhy(handle), KOR_SUCCESS);
    KOR_STATUS status = 0;
    EXPECT_EQ(VersionString(handle, 0, &status), "1A.2.3.B.2C");
    EXPECT_EQ(status, KOR_SUCCESS);
    VersionString(handle, 1, &status);
    EXPECT_EQ(status, KOR_INVALID_PARAMETER);
}

// The sensor's reading is offset by 75; the threshold lives in the high byte of the same
// register; the sensor's configuration register is back as it was after a reading.
// FEC through the firmware's PHY configuration: the capabilities and the mode from the
// abilities' initial report (both FECs able, none requested on this board); a set mode goes
// into the FEC byte of the configuration sent, the abilities' bits kept, and into the link
// settings. A board without the Rask PHY has no FEC slots.
TEST_F(SelkRaskPhy, FecModesGoIntoThePhyConfiguration) {
    KOR_ADAPTER_HANDLE handle = Start(kRaskDevice);
    uint32_t value = 0;
    ASSERT_EQ(KorGetFecCapabilities(handle, &value), KOR_SUCCESS);
    EXPECT_EQ(value, 1u | 4u | 8u);
    ASSERT_EQ(KorGetFecMode(handle, &value), KOR_SUCCESS);
    EXPECT_EQ(value, 1u);
    struct Case {
        uint32_t mode;
        uint8_t fecByte;
    };
    const Case cases[] = {{2, 0x13}, {12, 0x13}, {4, 0x07}, {8, 0x0B}, {1, 0x03}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(KorSetFecMode(handle, c.mode), KOR_SUCCESS);
        EXPECT_EQ(Phys().phyConfig()[SELK_PHY_ABILITIES_FEC], c.fecByte);
        EXPECT_EQ(Phys().phyConfig()[SELK_PHY_ABILITIES_SPEED], 0x48);
        EXPECT_EQ(Adapter(handle)->LinkSettings.Word9, c.mode);
    }
    EXPECT_EQ(Phys().phyConfig()[SELK_PHY_ABILITIES_FLAGS], 0x2B) << "automatic negotiation off on firmware 6 on";
    SetFault("fw_fail_opcode", 0x0600);
    EXPECT_EQ(KorGetFecMode(handle, &value), KOR_AQ_COMMAND_FAILED);
    EXPECT_EQ(KorSetFecMode(handle, 2), KOR_AQ_COMMAND_FAILED);
    SetFault("fw_fail_opcode", 0);

    KorReleaseAdapter(handle);
    open_.clear();
    StopOs();
    BrunRegisterFamilySlotFiller(KOR_SELK_MODULE_ID, nullptr);
    _KorRegisterModule(KOR_SELK_MODULE_ID, nullptr);
    KOR_ADAPTER_HANDLE other = Start(0x1572);
    EXPECT_EQ(KorGetFecMode(other, &value), KOR_NOT_IMPLEMENTED);
}

TEST_F(SelkRaskPhy, TemperatureAndThresholdAreDegreesOffsetBy75) {
    KOR_ADAPTER_HANDLE handle = Start(kRaskDevice);
    SetRegister(0x1F, 0xF706, 0x1234);
    int8_t temperature = 0;
    ASSERT_EQ(_KorSelkRaskGetPhyTemperature(handle, &temperature), KOR_SUCCESS);
    EXPECT_EQ(temperature, hostsim::kRaskTemperature);
    EXPECT_EQ(Register(0x1F, 0xF706), 0x1234);
    EXPECT_NE(Register(0x1F, 0xF006) & 0x8000, 0);
    EXPECT_EQ(Register(0x1F, 0xF705) & 0x0020, 0);  // the trigger pulse ended

    ASSERT_EQ(_KorSelkRaskSetPhyTemperatureThreshold(handle, -10), KOR_SUCCESS);
    EXPECT_EQ(Register(0x1F, 0xF707) >> 8, 65);
    int8_t threshold = 0;
    ASSERT_EQ(_KorSelkRaskGetPhyTemperatureThreshold(handle, &threshold), KOR_SUCCESS);
    EXPECT_EQ(threshold, -10);

    int8_t record[4] = {0x55, 0, 0, 0x66};
    ASSERT_EQ(KorReadThermalData(handle, record), KOR_SUCCESS);
    EXPECT_EQ(record[0], 0x55);
    EXPECT_EQ(record[1], hostsim::kRaskTemperature);
    EXPECT_EQ(record[2], -10);
    EXPECT_EQ(record[3], 0x66);
}

TEST_F(SelkRaskPhy, TheLineLoopbackTogglesTheTopFourBitsOnly) {
    KOR_ADAPTER_HANDLE handle = Start(kRaskDevice);
    SetRegister(3, 0xF010, 0x0A5C);
    ASSERT_EQ(KorSetLineLoopback(handle, true), KOR_SUCCESS);
    EXPECT_EQ(Register(3, 0xF010), 0xFA5C);
    ASSERT_EQ(KorSetLineLoopback(handle, false), KOR_SUCCESS);
    EXPECT_EQ(Register(3, 0xF010), 0x0A5C);
}

// Set then get on every lane and bank: the mode comes back for what the lane is able to do;
// the enable register of the lane loses bit 0; a lane above 4 touches nothing.
TEST_F(SelkRaskPhy, AFecModeReadsBackForEveryLaneAndBank) {
    KOR_ADAPTER_HANDLE handle = Start(kRaskDevice);
    struct Mode {
        uint16_t ability;
        uint32_t set;
        uint32_t got;
    };
    const Mode modes[] = {{3, 0x00, 0x00}, {3, 0x01, 0x01}, {3, 0x07, 0x07}, {3, 0x1D, 0x1D},
                          {1, 0x19, 0x09}, {0, 0x18, 0x00}, {3, 0x0B, 0x0B}};
    for (uint32_t lane = 0; lane < 5; ++lane) {
        for (uint32_t bank = 0; bank < 2; ++bank) {
            const KOR_SELK_RASK_FEC_REGISTERS r = _KorSelkRaskFecRegisters(lane, bank);
            EXPECT_EQ(r.Enable, (bank == 0 ? 0xC100u : 0xD100u) + 0x200 * lane);
            for (const Mode& m : modes) {
                SCOPED_TRACE(testing::Message() << "lane " << lane << " bank " << bank << " mode " << m.set);
                SetRegister(1, (uint16_t)r.Ability, m.ability);
                SetRegister(1, (uint16_t)r.Enable, 0x00FF);
                ASSERT_EQ(_KorSelkRaskSetFecMode(handle, lane, bank, m.set), KOR_SUCCESS);
                EXPECT_EQ(Register(1, (uint16_t)r.Enable), 0x00FE);
                uint32_t mode = 0xFFFF;
                ASSERT_EQ(_KorSelkRaskGetFecMode(handle, lane, bank, &mode), KOR_SUCCESS);
                EXPECT_EQ(mode, m.got);
            }
        }
    }
    // Lanes are apart: lane 1 bank 1 still holds what was written there.
    uint32_t mode = 0;
    ASSERT_EQ(_KorSelkRaskSetFecMode(handle, 0, 0, 0x01), KOR_SUCCESS);
    ASSERT_EQ(_KorSelkRaskGetFecMode(handle, 1, 1, &mode), KOR_SUCCESS);
    EXPECT_EQ(mode, 0x0Bu);
    SetRegister(1, 0xA0AB, 0x7777);
    EXPECT_EQ(_KorSelkRaskSetFecMode(handle, 5, 0, 0x01), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorSelkRaskGetFecMode(handle, 5, 0, &mode), KOR_INVALID_PARAMETER);
    EXPECT_EQ(Register(1, 0xA0AB), 0x7777);  // lane 5's registers would sit here
}

// The external PHY's FEC through its public calls: the slot has no lane, so it acts on the lane
// of the PHY port the function addresses (its port number), bank 0. Port 1's function sets and
// reads lane 1 and leaves lane 0 alone; a PHY port moved by SetPhyAddress moves the lane.
TEST_F(SelkRaskPhy, TheExternalPhyFecSlotsActOnTheLaneOfTheCurrentPhyPort) {
    StartHost({SelkFunction(kBus, 0, kRaskDevice), SelkFunction(kBus, 1, kRaskDevice)});
    KOR_ADAPTER_HANDLE port1 = nullptr;
    ASSERT_EQ(Open(kNvmFlags, &port1, selktest::Location(kBus, 1)), KOR_SUCCESS);
    auto rask = [&](uint8_t device, uint16_t reg) {
        uint16_t value = 0xDEAD;
        EXPECT_TRUE(dynamic_cast<hostsim::selk::SelkModel&>(
                        host().function(*hostsim::PciLocation::parse("0000:5e:00.1"))->model())
                        .phys()
                        .raskPhy()
                        ->read(device, reg, value));
        return value;
    };
    auto setRask = [&](uint8_t device, uint16_t reg, uint16_t value) {
        EXPECT_TRUE(dynamic_cast<hostsim::selk::SelkModel&>(
                        host().function(*hostsim::PciLocation::parse("0000:5e:00.1"))->model())
                        .phys()
                        .raskPhy()
                        ->write(device, reg, value));
    };
    const KOR_SELK_RASK_FEC_REGISTERS lane0 = _KorSelkRaskFecRegisters(0, 0);
    const KOR_SELK_RASK_FEC_REGISTERS lane1 = _KorSelkRaskFecRegisters(1, 0);
    for (const KOR_SELK_RASK_FEC_REGISTERS& r : {lane0, lane1}) {
        setRask(1, (uint16_t)r.Ability, 3);
        setRask(1, (uint16_t)r.Request, 0);
        setRask(1, (uint16_t)r.Control, 0);
    }
    ASSERT_EQ(KorSetExternalPhyFecMode(port1, 0x1D), KOR_SUCCESS);
    EXPECT_EQ(rask(1, (uint16_t)lane1.Request), 3);
    EXPECT_EQ(rask(1, (uint16_t)lane1.Control), 4);
    EXPECT_EQ(rask(1, (uint16_t)lane0.Request), 0) << "another port's lane";
    EXPECT_EQ(rask(1, (uint16_t)lane0.Control), 0);
    EXPECT_EQ(rask(1, (uint16_t)_KorSelkRaskFecRegisters(1, 1).Request), 0) << "bank 1 of the lane";
    uint32_t mode = 0;
    ASSERT_EQ(KorGetExternalPhyFecMode(port1, &mode), KOR_SUCCESS);
    EXPECT_EQ(mode, 0x1Du);

    // The PHY port SetPhyAddress selects carries the lane with it.
    KOR_SELK_EXTERNAL_PHY& phy = Context(port1)->ExternalPhy;
    ASSERT_EQ(phy.CurrentPort, 1);
    ASSERT_EQ(KorSetPhyAddress(port1, phy.Address[0]), KOR_SUCCESS);  // the search runs upward from port 0
    ASSERT_EQ(phy.CurrentPort, 0);
    ASSERT_EQ(KorSetExternalPhyFecMode(port1, 0x09), KOR_SUCCESS);
    EXPECT_EQ(rask(1, (uint16_t)lane0.Request), 1);
    EXPECT_EQ(rask(1, (uint16_t)lane0.Control), 4 | 2);
    EXPECT_EQ(rask(1, (uint16_t)lane1.Request), 3) << "the first port's lane keeps its mode";
    ASSERT_EQ(KorGetExternalPhyFecMode(port1, &mode), KOR_SUCCESS);
    EXPECT_EQ(mode, 0x09u);
}

// The tool holds the PHY's EEPROM between prepare and release; the arbitration register gets
// its old value back; a second release only warns.
TEST_F(SelkRaskPhy, TheEepromArbitrationIsHeldAndGivenBack) {
    KOR_ADAPTER_HANDLE handle = Start(kRaskDevice);
    ASSERT_EQ(KorAcquirePhyFlashOwnership(handle), KOR_SUCCESS);
    EXPECT_EQ(Register(0x1F, 0xF418), hostsim::kRaskArbitrationDefault | 1);
    EXPECT_EQ(Register(0x1F, 0xF404), 0x2000);
    EXPECT_EQ(Adapter(handle)->PhyFlashOwned, 1);
    uint8_t first = 0;
    EXPECT_EQ(KorReadPhyEeprom8(handle, 0, &first), KOR_SUCCESS);
    ASSERT_EQ(KorReleasePhyFlashOwnership(handle), KOR_SUCCESS);
    EXPECT_EQ(Register(0x1F, 0xF418), hostsim::kRaskArbitrationDefault);
    EXPECT_EQ(Register(0x1F, 0xF404), 0);
    EXPECT_EQ(Adapter(handle)->PhyFlashOwned, 0);
    EXPECT_EQ(Adapter(handle)->PhyInterfaceOwned, 0);
    EXPECT_EQ(KorReleasePhyFlashOwnership(handle), KOR_SUCCESS);
    EXPECT_EQ(KorGetPhyNvmType(handle), KOR_PHY_NVM_EEPROM);
}

// The three modules of one file, each uploaded by its type: the SBus master and the SerDes
// get their items in order and answer their CRC requests; the Qrln RAM holds its words.
TEST_F(SelkRaskPhy, TheThreeModulesOfAFirmwareFileReachTheirPlaces) {
    KOR_ADAPTER_HANDLE handle = Start(kRaskDevice);
    const std::vector<uint16_t> master = CheckedModuleData(5, 0x100);
    const std::vector<uint16_t> serdes = CheckedModuleData(4, 0x200);
    const std::vector<uint16_t> qrln = {0x1111, 0x2222, 0x3333, 0x4444, 0x5555};
    const std::vector<uint8_t> file = Bytes(RaskImage({master, serdes, qrln}, kPhyFirmwareModuleBytes / 2));
    for (uint32_t type = 1; type <= 3; ++type) {
        SCOPED_TRACE(type);
        EXPECT_EQ(KorUploadFirmwareModule(handle, type, file.data(), (uint32_t)file.size()), KOR_SUCCESS);
    }
    EXPECT_EQ(Phys().raskPhy()->upload(0xFD).size(), master.size() / 2);
    EXPECT_EQ(Phys().raskPhy()->upload(0xFD)[0], (uint32_t)master[0] | (uint32_t)master[1] << 16);
    EXPECT_EQ(Phys().raskPhy()->upload(0xFF).size(), serdes.size() / 2);
    EXPECT_EQ(std::vector<uint16_t>(Phys().raskPhy()->qrlnRam().begin(), Phys().raskPhy()->qrlnRam().begin() + 6),
              (std::vector<uint16_t>{0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0}));
    EXPECT_EQ(Register(0x1F, 0xF404), 0);  // the Qrln upload's reset is released
    EXPECT_EQ(Adapter(handle)->PhyInterfaceOwned, 0);
    EXPECT_EQ(KorUploadFirmwareModule(handle, 4, file.data(), (uint32_t)file.size()), KOR_INVALID_PARAMETER);

    std::vector<uint16_t> back(KOR_SELK_QRLN_MAX_WORDS);
    uint32_t count = 0;
    ASSERT_EQ(_KorSelkRaskDownloadQrlnFirmware(handle, back.data(), &count), KOR_SUCCESS);
    EXPECT_EQ(count, KOR_SELK_QRLN_MAX_WORDS);
    EXPECT_EQ(std::vector<uint16_t>(back.begin(), back.begin() + 5), qrln);
}

TEST_F(SelkRaskPhy, ABadCrcAnswerFailsTheSbusAndSerdesUploads) {
    KOR_ADAPTER_HANDLE handle = Start(kRaskDevice, {{"sbus_crc_fail", 1}});
    const std::vector<uint16_t> data = CheckedModuleData(3, 0x300);
    EXPECT_EQ(_KorSelkRaskUploadFirmwareIndirect(handle, 1, data.data(), (uint32_t)data.size(), nullptr),
              KOR_SELK_PHY_CRC_FAILED);
    EXPECT_EQ(_KorSelkRaskUploadFirmwareIndirect(handle, 2, data.data(), (uint32_t)data.size(), nullptr),
              KOR_IO_FAILURE);
    SetFault("sbus_crc_fail", 0);
    std::vector<uint16_t> damaged = data;
    damaged[0] ^= 1;  // the items no longer pass the PHY's check
    EXPECT_EQ(_KorSelkRaskUploadFirmwareIndirect(handle, 1, damaged.data(), (uint32_t)damaged.size(), nullptr),
              KOR_SELK_PHY_CRC_FAILED);
    EXPECT_EQ(_KorSelkRaskUploadFirmwareIndirect(handle, 1, data.data(), (uint32_t)data.size(), nullptr), KOR_SUCCESS);
}

// Offsets and lengths come from the file: a module that overruns the image or whose length
// is shorter than its header is refused before the PHY is touched; a buffer below the flash
// module's size is one module taken as it is.
TEST_F(SelkRaskPhy, ModuleBoundsAreCheckedBeforeAnyAccess) {
    KOR_ADAPTER_HANDLE handle = Start(kRaskDevice);
    const std::vector<uint16_t> good = RaskImage({CheckedModuleData(2, 1), CheckedModuleData(2, 2), {7, 8}}, 64);
    struct Case {
        const char* what;
        uint32_t type;
        size_t word;
        uint16_t value;
    };
    const Case cases[] = {{"offset past the image", 1, 1, 0xFFF0},
                          {"length past the image", 2, 0, 0},
                          {"length below the header", 3, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint16_t> image = good;
        if (c.word != 0) {
            image[c.word] = c.value;
        } else {
            image[c.type + image[c.type]] = c.value == 0 ? 0xFFFF : c.value;
        }
        const uint16_t* data = nullptr;
        uint32_t length = 0;
        EXPECT_EQ(_KorSelkRaskGetUcodeModuleFromBuffer(image.data(), (uint32_t)image.size(), c.type, &data, &length),
                  KOR_FLASH_IMAGE_BAD);
        image.resize(kPhyFirmwareModuleBytes / 2, 0xFFFF);
        const std::vector<uint8_t> file = Bytes(image);
        EXPECT_EQ(KorUploadFirmwareModule(handle, c.type, file.data(), (uint32_t)file.size()), KOR_FLASH_IMAGE_BAD);
    }
    EXPECT_TRUE(Phys().raskPhy()->upload(0xFD).empty());
    EXPECT_EQ(Phys().raskPhy()->qrlnRam()[0], 0);

    const std::vector<uint16_t> raw = {0xAAAA, 0xBBBB, 0xCCCC};
    const std::vector<uint8_t> small = Bytes(raw);
    ASSERT_EQ(KorUploadFirmwareModule(handle, 3, small.data(), (uint32_t)small.size()), KOR_SUCCESS);
    EXPECT_EQ(Phys().raskPhy()->qrlnRam()[0], 0xAAAA);
    EXPECT_EQ(Phys().raskPhy()->qrlnRam()[2], 0xCCCC);
}

TEST_F(SelkRaskPhy, TheQrlnUploadTakesAtMostTheRamAndStopsOnABusyRam) {
    KOR_ADAPTER_HANDLE handle = Start(kRaskDevice);
    std::vector<uint16_t> words(KOR_SELK_QRLN_MAX_WORDS + 1, 0x5A5A);
    EXPECT_EQ(_KorSelkRaskUploadQrlnFirmware(handle, words.data(), (uint32_t)words.size(), true, nullptr),
              KOR_FLASH_IMAGE_BAD);
    EXPECT_EQ(Phys().raskPhy()->qrlnRam()[0], 0);
    EXPECT_EQ(Register(0x1F, 0xF404), 0);
    EXPECT_EQ(_KorSelkRaskUploadQrlnFirmware(handle, words.data(), 0, true, nullptr), KOR_INVALID_PARAMETER);

    // Busy for 19 polls: still in time. Busy past the 20th: the upload ends at that word.
    SetFault("qrln_busy_reads", 19);
    EXPECT_EQ(_KorSelkRaskUploadQrlnFirmware(handle, words.data(), 2, true, nullptr), KOR_SUCCESS);
    SetFault("qrln_busy_reads", 20);
    const uint16_t next[2] = {0x0101, 0x0202};
    EXPECT_EQ(_KorSelkRaskUploadQrlnFirmware(handle, next, 2, true, nullptr), KOR_TIMEOUT_ERROR);
    EXPECT_EQ(Phys().raskPhy()->qrlnRam()[0], 0x0101);
    EXPECT_EQ(Phys().raskPhy()->qrlnRam()[1], 0x5A5A);  // the second word was never written
    EXPECT_EQ(Register(0x1F, 0xF404), 0);               // the reset is released all the same
}

TEST_F(SelkRaskPhy, TheRegisterWindowUploadAndItsCheck) {
    KOR_ADAPTER_HANDLE handle = Start(kWindowDevice);
    const std::vector<uint8_t> image = {0x01, 0x02, 0x03, 0x04, 0xA0, 0xB0, 0xC0, 0xD0};
    ASSERT_EQ(KorUploadFirmwareModule(handle, 0, image.data(), (uint32_t)image.size()), KOR_SUCCESS);
    EXPECT_EQ(Phys().windowPhy()->image(), (std::vector<uint32_t>{0x04030201, 0xD0C0B0A0}));
    EXPECT_TRUE(Phys().windowPhy()->running());
    EXPECT_EQ(KorUploadFirmwareModule(handle, 1, image.data(), (uint32_t)image.size()), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorUploadFirmwareModule(handle, 0, image.data(), 6), KOR_FLASH_IMAGE_BAD);
    SetFault("window_phy_check_fail", 1);
    EXPECT_EQ(KorUploadFirmwareModule(handle, 0, image.data(), (uint32_t)image.size()), KOR_SELK_PHY_CRC_FAILED);
    EXPECT_EQ(Adapter(handle)->PhyInterfaceOwned, 0);
}

// The images `hostsim image --phy-firmware` makes are taken as the PHYs take a real one.
TEST_F(SelkRaskPhy, TheSimulatorsPhyImagesUploadWhole) {
    KOR_ADAPTER_HANDLE handle = Start(kRaskDevice);
    const std::vector<uint8_t> file = hostsim::selk::buildPhyFirmwareImage(hostsim::selk::PhyKind::Rask, {3, 4, 500});
    ASSERT_EQ(file.size(), kPhyFirmwareModuleBytes);
    for (uint32_t type = 1; type <= 3; ++type) {
        SCOPED_TRACE(type);
        EXPECT_EQ(KorUploadFirmwareModule(handle, type, file.data(), (uint32_t)file.size()), KOR_SUCCESS);
    }
    EXPECT_EQ(Phys().raskPhy()->upload(0xFD).at(0), 0x030401F4u);
    EXPECT_EQ(Phys().raskPhy()->upload(0xFF).at(0), 0x030401F4u);
    EXPECT_EQ(Phys().raskPhy()->qrlnRam()[0], 0x0304);
    EXPECT_TRUE(hostsim::selk::buildPhyFirmwareImage(hostsim::selk::PhyKind::Rask, {0x100, 0, 0}).empty());
}

TEST_F(SelkRaskPhy, TheRegisterWindowPhyResetWaitsForBothDevices) {
    KOR_ADAPTER_HANDLE handle = Start(kWindowDevice);
    EXPECT_EQ(KorResetPhy(handle), KOR_SUCCESS);
    SetFault("phy_reset_stuck", 1);
    EXPECT_EQ(KorResetPhy(handle), KOR_TIMEOUT_ERROR);
    EXPECT_EQ(Adapter(handle)->PhyInterfaceOwned, 0);
}

// A PHY register access of the temperature read that fails once, by device, register and
// direction; the other accesses go to the adapter's own slots.
struct FailingAccess {
    uint32_t reg = 0;
    bool write = false;
};
FailingAccess g_failing;
KOR_SLOT_ReadPhyRegister16Ex g_read = nullptr;
KOR_SLOT_WritePhyRegister16Ex g_write = nullptr;

KOR_STATUS FailingRead(KOR_ADAPTER_HANDLE h, uint32_t device, uint32_t reg, uint16_t* value) {
    return !g_failing.write && reg == g_failing.reg ? KOR_SELK_PHY_REGISTER_FAILED : g_read(h, device, reg, value);
}
KOR_STATUS FailingWrite(KOR_ADAPTER_HANDLE h, uint32_t device, uint32_t reg, uint16_t value) {
    return g_failing.write && reg == g_failing.reg ? KOR_SELK_PHY_REGISTER_FAILED : g_write(h, device, reg, value);
}

// Whatever fails after the sensor's configuration register was reconfigured, the register gets
// its value back; a failure before it leaves the register untouched.
TEST_F(SelkRaskPhy, ATemperatureReadThatFailsPutsTheSensorConfigurationBack) {
    KOR_ADAPTER_HANDLE handle = Start(kRaskDevice);
    KOR_ADAPTER_OPERATIONS& ops = Adapter(handle)->Operations;
    g_read = ops.ReadPhyRegister16Ex;
    g_write = ops.WritePhyRegister16Ex;
    ops.ReadPhyRegister16Ex = FailingRead;
    ops.WritePhyRegister16Ex = FailingWrite;
    const FailingAccess cases[] = {{0xF006, true},  {0xF706, false}, {0xF706, true},
                                   {0xF705, false}, {0xF705, true},  {0xF707, false}};
    for (const FailingAccess& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.reg << (c.write ? " write" : " read"));
        SetRegister(0x1F, 0xF706, 0x1234);
        g_failing = c;
        int8_t temperature = 0x55;
        EXPECT_EQ(_KorSelkRaskGetPhyTemperature(handle, &temperature), KOR_SELK_PHY_REGISTER_FAILED);
        EXPECT_EQ(Register(0x1F, 0xF706), 0x1234);
        EXPECT_EQ(temperature, 0x55);
    }
    g_failing = {};
    ops.ReadPhyRegister16Ex = g_read;
    ops.WritePhyRegister16Ex = g_write;
}

// A register step of the EEPROM arbitration that fails gives back the PHY interface and then
// the NVM: the firmware drives the PHY again and another agent can take the NVM.
TEST_F(SelkRaskPhy, AnArbitrationThatFailsGivesBackThePhyInterfaceAndTheNvm) {
    KOR_ADAPTER_HANDLE handle = Start(kRaskDevice, {{"fw_fail_opcode", 0x0628}});
    EXPECT_NE(KorAcquirePhyFlashOwnership(handle), KOR_SUCCESS);
    EXPECT_EQ(Adapter(handle)->PhyFlashOwned, 0);
    EXPECT_EQ(Adapter(handle)->PhyInterfaceOwned, 0);
    EXPECT_TRUE(Phys().firmwareDrivesPhy());
    EXPECT_EQ(Register(0x1F, 0xF418), hostsim::kRaskArbitrationDefault);
    const nlohmann::json shown =
        dynamic_cast<hostsim::selk::SelkModel&>(host().function(*hostsim::PciLocation::parse("0000:5e:00.0"))->model())
            .report();
    EXPECT_EQ(shown["nvm_resource"]["holder"], "none") << shown.dump();
}

}  // namespace
