// The backup before an update on the simulated 100-gigabit adapter: the folder named after the
// adapter's MAC address under the archive path, every file it writes compared byte for byte
// with what the simulated flash holds, a backup that cannot be completed never reported as
// done, and the rollback configuration and the restore paths naming exactly those files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "backup/vem_backup.h"
#include "config/vem_config.h"
#include "core/vem_options.h"
#include "devices/vem_device_init.h"
#include "fault_sweep.h"
#include "host/host.h"
#include "host_fixture.h"
#include "images/vem_images.h"
#include "kor_adapter.h"
#include "kor_ops_logic.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "model/function.h"
#include "model/vexa/vexa_flash_layout.h"
#include "model/flash_store.h"
#include "model/vexa/vexa_option_rom.h"
#include "modules/vem_dual_bank_nvm.h"
#include "readers/vem_readers.h"
#include "rollback/vem_rollback.h"
#include "support.h"
#include "test_vexa_device_fixture.h"
#include "vexa_i.h"
#include "zor.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes FileBytes(const std::string& path) {
    const std::string text = lumora_test::readFile(path);
    return Bytes(text.begin(), text.end());
}

bool ReadOnly(const std::string& path) {
    struct stat st = {};
    return stat(path.c_str(), &st) == 0 && (st.st_mode & 0777) == 0400;
}

std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// The payloads of the option-ROM component entries of an FLB file, in file order.
Bytes ComponentPayloads(const Bytes& flb) {
    Bytes payloads;
    uint32_t offset = 0;
    while (offset < flb.size()) {
        const uint8_t* entry = flb.data() + offset;
        const uint32_t available = (uint32_t)flb.size() - offset;
        if (_ZorGetFlbEntryKind(entry, available) != ZOR_FLB_KIND_FLB3) {
            break;
        }
        if (_ZorIsFlbComponentEntry(entry, available)) {
            const uint8_t* payload = _ZorGetFlbEntryPayload(entry, available);
            payloads.insert(payloads.end(), payload, payload + _ZorGetFlbEntryPayloadSize(entry, available));
        }
        offset += _ZorGetFlbEntrySize(entry, available);
    }
    return payloads;
}

// The adapter's reads served from a copy of its flash taken first (the chip's file, read
// directly): through the simulated firmware one whole-flash read makes millions of transport
// allocations and takes minutes under the sanitizers, so only the first test reads through it.
struct FlashCopy {
    Bytes bytes;
    uint8_t mac[6] = {};
};
FlashCopy gFlashCopy;

const hostsim::vexa::ModuleGeometry* CopyModule(KOR_FLASH_MODULE_ID module) {
    const uint16_t pointer = module == 7    ? hostsim::vexa::kModuleOrom
                             : module == 13 ? hostsim::vexa::kModuleNetlist
                             : module == 14 ? hostsim::vexa::kModuleNvm
                                            : 0;
    return pointer != 0 ? hostsim::vexa::factoryModule(pointer) : nullptr;
}
bool CopyInside(uint64_t offset, uint64_t length) { return offset + length <= gFlashCopy.bytes.size(); }
uint16_t CopyWord(uint32_t byteOffset) {
    return (uint16_t)(gFlashCopy.bytes[byteOffset] | gFlashCopy.bytes[byteOffset + 1] << 8);
}

void ServeReadsFromCopy(KorAdapter* adapter) {
    KOR_ADAPTER_OPERATIONS& ops = adapter->Operations;
    ops.ReadFlashImage = [](KOR_ADAPTER_HANDLE, uint8_t* buffer, uint32_t* size) -> KOR_STATUS {
        const uint32_t whole = (uint32_t)gFlashCopy.bytes.size();
        const bool fits = *size >= whole;
        if (fits) {
            memcpy(buffer, gFlashCopy.bytes.data(), whole);
        }
        *size = whole;
        return fits ? KOR_SUCCESS : KOR_NOT_ENOUGH_SPACE;
    };
    ops.ReadFlashModule = [](KOR_ADAPTER_HANDLE, KOR_FLASH_MODULE_ID module, uint32_t offset, uint8_t* buffer,
                             uint32_t size) -> KOR_STATUS {
        const hostsim::vexa::ModuleGeometry* geometry = CopyModule(module);
        if (geometry == nullptr || (uint64_t)offset + size > geometry->bankSize) {
            return KOR_INVALID_PARAMETER;
        }
        memcpy(buffer, gFlashCopy.bytes.data() + geometry->firstBank + offset, size);
        return KOR_SUCCESS;
    };
    ops.GetFlashModuleSize = [](KOR_ADAPTER_HANDLE, KOR_FLASH_MODULE_ID module, uint32_t* size) -> KOR_STATUS {
        const hostsim::vexa::ModuleGeometry* geometry = CopyModule(module);
        if (geometry == nullptr) {
            return KOR_INVALID_PARAMETER;
        }
        *size = geometry->bankSize;
        return KOR_SUCCESS;
    };
    ops.GetFlashModuleOffset = [](KOR_ADAPTER_HANDLE, KOR_FLASH_MODULE_ID module, uint32_t* offset) -> KOR_STATUS {
        const hostsim::vexa::ModuleGeometry* geometry = CopyModule(module);
        if (geometry == nullptr) {
            return KOR_INVALID_PARAMETER;
        }
        *offset = geometry->firstBank;
        return KOR_SUCCESS;
    };
    ops.ReadFlash8 = [](KOR_ADAPTER_HANDLE, uint32_t offset, uint8_t* value) -> KOR_STATUS {
        if (!CopyInside(offset, 1)) {
            return KOR_FLASH_READ_FAILED;
        }
        *value = gFlashCopy.bytes[offset];
        return KOR_SUCCESS;
    };
    ops.ReadFlash16 = [](KOR_ADAPTER_HANDLE, uint32_t offset, uint16_t* value) -> KOR_STATUS {
        if (!CopyInside(offset, 2)) {
            return KOR_FLASH_READ_FAILED;
        }
        *value = CopyWord(offset);
        return KOR_SUCCESS;
    };
    ops.ReadFlashBuffer = [](KOR_ADAPTER_HANDLE, uint32_t offset, uint8_t* buffer, uint32_t length) -> KOR_STATUS {
        if (!CopyInside(offset, length)) {
            return KOR_FLASH_READ_FAILED;
        }
        memcpy(buffer, gFlashCopy.bytes.data() + offset, length);
        return KOR_SUCCESS;
    };
    // The shadow RAM the factory flash starts with (its first bank is the valid one).
    ops.ReadEeprom16 = [](KOR_ADAPTER_HANDLE, uint32_t word, uint16_t* value) -> KOR_STATUS {
        if (word >= hostsim::vexa::kShadowRamWords) {
            return KOR_FLASH_INDEX_BAD;
        }
        *value = CopyWord(2 * word);
        return KOR_SUCCESS;
    };
    ops.ReadEepromBuffer16 = [](KOR_ADAPTER_HANDLE, uint32_t offset, uint32_t count, uint16_t* words) -> KOR_STATUS {
        if ((uint64_t)offset + count > hostsim::vexa::kShadowRamWords) {
            return KOR_FLASH_INDEX_BAD;
        }
        for (uint32_t i = 0; i < count; i++) {
            words[i] = CopyWord(2 * (offset + i));
        }
        return KOR_SUCCESS;
    };
    ops.ReadMacAddressFromEeprom = [](KOR_ADAPTER_HANDLE, uint32_t, uint8_t* address) -> KOR_STATUS {
        memcpy(address, gFlashCopy.mac, sizeof(gFlashCopy.mac));
        return KOR_SUCCESS;
    };
}

class BackupOnHost : public vexadevice::VexaDeviceHost {
protected:
    // The device brought up, the archive path in a folder of the test's and the tool's log
    // opened.
    void Start(const vexadevice::Faults& faults = {}) {
        ASSERT_NO_FATAL_FAILURE(VexaDeviceHost::Start(faults));
        std::string mac = Fn().description().macAddress;
        mac.erase(std::remove(mac.begin(), mac.end(), ':'), mac.end());
        std::transform(mac.begin(), mac.end(), mac.begin(), ::toupper);
        mac_ = mac;
        archive_ = files_.str() + "/archive/";
        fs::create_directories(archive_);
        ASSERT_EQ(_VemSetArchivePath(archive_.c_str()), 0u);
        logPath_ = files_.str() + "/tool.log";
        VemSetLogFlags(VEM_LOG_FLAG_OPEN_WRITE);
        ASSERT_EQ(VemOpenLogFile(logPath_.c_str()), 0u);
    }
    void TearDown() override {
        gFlashCopy = {};
        VemCloseLogFile();
        _VemSetArchivePath("");
        VexaDeviceHost::TearDown();
    }
    // From now on the adapter's flash, shadow-RAM and MAC reads come from a copy of the chip.
    void ServeReads() {
        gFlashCopy.bytes = Flash();
        ASSERT_EQ(_VemBackupReadMac(device_, gFlashCopy.mac), 0u);
        ASSERT_NE(Adapter(), nullptr);
        ServeReadsFromCopy(Adapter());
    }
    std::string Log() {
        VemCloseLogFile();
        const std::string text = lumora_test::readFile(logPath_);
        VemSetLogFlags(0);
        EXPECT_EQ(VemOpenLogFile(logPath_.c_str()), 0u);
        return text;
    }
    // What the simulated adapter's flash chip holds.
    Bytes Flash() {
        const hostsim::FlashStore chip(
            dir() + "/functions/" + Fn().description().location.text() + "/memory/flash.bin", 0);
        Bytes bytes(chip.size());
        EXPECT_TRUE(chip.read(0, bytes.data(), chip.size()));
        return bytes;
    }
    std::string Folder() const { return archive_ + mac_; }
    std::string File(const std::string& suffix) const { return Folder() + "/" + mac_ + suffix; }
    // Removes a backup folder a test left (its files are read-only).
    void RemoveFolder() {
        std::error_code error;
        fs::remove_all(Folder(), error);
    }
    // The backup's files are complete copies of the flash: the whole chip, the running option
    // ROM's components and the running netlist module.
    void ExpectCompleteCopies(const Bytes& flash) {
        EXPECT_EQ(Entries(Folder()), (std::set<std::string>{mac_ + ".bin", mac_ + ".flb", mac_ + "_netlist.bin"}));
        EXPECT_TRUE(FileBytes(File(".bin")) == flash) << "the whole flash";
        const hostsim::vexa::ModuleGeometry* orom = hostsim::vexa::factoryModule(hostsim::vexa::kModuleOrom);
        const hostsim::vexa::ModuleGeometry* netlist = hostsim::vexa::factoryModule(hostsim::vexa::kModuleNetlist);
        ASSERT_NE(orom, nullptr);
        ASSERT_NE(netlist, nullptr);
        const Bytes flb = FileBytes(File(".flb"));
        ASSERT_EQ(_ZorValidateFlbFormat(flb.data(), (uint32_t)flb.size()), 0u);
        const uint32_t chain = (hostsim::vexa::kPxeImageUnits + hostsim::vexa::kUefiImageUnits) * 512;
        EXPECT_TRUE(ComponentPayloads(flb) ==
                    Bytes(flash.begin() + orom->firstBank, flash.begin() + orom->firstBank + chain))
            << "the PXE and UEFI images of the running option ROM";
        const Bytes copy = FileBytes(File("_netlist.bin"));
        ASSERT_GT(copy.size(), 5u);
        ASSERT_LE(copy.size(), netlist->bankSize);
        EXPECT_TRUE(copy == Bytes(flash.begin() + netlist->firstBank, flash.begin() + netlist->firstBank + copy.size()))
            << "the running netlist module";
        for (const char* suffix : {".bin", ".flb", "_netlist.bin"}) {
            EXPECT_TRUE(ReadOnly(File(suffix))) << suffix;
        }
    }

    lumora_test::TempDir files_;
    std::string mac_;
    std::string archive_;
    std::string logPath_;
};

TEST_F(BackupOnHost, EveryImageOfTheAdapterLandsInTheFolderNamedAfterItsMac) {
    ASSERT_NO_FATAL_FAILURE(Start({{"flash_mib", 8}}));
    VemSetOptionFlags(VEM_OPTION_BACKUP);
    const Bytes flash = Flash();
    char folder[VEM_BACKUP_PATH_SIZE] = "left over";
    ASSERT_EQ(_VemBackupSequence(device_, VEM_MODULE_MASK_NVM, folder), 0u) << Log();
    EXPECT_EQ(std::string(folder), Folder());
    ASSERT_NO_FATAL_FAILURE(ExpectCompleteCopies(flash));
    EXPECT_TRUE(Flash() == flash) << "a backup never writes the device";
    const std::string log = Log();
    EXPECT_NE(log.find("\tCreating backup images in directory: " + Folder() + ".\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\tBackup images created.\n"), std::string::npos) << log;

    // A second backup reuses the folder and leaves the same files.
    ASSERT_NO_FATAL_FAILURE(ServeReads());
    ASSERT_EQ(_VemBackupSequence(device_, VEM_MODULE_MASK_NVM, folder), 0u);
    ASSERT_NO_FATAL_FAILURE(ExpectCompleteCopies(flash));
}

TEST_F(BackupOnHost, AnArchivePathWithoutItsSlashStillHoldsTheFolder) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(ServeReads());
    // The archive path as a caller may leave it: without the final "/".
    archive_ = files_.str() + "/plain";
    fs::create_directories(archive_);
    snprintf(Global_ArchivePath, sizeof(Global_ArchivePath), "%s", archive_.c_str());
    archive_ += "/";
    VemSetOptionFlags(VEM_OPTION_BACKUP);
    char folder[VEM_BACKUP_PATH_SIZE] = {};
    ASSERT_EQ(_VemBackupSequence(device_, VEM_MODULE_MASK_NVM, folder), 0u) << Log();
    EXPECT_EQ(std::string(folder), Folder());
    ASSERT_NO_FATAL_FAILURE(ExpectCompleteCopies(Flash()));
}

TEST_F(BackupOnHost, ABackupThatCannotBeCompletedStopsTheUpdate) {
    ASSERT_NO_FATAL_FAILURE(Start());
    VemSetOptionFlags(VEM_OPTION_BACKUP);
    const auto expectFailed = [&](const char* name) {
        SCOPED_TRACE(name);
        char folder[VEM_BACKUP_PATH_SIZE] = {};
        EXPECT_EQ(_VemBackupSequence(device_, VEM_MODULE_MASK_NVM, folder), VEM_BACKUP_FAILED);
        const std::string log = Log();
        EXPECT_NE(log.find("Creation of image backup copy failed, update not taken.\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("\tBackup images created.\n"), std::string::npos) << log;
    };
    // No folder can be made where the archive path points.
    fs::remove_all(archive_);
    expectFailed("the archive folder does not exist");
    EXPECT_FALSE(fs::exists(Folder()));
    // The firmware refuses every NVM read.
    fs::create_directories(archive_);
    Fn().update([](hostsim::FunctionDescription& d) {
        d.faults["fw_fail_opcode"] = 0x0701;
        d.faults["fw_fail_retval"] = 5;
    });
    expectFailed("the flash cannot be read");
    EXPECT_FALSE(fs::exists(File(".bin")) && !FileBytes(File(".bin")).empty()) << "no partial copy is left";
}

TEST_F(BackupOnHost, TheRollbackConfigurationAndTheRestorePathsNameTheBackupFiles) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(ServeReads());
    VemSetOptionFlags(VEM_OPTION_BACKUP);
    const Bytes flash = Flash();
    char folder[VEM_BACKUP_PATH_SIZE] = {};
    ASSERT_EQ(_VemBackupSequence(device_, VEM_MODULE_MASK_NVM, folder), 0u) << Log();

    // The configuration a later run reads to put the backup back; it replaces the running image.
    ASSERT_EQ(_VemReadETrackId(device_, VEM_RUNNING_VERSION_TYPE), 0u);
    EXPECT_EQ(device_->EepromModule.ETrackId, hostsim::vexa::ImageVersions{}.etrack);
    ASSERT_EQ(_VemSaveConfigFile(device_, VEM_ROLLBACK_FILE_NAME), 0u);
    const std::string cfg = Folder() + "/" + VEM_ROLLBACK_FILE_NAME;
    EXPECT_TRUE(ReadOnly(cfg));
    const std::string text = lumora_test::readFile(cfg);
    EXPECT_NE(text.find("\tNVM IMAGE: " + mac_ + "/" + mac_ + ".bin\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("OROM IMAGE"), std::string::npos) << "the flash copy holds the option ROM: " << text;
    EXPECT_EQ(text.substr(text.size() - 11), "END DEVICE\n") << text;
    VEM_LIST sections;
    VemListInitialize(&sections);
    ASSERT_EQ(_VemReadConfigFileText(cfg.c_str(), &sections), 0u) << Log();
    ASSERT_EQ(VemListGetCount(&sections), 1u);
    const auto* section = static_cast<const VEM_CONFIG_DEVICE*>(VemListGetItemData(VemListGetHead(&sections)));
    EXPECT_EQ(section->VendorIds[0], Fn().description().vendorId);
    EXPECT_EQ(section->DeviceIds[0], Fn().description().deviceId);
    ASSERT_GE(section->ETrackIdReplaceCount, 1u);
    EXPECT_EQ(section->ETrackIdReplace[0], device_->EepromModule.ETrackId);
    EXPECT_EQ(std::string(section->NvmImage), File(".bin"));
    EXPECT_EQ(section->ImageDowngrade, 1);
    EXPECT_EQ(section->OromImage[0], '\0');
    EXPECT_TRUE(FileBytes(section->NvmImage) == flash) << "the image named is the whole-flash copy";
    VemFreeConfigDeviceList(&sections);

    // A restore points the device at the same files.
    VEM_DEVICE* device = device_;
    device->NvmModule.ModuleState = {};
    device->OromModule.ImagePath[0] = '\0';
    _VemSetImagesToRollback(device, folder);
    EXPECT_EQ(std::string(device->NvmModule.ImagePath), File(".bin"));
    EXPECT_EQ(device->NvmModule.ModuleState.State, VEM_MODULE_UPDATE_REQUIRED);
    EXPECT_EQ(device->EepromModule.ImagePath[0], '\0') << "no EEPROM text for a flash device";
    EXPECT_EQ(device->OromModule.ImagePath[0], '\0') << "the flash copy holds the option ROM";
    // The family reads the copy as the device's own NVM image: the running image's ETrack id.
    VEM_IMAGE_HANDLE image = {};
    ASSERT_EQ(_VemGetNvmImage(device, &image), 0u);
    uint32_t etrack = 0;
    ASSERT_EQ(_VemGetETrackIdFromBuffer(device, &image, &etrack), 0u);
    EXPECT_EQ(etrack, hostsim::vexa::ImageVersions{}.etrack);
}

// Two functions on one PHY and a third on its own, as a family with PHY NVM gives them.
TEST_F(BackupOnHost, PhyCopiesAndTheirRestorePathsShareOneName) {
    ASSERT_NO_FATAL_FAILURE(Start());
    VEM_FUNCTION* first = static_cast<VEM_FUNCTION*>(VemListGetItemData(VemListGetHead(&device_->Functions)));
    ASSERT_NE(first, nullptr);
    VEM_PHY phy = {};
    ASSERT_EQ(VemListAddItemData(&device_->Phys, &phy, sizeof phy), 0u);
    first->Phy = static_cast<VEM_PHY*>(VemListGetItemData(VemListGetHead(&device_->Phys)));
    device_->KfoFunctions.VemFuncIsPhyNvmSupported = [](VEM_FUNCTION*) { return true; };
    const std::string base = Folder() + "/" + mac_ + "_phy";

    struct Case {
        const char* name;
        uint32_t phys;
        bool oemH;
        std::string path;
    };
    const uint32_t number = KorLocationFunction(_VemGetFunctionLocation(first));
    const Case cases[] = {
        {"one PHY", 1, false, base + ".bin"},
        {"a PHY per port", 2, false, base + std::to_string(number) + ".bin"},
        {"-oem h takes the base without its last four characters", 1, true,
         Folder().substr(0, Folder().size() - 4) + ".bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device_->KfoFunctions.VemFuncCheckNumberOfPhys =
            c.phys == 1 ? [](VEM_FUNCTION*) { return 1u; } : [](VEM_FUNCTION*) { return 2u; };
        if (c.oemH) {
            VemSetOptionFlags(VEM_OPTION_OEM_H);
        }
        char path[VEM_BACKUP_PHY_PATH_SIZE] = {};
        ASSERT_EQ(_VemPreparePhyNvmFileName(first, Folder().c_str(), nullptr, path), 0u);
        EXPECT_EQ(std::string(path), c.path);
        VemClearOptionFlags(VEM_OPTION_OEM_H);
        if (!c.oemH) {
            first->Phy->ImagePath[0] = '\0';
            first->Phy->ModuleState = {};
            _VemSetPhyImagesToRollback(device_, base.c_str());
            EXPECT_EQ(std::string(first->Phy->ImagePath), c.path) << "the restore reads what the backup wrote";
            EXPECT_EQ(first->Phy->ModuleState.State, VEM_MODULE_UPDATE_REQUIRED);
            EXPECT_EQ(device_->PhyModule.ModuleState.State, VEM_MODULE_UPDATE_REQUIRED);
        }
    }
    // With a PHY per port, an identifier asked for cannot be read without the family's
    // reader: the name stands, the identifier is 0 and the caller is told.
    device_->KfoFunctions.VemFuncCheckNumberOfPhys = [](VEM_FUNCTION*) { return 2u; };
    uint32_t identifier = 0x1234;
    char path[VEM_BACKUP_PHY_PATH_SIZE] = {};
    EXPECT_EQ(_VemPreparePhyNvmFileName(first, Folder().c_str(), &identifier, path), VEM_BACKUP_PHY_NAME_FAILED);
    EXPECT_EQ(identifier, 0u);
    _VemSetPhyIdentifierReader([](VEM_FUNCTION*, uint32_t* id) -> VEM_STATUS {
        *id = 0x3FF;
        return 0;
    });
    EXPECT_EQ(_VemPreparePhyNvmFileName(first, Folder().c_str(), &identifier, path), 0u);
    EXPECT_EQ(identifier, 0x3FFu);
    _VemSetPhyIdentifierReader(nullptr);
    // A name that does not fit is refused, not cut.
    const std::string longBase(VEM_BACKUP_PHY_PATH_SIZE, 'p');
    EXPECT_EQ(_VemPreparePhyNvmFileName(first, longBase.c_str(), nullptr, path), VEM_BACKUP_PHY_NAME_FAILED);
    EXPECT_STREQ(path, "");
}

TEST_F(BackupOnHost, AnErasedOptionRomBankGivesNoFlbFileAndNoFailure) {
    ASSERT_NO_FATAL_FAILURE(Start({{"blank_modules", 0x80}}));
    ASSERT_NO_FATAL_FAILURE(ServeReads());
    VemSetOptionFlags(VEM_OPTION_BACKUP);
    char folder[VEM_BACKUP_PATH_SIZE] = {};
    ASSERT_EQ(_VemBackupSequence(device_, VEM_MODULE_MASK_NVM, folder), 0u) << Log();
    EXPECT_EQ(Entries(Folder()), (std::set<std::string>{mac_ + ".bin", mac_ + "_netlist.bin"}));
    EXPECT_TRUE(FileBytes(File(".bin")) == Flash());
    const std::string log = Log();
    EXPECT_NE(log.find("\tOROM not present on device - skipping FLB backup.\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\tBackup images created.\n"), std::string::npos) << log;
}

// The ID EEPROM as the adapter reads it: a copy of the size the adapter record gives.
struct IdEeprom {
    Bytes bytes;
    KOR_STATUS answer = KOR_SUCCESS;
};
IdEeprom gIdEeprom;

TEST_F(BackupOnHost, TheIdEepromIsCopiedWholeOrTheBackupFails) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(ServeReads());
    KorAdapter* adapter = _KorGetAdapterFromHandle(_VemGetDeviceAdapterHandle(device_));
    ASSERT_NE(adapter, nullptr);
    adapter->Operations.IsPhyIdNvmSupported = [](KOR_ADAPTER_HANDLE) { return true; };
    adapter->Operations.ReadPhyIdNvmImage = [](KOR_ADAPTER_HANDLE, uint8_t* buffer, uint32_t size,
                                               KOR_PROGRESS_CALLBACK) -> KOR_STATUS {
        if (gIdEeprom.answer != KOR_SUCCESS) {
            return gIdEeprom.answer;
        }
        if (size != gIdEeprom.bytes.size()) {
            return KOR_NOT_ENOUGH_SPACE;
        }
        memcpy(buffer, gIdEeprom.bytes.data(), size);
        return KOR_SUCCESS;
    };
    device_->KfoFunctions.VemFuncIsIdeepromSupported = [](VEM_DEVICE*) { return true; };
    gIdEeprom.bytes.resize(4096);
    for (size_t i = 0; i < gIdEeprom.bytes.size(); i++) {
        gIdEeprom.bytes[i] = (uint8_t)(i * 13 + 1);
    }
    adapter->PhyIdNvmSize = (uint32_t)gIdEeprom.bytes.size();
    VemSetOptionFlags(VEM_OPTION_BACKUP);
    char folder[VEM_BACKUP_PATH_SIZE] = {};
    ASSERT_EQ(_VemBackupSequence(device_, VEM_MODULE_MASK_NVM, folder), 0u) << Log();
    EXPECT_TRUE(FileBytes(File("_ideeprom.bin")) == gIdEeprom.bytes);
    EXPECT_TRUE(ReadOnly(File("_ideeprom.bin")));

    const struct {
        const char* name;
        uint32_t size;
        KOR_STATUS answer;
    } failures[] = {
        {"the size is unknown", 0, KOR_SUCCESS},
        {"the read fails", 4096, 0xC86A0001},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.name);
        RemoveFolder();
        adapter->PhyIdNvmSize = c.size;
        gIdEeprom.answer = c.answer;
        EXPECT_EQ(_VemBackupIdeeprom(device_, File("_ideeprom.bin").c_str()), VEM_DEVICE_ERROR);
        EXPECT_EQ(_VemBackupSequence(device_, VEM_MODULE_MASK_NVM, folder), VEM_BACKUP_FAILED);
        EXPECT_FALSE(fs::exists(File("_ideeprom.bin")));
    }
    gIdEeprom = {};
}

#if defined(KOR_TRACK_ALLOCATIONS)
// The N-th allocation of a backup fails, for every N: the backup either fails and says so, or
// (where the failing step had another way) succeeds with every file a complete copy in the
// folder of the adapter's MAC address. It is never reported as done with a short or empty file.
class BackupSweep : public BackupOnHost, public ::testing::WithParamInterface<bool> {};

TEST_P(BackupSweep, AFailedAllocationNeverPassesForACompleteBackup) {
    ASSERT_NO_FATAL_FAILURE(Start({{"flash_mib", 8}}));
    VemSetOptionFlags(VEM_OPTION_BACKUP);
    ASSERT_NO_FATAL_FAILURE(ServeReads());
    // The adapter has no ID EEPROM and no external PHY; the family's probes for them walk the
    // link topology, and a probe that runs out of memory answers "none" early, as it should,
    // which changes how many allocations a run takes. The sweep is about the copies a backup
    // writes, so the probes are left out of it (their slots emptied: "not supported").
    device_->KfoFunctions.VemFuncIsIdeepromSupported = nullptr;
    device_->KfoFunctions.VemFuncIsPhyNvmSupported = nullptr;
    char folder[VEM_BACKUP_PATH_SIZE] = {};
    lumora_test::SweepScenario scenario;
    scenario.prepare = [&] { RemoveFolder(); };
    scenario.run = [&]() -> KOR_STATUS {
        const VEM_STATUS status = _VemBackupSequence(device_, VEM_MODULE_MASK_NVM, folder);
        if (status == 0) {
            EXPECT_EQ(std::string(folder), Folder()) << "the folder is named after the adapter's MAC address";
            ExpectCompleteCopies(gFlashCopy.bytes);
        } else {
            EXPECT_TRUE(status == VEM_BACKUP_FAILED || status == VEM_DEVICE_ERROR || status == VEM_INVENTORY_ERROR)
                << status;
        }
        return status;
    };
    const lumora_test::SweepReport report =
        lumora_test::SweepFaults(*std::make_unique<lumora_test::AllocationFault>(GetParam()), scenario);
    EXPECT_GT(report.statuses.count(VEM_BACKUP_FAILED), 0u) << "a backup that cannot allocate fails";
    gFlashCopy = {};
}

INSTANTIATE_TEST_SUITE_P(Faults, BackupSweep, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "FromThenOn" : "Once");
});
#endif

}  // namespace
