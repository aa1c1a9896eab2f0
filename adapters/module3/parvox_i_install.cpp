// The operation-slot installer of the 10-gigabit module. It is a pure function of the MAC
// type, the flags passed in, the device id, whether the OS layer runs in base-driver mode,
// the adapter's base-driver connection and the tools-ACI choice, and it may run at any time:
// every group overwrites what an earlier one stored. Slots this module has no operation for
// stay empty and answer "Not Implemented".
#include "kor_basedriver_flash.h"
#include "kor_flash_verify.h"
#include "kor_generic_services.h"
#include "parvox_i_internal.h"
#include "parvox_i_mac_addresses.h"
#include "parvox_i_queries.h"
#include "parvox_i_tqd_flash.h"
#include "parvox_i_flash_setup.h"
#include "parvox_i_tqe.h"
#include "parvox_i_tqk_diag.h"
#include "parvox_i_tqk_nvm.h"
#include "parvox_i_tqk_update.h"
#include "private/parvox_i_bypass.h"
#include "private/parvox_i_tqk_phy_interface.h"
#include "private/parvox_i_offloads.h"
#include "private/parvox_i_time_sync.h"
#include "private/parvox_i_txrx.h"
#include "private/parvox_i_eeprom.h"
#include "private/parvox_i_fifo.h"
#include "private/parvox_i_queue_pools.h"
#include "private/parvox_i_rx_filters.h"
#include "private/parvox_i_interrupts.h"
#include "private/parvox_i_phy_flash.h"
#include "private/parvox_nvm_features.h"
#include "private/parvox_i_vf.h"

namespace {

// Slot forms whose access-layer signature differs from the module function's.
KOR_STATUS _KorParvoxSlotInitializeAdapter(KOR_ADAPTER_HANDLE h, KOR_DEVICE_LOCATION location, KOR_DEVICE* device,
                                           uint32_t flags) {
    return _KorParvoxInitializeAdapter(location, device, h, flags);
}

KOR_STATUS _KorParvoxSlotSetupAdapterOperations(KOR_ADAPTER_HANDLE h) {
    if (!KorIsAdapterHandleValid(h)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(h);
    _KorParvoxSetupAdapterOperations(adapter, adapter->InitFlags);
    return KOR_SUCCESS;
}

// The slot after WriteMacRegister8: the I/O-port address.
KOR_STATUS _KorParvoxSlotGetIoPortBase(KOR_ADAPTER_HANDLE h, void* argument) {
    if (argument == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *static_cast<uint16_t*>(argument) = _KorParvoxGetIoPortBase(h);
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxSlotGetFlashWindowSize(KOR_ADAPTER_HANDLE /*h*/, uint32_t* size) {
    if (size == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *size = KOR_PARVOX_REGISTER_WINDOW_OLDER;
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxSlotReadFlashImage(KOR_ADAPTER_HANDLE h, uint8_t* buffer, uint32_t* size) {
    return _KorBaseDriverReadFlashImage(h, buffer, size, nullptr);
}

void _KorParvoxInstallEveryGeneration(KOR_ADAPTER_OPERATIONS& ops) {
    ops.SetupAdapterOperations = _KorParvoxSlotSetupAdapterOperations;
    ops.InitializeAdapter = _KorParvoxSlotInitializeAdapter;
    ops.ReleaseAdapter = _KorParvoxReleaseAdapter;
    ops.SetCsrAccessMethod = _KorParvoxSetCsrAccessMethod;
    ops.GetModuleStateFlag = _KorParvoxGetModuleStateFlag;
    ops.GetRegisterSetAddress = _KorParvoxGetRegisterSetAddress;
    ops.ReadMacRegister32 = _KorParvoxReadRegister32;
    ops.WriteMacRegister32 = _KorParvoxWriteRegister32;
    ops.Reserved28 = _KorParvoxSlotGetIoPortBase;
    ops.GetMsixTableSize = _KorParvoxGetMsixTableSize;
    ops.GetPhyAddress = _KorParvoxGetPhyAddress;
    ops.ResetPhy = _KorParvoxResetPhy;
    ops.GetPhyId = _KorParvoxGetPhyId;
    ops.GetPhyFirmwareVersion = _KorParvoxGetPhyFirmwareVersion;
    ops.ReadI2CEeprom8 = _KorParvoxReadI2CEeprom8;
    ops.WriteI2CEeprom8 = _KorParvoxWriteI2CEeprom8;
    ops.ReadI2CByte = _KorParvoxReadI2CByte;
    ops.ReadI2CCombined = _KorParvoxReadI2CCombined;
    ops.WriteI2CByte = _KorParvoxWriteI2CByte;
    ops.WriteI2CCombined = _KorParvoxWriteI2CCombined;
    ops.ReadAdapterMacAddress = _KorParvoxReadAdapterMacAddress;
    ops.GetSfpType = _KorParvoxGetSfpType;
    ops.GetMaxFilterCount = _KorParvoxGetMaxFilterCount;
    ops.SetReceiveAddress = _KorParvoxSetReceiveAddress;
    ops.GetVirtualDeviceInfo = _KorParvoxGetReceiveAddressEntry;
    ops.SetPhyAddress = _KorParvoxSetPhyAddress;
    ops.ForceAccessToFlashByRegisters = _KorParvoxForceAccessToFlashByRegisters;
    ops.GetFifoSize = _KorParvoxGetFifoSize;
    ops.GetMaxFrameSize = _KorParvoxGetMaxFrameSize;
    ops.GetMsixTableLocation = _KorParvoxGetMsixTableLocation;
    ops.GetVirtualDeviceCount = _KorParvoxGetReceiveAddressCount;
    ops.GetModuleId = _KorParvoxGetModuleId;
    ops.GetTotalPacketBufferSize = _KorParvoxGetTotalPacketBufferSize;
    ops.SetMacAddress = _KorParvoxSetMacAddress;
    ops.GetPortIndex = _KorParvoxGetPortIndex;
}

void _KorParvoxInstallAfterTqa(KOR_ADAPTER_OPERATIONS& ops) {
    ops.GetIpSecSaTableSize = _KorParvoxGetIpSecSaTableSize;
    ops.GetIpSecUsedSaCount = _KorParvoxGetIpSecUsedSaCount;
    ops.SendMailboxMessage = _KorParvoxSendMailboxMessage;
    ops.ReceiveMailboxMessage = _KorParvoxReceiveMailboxMessage;
    ops.GetNumOfSupportedVfs = _KorParvoxGetNumOfSupportedVfs;
    ops.EnableVirtualDevices = _KorParvoxEnableVirtualDevices;
    ops.ScanVirtualDevices = _KorParvoxScanVirtualDevices;
    ops.ReadThermalData = _KorParvoxReadThermalData;
}

// The register-access generations tqa to TQF_a.
void _KorParvoxInstallOlderGenerations(KorAdapter* adapter) {
    KOR_ADAPTER_OPERATIONS& ops = adapter->Operations;
    const KOR_MAC_TYPE macType = adapter->MacType;
    ops.ReadPhyRegister16 = _KorParvoxReadPhyRegister16;
    ops.ReadPhyRegister16Ex = _KorParvoxReadPhyRegister16Ex;
    ops.WritePhyRegister16 = _KorParvoxWritePhyRegister16;
    ops.WritePhyRegister16Ex = _KorParvoxWritePhyRegister16Ex;
    ops.ReadPartNumber = _KorParvoxReadPartNumber;
    ops.ReadPartNumberString = _KorParvoxReadPartNumberString;
    _KorParvoxInstallRegisterEepromOperations(ops, macType);
    _KorParvoxInstallPhyInterfaceOperations(ops, macType);
    ops.ReadMacAddressFromEeprom = _KorParvoxReadMacAddressFromEeprom;
    ops.WriteMacAddressToEeprom = _KorParvoxWriteMacAddressToEeprom;
    ops.ReadMacAddressFromEepromByIndex = _KorParvoxReadMacAddressFromEepromByIndex;
    ops.GetPortNumber = _KorParvoxGetPortNumber;
    ops.GetNvmVersion = _KorParvoxGetNvmVersionString;
    if (macType >= KOR_MAC_TYPE_PARVOX_TQD) {
        ops.GetFirmwareStatus = _KorParvoxGetFirmwareStatus;
    }
    if (macType == KOR_MAC_TYPE_PARVOX_TQD || macType == KOR_MAC_TYPE_PARVOX_TQE) {
        ops.CheckOverheating = _KorParvoxCheckOverheating;
        ops.ReadFlashControlState = _KorParvoxRestartPhyFirmware;
    }
    if (macType >= KOR_MAC_TYPE_PARVOX_TQE) {
        // The flash belongs to the firmware: every access is a host-interface command.
        ops.ReadFlash32 = _KorTqeReadFlash32;
        ops.ReadFlash16 = _KorTqeReadFlash16;
        ops.ReadFlash8 = _KorTqeReadFlash8;
        ops.WriteFlash32 = _KorTqeWriteFlash32;
        ops.WriteFlash16 = _KorTqeWriteFlash16;
        ops.WriteFlash8 = _KorTqeWriteFlash8;
        ops.ReadFlashImage = _KorTqeReadFlashImage;
        ops.WriteFlashRegion = _KorParvoxHostIfWriteFlashRegion;
        ops.EraseFlashRegion = _KorParvoxHostIfEraseFlashRegion;
        ops.GetFlashAccessMode = _KorTqeGetFlashAccessMode;
        ops.GetFlashSize = _KorParvoxGetFlashSize;
        ops.GetFirmwareVersion = _KorTqeGetFirmwareVersion;
        ops.GetFirmwareRecoveryMode = _KorTqeGetFirmwareRecoveryMode;
        ops.IsFlashModuleSupported = _KorTqeIsFlashModuleSupported;
        ops.IsFlashModuleSigned = _KorParvoxIsFlashModuleSigned;
        ops.GetFlashModuleSize = _KorTqeGetFlashModuleSize;
        ops.GetFlashModuleSizeFromBuffer = _KorTqeGetFlashModuleSizeFromBuffer;
        ops.GetFlashModulePointerOffset = _KorTqeGetFlashModulePointerOffset;
        ops.GetFlashModuleOffset = _KorTqeGetFlashModuleOffset;
        ops.GetModuleFromComboImage = _KorTqeGetModuleFromComboImage;
        ops.ReadFlashModule = _KorTqeReadFlashModule;
        ops.UpdateFlashModule = _KorTqeUpdateFlashModule;
        ops.WriteFlashImage = _KorTqeWriteFlashImage;
        ops.WriteSharedFlashImageEx = _KorTqeWriteSharedFlashImageEx;
        ops.ValidateImageForUpdate = _KorTqeValidateImageForUpdate;
        ops.VerifyFlash = KorGenericVerifyFlash;
        ops.VerifyNvm = KorGenericVerifyNvm;
        ops.VerifyNvmModule = _KorGenericVerifyNvmModule;
        ops.IsOptInSupported = _KorTqeIsOptInSupported;
        ops.UpdateMinimalSecurityRevision = _KorTqeUpdateMinimalSecurityRevision;
        ops.SendHostInterfaceCmd = _KorParvoxSendHostInterfaceCmd;
        _KorTqeInstallDirectFlashOperations(adapter);
    }
    if (macType == KOR_MAC_TYPE_PARVOX_TQF_X || macType == KOR_MAC_TYPE_PARVOX_TQF_A) {
        ops.ReadSbQrhbRegister = _KorParvoxReadSbQrhbRegister;
        ops.WriteSbQrhbRegister = _KorParvoxWriteSbQrhbRegister;
    }
}

KOR_STATUS _KorTqkSlotFindPfaSubmoduleOffsetInBuffer(KOR_ADAPTER_HANDLE /*h*/, uint16_t type, const uint16_t* words,
                                                     uint16_t count, uint32_t* offset) {
    return _KorTqkFindPfaSubmoduleOffsetInBuffer(type, words, count, offset);
}

// The TLV lookups of the slot table run on the device: the two values between the type and
// the output are not an image.
KOR_STATUS _KorTqkSlotGetTlvOffset(KOR_ADAPTER_HANDLE h, uint32_t type, uint32_t, uint32_t, uint32_t* offset) {
    return _KorTqkGetTlvOffset(h, (uint16_t)type, nullptr, 0, offset);
}

KOR_STATUS _KorTqkSlotGetTlvSize(KOR_ADAPTER_HANDLE h, uint32_t type, uint32_t, uint32_t, uint32_t* length) {
    if (length == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint16_t words = 0;
    const KOR_STATUS status = _KorTqkGetTlvSize(h, (uint16_t)type, nullptr, 0, &words);
    if (status == KOR_SUCCESS) {
        *length = words;
    }
    return status;
}

KOR_STATUS _KorTqkSlotFindPfaSubmoduleInBuffer(KOR_ADAPTER_HANDLE /*h*/, uint16_t type, uint16_t, uint16_t count,
                                               const uint16_t* words, uint16_t* length) {
    return _KorTqkFindPfaSubmoduleInBuffer(type, words, count, nullptr, length);
}

KOR_STATUS _KorTqkSlotGetPfaTlvTypes(KOR_ADAPTER_HANDLE h, void* argument) {
    if (argument == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const auto* a = static_cast<const KOR_TQK_PFA_TYPES_ARGUMENT*>(argument);
    return _KorTqkGetPfaTlvTypes(h, a->Image, a->ImageWords, a->Count, a->Types);
}

KOR_STATUS _KorTqkSlotReadPfa(KOR_ADAPTER_HANDLE h, void* argument) {
    if (argument == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const auto* a = static_cast<const KOR_TQK_PFA_READ_ARGUMENT*>(argument);
    return _KorTqkReadPfa(h, a->Image, a->ImageWords, a->Length, a->Words);
}

// The shadow-RAM words, identity words, banks, PFA and MAC addresses of Tqk and Vqh.
void _KorTqkInstallNvmOperations(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops) {
    ops.GetEepromSize = _KorTqkGetEepromSize;
    ops.IsPendingUpdate = _KorTqkIsPendingUpdate;
    ops.ReadEeprom16 = _KorTqkReadShadowRam16;
    ops.ReadEepromBuffer16 = _KorTqkReadShadowRamBuffer16;
    ops.WriteEeprom16 = _KorTqkWriteShadowRam16;
    ops.UpdateEepromChecksum = _KorTqkUpdateShadowRamSwChecksum;
    ops.CalculateShadowRamSwChecksum = _KorTqkCalculateShadowRamSwChecksum;
    ops.ValidateEepromChecksum = _KorTqkVerifyShadowRamSwChecksum;
    ops.GetNvmVersion = _KorTqkGetNvmVersionString;
    ops.ReadPartNumberString = _KorTqkReadPartNumberString;
    ops.ReadETrackId = _KorTqkReadETrackId;
    ops.GetModuleFromComboImage = _KorTqkGetModuleFromComboImage;
    ops.GetNetlistVersion = _KorTqkGetNetlistVersion;
    ops.FindPfaSubmoduleOffsetInBuffer = _KorTqkSlotFindPfaSubmoduleOffsetInBuffer;
    ops.GetTlvOffset = _KorTqkSlotGetTlvOffset;
    ops.GetTlvSize = _KorTqkSlotGetTlvSize;
    ops.Reserved141 = _KorTqkSlotGetPfaTlvTypes;
    ops.FindPfaSubmoduleInBuffer = _KorTqkSlotFindPfaSubmoduleInBuffer;
    ops.Reserved143 = _KorTqkSlotReadPfa;
    ops.ReadMacAddressFromEeprom = _KorTqkReadMacAddressFromEeprom;
    ops.ReadMacAddressFromEepromByIndex = _KorTqkReadMacAddressFromEepromByIndex;
    ops.WriteMacAddressToEeprom = _KorTqkWriteMacAddressToEeprom;
    ops.WriteMacAddressByIndex = _KorTqkWriteMacAddressByIndex;
    // The firmware keeps the factory settings only where it reaches the flash itself.
    const uint32_t mode = _KorTqkGetFlashAccessMode(adapter);
    ops.SaveFactorySettings = mode == KOR_PARVOX_FLASH_MODE_ACI || mode == KOR_PARVOX_FLASH_MODE_SPI_DEBUG
                                  ? _KorTqkSaveFactorySettings
                                  : nullptr;
    // The EEPROM slots every generation of the family shares.
    ops.WriteShadowRamBuffer16 = _KorParvoxWriteShadowRamBuffer16;
    ops.GetEepromType = _KorParvoxGetEepromType;
    ops.CalculateEepromSizeWord = _KorParvoxCalculateEepromSizeWord;
    ops.ManuallyDetectEeprom = _KorParvoxManuallyDetectEeprom;
    ops.GetEepromFlashSize = _KorParvoxGetEepromFlashSize;
    ops.WriteETrackId = _KorParvoxWriteETrackId;
}

// The admin-command generations Tqk and Vqh.
void _KorParvoxInstallAciGenerations(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops, uint32_t flags) {
    ops.SendAdminQCommand = _KorTqkSendAdminQCommand;
    ops.SendHostInterfaceCmd = _KorParvoxSendHostInterfaceCmd;
    ops.ReceiveAdminQEvent = _KorTqkReceiveAdminQEvent;
    ops.CheckOverheating = _KorTqkCheckOverheating;
    ops.GetFirmwareVersion = _KorTqkGetFirmwareVersion;
    ops.GetFirmwareStatus = _KorParvoxGetFirmwareStatus;
    ops.GetFirmwareRecoveryMode = _KorTqkGetFirmwareRecoveryMode;
    ops.ReadSerialNumber = _KorTqkReadSerialNumber;
    ops.GetFlashAccessMode = _KorTqkGetFlashAccessMode;
    ops.AcquireFlashOwnership = _KorTqkAcquireFlashOwnership;
    ops.ReleaseFlashOwnership = _KorTqkReleaseFlashOwnership;
    KOR_PARVOX_ADAPTER_INTERFACE* context = static_cast<KOR_PARVOX_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    const bool toolsAci = context != nullptr && context->Hw.aci.use_tools != 0;
    if (flags != 0 && (!KorIsDriverlessMode() || toolsAci)) {
        ops.ReadAltRam32 = _KorTqkReadAltRam32;
        ops.WriteAltRam32 = _KorTqkWriteAltRam32;
        ops.GetAltRamSize = _KorParvoxGetAltRamSize;
    }
    _KorTqkInstallNvmOperations(adapter, ops);
    _KorTqkInstallUpdateOperations(ops);
    _KorTqkInstallDiagnosticOperations(ops);
    _KorTqkInstallPhyInterfaceOperations(ops);
    if (adapter->MacType == KOR_MAC_TYPE_PARVOX_TQK) {
        ops.ReadSbQrhbRegister = _KorTqkReadSbQrhbRegister;
        ops.WriteSbQrhbRegister = _KorTqkWriteSbQrhbRegister;
    }
    if (_KorTqkGetFlashAccessMode(adapter) == KOR_PARVOX_FLASH_MODE_BLANK) {
        // A blank flash has no MAC address of its own: the one of the NVM image is used.
        ops.ReadAdapterMacAddress = _KorTqkReadAdapterMacAddress;
        ops.SetMacAddress = _KorTqkSetAdapterMacAddress;
    }
}

}  // namespace

void _KorParvoxSetupAdapterOperations(KorAdapter* adapter, uint32_t flags) {
    KOR_ADAPTER_OPERATIONS& ops = adapter->Operations;
    const KOR_MAC_TYPE macType = adapter->MacType;
    _KorParvoxInstallEveryGeneration(ops);
    // The analog and FIFO windows (parvox_i_fifo.cpp).
    _KorParvoxInstallFifoOperations(adapter, ops);
    // The MSI capability (parvox_i_interrupts.cpp).
    _KorParvoxInstallInterruptOperations(ops);
    if (macType != KOR_MAC_TYPE_PARVOX_TQA) {
        _KorParvoxInstallAfterTqa(ops);
    }
    if (_KorParvoxIsAciGeneration(macType)) {
        _KorParvoxInstallAciGenerations(adapter, ops, flags);
    } else {
        _KorParvoxInstallOlderGenerations(adapter);
        _KorParvoxInstallRegisterFlashOperations(adapter);
        _KorParvoxInstallFeatureConfigOperations(adapter);
        _KorParvoxInstallPhyFlashOperations(adapter);
    }
    // The register path.
    if (macType > KOR_MAC_TYPE_PARVOX_TQB &&
        (flags & (KOR_INIT_FLAG_CONFIG_ACCESS | KOR_INIT_FLAG_IO_ACCESS)) == KOR_INIT_FLAG_CONFIG_ACCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_INIT, "Access to the CSR via PCI I/O Configuration Space - enabled\n");
        ops.ReadMacRegister32 = _KorReadMacRegisterViaPciConfig;
        ops.WriteMacRegister32 = _KorWriteMacRegisterViaPciConfig;
        ops.IsPciCsrAccessSupported = _KorParvoxIsPciCsrAccessSupported;
    } else if ((flags & (KOR_INIT_FLAG_CONFIG_ACCESS | KOR_INIT_FLAG_IO_ACCESS)) == KOR_INIT_FLAG_IO_ACCESS) {
        ops.ReadMacRegister32 = _KorParvoxReadRegister32ByPort;
        ops.WriteMacRegister32 = _KorParvoxWriteRegister32ByPort;
    }
    // Registers and flash through the base driver.
    if (_KorParvoxBaseDriverRoute(adapter, flags)) {
        ops.ReadMacRegister32 = _KorBaseDriverReadRegister32;
        ops.WriteMacRegister32 = _KorBaseDriverWriteRegister32;
        ops.ReadFlash8 = _KorBaseDriverReadFlash8;
        ops.ReadFlash16 = _KorBaseDriverReadFlash16;
        ops.ReadFlash32 = _KorBaseDriverReadFlash32;
        ops.WriteFlash8 = _KorBaseDriverWriteFlash8;
        ops.WriteFlash16 = _KorBaseDriverWriteFlash16;
        ops.WriteFlash32 = _KorBaseDriverWriteFlash32;
        ops.ReadFlashImage = _KorParvoxSlotReadFlashImage;
        ops.GetFlashWindowSize = _KorParvoxSlotGetFlashWindowSize;
        ops.VerifyFlash = _KorBaseDriverVerifyFlash;
    }
    if (_KorParvoxIsAciGeneration(macType) && (flags & KOR_INIT_FLAG_FLASH) != 0) {
        _KorTqkInstallFlashOperations(adapter);
    }
    // The function that bring-up marks as the bypass adapter carries the bypass slots.
    if (_KorParvoxIsBypassFunction(adapter)) {
        _KorParvoxInstallBypassOperations(ops);
    }
    // The data path: rings, transmit and receive, statistics, loopback modes and the link.
    _KorParvoxInstallRingOperations(ops);
    _KorParvoxInstallDataPathOperations(ops);
    _KorParvoxInstallBatchOperations(ops);
    _KorParvoxInstallStatisticsOperations(adapter, ops);
    _KorParvoxInstallLinkOperations(adapter, ops);
    // The offload model and its capability word (parvox_i_offloads.cpp).
    _KorParvoxInstallOffloadOperations(ops);
    _KorParvoxInstallTimeSyncOperations(adapter->MacType, ops);
    // Receive filters, queue pools and the packet buffers (parvox_i_rx_filters.cpp,
    // parvox_i_queue_pools.cpp).
    _KorParvoxInstallRxFilterOperations(adapter, ops);
    _KorParvoxInstallQueuePoolOperations(adapter, ops);
    adapter->OffloadCapabilities =
        _KorParvoxOffloadCapabilityWord(macType, adapter->PciRevision) & KOR_PARVOX_BUILT_OFFLOADS;
}
