// Classification of PCI functions and the bring-up of a 100-gigabit adapter: the module
// context, register access choice, flash state, the shared code's start and recovery mode.
#include "shared/vexa_switch_info.h"
#include "vexa_i.h"

#include <cstring>

#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_os_pci.h"
#include "kor_pci.h"
#include "shared/vexa_controlq.h"
#include "shared/vexa_device.h"
#include "shared/vexa_sched.h"
#include "vexa_i_internal.h"
#include "vexa_i_phy.h"
#include "vexa_i_image_write.h"
#include "vexa_i_spi_flash.h"

namespace {

// Shared-code MAC type (1..6) to the adapter MAC type.
constexpr KOR_MAC_TYPE kVexaMacTypeTable[6] = {KOR_MAC_TYPE_VEXA, KOR_MAC_TYPE_VEXA_VQA, KOR_MAC_TYPE_VEXA_VQF,
                                               KOR_MAC_TYPE_VEXA, KOR_MAC_TYPE_VEXA,     KOR_MAC_TYPE_VEXA};

uint16_t _KorVexaHeader16(const uint8_t* header, uint32_t offset) {
    return (uint16_t)(header[offset] | (header[offset + 1] << 8));
}

bool _KorVexaInRange(uint16_t id, uint16_t first, uint16_t last) { return id >= first && id <= last; }

// The device ids whose tools queue always runs through registers, by platform.
const char* _KorVexaCsrPlatform(uint16_t id) {
    if (_KorVexaInRange(id, 0x1890, 0x1894) || _KorVexaInRange(id, 0x1897, 0x189A)) {
        return "Plaxton platform - ToolsQ in CSRs supported.\n";
    }
    if (_KorVexaInRange(id, 0x124C, 0x124F) || _KorVexaInRange(id, 0x188A, 0x188F) || id == 0x151D) {
        return "Hollin platform - ToolsQ in CSRs supported.\n";
    }
    if (_KorVexaInRange(id, 0x579C, 0x579F)) {
        return "Gellow platform - ToolsQ in CSRs supported.\n";
    }
    if (_KorVexaInRange(id, 0x1248, 0x124A) || _KorVexaInRange(id, 0x1261, 0x1263) ||
        _KorVexaInRange(id, 0x1265, 0x1267) || _KorVexaInRange(id, 0x12D1, 0x12D3) || id == 0x12D5 || id == 0x12D8 ||
        id == 0x12DA || _KorVexaInRange(id, 0x12DC, 0x12DE) || id == 0x18E4) {
        return "Jarvel adapter - ToolsQ in CSRs supported.\n";
    }
    return nullptr;
}

// Undoes a bring-up that failed after the context existed: the context and what it owns are
// freed, and no slot is left behind that would reach the freed context.
KOR_STATUS _KorVexaFailBringUp(KorAdapter* adapter, KOR_VEXA_ADAPTER_INTERFACE* context, KOR_STATUS status) {
    if (context != nullptr) {
        // The register window goes as in the release: in tool-driver mode it is a mapping of
        // the driver's that nothing else would give back.
        _KorVexaUnmapRegisterWindow(adapter, context);
        _KorVexaUnmapFlashWindow(adapter, context);
        _KorVexaFreeContextBuffers(context);
        vexa_free_switch_info(&context->Hw);
        vexa_sched_cleanup_all(&context->Hw);
        if (context->Hw.port_info != nullptr) {
            KOR_FREE(context->Hw.port_info);
            context->Hw.port_info = nullptr;
        }
        KOR_FREE(context);
    }
    adapter->ModuleContext = nullptr;
    _KorClearAdapterOperations(adapter);
    return status;
}

}  // namespace

// ---- Helpers shared by the module's files ------------------------------------------------------

KOR_STATUS _KorVexaRead(KorAdapter* adapter, uint32_t offset, uint32_t* value) {
    return KorReadMacRegister32(adapter, offset, value);
}

uint32_t _KorVexaReadOr(KorAdapter* adapter, uint32_t offset, uint32_t fallback) {
    uint32_t value = fallback;
    if (_KorVexaRead(adapter, offset, &value) != KOR_SUCCESS) {
        return fallback;
    }
    return value;
}

KOR_STATUS _KorVexaWrite(KorAdapter* adapter, uint32_t offset, uint32_t value) {
    return KorWriteMacRegister32(adapter, offset, value);
}

KOR_VEXA_ADAPTER_INTERFACE* _KorVexaGetContext(KOR_ADAPTER_HANDLE handle) {
    if (!KorIsAdapterHandleValid(handle)) {
        return nullptr;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    if (KorMacTypeModule(adapter->MacType) != KOR_VEXA_MODULE_ID) {
        return nullptr;
    }
    return static_cast<KOR_VEXA_ADAPTER_INTERFACE*>(adapter->ModuleContext);
}

bool _KorVexaResolve(KOR_ADAPTER_HANDLE handle, KorAdapter** adapter, KOR_VEXA_ADAPTER_INTERFACE** context) {
    *adapter = nullptr;
    *context = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* found = _KorVexaGetContext(handle);
    if (found == nullptr) {
        return false;
    }
    *adapter = _KorGetAdapterFromHandle(handle);
    *context = found;
    return true;
}

void _KorVexaFreeContextBuffers(KOR_VEXA_ADAPTER_INTERFACE* context) {
    for (void*& buffer : context->TxRxBuffer) {
        if (buffer != nullptr) {
            KOR_FREE(buffer);
            buffer = nullptr;
        }
    }
    if (context->TxControl != nullptr) {
        KOR_FREE(context->TxControl);
        context->TxControl = nullptr;
    }
    if (context->RxControl != nullptr) {
        KOR_FREE(context->RxControl);
        context->RxControl = nullptr;
    }
}

void _KorVexaUnmapRegisterWindow(KorAdapter* adapter, KOR_VEXA_ADAPTER_INTERFACE* context) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Unmapping register set\n");
    if (context->DirectBarAccess != 0 && adapter->RegisterBase != 0) {
        KorUnmapAddress((void*)adapter->RegisterBase, context->MemoryBarPhysical, KOR_VEXA_REGISTER_WINDOW_SIZE);
        adapter->RegisterBase = 0;
    }
}

// The identification EEPROM and the external PHY behind the adapter, then the slot table that
// follows the PHY found.
static void _KorVexaDiscoverPhyParts(KorAdapter* adapter, KOR_VEXA_ADAPTER_INTERFACE* context, uint32_t working) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY,
                  _KorVexaIsPhyIdNvmSupported(adapter) ? "Id Eeprom supported!\n" : "Id Eeprom not supported!\n");
    const bool full = context->Hw.reduced_init == 0;
    const KOR_STATUS discovery = full ? _KorVexaDiscoverExternalPhy(adapter) : KOR_SUCCESS;
    _KorVexaInstallInterface(adapter, working);
    if (!full) {
        return;
    }
    const unsigned partNumber = adapter->ExternalPhyNodePartNumber;
    switch (partNumber) {
    case 0x32: KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Node Part Number %x - Tarrowind detected", partNumber); break;
    case 0x3B: KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Node Part Number %x - Tarrowind AT2 detected", partNumber); break;
    case 0x31: KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Node Part Number %x - Wendrake detected", partNumber); break;
    default: break;
    }
    if (discovery != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Error during discovering PHY NVM handle \n");
    }
}

// ---- Classification -------------------------------------------------------------------------

KOR_MAC_TYPE _KorVexaGetMacTypeFromPci(const uint8_t* header) {
    if (header == nullptr) {
        return 0;
    }
    vexa_hw* hw = static_cast<vexa_hw*>(KOR_ALLOCATE(sizeof(vexa_hw)));
    if (hw == nullptr) {
        return 0;
    }
    hw->vendor_id = _KorVexaHeader16(header, 0);
    hw->device_id = _KorVexaHeader16(header, 2);
    hw->revision_id = header[8];
    hw->subsystem_vendor_id = _KorVexaHeader16(header, 0x2C);
    hw->subsystem_device_id = _KorVexaHeader16(header, 0x2E);
    hw->driverless = KorIsDriverlessMode() ? 1 : 0;
    KOR_MAC_TYPE result = 0;
    if (vexa_set_mac_type(hw) == VEXA_SUCCESS && hw->mac_type >= 1 && hw->mac_type <= 6) {
        result = kVexaMacTypeTable[hw->mac_type - 1];
    }
    KOR_FREE(hw);
    return result;
}

bool _KorVexaIsDeviceFromPci(const uint8_t* header) { return _KorVexaGetMacTypeFromPci(header) != 0; }

// ---- Internal flags and the tools-queue transport -------------------------------------------------

void _KorVexaSetInternalFlags(KorAdapter* adapter) {
    KOR_VEXA_ADAPTER_INTERFACE* context = static_cast<KOR_VEXA_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    if (context == nullptr) {
        return;
    }
    const uint8_t major = context->Hw.fw_version[1];
    const uint8_t minor = context->Hw.fw_version[2];
    const uint8_t patch = context->Hw.fw_version[3];
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "%s: MacType %llX FW %d.%d.%d\n", __func__,
                  (unsigned long long)adapter->MacType, major, minor, patch);
    bool legacy = false;
    if (major == 1) {
        if (adapter->MacType == KOR_MAC_TYPE_VEXA) {
            legacy = minor <= 16;
        } else if (adapter->MacType == KOR_MAC_TYPE_VEXA_VQA) {
            legacy = minor <= 14 || (minor == 15 && patch <= 1);
        }
    }
    context->LegacyFirmware = legacy ? 1 : 0;
}

bool _KorVexaIsToolsQInCsrs(KorAdapter* adapter) {
    KOR_VEXA_ADAPTER_INTERFACE* context = static_cast<KOR_VEXA_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    if (context == nullptr) {
        return false;
    }
    vexa_hw* hw = &context->Hw;
    if (adapter->OpenedDriverless != 0 && context->RegistersThroughBaseDriver != 0) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Base driver is used - ToolsQ in CSRs supported.\n");
        return true;
    }
    const char* platform = _KorVexaCsrPlatform(hw->device_id);
    if (platform != nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "%s", platform);
        return true;
    }
    uint32_t revision = adapter->VendorInformation.Revision;
    if (adapter->ExtendedFlag != 0 && hw->switch_mode != 0 && hw->qrkm_mode == 0) {
        if (_KorVexaRead(adapter, VEXA_REG_SWITCH_REVISION, &revision) != KOR_SUCCESS) {
            return false;
        }
    }
    if (revision == 0) {
        return false;
    }
    hw->revision_id = (uint8_t)revision;
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Revision ID is more or equal to 1, Tools Queue in CSR \n");
    return true;
}

void _KorVexaGetMemoryAddress(KorAdapter* adapter, KOR_DEVICE* device, uintptr_t* virtualAddress,
                              uint64_t* physicalAddress) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s.\n", __func__);
    if (adapter == nullptr || device == nullptr || virtualAddress == nullptr || physicalAddress == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "%s Error - Invalid parameter\n", __func__);
        return;
    }
    *physicalAddress = KorGetDeviceBarAddress(device, 0, 2);
    if (*physicalAddress != 0 && *virtualAddress == 0) {
        void* mapped = nullptr;
        uint32_t length = KOR_VEXA_REGISTER_WINDOW_SIZE;
        if (KorMmapAddress(&mapped, *physicalAddress, &length) == KOR_SUCCESS && mapped != nullptr) {
            if (length >= KOR_VEXA_REGISTER_WINDOW_SIZE) {
                *virtualAddress = (uintptr_t)mapped;
            } else {
                // Every register offset below the window size is reached through this
                // mapping: a shorter one would let accesses run past it, so it is not used.
                KorUnmapAddress(mapped, *physicalAddress, length);
            }
        }
    }
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "PhysicalAddress=%llx (0x%llx), VirtualAddress=0x%p\n",
                  (unsigned long long)*physicalAddress, (unsigned long long)*physicalAddress, (void*)*virtualAddress);
}

// ---- Bring-up ---------------------------------------------------------------------------------

void _KorVexaHeaderFromIds(const KOR_VENDOR_INFORMATION& ids, uint8_t* header) {
    memset(header, 0, 64);
    header[0] = (uint8_t)ids.VendorId;
    header[1] = (uint8_t)(ids.VendorId >> 8);
    header[2] = (uint8_t)ids.DeviceId;
    header[3] = (uint8_t)(ids.DeviceId >> 8);
    header[8] = ids.Revision;
    header[0x2C] = (uint8_t)ids.SubsystemVendorId;
    header[0x2D] = (uint8_t)(ids.SubsystemVendorId >> 8);
    header[0x2E] = (uint8_t)ids.SubsystemId;
    header[0x2F] = (uint8_t)(ids.SubsystemId >> 8);
}

namespace {

// The initialisation flags that ask for register access through configuration or I/O space,
// which this family does not offer.
constexpr uint32_t kUnsupportedAccessFlags = KOR_INIT_FLAG_CONFIG_ACCESS | KOR_INIT_FLAG_IO_ACCESS;

// The PF number from its register (bits 2:0).
uint8_t _KorVexaReadPfId(KorAdapter* adapter) { return (uint8_t)(_KorVexaReadOr(adapter, VEXA_REG_PF_ID, 0) & 0x7); }

// Recovery mode refuses the bring-up on any PF but 0, and also on PF 0 when transmit and
// receive are wanted (`txRxWanted`); KOR_SUCCESS when neither holds.
KOR_STATUS _KorVexaRecoveryRefusal(const vexa_hw* hw, bool txRxWanted) {
    if (hw->recovery_mode == 0) {
        return KOR_SUCCESS;
    }
    if (hw->pf_id != 0) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Device is in recovery mode and PF context is not equal to zero.\n");
        return KOR_RECOVERY_PF_NOT_ZERO;
    }
    if (txRxWanted) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Device is in recovery mode.\n");
        return KOR_ADAPTER_IN_RECOVERY;
    }
    return KOR_SUCCESS;
}

// Flags that take effect before anything is read: the PCI function is enabled, and EEPROM or
// flash operations ask for both. Gives the working copy of the flags.
uint32_t _KorVexaApplyEntryFlags(KorAdapter* adapter, uint32_t flags) {
    uint32_t working = flags;
    if ((flags & KOR_INIT_FLAG_ENABLE_PCI) != 0) {
        KorEnablePciDevice(&adapter->Location, true);
    }
    if ((flags & (KOR_INIT_FLAG_EEPROM | KOR_INIT_FLAG_FLASH)) != 0) {
        adapter->InitFlags |= KOR_INIT_FLAG_EEPROM | KOR_INIT_FLAG_FLASH;
        working |= KOR_INIT_FLAG_EEPROM | KOR_INIT_FLAG_FLASH;
    }
    return working;
}

// The register path: through the base driver when forced (it must be connected), else the
// mapped register window (BAR 0), which must exist.
KOR_STATUS _KorVexaChooseRegisterAccess(KorAdapter* adapter, KOR_VEXA_ADAPTER_INTERFACE* context, KOR_DEVICE* device,
                                        uint32_t flags) {
    context->DirectBarAccess = 0;
    if ((flags & KOR_INIT_FLAG_FORCE_BASE_DRIVER) != 0) {
        if (adapter->OpenedDriverless == 0) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Base driver mode was forced when base driver is not loaded.\n");
            return KOR_DRIVER_CONNECTION_FAILED;
        }
        return KOR_SUCCESS;
    }
    context->DirectBarAccess = 1;
    _KorVexaGetMemoryAddress(adapter, device, &adapter->RegisterBase, &context->MemoryBarPhysical);
    if (adapter->RegisterBase == 0) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: No PCIe resources assigned\n");
        return KOR_ADAPTER_INITIALIZATION_FAILED;
    }
    return KOR_SUCCESS;
}

// The shared code's record: identity, location, trace mask and the tools-queue services.
void _KorVexaFillSharedRecord(KorAdapter* adapter, vexa_hw* hw, KOR_DEVICE_LOCATION location) {
    const KOR_VENDOR_INFORMATION& ids = adapter->VendorInformation;
    hw->adapter = adapter;
    hw->vendor_id = ids.VendorId;
    hw->device_id = ids.DeviceId;
    hw->subsystem_vendor_id = ids.SubsystemVendorId;
    hw->subsystem_device_id = ids.SubsystemId;
    hw->revision_id = ids.Revision;
    hw->device_number = (uint16_t)KorLocationDevice(location);
    hw->function_number = (uint8_t)KorLocationFunction(location);
    hw->debug_mask = ~0ull;
    hw->skip_init_reset = 0;
    hw->driverless = KorIsDriverlessMode() ? 1 : 0;
    hw->services.acquire_tools_q = _KorVexaAcquireToolsAq;
    hw->services.release_tools_q = _KorVexaReleaseToolsAq;
    hw->services.check_reset_level = _KorVexaCheckResetLevel;
}

// Every control-queue record starts with 32 entries of 4096 bytes each way; no queue runs.
void _KorVexaPrepareQueueRecords(KOR_VEXA_ADAPTER_INTERFACE* context) {
    vexa_hw* hw = &context->Hw;
    context->SidebandQSupported = 0;
    context->AdminQReady = 0;
    memset(context->ControlQRunning, 0, sizeof(context->ControlQRunning));
    vexa_ctl_q_info* records[VEXA_CTL_Q_RECORD_COUNT] = {&hw->adminq,   &hw->sbq,      &hw->mailboxq,  &hw->dsc_fw_q,
                                                         &hw->hlp_fw_q, &hw->hlp_sb_q, &hw->ipsec_sb_q};
    for (vexa_ctl_q_info* record : records) {
        record->send_entry_count = 32;
        record->recv_entry_count = 32;
        record->recv_buf_size = 4096;
        record->send_buf_size = 4096;
    }
    context->CurrentTxQueue = 0;
    context->CurrentRxQueue = 0;
}

// What the adapter's flags and modes ask of the shared code's start: transmit/receive (not in
// switch or QRKM mode, not on blank flash), reduced initialisation, and the tools queue for
// EEPROM/NVM access unless the normal admin queue is kept; then the recovery mark.
void _KorVexaApplyModeFlags(KorAdapter* adapter, KOR_VEXA_ADAPTER_INTERFACE* context) {
    vexa_hw* hw = &context->Hw;
    if (hw->switch_mode != 0 || hw->qrkm_mode != 0) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Disabling Tx/Rx init flag for QRKM and switch mode\n");
        adapter->InitFlags &= ~KOR_INIT_FLAG_TX_RX;
    }
    if ((adapter->InitFlags & KOR_INIT_FLAG_REDUCED) != 0) {
        hw->reduced_init = 1;
        hw->skip_init_reset = 1;
    }
    if ((adapter->InitFlags & KOR_INIT_FLAG_TX_RX) != 0 && context->BlankFlash == 0) {
        hw->txrx_init = 1;
    } else {
        hw->txrx_init = 0;
        hw->skip_init_reset = 1;
    }
    if ((adapter->InitFlags & (KOR_INIT_FLAG_EEPROM | KOR_INIT_FLAG_FLASH)) != 0 &&
        (adapter->InitFlags & KOR_INIT_FLAG_NVM_ON_ADMIN_QUEUE) == 0) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Switch to Tools AQ for EEPROM/NVM access\n");
        hw->tools_aq_nvm = 1;
        hw->skip_init_reset = 1;
        hw->tools_q_in_csr = _KorVexaIsToolsQInCsrs(adapter) ? 1 : 0;
    }
    if (_KorVexaIsInRecoveryMode(adapter)) {
        hw->recovery_mode = 1;
    }
}

// The shared code's start (its admin and sideband queues) and the firmware API check through
// the tools queue. On failure what was built is given back and the refusal to report is
// returned; the caller frees the context.
KOR_STATUS _KorVexaStartSharedCode(KorAdapter* adapter, KOR_VEXA_ADAPTER_INTERFACE* context, uint32_t working) {
    vexa_hw* hw = &context->Hw;
    const int shared = vexa_init_hw(hw);
    if (shared != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "SharedStatus: %d\n", shared);
        // What the shared code built before it failed is given back, and a PF number it
        // had no chance to read comes from the register, so that recovery mode on any PF
        // but 0 is refused as such.
        _KorVexaReleaseBringUpQueues(adapter, context);
        if (hw->pf_id == 0) {
            hw->pf_id = _KorVexaReadPfId(adapter);
        }
        const KOR_STATUS refusal = _KorVexaRecoveryRefusal(hw, (working & KOR_INIT_FLAG_TX_RX) != 0);
        if (refusal != KOR_SUCCESS) {
            return refusal;
        }
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Device not supported by SharedCode.\n");
        return KOR_ADAPTER_INITIALIZATION_FAILED;
    }
    context->AdminQReady = 1;
    context->AdminQInitDone = 1;
    context->SidebandQSupported = vexa_is_sideband_queue_supported(hw) ? 1 : 0;
    // The shared code built the sideband queue with the admin queue: it runs from here on.
    context->ControlQRunning[4] = context->SidebandQSupported;
    const KOR_STATUS api = _KorVexaCheckFwApiSupport(adapter);
    if (api != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Cannot check FW API version: %d\n", (int)api);
        _KorVexaReleaseToolsAq(adapter);
        _KorVexaReleaseBringUpQueues(adapter, context);
        // The check goes through the tools queue, which recovery mode refuses on any PF
        // but 0: that refusal is the one to report.
        const KOR_STATUS refusal = _KorVexaRecoveryRefusal(hw, false);
        return refusal != KOR_SUCCESS ? refusal : KOR_ADAPTER_INITIALIZATION_FAILED;
    }
    _KorVexaReleaseToolsAq(adapter);
    return KOR_SUCCESS;
}

// The rest of a bring-up that passed the recovery checks: flash access mode, the PHY parts
// (with the admin queue), the firmware-dependent flags, the final slot table and the
// transmit/receive structures.
KOR_STATUS _KorVexaFinishBringUp(KorAdapter* adapter, KOR_VEXA_ADAPTER_INTERFACE* context, uint32_t working) {
    vexa_hw* hw = &context->Hw;
    context->FlashAccessMode = (uint8_t)(_KorVexaReadOr(adapter, VEXA_REG_FLASH_ACCESS, 0) & 0x1);

    // Flash operations: the flash's physical address, its size and the mapping of its window.
    // Neither result stops the bring-up; an unmapped flash is read through the slots.
    if ((working & KOR_INIT_FLAG_FLASH) != 0) {
        _KorVexaStoreFlashAddress(adapter);
        _KorVexaMapAndIdFlash(adapter);
    }

    if (context->AdminQReady != 0) {
        _KorVexaDiscoverPhyParts(adapter, context, working);
    }
    _KorVexaSetInternalFlags(adapter);
    _KorVexaInstallInterface(adapter, working);

    if (hw->reduced_init == 0 && hw->txrx_init != 0) {
        const KOR_STATUS txrx = _KorVexaInitializeAdapterTxRx(adapter);
        if (txrx != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to initialized Tx/Rx structures.\n");
            _KorVexaReleaseBringUpQueues(adapter, context);
            return txrx;
        }
    }
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _KorVexaInitializeAdapter(KOR_DEVICE_LOCATION location, KOR_DEVICE* device, KOR_ADAPTER_HANDLE* handle,
                                     uint32_t flags) {
    if (device == nullptr || handle == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "%s Error: Invalid parameters.\n", __func__);
        return KOR_INVALID_PARAMETER;
    }
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s: PF%d\n", __func__, (int)KorLocationFunction(location));
    if ((flags & kUnsupportedAccessFlags) != 0) {
        return KOR_INVALID_PARAMETER;
    }
    if (!KorIsAdapterHandleValid(*handle)) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Invalid adapter handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(*handle);
    KOR_VEXA_ADAPTER_INTERFACE* context =
        static_cast<KOR_VEXA_ADAPTER_INTERFACE*>(KOR_ALLOCATE(sizeof(KOR_VEXA_ADAPTER_INTERFACE)));
    if (context == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Failed to allocate adapter interface\n");
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    memset(context, 0, sizeof(*context));
    adapter->ModuleContext = context;
    vexa_hw* hw = &context->Hw;
    const uint32_t working = _KorVexaApplyEntryFlags(adapter, flags);

    // Identification.
    uint8_t header[64];
    _KorVexaHeaderFromIds(adapter->VendorInformation, header);
    adapter->MacType = _KorVexaGetMacTypeFromPci(header);
    if (adapter->MacType == 0) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Mac not supported\n");
        return _KorVexaFailBringUp(adapter, context, KOR_ADAPTER_INITIALIZATION_FAILED);
    }
    if (adapter->MacType == KOR_MAC_TYPE_VEXA) {
        adapter->ExtendedFlag = 1;
    }

    // Register access, the first slot table and the flash state.
    const KOR_STATUS access = _KorVexaChooseRegisterAccess(adapter, context, device, flags);
    if (access != KOR_SUCCESS) {
        return _KorVexaFailBringUp(adapter, context, access);
    }
    adapter->OffloadCapabilities = KOR_VEXA_OFFLOAD_CAPABILITIES;
    _KorVexaInstallInterface(adapter, working);
    if (_KorVexaReadDebugFlashInfo(adapter) != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to read NVM information.");
        return _KorVexaFailBringUp(adapter, context, KOR_ADAPTER_INITIALIZATION_FAILED);
    }
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Hardware physical address: 0x%08x'%08x\n",
                  (uint32_t)(context->MemoryBarPhysical >> 32), (uint32_t)context->MemoryBarPhysical);

    // The shared code's record and its view of the device.
    _KorVexaFillSharedRecord(adapter, hw, location);
    if (vexa_set_mac_type(hw) != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Set MAC Type failed.\n");
        return _KorVexaFailBringUp(adapter, context, KOR_ADAPTER_INITIALIZATION_FAILED);
    }
    _KorVexaPrepareQueueRecords(context);
    _KorVexaApplyModeFlags(adapter, context);

    // The shared code's start: not for identification only and not on blank flash, where
    // only the PF number is read.
    if (adapter->InitFlags == 0 || context->BlankFlash != 0) {
        hw->pf_id = _KorVexaReadPfId(adapter);
    } else {
        const KOR_STATUS started = _KorVexaStartSharedCode(adapter, context, working);
        if (started != KOR_SUCCESS) {
            return _KorVexaFailBringUp(adapter, context, started);
        }
    }
    const KOR_STATUS refusal = _KorVexaRecoveryRefusal(hw, (working & KOR_INIT_FLAG_TX_RX) != 0);
    if (refusal != KOR_SUCCESS) {
        _KorVexaReleaseBringUpQueues(adapter, context);
        return _KorVexaFailBringUp(adapter, context, refusal);
    }

    const KOR_STATUS finished = _KorVexaFinishBringUp(adapter, context, working);
    return finished != KOR_SUCCESS ? _KorVexaFailBringUp(adapter, context, finished) : KOR_SUCCESS;
}
