// The operation-slot filler of the gigabit module. It runs several times while an adapter is
// opened and whenever the access method is chosen again, so every choice reads only the
// flags it is given and the adapter record's current state; a later rule overwrites an earlier
// one. Slots this module has no operation for keep what they had (empty from the
// adapter's creation) and answer "Not Implemented".
#include "kor_basedriver_flash.h"
#include "kor_flash_window.h"
#include "kor_generic_services.h"
#include "kor_ops_logic.h"
#include "private/tremix_i_fifo_callbacks.h"
#include "private/tremix_i_callbacks.h"
#include "private/tremix_i_eeprom.h"
#include "tremix_i.h"
#include "tremix_i_internal.h"
#include "private/tremix_i_flash.h"
#include "private/tremix_i_packet_buffer.h"
#include "private/tremix_i_packet_buffer_gqn.h"
#include "private/tremix_i_packet_buffer_direct.h"
#include "private/tremix_i_interrupts.h"
#include "private/tremix_i_statistics.h"
#include "private/tremix_i_time_sync.h"
#include "private/tremix_txrx.h"
#include "private/tremix_i_vf.h"

namespace {

KOR_STATUS _KorTremixSlotInitializeAdapter(KOR_ADAPTER_HANDLE h, KOR_DEVICE_LOCATION location, KOR_DEVICE* device,
                                           uint32_t flags) {
    KOR_ADAPTER_HANDLE local = h;
    return _KorTremixInitializeAdapter(location, device, &local, flags);
}

KOR_STATUS _KorTremixSlotSetupAdapterOperations(KOR_ADAPTER_HANDLE h) {
    if (!KorIsAdapterHandleValid(h)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(h);
    _KorTremixSetupAdapterOperations(adapter, adapter->InitFlags);
    return KOR_SUCCESS;
}

// The reset of the virtual-function ids: nothing to do.
KOR_STATUS _KorTremixResetVirtualFunction(KOR_ADAPTER_HANDLE /*h*/) { return KOR_SUCCESS; }

KOR_STATUS _KorTremixBaseDriverFlashWindowSize(KOR_ADAPTER_HANDLE /*h*/, uint32_t* size) {
    if (size == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *size = KOR_TREMIX_BASE_DRIVER_FLASH_WINDOW;
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixBaseDriverReadFlashImage(KOR_ADAPTER_HANDLE h, uint8_t* buffer, uint32_t* size) {
    return _KorBaseDriverReadFlashImage(h, buffer, size, nullptr);
}

void _KorTremixInstallBaseDriverFlash(KOR_ADAPTER_OPERATIONS& ops) {
    ops.ReadFlash8 = _KorBaseDriverReadFlash8;
    ops.ReadFlash16 = _KorBaseDriverReadFlash16;
    ops.ReadFlash32 = _KorBaseDriverReadFlash32;
    ops.WriteFlash8 = _KorBaseDriverWriteFlash8;
    ops.WriteFlash16 = _KorBaseDriverWriteFlash16;
    ops.WriteFlash32 = _KorBaseDriverWriteFlash32;
    ops.ReadFlashImage = _KorTremixBaseDriverReadFlashImage;
    ops.GetFlashWindowSize = _KorTremixBaseDriverFlashWindowSize;
}

}  // namespace

void _KorTremixSetupAdapterOperations(KorAdapter* adapter, uint32_t flags) {
    if (adapter == nullptr) {
        return;
    }
    KOR_ADAPTER_OPERATIONS& ops = adapter->Operations;
    const KOR_MAC_TYPE mac = adapter->MacType;
    const uint32_t csr = flags & KOR_TREMIX_CSR_FIELD;

    // 1. Every gigabit type.
    ops.InitializeAdapter = _KorTremixSlotInitializeAdapter;
    ops.ReleaseAdapter = _KorTremixReleaseAdapter;
    ops.ResetAdapter = _KorTremixResetAdapter;
    ops.SetCsrAccessMethod = _KorTremixSetCsrAccessMethod;
    ops.ReadMacRegister32 = _KorTremixReadMacRegister32;
    ops.WriteMacRegister32 = _KorTremixWriteMacRegister32;
    ops.ForceAccessToFlashByRegisters = _KorTremixForceAccessToFlashByRegisters;
    ops.SetupAdapterOperations = _KorTremixSlotSetupAdapterOperations;
    _KorTremixInstallBasicCallbacks(adapter, ops);
    _KorTremixInstallLinkCallbacks(adapter, ops);
    _KorTremixInstallLedCallbacks(adapter, ops);
    _KorTremixInstallPowerCallbacks(adapter, ops);
    _KorTremixInstallLinkStateOperations(adapter, ops);
    _KorTremixInstallRingOperations(adapter, ops);
    _KorTremixInstallPacketOperations(adapter, ops);
    _KorTremixInstallFilterOperations(adapter, ops);
    _KorTremixInstallStatisticsOperations(adapter, ops);
    _KorTremixInstallInterruptOperations(adapter, ops);
    _KorTremixInstallTimeSyncOperations(adapter, ops);
    ops.GetTransmitResourceCountOnQueue = KorGetTransmitResourceCountLimited;
    ops.ReadSerialNumber = KorReadPcieSerialNumber;
    ops.ReadMacRegister16 = nullptr;
    ops.ReadMacRegister8 = nullptr;
    ops.WriteMacRegister16 = nullptr;
    ops.WriteMacRegister8 = nullptr;

    // 2. The EEPROM operations of the type.
    _KorTremixInstallEepromOperations(adapter, ops);

    // 3. The configuration-space window, on the types that have one.
    const bool window = csr == KOR_TREMIX_CSR_PCI_WINDOW && _KorTremixHasPciWindow(mac);
    if (window) {
        KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Access to the CSR via PCI I/O Configuration Space - enabled\n");
        ops.IsPciCsrAccessSupported = _KorTremixIsPciCsrAccessSupported;
    }
    KOR_TREMIX_ADAPTER_INTERFACE* context = static_cast<KOR_TREMIX_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    if (mac == KOR_MAC_TYPE_GEMLO_GQE && context != nullptr && context->PciX != 0) {
        flags |= KOR_TREMIX_FLAG_IO_FLASH_WINDOW;
    }

    // 4. Register access, first match wins.
    const bool baseDriver = _KorTremixBaseDriverRegisters(adapter, flags);
    if (baseDriver) {
        ops.ReadMacRegister32 = _KorBaseDriverReadRegister32;
        ops.WriteMacRegister32 = _KorBaseDriverWriteRegister32;
    } else if (csr == KOR_TREMIX_CSR_PORT_IO) {
        ops.ReadMacRegister32 = _KorTremixReadRegisterPortIo;
        ops.WriteMacRegister32 = _KorTremixWriteRegisterPortIo;
    } else if (window) {
        ops.ReadMacRegister32 = _KorReadMacRegisterViaPciConfig;
        ops.WriteMacRegister32 = _KorWriteMacRegisterViaPciConfig;
    }

    // 5, 6. Flash access by the way the registers and the flash are reached, erase and image
    // write by MAC type; the base driver's flash access overrides them. The chipset-controller
    // paths join with the module's hub flash code.
    _KorTremixInstallFlashPaths(adapter, ops, flags);
    // The chipset hubs reach their flash through its controller, unless the base driver does.
    if (_KorTremixIsHub(mac)) {
        _KorGqyInstallFlashOperations(ops);
    }
    if (baseDriver) {
        _KorTremixInstallBaseDriverFlash(ops);
    }

    // 6. The flash queries, which identify the flash once before they answer; gql's image
    // paths that keep its first 8 KB.
    _KorTremixInstallFlashQueries(ops);
    _KorGqlInstallFlashOperations(adapter, ops);
    if (_KorTremixIsIn(mac, 70, 72)) {
        ops.GetFlashAccessMode = _KorGqabGetFlashAccessMode;
        ops.GetInvmVersion = _KorGqabGetInvmVersion;
        if ((flags & KOR_INIT_FLAG_EEPROM) != 0) {
            ops.DetectOtp = _KorGqabInitializeOtp;
            ops.IsOtpAvailable = _KorGqabIsOtpAvailable;
            ops.ReadOtp32 = _KorGqabReadOtp32;
            ops.WriteOtp32 = _KorGqabWriteOtp32;
            ops.GetOtpLockBit = _KorGqabGetOtpLockBit;
            ops.SetOtpLockBit = _KorGqabSetOtpLockBit;
            ops.GetOtpProtectionStatus = _KorGqabGetOtpProtectionStatus;
            // The access layer's OTP size, read and write run on the dword operations above.
            ops.GetOtpSize = _KorGetOtpSize;
            ops.ReadOtp = _KorReadOtp;
            ops.WriteOtp = _KorWriteOtp;
            ops.GetAvailableOtpSize = _KorGetAvailableOtpSize;
        }
    }

    // The packet buffer's word access (MAC types 66 to 72).
    _KorTremixInstallPacketBufferOperations(adapter, ops);
    _KorTremixInstallGqnPacketBufferOperations(adapter, ops);
    // The direct window of the older types (below 66 but gqn).
    _KorTremixInstallDirectPacketBufferOperations(adapter, ops);
    // The per-queue packet-buffer split and the hubs' jumbo-frame workaround.
    _KorTremixInstallFifoCallbacks(adapter, ops);
    // gqn's SR-IOV switch and the list of its virtual functions.
    _KorTremixInstallSriovOperations(adapter, ops);

    // 9. Virtual functions keep their reset to themselves.
    if (_KorTremixIsVirtualFunctionId(adapter->VendorInformation.DeviceId)) {
        ops.ResetAdapter = _KorTremixResetVirtualFunction;
    }
}
