// The operation-slot installer of the 40-gigabit module. It runs at three points of bring-up
// and whenever the access method is chosen again, so every choice reads only the adapter
// record's current state. A later group overwrites an earlier one. Slots this module has no
// operation for stay empty and answer "Not Implemented".
#include "kor_flsw_flash.h"
#include "kor_generic_services.h"
#include "kor_ops_logic.h"
#include "kor_private_ops.h"
#include "selk_i.h"
#include "selk_i_flash.h"
#include "selk_i_internal.h"
#include "selk_i_vlan.h"
#include "selk_i_interrupts.h"
#include "selk_i_txrx.h"
#include "selk_i_tx_offloads.h"
#include "selk_i_link.h"
#include "selk_i_nvm.h"
#include "selk_i_nvm_write.h"
#include "selk_i_phy.h"
#include "selk_i_vf.h"

namespace {

// The value the family's private value slot answers.
constexpr uint32_t KOR_SELK_PRIVATE_VALUE = 52;

KOR_STATUS _KorSelkPrivGetValue(uint32_t* value) {
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *value = KOR_SELK_PRIVATE_VALUE;
    return KOR_SUCCESS;
}

// The debug dump's chunk through its slot: the slot carries the more-data flag as a byte and
// the length as 32 bits (a chunk holds at most 0xFFFF bytes).
KOR_STATUS _KorSelkSlotAcquireFwDebugDump(KOR_ADAPTER_HANDLE h, void* buffer, uint8_t* more, uint32_t* size) {
    if (more == nullptr || size == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint16_t length = (uint16_t)(*size > 0xFFFF ? 0xFFFF : *size);
    bool pending = false;
    const KOR_STATUS status = _KorSelkAcquireFwDebugDump(h, buffer, &length, &pending, nullptr, nullptr);
    *more = pending ? 1 : 0;
    if (status == KOR_SUCCESS) {
        *size = length;
    }
    return status;
}

// Slot forms whose access-layer signature differs from the module function's.
KOR_STATUS _KorSelkSlotInitializeAdapter(KOR_ADAPTER_HANDLE h, KOR_DEVICE_LOCATION location, KOR_DEVICE* device,
                                         uint32_t flags) {
    KOR_ADAPTER_HANDLE local = h;
    return _KorSelkInitializeAdapter(location, device, &local, flags);
}

KOR_STATUS _KorSelkSlotSetupAdapterOperations(KOR_ADAPTER_HANDLE h) {
    if (!KorIsAdapterHandleValid(h)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(h);
    _KorSelkInstallInterface(adapter, adapter->InitFlags & KOR_INIT_FLAG_CONFIG_ACCESS);
    return KOR_SUCCESS;
}


uint32_t _KorSelkGetMsixTableSize(KOR_ADAPTER_HANDLE /*h*/) { return KOR_SELK_MSIX_WINDOW_SIZE; }

bool _KorSelkGetModuleStateFlag(KOR_ADAPTER_HANDLE h, uint32_t /*unused*/) {
    KOR_SELK_ADAPTER_INTERFACE* context = _KorSelkGetContext(h);
    return context != nullptr && context->Hw.slow_platform;
}

KOR_STATUS _KorSelkSlotGetRegisterSetAddress(KOR_ADAPTER_HANDLE h, uint64_t* physical) {
    return _KorSelkGetRegisterSetAddress(h, physical) != 0 ? KOR_SUCCESS : KOR_FEATURE_NOT_ENABLED;
}

KOR_STATUS _KorSelkSlotGetFirmwareStatus(KOR_ADAPTER_HANDLE h, bool* status) {
    if (status == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t value = 1;
    const KOR_STATUS result = _KorSelkGetFirmwareStatus(h, &value);
    *status = value != 0;
    return result;
}

KOR_STATUS _KorSelkSlotGetFirmwareVersion(KOR_ADAPTER_HANDLE h, void* text) {
    return _KorSelkGetFirmwareVersion(h, static_cast<char*>(text));
}

KOR_STATUS _KorSelkSlotCheckFwApiSupport(KOR_ADAPTER_HANDLE h, uint32_t /*unused*/) {
    return _KorSelkCheckFwApiSupport(h);
}

KOR_STATUS _KorSelkSlotBlinkAdapterLedEx(KOR_ADAPTER_HANDLE h, uint32_t seconds, uint32_t interval, uint32_t) {
    return _KorSelkBlinkAdapterLed(h, seconds, interval);
}

KOR_STATUS _KorSelkSlotInitializeControlQ(KOR_ADAPTER_HANDLE h, uint32_t type, void* entries) {
    if (type != 1 || entries == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _KorSelkInitializeAdminQ(h, *static_cast<const uint32_t*>(entries));
}

KOR_STATUS _KorSelkSlotShutdownControlQ(KOR_ADAPTER_HANDLE h, uint32_t type) {
    return type == 1 ? _KorSelkShutdownAdminQ(h) : KOR_INVALID_PARAMETER;
}

KOR_STATUS _KorSelkSlotSendControlQCommand(KOR_ADAPTER_HANDLE h, uint32_t type, void* desc, uint32_t descSize,
                                           void* buffer, uint32_t bufferSize) {
    return type == 1 ? _KorSelkSendAdminQCmd(h, desc, descSize, buffer, bufferSize, 0) : KOR_INVALID_PARAMETER;
}

KOR_STATUS _KorSelkSlotCleanControlQ(KOR_ADAPTER_HANDLE h, uint32_t type) {
    return type == 1 ? _KorSelkCleanAdminQ(h) : KOR_INVALID_PARAMETER;
}

KOR_STATUS _KorSelkSlotReceiveAdminQEvent(KOR_ADAPTER_HANDLE h, void* desc, uint32_t descSize, void* buffer,
                                          uint32_t* pending) {
    // The public form carries no buffer size: the event buffer of the admin queue's size.
    return _KorSelkReceiveAdminQEvent(h, desc, descSize, buffer, buffer != nullptr ? KOR_SELK_AQ_BUFFER_SIZE : 0,
                                      pending);
}

KOR_STATUS _KorSelkSlotReceiveControlQEvent(KOR_ADAPTER_HANDLE h, uint32_t type, void* desc, uint32_t descSize,
                                            void* buffer, uint32_t* pending) {
    return type == 1 ? _KorSelkSlotReceiveAdminQEvent(h, desc, descSize, buffer, pending) : KOR_INVALID_PARAMETER;
}

bool _KorSelkIsControlQSupported(KOR_ADAPTER_HANDLE /*h*/, uint32_t type) { return type == 1; }

KOR_STATUS _KorSelkSlotGetAltRamSize(KOR_ADAPTER_HANDLE /*h*/, uint32_t* size) {
    if (size == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *size = KOR_SELK_ALT_RAM_DWORDS;
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkSlotSetTimeIncrement(KOR_ADAPTER_HANDLE h, uint32_t divisor, uint32_t amount, uint32_t, uint32_t) {
    return _KorSelkSetTimeIncrement(h, divisor, amount);
}

KOR_STATUS _KorSelkSlotPhyFlashOwnership(KOR_ADAPTER_HANDLE /*h*/) { return KOR_SUCCESS; }

uint32_t _KorSelkGetMaxFilterCount(KOR_ADAPTER_HANDLE /*h*/, uint32_t /*kind*/) { return 0; }

KOR_STATUS _KorSelkSetupBcnFilter(KOR_ADAPTER_HANDLE /*h*/, uint8_t, uint8_t, uint16_t, uint8_t) {
    return KOR_NOT_IMPLEMENTED;
}

KOR_STATUS _KorSelkSetupMultiQueueFifo(KOR_ADAPTER_HANDLE /*h*/, bool, uint32_t*) { return KOR_NOT_IMPLEMENTED; }

KOR_STATUS _KorSelkGetMsixTableLocation(KOR_ADAPTER_HANDLE /*h*/, uint32_t* location) {
    if (location != nullptr) {
        *location = 0xFFFFFFFF;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkSlotReadPartNumberString(KOR_ADAPTER_HANDLE h, char* text, uint32_t* length) {
    return _KorSelkReadPartNumberString(h, text, length);
}

KOR_STATUS _KorSelkSlotGetDriverFeatures(KOR_ADAPTER_HANDLE h, void* buffer, uint32_t size) {
    uint32_t length = size;
    return _KorSelkBaseDriverGetDriverFeatures(h, buffer, &length);
}

// The firmware-channel groups: the admin-queue slots outside base-driver mode, the
// pass-through's send slot with a base-driver connection, and the alternate RAM on either.
void _KorSelkInstallChannelOperations(KOR_ADAPTER_OPERATIONS& ops, bool adminQueue, bool baseDriver) {
    if (adminQueue) {
        ops.InitializeAdminQ = _KorSelkInitializeAdminQ;
        ops.ShutdownAdminQ = _KorSelkShutdownAdminQ;
        ops.SendAdminQCommand = _KorSelkSendAdminQCmd;
        ops.CleanAdminQ = _KorSelkCleanAdminQ;
        ops.ReceiveAdminQEvent = _KorSelkSlotReceiveAdminQEvent;
        ops.InitializeControlQ = _KorSelkSlotInitializeControlQ;
        ops.ShutdownControlQ = _KorSelkSlotShutdownControlQ;
        ops.SendControlQCommand = _KorSelkSlotSendControlQCommand;
        ops.CleanControlQ = _KorSelkSlotCleanControlQ;
        ops.ReceiveControlQEvent = _KorSelkSlotReceiveControlQEvent;
        ops.IsControlQSupported = _KorSelkIsControlQSupported;
        ops.CheckFwApiSupport = _KorSelkSlotCheckFwApiSupport;
    }
    if (baseDriver) {
        ops.SendAdminQCommand = _KorSelkSendAdminQCmd;
    }
    if (adminQueue || baseDriver) {
        ops.ReadAltRam32 = _KorSelkReadAltRam32;
        ops.ReadAltRam = _KorSelkReadAltRam;
        ops.WriteAltRam32 = _KorSelkWriteAltRam32;
        ops.WriteAltRam = _KorSelkWriteAltRam;
        ops.GetAltRamSize = _KorSelkSlotGetAltRamSize;
    }
}

KOR_STATUS _KorSelkSlotReadFlashImage(KOR_ADAPTER_HANDLE h, uint8_t* buffer, uint32_t* length) {
    return _KorSelkBaseDriverReadFlashImage(h, buffer, length, nullptr);
}

KOR_STATUS _KorSelkSlotReadMappedFlashImage(KOR_ADAPTER_HANDLE h, uint8_t* buffer, uint32_t* length) {
    return _KorSelkReadFlashImage(h, buffer, length, nullptr);
}

KOR_STATUS _KorSelkSlotGetModuleFromComboImage(KOR_ADAPTER_HANDLE h, KOR_FLASH_MODULE_ID id, uint8_t* image,
                                               uint32_t size, uint8_t** module, uint32_t* length) {
    return _KorSelkGetModuleFromComboImage(h, id, image, size, module, length);
}

KOR_STATUS _KorSelkSlotReadNvmFeatureConfig(KOR_ADAPTER_HANDLE h, uint32_t id, void* data, uint16_t length,
                                            uint32_t* count) {
    return _KorSelkReadNvmConfig(h, id, data, length, count, false);
}

KOR_STATUS _KorSelkSlotReadNvmImmediateFields(KOR_ADAPTER_HANDLE h, uint32_t id, void* data, uint16_t length,
                                              uint32_t* count) {
    return _KorSelkReadNvmConfig(h, id, data, length, count, true);
}

KOR_STATUS _KorSelkSlotWriteNvmFeatureConfig(KOR_ADAPTER_HANDLE h, const void* data, uint16_t length, uint16_t count) {
    return _KorSelkWriteNvmConfig(h, data, length, count, false);
}

KOR_STATUS _KorSelkSlotWriteNvmImmediateFields(KOR_ADAPTER_HANDLE h, const void* data, uint16_t length,
                                               uint16_t count) {
    return _KorSelkWriteNvmConfig(h, data, length, count, true);
}

// The EEPROM group: the shadow RAM's reads, checksum, versions, MAC addresses and port index;
// in base-driver mode the driver's forms of the word and range access and the checksum.
void _KorSelkInstallEepromOperations(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops, bool baseDriver) {
    if ((adapter->InitFlags & KOR_INIT_FLAG_EEPROM) == 0) {
        return;
    }
    ops.GetEepromSize = _KorSelkGetShadowRamSize;
    ops.GetNvmVersion = _KorSelkGetNvmVersionString;
    ops.ReadMacAddressFromEeprom = _KorSelkReadMacAddressFromEeprom;
    ops.ReadETrackId = _KorSelkReadETrackId;
    ops.ReadPartNumberString = _KorSelkSlotReadPartNumberString;
    ops.GetPortIndex = _KorSelkGetPortIndex;
    ops.ReadEeprom16 = _KorSelkReadShadowRam16;
    ops.CalculateShadowRamSwChecksum = _KorSelkCalculateShadowRamSwChecksum;
    ops.ReadEepromBuffer16 = _KorSelkReadShadowRamBuffer16;
    ops.ReadMacAddressFromEepromByIndex = _KorSelkReadMacAddressFromEepromByIndex;
    ops.ValidateEepromChecksum = _KorSelkVerifyShadowRamSwChecksum;
    if (baseDriver) {
        ops.WriteEeprom16 = _KorSelkBaseDriverWriteEeprom16;
        ops.ReadEeprom16 = _KorSelkBaseDriverReadEeprom16;
        ops.ReadEepromBuffer16 = _KorSelkBaseDriverReadEepromBuffer16;
        ops.UpdateEepromChecksum = _KorSelkBaseDriverUpdateEepromChecksum;
        ops.ValidateEepromChecksum = _KorSelkBaseDriverVerifyShadowRamSwChecksum;
        ops.WriteShadowRamBuffer16 = _KorSelkBaseDriverWriteShadowRamBuffer16;
    }
}

// The flash group's slots of this module's flash set-up, reads and module map.
void _KorSelkInstallFlashOperations(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops, bool baseDriver) {
    if ((adapter->InitFlags & KOR_INIT_FLAG_FLASH) == 0) {
        return;
    }
    const uint32_t mode = _KorSelkGetFlashAccessMode(adapter);
    const bool mapped = adapter->FlashInfo.MappedAddress != nullptr;
    const bool blank = mode == KOR_SELK_FLASH_MODE_BLANK;
    ops.ReadFlash32 = mapped ? _KorSelkReadFlash32 : blank ? _KorSelkBitBangReadFlash32 : _KorSelkAqReadFlash32;
    ops.ReadFlash16 = mapped ? _KorSelkReadFlash16 : blank ? _KorSelkBitBangReadFlash16 : _KorSelkAqReadFlash16;
    ops.ReadFlash8 = mapped ? _KorSelkReadFlash8 : blank ? _KorSelkBitBangReadFlash8 : _KorSelkAqReadFlash8;
    ops.ReadFlashImage = _KorSelkSlotReadMappedFlashImage;
    ops.EnableFlashWrites = _KorEnableFlashWritesNoOp;
    ops.DisableFlashWrites = _KorDisableFlashWritesNoOp;
    if (mode != 0 && adapter->MacType == KOR_MAC_TYPE_SELK_SQD) {
        ops.GetFlashSize = _KorQrnGetFlashSize;
        ops.EraseFlashImage = _KorQrnEraseFlashImage;
        ops.WriteFlashImage = _KorQrnWriteFlashImage;
        ops.WriteFlashImageEx = _KorQrnWriteFlashImageEx;
        ops.WriteSharedFlashImageEx = _KorQrnWriteFlashImageEx;
    } else if (mode != 0) {
        ops.EraseFlashImage = _KorSelkEraseFlashImage;
        ops.WriteFlashImage = _KorSelkWriteFlashImage;
        ops.WriteFlashImageEx = _KorSelkWriteFlashImageEx;
        ops.WriteSharedFlashImageEx = _KorSelkWriteFlashImageEx;
        ops.WriteFlash32 = mapped && blank ? _KorSelkMemWriteFlash32 : _KorSelkEmpWriteFlash32;
        ops.WriteFlash16 = mapped && blank ? _KorSelkMemWriteFlash16 : _KorSelkEmpWriteFlash16;
        ops.WriteFlash8 = mapped && blank ? _KorSelkMemWriteFlash8 : _KorSelkEmpWriteFlash8;
        ops.EraseFlashRegion = _KorSelkEraseFlashRegion;
        ops.WriteFlashRegion = _KorSelkWriteFlashRegion;
        ops.WriteFlashRegionEx = _KorSelkWriteFlashRegionEx;
    }
    if (mode != KOR_SELK_FLASH_MODE_BLANK) {
        ops.IsFlashModuleSupported = _KorSelkIsFlashModuleSupported;
        ops.IsFlashModuleSigned = _KorSelkIsFlashModuleSigned;
        ops.GetFlashModuleSize = _KorSelkGetFlashModuleSize;
        ops.GetFlashModuleSizeFromBuffer = _KorSelkGetFlashModuleSizeFromBuffer;
        ops.GetModuleFromComboImage = _KorSelkSlotGetModuleFromComboImage;
        ops.GetFlashModulePointerOffset = _KorSelkGetFlashModulePointerOffset;
        ops.GetFlashModuleOffset = _KorSelkGetFlashModuleOffset;
        ops.ReadFlashModule = _KorSelkReadFlashModule;
    }
    ops.RunOemPostUpdateFlow = _KorSelkOemPostUpdate;
    if (mode == 0 || adapter->MacType != KOR_MAC_TYPE_SELK_SQD) {
        ops.GetFlashSize = _KorSelkGetFlashSize;
    }
    ops.GetFlashId = _KorSelkGetFlashId;
    ops.GetFlashInfo = _KorSelkGetFlashInfo;
    ops.AcquireFlashOwnership = _KorSelkAcquireFlashOwnership;
    ops.ReleaseFlashOwnership = _KorSelkReleaseFlashOwnership;
    if (baseDriver) {
        ops.ReadFlash32 = _KorSelkBaseDriverReadFlash32;
        ops.ReadFlash16 = _KorSelkBaseDriverReadFlash16;
        ops.ReadFlash8 = _KorSelkBaseDriverReadFlash8;
        ops.ReadFlashImage = _KorSelkSlotReadFlashImage;
        ops.ReadFlashModule = _KorSelkBaseDriverReadFlashModule;
        ops.GetFlashSize =
            adapter->MacType == KOR_MAC_TYPE_SELK_SQD ? _KorQrnBaseDriverGetFlashSize : _KorSelkBaseDriverGetFlashSize;
        ops.AcquireFlashOwnership = [](KOR_ADAPTER_HANDLE, uint32_t) -> KOR_STATUS { return KOR_SUCCESS; };
        ops.ReleaseFlashOwnership = [](KOR_ADAPTER_HANDLE) -> KOR_STATUS { return KOR_SUCCESS; };
        ops.GetDriverFeatures = _KorSelkSlotGetDriverFeatures;
    }
}

// Device information, LEDs, time sync, wake-up and the small answers of the always group.
void _KorSelkInstallDeviceOperations(KOR_ADAPTER_OPERATIONS& ops) {
    ops.SetAdapterLed = _KorSelkSetAdapterLed;
    ops.BlinkAdapterLed = _KorSelkBlinkAdapterLed;
    ops.BlinkAdapterLedEx = _KorSelkSlotBlinkAdapterLedEx;
    ops.GetPortNumber = _KorSelkGetPortNumber;
    ops.ReadAdapterMacAddress = _KorSelkReadAdapterMacAddress;
    ops.GetMaxFrameSize = _KorSelkGetMaxFrameSize;
    ops.GetMaxFilterCount = _KorSelkGetMaxFilterCount;
    ops.SetupBcnFilter = _KorSelkSetupBcnFilter;
    ops.SetupMultiQueueFifo = _KorSelkSetupMultiQueueFifo;
    ops.GetMsixTableLocation = _KorSelkGetMsixTableLocation;
    ops.EnableRxFcoeFiltering = _KorSelkEnableRxFcoeFiltering;
    ops.GetSystemTime = _KorSelkGetSystemTime;
    ops.GetTxTimestamp = _KorSelkGetTxTimestamp;
    ops.GetRxTimestamp = _KorSelkGetRxTimestamp;
    ops.CheckTxTimestamp = _KorSelkCheckTxTimestamp;
    ops.CheckRxTimestamp = _KorSelkCheckRxTimestamp;
    ops.SetTimeIncrement = _KorSelkSlotSetTimeIncrement;
    ops.AdjustSystemTime = _KorSelkAdjustSystemTime;
    ops.SetWakeUpFilterControl = _KorSelkSetWakeUpFilterControl;
    ops.ClearWakeUpStatus = _KorSelkClearWakeUpStatus;
    ops.GetWakeUpStatus = _KorSelkGetWakeUpStatus;
    ops.CheckOverheating = _KorSelkCheckOverheating;
    ops.AcquirePhyFlashOwnership = _KorSelkSlotPhyFlashOwnership;
    ops.ReleasePhyFlashOwnership = _KorSelkSlotPhyFlashOwnership;
}

}  // namespace

uint32_t _KorSelkGetFlashAccessMode(KOR_ADAPTER_HANDLE handle) {
    KOR_SELK_ADAPTER_INTERFACE* context = _KorSelkGetContext(handle);
    if (context == nullptr) {
        return 0;
    }
    return context->Hw.nvm.blank_nvm_mode ? KOR_SELK_FLASH_MODE_BLANK : context->FlashAccessMode;
}

void _KorSelkInstallInterface(KorAdapter* adapter, uint32_t flags) {
    KOR_ADAPTER_OPERATIONS& ops = adapter->Operations;
    const uint32_t f = adapter->InitFlags;
    const bool driverless = KorIsDriverlessMode();
    const bool connected = adapter->OpenedDriverless != 0;

    // 1. Always.
    ops.SetupAdapterOperations = _KorSelkSlotSetupAdapterOperations;
    ops.InitializeAdapter = _KorSelkSlotInitializeAdapter;
    ops.ReleaseAdapter = _KorSelkReleaseAdapter;
    ops.StartAdapter = _KorSelkStartAdapter;
    ops.StopAdapter = _KorSelkStopAdapter;
    ops.ResetAdapter = _KorSelkResetAdapter;
    ops.ResetAdapterEx = _KorSelkResetAdapterEx;
    ops.GetModuleId = _KorSelkGetModuleId;
    ops.GetRegisterSetAddress = _KorSelkSlotGetRegisterSetAddress;
    ops.ReadMacRegister32 = _KorSelkReadMacRegister32;
    ops.WriteMacRegister32 = _KorSelkWriteMacRegister32;
    ops.GetFirmwareStatus = _KorSelkSlotGetFirmwareStatus;
    ops.GetFirmwareVersion = _KorSelkSlotGetFirmwareVersion;
    ops.GetFirmwareRecoveryMode = _KorSelkGetFirmwareMode;
    ops.GetMsixTableSize = _KorSelkGetMsixTableSize;
    ops.GetModuleStateFlag = _KorSelkGetModuleStateFlag;
    ops.ReadSerialNumber = KorReadPcieSerialNumber;
    ops.IsFwDebugDumpClusterAvailable = _KorSelkIsFwDebugDumpClusterAvailable;
    ops.InitializeFwDebugDump = _KorSelkInitializeFwDebugDump;
    ops.AcquireFwDebugDump = _KorSelkSlotAcquireFwDebugDump;
    ops.GetFlashAccessMode = _KorSelkGetFlashAccessMode;
    ops.ReadPartNumberString = nullptr;
    ops.ReadNvmFeatureConfig = _KorSelkSlotReadNvmFeatureConfig;
    ops.ReadNvmImmediateFields = _KorSelkSlotReadNvmImmediateFields;
    ops.WriteNvmFeatureConfig = _KorSelkSlotWriteNvmFeatureConfig;
    ops.WriteNvmImmediateFields = _KorSelkSlotWriteNvmImmediateFields;
    _KorSelkInstallDeviceOperations(ops);
    // MSI and MSI-X (selk_i_interrupts.cpp).
    _KorSelkInstallInterruptOperations(ops);
    if (adapter->PrivateOperations != nullptr) {
        adapter->PrivateOperations->GetPrivateValue = _KorSelkPrivGetValue;
    }
    // The PF's virtual functions and their messages (selk_i_vf.cpp), and its SR-IOV
    // capability (selk_i_sriov.cpp).
    _KorSelkInstallVfOperations(adapter);
    _KorSelkInstallSriovOperations(ops);

    // 2. The configuration-space window.
    if ((flags & KOR_INIT_FLAG_CONFIG_ACCESS) != 0) {
        ops.ReadMacRegister32 = _KorReadMacRegisterViaPciConfig;
        ops.WriteMacRegister32 = _KorWriteMacRegisterViaPciConfig;
        ops.IsPciCsrAccessSupported = _KorSelkIsPciCsrAccessSupported;
    }
    // 3. Register access switched off.
    if ((f & KOR_INIT_FLAG_FORCE_BASE_DRIVER) != 0 || ((f & 0x4000) != 0 && adapter->MemoryBarExclusive != 0)) {
        ops.ReadMacRegister32 = _KorSelkDummyReadMacRegister32;
        ops.WriteMacRegister32 = _KorSelkDummyWriteMacRegister32;
    }
    // 4 to 6. The firmware channel.
    _KorSelkInstallChannelOperations(ops, f != 0 && !driverless, driverless && connected);
    // 14. The link slots, ahead of the PHY groups: their last group, by device id, gives the
    // Rask PHY its own line loopback.
    _KorSelkInstallLinkOperations(ops);
    // 7 to 10 and 16. The external PHY.
    _KorSelkInstallPhyOperations(adapter, ops);
    // 11. The EEPROM group.
    _KorSelkInstallEepromOperations(adapter, ops, driverless && connected);
    // 13. The flash group.
    _KorSelkInstallFlashOperations(adapter, ops, driverless && connected);
    // The NVM write side.
    _KorSelkInstallNvmWriteOperations(adapter, ops, driverless && connected);
    // The transmit and receive path.
    if ((f & KOR_INIT_FLAG_TX_RX) != 0 && !driverless) {
        _KorSelkInstallQueueOperations(adapter, ops);
        _KorSelkInstallFrameOperations(ops);
        _KorSelkInstallVlanFiltering(ops);
        _KorSelkInstallStatisticsOperations(ops);
        _KorSelkInstallOffloadOperations(ops);
        _KorSelkInstallTxOffloadOperations(ops);
    }
}

uint32_t _KorSelkGetModuleId(KOR_ADAPTER_HANDLE /*h*/) { return KOR_SELK_MODULE_ID; }
