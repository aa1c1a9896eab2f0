// Writing the option ROM of a simulated 100-gigabit adapter: the option ROM composed from an
// FLB file lands in the free bank as a whole signed module, the PFA words about the option ROM
// follow it, an NVM image keeps (or gives) the option-ROM module, and the generic write's
// skip and refusal paths.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <set>

#include "core/vem_options.h"
#include "devices/vem_device_init.h"
#include "families/vexa/vem_vexa_operations.h"
#include "host/host.h"
#include "model/function.h"
#include "host_fixture.h"
#include "images/vem_images.h"
#include "kor_ops_logic.h"
#include "match/vem_match.h"
#include "messages/vem_messages.h"
#include "model/vexa/vexa_flash_layout.h"
#include "model/flash_store.h"
#include "model/vexa/vexa_option_rom.h"
#include "model/vexa/vexa_option_rom_signature.h"
#include "model/vexa/vexa_update_package.h"
#include "modules/vem_orom.h"
#include "modules/vem_orom_update.h"
#include "modules/vem_pfa.h"
#include "support.h"
#include "test_vexa_device_fixture.h"
#include "vexa_i.h"

namespace {

namespace sim = hostsim::vexa;

const sim::ModuleGeometry& OromBanks() { return *sim::factoryModule(sim::kModuleOrom); }

class OromWrite : public vexadevice::VexaDeviceHost {
protected:
    // The chip as the simulator keeps it.
    std::vector<uint8_t> Flash(uint32_t offset, uint32_t length) {
        hostsim::FlashStore store(Fn().folder() + "/memory/flash.bin", 16u << 20);
        std::vector<uint8_t> bytes(length, 0);
        EXPECT_TRUE(store.read(offset, bytes.data(), length));
        return bytes;
    }
    uint16_t TlvWord(uint16_t type) {
        uint16_t words[4] = {};
        VEM_TLV_RECORD record = {type, 0, words};
        EXPECT_EQ(VemReadTlv(device_, &record), 0u) << std::hex << type;
        return words[0];
    }
    // The shadow-RAM word holding the first value of a PFA TLV.
    uint32_t TlvValueWord(uint16_t type) {
        VEM_TLV_RECORD record = {type, 0, nullptr};
        uint32_t offset = 0;
        EXPECT_EQ(_VemSearchTlv(device_, &record, &offset), 0u) << std::hex << type;
        return offset + 2;
    }
    std::vector<uint16_t> Pfa() {
        std::vector<uint16_t> words(device_->Pfa.Length, 0);
        EXPECT_EQ(_VemReadPfaData(device_, words.data()), 0u);
        return words;
    }
    void SetTlvWord(uint16_t type, uint16_t value) {
        VEM_TLV_RECORD record = {type, 1, &value};
        ASSERT_EQ(_VemWriteTlv(device_, device_->Pfa.Start + 1u, device_->Pfa.Start + device_->Pfa.Length, &record),
                  0u);
        ASSERT_EQ(KorUpdateEepromChecksum(_VemGetDeviceAdapterHandle(device_)), KOR_SUCCESS);
    }
    lumora_test::TempDir files_;
};

// What the free bank must hold after the write: the chain and CIVD record of the new
// versions, zeros, and the signature record ending the bank.
std::vector<uint8_t> SignedBank(uint32_t combo, const sim::OptionRomVersions& versions) {
    std::vector<uint8_t> bank(OromBanks().bankSize, 0);
    const std::vector<uint8_t> chain = sim::buildFactoryOptionRom(0x1592, combo, versions);
    std::copy(chain.begin(), chain.end(), bank.begin());
    sim::FactoryImageOptions options;
    const std::vector<uint8_t> signature = sim::buildOptionRomSignature(options);
    std::copy(signature.begin(), signature.end(), bank.end() - (std::ptrdiff_t)signature.size());
    return bank;
}

TEST_F(OromWrite, OptionRomOfAnFlbLandsInTheFreeBankAsAWholeSignedModule) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const uint32_t combo = 0x01030000;
    sim::OptionRomVersions versions;
    versions.pxe[1] = 5;
    versions.uefi[1] = 8;
    sim::FactoryImageOptions options;
    options.versions.oromVersion = combo;
    ASSERT_NO_FATAL_FAILURE(ConfigureOptionRom(sim::buildSignedOptionRomFlb(options, versions)));
    const std::vector<uint8_t> running = Flash(OromBanks().firstBank, OromBanks().bankSize);
    const std::vector<uint16_t> pfaBefore = Pfa();

    // The adapter's module check accepts the composed option ROM: it is the bank's whole
    // module, ending with the CSS header that names this module and device.
    EXPECT_EQ(_VemValidateOromSignature(device_), 0u);
    ASSERT_EQ(_VemUpdateOrom(device_), 0u);
    EXPECT_EQ(device_->OromModule.ModuleState.State, VEM_MODULE_DONE);
    EXPECT_EQ(device_->OromModule.ModuleState.Result, 0u);
    EXPECT_EQ(device_->ActivationState.State, 2u) << "the written bank waits for its activation";

    EXPECT_EQ(Flash(OromBanks().firstBank + OromBanks().bankSize, OromBanks().bankSize), SignedBank(combo, versions));
    EXPECT_EQ(Flash(OromBanks().firstBank, OromBanks().bankSize), running) << "the running bank is untouched";

    // The pending copy read back through the module gives the new combo version (the head of
    // the bank holds the chain and its CIVD record).
    std::vector<uint8_t> head(0x4000, 0);
    ASSERT_EQ(_VemDoubleBankDeviceReadOromImage(device_, VEM_OROM_PENDING, head.data(), (uint32_t)head.size()), 0u);
    uint8_t civd[ZOR_CIVD_SIZE] = {};
    ASSERT_EQ(ZorGetCivdFromOpRom(head.data(), (uint32_t)head.size(), civd), 0u);
    EXPECT_EQ(ZorGetCivdVersion(civd), combo);

    // The PFA's PXE version word follows the flash's option ROM (still the running 2.4.16);
    // the capabilities word was not valid, so it becomes the empty valid word.
    EXPECT_EQ(TlvWord(VEM_PFA_TLV_PXE_VERSION), 0x2410);
    EXPECT_EQ(TlvWord(VEM_PFA_TLV_BOOT_CAPABILITIES), 0x4000);
    // The combo-version words take the new option ROM's CIVD: its high half, then its low half.
    const uint32_t comboWord = TlvValueWord(VEM_PFA_TLV_COMBO_VERSION);
    EXPECT_EQ(Pfa()[comboWord - device_->Pfa.Start], (uint16_t)(combo >> 16));
    EXPECT_EQ(Pfa()[comboWord + 1 - device_->Pfa.Start], (uint16_t)combo);
    // Every other setting of the PFA is kept, the option ROM stays enabled and the shadow RAM's
    // checksum stays valid.
    const std::vector<uint16_t> pfaAfter = Pfa();
    ASSERT_EQ(pfaAfter.size(), pfaBefore.size());
    std::set<uint32_t> changed;
    for (uint32_t i = 0; i < pfaAfter.size(); ++i) {
        if (pfaAfter[i] != pfaBefore[i]) {
            changed.insert(device_->Pfa.Start + i);
        }
    }
    EXPECT_EQ(changed, (std::set<uint32_t>{TlvValueWord(VEM_PFA_TLV_PXE_VERSION),
                                           TlvValueWord(VEM_PFA_TLV_BOOT_CAPABILITIES), comboWord, comboWord + 1}));
    bool enabled = false;
    ASSERT_EQ(_VemVexaIsOromEnabled(device_, &enabled), 0u);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(KorValidateEepromChecksum(_VemGetDeviceAdapterHandle(device_)), KOR_SUCCESS);
}

// The inventory offers the option ROM of a newer FLB file for the update only when the adapter's
// module check accepts what it composes: a signed FLB passes, an unsigned one (the chain and its
// CIVD record alone, not a module of the bank) is skipped with the refusal.
TEST_F(OromWrite, InventoryOffersOnlyASignedComposedOptionRom) {
    ASSERT_NO_FATAL_FAILURE(Start());
    sim::FactoryImageOptions options;
    options.versions.oromVersion = 0x01030000;
    sim::OptionRomVersions versions;
    versions.pxe[1] = 5;
    struct Case {
        std::vector<uint8_t> flb;
        uint32_t state, reason;
        VEM_STATUS status;
    } cases[] = {
        {sim::buildSignedOptionRomFlb(options, versions), VEM_MODULE_UPDATE_REQUIRED, 0, 0},
        {sim::buildOptionRomFlb(0x1592, 0x01030000, versions), VEM_MODULE_SKIPPED, 13, VEM_OROM_AREA_UNREADABLE},
    };
    for (const Case& c : cases) {
        VemListRemoveAllItems(&device_->OromModule.Components);
        ASSERT_NO_FATAL_FAILURE(ConfigureOptionRom(c.flb));
        device_->OromModule.ImageCivd = 0x01030000;
        device_->OromModule.ModuleState = {};
        EXPECT_EQ(_VemInventoryOrom(device_), c.status) << c.state;
        EXPECT_EQ(device_->OromModule.ModuleState.State, c.state);
        EXPECT_EQ(device_->OromModule.ModuleState.Reason, c.reason);
    }
}

// The capabilities word: the protocol bits decide whether it changes, the combo adds only
// the bits outside them; the PXE word takes the flash's PXE version or 0.
TEST_F(OromWrite, PostUpdateActionsKeepThePfaWordsAsTheRulesSay) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::vector<uint8_t> image = sim::buildFactoryOptionRom(0x1592, 0x01020300);
    struct Case {
        uint16_t stored;
        std::vector<uint32_t> combo;
        uint16_t expected;
    } cases[] = {
        {0x0003, {1, 6}, 0x4200},  // combo capabilities 0x0203
        {0x0003, {1}, 0x4000},     // 0x0003
        {0x4003, {1}, 0x4003},     // the same protocol bits: left alone
        {0x0003, {}, 0x0003},      // no capabilities: left alone
    };
    for (const Case& c : cases) {
        SetTlvWord(VEM_PFA_TLV_BOOT_CAPABILITIES, c.stored);
        uint32_t combo[ZOR_COMBO_LIST_SIZE] = {};
        std::copy(c.combo.begin(), c.combo.end(), combo);
        ZOR_OROM_VERSIONS versions = {};
        ASSERT_EQ(
            _VemDoubleBankDeviceOromPostUpdateActions(device_, &versions, image.data(), (uint32_t)image.size(), combo),
            0u)
            << std::hex << c.stored;
        EXPECT_EQ(TlvWord(VEM_PFA_TLV_BOOT_CAPABILITIES), c.expected) << std::hex << c.stored;
        EXPECT_EQ(TlvWord(VEM_PFA_TLV_PXE_VERSION), 0) << "no PXE version in the record";
        EXPECT_EQ(KorValidateEepromChecksum(_VemGetDeviceAdapterHandle(device_)), KOR_SUCCESS) << std::hex << c.stored;
    }
    ZOR_OROM_VERSIONS versions = {};
    const uint8_t pxe[4] = {1, 2, 3, 0};
    memcpy(versions.Entry[_ZorTranslateImageTypeToVersionIndex(ZOR_IMAGE_PXE)], pxe, 4);
    uint32_t combo[ZOR_COMBO_LIST_SIZE] = {1};
    ASSERT_EQ(
        _VemDoubleBankDeviceOromPostUpdateActions(device_, &versions, image.data(), (uint32_t)image.size(), combo), 0u);
    EXPECT_EQ(TlvWord(VEM_PFA_TLV_PXE_VERSION), 0x1203);
    // An option ROM without a CIVD record cannot give the PFA's combo-version TLV its words.
    EXPECT_EQ(_VemDoubleBankDeviceOromPostUpdateActions(device_, &versions, image.data(), 4096, combo), 8u);
    EXPECT_EQ(_VemDoubleBankDeviceOromPostUpdateActions(device_, &versions, image.data(), 0, combo), 101u);
    EXPECT_EQ(_VemDoubleBankDeviceOromPostUpdateActions(device_, nullptr, image.data(), 4096, combo), 101u);
}

// An NVM image whose option-ROM banks are erased gets the running option ROM, and the NVM
// image file gives its own option-ROM module back.
TEST_F(OromWrite, NvmImageKeepsAndGivesTheOptionRomModule) {
    ASSERT_NO_FATAL_FAILURE(Start());
    sim::FactoryImageOptions options;
    options.blankModules = 0x80;
    const uint32_t flashSize = 16u << 20;
    std::vector<uint8_t> flat = sim::flattenImage(sim::buildFactoryImage(options), flashSize);
    const uint32_t bank = OromBanks().firstBank;
    ASSERT_EQ(flat[bank], 0xFF);

    uint8_t* buffer = (uint8_t*)KOR_ALLOCATE(flashSize);
    ASSERT_NE(buffer, nullptr);
    memcpy(buffer, flat.data(), flashSize);
    VEM_IMAGE_HANDLE image = {};
    ASSERT_EQ(_VemInitializeImageHandle(device_, VEM_IMAGE_SR_BANKS, buffer, flashSize, &image), 0u);
    ASSERT_EQ(_VemPreserveOrom(device_, &image), 0u);
    const std::vector<uint8_t> running = Flash(bank, OromBanks().bankSize);
    EXPECT_TRUE(std::equal(running.begin(), running.end(), image.Payload + bank));
    EXPECT_EQ(image.Payload[bank + OromBanks().bankSize], 0xFF) << "the other bank stays as it was";
    _VemReleaseImageHandle(&image);

    // The option ROM of an NVM image file with a newer combo version.
    sim::FactoryImageOptions newer;
    newer.versions.oromVersion = 0x01040000;
    flat = sim::flattenImage(sim::buildFactoryImage(newer), flashSize);
    const std::string path = files_.write("nvm.bin", std::string(flat.begin(), flat.end()));
    strcpy(device_->NvmModule.ImagePath, path.c_str());
    std::vector<uint8_t> module(OromBanks().bankSize + 16, 0);
    uint32_t size = (uint32_t)module.size();
    ASSERT_EQ(_VemGetOromFromNvmImage(device_, module.data(), &size), 0u);
    ASSERT_EQ(size, OromBanks().bankSize);
    EXPECT_TRUE(std::equal(module.begin(), module.begin() + size, flat.begin() + bank));
    size = OromBanks().bankSize - 1;
    EXPECT_EQ(_VemGetOromFromNvmImage(device_, module.data(), &size), 161u);
    device_->NvmModule.ImagePath[0] = '\0';
    EXPECT_EQ(_VemGetOromFromNvmImage(device_, module.data(), &size), 101u);
}

// The option ROM an update package carries (as hostsim image makes it, with a new combo
// version) is its bank's whole signed module: taken out of the package, the adapter's check
// accepts it and its write lands in the free bank.
TEST_F(OromWrite, OptionRomOfAPackageLandsInTheFreeBank) {
    ASSERT_NO_FATAL_FAILURE(Start());
    sim::UpdateImageOptions package = sim::updateImageOptionsFor(Fn());
    package.image.versions.oromVersion = 0x01050000;
    const std::vector<uint8_t> bytes = sim::buildUpdateImage(package);
    const std::string path = files_.write("package.bin", std::string(bytes.begin(), bytes.end()));
    strcpy(device_->NvmModule.ImagePath, path.c_str());

    std::vector<uint8_t> module(VEM_OROM_BUFFER_SIZE, 0);
    uint32_t size = (uint32_t)module.size();
    ASSERT_EQ(_VemGetOromFromNvmImage(device_, module.data(), &size), 0u);
    ASSERT_EQ(size, OromBanks().bankSize);
    module.resize(size);
    uint8_t civd[ZOR_CIVD_SIZE] = {};
    ASSERT_EQ(ZorGetCivdFromOpRom(module.data(), size, civd), 0u);
    EXPECT_EQ(ZorGetCivdVersion(civd), 0x01050000u);

    const KOR_ADAPTER_HANDLE adapter = _VemGetDeviceAdapterHandle(device_);
    EXPECT_EQ(KorValidateModuleForUpdate(adapter, KOR_FLASH_MODULE_OPTION_ROM, 1, module.data(), size), KOR_SUCCESS);
    ASSERT_EQ(ZorWriteFlashImageEx(adapter, module.data(), size, 0, nullptr), 0u);
    EXPECT_EQ(Flash(OromBanks().firstBank + OromBanks().bankSize, OromBanks().bankSize), module);
}

TEST(OromImageSupportWord, EnabledUnlessErasedOrMarkedAbsent) {
    struct Case {
        uint16_t word;
        bool enabled;
    } cases[] = {{0x0000, true}, {0xF7FF, true}, {0x0800, false}, {0xFFFF, false}, {0x0810, false}};
    auto device = std::make_unique<VEM_DEVICE>();
    for (const Case& c : cases) {
        std::vector<uint16_t> words(0x20, 0);
        words[0x10] = c.word;
        VEM_IMAGE_HANDLE image = {};
        image.ImageType = VEM_IMAGE_WORDS;
        image.Buffer = image.Payload = reinterpret_cast<uint8_t*>(words.data());
        image.BufferSize = (uint32_t)(words.size() * 2);
        image.PayloadSize = (uint32_t)words.size();  // word images count words
        bool enabled = !c.enabled;
        ASSERT_EQ(_VemValidateImageOromSupport(device.get(), &image, 0x10, &enabled), 0u) << std::hex << c.word;
        EXPECT_EQ(enabled, c.enabled) << std::hex << c.word;
        EXPECT_EQ(_VemValidateImageOromSupport(device.get(), &image, 0x20, &enabled), VEM_STATUS_OUT_OF_RANGE);
    }
}

// The generic write on this adapter: kept with -P, refused for an image larger than the area
// and without anything to write, nothing written in any of these.
TEST_F(OromWrite, GenericWriteSkipsAndRefusals) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::vector<uint8_t> before = Flash(OromBanks().firstBank, 2 * OromBanks().bankSize);

    VemSetOptionFlags(VEM_OPTION_KEEP_OROM);
    EXPECT_EQ(_VemGenUpdateOrom(device_), 0u);
    EXPECT_EQ(device_->OromModule.ModuleState.State, VEM_MODULE_DONE);
    EXPECT_EQ(device_->OromModule.ModuleState.Result, 0u);
    VemClearOptionFlags(VEM_OPTION_KEEP_OROM);

    EXPECT_EQ(_VemGenUpdateOrom(device_), 101u) << "neither an FLB file nor an NVM image";
    EXPECT_EQ(device_->OromModule.ModuleState.Result, 6u);

    // A UEFI image of 1.06 MB cannot go into an area of 1 MB.
    std::vector<uint8_t> flb = sim::buildOptionRomFlb(0x1592, 0x01030000);
    const uint8_t version[3] = {1, 9, 0};
    std::vector<uint8_t> big = sim::buildUefiImage(0x1592, version, true);
    big.resize(0x110000, 0);
    big[2] = 0xFF;
    const std::vector<uint8_t> entry = sim::buildFlbEntry(sim::kFlbTypeUefiX64, "UEFI x64", version, {0x1592}, big);
    flb.insert(flb.end(), entry.begin(), entry.end());
    ASSERT_NO_FATAL_FAILURE(ConfigureOptionRom(flb));
    EXPECT_EQ(_VemGenUpdateOrom(device_), 106u);
    EXPECT_EQ(device_->OromModule.ModuleState.Result, 6u);
    EXPECT_EQ(Flash(OromBanks().firstBank, 2 * OromBanks().bankSize), before);
}

// The generic write through this adapter's module writer (verification skipped: it reads the
// running copy, which on a dual-bank adapter is not the one written): the built image is
// written and the preboot words of the PFA follow it with a valid checksum.
TEST_F(OromWrite, GenericWriteWritesTheImageAndItsPrebootWords) {
    ASSERT_NO_FATAL_FAILURE(Start());
    sim::FactoryImageOptions options;
    options.versions.oromVersion = 0x01030000;
    ASSERT_NO_FATAL_FAILURE(ConfigureOptionRom(sim::buildSignedOptionRomFlb(options)));
    VemSetOptionFlags(VEM_OPTION_SKIP_VERIFICATION);
    ASSERT_EQ(_VemGenUpdateOrom(device_), 0u);
    EXPECT_EQ(device_->OromModule.ModuleState.State, VEM_MODULE_DONE);
    EXPECT_EQ(device_->OromModule.ModuleState.Result, 0u);
    EXPECT_EQ(Flash(OromBanks().firstBank + OromBanks().bankSize, OromBanks().bankSize),
              SignedBank(0x01030000, sim::OptionRomVersions{}));
    EXPECT_EQ(TlvWord(VEM_PFA_TLV_PXE_VERSION), 0x2410);
    EXPECT_EQ(KorValidateEepromChecksum(_VemGetDeviceAdapterHandle(device_)), KOR_SUCCESS);
}

}  // namespace
