// The 10-gigabit adapter module: its per-adapter context KOR_PARVOX_ADAPTER_INTERFACE, the
// classification of PCI functions, the bring-up and release of a physical function, the slot
// installer, the register paths, the tools command interface of the admin-command generations
// with its ownership, and the small device operations the diagnostics and the update library
// build on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kor_adapter.h"
#include "kor_operations.h"
#include "kor_types.h"
#include "parvox_mac_types.h"
#include "shared/parvox_type.h"

// ---- Module identity (the module id is in public/) -------------------------------------------
// Register windows (BAR 0) by generation.
constexpr uint32_t KOR_PARVOX_REGISTER_WINDOW_OLDER = 0x20000;  // tqa, tqb, Tqd
constexpr uint32_t KOR_PARVOX_REGISTER_WINDOW_TQE = 0x40000;    // Tqe, TQF_x, TQF_a
constexpr uint32_t KOR_PARVOX_REGISTER_WINDOW_TQK = 0x100000;   // Tqk, Vqh
// The MSI-X table window, also the GetMsixTableSize answer.
constexpr uint32_t KOR_PARVOX_MSIX_WINDOW_SIZE = 0x4000;
// Number of shared-code MAC types the adapter MAC-type table maps (1 to 14).
constexpr uint32_t KOR_PARVOX_MAC_TABLE_ENTRIES = 14;

// Flash access modes of the admin-command generations.
constexpr uint32_t KOR_PARVOX_FLASH_MODE_ACI = 0;
constexpr uint32_t KOR_PARVOX_FLASH_MODE_SPI_DEBUG = 1;
constexpr uint32_t KOR_PARVOX_FLASH_MODE_BLANK = 4;
constexpr uint32_t KOR_PARVOX_FLASH_MODE_GLOBAL_BLANK = 5;

// Initialisation flags as this module reads them besides the access layer's named ones.
constexpr uint32_t KOR_PARVOX_INIT_IGNORE_API = 0x20;
constexpr uint32_t KOR_PARVOX_INIT_BASE_DRIVER_SERVED = 0x4000;

// Counters of the 10-gigabit statistics block, and the places of those a virtual function
// also keeps.
constexpr uint32_t KOR_PARVOX_STATISTICS_COUNTERS = 202;
constexpr uint32_t KOR_PARVOX_STAT_GOOD_RECEIVED = 60;
constexpr uint32_t KOR_PARVOX_STAT_MULTICAST_RECEIVED = 62;
constexpr uint32_t KOR_PARVOX_STAT_GOOD_TRANSMITTED = 63;
constexpr uint32_t KOR_PARVOX_STAT_GOOD_OCTETS_RECEIVED = 64;
constexpr uint32_t KOR_PARVOX_STAT_GOOD_OCTETS_TRANSMITTED = 65;
// The two packet counters UpdatePacketCounters adds to (an adapter reset clears them).
constexpr uint32_t KOR_PARVOX_STAT_TOTAL_RECEIVED = 82;
constexpr uint32_t KOR_PARVOX_STAT_TOTAL_TRANSMITTED = 83;

// ---- Records hanging from the context ---------------------------------------------------------------
// One transmit queue's ring (72 bytes, copied out whole by the queue-record queries).
struct KOR_PARVOX_TX_QUEUE {
    uint64_t RingPhysical;
    uint8_t* Ring;
    uint32_t DescriptorCount;
    uint32_t Reserved;       // 0 after a reset of the ring
    uint32_t NextToUse;      // the software tail
    uint32_t FreeResources;  // free descriptors found by the last count
    uint32_t HeadRegister;
    uint32_t TailRegister;
    uint64_t HeadWritebackPhysical;
    volatile uint32_t* HeadWriteback;
    uint32_t DescriptorType;  // 0 legacy, 1 advanced
    uint32_t* BufferIndex;    // the pool buffer of each descriptor (KOR_NO_TRANSMIT_BUFFER: none)
};
static_assert(sizeof(KOR_PARVOX_TX_QUEUE) == 72, "a transmit queue record is 72 bytes");

// One receive queue's ring and buffers (72 bytes).
struct KOR_PARVOX_RX_QUEUE {
    uint64_t RingPhysical;
    uint8_t* Ring;
    uint8_t* Shadow;  // the descriptors as they were given back, 16 bytes each
    uint32_t DescriptorCount;
    uint32_t NextToClean;
    uint32_t ReadyResources;  // ready descriptors found by the last count
    uint32_t Reserved;
    uint64_t* BufferPhysical;
    uint8_t** Buffer;
    uint32_t BufferCount;
    uint32_t HeadRegister;
    uint32_t TailRegister;
    uint32_t DescriptorType;  // 0 legacy, 1 advanced with one buffer
};
static_assert(sizeof(KOR_PARVOX_RX_QUEUE) == 72, "a receive queue record is 72 bytes");

// The NVM state of the admin-command generations read at bring-up (0xB6100, 0xB6108).
struct KOR_PARVOX_NVM_STATE {
    uint8_t NvmPresent;
    uint8_t ValidBank;
    uint8_t AltStructure;
    uint32_t ShadowRamSize;  // bytes
    uint8_t ShadowRamReady;
    uint8_t BlankFlash;
    uint8_t GlobalBlankFlash;
};

// A virtual function's state: the parent physical function it reaches its registers through,
// its index, and where its start and stop left it; on a physical function only EnabledVfs.
struct KOR_PARVOX_VF_STATE {
    uint8_t IsVf;
    uint8_t Started;
    uint8_t Stopped;
    uint8_t HardwareReady;  // the hardware initialisation ran
    uint32_t Index;         // ((device/function byte >> 1) & 0x3F) - 8
    KOR_ADAPTER_HANDLE Parent;
    uint32_t ResetCount;
    // A physical function: the number of virtual functions its last enable switched on (kept
    // per physical function, so that one function's list never shows another's).
    uint32_t EnabledVfs;
};

// ---- The module context ------------------------------------------------------------------------
// One zeroed allocation per adapter function, kept in the adapter's ModuleContext. The
// shared-code record comes first so that the context pointer is also the record pointer.
struct KOR_PARVOX_ADAPTER_INTERFACE {
    parvox_hw Hw;
    uint32_t TxQueueCount;
    uint32_t RxQueueCount;
    uint32_t CurrentRxQueue;
    uint32_t CurrentTxQueue;
    uint32_t FifoSize[2];         // GetFifoSize answers the sum
    uint32_t TxPacketBufferSize;  // GetTotalPacketBufferSize answers the sum with the next
    uint32_t RxPacketBufferSize;
    KOR_PARVOX_TX_QUEUE* TxQueues;
    KOR_PARVOX_RX_QUEUE* RxQueues;
    // Packet-buffer FIFO modes (0 one buffer, 1 eight, 2 four), 0 at bring-up.
    uint32_t TxFifoMode;
    uint32_t RxFifoMode;
    // The loopback mode last applied (KOR_LOOPBACK_MODE: 0 none, 1 MAC, 2 PHY, 3 transceiver,
    // 4 external).
    uint32_t LoopbackMode;
    // The module's hold of the tools command interface of Tqk and Vqh (whether it is used
    // at all is the shared code's `aci.use_tools`).
    int32_t ToolsAciRefCount;
    uint32_t ToolsAciLastStamp;  // seconds since the epoch, as last written to the stamp register
    KOR_PARVOX_NVM_STATE Nvm;
    uint8_t FlashAccessBit;  // bit 1 of 0xB6138
    uint8_t FlashInBarAllowed;
    uint8_t NvmHeld;  // the firmware's NVM resource is held by this module
    uint8_t FlashSetUp;
    uint8_t FlashSizeRediscovered;  // the SPI debug mode sized the flash by probing once
    uint8_t EmprEligible;           // the last activation chose the full-preservation base
    uint8_t EmprAvailable;          // the firmware offers the EMP reset after an activation
    uint32_t RequiredResetLevel;    // the reset the written firmware needs (KOR_RESET_LEVEL)
    // Register, MSI-X and flash windows.
    uint64_t RegisterPhysical;
    uint32_t RegisterWindowSize;
    uint64_t MsixPhysical;
    uintptr_t MsixVirtual;
    uint16_t IoPortBase;
    uint64_t FlashPhysical;
    uint32_t FlashMappedSize;
    uint8_t WindowReady;  // the configuration-space window (and its mutex) is set up
    // EEPROM geometry of the register-access generations: the SPI addressing width, and
    // whether an addressing mode has been proven to work (set once, never cleared).
    uint16_t EepromAddressBits;
    uint8_t EepromDetected;
    // The running statistics (the 10-gigabit statistics block) as last updated.
    uint64_t Statistics[KOR_PARVOX_STATISTICS_COUNTERS];
    // The firmware debug-dump walk (Tqk, Vqh): whether it was initialised, the cluster, and
    // the table and line index the next chunk asks for.
    uint8_t DebugDumpInitialized;
    uint8_t DebugDumpClusterId;
    uint16_t DebugDumpTableId;
    uint32_t DebugDumpIndex;
    // How the firmware log is fetched (0 events, 1 polling) and which event kind is meant,
    // as the caller's last configuration chose.
    uint32_t FwLogAcquisitionMethod;
    uint32_t FwLogEventSelector;
    // The PHY interface was taken by this library (the semaphore on the MACs before Tqk,
    // link management switched off on Tqk and Vqh): only then is it given back.
    uint8_t PhyInterfaceAcquired;
    KOR_PARVOX_VF_STATE Vf;
};
static_assert(offsetof(KOR_PARVOX_ADAPTER_INTERFACE, Hw) == 0, "the shared-code record comes first");

// ---- Access -----------------------------------------------------------------------------------
// The module context of a valid handle of this family, or null.
KOR_PARVOX_ADAPTER_INTERFACE* _KorParvoxGetContext(KOR_ADAPTER_HANDLE handle);
// The context whose shared-code record this is.
inline KOR_PARVOX_ADAPTER_INTERFACE* _KorParvoxContextOf(parvox_hw* hw) {
    return reinterpret_cast<KOR_PARVOX_ADAPTER_INTERFACE*>(hw);
}

// ---- Classification and bring-up ----------------------------------------------------------------
// The adapter MAC type of a shared-code MAC type (0: not a 10-gigabit device of this module).
KOR_MAC_TYPE _KorParvoxMacTypeFromSharedType(uint32_t sharedType);
// True for the shared code's virtual-function MAC types.
bool _KorParvoxIsVirtualFunctionSharedType(uint32_t sharedType);
KOR_MAC_TYPE _KorParvoxGetMacTypeFromSharedCode(parvox_hw* hw);
KOR_MAC_TYPE _KorParvoxGetMacTypeFromPci(const KOR_VENDOR_INFORMATION& information);
bool _KorParvoxIsDeviceFromPci(const KOR_VENDOR_INFORMATION& information);
// The flags bring-up keeps for a function: only the low 8 bits for a virtual function, told
// by its shared-code MAC type.
uint32_t _KorParvoxTrimInitFlags(uint32_t sharedType, uint32_t flags);
KOR_STATUS _KorParvoxInitializeAdapter(KOR_DEVICE_LOCATION location, KOR_DEVICE* device, KOR_ADAPTER_HANDLE handle,
                                       uint32_t flags);
// The entry checks both bring-ups share: the adapter record of a valid handle with a device
// record, or null with 1 (no handle or record) or 0xC86A2001 in *status.
KorAdapter* _KorParvoxBringUpEntry(KOR_ADAPTER_HANDLE handle, const KOR_DEVICE* device, KOR_STATUS* status);
// A zeroed module context hung on the adapter record; null when it cannot be allocated.
KOR_PARVOX_ADAPTER_INTERFACE* _KorParvoxAttachContext(KorAdapter* adapter);
// Zeroes the shared-code record and fills its register base, back pointer, stopped flag and
// the adapter's PCI identity.
void _KorParvoxFillHardwareIdentity(parvox_hw* hw, KorAdapter* adapter, uintptr_t registers);
KOR_STATUS _KorParvoxReleaseAdapter(KOR_ADAPTER_HANDLE handle);
// Maps the registers again, finds the flash again and fills the slots for register access
// through the mapped BAR.
KOR_STATUS _KorParvoxForceAccessToFlashByRegisters(KOR_ADAPTER_HANDLE handle, bool force);
KOR_STATUS _KorParvoxTestRegisterAccess(KorAdapter* adapter);
KOR_STATUS _KorParvoxStoreFlashAddress(KorAdapter* adapter, KOR_DEVICE* device);
uint32_t _KorParvoxRegisterWindowSize(KOR_MAC_TYPE macType);
// Fills the operation slots for the flags given (a pure function of the adapter's state).
void _KorParvoxSetupAdapterOperations(KorAdapter* adapter, uint32_t flags);

// The SFP kind GetSfpType answers for the shared code's SFP type: 0 none usable, 1 a module,
// 2 an empty cage, 3 a module it does not know.
uint32_t _KorParvoxSfpKind(uint32_t sfpType);

// ---- Register access ---------------------------------------------------------------------------
KOR_STATUS _KorParvoxReadRegister32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value);
KOR_STATUS _KorParvoxWriteRegister32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value);
KOR_STATUS _KorParvoxReadRegister32ByPort(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value);
KOR_STATUS _KorParvoxWriteRegister32ByPort(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value);
KOR_STATUS _KorParvoxConfigureCsrPciWindow(KOR_ADAPTER_HANDLE handle);
bool _KorParvoxIsPciCsrAccessSupported(KOR_ADAPTER_HANDLE handle);

// ---- Tools command interface and its ownership --------------------------------------------------------
KOR_STATUS _KorParvoxAcquireToolsAci(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorParvoxReleaseToolsAci(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorParvoxUpdateCsrTimestamp(KOR_ADAPTER_HANDLE handle);
const char* _KorParvoxGetAciErrorString(uint32_t code);
const char* _KorParvoxGetLastAciErrorString(KOR_ADAPTER_HANDLE handle);
// Notes the firmware's answer to a failed NVM command ("update", "erase") as the cause of the
// write's failure.
void _KorParvoxNoteNvmRefusal(KOR_ADAPTER_HANDLE handle, const char* command);
bool _KorTqkIsInRecoveryMode(KOR_ADAPTER_HANDLE handle);
constexpr uint32_t KOR_PARVOX_FW_VERSION_TEXT_SIZE = 64;
KOR_STATUS _KorTqkGetFirmwareVersion(KOR_ADAPTER_HANDLE handle, void* text);
KOR_STATUS _KorParvoxCheckFwApiSupport(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorTqkSendAdminQCommand(KOR_ADAPTER_HANDLE handle, void* desc, uint32_t descSize, void* buffer,
                                    uint32_t bufferSize, uint8_t unused);
KOR_STATUS _KorTqkRefreshCapabilities(KOR_ADAPTER_HANDLE handle);
// The transport over the tools mailbox, installed as the shared code's tools sender.
int parvox_tools_aci_send_cmd(parvox_hw* hw, parvox_aci_desc* desc, void* buffer, uint16_t buffer_size);

// ---- Firmware status and device information -------------------------------------------------------
KOR_STATUS _KorTqkGetFirmwareRecoveryMode(KOR_ADAPTER_HANDLE handle, uint32_t* mode);
KOR_STATUS _KorParvoxGetFirmwareStatus(KOR_ADAPTER_HANDLE handle, bool* corrupted);
KOR_STATUS _KorTqkReadDebugFlashInfo(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorTqkReadSerialNumber(KOR_ADAPTER_HANDLE handle, uint64_t* serial);
KOR_STATUS _KorTqkReadAltRam32(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t* value);
KOR_STATUS _KorTqkWriteAltRam32(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t value);
KOR_STATUS _KorParvoxGetAltRamSize(KOR_ADAPTER_HANDLE handle, uint32_t* size);
constexpr uint32_t KOR_PARVOX_ALT_RAM_DWORDS = 2048;

// ---- Flash of the admin-command generations ---------------------------------------------------------
uint32_t _KorTqkGetFlashAccessMode(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorTqkAcquireFlashOwnership(KOR_ADAPTER_HANDLE handle, uint32_t write);
KOR_STATUS _KorTqkReleaseFlashOwnership(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorTqkReadFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value);
KOR_STATUS _KorTqkReadFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value);
KOR_STATUS _KorTqkReadFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value);
bool _KorTqkIsFlashModuleSupported(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module);
bool _KorTqkIsFlashModuleSigned(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module);
// The halving size search over dword reads; fails with the last read's status when no read
// succeeded.
KOR_STATUS _KorTqkDiscoverFlashSize(KorAdapter* adapter, uint32_t* size);
// The Tqk/Vqh flash set-up: id, sizes and the flash slots.
KOR_STATUS _KorTqkSetupFlash(KorAdapter* adapter);
void _KorTqkInstallFlashOperations(KorAdapter* adapter);

// ---- Registration ---------------------------------------------------------------------------------
// Registers module 3 (its interface and the services it answers the generic libraries) with
// the access layer and the 10-gigabit diagnostic slot filler with the adapter list. Called
// once at program start-up.
KOR_STATUS KorParvoxRegisterModule();
const KOR_MODULE_INTERFACE* _KorParvoxGetModuleInterface();
KOR_STATUS _KorParvoxGetBrandingString(KOR_DEVICE_LOCATION location, char* buffer, uint32_t* length);
KOR_STATUS _KorParvoxGetBrandingStringFromIds(KOR_VENDOR_INFORMATION information, char* buffer, uint32_t* length);
