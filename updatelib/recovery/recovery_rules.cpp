// The recovery rule rows: for each MAC type with a recovery, the adapter-side records (the
// reserved areas behind pointer words 0x5A and 0x59 in the 40-gigabit family) and the
// image-side records whose routines place the data, with the exclude and CRC arrays of the
// row; their lookup, and the part-number routine of the rows.
#include "log/vem_log.h"
#include "preserve/rules_gigabit_tengig.h"
#include "preserve/rules_selk.h"
#include "recovery/vem_recovery.h"

namespace {

using namespace vem_rules;

VEM_NVM_PRESERVE_FUNCTION g_recoveryRoutines[VEM_RECOVERY_ROUTINE_COUNT] = {};

VEM_STATUS _VemCallRecoveryRoutine(uint32_t slot, const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image,
                                   VEM_NVM_LOCATION* imageRecord, VEM_NVM_LOCATION* deviceRecord) {
    const VEM_NVM_PRESERVE_FUNCTION routine = g_recoveryRoutines[slot];
    if (routine == nullptr) {
        VEM_TRACE_FAILURE("Recovery routine not installed", VEM_STATUS_NOT_SUPPORTED);
        return VEM_STATUS_NOT_SUPPORTED;
    }
    return routine(device, image, imageRecord, deviceRecord);
}

#define VEM_RECOVERY_ENTRY(entry, slot)                                                                    \
    VEM_STATUS entry(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image, VEM_NVM_LOCATION* imageRecord, \
                     VEM_NVM_LOCATION* deviceRecord) {                                                     \
        return _VemCallRecoveryRoutine(slot, device, image, imageRecord, deviceRecord);                    \
    }

VEM_RECOVERY_ENTRY(_VemRecoverySubIdsEntry, VEM_RECOVERY_ROUTINE_SUB_IDS)
VEM_RECOVERY_ENTRY(_VemRecoveryPbaEntry, VEM_RECOVERY_ROUTINE_PBA)
VEM_RECOVERY_ENTRY(_VemRecoveryMacAddressesEntry, VEM_RECOVERY_ROUTINE_MAC_ADDRESSES)
VEM_RECOVERY_ENTRY(_VemRecoveryMngMacAddressesEntry, VEM_RECOVERY_ROUTINE_MNG_MAC_ADDRESSES)
VEM_RECOVERY_ENTRY(_VemRecoverySanMacAddressesEntry, VEM_RECOVERY_ROUTINE_SAN_MAC_ADDRESSES)
VEM_RECOVERY_ENTRY(_VemRecoveryMacAddressEntry, VEM_RECOVERY_ROUTINE_MAC_ADDRESS)

constexpr uint16_t kAll = 0xFFFF;
constexpr uint32_t kSubVendor = VEM_RECOVERY_ITEM_SUBSYSTEM_VENDOR_ID;
constexpr uint32_t kSubId = VEM_RECOVERY_ITEM_SUBSYSTEM_ID;
constexpr uint32_t kMng = VEM_RECOVERY_ITEM_MNG_MAC_ADDRESSES;
constexpr uint32_t kMacs = VEM_RECOVERY_ITEM_MAC_ADDRESSES;

// The adapter side: the sub-id area (pointer word 0x5A) and the secure section (0x59).
inline constexpr RuleList SELK_SQD_RECOVERY_SOURCE = Rules({
    R(VEM_LOCATION_POINTER, 0x5A, 9, 0, 4, kAll, kSubVendor),
    R(VEM_LOCATION_POINTER, 0x5A, 0xD, 0, 4, kAll, kSubId),
    R(VEM_LOCATION_POINTER, 0x59, 4, 0, 5, kAll, VEM_ITEM_PBA),
    R(VEM_LOCATION_POINTER, 0x59, 9, 0, 1, kAll, kMacs),
});
inline constexpr RuleList SELK_RECOVERY_SOURCE =
    InsertAfter(SELK_SQD_RECOVERY_SOURCE, VEM_ITEM_PBA, R(VEM_LOCATION_POINTER, 0x59, 9, 0, 1, kAll, kMng));

// The image side: the routines decide where the data goes.
inline constexpr RuleList SELK_SQD_RECOVERY_TARGET = Rules({
    R(VEM_LOCATION_MODULE_M3, 7, 0x25, 0, 4, kAll, kSubVendor, 0, _VemRecoverySubIdsEntry),
    R(VEM_LOCATION_MODULE_M3, 7, 0x27, 0, 4, kAll, kSubId, 0, _VemRecoverySubIdsEntry),
    R(VEM_LOCATION_DIRECT, 0x15, 0, 0, 5, kAll, VEM_ITEM_PBA, 0, _VemRecoveryPbaEntry),
    R(VEM_LOCATION_POINTER2, 0x48, 0x18, 0, 1, kAll, kMacs, 0, _VemRecoveryMacAddressesEntry),
});
inline constexpr RuleList SELK_RECOVERY_TARGET =
    InsertAfter(SELK_SQD_RECOVERY_TARGET, VEM_ITEM_PBA,
                R(VEM_LOCATION_POINTER2, 0x48, 0x17, 1, 1, kAll, kMng, 0, _VemRecoveryMngMacAddressesEntry));

// The 10-gigabit rows pair each record with itself.
constexpr uint32_t kSanMacs = 7;
constexpr uint32_t kLanMac0 = 2;
constexpr uint32_t kLanMac1 = 3;
inline constexpr RuleList TENGIG_RECOVERY = Rules({
    R(VEM_LOCATION_POINTER, 0x28, 0, 0, 6, kAll, kSanMacs, 0, _VemRecoverySanMacAddressesEntry),
    R(VEM_LOCATION_POINTER, 9, 1, 0, 3, kAll, kLanMac0, 0, _VemRecoveryMacAddressEntry),
    R(VEM_LOCATION_POINTER, 0xA, 1, 0, 3, kAll, kLanMac1, 0, _VemRecoveryMacAddressEntry),
});

static_assert(SELK_SQD_RECOVERY_SOURCE.Count == 4 && SELK_SQD_RECOVERY_TARGET.Count == 4);
static_assert(SELK_RECOVERY_SOURCE.Count == 5 && SELK_RECOVERY_TARGET.Count == 5);
static_assert(SELK_RECOVERY_SOURCE.Rows[3].Id == kMng && SELK_RECOVERY_TARGET.Rows[3].Id == kMng);
static_assert(TENGIG_RECOVERY.Count == 3);

constexpr VEM_DEVICE_CONFIG Row(KOR_PRESERVE_RULE_SET set, uint32_t version, const RuleList& preserve,
                                const RuleList& exclude, const RuleList* crc) {
    return VEM_DEVICE_CONFIG{set,
                             version,
                             preserve.Rows,
                             preserve.Count,
                             exclude.Rows,
                             exclude.Count,
                             crc != nullptr ? crc->Rows : nullptr,
                             crc != nullptr ? crc->Count : 0,
                             nullptr,
                             0};
}

constexpr uint32_t kTarget = VEM_RECOVERY_TARGET_VERSION;

}  // namespace

// Rule sets: 40G_B is the 0x50003 type, 40G_A the 0x50001 type, 10G_A, 10G_B and 10G_C the
// 0x30005, 0x30006 and 0x30004 types.
const VEM_DEVICE_CONFIG VemRecoveryConfigTable[] = {
    Row(KOR_PRESERVE_RULES_40G_B, 0, SELK_SQD_RECOVERY_SOURCE, SELK_SQD_EXCLUDE, &SELK_SQD_CRC),
    Row(KOR_PRESERVE_RULES_40G_B, kTarget, SELK_SQD_RECOVERY_TARGET, SELK_SQD_EXCLUDE, &SELK_SQD_CRC),
    Row(KOR_PRESERVE_RULES_40G_A, 0, SELK_RECOVERY_SOURCE, SELK_EXCLUDE, &SELK_CRC_A),
    Row(KOR_PRESERVE_RULES_40G_A, kTarget, SELK_RECOVERY_TARGET, SELK_EXCLUDE, &SELK_CRC_A),
    Row(KOR_PRESERVE_RULES_10G_A, kTarget, TENGIG_RECOVERY, TENGIG_EXCLUDE_A, nullptr),
    Row(KOR_PRESERVE_RULES_10G_B, kTarget, TENGIG_RECOVERY, TENGIG_EXCLUDE_A, nullptr),
    Row(KOR_PRESERVE_RULES_10G_C, kTarget, TENGIG_RECOVERY, TENGIG_EXCLUDE_A, nullptr),
};
const uint32_t VemRecoveryConfigTableSize = sizeof(VemRecoveryConfigTable) / sizeof(VemRecoveryConfigTable[0]);
static_assert(sizeof(VemRecoveryConfigTable) / sizeof(VemRecoveryConfigTable[0]) == 7, "seven recovery rows");

void VemSetRecoveryRoutine(uint32_t slot, VEM_NVM_PRESERVE_FUNCTION routine) {
    if (slot < VEM_RECOVERY_ROUTINE_COUNT) {
        g_recoveryRoutines[slot] = routine;
    }
}

void VemClearRecoveryRoutines() {
    for (VEM_NVM_PRESERVE_FUNCTION& routine : g_recoveryRoutines) {
        routine = nullptr;
    }
}

VEM_STATUS _VemFindRecoveryDeviceConfigRecord(KOR_MAC_TYPE macType, uint32_t structVersion,
                                              const VEM_DEVICE_CONFIG** row) {
    if (row == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    *row = nullptr;
    const KOR_MAC_TYPE_FACTS* facts = KorGetMacTypeFacts(macType);
    if (facts == nullptr || facts->PreserveRules == KOR_PRESERVE_RULES_NONE) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    for (uint32_t i = 0; i < VemRecoveryConfigTableSize; ++i) {
        const VEM_DEVICE_CONFIG& each = VemRecoveryConfigTable[i];
        if (each.RuleSet == facts->PreserveRules && (structVersion == 0 || each.StructVersion == structVersion)) {
            *row = &each;
            return VEM_STATUS_SUCCESS;
        }
    }
    return VEM_STATUS_BAD_PARAMETER;
}

VEM_STATUS _VemGetRecoveryNvmArray(const VEM_NVM_SOURCE* device, const VEM_NVM_LOCATION** target, uint32_t* targetCount,
                                   const VEM_NVM_LOCATION** source, uint32_t* sourceCount, const VEM_NVM_LOCATION** crc,
                                   uint32_t* crcCount) {
    if (device == nullptr || target == nullptr || targetCount == nullptr || crc == nullptr || crcCount == nullptr ||
        (source != nullptr && sourceCount == nullptr)) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_MAC_TYPE macType = device->Ops->GetMacType(device->Context);
    const VEM_DEVICE_CONFIG* row = nullptr;
    if (source != nullptr) {
        if (_VemFindRecoveryDeviceConfigRecord(macType, VEM_RECOVERY_SOURCE_VERSION, &row) != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemFindRecoveryDeviceConfigRecord error", VEM_STATUS_BAD_PARAMETER);
            return VEM_STATUS_BAD_PARAMETER;
        }
        *source = row->PreserveArray;
        *sourceCount = row->PreserveArraySize;
    }
    if (_VemFindRecoveryDeviceConfigRecord(macType, VEM_RECOVERY_TARGET_VERSION, &row) != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemFindRecoveryDeviceConfigRecord error", VEM_STATUS_BAD_PARAMETER);
        return VEM_STATUS_BAD_PARAMETER;
    }
    *target = row->PreserveArray;
    *targetCount = row->PreserveArraySize;
    *crc = row->CrcArray;
    *crcCount = row->CrcArraySize;
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemRecoveryPba(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image, VEM_NVM_LOCATION* imageRecord,
                           VEM_NVM_LOCATION* deviceRecord) {
    if (device == nullptr || image == nullptr || imageRecord == nullptr || deviceRecord == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint16_t first = 0;
    uint16_t second = 0;
    VEM_STATUS status = _VemGetImageValue16(image, imageRecord->Offset1, &first);
    if (status == VEM_STATUS_SUCCESS) {
        status = _VemGetImageValue16(image, imageRecord->Offset1 + 1, &second);
    }
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
        return status;
    }
    VEM_NVM_LOCATION imageCopy = *imageRecord;
    VEM_NVM_LOCATION deviceCopy = *deviceRecord;
    constexpr uint16_t kPointerForm = 0xFAFA;
    if (first == kPointerForm) {
        uint16_t length = 0;
        status = _VemGetImageValue16(image, second, &length);
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
            return status;
        }
        if (length > VEM_RECOVERY_PBA_MAX_WORDS) {
            VemDebugTrace("Invalid image. Buffer PBA size is too long [0x%X]. Setting size to the default value "
                          "[0x%X].\n",
                          length, VEM_RECOVERY_PBA_MAX_WORDS);
            length = VEM_RECOVERY_PBA_MAX_WORDS;
            status = _VemSetImageValue16(image, second, length);
            if (status != VEM_STATUS_SUCCESS) {
                VEM_TRACE_FAILURE("_VemSetImageValue16 error", status);
                return status;
            }
        }
        imageCopy.Type = VEM_LOCATION_DIRECT;
        imageCopy.Offset1 = (uint32_t)second + 1;
        imageCopy.Size = length;
        imageCopy.PreserveFunction = nullptr;
    } else {
        imageCopy.Size = 2;
        deviceCopy.Size = 2;
    }
    imageCopy.PreserveFunction = nullptr;
    deviceCopy.PreserveFunction = nullptr;
    status = _VemPreserveNvmRecord(device, image, &imageCopy, &deviceCopy);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemPreserveNvmRecord error", status);
    }
    return status;
}
