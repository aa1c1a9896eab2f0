// The 40-gigabit adapter module: its per-adapter context KOR_SELK_ADAPTER_INTERFACE, the
// classification of PCI functions, the bring-up and release of an adapter, the slot installer,
// the admin queue and its tools-queue ownership, the base driver's pass-through and the small
// device operations that the diagnostics and the update library build on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kor_adapter.h"
#include "kor_operations.h"
#include "kor_private_ops.h"
#include "kor_types.h"
#include "selk_mac_types.h"
#include "shared/selk_commands.h"
#include "shared/selk_device.h"
#include "shared/selk_type.h"

// ---- Module identity (the module id is in public/) -------------------------------------------
// Length of the mapped register window (BAR 0); offsets above its last byte are refused.
constexpr uint32_t KOR_SELK_REGISTER_WINDOW_SIZE = 0x400000;
// Length of the MSI-X table window (BAR 1), also the GetMsixTableSize answer.
constexpr uint32_t KOR_SELK_MSIX_WINDOW_SIZE = 0x8000;
// Admin-queue geometry every adapter starts with.
constexpr uint16_t KOR_SELK_AQ_ENTRIES = 32;
constexpr uint16_t KOR_SELK_AQ_BUFFER_SIZE = 4096;
// Flash access mode of a blank NVM (no firmware running).
constexpr uint32_t KOR_SELK_FLASH_MODE_BLANK = 4;

// ---- Records hanging from the context ---------------------------------------------------------------
// The protocol-engine state of the diagnostics: only the adapter back pointer is fixed (the
// hardware record's second field).
struct KOR_SELK_PE_HW {
    uint32_t Reserved;
    KorAdapter* Adapter;
};
struct KOR_SELK_PE_INTERFACE {
    KOR_SELK_PE_HW* Hw;
    void* Engine;  // the engine the diagnostics brought up (shared/pe/selk_pe_bringup.h)
};

// One transmit or receive queue's record (selk_i_queues.cpp): the descriptor ring in DMA memory
// and its software copy, the ring positions, and per queue kind the buffers or the head
// write-back word.
struct KOR_SELK_QUEUE_CONTROL {
    uint64_t RingPhysical;
    uint8_t* Ring;
    uint8_t* SoftwareRing;  // the same size as the ring
    uint32_t DescriptorCount;
    uint32_t NextToClean;
    uint32_t NextToUse;        // receive: the completed descriptors the last count found
    uint32_t FreeCount;        // transmit: the last resource count
    uint64_t* BufferPhysical;  // receive: one per buffer
    uint32_t Spare;
    void* PerDescriptor;      // transmit: uint32_t pool index per descriptor; receive: uint8_t* per buffer
    uint64_t HeadWbPhysical;  // transmit: the head write-back word's bus address
    uint32_t BufferCount;     // receive: the number of buffers
    uint32_t* HeadWb;         // transmit: the head write-back word
    uint32_t InitialTail;     // receive: the tail written at set-up
    uint32_t DescriptorType;  // receive: 0 16-byte, 1 32-byte descriptors
};

// The copy of a queue record that the queue-record slots hand out: the record's fields in their
// order, the last two shared by the queue kinds (transmit: the head write-back word's bus
// address and the word; receive: the buffer count, the initial tail and the descriptor type).
struct KOR_SELK_QUEUE_RECORD {
    uint64_t RingPhysical;
    uint8_t* Ring;
    uint8_t* SoftwareRing;
    uint32_t DescriptorCount;
    uint32_t NextToClean;
    uint32_t NextToUse;
    uint32_t FreeCount;
    uint64_t* BufferPhysical;
    uint32_t Spare;
    void* PerDescriptor;
    union {
        uint64_t HeadWbPhysical;
        uint32_t BufferCount;
    };
    union {
        uint32_t* HeadWb;
        struct {
            uint32_t InitialTail;
            uint32_t DescriptorType;
        } Rx;
    };
};
static_assert(sizeof(KOR_SELK_QUEUE_RECORD) == 80, "the queue record copy is 80 bytes on a 64-bit build");

// The saved switch configuration: the 16-byte header and the reported 16-byte elements.
constexpr uint32_t KOR_SELK_SWITCH_CONFIG_SIZE = 512;
constexpr uint32_t KOR_SELK_SWITCH_ELEMENT_SIZE = 16;

// The firmware debug dump's position.
struct KOR_SELK_DEBUG_DUMP_STATE {
    uint8_t Initialized;
    uint8_t ClusterId;
    uint8_t TableId;
    uint32_t Index;
};

// ---- Statistics record ---------------------------------------------------------------------------
constexpr uint32_t KOR_SELK_STATISTICS_COUNTERS = 107;
struct KOR_SELK_STATISTICS {
    uint64_t Counter[KOR_SELK_STATISTICS_COUNTERS];
};
static_assert(sizeof(KOR_SELK_STATISTICS) == 856, "the statistics record is 856 bytes");

// ---- The external PHY ----------------------------------------------------------------------------
// What the module keeps of the external PHY besides the adapter record's fields: its type, the
// PHY address and MDIO number of each PHY port and the current one, the PHY whose flash holds
// the PHY firmware, the bit-banged I2C port, and the identification NVM's place.
struct KOR_SELK_EXTERNAL_PHY {
    uint32_t Type;
    uint32_t Address[4];
    uint8_t PortMap[4];
    uint8_t CurrentPort;
    uint8_t InfoValid;
    uint8_t Cs4227Detected;
    uint8_t BitBangPort;
    uint32_t FlashPhyAddress;
    uint8_t IdNvmDeviceAddress;
    uint8_t IdNvmPort;
    uint16_t RaskSavedF418;
};

// ---- The module context ------------------------------------------------------------------------
// One zeroed allocation per adapter, kept in the adapter's ModuleContext. The shared-code
// record comes first so that the context can be handed to the shared code as a selk_hw.
struct KOR_SELK_ADAPTER_INTERFACE {
    selk_hw Hw;
    KOR_SELK_PE_INTERFACE* PeInterface;  // with its hardware record, allocated with the context
    // Transmit and receive bookkeeping.
    uint32_t TxQueueCount;
    uint32_t RxQueueCount;
    uint32_t FirstQueue;
    KOR_SELK_QUEUE_CONTROL* TxControl;
    KOR_SELK_QUEUE_CONTROL* RxControl;
    uint32_t FirstVector;
    uint32_t CurrentTxQueue;
    uint32_t CurrentRxQueue;
    uint8_t PhyTypeLoopback;
    // The 16-bit value of the VSI information that the transmit contexts take as ready list.
    uint16_t QueueSetHandle;
    uint8_t VirtualFunction;
    // A VF opened as an adapter of its own: its VF object (selk_i_vf.h) and the open PF adapter
    // that drives it (selk_i_sriov.cpp).
    KOR_VF_OBJECT* VfObject;
    KOR_ADAPTER_HANDLE VfParent;
    uint8_t VlanFilterSet;
    // The MAC control register the register method of MAC loopback saved, for this adapter.
    uint32_t SavedMacControl;
    uint8_t SwitchLoopbackActive;
    // The last raw value of every statistics register (Statistics holds the counters).
    KOR_SELK_STATISTICS StatisticsRaw;
    // Switch state.
    uint8_t* SwitchConfig;  // header and reported elements, KOR_SELK_SWITCH_CONFIG_SIZE at most
    uint32_t SwitchConfigSize;
    uint32_t MacSeid;
    uint32_t PfSeid;
    uint32_t MainVsiSeid;
    uint16_t VebSeid;
    uint16_t VebUplink;
    uint8_t VebPresent;
    selk_vsi_context MainVsi;  // the main VSI's parameters as the firmware reported them
    // Firmware debug dump, update flows and the tools-queue reference count.
    KOR_SELK_DEBUG_DUMP_STATE DebugDump;
    int32_t UpdateFlowCount;
    // Set by the shared flash image write for the duration of a layout transition: the module
    // map then answers for the layout the device is about to get.
    uint8_t TransitionPending;
    int32_t ToolsQRefCount;
    // The reset level the last module-14 write asks for (KOR_RESET_LEVEL).
    uint32_t RequiredResetLevel;
    // Register and flash access.
    uint8_t FlashAccessMode;      // bit 0 of 0x78E8C (the debug indication); 0 when switched off
    uint8_t FlashSizeDiscovered;  // the flash size was found by a probe
    uint8_t WindowReady;          // the configuration-space window (and its mutex) is set up
    uint64_t RegisterPhysical;    // BAR 0
    uint64_t MsixPhysical;        // BAR 1
    uintptr_t MsixVirtual;
    uint64_t FlashPhysical;  // flash behind the memory BAR, 0 in protected flash mode
    uint32_t FlashMappedSize;
    uint32_t FlashSize;              // the size used for access
    KOR_SELK_STATISTICS Statistics;  // as last updated by the statistics operations
    // Filter control handed to the shared code.
    selk_filter_control_settings FilterControl;
    KOR_SELK_EXTERNAL_PHY ExternalPhy;
};
static_assert(offsetof(KOR_SELK_ADAPTER_INTERFACE, Hw) == 0, "the shared-code record comes first");

// ---- Access -----------------------------------------------------------------------------------
// The module context of a valid handle of this family, or null.
KOR_SELK_ADAPTER_INTERFACE* _KorSelkGetContext(KOR_ADAPTER_HANDLE handle);
// The adapter record and context of a valid handle of this family (false, both null, otherwise).
bool _KorSelkResolve(KOR_ADAPTER_HANDLE handle, KorAdapter** adapter, KOR_SELK_ADAPTER_INTERFACE** context);

// ---- Classification and bring-up ----------------------------------------------------------------
// The five PCI ids of a function, as the classification reads them.
struct KOR_SELK_PCI_IDS {
    uint16_t VendorId;
    uint16_t DeviceId;
    uint16_t SubsystemVendorId;
    uint16_t SubsystemId;
    uint8_t Revision;
};
KOR_MAC_TYPE _KorSelkGetMacTypeFromPci(const KOR_SELK_PCI_IDS& ids);
bool _KorSelkIsDeviceFromPci(const KOR_SELK_PCI_IDS& ids);
bool _KorSelkSetAdapterMacType(KorAdapter* adapter);
// Whether a MAC type of this module is a virtual function's.
bool _KorSelkIsVirtualFunctionMac(KOR_MAC_TYPE macType);
KOR_STATUS _KorSelkInitializeAdapter(KOR_DEVICE_LOCATION location, KOR_DEVICE* device, KOR_ADAPTER_HANDLE* handle,
                                     uint32_t flags);
void _KorSelkInstallInterface(KorAdapter* adapter, uint32_t flags);
KOR_STATUS _KorSelkTestRegisterAccess(KorAdapter* adapter);
bool _KorSelkIsPciCsrAccessSupported(KOR_ADAPTER_HANDLE handle);
uint32_t _KorSelkGetPfNumber(KOR_ADAPTER_HANDLE handle);
uint32_t _KorSelkGetAbsoluteQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue);
KOR_STATUS _KorSelkDiscoverCapabilities(KorAdapter* adapter, bool device);
KOR_STATUS _KorSelkGetSwitchConfiguration(KorAdapter* adapter);

// ---- Registers ---------------------------------------------------------------------------------
KOR_STATUS _KorSelkReadMacRegister32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value);
KOR_STATUS _KorSelkWriteMacRegister32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value);
KOR_STATUS _KorSelkDummyReadMacRegister32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value);
KOR_STATUS _KorSelkDummyWriteMacRegister32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value);
// Register access that also works while the firmware guards the registers: through the
// register slots when the flash access mode is set, else through the firmware's debug commands.
KOR_STATUS _KorSelkReadRegister(KorAdapter* adapter, uint32_t offset, uint32_t* value);
KOR_STATUS _KorSelkWriteRegister(KorAdapter* adapter, uint32_t offset, uint32_t value);

// ---- Firmware identity and the EMP reset wait ------------------------------------------------------
KOR_STATUS _KorSelkGetFirmwareMode(KOR_ADAPTER_HANDLE handle, uint32_t* mode);
bool _KorSelkIsFirmwareInRecoveryMode(KorAdapter* adapter);
// True when a recovery firmware runs that found no valid shadow RAM: the words it answers are
// what a write cut short left in a bank, not the device's settings.
bool _KorSelkIsShadowRamLost(KorAdapter* adapter);
KOR_STATUS _KorSelkWaitForEmpReset(KorAdapter* adapter);
uint32_t _KorSelkGetFlashAccessMode(KOR_ADAPTER_HANDLE handle);

// ---- Admin queue and tools-queue ownership ------------------------------------------------------------
KOR_STATUS _KorSelkAcquireToolsAq(KorAdapter* adapter, bool setPfContext);
KOR_STATUS _KorSelkReleaseToolsAq(KorAdapter* adapter);
KOR_STATUS _KorSelkInitializeAdminQ(KOR_ADAPTER_HANDLE handle, uint32_t entries);
KOR_STATUS _KorSelkShutdownAdminQ(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorSelkSendAdminQCmd(KOR_ADAPTER_HANDLE handle, void* desc, uint32_t descSize, void* buffer,
                                 uint32_t bufferSize, uint8_t useCookie);
KOR_STATUS _KorSelkCleanAdminQ(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorSelkReceiveAdminQEvent(KOR_ADAPTER_HANDLE handle, void* desc, uint32_t descSize, void* buffer,
                                      uint32_t bufferSize, uint32_t* pending);
KOR_STATUS _KorSelkWaitForAqEvent(KorAdapter* adapter, uint16_t opcode, uint32_t timeoutMs, selk_aq_desc* out,
                                  uint32_t outSize);
constexpr uint32_t KOR_SELK_FW_VERSION_TEXT_SIZE = 64;
KOR_STATUS _KorSelkGetFirmwareVersion(KOR_ADAPTER_HANDLE handle, char* text);
KOR_STATUS _KorSelkCheckFwApiSupport(KOR_ADAPTER_HANDLE handle);
// A shared-code status as a KOR status (`send`: the answer of a send).
KOR_STATUS _KorSelkMapStatus(selk_status status, bool send);
const char* _KorSelkGetStatusString(selk_status status);
// The module's send route for every shared-code command (installed as the record's
// send_aq_cmd service): base driver, or the rings with the critical-error recovery of the
// tools queue.
selk_status _KorSelkOsdepSendAqCmd(selk_hw* hw, selk_aq_desc* desc, void* buffer, uint16_t size,
                                   selk_asq_cmd_details* details);

// ---- The base driver's pass-through ----------------------------------------------------------------
// `size`: in, the data bytes in `buffer`; out, the data bytes returned.
KOR_STATUS _KorSelkBaseDriverExecuteAqCommand(KorAdapter* adapter, selk_aq_desc* desc, void* buffer, uint32_t* size,
                                              bool nvmWrite);
// kind 1: the write-back of the last command; kind 2: the event of `opcode`. `buffer` holds
// the descriptor and its data; `size` is its length in and the returned length out.
constexpr uint32_t KOR_SELK_BD_WRITE_BACK = 1;
constexpr uint32_t KOR_SELK_BD_EVENT = 2;
KOR_STATUS _KorSelkBaseDriverGetDescriptor(KorAdapter* adapter, uint16_t opcode, uint32_t kind, uint8_t* buffer,
                                           uint32_t* size);
KOR_STATUS _KorSelkBaseDriverGetDriverStatus(KorAdapter* adapter);
KOR_STATUS _KorSelkBaseDriverWaitForDriverReadiness(KorAdapter* adapter, uint32_t timeoutMs, uint32_t intervalUs);
KOR_STATUS _KorSelkBaseDriverGetFlashSize(KOR_ADAPTER_HANDLE handle, uint32_t* size);
KOR_STATUS _KorSelkBaseDriverGetDriverFeatures(KOR_ADAPTER_HANDLE handle, void* buffer, uint32_t* size);

// ---- Start, stop, release and resets ---------------------------------------------------------------
KOR_STATUS _KorSelkStartAdapter(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorSelkStopAdapter(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorSelkReleaseAdapter(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorSelkResetAdapter(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorSelkResetAdapterEx(KOR_ADAPTER_HANDLE handle, uint32_t type);
KOR_STATUS _KorSelkPerformReset(KorAdapter* adapter, uint32_t type);

// ---- Device information, LEDs, wake-up, time sync, alternate RAM --------------------------------------
uintptr_t _KorSelkGetRegisterSetAddress(KOR_ADAPTER_HANDLE handle, uint64_t* physical);
uint32_t _KorSelkGetPortNumber(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorSelkGetFirmwareStatus(KOR_ADAPTER_HANDLE handle, uint32_t* status);
KOR_STATUS _KorSelkReadPartNumberString(KOR_ADAPTER_HANDLE handle, char* text, uint32_t* length);
KOR_STATUS _KorSelkCheckOverheating(KOR_ADAPTER_HANDLE handle, bool* overheated);
KOR_STATUS _KorSelkSetAdapterLed(KOR_ADAPTER_HANDLE handle, bool on);
KOR_STATUS _KorSelkBlinkAdapterLed(KOR_ADAPTER_HANDLE handle, uint32_t seconds, uint32_t intervalMs);
KOR_STATUS _KorSelkSetWakeUpFilterControl(KOR_ADAPTER_HANDLE handle, uint32_t value);
KOR_STATUS _KorSelkClearWakeUpStatus(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorSelkGetWakeUpStatus(KOR_ADAPTER_HANDLE handle, uint32_t* flags);
KOR_STATUS _KorSelkGetSystemTime(KOR_ADAPTER_HANDLE handle, uint64_t* time);
KOR_STATUS _KorSelkGetTxTimestamp(KOR_ADAPTER_HANDLE handle, uint64_t* stamp);
KOR_STATUS _KorSelkCheckTxTimestamp(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorSelkGetRxTimestamp(KOR_ADAPTER_HANDLE handle, uint64_t* stamp);
KOR_STATUS _KorSelkCheckRxTimestamp(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorSelkSetTimeIncrement(KOR_ADAPTER_HANDLE handle, uint32_t divisor, uint32_t amount);
KOR_STATUS _KorSelkAdjustSystemTime(KOR_ADAPTER_HANDLE handle, int64_t nanoseconds);
KOR_STATUS _KorSelkEnableRxFcoeFiltering(KOR_ADAPTER_HANDLE handle, bool enable);
constexpr uint32_t KOR_SELK_ALT_RAM_DWORDS = 2048;
KOR_STATUS _KorSelkReadAltRam32(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t* value);
KOR_STATUS _KorSelkWriteAltRam32(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t value);
KOR_STATUS _KorSelkReadAltRam(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t count, uint32_t* buffer);
KOR_STATUS _KorSelkWriteAltRam(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t count, const uint32_t* buffer);
KOR_STATUS _KorSelkCloseAltRamConfiguration(KorAdapter* adapter);

// ---- Firmware debug dump ------------------------------------------------------------------------------
constexpr uint32_t KOR_SELK_DEBUG_DUMP_LAST_TYPE = 17;
constexpr uint32_t KOR_SELK_DEBUG_DUMP_LAST_CLUSTER = 10;
KOR_STATUS _KorSelkIsFwDebugDumpClusterAvailable(KOR_ADAPTER_HANDLE handle, uint32_t type, bool* available);
KOR_STATUS _KorSelkInitializeFwDebugDump(KOR_ADAPTER_HANDLE handle, uint32_t type);
KOR_STATUS _KorSelkAcquireFwDebugDump(KOR_ADAPTER_HANDLE handle, void* buffer, uint16_t* length, bool* more,
                                      uint8_t* nextTable, uint32_t* nextIndex);

// ---- Flash set-up at bring-up ------------------------------------------------------------------------
KOR_STATUS _KorSelkStoreFlashAddress(KorAdapter* adapter);
KOR_STATUS _KorSelkInitFlashRegisterInterface(KorAdapter* adapter);
KOR_STATUS _KorSelkMapAndIdFlash(KorAdapter* adapter);
// The halving size search over one-byte admin-queue reads.
KOR_STATUS _KorSelkAqDiscoverFlashSize(KorAdapter* adapter, uint32_t* size);
KOR_STATUS _KorSelkGetFlashSize(KOR_ADAPTER_HANDLE handle, uint32_t* size);
KOR_STATUS _KorSelkGetFlashId(KOR_ADAPTER_HANDLE handle, uint16_t* id);
KOR_STATUS _KorSelkGetFlashInfo(KOR_ADAPTER_HANDLE handle, KOR_FLASH_INFO* info);
KOR_STATUS _KorSelkAcquireFlashOwnership(KOR_ADAPTER_HANDLE handle, uint32_t write);
KOR_STATUS _KorSelkReleaseFlashOwnership(KOR_ADAPTER_HANDLE handle);

// ---- Frames and the MAC address --------------------------------------------------------------------------
constexpr uint32_t KOR_SELK_MAX_FRAME = 9728;
KOR_STATUS _KorSelkGetMaxFrameSize(KOR_ADAPTER_HANDLE handle, uint32_t* size);
KOR_STATUS _KorSelkReadAdapterMacAddress(KOR_ADAPTER_HANDLE handle, uint8_t* address);

// ---- Registration ---------------------------------------------------------------------------------
// Registers module 5 (its interface and the services it answers the generic libraries) with
// the access layer and the 40-gigabit diagnostic slot filler with the adapter list. Called
// once at program start-up.
KOR_STATUS KorSelkRegisterModule();
const KOR_MODULE_INTERFACE* _KorSelkGetModuleInterface();
KOR_STATUS _KorSelkGetBrandingString(KOR_DEVICE_LOCATION location, char* buffer, uint32_t* length);
KOR_STATUS _KorSelkGetBrandingStringFromIds(KOR_VENDOR_INFORMATION information, char* buffer, uint32_t* length);
