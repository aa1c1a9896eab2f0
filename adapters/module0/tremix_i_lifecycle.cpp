// Reset, hardware reset and initialisation, release, and the re-choice of the access method
// of a gigabit adapter.
#include <cstring>

#include "kor_ops_logic.h"
#include "kor_os_pci.h"
#include "kor_pci.h"
#include "shared/gemlo_api.h"
#include "shared/gemlo_host_interface.h"
#include "shared/gemlo_registers.h"
#include "tremix_i.h"
#include "private/tremix_i_eeprom.h"
#include "private/tremix_i_packet_buffer.h"
#include "private/tremix_txrx.h"
#include "tremix_i_internal.h"

namespace {

constexpr uint32_t kPhyDetectTries = 1000;
constexpr uint32_t kPhyDetectWaitMs = 1;
constexpr uint32_t kReloadWaitMs = 10;
constexpr uint32_t kInitWaitMs = 5;
constexpr uint32_t kReleaseStopWaitMs = 10;
constexpr uint32_t kExtendedReload = 1u << 13;
constexpr uint32_t kExtendedDpg = 1u << 3;
constexpr uint32_t kExtendedDriverLoaded = 1u << 28;
constexpr uint32_t kMancDriverLoaded = 1u << 27;
constexpr uint32_t kSwsmDriverLoaded = 1u << 3;
constexpr uint32_t kOffloadModeAfterReset = 0x50;
constexpr uint32_t kSerdesResetValue = 0x400;
constexpr uint32_t kPhyIdPowerUp = 0x1410DC0;
constexpr uint32_t kCsrMethodPortIo = 1;
constexpr uint32_t kExtendedBit23 = 1u << 23;
constexpr uint32_t kRegister4208 = 0x4208;
constexpr uint32_t kRegisterE028 = 0xE028;
constexpr uint32_t kRegisterC028 = 0xC028;

bool _KorTremixPhyUnknown(const KOR_TREMIX_ADAPTER_INTERFACE* context) {
    return context->Hw.phy.type == GEMLO_PHY_UNKNOWN;
}

}  // namespace

// A 256-byte command to the manageability firmware: the command in byte 0, byte 3 balancing
// the first four bytes.
KOR_STATUS _KorTremixHostInterfaceCommand(KorAdapter* adapter, uint8_t command) {
    KOR_TREMIX_ADAPTER_INTERFACE* context =
        adapter != nullptr ? static_cast<KOR_TREMIX_ADAPTER_INTERFACE*>(adapter->ModuleContext) : nullptr;
    if (context == nullptr || !context->Hw.mac.mng_subsystem_present) {
        return KOR_TREMIX_HOST_INTERFACE_FAILED;
    }
    constexpr uint32_t kBytes = 256;
    uint32_t buffer[kBytes / 4] = {};
    uint8_t head[4] = {command, 0, 0, 0};
    head[3] = gemlo_calculate_checksum(head, 4);
    memcpy(buffer, head, sizeof(head));
    return gemlo_host_interface_command(&context->Hw, buffer, kBytes) == GEMLO_STATUS_SUCCESS
               ? KOR_SUCCESS
               : KOR_TREMIX_HOST_INTERFACE_FAILED;
}

int32_t _KorTremixInitPhyParams(KorAdapter* adapter) {
    KOR_TREMIX_ADAPTER_INTERFACE* context = static_cast<KOR_TREMIX_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    if (context == nullptr) {
        return GEMLO_STATUS_CONFIG_ERROR;
    }
    return gemlo_init_phy_params(&context->Hw);
}

void _KorTremixSetDriverLoaded(KorAdapter* adapter, bool on) {
    const KOR_MAC_TYPE mac = adapter->MacType;
    uint32_t reg = GEMLO_CTRL_EXT;
    uint32_t bit = kExtendedDriverLoaded;
    if (mac == 1 || mac == 3 || mac == 6 || mac == 7 || mac == 8) {
        return;
    }
    if (mac == 11 || mac == 13) {
        reg = KOR_TREMIX_REG_MANC;
        bit = kMancDriverLoaded;
    } else if (mac == 30 || mac == 31) {
        reg = KOR_TREMIX_REG_SWSM;
        bit = kSwsmDriverLoaded;
    }
    uint32_t value = 0;
    if (_KorTremixRead(adapter, reg, &value) == KOR_SUCCESS) {
        _KorTremixWrite(adapter, reg, on ? (value | bit) : (value & ~bit));
    }
}

void _KorTremixSetBusInfo(KorAdapter* adapter) {
    KOR_TREMIX_ADAPTER_INTERFACE* context = static_cast<KOR_TREMIX_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    if (context == nullptr) {
        return;
    }
    (void)gemlo_get_bus_info(&context->Hw);
    if (adapter->MacType <= 62) {
        context->Hw.bus.func = (uint16_t)KorLocationFunction(adapter->Location);
    }
}

KOR_STATUS _KorTremixPerformHardwareReset(KorAdapter* adapter, bool force) {
    KorDebugPrint(KOR_TREMIX_TRACE_ENTRY, "Entering _KorTremixPerformHardwareReset\n");
    KOR_TREMIX_ADAPTER_INTERFACE* context = static_cast<KOR_TREMIX_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    const KOR_MAC_TYPE mac = adapter->MacType;
    if (mac == KOR_MAC_TYPE_GEMLO_GQU && _KorTremixPhyUnknown(context)) {
        KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Entering gqeo-ruvel PHY detection.\n");
        _KorTremixQuietly([&] { (void)_KorTremixInitPhyParams(adapter); });
        KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Ending gqeo-ruvel PHY detection, phy type = %d.\n",
                      (int)context->Hw.phy.type);
    }
    if (_KorTremixIsIn(mac, 53, 55) || _KorTremixIsIn(mac, 57, 62)) {
        for (uint32_t attempt = 1; attempt <= kPhyDetectTries && _KorTremixPhyUnknown(context); attempt++) {
            KorDebugPrint(KOR_TREMIX_TRACE_INIT, "GQHB Phy not detected, detect try #%d\n", (int)attempt);
            (void)_KorTremixInitPhyParams(adapter);
            KorDelayMilliseconds(kPhyDetectWaitMs);
        }
    }
    _KorTremixQuietly([&] {
        (void)gemlo_reset_hw(&context->Hw);
        (void)_KorTremixSetPacketBufferAllocation(adapter, KOR_TREMIX_PBA_DEFAULT);
        if ((adapter->InitFlags & KOR_INIT_FLAG_TX_RX) != 0) {
            _KorTremixSetDriverLoaded(adapter, true);
        }
    });
    if ((force || context->Initialized == 0) && mac != KOR_MAC_TYPE_GEMLO_GQM) {
        KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Performing EEPROM reload using extended ctrl register\n");
        const uint32_t extended = _KorTremixReadOr(adapter, GEMLO_CTRL_EXT, 0);
        _KorTremixWrite(adapter, GEMLO_CTRL_EXT, extended | kExtendedReload);
        KorDelayMilliseconds(kReloadWaitMs);
        if (mac == 62) {
            KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Disabling DPG after EEPROM reset for GQHB-QRU\n");
            const uint32_t after = _KorTremixReadOr(adapter, GEMLO_CTRL_EXT, 0);
            _KorTremixWrite(adapter, GEMLO_CTRL_EXT, after & ~kExtendedDpg);
        }
    }
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Updating the EECD register for EEPROM type after the reset\n");
    _KorTremixUpdateEecdForEepromType(adapter);
    return KOR_SUCCESS;
}

bool _KorTremixInitHardware(KorAdapter* adapter) {
    KorDebugPrint(KOR_TREMIX_TRACE_ENTRY, "Entering _KorTremixInitHardware\n");
    KOR_TREMIX_ADAPTER_INTERFACE* context = static_cast<KOR_TREMIX_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    if (context->Initialized != 0) {
        KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Initialization skipped because NIC is already initialized.\n");
        return true;
    }
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Reading MAC Address from shared code\n");
    uint8_t address[6] = {};
    (void)_KorTremixReadAdapterMacAddress(adapter, address);
    if ((adapter->InitFlags & KOR_INIT_FLAG_ENABLE_PCI) != 0) {
        KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Enabling PCI command register (PCI writes)\n");
        (void)KorEnablePciDevice(&adapter->Location, adapter->MacType > 5);
    }
    _KorTremixSetBusInfo(adapter);
    (void)_KorTremixPerformHardwareReset(adapter, false);
    KorDelayMilliseconds(kInitWaitMs);
    _KorTremixQuietly([&] {
        (void)gemlo_init_hw(&context->Hw);
        if (context->Hw.phy.id == kPhyIdPowerUp) {
            (void)gemlo_power_up_phy(&context->Hw);
        }
        (void)KorSetReceiveUnit(adapter, 0);
        if (context->Hw.phy.media_type == GEMLO_MEDIA_COPPER && adapter->MacType > 7) {
            (void)_KorTremixInitPhyParams(adapter);
        }
    });
    context->Initialized = 1;
    return true;
}

KOR_STATUS _KorTremixResetAdapter(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    (void)_KorTremixStopAdapter(handle);
    const KOR_MAC_TYPE mac = adapter->MacType;
    if (context->Hw.phy.id != 0) {
        KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Calling into shared code to reset the PHY\n");
        _KorTremixQuietly([&] { (void)gemlo_phy_hw_reset(&context->Hw); });
    } else if (mac == KOR_MAC_TYPE_GEMLO_GQI && context->Hw.phy.media_type != GEMLO_MEDIA_COPPER) {
        _KorTremixWrite(adapter, KOR_TREMIX_REG_SERDES_CONTROL, kSerdesResetValue);
    }
    adapter->OffloadMode = kOffloadModeAfterReset;
    _KorTremixResetLinkSettings(adapter);
    context->Hw.mac.get_link_status = 0;
    context->Initialized = 0;
    context->LoopbackKind = 0;
    _KorTremixResetTransmitBookkeeping(adapter);
    const KOR_STATUS result = KorStartAdapter(handle);
    if (mac == KOR_MAC_TYPE_GEMLO_GQU) {
        KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Zeroing GQE-O FIFO by writing zeroes through all of it\n");
        for (uint32_t reg = KOR_TREMIX_REG_FIFO_FIRST; reg <= KOR_TREMIX_REG_FIFO_LAST; reg += 4) {
            _KorTremixWrite(adapter, reg, 0);
        }
    }
    if (mac == KOR_MAC_TYPE_GEMLO_GQS && (_KorTremixReadOr(adapter, GEMLO_CTRL_EXT, 0) & kExtendedBit23) != 0) {
        const uint32_t value = _KorTremixReadOr(adapter, kRegister4208, 0);
        _KorTremixWrite(adapter, kRegister4208, (value & ~(1u << 18)) | (1u << 16));
    }
    if ((mac == KOR_MAC_TYPE_GEMLO_GQAB || mac == KOR_MAC_TYPE_GEMLO_GQAC) &&
        adapter->VendorInformation.Revision == 0) {
        _KorTremixWrite(adapter, KOR_TREMIX_REG_GPIE, _KorTremixReadOr(adapter, KOR_TREMIX_REG_GPIE, 0) | (1u << 4));
        const struct {
            uint32_t reg;
            const char* text;
        } vectors[] = {{0x1700, "[QRF WO]  IVAR0 not set to 0\n"},
                       {0x1704, "[QRF WO]  IVAR1 not set to 0\n"},
                       {0x1740, "[QRF WO]  MISC IVAR_MISC not set to 0\n"}};
        for (const auto& v : vectors) {
            if (_KorTremixReadOr(adapter, v.reg, 0) != 0) {
                KorDebugPrint(KOR_TREMIX_TRACE_INIT, "%s", v.text);
            }
        }
        for (uint32_t reg : {kRegisterE028, kRegisterC028}) {
            const uint32_t value = _KorTremixReadOr(adapter, reg, 0);
            _KorTremixWrite(adapter, reg, (value & ~(0x1Fu << 16)) | (2u << 16));
        }
    }
    return result;
}

KOR_STATUS _KorTremixReleaseAdapter(KOR_ADAPTER_HANDLE handle) {
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "_KorTremixReleaseAdapter: Begin ");
    if (!KorIsAdapterHandleValid(handle)) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Handle is not valid.\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    KOR_TREMIX_ADAPTER_INTERFACE* context = static_cast<KOR_TREMIX_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    if (context == nullptr) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Interface is NULL.\n");
        return KOR_INVALID_PARAMETER;
    }
    if (adapter->MacType == KOR_MAC_TYPE_GEMLO_GQAG && context->RuntimeD3 != 0) {
        KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Restoring runtime D3.\n");
        if (_KorOsSpecSetRuntimeD3(adapter, true) != KOR_SUCCESS) {
            KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Could not restore runtime D3.\n");
        }
        context->RuntimeD3 = 0;
    }
    if ((adapter->InitFlags & KOR_INIT_FLAG_TX_RX) != 0) {
        KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Stopping the adapter\n");
        (void)_KorTremixStopAdapter(handle);
        KorDelayMilliseconds(kReleaseStopWaitMs);
        if (context->Hw.phy.id != 0) {
            KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Resetting the PHY\n");
            (void)gemlo_phy_hw_reset(&context->Hw);
        }
        KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Resetting the hardware\n");
        (void)_KorTremixPerformHardwareReset(adapter, true);
        context->Initialized = 0;
        _KorTremixSetDriverLoaded(adapter, false);
    }
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Freeing tx/rx resources\n");
    (void)KorFreeTransmitResources(adapter);
    (void)KorFreeReceiveResources(adapter);
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Unmapping registerset and flash\n");
    _KorTremixFreeContext(adapter);
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixSetCsrAccessMethod(KOR_ADAPTER_HANDLE handle, uint32_t method) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    // The slots again from the method alone: the I/O-port window, or the mapped register set.
    _KorTremixSetupAdapterOperations(_KorGetAdapterFromHandle(handle),
                                     method == kCsrMethodPortIo ? KOR_TREMIX_CSR_PORT_IO : KOR_TREMIX_CSR_MMIO);
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixForceAccessToFlashByRegisters(KOR_ADAPTER_HANDLE handle, bool /*flags*/) {
    KorDebugPrint(KOR_TREMIX_TRACE_ENTRY, "Entering _KortremxForceAccessToFlashByRegisters\n");
    if (!KorIsAdapterHandleValid(handle)) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Returning early, parameter invalid\n");
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    KOR_DEVICE device = {};
    KOR_STATUS status = KorGetDeviceInformation(adapter->Location, &device);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "KorGetDeviceInformation error %08x\n", status);
    } else {
        adapter->FlashInfo.WindowSize = 0;
        adapter->FlashInfo.PartSize = 0;
        _KorTremixSetupAdapterOperations(adapter, adapter->InitFlags & ~KOR_TREMIX_CSR_FIELD);
    }
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "_KorReInitializeAdapter returning %08x\n", status);
    return status;
}
