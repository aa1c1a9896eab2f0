// The 100-gigabit adapter module: its per-adapter context KOR_VEXA_ADAPTER_INTERFACE, the
// classification of PCI functions, the bring-up and release of an adapter, the operation-slot
// installer, admin-queue bring-up, tools-queue ownership, register access and the small
// firmware operations that other module files and the diagnostics build on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kor_adapter.h"
#include "kor_operations.h"
#include "kor_types.h"
#include "shared/vexa_registers.h"
#include "shared/vexa_type.h"
#include "vexa_mac_types.h"

// ---- Module identity (the module id is in public/) -------------------------------------------
// Length of the mapped register window (BAR 0); offsets at or above it are refused.
constexpr uint32_t KOR_VEXA_REGISTER_WINDOW_SIZE = 0x800000;
// Offload capabilities every adapter of the family reports.
constexpr uint32_t KOR_VEXA_OFFLOAD_CAPABILITIES = 0x0BF33FFF;

// The owner marker this module writes into the CSR ownership word (upper half neither 0 nor 0xFFFF).
constexpr uint32_t KOR_VEXA_CSR_OWNER_MARKER = 0x7E5A0001;
// A holder must refresh within this many seconds; another agent may take over after
// KOR_VEXA_CSR_STEAL_WINDOW seconds of silence (compared as now - stamp + 5 > window + 5).
constexpr uint32_t KOR_VEXA_CSR_REFRESH_WINDOW = 200;
constexpr uint32_t KOR_VEXA_CSR_STEAL_WINDOW = 205;

// ---- Statistics block ---------------------------------------------------------------------------
constexpr uint32_t KOR_VEXA_STATISTICS_COUNTERS = 101;
struct KOR_VEXA_STATISTICS {
    uint64_t Counter[KOR_VEXA_STATISTICS_COUNTERS];
};
static_assert(sizeof(KOR_VEXA_STATISTICS) == 808, "the statistics block is 808 bytes");

// Admin receive-queue events that a wait for another command's completion took off the ring;
// kept, oldest first, for the next reader of the admin queue.
constexpr uint32_t KOR_VEXA_EVENT_BACKLOG = 16;

// ---- The module context ------------------------------------------------------------------------
// One zeroed allocation per adapter, kept in the adapter's ModuleContext. The shared-code
// record comes first so the context can be handed to the shared code as a vexa_hw.
struct KOR_VEXA_ADAPTER_INTERFACE {
    vexa_hw Hw;
    int32_t ToolsQRefCount;
    uint32_t ToolsQCsrTimestamp;
    void* TxRxBuffer[2];  // freed by the bring-up when it fails after they exist
    uint8_t NvmPresent;
    uint8_t Bank1Valid;
    uint8_t AltStructureEnabled;
    uint32_t ShadowRamSize;  // bytes
    uint8_t ShadowRamReady;
    uint8_t BlankFlash;
    uint8_t GlobalBlankFlash;
    uint8_t LegacyFirmware;
    uint8_t AdapterStarted;
    uint8_t AdminQReady;
    uint8_t SidebandQSupported;
    uint8_t AdminQInitDone;
    uint8_t FlashAccessMode;  // 0 firmware admin queue, 1 SPI controller allowed
    uint8_t FlashOwnershipHeld;
    uint8_t DirectBarAccess;
    uint8_t FlashSizeUpdated;       // the flash size was probed again in debug mode
    uint8_t EmprEnabled;            // the firmware allows activation by an EMP reset
    uint8_t EmprCandidate;          // the update asked for the preservation an EMP reset can activate
    uint16_t RaskSavedArbitration;  // the Rask PHY's 0xF418 before the tool took its EEPROM
    uint64_t FlashPhysicalAddress;  // flash behind the memory BAR, 0 in protected flash mode
    vexa_aq_desc EventBacklog[KOR_VEXA_EVENT_BACKLOG];
    uint32_t EventBacklogCount;
    uint32_t RequiredResetLevel;
    // Running flags of control-queue selectors 1..8 (1 and 3 use AdminQReady instead).
    uint8_t ControlQRunning[9];
    uint8_t RegistersThroughBaseDriver;  // set when registers go through the base driver
    uint64_t MemoryBarPhysical;          // physical address of BAR 0
    uint8_t VlanFilteringEnabled;
    // Transmit/receive state.
    uint32_t FirstTxQueue;
    uint32_t FirstRxQueue;
    uint32_t TxQueueCount;
    uint32_t RxQueueCount;
    uint32_t CurrentTxQueue;
    uint32_t CurrentRxQueue;
    void* TxControl;
    void* RxControl;
    KOR_VEXA_STATISTICS Statistics;  // running copy read by the diagnostics
    // The raw register value each total last took its difference from.
    KOR_VEXA_STATISTICS StatisticsLastRaw;
    // The module's VSI: its number (the statistics registers' index) and handle.
    uint16_t VsiNumber;
    uint16_t VsiHandle;
    // How free transmit and ready receive descriptors are counted (0 default, 1 descriptor
    // write-back, 4 head register).
    uint32_t TxResourceMethod;
    uint32_t RxResourceMethod;
    // Link: the loopback mode in force (0 none, 1 MAC loopback) and the FEC flags last asked for.
    uint32_t LoopbackMode;
    uint32_t FecFlags;
    // How firmware-log entries are collected: 0 admin-queue events, 1 polling.
    uint8_t FwLogAcquisitionMode;
    // Firmware debug dump and log (private/vexa_i_fw_diagnostics.h): the dump's position
    // and the log selector and option-4 flag of the last configuration set.
    uint8_t FwDumpEnabled;
    uint8_t FwDumpClusterId;
    uint16_t FwDumpTableId;
    uint32_t FwDumpNextIndex;
    uint32_t FwLogSelector;
    uint32_t FwLogOption4;
};
static_assert(offsetof(KOR_VEXA_ADAPTER_INTERFACE, Hw) == 0, "the shared-code record comes first");

// ---- Access -----------------------------------------------------------------------------------
// The module context of a valid handle of this family, or null.
KOR_VEXA_ADAPTER_INTERFACE* _KorVexaGetContext(KOR_ADAPTER_HANDLE handle);

// ---- Classification and bring-up ----------------------------------------------------------------
// `header` is a PCI configuration header (64 bytes): the adapter MAC type or 0.
KOR_MAC_TYPE _KorVexaGetMacTypeFromPci(const uint8_t* header);
// The 64-byte configuration header an identity record stands for (vendor, device, revision,
// subsystem; the rest zero).
void _KorVexaHeaderFromIds(const KOR_VENDOR_INFORMATION& ids, uint8_t* header);
bool _KorVexaIsDeviceFromPci(const uint8_t* header);
KOR_STATUS _KorVexaInitializeAdapter(KOR_DEVICE_LOCATION location, KOR_DEVICE* device, KOR_ADAPTER_HANDLE* handle,
                                     uint32_t flags);
void _KorVexaSetInternalFlags(KorAdapter* adapter);
bool _KorVexaIsToolsQInCsrs(KorAdapter* adapter);
void _KorVexaGetMemoryAddress(KorAdapter* adapter, KOR_DEVICE* device, uintptr_t* virtualAddress,
                              uint64_t* physicalAddress);

// ---- Slot installer and small operations -----------------------------------------------------------
void _KorVexaInstallInterface(KorAdapter* adapter, uint32_t flags);
// The slots of the PHY side, the topology lookup and the NVM configuration records, by the
// adapter's initialisation flags (step 8 of the installer).
void _KorVexaInstallPhyAndNvmConfigOperations(KorAdapter* adapter);
KOR_STATUS _KorVexaInitOffloadCapabilities(KOR_ADAPTER_HANDLE handle);
uint32_t _KorVexaGetModuleId(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorVexaGetFirmwareStatus(KOR_ADAPTER_HANDLE handle, uint32_t* status);
KOR_STATUS _KorVexaGetFirmwareMode(KOR_ADAPTER_HANDLE handle, uint32_t* mode);
uint32_t _KorVexaGetFlashAccessMode(KOR_ADAPTER_HANDLE handle);
bool _KorVexaIsInRecoveryMode(KOR_ADAPTER_HANDLE handle);
// True for control-queue selectors 1 (admin) and 5 (false for a bad handle).
bool _KorVexaIsControlQSupported(KOR_ADAPTER_HANDLE handle, uint32_t selector);
KOR_STATUS _KorVexaIsCguConfigSupported(KOR_ADAPTER_HANDLE handle, bool* supported);
// Wake-up filter control: mode 2, 0xF00FF or any other (filter mode 2, 11 or 1).
KOR_STATUS _KorVexaSetWakeUpFilterControl(KOR_ADAPTER_HANDLE handle, uint32_t mode);

// ---- Admin queue, sideband and interrupts ------------------------------------------------------------
KOR_STATUS _KorVexaInitializeAdminQ(KOR_ADAPTER_HANDLE handle, uint32_t entries);
KOR_STATUS _KorVexaShutdownAdminQ(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorVexaCleanAdminQ(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorVexaConfigureInterrupts(KOR_ADAPTER_HANDLE handle, uint32_t legacy);
// Sideband register access: destination 0..15 (else 1); 0xC86A4012 when the targets do not
// open or the sideband message fails.
KOR_STATUS _KorVexaReadSbQrhbRegister(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t destination,
                                      uint32_t* value);
KOR_STATUS _KorVexaWriteSbQrhbRegister(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t destination,
                                       uint32_t value);
const char* _KorVexaGetStatusString(int status);
const char* _KorVexaGetAqErrorString(uint32_t code);
const char* _KorVexaGetLastAqErrorString(KOR_ADAPTER_HANDLE handle);
// Notes the firmware's answer to a failed NVM command ("update", "erase") as the cause of the
// write's failure.
void _KorVexaNoteNvmRefusal(KOR_ADAPTER_HANDLE handle, const char* command);

// ---- Tools-queue ownership and control queues ---------------------------------------------------------
KOR_STATUS _KorVexaAcquireToolsAq(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorVexaReleaseToolsAq(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorVexaRefreshToolsAqCsrStamp(KOR_ADAPTER_HANDLE handle);
// Maps a shared-code send result to a KOR status, logging as the control-queue operations do.
KOR_STATUS _KorVexaMapSendResult(int result, const vexa_aq_desc* desc);
KOR_STATUS _KorVexaInitializeControlQ(KOR_ADAPTER_HANDLE handle, uint32_t selector, uint32_t entries);
KOR_STATUS _KorVexaShutdownControlQ(KOR_ADAPTER_HANDLE handle, uint32_t selector);
KOR_STATUS _KorVexaSendControlQCommand(KOR_ADAPTER_HANDLE handle, uint32_t selector, void* desc, uint32_t descSize,
                                       void* buffer, uint32_t bufferSize);
KOR_STATUS _KorVexaCleanControlQ(KOR_ADAPTER_HANDLE handle, uint32_t selector);
KOR_STATUS _KorVexaReceiveControlQEvent(KOR_ADAPTER_HANDLE handle, uint32_t selector, void* desc, uint32_t descSize,
                                        void* buffer, uint32_t bufferSize, uint32_t* pending);
KOR_STATUS _KorVexaSendAdminQCmd(KOR_ADAPTER_HANDLE handle, void* desc, uint32_t descSize, void* buffer,
                                 uint32_t bufferSize);

// ---- Registers, start, stop, reset, release ----------------------------------------------------------
KOR_STATUS _KorVexaReadMacRegister32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value);
KOR_STATUS _KorVexaWriteMacRegister32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value);
KOR_STATUS _KorVexaStartAdapter(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorVexaStopAdapter(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorVexaResetAdapter(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorVexaResetAdapterEx(KOR_ADAPTER_HANDLE handle, uint32_t level);
KOR_STATUS _KorVexaInitializeAdapterTxRx(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorVexaReleaseAdapter(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorVexaGlobalReset(KOR_ADAPTER_HANDLE handle);
uint8_t _KorVexaGetPfNumber(KOR_ADAPTER_HANDLE handle);
uint32_t _KorVexaGetPfPortNumber(KOR_ADAPTER_HANDLE handle);

// ---- Firmware version, API check, media and interface type ---------------------------------------------
constexpr uint32_t KOR_VEXA_FW_VERSION_TEXT_SIZE = 64;
KOR_STATUS _KorVexaGetFirmwareVersion(KOR_ADAPTER_HANDLE handle, char* text);
KOR_STATUS _KorVexaCheckFwApiSupport(KOR_ADAPTER_HANDLE handle);
// Media type (0 copper, 1 fiber, 6 direct attach, 7 backplane, 0xFFFF unknown) after a link
// refresh; with media present and no link the port's PHY type becomes the highest one the
// media's PHY capabilities offer.
uint32_t _KorVexaGetMediaType(KOR_ADAPTER_HANDLE handle);
uint32_t _KorVexaGetSfpType(KOR_ADAPTER_HANDLE handle);
uint32_t _KorVexaGetInterfaceType(KOR_ADAPTER_HANDLE handle);
// Byte access to the module cage's I2C devices: the I2C command on legacy firmware, else the
// module-EEPROM command.
KOR_STATUS _KorVexaReadI2CByte(KOR_ADAPTER_HANDLE handle, uint8_t offset, uint8_t deviceAddress, uint8_t* value);
KOR_STATUS _KorVexaWriteI2CByte(KOR_ADAPTER_HANDLE handle, uint8_t offset, uint8_t deviceAddress, uint8_t value);
KOR_STATUS _KorVexaBlinkAdapterLed(KOR_ADAPTER_HANDLE handle, uint32_t seconds);

// ---- Registration ---------------------------------------------------------------------------------
// Registers module 7 (its interface and the services it answers the generic libraries) with
// the access layer and the 100-gigabit diagnostic slot filler with the adapter list. Called
// once at program start-up.
KOR_STATUS KorVexaRegisterModule();
// The module interface of module 7 (what KorVexaRegisterModule registers).
const KOR_MODULE_INTERFACE* _KorVexaGetModuleInterface();
// The family's branding lookup by location (only for a location the family claims) and by ids.
KOR_STATUS _KorVexaGetBrandingString(KOR_DEVICE_LOCATION location, char* buffer, uint32_t* length);
KOR_STATUS _KorVexaGetBrandingStringFromIds(KOR_VENDOR_INFORMATION information, char* buffer, uint32_t* length);
