// The gigabit adapter module (module id 0): its per-adapter context
// KOR_TREMIX_ADAPTER_INTERFACE over the shared code's gemlo_hw, the classification of PCI
// functions into adapter MAC types, the slot filler, the bring-up, reset and release of an
// adapter, its register paths (mapped register set, configuration-space window, port-I/O
// window) and the basic callbacks every gigabit adapter carries.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vosk_mac_types.h"
#include "kor_adapter.h"
#include "kor_operations.h"
#include "kor_types.h"
#include "shared/gemlo_type.h"

// ---- Module identity (the module id is in public/) -------------------------------------------
// The mapped register set (the first memory BAR); offsets above its last byte are refused.
constexpr uint32_t KOR_TREMIX_REGISTER_WINDOW_SIZE = 0x20000;
// The MSI-X table window, also the GetMsixTableSize answer where there is one.
constexpr uint32_t KOR_TREMIX_MSIX_WINDOW_SIZE = 0x4000;
// The fixed flash window of the base driver's flash access.
constexpr uint32_t KOR_TREMIX_BASE_DRIVER_FLASH_WINDOW = 0x20000;
// The flash window of the chipset-hub generations.
constexpr uint32_t KOR_TREMIX_HUB_FLASH_WINDOW = 160;

// ---- Records hanging from the context ---------------------------------------------------------
constexpr uint32_t KOR_TREMIX_QUEUE_RECORD_SIZE = 72;
struct KOR_TREMIX_QUEUE_RECORD {
    uint8_t Bytes[KOR_TREMIX_QUEUE_RECORD_SIZE];
};

constexpr uint32_t KOR_TREMIX_STATISTICS_TOTALS = 86;
struct KOR_TREMIX_STATISTICS {
    uint64_t Total[KOR_TREMIX_STATISTICS_TOTALS];
};
static_assert(sizeof(KOR_TREMIX_STATISTICS) == 688, "the statistics record is 688 bytes");

// ---- The module context -------------------------------------------------------------------------
// One zeroed allocation per adapter, kept in the adapter's ModuleContext. The shared-code
// record comes first so that the context can be handed to the shared code as a gemlo_hw.
struct KOR_TREMIX_ADAPTER_INTERFACE {
    gemlo_hw Hw;
    uint32_t TxQueueCount;
    uint32_t RxQueueCount;
    uint32_t CurrentTxQueue;
    uint32_t CurrentRxQueue;
    KOR_TREMIX_QUEUE_RECORD* TxQueues;
    KOR_TREMIX_QUEUE_RECORD* RxQueues;
    KOR_TREMIX_STATISTICS Statistics;
    // The running octet totals of the register pairs 0x40C8/0x40CC and 0x40C0/0x40C4.
    uint64_t OctetTotalC8;
    uint64_t OctetTotalC0;
    uint32_t LoopbackKind;
    uint8_t Initialized;  // the hardware initialisation of StartAdapter has run
    uint8_t RuntimeD3;
    // What bring-up mapped and found, given back by release (or by a failed bring-up).
    uint64_t RegisterPhysical;
    uint64_t MsixPhysical;
    uintptr_t MsixVirtual;
    uint64_t FlashPhysical;  // the flash, or the chipset hub's flash controller; 0: none
    uint16_t IoPortBase;     // 0: no I/O BAR
    uint8_t Stopped;
    uint8_t PciX;
    uint8_t WindowReady;  // the configuration-space window (and its mutex) is set up
    uint32_t* SavedExtendedControl;
    // A virtual function's wrap counts of its four extended statistics counters.
    uint32_t VfStatisticsWraps[4];
    // A virtual function opened from its virtual-function location: its parent physical
    // function (open for the virtual function's whole life), its index there and its second
    // window (BAR 1).
    struct {
        KOR_ADAPTER_HANDLE Parent;
        uint32_t Index;
        uint8_t IsVf;
        uint64_t WindowPhysical;
        uintptr_t WindowVirtual;
    } Vf;
};
static_assert(offsetof(KOR_TREMIX_ADAPTER_INTERFACE, Hw) == 0, "the shared-code record comes first");

// ---- Access -------------------------------------------------------------------------------------
// The module context of a valid handle of this family, or null.
KOR_TREMIX_ADAPTER_INTERFACE* _KorTremixGetContext(KOR_ADAPTER_HANDLE handle);
bool _KorTremixResolve(KOR_ADAPTER_HANDLE handle, KorAdapter** adapter, KOR_TREMIX_ADAPTER_INTERFACE** context);

// ---- Classification and bring-up --------------------------------------------------------------------
// The adapter MAC type of a shared-code MAC type (0 outside 1..40).
KOR_MAC_TYPE _KorTremixAdapterMacType(gemlo_mac_type shared);
// The adapter MAC type of a PCI identity (0: not a gigabit device); with `hw` the record is
// filled and classified in place, else a temporary one is used.
KOR_MAC_TYPE _KorTremixGetMacIdFromPci(const KOR_VENDOR_INFORMATION& ids, gemlo_hw* hw);
bool _KorTremixIsDeviceFromPci(const KOR_VENDOR_INFORMATION* ids);
KOR_STATUS _KorTremixInitializeAdapter(KOR_DEVICE_LOCATION location, KOR_DEVICE* device, KOR_ADAPTER_HANDLE* handle,
                                       uint32_t flags);
void _KorTremixSetupAdapterOperations(KorAdapter* adapter, uint32_t flags);
KOR_STATUS _KorTremixReleaseAdapter(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorTremixResetAdapter(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorTremixSetCsrAccessMethod(KOR_ADAPTER_HANDLE handle, uint32_t method);
KOR_STATUS _KorTremixForceAccessToFlashByRegisters(KOR_ADAPTER_HANDLE handle, bool flags);
bool _KorTremixIsPciCsrAccessSupported(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorTremixPerformHardwareReset(KorAdapter* adapter, bool force);
bool _KorTremixInitHardware(KorAdapter* adapter);
int32_t _KorTremixInitPhyParams(KorAdapter* adapter);
void _KorTremixSetDriverLoaded(KorAdapter* adapter, bool on);
void _KorTremixSetBusInfo(KorAdapter* adapter);
// The queue counts of an adapter as bring-up sets them.
void _KorTremixQueueCounts(KorAdapter* adapter, uint32_t* tx, uint32_t* rx);
uint8_t _KorTremixGetDeviceFlagByte(KOR_ADAPTER_HANDLE handle);

// ---- Start and link settings ---------------------------------------------------------------------
KOR_STATUS _KorTremixStartAdapter(KOR_ADAPTER_HANDLE handle);
// The module's default link settings for the adapter's media (the record's size word set).
void _KorTremixSetDefaultLinkSettings(KorAdapter* adapter, KOR_LINK_SETTINGS* settings);
// Copies link settings into the shared code's record.
void _KorTremixApplyLinkSettings(const KOR_LINK_SETTINGS* settings, gemlo_hw* hw);
// The adapter's link settings back to the defaults, applied to its shared-code record.
void _KorTremixResetLinkSettings(KorAdapter* adapter);
// The receive control of one queue (buffer size, CRC strip, descriptor type).
void _KorTremixSetupReceiveControl(KorAdapter* adapter, uint32_t queue, uint32_t descriptorType);

// ---- Registers -----------------------------------------------------------------------------------
KOR_STATUS _KorTremixReadMacRegister32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value);
KOR_STATUS _KorTremixWriteMacRegister32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value);
KOR_STATUS _KorTremixReadRegisterPortIo(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value);
KOR_STATUS _KorTremixWriteRegisterPortIo(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value);
// The indirect path of the diagnostics on the chipset-hub types (direct on the others).
KOR_STATUS _KorTremixReadMacRegisterIndirect(KorAdapter* adapter, uint32_t offset, uint32_t* value);
KOR_STATUS _KorTremixWriteMacRegisterIndirect(KorAdapter* adapter, uint32_t offset, uint32_t value);
// Configures the configuration-space window: 0, or 0xC86A2014 for a type without one.
KOR_STATUS _KorTremixConfigurePciWindow(KorAdapter* adapter);

// ---- Basic callbacks ---------------------------------------------------------------------------------
KOR_STATUS _KorTremixStopAdapter(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorTremixConfigureInterrupts(KOR_ADAPTER_HANDLE handle, uint32_t on);
KOR_STATUS _KorTremixInitOffloadCapabilities(KOR_ADAPTER_HANDLE handle, uint32_t* capabilities);
KOR_STATUS _KorTremixGetMaxFrameSize(KOR_ADAPTER_HANDLE handle, uint32_t* limit);
KOR_STATUS _KorTremixReadAdapterMacAddress(KOR_ADAPTER_HANDLE handle, uint8_t* address);
// A command to the manageability firmware through the host interface (used by the diagnostics).
KOR_STATUS _KorTremixHostInterfaceCommand(KorAdapter* adapter, uint8_t command);
KOR_STATUS _KorTremixResetPhy(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorTremixReadPartNumberString(KOR_ADAPTER_HANDLE handle, char* buffer, uint32_t* size);
// The basic callbacks' slots (the table of small identity, capacity and setting answers).
void _KorTremixInstallBasicCallbacks(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops);
// The maximum-frame rule on its inputs, so that the cut is seen without a device.
uint32_t _KorTremixMaxFrameFromPba(KOR_MAC_TYPE mac, uint32_t limit, uint32_t pba, bool hubTxOnly, uint32_t phyType);

// ---- Registration ----------------------------------------------------------------------------------
// Registers module 0 (its interface and the services it answers the generic libraries) with
// the access layer and the gigabit diagnostic slot filler with the adapter list. Called once
// at program start-up.
KOR_STATUS KorTremixRegisterModule();
const KOR_MODULE_INTERFACE* _KorTremixGetModuleInterface();
KOR_STATUS _KorTremixGetBrandingString(KOR_DEVICE_LOCATION location, char* buffer, uint32_t* length);
KOR_STATUS _KorTremixGetBrandingStringFromIds(KOR_VENDOR_INFORMATION information, char* buffer, uint32_t* length);
