// The bring-up of a 40-gigabit adapter: the module context and its records, the register
// path, the shared code's start, the flash set-up, then the firmware channel (the base
// driver's pass-through, or the admin queue with the capability discovery) and the
// transmit/receive bookkeeping. A failure gives back everything the bring-up took.
#include <cstring>

#include "kor_ops_logic.h"
#include "kor_os_host.h"
#include "kor_pci.h"
#include "selk_i.h"
#include "selk_i_internal.h"
#include "selk_i_phy.h"
#include "selk_i_txrx.h"
#include "selk_i_vf.h"
#include "shared/selk_adminq.h"
#include "shared/selk_caps.h"
#include "shared/selk_nvm.h"

namespace {

constexpr uint16_t kIdentityOnlyDevice = 0x37CD;
constexpr uint16_t kFixedPhyIdentityDevice = 0x37D3;
constexpr uint32_t kInitFlagRefuse = 0x4;
constexpr uint32_t kInitFlagBarExclusive = 0x4000;
constexpr uint32_t kInitFlagSkipApiCheck = 0x20;
constexpr uint32_t kInitFlagTestSetup = 0x1000000;
constexpr uint16_t kFixedShadowRamWords = 0x8000;
constexpr uint32_t kFixedNvmTimeout = 18000;
// Devices whose alternate-RAM configuration may be left open by the firmware.
constexpr uint16_t kAltRamDeviceA = 0x1587;
constexpr uint16_t kAltRamDeviceB = 0x1588;
// The tolerated admin-queue failures look at the stored flags as a whole.
constexpr uint32_t kFlagsApiTolerated = 0x20;
constexpr uint32_t kFlagsNvmOnly = 0x60000000;

bool _KorSelkRegistersOff(const KorAdapter* adapter) {
    return (adapter->InitFlags & KOR_INIT_FLAG_FORCE_BASE_DRIVER) != 0 ||
           ((adapter->InitFlags & kInitFlagBarExclusive) != 0 && adapter->MemoryBarExclusive != 0);
}

// BAR 0 mapped for register access; the physical address is kept even when it cannot be mapped.
void _KorSelkGetMemoryAddress(KorAdapter* adapter, KOR_DEVICE* device, KOR_SELK_ADAPTER_INTERFACE* context) {
    const uint64_t physical = device != nullptr ? KorGetDeviceBarAddress(device, 0, 2) : 0;
    context->RegisterPhysical = physical;
    if (physical != 0 && adapter->RegisterBase == 0) {
        void* mapped = nullptr;
        uint32_t length = KOR_SELK_REGISTER_WINDOW_SIZE;
        if (KorMmapAddress(&mapped, physical, &length) == KOR_SUCCESS && mapped != nullptr) {
            if (length >= KOR_SELK_REGISTER_WINDOW_SIZE) {
                adapter->RegisterBase = (uintptr_t)mapped;
            } else {
                // Every offset below the window size is reached through this mapping: a
                // shorter one would let accesses run past it.
                KorUnmapAddress(mapped, physical, length);
            }
        }
    }
    KorDebugPrint(KOR_SELK_TRACE_ENTRY, "%s: PhysicalAddress=0x%llX (0x%llX), VirtualAddress=0x%p\n", __func__,
                  (unsigned long long)physical, (unsigned long long)physical, (void*)adapter->RegisterBase);
}

void _KorSelkMapMsixBar(KorAdapter* /*adapter*/, KOR_DEVICE* device, KOR_SELK_ADAPTER_INTERFACE* context) {
    const uint64_t physical = device != nullptr ? KorGetDeviceBarAddress(device, 1, 2) : 0;
    if (physical == 0) {
        return;
    }
    void* mapped = nullptr;
    uint32_t length = KOR_SELK_MSIX_WINDOW_SIZE;
    if (KorMmapAddress(&mapped, physical, &length) == KOR_SUCCESS && mapped != nullptr) {
        context->MsixPhysical = physical;
        context->MsixVirtual = (uintptr_t)mapped;
    }
}

// Undoes a bring-up that failed after the context existed: every record of the context, the
// register and MSI-X mappings and the slot table go.
KOR_STATUS _KorSelkFailBringUp(KorAdapter* adapter, KOR_STATUS status) {
    KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    if (context != nullptr) {
        if (context->Hw.aq_initialized) {
            selk_shutdown_adminq(&context->Hw);
        }
        if (adapter->FlashInfo.MappedAddress != nullptr) {
            KorUnmapAddress(adapter->FlashInfo.MappedAddress, context->FlashPhysical, context->FlashMappedSize);
            adapter->FlashInfo.MappedAddress = nullptr;
        }
        if (adapter->RegisterBase != 0 && context->RegisterPhysical != 0) {
            KorUnmapAddress((void*)adapter->RegisterBase, context->RegisterPhysical, KOR_SELK_REGISTER_WINDOW_SIZE);
            adapter->RegisterBase = 0;
        }
        if (context->MsixVirtual != 0) {
            KorUnmapAddress((void*)context->MsixVirtual, context->MsixPhysical, KOR_SELK_MSIX_WINDOW_SIZE);
        }
        if (context->WindowReady != 0) {
            KorDestroyMutex(&adapter->CsrWindow.Mutex);
        }
    }
    _KorSelkFreeContext(adapter);
    _KorClearAdapterOperations(adapter);
    return status;
}

// The context with its two protocol-engine records, all zeroed.
KOR_STATUS _KorSelkAllocateContext(KorAdapter* adapter) {
    KOR_SELK_ADAPTER_INTERFACE* context =
        static_cast<KOR_SELK_ADAPTER_INTERFACE*>(KOR_ALLOCATE(sizeof(KOR_SELK_ADAPTER_INTERFACE)));
    if (context == nullptr) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Failed to allocate adapter interface\n");
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    memset(context, 0, sizeof(*context));
    adapter->ModuleContext = context;
    context->PeInterface = static_cast<KOR_SELK_PE_INTERFACE*>(KOR_ALLOCATE(sizeof(KOR_SELK_PE_INTERFACE)));
    if (context->PeInterface == nullptr) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Failed to allocate RDMA SC interface\n");
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    memset(context->PeInterface, 0, sizeof(KOR_SELK_PE_INTERFACE));
    context->PeInterface->Hw = static_cast<KOR_SELK_PE_HW*>(KOR_ALLOCATE(sizeof(KOR_SELK_PE_HW)));
    if (context->PeInterface->Hw == nullptr) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Failed to allocate RDMA SC (HW part) interface\n");
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    memset(context->PeInterface->Hw, 0, sizeof(KOR_SELK_PE_HW));
    context->PeInterface->Hw->Adapter = adapter;
    return KOR_SUCCESS;
}

// The register path: the configuration-space window when asked for (or when BAR 0 cannot be
// mapped), else the mapped BAR; switched off with 0x2000 (or 0x4000 and an exclusive BAR).
KOR_STATUS _KorSelkChooseRegisterPath(KorAdapter* adapter, KOR_DEVICE* device, KOR_SELK_ADAPTER_INTERFACE* context) {
    bool useWindow = false;
    if ((adapter->InitFlags & KOR_INIT_FLAG_CONFIG_ACCESS) != 0) {
        KorDebugPrint(KOR_SELK_TRACE_ENTRY, "Access to the CSR via PCI Configuration Space I/O is forced\n");
        _KorSelkInstallInterface(adapter, KOR_INIT_FLAG_CONFIG_ACCESS);
        useWindow = true;
    } else {
        _KorSelkGetMemoryAddress(adapter, device, context);
        if (adapter->RegisterBase != 0 || _KorSelkRegistersOff(adapter) ||
            (adapter->InitFlags & KOR_INIT_FLAG_FORCE_BASE_DRIVER) != 0) {
            _KorSelkInstallInterface(adapter, 0);
            KorDebugPrint(KOR_SELK_TRACE_ENTRY, "Hardware physical address: 0x%08x'%08x\n",
                          (uint32_t)(context->RegisterPhysical >> 32), (uint32_t)context->RegisterPhysical);
            _KorSelkMapMsixBar(adapter, device, context);
        } else {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Device could not get mapped memory address, we switch to PCI "
                                                "Configuration Space I/O mode\n");
            adapter->InitFlags |= KOR_INIT_FLAG_CONFIG_ACCESS;
            _KorSelkInstallInterface(adapter, KOR_INIT_FLAG_CONFIG_ACCESS);
            useWindow = true;
        }
    }
    if (useWindow && !KorIsPciCsrAccessSupported(adapter)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "PCI CSR access not supported\n");
        if (!KorIsDriverlessMode()) {
            return KOR_ADAPTER_INITIALIZATION_FAILED;
        }
    }
    return KOR_SUCCESS;
}

// The shared code's record as bring-up fills it.
void _KorSelkFillHardwareRecord(KorAdapter* adapter, KOR_SELK_ADAPTER_INTERFACE* context,
                                KOR_DEVICE_LOCATION location) {
    selk_hw* hw = &context->Hw;
    const KOR_VENDOR_INFORMATION& ids = adapter->VendorInformation;
    hw->reg_base = reinterpret_cast<uint8_t*>(adapter->RegisterBase);
    hw->adapter = adapter;
    hw->adapter_stopped = true;
    hw->device_id = ids.DeviceId;
    hw->vendor_id = ids.VendorId;
    hw->subsystem_device_id = ids.SubsystemId;
    hw->subsystem_vendor_id = ids.SubsystemVendorId;
    hw->revision_id = ids.Revision;
    hw->bus_device = (uint8_t)KorLocationDevice(location);
    hw->bus_function = (uint8_t)KorLocationFunction(location);
    hw->hw_present = 1;
    hw->aq.num_arq_entries = KOR_SELK_AQ_ENTRIES;
    hw->aq.num_asq_entries = KOR_SELK_AQ_ENTRIES;
    hw->aq.arq_buf_size = KOR_SELK_AQ_BUFFER_SIZE;
    hw->aq.asq_buf_size = KOR_SELK_AQ_BUFFER_SIZE;
    hw->aq_initialized = false;
    hw->aq_initialized_by_init = false;
    hw->nvm.semaphore_expiry = 0xFFFFFFFF;
    hw->debug_mask = 0xFFFFFFFF;
    hw->osdep.send_aq_cmd = _KorSelkOsdepSendAqCmd;
    const uint32_t flags = adapter->InitFlags;
    if ((flags & (KOR_INIT_FLAG_EEPROM | KOR_INIT_FLAG_FLASH)) != 0 &&
        (flags & KOR_INIT_FLAG_NVM_ON_ADMIN_QUEUE) == 0) {
        KorDebugPrint(KOR_SELK_TRACE_ENTRY, "Switch to Tools AQ for EEPROM/NVM access\n");
        hw->use_tools_queue = true;
    }
}

KOR_STATUS _KorSelkInitializeBaseDriverMode(KorAdapter* adapter, KOR_SELK_ADAPTER_INTERFACE* context) {
    selk_hw* hw = &context->Hw;
    if (selk_aq_get_firmware_version(hw, &hw->aq.fw_major, &hw->aq.fw_minor, &hw->aq.fw_build, &hw->aq.api_major,
                                     &hw->aq.api_minor, nullptr) != SELK_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Failed to fetch firmware version in base driver mode\n");
        return KOR_ADAPTER_INITIALIZATION_FAILED;
    }
    selk_set_hw_flags(hw);
    if (adapter->MemoryBarExclusive != 0 || (adapter->InitFlags & KOR_INIT_FLAG_FORCE_BASE_DRIVER) != 0) {
        uint64_t value = 0;
        if (selk_aq_debug_read_register(hw, SELK_REG_FLASH_CTL, &value, nullptr) != SELK_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Failed to read flash satus in base driver mode with secure boot\n");
            return KOR_ADAPTER_INITIALIZATION_FAILED;
        }
        hw->nvm.blank_nvm_mode = (value & SELK_FLASH_NORMAL_MODE) == 0;
        if (selk_aq_debug_read_register(hw, SELK_REG_NVM_SIZE, &value, nullptr) != SELK_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR,
                          "Failed to read shadow RAM size in base driver mode with secure boot\n");
            return KOR_ADAPTER_INITIALIZATION_FAILED;
        }
        hw->nvm.timeout = kFixedNvmTimeout;
        context->FlashAccessMode = 0;
        hw->nvm.sr_size = (uint16_t)(512u << ((value >> 5) & 0x7));
        hw->pf_id = hw->bus_function & 0xF;
        if (selk_aq_debug_read_register(hw, SELK_REG_PORT_NUMBER + 4u * hw->pf_id, &value, nullptr) != SELK_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Failed to read port number in base driver mode with secure boot\n");
            return KOR_ADAPTER_INITIALIZATION_FAILED;
        }
        hw->port = (uint8_t)(value & 0x3);
    }
    if (_KorSelkDiscoverCapabilities(adapter, true) != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Device Capability discovery in base driver mode failed\n");
        return KOR_ADAPTER_INITIALIZATION_FAILED;
    }
    if (_KorSelkDiscoverCapabilities(adapter, false) != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "PF Capability discovery in base driver mode failed\n");
        return KOR_ADAPTER_INITIALIZATION_FAILED;
    }
    return KOR_SUCCESS;
}

bool _KorSelkAltRamStillOpen(const selk_hw* hw) {
    return (hw->device_id == kAltRamDeviceA || hw->device_id == kAltRamDeviceB) && hw->dev_caps.vantz_status == 1 &&
           (hw->dev_caps.vantz_mode & 1) != 0;
}

KOR_STATUS _KorSelkInitializeAdminQAndCapabilities(KorAdapter* adapter, KOR_SELK_ADAPTER_INTERFACE* context) {
    selk_hw* hw = &context->Hw;
    if ((adapter->InitFlags & kInitFlagSkipApiCheck) != 0) {
        hw->skip_api_check = true;
    }
    const KOR_STATUS queue = KorInitializeAdminQ(adapter, hw->aq.num_arq_entries);
    const KOR_STATUS api = KorCheckFwApiSupport(adapter, 0);
    if (api != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ENTRY, "CheckFwApiSupport: 0x%X\n", api);
    }
    if (queue != KOR_SUCCESS) {
        const uint32_t flags = adapter->InitFlags;
        const bool tolerated = queue == KOR_TOOLS_AQ_INIT_FAILED ||
                               _KorSelkGetFlashAccessMode(adapter) == KOR_SELK_FLASH_MODE_BLANK ||
                               (queue == KOR_AQ_API_NOT_SUPPORTED && flags == kFlagsApiTolerated) ||
                               (flags == kFlagsNvmOnly && context->FlashAccessMode != 0);
        return tolerated ? KOR_SUCCESS : queue;
    }
    if (_KorSelkDiscoverCapabilities(adapter, true) != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Device Capability discovery failed\n");
        return KOR_ADAPTER_INITIALIZATION_FAILED;
    }
    if (_KorSelkDiscoverCapabilities(adapter, false) != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "PF Capability discovery failed\n");
        return KOR_ADAPTER_INITIALIZATION_FAILED;
    }
    if (!hw->aq_initialized || hw->use_tools_queue || _KorSelkIsFirmwareInRecoveryMode(adapter)) {
        return KOR_SUCCESS;
    }
    if (_KorSelkAltRamStillOpen(hw)) {
        const KOR_STATUS closed = _KorSelkCloseAltRamConfiguration(adapter);
        if (closed != KOR_SUCCESS) {
            return closed;
        }
        if (_KorSelkDiscoverCapabilities(adapter, true) != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Device Capability discovery failed after closing Alt RAM config\n");
            return KOR_ADAPTER_INITIALIZATION_FAILED;
        }
        if (_KorSelkAltRamStillOpen(hw)) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Closing AltRAM configuration failed.\n");
            return KOR_ADAPTER_INITIALIZATION_FAILED;
        }
    }
    KOR_STATUS sw = _KorSelkGetSwitchConfiguration(adapter);
    if (sw != KOR_SUCCESS && (hw->device_id == kAltRamDeviceA || hw->device_id == kAltRamDeviceB)) {
        _KorSelkCloseAltRamConfiguration(adapter);
        sw = _KorSelkGetSwitchConfiguration(adapter);
    }
    if (sw != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Switch configuration discovery failed\n");
        return KOR_ADAPTER_INITIALIZATION_FAILED;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkInitializeTxRxStructures(KorAdapter* adapter, KOR_SELK_ADAPTER_INTERFACE* context) {
    uint32_t frame = 0;
    _KorSelkGetMaxFrameSize(adapter, &frame);
    const uint32_t qalloc = _KorSelkReadOr(adapter, SELK_PFLAN_QALLOC, 0);
    if ((adapter->InitFlags & KOR_INIT_FLAG_TX_RX) == 0) {
        return KOR_SUCCESS;
    }
    if ((qalloc & 0x80000000) == 0) {
        adapter->InitFlags &= ~KOR_INIT_FLAG_TX_RX;
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Queues were not allocated for this PF, disable Tx/Rx init\n");
        return KOR_SUCCESS;
    }
    KorDebugPrint(KOR_SELK_TRACE_ENTRY, "Read SELK_PFLAN_QALLOC 0x%x\n", qalloc);
    const uint32_t first = qalloc & 0x7FF;
    const uint32_t last = (qalloc >> 16) & 0x7FF;
    context->FirstQueue = first;
    if (context->Hw.func_caps.tx_queue_pairs != 0) {
        context->TxQueueCount = context->Hw.func_caps.tx_queue_pairs;
        context->RxQueueCount = context->Hw.func_caps.rx_queue_pairs;
    } else {
        const uint32_t count = last >= first ? last - first + 1 : 0;
        context->TxQueueCount = count;
        context->RxQueueCount = count;
    }
    KorDebugPrint(KOR_SELK_TRACE_ENTRY, "Queue Counts: Tx = %d, Rx = %d\n", context->TxQueueCount,
                  context->RxQueueCount);
    context->TxControl = static_cast<KOR_SELK_QUEUE_CONTROL*>(
        KOR_ALLOCATE(sizeof(KOR_SELK_QUEUE_CONTROL) * (context->TxQueueCount ? context->TxQueueCount : 1)));
    context->RxControl = static_cast<KOR_SELK_QUEUE_CONTROL*>(
        KOR_ALLOCATE(sizeof(KOR_SELK_QUEUE_CONTROL) * (context->RxQueueCount ? context->RxQueueCount : 1)));
    if (context->TxControl == nullptr || context->RxControl == nullptr) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: allocating memory for Tx/Rx control structures\n");
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    memset(&context->FilterControl, 0, sizeof(context->FilterControl));
    context->FilterControl.hash_table_size = 0;
    context->FilterControl.enable_first = true;
    context->FilterControl.enable_second = true;
    if (selk_set_filter_control(&context->Hw, &context->FilterControl) != SELK_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: setting up filter control\n");
    }
    // The offload capabilities, which the offload mode and the transmit descriptors are held to.
    _KorSelkInitOffloadCapabilities(adapter);
    // The link-settings defaults and the interrupt links belong to the data path;
    // what bring-up needs of them is the first vector of this function.
    uint32_t control = 0;
    if (_KorSelkRead(adapter, KOR_SELK_REG_INT_CONTROL, &control) == KOR_SUCCESS) {
        _KorSelkWrite(adapter, KOR_SELK_REG_INT_CONTROL, control & ~(1u << 13));
    }
    const uint32_t vectors = _KorSelkReadOr(adapter, SELK_REG_VECTOR_ALLOC, 0);
    context->FirstVector = ((vectors >> 2) & 0x7FF) - context->Hw.port;
    if (adapter->MacType == KOR_MAC_TYPE_SELK_SQD && (adapter->InitFlags & kInitFlagTestSetup) != 0) {
        if (selk_aq_stop_lldp(&context->Hw, true, false, nullptr) != SELK_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: disable LLDP agent failed\n");
        }
    }
    return KOR_SUCCESS;
}

// Step 12 after the flash: recovery refusal, the firmware channel, the MAC type 0x50003 flash
// size probe and the transmit/receive bookkeeping.
KOR_STATUS _KorSelkBringUpChannel(KorAdapter* adapter, KOR_SELK_ADAPTER_INTERFACE* context) {
    if ((adapter->InitFlags & KOR_INIT_FLAG_TX_RX) != 0 && _KorSelkIsFirmwareInRecoveryMode(adapter)) {
        return KOR_ADAPTER_IN_RECOVERY;
    }
    if (KorIsDriverlessMode()) {
        return _KorSelkInitializeBaseDriverMode(adapter, context);
    }
    if ((adapter->InitFlags & KOR_INIT_FLAG_OPERATION_GROUPS) != 0) {
        const KOR_STATUS queue = _KorSelkInitializeAdminQAndCapabilities(adapter, context);
        if (queue != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Failed to initialized AQ or get capabilities.\n");
            return queue;
        }
        if ((adapter->InitFlags & KOR_INIT_FLAG_FLASH) != 0 && adapter->MacType == KOR_MAC_TYPE_SELK_SQD &&
            _KorSelkGetFlashAccessMode(adapter) != KOR_SELK_FLASH_MODE_BLANK) {
            uint32_t size = 0;
            if (_KorSelkAqDiscoverFlashSize(adapter, &size) == KOR_SUCCESS && size != 0) {
                KorDebugPrint(KOR_SELK_TRACE_ENTRY, "Flash size updated to: 0x%X.\n", size);
                if (adapter->FlashInfo.MappedAddress != nullptr) {
                    KorUnmapAddress(adapter->FlashInfo.MappedAddress, context->FlashPhysical, context->FlashMappedSize);
                    adapter->FlashInfo.MappedAddress = nullptr;
                    void* mapped = nullptr;
                    uint32_t length = size;
                    if (KorMmapAddress(&mapped, context->FlashPhysical, &length) == KOR_SUCCESS) {
                        adapter->FlashInfo.MappedAddress = static_cast<uint8_t*>(mapped);
                        adapter->FlashInfo.WindowSize = length;  // the window reads stay inside it
                        context->FlashMappedSize = length;
                        KorDebugPrint(KOR_SELK_TRACE_ENTRY, "%s: Flash was re-mapped.\n", __func__);
                    }
                }
                context->FlashMappedSize = size;
                context->FlashSize = size;
            }
        }
    }
    if (!KorIsDriverlessMode()) {
        const KOR_STATUS txrx = _KorSelkInitializeTxRxStructures(adapter, context);
        if (txrx != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Failed to initialized Tx/Rx structures.\n");
            return txrx;
        }
    }
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _KorSelkInitializeAdapter(KOR_DEVICE_LOCATION location, KOR_DEVICE* device, KOR_ADAPTER_HANDLE* handle,
                                     uint32_t flags) {
    KorDebugPrint(KOR_SELK_TRACE_ENTRY, "Entering %s: PF%d\n", __func__, (int)KorLocationFunction(location));
    if (handle == nullptr || !KorIsAdapterHandleValid(*handle)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Invalid adapter handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(*handle);
    if (adapter->VendorInformation.DeviceId == kIdentityOnlyDevice) {
        flags &= 0xFF;
    }
    if ((flags & kInitFlagRefuse) != 0) {
        return KOR_INVALID_PARAMETER;
    }
    adapter->InitFlags = flags;

    KOR_STATUS status = _KorSelkAllocateContext(adapter);
    if (status != KOR_SUCCESS) {
        return _KorSelkFailBringUp(adapter, status);
    }
    KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    if ((flags & KOR_INIT_FLAG_ENABLE_PCI) != 0) {
        KorEnablePciDevice(&adapter->Location, true);
    }
    if ((flags & (KOR_INIT_FLAG_EEPROM | KOR_INIT_FLAG_FLASH)) != 0) {
        adapter->InitFlags |= KOR_INIT_FLAG_EEPROM | KOR_INIT_FLAG_FLASH;
    }
    if (!_KorSelkSetAdapterMacType(adapter)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Mac not supported\n");
        return _KorSelkFailBringUp(adapter, KOR_ADAPTER_INITIALIZATION_FAILED);
    }
    if (adapter->MacType == KOR_MAC_TYPE_SELK_SQD) {
        adapter->ExtendedFlag = 1;
    }
    if (_KorSelkIsVirtualFunctionMac(adapter->MacType)) {
        // A VF function is driven through its PF (selk_i_sriov.cpp).
        status = _KorSelkInitializeVfAdapter(adapter);
        return status == KOR_SUCCESS ? KOR_SUCCESS : _KorSelkFailBringUp(adapter, status);
    }

    status = _KorSelkChooseRegisterPath(adapter, device, context);
    if (status != KOR_SUCCESS) {
        return _KorSelkFailBringUp(adapter, status);
    }
    _KorSelkFillHardwareRecord(adapter, context, location);
    if (selk_init_shared_code(&context->Hw) == SELK_ERR_DEVICE_NOT_SUPPORTED) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Device not supported by SharedCode.\n");
        return _KorSelkFailBringUp(adapter, KOR_ADAPTER_INITIALIZATION_FAILED);
    }
    context->FlashAccessMode = (uint8_t)(_KorSelkReadOr(adapter, SELK_REG_FW_DEBUG, 0) & 0x1);
    if (_KorSelkRegistersOff(adapter)) {
        context->Hw.nvm.blank_nvm_mode = false;
        context->Hw.nvm.sr_size = kFixedShadowRamWords;
        context->Hw.nvm.timeout = kFixedNvmTimeout;
        context->FlashAccessMode = 0;
        if (context->Hw.device_id == kFixedPhyIdentityDevice) {
            adapter->CachedPhyId = 0xFFFF;
            adapter->PhyFlashFound = 1;
        }
    }

    _KorSelkInstallInterface(adapter, adapter->InitFlags & KOR_INIT_FLAG_CONFIG_ACCESS);
    if ((adapter->InitFlags & KOR_INIT_FLAG_FLASH) != 0) {
        status = _KorSelkStoreFlashAddress(adapter);
        if (status == KOR_SUCCESS) {
            status = _KorSelkInitFlashRegisterInterface(adapter);
        }
        if (status == KOR_SUCCESS) {
            status = _KorSelkMapAndIdFlash(adapter);
        }
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Flash init/mapping failed.\n");
            return _KorSelkFailBringUp(adapter, status);
        }
    }
    _KorSelkInstallInterface(adapter, adapter->InitFlags & KOR_INIT_FLAG_CONFIG_ACCESS);
    status = _KorSelkBringUpChannel(adapter, context);
    if (status != KOR_SUCCESS) {
        return _KorSelkFailBringUp(adapter, status);
    }
    if (_KorSelkFillExternalPhyInfo(adapter) != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Warning: Unable to retrieve external PHY information.\n");
    }
    return KOR_SUCCESS;
}
