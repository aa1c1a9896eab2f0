// The option ROM of a dual-bank device (flash module 7 in a bank pair of its own): the bank
// arithmetic shared by modules 7, 13 and 14, the inventory of the running and the pending
// copy.
#include <cstring>

#include "kor_mac_type_facts.h"
#include "kor_ops_logic.h"
#include "devices/vem_device_init.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_orom.h"
#include "zor.h"

namespace {

constexpr VEM_STATUS kVemNvmReadFailed = 108;
constexpr VEM_STATUS kVemBeyondImage = 109;
constexpr uint32_t kVemControlWord = 0;
constexpr uint32_t kVemSectorBytes = 4096;

struct VemBankWords {
    uint32_t Module;
    uint16_t PointerWord;
    uint16_t SizeWord;
    uint16_t BankBit;
};
constexpr VemBankWords kVemBankWords[] = {
    {7, 0x44, 0x45, 0x08},   // option ROM
    {13, 0x46, 0x47, 0x10},  // netlist
    {14, 0x42, 0x43, 0x20},  // NVM
};

// A pointer or size word: bit 15 set counts 4 KB units (2048 words), else the low 15 bits.
uint32_t _VemDecodeBankWord(uint16_t value) {
    return (value & 0x8000) != 0 ? (uint32_t)(value & 0x7FFF) << 11 : (uint32_t)(value & 0x7FFF);
}

VEM_STATUS _VemReadBankWord(VEM_DEVICE* device, const VEM_IMAGE_HANDLE* image, uint32_t index, uint16_t* value) {
    if (image != nullptr) {
        return _VemGetImageValue16(image, index, value) == VEM_SUCCESS ? VEM_SUCCESS : kVemBeyondImage;
    }
    const KOR_ADAPTER_HANDLE adapter = _VemGetDeviceAdapterHandle(device);
    return adapter != nullptr && KorReadEeprom16(adapter, index, value) == KOR_SUCCESS ? VEM_SUCCESS
                                                                                       : kVemNvmReadFailed;
}

bool _VemIsRecovery(const VEM_DEVICE* device) { return (device->InitFlags & VEM_INIT_FLAG_RECOVERY_MODE) != 0; }

// Reads one copy of the option ROM and records its CIVD and components.
VEM_STATUS _VemInventoryOromCopy(VEM_DEVICE* device, uint32_t versionType, uint8_t* buffer, uint32_t size) {
    VEM_STATUS status = _VemDoubleBankDeviceReadOromImage(device, versionType, buffer, size);
    if (status != VEM_SUCCESS) {
        return status;
    }
    uint32_t& civd = versionType == VEM_OROM_RUNNING ? device->OromModule.Civd : device->OromModule.PendingCivd;
    uint8_t record[ZOR_CIVD_SIZE] = {};
    if (ZorGetCivdFromOpRom(buffer, size, record) != ZOR_SUCCESS) {
        civd = 0;
        return VEM_OROM_UPDATE_ERROR;
    }
    civd = ZorGetCivdVersion(record);
    // Only the running copy's components are the device's; the pending copy gives its CIVD.
    return versionType == VEM_OROM_RUNNING ? _VemReadOromVersions(device, VEM_OROM_SOURCE_DEVICE, buffer, size)
                                           : VEM_SUCCESS;
}

}  // namespace

VEM_STATUS _VemDoubleBankDeviceGetModuleOffset(VEM_DEVICE* device, const VEM_IMAGE_HANDLE* image, uint32_t module,
                                               uint32_t* running, uint32_t* free) {
    if (device == nullptr || running == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const VemBankWords* words = nullptr;
    for (const VemBankWords& w : kVemBankWords) {
        if (w.Module == module) {
            words = &w;
        }
    }
    if (words == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint16_t control = 0;
    uint16_t pointer = 0;
    uint16_t size = 0;
    VEM_STATUS status = _VemReadBankWord(device, image, kVemControlWord, &control);
    if (status == VEM_SUCCESS) {
        status = _VemReadBankWord(device, image, words->PointerWord, &pointer);
    }
    if (status == VEM_SUCCESS) {
        status = _VemReadBankWord(device, image, words->SizeWord, &size);
    }
    if (status != VEM_SUCCESS) {
        return status;
    }
    const uint64_t first = 2ull * _VemDecodeBankWord(pointer);
    const uint64_t second = first + (uint64_t)kVemSectorBytes * _VemDecodeBankWord(size);
    if (second > 0xFFFFFFFFull) {
        return kVemBeyondImage;
    }
    const bool secondRuns = (control & words->BankBit) != 0;
    *running = (uint32_t)(secondRuns ? second : first);
    if (free != nullptr) {
        *free = (uint32_t)(secondRuns ? first : second);
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemDoubleBankDeviceGetOromOffset(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image, uint32_t* byteOffset) {
    return _VemDoubleBankDeviceGetModuleOffset(device, image, KOR_FLASH_MODULE_OPTION_ROM, byteOffset, nullptr);
}

bool _VemDoubleBankDeviceIsOromUpdateSupported(VEM_DEVICE* device) {
    if (device == nullptr) {
        return false;
    }
    if (!_VemIsRecovery(device)) {
        return true;
    }
    const KOR_ADAPTER_HANDLE adapter = _VemGetDeviceAdapterHandle(device);
    if (adapter == nullptr) {
        return false;
    }
    const KOR_MAC_TYPE mac = KorGetMacType(adapter);
    if (!KorMacTypeHasTrait(mac, KOR_MAC_TRAIT_RECOVERY_OROM_CAPABILITY)) {
        return true;
    }
    // These parts say in their device capabilities whether the recovery firmware can write an
    // option ROM; the access layer offers no query of that capability, so it counts as absent.
    VemDebugTrace("Option-ROM update in recovery mode cannot be confirmed for MAC type 0x%llX\n",
                  (unsigned long long)mac);
    return false;
}

VEM_STATUS _VemDoubleBankDeviceReadOromImage(VEM_DEVICE* device, uint32_t versionType, uint8_t* buffer,
                                             uint32_t length) {
    if (versionType != VEM_OROM_RUNNING && versionType != VEM_OROM_PENDING) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint32_t running = 0;
    uint32_t free = 0;
    VEM_STATUS status =
        _VemDoubleBankDeviceGetModuleOffset(device, nullptr, KOR_FLASH_MODULE_OPTION_ROM, &running, &free);
    if (status != VEM_SUCCESS) {
        return status;
    }
    const KOR_ADAPTER_HANDLE adapter = _VemGetDeviceAdapterHandle(device);
    if (KorReadFlashBuffer(adapter, versionType == VEM_OROM_RUNNING ? running : free, buffer, length) != KOR_SUCCESS) {
        return VEM_OROM_DEVICE_ERROR;
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemDoubleBankDeviceInventoryOrom(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    bool present = false;
    if (VemIsOromModulePresent(device, &present) != VEM_SUCCESS) {
        return VEM_OROM_UPDATE_ERROR;
    }
    bool enabled = false;
    const VEM_STATUS status = _VemIsOromEnabled(device, &enabled);
    if (status != VEM_SUCCESS) {
        return status;
    }
    if (present && enabled) {
        return _VemGenInventoryOrom(device);
    }
    VemSetStateAndReason(&device->OromModule.ModuleState, device->OromModule.ImagePath[0] != '\0'
                                                              ? VemOromDecision(VEM_MODULE_SKIPPED, VEM_SKIP_NO_ACCESS)
                                                              : VemOromDecision(VEM_MODULE_NONE, 0));
    return VEM_SUCCESS;
}

VEM_STATUS _VemDoubleBankDeviceInventoryOromCombo(VEM_DEVICE* device) {
    const KOR_ADAPTER_HANDLE adapter = _VemGetDeviceAdapterHandle(device);
    if (device == nullptr || adapter == nullptr) {
        return VEM_OROM_DEVICE_ERROR;
    }
    uint32_t size = 0;
    if (KorGetFlashModuleSize(adapter, KOR_FLASH_MODULE_OPTION_ROM, &size) != KOR_SUCCESS || size == 0) {
        return VEM_OROM_DEVICE_ERROR;
    }
    uint8_t* buffer = (uint8_t*)KOR_ALLOCATE(size);
    if (buffer == nullptr) {
        return VEM_STATUS_NO_MEMORY;
    }
    VEM_STATUS status = _VemInventoryOromCopy(device, VEM_OROM_RUNNING, buffer, size);
    if (status == VEM_SUCCESS && device->OromModule.PendingUpdate != 0) {
        status = _VemInventoryOromCopy(device, VEM_OROM_PENDING, buffer, size);
    }
    KOR_FREE(buffer);
    return status;
}
