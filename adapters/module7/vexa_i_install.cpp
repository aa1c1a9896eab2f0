// The operation-slot installer of the 100-gigabit module (the main table and the PHY and NVM
// configuration slots) and the small slot operations that need no file of their own (module
// id, firmware status and mode, flash access mode, wake-up filter).
#include "kor_debug.h"
#include "kor_basedriver_flash.h"
#include "kor_generic_services.h"
#include "kor_ops_logic.h"
#include "kor_phy_nvm_type.h"
#include "kor_rask_eeprom.h"
#include "kor_phy_nvr_flash.h"
#include "vexa_i.h"
#include "vexa_i_nvm.h"
#include "vexa_i_nvm_config.h"
#include "vexa_i_phy.h"
#include "vexa_i_phy_flash.h"
#include "vexa_i_phy_helper.h"
#include "vexa_i_qrw_info.h"
#include "vexa_i_rask_phy.h"
#include "vexa_i_topology_nvm.h"
#include "vexa_i_internal.h"
#include "vexa_i_flash_slots.h"
#include "vexa_i_id_eeprom.h"
#include "vexa_i_image_write.h"
#include "vexa_i_update_checks.h"
#include "vexa_i_tx_topology.h"
#include "vexa_i_events.h"
#include "vexa_i_fw_diagnostics.h"
#include "vexa_i_clock_unit.h"
#include "vexa_i_gnss.h"
#include "vexa_bit_bang.h"
#include "vexa_i_link.h"
#include "vexa_i_vpd.h"
#include "vexa_i_statistics.h"
#include "vexa_i_txrx.h"
#include "vexa_i_interrupts.h"

namespace {

// Slot forms whose access-layer signature differs from the module function's.
KOR_STATUS _KorVexaSlotInitializeControlQ(KOR_ADAPTER_HANDLE h, uint32_t selector, void* entries) {
    if (entries == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _KorVexaInitializeControlQ(h, selector, *static_cast<const uint32_t*>(entries));
}

KOR_STATUS _KorVexaSlotSendAdminQCommand(KOR_ADAPTER_HANDLE h, void* desc, uint32_t descSize, void* buffer,
                                         uint32_t bufferSize, uint8_t /*unused*/) {
    return _KorVexaSendAdminQCmd(h, desc, descSize, buffer, bufferSize);
}

KOR_STATUS _KorVexaSlotGetFirmwareStatus(KOR_ADAPTER_HANDLE h, bool* status) {
    if (status == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t value = 1;
    const KOR_STATUS result = _KorVexaGetFirmwareStatus(h, &value);
    *status = value != 0;
    return result;
}

KOR_STATUS _KorVexaSlotInitOffloadCapabilities(KOR_ADAPTER_HANDLE h, uint32_t* /*unused*/) {
    return _KorVexaInitOffloadCapabilities(h);
}

KOR_STATUS _KorVexaSlotGetFirmwareVersion(KOR_ADAPTER_HANDLE h, void* text) {
    return _KorVexaGetFirmwareVersion(h, static_cast<char*>(text));
}

KOR_STATUS _KorVexaSlotCheckFwApiSupport(KOR_ADAPTER_HANDLE h, uint32_t /*unused*/) {
    return _KorVexaCheckFwApiSupport(h);
}

KOR_STATUS _KorVexaSlotBlinkAdapterLed(KOR_ADAPTER_HANDLE h, uint32_t seconds, uint32_t /*unused*/) {
    return _KorVexaBlinkAdapterLed(h, seconds);
}

KOR_STATUS _KorVexaSlotBlinkAdapterLedEx(KOR_ADAPTER_HANDLE h, uint32_t seconds, uint32_t, uint32_t) {
    return _KorVexaBlinkAdapterLed(h, seconds);
}

KOR_STATUS _KorVexaSlotGetRegisterSetAddress(KOR_ADAPTER_HANDLE h, uint64_t* physical) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(h);
    if (context != nullptr && physical != nullptr) {
        *physical = context->MemoryBarPhysical;
    }
    return KOR_SUCCESS;
}

bool _KorVexaSlotGetModuleStateFlag(KOR_ADAPTER_HANDLE h, uint32_t /*unused*/) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(h);
    return context != nullptr && context->Hw.default_device != 0;
}

KOR_STATUS _KorVexaSlotGetAltRamSize(KOR_ADAPTER_HANDLE /*h*/, uint32_t* size) {
    if (size == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *size = 2048;
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaSlotGetLinkSettings(KOR_ADAPTER_HANDLE h, KOR_LINK_SETTINGS* destination) {
    if (destination == nullptr || !KorIsAdapterHandleValid(h)) {
        return KOR_INVALID_PARAMETER;
    }
    *destination = _KorGetAdapterFromHandle(h)->LinkSettings;
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaSlotGetWakeUpStatus(KOR_ADAPTER_HANDLE h, uint32_t* status) {
    if (status == nullptr || !KorIsAdapterHandleValid(h)) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t value = _KorVexaReadOr(_KorGetAdapterFromHandle(h), VEXA_REG_WAKE_UP_STATUS, 0);
    if ((value & 0x4) != 0) {
        *status |= value & 0x3;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaSlotClearWakeUpStatus(KOR_ADAPTER_HANDLE h) {
    if (!KorIsAdapterHandleValid(h)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return _KorVexaWrite(_KorGetAdapterFromHandle(h), VEXA_REG_WAKE_UP_STATUS, 0xFFFFFFFF);
}

KOR_STATUS _KorVexaSlotReceiveControlQEvent(KOR_ADAPTER_HANDLE h, uint32_t selector, void* desc, uint32_t descSize,
                                            void* buffer, uint32_t* bufferSize) {
    return _KorVexaReceiveControlQEvent(h, selector, desc, descSize, buffer, bufferSize != nullptr ? *bufferSize : 0,
                                        nullptr);
}

uint32_t _KorVexaSlotGetFlashAccessMode(KOR_ADAPTER_HANDLE h) { return _KorVexaGetFlashAccessMode(h); }

KOR_STATUS _KorVexaSlotInitializeAdapter(KOR_ADAPTER_HANDLE h, KOR_DEVICE_LOCATION location, KOR_DEVICE* device,
                                         uint32_t flags) {
    KOR_ADAPTER_HANDLE local = h;
    return _KorVexaInitializeAdapter(location, device, &local, flags);
}

// Sets `bits` in a register; a register whose read failed is left as it is.
KOR_STATUS _KorVexaSetRegisterBits(KorAdapter* adapter, uint32_t offset, uint32_t bits) {
    uint32_t value = 0;
    const KOR_STATUS status = _KorVexaRead(adapter, offset, &value);
    return status != KOR_SUCCESS ? status : _KorVexaWrite(adapter, offset, value | bits);
}

}  // namespace

bool _KorVexaIsControlQSupported(KOR_ADAPTER_HANDLE handle, uint32_t selector) {
    return _KorVexaGetContext(handle) != nullptr && (selector == 1 || selector == 5);
}

KOR_STATUS _KorVexaIsCguConfigSupported(KOR_ADAPTER_HANDLE handle, bool* supported) {
    if (supported == nullptr || !KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_VENDOR_INFORMATION& ids = _KorGetAdapterFromHandle(handle)->VendorInformation;
    const uint16_t sub = ids.SubsystemId;
    *supported = (ids.DeviceId == 0x1593 && sub >= 0x000E && sub <= 0x0010) ||
                 (ids.DeviceId == 0x1592 && sub >= 0x000F && sub <= 0x0010) ||
                 (ids.DeviceId == 0x12D3 && (sub == 0x0005 || sub == 0x0007));
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaSetWakeUpFilterControl(KOR_ADAPTER_HANDLE handle, uint32_t mode) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    KOR_STATUS status = _KorVexaSetRegisterBits(adapter, VEXA_REG_WAKE_UP_ENABLE, 0x1);
    if (status == KOR_SUCCESS) {
        status = _KorVexaSetRegisterBits(adapter, VEXA_REG_WAKE_UP_CONTROL, 0x20);
    }
    if (status == KOR_SUCCESS) {
        status = _KorVexaSetRegisterBits(adapter, VEXA_REG_WAKE_UP_FILTER, 0x00FF0000);
    }
    if (status != KOR_SUCCESS) {
        return status;
    }
    const uint32_t filter = mode == 2 ? 2 : (mode == 0xF00FF ? 11 : 1);
    return _KorVexaWrite(adapter, VEXA_REG_WAKE_UP_FILTER_MODE, filter);
}

uint32_t _KorVexaGetFlashAccessMode(KOR_ADAPTER_HANDLE handle) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return 0;
    }
    if (context->BlankFlash != 0) {
        return context->GlobalBlankFlash != 0 ? 5 : 4;
    }
    return context->FlashAccessMode;
}

KOR_STATUS _KorVexaInitOffloadCapabilities(KOR_ADAPTER_HANDLE handle) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    _KorGetAdapterFromHandle(handle)->OffloadCapabilities = KOR_VEXA_OFFLOAD_CAPABILITIES;
    return KOR_SUCCESS;
}

uint32_t _KorVexaGetModuleId(KOR_ADAPTER_HANDLE /*handle*/) { return KOR_VEXA_MODULE_ID; }

KOR_STATUS _KorVexaGetFirmwareStatus(KOR_ADAPTER_HANDLE handle, uint32_t* status) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr || status == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *status = context->AdminQInitDone == 0 ? 1 : (context->AdminQReady != 0 ? 0 : 1);
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaGetFirmwareMode(KOR_ADAPTER_HANDLE handle, uint32_t* mode) {
    if (mode == nullptr || !KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    const uint32_t code = (_KorVexaReadOr(adapter, VEXA_REG_FW_MODE, 0) >> 16) & 0xFF;
    switch (code) {
    case 0x0B:
    case 0x30: *mode = 1; break;
    case 0x0C:
    case 0x31: *mode = 2; break;
    case 0x33: *mode = 4; break;
    default: {
        const uint32_t state = _KorVexaReadOr(adapter, VEXA_REG_FW_STATE, 0);
        *mode = (state & 0x4) != 0 ? 5 : ((state & 0x2) != 0 ? 6 : 0);
        break;
    }
    }
    return KOR_SUCCESS;
}

void _KorVexaInstallInterface(KorAdapter* adapter, uint32_t flags) {
    KOR_ADAPTER_OPERATIONS& ops = adapter->Operations;
    KOR_VEXA_ADAPTER_INTERFACE* context = static_cast<KOR_VEXA_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    const uint32_t f = adapter->InitFlags;
    // 1. Always.
    ops.InitializeAdapter = _KorVexaSlotInitializeAdapter;
    ops.ReleaseAdapter = _KorVexaReleaseAdapter;
    ops.StartAdapter = _KorVexaStartAdapter;
    ops.StopAdapter = _KorVexaStopAdapter;
    ops.ResetAdapter = _KorVexaResetAdapter;
    ops.ResetAdapterEx = _KorVexaResetAdapterEx;
    ops.GetModuleStateFlag = _KorVexaSlotGetModuleStateFlag;
    ops.GetRegisterSetAddress = _KorVexaSlotGetRegisterSetAddress;
    ops.ReadMacRegister32 = _KorVexaReadMacRegister32;
    ops.WriteMacRegister32 = _KorVexaWriteMacRegister32;
    ops.ConfigureInterrupts = _KorVexaConfigureInterrupts;
    ops.GetFlashAccessMode = _KorVexaSlotGetFlashAccessMode;
    ops.BlinkAdapterLed = _KorVexaSlotBlinkAdapterLed;
    ops.BlinkAdapterLedEx = _KorVexaSlotBlinkAdapterLedEx;
    ops.SetupAdapterOperations = nullptr;  // the installer needs the flags, which the slot form lacks
    ops.GetModuleId = _KorVexaGetModuleId;
    ops.ClearWakeUpStatus = _KorVexaSlotClearWakeUpStatus;
    ops.GetWakeUpStatus = _KorVexaSlotGetWakeUpStatus;
    ops.SetWakeUpFilterControl = _KorVexaSetWakeUpFilterControl;
    ops.IsCguConfigSupported = _KorVexaIsCguConfigSupported;
    ops.GetFirmwareVersion = _KorVexaSlotGetFirmwareVersion;
    ops.GetFirmwareStatus = _KorVexaSlotGetFirmwareStatus;
    ops.GetFirmwareRecoveryMode = _KorVexaGetFirmwareMode;
    ops.ReadSerialNumber = _KorVexaReadSerialNumber;
    ops.IsTxTopoSchedEnabled = _KorVexaIsTxTopoSchedEnabled;
    // 3. Admin and control queues when any of the flags 31..28 is set.
    if ((f & KOR_INIT_FLAG_OPERATION_GROUPS) != 0) {
        ops.InitializeAdminQ = _KorVexaInitializeAdminQ;
        ops.ShutdownAdminQ = _KorVexaShutdownAdminQ;
        ops.SendAdminQCommand = _KorVexaSlotSendAdminQCommand;
        ops.CleanAdminQ = _KorVexaCleanAdminQ;
        ops.InitializeControlQ = _KorVexaSlotInitializeControlQ;
        ops.ShutdownControlQ = _KorVexaShutdownControlQ;
        ops.SendControlQCommand = _KorVexaSendControlQCommand;
        ops.CleanControlQ = _KorVexaCleanControlQ;
        ops.ReceiveControlQEvent = _KorVexaSlotReceiveControlQEvent;
        ops.IsControlQSupported = _KorVexaIsControlQSupported;
        ops.CheckFwApiSupport = _KorVexaSlotCheckFwApiSupport;
    }
    // Flash layout, SPI-controller flash access, verification and security operations.
    _KorVexaInstallFlashLayoutAndSecurityOperations(adapter);
    _KorVexaInstallImageWriteOperations(adapter);
    _KorVexaInstallUpdateCheckOperations(adapter);
    // Global blank flash: the whole-flash operations drive the chip's pins.
    _KorVexaInstallBitBangOperations(adapter);
    // 4. AltRAM size, unless registers run through the base driver without the CSR queue.
    if (f != 0 && !(KorIsDriverlessMode() && (context == nullptr || context->Hw.tools_q_in_csr == 0))) {
        ops.GetAltRamSize = _KorVexaSlotGetAltRamSize;
    }
    // 5. Forced base-driver mode: the register slots go through the base driver.
    if ((flags & KOR_INIT_FLAG_FORCE_BASE_DRIVER) != 0) {
        if (context != nullptr) {
            context->RegistersThroughBaseDriver = 1;
        }
        ops.ReadMacRegister32 = _KorBaseDriverReadRegister32;
        ops.WriteMacRegister32 = _KorBaseDriverWriteRegister32;
    }
    // Shadow RAM, PFA, MAC addresses, flash ownership and the firmware's flash reads.
    _KorVexaInstallNvmOperations(adapter, flags);
    // 6. Transmit/receive.
    if ((f & KOR_INIT_FLAG_TX_RX) != 0) {
        ops.GetMediaType = _KorVexaGetMediaType;
        ops.GetSfpType = _KorVexaGetSfpType;
        ops.GetInterfaceType = _KorVexaGetInterfaceType;
        // Port and VSI statistics.
        _KorVexaInstallStatisticsOperations(adapter);
        // Queues and packets of test traffic.
        _KorVexaInstallTxRxOperations(adapter);
    }
    // 7. Always: PHY-side operations of this module.
    ops.ReadI2CByte = _KorVexaReadI2CByte;
    ops.WriteI2CByte = _KorVexaWriteI2CByte;
    ops.GetLinkSettings = _KorVexaSlotGetLinkSettings;
    _KorVexaInstallLinkOperations(adapter);
    _KorVexaInstallEventOperations(adapter);
    _KorVexaInstallTlvOperations(adapter);
    // Firmware debug dump and firmware log; the clock unit, SMA and recovered clocks.
    _KorVexaInstallFwDiagnosticOperations(adapter);
    _KorVexaInstallClockUnitOperations(adapter);
    // The MSI capability the interrupt self test reads.
    _KorVexaInstallInterruptOperations(adapter);
    _KorVexaInstallGnssOperations(adapter);
    // 8. NVM configuration fields, MDIO PHY registers, module-cage I2C and PHY-flash ownership.
    _KorVexaInstallPhyAndNvmConfigOperations(adapter);
    // 9. Always.
    ops.ReadSbQrhbRegister = _KorVexaReadSbQrhbRegister;
    ops.WriteSbQrhbRegister = _KorVexaWriteSbQrhbRegister;
    ops.InitOffloadCapabilities = _KorVexaSlotInitOffloadCapabilities;
    ops.UpdatePacketContextInfo = _KorVexaUpdatePacketContextInfo;
}

void _KorVexaInstallPhyAndNvmConfigOperations(KorAdapter* adapter) {
    if (adapter == nullptr) {
        return;
    }
    KOR_ADAPTER_OPERATIONS& ops = adapter->Operations;
    const uint32_t f = adapter->InitFlags;
    // Admin and control queues are in use: NVM configuration records.
    if ((f & KOR_INIT_FLAG_OPERATION_GROUPS) != 0) {
        ops.ReadNvmImmediateFields = _KorVexaReadNvmImmediateFields;
        ops.WriteNvmImmediateFields = _KorVexaWriteNvmImmediateFields;
        ops.WriteNvmFeatureConfig = _KorVexaWriteNvmFeatureConfig;
        ops.ReadNvmFeatureConfig = _KorVexaReadNvmFeatureConfig;
    }
    // Always: the topology lookup.
    ops.GetTopologyHandle = _KorVexaGetTopologyHandle;
    // EEPROM operations: the port index.
    if ((f & KOR_INIT_FLAG_EEPROM) != 0) {
        ops.GetPortIndex = _KorVexaGetPortIndex;
    }
    // Always: PHY registers, module I2C, the PHY interface, the identification EEPROM test
    // and the PHY-flash ownership pair.
    ops.AcquirePhyInterface = _KorVexaAcquirePhyInterface;
    ops.ReleasePhyInterface = _KorVexaReleasePhyInterface;
    ops.IsPhyIdNvmSupported = _KorVexaIsPhyIdNvmSupported;
    ops.ReadPhyRegister16 = _KorVexaReadPhyRegister16;
    ops.ReadPhyRegister16Ex = _KorVexaReadPhyRegister16Ex;
    ops.WritePhyRegister16 = _KorVexaWritePhyRegister16;
    ops.WritePhyRegister16Ex = _KorVexaWritePhyRegister16Ex;
    ops.ReadI2CEeprom8 = _KorVexaReadI2CEeprom8;
    ops.WriteI2CEeprom8 = _KorVexaWriteI2CEeprom8;
    ops.AcquirePhyFlashOwnership = _KorVexaAcquirePhyFlashOwnership;
    ops.ReleasePhyFlashOwnership = _KorVexaReleasePhyFlashOwnership;
    ops.GetPhyId = _KorVexaGetPhyId;
    ops.IsPhyProgrammable = _KorVexaIsPhyProgrammable;
    ops.GetQrwPackageInfoFromBuffer = _KorVexaGetQrwPackageInfoFromBuffer;
    // Package load, test and the active package (vexa_i_ddp.cpp).
    ops.WriteQrwPackage = _KorVexaWriteQrwPackage;
    ops.TestQrwPackage = _KorVexaTestQrwPackage;
    ops.GetQrwPackageInfo = _KorVexaGetQrwPackageInfo;
    // By the external PHY found at bring-up: what kind of PHY firmware it carries.
    switch (adapter->ExternalPhyNodePartNumber) {
    case 0x32:
        // The PHY of part 0x32: its flash through the access layer's NVR-interface operations.
        adapter->ExternalPhyKind = 2;
        ops.GetPhyFirmwareVersion = _KorNvrGetExternalPhyFirmwareVersion;
        ops.WritePhyFlash8 = _KorNvrWritePhyFlash8;
        ops.WritePhyFlash16 = _KorWritePhyFlash16;
        ops.WritePhyFlash32 = _KorWritePhyFlash32;
        ops.WritePhyFlashImage = _KorNvrWritePhyFlashImage;
        ops.ReadPhyFlash8 = _KorNvrReadPhyFlash8;
        ops.ReadPhyFlash16 = _KorReadPhyFlash16;
        ops.ReadPhyFlash32 = _KorReadPhyFlash32;
        ops.ReadPhyFlashImage = _KorNvrReadPhyFlashImage;
        ops.ErasePhyFlash = _KorNvrErasePhyFlash;
        ops.GetPhyFlashInfo = _KorVexaDiscoverPhyNvmHandle;
        break;
    case 0x2F:
        // The PHY of part 0x2F: helper-code download, PHY flash programming and versions.
        adapter->ExternalPhyKind = 2;
        adapter->PhyNvmType = KOR_PHY_NVM_FLASH;  // the tool programs the PHY's own flash
        ops.GetPhyFirmwareVersion = _KorVexaPhy2FGetPhyFwVersion;
        ops.GetPhyFirmwareVersionEx = _KorVexaPhy2FGetPhyFwVersionEx;
        ops.WritePhyFlashImage = _KorVexaPhy2FWritePhyFlashImage;
        ops.GetPhyFlashInfo = _KorVexaPhy2FDetectPhyFlash;
        ops.ProgramPhyHelperImage = _KorVexaPhy2FProgramHelperImage;
        break;
    case 0x31:
        // The Rask PHY: reset, firmware versions and the arbitration of its EEPROM.
        adapter->RaskPhyPresent = 1;
        ops.ResetPhy = _KorVexaRaskResetPhy;
        ops.GetPhyFirmwareVersionEx = _KorVexaRaskGetFirmwareVersionEx;
        ops.GetPhyFirmwareVersionExString = _KorVexaRaskGetFirmwareVersionExString;
        ops.AcquirePhyFlashOwnership = _KorVexaRaskPrepareEepromAccess;
        ops.ReleasePhyFlashOwnership = _KorVexaRaskReleaseEepromAccess;
        // Its EEPROM, through the PHY's I2C/MDIO bridge while the arbitration above holds it,
        // is the PHY's NVM.
        adapter->PhyNvmType = KOR_PHY_NVM_EEPROM;
        ops.WritePhyEeprom8 = _KorRaskWritePhyEeprom8;
        ops.WritePhyEepromImage = _KorRaskWritePhyEepromImage;
        ops.ReadPhyEeprom8 = _KorRaskReadPhyEeprom8;
        ops.ReadPhyEepromImage = _KorRaskReadPhyEepromImage;
        ops.ErasePhyEeprom = _KorRaskErasePhyEeprom;
        ops.GetPhyEepromInfo = _KorRaskGetPhyEepromInfo;
        break;
    default: break;
    }
    // Whatever the external PHY: the topology device set (the PHY's own NVM, programmed by
    // the firmware, its firmware version and the announced topology device images).
    ops.ProgramTopologyDeviceNvm = _KorVexaProgramTopologyDeviceNvm;
    ops.ReadTopologyDeviceNvm = _KorVexaReadTopologyDeviceNvm;
    ops.ReadDataFromTopologyDevice = _KorVexaSlotReadDataFromTopologyDevice;
    ops.GetPhyFwVersion = _KorVexaGetPhyFwVersion;
    ops.GetPhyFwVersionFromNvmBank = _KorVexaSlotGetPhyFwVersionFromNvmBank;
    ops.GetPhyFwVersioning = _KorVexaSlotGetPhyFwVersioning;
    // The identification EEPROM and the GPIO pins of topology nodes.
    _KorVexaInstallIdEepromOperations(adapter);
}
