// Classification of PCI functions and the bring-up of a 40-gigabit adapter: the module context,
// the register path (mapped BAR, configuration-space window or switched off), the shared code's
// start, the flash set-up, the admin queue or the base-driver route, and the transmit/receive
// bookkeeping.
#include "selk_i.h"

#include <cstring>

#include "kor_ops_logic.h"
#include "kor_os_host.h"
#include "kor_pci.h"
#include "selk_i_internal.h"
#include "shared/selk_adminq.h"
#include "shared/selk_caps.h"
#include "shared/selk_nvm.h"

namespace {

// Shared-code MAC type 1..4 to the adapter MAC type.
constexpr KOR_MAC_TYPE _KorSelkMacTypeTable[4] = {KOR_MAC_TYPE_SELK, KOR_MAC_TYPE_SELK_OTHER, KOR_MAC_TYPE_SELK_SQD,
                                                  KOR_MAC_TYPE_SELK_OTHER};

}  // namespace

// ---- Helpers shared by the module's files ------------------------------------------------------

KOR_STATUS _KorSelkRead(KorAdapter* adapter, uint32_t offset, uint32_t* value) {
    return KorReadMacRegister32(adapter, offset, value);
}

uint32_t _KorSelkReadOr(KorAdapter* adapter, uint32_t offset, uint32_t fallback) {
    uint32_t value = fallback;
    return _KorSelkRead(adapter, offset, &value) == KOR_SUCCESS ? value : fallback;
}

KOR_STATUS _KorSelkWrite(KorAdapter* adapter, uint32_t offset, uint32_t value) {
    return KorWriteMacRegister32(adapter, offset, value);
}

bool _KorSelkRegistersSwitchedOff(KorAdapter* adapter) {
    return adapter->Operations.ReadMacRegister32 == _KorSelkDummyReadMacRegister32 &&
           adapter->Operations.WriteMacRegister32 == _KorSelkDummyWriteMacRegister32;
}

bool _KorSelkBaseDriverRoute(KorAdapter* adapter) { return KorIsDriverlessMode() && adapter->OpenedDriverless != 0; }

KOR_SELK_ADAPTER_INTERFACE* _KorSelkGetContext(KOR_ADAPTER_HANDLE handle) {
    if (!KorIsAdapterHandleValid(handle)) {
        return nullptr;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    // The context is ours only when this module, not another one registered under its id,
    // opened the adapter.
    if (KorMacTypeModule(adapter->MacType) != KOR_SELK_MODULE_ID ||
        _KorGetRegisteredModule(KOR_SELK_MODULE_ID) != _KorSelkGetModuleInterface()) {
        return nullptr;
    }
    return static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
}

bool _KorSelkResolve(KOR_ADAPTER_HANDLE handle, KorAdapter** adapter, KOR_SELK_ADAPTER_INTERFACE** context) {
    *adapter = nullptr;
    *context = _KorSelkGetContext(handle);
    if (*context == nullptr) {
        return false;
    }
    *adapter = _KorGetAdapterFromHandle(handle);
    return true;
}

void _KorSelkFreeContext(KorAdapter* adapter) {
    KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    if (context == nullptr) {
        return;
    }
    KOR_FREE(context->TxControl);
    KOR_FREE(context->RxControl);
    KOR_FREE(context->SwitchConfig);
    if (context->PeInterface != nullptr) {
        KorDebugPrint(KOR_SELK_TRACE_RELEASE, "Freeing PE SC structure\n");
        KOR_FREE(context->PeInterface->Hw);
        KorDebugPrint(KOR_SELK_TRACE_RELEASE, "Freeing Adapter Interface\n");
        KOR_FREE(context->PeInterface);
    }
    KOR_FREE(context);
    adapter->ModuleContext = nullptr;
}

// ---- Classification -------------------------------------------------------------------------

KOR_MAC_TYPE _KorSelkGetMacTypeFromPci(const KOR_SELK_PCI_IDS& ids) {
    selk_hw* hw = static_cast<selk_hw*>(KOR_ALLOCATE(sizeof(selk_hw)));
    if (hw == nullptr) {
        return 0;
    }
    hw->vendor_id = ids.VendorId;
    hw->device_id = ids.DeviceId;
    hw->subsystem_vendor_id = ids.SubsystemVendorId;
    hw->subsystem_device_id = ids.SubsystemId;
    hw->revision_id = ids.Revision;
    KOR_MAC_TYPE result = 0;
    if (selk_set_mac_type(hw) == SELK_SUCCESS && hw->mac_type >= 1 && hw->mac_type <= 4) {
        result = _KorSelkMacTypeTable[hw->mac_type - 1];
    }
    KOR_FREE(hw);
    return result;
}

bool _KorSelkIsDeviceFromPci(const KOR_SELK_PCI_IDS& ids) { return _KorSelkGetMacTypeFromPci(ids) != 0; }

// The shared code's VF MAC types (2 and 4) are both the table's second entry.
bool _KorSelkIsVirtualFunctionMac(KOR_MAC_TYPE macType) { return macType == _KorSelkMacTypeTable[SELK_MAC_VF - 1]; }

bool _KorSelkSetAdapterMacType(KorAdapter* adapter) {
    const KOR_VENDOR_INFORMATION& v = adapter->VendorInformation;
    const KOR_SELK_PCI_IDS ids = {v.VendorId, v.DeviceId, v.SubsystemVendorId, v.SubsystemId, v.Revision};
    adapter->MacType = _KorSelkGetMacTypeFromPci(ids);
    return adapter->MacType != 0;
}

// ---- Register slots ------------------------------------------------------------------------

KOR_STATUS _KorSelkReadMacRegister32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (offset > KOR_SELK_REGISTER_WINDOW_SIZE - 1) {
        return KOR_INVALID_MAC_REGISTER;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    *value = KorReadRegister32Ex(adapter, adapter->RegisterBase + offset);
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkWriteMacRegister32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
    if (offset >= KOR_SELK_REGISTER_WINDOW_SIZE) {
        return KOR_INVALID_MAC_REGISTER;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    return KorWriteRegister32Ex(adapter, adapter->RegisterBase + offset, value) ? KOR_SUCCESS
                                                                                : KOR_REGISTER_ACCESS_FAILED;
}

KOR_STATUS _KorSelkDummyReadMacRegister32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    if (value == nullptr || !KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_PARAMETER;
    }
    if (offset > KOR_SELK_REGISTER_WINDOW_SIZE - 1) {
        return KOR_INVALID_MAC_REGISTER;
    }
    *value = 0;
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkDummyWriteMacRegister32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t /*value*/) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_PARAMETER;
    }
    return offset >= KOR_SELK_REGISTER_WINDOW_SIZE ? KOR_INVALID_MAC_REGISTER : KOR_SUCCESS;
}

KOR_STATUS _KorSelkReadRegister(KorAdapter* adapter, uint32_t offset, uint32_t* value) {
    if (offset > KOR_SELK_REGISTER_WINDOW_SIZE - 1) {
        return KOR_INVALID_MAC_REGISTER;
    }
    if (KorGetFlashAccessMode(adapter) != 0) {
        return KorReadMacRegister32(adapter, offset, value);
    }
    KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    // The firmware's debug command goes out on the tools queue, taken around it.
    if (context == nullptr || _KorSelkAcquireToolsAq(adapter, true) != KOR_SUCCESS) {
        return KOR_AQ_COMMAND_FAILED;
    }
    uint64_t wide = 0;
    const selk_status status = selk_aq_debug_read_register(&context->Hw, offset, &wide, nullptr);
    _KorSelkReleaseToolsAq(adapter);
    if (status != SELK_SUCCESS) {
        return KOR_AQ_COMMAND_FAILED;
    }
    *value = (uint32_t)wide;
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkWriteRegister(KorAdapter* adapter, uint32_t offset, uint32_t value) {
    if (offset > KOR_SELK_REGISTER_WINDOW_SIZE - 1) {
        return KOR_INVALID_MAC_REGISTER;
    }
    if (KorGetFlashAccessMode(adapter) != 0) {
        return KorWriteMacRegister32(adapter, offset, value);
    }
    KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    if (context == nullptr || _KorSelkAcquireToolsAq(adapter, true) != KOR_SUCCESS) {
        return KOR_AQ_COMMAND_FAILED;
    }
    const selk_status status = selk_aq_debug_write_register(&context->Hw, offset, value, nullptr);
    _KorSelkReleaseToolsAq(adapter);
    return status == SELK_SUCCESS ? KOR_SUCCESS : KOR_AQ_COMMAND_FAILED;
}

KOR_STATUS _KorSelkTestRegisterAccess(KorAdapter* adapter) {
    uint32_t value = 0xFFFFFFFF;
    for (uint32_t attempt = 0; attempt < 11; ++attempt) {
        KorDelayMilliseconds(attempt * attempt * 10);
        const KOR_STATUS status = _KorSelkRead(adapter, SELK_GLGEN_RSTAT, &value);
        if (status != KOR_SUCCESS || value != 0xFFFFFFFF) {
            return status;
        }
    }
    KorDebugPrint(KOR_SELK_TRACE_ERROR, "Cannot access to registers - the read register value is 0x%X\n", value);
    return KOR_REGISTER_ACCESS_FAILED;
}

bool _KorSelkIsPciCsrAccessSupported(KOR_ADAPTER_HANDLE handle) {
    if (!KorIsAdapterHandleValid(handle)) {
        return false;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    KorDebugPrint(KOR_SELK_TRACE_ENTRY, "Checking if the access to CSR via PCI I/O Configuration Space is allowed\n");
    if (context == nullptr || context->WindowReady == 0) {
        adapter->CsrWindow.AddressDword = KOR_SELK_WINDOW_ADDRESS_DWORD;
        adapter->CsrWindow.DataDword = KOR_SELK_WINDOW_DATA_DWORD;
        adapter->CsrWindow.EnableMask = KOR_SELK_WINDOW_ENABLE;
        KorInitializeMutex(&adapter->CsrWindow.Mutex);
        if (context != nullptr) {
            context->WindowReady = 1;
        }
    }
    uint32_t value = 0;
    const KOR_STATUS status = _KorReadMacRegisterViaPciConfig(adapter, SELK_REG_PF_COUNT, &value);
    KorDebugPrint(KOR_SELK_TRACE_ENTRY, "CSR via PCI I/O: STATUS #%08X\n", value);
    if (status == KOR_SUCCESS && value != 0 && value != 0xFFFFFFFF) {
        return true;
    }
    KorDebugPrint(KOR_SELK_TRACE_ERROR, "CSR via PCI I/O: STATUS RD error (#%08x)\n", status);
    return false;
}

uint32_t _KorSelkGetPfNumber(KOR_ADAPTER_HANDLE handle) {
    KOR_SELK_ADAPTER_INTERFACE* context = _KorSelkGetContext(handle);
    return context != nullptr ? context->Hw.pf_id : 0;
}

uint32_t _KorSelkGetAbsoluteQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue) {
    KOR_SELK_ADAPTER_INTERFACE* context = _KorSelkGetContext(handle);
    return context != nullptr ? queue + context->FirstQueue : queue;
}

// ---- Firmware identity and the EMP reset wait --------------------------------------------------------

KOR_STATUS _KorSelkGetFirmwareMode(KOR_ADAPTER_HANDLE handle, uint32_t* mode) {
    if (mode == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint32_t value = 0;
    if (adapter->MemoryBarExclusive != 0) {
        uint64_t wide = 0;
        if (selk_aq_debug_read_register(&context->Hw, KOR_SELK_REG_FW_MODE, &wide, nullptr) != SELK_SUCCESS) {
            return KOR_AQ_COMMAND_FAILED;
        }
        value = (uint32_t)wide;
    } else {
        value = _KorSelkReadOr(adapter, KOR_SELK_REG_FW_MODE, 0);
    }
    switch ((value >> 16) & 0xFF) {
    case 11:
    case 48: *mode = 1; break;
    case 12:
    case 49: *mode = 2; break;
    case 50: *mode = 3; break;
    case 51: *mode = 4; break;
    default: *mode = 0; break;
    }
    return KOR_SUCCESS;
}

bool _KorSelkIsFirmwareInRecoveryMode(KorAdapter* adapter) {
    uint32_t mode = 0;
    return _KorSelkGetFirmwareMode(adapter, &mode) == KOR_SUCCESS && mode != 0;
}

bool _KorSelkIsShadowRamLost(KorAdapter* adapter) {
    constexpr uint32_t kNoValidShadowRam = 2;  // the mode of codes 12 and 49
    uint32_t mode = 0;
    return _KorSelkGetFirmwareMode(adapter, &mode) == KOR_SUCCESS && mode == kNoValidShadowRam;
}

KOR_STATUS _KorSelkWaitForEmpReset(KorAdapter* adapter) {
    if (_KorSelkRegistersSwitchedOff(adapter)) {
        KorDelayMilliseconds(2000);
        KorDebugPrint(KOR_SELK_TRACE_EMPR, "EMP reset - waiting for reset (MAC Registers no accessible).\n");
        return KOR_TIMEOUT_ERROR;
    }
    const uint32_t delay = (_KorSelkReadOr(adapter, SELK_GLGEN_RSTCTL, 0) & SELK_RESET_DELAY_MASK) * 100;
    uint32_t busyReads = 0;
    bool idle = false;
    for (uint32_t read = 0; read < 600; ++read) {
        if (read == 1) {
            KorDelayMilliseconds(delay);
        } else if (read > 1) {
            KorDelayMilliseconds(100);
        }
        if ((_KorSelkReadOr(adapter, SELK_GLGEN_RSTAT, 0) & SELK_RESET_STATE_MASK) == 0) {
            idle = true;
            break;
        }
        ++busyReads;
    }
    if (!idle) {
        KorDebugPrint(KOR_SELK_TRACE_EMPR, "ERROR: EMP Image Update: EMP reset timeout after %d + %d [ms].\n", delay,
                      60000);
        return KOR_TIMEOUT_ERROR;
    }
    if (busyReads > 0) {
        KorDebugPrint(KOR_SELK_TRACE_EMPR, "EMP Image Update: EMP reset done after %d + %d [ms]\n", delay,
                      100 * busyReads);
    }
    const uint32_t ready = SELK_ULD_CORE_DONE | SELK_ULD_GLOBAL_DONE;
    for (uint32_t read = 0; read < 20; ++read) {
        if (read > 0) {
            KorDelayMilliseconds(100);
        }
        if ((_KorSelkReadOr(adapter, SELK_GLNVM_ULD, 0) & ready) == ready) {
            if (read > 0) {
                KorDebugPrint(KOR_SELK_TRACE_EMPR, "EMP Image Update: FW ready after EMPR (+%d[ms])\n", 100 * read);
            }
            KorDebugPrint(KOR_SELK_TRACE_EMPR, "EMP reset - waiting for reset done finished successfuly.\n");
            return KOR_SUCCESS;
        }
    }
    KorDebugPrint(KOR_SELK_TRACE_EMPR, "ERROR: EMP Image Update: waiting for FW readiness after EMPR timed out\n");
    return KOR_TIMEOUT_ERROR;
}

// ---- Capabilities and the switch configuration ---------------------------------------------------------

KOR_STATUS _KorSelkDiscoverCapabilities(KorAdapter* adapter, bool device) {
    KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    selk_hw* hw = &context->Hw;
    memset(device ? &hw->dev_caps : &hw->func_caps, 0, sizeof(selk_hw_capabilities));
    const KOR_STATUS owned = _KorSelkAcquireToolsAq(adapter, true);
    if (owned != KOR_SUCCESS) {
        return owned;
    }
    const uint16_t listType = device ? 0x000B : 0x000A;
    uint32_t size = 1536;
    void* buffer = KOR_ALLOCATE(size);
    KOR_STATUS result = KOR_SUCCESS;
    if (buffer == nullptr) {
        result = KOR_RESOURCE_ALLOCATION_FAILED;
    } else {
        uint16_t needed = 0;
        selk_status status = selk_aq_discover_capabilities(hw, buffer, (uint16_t)size, &needed, listType, nullptr);
        // A failure that names the size the answer needs is asked once more with that size.
        if (status != SELK_SUCCESS && needed != 0) {
            KOR_FREE(buffer);
            size = needed;
            buffer = KOR_ALLOCATE(size);
            if (buffer == nullptr) {
                result = KOR_RESOURCE_ALLOCATION_FAILED;
            } else {
                status = selk_aq_discover_capabilities(hw, buffer, (uint16_t)size, &needed, listType, nullptr);
            }
        }
        if (result == KOR_SUCCESS && status != SELK_SUCCESS) {
            result = status == SELK_ERR_AQ_CRITICAL ? KOR_SELK_AQ_CRITICAL : KOR_AQ_COMMAND_FAILED;
        }
    }
    _KorSelkReleaseToolsAq(adapter);
    KOR_FREE(buffer);
    return result;
}

KOR_STATUS _KorSelkGetSwitchConfiguration(KorAdapter* adapter) {
    KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    selk_hw* hw = &context->Hw;
    uint8_t* buffer = static_cast<uint8_t*>(KOR_ALLOCATE(KOR_SELK_SWITCH_CONFIG_SIZE));
    if (buffer == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    context->VebPresent = 0;
    uint16_t next = 0;
    const selk_status status = selk_aq_get_switch_config(hw, buffer, KOR_SELK_SWITCH_CONFIG_SIZE, &next, nullptr);
    if (status != SELK_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "%s: get switch config failed %d aq_err=%x\n", __func__, status,
                      hw->aq.asq_last_status);
        KOR_FREE(buffer);
        return KOR_AQ_COMMAND_FAILED;
    }
    const uint16_t reported = selk_le16(buffer);
    const uint16_t total = selk_le16(buffer + 2);
    KorDebugPrint(KOR_SELK_TRACE_ENTRY, "%s: header: %d reported %d total\n", __func__, reported, total);
    // Only the elements that fit the buffer are taken, whatever the header claims.
    const uint32_t fits = (KOR_SELK_SWITCH_CONFIG_SIZE - 16) / KOR_SELK_SWITCH_ELEMENT_SIZE;
    const uint32_t count = reported < fits ? reported : fits;
    KOR_FREE(context->SwitchConfig);
    context->SwitchConfig = buffer;
    context->SwitchConfigSize = 16 + count * KOR_SELK_SWITCH_ELEMENT_SIZE;
    KOR_STATUS result = KOR_SUCCESS;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* element = buffer + 16 + i * KOR_SELK_SWITCH_ELEMENT_SIZE;
        const uint16_t seid = selk_le16(element + 2);
        const uint16_t uplink = selk_le16(element + 4);
        switch (element[0]) {
        case 1: context->MacSeid = seid; break;
        case 2:
            context->PfSeid = seid;
            context->MainVsiSeid = uplink;
            KorDebugPrint(KOR_SELK_TRACE_ENTRY, "pf_seid=%d main_vsi_seid=%d\n", seid, uplink);
            break;
        case 17:
            context->VebSeid = seid;
            context->VebUplink = (uint16_t)context->PfSeid;
            context->VebPresent = 1;
            break;
        case 19:
            context->MainVsiSeid = seid;
            memset(&context->MainVsi, 0, sizeof(context->MainVsi));
            context->MainVsi.seid = seid;
            if (const selk_status vsi = selk_aq_get_vsi_params(hw, &context->MainVsi, nullptr); vsi != SELK_SUCCESS) {
                KorDebugPrint(KOR_SELK_TRACE_ERROR, "%s: get switch config failed %d aq_err=%x\n", __func__, vsi,
                              hw->aq.asq_last_status);
                result = KOR_AQ_COMMAND_FAILED;
            }
            context->MainVsi.uplink_seid = uplink;
            break;
        default: break;
        }
    }
    return result;
}
