// Device capability lookup, signing-key revocation, fuses and security revisions (SREV).
// Each operation holds the tools admin queue for its whole duration and gives it back on
// every path. Argument sizes are checked before any command goes to the firmware: a fuse or
// revocation command with a buffer of the wrong size is refused without traffic.
#include "vexa_i_security.h"

#include <cstring>

#include "kor_ops_logic.h"
#include "kor_os.h"
#include "shared/vexa_common.h"
#include "shared/vexa_controlq.h"
#include "shared/vexa_nvm.h"
#include "shared/vexa_security.h"
#include "vexa_i_internal.h"
#include "vexa_i_verify.h"

namespace {

constexpr uint32_t kCapsMaxElements = 128;
constexpr uint32_t kFuseEomAddress = 0x1001;
constexpr uint32_t kFuseMaxBits = 512;
constexpr uint32_t kSrevWaitLimit = 9999999;
constexpr uint32_t kOemRotRecordOffset = 3436;
constexpr uint8_t kRotReadCurrent = 2;
constexpr uint8_t kRotRevoke = 6;
constexpr uint8_t kRotApplyOem = 7;
constexpr uint32_t kSpdmSlots = 4;
constexpr uint32_t kSpdmCertMax = 4096;

// The handle and its context, with the messages of the key, fuse and SREV-fuse operations
// (`adapterWord`) or of the capability and SREV-info operations.
KOR_STATUS _KorVexaSecurityContext(KOR_ADAPTER_HANDLE handle, bool adapterWord, KOR_VEXA_ADAPTER_INTERFACE** context) {
    *context = nullptr;
    if (!KorIsAdapterHandleValid(handle)) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR,
                      adapterWord ? "ERROR: Invalid adapter handle\n" : "ERROR: Invalid handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    *context = _KorVexaGetContext(handle);
    if (*context == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid hardware pointer\n");
        return KOR_INVALID_PARAMETER;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaSecurityAcquire(KOR_ADAPTER_HANDLE handle, bool adapterWord) {
    const KOR_STATUS status = _KorVexaAcquireToolsAq(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR,
                      adapterWord ? "ERROR: Failed to acquire Tools AQ\n" : "ERROR: Could not acquire Tools Q\n");
    }
    return status;
}

// The handle's context and the tools admin queue, for an operation with no argument to check
// in between.
KOR_STATUS _KorVexaSecurityBegin(KOR_ADAPTER_HANDLE handle, bool adapterWord, KOR_VEXA_ADAPTER_INTERFACE** context) {
    const KOR_STATUS status = _KorVexaSecurityContext(handle, adapterWord, context);
    return status != KOR_SUCCESS ? status : _KorVexaSecurityAcquire(handle, adapterWord);
}

void _KorVexaSecurityRelease(KOR_ADAPTER_HANDLE handle) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Releasing Tools Q\n");
    _KorVexaReleaseToolsAq(handle);
}

// Searches one capability list for `id`; true with the element copied out when found.
bool _KorVexaFindCapability(const uint8_t* buffer, uint32_t count, uint32_t id, void* output) {
    for (uint32_t i = 0; i < count && i < kCapsMaxElements; ++i) {
        const uint8_t* element = buffer + i * VEXA_CAPS_ELEMENT_SIZE;
        if (vexa_le16(element) == id) {
            memcpy(output, element, VEXA_CAPS_ELEMENT_SIZE);
            return true;
        }
    }
    return false;
}

struct VexaSrevModule {
    uint32_t module;
    uint8_t selector;
    const char* name;
    uint32_t bit;
};
constexpr VexaSrevModule kSrevModules[] = {
    {KOR_VEXA_MODULE_OPTION_ROM, VEXA_SREV_MODULE_OROM, "OROM", 0x80},
    {KOR_VEXA_MODULE_NVM, VEXA_SREV_MODULE_NVM, "NVM", 0x4000},
    {KOR_VEXA_MODULE_NETLIST, VEXA_SREV_MODULE_NETLIST, "Netlist", 0x2000},
};
constexpr uint32_t kSrevModuleBits = 0x80 | 0x4000 | 0x2000;

const VexaSrevModule* _KorVexaSrevModule(uint32_t module) {
    for (const VexaSrevModule& entry : kSrevModules) {
        if (entry.module == module) {
            return &entry;
        }
    }
    return nullptr;
}

// The SREV command and the wait for its answer; values of the direct answer are used in CSR
// mode, those of the completion event otherwise.
KOR_STATUS _KorVexaSrevExchange(KOR_ADAPTER_HANDLE handle, KOR_VEXA_ADAPTER_INTERFACE* context, uint8_t flags,
                                uint8_t* location, uint32_t* minimal, uint32_t* current, bool* sent) {
    *sent = false;
    uint8_t directLocation = 0;
    uint32_t directMinimal = 0;
    uint32_t directCurrent = 0;
    if (vexa_aq_manage_srev(&context->Hw, flags, &directLocation, &directMinimal, &directCurrent) != VEXA_SUCCESS) {
        return KOR_AQ_COMMAND_FAILED;
    }
    *sent = true;
    *location = directLocation;
    *minimal = directMinimal;
    *current = directCurrent;
    return _KorVexaWaitForCtrlSrevCompletion(handle, location, minimal, current);
}

}  // namespace

KOR_STATUS _KorVexaDiscoverCapabilities(KOR_ADAPTER_HANDLE handle) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    KOR_STATUS status = _KorVexaSecurityBegin(handle, false, &context);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const int shared = vexa_discover_dev_caps(&context->Hw);
    _KorVexaSecurityRelease(handle);
    return shared == VEXA_SUCCESS ? KOR_SUCCESS : KOR_AQ_COMMAND_FAILED;
}

KOR_STATUS _KorVexaGetDeviceCapability(KOR_ADAPTER_HANDLE handle, uint32_t id, void* output, uint32_t* size) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    KOR_STATUS status = _KorVexaSecurityContext(handle, false, &context);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (output == nullptr || size == nullptr || *size != VEXA_CAPS_ELEMENT_SIZE || id > 0xFFFF) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    status = _KorVexaSecurityAcquire(handle, false);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint8_t* buffer = static_cast<uint8_t*>(KOR_ALLOCATE(VEXA_CAPS_BUFFER_SIZE));
    if (buffer == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to allocate memory for buffer storing capabilities\n");
        _KorVexaSecurityRelease(handle);
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    status = KOR_STATUS_NOT_SET;
    const uint16_t lists[] = {VEXA_AQC_LIST_DEV_CAPS, VEXA_AQC_LIST_FUNC_CAPS};
    for (uint16_t opcode : lists) {
        memset(buffer, 0, VEXA_CAPS_BUFFER_SIZE);
        uint32_t count = kCapsMaxElements;
        if (vexa_aq_list_caps(&context->Hw, buffer, VEXA_CAPS_BUFFER_SIZE, &count, opcode, nullptr) != VEXA_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to get capabilities\n");
            status = KOR_AQ_COMMAND_FAILED;
            break;
        }
        if (_KorVexaFindCapability(buffer, count, id, output)) {
            KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Found capability with ID %X\n", id);
            status = KOR_SUCCESS;
            break;
        }
    }
    if (status == KOR_STATUS_NOT_SET) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Did not find capability with ID %X\n", id);
    }
    _KorVexaSecurityRelease(handle);
    KOR_FREE(buffer);
    return status;
}

// ---- SPDM ------------------------------------------------------------------------------------

KOR_STATUS _KorVexaGetSpdmUrl(KOR_ADAPTER_HANDLE handle, char* buffer, uint32_t* length) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    KOR_STATUS status = _KorVexaSecurityContext(handle, false, &context);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (buffer == nullptr || length == nullptr || *length == 0) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    status = _KorVexaSecurityAcquire(handle, false);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const uint16_t size = *length > 0xFFFF ? 0xFFFF : (uint16_t)*length;
    uint16_t returned = 0;
    if (vexa_get_distribution_point_url(&context->Hw, 0, buffer, size, &returned) != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Could not get distribution point URL.\n");
        status = KOR_AQ_COMMAND_FAILED;
    } else {
        // The firmware's length is outside input: it never counts past the caller's buffer.
        *length = returned < size ? returned : size;
    }
    _KorVexaSecurityRelease(handle);
    return status;
}

KOR_STATUS _KorVexaProgramSpdmCert(KOR_ADAPTER_HANDLE handle, const uint8_t* certificate, uint32_t size,
                                   uint32_t slot) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    KOR_STATUS status = _KorVexaSecurityContext(handle, false, &context);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (slot >= kSpdmSlots || size == 0 || certificate == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    if (size > kSpdmCertMax) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Cert file is to big.\n");
        return KOR_INVALID_PARAMETER;
    }
    status = _KorVexaSecurityAcquire(handle, false);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (KorAcquireFlashOwnership(handle, 1) != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to acquire flash ownership\n");
        _KorVexaSecurityRelease(handle);
        return KOR_RESOURCE_UNAVAILABLE;
    }
    uint8_t* copy = static_cast<uint8_t*>(KOR_ALLOCATE(size));
    if (copy == nullptr) {
        status = KOR_RESOURCE_ALLOCATION_FAILED;
    } else {
        memcpy(copy, certificate, size);
        if (vexa_program_spdm_cert_slot(&context->Hw, (uint8_t)slot, 0, 0, copy, (uint16_t)size) != VEXA_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Could not program SPDM cert.\n");
            status = KOR_AQ_COMMAND_FAILED;
        }
        KOR_FREE(copy);
    }
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Releasing FLASH ownership\n");
    KorReleaseFlashOwnership(handle);
    _KorVexaSecurityRelease(handle);
    return status;
}

// ---- Key revocation -------------------------------------------------------------------------

KOR_STATUS _KorVexaRevokeSigRotKeys(KOR_ADAPTER_HANDLE handle) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    KOR_STATUS status = _KorVexaSecurityBegin(handle, true, &context);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint8_t record[VEXA_MANAGE_ROT_REVOCATION_SIZE] = {};
    if (vexa_aq_manage_rot_revocation(&context->Hw, kRotReadCurrent, record, sizeof(record)) != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to read current revocation struct from NVM\n");
        status = KOR_AQ_COMMAND_FAILED;
    } else if (vexa_aq_manage_rot_revocation(&context->Hw, kRotRevoke, record, sizeof(record)) != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to revoke SigROT revocation fuse\n");
        status = KOR_AQ_COMMAND_FAILED;
    }
    _KorVexaSecurityRelease(handle);
    return status;
}

KOR_STATUS _KorVexaRevokeOemRotKeys(KOR_ADAPTER_HANDLE handle, const uint8_t* structure, uint32_t size) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    KOR_STATUS status = _KorVexaSecurityContext(handle, true, &context);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (structure == nullptr || size != VEXA_OEM_ROT_REVOCATION_SIZE) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid parameters\n");
        return KOR_INVALID_PARAMETER;
    }
    status = _KorVexaSecurityAcquire(handle, true);
    if (status != KOR_SUCCESS) {
        return status;
    }
    // The commands take a writable buffer; the caller's structure stays as it was.
    uint8_t* copy = static_cast<uint8_t*>(KOR_ALLOCATE(size));
    if (copy == nullptr) {
        _KorVexaSecurityRelease(handle);
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    memcpy(copy, structure, size);
    vexa_hw* hw = &context->Hw;
    if (vexa_aq_update_oem_rot_revocation(hw, copy, (uint16_t)size) != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to update OEMROT revocation structure\n");
        status = KOR_AQ_COMMAND_FAILED;
    } else if (_KorVexaWaitForNvmWrite(handle) != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR,
                      "ERROR: Failed to acquire NVM semaphore after updating OEM RoT Key Revocation strucure\n");
        status = KOR_AQ_COMMAND_FAILED;
    } else if (vexa_aq_manage_rot_revocation(hw, kRotApplyOem, copy + kOemRotRecordOffset,
                                             VEXA_MANAGE_ROT_REVOCATION_SIZE) != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to apply OEMROT revocation structure\n");
        status = KOR_AQ_COMMAND_FAILED;
    }
    KOR_FREE(copy);
    _KorVexaSecurityRelease(handle);
    return status;
}

// ---- Fuses ----------------------------------------------------------------------------------

KOR_STATUS _KorVexaReadFuseBits(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t* value, uint8_t* buffer,
                                uint32_t size) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    KOR_STATUS status = _KorVexaSecurityContext(handle, true, &context);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (value == nullptr || buffer == nullptr || size == 0 || size > 0xFFFF) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    status = _KorVexaSecurityAcquire(handle, true);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint16_t answer = 0;
    if (vexa_aq_read_fuses(&context->Hw, address, nullptr, nullptr, &answer, buffer, (uint16_t)size) != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to read fuse bits\n");
        status = KOR_AQ_COMMAND_FAILED;
    } else {
        *value = answer;
    }
    _KorVexaSecurityRelease(handle);
    return status;
}

KOR_STATUS _KorVexaProgramFuseBits(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t bits, const uint8_t* buffer,
                                   uint32_t size) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    KOR_STATUS status = _KorVexaSecurityContext(handle, true, &context);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (buffer == nullptr || bits == 0 || bits > kFuseMaxBits || size != (bits + 7) / 8) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    status = _KorVexaSecurityAcquire(handle, true);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint8_t copy[kFuseMaxBits / 8];
    memcpy(copy, buffer, size);
    if (vexa_aq_program_fuses(&context->Hw, address, false, copy, (uint16_t)size) != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to program fuse bits\n");
        status = KOR_AQ_COMMAND_FAILED;
    }
    _KorVexaSecurityRelease(handle);
    return status;
}

KOR_STATUS _KorVexaIsFuseEomDone(KOR_ADAPTER_HANDLE handle, bool* done) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    KOR_STATUS status = _KorVexaSecurityContext(handle, true, &context);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (done == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    status = _KorVexaSecurityAcquire(handle, true);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint8_t byte = 0;
    uint8_t eom = 0;
    if (vexa_aq_read_fuses(&context->Hw, kFuseEomAddress, &eom, nullptr, nullptr, &byte, 1) != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to read fuse EOM status\n");
        status = KOR_AQ_COMMAND_FAILED;
    } else {
        *done = eom != 0;
    }
    _KorVexaSecurityRelease(handle);
    return status;
}

KOR_STATUS _KorVexaPerformFuseEom(KOR_ADAPTER_HANDLE handle) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    KOR_STATUS status = _KorVexaSecurityBegin(handle, true, &context);
    if (status != KOR_SUCCESS) {
        return status;
    }
    vexa_hw* hw = &context->Hw;
    // Burning the end-of-manufacturing fuse takes much longer than an ordinary command.
    const uint32_t pollLimit = hw->adminq.send_poll_limit;
    if (hw->tools_q_in_csr == 0) {
        hw->adminq.send_poll_limit = pollLimit * 10;
    }
    uint8_t zero = 0;
    if (vexa_aq_program_fuses(hw, 0, true, &zero, 1) != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to perform fuse EOM\n");
        status = KOR_AQ_COMMAND_FAILED;
    }
    hw->adminq.send_poll_limit = pollLimit;
    _KorVexaSecurityRelease(handle);
    return status;
}

// ---- Security revisions -----------------------------------------------------------------------

KOR_STATUS _KorVexaWaitForCtrlSrevCompletion(KOR_ADAPTER_HANDLE handle, uint8_t* location, uint32_t* minimal,
                                             uint32_t* current) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid adapter handle\n");
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to detect CTRL STRV command completion\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    vexa_hw* hw = &context->Hw;
    if (hw->tools_q_in_csr != 0) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Tools Q is in CSR, there's no need to wait for completion\n");
        return KOR_SUCCESS;
    }
    vexa_aq_desc desc = {};
    if (_KorVexaWaitForOpcodeEvent(context, VEXA_AQC_MANAGE_SREV, 100, kSrevWaitLimit, &desc) == KOR_SUCCESS) {
        if (location != nullptr)
            *location = (vexa_desc_get8(&desc, 16) & VEXA_SREV_KEPT_IN_NVM) != 0;
        if (minimal != nullptr)
            *minimal = vexa_desc_get32(&desc, 20);
        if (current != nullptr)
            *current = vexa_desc_get32(&desc, 24);
        return KOR_SUCCESS;
    }
    KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to detect CTRL STRV command completion\n");
    return KOR_AQ_COMMAND_FAILED;
}

KOR_STATUS _KorVexaGetSecurityRevisionInfo(KOR_ADAPTER_HANDLE handle, uint32_t module, uint32_t* current,
                                           uint32_t* minimal, uint32_t* inNvm) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    KOR_STATUS status = _KorVexaSecurityContext(handle, false, &context);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const VexaSrevModule* entry = _KorVexaSrevModule(module);
    if (entry == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid flash module\n");
        return KOR_INVALID_PARAMETER;
    }
    status = _KorVexaSecurityAcquire(handle, false);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint8_t location = 0;
    uint32_t minimalValue = 0;
    uint32_t currentValue = 0;
    bool sent = false;
    status = _KorVexaSrevExchange(handle, context, entry->selector | VEXA_SREV_OP_READ, &location, &minimalValue,
                                  &currentValue, &sent);
    if (!sent) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to read SREV info for %s (shared status: %s)\n", entry->name,
                      _KorVexaGetLastAqErrorString(handle));
    } else if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to complete SREV read for %s\n", entry->name);
    } else {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY,
                      "%s - Current SREV value: 0x%08X, Minimal SREV value: 0x%08X (location: %s)\n", entry->name,
                      currentValue, minimalValue, location == 1 ? "NVM" : "Fuses");
        if (current != nullptr)
            *current = currentValue;
        if (minimal != nullptr)
            *minimal = minimalValue;
        if (inNvm != nullptr)
            *inNvm = location == 1 ? 1 : 0;
    }
    _KorVexaSecurityRelease(handle);
    return status;
}

KOR_STATUS _KorVexaUpdateMinimalSecurityRevisionAq(KOR_ADAPTER_HANDLE handle, uint32_t bits) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    KOR_STATUS status = _KorVexaSecurityContext(handle, false, &context);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if ((bits & ~kSrevModuleBits) != 0) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Modules passed to function as an argument are not supported\n");
        return KOR_INVALID_PARAMETER;
    }
    if ((bits & kSrevModuleBits) == 0) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "None of supported modules was passed to function as an argument\n");
        return KOR_INVALID_PARAMETER;
    }
    status = _KorVexaSecurityAcquire(handle, false);
    if (status != KOR_SUCCESS) {
        return status;
    }
    KOR_STATUS result = KOR_SUCCESS;
    for (const VexaSrevModule& entry : kSrevModules) {
        if ((bits & entry.bit) == 0) {
            continue;
        }
        const bool netlist = entry.module == KOR_VEXA_MODULE_NETLIST;
        if (netlist && context->Hw.dev_caps.common_cap.netlist_auth == 0) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Netlist authentication is not supported\n");
            result = KOR_MIN_SEC_REV_NOT_UPDATED;
            break;
        }
        uint32_t current = 0;
        uint32_t minimal = 0;
        uint32_t inNvm = 0;
        status = _KorVexaGetSecurityRevisionInfo(handle, entry.module, &current, &minimal, &inNvm);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to get SREV info for %s\n", entry.name);
            result = status;
            break;
        }
        if (minimal >= current) {
            KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "MinSREV for %s does not require update\n", entry.name);
            continue;
        }
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "MinSREV for %s requires update\n", entry.name);
        uint8_t location = 0;
        bool sent = false;
        status = _KorVexaSrevExchange(handle, context, entry.selector | VEXA_SREV_OP_RAISE_TO_CURRENT, &location,
                                      &minimal, &current, &sent);
        if (!sent) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to update MinSREV for %s (shared status: %s)\n",
                          entry.name, _KorVexaGetLastAqErrorString(handle));
            result = status;
            break;
        }
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to complete SREV write for %s\n", entry.name);
            result = status;
            break;
        }
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Updated %s MinSREV value to 0x%08X\n", entry.name, minimal);
    }
    _KorVexaSecurityRelease(handle);
    return result;
}

KOR_STATUS _KorVexaSetSrevFuses(KOR_ADAPTER_HANDLE handle) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    KOR_STATUS status = _KorVexaSecurityBegin(handle, true, &context);
    if (status != KOR_SUCCESS) {
        return status;
    }
    struct Values {
        uint8_t location;
        uint32_t minimal;
        uint32_t current;
    } orom = {}, nvm = {};
    bool sent = false;
    status = _KorVexaSrevExchange(handle, context, VEXA_SREV_MODULE_OROM | VEXA_SREV_OP_READ, &orom.location,
                                  &orom.minimal, &orom.current, &sent);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, sent ? "ERROR: Failed to complete CTRL SREV READ for OROM\n"
                                                 : "ERROR: Failed to read OROM SREV values\n");
    } else if (orom.location == 0) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "OROM - initial MinSREV: 0x%08X, Current SREV: 0x%08X\n", orom.minimal,
                      orom.current);
        status = _KorVexaSrevExchange(handle, context, VEXA_SREV_MODULE_NVM | VEXA_SREV_OP_READ, &nvm.location,
                                      &nvm.minimal, &nvm.current, &sent);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, sent ? "ERROR: Failed to complete CTRL SREV READ for NVM\n"
                                                     : "ERROR: Failed to read NVM SREV values\n");
        } else if (nvm.location == 0) {
            KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "NVM - initial MinSREV: 0x%08X, Current SREV: 0x%08X\n", nvm.minimal,
                          nvm.current);
            status = _KorVexaSrevExchange(handle, context, VEXA_SREV_MODULE_OROM | VEXA_SREV_OP_RAISE_TO_CURRENT,
                                          &orom.location, &orom.minimal, &orom.current, &sent);
            if (status != KOR_SUCCESS) {
                KorDebugPrint(KOR_VEXA_TRACE_ERROR, sent ? "ERROR: Failed to complete CTRL SREV WRITE for OROM\n"
                                                         : "ERROR: Failed to update OROM MinSREV in fuses\n");
            } else {
                KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "OROM - updated MinSREV: 0x%08X\n", orom.minimal);
                status = _KorVexaSrevExchange(handle, context, VEXA_SREV_MODULE_NVM | VEXA_SREV_OP_RAISE_TO_CURRENT,
                                              &nvm.location, &nvm.minimal, &nvm.current, &sent);
                if (status != KOR_SUCCESS) {
                    KorDebugPrint(KOR_VEXA_TRACE_ERROR, sent ? "ERROR: Failed to complete CTRL SREV WRITE for NVM\n"
                                                             : "ERROR: Failed to update NVM MinSREV in fuses\n");
                } else {
                    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "NVM - updated MinSREV: 0x%08X\n", nvm.minimal);
                }
            }
        }
    }
    if (status == KOR_SUCCESS && (orom.location != 0 || nvm.location != 0)) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: MinSREV is not stored in fuses\n");
        status = KOR_FEATURE_NOT_SUPPORTED_IN_MODE;
    }
    _KorVexaSecurityRelease(handle);
    return status;
}

KOR_STATUS _KorVexaWaitForNvmWrite(KOR_ADAPTER_HANDLE handle) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (vexa_acquire_nvm(&context->Hw, VEXA_RES_WRITE) != VEXA_SUCCESS) {
        return KOR_AQ_COMMAND_FAILED;
    }
    vexa_release_nvm(&context->Hw);
    return KOR_SUCCESS;
}
