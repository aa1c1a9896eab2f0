// The bring-up and release of a 10-gigabit physical function: the module context, the MAC
// type, the register path (mapped BAR, configuration-space window or port I/O), the shared
// code's start, on Tqk and Vqh the firmware's state through the admin command interface, the
// flash address and the queue bookkeeping. A failed bring-up gives back all it took.
#include <cstring>

#include "kor_ops_logic.h"
#include "kor_os_host.h"
#include "kor_os_pci.h"
#include "kor_pci.h"
#include "parvox_i_internal.h"
#include "private/parvox_i_txrx.h"
#include "parvox_i_tqd_flash.h"
#include "private/parvox_i_bypass.h"
#include "private/parvox_i_offloads.h"
#include "parvox_i_tqk_update.h"
#include "shared/parvox_aci.h"
#include "shared/parvox_aci_phy.h"
#include "shared/parvox_api.h"
#include "shared/parvox_generations.h"
#include "shared/parvox_registers.h"

namespace {

// Presets of the shared-code record that bring-up makes.
constexpr uint8_t kFlowControlPreset = 1;
constexpr uint32_t kPhySettingPreset = 2;
// FIFO and packet-buffer figures.
constexpr uint32_t kFifoTqa = 0x50000;
constexpr uint32_t kFifoOther = 0x28000;
constexpr uint32_t kSecondFifoAfterTqb = 0x60000;
constexpr uint32_t kPacketBufferPerQueueTqa = 1024;
constexpr uint32_t kTxPacketBuffer = 0x14000;
constexpr uint32_t kRxPacketBuffer = 0x870;
constexpr uint32_t kLargestDmaBuffer = 0x4000;

void _KorParvoxUnmapWindows(KorAdapter* adapter, KOR_PARVOX_ADAPTER_INTERFACE* context) {
    if (adapter->RegisterBase != 0 && context->RegisterPhysical != 0) {
        KorUnmapAddress((void*)adapter->RegisterBase, context->RegisterPhysical, context->RegisterWindowSize);
    }
    adapter->RegisterBase = 0;
    if (context->MsixVirtual != 0) {
        KorUnmapAddress((void*)context->MsixVirtual, context->MsixPhysical, KOR_PARVOX_MSIX_WINDOW_SIZE);
        context->MsixVirtual = 0;
    }
    if (adapter->FlashInfo.MappedAddress != nullptr) {
        KorUnmapAddress(adapter->FlashInfo.MappedAddress, context->FlashPhysical, context->FlashMappedSize);
        adapter->FlashInfo.MappedAddress = nullptr;
        adapter->FlashWindowAddress = 0;
    }
}

// Gives back what the context holds (the windows, the window lock, the queue records) and
// the context itself; a failed bring-up leaves nothing attached to the record.
KOR_STATUS _KorParvoxFailBringUp(KorAdapter* adapter, KOR_STATUS status) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = static_cast<KOR_PARVOX_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    if (context != nullptr) {
        _KorParvoxUnmapWindows(adapter, context);
        if (context->WindowReady != 0) {
            KorDestroyMutex(&adapter->CsrWindow.Mutex);
        }
    }
    _KorParvoxFreeContext(adapter);
    _KorClearAdapterOperations(adapter);
    return status;
}

// Register BAR: mapped with the generation's size, kept only when the device answers.
void _KorParvoxMapRegisters(KorAdapter* adapter, KOR_DEVICE* device, KOR_PARVOX_ADAPTER_INTERFACE* context) {
    const uint64_t physical = device != nullptr ? KorGetDeviceBarAddress(device, 0, KOR_BAR_TYPE_MEMORY) : 0;
    context->RegisterPhysical = physical;
    context->RegisterWindowSize = _KorParvoxRegisterWindowSize(adapter->MacType);
    if (physical != 0 && adapter->RegisterBase == 0) {
        void* mapped = nullptr;
        uint32_t length = context->RegisterWindowSize;
        if (KorMmapAddress(&mapped, physical, &length) == KOR_SUCCESS && mapped != nullptr) {
            if (length >= context->RegisterWindowSize) {
                adapter->RegisterBase = (uintptr_t)mapped;
                // The test reads through the memory pair whatever the caller asked for.
                adapter->Operations.ReadMacRegister32 = _KorParvoxReadRegister32;
                adapter->Operations.WriteMacRegister32 = _KorParvoxWriteRegister32;
                if (_KorParvoxTestRegisterAccess(adapter) != KOR_SUCCESS) {
                    KorUnmapAddress(mapped, physical, length);
                    adapter->RegisterBase = 0;
                }
            } else {
                // Every offset below the window size is reached through this mapping: a
                // shorter one would let accesses run past it.
                KorUnmapAddress(mapped, physical, length);
            }
        }
        if (adapter->RegisterBase == 0) {
            context->RegisterPhysical = 0;
        }
    }
    KorDebugPrint(KOR_PARVOX_TRACE_INIT, "Hardware physical address: 0x%08x'%08x\n",
                  (uint32_t)(context->RegisterPhysical >> 32), (uint32_t)context->RegisterPhysical);
}

void _KorParvoxMapMsix(KorAdapter* adapter, KOR_DEVICE* device, KOR_PARVOX_ADAPTER_INTERFACE* context) {
    uint64_t physical = 0;
    if (device != nullptr) {
        if (adapter->MacType == KOR_MAC_TYPE_PARVOX_TQA) {
            physical = KorGetDeviceBarAddress(device, 2, KOR_BAR_TYPE_MEMORY);
        }
        if (physical == 0) {
            physical = KorGetDeviceBarAddress(device, 1, KOR_BAR_TYPE_MEMORY);
        }
    }
    if (physical != 0) {
        void* mapped = nullptr;
        uint32_t length = KOR_PARVOX_MSIX_WINDOW_SIZE;
        if (KorMmapAddress(&mapped, physical, &length) == KOR_SUCCESS && mapped != nullptr) {
            context->MsixPhysical = physical;
            context->MsixVirtual = (uintptr_t)mapped;
        }
    }
    context->IoPortBase = device != nullptr ? (uint16_t)KorGetDeviceBarAddress(device, 0, KOR_BAR_TYPE_IO) : 0;
    KorDebugPrint(KOR_PARVOX_TRACE_INIT, "Hardware Port I/O address: 0x%X\n", context->IoPortBase);
}

// The register path: the window or port I/O when nothing was mapped or the caller asked for
// them, unless the base driver carries the registers.
KOR_STATUS _KorParvoxChooseRegisterPath(KorAdapter* adapter, KOR_PARVOX_ADAPTER_INTERFACE* context) {
    const uint32_t flags = adapter->InitFlags;
    const bool asked = (flags & (KOR_INIT_FLAG_CONFIG_ACCESS | KOR_INIT_FLAG_IO_ACCESS)) != 0;
    if ((adapter->RegisterBase != 0 && !asked) || _KorParvoxBaseDriverRoute(adapter, flags)) {
        return KOR_SUCCESS;
    }
    KorDebugPrint(KOR_PARVOX_TRACE_INIT, "Device could not get mapped memory address or access CSR via PCI I/O or "
                                         "Port I/O was forced\n");
    uint32_t method = (flags & ~KOR_INIT_FLAG_IO_ACCESS) | KOR_INIT_FLAG_CONFIG_ACCESS;
    _KorParvoxSetupAdapterOperations(adapter, method);
    if (!_KorParvoxIsPciCsrAccessSupported(adapter)) {
        method = (flags & ~KOR_INIT_FLAG_CONFIG_ACCESS) | KOR_INIT_FLAG_IO_ACCESS;
        _KorParvoxSetupAdapterOperations(adapter, method);
        if (!KorIsPortIoSupported() || context->IoPortBase == 0 || KorRequestPortIoAccess() != KOR_SUCCESS) {
            return KOR_ADAPTER_INITIALIZATION_FAILED;
        }
    }
    adapter->InitFlags = method;
    return KOR_SUCCESS;
}

// The shared-code record as bring-up fills it.
void _KorParvoxFillHardwareRecord(KorAdapter* adapter, KOR_PARVOX_ADAPTER_INTERFACE* context) {
    parvox_hw* hw = &context->Hw;
    _KorParvoxFillHardwareIdentity(hw, adapter, adapter->RegisterBase);
    hw->fc.strict_pause_rules = kFlowControlPreset;
    hw->phy.smart_speed = kPhySettingPreset;
    hw->force_full_reset = 1;
    hw->pf_id = (uint8_t)KorLocationFunction(adapter->Location);
    const uint32_t flags = adapter->InitFlags;
    if (_KorParvoxIsAciGeneration(adapter->MacType) && (flags & (KOR_INIT_FLAG_EEPROM | KOR_INIT_FLAG_FLASH)) != 0 &&
        (flags & KOR_INIT_FLAG_NVM_ON_ADMIN_QUEUE) == 0) {
        KorDebugPrint(KOR_PARVOX_TRACE_INIT, "Switch to Tools ACI for EEPROM/NVM access\n");
        hw->aci.use_tools = 1;
        hw->aci.tools_send = parvox_tools_aci_send_cmd;
    }
    if (_KorParvoxIsAciGeneration(adapter->MacType)) {
        hw->aci.check_reset_level = _KorTqkResetLevelHook;
    }
}

void _KorParvoxProbeTqdRegister(KorAdapter* adapter, KOR_PARVOX_ADAPTER_INTERFACE* context) {
    uint32_t first = 0;
    if (_KorParvoxRead(adapter, KOR_PARVOX_REG_TQD_PROBE, &first) != KOR_SUCCESS) {
        return;
    }
    (void)_KorParvoxWrite(adapter, KOR_PARVOX_REG_TQD_PROBE, ~first);
    const uint32_t second = _KorParvoxReadOr(adapter, KOR_PARVOX_REG_TQD_PROBE, first);
    if (second != first) {
        context->Hw.need_crosstalk_fix = 1;
        (void)_KorParvoxWrite(adapter, KOR_PARVOX_REG_TQD_PROBE, first);
    }
}

KOR_STATUS _KorParvoxSetUpFlash(KorAdapter* adapter, KOR_DEVICE* device, KOR_PARVOX_ADAPTER_INTERFACE* context) {
    const bool flash = (adapter->InitFlags & KOR_INIT_FLAG_FLASH) != 0;
    if (flash && adapter->MacType == KOR_MAC_TYPE_PARVOX_TQD) {
        _KorParvoxProbeTqdRegister(adapter, context);
    }
    _KorParvoxFillDefaultLinkSettings(context, &adapter->LinkSettings);
    memset(&adapter->FlashInfo, 0, sizeof(adapter->FlashInfo));
    (void)_KorParvoxStoreFlashAddress(adapter, device);  // no flash is not a failure of bring-up
    if (!flash) {
        return KOR_SUCCESS;
    }
    KorDebugPrint(KOR_PARVOX_TRACE_INIT, "Mapping the flash\n");
    if (_KorParvoxIsAciGeneration(adapter->MacType)) {
        // The admin-command generations reach their flash through the firmware; a flash
        // that cannot be sized leaves the adapter without flash, not without bring-up.
        (void)_KorTqkSetupFlash(adapter);
        return KOR_SUCCESS;
    }
    // The MACs up to Tqd identify their part over the flash access register's SPI lines; the
    // map-and-identify step runs on the first flash size query.
    if (adapter->MacType <= KOR_MAC_TYPE_PARVOX_TQD) {
        _KorParvoxInitFlashSpiRecord(adapter);
    } else if (adapter->MacType != KOR_MAC_TYPE_PARVOX_TQF_A) {
        // Tqe and TQF_x reach the same pins in their direct access modes, which can be read
        // only now that the hardware record is filled: the flash slots are chosen again.
        _KorParvoxInitFlashSpiRecord(adapter);
        _KorParvoxSetupAdapterOperations(adapter, adapter->InitFlags);
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxAllocateQueues(KorAdapter* adapter, KOR_PARVOX_ADAPTER_INTERFACE* context) {
    context->TxQueueCount = parvox_get_num_of_tx_queues(&context->Hw);
    context->RxQueueCount = parvox_get_num_of_rx_queues(&context->Hw);
    KorDebugPrint(KOR_PARVOX_TRACE_INIT, "Queue Counts: Tx = %d, Rx = %d\n", context->TxQueueCount,
                  context->RxQueueCount);
    if (context->TxQueueCount != 0) {
        const uint32_t size = context->TxQueueCount * (uint32_t)sizeof(KOR_PARVOX_TX_QUEUE);
        context->TxQueues = static_cast<KOR_PARVOX_TX_QUEUE*>(KOR_ALLOCATE(size));
        if (context->TxQueues == nullptr) {
            return KOR_RESOURCE_ALLOCATION_FAILED;
        }
        memset(context->TxQueues, 0, size);
    }
    if (context->RxQueueCount != 0) {
        const uint32_t size = context->RxQueueCount * (uint32_t)sizeof(KOR_PARVOX_RX_QUEUE);
        context->RxQueues = static_cast<KOR_PARVOX_RX_QUEUE*>(KOR_ALLOCATE(size));
        if (context->RxQueues == nullptr) {
            return KOR_RESOURCE_ALLOCATION_FAILED;
        }
        memset(context->RxQueues, 0, size);
    }
    const bool tqa = adapter->MacType == KOR_MAC_TYPE_PARVOX_TQA;
    context->FifoSize[0] = tqa ? kFifoTqa : kFifoOther;
    context->FifoSize[1] = adapter->MacType > KOR_MAC_TYPE_PARVOX_TQB ? kSecondFifoAfterTqb : 0;
    context->TxPacketBufferSize = tqa ? context->TxQueueCount * kPacketBufferPerQueueTqa : kTxPacketBuffer;
    context->RxPacketBufferSize = tqa ? context->RxQueueCount * kPacketBufferPerQueueTqa : kRxPacketBuffer;
    const uint32_t largest = KorGetMaximumDmaAllocationSize();
    adapter->MaxFrameSize = largest < kLargestDmaBuffer ? largest : kLargestDmaBuffer;
    return KOR_SUCCESS;
}

}  // namespace

void _KorParvoxSetDriverLoaded(KorAdapter* adapter, bool loaded) {
    uint32_t value = 0;
    if (_KorParvoxRead(adapter, PARVOX_CTRL_EXT, &value) != KOR_SUCCESS) {
        return;
    }
    value = loaded ? (value | KOR_PARVOX_REG_CTRL_EXT_DRIVER_LOADED) : (value & ~KOR_PARVOX_REG_CTRL_EXT_DRIVER_LOADED);
    (void)_KorParvoxWrite(adapter, PARVOX_CTRL_EXT, value);
}

KOR_STATUS _KorParvoxTestRegisterAccess(KorAdapter* adapter) {
    uint32_t value = 0;
    const KOR_STATUS status = _KorParvoxRead(adapter, PARVOX_STATUS, &value);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (value == 0xFFFFFFFF) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR,
                      "_KorParvoxTestRegisterAccess: Cannot access to registers - the read register value is 0x%X\n",
                      value);
        return KOR_REGISTER_ACCESS_FAILED;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxStoreFlashAddress(KorAdapter* adapter, KOR_DEVICE* device) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = static_cast<KOR_PARVOX_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    const uint64_t bar = context->RegisterPhysical;
    uint64_t address = 0;
    const KOR_MAC_TYPE macType = adapter->MacType;
    if (macType == KOR_MAC_TYPE_PARVOX_TQA) {
        address = device != nullptr ? KorGetDeviceBarAddress(device, 1, KOR_BAR_TYPE_MEMORY) : 0;
    } else if (macType <= KOR_MAC_TYPE_PARVOX_TQD) {
        if ((_KorParvoxReadOr(adapter, KOR_PARVOX_REG_FLASH_PRESENCE_OLDER, 0) &
             KOR_PARVOX_FLASH_PRESENCE_OLDER_MASK) != 0) {
            address = bar + KOR_PARVOX_REGISTER_WINDOW_OLDER;
        }
    } else if (!_KorParvoxIsAciGeneration(macType)) {
        if ((_KorParvoxReadOr(adapter, KOR_PARVOX_REG_FLASH_PRESENCE, 0) & KOR_PARVOX_FLASH_PRESENCE_MASK) != 0) {
            address = bar + KOR_PARVOX_REGISTER_WINDOW_TQE;
        }
    } else {
        const uint32_t value = _KorParvoxReadOr(adapter, KOR_PARVOX_REG_FLASH_PRESENCE, 0);
        if ((value & KOR_PARVOX_FLASH_EXPOSED) == 0) {
            KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Flash Physical Address: 00000000'00000000 - we are in Protected "
                                                  "Flash mode and Flash is not exposed via BAR0/1.\n");
        } else if ((value & KOR_PARVOX_FLASH_PRESENCE_MASK) == 0) {
            KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Flash Physical Address: 00000000'00000000 - invalid information "
                                                  "about Flash space in BAR0/1.\n");
        } else {
            address = bar + KOR_PARVOX_REGISTER_WINDOW_TQK;
        }
    }
    // Without a register BAR the offsets above name no flash.
    if (macType != KOR_MAC_TYPE_PARVOX_TQA && bar == 0) {
        address = 0;
    }
    context->FlashPhysical = address;
    KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Flash Physical Address: %08X'%08X\n", (uint32_t)(address >> 32),
                  (uint32_t)address);
    return address != 0 ? KOR_SUCCESS : KOR_FLASH_DOES_NOT_EXIST;
}

KorAdapter* _KorParvoxBringUpEntry(KOR_ADAPTER_HANDLE handle, const KOR_DEVICE* device, KOR_STATUS* status) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering _KorParvoxInitializeAdapter\n");
    if (handle == nullptr || device == nullptr) {
        *status = KOR_INVALID_PARAMETER;
        return nullptr;
    }
    if (!KorIsAdapterHandleValid(handle)) {
        *status = KOR_INVALID_ADAPTER_HANDLE;
        return nullptr;
    }
    return _KorGetAdapterFromHandle(handle);
}

KOR_PARVOX_ADAPTER_INTERFACE* _KorParvoxAttachContext(KorAdapter* adapter) {
    KOR_PARVOX_ADAPTER_INTERFACE* context =
        static_cast<KOR_PARVOX_ADAPTER_INTERFACE*>(KOR_ALLOCATE(sizeof(KOR_PARVOX_ADAPTER_INTERFACE)));
    if (context != nullptr) {
        memset(context, 0, sizeof(*context));
        adapter->ModuleContext = context;
    }
    return context;
}

void _KorParvoxFillHardwareIdentity(parvox_hw* hw, KorAdapter* adapter, uintptr_t registers) {
    memset(hw, 0, sizeof(*hw));
    const KOR_VENDOR_INFORMATION& ids = adapter->VendorInformation;
    hw->reg_base = registers;
    hw->adapter = adapter;
    hw->device_id = ids.DeviceId;
    hw->vendor_id = ids.VendorId;
    hw->subsystem_device_id = ids.SubsystemId;
    hw->subsystem_vendor_id = ids.SubsystemVendorId;
    hw->revision_id = ids.Revision;
    hw->adapter_stopped = 1;
}

KOR_STATUS _KorParvoxInitializeAdapter(KOR_DEVICE_LOCATION location, KOR_DEVICE* device, KOR_ADAPTER_HANDLE handle,
                                       uint32_t flags) {
    (void)location;
    KOR_STATUS entry = KOR_SUCCESS;
    KorAdapter* adapter = _KorParvoxBringUpEntry(handle, device, &entry);
    if (adapter == nullptr) {
        return entry;
    }

    // The MAC type first: the flags a virtual function keeps follow from it.
    KOR_MAC_TYPE macType = 0;
    const uint32_t sharedType = [&] {
        parvox_hw* probe = static_cast<parvox_hw*>(KOR_ALLOCATE(sizeof(parvox_hw)));
        if (probe == nullptr) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "parvox_hw mem allocation failed!");
            return 0u;
        }
        memset(probe, 0, sizeof(*probe));
        const KOR_VENDOR_INFORMATION& ids = adapter->VendorInformation;
        probe->device_id = ids.DeviceId;
        probe->vendor_id = ids.VendorId;
        probe->revision_id = ids.Revision;
        probe->subsystem_device_id = ids.SubsystemId;
        probe->subsystem_vendor_id = ids.SubsystemVendorId;
        macType = _KorParvoxGetMacTypeFromSharedCode(probe);
        const uint32_t type = probe->mac.type;
        KOR_FREE(probe);
        return type;
    }();
    flags = _KorParvoxTrimInitFlags(sharedType, flags);
    if ((flags & KOR_INIT_FLAG_CONFIG_ACCESS) != 0 && (flags & KOR_INIT_FLAG_IO_ACCESS) != 0) {
        return KOR_INVALID_PARAMETER;
    }
    adapter->InitFlags = flags;

    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxAttachContext(adapter);
    if (context == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }

    if (macType == 0) {
        return _KorParvoxFailBringUp(adapter, KOR_ADAPTER_INITIALIZATION_FAILED);
    }
    adapter->MacType = macType;
    if (macType == KOR_MAC_TYPE_PARVOX_OTHER) {
        // This module brings up no virtual functions: they are refused as not implemented.
        return _KorParvoxFailBringUp(adapter, KOR_NOT_IMPLEMENTED);
    }
    if ((flags & KOR_INIT_FLAG_ENABLE_PCI) != 0) {
        (void)KorEnablePciDevice(&adapter->Location, true);
    }

    _KorParvoxMapRegisters(adapter, device, context);
    _KorParvoxMapMsix(adapter, device, context);
    KOR_STATUS status = _KorParvoxChooseRegisterPath(adapter, context);
    if (status != KOR_SUCCESS) {
        return _KorParvoxFailBringUp(adapter, status);
    }
    _KorParvoxSetupAdapterOperations(adapter, adapter->InitFlags);
    if (macType > KOR_MAC_TYPE_PARVOX_TQB && (adapter->InitFlags & (KOR_INIT_FLAG_EEPROM | KOR_INIT_FLAG_FLASH)) != 0) {
        adapter->InitFlags |= KOR_INIT_FLAG_EEPROM | KOR_INIT_FLAG_FLASH;
    }

    _KorParvoxFillHardwareRecord(adapter, context);
    (void)parvox_init_shared_code(&context->Hw);  // a generation without shared tables keeps them empty
    if (context->Hw.phy.ops.init != nullptr) {
        (void)context->Hw.phy.ops.init(&context->Hw);
    }
    (void)parvox_init_mbx_params_pf(&context->Hw);

    if (_KorParvoxIsAciGeneration(macType)) {
        status = _KorTqkInitializeFirmware(adapter, context);
        if (status != KOR_SUCCESS) {
            return _KorParvoxFailBringUp(adapter, status);
        }
        _KorParvoxSetupAdapterOperations(adapter, adapter->InitFlags);
    }
    context->Hw.need_crosstalk_fix = 0;
    context->Hw.allow_unsupported_sfp = 1;

    status = _KorParvoxSetUpFlash(adapter, device, context);
    if (status != KOR_SUCCESS) {
        return _KorParvoxFailBringUp(adapter, status);
    }
    status = _KorParvoxAllocateQueues(adapter, context);
    if (status != KOR_SUCCESS) {
        return _KorParvoxFailBringUp(adapter, status);
    }
    if ((adapter->InitFlags & KOR_INIT_FLAG_TX_RX) != 0) {
        _KorParvoxSetDriverLoaded(adapter, true);
        (void)parvox_set_phy_power(&context->Hw, true);
        if (_KorParvoxIsAciGeneration(macType) &&
            parvox_aci_set_event_mask(&context->Hw, context->Hw.pf_id, 0) != PARVOX_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Cannot clear Link Status Event mask.\n");
        }
        // The offload defaults (parvox_i_offloads.cpp).
        _KorParvoxSetOffloadDefaults(adapter);
    }
    _KorParvoxSetupBypass(adapter);
    if (macType == KOR_MAC_TYPE_PARVOX_TQF_X || macType == KOR_MAC_TYPE_PARVOX_TQF_A) {
        adapter->ExtendedFlag = 1;
    }
    (void)parvox_get_bus_info(&context->Hw);
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxReleaseAdapter(KOR_ADAPTER_HANDLE handle) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_SUCCESS;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    KOR_PARVOX_ADAPTER_INTERFACE* context = static_cast<KOR_PARVOX_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    if (context == nullptr) {
        return KOR_SUCCESS;
    }
    if ((adapter->InitFlags & KOR_INIT_FLAG_TX_RX) != 0) {
        KorDebugPrint(KOR_PARVOX_TRACE_INIT, "Stopping adapter\n");
        if (adapter->Operations.StopAdapter != nullptr) {
            (void)adapter->Operations.StopAdapter(handle);
        }
        KorDelayMilliseconds(10);
        KorDebugPrint(KOR_PARVOX_TRACE_INIT, "Resetting adapter\n");
        (void)KorResetAdapter(handle);
        _KorParvoxSetDriverLoaded(adapter, false);
    }
    if (_KorParvoxIsAciGeneration(adapter->MacType) && context->Hw.aci.use_tools == 0) {
        parvox_destroy_aci_lock(&context->Hw.aci.lock);
    }
    KorDebugPrint(KOR_PARVOX_TRACE_INIT, "Freeing tx/rx resources\n");
    (void)KorFreeTransmitResources(handle);
    (void)KorFreeReceiveResources(handle);
    KorDebugPrint(KOR_PARVOX_TRACE_INIT, "Unmapping register set\n");
    KorDebugPrint(KOR_PARVOX_TRACE_INIT, "Unmapping flash BAR\n");
    _KorParvoxUnmapWindows(adapter, context);
    if (context->WindowReady != 0) {
        KorDestroyMutex(&adapter->CsrWindow.Mutex);
    }
    KorDebugPrint(KOR_PARVOX_TRACE_INIT, "Freed IpSec Sa Info structures.\n");
    KorDebugPrint(KOR_PARVOX_TRACE_INIT, "Freeing Adapter Interface\n");
    _KorParvoxFreeContext(adapter);
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxForceAccessToFlashByRegisters(KOR_ADAPTER_HANDLE handle, bool /*force*/) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering _KorParvoxForceAccessToFlashByRegisters\n");
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Returning early, parameter invalid\n");
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    KOR_DEVICE device = {};
    KOR_STATUS status = KorGetDeviceInformation(adapter->Location, &device);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "KorGetDeviceInformation returning %08X\n", status);
    }
    if (adapter->FlashInfo.MappedAddress != nullptr) {
        KorUnmapAddress(adapter->FlashInfo.MappedAddress, context->FlashPhysical, context->FlashMappedSize);
        adapter->FlashInfo.MappedAddress = nullptr;
        adapter->FlashWindowAddress = 0;
    }
    _KorOsSpecRefreshDeviceResources(adapter);
    _KorParvoxMapRegisters(adapter, status == KOR_SUCCESS ? &device : nullptr, context);
    status = _KorParvoxStoreFlashAddress(adapter, &device);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "_KorParvoxStoreFlashAddress failed 0x%08X\n", status);
    }
    // Registers through the mapped BAR from now on: the window and port I/O bits go. (The
    // flags keep their operation groups; only the two access-method bits are dropped.)
    const uint32_t flags = adapter->InitFlags & ~(KOR_INIT_FLAG_CONFIG_ACCESS | KOR_INIT_FLAG_IO_ACCESS);
    status = KOR_SUCCESS;
    if (_KorParvoxIsAciGeneration(adapter->MacType) && (flags & KOR_INIT_FLAG_FLASH) != 0) {
        _KorParvoxSetupAdapterOperations(adapter, flags);
        status = _KorTqkSetupFlash(adapter);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "_KorParvoxMapAndIdFlash returning %08X\n", status);
        }
    }
    _KorParvoxSetupAdapterOperations(adapter, flags);
    KorDebugPrint(KOR_PARVOX_TRACE_INIT, "_KorReInitializeAdapter returning %x\n", status);
    return status;
}
