// Generic security-revision reads: the revision in a module's signature (CSS) header, the
// minimum the adapter enforces, which modules carry an extended security revision, and the
// fixed answers about header size, rollback and opt-in.
#include <cstring>

#include "adapters/kfo_dispatch.h"
#include "adapters/vem_gen_update.h"
#include "adapters/vem_nvm_operations.h"
#include "kor_operations.h"
#include "kor_ops_logic.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_dual_bank_nvm.h"
#include "modules/vem_module_state.h"
#include "modules/vem_nvm_location.h"

// Byte offset of the security revision inside a CSS header.
constexpr uint32_t VEM_CSS_SECURITY_REVISION_OFFSET = 40;
// The generic CSS header size in 16-bit words.
constexpr uint32_t VEM_GEN_CSS_HEADER_WORDS = 330;
// Where the adapter keeps a minimum security revision.
constexpr uint32_t VEM_MIN_SREV_IN_FUSES = 0;
constexpr uint32_t VEM_MIN_SREV_IN_NVM = 1;

VEM_STATUS _VemGenReadModuleSecRev(VEM_DEVICE* device, uint32_t moduleId, uint32_t* value) {
    if (device == nullptr || value == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    if (!KorIsFlashModuleSupported(handle, (KOR_FLASH_MODULE_ID)moduleId)) {
        return VEM_SUCCESS;
    }
    uint32_t moduleSize = 0;
    KOR_STATUS status = KorGetFlashModuleSize(handle, (KOR_FLASH_MODULE_ID)moduleId, &moduleSize);
    if (status != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorGetFlashModuleSize error", status);
        return VEM_DEVICE_ERROR;
    }
    uint32_t offset = VEM_CSS_SECURITY_REVISION_OFFSET;
    if (_VemModuleHasCssHeader(moduleId)) {
        uint32_t headerWords = 0;
        const VEM_STATUS header = _VemGetCssHeaderSize(device, &headerWords);
        if (header != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemGetCssHeaderSize error", header);
            return header;
        }
        offset = moduleSize - 2 * headerWords + VEM_CSS_SECURITY_REVISION_OFFSET;
    }
    uint8_t bytes[4] = {};
    status = KorReadFlashModule(handle, moduleId, offset, bytes, sizeof(bytes));
    if (status != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorReadFlashModule error", status);
        return VEM_DEVICE_ERROR;
    }
    *value = (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 | (uint32_t)bytes[3] << 24;
    return VEM_SUCCESS;
}

VEM_STATUS _VemGenReadModuleSecRevFromNvmImage(VEM_DEVICE* device, uint32_t moduleId, uint32_t* value) {
    if (device == nullptr || value == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_IMAGE_HANDLE image = {};
    VEM_STATUS loaded = _VemGenGetPackageNvmImage(device, &image);
    if (loaded != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGenGetPackageNvmImage error", loaded);
        return loaded;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    if (!KorIsFlashModuleSupported(handle, (KOR_FLASH_MODULE_ID)moduleId)) {
        return VEM_SUCCESS;
    }
    uint32_t moduleSize = 0;
    KOR_STATUS status = KorGetFlashModuleSizeFromBuffer(handle, (KOR_FLASH_MODULE_ID)moduleId, image.Payload,
                                                        image.PayloadSize, &moduleSize);
    if (status != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorGetFlashModuleSizeFromBuffer error", status);
        return VEM_DEVICE_ERROR;
    }
    uint32_t offset = VEM_CSS_SECURITY_REVISION_OFFSET;
    if (_VemModuleHasCssHeader(moduleId)) {
        uint32_t headerWords = 0;
        const VEM_STATUS header = _VemGetCssHeaderSize(device, &headerWords);
        if (header != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemGetCssHeaderSize error", header);
            return header;
        }
        offset = moduleSize - 2 * headerWords + VEM_CSS_SECURITY_REVISION_OFFSET;
    }
    uint8_t* module = nullptr;
    uint32_t placeSize = 0;
    status = KorGetModuleFromComboImage(handle, (KOR_FLASH_MODULE_ID)moduleId, image.Payload, image.PayloadSize,
                                        &module, &placeSize);
    if (status != KOR_SUCCESS || module == nullptr) {
        VEM_TRACE_FAILURE("KorGetModuleFromComboImage error", status);
        return VEM_DEVICE_ERROR;
    }
    // The revision must lie inside the module's place in the image.
    if ((uint64_t)offset + 4 > placeSize || module < image.Payload ||
        (uint64_t)(module - image.Payload) + offset + 4 > image.PayloadSize) {
        VEM_TRACE_FAILURE("Security revision outside the image", VEM_STATUS_OUT_OF_RANGE);
        return VEM_DEVICE_ERROR;
    }
    const uint8_t* bytes = module + offset;
    *value = (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 | (uint32_t)bytes[3] << 24;
    return VEM_SUCCESS;
}

VEM_STATUS _VemGenReadMinSrev(VEM_DEVICE* device, uint32_t moduleId, uint8_t* fromNvm, uint32_t* value) {
    if (device == nullptr || fromNvm == nullptr || value == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (moduleId != VEM_FLASH_MODULE_OROM && moduleId != VEM_FLASH_MODULE_NETLIST && moduleId != VEM_FLASH_MODULE_NVM) {
        return VEM_STATUS_NOT_AVAILABLE;
    }
    *fromNvm = 0;
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VemDebugTrace("ERROR: Cannot obtain handler for adapter\n");
        return VEM_DEVICE_ERROR;
    }
    uint32_t current = 0;
    uint32_t source = 0;
    const KOR_STATUS status =
        KorGetSecurityRevisionInfo(handle, (KOR_FLASH_MODULE_ID)moduleId, &current, value, &source);
    if (status != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorGetSecurityRevisionInfo error", status);
        return VEM_DEVICE_ERROR;
    }
    *fromNvm = 1;
    const char* where = source == VEM_MIN_SREV_IN_FUSES ? "Fuses"
                        : source == VEM_MIN_SREV_IN_NVM ? "NVM"
                                                        : "ERROR: UNKNOWN";
    VemDebugTrace("MinSrev obtained for module %u from %s and is %u\n", moduleId, where, *value);
    return VEM_SUCCESS;
}

uint64_t _VemGenGetMaskForExtendedSecurityModule(VEM_DEVICE* device, uint32_t moduleId) {
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (device == nullptr || handle == nullptr) {
        return 0;
    }
    return KorIsFlashModuleSigned(handle, (KOR_FLASH_MODULE_ID)moduleId) ? 1ull << (moduleId % 64) : 0;
}

VEM_STATUS _VemGenGetCssHeaderSize(VEM_DEVICE* device, uint32_t* sizeInWords) {
    if (device == nullptr || sizeInWords == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    *sizeInWords = VEM_GEN_CSS_HEADER_WORDS;
    return VEM_SUCCESS;
}

bool _VemGenIsRollbackSupported(VEM_DEVICE* /*device*/) { return true; }

bool _VemGenIsRoModuleSupported(VEM_DEVICE* /*device*/) { return false; }

bool _VemGenIsOptInSupported(VEM_DEVICE* device) {
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (device == nullptr || handle == nullptr) {
        return false;
    }
    return KorIsOptInSupported(handle);
}
