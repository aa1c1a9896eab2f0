// The diagnostic slots of Tqk and Vqh: the slot forms of the firmware-log, debug-dump, clock
// unit, GNSS, SPDM, capability and lockdown operations where the slot's signature differs
// from the operation's.
#include <cstring>

#include "parvox_i_internal.h"
#include "parvox_i_tqk_diag.h"

namespace {

KOR_STATUS _SlotIsFwDebugDumpClusterAvailable(KOR_ADAPTER_HANDLE h, uint32_t type, bool* available) {
    uint8_t byte = 0;
    const KOR_STATUS status = _KorTqkIsFwDebugDumpClusterAvailable(h, type, available != nullptr ? &byte : nullptr);
    if (status == KOR_SUCCESS) {
        *available = byte != 0;
    }
    return status;
}

KOR_STATUS _SlotAcquireFwDebugDump(KOR_ADAPTER_HANDLE h, void* buffer, uint8_t* more, uint32_t* size) {
    return _KorTqkAcquireFwDebugDump(h, buffer, size, more, nullptr, nullptr);
}

KOR_STATUS _SlotSetFwLogConfiguration(KOR_ADAPTER_HANDLE h, const void* config) {
    return _KorParvoxSetFwLogConfiguration(h, static_cast<const KOR_PARVOX_FWLOG_CONFIGURATION*>(config));
}

KOR_STATUS _SlotGetFwLogConfiguration(KOR_ADAPTER_HANDLE h, void* config) {
    return _KorParvoxGetFwLogConfiguration(h, static_cast<KOR_PARVOX_FWLOG_CONFIGURATION*>(config));
}

KOR_STATUS _SlotAcquireFwLogs(KOR_ADAPTER_HANDLE h, uint8_t* buffer, uint32_t* size) {
    if (size == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint16_t room = (uint16_t)(*size > 0xFFFF ? 0xFFFF : *size);
    const KOR_STATUS status = _KorParvoxAcquireFwLogs(h, buffer, &room);
    *size = room;
    return status;
}

KOR_STATUS _SlotIsCguConfigSupported(KOR_ADAPTER_HANDLE h, bool* supported) {
    uint8_t byte = 0;
    const KOR_STATUS status = _KorTqkIsCguConfigSupported(h, supported != nullptr ? &byte : nullptr);
    if (status == KOR_SUCCESS) {
        *supported = byte != 0;
    }
    return status;
}

KOR_STATUS _SlotGetPhyRecoveredClockOutput(KOR_ADAPTER_HANDLE h, uint32_t pin, void* enabled) {
    return _KorTqkGetPhyRecoveredClockOutput(h, pin, static_cast<uint8_t*>(enabled));
}

KOR_STATUS _SlotGetCguAbilities(KOR_ADAPTER_HANDLE h, void* abilities) {
    return _KorTqkGetCguAbilities(h, static_cast<uint8_t*>(abilities));
}

KOR_STATUS _SlotGetCguInfo(KOR_ADAPTER_HANDLE h, void* info) {
    return _KorTqkGetCguInfo(h, static_cast<KOR_PARVOX_CGU_INFO*>(info));
}

KOR_STATUS _SlotGetCguInputConfig(KOR_ADAPTER_HANDLE h, uint32_t input, void* config) {
    return _KorTqkGetCguInputConfig(h, input, static_cast<KOR_PARVOX_CGU_INPUT_CONFIG*>(config));
}

KOR_STATUS _SlotSetCguInputConfig(KOR_ADAPTER_HANDLE h, uint32_t input, const void* config) {
    return _KorTqkSetCguInputConfig(h, input, static_cast<const KOR_PARVOX_CGU_INPUT_CONFIG*>(config));
}

KOR_STATUS _SlotGetCguOutputConfig(KOR_ADAPTER_HANDLE h, uint32_t output, void* config) {
    return _KorTqkGetCguOutputConfig(h, output, static_cast<KOR_PARVOX_CGU_OUTPUT_CONFIG*>(config));
}

KOR_STATUS _SlotSetCguOutputConfig(KOR_ADAPTER_HANDLE h, uint32_t output, const void* config) {
    return _KorTqkSetCguOutputConfig(h, output, static_cast<const KOR_PARVOX_CGU_OUTPUT_CONFIG*>(config));
}

// The flags travel as a pointer to their byte.
KOR_STATUS _SlotSetCguOutputConfigEx(KOR_ADAPTER_HANDLE h, uint32_t output, const void* config, void* flags) {
    if (flags == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _KorTqkSetCguOutputConfigEx(h, output, static_cast<const KOR_PARVOX_CGU_OUTPUT_CONFIG*>(config),
                                       *static_cast<const uint8_t*>(flags));
}

KOR_STATUS _SlotGetCguReferencePriority(KOR_ADAPTER_HANDLE h, uint32_t dpll, uint32_t reference, uint32_t* priority) {
    uint8_t byte = 0;
    const KOR_STATUS status = _KorTqkGetCguReferencePriority(h, dpll, reference, priority != nullptr ? &byte : nullptr);
    if (status == KOR_SUCCESS) {
        *priority = byte;
    }
    return status;
}

KOR_STATUS _SlotGetCguInputName(KOR_ADAPTER_HANDLE h, uint32_t input, uint32_t size, char* buffer) {
    return _KorTqkGetCguInputName(h, input, (uint8_t)(size > 0xFF ? 0xFF : size), buffer);
}

KOR_STATUS _SlotGetCguDpllStatus(KOR_ADAPTER_HANDLE h, uint32_t dpll, void* status) {
    return _KorTqkGetCguDpllStatus(h, dpll, static_cast<KOR_PARVOX_DPLL_STATUS*>(status));
}

KOR_STATUS _SlotIsGpsPresent(KOR_ADAPTER_HANDLE h, bool* present) {
    uint8_t byte = 0;
    const KOR_STATUS status = _KorTqkIsGpsPresent(h, present != nullptr ? &byte : nullptr);
    if (status == KOR_SUCCESS) {
        *present = byte != 0;
    }
    return status;
}

KOR_STATUS _SlotGpsGetInfo(KOR_ADAPTER_HANDLE h, void* buffer, uint32_t* length) {
    return _KorTqkGpsGetInfo(h, static_cast<uint8_t*>(buffer), length);
}

// The block's state record is the 4-byte word the slot points at.
static_assert(sizeof(KOR_PARVOX_GPS_RF_BLOCK_STATE) == sizeof(uint32_t), "the RF block state fills one word");
KOR_STATUS _SlotGpsGetRfBlockState(KOR_ADAPTER_HANDLE h, uint32_t block, uint32_t* state) {
    KOR_PARVOX_GPS_RF_BLOCK_STATE record = {};
    const KOR_STATUS status = _KorTqkGpsGetRfBlockState(h, block, state != nullptr ? &record : nullptr, nullptr);
    if (status == KOR_SUCCESS) {
        memcpy(state, &record, sizeof(record));
    }
    return status;
}

// The slot's bytes are the message id followed by the payload.
KOR_STATUS _SlotGpsSendConfig(KOR_ADAPTER_HANDLE h, const uint8_t* message, uint32_t length) {
    if (message == nullptr || length < 2 || length - 1 > 0xFFFF) {
        return KOR_INVALID_PARAMETER;
    }
    return _KorTqkGpsSendConfig(h, message[0], message + 1, (uint16_t)(length - 1));
}

KOR_STATUS _SlotGetSpdmUrl(KOR_ADAPTER_HANDLE h, char* buffer, uint32_t* length) {
    if (length == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint16_t room = (uint16_t)(*length > 0xFFFF ? 0xFFFF : *length);
    const KOR_STATUS status = _KorTqkGetSpdmUrl(h, reinterpret_cast<uint8_t*>(buffer), &room);
    if (status == KOR_SUCCESS) {
        *length = room;
    }
    return status;
}

// The element size travels as a pointer to its word.
KOR_STATUS _SlotGetDeviceCapability(KOR_ADAPTER_HANDLE h, uint32_t id, void* element, uint32_t* size) {
    if (size == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _KorTqkGetDeviceCapability(h, id, static_cast<uint8_t*>(element), *size);
}

}  // namespace

void _KorTqkInstallDiagnosticOperations(KOR_ADAPTER_OPERATIONS& ops) {
    ops.IsFwDebugDumpClusterAvailable = _SlotIsFwDebugDumpClusterAvailable;
    ops.InitializeFwDebugDump = _KorTqkInitializeFwDebugDump;
    ops.AcquireFwDebugDump = _SlotAcquireFwDebugDump;
    ops.AcquireFullFwDebugDump = _KorTqkAcquireFullFwDebugDump;
    ops.SetFwLogConfiguration = _SlotSetFwLogConfiguration;
    ops.GetFwLogConfiguration = _SlotGetFwLogConfiguration;
    ops.StartFwLogAcquisition = _KorParvoxStartFwLogAcquisition;
    ops.AcquireFwLogs = _SlotAcquireFwLogs;
    ops.StopFwLogAcquisition = _KorParvoxStopFwLogAcquisition;
    ops.ResetFwLog = _KorParvoxResetFwLog;
    ops.IsCguConfigSupported = _SlotIsCguConfigSupported;
    ops.GetPhyRecoveredClockOutput = _SlotGetPhyRecoveredClockOutput;
    ops.SetPhyRecoveredClockOutput = _KorTqkSetPhyRecoveredClockOutput;
    ops.GetCguAbilities = _SlotGetCguAbilities;
    ops.GetCguInfo = _SlotGetCguInfo;
    ops.GetCguInputConfig = _SlotGetCguInputConfig;
    ops.SetCguInputConfig = _SlotSetCguInputConfig;
    ops.GetCguOutputConfig = _SlotGetCguOutputConfig;
    ops.SetCguOutputConfig = _SlotSetCguOutputConfig;
    ops.SetCguOutputConfigEx = _SlotSetCguOutputConfigEx;
    ops.GetCguReferencePriority = _SlotGetCguReferencePriority;
    ops.SetCguReferencePriority = _KorTqkSetCguReferencePriority;
    ops.GetCguInputName = _SlotGetCguInputName;
    ops.GetCguDpllStatus = _SlotGetCguDpllStatus;
    ops.IsGpsPresent = _SlotIsGpsPresent;
    ops.GpsGetInfo = _SlotGpsGetInfo;
    ops.GpsReadData = _KorTqkGpsReadData;
    ops.GpsGetRfBlockState = _SlotGpsGetRfBlockState;
    ops.GpsSendConfig = _SlotGpsSendConfig;
    ops.GetSpdmUrl = _SlotGetSpdmUrl;
    ops.ProgramSpdmCert = _KorTqkProgramSpdmCert;
    ops.GetDeviceCapability = _SlotGetDeviceCapability;
    ops.GetFwLockdownSupport = _KorTqkGetFwLockdownSupport;
    ops.GetFwLockdownStatus = _KorTqkGetFwLockdownStatus;
}
