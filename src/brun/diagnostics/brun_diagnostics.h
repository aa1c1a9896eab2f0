// The diagnostics engine of the adapter list: test ids and names, the statuses of the library,
// the supported-test query and the test dispatcher, the test entry points, the transmit/receive
// parameter record and the throughput, the engine core (adapter preparation, link polls,
// queue choice, send, receive and packet checks, workers), the basic transmit and receive
// tests, the register, FIFO, memory and PHY-register tests with register scripts, and the
// per-packet variations. Everything runs on the caller's thread; a caller-owned stop word ends
// a running test when the caller writes 1 into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "brun.h"
#include "brun_family_traits.h"
#include "kor_adapter.h"
#include "kor_os.h"

// ---- Statuses of the library (facility 0xB). Their texts stand in the access layer's
// built-in vocabulary of the status registry. ------------------------------------------------
constexpr KOR_STATUS BRUN_STATUS_REGISTER_TEST_FAILED = 0xC86B8001;
constexpr KOR_STATUS BRUN_STATUS_EEPROM_TEST_FAILED = 0xC86B8006;
constexpr KOR_STATUS BRUN_STATUS_LINK_TEST_FAILED = 0xC86B8007;
constexpr KOR_STATUS BRUN_STATUS_FIFO_TEST_FAILED = 0xC86B8009;
constexpr KOR_STATUS BRUN_STATUS_TEST_NOT_SUPPORTED = 0xC86B8014;
constexpr KOR_STATUS BRUN_STATUS_FLASH_TEST_FAILED = 0xC86B8015;
constexpr KOR_STATUS BRUN_STATUS_SCRIPT_SYNTAX_ERROR = 0xC86B8016;
// The self tests of the adapter's fan and temperature sensors.
constexpr KOR_STATUS BRUN_STATUS_FAN_FAILED = 0xC86B8018;
constexpr KOR_STATUS BRUN_STATUS_ADAPTER_OVERHEATED = 0xC86B8019;
constexpr KOR_STATUS BRUN_STATUS_RESPONDER_NOT_FOUND = 0x486B7001;
constexpr KOR_STATUS BRUN_STATUS_TRANSMIT_FAILURE = 0xC86B7004;
constexpr KOR_STATUS BRUN_STATUS_TOO_MANY_MISSING_PACKETS = 0x886B700B;
constexpr KOR_STATUS BRUN_STATUS_PACKET_NOT_SENT = 0xC86B700C;
constexpr KOR_STATUS BRUN_STATUS_TRANSMITTER_NOT_READY = 0xC86B7013;
constexpr KOR_STATUS BRUN_STATUS_PACKET_NOT_RECEIVED = 0xC86B7014;
constexpr KOR_STATUS BRUN_STATUS_LOOPBACK_FAILED = 0xC86B7015;
constexpr KOR_STATUS BRUN_STATUS_LOOPBACK_MODE_NOT_SET = 0xC86B701B;
constexpr KOR_STATUS BRUN_STATUS_NO_PACKETS_TRANSFERRED = 0xC86B701C;
constexpr KOR_STATUS BRUN_STATUS_RESPONDER_FOUND = 0x486B7018;
constexpr KOR_STATUS BRUN_STATUS_EEPROM_UNCONFIGURED = 0x486B7019;
constexpr KOR_STATUS BRUN_STATUS_PACKET_FAILED_VALIDATION = 0x486B701A;
constexpr KOR_STATUS BRUN_STATUS_VLAN_VALIDATION_FAILED = 0x486B7020;
constexpr KOR_STATUS BRUN_STATUS_UNEXPECTED_PACKET = 0xC86B7022;
constexpr KOR_STATUS BRUN_STATUS_HW_CONFIGURATION_FAILURE = 0xC86B7024;
constexpr KOR_STATUS BRUN_STATUS_DMAC_TEST_FAILED = 0xC86B8024;  // "DMAC test failed"
constexpr KOR_STATUS BRUN_STATUS_STRING_NOT_FOUND = 0x486B6002;
constexpr KOR_STATUS BRUN_STATUS_OPERATOR_TERMINATION = 0x486B6004;
constexpr KOR_STATUS BRUN_STATUS_ADAPTER_NOT_READY = 0xC86B600C;
constexpr KOR_STATUS BRUN_STATUS_MULTI_ADAPTER_LIST_EMPTY = 0xC86B600E;
// Statuses of the access layer the engine answers with.
constexpr KOR_STATUS BRUN_STATUS_ADAPTER_HAS_NO_LINK = 0xC86A2008;
constexpr KOR_STATUS BRUN_STATUS_NO_TIMESTAMP = 0xC86A2030;

// ---- Debug classes of the diagnostics ------------------------------------------------------
constexpr uint32_t BRUN_DEBUG_PARAMETERS = 0x18;
constexpr uint32_t BRUN_DEBUG_LINK = 0x2000;
constexpr uint32_t BRUN_DEBUG_ENTRY = 0x10000;
constexpr uint32_t BRUN_DEBUG_PROGRESS = 0x100000;
constexpr uint32_t BRUN_DEBUG_TUNNEL = 0x110000;
constexpr uint32_t BRUN_DEBUG_FAILURE = 0x800000;
constexpr uint32_t BRUN_DEBUG_ERROR = 0x900000;

// ---- Test ids ----------------------------------------------------------------------------
typedef int32_t BRUN_TEST_ID;
enum : BRUN_TEST_ID {
    BRUN_TEST_EEPROM = 1,
    BRUN_TEST_FIFO = 2,
    BRUN_TEST_REGISTER = 3,
    BRUN_TEST_INTERRUPT = 4,
    BRUN_TEST_MAC_LOOPBACK = 5,
    BRUN_TEST_PHY_LOOPBACK = 6,
    BRUN_TEST_TRANSCEIVER_LOOPBACK = 7,
    BRUN_TEST_EXTERNAL_LOOPBACK = 8,
    BRUN_TEST_LINK = 11,
    BRUN_TEST_NETWORK = 12,
    BRUN_TEST_TDR = 13,
    BRUN_TEST_IP_SECURITY = 14,
    BRUN_TEST_MODEM = 15,
    BRUN_TEST_QRP = 16,
    BRUN_TEST_LOOPBACK = 17,
    BRUN_TEST_EXTENDED_LOOPBACK = 18,
    BRUN_TEST_TSO = 19,
    BRUN_TEST_SWITCH_LOOPBACK = 56,
    BRUN_TEST_FLASH = 63,
    BRUN_TEST_PCS_PHY_LOOPBACK = 65,
    BRUN_TEST_LAST_ID = 66,
};
// Room the id array of BrunGetSupportedTests must have: 66 ids and the appended generic one.
constexpr uint32_t BRUN_SUPPORTED_TESTS_CAPACITY = 67;

// The test's name, "Unknown" for an id without one.
const char* BrunGetTestName(uint64_t id);

// ---- Status texts --------------------------------------------------------------------------
// The registered text (NULL without one); its length goes to `length` when both exist.
const char* BrunGetStatusText(KOR_STATUS status, uint32_t* length);
// 1 without a size pointer; 0x486B6002 without a text; else copies what fits (terminated),
// stores length + 1 in `size` and answers 0xC86A0002 when the buffer was too small, else 0.
KOR_STATUS BrunCopyStatusText(KOR_STATUS status, char* buffer, uint32_t* size);

// ---- Transmit/receive parameters -------------------------------------------------------------
constexpr uint64_t BRUN_NO_PACKET_LIMIT = 0xFFFFFFFF;
constexpr uint32_t BRUN_ROTATE_QUEUES = 0xFFFFFFFF;
constexpr uint64_t BRUN_FORMAT_DIAGNOSTIC_FRAME = 0xFF020000;  // adapter-diagnostic frame
constexpr uint64_t BRUN_FORMAT_DIAGNOSTIC_FRAME_PATTERN1 = 0xFF020001;
constexpr uint32_t BRUN_PAYLOAD_PATTERN_FROM_DATA = 3;  // low 16 bits of the format: caller's bytes

// One transmit/receive test's settings. A zero-filled record is valid. Booleans are bytes.
struct BRUN_TXRX_PARAMETERS {
    uint64_t PacketCountLimit;
    uint64_t PacketsToSend;  // BRUN_NO_PACKET_LIMIT: no limit
    uint64_t PacketsToReceive;
    uint64_t TxDataDescriptor[2];
    uint64_t TxContextDescriptor[2];
    uint8_t UseTxDescriptor;
    uint32_t PacketSize;
    uint32_t MinRandomPacketSize;
    uint32_t MaxRandomPacketSize;
    uint32_t HwStatErrorThreshold;
    uint32_t PacketPacingMicrosecondValue;
    uint32_t TxQueueNumber;  // BRUN_ROTATE_QUEUES: queues in turn
    uint32_t RxQueueNumber;
    int32_t TxFifoCfg;
    int32_t RxFifoCfg;
    uint8_t ExpectedSourceAddress[6];
    uint32_t NumberOfDestinationAddresses;
    uint32_t DiagTestMaxMissingPackets;
    int32_t EnableOffloads;
    uint64_t PacketFormat;  // payload pattern bits 0-15, packet type bits 16-23
    uint8_t FcoeSourceAddress[6];
    uint8_t SnapDsap;
    uint8_t SnapSsap;
    uint8_t SnapOrganizationCode[3];
    uint32_t Ipv4DestinationAddress;
    uint32_t Ipv4SourceAddress;
    uint8_t Ipv6SourceAddress[16];
    uint8_t Ipv6DestinationAddress[16];
    uint16_t VlanTci;
    uint8_t Ipv6HeaderByte7;
    uint8_t Ipv4HeaderByte9;
    uint32_t SctpVerificationTag;
    uint16_t Unnamed;
    uint16_t SourcePort;
    uint16_t DestinationPort;
    uint16_t TcpFlagsWord;
    uint16_t Ipv4HeaderWord6;
    uint16_t NvgreHeaderWord;
    uint32_t CtsL3Word;
    uint8_t UseDefaultHeaderFields;
    uint32_t PacketVerifyPercentage;
    uint32_t BytesPerTransmit;
    uint32_t Threads;
    int32_t TestComplexity;
    uint8_t ClearStatsCounts;
    uint8_t StopOnDescWbError;
    uint8_t IgnoreLinkStatus;
    uint8_t UseBrunHardwareStats;
    uint8_t ContinueAfterVerifyError;
    uint8_t ConfirmEveryTransmit;
    uint8_t DontResetAdapter;
    uint8_t DontStartAdapter;
    uint8_t ContinueOnMissingPacket;
    uint8_t AcceptBroadcastPackets;
    uint8_t CalculatePacketDataCrc;
    uint8_t GenerateRandomPacketData;
    uint8_t GenerateRandomPayloadData;
    uint8_t GenerateRandomPacketSize;
    uint8_t GenerateRandomPayloadSize;
    uint8_t SmartEchoDisabled;
    uint8_t TxPacketPacingDisabled;
    uint8_t StopOnHwStatError;
    uint8_t VlanStrippingEnabled;
    uint8_t VlanFilteringEnabled;
    uint8_t AddFabricTag;
    uint8_t EnableCustomProtocolInfo;
    uint8_t VerifyHwGeneratedCrc;
    uint8_t VerifyPacketDataCrc;
    uint8_t VerifyReceiveData;
    uint8_t RestrictToExpectedSource;
    uint8_t EnableThreadedTxrx;
    uint8_t DropBadPackets;
    uint8_t LineLoopback;
    uint8_t DisableK1;
};
static_assert(sizeof(BRUN_TXRX_PARAMETERS) <= 256, "the record fits the 256 bytes callers zero for it");

// A new zeroed record (NULL without memory); with defaults ClearStatsCounts is set and the
// format is the adapter-diagnostic frame. The caller frees it with KOR_FREE.
BRUN_TXRX_PARAMETERS* BrunCreateTxRxParameters(bool withDefaults);
// Writes the whole record to the debug print (class 0x18).
void _BrunPrintTxrxParameters(const BRUN_TXRX_PARAMETERS* parameters);
// 0 when a quarter of the packets sent is less than those received, else 0x886B700B.
KOR_STATUS _BrunDetermineSenderResults(BRUN_ADAPTER_NODE* node);
// The throughput slot every family installs: rates from the family's byte counters since the
// previous measurement. A counter that went backwards counts as no traffic.
KOR_STATUS _BrunUpdateThroughput(BRUN_ADAPTER_NODE* node);

// ---- Packet steps ------------------------------------------------------------------------------
// What the engine asks of the packet builder (brun_packet_builder.h). The steps are the
// builder's own unless a caller installs others (a test's own frames, say).
struct BRUN_PACKET_STEPS {
    // Builds one test frame into `frame` (16,384 bytes); its length, 0 when nothing was built.
    uint32_t (*BuildTestPacket)(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters, const uint8_t* destination,
                                uint32_t sourceLength, const uint8_t* source, uint8_t* frame);
    // The header length of the packet type the parameters select.
    uint32_t (*GetDefaultHeaderLength)(BRUN_ADAPTER_NODE* node, const BRUN_TXRX_PARAMETERS* parameters);
    // Whether the adapter-diagnostic frame's data CRC word (bytes 44-47) matches the frame.
    bool (*VerifyPacketDataCrc)(const uint8_t* frame, uint32_t length);
    // Bytes of the node's packet-header stack (PacketHeaders), which worker contexts copy.
    uint32_t PacketHeadersSize;
};
// Installs other steps (NULL puts the builder's back); the previous steps are returned.
const BRUN_PACKET_STEPS* BrunSetPacketSteps(const BRUN_PACKET_STEPS* steps);
const BRUN_PACKET_STEPS* BrunGetPacketSteps();
// The packet builder's steps.
extern const BRUN_PACKET_STEPS BRUN_BUILDER_PACKET_STEPS;
// Stores what the builder takes from the adapter before a build: its offload mode (the builder
// leaves to the adapter what that mode offloads) and its TCP segment size.
void _BrunStoreBuilderAdapterSettings(BRUN_ADAPTER_NODE* node);
// After a build: the current IPsec association keeps the sequence numbers the frame used up.
void _BrunStoreIpSecSequences(BRUN_ADAPTER_NODE* node);
// A frame of the test's parameters into `frame`, through the installed steps.
uint32_t _BrunBuildTestFrame(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters, const uint8_t* destination,
                             uint32_t sourceLength, const uint8_t* source, uint8_t* frame);
// BrunBuildPacket: broadcast without a destination, the length capped at 16,384; 0 for a
// missing node, parameters or output.
uint32_t BrunBuildPacket(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters, const uint8_t* destination,
                         uint32_t length, const uint8_t* payload, uint8_t* packet);

// ---- Engine core ---------------------------------------------------------------------------
constexpr uint32_t BRUN_PACKET_BUFFER_SIZE = 16384;
// A frame cut into the segments the adapter's segmentation makes: the segments' area and the
// most segments of one frame.
constexpr uint32_t BRUN_SEGMENT_AREA_SIZE = 18252;
constexpr uint32_t BRUN_MAX_SEGMENTS = 32;
constexpr uint32_t BRUN_PAYLOAD_OFFSET = 44;  // first payload byte of the usual test frame
constexpr uint32_t BRUN_DEFAULT_LINK_TIMEOUT_MS = 20000;
constexpr uint32_t BRUN_RECEIVE_POLL_MS = 200;
// Stop-word values the tests write.
constexpr uint32_t BRUN_STOP = 1;
constexpr uint32_t BRUN_STOP_WAITING_FOR_LINK = 3;
constexpr uint32_t BRUN_STOP_RUNNING = 4;
// TestState phases of the engine's tests.
constexpr uint32_t BRUN_STATE_IDLE = 0;
constexpr uint32_t BRUN_STATE_BUSY = 1;
constexpr uint32_t BRUN_STATE_LINK_TEST = 2;
constexpr uint32_t BRUN_STATE_PROBING = 3;
constexpr uint32_t BRUN_STATE_LOCK_STEP = 4;
constexpr uint32_t BRUN_STATE_BLAST = 5;
constexpr uint32_t BRUN_STATE_RECEIVING = 6;
constexpr uint32_t BRUN_STATE_TRANSMIT_RECEIVE = 7;

// KOR_LINK_SETTINGS words as the diagnostics name them.
#define BRUN_LINK_AUTONEG_ENABLED(s) ((s).Word1)
#define BRUN_LINK_ADVERTISED_SPEED_DUPLEX(s) ((s).Word2)
#define BRUN_LINK_FORCED_SPEED_DUPLEX(s) ((s).Word4)
#define BRUN_LINK_LOOPBACK_MODE(s) ((s).Half5)
constexpr uint32_t BRUN_FORCED_SPEED_DUPLEX_DEFAULT = 0x80000000;

// One worker's context, indexed by queue number.
struct BRUN_WORKER_CONTEXT {
    uint8_t* TransmitBuffer;  // owned, 16,384 bytes
    uint8_t* ReceiveBuffer;   // owned, 16,384 bytes
    uint8_t DestinationAddress[6];
    void* PacketHeaders;  // owned private copy of the node's header stack
    uint64_t Reserved0[4];
    uint64_t PacketsReceived;
    uint64_t Reserved1[2];
    uint64_t PacketsSent;
    uint64_t Reserved2[4];
};
// The record a worker gets: the node and the parameters, then the worker's own arguments.
struct BRUN_WORKER_RECORD {
    BRUN_ADAPTER_NODE* Node;
    BRUN_TXRX_PARAMETERS* Parameters;
    uint64_t Arguments[12];
    KOR_THREAD Thread;
};

KOR_STATUS _BrunStartAdapterForTest(BRUN_ADAPTER_NODE* node, const BRUN_TXRX_PARAMETERS* parameters,
                                    KOR_LINK_SETTINGS* linkSettings, uint8_t enableUnits);
bool _BrunCheckForValidLinkState(BRUN_ADAPTER_NODE* node);
bool _BrunPollForValidLink(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop, uint32_t timeoutMs);
bool _BrunPollForValidLinkState(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop, uint32_t timeoutMs,
                                uint8_t ignoreLink);
KOR_STATUS _BrunGetDefaultLinkSettings(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* settings);
bool _BrunIsTxOffloadEnabled(BRUN_ADAPTER_NODE* node, const BRUN_TXRX_PARAMETERS* parameters);
void _BrunDetermineAndRunTxRxCallback(BRUN_ADAPTER_NODE* node);
void _BrunShuffleRandomTable(BRUN_ADAPTER_NODE* node, uint8_t refill);
void _BrunSeedRandom();
uint32_t _BrunGetRandomNumber();
void _BrunSelectTestQueue(BRUN_ADAPTER_NODE* node, const BRUN_TXRX_PARAMETERS* parameters, uint8_t transmit);
// Resets the two queue-rotation counters (process-wide, shared by all nodes).
void _BrunResetQueueRotation();
KOR_STATUS _BrunSendOnePacket(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters, uint32_t queue,
                              uint8_t* packet, uint32_t length, const uint32_t* options);
KOR_STATUS _BrunCountSentPacket(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters);
// The fast loops' wait before load `reload` of the ring (none before the first, none when the
// caller paces the loop): the loaded frames take time on the line, and a loop that never waits
// would hold a clock that moves only by waits, so that its periodic callback never came due.
void _BrunWaitBeforeRingReload(const BRUN_TXRX_PARAMETERS* parameters, uint64_t reload);
uint32_t _BrunPollForReceiveResources(BRUN_ADAPTER_NODE* node, uint32_t queue, uint32_t milliseconds);
// An 802.1Q-tagged frame of the parameters' format and size to `destination` with tag priority
// `priority` (the header stack is left holding its VLAN record): its length, or 0.
uint32_t _BrunBuildPriorityFrame(BRUN_ADAPTER_NODE* node, const BRUN_TXRX_PARAMETERS* parameters,
                                 const uint8_t* destination, uint32_t priority, uint8_t* frame);
// Waits up to `milliseconds` for frames on `queue`, then takes what waits there until a frame
// addressed to the node comes (into rx, BRUN_PACKET_BUFFER_SIZE bytes, with its status word and
// raw descriptor where given): its length, or 0 when none came.
uint32_t _BrunTakeFrameForNode(BRUN_ADAPTER_NODE* node, const BRUN_TXRX_PARAMETERS* parameters, uint32_t queue,
                               uint32_t milliseconds, uint8_t* rx, void* statusWord, void* descriptor);
bool _BrunCheckPacketAddresses(BRUN_ADAPTER_NODE* node, const uint8_t* packet, const BRUN_TXRX_PARAMETERS* parameters,
                               uint32_t queue);
bool _BrunCheckPacketAddressesQueue0(BRUN_ADAPTER_NODE* node, const uint8_t* packet,
                                     const BRUN_TXRX_PARAMETERS* parameters);
KOR_STATUS _BrunPollForAndReceivePacket(BRUN_ADAPTER_NODE* node, const BRUN_TXRX_PARAMETERS* parameters, uint32_t queue,
                                        uint8_t* buffer, uint32_t* length, void* unused, uint32_t* receiveStatus);
bool _BrunValidatePacketData(BRUN_ADAPTER_NODE* node, const uint8_t* a, uint32_t lengthA, const uint8_t* b,
                             uint32_t lengthB, uint32_t percentage);
bool _BrunValidateWholePacketData(BRUN_ADAPTER_NODE* node, const uint8_t* a, uint32_t lengthA, const uint8_t* b,
                                  uint32_t lengthB, uint32_t percentage);
bool _BrunValidatePacketDataFromOffset(BRUN_ADAPTER_NODE* node, const uint8_t* a, uint32_t lengthA, const uint8_t* b,
                                       uint32_t lengthB, uint32_t firstOffset);
bool _BrunValidatePacketDataFully(BRUN_ADAPTER_NODE* node, const uint8_t* a, uint32_t lengthA, const uint8_t* b,
                                  uint32_t lengthB);
// The frame's CRC word (big-endian at byte 44) against the CRC-32 of the frame with that word
// zeroed, through the builder's own check, so that a frame it built passes. Formats not above
// 0xFF01FFFF pass unchecked.
bool _BrunCheckPacketCrc(BRUN_ADAPTER_NODE* node, uint64_t packetFormat, const uint8_t* packet, uint32_t length,
                         const uint8_t* unused);
bool _BrunCheckReceivedPacket(BRUN_ADAPTER_NODE* node, const BRUN_TXRX_PARAMETERS* parameters, const uint8_t* received,
                              uint32_t receivedLength, const uint8_t* expected, uint32_t expectedLength);
BRUN_WORKER_RECORD* _BrunAllocateThreadContexts(BRUN_ADAPTER_NODE* node, KOR_MUTEX* mutex, uint32_t count);
void _BrunFreeThreadContexts(BRUN_ADAPTER_NODE* node, BRUN_WORKER_RECORD* records, uint32_t count);
KOR_STATUS _BrunRunWorkers(KOR_THREAD_FUNCTION worker, BRUN_WORKER_RECORD* records, uint32_t count);
void _BrunSumThreadCounters(BRUN_ADAPTER_NODE* node, uint32_t count);
// The worker-context count the node's WorkerContexts array holds (0 without one).
uint32_t _BrunGetWorkerContextCount(const BRUN_ADAPTER_NODE* node);

// ---- Supported tests and the dispatcher ------------------------------------------------------
// `count` holds the room of `ids` on entry and the number of ids on return.
KOR_STATUS BrunGetSupportedTests(BRUN_ADAPTER_NODE* node, uint32_t* count, uint32_t* ids, void* unused1, void* unused2);
uint32_t BrunIsTestSupported(BRUN_ADAPTER_NODE* node, BRUN_TEST_ID id);
// The callback runs periodically with the node while the test runs (500 ms when the interval is 0).
KOR_STATUS BrunPerformDiagnosticTest(BRUN_ADAPTER_NODE* node, BRUN_TXRX_CALLBACK callback, uint32_t intervalMs,
                                     BRUN_TEST_ID id, volatile uint32_t* stop, void* argument, char* buffer);

// ---- Slot forwarders -----------------------------------------------------------------------
// Runs the node's throughput slot (slot 77).
KOR_STATUS BrunMeasureThroughput(BRUN_ADAPTER_NODE* node);
KOR_STATUS BrunGetTxByteCount(BRUN_ADAPTER_NODE* node, uint64_t* count);
KOR_STATUS BrunGetRxByteCount(BRUN_ADAPTER_NODE* node, uint64_t* count);
KOR_STATUS BrunGetIeeeStatistics(BRUN_ADAPTER_NODE* node, void* record);
KOR_STATUS BrunGetHardwareStatistics(BRUN_ADAPTER_NODE* node, void* record);
// The family's tunnel filters (the ConfigureTunnelFilters and ConfigureTunnelFiltersEx slots):
// a value and a pointer passed through.
KOR_STATUS BrunConfigureTunnelFilters(BRUN_ADAPTER_NODE* node, uint32_t value, void* pointer);
KOR_STATUS BrunConfigureTunnelFiltersEx(BRUN_ADAPTER_NODE* node, uint32_t value, void* pointer);
KOR_STATUS _BrunSetupExternalLoopback(BRUN_ADAPTER_NODE* node, uint32_t speed, void* pointer);

// ---- Test entry points ---------------------------------------------------------------------
KOR_STATUS BrunTestEeprom(BRUN_ADAPTER_NODE* node);
KOR_STATUS BrunTestFifo(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop);
KOR_STATUS BrunTestRegisters(BRUN_ADAPTER_NODE* node, uint32_t* result, volatile uint32_t* stop);
KOR_STATUS BrunTestInterrupt(BRUN_ADAPTER_NODE* node);
KOR_STATUS BrunTestLink(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop);
KOR_STATUS BrunTestTdr(BRUN_ADAPTER_NODE* node, char* buffer, volatile uint32_t* stop);
KOR_STATUS BrunTestModem(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop);
KOR_STATUS BrunTestQrp(BRUN_ADAPTER_NODE* node);
KOR_STATUS BrunTestExternalLoopback(BRUN_ADAPTER_NODE* node, void* parameters, char* buffer, volatile uint32_t* stop);
KOR_STATUS BrunTestFlash(BRUN_ADAPTER_NODE* node);
KOR_STATUS BrunTestLoopback(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings, uint16_t count, void* data,
                            volatile uint32_t* stop, BRUN_TXRX_PARAMETERS parameters);
KOR_STATUS BrunTestMacLoopback(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings, uint16_t count, void* value,
                               volatile uint32_t* stop, BRUN_TXRX_PARAMETERS parameters);
KOR_STATUS BrunTestPhyLoopback(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings, uint16_t count, void* value,
                               volatile uint32_t* stop, BRUN_TXRX_PARAMETERS parameters);
KOR_STATUS BrunTestPcsPhyLoopback(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings, uint16_t count, void* value,
                                  volatile uint32_t* stop, BRUN_TXRX_PARAMETERS parameters);
KOR_STATUS BrunTestSwitchLoopback(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings, uint16_t count, void* value,
                                  volatile uint32_t* stop, BRUN_TXRX_PARAMETERS parameters);
KOR_STATUS BrunTestTcvrLoopback(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings, uint16_t count, void* value,
                                volatile uint32_t* stop, BRUN_TXRX_PARAMETERS parameters);
KOR_STATUS BrunTestPreconfiguredMacLoopback(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop);
KOR_STATUS BrunTestPreconfiguredPhyLoopback(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop);
KOR_STATUS BrunTestPreconfiguredSwitchLoopback(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop);
KOR_STATUS BrunTestPreconfiguredPcsPhyLoopback(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop);
KOR_STATUS BrunTestPreconfiguredLoopback(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop);
KOR_STATUS BrunTestExtendedLoopback(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop);
KOR_STATUS BrunTestPreconfiguredExtendedMacLoopback(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop);
KOR_STATUS BrunTestPreconfiguredExtendedPhyLoopback(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop);
KOR_STATUS BrunTestPreconfiguredTso(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop);
KOR_STATUS BrunTestTransmit(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings, void* value, uint16_t length,
                            void* data, volatile uint32_t* stop, BRUN_TXRX_PARAMETERS parameters);
KOR_STATUS BrunTestReceive(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings, uint16_t count, void* value,
                           volatile uint32_t* stop, BRUN_TXRX_PARAMETERS parameters);
KOR_STATUS BrunTestTransmitAndReceive(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings, void* value1,
                                      uint16_t count, void* value2, volatile uint32_t* stop,
                                      BRUN_TXRX_PARAMETERS parameters);
KOR_STATUS BrunTestTransmitAndReceiveLockStep(BRUN_ADAPTER_NODE* node, void* value1, uint16_t count, void* value2,
                                              volatile uint32_t* stop, BRUN_TXRX_PARAMETERS parameters);
KOR_STATUS BrunTestTransmitReceiveWithPayload(BRUN_ADAPTER_NODE* node, void* value, volatile uint32_t* stop,
                                              BRUN_TXRX_PARAMETERS parameters);
KOR_STATUS BrunTestMsixInterrupts(BRUN_ADAPTER_NODE* node);
KOR_STATUS BrunTestFirmwareInterface(BRUN_ADAPTER_NODE* node);
// The link poll with a private stop word when none is given; false for a NULL node.
bool BrunWaitForValidLink(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop, uint32_t timeoutMs);
// The node's mismatch store when the last comparison failed, else NULL.
const uint8_t* BrunGetMismatchCapture(BRUN_ADAPTER_NODE* node);
KOR_STATUS BrunTestResetLoop(KOR_ADAPTER_HANDLE* handle, volatile uint32_t* stop, uint32_t* count);
KOR_STATUS _BrunNotImplemented();

// ---- Basic transmit and receive tests (slot implementations) -----------------------------------
KOR_STATUS _BrunGenericTestLink(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop);
KOR_STATUS _BrunGenericTransmitSamePacket(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                          const uint8_t* destination, uint32_t payloadLength, const uint8_t* payload,
                                          volatile uint32_t* stop);
KOR_STATUS _BrunGenericTestReceive(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters, void* unused,
                                   uint32_t payloadLength, const uint8_t* payload, volatile uint32_t* stop);
KOR_STATUS _BrunReceive(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters, uint32_t payloadLength,
                        const uint8_t* payload, volatile uint32_t* stop);
KOR_STATUS _BrunGenericTestTransmitAndConfirm(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings,
                                              BRUN_TXRX_PARAMETERS* parameters, volatile uint32_t* stop);
KOR_STATUS _BrunGenericTestReceiveCount(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings,
                                        BRUN_TXRX_PARAMETERS* parameters, volatile uint32_t* stop);
KOR_STATUS _BrunGenericTestTransmitAndReceive(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                              KOR_LINK_SETTINGS* linkSettings, const uint8_t* destination,
                                              uint32_t payloadLength, const uint8_t* payload, volatile uint32_t* stop);
KOR_STATUS _BrunTransmitAndReceiveSamePacket(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                             const uint8_t* destination, uint32_t payloadLength, const uint8_t* payload,
                                             volatile uint32_t* stop);
KOR_STATUS _BrunProbeForResponder(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters, const uint8_t* destination,
                                  uint8_t* responder, volatile uint32_t* stop);
KOR_STATUS _BrunWaitForBridgeFrame(BRUN_ADAPTER_NODE* node, uint32_t timeoutMs, uint8_t* found,
                                   volatile uint32_t* stop);
KOR_STATUS BrunWaitForBridgeFrame(BRUN_ADAPTER_NODE* node, uint32_t timeoutMs, uint8_t* found, volatile uint32_t* stop);
// True when bytes 14-17 are zero and bytes 18-35 read "ADAPTER DIAGNOSTIC".
bool _BrunIsDiagnosticFrame(const uint8_t* frame);

// ---- Register, FIFO, memory and PHY-register tests -------------------------------------------
struct BRUN_REGISTER_TEST_ENTRY {
    uint32_t Offset;
    uint32_t CompareMask;
    uint32_t ExpectedValue;
    uint32_t ReadValue;  // written by the test
    uint32_t WriteMask;
    uint32_t WriteValue;  // 0: write the compare mask
    uint16_t DelayMicroseconds;
    uint8_t WriteFirst;
    uint8_t Passed;  // written by the test; a row that passed is not read again
};
struct BRUN_PHY_REGISTER_TEST_ENTRY {
    uint32_t Address;  // page in the high 16 bits, register in the low 16
    uint32_t Mask;
    uint32_t ExpectedValue;
    uint32_t InitialValue;  // saved by the test
    uint16_t WriteValue;
    uint16_t Unused[3];
    uint16_t DelayMicroseconds;
    uint8_t WriteFirst;
    uint8_t Passed;
};
// The test patterns in order; index 2 is the random pattern, drawn when used.
constexpr uint32_t BRUN_PATTERN_COUNT = 5;
uint32_t _BrunGetTestPattern(uint32_t index);
uint32_t _BrunBlockMemoryTest(BRUN_ADAPTER_NODE* node, uint32_t offset, uint32_t startValue, uint32_t compareMask,
                              uint32_t count, uint32_t stride, volatile uint32_t* stop);
uint32_t _BrunRegisterPatternTest(BRUN_ADAPTER_NODE* node, uint32_t offset, uint32_t compareMask, uint32_t valueMask,
                                  uint32_t count, volatile uint32_t* stop);
KOR_STATUS _BrunFifoPatternTest(BRUN_ADAPTER_NODE* node, uint32_t dwordCount, volatile uint32_t* stop);
KOR_STATUS _BrunGenericTestFifo(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop);
KOR_STATUS _BrunRegisterSequenceTest(BRUN_ADAPTER_NODE* node, BRUN_REGISTER_TEST_ENTRY* table, uint32_t rows,
                                     volatile uint32_t* stop);
KOR_STATUS _BrunPhyRegisterTest(BRUN_ADAPTER_NODE* node, BRUN_PHY_REGISTER_TEST_ENTRY* table, uint32_t rows,
                                volatile uint32_t* stop);
KOR_STATUS _BrunTestEepromChecksumWord(BRUN_ADAPTER_NODE* node, uint32_t wordOffset);
bool _BrunCompareMaskedBits(uint32_t readValue, uint32_t expected, uint32_t mask, uint32_t width);
uint32_t _BrunMergeMaskedBits(uint32_t current, uint32_t value, uint32_t mask, uint32_t width);

// ---- Register scripts ----------------------------------------------------------------------
enum : uint32_t {
    BRUN_SCRIPT_READ = 1,
    BRUN_SCRIPT_COMPARE = 2,
    BRUN_SCRIPT_WRITE = 3,
    BRUN_SCRIPT_DELAY = 4,
};
enum : uint32_t {
    BRUN_MEMORY_CSR = 1,
    BRUN_MEMORY_PHY = 2,
    BRUN_MEMORY_FIFO = 3,
    BRUN_MEMORY_EEPROM = 4,
    BRUN_MEMORY_FLASH = 5,
    BRUN_MEMORY_PCI = 6,
    BRUN_MEMORY_MSIX = 7,
};
struct BRUN_SCRIPT_LINE {
    uint32_t Operation;
    uint32_t MemoryType;
    uint32_t Offset;
    uint32_t Value;  // microseconds for a delay
    uint32_t Mask;
    uint32_t LineNumber;  // 0 for lines added by code
    BRUN_SCRIPT_LINE* Next;
};
constexpr uint32_t BRUN_SCRIPT_LINE_BUFFER = 256;
// Reads the next piece of a line (at most size - 1 characters, its line feed included) into
// `line`; false at the end of the input.
typedef bool (*BRUN_SCRIPT_LINE_READER)(void* source, char* line, uint32_t size);
// Parses a script from a line reader into the node's list: 0, 0xC86B8016 with the failing
// line's number through `line`, or the append failure's status. No device is touched.
KOR_STATUS _BrunParseRegisterScriptLines(BRUN_ADAPTER_NODE* node, BRUN_SCRIPT_LINE_READER reader, void* source,
                                         uint32_t* line);
// The same from an open file.
KOR_STATUS _BrunParseRegisterScript(BRUN_ADAPTER_NODE* node, FILE* file, uint32_t* line);
// The same from a text in memory (`length` bytes, need not end in a terminator).
KOR_STATUS _BrunParseRegisterScriptText(BRUN_ADAPTER_NODE* node, const char* text, size_t length, uint32_t* line);
KOR_STATUS _BrunAddRegisterScriptLine(BRUN_ADAPTER_NODE* node, uint32_t operation, uint32_t memoryType, uint32_t offset,
                                      uint32_t value, uint32_t mask, uint32_t lineNumber);
KOR_STATUS _BrunFreeRegisterScript(BRUN_ADAPTER_NODE* node);
const char* _BrunGetMemoryTypeName(uint32_t memoryType);
KOR_STATUS BrunLoadRegisterScript(BRUN_ADAPTER_NODE* node, const char* path, uint32_t* line);
// Runs every line; a failed compare gives 0xC86B8001, a failed access its own status, each
// with the line's offset, value read and number through the pointers given.
KOR_STATUS _BrunRunRegisterScript(BRUN_ADAPTER_NODE* node, uint32_t* offset, uint32_t* value, uint32_t* line);
KOR_STATUS BrunExecuteRegisterScript(BRUN_ADAPTER_NODE* node, uint32_t* offset, uint32_t* value, uint32_t* line);
KOR_STATUS BrunLoadAndExecuteRegisterScript(BRUN_ADAPTER_NODE* node, const char* path, uint32_t* offset,
                                            uint32_t* value, uint32_t* line);

// ---- Lock-step transmit/receive ---------------------------------------------------------------
constexpr uint32_t BRUN_LOCK_STEP_ATTEMPTS = 500;
KOR_STATUS _BrunGenericTestTransmitAndReceiveLockStep(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                                      const uint8_t* destination, uint16_t payloadLength,
                                                      const uint8_t* payload, volatile uint32_t* stop);
KOR_STATUS _BrunQuickTestTransmitAndReceiveLockStep(BRUN_ADAPTER_NODE* node, uint32_t packets, uint16_t payloadLength,
                                                    const uint8_t* payload, uint32_t packetFormat,
                                                    const uint8_t* destination, volatile uint32_t* stop);

// ---- Lock-step variants, sender/responder, peer and dual-adapter tests --------------------------
// A receive time-out of a cycle: a missing packet (0xC86B7014, `missing` set) when no wrong
// packet came before it, else a corrupted one (0x486B701A, DataVerifyErrors plus one).
KOR_STATUS _BrunLockStepTimedOut(BRUN_ADAPTER_NODE* node, bool wrongPacketSeen, bool* missing);
// One lock-step run's receive side: the packet it expects back, the buffer and queue it
// receives on, the transmit-options word and VLAN id the VLAN check compares with.
struct BRUN_LOCK_STEP_RUN {
    BRUN_ADAPTER_NODE* Node;
    BRUN_TXRX_PARAMETERS* Parameters;
    uint8_t* Packet;  // the packet expected back
    uint32_t PacketLength;
    uint8_t* Receive;  // BRUN_PACKET_BUFFER_SIZE bytes
    uint32_t Options;
    uint32_t VlanId;
    uint32_t Queue;           // the receive queue
    bool CompareWholePacket;  // compare from byte 0, not from the payload on
};
// One cycle's receive with up to 500 attempts: 0, 0xC86B7014 (missing, `missing` set),
// 0x486B701A (corrupt or foreign) or 0x486B7020 (VLAN). A wrong packet is reported and the
// next one tried.
KOR_STATUS _BrunLockStepReceive(BRUN_LOCK_STEP_RUN& run, volatile uint32_t* stop, bool* missing);
// Logs a lock-step run's finish statistics under the test's name; gives the status.
KOR_STATUS _BrunLockStepFinish(const char* name, BRUN_ADAPTER_NODE* node, const BRUN_TXRX_PARAMETERS* p,
                               KOR_STATUS status);
// The per-queue lock-step worker of the threaded mode: its arguments in a BRUN_WORKER_RECORD's
// Arguments. The worker uses its queue's worker context (the node's WorkerContexts): the
// context's address becomes the queue's own (the base with the queue number added to its third
// byte: the context's destination in a loopback mode 1-4, else the node's address), the packet
// goes to it, and the context counts what the queue sent and received.
struct BRUN_LOCK_STEP_WORKER_ARGUMENTS {
    uint32_t Queue;
    uint16_t PayloadLength;
    const uint8_t* Payload;
    volatile uint32_t* Stop;
    uint32_t Result;  // 0; 1 for a missing part; else the first failed cycle's status
};
static_assert(sizeof(BRUN_LOCK_STEP_WORKER_ARGUMENTS) <= sizeof(BRUN_WORKER_RECORD::Arguments), "fits a worker record");
BRUN_LOCK_STEP_WORKER_ARGUMENTS* _BrunLockStepWorkerArguments(BRUN_WORKER_RECORD* record);
// Runs the lock-step loop on its queue until the targets or the stop word; always returns 0.
uint32_t _BrunGenericTransmitReceiveThread(void* record);
// The transmit-offload form: the packet goes out with its checksums (and, with the offload
// mode's segmentation bit, its segmentation) left to the adapter; what comes back is compared
// with the packet as the adapter should make it. With ContinueOnMissingPacket ten missing
// packets are tolerated over a run; a missing buffer gives 0xC86A0002.
KOR_STATUS _BrunGenericTestTransmitAndReceiveLockStepWithTxOffload(BRUN_ADAPTER_NODE* node,
                                                                   BRUN_TXRX_PARAMETERS* parameters,
                                                                   const uint8_t* destination, uint16_t payloadLength,
                                                                   const uint8_t* payload, volatile uint32_t* stop);
constexpr uint32_t BRUN_TX_OPTION_MORE_IN_BURST = 0x2;  // every transmit of a burst but the last
// The burst form: copies of one packet per cycle until BytesPerTransmit bytes went out, then
// as many back. The basic lock-step hands a run with BytesPerTransmit to it.
KOR_STATUS _BrunGenericTestTransmitAndReceiveLockStepEx(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                                        const uint8_t* destination, uint16_t payloadLength,
                                                        const uint8_t* payload, volatile uint32_t* stop);
// One receive per cycle; a packet that fails the address check is taken for a management
// controller's and ignored.
KOR_STATUS _BrunGenericTestTransmitAndReceiveLockStepWithMngTolerance(BRUN_ADAPTER_NODE* node,
                                                                      BRUN_TXRX_PARAMETERS* parameters,
                                                                      const uint8_t* destination,
                                                                      uint16_t payloadLength, const uint8_t* payload,
                                                                      volatile uint32_t* stop);

// The in-band command packet of the sender/responder pair (100 bytes, values low byte first).
constexpr uint32_t BRUN_COMMAND_PACKET_SIZE = 100;
constexpr uint32_t BRUN_COMMAND_CODE_OFFSET = 26;
constexpr uint32_t BRUN_COMMAND_DATA_OFFSET = 30;
constexpr uint32_t BRUN_COMMAND_DATA_SIZE = 70;
enum : uint32_t {
    BRUN_COMMAND_NONE = 0,
    BRUN_COMMAND_RESET_ADAPTER = 1,
    BRUN_COMMAND_STOP = 3,
    BRUN_COMMAND_CLEAR_STATISTICS = 4,
    BRUN_COMMAND_PACKETS_TO_SEND = 5,
    BRUN_COMMAND_GET_IEEE_STATISTICS = 6,
};
constexpr uint32_t BRUN_IEEE_STATISTICS_REPLY_SIZE = 48;
// The largest packet count one side of the peer count pair may ask of the other; a count of 0
// or above this is refused (a placeholder bound: no count of a real run comes near it).
constexpr uint64_t BRUN_PEER_PACKET_COUNT_LIMIT = 10000000;
constexpr uint32_t BRUN_RESPONDER_BUFFER_SIZE = 16392;
constexpr uint32_t BRUN_FABRIC_TAG_SIZE = 8;
// 1 when the buffer cannot be allocated, else the transmit status.
KOR_STATUS _BrunSendCommandPacket(BRUN_ADAPTER_NODE* node, const uint8_t* destination, uint32_t command,
                                  const void* data, uint32_t size);
KOR_STATUS BrunSendCommandPacket(BRUN_ADAPTER_NODE* node, const uint8_t* destination, uint32_t command,
                                 const void* data, uint32_t size);
// One responder run, served batch by batch. The responder obeys the commands that act on it
// (reset, stop, clear statistics, statistics request) only from its peer: the sender whose
// probe it answered first, or ExpectedSourceAddress with RestrictToExpectedSource. Commands
// from any other source are counted in IgnoredCommands and neither obeyed nor echoed.
struct BRUN_RESPONDER {
    BRUN_ADAPTER_NODE* Node;
    BRUN_TXRX_PARAMETERS* Parameters;
    volatile uint32_t* Stop;
    uint8_t* Buffer;  // BRUN_RESPONDER_BUFFER_SIZE bytes, owned
    uint8_t Peer[6];
    uint8_t PeerKnown;
    uint64_t IgnoredCommands;
    uint64_t Echoed;
};
// Prepares a run (statistics reset, callback, offloads); 1 for missing arguments or memory or
// a stop word already 1 (the run is then finished already).
KOR_STATUS _BrunResponderStart(BRUN_RESPONDER* responder, BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                               volatile uint32_t* stop);
// Serves the packets pending now: 0, or 0xC86B7004 when the receive counts cannot be read
// (the run must end).
KOR_STATUS _BrunResponderServe(BRUN_RESPONDER* responder);
// The sender verdict of the run; frees the buffer and turns the offloads off.
KOR_STATUS _BrunResponderFinish(BRUN_RESPONDER* responder);
KOR_STATUS _BrunResponderLoop(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters, volatile uint32_t* stop);
KOR_STATUS _BrunGenericTestResponder(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                     KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop);
KOR_STATUS _BrunLineLoopbackResponder(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings,
                                      volatile uint32_t* stop);
constexpr uint32_t BRUN_FIND_RESPONDER_ATTEMPTS = 9;
KOR_STATUS _BrunFindResponder(BRUN_ADAPTER_NODE* node, uint8_t* responder, KOR_LINK_SETTINGS* linkSettings,
                              volatile uint32_t* stop);
KOR_STATUS _BrunTransmitToResponder(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters, const uint8_t* responder,
                                    uint16_t payloadLength, const uint8_t* payload, volatile uint32_t* stop);
KOR_STATUS _BrunGenericTestSender(BRUN_ADAPTER_NODE* node, uint32_t packets, KOR_LINK_SETTINGS* linkSettings,
                                  uint16_t payloadLength, const uint8_t* payload, volatile uint32_t* stop);
KOR_STATUS _BrunPeerTestTransmitAndReceiveLockStep(BRUN_ADAPTER_NODE* node, uint32_t packets,
                                                   KOR_LINK_SETTINGS* linkSettings, uint16_t payloadLength,
                                                   const uint8_t* payload, uint32_t packetFormat,
                                                   volatile uint32_t* stop);
// The peer count pair. The receiving side refuses (1) a PacketsToReceive of 0 or above
// BRUN_PEER_PACKET_COUNT_LIMIT; the sending side refuses such a count from its peer, sends
// nothing but the stop command and answers 1.
KOR_STATUS _BrunReceiveFromPeer(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings,
                                BRUN_TXRX_PARAMETERS* parameters, volatile uint32_t* stop, void* statistics);
KOR_STATUS _BrunTransmitToPeer(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings,
                               BRUN_TXRX_PARAMETERS* parameters, volatile uint32_t* stop);
KOR_STATUS BrunFindResponder(BRUN_ADAPTER_NODE* node, uint8_t* responder, KOR_LINK_SETTINGS* linkSettings,
                             volatile uint32_t* stop);
// The entry points of the pair: the family's responder (slot 35) and sender (slot 34) slots,
// and the peer count pair at a speed bit (the receiving side fills `statistics`).
KOR_STATUS BrunTestResponder(BRUN_ADAPTER_NODE* node, void* value, volatile uint32_t* stop,
                             BRUN_TXRX_PARAMETERS parameters);
KOR_STATUS BrunTestSender(BRUN_ADAPTER_NODE* node, uint32_t packets, KOR_LINK_SETTINGS* linkSettings, uint16_t count,
                          void* value, volatile uint32_t* stop);
KOR_STATUS BrunTestReceiveFromPeer(BRUN_ADAPTER_NODE* node, uint32_t speed, uint64_t count, volatile uint32_t* stop,
                                   void* statistics);
KOR_STATUS BrunTestTransmitToPeer(BRUN_ADAPTER_NODE* node, uint32_t speed, volatile uint32_t* stop);
// Pending and allocated receive counts; 0xC86B7014 when either cannot be read, 0xC86B7022 when
// more are pending than allocated (the stop word is then set).
KOR_STATUS _BrunReadReceiveCounts(BRUN_ADAPTER_NODE* node, uint32_t* waiting, volatile uint32_t* stop);

// The multi-adapter registry's tests: each entry sends and/or receives by its role in turn
// (the lock-step form: each sends one packet and waits for it). The lock-step form answers 1
// when any turn lost or broke its packet.
KOR_STATUS _BrunGenericMultipleAdapterTxRx(BRUN_TXRX_PARAMETERS* parameters, uint16_t payloadLength,
                                           const uint8_t* payload, volatile uint32_t* stop);
KOR_STATUS _BrunStartMultipleAdapterTxRx(BRUN_TXRX_PARAMETERS* parameters, KOR_LINK_SETTINGS* linkSettings,
                                         uint16_t payloadLength, const uint8_t* payload, volatile uint32_t* stop);
KOR_STATUS BrunTestMultipleAdapterTxRx(BRUN_TXRX_PARAMETERS* parameters, KOR_LINK_SETTINGS* linkSettings,
                                       uint16_t payloadLength, const uint8_t* payload, volatile uint32_t* stop);
KOR_STATUS _BrunGenericMultiTransmitAndReceiveLockStep(BRUN_TXRX_PARAMETERS* parameters, volatile uint32_t* stop);
KOR_STATUS _BrunLaunchMultipleAdapterExternalLoopback(BRUN_TXRX_PARAMETERS* parameters, uint32_t loopbackMode,
                                                      volatile uint32_t* stop);
// The workers the threaded mode would use: 1 unless EnableThreadedTxrx and Threads above 1,
// then the least of the queue counts, Threads and the processors.
uint32_t _BrunGetTestThreadCount(BRUN_ADAPTER_NODE* node, const BRUN_TXRX_PARAMETERS* parameters);

// Two nodes of one host, cabled to each other, in one thread.
bool _BrunLinkBothAdapters(BRUN_ADAPTER_NODE* first, BRUN_ADAPTER_NODE* second, KOR_LINK_SETTINGS* linkSettings,
                           volatile uint32_t* stop);
KOR_STATUS _BrunGenericTestDualAdapterSenderResponder(BRUN_ADAPTER_NODE* sender, BRUN_ADAPTER_NODE* responder,
                                                      BRUN_TXRX_PARAMETERS* parameters, KOR_LINK_SETTINGS* linkSettings,
                                                      uint16_t payloadLength, const uint8_t* payload,
                                                      volatile uint32_t* stop);
KOR_STATUS _BrunGenericTestPeerSenderResponder(BRUN_ADAPTER_NODE* sender, BRUN_ADAPTER_NODE* responder,
                                               BRUN_TXRX_PARAMETERS* parameters, volatile uint32_t* stop);
KOR_STATUS BrunTestDualAdapterSenderResponder(BRUN_ADAPTER_NODE* sender, BRUN_ADAPTER_NODE* responder,
                                              BRUN_TXRX_PARAMETERS* parameters, KOR_LINK_SETTINGS* linkSettings,
                                              uint16_t payloadLength, const uint8_t* payload, volatile uint32_t* stop);

// ---- Same-packet and transmit-only tests -----------------------------------------------------
// The transmit-only test: a fixed packet goes to the node's TransmitSamePacket slot (0xC86A0003
// when it is empty), a changing one through _BrunTransmit, which sends packet by packet.
KOR_STATUS _BrunGenericTestTransmitBasic(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                         KOR_LINK_SETTINGS* unused, void* destination, uint16_t payloadLength,
                                         void* payload, volatile uint32_t* stop);
// The DMA-coalescing tests' transfer, coalescing already switched on: BRUN_DMAC_PACKETS frames
// of format 0xFF010000 paced by 64 us per unit of the coalescing watchdog, the link status
// ignored, on the adapter as it stands (never reset; with noStart not started either), through
// BrunTestTransmit with the given link settings.
constexpr uint32_t BRUN_DMAC_PACKETS = 100;
KOR_STATUS _BrunRunDmacTransfer(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings, uint32_t watchdog,
                                bool noStart);
// Packet by packet until PacketsToSend attempts; 0xC86B7004 when not one packet went out.
KOR_STATUS _BrunTransmit(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters, const uint8_t* destination,
                         uint32_t payloadLength, const uint8_t* payload, volatile uint32_t* stop);
// Loads the transmit ring with one fixed packet, transmits it again and again and takes what
// comes back; changing packets go through _BrunTransmitAndReceiveEachPacket.
KOR_STATUS _BrunGenericTransmitAndReceiveSamePacket(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                                    const uint8_t* destination, uint16_t payloadLength,
                                                    const uint8_t* payload, volatile uint32_t* stop);
// Sends one packet and takes one back, in turn; NumberOfDestinationAddresses above 1 adds the
// cycle's index to the destination's third byte.
KOR_STATUS _BrunTransmitAndReceiveEachPacket(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                             const uint8_t* destination, uint32_t payloadLength, const uint8_t* payload,
                                             volatile uint32_t* stop);

// ---- Per-packet variations and test link set-up ---------------------------------------------
constexpr uint32_t BRUN_TX_OPTION_INSERT_VLAN = 0x4;
KOR_STATUS _BrunSetNextVlanId(BRUN_ADAPTER_NODE* node, const BRUN_TXRX_PARAMETERS* parameters, uint32_t* options,
                              uint32_t* vlanId);
KOR_STATUS _BrunCheckVlanTag(BRUN_ADAPTER_NODE* node, const BRUN_TXRX_PARAMETERS* parameters, uint32_t options,
                             uint32_t receiveStatus, uint32_t vlanId, KOR_STATUS receiveResult);
KOR_STATUS _BruNsetIpSec(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters, uint32_t packetIndex);
KOR_STATUS _BrunSetPreferredLoopbackMode(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings);

// ---- Feature test entry points (brun_feature_entry_points.cpp) ---------------------------------
// Each fills the feature test's parameter record, checks the offload bit it needs (0xC86B8014
// without it) and calls the family's slot (node, record, value, stop), once a tag variant the
// adapter's capability word offers; an empty slot answers 0xC86A0003.
KOR_STATUS BrunTestTxChecksumOffload(BRUN_ADAPTER_NODE* node, void* value, volatile uint32_t* stop);
KOR_STATUS BrunTestRxChecksumOffload(BRUN_ADAPTER_NODE* node, void* value, volatile uint32_t* stop);
KOR_STATUS BrunTestVlan(BRUN_ADAPTER_NODE* node, void* value, volatile uint32_t* stop);
KOR_STATUS BrunTestPortVlan(BRUN_ADAPTER_NODE* node, void* value, volatile uint32_t* stop);
KOR_STATUS BrunTestVmdq(BRUN_ADAPTER_NODE* node, void* value, volatile uint32_t* stop);
KOR_STATUS BrunTestDceArbiters(BRUN_ADAPTER_NODE* node, void* value, volatile uint32_t* stop);
KOR_STATUS BrunTestMultipleRxQueues(BRUN_ADAPTER_NODE* node, void* value, volatile uint32_t* stop);
KOR_STATUS BrunTestNfsFilter(BRUN_ADAPTER_NODE* node, void* value, volatile uint32_t* stop);
KOR_STATUS BrunTestMacSecOffload(BRUN_ADAPTER_NODE* node, void* value, volatile uint32_t* stop);
KOR_STATUS BrunTestIpSecOffload(BRUN_ADAPTER_NODE* node, void* value, volatile uint32_t* stop);
KOR_STATUS BrunTestIpSecTsoOffload(BRUN_ADAPTER_NODE* node, void* value, volatile uint32_t* stop);
KOR_STATUS BrunTestBcnTx(BRUN_ADAPTER_NODE* node, void* value, volatile uint32_t* stop);
KOR_STATUS BrunTestTimeSyncOffload(BRUN_ADAPTER_NODE* node, void* value, volatile uint32_t* stop);
KOR_STATUS BrunTestSctpTxCrcOffload(BRUN_ADAPTER_NODE* node, void* value, volatile uint32_t* stop);
KOR_STATUS BrunTestSctpRxCrcOffload(BRUN_ADAPTER_NODE* node, void* value, volatile uint32_t* stop);
KOR_STATUS BrunTestTupleOffload(BRUN_ADAPTER_NODE* node, void* value, volatile uint32_t* stop);
KOR_STATUS BrunTestTupleOffloadEx(BRUN_ADAPTER_NODE* node, void* value, volatile uint32_t* stop);
KOR_STATUS BrunTestRscOffload(BRUN_ADAPTER_NODE* node, void* value, volatile uint32_t* stop);
KOR_STATUS BrunTestRssOffload(BRUN_ADAPTER_NODE* node, void* value, volatile uint32_t* stop);
KOR_STATUS BrunTestFcoeTxRxFeatures(BRUN_ADAPTER_NODE* node, void* value, volatile uint32_t* stop);
KOR_STATUS BrunTestFlowDirectorOffload(BRUN_ADAPTER_NODE* node, void* value, volatile uint32_t* stop);
KOR_STATUS BrunTestNvgreFiltering(BRUN_ADAPTER_NODE* node, void* value, volatile uint32_t* stop);
KOR_STATUS BrunTestNvgreOffload(BRUN_ADAPTER_NODE* node, void* value, volatile uint32_t* stop);
KOR_STATUS BrunTestVxlanFiltering(BRUN_ADAPTER_NODE* node, void* value, volatile uint32_t* stop);
KOR_STATUS BrunTestVxlanOffload(BRUN_ADAPTER_NODE* node, void* value, volatile uint32_t* stop);
KOR_STATUS BrunTestWakeUp(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop);
KOR_STATUS BrunTestBcnRx(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings, uint32_t variant,
                         volatile uint32_t* stop);
KOR_STATUS BrunTestIov(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop);
KOR_STATUS BrunTestPreconfiguredRxFilters(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop);
KOR_STATUS BrunTestPhyPowerDown(BRUN_ADAPTER_NODE* node);
KOR_STATUS BrunTestLinkDisconnect(BRUN_ADAPTER_NODE* node, uint8_t flag);
KOR_STATUS BrunTestThermalAlarm(BRUN_ADAPTER_NODE* node);
KOR_STATUS BrunTestOverheatingAlarms(BRUN_ADAPTER_NODE* node);
KOR_STATUS BrunTestHardwareAlarms(BRUN_ADAPTER_NODE* node);
KOR_STATUS BrunTestEee(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop);
KOR_STATUS BrunTestPushMode(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop);
KOR_STATUS BrunTestPreconfiguredPeBasic(BRUN_ADAPTER_NODE* node);
KOR_STATUS BrunTestAutoload(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop);
KOR_STATUS BrunTestShadowRam(BRUN_ADAPTER_NODE* node);
KOR_STATUS BrunTestDmac(BRUN_ADAPTER_NODE* node);
KOR_STATUS BrunTestQavOneQueue(BRUN_ADAPTER_NODE* node, void* value, volatile uint32_t* stop);
KOR_STATUS BrunTestQavTwoQueues(BRUN_ADAPTER_NODE* node, void* value, volatile uint32_t* stop);
KOR_STATUS BrunTestQavMixedQueues(BRUN_ADAPTER_NODE* node, void* value, volatile uint32_t* stop);
KOR_STATUS BrunTestQavConstantFetch(BRUN_ADAPTER_NODE* node, void* value, volatile uint32_t* stop);
KOR_STATUS BrunTestFlashSecurity(BRUN_ADAPTER_NODE* node);
KOR_STATUS BrunTestEcc(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop);
KOR_STATUS BrunTestMemoryShorts(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop);
// Whether the id is one of the feature tests above, and its run by the dispatcher (`argument`
// is the slot's value, or the link settings of the congestion-notification and EEE tests).
bool _BrunIsFeatureTest(BRUN_TEST_ID id);
KOR_STATUS _BrunDispatchFeatureTest(BRUN_ADAPTER_NODE* node, BRUN_TEST_ID id, volatile uint32_t* stop, void* argument);

// ---- Offload and self tests of the features (slot implementations) ------------------------------
// An offload test frame (destination given, or the builder's own) built under the adapter's
// offload mode, whose layout is then handed to the adapter for its offloads; its length, 0
// when nothing was built.
uint32_t _BrunBuildOffloadFrame(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters, const uint8_t* destination,
                                uint8_t* frame);
// Transmit checksum insertion (IPv4 header, TCP, UDP; tag variants by EnableOffloads).
KOR_STATUS _BrunGenericTestTxChecksumOffload(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                             KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop);
// Receive checksum checking: a pass of frames whose IPv4 header checksum is good, then one whose
// checksum is broken; the family's ReceiveAndCheckChecksum slot (node, record, stop, byte out)
// receives each and tells whether the adapter found the checksum good.
// The family's ReceiveAndCheckChecksum slot: receives one frame and tells whether the adapter
// found its checksum good.
typedef KOR_STATUS (*BRUN_RECEIVE_CHECKSUM_SLOT)(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                                 volatile uint32_t* stop, uint8_t* good);
KOR_STATUS _BrunGenericTestRxChecksumOffload(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                             KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop);
// The receive side of a ReceiveAndCheckChecksum slot for adapters whose receive write-back
// holds its status in the second 64-bit word (bits 0-1 received, bits 22-24 checksum errors):
// waits up to 200 ms for a packet on the current receive queue, takes it into `buffer` (16 KB)
// with its write-back and sets `good` to 1 when no checksum error bit is set, else 0. 0;
// 0xC86B7014 without a packet or when the packet is not the test's; 0x486B701A (logged) when
// the write-back does not mark the packet received; a failed receive's own status;
// KOR_INVALID_PARAMETER for a null argument.
KOR_STATUS _BrunReceiveAndJudgeChecksum(BRUN_ADAPTER_NODE* node, const BRUN_TXRX_PARAMETERS* parameters,
                                        uint8_t* buffer, uint8_t* good);
// The common bring-up of the offload tests: reset (unless the record says not to), start, the
// preferred loopback, the link, the adapter's address and both units on; and their restore:
// both units off, the default link without loopback, offload mode 0, the adapter stopped.
void _BrunBringUpForOffloadTest(BRUN_ADAPTER_NODE* node, const BRUN_TXRX_PARAMETERS* p, KOR_LINK_SETTINGS* linkSettings,
                                volatile uint32_t* stop);
void _BrunRestoreAfterOffloadTest(BRUN_ADAPTER_NODE* node);
// The link steps of that bring-up alone: the preferred loopback, the link, the adapter's address.
void _BrunOffloadTestLinkSteps(BRUN_ADAPTER_NODE* node, const BRUN_TXRX_PARAMETERS* p, KOR_LINK_SETTINGS* linkSettings,
                               volatile uint32_t* stop);
// The family's SetupSctpCrcOffload slot: judges one received SCTP frame by what the adapter
// wrote back (the descriptor's low and high words), with the CRC the engine computed (transmit
// test) or 0 (receive test), and the pass (0 intact, 1 broken); not 0 fails the test.
typedef KOR_STATUS (*BRUN_SCTP_CRC_CHECK)(BRUN_ADAPTER_NODE* node, uint64_t descriptorLow, uint64_t descriptorHigh,
                                          uint32_t expectedCrc, const uint8_t* packet, uint32_t pass);
// SCTP CRC insertion (100 frames) and checking (100 intact, then 100 broken), on receive queue 0;
// 1 when no node, or selecting, restoring the queue or reading the allocation amount fails.
KOR_STATUS _BrunGenericTestSctpTxCrcOffload(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                            KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop);
// The verdict a family's SCTP check gives once it has read the write-back: with CRC insertion
// (`found` the CRC the received packet carries) the CRC must be the expected one with no CRC
// error; otherwise pass 1 must carry the CRC error and any other pass none. 0 or 0x486B701A,
// each logged as the SCTP tests' texts say.
KOR_STATUS _BrunSctpCrcVerdict(bool insertion, bool crcError, uint32_t found, uint32_t expectedCrc, uint32_t pass);
KOR_STATUS _BrunGenericTestSctpRxCrcOffload(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                            KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop);
// Receive descriptor status bits of the security offloads.
constexpr uint32_t BRUN_RX_STATUS_MACSEC = 0x1000;
constexpr uint32_t BRUN_RX_STATUS_IPSEC = 0x10000;
// MacSec: 100 frames that must come back marked as MacSec-processed and unchanged.
KOR_STATUS _BrunGenericTestMacSecOffload(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                         KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop);
// IPsec: a table of security associations loaded, 1,500 frames each under the next one, which
// must come back marked as IPsec-processed and unchanged but for the integrity value the
// adapter writes; with segmentation, each frame's segments likewise.
KOR_STATUS _BrunGenericTestIpSecOffload(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                        KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop);
KOR_STATUS _BrunGenericTestIpSecTsoOffload(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                           KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop);
// Receive-side coalescing: three flows' segments sent interleaved must come back coalesced into
// frames equal to their sources (0xC86B7023 when the last frame is not coalesced).
constexpr KOR_STATUS BRUN_STATUS_NO_RSC_PACKETS = 0xC86B7023;
constexpr uint32_t BRUN_RX_DESCRIPTOR_RSC_COUNT = 0x1E0000;
KOR_STATUS _BrunGenericTestRscOffload(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                      KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop);
// Tunnel filtering: NVGRE or VXLAN frames the family's tunnel filter must steer to receive queue
// 1 among plain frames that stay on queue 0 (500 frames). Tunnel offloads: tunnelled frames sent
// without the checksums the builder left out must come back flagged with both checksum errors,
// and with the adapter filling them in, with neither (100 frames a pass).
KOR_STATUS _BrunGenericTestNvgreFiltering(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                          KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop);
KOR_STATUS _BrunGenericTestVxlanFiltering(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                          KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop);
KOR_STATUS _BrunGenericTestNvgreOffload(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                        KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop);
KOR_STATUS _BrunGenericTestVxlanOffload(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                        KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop);
// Receive-side scaling: frames of known IPv4 tuples must land on the queue the redirection
// table gives for their hash, with the tuple's RSS type and hash. A queue count of 0 is refused
// (0xC86B7024).
KOR_STATUS _BrunGenericTestRssOffload(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                      KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop);
// 5-tuple filters (brun_filter_offload_tests.cpp): the family's SetupTupleFilter slot fills the
// filter entries of the 232-byte set-up record and installs them; a frame per filter and per
// generated test flow must reach the filter's queue, or the queue map's entry of its L4 kind.
// An adapter without filters is refused (0xC86B7024), an empty slot is 0xC86A0003.
typedef KOR_STATUS (*BRUN_SETUP_TUPLE_FILTER_SLOT)(BRUN_ADAPTER_NODE* node, void* request);
KOR_STATUS _BrunGenericTestTupleOffload(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                        KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop);
// Flow director: the engine's own filter entries (VLAN id, addresses i+1, ports 257+i, IPv4,
// L4 kind i AND 1, queue i+1 modulo the receive queues) installed through the 664-byte record;
// the filter frames, then filter and flow frames, each on its filter's queue or, for a flow,
// the record's flow queue.
KOR_STATUS _BrunSetupFlowDirectorFilters(BRUN_ADAPTER_NODE* node, void* request);
KOR_STATUS _BrunGenericTestFlowDirectorOffload(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                               KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop);
// FCoE (brun_fcoe_test.cpp): frames of seven exchanges sent without their FC CRC must arrive
// on their exchange's queue with the CRC the adapter inserted; the FCoE-filtering status ends
// the test when it is not 0. The adapter is left started.
KOR_STATUS _BrunGenericTestFcoeTxRxFeatures(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                            KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop);
// Wake-up filters: a magic packet to the default address, one to the adapter's own address and
// a plain frame, each of which must latch one of its expected wake-up causes and none but the
// ones it allows (0xC86B8020 otherwise).
KOR_STATUS BrunTestWakeUpFilters(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                 KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop);
constexpr KOR_STATUS BRUN_STATUS_WAKE_UP_NOT_DETECTED = 0xC86B8020;
// The flash's access mode: 0 passes, 3 is not supported (0xC86B8014), any other 0xC86B8029.
KOR_STATUS BrunGenericTestFlashSecurity(BRUN_ADAPTER_NODE* node);
constexpr KOR_STATUS BRUN_STATUS_FLASH_SECURITY_FAILED = 0xC86B8029;
constexpr KOR_STATUS BRUN_STATUS_NO_TRANSMIT_RESOURCE = 0xC86B7012;
// ---- Interrupt tests (brun_interrupt_tests.cpp) ------------------------------------------------
constexpr KOR_STATUS BRUN_STATUS_INTERRUPT_TEST_FAILED = 0xC86B8002;
// A Message Control dword that did not take its value after five writes.
constexpr KOR_STATUS BRUN_STATUS_MESSAGE_CONTROL_NOT_WRITTEN = BRUN_STATUS_INTERRUPT_TEST_FAILED;
constexpr uint32_t BRUN_INTERRUPT_CAUSES = 32;
// One MSI-X vector of the node's MSI test context (`MsixVectors`).
struct BRUN_MSIX_VECTOR {
    uint64_t MessageAddress;  // bus address of the vector's 4-byte slot in the MSI-X page
    uint8_t* Slot;            // that slot, mapped
    uint32_t MessageData;     // the complement of the vector's cause bit
    uint32_t CauseBit;
};
static_assert(sizeof(BRUN_MSIX_VECTOR) == 24, "an MSI-X vector record is 24 bytes");
// Fills the node's MSI test context: the MSI-X vectors of the capability's vector mask (at most
// 32) with their slots in a 4 KB DMA page, and the MSI page; a page that cannot be had leaves
// that part empty. Always 0 for a node.
KOR_STATUS _BrunInitializeMsiTestContext(BRUN_ADAPTER_NODE* node);
// Gives back the context's pages and vector records.
void _BrunReleaseMsiTestContext(BRUN_ADAPTER_NODE* node);
// setup false restores the saved Message Control dwords (null pointers: nothing); setup true
// selects MSI (msi true) or MSI-X, keeping the dwords it found. 0, or 0xC86B8002 when a dword
// did not take its value after five writes.
KOR_STATUS _BrunSetPciExpressMsiMode(BRUN_ADAPTER_NODE* node, bool msi, bool setup, uint32_t* savedMsi,
                                     uint32_t* savedMsix);
// The MSI test message: the capability's address aimed at the node's MSI page, this data as
// the message. `_BrunAimMsiAtTestPage` keeps what the capability's address and data dwords held
// in `saved` and clears the page; `_BrunRestoreMsiMessage` puts them back;
// `_BrunMsiTestMessageArrived` tells whether the message is in the page (logging the failure
// line when not).
constexpr uint16_t BRUN_MSI_TEST_DATA = 0xBEEF;
constexpr uint32_t BRUN_MSI_MESSAGE_DWORDS = 3;  // address low, address high, data
void _BrunAimMsiAtTestPage(BRUN_ADAPTER_NODE* node, uint32_t saved[BRUN_MSI_MESSAGE_DWORDS]);
void _BrunRestoreMsiMessage(BRUN_ADAPTER_NODE* node, const uint32_t saved[BRUN_MSI_MESSAGE_DWORDS]);
bool _BrunMsiTestMessageArrived(BRUN_ADAPTER_NODE* node);
// Triggers each flagged cause through the cause-set register with MSI on and checks the cause
// register and the message 0xBEEF in the MSI page: 0 or 0xC86B8002.
KOR_STATUS _BrunGenericTestMsiInterrupt(BRUN_ADAPTER_NODE* node, uint32_t icr, uint32_t ics, uint32_t imc, uint32_t ims,
                                        const uint8_t flags[BRUN_INTERRUPT_CAUSES]);
// The MSI-X tests' small steps: the vectors of the node's context, a MAC register written and
// 1 µs waited, the message that landed in a vector's slot (0 when it cannot be read), the
// MSI-X capability's Message Control dword, and a vector's four table words logged.
BRUN_MSIX_VECTOR* _BrunMsixVectors(BRUN_ADAPTER_NODE* node);
void _BrunWriteRegisterSettled(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value);
uint32_t _BrunMsixSlotMessage(const BRUN_MSIX_VECTOR& vector);
uint32_t _BrunMsixMessageControl(BRUN_ADAPTER_NODE* node);
void _BrunLogMsixTableEntry(BRUN_ADAPTER_NODE* node, uint32_t vector);
// program true saves the MSI-X table (four words a vector) and points every vector at its slot;
// false writes the saved table back (vector control first).
KOR_STATUS _BrunProgramMsixTableForTest(BRUN_ADAPTER_NODE* node, uint32_t* saved, bool program);

// ---- VLAN tests (brun_vlan_tests.cpp; slot implementations of TestVlan) ----------------------
// The loopback run alone: VLAN filtering on, 10 frames whose tags the adapter inserts and
// strips, filtering off again; the loopback test's status.
KOR_STATUS _BrunGenericTestVlanLoopback(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                        KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop);
// The loopback run over every id the filter table enables (4,096 frames, tags stripped and
// checked), then one frame on each id it does not enable: any frame that comes back fails the
// test (0x486B701A). Filtering is off and the link at its defaults afterwards.
KOR_STATUS _BrunGenericTestVlan(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop);

// ---- Receive-address filter test (brun_rx_filter_tests.cpp; slot TestRxFilters) ----------------
// A unicast and a multicast pass: six addresses in receive-address entries 0-5, a frame to each
// and to a seventh address the filter does not hold, then the seventh again under promiscuous
// mode; exactly seven frames must arrive (fewer 0xC86B7014, more 0xC86B7022). 1 without a node
// or when the reset fails. The adapter is stopped afterwards.
KOR_STATUS _BrunGenericTestRxFilters(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop);
// ---- Time-sync tests (brun_time_sync_tests.cpp, brun_time_sync_packet.cpp) ----------------------
constexpr KOR_STATUS BRUN_STATUS_TIME_SYNC_FAILED = 0xC86B8017;
// PTP message types.
constexpr uint8_t BRUN_PTP_SYNC = 0;
constexpr uint8_t BRUN_PTP_DELAY_REQ = 1;
constexpr uint8_t BRUN_PTP_FOLLOW_UP = 8;
constexpr uint8_t BRUN_PTP_DELAY_RESP = 9;
// The debug class of the secondary test's CSV lines.
constexpr uint32_t BRUN_DEBUG_TIME_SYNC_CSV = 0x1000000;
// One {adjustment, primary send time} entry of the secondary test's averaging buffer.
struct BRUN_TIMESYNC_ADJUSTMENT {
    int64_t Adjustment;
    uint64_t T1;
};
struct BRUN_TIMESYNC_PARAMETERS {
    BRUN_TXRX_PARAMETERS TxRx;
    uint32_t Mode;  // 0 primary, 1 secondary
    uint64_t IncrementValue;
    uint64_t IncrementUnit;
    uint64_t CheckTimeA;
    uint64_t CheckTimeB;
    uint8_t DumpRegisters;
    uint64_t SyncInterval;
    uint64_t SyncIntervalUnit;
    uint32_t AdjustmentBufferSize;  // at least 1
    uint8_t DontAdjustClock;
    uint64_t SystemTime;
    uint64_t TxTimestamp;
    uint64_t RxTimestamp;
    int64_t PathDelay;
    uint64_t SyncsSent;
    uint64_t FollowUpsSent;
    uint64_t DelayRequestsSent;
    uint64_t DelayResponsesSent;
    uint64_t SyncsReceived;
    uint64_t FollowUpsReceived;
    uint64_t DelayRequestsReceived;
    uint64_t DelayResponsesReceived;
    uint64_t T1;
    uint64_t T2;
    uint64_t T3;
    uint64_t T4;
    uint16_t SequenceId;
    BRUN_TIMESYNC_ADJUSTMENT* AdjustmentBuffer;  // owned by the secondary test while it runs
    uint32_t AdjustmentCount;
    // Exchanges whose step was beyond the bound and was refused (secondary).
    uint64_t RefusedSteps;
};
// Sends one PTP message (the header stack TCP, IPv4, PTP, Ethernet II) carrying `value` on the
// current transmit queue and leaves its transmit time stamp in TxTimestamp (0 when none came).
KOR_STATUS _BrunSendTimeSyncPacket(BRUN_ADAPTER_NODE* node, BRUN_TIMESYNC_PARAMETERS* record, uint8_t messageType,
                                   uint16_t sequenceId, uint64_t value);
// The running state of one primary or secondary loop; the loops are Begin, Pass until the stop
// word is 1, End.
struct BRUN_TIMESYNC_RUN {
    BRUN_ADAPTER_NODE* Node;
    BRUN_TIMESYNC_PARAMETERS* Record;
    uint8_t* Buffer;
    uint64_t Interval;  // primary: system-time units between Syncs
    uint64_t LastSync;
    uint64_t Bound;  // secondary: the largest step taken, and the averaging threshold
    uint64_t SyncsTried;
    KOR_STATUS Status;
    uint8_t Aligned;  // secondary: the first step, which aligns the clocks, was taken
};
KOR_STATUS _BrunTimesyncPrimaryBegin(BRUN_ADAPTER_NODE* node, BRUN_TIMESYNC_PARAMETERS* record, volatile uint32_t* stop,
                                     BRUN_TIMESYNC_RUN* run);
void _BrunTimesyncPrimaryPass(BRUN_TIMESYNC_RUN* run);
KOR_STATUS _BrunTimesyncPrimaryEnd(BRUN_TIMESYNC_RUN* run);
KOR_STATUS _BrunTimesyncSecondaryBegin(BRUN_ADAPTER_NODE* node, BRUN_TIMESYNC_PARAMETERS* record,
                                       volatile uint32_t* stop, BRUN_TIMESYNC_RUN* run);
void _BrunTimesyncSecondaryPass(BRUN_TIMESYNC_RUN* run);
KOR_STATUS _BrunTimesyncSecondaryEnd(BRUN_TIMESYNC_RUN* run);
// Primary: sends Sync and Follow_Up every SyncInterval and answers Delay_Req with Delay_Resp
// until the stop word is 1. The status of the last receive or send; 0xC86B8017 when Syncs were
// tried and none got a transmit time stamp; 1 for a missing node or record.
KOR_STATUS _BrunGenericTestTimesyncPrimaryMode(BRUN_ADAPTER_NODE* node, BRUN_TIMESYNC_PARAMETERS* record,
                                               volatile uint32_t* stop);
// Secondary: takes Sync and Follow_Up, sends Delay_Req, steps the clock by the measured offset
// and corrects the increment from the averaged steps. A step beyond the bound is refused and
// counted (RefusedSteps). 1 for a missing node or record or an AdjustmentBufferSize of 0;
// 0xC86B8017 when a step was refused or no exchange completed; else the last step's status.
// The adjustment buffer is freed on return (AdjustmentBuffer is NULL again).
KOR_STATUS _BrunGenericTestTimesyncSecondaryMode(BRUN_ADAPTER_NODE* node, BRUN_TIMESYNC_PARAMETERS* record,
                                                 volatile uint32_t* stop);
// 256 looped PTP frames, each received with both time stamps readable.
KOR_STATUS _BrunGenericTestTimesyncSupport(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                           KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop);

// ---- Network, payload echo, custom blast, workers and the EEE callback --------------------------
// (brun_network_tests.cpp, brun_basic_tests_payload_echo.cpp, brun_basic_tests_custom_blast.cpp,
// brun_basic_tests_workers.cpp, brun_eee_test_callback.cpp, brun_time_sync_entry_point.cpp)
// One network run: the adapter started with the link settings, a responder searched for and
// lock-step traffic against it (20,000 packets for a count of 0); a lost packet is retried up
// to the sixth run when `retry` is set. The adapter is stopped afterwards.
KOR_STATUS _BrunRunNetworkTest(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings, uint32_t packets,
                               uint8_t retry, volatile uint32_t* stop);
// Up to three network runs of 5,000 packets while no responder answers (reset between).
KOR_STATUS BrunTestPreconfiguredNetwork(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings,
                                        volatile uint32_t* stop);
// A network run at each speed the adapter offers, lowest first, each checked against the speed
// the link came up at (0xC86B8007 otherwise); the link settings are put back. An adapter that
// offers none of the speeds fails with 0xC86B8014 (nothing was tested).
KOR_STATUS BrunTestMultispeedNetwork(BRUN_ADAPTER_NODE* node, uint32_t packets, uint8_t retry, volatile uint32_t* stop);
// The family's IP security test (slot 41) after a reset.
KOR_STATUS BrunTestIpSecurity(BRUN_ADAPTER_NODE* node, void* parameters, volatile uint32_t* stop);

// Payload echo (slot 40): frames whose payload counts up from byte 14 are sent to the broadcast
// address (written into `destination`) until the stop word is 1, and each one that comes back
// must carry that count over the length its own header gives (bounded by the bytes received).
// A frame that differs fails with 0x486B701A, a pass without a frame fails the run at its end
// with 0xC86B7014, no link with 0xC86A2008.
KOR_STATUS _BrunGenericTestPayloadEcho(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters, void* destination,
                                       volatile uint32_t* stop);

// Generic transmit (slot 29): PacketsToSend frames are loaded into the adapter's custom blast
// store, from a frame file for payload pattern 3 (hexadecimal digit pairs; a regular file only),
// and the family's custom blast (slot 5) sends them. A packet size outside the header length and
// 16,384, or a frame file that is not a regular file, is refused (1) before anything is loaded.
KOR_STATUS _BrunGenericTestTransmit(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                    KOR_LINK_SETTINGS* linkSettings, const uint8_t* destination, const char* path,
                                    volatile uint32_t* stop);
// Custom blast (slot 5): counts what every transmit queue reports sent until the stop word is 1
// or PacketCountLimit (when not 0) went out; a queue whose count cannot be read ends it with
// that status.
KOR_STATUS _BrunCustomBlastTransmit(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                    const uint8_t* destination, volatile uint32_t* stop);

// The arguments of the transmit and receive workers in a BRUN_WORKER_RECORD's Arguments.
struct BRUN_TRANSMIT_WORKER_ARGUMENTS {
    uint64_t Remaining;  // packets left; BRUN_NO_PACKET_LIMIT: no limit
    uint32_t BatchSize;
    uint64_t Unused0[2];
    volatile uint32_t* Stop;
    uint64_t Unused1[3];
    uint32_t Result;  // 0 when the last transmit went out; else what the caller put there
};
struct BRUN_RECEIVE_WORKER_ARGUMENTS {
    uint64_t Unused0[2];
    const uint8_t* Expected;
    uint64_t Unused1;
    uint8_t* Buffer;  // at least 16,384 bytes
    uint64_t Unused2;
    volatile uint32_t* Stop;
    uint32_t Result;  // 0x486B701A when a packet failed its check
};
static_assert(sizeof(BRUN_TRANSMIT_WORKER_ARGUMENTS) <= sizeof(BRUN_WORKER_RECORD::Arguments), "fits a worker record");
static_assert(sizeof(BRUN_RECEIVE_WORKER_ARGUMENTS) <= sizeof(BRUN_WORKER_RECORD::Arguments), "fits a worker record");
BRUN_TRANSMIT_WORKER_ARGUMENTS* _BrunTransmitWorkerArguments(BRUN_WORKER_RECORD* record);
BRUN_RECEIVE_WORKER_ARGUMENTS* _BrunReceiveWorkerArguments(BRUN_WORKER_RECORD* record);
// Sends batches from the loaded transmit ring until the stop word is 1, PacketsToSend went out
// or the packets left are used up. Returns 0 (its result goes into the arguments).
uint32_t _BrunTransmitWorker(void* record);
// Takes packets (checked with VerifyReceiveData) until the stop word is 1 or PacketsToReceive
// came, running the periodic callback between them. Returns 0.
uint32_t _BrunReceiveWorker(void* record);

// The EEE test's periodic callback: the low-power idle state must come within 30 s.
struct BRUN_EEE_CALLBACK_RECORD {
    BRUN_ADAPTER_NODE* Node;
    volatile uint32_t* Stop;
    KOR_STATUS* Status;
    uint64_t ElapsedMs;
    uint8_t Done;
};
constexpr KOR_STATUS BRUN_STATUS_LPI_NOT_ACHIEVED = 0xC86B8022;
void BrunEeeTestCallback(void* record);
// The engine's EEE test (slot 98, brun_eee_test.cpp): low-power idle before the traffic, woken
// by it, and again after it; the EEE support state the adapter had is restored.
// The EEE status kind that tells low-power idle, the EEE item that forces the auto-negotiation,
// the callback's interval and the frames the EEE tests send.
constexpr uint32_t BRUN_EEE_STATUS_LPI = 7;
constexpr uint32_t BRUN_EEE_ITEM_FORCE_AUTONEG = 5;
constexpr uint32_t BRUN_EEE_CALLBACK_INTERVAL_MS = 250;
constexpr uint64_t BRUN_EEE_PACKET_FORMAT = 0xFF020000;
KOR_STATUS BrunGenericTestEee(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop);

// The time-sync test: primary (Mode 0, slot 37) or secondary (slot 38) on an adapter with both
// time-sync offload bits (0xC86B8014 otherwise).
KOR_STATUS BrunTestTimeSync(BRUN_ADAPTER_NODE* node, BRUN_TIMESYNC_PARAMETERS* record, volatile uint32_t* stop);

// The multi-queue receive test (brun_multi_queue_receive.cpp). Queue indexes name the node's
// per-queue records: at most the receive queues it kept a record for at bring-up.
constexpr uint32_t BRUN_CLEAR_ALL_QUEUES = 0xFFFFFFFE;
constexpr uint32_t BRUN_ALL_QUEUES = 0xFFFFFFFF;
// Marks a receive queue in use (BRUN_ALL_QUEUES: every one; BRUN_CLEAR_ALL_QUEUES clears every
// mark); 1 for an index out of range or a node without queue records.
KOR_STATUS BrunEnableReceiveQueue(BRUN_ADAPTER_NODE* node, uint32_t queue);
uint64_t BrunGetQueuePacketCount(BRUN_ADAPTER_NODE* node, uint32_t queue);
// Empties every queue marked in use, counting each packet on its queue, until the stop word is
// 1 (the periodic callback runs between the passes); the last failed receive's status, else 0.
KOR_STATUS _BrunGenericMultiQueueReceive(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop);
// The same after a link reset (with settings) and a statistics reset; 1 when no queue is in use.
KOR_STATUS BrunMultiQueueReceive(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop);
// The base address with `index` (0 to 254) added to its third byte; 1 beyond that.
KOR_STATUS _BrunDeriveMacAddress(const uint8_t* base, uint32_t index, uint8_t* address);
// enable: receive-address entries 1 to count - 1 get the base address (the adapter's own when
// none is given) with their entry number added to the third byte, where the adapter has that
// many entries, and the queues are set up for several receive queues; a count of 0 or above
// 255 is refused (1), a receive address the adapter refuses ends it with that status.
// Without enable the receive resources are freed and queue 0 selected again.
KOR_STATUS _BrunSetupMultipleRxQueues(BRUN_ADAPTER_NODE* node, const uint8_t* base, uint32_t count, bool enable);

// ---- Queue-pool, traffic-class, congestion-notification, time-to-link and IOV tests --------
// (brun_pool_and_class_tests.cpp, brun_bcn_tests.cpp, brun_time_to_link_test.cpp,
// brun_iov_tests.cpp)
// The VMDq set-up slot: with enable it sets the pools up and gives the pool count, the pool
// count for queue numbering, the receive queues per pool and whether a pool's queue is its
// number times the queues per pool; without enable it takes the pool count and undoes it.
typedef KOR_STATUS (*BRUN_VMDQ_SETUP_SLOT)(BRUN_ADAPTER_NODE* node, uint32_t* pools, uint32_t* numbering,
                                           uint32_t* perPool, uint8_t* strided, uint8_t enable);
// Runs the node's VMDq set-up slot (0xC86A0003 when it is empty, 1 without a node).
KOR_STATUS BrunSetupVmdqForTest(BRUN_ADAPTER_NODE* node, uint32_t* pools, uint32_t* numbering, uint32_t* perPool,
                                uint8_t* strided, uint8_t enable);
// The generic set-up: one pool per virtual device, each with a receive queue and address.
KOR_STATUS _BrunGenericSetupVmdqForTest(BRUN_ADAPTER_NODE* node, uint32_t* pools, uint32_t* numbering,
                                        uint32_t* perPool, uint8_t* strided, uint8_t enable);
// 256 frames over the pools, each to its pool's address and expected on its pool's queue;
// pool counts of 0 (or more pools than addresses) are refused with 0xC86B7024.
KOR_STATUS _BrunGenericTestVmdq(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop);
// 500 passes over the traffic classes: a frame of VLAN priority i is expected on queue i x N;
// more than eight classes (or none) are refused with 0xC86B7024.
KOR_STATUS _BrunGenericTestDceArbiters(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                       KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop);
// The RSS test's tuples (the published vectors) for families' own RSS tests: the size of their
// table in the builder's tuple layout, the table filled, and the hash of tuple `index`.
uint32_t _BrunRssTupleTableSize();
void _BrunFillRssTuples(uint8_t* table);
uint32_t _BrunRssTupleHash(uint32_t index);
// Where a family's traffic class i goes: the transmit queue it is sent on and the receive queue
// it must arrive on (classes: the class count the FIFO set-up gave).
struct BRUN_DCE_QUEUE_LAYOUT {
    uint32_t (*TransmitQueue)(uint32_t tclass);
    uint32_t (*ReceiveQueue)(uint32_t tclass, uint32_t classes);
};
// The DCE arbiter test over a family's queue layout: each frame sent with confirmation on its
// class's transmit queue, expected on its class's receive queue.
KOR_STATUS _BrunTestDceArbitersOnQueues(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                        KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop,
                                        const BRUN_DCE_QUEUE_LAYOUT* layout);
// Ten frames on each of the first two transmit queues: each must come back with the adapter's
// congestion tag (0x88 0x86 0x00, NOT queue) at byte 16 and four bytes longer.
KOR_STATUS _BrunGenericTestBcnTx(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                 KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop);
// Per receive queue: the congestion-notification ethertype filter `filterNumber` armed for
// it, one frame sent, expected on that queue through that filter and unchanged.
KOR_STATUS _BrunGenericTestBcnRx(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters, uint32_t filterNumber,
                                 volatile uint32_t* stop);
// The time-to-link measurement: the milliseconds from the link reset until a valid link that
// then stays up through five checks 600 ms apart (five attempts), or BRUN_TIME_TO_LINK_FAILED.
constexpr uint32_t BRUN_TIME_TO_LINK_FAILED = 0xFFFFFFFF;
uint32_t _BrunGenericTestTimeToLink(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop);
// The family's time-to-link slot: (node, link settings, value, the measured time out).
typedef KOR_STATUS (*BRUN_TIME_TO_LINK_SLOT)(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings, uint32_t value,
                                             uint32_t* timeToLink);
// The time-to-link entry: the family's slot and the time it measured, or, when the family has
// none (Not Implemented), the engine's own measurement with the stop flag; 0 without a node.
uint32_t BrunTestTimeToLink(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings, uint32_t value,
                            volatile uint32_t* stop);
// The generic IEEE statistics slot: four 64-bit counters taken from the seven of the node's
// hardware statistics slot (its sixth, second, first and seventh).
constexpr uint32_t BRUN_IEEE_STATISTICS_COUNTERS = 4;
KOR_STATUS _BrunGenericGetIeeeStatistics(BRUN_ADAPTER_NODE* node, void* counters);
// The IOV test: two virtual functions enabled, each through its own lock-step run, the
// family's mailbox slot between the physical function and the first (0xC86A0003 when empty),
// then a frame from the first to the second; the functions are disabled again. An adapter
// with fewer than two virtual functions answers 0xC86B8014 before anything is touched.
KOR_STATUS _BrunGenericTestIov(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop);
KOR_STATUS BrunTestIovTransmitAndReceive(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop);
// The family's mailbox slot (BrunFuncTestIovMailbox) has this type: the physical function's
// node, the virtual function's, the stop word and the enable flag (1).
typedef KOR_STATUS (*BRUN_IOV_MAILBOX_SLOT)(BRUN_ADAPTER_NODE* pf, BRUN_ADAPTER_NODE* vf, volatile uint32_t* stop,
                                            uint8_t enable);
KOR_STATUS _BrunTestIovMailbox(BRUN_ADAPTER_NODE* node, BRUN_ADAPTER_NODE* function, volatile uint32_t* stop);
// One frame from the first function to the second: 0 only when a received frame equals it.
KOR_STATUS _BrunTestIovTwoVfTxRx(BRUN_ADAPTER_NODE* first, BRUN_ADAPTER_NODE* second);
