// The firmware's consent to a firmware package before a dual-bank NVM write: the component-table
// entries built from the package (NVM, option ROM, netlist), the answer pairs the firmware may
// give, and the preparation against the simulated adapter, whose firmware compares each entry
// with what it runs: the verdict per answer, what is sent, and that nothing is written without
// consent.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "images/pldm_package.h"
#include "images/vem_images.h"
#include "kor_adapter.h"
#include "kor_os.h"
#include "model/vexa/vexa_flash_layout.h"
#include "modules/vem_dual_bank_nvm.h"
#include "test_package_host.h"
#include "test_package_support.h"

namespace {

namespace sim = hostsim::vexa;
using package_test::Bytes;

// The entry the firmware is to receive for a component of the package.
Bytes ExpectedEntry(const sim::PackageComponent& c) {
    Bytes e = {10, 0, (uint8_t)c.identifier, (uint8_t)(c.identifier >> 8), 0};
    for (int i = 0; i < 4; ++i) {
        e.push_back((uint8_t)(c.comparisonStamp >> (8 * i)));
    }
    e.push_back(1);
    e.push_back((uint8_t)c.version.size());
    e.insert(e.end(), c.version.begin(), c.version.end());
    return e;
}

// A handle over a copy of the package, as the image reader makes it.
class PackageImage {
public:
    explicit PackageImage(const Bytes& file) {
        auto* buffer = (uint8_t*)KOR_ALLOCATE(file.size());
        memcpy(buffer, file.data(), file.size());
        status_ = _VemInitializeImageHandle(nullptr, VEM_IMAGE_FLASH, buffer, (uint32_t)file.size(), &handle_);
    }
    ~PackageImage() { _VemReleaseImageHandle(&handle_); }
    VEM_IMAGE_HANDLE* get() { return &handle_; }
    VEM_STATUS status() const { return status_; }

private:
    VEM_IMAGE_HANDLE handle_ = {};
    VEM_STATUS status_ = 0;
};

TEST(ComponentAnswers, OnlyTheKnownPairsAreValid) {
    const std::set<std::pair<int, int>> valid = {{0, 0}, {1, 1}, {1, 2}, {1, 10}, {1, 11}, {2, 3},
                                                 {2, 4}, {2, 5}, {2, 6}, {2, 7},  {2, 8},  {3, 0}};
    for (int response = 0; response < 8; ++response) {
        for (int code = 0; code < 16; ++code) {
            const VEM_COMPONENT_ANSWER answer = {(uint8_t)response, (uint8_t)code};
            EXPECT_EQ(_VemDoubleBankDeviceIsComponentResponseValid(answer), valid.count({response, code}) == 1)
                << response << "," << code;
        }
    }
}

// Each entry is laid out from the package's component: class 10, identifier, index 0, the
// comparison stamp, string type 1 and the version text.
TEST(ComponentTableEntries, BuiltFromThePackagesComponents) {
    const int64_t before = lumora_test::OutstandingAllocations();
    {
        sim::UpdateImageOptions options = package_test::PackageOptions();
        options.image.optionRom = true;
        const Bytes file = sim::buildUpdateImage(options);
        PackageImage image(file);
        ASSERT_EQ(image.status(), 0u);
        const uint32_t headerSize = image.get()->PldmHeaderSize;
        const std::vector<sim::PackageComponent> components = sim::packageComponents(options, headerSize);
        ASSERT_EQ(components.size(), 3u);
        auto* table = (VEM_PASS_COMPONENT_TABLE*)KOR_ALLOCATE(sizeof(VEM_PASS_COMPONENT_TABLE));
        memset(table, 0, sizeof(*table));
        for (const sim::PackageComponent& c : components) {
            SCOPED_TRACE(c.identifier);
            uint16_t length = 0;
            ASSERT_EQ(_VemDoubleBankDeviceSetPassComponentTable(image.get(), c.identifier, nullptr, &length), 0u);
            EXPECT_EQ(length, 11u + c.version.size());
            ASSERT_EQ(_VemDoubleBankDeviceCreatePassComponentTableEntry(image.get(), c.identifier, table), 0u);
            const uint32_t slot = c.identifier == 6 ? 0 : c.identifier == 5 ? 1 : 2;
            const KOR_PACKAGE_COMPONENT& s = table->Component[slot];
            EXPECT_EQ(s.Present, 1);
            ASSERT_EQ(s.EntryLength, length);
            EXPECT_EQ(Bytes(s.Entry, s.Entry + s.EntryLength), ExpectedEntry(c));
        }
        // An identifier the update does not send, and an image that is no package.
        uint16_t length = 0;
        EXPECT_EQ(_VemDoubleBankDeviceSetPassComponentTable(image.get(), 7, nullptr, &length), 101u);
        EXPECT_EQ(_VemDoubleBankDeviceCreatePassComponentTableEntry(image.get(), 9, table), 101u);
        _VemDoubleBankDeviceFreePassComponentTable(table);
        VEM_IMAGE_HANDLE raw = *image.get();
        raw.PldmHeader = nullptr;
        raw.PldmHeaderSize = 0;
        EXPECT_EQ(_VemDoubleBankDeviceSetPassComponentTable(&raw, 6, nullptr, &length), 101u);

        // A package without an option-ROM component has no entry for it.
        options.image.optionRom = false;
        PackageImage noOrom(sim::buildUpdateImage(options));
        ASSERT_EQ(noOrom.status(), 0u);
        EXPECT_EQ(_VemDoubleBankDeviceSetPassComponentTable(noOrom.get(), 5, nullptr, &length), VEM_STATUS_NOT_FOUND);
        EXPECT_EQ(_VemDoubleBankDeviceSetPassComponentTable(noOrom.get(), 8, nullptr, &length), 0u);
    }
    EXPECT_EQ(lumora_test::OutstandingAllocations(), before);
}

// The longest version text a component can carry makes an entry of 266 bytes.
TEST(ComponentTableEntries, TheLongestVersionText) {
    const int64_t before = lumora_test::OutstandingAllocations();
    const Bytes file = sim::buildUpdateImage(package_test::PackageOptions());
    pldm_handle handle;
    pldm_handle_init(&handle);
    ASSERT_EQ(pldm_handle_deserialize_header(file.data(), (uint32_t)file.size(), &handle), 0);
    pldm_component_image_info* nvm = nullptr;
    for (uint16_t i = 0; i < handle.component_area.count; ++i) {
        if (handle.component_area.components[i].identifier == 6) {
            nvm = &handle.component_area.components[i];
        }
    }
    ASSERT_NE(nvm, nullptr);
    KOR_FREE(nvm->version_string);
    nvm->version_string = (char*)KOR_ALLOCATE(256);
    memset(nvm->version_string, 'v', 255);
    nvm->version_string[255] = '\0';
    nvm->version_string_length = 255;
    uint16_t length = 0;
    ASSERT_EQ(pldm_handle_count_header_length(&handle, &length), 0);
    Bytes header(length);
    ASSERT_EQ(pldm_handle_serialize_header(&handle, header.data(), length), 0);
    pldm_handle_free(&handle);

    VEM_IMAGE_HANDLE image = {};
    image.PldmHeader = header.data();
    image.PldmHeaderSize = length;
    auto* table = (VEM_PASS_COMPONENT_TABLE*)KOR_ALLOCATE(sizeof(VEM_PASS_COMPONENT_TABLE));
    memset(table, 0, sizeof(*table));
    ASSERT_EQ(_VemDoubleBankDeviceCreatePassComponentTableEntry(&image, 6, table), 0u);
    ASSERT_EQ(table->Component[0].EntryLength, 266);
    EXPECT_EQ(table->Component[0].Entry[10], 255);
    EXPECT_EQ(Bytes(table->Component[0].Entry + 11, table->Component[0].Entry + 266), Bytes(255, 'v'));
    _VemDoubleBankDeviceFreePassComponentTable(table);
    EXPECT_EQ(lumora_test::OutstandingAllocations(), before);
}

// What the family module was handed by the preparation, before it passes it on.
struct Sent {
    int calls = 0;
    bool table = false;
    uint32_t size = 0;
    uint32_t flags = 0;
    bool present[3] = {};
    Bytes entries[3];
    Bytes packageData;
};
Sent gSent;
decltype(KOR_ADAPTER_OPERATIONS::PrepareUpdate) gRealPrepare = nullptr;
// Set: the spy answers with the firmware's "accepted" for every component instead of passing on.
bool gSpyAnswersItself = false;

KOR_STATUS SpyPrepare(KOR_ADAPTER_HANDLE handle, void* record, uint32_t size, const uint8_t* image, uint32_t length,
                      uint8_t check, KOR_UPDATE_FLAGS flags) {
    gSent = Sent{};
    gSent.calls++;
    gSent.table = record != nullptr;
    gSent.size = size;
    gSent.flags = flags;
    if (record != nullptr) {
        const auto* t = static_cast<const KOR_PASS_COMPONENT_TABLE*>(record);
        for (int i = 0; i < 3; ++i) {
            gSent.present[i] = t->Component[i].Present != 0;
            if (gSent.present[i]) {
                gSent.entries[i].assign(t->Component[i].Entry, t->Component[i].Entry + t->Component[i].EntryLength);
            }
        }
        gSent.packageData.assign(t->PackageData, t->PackageData + t->PackageDataLength);
    }
    if (gSpyAnswersItself) {
        return KOR_SUCCESS;  // the table was zeroed: every answer reads (0, 0)
    }
    return gRealPrepare(handle, record, size, image, length, check, flags);
}

// The package with one component's identifier changed to one the update does not offer, as
// a package would be that leaves the component out (the header keeps its length, so every
// offset stays true).
Bytes WithoutComponent(Bytes file, uint16_t identifier) {
    pldm_handle handle;
    pldm_handle_init(&handle);
    EXPECT_EQ(pldm_handle_deserialize_header(file.data(), (uint32_t)file.size(), &handle), 0);
    for (uint16_t i = 0; i < handle.component_area.count; ++i) {
        if (handle.component_area.components[i].identifier == identifier) {
            handle.component_area.components[i].identifier = 0x7F;
        }
    }
    uint16_t length = 0;
    EXPECT_EQ(pldm_handle_count_header_length(&handle, &length), 0);
    Bytes header(length);
    EXPECT_EQ(pldm_handle_serialize_header(&handle, header.data(), length), 0);
    pldm_handle_free(&handle);
    EXPECT_LE(header.size(), file.size());
    std::copy(header.begin(), header.end(), file.begin());
    return file;
}

// A flash whose option-ROM module has no bank, as on the parts without an option ROM (the
// simulated part keeps its option ROM; the module and the update see none).
decltype(KOR_ADAPTER_OPERATIONS::GetFlashModuleSize) gRealModuleSize = nullptr;
KOR_STATUS NoOromModule(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t* size) {
    if (module == KOR_FLASH_MODULE_OPTION_ROM) {
        *size = 0;
        return KOR_SUCCESS;
    }
    return gRealModuleSize(handle, module, size);
}

class ComponentTableHost : public packagehost::PackageHost {
protected:
    void StartSpying() {
        KOR_ADAPTER_OPERATIONS& ops = Adapter()->Operations;
        gRealPrepare = ops.PrepareUpdate;
        ops.PrepareUpdate = SpyPrepare;
    }
    // A package for the adapter whose NVM carries the factory ETrack id moved by `delta`.
    Bytes Package(int64_t delta, bool raw = false, bool optionRom = true) {
        sim::UpdateImageOptions options = Options();
        options.image.versions.etrack = (uint32_t)(options.image.versions.etrack + delta);
        options.raw = raw;
        options.image.optionRom = optionRom;
        return sim::buildUpdateImage(options);
    }
    // The ETrack id of the NVM copy in the free bank (where a write goes).
    uint32_t FreeBankEtrack() {
        sim::NvmEngine& nvm = Model().firmware().nvm();
        const uint32_t copy =
            nvm.inactiveBank(sim::kModuleNvm) + sim::nvmModuleWordsBeforeCopy(nvm.sharedMacType()) * 2;
        uint16_t w[2] = {};
        nvm.flash().read(copy + 2 * sim::kSrEtrackLow, &w[0], 2);
        nvm.flash().read(copy + 2 * sim::kSrEtrackHigh, &w[1], 2);
        return (uint32_t)w[0] | (uint32_t)w[1] << 16;
    }
    uint32_t RunningEtrack() {
        sim::NvmEngine& nvm = Model().firmware().nvm();
        return nvm.viewWord(sim::kSrEtrackLow) | (uint32_t)nvm.viewWord(sim::kSrEtrackHigh) << 16;
    }
};

// The firmware's answer on the NVM decides, after any refusal of a component; the same image
// needs -f (or -oem h), an older one IMAGE DOWNGRADE or REPLACES; recovery-only answers pass
// only in recovery mode.
TEST_F(ComponentTableHost, TheFirmwaresAnswersOnThePackageDecide) {
    ASSERT_NO_FATAL_FAILURE(Start());
    struct Case {
        const char* what;
        int64_t delta;
        int64_t forced;  // component_answer: response << 8 | code for every component
        uint32_t options;
        bool downgrade, replaces, recovery;
        VEM_STATUS status;
    };
    const Case cases[] = {
        {"newer NVM", 1, 0, 0, false, false, false, 0},
        {"same NVM", 0, 0, 0, false, false, false, 31},
        {"same NVM with -f", 0, 0, VEM_OPTION_SKIP_BINARY_COMPARE, false, false, false, 0},
        {"same NVM with -oem h", 0, 0, VEM_OPTION_OEM_H, false, false, false, 0},
        {"older NVM", -1, 0, 0, false, false, false, 31},
        {"older NVM with IMAGE DOWNGRADE", -1, 0, 0, true, false, false, 0},
        {"older NVM with REPLACES", -1, 0, 0, false, true, false, 0},
        {"older NVM with -f only", -1, 0, VEM_OPTION_SKIP_BINARY_COMPARE, false, false, false, 31},
        {"refused security revision", 1, 0x0207, 0, false, false, false, 25},
        {"conflicting image", 1, 0x0204, 0, false, false, false, 23},
        {"unsupported component", 1, 0x0206, 0, false, false, false, 23},
        {"not a component-table entry", 1, 0x0208, 0, false, false, false, 23},
        {"prerequisite missing", 1, 0x0203, 0, false, false, false, 31},
        {"accepted only in recovery, outside it", 1, 0x0300, 0, false, false, false, 101},
        {"accepted only in recovery, in it", 1, 0x0300, 0, false, false, true, 0},
        {"an answer not valid", 1, 0x0500, 0, false, false, false, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UsePackage(Package(c.delta));
        SetFault("component_answer", c.forced);
        VemClearOptionFlags(0xFFFFFFFF);
        VemSetOptionFlags(c.options);
        device_->EepromModule.ImageDowngrade = c.downgrade;
        device_->EepromModule.ReplacesGiven = c.replaces;
        device_->State = c.recovery ? VEM_STATE_RECOVERY_MODE : VEM_STATE_NORMAL_MODE;
        EXPECT_EQ(_VemDoubleBankDevicePrepareNvmUpdate(device_), c.status);
    }
}

// The package goes with its package data and one entry per component the device can take, in
// the table's slots; FORCE UPDATE adds the replace flag; a raw image goes alone.
TEST_F(ComponentTableHost, WhatIsSentWithAPackage) {
    ASSERT_NO_FATAL_FAILURE(Start());
    StartSpying();
    const Bytes file = Package(1);
    UsePackage(file);
    PackageImage image(file);
    ASSERT_EQ(image.status(), 0u);
    sim::UpdateImageOptions options = Options();
    options.image.versions.etrack += 1;
    const std::vector<sim::PackageComponent> components = sim::packageComponents(options, 0);
    ASSERT_EQ(components.size(), 3u) << "NVM, option ROM and netlist";

    ASSERT_EQ(_VemDoubleBankDevicePrepareNvmUpdate(device_), 0u);
    ASSERT_EQ(gSent.calls, 1);
    EXPECT_TRUE(gSent.table);
    EXPECT_EQ(gSent.size, 72u);
    EXPECT_EQ(gSent.flags, 0x400000u);
    EXPECT_EQ(gSent.packageData, sim::packageData(Options()));
    for (const sim::PackageComponent& c : components) {
        const int slot = c.identifier == 6 ? 0 : c.identifier == 5 ? 1 : 2;
        ASSERT_TRUE(gSent.present[slot]) << c.identifier;
        EXPECT_EQ(gSent.entries[slot], ExpectedEntry(c)) << c.identifier;
    }

    device_->ForceUpdate = 1;
    ASSERT_EQ(_VemDoubleBankDevicePrepareNvmUpdate(device_), 0u);
    EXPECT_EQ(gSent.flags, 0x440000u);
    device_->ForceUpdate = 0;

    // In recovery mode this part cannot confirm an option-ROM update: its slot stays empty.
    device_->State = VEM_STATE_RECOVERY_MODE;
    device_->InitFlags |= VEM_INIT_FLAG_RECOVERY_MODE;
    ASSERT_EQ(_VemDoubleBankDevicePrepareNvmUpdate(device_), 0u);
    EXPECT_TRUE(gSent.present[0]);
    EXPECT_FALSE(gSent.present[1]);
    EXPECT_TRUE(gSent.present[2]);
    device_->State = VEM_STATE_NORMAL_MODE;
    device_->InitFlags &= ~VEM_INIT_FLAG_RECOVERY_MODE;

    UsePackage(Package(1, true), "raw.bin");
    ASSERT_EQ(_VemDoubleBankDevicePrepareNvmUpdate(device_), 0u);
    EXPECT_FALSE(gSent.table);
    EXPECT_EQ(gSent.size, 0u);
    EXPECT_EQ(gSent.flags, 0u);
}

// A package the firmware refuses is not written; one it takes goes into the free bank.
TEST_F(ComponentTableHost, NothingIsWrittenWithoutConsent) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const uint32_t etrack = RunningEtrack();
    const uint32_t freeBank = Model().firmware().nvm().inactiveBank(sim::kModuleNvm);
    const uint32_t copy = freeBank + sim::nvmModuleWordsBeforeCopy(Model().firmware().nvm().sharedMacType()) * 2;
    auto freeEtrack = [&] {
        uint16_t w[2] = {};
        Model().firmware().nvm().flash().read(copy + 2 * sim::kSrEtrackLow, &w[0], 2);
        Model().firmware().nvm().flash().read(copy + 2 * sim::kSrEtrackHigh, &w[1], 2);
        return (uint32_t)w[0] | (uint32_t)w[1] << 16;
    };
    const uint32_t before = freeEtrack();

    UsePackage(Package(0));
    EXPECT_EQ(_VemDoubleBankDeviceUpdateFlash(device_), 31u);
    EXPECT_EQ(freeEtrack(), before);
    SetFault("component_answer", 0x0207);
    UsePackage(Package(1));
    EXPECT_EQ(_VemDoubleBankDeviceUpdateFlash(device_), 25u);
    EXPECT_EQ(freeEtrack(), before);
    EXPECT_NE(Log().find("Error:   Update aborted due to Rollback Revision mismatch.\n"), std::string::npos);

    SetFault("component_answer", 0);
    UsePackage(Package(1));
    EXPECT_EQ(_VemDoubleBankDeviceUpdateFlash(device_), 0u);
    EXPECT_EQ(freeEtrack(), etrack + 1);
    EXPECT_EQ(RunningEtrack(), etrack);
}

// The image written is the whole flash, so every component the update offers must be in the
// package: one without the netlist, or without the option ROM on a part that has one, is
// refused (23) before the firmware is asked and nothing is written. Only a part whose flash
// has no option-ROM module takes a package without one, with that slot empty.
TEST_F(ComponentTableHost, APackageMissingAComponentTheDeviceHasIsRefused) {
    ASSERT_NO_FATAL_FAILURE(Start());
    StartSpying();
    gRealModuleSize = Adapter()->Operations.GetFlashModuleSize;
    const uint32_t freeBefore = FreeBankEtrack();
    const struct {
        const char* what;
        uint16_t missing;
        bool partWithoutOrom;
        VEM_STATUS status;
    } cases[] = {
        {"no netlist", PLDM_COMPONENT_ID_NETLIST, false, 23},
        {"no option ROM on a part with one", PLDM_COMPONENT_ID_OROM, false, 23},
        {"no option ROM on a part without one", PLDM_COMPONENT_ID_OROM, true, 0},
        {"no netlist on a part without an option ROM", PLDM_COMPONENT_ID_NETLIST, true, 23},
        {"no NVM", PLDM_COMPONENT_ID_NVM, true, 23},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A part without an option ROM gets images without one (its package has no such
        // component either).
        Adapter()->Operations.GetFlashModuleSize = c.partWithoutOrom ? NoOromModule : gRealModuleSize;
        UsePackage(WithoutComponent(Package(1, false, !c.partWithoutOrom), c.missing));
        gSent = Sent{};
        // The simulated part still has its option ROM, so its firmware is not asked about a
        // table made for a part without one: the spy takes the table and answers "accepted".
        gSpyAnswersItself = c.partWithoutOrom;
        EXPECT_EQ(_VemDoubleBankDevicePrepareNvmUpdate(device_), c.status);
        if (c.status != 0) {
            EXPECT_EQ(gSent.calls, 0) << "the firmware is not asked";
            EXPECT_EQ(_VemDoubleBankDeviceUpdateFlash(device_), c.status);
            EXPECT_EQ(FreeBankEtrack(), freeBefore) << "nothing written";
        } else {
            ASSERT_EQ(gSent.calls, 1);
            EXPECT_TRUE(gSent.present[0]);
            EXPECT_FALSE(gSent.present[1]);
            EXPECT_TRUE(gSent.present[2]);
        }
    }
    Adapter()->Operations.GetFlashModuleSize = gRealModuleSize;
    gSpyAnswersItself = false;
}

}  // namespace
