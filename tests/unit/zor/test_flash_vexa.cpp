// The option-ROM area of the simulated 100-gigabit adapter, read through its family module:
// the running bank's start and size, the factory chain's versions and capabilities, and its
// CIVD record.
#include <gtest/gtest.h>

#include "model/vexa/vexa_flash_layout.h"
#include "model/vexa/vexa_option_rom.h"
#include "model/vexa/vexa_pfa_settings.h"
#include "kor_ops_logic.h"
#include "zor.h"
#include "zor_vexa_host.h"

using namespace zortest;

namespace {

TEST_F(ZorVexaHost, FactoryOptionRomAsTheFlashHoldsIt) {
    ASSERT_NO_FATAL_FAILURE(StartVexa());
    const hostsim::vexa::ModuleGeometry* orom = hostsim::vexa::factoryModule(hostsim::vexa::kModuleOrom);
    uint8_t supported = 0;
    ASSERT_EQ(ZorGetFlashSupportInformation(handle_, &supported), 0u);
    EXPECT_EQ(supported, 1);
    uint32_t start = 0;
    uint32_t size = 0;
    ASSERT_EQ(ZorGetOpRomStart(handle_, &start), 0u);
    ASSERT_EQ(ZorGetMaximumOpRomSize(handle_, &size), 0u);
    EXPECT_EQ(start, orom->firstBank);
    EXPECT_EQ(size, orom->bankSize);

    ZOR_OROM_VERSIONS versions;
    uint16_t caps = 0;
    ASSERT_EQ(ZorGetAdapterFlashFirmwareVersions(handle_, &versions, &caps), 0u);
    EXPECT_EQ(caps, ZOR_CAPABILITY_PXE | ZOR_CAPABILITY_UEFI_X64);
    const hostsim::vexa::OptionRomVersions factory;
    EXPECT_EQ(memcmp(versions.Entry[2], factory.pxe, 3), 0) << "PXE";
    EXPECT_EQ(memcmp(versions.Entry[3], factory.uefi, 3), 0) << "UEFI x64";
    // The same chain parsed in memory gives the same versions.
    const std::vector<uint8_t> rom =
        hostsim::vexa::buildFactoryOptionRom(0x1592, hostsim::vexa::ImageVersions{}.oromVersion);
    ZOR_OROM_VERSIONS parsed;
    ASSERT_EQ(ZorGetVersionsFromOprom(rom.data(), (uint32_t)rom.size(), &parsed), 0u);
    EXPECT_EQ(memcmp(&parsed, &versions, sizeof parsed), 0);

    uint8_t civd[ZOR_CIVD_SIZE] = {};
    ASSERT_EQ(_ZorReadCivdFromFlash(handle_, civd), 0u);
    EXPECT_EQ(ZorGetCivdVersion(civd), hostsim::vexa::ImageVersions{}.oromVersion);
    uint8_t fromMemory[ZOR_CIVD_SIZE] = {};
    ASSERT_EQ(ZorGetCivdFromOpRom(rom.data(), (uint32_t)rom.size(), fromMemory), 0u);
    EXPECT_EQ(ZorGetCivdVersion(fromMemory), ZorGetCivdVersion(civd));
}

TEST_F(ZorVexaHost, BlankOptionRomBankHoldsNoImages) {
    ASSERT_NO_FATAL_FAILURE(StartVexa(0x1592, {{"blank_modules", 0x80}}));
    ZOR_OROM_VERSIONS versions;
    uint16_t caps = 0xFFFF;
    ASSERT_EQ(ZorGetAdapterFlashFirmwareVersions(handle_, &versions, &caps), 0u);
    EXPECT_EQ(caps, 0);
    uint8_t civd[ZOR_CIVD_SIZE] = {};
    EXPECT_EQ(_ZorReadCivdFromFlash(handle_, civd), ZorStatusValue(ZOR_INVALID_FLASH_IMAGE));
}

}  // namespace

namespace {

// The FLB file the simulator writes for an option-ROM update builds, for the adapter's own
// identity and the combo PXE + UEFI, the option ROM the factory flash holds.
TEST_F(ZorVexaHost, SimulatorFlbBuildsTheFactoryOptionRom) {
    ASSERT_NO_FATAL_FAILURE(StartVexa());
    const uint32_t combo = hostsim::vexa::ImageVersions{}.oromVersion;
    const std::vector<uint8_t> flb = hostsim::vexa::buildOptionRomFlb(0x1592, combo);
    const uint32_t types[ZOR_COMBO_LIST_SIZE] = {ZOR_IMAGE_PXE, ZOR_IMAGE_UEFI_X64};
    const uint32_t pxeOnly[ZOR_COMBO_LIST_SIZE] = {ZOR_IMAGE_PXE};
    ZOR_4PART_DEVICE_ID id = {};
    ASSERT_EQ(ZorGet4PartDeviceId(handle_, &id), 0u);
    EXPECT_TRUE(ZorIsImageComboAllowed(ZorPackDeviceId(id), flb.data(), (uint32_t)flb.size(), types));
    EXPECT_FALSE(ZorIsImageComboAllowed(ZorPackDeviceId(id), flb.data(), (uint32_t)flb.size(), pxeOnly));
    std::vector<uint8_t> built(0x20000, 0);
    uint32_t size = (uint32_t)built.size();
    ASSERT_EQ(ZorKorBuildOpromFromFlb(handle_, flb.data(), (uint32_t)flb.size(), built.data(), &size, types, 0,
                                      _ZorGetOromBuildVariant(handle_)),
              0u);
    built.resize(size);
    EXPECT_EQ(built, hostsim::vexa::buildFactoryOptionRom(0x1592, combo));
    // Another device's id is not in the FLB's tables.
    const std::vector<uint8_t> other = hostsim::vexa::buildOptionRomFlb(0x159B, combo);
    size = 0x20000;
    EXPECT_NE(ZorKorBuildOpromFromFlb(handle_, other.data(), (uint32_t)other.size(), built.data(), &size, types, 0, 0),
              0u);
}

}  // namespace

namespace {

// The TLV lookup the boot-configuration words go through: the PXE version TLV of the factory
// PFA (the offset of its value, after the type and length words), a type the PFA lacks,
// missing arguments.
TEST_F(ZorVexaHost, TlvOffsetOfTheAdaptersPfa) {
    ASSERT_NO_FATAL_FAILURE(StartVexa());
    uint32_t offset = 0;
    ASSERT_EQ(_ZorGetTlvOffset(handle_, hostsim::vexa::kTlvPxeVersion, &offset), 0u);
    uint16_t words[3] = {};
    ASSERT_GE(offset, 2u);
    ASSERT_EQ(KorReadEepromBuffer16(handle_, offset - 2, 3, words), KOR_SUCCESS);
    EXPECT_EQ(words[0], hostsim::vexa::kTlvPxeVersion);
    EXPECT_EQ(words[1], 1);
    EXPECT_EQ(words[2], 0x0201);
    EXPECT_EQ(_ZorGetTlvOffset(handle_, 0x1FF, &offset), 6u);
    EXPECT_EQ(_ZorGetTlvOffset(handle_, hostsim::vexa::kTlvPxeVersion, nullptr), 1u);
    EXPECT_EQ(_ZorGetTlvOffset(nullptr, hostsim::vexa::kTlvPxeVersion, &offset), 1u);
}

}  // namespace
