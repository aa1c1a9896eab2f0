// The 40-gigabit family's loopback and link tests: the link poll (slot 83), the loopback core
// (slot 2) and its mode wrappers (slots 18 to 23), the preconfigured loopbacks (slots 48, 49),
// the external loopback over the supported speeds (slot 81) and the batch lock-step test.
//
// The loopback core and the test in a mode are the engine's (brun_loopback_runner.h). A batch
// of the batch lock-step with a corrupted frame fails the run whichever of its eight frames it
// was: a corrupted frame is never reported as success.
#include "selk_diag_loopback.h"

#include <cstdio>
#include <cstring>

#include "brun_external_loopback.h"
#include "brun_loopback_runner.h"
#include "brun_diagnostics.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_pci.h"
#include "kor_status.h"
#include "selk_diag.h"

namespace {

constexpr uint32_t kLinkTimeoutRaskMs = 120000;
constexpr uint32_t kLinkTimeoutMs = 20000;
constexpr uint32_t kLinkSettingsSize = 36;
constexpr uint32_t kBatch = 8;
constexpr uint32_t kBatchRetries = 500;
constexpr uint32_t kReceiveWaitMs = 200;
constexpr uint64_t kPlainFormat = 0xFF020001;
constexpr uint64_t kExternalFormat = 0xFF020000;
constexpr uint32_t kPacketSize = 1008;
constexpr uint32_t kRxStatusCrcError = 0x2;
constexpr uint8_t kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

bool _BrunSelkIsRaskDevice(uint16_t id) { return id == 0x158A || id == 0x158B; }

uint16_t _BrunSelkDeviceId(BRUN_ADAPTER_NODE* node) {
    KOR_DEVICE identity = {};
    return KorGetDeviceInformation(node->Location, &identity) == KOR_SUCCESS ? identity.DeviceId : 0;
}

void _BrunSelkUnits(KOR_ADAPTER_HANDLE handle, uint8_t on) {
    (void)KorSetTransmitUnit(handle, on);
    (void)KorSetReceiveUnit(handle, on);
}

bool _BrunSelkIsLimit(uint64_t count) { return count != 0 && count != BRUN_NO_PACKET_LIMIT; }

}  // namespace

bool _BrunSelkPollForValidLink(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop, uint32_t timeoutMs) {
    KorDebugPrint(BRUN_DEBUG_ENTRY, "Entering %s\n", __func__);
    if (node == nullptr) {
        return false;
    }
    const uint32_t limit = timeoutMs != 0                                   ? timeoutMs
                           : _BrunSelkIsRaskDevice(_BrunSelkDeviceId(node)) ? kLinkTimeoutRaskMs
                                                                            : kLinkTimeoutMs;
    return _BrunPollForValidLinkWithin(node, stop, limit);
}

KOR_STATUS _BrunSelkLoopback(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters, KOR_LINK_SETTINGS* linkSettings,
                             uint16_t queue, void* buffer, volatile uint32_t* stop) {
    KorDebugPrint(BRUN_DEBUG_ENTRY, "Entering %s\n", __func__);
    // The frames go to the adapter's own address; the switch loopback has no link to wait for.
    const BRUN_LOOPBACK_RUN run = {
        false,
        linkSettings != nullptr && BRUN_LINK_LOOPBACK_MODE(*linkSettings) == BRUN_SELK_LOOPBACK_SWITCH,
        false,
        queue,
        static_cast<const uint8_t*>(buffer),
    };
    return _BrunRunLoopbackCore(node, parameters, linkSettings, &run, stop);
}

KOR_STATUS _BrunSelkTestLoopback(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                 KOR_LINK_SETTINGS* linkSettings, uint16_t queue, void* buffer, volatile uint32_t* stop,
                                 uint32_t mode) {
    KorDebugPrint(BRUN_DEBUG_ENTRY, "Entering %s\n", __func__);
    return _BrunTestLoopbackInMode(node, parameters, linkSettings, queue, buffer, stop, mode, _BrunSelkLoopback);
}

#define BRUN_SELK_MODE_WRAPPER(name, mode)                                                                      \
    KOR_STATUS name(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters, KOR_LINK_SETTINGS* linkSettings, \
                    uint16_t queue, void* buffer, volatile uint32_t* stop) {                                    \
        return _BrunSelkTestLoopback(node, parameters, linkSettings, queue, buffer, stop, mode);                \
    }
BRUN_SELK_MODE_WRAPPER(_BrunSelkTestSwitchLoopback, BRUN_SELK_LOOPBACK_SWITCH)
BRUN_SELK_MODE_WRAPPER(_BrunSelkTestMacLoopback, BRUN_SELK_LOOPBACK_MAC)
BRUN_SELK_MODE_WRAPPER(_BrunSelkTestPhyLoopback, BRUN_SELK_LOOPBACK_PHY)
BRUN_SELK_MODE_WRAPPER(_BrunSelkTestPcsPhyLoopback, BRUN_SELK_LOOPBACK_PCS)
BRUN_SELK_MODE_WRAPPER(_BrunSelkTestTcvrLoopback, BRUN_SELK_LOOPBACK_PHY)
#undef BRUN_SELK_MODE_WRAPPER

KOR_STATUS _BrunSelkPerformPreconfiguredLoopbackTest(BRUN_ADAPTER_NODE* node, uint32_t phy, bool tso,
                                                     volatile uint32_t* stop) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorDebugPrint(BRUN_DEBUG_ENTRY, "Entering %s\n", __func__);
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketsToSend = 50000;
    p.PacketSize = kPacketSize;
    p.MinRandomPacketSize = 64;
    p.MaxRandomPacketSize = 4096;
    p.HwStatErrorThreshold = 1;
    p.PacketFormat = kPlainFormat;
    p.PacketVerifyPercentage = 100;
    p.ClearStatsCounts = 1;
    p.StopOnDescWbError = 1;
    p.ConfirmEveryTransmit = 1;
    p.GenerateRandomPacketData = 1;
    p.GenerateRandomPayloadData = 1;
    p.GenerateRandomPacketSize = 1;
    p.StopOnHwStatError = 1;
    p.VerifyReceiveData = 1;
    KOR_LINK_SETTINGS settings = {};
    settings.Size = sizeof(settings);
    (void)KorGetLinkSettings(handle, &settings);
    KOR_STATUS status = KOR_SUCCESS;
    if (tso) {
        status = BrunTestPreconfiguredTso(node, stop);
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "TSO test function returned %08x\n", status);
    } else {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, phy != 0 ? "Running PHY loopback\n" : "Running MAC loopback\n");
        status = phy != 0 ? BrunTestPhyLoopback(node, nullptr, 0, nullptr, stop, p)
                          : BrunTestMacLoopback(node, nullptr, 0, nullptr, stop, p);
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Loopback function returned %08x\n", status);
    }
    (void)KorSetResetDelay(handle, 0);
    BRUN_LINK_LOOPBACK_MODE(settings) = 0;
    (void)KorResetLink(handle, &settings, nullptr);
    (void)KorStopAdapter(handle);
    return status;
}

KOR_STATUS _BrunSelkPreconfiguredLoopbackTest(BRUN_ADAPTER_NODE* node, uint32_t phy, volatile uint32_t* stop) {
    return _BrunSelkPerformPreconfiguredLoopbackTest(node, phy, false, stop);
}

KOR_STATUS _BrunSelkPreconfiguredExtendedLoopbackTest(BRUN_ADAPTER_NODE* node, uint32_t phy, volatile uint32_t* stop) {
    return _BrunSelkPerformPreconfiguredLoopbackTest(node, phy, true, stop);
}

namespace {

uint32_t _BrunSelkSpeedMbps(uint32_t bit) {
    struct Row {
        uint32_t Bits;
        uint32_t Mbps;
    };
    constexpr Row kRows[] = {{0x200, 40000}, {0x4000, 100000}, {0x2000, 50000}, {0x1000, 25000}, {0x80, 10000},
                             {0x800, 5000},  {0x400, 2500},    {0x20, 1000},    {0xC, 100}};
    for (const Row& row : kRows) {
        if ((bit & row.Bits) != 0) {
            return row.Mbps;
        }
    }
    return 0;
}

// One attempt of the external loopback: the adapter reset, the link in external loopback
// advertising the speed the context holds, the units on and the lock-step run to the broadcast
// address, in the form that passes over the frames a management controller sharing the port
// sends.
KOR_STATUS _BrunSelkExternalAttempt(BRUN_ADAPTER_NODE* node, const KOR_LINK_SETTINGS* /*saved*/,
                                    BRUN_TXRX_PARAMETERS* p, const void* context, volatile uint32_t* stop) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    (void)KorResetAdapter(handle);
    KOR_LINK_SETTINGS settings = {};
    settings.Size = kLinkSettingsSize;
    BRUN_LINK_AUTONEG_ENABLED(settings) = 1;
    BRUN_LINK_ADVERTISED_SPEED_DUPLEX(settings) = *static_cast<const uint32_t*>(context);
    BRUN_LINK_LOOPBACK_MODE(settings) = BRUN_SELK_LOOPBACK_EXTERNAL;
    (void)KorResetLink(handle, &settings, nullptr);
    _BrunSelkUnits(handle, 1);
    return _BrunGenericTestTransmitAndReceiveLockStepWithMngTolerance(node, p, kBroadcast, 0, nullptr, stop);
}

}  // namespace

KOR_STATUS _BrunSelkExternalLoopbackAtSpeed(BRUN_ADAPTER_NODE* node, uint32_t speed, uint32_t count, char* buffer,
                                            volatile uint32_t* stop) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketsToSend = count;
    p.PacketsToReceive = count;
    p.PacketSize = kPacketSize;
    p.PacketFormat = kExternalFormat;
    p.ClearStatsCounts = 1;
    p.VerifyReceiveData = 1;
    p.ConfirmEveryTransmit = 1;
    p.AcceptBroadcastPackets = 1;
    p.PacketVerifyPercentage = 100;
    p.IgnoreLinkStatus = _BrunSelkDeviceId(node) == 0x1589 ? 1 : 0;
    const BRUN_EXTERNAL_LOOPBACK_RUN run = {_BrunSelkSpeedMbps(speed), &p, _BrunSelkExternalAttempt, &speed};
    return _BrunRunExternalLoopbackAtSpeed(node, &run, buffer, stop);
}

KOR_STATUS _BrunSelkExternalLoopbackTest(BRUN_ADAPTER_NODE* node, void* countRecord, char* buffer,
                                         volatile uint32_t* stop) {
    KorDebugPrint(BRUN_DEBUG_ENTRY, "Entering %s\n", __func__);
    KOR_STATUS early = KOR_SUCCESS;
    uint32_t speeds = 0;
    uint16_t device = 0;
    const BRUN_SELK_EXTERNAL_COUNTS* counts = static_cast<const BRUN_SELK_EXTERNAL_COUNTS*>(countRecord);
    if (node == nullptr || counts == nullptr) {
        early = KOR_INVALID_PARAMETER;
    } else if (!KorIsAdapterHandleValid(node->AdapterHandle)) {
        early = KOR_INVALID_ADAPTER_HANDLE;
    } else {
        early = KorGetLinkCapabilities(node->AdapterHandle, &speeds);
        KOR_DEVICE identity = {};
        if (early == KOR_SUCCESS) {
            early = KorGetDeviceInformation(node->Location, &identity);
            device = identity.DeviceId;
        }
    }
    if (early != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "ExternalLoopback test error: %s\n", KorGetStatusCodeText(early));
        KorDebugPrint(BRUN_DEBUG_ERROR, "ExternalLoopback test error: %s\n",
                      KorGetStatusCodeText(KOR_INVALID_PARAMETER));
        return KOR_INVALID_PARAMETER;
    }
    if (device == 0x37D1) {
        speeds &= 0x20;
    } else if (device == 0x37D2 || device == 0x1589) {
        speeds &= 0x80;
    } else if (device == 0x0DD2) {
        speeds &= ~0x80u;
    }
    struct Speed {
        uint32_t Bit;
        uint32_t Count;
    };
    const Speed order[] = {{0x8, counts->Mbps100}, {0x20, counts->Gbps1},  {0x400, counts->Gbps2_5},
                           {0x800, counts->Gbps5}, {0x80, counts->Gbps10}, {0x1000, counts->Gbps25},
                           {0x200, counts->Gbps40}};
    bool any = false;
    for (const Speed& s : order) {
        any = any || s.Count != 0;
    }
    if (!any) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Incorrect number of packets set for all supported speeds");
        return KOR_INVALID_PARAMETER;
    }
    if (buffer != nullptr) {
        buffer[0] = '\0';
    }
    bool ran = false;
    for (const Speed& s : order) {
        if ((speeds & s.Bit) == 0 || s.Count == 0) {
            continue;
        }
        ran = true;
        const KOR_STATUS status = _BrunSelkExternalLoopbackAtSpeed(node, s.Bit, s.Count, buffer, stop);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "ExternalLoopback test error: %s\n", KorGetStatusCodeText(status));
            return status;
        }
    }
    if (!ran) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "ExternalLoopback test error: %s\n",
                      KorGetStatusCodeText(KOR_INVALID_PARAMETER));
        return KOR_INVALID_PARAMETER;
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "ExternalLoopback test - successful.\n");
    return KOR_SUCCESS;
}

// ---- The batch lock-step ----------------------------------------------------------------------------
namespace {

struct SelkBatch {
    uint8_t* Sent[kBatch] = {};
    uint32_t SentLength[kBatch] = {};
    uint8_t* Received[kBatch] = {};
    uint32_t ReceivedLength[kBatch] = {};
    uint32_t Options[kBatch] = {1, 1, 1, 1, 1, 1, 1, 1};  // transmit options: bit 0 the frame's end
    uint32_t LastStatus = 0;
};

void _BrunSelkFreeBatch(SelkBatch& b) {
    for (uint32_t i = 0; i < kBatch; ++i) {
        KOR_FREE(b.Sent[i]);
        KOR_FREE(b.Received[i]);
    }
}

// Receives the batch; 0 when all eight arrived, else the status the pass takes.
KOR_STATUS _BrunSelkReceiveBatch(BRUN_ADAPTER_NODE* node, SelkBatch& b, bool firstPass, uint32_t retry) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    BRUN_TEST_STATISTICS& s = node->TestStatistics;
    const uint32_t queue = KorGetCurrentRxQueue(handle);
    for (uint32_t i = 0; i < kBatch; ++i) {
        bool ok = _BrunPollForReceiveResources(node, queue, kReceiveWaitMs) != 0;
        if (!ok) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "Packet %d not received\n", i);
        } else {
            uint32_t length = BRUN_PACKET_BUFFER_SIZE;
            const KOR_STATUS status =
                KorReceiveDataAndDescriptorOnQueue(handle, queue, b.Received[i], &length, &b.LastStatus, nullptr);
            if (status != KOR_SUCCESS) {
                KorDebugPrint(BRUN_DEBUG_ERROR, "KorReceiveDataOnQueue() returned status 0x%x\n", status);
                ok = false;
            } else {
                b.ReceivedLength[i] = length;
                s.PacketsReceived++;
            }
        }
        if (!ok) {
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "RxResources = 0, timed out retry %d of %d\n", retry, kBatchRetries);
            if (firstPass) {
                KorDebugPrint(BRUN_DEBUG_ERROR,
                              "Expected packet is not received. No data corruption occurred, but packet is missing\n");
                KorDebugPrint(BRUN_DEBUG_ERROR, "Expected packet not received, total rx packets so far: %llu\n",
                              (unsigned long long)s.PacketsReceived);
                return BRUN_STATUS_PACKET_NOT_RECEIVED;
            }
            KorDebugPrint(BRUN_DEBUG_ERROR, "Incrementing packet validation error count\n");
            s.DataVerifyErrors++;
            KorDebugPrint(BRUN_DEBUG_ERROR, "Breaking due to corrupted packet\n");
            return BRUN_STATUS_PACKET_FAILED_VALIDATION;
        }
    }
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _BrunSelkTestTransmitAndReceiveLockStep(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                                   const uint8_t* destination, uint16_t queue, char* buffer,
                                                   volatile uint32_t* stop) {
    (void)queue;
    (void)buffer;
    if (node == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Error in %s: Invalid adapter node so test cannot be run\n", __func__);
        return KOR_INVALID_PARAMETER;
    }
    if (parameters == nullptr || destination == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Error in %s: Invalid parameter\n", __func__);
        return KOR_INVALID_PARAMETER;
    }
    volatile uint32_t ownStop = 0;
    if (stop == nullptr) {
        stop = &ownStop;
    }
    BRUN_TXRX_PARAMETERS* p = parameters;
    if (p->EnableOffloads != 0 && _BrunIsTxOffloadEnabled(node, p)) {
        // The engine's transmit-offload lock-step answers for itself (not built: Not Implemented).
        return _BrunGenericTestTransmitAndReceiveLockStep(node, p, destination, 0, nullptr, stop);
    }
    KorDebugPrint(BRUN_DEBUG_ENTRY, "Entering _BrunSelkTestTransmitAndReceiveLockStep\n");
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "This routine performs tx/rx in lock-step. This means\n");
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "we TX one packet, poll for write-back to show packet is transmitted,\n");
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "we poll hardware for a packet to receive, and we receive the packet\n");
    _BrunPrintTxrxParameters(p);
    if (p->VerifyReceiveData) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Then we byte compare the sent to the received packet.\n");
    }
    if (!_BrunPollForValidLinkState(node, stop, 0, p->IgnoreLinkStatus)) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Quitting because no valid link or loopback state.\n");
        return BRUN_STATUS_ADAPTER_HAS_NO_LINK;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    BRUN_TEST_STATISTICS& s = node->TestStatistics;
    node->TestState = BRUN_STATE_TRANSMIT_RECEIVE;
    SelkBatch b;
    KOR_STATUS result = KOR_SUCCESS;
    for (uint32_t i = 0; i < kBatch; ++i) {
        b.Sent[i] = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
        b.Received[i] = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
        if (b.Sent[i] == nullptr || b.Received[i] == nullptr) {
            result = KOR_RESOURCE_ALLOCATION_FAILED;
        } else {
            memset(b.Sent[i], 0, BRUN_PACKET_BUFFER_SIZE);
        }
    }
    bool built = false;
    uint32_t packetIndex = 0;
    uint32_t vlanId = 0;
    // A batch that lost or corrupted a frame lets the run go on (when the parameters say so),
    // but the run still reports it at its end.
    KOR_STATUS firstFailure = KOR_SUCCESS;
    while (result == KOR_SUCCESS || result == BRUN_STATUS_PACKET_NOT_RECEIVED ||
           result == BRUN_STATUS_PACKET_FAILED_VALIDATION) {
        result = KOR_SUCCESS;
        const bool rebuild = !built || p->GenerateRandomPacketData || p->GenerateRandomPayloadData ||
                             p->GenerateRandomPacketSize || p->EnableOffloads != 0;
        for (uint32_t i = 0; rebuild && i < kBatch; ++i) {
            (void)_BruNsetIpSec(node, p, packetIndex++);
            b.SentLength[i] = _BrunBuildTestFrame(node, p, destination, 0, nullptr, b.Sent[i]);
        }
        built = true;
        for (uint32_t i = 0; i < kBatch && result == KOR_SUCCESS; ++i) {
            (void)_BrunSetNextVlanId(node, p, &b.Options[i], &vlanId);
            _BrunSelectTestQueue(node, p, 1);
            const uint32_t txQueue = KorGetCurrentTxQueue(handle);
            const KOR_STATUS sent = _BrunSendOnePacket(node, p, txQueue, b.Sent[i], b.SentLength[i], &b.Options[i]);
            if (sent != KOR_SUCCESS) {
                KorDebugPrint(BRUN_DEBUG_ERROR, "KorTransmitDataAndConfirm on queue %d failed code %08x, %s\n", txQueue,
                              sent, KorGetStatusCodeText(sent));
                result = sent;
            }
        }
        if (result != KOR_SUCCESS) {
            break;
        }
        uint32_t retry = 0;
        bool firstPass = true;
        for (;;) {
            const KOR_STATUS pass = _BrunSelkReceiveBatch(node, b, firstPass, retry);
            if (pass != KOR_SUCCESS) {
                result = pass;
                break;
            }
            bool again = false;
            if (p->StopOnDescWbError && (b.LastStatus & kRxStatusCrcError) != 0) {
                KorDebugPrint(BRUN_DEBUG_ERROR, "Descriptor write-back shows a CRC error! Stopping the loop\n");
                again = true;
            } else if (p->VerifyReceiveData) {
                for (uint32_t i = 0; i < kBatch; ++i) {
                    // Every mismatching pair counts and fails the batch.
                    if (!_BrunValidatePacketData(node, b.Received[i], b.ReceivedLength[i], b.Sent[i], b.SentLength[i],
                                                 p->PacketVerifyPercentage)) {
                        again = true;
                        if (firstFailure == KOR_SUCCESS) {
                            firstFailure = BRUN_STATUS_PACKET_FAILED_VALIDATION;
                        }
                    }
                }
            }
            if (!again) {
                break;
            }
            KorDebugPrint(BRUN_DEBUG_ERROR, "Corrupted packet #%llu or it wasnt ours we sent, MyPacket = %d\n",
                          (unsigned long long)s.PacketsReceived, 1);
            KorDebugPrint(BRUN_DEBUG_ERROR, "The packet may have arrived from an external source.\n");
            KorDebugPrint(BRUN_DEBUG_ERROR, "We'll attempt to receive again to see if other packets are pending.\n");
            KorDebugPrint(BRUN_DEBUG_ERROR, "Status = %x.\n", b.LastStatus);
            firstPass = false;
            if (++retry >= kBatchRetries) {
                break;  // the batch is given up
            }
        }
        if (result != KOR_SUCCESS) {
            if (firstFailure == KOR_SUCCESS) {
                firstFailure = result;
            }
            const bool goOn = result == BRUN_STATUS_PACKET_NOT_RECEIVED ? p->ContinueOnMissingPacket != 0
                                                                        : p->ContinueAfterVerifyError != 0;
            if (!goOn) {
                break;
            }
        }
        const bool received = !_BrunSelkIsLimit(p->PacketsToReceive) || s.PacketsReceived >= p->PacketsToReceive;
        const bool sentAll = !_BrunSelkIsLimit(p->PacketsToSend) || s.PacketsSent >= p->PacketsToSend;
        if (*stop == BRUN_STOP || (received && sentAll)) {
            if (received) {
                KorDebugPrint(BRUN_DEBUG_PROGRESS, "RxDone - PacketsSent = %llu/%llu\n",
                              (unsigned long long)s.PacketsReceived, (unsigned long long)p->PacketsToReceive);
            }
            result = KOR_SUCCESS;
            break;
        }
    }
    if (result == KOR_SUCCESS && firstFailure != KOR_SUCCESS) {
        result = firstFailure;
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "_BrunSelkTransmitAndReceiveLockStep Finish stats:\n");
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "   PacketsSent: %lld\n", (long long)s.PacketsSent);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "   PacketsReceived: %lld\n", (long long)s.PacketsReceived);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "   PacketsToSend: %lld\n", (long long)p->PacketsToSend);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "   Verification Success: %lld\n", (long long)s.DataVerifySuccesses);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "   Verification Errors: %lld\n", (long long)s.DataVerifyErrors);
    _BrunSelkFreeBatch(b);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "   Returning code 0x%08x - %s\n", result, KorGetStatusCodeText(result));
    return result;
}
