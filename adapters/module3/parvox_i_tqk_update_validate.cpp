// The checks of a Tqk/Vqh image before it is written: the security revision of each signed
// module against the minimum the PFA keeps (or the running module's), and the identity fields
// of the module's signature header against the running copy.
#include <cstdlib>
#include <cstring>

#include "kor_ops_logic.h"
#include "parvox_i_internal.h"
#include "parvox_i_tqk_nvm.h"
#include "parvox_i_tqk_update.h"
#include "public/parvox_mac_types.h"
#include "shared/parvox_type.h"

namespace {

// Signature-header fields, from the header's start.
constexpr uint32_t kHeaderFromEnd = 0x694;
constexpr uint32_t kHeaderModuleSizeAt = 0x18;
constexpr uint32_t kHeaderSrevAt = 0x28;
constexpr uint32_t kHeaderLadIdAt = 0x3C;
constexpr uint32_t kHeaderDeviceIdAt = 0x684;
constexpr uint32_t kRecoveryIdOffset = 0xFF00;
constexpr uint32_t kLastModuleId = 27;

bool IsNvm(KOR_FLASH_MODULE_ID module) {
    return module == KOR_TQK_MODULE_FLAT_NVM || module == KOR_TQK_MODULE_RECOVERY_FLAT_NVM;
}
bool IsNetlist(KOR_FLASH_MODULE_ID module) {
    return module == KOR_TQK_MODULE_NETLIST || module == KOR_TQK_MODULE_RECOVERY_NETLIST;
}
bool IsOrom(KOR_FLASH_MODULE_ID module) {
    return module == KOR_TQK_MODULE_OPTION_ROM || module == KOR_TQK_MODULE_RECOVERY_OPTION_ROM;
}

bool TqkInRecovery(KOR_ADAPTER_HANDLE handle) {
    return KorGetMacType(handle) == KOR_MAC_TYPE_PARVOX_TQK && _KorTqkIsInRecoveryMode(handle);
}

// Where the signature header of a module of `size` bytes starts; false when it cannot lie
// inside the module.
bool HeaderStart(KOR_FLASH_MODULE_ID module, uint32_t size, uint32_t* start) {
    if (IsNvm(module)) {
        *start = 0;
        return true;
    }
    if (size < kHeaderFromEnd) {
        return false;
    }
    *start = size - kHeaderFromEnd;
    return true;
}

// The minimum-SREV record of a module: valid flag and the 32-bit minimum.
struct MinSrev {
    bool valid = false;
    uint32_t value = 0;
};

uint32_t Read32(const uint8_t* bytes) {
    uint32_t v = 0;
    memcpy(&v, bytes, 4);
    return v;
}

// Holds the flash ownership for a scope unless the caller already holds it.
class OwnershipHold {
public:
    OwnershipHold(KOR_ADAPTER_HANDLE handle, KOR_PARVOX_ADAPTER_INTERFACE* context) : handle_(handle) {
        if (context->NvmHeld == 0) {
            status_ = _KorTqkAcquireFlashOwnership(handle, 1);
            taken_ = status_ == KOR_SUCCESS;
            if (!taken_) {
                KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to acquire flash ownership\n");
            }
        }
    }
    ~OwnershipHold() {
        if (taken_) {
            KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Releasing FLASH ownership\n");
            (void)_KorTqkReleaseFlashOwnership(handle_);
        }
    }
    KOR_STATUS Status() const { return status_; }
    OwnershipHold(const OwnershipHold&) = delete;
    OwnershipHold& operator=(const OwnershipHold&) = delete;

private:
    KOR_ADAPTER_HANDLE handle_;
    KOR_STATUS status_ = KOR_SUCCESS;
    bool taken_ = false;
};

}  // namespace

KOR_STATUS _KorTqkIsSecurityCheckDisabled(KOR_ADAPTER_HANDLE handle, bool* disabled) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (disabled == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    // The capabilities are read under the caller's flash ownership as it stands: dropping
    // and re-taking it here would let another agent in between the caller's steps.
    if (!TqkInRecovery(handle) && _KorTqkRefreshCapabilities(handle) != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Cannot discover device capabilities\n");
        return KOR_AQ_COMMAND_FAILED;
    }
    *disabled = context->Hw.dev_caps.common_cap.sec_rev_disabled;
    KorDebugPrint(KOR_PARVOX_TRACE_FLASH, *disabled ? "Security check disabled\n" : "Security check enabled\n");
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkGetTlvMinSecRev(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint16_t* words,
                                  uint16_t* buffer) {
    if (!_KorTqkIsFlashModuleSupported(handle, module) || words == nullptr || (buffer != nullptr && *words == 0)) {
        return KOR_INVALID_PARAMETER;
    }
    const bool netlist = IsNetlist(module);
    const uint16_t type = netlist ? KOR_TQK_TLV_NETLIST_MIN_SREV : KOR_TQK_TLV_MIN_SREV;
    const uint16_t expected = netlist ? KOR_TQK_TLV_NETLIST_MIN_SREV_WORDS : KOR_TQK_TLV_MIN_SREV_WORDS;
    uint16_t size = 0;
    KOR_STATUS status = _KorTqkGetTlvSize(handle, type, nullptr, 0, &size);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR 0x%X: Could not read TLV size for ID 0x%X \n", status, type);
        return status;
    }
    if (size != expected) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Incorrect TlvSize for ID 0x%X\n", type);
        return KOR_TLV_PARSE_FAILED;
    }
    if (buffer == nullptr) {
        *words = size;
        return KOR_SUCCESS;
    }
    if (*words != size) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR 0x%X: Given size is different than size of TLV field\n",
                      KOR_TLV_PARSE_FAILED);
        return KOR_TLV_PARSE_FAILED;
    }
    uint32_t offset = 0;
    status = _KorTqkGetTlvOffset(handle, type, nullptr, 0, &offset);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR 0x%X: Could not read TLV offset for ID 0x%X \n", status, type);
        return status;
    }
    status = _KorTqkReadShadowRamBuffer16(handle, offset, size, buffer);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR 0x%X: Could not read TLV value for ID 0x%X \n", status, type);
    }
    return status;
}

KOR_STATUS _KorTqkCheckSecurityRevision(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, const uint8_t* image,
                                        uint32_t size) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (!_KorTqkIsFlashModuleSupported(handle, module) || image == nullptr || size == 0 ||
        !_KorTqkIsFlashModuleSigned(handle, module)) {
        return KOR_INVALID_PARAMETER;
    }
    if (TqkInRecovery(handle)) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Skipping security revision check in recovery mode\n");
        return KOR_SUCCESS;
    }
    ToolsAciHold tools(handle);
    if (tools.Status() != KOR_SUCCESS) {
        return tools.Status();
    }
    OwnershipHold ownership(handle, context);
    if (ownership.Status() != KOR_SUCCESS) {
        return ownership.Status();
    }
    bool disabled = false;
    KOR_STATUS status = _KorTqkIsSecurityCheckDisabled(handle, &disabled);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Cannot determine security check enablement\n");
        return status;
    }
    uint16_t tlv[KOR_TQK_TLV_MIN_SREV_WORDS] = {};
    uint16_t words = 0;
    if (_KorTqkGetTlvMinSecRev(handle, module, &words, nullptr) != KOR_SUCCESS ||
        _KorTqkGetTlvMinSecRev(handle, module, &words, tlv) != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Could not get MinSREV from PFA\n");
        return KOR_NVM_UPDATE_FAILED;
    }
    MinSrev minimum;
    if (IsOrom(module)) {
        minimum = {(tlv[0] & 0x2) != 0, (uint32_t)tlv[4] << 16 | tlv[3]};
    } else {
        minimum = {(tlv[0] & 0x1) != 0, (uint32_t)tlv[2] << 16 | tlv[1]};
    }
    uint32_t moduleSize = 0;
    if (_KorTqkGetFlashModuleSize(handle, module, &moduleSize) != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to get flash module size\n");
        return KOR_FLASH_IMAGE_BAD;
    }
    if (size != moduleSize) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Incorrect buffer size\n");
        return KOR_FLASH_IMAGE_BAD;
    }
    uint32_t header = 0;
    if (!HeaderStart(module, size, &header) || header + kHeaderSrevAt + 4 > size) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Searching for SREV beyond the buffer size\n");
        return KOR_FLASH_IMAGE_BAD;
    }
    const uint32_t srevAt = header + kHeaderSrevAt;
    const uint32_t imageSrev = Read32(image + srevAt);
    uint32_t reference = minimum.value;
    if (minimum.valid) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Image SREV will be compared with MinSREV as it's valid\n");
    } else {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Image SREV will be compared with SREV from flash\n");
        uint8_t bytes[4] = {};
        status = _KorTqkReadFlashModule(handle, module, srevAt, bytes, sizeof(bytes));
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to read SREV from flash\n");
            return status;
        }
        reference = Read32(bytes);
    }
    if (imageSrev >= reference) {
        return KOR_SUCCESS;
    }
    if (disabled) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH,
                      "WARNING: Module %d has SREV lower than on device. It's not treated as an error as security "
                      "check is disabled.\n",
                      module);
        return KOR_SUCCESS;
    }
    KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Module %d has SREV lower than on device\n", module);
    return KOR_LOWER_SECURITY_REVISION;
}

namespace {

// One identity field of the signature header compared between the running module and the
// image: the check flag that asks for it, its offset from the header and its width, and the
// texts of its failures.
struct IdentityField {
    uint32_t flag;
    uint32_t at;
    uint32_t width;
    const char* searched;  // as the size failure names it
    const char* read;      // as the read failure names it
    const char* compared;  // as the mismatch names it
};
const IdentityField kIdentityFields[] = {
    {KOR_TQK_CHECK_LAD_ID, kHeaderLadIdAt, 4, "LAD ModuleID", "LAD ModuleID", "LAD ModuleID"},
    {KOR_TQK_CHECK_MODULE_SIZE, kHeaderModuleSizeAt, 4, "Module Size", "Module Size", "Module Size"},
    {KOR_TQK_CHECK_DEVICE_ID, kHeaderDeviceIdAt, 2, "Device ID", "DeviceID", "Device ID"},
};

}  // namespace

KOR_STATUS _KorTqkValidateModuleForUpdate(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t checks,
                                          const uint8_t* image, uint32_t size) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid adapter handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (!_KorTqkIsFlashModuleSupported(handle, module) || image == nullptr || size == 0) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    if (IsNetlist(module)) {
        if (TqkInRecovery(handle)) {
            KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Skip security checks for Netlist as FW is in recovery mode.\n");
            return KOR_SUCCESS;
        }
    }
    if (!TqkInRecovery(handle) && _KorTqkRefreshCapabilities(handle) != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Cannot discover device capabilities\n");
        return KOR_AQ_COMMAND_FAILED;
    }
    if (IsNetlist(module) && !context->Hw.dev_caps.common_cap.netlist_auth) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH,
                      "Skip security checks for Netlist as Netlist authentication is not supported\n");
        return KOR_SUCCESS;
    }
    OwnershipHold ownership(handle, context);
    if (ownership.Status() != KOR_SUCCESS) {
        return ownership.Status();
    }
    ToolsAciHold tools(handle);
    if (tools.Status() != KOR_SUCCESS) {
        return tools.Status();
    }
    uint32_t moduleSize = 0;
    KOR_STATUS status = _KorTqkGetFlashModuleSize(handle, module, &moduleSize);
    if (status != KOR_SUCCESS || size != moduleSize) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Incorrect buffer size\n");
        return KOR_FLASH_IMAGE_BAD;
    }
    if ((checks & KOR_TQK_CHECK_SREV) != 0) {
        status = _KorTqkCheckSecurityRevision(handle, module, image, size);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR 0x%X: Security check failed\n", status);
            return status;
        }
    }
    uint32_t header = 0;
    const bool headerInside = HeaderStart(module, size, &header);
    for (const IdentityField& f : kIdentityFields) {
        if ((checks & f.flag) == 0) {
            continue;
        }
        if (!headerInside || header + f.at + f.width > size) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Searching for %s beyond the buffer size\n", f.searched);
            return KOR_FLASH_IMAGE_BAD;
        }
        uint8_t device[4] = {};
        status = _KorTqkReadFlashModule(handle, module, header + f.at, device, f.width);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR 0x%X: Could not read %s for module %d\n", status, f.read,
                          module);
            return status;
        }
        if (memcmp(device, image + header + f.at, f.width) != 0) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR 0x%X: %s for module %d do not match\n", KOR_FLASH_IMAGE_BAD,
                          f.compared, module);
            return KOR_FLASH_IMAGE_BAD;
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkValidateImageForUpdate(KOR_ADAPTER_HANDLE handle, uint32_t checks, const uint8_t* image,
                                         uint32_t size) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s\n", __func__);
    if (_KorParvoxGetContext(handle) == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (image == nullptr || size == 0) {
        return KOR_INVALID_PARAMETER;
    }
    // A recovery image is checked module by module in the recovery bank, each recovery module
    // like its normal twin; Tqk has no recovery bank.
    const bool recovery = (checks & KOR_TQK_CHECK_RECOVERY) != 0;
    if (recovery && KorGetMacType(handle) == KOR_MAC_TYPE_PARVOX_TQK) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    for (uint32_t id = 0; id <= kLastModuleId; id++) {
        const KOR_FLASH_MODULE_ID module = recovery ? id + kRecoveryIdOffset : id;
        if (!_KorTqkIsFlashModuleSupported(handle, module)) {
            continue;
        }
        if (!IsNetlist(module) && !_KorTqkIsFlashModuleSigned(handle, module)) {
            continue;
        }
        uint8_t* start = nullptr;
        uint32_t moduleSize = 0;
        KOR_STATUS status =
            _KorTqkGetModuleFromComboImage(handle, module, const_cast<uint8_t*>(image), size, &start, &moduleSize);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR 0x%X: Cannot get module %d from image\n", status, module);
            return status;
        }
        if (IsOrom(module) && (checks & KOR_TQK_CHECK_OROM) == 0) {
            continue;
        }
        status = _KorTqkValidateModuleForUpdate(handle, module, checks, start, moduleSize);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR 0x%X: Module %x cannot be updated\n", status, module);
            return status;
        }
    }
    return KOR_SUCCESS;
}
