// The bring-up of a gigabit adapter: the module context, the classification, the power state,
// the register set and the access method, the shared code's set-up, the flash decision, the
// queue records and, for packet traffic, the driver-loaded mark and the offload defaults. A
// failure gives back everything the bring-up took (mappings and the context, once) before it
// returns; the access layer then discards the adapter record.
#include <cstring>

#include "kor_generic_services.h"
#include "kor_ops_logic.h"
#include "kor_os_pci.h"
#include "kor_pci.h"
#include "shared/gemlo_api.h"
#include "shared/gemlo_gqm.h"
#include "shared/gemlo_link.h"
#include "shared/gemlo_osdep.h"
#include "shared/gemlo_phy.h"
#include "shared/gemlo_phy_ids.h"
#include "shared/gemlo_registers.h"
#include "tremix_i.h"
#include "tremix_i_internal.h"
#include "private/tremix_i_flash.h"
#include "private/tremix_i_packet_buffer.h"
#include "private/tremix_i_security.h"

namespace {

constexpr uint16_t kTremixSharedSetupOnlyDevice = 0xF0F3;
constexpr uint32_t kPciBarMemory = 2;
constexpr uint32_t kPowerStateMask = 0x3;
constexpr uint32_t kPowerSettleMs = 1;
constexpr uint32_t kOffloadDefaultConfiguration = 0x2000;
constexpr uint32_t kOffloadIpSec = 0x8000;
constexpr uint32_t kOffloadLinkSec = 0x4000;
constexpr uint32_t kPhyIdM88WithPolarity = 0x1410CD0;
// gqaj's dual-medium PHY: the page of its mode field (GEMLO_M88_MEDIA_SELECT_MASK in register
// 16), its modes, and the fibre page's bits that tell which medium is in use.
constexpr uint32_t kMediumModePage = 2;
constexpr uint32_t kMediumModeRegister = 16;
constexpr uint16_t kMediumModeUnsupported = 1;
constexpr uint16_t kMediumModeByPartner = 2;
constexpr uint16_t kMediumModeByStatus = 3;
constexpr uint32_t kFibrePage = 1;
constexpr uint16_t kFibrePartnerBit = 1u << 15;  // in GEMLO_PHY_LP_ABILITY
constexpr uint32_t kFibreStatusRegister = 17;
constexpr uint16_t kFibreStatusBit = 1u << 10;

// Gives back what the bring-up took and answers the status.
KOR_STATUS _KorTremixFailBringUp(KorAdapter* adapter, KOR_STATUS status) {
    _KorTremixFreeContext(adapter);
    _KorClearAdapterOperations(adapter);
    return status;
}

// The power state must be D0 on the types that can be found elsewhere.
KOR_STATUS _KorTremixCheckPowerState(KorAdapter* adapter) {
    const KOR_MAC_TYPE mac = adapter->MacType;
    const bool settle = _KorTremixIsIn(mac, 57, 62) || mac == KOR_MAC_TYPE_GEMLO_GQAG;
    if (mac != KOR_MAC_TYPE_GEMLO_GQHL && !settle) {
        return KOR_SUCCESS;
    }
    const uint32_t dword = (mac == KOR_MAC_TYPE_GEMLO_GQAG ? KOR_TREMIX_PM_CONTROL_GQAG : KOR_TREMIX_PM_CONTROL) / 4;
    uint32_t value = 0;
    if (_KorReadPciConfigDwordChecked(adapter->Location, dword, &value) != KOR_SUCCESS) {
        return KOR_SUCCESS;
    }
    if ((value & kPowerStateMask) == 0) {
        return KOR_SUCCESS;
    }
    if (!settle) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Resources not available - D3 state\n");
        return KOR_TREMIX_DEVICE_NOT_IN_D0;
    }
    (void)_KorWritePciConfigDwordChecked(adapter->Location, dword, value & ~kPowerStateMask);
    KorDelayMilliseconds(kPowerSettleMs);
    if (_KorReadPciConfigDwordChecked(adapter->Location, dword, &value) == KOR_SUCCESS &&
        (value & kPowerStateMask) != 0) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Couldn't move the device to D0, resource is unavailable\n");
        return KOR_TREMIX_DEVICE_NOT_IN_D0;
    }
    return KOR_SUCCESS;
}

// The first memory BAR mapped as the register set; a set whose STATUS reads all ones is given
// back at once (the device is not answering through it). The answer is 0xC86A2054 then.
KOR_STATUS _KorTremixMapRegisterSet(KorAdapter* adapter, KOR_DEVICE* device, KOR_TREMIX_ADAPTER_INTERFACE* context) {
    const uint64_t physical = device != nullptr ? KorGetDeviceBarAddress(device, 0, kPciBarMemory) : 0;
    if (physical == 0) {
        return KOR_ADAPTER_INITIALIZATION_FAILED;
    }
    void* mapped = nullptr;
    uint32_t length = KOR_TREMIX_REGISTER_WINDOW_SIZE;
    if (KorMmapAddress(&mapped, physical, &length) != KOR_SUCCESS || mapped == nullptr) {
        return KOR_ADAPTER_INITIALIZATION_FAILED;
    }
    if (length < KOR_TREMIX_REGISTER_WINDOW_SIZE) {
        // Every offset below the set's size is reached through this mapping.
        KorUnmapAddress(mapped, physical, length);
        return KOR_ADAPTER_INITIALIZATION_FAILED;
    }
    adapter->RegisterBase = (uintptr_t)mapped;
    context->RegisterPhysical = physical;
    const uint32_t status = KorReadRegister32Ex(adapter, adapter->RegisterBase + GEMLO_STATUS);
    if (status == 0xFFFFFFFF) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR,
                      "_KorTremixTestRegisterAccess: Cannot access to registers - the read register value is 0x%X\n",
                      status);
        KorUnmapAddress(mapped, physical, KOR_TREMIX_REGISTER_WINDOW_SIZE);
        adapter->RegisterBase = 0;
        context->RegisterPhysical = 0;
        return KOR_REGISTER_ACCESS_FAILED;
    }
    return KOR_SUCCESS;
}

void _KorTremixMapMsixWindow(KorAdapter* adapter, KOR_DEVICE* device, KOR_TREMIX_ADAPTER_INTERFACE* context) {
    if (!_KorTremixHasMsix(adapter->MacType) || device == nullptr) {
        return;
    }
    uint64_t physical = KorGetDeviceBarAddress(device, 2, kPciBarMemory);
    if (physical == 0) {
        physical = KorGetDeviceBarAddress(device, 1, kPciBarMemory);
    }
    if (physical == 0) {
        return;
    }
    void* mapped = nullptr;
    uint32_t length = KOR_TREMIX_MSIX_WINDOW_SIZE;
    if (KorMmapAddress(&mapped, physical, &length) == KOR_SUCCESS && mapped != nullptr) {
        if (length < KOR_TREMIX_MSIX_WINDOW_SIZE) {
            KorUnmapAddress(mapped, physical, length);
            return;
        }
        context->MsixPhysical = physical;
        context->MsixVirtual = (uintptr_t)mapped;
    }
}

// The access method when the register set is missing or another method was asked for: the
// configuration-space window where the type has one and it answers, else the I/O-port window.
KOR_STATUS _KorTremixChooseFallbackAccess(KorAdapter* adapter, KOR_TREMIX_ADAPTER_INTERFACE* context, uint32_t* flags,
                                          KOR_STATUS mappingFault) {
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Device could not get mapped memory address or access CSR via PCI I/O or "
                                         "Port I/O was forced\n");
    uint32_t tried = (*flags & ~KOR_TREMIX_CSR_FIELD) | KOR_TREMIX_CSR_PCI_WINDOW;
    _KorTremixSetupAdapterOperations(adapter, tried);
    if (_KorTremixHasPciWindow(adapter->MacType) && _KorTremixIsPciCsrAccessSupported(adapter)) {
        *flags = tried;
        adapter->InitFlags = tried;
        return KOR_SUCCESS;
    }
    tried = (*flags & ~KOR_TREMIX_CSR_FIELD) | KOR_TREMIX_CSR_PORT_IO;
    _KorTremixSetupAdapterOperations(adapter, tried);
    bool usable = KorIsPortIoSupported() && context->IoPortBase != 0 && KorRequestPortIoAccess() == KOR_SUCCESS;
    if (usable) {
        uint32_t status = 0;
        usable = _KorTremixReadRegisterPortIo(adapter, GEMLO_STATUS, &status) == KOR_SUCCESS && status != 0xFFFFFFFF;
        if (!usable) {
            KorDebugPrint(KOR_TREMIX_TRACE_ERROR,
                          "%s: Cannot access to registers (Port I/O) - the read register value is 0x%X\n",
                          "_KorTremixTestRegisterPortIoAccess", status);
        }
    }
    if (!usable) {
        // A register set that answered all ones is the cause worth naming.
        return mappingFault == KOR_REGISTER_ACCESS_FAILED ? KOR_REGISTER_ACCESS_FAILED
                                                          : KOR_ADAPTER_INITIALIZATION_FAILED;
    }
    *flags = tried;
    adapter->InitFlags = tried;
    return KOR_SUCCESS;
}

void _KorTremixPhyAccessSetup(KOR_TREMIX_ADAPTER_INTERFACE* context) {
    gemlo_hw* hw = &context->Hw;
    if (hw->phy.ops.read_reg != nullptr) {
        (void)gemlo_get_phy_id(hw);
    }
}

// The shared code's set-up for the flags.
void _KorTremixSharedCodeSetup(KorAdapter* adapter, KOR_TREMIX_ADAPTER_INTERFACE* context, uint32_t flags) {
    gemlo_hw* hw = &context->Hw;
    const KOR_MAC_TYPE mac = adapter->MacType;
    if (hw->device_id == kTremixSharedSetupOnlyDevice) {
        (void)gemlo_setup_init_funcs(hw, false);
        (void)gemlo_init_mac_params(hw);
        if ((flags & KOR_INIT_FLAG_EEPROM) != 0) {
            (void)gemlo_init_nvm_params(hw);
        }
        if ((flags & KOR_INIT_FLAG_TX_RX) != 0) {
            (void)gemlo_init_phy_params(hw);
            hw->phy.ops.acquire = nullptr;
            hw->phy.ops.release = nullptr;
            _KorTremixPhyAccessSetup(context);
            if (hw->phy.id == kPhyIdM88WithPolarity) {
                hw->phy.ops.check_polarity = gemlo_check_polarity;
            }
        }
        return;
    }
    if ((flags & KOR_TREMIX_FLAG_PHY_RESET_ALLOWED) == 0) {
        KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Disabling phy reset due to no unload driver init flag\n");
        hw->phy.reset_disable = 1;
    }
    if ((flags & KOR_INIT_FLAG_TX_RX) != 0) {
        (void)gemlo_setup_init_funcs(hw, true);
    } else {
        (void)gemlo_setup_init_funcs(hw, false);
        // Without its installer a generation keeps the generic operations; the answer -3 of
        // the MAC parameters has no failure path here.
        (void)gemlo_init_mac_params(hw);
        if ((flags & KOR_INIT_FLAG_EEPROM) != 0) {
            (void)gemlo_init_nvm_params(hw);
        }
        if (!_KorTremixIsHub(mac)) {
            _KorTremixPhyAccessSetup(context);
        }
    }
    if (_KorTremixIsHub(mac)) {
        hw->phy.ops.acquire = gemlo_acquire_swflag_gqy_zt;
        hw->phy.ops.release = [](gemlo_hw* record) { (void)gemlo_release_swflag_gqy_zt(record); };
    }
}

KOR_STATUS _KorTremixAllocateQueues(KorAdapter* adapter, KOR_TREMIX_ADAPTER_INTERFACE* context) {
    _KorTremixQueueCounts(adapter, &context->TxQueueCount, &context->RxQueueCount);
    context->TxQueues =
        static_cast<KOR_TREMIX_QUEUE_RECORD*>(KOR_ALLOCATE(sizeof(KOR_TREMIX_QUEUE_RECORD) * context->TxQueueCount));
    context->RxQueues =
        static_cast<KOR_TREMIX_QUEUE_RECORD*>(KOR_ALLOCATE(sizeof(KOR_TREMIX_QUEUE_RECORD) * context->RxQueueCount));
    if (context->TxQueues == nullptr || context->RxQueues == nullptr) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Failed to allocate memory for the queue records\n");
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    memset(context->TxQueues, 0, sizeof(KOR_TREMIX_QUEUE_RECORD) * context->TxQueueCount);
    memset(context->RxQueues, 0, sizeof(KOR_TREMIX_QUEUE_RECORD) * context->RxQueueCount);
    return KOR_SUCCESS;
}

// Packet traffic: the driver-loaded mark, the saved extended control of gqu and the offloads.
KOR_STATUS _KorTremixPrepareTraffic(KorAdapter* adapter, KOR_TREMIX_ADAPTER_INTERFACE* context) {
    _KorTremixSetDriverLoaded(adapter, true);
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "TXRX init flag specified. Repartitioning FIFO\n");
    _KorTremixQuietly([&] { (void)_KorTremixSetPacketBufferAllocation(adapter, KOR_TREMIX_PBA_DEFAULT); });
    if (adapter->MacType == KOR_MAC_TYPE_GEMLO_GQU) {
        KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Storing EXT Status register for Ostile loopback restoration\n");
        context->SavedExtendedControl = static_cast<uint32_t*>(KOR_ALLOCATE(2 * sizeof(uint32_t)));
        if (context->SavedExtendedControl == nullptr) {
            return KOR_RESOURCE_ALLOCATION_FAILED;
        }
        context->SavedExtendedControl[0] = _KorTremixReadOr(adapter, GEMLO_CTRL_EXT, 0);
        context->SavedExtendedControl[1] = 0;
    }
    if (_KorTremixInitOffloadCapabilities(adapter, nullptr) == KOR_SUCCESS) {
        if ((adapter->OffloadCapabilities & kOffloadDefaultConfiguration) != 0) {
            (void)KorSetDefaultOffloadConfiguration(adapter);
        }
        if ((adapter->OffloadCapabilities & kOffloadLinkSec) != 0) {
            (void)_KorTremixSetDefaultLinkSecConfiguration(adapter);
        }
        if ((adapter->OffloadCapabilities & kOffloadIpSec) != 0) {
            const KOR_STATUS table = KorAllocateIpSecSaTable(adapter);
            if (table == KOR_RESOURCE_ALLOCATION_FAILED) {
                return table;
            }
        }
    }
    if (adapter->MacType == KOR_MAC_TYPE_GEMLO_GQAJ) {
        // The chipset PHY in gigabit mode, and the PHY powered up.
        (void)KorSetMphyGbeMode(adapter, 0);
        uint16_t control = 0;
        if (KorReadPhyRegister16(adapter, GEMLO_PHY_CONTROL, &control) == KOR_SUCCESS &&
            (control & GEMLO_MII_CR_POWER_DOWN) != 0) {
            (void)KorWritePhyRegister16(adapter, GEMLO_PHY_CONTROL, (uint16_t)(control & ~GEMLO_MII_CR_POWER_DOWN));
        }
    }
    return KOR_SUCCESS;
}

// The medium gqaj's dual-medium PHY is strapped to, kept as the shared code's media type: mode 1
// is a medium the module does not drive (0xC86A100D); modes 2 and 3 name copper or fibre by a
// bit of the fibre page; other modes leave the media type as the shared code found it. A PHY
// that cannot be read leaves it too (the link code then works with what it has).
KOR_STATUS _KorTremixSetDualMediumKind(KorAdapter* adapter, KOR_TREMIX_ADAPTER_INTERFACE* context) {
    gemlo_hw* hw = &context->Hw;
    if (adapter->MacType != KOR_MAC_TYPE_GEMLO_GQAJ || hw->phy.id != GEMLO_PHY_ID_M88_C90) {
        return KOR_SUCCESS;
    }
    uint16_t value = 0;
    if (KorReadPhyRegister16Ex(adapter, kMediumModePage, kMediumModeRegister, &value) != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Could not read the PHY mode.\n");
        return KOR_SUCCESS;
    }
    const uint16_t mode = (uint16_t)((value & GEMLO_M88_MEDIA_SELECT_MASK) >> GEMLO_M88_MEDIA_SELECT_SHIFT);
    if (mode == kMediumModeUnsupported) {
        return KOR_PHY_MODE_NOT_SUPPORTED;
    }
    if (mode != kMediumModeByPartner && mode != kMediumModeByStatus) {
        return KOR_SUCCESS;
    }
    const uint32_t reg = mode == kMediumModeByPartner ? GEMLO_PHY_LP_ABILITY : kFibreStatusRegister;
    const uint16_t bit = mode == kMediumModeByPartner ? kFibrePartnerBit : kFibreStatusBit;
    if (KorReadPhyRegister16Ex(adapter, kFibrePage, reg, &value) != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Could not read the PHY medium.\n");
        return KOR_SUCCESS;
    }
    hw->phy.media_type = (value & bit) != 0 ? GEMLO_MEDIA_FIBER : GEMLO_MEDIA_COPPER;
    return KOR_SUCCESS;
}

}  // namespace

void _KorTremixQueueCounts(KorAdapter* adapter, uint32_t* tx, uint32_t* rx) {
    const KOR_MAC_TYPE mac = adapter->MacType;
    const uint16_t id = adapter->VendorInformation.DeviceId;
    const bool single = id == 0x10DF || id == 0x1525 || id == 0x10EA || id == 0x10EB;
    uint32_t t = 1;
    uint32_t r = 1;
    if (mac == 50 || mac == 51) {
        t = r = 1;
    } else if (_KorTremixIsIn(mac, 20, 62)) {
        t = single ? 1 : 2;
        r = 1;
        if ((mac == 31 || _KorTremixIsIn(mac, 52, 55) || _KorTremixIsIn(mac, 57, 62)) && !single) {
            r = 2;
        }
    } else if (mac == 63 || mac == 70 || mac == 72) {
        t = r = 4;
    } else if (mac == 64) {
        t = r = 16;
    } else if (mac == 66 || mac == 67 || mac == 69) {
        t = r = 8;
    } else if (mac == 71) {
        t = r = 2;
    }
    *tx = t;
    *rx = r;
}

KOR_STATUS _KorTremixInitializeAdapter(KOR_DEVICE_LOCATION location, KOR_DEVICE* device, KOR_ADAPTER_HANDLE* handle,
                                       uint32_t flags) {
    KorDebugPrint(KOR_TREMIX_TRACE_ENTRY, "Entering _KorTremixInitializeAdapter\n");
    KorDebugPrint(KOR_TREMIX_TRACE_ENTRY, "  DeviceInfo      = 0x%p\n", (void*)device);
    KorDebugPrint(KOR_TREMIX_TRACE_ENTRY, "  Handle          = 0x%p\n", (void*)handle);
    KorDebugPrint(KOR_TREMIX_TRACE_ENTRY, "  InitFlags       = 0x%08X\n", flags);
    (void)location;
    if (handle == nullptr || device == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (!KorIsAdapterHandleValid(*handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(*handle);
    if (_KorTremixIsVirtualFunctionId(adapter->VendorInformation.DeviceId)) {
        flags &= 0xFF;
    }
    if ((flags & KOR_TREMIX_CSR_FIELD) == KOR_TREMIX_CSR_REFUSED) {
        return KOR_INVALID_PARAMETER;
    }
    adapter->InitFlags = flags;

    // 4, 5. The context and the MAC type.
    auto* context = static_cast<KOR_TREMIX_ADAPTER_INTERFACE*>(KOR_ALLOCATE(sizeof(KOR_TREMIX_ADAPTER_INTERFACE)));
    if (context == nullptr) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Failed to allocate memory for adapter interface\n");
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    memset(context, 0, sizeof(*context));
    adapter->ModuleContext = context;
    adapter->MacType = _KorTremixGetMacIdFromPci(adapter->VendorInformation, &context->Hw);
    if (adapter->MacType == 0) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Device appears to not be a supported 1gb device\n");
        return _KorTremixFailBringUp(adapter, KOR_ADAPTER_INITIALIZATION_FAILED);
    }

    // 6, 7. Power state and the PCI command register.
    KOR_STATUS status = _KorTremixCheckPowerState(adapter);
    if (status != KOR_SUCCESS) {
        return _KorTremixFailBringUp(adapter, status);
    }
    if ((flags & KOR_INIT_FLAG_ENABLE_PCI) != 0) {
        KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Setting up command register through PCI\n");
        (void)KorEnablePciDevice(&adapter->Location, KorIsPortIoSupported() && adapter->MacType > 5);
    }

    // 8. The register set, the I/O BAR and the MSI-X window.
    const KOR_STATUS mapping = _KorTremixMapRegisterSet(adapter, device, context);
    uint16_t port = 0;
    if (KorGetPortIoAddress(adapter, device, &port) == KOR_SUCCESS) {
        context->IoPortBase = port;
    }
    _KorTremixMapMsixWindow(adapter, device, context);

    // 9. The access method.
    const bool baseDriver = _KorTremixBaseDriverRegisters(adapter, flags);
    if ((adapter->RegisterBase == 0 || (flags & KOR_TREMIX_CSR_FIELD) != 0) && !baseDriver) {
        status = _KorTremixChooseFallbackAccess(adapter, context, &flags, mapping);
        if (status != KOR_SUCCESS) {
            return _KorTremixFailBringUp(adapter, status);
        }
    }

    // 10, 11. The slots and the shared code's record.
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Setting up default function mappings ...\n");
    _KorTremixSetupAdapterOperations(adapter, flags);
    (void)_KorTremixSetFlashAddress(adapter, device);
    memset(&context->Statistics, 0, sizeof(context->Statistics));
    gemlo_hw* hw = &context->Hw;
    hw->adapter = adapter;
    hw->reg_base = reinterpret_cast<uint8_t*>(adapter->RegisterBase);
    hw->mac.get_link_status = 0;

    // 12, 13. The shared code.
    context->Stopped = 1;
    if ((flags & KOR_INIT_FLAG_TX_RX) != 0) {
        flags |= KOR_INIT_FLAG_FLASH;
        adapter->InitFlags = flags;
    }
    // The chipset hubs' NVM lives in the platform's flash: its controller is mapped before the
    // shared code sizes the NVM through it.
    if (_KorTremixIsHub(adapter->MacType) && (flags & (KOR_INIT_FLAG_TX_RX | KOR_INIT_FLAG_EEPROM)) != 0) {
        status = _KorTremixMapAndIdFlash(adapter);
        if (status != KOR_SUCCESS) {
            return _KorTremixFailBringUp(adapter, status);
        }
    }
    _KorTremixSharedCodeSetup(adapter, context, flags);
    _KorTremixSetBusInfo(adapter);

    // 14. The medium of the dual-medium PHY.
    if ((flags & KOR_INIT_FLAG_TX_RX) != 0) {
        status = _KorTremixSetDualMediumKind(adapter, context);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Current PHY mode is not supported.\n");
            return _KorTremixFailBringUp(adapter, status);
        }
    }

    // 15. The link settings start from the module's defaults.
    _KorTremixResetLinkSettings(adapter);

    // 16. The flash decision; the flash register interface joins with the module's flash code.
    if ((flags & KOR_INIT_FLAG_FLASH) != 0) {
        KorDebugPrint(KOR_TREMIX_TRACE_INIT, "FLASH init specified. Detecting FLASH registers\n");
        _KorTremixSetSpiBitBangRegisters(adapter);
        _KorTremixSetFlswRegisters(adapter);
        uint32_t flashSize = 0;
        (void)_KorTremixGetFlashSize(adapter, &flashSize);
        _KorTremixSetupAdapterOperations(adapter, flags);
        // The slot filler's general choices come first; the shadow-RAM parts' flash slots by
        // access mode then take their place.
        _KorGqabInstallFlashOperations(adapter);
        _KorGqagInstallFlashOperations(adapter);
    } else {
        KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Skipping flash identification. FLASH BAR = 0x%08X'%08X.\n", 0u, 0u);
        adapter->FlashWindowSize = 0;
        adapter->FlashInfo.MappedAddress = nullptr;
        adapter->FlashInfo.WindowSize = 0;
        adapter->FlashInfo.PartSize = 0;
        adapter->FlashInfo.FlashId = 0;
    }

    // 17, 18. Queue records and the summary.
    status = _KorTremixAllocateQueues(adapter, context);
    if (status != KOR_SUCCESS) {
        return _KorTremixFailBringUp(adapter, status);
    }
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "  PCI-X mode = %s\n", context->PciX != 0 ? "TRUE" : "FALSE");
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "  Memory BAR = 0x%08X'%08X\n", (uint32_t)(context->RegisterPhysical >> 32),
                  (uint32_t)context->RegisterPhysical);
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "  IO BAR     = 0x%X\n", context->IoPortBase);

    // 20, 21. Packet traffic.
    if ((flags & KOR_INIT_FLAG_TX_RX) != 0) {
        status = _KorTremixPrepareTraffic(adapter, context);
        if (status != KOR_SUCCESS) {
            return _KorTremixFailBringUp(adapter, status);
        }
    }
    return KOR_SUCCESS;
}
