// The 40-gigabit FIFO test: with the PHY in loopback and no flow control, a burst of frames
// larger than the MAC's transmit FIFO goes to the MAC at once; the MAC must signal
// backpressure (the indication bit latches) and the signal must go inactive again once the
// burst has drained. Which of two backpressure bits the MAC uses follows its configuration
// register and the PF's port in the NVM.
#include "selk_diag_fifo.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "selk_i.h"
#include "selk_i_bursts.h"
#include "selk_i_link.h"
#include "selk_i_nvm.h"

namespace {

constexpr uint32_t kRegConfig = 0x88108;
constexpr uint32_t kRegState = 0x8817C;
constexpr uint32_t kRegIndication = 0x88180;
constexpr uint32_t kConfigOtherSignal = 0x8;
constexpr uint32_t kConfigPortMask = 0x3;
constexpr uint32_t kBitOwnPort = 0x4;
constexpr uint32_t kBitOther = 0x1000;
constexpr uint32_t kFrames = 256;
constexpr uint32_t kFrameBytes = 1008;
constexpr uint64_t kFifoFormat = 0xFF020000;
constexpr uint32_t kDrainMs = 200;
constexpr uint32_t kDefaultResources = 0xFFFFFFFF;
constexpr uint16_t kRaskDevices[] = {0x158A, 0x158B};

uint32_t _BrunSelkRead(KOR_ADAPTER_HANDLE h, uint32_t offset) {
    uint32_t value = 0;
    (void)KorReadMacRegister32(h, offset, &value);
    return value;
}

// Steps 5 to 7 with the adapter prepared: the burst and the two checks.
bool _BrunSelkFifoBurst(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, uint32_t bit, uint8_t* frame) {
    const KOR_ADAPTER_HANDLE h = node->AdapterHandle;
    const uint32_t idle = _BrunSelkRead(h, kRegState) & bit;
    (void)KorReadAdapterMacAddress(h, node->MacAddress);
    const uint32_t queue = KorGetCurrentTxQueue(h);
    const uint8_t broadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const uint32_t length = _BrunBuildTestFrame(node, p, broadcast, 0, nullptr, frame);
    uint32_t count = kFrames;
    if (length == 0 || KorLoadPackets(h, queue, frame, length, length, &count) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR - Can't load packets.\n");
        return false;
    }
    (void)KorWriteMacRegister32(h, kRegIndication, bit);
    (void)_KorSelkTransmitPackets(h, queue, 0, 0, 0, &count);
    KorDelayMilliseconds(kDrainMs);
    if ((_BrunSelkRead(h, kRegIndication) & bit) == 0) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "MAC did't get backpressure signal.\n");
        return false;
    }
    if ((_BrunSelkRead(h, kRegState) & bit) != idle) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Backpressure signal didn't switch to inactive.\n");
        return false;
    }
    return true;
}

}  // namespace

KOR_STATUS _BrunSelkTestFifo(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE h = node->AdapterHandle;
    KorAdapter* adapter = _KorGetAdapterFromHandle(h);
    KOR_SELK_ADAPTER_INTERFACE* context = _KorSelkGetContext(h);
    if (adapter == nullptr || context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_LINK_SETTINGS saved = {};
    (void)KorGetLinkSettings(h, &saved);
    KOR_LINK_SETTINGS test = saved;
    KorSelkSetLoopbackModeField(test, KOR_SELK_LOOPBACK_PHY);
    test.Word3 = 0;  // no flow control: the MAC itself must hold the queue back
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketsToSend = kFrames;
    p.PacketSize = kFrameBytes;
    p.PacketFormat = kFifoFormat;
    p.ClearStatsCounts = p.IgnoreLinkStatus = p.ContinueOnMissingPacket = p.AcceptBroadcastPackets = 1;
    uint32_t port = 0;
    if (_KorSelkGetMacAddressOffset(adapter, context->Hw.pf_id, &port, nullptr, 0) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Can't start adapter for the tests.\n");
    }
    const uint32_t config = _BrunSelkRead(h, kRegConfig);
    const uint32_t bit = (config & kConfigOtherSignal) == 0 && (config & kConfigPortMask) == (port & kConfigPortMask)
                             ? kBitOwnPort
                             : kBitOther;
    bool passed = false;
    uint8_t* frame = nullptr;
    (void)KorFreeTransmitResources(h);
    if (KorAllocateTransmitResources(h, kFrames, 0) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Can't allocate transmit resources.\n");
    } else if (_BrunStartAdapterForTest(node, &p, &test, 1) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Can't start adapter for the tests.\n");
    } else if ((frame = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE))) != nullptr) {
        memset(frame, 0, BRUN_PACKET_BUFFER_SIZE);
        passed = _BrunSelkFifoBurst(node, &p, bit, frame);
    }
    KorDebugPrint(passed ? BRUN_DEBUG_PROGRESS : BRUN_DEBUG_ERROR,
                  passed ? "FIFO test succeeded.\n" : "FIFO test failed.\n");
    (void)KorResetLink(h, &saved, nullptr);
    KOR_FREE(frame);
    (void)KorFreeTransmitResources(h);
    // The adapter's own allocation (the test's 256 would shrink its rings for what follows).
    (void)KorAllocateTransmitResources(h, kDefaultResources, 0);
    (void)KorStopAdapter(h);
    return passed ? KOR_SUCCESS : BRUN_STATUS_FIFO_TEST_FAILED;
}

void _BrunSelkInstallFifoTest(BRUN_ADAPTER_NODE* node) {
    KOR_VENDOR_INFORMATION ids = {};
    if (KorGetVendorInformation(node->AdapterHandle, &ids) == KOR_SUCCESS &&
        std::find(std::begin(kRaskDevices), std::end(kRaskDevices), ids.DeviceId) != std::end(kRaskDevices)) {
        node->Diagnostics.BrunFuncTestFifo = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunSelkTestFifo);
    }
}
