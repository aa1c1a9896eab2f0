// The firmware's consent before a dual-bank NVM write: the image is offered to the firmware,
// which answers per component whether it takes it, and the answers are judged (same image,
// older image, refused security revision, bad image, acceptable only in recovery mode). A
// firmware package goes with its device package data and one component-table entry per
// component the update means to write (NVM, option ROM, netlist); an image without a package
// is only checked.
#include <cstring>

#include "core/vem_options.h"
#include "devices/vem_device_init.h"
#include "images/pldm_package.h"
#include "kor_operations.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "log/vem_result_codes.h"
#include "messages/vem_messages.h"
#include "modules/vem_dual_bank_nvm.h"
#include "modules/vem_nvm_location.h"
#include "modules/vem_orom.h"

namespace {

// The access layer checks the image's size and signatures before it asks the firmware.
constexpr uint8_t kCheckImageFirst = 1;

// ComponentResponse values and the codes that go with them.
constexpr uint8_t kResponseAccepted = 0;
constexpr uint8_t kResponseAcceptedWithCode = 1;  // same or older image
constexpr uint8_t kResponseRefused = 2;
constexpr uint8_t kResponseRecoveryOnly = 3;
constexpr uint8_t kCodeSame = 1;
constexpr uint8_t kCodeOlder = 2;
constexpr uint8_t kCodeSameAlternate = 10;
constexpr uint8_t kCodeOlderAlternate = 11;
constexpr uint8_t kCodeSecurityRevision = 7;

// What is sent with a package: every component-table entry is a firmware component (class
// 10), index 0, with an ASCII version text; the prepare flags ask for the package exchange
// (with FORCE UPDATE also for the replacement of a pending update).
constexpr uint16_t kComponentClassification = 10;
constexpr uint8_t kVersionStringTypeAscii = 1;
constexpr uint32_t kEntryFixedBytes = 11;
constexpr uint32_t kPrepareSendPackage = 0x400000;

// The table slot of a component identifier; false for an identifier the update does not send.
bool _VemDualBankComponentSlot(uint16_t identifier, uint32_t* slot) {
    switch (identifier) {
    case PLDM_COMPONENT_ID_NVM: *slot = KOR_PACKAGE_SLOT_NVM; return true;
    case PLDM_COMPONENT_ID_OROM: *slot = KOR_PACKAGE_SLOT_OPTION_ROM; return true;
    case PLDM_COMPONENT_ID_NETLIST: *slot = KOR_PACKAGE_SLOT_NETLIST; return true;
    default: return false;
    }
}

void _VemDualBankPut16(uint8_t* at, uint16_t value) {
    at[0] = (uint8_t)value;
    at[1] = (uint8_t)(value >> 8);
}

void _VemDualBankPut32(uint8_t* at, uint32_t value) {
    for (uint32_t i = 0; i < 4; i++) {
        at[i] = (uint8_t)(value >> (8 * i));
    }
}

// The package data of the package's device record, into the table. 23 unreadable or empty,
// 103 without memory.
VEM_STATUS _VemDualBankReadPackageData(const VEM_IMAGE_HANDLE* image, VEM_PASS_COMPONENT_TABLE* table) {
    uint16_t length = 0;
    if (pldm_get_fw_dev_package_data(image->PldmHeader, image->PldmHeaderSize, nullptr, &length) !=
            PLDM_STATUS_SUCCESS ||
        length == 0) {
        VEM_TRACE_FAILURE("pldm_get_fw_dev_package_data error", VEM_FLASH_BAD_IMAGE);
        return VEM_FLASH_BAD_IMAGE;
    }
    uint8_t* data = (uint8_t*)KOR_ALLOCATE(length);
    if (data == nullptr) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
        return VEM_STATUS_NO_MEMORY;
    }
    uint16_t capacity = length;
    if (pldm_get_fw_dev_package_data(image->PldmHeader, image->PldmHeaderSize, data, &capacity) !=
            PLDM_STATUS_SUCCESS ||
        capacity != length) {
        KOR_FREE(data);
        VEM_TRACE_FAILURE("pldm_get_fw_dev_package_data error", VEM_FLASH_BAD_IMAGE);
        return VEM_FLASH_BAD_IMAGE;
    }
    table->PackageData = data;
    table->PackageDataLength = length;
    return VEM_SUCCESS;
}

// Offers the image to the firmware through the access layer and turns its answer into a
// status; on 0 the firmware's answers are in the table.
VEM_STATUS _VemDualBankOfferImage(KOR_ADAPTER_HANDLE handle, const VEM_IMAGE_HANDLE* image,
                                  VEM_PASS_COMPONENT_TABLE* table, uint32_t flags) {
    const KOR_STATUS prepared = KorPrepareUpdate(handle, table, table != nullptr ? sizeof(*table) : 0, image->Payload,
                                                 image->PayloadSize, kCheckImageFirst, flags);
    if (prepared == KOR_SUCCESS) {
        return VEM_SUCCESS;
    }
    VEM_TRACE_FAILURE("KorPrepareUpdate error", prepared);
    return prepared == KOR_LOWER_SECURITY_REVISION ? VEM_LOWER_SECURITY_REVISION
           : prepared == KOR_FLASH_IMAGE_BAD       ? VEM_FLASH_BAD_IMAGE
                                                   : VEM_UPDATE_ERROR;
}

}  // namespace

bool _VemDoubleBankDeviceIsComponentResponseValid(const VEM_COMPONENT_ANSWER& answer) {
    switch (answer.Response) {
    case kResponseAccepted:
    case kResponseRecoveryOnly: return answer.Code == 0;
    case kResponseAcceptedWithCode:
        return answer.Code == kCodeSame || answer.Code == kCodeOlder || answer.Code == kCodeSameAlternate ||
               answer.Code == kCodeOlderAlternate;
    case kResponseRefused: return answer.Code >= 3 && answer.Code <= 8;
    default: return false;
    }
}

VEM_STATUS _VemDoubleBankDeviceCheckNvmUpdateAcceptability(VEM_DEVICE* device, const VEM_COMPONENT_ANSWER answers[3]) {
    if (device == nullptr || answers == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const VEM_COMPONENT_ANSWER& nvm = answers[0];
    VemDebugTrace("NVM bank ComponentResponse: 0x%02X, ComponentResponseCode: 0x%02X\n", nvm.Response, nvm.Code);
    VemDebugTrace("OROM ComponentResponse:     0x%02X, ComponentResponseCode: 0x%02X\n", answers[1].Response,
                  answers[1].Code);
    VemDebugTrace("Netlist ComponentResponse:  0x%02X, ComponentResponseCode: 0x%02X\n", answers[2].Response,
                  answers[2].Code);
    for (uint32_t i = 0; i < 3; i++) {
        if (!_VemDoubleBankDeviceIsComponentResponseValid(answers[i])) {
            return VEM_NVM_PREREQUISITE_ERROR;
        }
    }
    const bool recovery =
        (device->State & VEM_STATE_RECOVERY_MODE) != 0 || (device->InitFlags & VEM_INIT_FLAG_RECOVERY_MODE) != 0;
    if (nvm.Response == kResponseRecoveryOnly && recovery) {
        return VEM_SUCCESS;
    }
    bool refused = false;
    bool securityRevision = false;
    bool badImage = false;
    bool prerequisite = false;
    for (uint32_t i = 0; i < 3; i++) {
        refused = refused || answers[i].Response == kResponseRefused;
        securityRevision = securityRevision || answers[i].Code == kCodeSecurityRevision;
        badImage = badImage || answers[i].Code == 4 || answers[i].Code == 6 || answers[i].Code == 8;
        prerequisite = prerequisite || answers[i].Code == 3 || answers[i].Code == 5;
    }
    if (refused) {
        return securityRevision ? VEM_LOWER_SECURITY_REVISION
               : badImage       ? VEM_FLASH_BAD_IMAGE
               : prerequisite   ? VEM_NVM_PREREQUISITE_ERROR
                                : VEM_STATUS_BAD_PARAMETER;
    }
    switch (nvm.Response) {
    case kResponseAccepted: return VEM_SUCCESS;
    case kResponseAcceptedWithCode:
        if (nvm.Code == kCodeSame || nvm.Code == kCodeSameAlternate) {
            return VemAreOptionFlagsSet(VEM_OPTION_SKIP_BINARY_COMPARE) || VemAreOptionFlagsSet(VEM_OPTION_OEM_H)
                       ? VEM_SUCCESS
                       : VEM_NVM_PREREQUISITE_ERROR;
        }
        return device->EepromModule.ImageDowngrade != 0 || device->EepromModule.ReplacesGiven != 0
                   ? VEM_SUCCESS
                   : VEM_NVM_PREREQUISITE_ERROR;
    default: return VEM_STATUS_BAD_PARAMETER;
    }
}

VEM_STATUS _VemDoubleBankDeviceSetPassComponentTable(const VEM_IMAGE_HANDLE* image, uint16_t identifier, uint8_t* entry,
                                                     uint16_t* entryLength) {
    uint32_t slot = 0;
    if (!_VemDualBankComponentSlot(identifier, &slot)) {
        VemDebugTrace("Identifier is unknown.\n");
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (image == nullptr || entryLength == nullptr || !_VemIsPldmImage(image)) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint8_t textLength = 0;
    const PLDM_STATUS found = pldm_get_component_version_string(image->PldmHeader, image->PldmHeaderSize, nullptr,
                                                                &textLength, (uint8_t)identifier);
    if (found == PLDM_STATUS_NOT_FOUND) {
        return VEM_STATUS_NOT_FOUND;
    }
    if (found != PLDM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("pldm_get_component_version_string error", VEM_FLASH_BAD_IMAGE);
        return VEM_FLASH_BAD_IMAGE;
    }
    *entryLength = (uint16_t)(kEntryFixedBytes + textLength);
    if (entry == nullptr) {
        return VEM_SUCCESS;
    }
    uint32_t stamp = 0;
    if (pldm_get_component_comparison_stamp(image->PldmHeader, image->PldmHeaderSize, &stamp, (uint8_t)identifier) !=
        PLDM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("pldm_get_component_comparison_stamp error", VEM_FLASH_BAD_IMAGE);
        return VEM_FLASH_BAD_IMAGE;
    }
    _VemDualBankPut16(entry, kComponentClassification);
    _VemDualBankPut16(entry + 2, identifier);
    entry[4] = 0;  // classification index
    _VemDualBankPut32(entry + 5, stamp);
    entry[9] = kVersionStringTypeAscii;
    entry[10] = textLength;
    if (textLength != 0) {
        uint8_t capacity = textLength;
        if (pldm_get_component_version_string(image->PldmHeader, image->PldmHeaderSize, entry + kEntryFixedBytes,
                                              &capacity, (uint8_t)identifier) != PLDM_STATUS_SUCCESS ||
            capacity != textLength) {
            VEM_TRACE_FAILURE("pldm_get_component_version_string error", VEM_FLASH_BAD_IMAGE);
            return VEM_FLASH_BAD_IMAGE;
        }
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemDoubleBankDeviceCreatePassComponentTableEntry(const VEM_IMAGE_HANDLE* image, uint16_t identifier,
                                                             VEM_PASS_COMPONENT_TABLE* table) {
    uint32_t slot = 0;
    if (!_VemDualBankComponentSlot(identifier, &slot)) {
        VemDebugTrace("Identifier is unknown.\n");
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (table == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint16_t length = 0;
    VEM_STATUS status = _VemDoubleBankDeviceSetPassComponentTable(image, identifier, nullptr, &length);
    if (status != VEM_SUCCESS) {
        return status;
    }
    uint8_t* entry = (uint8_t*)KOR_ALLOCATE(length);
    if (entry == nullptr) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
        return VEM_STATUS_NO_MEMORY;
    }
    status = _VemDoubleBankDeviceSetPassComponentTable(image, identifier, entry, &length);
    if (status != VEM_SUCCESS) {
        KOR_FREE(entry);
        VEM_TRACE_FAILURE("_VemDoubleBankDeviceSetPassComponentTable error", status);
        return status;
    }
    KOR_PACKAGE_COMPONENT& component = table->Component[slot];
    KOR_FREE(component.Entry);
    component.Entry = entry;
    component.EntryLength = length;
    component.Present = 1;
    return VEM_SUCCESS;
}

void _VemDoubleBankDeviceFreePassComponentTable(VEM_PASS_COMPONENT_TABLE* table) {
    if (table == nullptr) {
        return;
    }
    for (KOR_PACKAGE_COMPONENT& component : table->Component) {
        KOR_FREE(component.Entry);
    }
    KOR_FREE(table->PackageData);
    KOR_FREE(table);
}

namespace {

// True when the device's flash has no option-ROM module (its bank size is 0): there is no
// option ROM to offer, and a package for such a part carries none.
bool _VemDualBankHasNoOromModule(VEM_DEVICE* device) {
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    uint32_t size = 0;
    return handle != nullptr && KorGetFlashModuleSize(handle, KOR_FLASH_MODULE_OPTION_ROM, &size) == KOR_SUCCESS &&
           size == 0;
}

// The components the update offers the firmware, in table order. The image written is the
// whole flash, so a component left out of the table would reach the flash without the
// firmware's consent: each must be in the package, except the option ROM of a device that
// cannot update it (left out of the table) or whose flash has none.
// Each lands in its flash module (the NVM in the whole flash, checked with the image), so a
// component larger than the adapter's bank of it cannot be the one the adapter takes.
struct VEM_DUAL_BANK_COMPONENT {
    uint16_t Identifier;
    const char* Name;
    uint32_t Module;  // the flash module whose bank holds it; 0 none
};
constexpr VEM_DUAL_BANK_COMPONENT kOfferedComponents[] = {
    {PLDM_COMPONENT_ID_NVM, "NVM", 0},
    {PLDM_COMPONENT_ID_OROM, "option ROM", VEM_FLASH_MODULE_OROM},
    {PLDM_COMPONENT_ID_NETLIST, "netlist", VEM_FLASH_MODULE_NETLIST},
};

// A component of the package larger than the adapter's bank of its module is refused by name
// (23). A module the adapter does not report a size for is not checked.
VEM_STATUS _VemDualBankCheckComponentFits(VEM_DEVICE* device, const VEM_IMAGE_HANDLE* image,
                                          const VEM_DUAL_BANK_COMPONENT& component) {
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    uint32_t bank = 0;
    if (component.Module == 0 || handle == nullptr ||
        KorGetFlashModuleSize(handle, component.Module, &bank) != KOR_SUCCESS || bank == 0) {
        return VEM_SUCCESS;
    }
    uint16_t count = 0;
    if (pldm_get_component_count(image->PldmHeader, image->PldmHeaderSize, &count) != PLDM_STATUS_SUCCESS) {
        return VEM_FLASH_BAD_IMAGE;
    }
    for (uint16_t n = 1; n <= count && n != 0; ++n) {
        uint32_t offset = 0;
        uint32_t size = 0;
        uint16_t identifier = 0;
        if (pldm_get_component_location(image->PldmHeader, image->PldmHeaderSize, n, &offset, &size, &identifier) !=
            PLDM_STATUS_SUCCESS) {
            return VEM_FLASH_BAD_IMAGE;
        }
        if (identifier == component.Identifier && size > bank) {
            VemLogMessage(VEM_LOG_ERROR,
                          "The package's %s component (id %u, %u bytes) does not fit the adapter's %s bank (%u "
                          "bytes).\n",
                          component.Name, (unsigned)identifier, size, component.Name, bank);
            return VEM_FLASH_BAD_IMAGE;
        }
    }
    return VEM_SUCCESS;
}

// Fills the table for a package: its package data, then the entries of the components above.
VEM_STATUS _VemDualBankFillComponentTable(VEM_DEVICE* device, const VEM_IMAGE_HANDLE* image,
                                          VEM_PASS_COMPONENT_TABLE* table) {
    VEM_STATUS status = _VemDualBankReadPackageData(image, table);
    if (status != VEM_SUCCESS) {
        return status;
    }
    const bool orom = _VemDoubleBankDeviceIsOromUpdateSupported(device);
    if (!orom) {
        VemDebugTrace("OROM update is not supported.\n");
    }
    for (const VEM_DUAL_BANK_COMPONENT& component : kOfferedComponents) {
        if (component.Identifier == PLDM_COMPONENT_ID_OROM && !orom) {
            continue;
        }
        status = _VemDoubleBankDeviceCreatePassComponentTableEntry(image, component.Identifier, table);
        if (status == VEM_STATUS_NOT_FOUND) {
            if (component.Identifier == PLDM_COMPONENT_ID_OROM && _VemDualBankHasNoOromModule(device)) {
                continue;
            }
            VemLogMessage(VEM_LOG_ERROR,
                          "The package carries no %s component (id %u), which the update of this "
                          "adapter needs.\n",
                          component.Name, (unsigned)component.Identifier);
            return VEM_FLASH_BAD_IMAGE;
        }
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemDoubleBankDeviceCreatePassComponentTableEntry error", status);
            return status;
        }
        status = _VemDualBankCheckComponentFits(device, image, component);
        if (status != VEM_SUCCESS) {
            return status;
        }
    }
    return VEM_SUCCESS;
}

}  // namespace

VEM_STATUS _VemDoubleBankDeviceCheckPackageComponents(VEM_DEVICE* device, const VEM_IMAGE_HANDLE* image) {
    if (device == nullptr || image == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (!_VemIsPldmImage(image)) {
        return VEM_SUCCESS;
    }
    // The table is filled as the update fills it, and thrown away.
    auto* table = (VEM_PASS_COMPONENT_TABLE*)KOR_ALLOCATE(sizeof(VEM_PASS_COMPONENT_TABLE));
    if (table == nullptr) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
        return VEM_STATUS_NO_MEMORY;
    }
    memset(table, 0, sizeof(*table));
    const VEM_STATUS status = _VemDualBankFillComponentTable(device, image, table);
    _VemDoubleBankDeviceFreePassComponentTable(table);
    return status;
}

VEM_STATUS _VemDoubleBankDevicePrepareNvmUpdate(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    auto* table = (VEM_PASS_COMPONENT_TABLE*)KOR_ALLOCATE(sizeof(VEM_PASS_COMPONENT_TABLE));
    if (table == nullptr) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
        return VEM_STATUS_NO_MEMORY;
    }
    memset(table, 0, sizeof(*table));
    VEM_IMAGE_HANDLE image = {};
    VEM_STATUS status = _VemGetNvmImage(device, &image);
    const KOR_ADAPTER_HANDLE handle = status == VEM_SUCCESS ? _VemGetDeviceAdapterHandle(device) : nullptr;
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNvmImage error", status);
    } else if (handle == nullptr) {
        status = VEM_DEVICE_ERROR;
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", status);
    } else if (!_VemIsPldmImage(&image)) {
        status = _VemDualBankOfferImage(handle, &image, nullptr, 0);
    } else if ((status = _VemDualBankFillComponentTable(device, &image, table)) == VEM_SUCCESS) {
        const uint32_t flags = kPrepareSendPackage | (device->ForceUpdate != 0 ? VEM_UPDATE_FLAG_REPLACE_PENDING : 0);
        status = _VemDualBankOfferImage(handle, &image, table, flags);
        if (status == VEM_SUCCESS) {
            VEM_COMPONENT_ANSWER answers[KOR_PACKAGE_SLOTS];
            for (uint32_t slot = 0; slot < KOR_PACKAGE_SLOTS; slot++) {
                answers[slot] = {table->Answer[slot][0], table->Answer[slot][1]};
            }
            status = _VemDoubleBankDeviceCheckNvmUpdateAcceptability(device, answers);
            if (status != VEM_SUCCESS) {
                VEM_TRACE_FAILURE("_VemDoubleBankDeviceCheckNvmUpdateAcceptability error", status);
            }
        }
    }
    _VemDoubleBankDeviceFreePassComponentTable(table);
    return status;
}
