// The 10-gigabit family's receive-filter and transmit feature tests (parvox_diag_filter_tests.h).
#include "parvox_diag_filter_tests.h"

#include <cstring>

#include "brun_diagnostics.h"
#include "brun_packet_builder.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "public/parvox_mac_types.h"

namespace {

template <typename F>
BRUN_DIAGNOSTIC_SLOT _Slot(F function) {
    return reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(function);
}

constexpr uint32_t kReceiveWaitMs = 200;

// The FCoE transmit CRC test: two passes of frames without their FC CRC, which the adapter
// must insert.
constexpr uint32_t kFcoeFramesPerPass = 1000;
constexpr uint32_t kFcoeTrailerBytes = 8;  // FC CRC, EOF and three reserved bytes
constexpr uint32_t kFcoeCrcBytes = 4;
constexpr uint32_t kFcoeLargestSent = 16380;
constexpr uint16_t kFcoeContextWord = 0x80;  // the transmit context's first word
struct FcoePass {
    uint32_t Kind;
    uint64_t Format;
};
constexpr FcoePass kFcoePasses[] = {{BRUN_HEADER_FCOE_ALT_SOF, 0xFF170001}, {BRUN_HEADER_FCOE, 0xFF0B0001}};

// One FCoE frame of a pass: built with its CRC known, sent without the trailer, received with
// the CRC the adapter made.
KOR_STATUS _FcoeFrame(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, const FcoePass& pass, uint8_t* tx,
                      uint8_t* rx, uint8_t* packet) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    (void)BrunClearPacketHeaders(node);
    BRUN_PACKET_HEADER* r = BrunAddPacketHeader(node, pass.Kind);
    if (r == nullptr) {
        return KOR_NOT_ENOUGH_SPACE;
    }
    r->options[BRUN_OPT_L2_APPEND_CRC] = 0;
    r->options[BRUN_OPT_L2_OPTION2] = 0;
    p->PacketFormat = pass.Format;
    BRUN_PACKET_PARAMETERS built = {};
    built.PacketFormat = p->PacketFormat;
    built.PacketSize = p->PacketSize;
    uint32_t crc = 0;
    const uint32_t length = _BrunBuildFcoePacket(node, &built, &crc, packet);
    if (length <= kFcoeTrailerBytes || length - kFcoeTrailerBytes > kFcoeLargestSent) {
        return KOR_NOT_ENOUGH_SPACE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    if (adapter != nullptr) {
        memcpy(adapter->AdapterSettings, &kFcoeContextWord, sizeof(kFcoeContextWord));
    }
    const uint32_t sent = length - kFcoeTrailerBytes;
    memcpy(tx, packet, sent);
    const uint8_t confirmed = p->ConfirmEveryTransmit;
    p->ConfirmEveryTransmit = 1;
    KOR_STATUS status = _BrunSendOnePacket(node, p, KorGetCurrentTxQueue(handle), tx, sent, nullptr);
    p->ConfirmEveryTransmit = confirmed;
    if (status != KOR_SUCCESS) {
        return status;
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Expected Crc = %08X\n", crc);
    uint32_t receiveStatus = 0;
    if (_BrunTakeFrameForNode(node, p, 0, kReceiveWaitMs, rx, &receiveStatus, nullptr) == 0) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "\nNo packet received in FCoE Tx checksum offload test.\n");
        return BRUN_STATUS_PACKET_FAILED_VALIDATION;
    }
    uint8_t expected[kFcoeCrcBytes];
    BrunSetBe32(expected, crc);
    if (memcmp(rx + sent, expected, kFcoeCrcBytes) != 0) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "\nFcoe Crc does not match.\n");
        for (uint32_t i = 0; i < kFcoeCrcBytes; ++i) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "FcCrcExpected[%d]=%02X, RxBuffer[%d+%d]=%02X\n", i, expected[i], sent, i,
                          rx[sent + i]);
        }
        return BRUN_STATUS_PACKET_FAILED_VALIDATION;
    }
    return KOR_SUCCESS;
}

// The NFS packet-type test: NFS replies must be marked in the write-back, other frames not.
constexpr uint32_t kRegFilterControl = 0x5008;
constexpr uint32_t kNfsVersionField = 0x300;  // bits 9:8
constexpr uint32_t kNfsVersionSet = 0x200;
constexpr uint32_t kNfsPacketType = 0x800;  // write-back dword 0
constexpr uint32_t kNfsFramesPerPass = 20000;
constexpr uint64_t kNfsPassFormats[] = {0xFF280001, 0xFF030001};

KOR_STATUS _NfsFrame(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, uint32_t queue, bool nfs, uint8_t* tx,
                     uint8_t* rx) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    BRUN_PACKET_PARAMETERS built = {};
    built.PacketFormat = p->PacketFormat;
    built.PacketSize = p->PacketSize;
    const uint32_t length = _BrunBuildTestPacket(node, &built, nullptr, 0, nullptr, tx);
    const uint8_t confirmed = p->ConfirmEveryTransmit;
    p->ConfirmEveryTransmit = 1;
    const KOR_STATUS sent = length == 0 ? BRUN_STATUS_PACKET_NOT_SENT
                                        : _BrunSendOnePacket(node, p, KorGetCurrentTxQueue(handle), tx, length, nullptr);
    p->ConfirmEveryTransmit = confirmed;
    if (sent != KOR_SUCCESS) {
        return sent;
    }
    uint32_t status = 0;
    uint32_t descriptor[4] = {};
    if (_BrunTakeFrameForNode(node, p, queue, kReceiveWaitMs, rx, &status, descriptor) == 0) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "No packet received in NFS test.\n");
        return BRUN_STATUS_PACKET_FAILED_VALIDATION;
    }
    if (((descriptor[0] & kNfsPacketType) != 0) != nfs) {
        KorDebugPrint(BRUN_DEBUG_ERROR, nfs ? "NFS packet did not set NFS packet type bit correctly.\n"
                                            : "Non-NFS packet set NFS packet type bit incorrectly.\n");
        return BRUN_STATUS_PACKET_FAILED_VALIDATION;
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS,
                  "NFS Bit was set correctly, or NFS Bit was not on during negative test case.\n");
    return KOR_SUCCESS;
}

// The DMA-coalescing test: a paced transmit in MAC loopback with coalescing switched on.
constexpr uint32_t kRegDmaCoalescing = 0x2400;
constexpr uint32_t kDmacEnable = 1u << 31;
constexpr uint32_t kDmacWatchdogMask = 0xFFFF;
constexpr uint32_t kLinkSettingsSize = 36;
constexpr uint32_t kSpeed10G = 0x80;
constexpr uint16_t kLoopbackMac = 1;
constexpr uint32_t kRegGoodPacketsTransmitted = 0x4080;  // clears on read

}  // namespace

KOR_STATUS _BrunParvoxTestDmac(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    uint32_t control = 0;
    (void)KorReadMacRegister32(handle, kRegDmaCoalescing, &control);
    (void)KorWriteMacRegister32(handle, kRegDmaCoalescing, control | kDmacEnable);
    KOR_LINK_SETTINGS settings;
    memset(&settings, 0, sizeof(settings));
    settings.Size = kLinkSettingsSize;
    BRUN_LINK_AUTONEG_ENABLED(settings) = 0;
    BRUN_LINK_ADVERTISED_SPEED_DUPLEX(settings) = kSpeed10G;
    BRUN_LINK_FORCED_SPEED_DUPLEX(settings) = kSpeed10G;
    BRUN_LINK_LOOPBACK_MODE(settings) = kLoopbackMac;
    uint32_t sent = 0;
    (void)KorReadMacRegister32(handle, kRegGoodPacketsTransmitted, &sent);  // counts from here on
    // Started, never reset: a reset would take coalescing down before the first frame.
    KOR_STATUS status = _BrunRunDmacTransfer(node, &settings, control & kDmacWatchdogMask, false);
    // The transmit test counts the frames it handed over; only the adapter's count shows that
    // the coalescing DMA moved them.
    sent = 0;
    if (status == KOR_SUCCESS && (KorReadMacRegister32(handle, kRegGoodPacketsTransmitted, &sent) != KOR_SUCCESS ||
                                  sent < BRUN_DMAC_PACKETS)) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "DMA coalescing test: %u of %u frames left the adapter\n", sent,
                      BRUN_DMAC_PACKETS);
        status = BRUN_STATUS_DMAC_TEST_FAILED;
    }
    return status;
}

KOR_STATUS _BrunParvoxTestNfsFilter(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                    KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop) {
    if (node == nullptr || parameters == nullptr || stop == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    BRUN_TXRX_PARAMETERS* p = parameters;
    if (!p->DontResetAdapter) {
        (void)KorResetAdapter(handle);
    }
    (void)KorSetRxDescriptorType(handle, 1);
    const uint32_t queue = KorGetCurrentRxQueue(handle);
    (void)KorStartAdapter(handle);
    _BrunOffloadTestLinkSteps(node, p, linkSettings, stop);
    uint32_t control = 0;
    (void)KorReadMacRegister32(handle, kRegFilterControl, &control);
    (void)KorWriteMacRegister32(handle, kRegFilterControl, (control & ~kNfsVersionField) | kNfsVersionSet);
    (void)KorSetTransmitUnit(handle, 1);
    (void)KorSetReceiveUnit(handle, 1);
    uint8_t* tx = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    uint8_t* rx = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    KOR_STATUS status = tx == nullptr || rx == nullptr ? KOR_NOT_ENOUGH_SPACE : KOR_SUCCESS;
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Starting NFS packet type identification test.\n");
    node->TestState = BRUN_STATE_TRANSMIT_RECEIVE;
    for (uint32_t pass = 0; pass < 2 && status == KOR_SUCCESS; ++pass) {
        p->PacketFormat = kNfsPassFormats[pass];
        for (uint32_t i = 0; i < kNfsFramesPerPass && status == KOR_SUCCESS && *stop == 0; ++i) {
            status = _NfsFrame(node, p, queue, pass == 0, tx, rx);
        }
    }
    node->TestState = BRUN_STATE_IDLE;
    KOR_FREE(tx);
    KOR_FREE(rx);
    (void)KorSetTransmitUnit(handle, 0);
    (void)KorSetReceiveUnit(handle, 0);
    (void)KorStopAdapter(handle);
    return status;
}

KOR_STATUS _BrunParvoxTestFcoeTxCrcOffload(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                           KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop) {
    if (node == nullptr || parameters == nullptr || stop == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    BRUN_TXRX_PARAMETERS* p = parameters;
    KOR_STATUS status = _BrunStartAdapterForTest(node, p, linkSettings, 1);
    (void)KorSetTxDescriptorType(handle, 1);
    (void)KorSetRxDescriptorType(handle, 1);
    (void)_BrunSetPreferredLoopbackMode(node, linkSettings);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "LoopBack Mode in fcoe test= %d\n", node->PreferredLoopbackMode);
    (void)_BrunPollForValidLinkState(node, stop, 0, p->IgnoreLinkStatus);
    (void)KorReadAdapterMacAddress(handle, node->MacAddress);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Testing FCOE TX CRC offload.\n");
    uint8_t* tx = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    uint8_t* rx = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    uint8_t* packet = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    if (tx == nullptr || rx == nullptr || packet == nullptr) {
        status = KOR_NOT_ENOUGH_SPACE;
    }
    node->TestState = BRUN_STATE_TRANSMIT_RECEIVE;
    for (const FcoePass& pass : kFcoePasses) {
        for (uint32_t j = 0; j < kFcoeFramesPerPass && status == KOR_SUCCESS && *stop == 0; ++j) {
            status = _FcoeFrame(node, p, pass, tx, rx, packet);
        }
    }
    node->TestState = BRUN_STATE_IDLE;
    (void)BrunClearPacketHeaders(node);
    (void)KorSetOffloadMode(handle, 0);
    KOR_FREE(tx);
    KOR_FREE(rx);
    KOR_FREE(packet);
    (void)KorStopAdapter(handle);
    return status;
}

void _BrunParvoxInstallFilterTests(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return;
    }
    BRUN_DIAGNOSTIC_FUNCTIONS& slots = node->Diagnostics;
    const KOR_MAC_TYPE m = KorGetMacType(node->AdapterHandle);
    slots.BrunFuncTestVlan = _Slot(_BrunGenericTestVlan);
    slots.BrunFuncTestRxFilters = _Slot(_BrunGenericTestRxFilters);
    if (m <= KOR_MAC_TYPE_PARVOX_TQD) {
        slots.BrunFuncTestNfsFilter = _Slot(_BrunParvoxTestNfsFilter);
    }
    if (m >= KOR_MAC_TYPE_PARVOX_TQE) {
        slots.BrunFuncTestDmac = _Slot(_BrunParvoxTestDmac);
    }
    if (m >= KOR_MAC_TYPE_PARVOX_TQB) {
        slots.BrunFuncTestFcoeTxCrcOffload = _Slot(_BrunParvoxTestFcoeTxCrcOffload);
        slots.BrunFuncTestFcoeTxRxFeatures = _Slot(_BrunGenericTestFcoeTxRxFeatures);
    }
}
