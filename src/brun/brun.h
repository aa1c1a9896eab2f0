// The adapter list: one node per PCI function the access layer reports and a scan type
// selects, kept sorted by PCI location, with bring-up and release of a node's adapter and the
// installation of the family's diagnostic slots. Both programs take their device lists and
// adapter handles from here.
//
// Nothing here takes a lock: a list, the device-id filter and the multi-adapter registry are
// used from one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kor_adapter.h"
#include "kor_types.h"

struct BRUN_ADAPTER_NODE;

// ---- Status words ------------------------------------------------------------------------------
constexpr KOR_STATUS BRUN_STATUS_FUNCTION_TABLE_INIT_FAILURE = 0xC86B6006;
constexpr KOR_STATUS BRUN_STATUS_KOR_INITIALIZE_FAILED = 0xC86B6009;
constexpr KOR_STATUS BRUN_STATUS_CALLBACK_NOT_REGISTERED = 0xC86B600B;
constexpr KOR_STATUS BRUN_STATUS_MULTI_ADAPTER_LIST_FULL = 0xC86B600D;
constexpr KOR_STATUS BRUN_STATUS_ADAPTER_LIST_NOT_GENERATED = 0xC86B7016;

// ---- Scan types --------------------------------------------------------------------------------
constexpr uint32_t BRUN_SCAN_ALL_FUNCTIONS = 1;        // every PCI function
constexpr uint32_t BRUN_SCAN_NETWORK_CONTROLLERS = 2;  // base class 2
constexpr uint32_t BRUN_SCAN_SUPPORTED_ADAPTERS = 3;   // some module recognises the ids
constexpr uint32_t BRUN_SCAN_SPECIAL_PROPERTY = 10;    // the claiming module's property is true
constexpr uint32_t BRUN_SCAN_FAMILY_SELECTED = 11;     // the claiming module's family is selected by its facts

// ---- Initialisation flags this library looks at ------------------------------------------------
constexpr uint32_t BRUN_INIT_FLAG_EEPROM = 0x20000000;  // read the MAC address at bring-up
constexpr uint32_t BRUN_INIT_FLAG_TX_RX = 0x80000000;   // MAC address and the transmit/receive set-up

// ---- Diagnostic slots --------------------------------------------------------------------------
// Each slot's arguments depend on the slot (the node comes first); a generic slot is stored as
// this type and cast to its real signature by its callers. NULL means not implemented.
typedef void (*BRUN_DIAGNOSTIC_SLOT)();
// Slot 8: allocates the family's DiagnosticContext at bring-up.
typedef KOR_STATUS (*BRUN_INITIALIZE_DIAGNOSTIC_CONTEXT_SLOT)(BRUN_ADAPTER_NODE* node);
// Slot 13: sets the family's diagnostic state (PreferredLoopbackMode) for the init flags.
typedef KOR_STATUS (*BRUN_SET_DIAGNOSTIC_STATE_SLOT)(BRUN_ADAPTER_NODE* node, uint32_t flags);

// The slots 2 to 109 in order: number, name, type. The field of a slot is BrunFunc<name>.
#define BRUN_DIAGNOSTIC_SLOT_LIST(X)                                           \
    X(2, Loopback, BRUN_DIAGNOSTIC_SLOT)                                       \
    X(3, TransmitAndReceiveSamePacket, BRUN_DIAGNOSTIC_SLOT)                   \
    X(4, TransmitSamePacket, BRUN_DIAGNOSTIC_SLOT)                             \
    X(5, CustomBlastTransmit, BRUN_DIAGNOSTIC_SLOT)                            \
    X(6, SetupExternalLoopback, BRUN_DIAGNOSTIC_SLOT)                          \
    X(7, PacketHook, BRUN_DIAGNOSTIC_SLOT)                                     \
    X(8, InitializeDiagnosticContext, BRUN_INITIALIZE_DIAGNOSTIC_CONTEXT_SLOT) \
    X(9, GetDefaultLinkSettings, BRUN_DIAGNOSTIC_SLOT)                         \
    X(10, GetIeeeStatistics, BRUN_DIAGNOSTIC_SLOT)                             \
    X(11, ReservedSlot11, BRUN_DIAGNOSTIC_SLOT)                                \
    X(12, ReceiveAndCheckChecksum, BRUN_DIAGNOSTIC_SLOT)                       \
    X(13, SetDiagnosticState, BRUN_SET_DIAGNOSTIC_STATE_SLOT)                  \
    X(14, TestIovMailbox, BRUN_DIAGNOSTIC_SLOT)                                \
    X(15, SetupSctpCrcOffload, BRUN_DIAGNOSTIC_SLOT)                           \
    X(16, SetupTupleFilter, BRUN_DIAGNOSTIC_SLOT)                              \
    X(17, SetupVmdqForTest, BRUN_DIAGNOSTIC_SLOT)                              \
    X(18, TestLoopback, BRUN_DIAGNOSTIC_SLOT)                                  \
    X(19, TestPhyLoopback, BRUN_DIAGNOSTIC_SLOT)                               \
    X(20, TestPcsPhyLoopback, BRUN_DIAGNOSTIC_SLOT)                            \
    X(21, TestMacLoopback, BRUN_DIAGNOSTIC_SLOT)                               \
    X(22, TestSwitchLoopback, BRUN_DIAGNOSTIC_SLOT)                            \
    X(23, TestTcvrLoopback, BRUN_DIAGNOSTIC_SLOT)                              \
    X(24, TestRegisters, BRUN_DIAGNOSTIC_SLOT)                                 \
    X(25, TestInterrupt, BRUN_DIAGNOSTIC_SLOT)                                 \
    X(26, TestFifo, BRUN_DIAGNOSTIC_SLOT)                                      \
    X(27, TestLink, BRUN_DIAGNOSTIC_SLOT)                                      \
    X(28, TestTransmit, BRUN_DIAGNOSTIC_SLOT)                                  \
    X(29, TestTransmitEx, BRUN_DIAGNOSTIC_SLOT)                                \
    X(30, TestReceive, BRUN_DIAGNOSTIC_SLOT)                                   \
    X(31, TestTransmitAndConfirm, BRUN_DIAGNOSTIC_SLOT)                        \
    X(32, TestReceiveCount, BRUN_DIAGNOSTIC_SLOT)                              \
    X(33, TestTransmitAndReceive, BRUN_DIAGNOSTIC_SLOT)                        \
    X(34, TestSender, BRUN_DIAGNOSTIC_SLOT)                                    \
    X(35, TestResponder, BRUN_DIAGNOSTIC_SLOT)                                 \
    X(36, TestEeprom, BRUN_DIAGNOSTIC_SLOT)                                    \
    X(37, TestTimesyncPrimaryMode, BRUN_DIAGNOSTIC_SLOT)                       \
    X(38, TestTimesyncSecondaryMode, BRUN_DIAGNOSTIC_SLOT)                     \
    X(39, TestTransmitAndReceiveLockStep, BRUN_DIAGNOSTIC_SLOT)                \
    X(40, TestTransmitReceiveWithPayload, BRUN_DIAGNOSTIC_SLOT)                \
    X(41, TestIpSecurity, BRUN_DIAGNOSTIC_SLOT)                                \
    X(42, TestModem, BRUN_DIAGNOSTIC_SLOT)                                     \
    X(43, ReservedSlot43, BRUN_DIAGNOSTIC_SLOT)                                \
    X(44, GetCableQuality, BRUN_DIAGNOSTIC_SLOT)                               \
    X(45, TestFirmwareInterface, BRUN_DIAGNOSTIC_SLOT)                         \
    X(46, TestQrp, BRUN_DIAGNOSTIC_SLOT)                                       \
    X(47, GetQrpStatus, BRUN_DIAGNOSTIC_SLOT)                                  \
    X(48, PreconfiguredLoopbackTest, BRUN_DIAGNOSTIC_SLOT)                     \
    X(49, PreconfiguredExtendedLoopbackTest, BRUN_DIAGNOSTIC_SLOT)             \
    X(50, ReservedSlot50, BRUN_DIAGNOSTIC_SLOT)                                \
    X(51, TestTxChecksumOffload, BRUN_DIAGNOSTIC_SLOT)                         \
    X(52, TestVlan, BRUN_DIAGNOSTIC_SLOT)                                      \
    X(53, TestPortVlan, BRUN_DIAGNOSTIC_SLOT)                                  \
    X(54, TestVmdq, BRUN_DIAGNOSTIC_SLOT)                                      \
    X(55, TestDceArbiters, BRUN_DIAGNOSTIC_SLOT)                               \
    X(56, TestMultipleRxQueues, BRUN_DIAGNOSTIC_SLOT)                          \
    X(57, TestRxChecksumOffload, BRUN_DIAGNOSTIC_SLOT)                         \
    X(58, TestNfsFilter, BRUN_DIAGNOSTIC_SLOT)                                 \
    X(59, TestPhyPowerDown, BRUN_DIAGNOSTIC_SLOT)                              \
    X(60, TestLinkDisconnect, BRUN_DIAGNOSTIC_SLOT)                            \
    X(61, TestMacSecOffload, BRUN_DIAGNOSTIC_SLOT)                             \
    X(62, TestIpSecOffload, BRUN_DIAGNOSTIC_SLOT)                              \
    X(63, TestIpSecTsoOffload, BRUN_DIAGNOSTIC_SLOT)                           \
    X(64, ReservedSlot64, BRUN_DIAGNOSTIC_SLOT)                                \
    X(65, TestBcnRx, BRUN_DIAGNOSTIC_SLOT)                                     \
    X(66, TestBcnTx, BRUN_DIAGNOSTIC_SLOT)                                     \
    X(67, TestIov, BRUN_DIAGNOSTIC_SLOT)                                       \
    X(68, TestTimeSyncOffload, BRUN_DIAGNOSTIC_SLOT)                           \
    X(69, TestWakeUpFilters, BRUN_DIAGNOSTIC_SLOT)                             \
    X(70, TestSctpTxCrcOffload, BRUN_DIAGNOSTIC_SLOT)                          \
    X(71, TestSctpRxCrcOffload, BRUN_DIAGNOSTIC_SLOT)                          \
    X(72, TestRxFilters, BRUN_DIAGNOSTIC_SLOT)                                 \
    X(73, TestRscOffload, BRUN_DIAGNOSTIC_SLOT)                                \
    X(74, TestFcoeTxCrcOffload, BRUN_DIAGNOSTIC_SLOT)                          \
    X(75, TestFlashSecurity, BRUN_DIAGNOSTIC_SLOT)                             \
    X(76, TestAutoload, BRUN_DIAGNOSTIC_SLOT)                                  \
    X(77, UpdateThroughput, BRUN_DIAGNOSTIC_SLOT)                              \
    X(78, GetTxByteCount, BRUN_DIAGNOSTIC_SLOT)                                \
    X(79, GetRxByteCount, BRUN_DIAGNOSTIC_SLOT)                                \
    X(80, GetSupportedTests, BRUN_DIAGNOSTIC_SLOT)                             \
    X(81, TestExternalLoopback, BRUN_DIAGNOSTIC_SLOT)                          \
    X(82, TestTdr, BRUN_DIAGNOSTIC_SLOT)                                       \
    X(83, PollForValidLink, BRUN_DIAGNOSTIC_SLOT)                              \
    X(84, CheckThermalAlarm, BRUN_DIAGNOSTIC_SLOT)                             \
    X(85, TestTupleOffload, BRUN_DIAGNOSTIC_SLOT)                              \
    X(86, TestRssOffload, BRUN_DIAGNOSTIC_SLOT)                                \
    X(87, TestFcoeTxRxFeatures, BRUN_DIAGNOSTIC_SLOT)                          \
    X(88, TestMsixInterrupts, BRUN_DIAGNOSTIC_SLOT)                            \
    X(89, TestFlowDirectorOffload, BRUN_DIAGNOSTIC_SLOT)                       \
    X(90, TestNvgreFiltering, BRUN_DIAGNOSTIC_SLOT)                            \
    X(91, TestNvgreOffload, BRUN_DIAGNOSTIC_SLOT)                              \
    X(92, TestVxlanFiltering, BRUN_DIAGNOSTIC_SLOT)                            \
    X(93, TestVxlanOffload, BRUN_DIAGNOSTIC_SLOT)                              \
    X(94, TestMemoryShorts, BRUN_DIAGNOSTIC_SLOT)                              \
    X(95, TestEcc, BRUN_DIAGNOSTIC_SLOT)                                       \
    X(96, CheckOverheating, BRUN_DIAGNOSTIC_SLOT)                              \
    X(97, TestOverheatingAlarms, BRUN_DIAGNOSTIC_SLOT)                         \
    X(98, TestEee, BRUN_DIAGNOSTIC_SLOT)                                       \
    X(99, PreconfiguredPeBasicTest, BRUN_DIAGNOSTIC_SLOT)                      \
    X(100, PreconfiguredIwarpLoopbackTest, BRUN_DIAGNOSTIC_SLOT)               \
    X(101, TestShadowRam, BRUN_DIAGNOSTIC_SLOT)                                \
    X(102, TestDmac, BRUN_DIAGNOSTIC_SLOT)                                     \
    X(103, QavTestsEngine, BRUN_DIAGNOSTIC_SLOT)                               \
    X(104, TestPushMode, BRUN_DIAGNOSTIC_SLOT)                                 \
    X(105, TestFlash, BRUN_DIAGNOSTIC_SLOT)                                    \
    X(106, ConfigureTunnelFilters, BRUN_DIAGNOSTIC_SLOT)                       \
    X(107, ConfigureTunnelFiltersEx, BRUN_DIAGNOSTIC_SLOT)                     \
    X(108, GetHardwareStatistics, BRUN_DIAGNOSTIC_SLOT)                        \
    X(109, TestTimeToLink, BRUN_DIAGNOSTIC_SLOT)

struct BRUN_DIAGNOSTIC_FUNCTIONS {
#define BRUN_DECLARE_DIAGNOSTIC_SLOT(number, name, type) type BrunFunc##name;
    BRUN_DIAGNOSTIC_SLOT_LIST(BRUN_DECLARE_DIAGNOSTIC_SLOT)
#undef BRUN_DECLARE_DIAGNOSTIC_SLOT
};
constexpr uint32_t BRUN_FIRST_DIAGNOSTIC_SLOT = 2;
constexpr uint32_t BRUN_DIAGNOSTIC_SLOT_COUNT = 108;
static_assert(sizeof(BRUN_DIAGNOSTIC_FUNCTIONS) == BRUN_DIAGNOSTIC_SLOT_COUNT * sizeof(void*),
              "108 pointer-sized diagnostic slots");
#define BRUN_CHECK_DIAGNOSTIC_SLOT(number, name, type)                       \
    static_assert(offsetof(BRUN_DIAGNOSTIC_FUNCTIONS, BrunFunc##name) ==     \
                      ((number)-BRUN_FIRST_DIAGNOSTIC_SLOT) * sizeof(void*), \
                  "diagnostic slot " #number " stands at its position");
BRUN_DIAGNOSTIC_SLOT_LIST(BRUN_CHECK_DIAGNOSTIC_SLOT)
#undef BRUN_CHECK_DIAGNOSTIC_SLOT

// ---- The adapter node ----------------------------------------------------------------------
// Transmit/receive counters and rates of the running test: 29 unsigned 64-bit fields, reached
// by name or by index. The Unused fields are carried and never read.
struct BRUN_TEST_STATISTICS {
    union {
        uint64_t Fields[29];
        struct {
            uint64_t TxBitsPerSecond;
            uint64_t RxBitsPerSecond;
            uint64_t TxMegabitsPerSecond;
            uint64_t RxMegabitsPerSecond;
            uint64_t TotalMegabitsPerSecond;
            uint64_t Unused5;
            uint64_t ThroughputTimeStamp;
            uint64_t PreviousThroughputTimeStamp;
            uint64_t TxByteCount;
            uint64_t RxByteCount;
            uint64_t Unused10;
            uint64_t Unused11;
            uint64_t PreviousTxByteCount;
            uint64_t PreviousRxByteCount;
            uint64_t Unused14;
            uint64_t Unused15;
            uint64_t PacketsReceived;
            uint64_t PacketsInvalid;
            uint64_t PacketsValid;
            uint64_t PacketsSent;
            uint64_t TransmitErrors;
            uint64_t Unused21;
            uint64_t ReceiveErrors;
            uint64_t DataVerifyErrors;
            uint64_t DataVerifySuccesses;
            uint64_t CrcVerifyErrors;
            uint64_t CrcVerifySuccesses;
            uint64_t Unused27;
            uint64_t Unused28;
        };
    };
};
static_assert(sizeof(BRUN_TEST_STATISTICS) == 29 * sizeof(uint64_t), "29 statistics fields");
static_assert(offsetof(BRUN_TEST_STATISTICS, PacketsSent) == 19 * sizeof(uint64_t), "PacketsSent is field 19");

// Periodic transmit/receive callback, called with the registered user data.
typedef void (*BRUN_TXRX_CALLBACK)(void* context);

constexpr uint32_t BRUN_PCI_CONFIG_SPACE_SIZE = 256;
constexpr uint32_t BRUN_DEVICE_RECORD_SIZE = sizeof(KOR_DEVICE);
constexpr uint32_t BRUN_MISMATCH_BUFFER_SIZE = 16384;
constexpr uint32_t BRUN_LINK_STATE_SIZE = 36;
constexpr uint32_t BRUN_RANDOM_TABLE_SIZE = 256;
// One per-receive-queue counter record.
struct BRUN_QUEUE_COUNTER {
    uint64_t PacketsReceived;
    uint8_t InUse;
    uint8_t Reserved[7];
};
static_assert(sizeof(BRUN_QUEUE_COUNTER) == 16, "queue counter records are 16 bytes");

// One PCI function. Owned pointers are freed by BrunReleaseAdapter / BrunFreeAdapterList.
struct BRUN_ADAPTER_NODE {
    KOR_ADAPTER_HANDLE AdapterHandle;       // NULL while the adapter is not open (slot 0)
    uint8_t MacAddress[6];                  // read at bring-up when the flags ask for it (slot 1)
    BRUN_DIAGNOSTIC_FUNCTIONS Diagnostics;  // slots 2 to 109
    BRUN_TEST_STATISTICS TestStatistics;
    KOR_DEVICE_LOCATION Location;
    uint8_t PciConfigSpace[BRUN_PCI_CONFIG_SPACE_SIZE];
    KOR_DEVICE Device;        // copy of the access layer's device record
    void* DiagnosticContext;  // owned; allocated by slot 8
    void* RegisterScript;     // owned; first line of the loaded register script
    uint32_t InitFlags;
    uint32_t TxRxCallbackInterval;  // milliseconds, 0 = none
    BRUN_TXRX_CALLBACK TxRxCallback;
    uint64_t TxRxCallbackLastRun;
    void* TxRxCallbackContext;
    uint32_t TestState;
    uint8_t MismatchCaptured;
    uint8_t MismatchBufferA[BRUN_MISMATCH_BUFFER_SIZE];
    uint8_t MismatchBufferB[BRUN_MISMATCH_BUFFER_SIZE];
    uint32_t MismatchOffset;
    uint32_t MismatchLength;
    uint32_t MsixVectorCount;
    void* MsixVectors;  // owned; 24-byte entries
    void* MsixPage;
    uint64_t MsixTableAddress;
    uint32_t MsixTableOffset;
    uint32_t MsixCapabilityOffset;
    void* MsiPage;
    uint64_t MsiPagePhysical;
    uint32_t MsiCapabilityOffset;
    uint8_t LinkState[BRUN_LINK_STATE_SIZE];  // the link state record last read
    uint8_t RandomTable[BRUN_RANDOM_TABLE_SIZE];
    void* PacketHeaders;                // owned; the packet-header stack
    void* WorkerContexts;               // owned
    BRUN_QUEUE_COUNTER* QueueCounters;  // owned; one per receive queue
    uint32_t PreferredLoopbackMode;
    uint32_t QueueCounterCount;  // records in QueueCounters
};
// The area bring-up clears, from MismatchCaptured through MismatchLength.
constexpr size_t BRUN_MISMATCH_AREA_SIZE =
    offsetof(BRUN_ADAPTER_NODE, MismatchLength) + sizeof(uint32_t) - offsetof(BRUN_ADAPTER_NODE, MismatchCaptured);
static_assert(BRUN_MISMATCH_AREA_SIZE == 32780, "the mismatch area is 32,780 bytes");
static_assert(offsetof(BRUN_ADAPTER_NODE, Diagnostics) == 2 * sizeof(void*),
              "the diagnostic slots follow the handle and the MAC address");

// One item of an adapter list; a list is a pointer to its first item (NULL = empty). The node
// comes first, so an item's address is its node's address.
struct BRUN_ADAPTER_LIST_ITEM {
    BRUN_ADAPTER_NODE Node;
    BRUN_ADAPTER_LIST_ITEM* Next;
};
typedef BRUN_ADAPTER_LIST_ITEM* BRUN_ADAPTER_LIST;

// ---- Device-id filter and the multi-adapter registry -----------------------------------------
constexpr uint16_t BRUN_FILTER_ANY = 0xFFFF;
struct BRUN_DEVICE_ID_FILTER {
    uint16_t VendorId;
    uint16_t DeviceId;
    uint16_t SubsystemVendorId;
    uint16_t SubsystemId;
};
static_assert(sizeof(BRUN_DEVICE_ID_FILTER) == 8, "filter entries are 8 bytes");

constexpr uint32_t BRUN_MULTI_ADAPTER_ENTRIES = 16;
struct BRUN_MULTI_ADAPTER_ENTRY {
    BRUN_ADAPTER_NODE* Node;
    uint8_t DestinationMacAddress[6];
    uint32_t Role;    // 0 none, 1 sends and receives, 2 sends only, 3 receives only
    uint32_t NoLink;  // set by the multi-adapter lock-step test
};

// ---- List operations ----------------------------------------------------------------------
// Frees what the list held, scans and sorts by location: 0, or 0xC86B7016 when no node was made.
KOR_STATUS BrunGenerateAdapterList(uint32_t scanType, bool initialize, BRUN_ADAPTER_LIST* list);
void _BrunScanForAdapters(uint32_t scanType, bool initialize, BRUN_ADAPTER_LIST* list);
// 1 when A comes first, 2 when B comes first, 0 for equal locations.
typedef uint32_t (*BRUN_NODE_COMPARATOR)(const BRUN_ADAPTER_NODE* a, const BRUN_ADAPTER_NODE* b);
uint32_t _BrunCompareAdapterLocations(const BRUN_ADAPTER_NODE* a, const BRUN_ADAPTER_NODE* b);
// Stable insertion sort, ascending.
void _BrunSortAdapterList(BRUN_ADAPTER_LIST* list, BRUN_NODE_COMPARATOR comparator);
BRUN_ADAPTER_NODE* BrunGetNthAdapter(BRUN_ADAPTER_LIST list, uint32_t n);
uint32_t BrunGetAdapterCount(BRUN_ADAPTER_LIST list);
// Releases every open node's adapter, frees the items and empties the head.
void BrunFreeAdapterList(BRUN_ADAPTER_LIST* list);
// Appends a copy of the node; the new item, or NULL (nothing appended) without memory.
BRUN_ADAPTER_LIST_ITEM* _BrunAppendAdapterNode(const BRUN_ADAPTER_NODE* node, BRUN_ADAPTER_LIST* list);
// Appends a node for one location from raw configuration space (read when `configSpace` is
// NULL); the new item or NULL.
BRUN_ADAPTER_LIST_ITEM* BrunAddPciLocationToList(BRUN_ADAPTER_LIST* list, KOR_DEVICE_LOCATION location,
                                                 const void* configSpace, bool initialize, uint32_t initFlags);
// The same from a device record (read when `device` is NULL).
BRUN_ADAPTER_LIST_ITEM* BrunAddDeviceLocationToList(BRUN_ADAPTER_LIST* list, KOR_DEVICE_LOCATION location,
                                                    const KOR_DEVICE* device, bool initialize, uint32_t initFlags);
// The virtual functions of an open physical function, each opened: 0 or 0xC86B7016.
KOR_STATUS BrunGenerateVirtualAdapterList(KOR_ADAPTER_HANDLE handle, BRUN_ADAPTER_LIST* list);
void _BrunScanForVirtualAdapters(KOR_ADAPTER_HANDLE handle, BRUN_ADAPTER_LIST* list);
// 0, or 1 (nothing changed) when the table or the count equals the one already set.
KOR_STATUS BrunSetDeviceIdFilter(const BRUN_DEVICE_ID_FILTER* table, uint32_t count);
KOR_STATUS BrunClearDeviceIdFilter();

// ---- Node accessors (NULL or 0 for a NULL node) ------------------------------------------------
KOR_ADAPTER_HANDLE BrunGetAdapterHandle(const BRUN_ADAPTER_NODE* node);
uint8_t* BrunGetMacAddress(BRUN_ADAPTER_NODE* node);
BRUN_TEST_STATISTICS* BrunGetTestStatistics(BRUN_ADAPTER_NODE* node);
void* BrunGetDiagnosticContext(const BRUN_ADAPTER_NODE* node);
KOR_DEVICE_LOCATION* BrunGetDeviceLocation(BRUN_ADAPTER_NODE* node);
// The configuration-space copy, which the device record copy follows.
uint8_t* BrunGetDeviceInformation(BRUN_ADAPTER_NODE* node);
uint32_t BrunGetInitFlags(const BRUN_ADAPTER_NODE* node);
uint32_t BrunGetTestState(const BRUN_ADAPTER_NODE* node);
uint8_t* BrunGetLinkState(BRUN_ADAPTER_NODE* node);
BRUN_ADAPTER_NODE* BrunFindAdapterByHandle(KOR_ADAPTER_HANDLE handle, BRUN_ADAPTER_LIST list);

// ---- Multi-adapter registry ------------------------------------------------------------------
KOR_STATUS BrunAddMultiAdapterEntry(BRUN_ADAPTER_NODE* node, const uint8_t* macAddress, uint32_t role);
BRUN_MULTI_ADAPTER_ENTRY* BrunGetMultiAdapterList();
uint32_t BrunGetMultiAdapterCount();
void BrunClearMultiAdapterList();

// ---- Bring-up and release ----------------------------------------------------------------------
// Fills the node from the location and record (`recordSize` bytes of a KOR_DEVICE or of raw
// configuration space) and, when asked, opens the adapter: 0; 1 for a NULL node; 0xC86A8027 and
// 0xC86A0A05 as the open gave them; 0xC86B6009 for another open failure; or slot 13's result.
KOR_STATUS BrunInitializeAdapterNodeSafe(KOR_DEVICE_LOCATION location, const void* record, uint32_t recordSize,
                                         bool initialize, uint32_t initFlags, BRUN_ADAPTER_NODE* node);
// Opens the node's adapter with its own location and copies: as above, 1 for a NULL node.
KOR_STATUS BrunInitializeAdapter(uint32_t initFlags, BRUN_ADAPTER_NODE* node);
// The console's form: full-size record copies; an open failure is returned as it came.
KOR_STATUS BrunInitializeAdapterNode(KOR_DEVICE_LOCATION location, const void* record, bool initialize,
                                     uint32_t initFlags, BRUN_ADAPTER_NODE* node);
// Zeroes the node and fills it from the location without opening the adapter.
KOR_STATUS _BrunInitializeNodeFromLocation(const KOR_DEVICE_LOCATION* location, BRUN_ADAPTER_NODE* node);
// Frees what the node owns and releases its adapter: 0, or 1 for a NULL node or a refused release.
KOR_STATUS BrunReleaseAdapter(BRUN_ADAPTER_NODE* node);

// Diagnostic slot installation: 0 when a family filled the slots, 0xC86B6006 when none did,
// 1 for a NULL node.
KOR_STATUS _BrunInitFunctionPointers(const KOR_DEVICE_LOCATION* location, BRUN_ADAPTER_NODE* node);
void _BrunClearFunctionPointers(BRUN_ADAPTER_NODE* node);
// One module's installation: its family's filler when the module claims the location.
// 0xC86A201F when it does not claim it, 0xC86A0003 without a filler, 1 for a NULL argument.
KOR_STATUS _BrunModuleInitFunctionPointers(uint32_t moduleId, const KOR_DEVICE_LOCATION* location,
                                           BRUN_ADAPTER_NODE* node);
// A family's slot filler (node) -> 0.
typedef KOR_STATUS (*BRUN_FAMILY_SLOT_FILLER)(BRUN_ADAPTER_NODE* node);
// Registers the slot filler of a present module id with the module registry (NULL removes
// it): 0, or 1 for an id without a module slot. Each family's diagnostics install theirs;
// until one does, that family fills nothing.
KOR_STATUS BrunRegisterFamilySlotFiller(uint32_t moduleId, BRUN_FAMILY_SLOT_FILLER filler);

// ---- Periodic callback and statistics ---------------------------------------------------------
KOR_STATUS BrunRegisterTxRxCallback(BRUN_ADAPTER_NODE* node, BRUN_TXRX_CALLBACK callback, uint32_t intervalMs,
                                    void* context);
KOR_STATUS BrunUnregisterTxRxCallback(BRUN_ADAPTER_NODE* node);
KOR_STATUS BrunResetStatistics(BRUN_ADAPTER_NODE* node);
