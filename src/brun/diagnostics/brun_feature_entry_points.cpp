// The feature test entry points: one table of rows (test id, display name, slot, offload bit,
// the parameter record the test starts from, the tag variants it repeats the slot call with)
// read by one runner, and the entry points without a parameter record (self tests, alarms,
// EEE, IOV, congestion-notification receive), which call their slot around the adapter's
// reset where they need one.
#include <cstring>

#include "brun_diagnostics.h"
#include "brun_packet_builder.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_status.h"

namespace {

// Every feature slot takes the link settings (or the value its row hands on in their place) third.
typedef KOR_STATUS (*BRUN_FEATURE_SLOT)(BRUN_ADAPTER_NODE*, BRUN_TXRX_PARAMETERS*, KOR_LINK_SETTINGS*,
                                        volatile uint32_t*);
// Slots are stored under the one type BRUN_DIAGNOSTIC_SLOT and cast to one of these signatures
// just before the call. The compiler cannot check that cast, so the function a family installs
// must have exactly the signature its entry point casts to.
typedef KOR_STATUS (*BRUN_NODE_SLOT)(BRUN_ADAPTER_NODE*);
typedef KOR_STATUS (*BRUN_STOP_SLOT)(BRUN_ADAPTER_NODE*, volatile uint32_t*);
typedef KOR_STATUS (*BRUN_FLAG_SLOT)(BRUN_ADAPTER_NODE*, uint8_t);
typedef KOR_STATUS (*BRUN_LINK_STOP_SLOT)(BRUN_ADAPTER_NODE*, KOR_LINK_SETTINGS*, volatile uint32_t*);
typedef KOR_STATUS (*BRUN_BCN_RX_SLOT)(BRUN_ADAPTER_NODE*, BRUN_TXRX_PARAMETERS*, uint32_t, volatile uint32_t*);
typedef KOR_STATUS (*BRUN_QAV_SLOT)(BRUN_ADAPTER_NODE*, uint32_t, void*, volatile uint32_t*);
// A pointer to member lets the constant table name a slot without a node; the runner applies it to
// the node's own Diagnostics when the test starts.
typedef BRUN_DIAGNOSTIC_SLOT BRUN_DIAGNOSTIC_FUNCTIONS::*BRUN_SLOT_MEMBER;

// Capability bits of the adapter-assisted tags: the offload mode's tag bits.
constexpr uint32_t kTagCtsL2 = BRUN_OFFLOAD_TAG_CTS_L2;
constexpr uint32_t kTagCtsL3 = BRUN_OFFLOAD_TAG_CTS_L3;
constexpr uint32_t kTagSia = BRUN_OFFLOAD_TAG_SIA;
// Variants that require this mask run only on adapters that have all three tags, even though each
// of them uses just one.
constexpr uint32_t kAllTags = kTagCtsL2 | kTagCtsL3 | kTagSia;

constexpr uint32_t kFeaturePacketSize = 1008;
constexpr uint32_t kFeatureVerifyPercentage = 100;
constexpr uint64_t kChecksumPackets = 15000;
constexpr uint64_t kTaggedChecksumPackets = 3500;
constexpr uint32_t kRscPacketSize = 1800;
constexpr uint64_t kRscFormat = 0xFF060001;
constexpr int32_t kRscOffload = 0x20000;
constexpr uint32_t kBcnRxPacketSize = 60;
constexpr uint64_t kBcnRxFormat = 0xFF020000;
constexpr uint64_t kBcnRxPacketLimit = 100;
// The index handed to the slot when the BCN receive test makes a single pass; with eight passes
// the indexes are 0 to 7.
constexpr uint32_t kBcnRxSinglePassIndex = 4;
constexpr uint32_t kBcnRxPasses = 8;
constexpr uint32_t kLinkSettleMs = 100;
// The self tests log their begin and end lines under this class, the other tests under
// BRUN_DEBUG_PROGRESS.
constexpr uint32_t kSelfTestDebugClass = 0x110000;

// Where the upper bound of a row's random packet size comes from.
enum BRUN_MAX_SIZE : uint8_t {
    BRUN_MAX_FIXED,           // the row's value
    BRUN_MAX_FRAME,           // the adapter's maximum frame
    BRUN_MAX_FRAME_LESS_8,    // the maximum frame less 8
    BRUN_MAX_FRAME_LESS_TAG,  // the maximum frame less 4 (the maximum frame when it is 4 or less)
};

// What a row sets besides the preset.
enum : uint32_t {
    BRUN_ROW_BROADCAST = 1u << 0,          // AcceptBroadcastPackets
    BRUN_ROW_VLAN_STOPS = 1u << 1,         // HwStatErrorThreshold 1 and the VLAN tests' stop switches
    BRUN_ROW_RESTORE_OFFLOAD = 1u << 2,    // offload mode saved before and restored after
    BRUN_ROW_STOP_REQUIRED = 1u << 3,      // a missing stop flag fails the test
    BRUN_ROW_MISSING_NOT_IMPL = 1u << 4,   // node, stop flag or capability missing: 0xC86A0003
    BRUN_ROW_DEFAULT_LINK = 1u << 5,       // no value: the default link settings in preferred loopback
    BRUN_ROW_RSC_RECORD = 1u << 6,         // reset first, a record of its own
    BRUN_ROW_WAKE_RECORD = 1u << 7,        // a record of its own, the slot gets no value
    BRUN_ROW_TAGGED_COUNT = 1u << 8,       // 3,500 packets instead of 15,000 when all three tags exist
    BRUN_ROW_OFFLOAD_EITHER = 1u << 9,     // any of the offload bits suffices
    BRUN_ROW_SCTP_END_TEXT = 1u << 10,     // the SCTP end line (no "Test" before "ending")
    BRUN_ROW_SET_PACKET_COUNT = 1u << 11,  // PacketsToSend 15,000
};

// One repetition of the slot call: it runs when the capability word has every bit of Requires.
struct BRUN_FEATURE_VARIANT {
    // With 0 the variant runs on every adapter, since no bit can be missing.
    uint32_t Requires;
    // Replaces the row's EnableOffloads for this call, even when it is 0.
    int32_t EnableOffloads;
    uint64_t PacketFormat;  // 0: the row's
    const char* Line;       // NULL: nothing logged
};

// One feature test as data. MinSize, MaxKind and MaxSize matter only for the ordinary record,
// since the RSC and wake-up records turn no random sizes on, and MaxSize counts only with
// BRUN_MAX_FIXED. A row with no variants calls its slot once with the row's own format and
// offloads; a row with variants takes the offloads from them instead.
struct BRUN_FEATURE_ROW {
    BRUN_TEST_ID Id;
    const char* Name;
    BRUN_SLOT_MEMBER Slot;
    uint32_t OffloadBits;
    uint32_t MinSize;
    BRUN_MAX_SIZE MaxKind;
    uint32_t MaxSize;
    uint64_t PacketFormat;
    int32_t EnableOffloads;
    uint32_t Flags;
    const BRUN_FEATURE_VARIANT* Variants;
    uint32_t VariantCount;
};

// The untagged variant comes first and needs no capability. No variant names a format, so all four
// calls keep the row's.
constexpr BRUN_FEATURE_VARIANT kTxChecksumVariants[] = {
    {0, 1, 0, "Testing IPV4/TCP/UDP TX checksum offload.....\n"},
    {kAllTags, (int32_t)kTagCtsL2, 0, "Testing CTSL2 IPV4/TCP/UDP TX checksum offload.....\n"},
    {kAllTags, (int32_t)kTagCtsL3, 0, "Testing CTSL3 IPV4/TCP/UDP TX checksum offload.....\n"},
    {kAllTags, (int32_t)kTagSia, 0, "Testing SIA IPV4/TCP/UDP TX checksum offload.....\n"},
};
// Unlike the transmit variants, each of these brings its own packet format along with its offload
// value.
constexpr BRUN_FEATURE_VARIANT kRxChecksumVariants[] = {
    {0, 16, 0xFF1F0001, "Testing IPV4 RX checksum offload.....\n"},
    {kAllTags, (int32_t)kTagCtsL2, 0xFF2D0001, "Testing CTSL2 IPV4 RX checksum offload.....\n"},
    {kAllTags, (int32_t)kTagCtsL3, 0xFF2E0001, "Testing CTSL3 IPV4 RX checksum offload.....\n"},
    {kAllTags, (int32_t)kTagSia, 0xFF2F0001, "Testing SIA IPV4 RX checksum offload.....\n"},
};
// The tagged values are the plain 0x200000 with one higher bit added. Both tagged variants need
// both tags, so an adapter with only one of them runs just the first. The last variant has no line
// and runs without being announced in the log.
constexpr BRUN_FEATURE_VARIANT kSctpTxVariants[] = {
    {0, 0x200000, 0, "Testing SCTP IPV4 Tx checksum offload.....\n"},
    {kTagCtsL2 | kTagSia, 0x10200000, 0, "Testing CTSL2 SCTP IPV4 Tx checksum offload.....\n"},
    {kTagCtsL2 | kTagSia, 0x40200000, 0, nullptr},
};
// Same scheme as the transmit table, built on 0x400000, but here every variant is announced.
constexpr BRUN_FEATURE_VARIANT kSctpRxVariants[] = {
    {0, 0x400000, 0, "Testing SCTP IPV4 RX checksum offload.....\n"},
    {kTagCtsL2 | kTagSia, 0x10400000, 0, "Testing CTSL2 SCTP IPV4 RX checksum offload.....\n"},
    {kTagCtsL2 | kTagSia, 0x40400000, 0, "Testing SIA SCTP IPV4 RX checksum offload.....\n"},
};
// Each tagged variant needs only its own tag, so an adapter with a single tag runs two of the
// four, unlike the checksum tables, where it would run one.
constexpr BRUN_FEATURE_VARIANT kRssVariants[] = {
    {0, 0x1000000, 0, "Testing RSS offload.....\n"},
    {kTagCtsL2, 0x11000000, 0, "Testing CTSL2 RSS offload.....\n"},
    {kTagCtsL3, 0x21000000, 0, "Testing CTSL3 RSS offload.....\n"},
    {kTagSia, 0x41000000, 0, "Testing SIA RSS offload.....\n"},
};

// Fills two fields of a row at once, the pointer and the count. The argument must be the array
// itself: with a pointer, sizeof would give a wrong count.
#define BRUN_VARIANTS(v) v, (uint32_t)(sizeof(v) / sizeof((v)[0]))
#define BRUN_SLOT(name) &BRUN_DIAGNOSTIC_FUNCTIONS::BrunFunc##name

constexpr uint32_t kVlanFlags = BRUN_ROW_VLAN_STOPS;

// The feature tests that take a parameter record.
const BRUN_FEATURE_ROW kFeatureRows[] = {
    {20, "TX Checksum Offload", BRUN_SLOT(TestTxChecksumOffload), 0, 64, BRUN_MAX_FRAME_LESS_8, 0, 0, 0,
     BRUN_ROW_RESTORE_OFFLOAD | BRUN_ROW_TAGGED_COUNT | BRUN_ROW_SET_PACKET_COUNT, BRUN_VARIANTS(kTxChecksumVariants)},
    {21, "RX Checksum Offload", BRUN_SLOT(TestRxChecksumOffload), 0, 64, BRUN_MAX_FRAME_LESS_8, 0, 0, 0,
     BRUN_ROW_TAGGED_COUNT | BRUN_ROW_SET_PACKET_COUNT, BRUN_VARIANTS(kRxChecksumVariants)},
    {22, "VLAN", BRUN_SLOT(TestVlan), 0, 64, BRUN_MAX_FRAME_LESS_TAG, 0, 0xFF020001, 0, kVlanFlags, nullptr, 0},
    {66, "Port VLAN", BRUN_SLOT(TestPortVlan), 0, 64, BRUN_MAX_FRAME_LESS_TAG, 0, 0xFF020001, 0, kVlanFlags, nullptr,
     0},
    {23, "VMDq Suuport in HW", BRUN_SLOT(TestVmdq), 0, 64, BRUN_MAX_FIXED, 4096, 0xFF190001, 0, 0, nullptr, 0},
    {25, "DCE Arbiters", BRUN_SLOT(TestDceArbiters), 0, 64, BRUN_MAX_FIXED, 4096, 0xFF030001, 0, 0, nullptr, 0},
    {26, "Multiple RX Queues", BRUN_SLOT(TestMultipleRxQueues), 0, 64, BRUN_MAX_FIXED, 4096, 0xFF030001, 0, 0, nullptr,
     0},
    {24, "NFS Packet Inertification", BRUN_SLOT(TestNfsFilter), 0, 512, BRUN_MAX_FIXED, 4096, 0, 0, 0, nullptr, 0},
    {27, "MAC SEC Offload", BRUN_SLOT(TestMacSecOffload), 0x4000, 64, BRUN_MAX_FIXED, 1842, 0xFF060001, 0, 0, nullptr,
     0},
    {28, "IP SEC Offload", BRUN_SLOT(TestIpSecOffload), 0x8000, 91, BRUN_MAX_FIXED, 1842, 0, 0, 0, nullptr, 0},
    {29, "IP SEC TSO Offload", BRUN_SLOT(TestIpSecTsoOffload), 0xA000, 91, BRUN_MAX_FIXED, 1842, 0, 0, 0, nullptr, 0},
    {34, "BCN TX", BRUN_SLOT(TestBcnTx), 0x80000, 64, BRUN_MAX_FIXED, 1842, 0, 0x80000, 0, nullptr, 0},
    {30, "Time Sync Offload", BRUN_SLOT(TestTimeSyncOffload), 0x10000, 64, BRUN_MAX_FIXED, 1400, 0, 0x10000, 0, nullptr,
     0},
    {33, "SCTP TX CRC Offload", BRUN_SLOT(TestSctpTxCrcOffload), 0x200000, 64, BRUN_MAX_FIXED, 1008, 0, 0,
     BRUN_ROW_BROADCAST | BRUN_ROW_STOP_REQUIRED | BRUN_ROW_MISSING_NOT_IMPL | BRUN_ROW_SCTP_END_TEXT,
     BRUN_VARIANTS(kSctpTxVariants)},
    {40, "SCTP RX CRC Offload", BRUN_SLOT(TestSctpRxCrcOffload), 0x400000, 64, BRUN_MAX_FIXED, 1008, 0, 0,
     BRUN_ROW_BROADCAST | BRUN_ROW_STOP_REQUIRED | BRUN_ROW_MISSING_NOT_IMPL, BRUN_VARIANTS(kSctpRxVariants)},
    {32, "Tuple Offload", BRUN_SLOT(TestTupleOffload), 0x4000000 | 0x40000, 74, BRUN_MAX_FRAME, 0, 0, 0x4000000,
     BRUN_ROW_DEFAULT_LINK | BRUN_ROW_OFFLOAD_EITHER, nullptr, 0},
    {37, "RSC Offload", BRUN_SLOT(TestRscOffload), 0x20000, 0, BRUN_MAX_FIXED, 0, kRscFormat, kRscOffload,
     BRUN_ROW_DEFAULT_LINK | BRUN_ROW_RSC_RECORD, nullptr, 0},
    {41, "RSS", BRUN_SLOT(TestRssOffload), 0x1000000, 74, BRUN_MAX_FRAME, 0, 0, 0, 0, BRUN_VARIANTS(kRssVariants)},
    {39, "FCOE TX RX Features", BRUN_SLOT(TestFcoeTxRxFeatures), 0x800000, 64, BRUN_MAX_FIXED, 1008, 0, 0x800000,
     BRUN_ROW_BROADCAST, nullptr, 0},
    {45, "Flow Direct Offload", BRUN_SLOT(TestFlowDirectorOffload), 0x2000000, 74, BRUN_MAX_FRAME, 0, 0, 0x2000000,
     BRUN_ROW_BROADCAST, nullptr, 0},
    {57, "NVGRE Filtering", BRUN_SLOT(TestNvgreFiltering), 0, 74, BRUN_MAX_FRAME, 0, 0, 0, BRUN_ROW_BROADCAST, nullptr,
     0},
    {58, "NVGRE Offload", BRUN_SLOT(TestNvgreOffload), 0, 64, BRUN_MAX_FRAME, 0, 0, 0,
     BRUN_ROW_SET_PACKET_COUNT | BRUN_ROW_RESTORE_OFFLOAD, nullptr, 0},
    {59, "VXLAN Filtering", BRUN_SLOT(TestVxlanFiltering), 0, 74, BRUN_MAX_FRAME, 0, 0, 0, BRUN_ROW_BROADCAST, nullptr,
     0},
    {60, "VXLAN Offload", BRUN_SLOT(TestVxlanOffload), 0, 64, BRUN_MAX_FRAME, 0, 0, 0,
     BRUN_ROW_SET_PACKET_COUNT | BRUN_ROW_RESTORE_OFFLOAD, nullptr, 0},
    {46, "Wake Up Filters", BRUN_SLOT(TestWakeUpFilters), 0, 0, BRUN_MAX_FIXED, 0, 0, 0,
     BRUN_ROW_WAKE_RECORD | BRUN_ROW_STOP_REQUIRED, nullptr, 0},
};

// The first row with the id wins, so ids must stay unique in the table. Null means the test has no
// row; _BrunRunFeature turns that into KOR_NOT_IMPLEMENTED.
const BRUN_FEATURE_ROW* _BrunFindFeatureRow(BRUN_TEST_ID id) {
    for (const BRUN_FEATURE_ROW& row : kFeatureRows) {
        if (row.Id == id) {
            return &row;
        }
    }
    return nullptr;
}

void _BrunFeatureBegin(const char* name) { KorDebugPrint(BRUN_DEBUG_PROGRESS, "\n%s Test Beginning\n", name); }

// Hands the status back unchanged, so every return of the runner can go through it and a test that
// logged its beginning also logs its end.
KOR_STATUS _BrunFeatureEnd(const BRUN_FEATURE_ROW& row, KOR_STATUS status) {
    const char* form = (row.Flags & BRUN_ROW_SCTP_END_TEXT) != 0 ? "%s ending returning %08x - %s\n"
                                                                 : "%s Test ending returning %08x - %s\n";
    KorDebugPrint(BRUN_DEBUG_PROGRESS, form, row.Name, status, KorGetStatusCodeText(status));
    return status;
}

// The upper bound of the random size. A maximum frame the adapter does not give, or one
// smaller than the reduction, leaves the bound at the row's lower bound instead of wrapping.
uint32_t _BrunFeatureMaxSize(const BRUN_FEATURE_ROW& row, KOR_ADAPTER_HANDLE handle) {
    if (row.MaxKind == BRUN_MAX_FIXED) {
        return row.MaxSize;
    }
    uint32_t frame = 0;
    if (KorGetMaxFrameSize(handle, &frame) != KOR_SUCCESS) {
        frame = 0;
    }
    // With a maximum frame of 1518, a row with a lower bound of 64 gets 1510 for FRAME_LESS_8 and
    // 1514 for FRAME_LESS_TAG. If the frame size cannot be read, frame is 0 and the bound becomes
    // 64, so minimum and maximum are equal.
    uint32_t size = frame;
    if (row.MaxKind == BRUN_MAX_FRAME_LESS_8) {
        size = frame > 8 ? frame - 8 : 0;
    } else if (row.MaxKind == BRUN_MAX_FRAME_LESS_TAG) {
        size = frame > 4 ? frame - 4 : frame;
    }
    return size < row.MinSize ? row.MinSize : size;
}

// Builds the record in two layers: first one of three exclusive presets (RSC, wake-up, ordinary),
// then the row's format, offloads and flag settings on top of whichever preset was taken. The
// order matters, because the second layer is meant to add to the preset.
void _BrunFillFeatureRecord(const BRUN_FEATURE_ROW& row, BRUN_ADAPTER_NODE* node, uint32_t capabilities,
                            BRUN_TXRX_PARAMETERS* p) {
    // Whatever is not named below stays 0, so the presets list only the fields they switch on.
    memset(p, 0, sizeof(*p));
    if ((row.Flags & BRUN_ROW_RSC_RECORD) != 0) {
        // This preset turns neither random sizes nor receive verification on and sets no bounds,
        // so the size stays at 1800.
        p->PacketSize = kRscPacketSize;
        p->HwStatErrorThreshold = 1;
        p->ClearStatsCounts = p->StopOnDescWbError = p->ConfirmEveryTransmit = p->DontResetAdapter = 1;
        p->ContinueOnMissingPacket = p->GenerateRandomPacketData = p->GenerateRandomPayloadData = 1;
        p->StopOnHwStatError = 1;
    } else if ((row.Flags & BRUN_ROW_WAKE_RECORD) != 0) {
        // The wake-up preset sets only these three fields; with no random size its packets keep
        // the 1008 bytes.
        p->PacketSize = kFeaturePacketSize;
        p->ClearStatsCounts = 1;
        p->AcceptBroadcastPackets = 1;
    } else {
        p->PacketSize = kFeaturePacketSize;
        p->PacketVerifyPercentage = kFeatureVerifyPercentage;
        p->ClearStatsCounts = p->ConfirmEveryTransmit = p->GenerateRandomPacketData = 1;
        p->GenerateRandomPayloadData = p->GenerateRandomPacketSize = p->VerifyReceiveData = 1;
        p->MinRandomPacketSize = row.MinSize;
        // Never below MinRandomPacketSize for the rows whose bound comes from the adapter; for the
        // fixed rows the table itself must keep the two in order.
        p->MaxRandomPacketSize = _BrunFeatureMaxSize(row, node->AdapterHandle);
    }
    // Starting values only: a variant overwrites the offloads before each call, and the format if
    // it names one.
    p->PacketFormat = row.PacketFormat;
    p->EnableOffloads = row.EnableOffloads;
    if ((row.Flags & BRUN_ROW_BROADCAST) != 0) {
        p->AcceptBroadcastPackets = 1;
    }
    if ((row.Flags & BRUN_ROW_VLAN_STOPS) != 0) {
        p->HwStatErrorThreshold = 1;
        p->StopOnDescWbError = p->ContinueOnMissingPacket = p->StopOnHwStatError = 1;
    }
    if ((row.Flags & BRUN_ROW_SET_PACKET_COUNT) != 0) {
        // The count is per slot call. With all three tags the checksum tests make four calls, so 4
        // x 3,500 gives 14,000 packets in all, close to the 15,000 of the single untagged call.
        // NVGRE and VXLAN offload lack the tagged flag and keep 15,000.
        const bool tagged = (row.Flags & BRUN_ROW_TAGGED_COUNT) != 0 && (capabilities & kAllTags) == kAllTags;
        p->PacketsToSend = tagged ? kTaggedChecksumPackets : kChecksumPackets;
    }
}

bool _BrunFeatureOffloadPresent(const BRUN_FEATURE_ROW& row, KOR_ADAPTER_HANDLE handle) {
    // A row without offload bits needs no capability and does not ask the adapter.
    if (row.OffloadBits == 0) {
        return true;
    }
    uint32_t masked = 0;
    const bool all = KorIsOffloadSupported(handle, row.OffloadBits, &masked);
    // Normally all bits of the row must be there. The tuple row asks for 0x4000000 and 0x40000 and
    // is content with either: if masked comes back as 0x40000 alone, the test still runs.
    return (row.Flags & BRUN_ROW_OFFLOAD_EITHER) != 0 ? masked != 0 : all;
}

// The slot's third argument for the rows that need link settings: the caller's, or the node's
// default settings in its preferred loopback.
void* _BrunFeatureValue(const BRUN_FEATURE_ROW& row, BRUN_ADAPTER_NODE* node, void* value,
                        KOR_LINK_SETTINGS* settings) {
    // The wake-up slot gets null even if the caller passed a value.
    if ((row.Flags & BRUN_ROW_WAKE_RECORD) != 0) {
        return nullptr;
    }
    // Without the default-link flag a null value is handed on as null, so those slots must cope
    // with it themselves.
    if ((row.Flags & BRUN_ROW_DEFAULT_LINK) == 0 || value != nullptr) {
        return value;
    }
    // The settings belong to the runner, since the returned pointer must stay valid through all
    // slot calls.
    memset(settings, 0, sizeof(*settings));
    (void)_BrunGetDefaultLinkSettings(node, settings);
    // Set after the defaults are fetched, which could otherwise overwrite it.
    BRUN_LINK_LOOPBACK_MODE(*settings) = (uint16_t)node->PreferredLoopbackMode;
    return settings;
}

// Runs one table row from begin line to end line. Node, stop flag and offload support are checked
// before the adapter is touched; then come the optional reset, the record, the third argument and
// the slot call or calls. Which status a failed check gives depends on the row's flags.
KOR_STATUS _BrunRunFeatureRow(const BRUN_FEATURE_ROW& row, BRUN_ADAPTER_NODE* node, void* value,
                              volatile uint32_t* stop) {
    _BrunFeatureBegin(row.Name);
    const bool missingNotImplemented = (row.Flags & BRUN_ROW_MISSING_NOT_IMPL) != 0;
    if (node == nullptr) {
        return _BrunFeatureEnd(row, missingNotImplemented ? KOR_NOT_IMPLEMENTED : KOR_INVALID_PARAMETER);
    }
    if ((row.Flags & BRUN_ROW_STOP_REQUIRED) != 0 && stop == nullptr) {
        return _BrunFeatureEnd(row, missingNotImplemented ? KOR_NOT_IMPLEMENTED : KOR_INVALID_PARAMETER);
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    if (!_BrunFeatureOffloadPresent(row, handle)) {
        return _BrunFeatureEnd(row, missingNotImplemented ? KOR_NOT_IMPLEMENTED : BRUN_STATUS_TEST_NOT_SUPPORTED);
    }
    const BRUN_DIAGNOSTIC_SLOT slot = node->Diagnostics.*row.Slot;
    // The RSC record sets DontResetAdapter, and the reset is made here, before capabilities are
    // read and the record is filled.
    if ((row.Flags & BRUN_ROW_RSC_RECORD) != 0) {
        (void)KorResetAdapter(handle);
    }
    // Read once and used for both the packet count and the choice of variants, so the lower count
    // of 3,500 goes together with the tagged calls that justify it.
    const uint32_t capabilities = KorGetAdapterCapabilities(handle);
    // Lives on this stack frame, so a slot must not keep the pointer after it returns. All
    // variants share the one record, and what a slot changes in it is seen by the next call.
    BRUN_TXRX_PARAMETERS parameters;
    _BrunFillFeatureRecord(row, node, capabilities, &parameters);
    KOR_LINK_SETTINGS settings;
    void* argument = _BrunFeatureValue(row, node, value, &settings);
    // Must be read before the first slot call, since that call may change the mode.
    const uint32_t savedMode = KorGetOffloadMode(handle);
    KOR_STATUS status = KOR_SUCCESS;
    // An empty slot is noticed only here, after the reset and the filling of the record; it still
    // reaches the restore and the end line.
    if (slot == nullptr) {
        status = KOR_NOT_IMPLEMENTED;
    } else if (row.VariantCount == 0) {
        status = reinterpret_cast<BRUN_FEATURE_SLOT>(slot)(node, &parameters, static_cast<KOR_LINK_SETTINGS*>(argument),
                                                           stop);
    } else {
        // The first failure ends the loop and becomes the result of the test. A skipped variant
        // leaves the status alone, and since each table starts with a variant that requires
        // nothing, at least one call is made.
        for (uint32_t i = 0; i < row.VariantCount && status == KOR_SUCCESS; ++i) {
            const BRUN_FEATURE_VARIANT& v = row.Variants[i];
            if ((capabilities & v.Requires) != v.Requires) {
                continue;
            }
            if (v.Line != nullptr) {
                KorDebugPrint(BRUN_DEBUG_PROGRESS, "%s", v.Line);
            }
            parameters.EnableOffloads = v.EnableOffloads;
            // A variant with 0 keeps whatever format is in the record, including one set by an
            // earlier variant. The tables here name a format in all of their variants or in none,
            // so a new table that mixes the two must allow for this.
            if (v.PacketFormat != 0) {
                parameters.PacketFormat = v.PacketFormat;
            }
            status = reinterpret_cast<BRUN_FEATURE_SLOT>(slot)(node, &parameters,
                                                               static_cast<KOR_LINK_SETTINGS*>(argument), stop);
        }
    }
    // Done after a failure as well, so that the tagged or checksum mode of this test does not leak
    // into the next one.
    if ((row.Flags & BRUN_ROW_RESTORE_OFFLOAD) != 0) {
        (void)KorSetOffloadMode(handle, savedMode);
    }
    return _BrunFeatureEnd(row, status);
}

// Common way in for the entry points and the dispatcher. An id without a row gives
// KOR_NOT_IMPLEMENTED, and in that case neither a begin nor an end line is written.
KOR_STATUS _BrunRunFeature(BRUN_TEST_ID id, BRUN_ADAPTER_NODE* node, void* value, volatile uint32_t* stop) {
    const BRUN_FEATURE_ROW* row = _BrunFindFeatureRow(id);
    return row != nullptr ? _BrunRunFeatureRow(*row, node, value, stop) : KOR_NOT_IMPLEMENTED;
}

// ---- Entry points without a parameter record --------------------------------------------------

KOR_STATUS _BrunEndLine(const char* name, KOR_STATUS status) {
    // The counterpart of _BrunFeatureEnd for tests without a row; it too returns the status
    // unchanged so that it can wrap a return value.
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "%s Test ending returning %08x - %s\n", name, status,
                  KorGetStatusCodeText(status));
    return status;
}

// The signature is named by the caller and the arguments are deduced and passed by value, so they
// must convert to that signature's parameters. A null slot gives KOR_NOT_IMPLEMENTED without a
// call. The node is not checked here; callers do that before they read the slot from it.
template <typename Slot, typename... Args>
KOR_STATUS _BrunCallSlot(BRUN_DIAGNOSTIC_SLOT slot, BRUN_ADAPTER_NODE* node, Args... args) {
    return slot == nullptr ? KOR_NOT_IMPLEMENTED : reinterpret_cast<Slot>(slot)(node, args...);
}

// The self tests with their own begin and end lines: TestState 1, a reset when asked (whose
// failure gives `resetFailure`), the slot.
template <typename Slot, typename... Args>
KOR_STATUS _BrunSelfTest(const char* begin, const char* end, bool reset, KOR_STATUS resetFailure,
                         BRUN_ADAPTER_NODE* node, BRUN_DIAGNOSTIC_SLOT slot, Args... args) {
    KorDebugPrint(kSelfTestDebugClass, "%s", begin);
    KOR_STATUS status = KOR_INVALID_PARAMETER;
    // A null node skips everything but the two log lines and leaves KOR_INVALID_PARAMETER. The
    // callers still have to guard their own read of the slot, because arguments are evaluated
    // before this function is entered.
    if (node != nullptr) {
        node->TestState = BRUN_STATE_BUSY;
        // If the reset fails the slot is not called. When no reset is asked for, resetFailure is
        // not used. Both branches lead to the idle state below.
        if (reset && KorResetAdapter(node->AdapterHandle) != KOR_SUCCESS) {
            status = resetFailure;
        } else {
            status = _BrunCallSlot<Slot>(slot, node, args...);
        }
        node->TestState = BRUN_STATE_IDLE;
    }
    // The end text is itself the format string, so it must contain one %08x and then one %s, and
    // no other conversions; the begin text is printed through "%s" and is free of that rule.
    KorDebugPrint(kSelfTestDebugClass, end, status, KorGetStatusCodeText(status));
    return status;
}

// The QAV tests: one engine slot, told the test by its id.
struct BRUN_QAV_TEST {
    // Passed on to the shared engine slot, which has no other way to tell the four tests apart.
    uint32_t Id;
    const char* Begin;
    const char* End;
};
// The entry points pick their test by position, so a change of order here must be followed in the
// BRUN_QAV_ENTRY lines.
const BRUN_QAV_TEST kQavTests[] = {
    {51, "\nQAV transmission with stream reservation for 1 queue test beginning\n",
     "QAV transmission with stream reservation for 1 queue returning %08x - %s\n"},
    {52, "\nQAV transmission with straem reservation for 2 queues test beginning\n",
     "QAV transmission with straem reservation for 2 queues returning %08x - %s\n"},
    {53, "\nTransmission with mixed queues modes - Legacy and QAV - test beginning\n",
     "Transmission with mixed queues modes - Legacy and QAV -  returning %08x - %s\n"},
    {54, "\nQAV transmission with packets fetched in constant intervals\n",
     "QAV transmission with packets fetched in constant intervals returning %08x - %s\n"},
};

// The adapter is reset first, and a failed reset is reported as BRUN_STATUS_ADAPTER_NOT_READY
// without running the engine slot. The value and the stop flag are handed on unchecked.
KOR_STATUS _BrunQavTest(const BRUN_QAV_TEST& test, BRUN_ADAPTER_NODE* node, void* value, volatile uint32_t* stop) {
    return _BrunSelfTest<BRUN_QAV_SLOT>(test.Begin, test.End, true, BRUN_STATUS_ADAPTER_NOT_READY, node,
                                        node != nullptr ? node->Diagnostics.BrunFuncQavTestsEngine : nullptr, test.Id,
                                        value, stop);
}

}  // namespace

// Makes one exported function per test that only adds the id: BrunTestVlan(node, value, stop)
// becomes _BrunRunFeature(22, node, value, stop). An id used here needs a row in kFeatureRows, or
// the function returns KOR_NOT_IMPLEMENTED.
#define BRUN_FEATURE_ENTRY(name, id)                                                 \
    KOR_STATUS name(BRUN_ADAPTER_NODE* node, void* value, volatile uint32_t* stop) { \
        return _BrunRunFeature(id, node, value, stop);                               \
    }
// Two names may share an id: both tuple entry points below use 32 and behave the same.
BRUN_FEATURE_ENTRY(BrunTestTxChecksumOffload, 20)
BRUN_FEATURE_ENTRY(BrunTestRxChecksumOffload, 21)
BRUN_FEATURE_ENTRY(BrunTestVlan, 22)
BRUN_FEATURE_ENTRY(BrunTestPortVlan, 66)
BRUN_FEATURE_ENTRY(BrunTestVmdq, 23)
BRUN_FEATURE_ENTRY(BrunTestDceArbiters, 25)
BRUN_FEATURE_ENTRY(BrunTestMultipleRxQueues, 26)
BRUN_FEATURE_ENTRY(BrunTestNfsFilter, 24)
BRUN_FEATURE_ENTRY(BrunTestMacSecOffload, 27)
BRUN_FEATURE_ENTRY(BrunTestIpSecOffload, 28)
BRUN_FEATURE_ENTRY(BrunTestIpSecTsoOffload, 29)
BRUN_FEATURE_ENTRY(BrunTestBcnTx, 34)
BRUN_FEATURE_ENTRY(BrunTestTimeSyncOffload, 30)
BRUN_FEATURE_ENTRY(BrunTestSctpTxCrcOffload, 33)
BRUN_FEATURE_ENTRY(BrunTestSctpRxCrcOffload, 40)
BRUN_FEATURE_ENTRY(BrunTestTupleOffload, 32)
BRUN_FEATURE_ENTRY(BrunTestTupleOffloadEx, 32)
BRUN_FEATURE_ENTRY(BrunTestRscOffload, 37)
BRUN_FEATURE_ENTRY(BrunTestRssOffload, 41)
BRUN_FEATURE_ENTRY(BrunTestFcoeTxRxFeatures, 39)
BRUN_FEATURE_ENTRY(BrunTestFlowDirectorOffload, 45)
BRUN_FEATURE_ENTRY(BrunTestNvgreFiltering, 57)
BRUN_FEATURE_ENTRY(BrunTestNvgreOffload, 58)
BRUN_FEATURE_ENTRY(BrunTestVxlanFiltering, 59)
BRUN_FEATURE_ENTRY(BrunTestVxlanOffload, 60)
#undef BRUN_FEATURE_ENTRY

KOR_STATUS BrunTestWakeUp(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop) {
    // The row requires a stop flag, so a null one gives KOR_INVALID_PARAMETER before the slot is
    // reached.
    return _BrunRunFeature(46, node, nullptr, stop);
}

// Variant 2 calls the slot eight times with indexes 0 to 7; any other variant calls it once with
// index 4. Each pass starts the adapter afresh. Without link settings from the caller, each pass
// also switches the link to the preferred loopback and back again.
KOR_STATUS BrunTestBcnRx(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings, uint32_t variant,
                         volatile uint32_t* stop) {
    _BrunFeatureBegin("BCN RX");
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketCountLimit = kBcnRxPacketLimit;
    p.PacketsToSend = 1;
    p.PacketsToReceive = 1;
    p.PacketSize = kBcnRxPacketSize;
    p.PacketFormat = kBcnRxFormat;
    p.ClearStatsCounts = p.ConfirmEveryTransmit = 1;
    // A stop left over from an earlier test is cleared, and this happens before the node is
    // checked.
    if (stop != nullptr) {
        *stop = 0;
    }
    if (node == nullptr) {
        return _BrunEndLine("BCN RX", KOR_INVALID_PARAMETER);
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    // Also serves as the question whether the adapter can do this at all: KOR_NOT_IMPLEMENTED ends
    // the test here, before the adapter is reset.
    KOR_STATUS status = KorSetupBcnFilter(handle, 0, 0, 0, 0);
    if (status == KOR_NOT_IMPLEMENTED) {
        return _BrunEndLine("BCN RX", status);
    }
    (void)KorResetAdapter(handle);
    const uint32_t passes = variant == 2 ? kBcnRxPasses : 1;
    const BRUN_DIAGNOSTIC_SLOT slot = node->Diagnostics.BrunFuncTestBcnRx;
    for (uint32_t pass = 0; pass < passes; ++pass) {
        const uint32_t index = variant == 2 ? pass : kBcnRxSinglePassIndex;
        node->TestState = BRUN_STATE_BUSY;
        (void)BrunResetStatistics(node);
        KOR_LINK_SETTINGS current = {};
        // The caller's settings are used as they are. Only when there are none does the pass work
        // on its own copy of the current ones.
        KOR_LINK_SETTINGS* used = linkSettings;
        uint16_t savedLoopback = 0;
        if (used == nullptr) {
            (void)KorGetLinkSettings(handle, &current);
            // Kept so that the link can be given back its own loopback value after the slot call.
            savedLoopback = BRUN_LINK_LOOPBACK_MODE(current);
            BRUN_LINK_LOOPBACK_MODE(current) = (uint16_t)node->PreferredLoopbackMode;
            used = &current;
        }
        (void)_BrunStartAdapterForTest(node, &p, used, 1);
        // Only the test's own settings are applied with an extra link reset and a 100 ms pause;
        // with the caller's settings the adapter start is all that happens to the link.
        if (linkSettings == nullptr) {
            (void)KorResetLink(handle, used, nullptr);
            KorDelayMilliseconds(kLinkSettleMs);
        }
        status = _BrunCallSlot<BRUN_BCN_RX_SLOT>(slot, node, &p, index, stop);
        // Undone inside the loop, since the next pass reads the current settings again and would
        // otherwise save the test's loopback mode as the original one.
        if (linkSettings == nullptr) {
            BRUN_LINK_LOOPBACK_MODE(current) = savedLoopback;
            (void)KorResetLink(handle, &current, nullptr);
        }
        node->TestState = BRUN_STATE_IDLE;
    }
    (void)KorStopAdapter(handle);
    return _BrunEndLine("BCN RX", status);
}

// The slot name is pasted behind BrunFunc, so TestIov reads Diagnostics.BrunFuncTestIov. The read
// comes after the null check, and a missing stop flag fails the test instead of letting it run
// without one.
#define BRUN_STOP_REQUIRED_ENTRY(name, text, slotName)                                                              \
    KOR_STATUS name(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop) {                                             \
        _BrunFeatureBegin(text);                                                                                    \
        if (node == nullptr || stop == nullptr) {                                                                   \
            return _BrunEndLine(text, KOR_INVALID_PARAMETER);                                                       \
        }                                                                                                           \
        return _BrunEndLine(text, _BrunCallSlot<BRUN_STOP_SLOT>(node->Diagnostics.BrunFunc##slotName, node, stop)); \
    }
BRUN_STOP_REQUIRED_ENTRY(BrunTestIov, "IOV", TestIov)
BRUN_STOP_REQUIRED_ENTRY(BrunTestPushMode, "Push Mode", TestPushMode)
#undef BRUN_STOP_REQUIRED_ENTRY

KOR_STATUS BrunTestPreconfiguredRxFilters(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop) {
    _BrunFeatureBegin("Preconfigured RX Filter");
    // Here a stop flag that is already set to BRUN_STOP counts as an invalid parameter, so the
    // slot is not entered and the result is not success.
    if (node == nullptr || stop == nullptr || *stop == BRUN_STOP) {
        return _BrunEndLine("Preconfigured RX Filter", KOR_INVALID_PARAMETER);
    }
    return _BrunEndLine("Preconfigured RX Filter",
                        _BrunCallSlot<BRUN_STOP_SLOT>(node->Diagnostics.BrunFuncTestRxFilters, node, stop));
}

// For slots that take only the node, which therefore cannot be given a stop flag.
#define BRUN_NODE_ENTRY(name, text, slotName)                                                                 \
    KOR_STATUS name(BRUN_ADAPTER_NODE* node) {                                                                \
        _BrunFeatureBegin(text);                                                                              \
        if (node == nullptr) {                                                                                \
            return _BrunEndLine(text, KOR_INVALID_PARAMETER);                                                 \
        }                                                                                                     \
        return _BrunEndLine(text, _BrunCallSlot<BRUN_NODE_SLOT>(node->Diagnostics.BrunFunc##slotName, node)); \
    }
BRUN_NODE_ENTRY(BrunTestPhyPowerDown, "PHY Power Down", TestPhyPowerDown)
BRUN_NODE_ENTRY(BrunTestPreconfiguredPeBasic, "Preconfigured PE Basic", PreconfiguredPeBasicTest)
#undef BRUN_NODE_ENTRY

KOR_STATUS BrunTestLinkDisconnect(BRUN_ADAPTER_NODE* node, uint8_t flag) {
    _BrunFeatureBegin("Link Disconnect");
    if (node == nullptr) {
        return _BrunEndLine("Link Disconnect", KOR_INVALID_PARAMETER);
    }
    return _BrunEndLine("Link Disconnect",
                        _BrunCallSlot<BRUN_FLAG_SLOT>(node->Diagnostics.BrunFuncTestLinkDisconnect, node, flag));
}

// Writes no begin or end line, because BrunTestHardwareAlarms calls it as one step and logs for
// both.
KOR_STATUS BrunTestThermalAlarm(BRUN_ADAPTER_NODE* node) {
    return node == nullptr ? KOR_INVALID_PARAMETER
                           : _BrunCallSlot<BRUN_NODE_SLOT>(node->Diagnostics.BrunFuncCheckThermalAlarm, node);
}

KOR_STATUS BrunTestOverheatingAlarms(BRUN_ADAPTER_NODE* node) {
    return node == nullptr ? KOR_INVALID_PARAMETER
                           : _BrunCallSlot<BRUN_NODE_SLOT>(node->Diagnostics.BrunFuncTestOverheatingAlarms, node);
}

// Combines the two alarm tests into one result. A real failure of the thermal test is returned at
// once and the overheating test is not run.
KOR_STATUS BrunTestHardwareAlarms(BRUN_ADAPTER_NODE* node) {
    _BrunFeatureBegin("HW Alarm");
    if (node == nullptr) {
        return _BrunEndLine("HW Alarm", KOR_INVALID_PARAMETER);
    }
    KOR_STATUS status = BrunTestThermalAlarm(node);
    // A thermal test the family lacks does not stop the other one from running.
    if (status == KOR_SUCCESS || status == KOR_NOT_IMPLEMENTED) {
        status = BrunTestOverheatingAlarms(node);
        // A missing overheating test counts as passed. If the family has neither slot, the thermal
        // step gives KOR_NOT_IMPLEMENTED, this one does too, and the whole test ends as success.
        if (status == KOR_NOT_IMPLEMENTED) {
            status = KOR_SUCCESS;
        }
    }
    return _BrunEndLine("HW Alarm", status);
}

KOR_STATUS BrunTestEee(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop) {
    _BrunFeatureBegin("EEE");
    // The link settings are not part of the check and go to the slot as given, null included.
    if (node == nullptr || stop == nullptr) {
        return _BrunEndLine("EEE", KOR_INVALID_PARAMETER);
    }
    return _BrunEndLine(
        "EEE", _BrunCallSlot<BRUN_LINK_STOP_SLOT>(node->Diagnostics.BrunFuncTestEee, node, linkSettings, stop));
}

KOR_STATUS BrunTestAutoload(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop) {
    _BrunFeatureBegin("Autoload");
    // Unlike the EEE and IOV tests, only the node is required; a null stop flag is passed on to
    // the slot.
    if (node == nullptr) {
        return _BrunEndLine("Autoload", KOR_INVALID_PARAMETER);
    }
    return _BrunEndLine("Autoload", _BrunCallSlot<BRUN_STOP_SLOT>(node->Diagnostics.BrunFuncTestAutoload, node, stop));
}

// Runs on a freshly reset adapter; a failed reset is reported as not ready and the slot is
// skipped.
KOR_STATUS BrunTestShadowRam(BRUN_ADAPTER_NODE* node) {
    return _BrunSelfTest<BRUN_NODE_SLOT>(
        "\nShadow RAM Test beginning\n", "Shadow RAM test ending returning %08x - %s\n", true,
        BRUN_STATUS_ADAPTER_NOT_READY, node, node != nullptr ? node->Diagnostics.BrunFuncTestShadowRam : nullptr);
}

// Same course as the shadow RAM test, but a failed reset is reported as KOR_INVALID_PARAMETER, the
// same status as a null node.
KOR_STATUS BrunTestDmac(BRUN_ADAPTER_NODE* node) {
    return _BrunSelfTest<BRUN_NODE_SLOT>("\nDMAC Test beginning\n", "DMAC test returning %08x - %s\n", true,
                                         KOR_INVALID_PARAMETER, node,
                                         node != nullptr ? node->Diagnostics.BrunFuncTestDmac : nullptr);
}

// Leaves the adapter without a reset, so the KOR_SUCCESS in the place of the reset failure is
// never returned.
KOR_STATUS BrunTestFlashSecurity(BRUN_ADAPTER_NODE* node) {
    return _BrunSelfTest<BRUN_NODE_SLOT>("FLASH Security test beginning\n", "FLASH Security test returning %08x - %s\n",
                                         false, KOR_SUCCESS, node,
                                         node != nullptr ? node->Diagnostics.BrunFuncTestFlashSecurity : nullptr);
}

// The index is a position in kQavTests, not a test id: 0 selects the entry with id 51.
#define BRUN_QAV_ENTRY(name, index)                                                  \
    KOR_STATUS name(BRUN_ADAPTER_NODE* node, void* value, volatile uint32_t* stop) { \
        return _BrunQavTest(kQavTests[index], node, value, stop);                    \
    }
BRUN_QAV_ENTRY(BrunTestQavOneQueue, 0)
BRUN_QAV_ENTRY(BrunTestQavTwoQueues, 1)
BRUN_QAV_ENTRY(BrunTestQavMixedQueues, 2)
BRUN_QAV_ENTRY(BrunTestQavConstantFetch, 3)
#undef BRUN_QAV_ENTRY

KOR_STATUS BrunTestEcc(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop) {
    // This test logs nothing here and does not touch TestState; it only resets the adapter and
    // calls the slot.
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    (void)KorResetAdapter(node->AdapterHandle);
    return _BrunCallSlot<BRUN_STOP_SLOT>(node->Diagnostics.BrunFuncTestEcc, node, stop);
}

// Same course as BrunTestEcc with another slot: a null node is refused before the handle is read,
// and an empty slot is noticed only after the reset.
KOR_STATUS BrunTestMemoryShorts(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    (void)KorResetAdapter(node->AdapterHandle);
    return _BrunCallSlot<BRUN_STOP_SLOT>(node->Diagnostics.BrunFuncTestMemoryShorts, node, stop);
}

// Tells whether _BrunDispatchFeatureTest has a way to run the id. The cases are the tests without
// a table row and must match the dispatcher's; tests with a row, the wake-up test 46 among them,
// are found through the table. A new test without a row therefore needs a case in both functions.
bool _BrunIsFeatureTest(BRUN_TEST_ID id) {
    switch (id) {
    case 35:
    case 36:
    case 31:
    case 38:
    case 42:
    case 43:
    case 44:
    case 47:
    case 48:
    case 49:
    case 50:
    case 51:
    case 52:
    case 53:
    case 54:
    case 55:
    case 61:
    case 62:
    case 64: return true;
    default: return _BrunFindFeatureRow(id) != nullptr;
    }
}

// The meaning of the argument depends on the id: 35, 36 and 48 take it as link settings by an
// unchecked cast, the QAV tests and the table rows receive it as it is, and the others ignore it.
// The caller must pass what the id expects.
KOR_STATUS _BrunDispatchFeatureTest(BRUN_ADAPTER_NODE* node, BRUN_TEST_ID id, volatile uint32_t* stop, void* argument) {
    switch (id) {
    // Ids 35 and 36 are the same test: 35 makes the single pass with index 4, 36 the eight passes.
    case 35: return BrunTestBcnRx(node, static_cast<KOR_LINK_SETTINGS*>(argument), 1, stop);
    case 36: return BrunTestBcnRx(node, static_cast<KOR_LINK_SETTINGS*>(argument), 2, stop);
    case 31: return BrunTestPreconfiguredRxFilters(node, stop);
    case 38: return BrunTestIov(node, stop);
    case 42: return BrunTestPhyPowerDown(node);
    case 43: return BrunTestLinkDisconnect(node, 1);
    case 44: return BrunTestMsixInterrupts(node);
    case 47: return BrunTestHardwareAlarms(node);
    case 48: return BrunTestEee(node, static_cast<KOR_LINK_SETTINGS*>(argument), stop);
    case 49: return BrunTestShadowRam(node);
    case 50: return BrunTestDmac(node);
    case 51: return BrunTestQavOneQueue(node, argument, stop);
    case 52: return BrunTestQavTwoQueues(node, argument, stop);
    case 53: return BrunTestQavMixedQueues(node, argument, stop);
    case 54: return BrunTestQavConstantFetch(node, argument, stop);
    case 55: return BrunTestFlashSecurity(node);
    case 61: return BrunTestPushMode(node, stop);
    case 62: return BrunTestPreconfiguredPeBasic(node);
    case 64: return BrunTestAutoload(node, stop);
    // Takes no argument from the caller. The row would drop it anyway, so the default branch would
    // give the same result.
    case 46: return BrunTestWakeUp(node, stop);
    // Everything else is looked up in the table, so an unknown id ends as KOR_NOT_IMPLEMENTED.
    default: return _BrunRunFeature(id, node, argument, stop);
    }
}
