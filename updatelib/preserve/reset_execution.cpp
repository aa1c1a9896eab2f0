// The resets after an update: a PHY reset that loads a newly written PHY NVM, and the HICR
// reset (two writes to a control register) that restarts the firmware of a few gigabit and
// 10-gigabit generations, waiting for the firmware where the adapter counts its resets.
#include "adapters/vem_kfo.h"
#include "brun.h"
#include "devices/vem_device.h"
#include "kor_mac_type_facts.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_module_state.h"
#include "preserve/vem_preserve.h"

namespace {

KOR_STATUS _VemAdapterRead32(void* context, uint32_t offset, uint32_t* value) {
    return KorReadMacRegister32(context, offset, value);
}

KOR_STATUS _VemAdapterWrite32(void* context, uint32_t offset, uint32_t value) {
    return KorWriteMacRegister32(context, offset, value);
}

void _VemAdapterDelay(void*, uint32_t milliseconds) { KorDelayMilliseconds(milliseconds); }

VEM_STATUS _VemRead(const VEM_REGISTER_ACCESS* registers, uint32_t offset, uint32_t* value) {
    const KOR_STATUS status = registers->Read32(registers->Context, offset, value);
    if (status != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorReadMacRegister32 error", status);
        return VEM_DEVICE_ERROR;
    }
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemWrite(const VEM_REGISTER_ACCESS* registers, uint32_t offset, uint32_t value) {
    const KOR_STATUS status = registers->Write32(registers->Context, offset, value);
    if (status != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorWriteMacRegister32 error", status);
        return VEM_DEVICE_ERROR;
    }
    return VEM_STATUS_SUCCESS;
}

}  // namespace

void VemSetResetFlag(uint32_t* flags, uint32_t bits) {
    if (flags == nullptr) {
        VEM_TRACE_FAILURE("VemSetResetFlag error", VEM_STATUS_BAD_PARAMETER);
        return;
    }
    *flags |= bits;
}

void VemUnsetResetFlag(uint32_t* flags, uint32_t bits) {
    if (flags == nullptr) {
        VEM_TRACE_FAILURE("VemUnsetResetFlag error", VEM_STATUS_BAD_PARAMETER);
        return;
    }
    *flags &= ~bits;
}

bool VemIsResetFlagSet(uint32_t flags, uint32_t bits) { return (flags & bits) != 0; }

bool _VemGetHicrRegisters(KOR_MAC_TYPE macType, VEM_HICR_REGISTERS* registers) {
    // The HICR registers are the MAC type's facts; a type without them has none.
    const KOR_MAC_TYPE_FACTS* facts = KorGetMacTypeFacts(macType);
    if (facts == nullptr || (facts->Hicr.Status == 0 && facts->Hicr.Control == 0)) {
        return false;
    }
    if (registers != nullptr) {
        *registers = facts->Hicr;
    }
    return true;
}

VEM_STATUS _VemResetHicrRegisters(KOR_MAC_TYPE macType, const VEM_REGISTER_ACCESS* registers) {
    VEM_HICR_REGISTERS hicr = {};
    if (registers == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (!_VemGetHicrRegisters(macType, &hicr)) {
        return VEM_STATUS_NOT_AVAILABLE;
    }
    uint32_t counterBefore = 0;
    if (hicr.Counter != 0 && _VemRead(registers, hicr.Counter, &counterBefore) != VEM_STATUS_SUCCESS) {
        return VEM_DEVICE_ERROR;
    }
    uint32_t statusBefore = 0;
    if (_VemRead(registers, hicr.Status, &statusBefore) != VEM_STATUS_SUCCESS ||
        _VemWrite(registers, hicr.Control, VEM_HICR_CONTROL_FIRST) != VEM_STATUS_SUCCESS ||
        _VemWrite(registers, hicr.Control, VEM_HICR_CONTROL_SECOND) != VEM_STATUS_SUCCESS) {
        return VEM_DEVICE_ERROR;
    }
    uint32_t status = 0;
    if (hicr.Counter == 0) {
        if (_VemRead(registers, hicr.Status, &status) != VEM_STATUS_SUCCESS) {
            return VEM_DEVICE_ERROR;
        }
        VemDebugTrace("%s:%s:%d: FW Semaphore Register: Before reset: 0x%X, After reset: 0x%X\n", __FILE_NAME__,
                      __func__, __LINE__, statusBefore, status);
        return VEM_STATUS_SUCCESS;
    }
    if (counterBefore == VEM_HICR_COUNTER_ABSENT) {
        registers->DelayMilliseconds(registers->Context, VEM_HICR_NO_COUNTER_WAIT_MS);
        return VEM_STATUS_SUCCESS;
    }
    uint32_t counter = 0;
    for (uint32_t round = 0; round < VEM_HICR_POLL_ROUNDS; ++round) {
        if (_VemRead(registers, hicr.Counter, &counter) != VEM_STATUS_SUCCESS ||
            _VemRead(registers, hicr.Status, &status) != VEM_STATUS_SUCCESS) {
            return VEM_DEVICE_ERROR;
        }
        if (counter > counterBefore && (status & VEM_HICR_FIRMWARE_VALID) != 0) {
            VemDebugTrace("%s:%s:%d: FW Semaphore Register: Before reset: 0x%X, After reset: 0x%X\n", __FILE_NAME__,
                          __func__, __LINE__, statusBefore, status);
            return VEM_STATUS_SUCCESS;
        }
        registers->DelayMilliseconds(registers->Context, VEM_HICR_POLL_MS);
    }
    VemDebugTrace("HICR reset failed. Counter: %d:%d, FW Valid Bit: 0x%X\n", counterBefore, counter,
                  status & VEM_HICR_FIRMWARE_VALID);
    return VEM_RESET_ERROR;
}

VEM_STATUS _VemResetHicr(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_FUNCTION* function = device->CurrentFunction;
    if (function == nullptr || !_VemIsResetSupported(function, VEM_RESET_KIND_HICR)) {
        return VEM_STATUS_NOT_AVAILABLE;
    }
    KOR_ADAPTER_HANDLE adapter = BrunGetAdapterHandle(function->Node);
    if (adapter == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", VEM_DEVICE_ERROR);
        return VEM_DEVICE_ERROR;
    }
    const VEM_REGISTER_ACCESS registers = {_VemAdapterRead32, _VemAdapterWrite32, _VemAdapterDelay, adapter};
    return _VemResetHicrRegisters(KorGetMacType(adapter), &registers);
}

VEM_STATUS _VemResetPhy(VEM_FUNCTION* function) {
    if (function == nullptr || function->Phy == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const VEM_MODULE_STATE& phy = function->Phy->ModuleState;
    if (phy.State != VEM_MODULE_DONE || phy.Result != VEM_SUCCESS) {
        return VEM_STATUS_SUCCESS;
    }
    if (!_VemIsResetSupported(function, VEM_RESET_KIND_PHY)) {
        VemLogMessage(VEM_LOG_WARNING, "PHY reset not supported for this device.\n");
        return VEM_STATUS_SUCCESS;
    }
    KOR_ADAPTER_HANDLE adapter = BrunGetAdapterHandle(function->Node);
    if (adapter == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", VEM_DEVICE_ERROR);
        return VEM_DEVICE_ERROR;
    }
    const KOR_STATUS status = KorResetPhy(adapter);
    if (status != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorResetPhy error", status);
        return VEM_RESET_ERROR;
    }
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemExecuteReset(VEM_DEVICE* device, VEM_FUNCTION* function) {
    if (device == nullptr || function == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_STATUS result = VEM_STATUS_SUCCESS;
    if (VemIsResetFlagSet(function->ResetFlags, VEM_ACTION_PHY_RESET)) {
        VemLogMessage(VEM_LOG_INFO, "\tPHY reset started.\n");
        result = _VemResetPhy(function);
        if (result != VEM_STATUS_SUCCESS) {
            VemLogMessage(VEM_LOG_ERROR, "PHY reset failed.\n");
        } else {
            VemLogMessage(VEM_LOG_INFO, "\tPHY reset successful.\n");
        }
    }
    if (VemIsResetFlagSet(device->RequiredActions, VEM_ACTION_HICR_RESET)) {
        VemLogMessage(VEM_LOG_INFO, "\tHICR reset started.\n");
        const VEM_STATUS hicr = _VemResetHicr(device);
        if (hicr == VEM_STATUS_SUCCESS) {
            VemLogMessage(VEM_LOG_INFO, "\tHICR reset successful.\n");
        } else if (hicr == VEM_STATUS_NOT_AVAILABLE) {
            VemLogMessage(VEM_LOG_WARNING, "HICR reset not supported for this device.\n");
        } else {
            VemLogMessage(VEM_LOG_ERROR, "HICR reset failed.\n");
            return hicr;
        }
    }
    return result;
}
