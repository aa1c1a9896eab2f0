// The virtual-function (IOV) tests of the engine: two virtual functions are enabled on the
// physical function, each runs the lock-step test on its own, the family's mailbox exchange
// runs between the physical function and the first, and a frame goes from the first to the
// second through the adapter's switch; the functions are disabled again at the end.
#include <cstring>

#include "brun_diagnostics.h"
#include "brun_packet_builder.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_pci.h"
#include "kor_status.h"

namespace {

constexpr uint32_t kIovFunctions = 2;
constexpr uint32_t kIovPacketBytes = 1008;
constexpr uint32_t kIovPacketType = 2;
constexpr uint32_t kIovConfirmWaitMs = 500;
constexpr uint32_t kIovWholeFrame = 1;
constexpr uint32_t kIovReceiveTries = 500;
constexpr uint32_t kIovReceiveWaitMs = 1;
constexpr uint32_t kIovPattern = 0;
constexpr uint32_t kIovResetDebugClass = 2048;
constexpr uint32_t kIovUnitDebugClass = 24;
constexpr uint64_t kIovPacketFormat = 0xFF020001;
constexpr uint32_t kIovPackets = 500;
constexpr uint32_t kIovMaxMissing = 10;
constexpr uint32_t kIovMinRandomSize = 64;
constexpr uint32_t kIovMaxRandomSize = 1500;

KOR_STATUS _BrunIovEnd(KOR_STATUS status) {
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "_BrunGenericTestIov: returning code 0x%08x - %s\n", status,
                  KorGetStatusCodeText(status));
    return status;
}

// The lock-step run of a virtual function's parameters (the random sizes and data of the
// IOV run) against its own address.
void _BrunIovParameters(BRUN_TXRX_PARAMETERS* p) {
    p->PacketsToSend = kIovPackets;
    p->DiagTestMaxMissingPackets = kIovMaxMissing;
    p->PacketSize = kIovPacketBytes;
    p->MinRandomPacketSize = kIovMinRandomSize;
    p->MaxRandomPacketSize = kIovMaxRandomSize;
    p->HwStatErrorThreshold = 1;
    p->PacketVerifyPercentage = 100;
    p->PacketFormat = kIovPacketFormat;
    p->ClearStatsCounts = 1;
    p->StopOnDescWbError = 1;
    p->ConfirmEveryTransmit = 1;
    p->GenerateRandomPacketData = 1;
    p->GenerateRandomPayloadData = 1;
    p->GenerateRandomPacketSize = 1;
    p->StopOnHwStatError = 1;
    p->VerifyReceiveData = 1;
}

// The set-up step of the lock-step run that failed, or 0.
KOR_STATUS _BrunIovSetUp(KOR_ADAPTER_HANDLE handle) {
    struct Step {
        KOR_STATUS (*Run)(KOR_ADAPTER_HANDLE);
        uint32_t DebugClass;
        const char* Failure;
    };
    static const Step kSteps[] = {
        {[](KOR_ADAPTER_HANDLE h) { return KorResetAdapter(h); }, kIovResetDebugClass,
         "BrunTestIovTransmitAndReceive: Adapter reset failed\n"},
        {[](KOR_ADAPTER_HANDLE h) { return KorSetTransmitUnit(h, 1); }, kIovUnitDebugClass,
         "BrunTestIovTransmitAndReceive: Could not enable transmit unit\n"},
        {[](KOR_ADAPTER_HANDLE h) { return KorSetReceiveUnit(h, 1); }, kIovUnitDebugClass,
         "BrunTestIovTransmitAndReceive: Could not enable receive unit\n"},
        {[](KOR_ADAPTER_HANDLE h) { return KorSetTxDescriptorType(h, 1); }, kIovUnitDebugClass,
         "BrunTestIovTransmitAndReceive: Could not set transmit descriptor type\n"},
        {[](KOR_ADAPTER_HANDLE h) { return KorSetRxDescriptorType(h, 1); }, kIovUnitDebugClass,
         "BrunTestIovTransmitAndReceive: Could not set receive descriptor type\n"},
    };
    for (const Step& step : kSteps) {
        if (step.Run(handle) != KOR_SUCCESS) {
            KorDebugPrint(step.DebugClass, "%s", step.Failure);
            return BRUN_STATUS_ADAPTER_NOT_READY;
        }
    }
    return KOR_SUCCESS;
}

void _BrunReleaseIovFunctions(BRUN_ADAPTER_NODE* const* functions) {
    for (uint32_t i = 0; i < kIovFunctions; ++i) {
        if (functions[i] != nullptr) {
            KorDebugPrint(BRUN_DEBUG_PROGRESS, " _BrunGenericTestIov: Releasing virtual adapter %d\n", i);
            (void)BrunReleaseAdapter(functions[i]);
        }
    }
}

// The list of the first two virtual functions, each opened and brought up: their count. The
// adapter is asked for at most two locations, so that no count query comes first.
uint32_t _BrunListIovFunctions(KOR_ADAPTER_HANDLE handle, BRUN_ADAPTER_LIST* list) {
    KOR_DEVICE_LOCATION locations[kIovFunctions] = {};
    uint32_t count = kIovFunctions;
    if (KorScanVirtualDevices(handle, locations, &count) != KOR_SUCCESS) {
        return 0;
    }
    count = count < kIovFunctions ? count : kIovFunctions;
    for (uint32_t i = 0; i < count; ++i) {
        KOR_DEVICE device = {};
        if (KorGetDeviceInformation(locations[i], &device) == KOR_SUCCESS) {
            (void)BrunAddDeviceLocationToList(list, locations[i], &device, true, BRUN_INIT_FLAG_TX_RX);
        }
    }
    return BrunGetAdapterCount(*list);
}

// Runs the virtual functions' own tests, then the mailbox and the switch between them.
KOR_STATUS _BrunRunIovFunctions(BRUN_ADAPTER_NODE* node, BRUN_ADAPTER_NODE* const* functions, volatile uint32_t* stop) {
    KOR_STATUS status = KOR_SUCCESS;
    for (uint32_t i = 0; i < kIovFunctions && status == KOR_SUCCESS; ++i) {
        if (functions[i] == nullptr) {
            KorDebugPrint(BRUN_DEBUG_ERROR, " _BrunGenericTestIov: VF[%X] not found.\n", i);
            status = BRUN_STATUS_TEST_NOT_SUPPORTED;
        } else {
            status = BrunTestIovTransmitAndReceive(functions[i], stop);
        }
    }
    if (status == KOR_SUCCESS) {
        status = _BrunTestIovMailbox(node, functions[0], stop);
    }
    if (status == KOR_SUCCESS) {
        status = _BrunTestIovTwoVfTxRx(functions[0], functions[1]);
    }
    return status;
}

}  // namespace

KOR_STATUS BrunTestIovTransmitAndReceive(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    BRUN_TXRX_PARAMETERS* p = BrunCreateTxRxParameters(true);
    if (p == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    _BrunIovParameters(p);
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    KOR_STATUS status = _BrunIovSetUp(handle);
    if (status == KOR_SUCCESS) {
        status = _BrunGenericTestTransmitAndReceiveLockStep(node, p, node->MacAddress, 0, nullptr, stop);
        if (status != KOR_SUCCESS) {
            (void)KorResetAdapter(handle);
            status = _BrunGenericTestTransmitAndReceiveLockStep(node, p, node->MacAddress, 0, nullptr, stop);
        }
    }
    (void)KorStopAdapter(handle);
    KOR_FREE(p);
    return status;
}

KOR_STATUS _BrunTestIovMailbox(BRUN_ADAPTER_NODE* node, BRUN_ADAPTER_NODE* function, volatile uint32_t* stop) {
    if (node == nullptr || function == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const BRUN_DIAGNOSTIC_SLOT slot = node->Diagnostics.BrunFuncTestIovMailbox;
    if (slot == nullptr) {
        return KOR_NOT_IMPLEMENTED;
    }
    return reinterpret_cast<BRUN_IOV_MAILBOX_SLOT>(slot)(node, function, stop, 1);
}

KOR_STATUS _BrunTestIovTwoVfTxRx(BRUN_ADAPTER_NODE* first, BRUN_ADAPTER_NODE* second) {
    if (first == nullptr || second == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint8_t* packet = static_cast<uint8_t*>(KOR_ALLOCATE(kIovPacketBytes));
    uint8_t* received = static_cast<uint8_t*>(KOR_ALLOCATE(kIovPacketBytes));
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "\nEntering _BrunTestIovTwoVfTxRx to test switch packet buffer\n");
    if (packet == nullptr || received == nullptr) {
        KOR_FREE(packet);
        KOR_FREE(received);
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    const KOR_ADAPTER_HANDLE from = first->AdapterHandle;
    const KOR_ADAPTER_HANDLE to = second->AdapterHandle;
    (void)KorResetAdapter(from);
    (void)KorResetAdapter(to);
    memset(packet, 0, kIovPacketBytes);
    const uint32_t length = _BrunBuildTypedPacket(first, second->MacAddress, kIovPacketType, kIovPattern,
                                                  kIovPacketBytes, nullptr, 0, packet);
    (void)KorSetTransmitUnit(from, 1);
    (void)KorSetReceiveUnit(to, 1);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, " _BrunTestIovTwoVfTxRx: Transmitting packet from VF1 to VF2\n");
    // The options word of a whole frame (0 reads as "not the end of the frame" on families
    // that take the word as the descriptor's end-of-packet flag).
    uint32_t options = kIovWholeFrame;
    KOR_STATUS status = length == 0 ? BRUN_STATUS_PACKET_NOT_SENT
                                    : KorTransmitDataAndConfirm(from, packet, length, kIovConfirmWaitMs, &options);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, " _BrunTestIovTwoVfTxRx:Transmit failed code 0x%08x - %s\n", status,
                      KorGetStatusCodeText(status));
    } else {
        // Only a frame equal to the one sent passes: frames that differ, and the end of the
        // tries, leave a failure (the last receive's, or a failed validation).
        status = BRUN_STATUS_PACKET_NOT_RECEIVED;
        for (uint32_t attempt = 0; attempt < kIovReceiveTries; ++attempt) {
            uint32_t size = kIovPacketBytes;
            memset(received, 0, kIovPacketBytes);
            const KOR_STATUS receive = KorReceiveData(to, received, &size, nullptr);
            if (receive == KOR_SUCCESS) {
                KorDebugPrint(BRUN_DEBUG_PROGRESS, " _BrunTestIovTwoVfTxRx:Packet received\n");
                if (size == length && memcmp(received, packet, length) == 0) {
                    KorDebugPrint(BRUN_DEBUG_PROGRESS, " _BrunTestIovTwoVfTxRx:Packet validated correctly.\n");
                    status = KOR_SUCCESS;
                    break;
                }
                KorDebugPrint(BRUN_DEBUG_PROGRESS,
                              " _BrunTestIovTwoVfTxRx:Packet failed validation. Will see if another packet exists.\n");
                status = BRUN_STATUS_PACKET_FAILED_VALIDATION;
            } else if (status != BRUN_STATUS_PACKET_FAILED_VALIDATION) {
                status = receive;
            }
            KorDelayMilliseconds(kIovReceiveWaitMs);
        }
    }
    (void)KorStopAdapter(from);
    (void)KorStopAdapter(to);
    KOR_FREE(packet);
    KOR_FREE(received);
    return status;
}

KOR_STATUS _BrunGenericTestIov(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop) {
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Entering _BrunGenericTestIov and enabling virtual functions\n");
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    // Without the operation the access layer's count is its Not Implemented answer.
    const uint32_t supported = KorGetNumOfSupportedVfs(handle);
    if (supported < kIovFunctions || supported == (uint32_t)KOR_NOT_IMPLEMENTED) {
        KorDebugPrint(BRUN_DEBUG_ERROR, " _BrunGenericTestIov: Error no supported VF's.\n");
        return BRUN_STATUS_TEST_NOT_SUPPORTED;
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, " _BrunGenericTestIov: Enabling %d VFs for testing.\n", kIovFunctions);
    (void)KorResetAdapter(handle);
    KOR_STATUS status = _BrunSetPreferredLoopbackMode(node, nullptr);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, " _BrunGenericTestIov: Could not setup loopback mode code 0x%08x - %s\n",
                      status, KorGetStatusCodeText(status));
        return _BrunIovEnd(status);
    }
    if (!BrunWaitForValidLink(node, stop, 0)) {
        status = BRUN_STATUS_ADAPTER_HAS_NO_LINK;
        KorDebugPrint(BRUN_DEBUG_ERROR, " _BrunGenericTestIov: Could establish link error code 0x%08x - %s\n", status,
                      KorGetStatusCodeText(status));
        return _BrunIovEnd(status);
    }
    status = KorEnableVirtualDevices(handle, kIovFunctions, true);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, " _BrunGenericTestIov: Could not enable VFs error code 0x%08x - %s\n", status,
                      KorGetStatusCodeText(status));
        return _BrunIovEnd(status);
    }
    BRUN_ADAPTER_LIST list = nullptr;
    BRUN_ADAPTER_NODE* functions[kIovFunctions] = {};
    if (_BrunListIovFunctions(handle, &list) == 0) {
        KorDebugPrint(BRUN_DEBUG_ERROR, " _BrunGenericTestIov: VF adapter list not found.\n");
    }
    for (uint32_t i = 0; i < kIovFunctions && i < BrunGetAdapterCount(list); ++i) {
        functions[i] = BrunGetNthAdapter(list, i);
    }
    status = _BrunRunIovFunctions(node, functions, stop);
    _BrunReleaseIovFunctions(functions);
    BrunFreeAdapterList(&list);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, " _BrunGenericTestIov: Disabling virtual functions in config space\n");
    (void)KorEnableVirtualDevices(handle, kIovFunctions, false);
    return _BrunIovEnd(status);
}
