// The option-ROM operations of the 100-gigabit family on a simulated host: the bank offsets,
// the option ROM's presence and enable answers, and the inventory of the running option ROM
// the factory flash holds (its CIVD and its PXE and UEFI components).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "config/vem_config.h"
#include "core/vem_options.h"
#include "devices/vem_device_init.h"
#include "families/vexa/vem_vexa_operations.h"
#include "host/host.h"
#include "host_fixture.h"
#include "images/vem_images.h"
#include "kor_ops_logic.h"
#include "match/vem_match.h"
#include "messages/vem_messages.h"
#include "model/vexa/vexa_flash_layout.h"
#include "model/vexa/vexa_option_rom.h"
#include "modules/vem_orom.h"
#include "modules/vem_orom_flb.h"
#include "test_vexa_device_fixture.h"
#include "test_word_image.h"
#include "vexa_i.h"

namespace {

// Bank offsets from an image's words (word 0, the pointer and the size word of a module).
TEST(OromBankOffsets, DecodedFromTheWordsOfAnImage) {
    struct Case {
        uint32_t module;
        uint16_t control, pointer, size;
        uint32_t running, free;
    } cases[] = {
        {7, 0x0008, 0x8010, 0x0040, 0x50000, 0x10000},        // bank bit set: the second copy runs
        {7, 0x0000, 0x8010, 0x0040, 0x10000, 0x50000},        // bit clear: the first runs
        {13, 0x0010, 0x0100, 0x0002, 0x200 + 0x2000, 0x200},  // plain word offset, 4 KB size units
        {14, 0x0008, 0x8010, 0x0040, 0x10000, 0x50000},       // the NVM's bit is 0x20, not 0x08
    };
    auto device = std::make_unique<VEM_DEVICE>();
    for (const Case& c : cases) {
        std::vector<uint16_t> words(0x50, 0);
        words[0] = c.control;
        const uint32_t pointerWord = c.module == 7 ? 0x44 : c.module == 13 ? 0x46 : 0x42;
        words[pointerWord] = c.pointer;
        words[pointerWord + 1] = c.size;
        VEM_IMAGE_HANDLE image = wordimage::WordImage(words, VEM_IMAGE_WORDS);
        uint32_t running = 0, free = 0;
        ASSERT_EQ(_VemDoubleBankDeviceGetModuleOffset(device.get(), &image, c.module, &running, &free), 0u) << c.module;
        EXPECT_EQ(running, c.running) << c.module;
        EXPECT_EQ(free, c.free) << c.module;
    }
    uint32_t running = 0;
    VEM_IMAGE_HANDLE empty = {};
    EXPECT_EQ(_VemDoubleBankDeviceGetModuleOffset(device.get(), &empty, 8, &running, nullptr), 101u);
}

class OromVexaHost : public vexadevice::VexaDeviceHost {
protected:
    VEM_OROM_COMPONENT* Component(uint32_t type) {
        for (VEM_LIST_ITEM* i = VemListGetHead(&device_->OromModule.Components); i; i = VemListGetNextItem(i)) {
            auto* c = static_cast<VEM_OROM_COMPONENT*>(VemListGetItemData(i));
            if (c->Type == type)
                return c;
        }
        return nullptr;
    }
};

TEST_F(OromVexaHost, InventoryReadsTheRunningOptionRomOfTheFactoryFlash) {
    ASSERT_NO_FATAL_FAILURE(Start());
    bool supported = false, enabled = false;
    EXPECT_EQ(_VemVexaIsOromSupported(device_, &supported), 0u);
    EXPECT_TRUE(supported);
    EXPECT_EQ(_VemVexaIsOromEnabled(device_, &enabled), 0u);
    EXPECT_TRUE(enabled);
    uint32_t offset = 0;
    ASSERT_EQ(_VemGetOromOffset(device_, nullptr, &offset), 0u);
    EXPECT_EQ(offset, hostsim::vexa::factoryModule(hostsim::vexa::kModuleOrom)->firstBank);

    ASSERT_EQ(_VemInventoryOrom(device_), 0u);
    EXPECT_EQ(device_->OromModule.Civd, hostsim::vexa::ImageVersions{}.oromVersion);
    EXPECT_EQ(device_->OromModule.ModuleState.State, VEM_MODULE_NONE) << "no option-ROM file configured";
    const hostsim::vexa::OptionRomVersions factory;
    const VEM_OROM_COMPONENT* pxe = Component(1);
    const VEM_OROM_COMPONENT* efi = Component(7);
    ASSERT_NE(pxe, nullptr);
    ASSERT_NE(efi, nullptr);
    EXPECT_EQ(VemListGetCount(&device_->OromModule.Components), 2u);
    EXPECT_EQ(memcmp(&pxe->DeviceVersion, factory.pxe, 3), 0);
    EXPECT_EQ(memcmp(&efi->DeviceVersion, factory.uefi, 3), 0);
    EXPECT_EQ(pxe->Flags & VEM_OROM_COMPONENT_ON_DEVICE, VEM_OROM_COMPONENT_ON_DEVICE);
    EXPECT_EQ(pxe->PreviousVersion, pxe->DeviceVersion) << "kept for the report";
}

TEST_F(OromVexaHost, ErasedBankFailsTheComboInventoryAndClearsTheCivd) {
    ASSERT_NO_FATAL_FAILURE(Start({{"blank_modules", 0x80}}));
    // An erased option-ROM bank holds no CIVD record: the combo inventory fails, the CIVD is cleared.
    device_->OromModule.Civd = 0x11111111;
    EXPECT_EQ(_VemInventoryDeviceOrom(device_), VEM_OROM_UPDATE_ERROR);
    EXPECT_EQ(device_->OromModule.Civd, 0u);
    EXPECT_EQ(VemListGetCount(&device_->OromModule.Components), 0u);
}

TEST_F(OromVexaHost, OptionRomMarkedAbsentIsSkippedOnlyWhenAFileWasGiven) {
    ASSERT_NO_FATAL_FAILURE(Start());
    KOR_ADAPTER_HANDLE adapter = _VemGetDeviceAdapterHandle(device_);
    uint16_t word = 0;
    ASSERT_EQ(KorReadEeprom16(adapter, 16, &word), KOR_SUCCESS);
    ASSERT_EQ(KorWriteEeprom16(adapter, 16, (uint16_t)(word | 0x0800)), KOR_SUCCESS);
    bool present = true;
    ASSERT_EQ(VemIsOromModulePresent(device_, &present), 0u);
    EXPECT_FALSE(present);
    strcpy(device_->OromModule.ImagePath, "package.flb");
    ASSERT_EQ(_VemDoubleBankDeviceInventoryOrom(device_), 0u);
    EXPECT_EQ(device_->OromModule.ModuleState.State, VEM_MODULE_SKIPPED);
    EXPECT_EQ(device_->OromModule.ModuleState.Reason, VEM_SKIP_NO_ACCESS);
    device_->OromModule.ImagePath[0] = '\0';
    ASSERT_EQ(_VemDoubleBankDeviceInventoryOrom(device_), 0u);
    EXPECT_EQ(device_->OromModule.ModuleState.State, VEM_MODULE_NONE);
}

}  // namespace

// ---- Writing the option ROM --------------------------------------------------------------------

#include "../zor/zor_fixtures.h"
#include "support.h"

namespace {

// The option-ROM writes of the same device.
class OromVexaUpdate : public OromVexaHost {};

TEST_F(OromVexaUpdate, KeepingTheOptionRomReportsItWrittenWithoutTouchingTheFlash) {
    ASSERT_NO_FATAL_FAILURE(Start());
    strcpy(device_->OromModule.ImagePath, "/nonexistent.flb");  // never read
    VemSetOptionFlags(VEM_OPTION_KEEP_OROM);
    EXPECT_EQ(_VemUpdateOrom(device_), 0u);
    EXPECT_EQ(device_->OromModule.ModuleState.State, VEM_MODULE_DONE);
    EXPECT_EQ(device_->OromModule.ModuleState.Result, 0u);
}

TEST_F(OromVexaUpdate, ImageLargerThanTheModuleAndRefusedCombos) {
    ASSERT_NO_FATAL_FAILURE(Start());
    using namespace zortest;
    // A UEFI image of 1.06 MB: the option-ROM module holds 1 MB.
    ImageSpec big;
    big.kind = Kind::Uefi;
    big.bytes = 0x110000;
    big.device = 0x1592;
    big.last = true;
    FlbSpec rules;
    rules.typeBits = 0x100;
    rules.devices = {};
    FlbSpec pxe;
    pxe.devices = {{KOR_MAKER_VENDOR_ID, 0x1592}};
    FlbSpec uefi;
    uefi.typeBits = 0x8;
    uefi.devices = {{KOR_MAKER_VENDOR_ID, 0x1592}};
    FlbSpec civd;
    civd.typeBits = 0x1000;
    const Bytes flb = Join({FlbEntry(rules, Join({ComboRecord(0x1592, 0x3 | 0x8, 0x2), ZeroRecord()})),
                            FlbEntry(pxe, Image(Kind::Pxe, 4096)), FlbEntry(uefi, Image(big)),
                            FlbEntry(civd, Civd(0x01020300, "1.515.0"))});
    ASSERT_NO_FATAL_FAILURE(ConfigureOptionRom(std::vector<uint8_t>(flb.begin(), flb.end())));
    EXPECT_EQ(_VemUpdateOrom(device_), 106u);
    EXPECT_EQ(device_->OromModule.ModuleState.State, VEM_MODULE_DONE);
    EXPECT_EQ(device_->OromModule.ModuleState.Result, 6u);
    // A combo the FLB does not allow (PXE alone) is not built.
    VemListRemoveAllItems(&device_->OromModule.Components);
    VEM_OROM_COMPONENT c = {};
    c.Type = 1;
    c.ImageVersion = 0xFFFFFFFF;
    ASSERT_EQ(VemListAddItemData(&device_->OromModule.Components, &c, sizeof c), 0u);
    EXPECT_EQ(_VemUpdateOrom(device_), VEM_OROM_BUILD_ERROR);
    EXPECT_EQ(device_->OromModule.ModuleState.Result, 6u);
}

// The adapter checks an option-ROM module against its whole bank and its signature header; an
// option ROM composed from an FLB file is only the chain and its CIVD record, so the adapter
// refuses it rather than letting an unsigned module through.
TEST_F(OromVexaUpdate, SignatureCheckRefusesAComposedImageThatIsNotAWholeSignedModule) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(ConfigureOptionRom(hostsim::vexa::buildOptionRomFlb(0x1592, 0x01020400)));
    EXPECT_EQ(_VemValidateOromSignature(device_), VEM_OROM_AREA_UNREADABLE);
    device_->OromModule.ImagePath[0] = '\0';
    EXPECT_EQ(_VemValidateOromSignature(device_), 101u);
}

}  // namespace

// ---- The chain walked in the flash ----------------------------------------------------------------

namespace {

TEST_F(OromVexaHost, WalkingTheFlashFindsWhatReadingTheAreaFinds) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(_VemGenInventoryOromOnDevice(device_), 0u);
    EXPECT_EQ(device_->OromModule.Civd, hostsim::vexa::ImageVersions{}.oromVersion);
    const hostsim::vexa::OptionRomVersions factory;
    ASSERT_NE(Component(1), nullptr);
    ASSERT_NE(Component(7), nullptr);
    EXPECT_EQ(memcmp(&Component(1)->DeviceVersion, factory.pxe, 3), 0);
    EXPECT_EQ(memcmp(&Component(7)->DeviceVersion, factory.uefi, 3), 0);
    const uint32_t walked = Component(1)->DeviceVersion;
    // The whole-area inventory gives the same records.
    VemListRemoveAllItems(&device_->OromModule.Components);
    ASSERT_EQ(_VemGenInventoryOromCombo(device_), 0u);
    EXPECT_EQ(Component(1)->DeviceVersion, walked);

    uint32_t inPlace[ZOR_COMBO_LIST_SIZE] = {};
    uint32_t whole[ZOR_COMBO_LIST_SIZE] = {};
    ASSERT_EQ(_VemGenGetOromImageCombiLimitedFlashAccess(device_, inPlace), 0u);
    ASSERT_EQ(_VemGenGetOromImageCombi(device_, whole), 0u);
    EXPECT_EQ(inPlace[0], 1u);
    EXPECT_EQ(inPlace[1], 7u);
    EXPECT_EQ(inPlace[2], 0u);
    EXPECT_TRUE(_ZorAreCombosEqual(inPlace, whole));

    const KOR_ADAPTER_HANDLE adapter = _VemGetDeviceAdapterHandle(device_);
    const uint32_t start = hostsim::vexa::factoryModule(hostsim::vexa::kModuleOrom)->firstBank;
    bool pxe = false;
    ASSERT_EQ(_VemCheckIfOromComponentIsPxe(adapter, start, &pxe), 0u);
    EXPECT_TRUE(pxe);
    ASSERT_EQ(_VemCheckIfOromComponentIsPxe(adapter, start + hostsim::vexa::kPxeImageUnits * 512, &pxe), 0u);
    EXPECT_FALSE(pxe) << "the UEFI image";
}

TEST_F(OromVexaHost, WalkOfAnErasedBankFindsNothing) {
    ASSERT_NO_FATAL_FAILURE(Start({{"blank_modules", 0x80}}));
    ASSERT_EQ(_VemGenInventoryOromOnDevice(device_), 0u);
    EXPECT_EQ(device_->OromModule.Civd, 0u);
    EXPECT_EQ(VemListGetCount(&device_->OromModule.Components), 0u);
    uint32_t combo[ZOR_COMBO_LIST_SIZE] = {9};
    ASSERT_EQ(VemGetImageTypeFromDevice(_VemGetDeviceAdapterHandle(device_), combo), 0u);
    EXPECT_EQ(combo[0], 0u);
}

}  // namespace

namespace {

TEST_F(OromVexaHost, PostUpdateInventoryFindsTheComponentsAgain) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // A record the new option ROM no longer holds keeps no device flag afterwards.
    VEM_OROM_COMPONENT gone = {};
    gone.Type = 3;
    gone.Flags = VEM_OROM_COMPONENT_ON_DEVICE;
    ASSERT_EQ(VemListAddItemData(&device_->OromModule.Components, &gone, sizeof gone), 0u);
    ASSERT_EQ(_VemGenInventoryOromPostUpdate(device_), 0u);
    EXPECT_EQ(Component(3)->Flags & VEM_OROM_COMPONENT_ON_DEVICE, 0u);
    EXPECT_EQ(Component(1)->Flags & VEM_OROM_COMPONENT_ON_DEVICE, VEM_OROM_COMPONENT_ON_DEVICE);
    EXPECT_EQ(Component(7)->Flags & VEM_OROM_COMPONENT_ON_DEVICE, VEM_OROM_COMPONENT_ON_DEVICE);
}

TEST(OromOffsetWord5, PointerUnitsAndUnsetPointers) {
    struct Case {
        uint16_t word;
        VEM_STATUS status;
        uint32_t offset;
    } cases[] = {{0x0400, 0, 0x800}, {0x8010, 0, 0x10000}, {0x0000, 110, 0}, {0x7FFF, 110, 0}, {0xFFFF, 110, 0}};
    auto device = std::make_unique<VEM_DEVICE>();
    for (const Case& c : cases) {
        std::vector<uint16_t> words(8, 0);
        words[5] = c.word;
        VEM_IMAGE_HANDLE image = {};
        image.ImageType = VEM_IMAGE_WORDS;
        image.Buffer = image.Payload = reinterpret_cast<uint8_t*>(words.data());
        image.BufferSize = image.PayloadSize = (uint32_t)(words.size() * 2);
        uint32_t offset = 0;
        EXPECT_EQ(_VemGenGetOromOffset(device.get(), &image, &offset), c.status) << std::hex << c.word;
        if (c.status == 0) {
            EXPECT_EQ(offset, c.offset) << std::hex << c.word;
        }
    }
}

}  // namespace

// ---- The simulator's FLB files read by the configuration check ------------------------------------

namespace {

// `hostsim image --flb` files of combo versions older, equal and newer than the running
// 1.515.0 in each field, and at the fields' ends: each is read whole (its CIVD record sums to 0
// with the name area's last word 0, wherever the version's bytes fall) and taken as the
// section's CIVD, the components coming from the device's combo.
TEST_F(OromVexaHost, SimulatorFlbsOfEveryVersionPassTheConfigurationCheck) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(hostsim::vexa::ImageVersions{}.oromVersion, 0x01020300u) << "the table is about 1.515.0";
    const uint32_t versions[] = {
        0x01000300,  // 1.3.0, older minor
        0x01020300,  // equal
        0x00020300,  // older major
        0x02020300,  // newer major
        0x01020200,  // older minor by one
        0x01020400,  // newer minor by one
        0x01020301,  // newer build
        0x010202FF,  // older minor, highest build
        0x01040000,  // 1.1024.0
        0x02000000,  // 2.0.0
        0x00000001,  // 0.0.1
        0xFFFFFFFF,  // 255.65535.255
    };
    for (uint32_t v : versions) {
        const std::vector<uint8_t> flb = hostsim::vexa::buildOptionRomFlb(0x1592, v);
        auto section = std::make_unique<VEM_CONFIG_DEVICE>();
        strcpy(section->DeviceName, "Adapter");
        const std::string path = tmp_.write("orom.flb", std::string(flb.begin(), flb.end()));
        ASSERT_LT(path.size(), sizeof(section->OromImage));
        strcpy(section->OromImage, path.c_str());
        EXPECT_EQ(_VemValidateOromConfigDevice(device_, section.get(), 0), 0u) << std::hex << v;
        EXPECT_EQ(section->Civd, v) << std::hex << v;
        const hostsim::vexa::OptionRomVersions factory;
        EXPECT_EQ(memcmp(section->PxeVersion, factory.pxe, 3), 0) << std::hex << v;
    }
}

}  // namespace
