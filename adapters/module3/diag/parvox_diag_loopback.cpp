// The 10-gigabit family's loopback tests: the loopback runner (slot 2) that runs the engine's
// lock-step transfer once the link reports the asked loopback mode, its mode wrappers (slots
// 18, 19, 21, 23), the preconfigured loopback tests (slot 48) and the external loopback over
// the supported speeds (slot 81).
#include "parvox_diag_loopback.h"

#include <cstdio>
#include <cstring>

#include "brun_external_loopback.h"
#include "kor_debug.h"
#include "parvox_diag.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_status.h"
#include "parvox_i.h"
#include "parvox_i_internal.h"
#include "shared/parvox_api.h"

namespace {

// _BrunParvoxTestLoopback starts the adapter, writes the mode into the link settings and calls
// _BrunParvoxLoopback, which checks that the mode took hold and then transfers until the total is
// reached, restarting the adapter after a lost packet. The external test takes another path: for
// each speed it hands an attempt callback to the engine's own runner. Progress is kept in the
// node's TestStatistics, whose sent count carries over from one attempt to the next, and the
// caller's stop word is passed down to the transfers.
constexpr uint32_t kPacketsPerRetry = 5000;
// Above this total the retries grow with it: 19999 packets get the default 3, 20000 get 20000 /
// 5000 = 4 and 50000 get 10.
constexpr uint32_t kManyPackets = 19999;
constexpr uint32_t kDefaultRetries = 3;
constexpr uint32_t kUnitSettleMs = 5;
constexpr uint32_t kSlowPhySettleMs = 5000;
constexpr uint32_t kMediaCopper = 0;
constexpr uint32_t kLoopbackExternal = 4;
constexpr uint32_t kPhyCopperPhyDevice = 1;
constexpr uint16_t kPhyCopperAutonegBit = 1u << 11;
constexpr uint32_t kSpeed10G = 0x80;
constexpr uint32_t kForcedNone = 0x80000000;

// The speeds of the external loopback in their order: capability bit, count position, Mb/s.
struct ExternalSpeed {
    uint32_t Capability;
    uint32_t Position;
    uint32_t Mbps;
};
// Slowest speed first, the order in which the external test runs them. Position indexes the
// caller's count array and jumps from 2 to 5, so that array needs at least six entries.
constexpr ExternalSpeed kExternalSpeeds[] = {{0x2, 0, 10}, {0x8, 1, 100}, {0x20, 2, 1000}, {0x80, 5, 10000}};

void _BrunParvoxUnits(KOR_ADAPTER_HANDLE handle, uint8_t on) {
    (void)KorSetTransmitUnit(handle, on);
    (void)KorSetReceiveUnit(handle, on);
}

}  // namespace

// Expects the loopback mode to be in linkSettings already; null settings mean that no loopback is
// asked for. The result is that of the last transfer, except that a loss on the way overrides a
// later success.
KOR_STATUS _BrunParvoxLoopback(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                               KOR_LINK_SETTINGS* linkSettings, uint16_t value, void* data, volatile uint32_t* stop) {
    if (node == nullptr || parameters == nullptr) {
        return 1;
    }
    // A caller without a stop word gets a local one, so the loop below can read *stop without a
    // null check.
    volatile uint32_t ownStop = 0;
    if (stop == nullptr) {
        stop = &ownStop;
    }
    BRUN_TXRX_PARAMETERS* p = parameters;
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    BRUN_TEST_STATISTICS& s = node->TestStatistics;
    const uint32_t toSend = (uint32_t)p->PacketsToSend;
    const uint32_t retries = toSend > kManyPackets ? toSend / kPacketsPerRetry : kDefaultRetries;
    (void)KorReadAdapterMacAddress(handle, node->MacAddress);
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    const uint32_t phyType = context != nullptr ? context->Hw.phy.type : 0;
    // On these two PHY types one bit of register 0 is cleared before the adapter starts. The other
    // bits are kept: 0x2840 becomes 0x2040. If the read fails the register is left alone.
    if (phyType == PARVOX_PHY_TNX || phyType == PARVOX_PHY_COPPER_TQD_TQE) {
        uint16_t control = 0;
        if (KorReadPhyRegister16Ex(handle, kPhyCopperPhyDevice, 0, &control) == KOR_SUCCESS) {
            (void)KorWritePhyRegister16Ex(handle, kPhyCopperPhyDevice, 0, (uint16_t)(control & ~kPhyCopperAutonegBit));
        }
    }
    (void)_BrunStartAdapterForTest(node, p, linkSettings, 1);
    // Without this flag the packets already counted in TestStatistics count towards the total,
    // because the loop subtracts PacketsSent from it.
    if (p->ClearStatsCounts) {
        (void)BrunResetStatistics(node);
    }
    // The start's status is dropped, so this check is what catches a link that did not enter
    // loopback. The state begins zeroed, which reads as no loopback.
    KOR_LINK_STATE state = {};
    state.Size = sizeof(state);
    (void)KorGetLinkState(handle, &state.Size);
    const uint32_t asked = linkSettings != nullptr ? BRUN_LINK_LOOPBACK_MODE(*linkSettings) : 0;
    if (state.Loopback != asked) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Failing loopbackmode because loopback state could not be established\n");
        return BRUN_STATUS_LOOPBACK_MODE_NOT_SET;
    }
    const KOR_MAC_TYPE mac = KorGetMacType(handle);
    // On this MAC, modes 2 and 3 also wait for a valid link before the first packet, and two of
    // the PHY types get a further 5 seconds.
    if (mac == KOR_MAC_TYPE_PARVOX_TQF_A && (asked == 2 || asked == 3)) {
        (void)_BrunPollForValidLinkState(node, stop, 0, p->IgnoreLinkStatus);
        if (phyType == PARVOX_PHY_EXT_1G_COPPER || phyType == PARVOX_PHY_FW) {
            KorDelayMilliseconds(kSlowPhySettleMs);
        }
    }
    KOR_STATUS result = KOR_SUCCESS;
    bool lost = false;
    // One pass is one transfer. Only a packet that was not received leads to another pass; success
    // or any other error leaves the loop at once.
    for (uint32_t attempt = 0;; ++attempt) {
        // Kept so that the progress of this pass alone can be measured after a loss.
        const uint32_t startSent = (uint32_t)s.PacketsSent;
        // Each pass works on a copy, so p keeps the full total for the next subtraction.
        BRUN_TXRX_PARAMETERS run = *p;
        // With 50000 asked and 12000 already counted as sent, this pass sends 38000. The no-limit
        // value is left as it is, since subtracting from it would turn it into an ordinary count.
        if (p->PacketsToSend != BRUN_NO_PACKET_LIMIT && p->PacketsToSend > s.PacketsSent) {
            run.PacketsToSend = p->PacketsToSend - s.PacketsSent;  // what is still to be sent
        }
        result = _BrunGenericTestTransmitAndReceiveLockStep(node, &run, node->MacAddress, value,
                                                            static_cast<const uint8_t*>(data), stop);
        if (result != BRUN_STATUS_PACKET_NOT_RECEIVED) {
            // A transfer that reports success without having sent a packet proves nothing, so it
            // is turned into an error.
            if (result == KOR_SUCCESS && s.PacketsSent == 0) {
                KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunParvoxLoopback: Zero packets sent\n");
                result = BRUN_STATUS_NO_PACKETS_TRANSFERRED;
            }
            break;
        }
        lost = true;
        // A pass that sent fewer than two packets before the loss made no real progress, so
        // another restart is not tried. result still holds the not-received status.
        if (*stop == BRUN_STOP || (uint32_t)s.PacketsSent - startSent < 2) {
            break;
        }
        if (p->StopOnHwStatError) {
            const uint32_t errors = KorGetCrcErrorCount(handle);
            KorDebugPrint(BRUN_DEBUG_ERROR, "Errors: %d\n", errors);
            // The threshold itself is still tolerated: with 1, one error goes on and two end the
            // test.
            if (errors > p->HwStatErrorThreshold) {
                KorDebugPrint(BRUN_DEBUG_ERROR,
                              "_BrunParvoxLoopback returning error due to HW errors (CRC or Alignment errors)\n");
                break;
            }
        }
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "_BrunParvoxLoopback resetting and continuing. Packets Sent: %llu\n",
                      (unsigned long long)s.PacketsSent);
        (void)_BrunStartAdapterForTest(node, p, linkSettings, 1);
        // Taking the sent count back to the received count makes the next pass cover the loss.
        // With 50000 asked, 30000 sent and 29999 received, the next pass sends 20001.
        s.PacketsSent = s.PacketsReceived;  // the lost packets are sent again
        // attempt counts from 0, so 3 retries allow four passes in all, and the loss in the fourth
        // ends the loop.
        if (attempt == retries) {
            KorDebugPrint(BRUN_DEBUG_ERROR,
                          "_BrunParvoxLoopback - too many times a packet was expected and not received.\n");
            break;
        }
        // Nothing is left to send once the received packets reach the total. Going on would skip
        // the subtraction above and send the whole total again.
        if (s.PacketsSent >= p->PacketsToSend) {
            break;
        }
    }
    KorDelayMilliseconds(kUnitSettleMs);
    // Each way out of the loop comes through here, so both units are off on return, whatever the
    // result.
    _BrunParvoxUnits(handle, 0);
    if (node->DiagnosticContext != nullptr) {
        (void)KorGetAdapterStatistics(handle, node->DiagnosticContext);
    }
    // A packet lost on the way fails the test even when the packets sent again came back.
    if (result == KOR_SUCCESS && lost) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunParvoxLoopback: a packet was expected and not received\n");
        return BRUN_STATUS_PACKET_NOT_RECEIVED;
    }
    return result;
}

// The returned status is the runner's. A failed link reset or adapter stop afterwards is only
// logged.
KOR_STATUS _BrunParvoxTestLoopback(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                   KOR_LINK_SETTINGS* linkSettings, uint16_t value, void* data, volatile uint32_t* stop,
                                   uint32_t mode) {
    KorDebugPrint(BRUN_DEBUG_ENTRY, "Entering %s\n", "_BrunParvoxTestLoopback");
    // Unlike _BrunParvoxLoopback, this entry insists on a stop word.
    if (parameters == nullptr || stop == nullptr || node == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: Invalid parameter\n");
        return 1;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    if (KorClearAdapterStatistics(handle) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: Failed to clear adapter statistics\n");
        return BRUN_STATUS_HW_CONFIGURATION_FAILURE;
    }
    if (KorStartAdapter(handle) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: Failed to start adapter\n");
        return BRUN_STATUS_HW_CONFIGURATION_FAILURE;
    }
    KOR_LINK_SETTINGS local = {};
    local.Size = sizeof(local);
    KOR_LINK_SETTINGS* settings = linkSettings;
    // Without settings from the caller the adapter's current ones are read into a local copy, so
    // only the loopback mode differs from them.
    if (settings == nullptr) {
        if (KorGetLinkSettings(handle, &local) != KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: Failed to get link settings\n");
            return BRUN_STATUS_HW_CONFIGURATION_FAILURE;
        }
        settings = &local;
    }
    // The mode goes into the caller's own structure when one was given. Its loopback field is 0
    // again on return, not what it held before.
    BRUN_LINK_LOOPBACK_MODE(*settings) = (uint16_t)mode;
    const KOR_STATUS status = _BrunParvoxLoopback(node, parameters, settings, value, data, stop);
    // Must come before the link reset, which would otherwise ask for loopback again.
    BRUN_LINK_LOOPBACK_MODE(*settings) = 0;
    if (KorResetLink(handle, settings, nullptr) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: Failed to reset link after loopback test\n");
    }
    if (KorStopAdapter(handle) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: Failed to stop adapter after loopback test\n");
    }
    return status;
}

// usePhy picks the test: 0 runs MAC loopback, any other value runs PHY loopback on copper and
// transceiver loopback on other media. A nonzero tso overrides that choice.
KOR_STATUS _BrunParvoxPreconfiguredLoopbackTest(BRUN_ADAPTER_NODE* node, uint32_t usePhy, uint32_t tso,
                                                volatile uint32_t* stop) {
    if (node == nullptr) {
        return 1;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    KOR_LINK_SETTINGS settings = {};
    settings.Size = sizeof(settings);
    (void)KorGetLinkSettings(handle, &settings);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "_BrunParvoxPreconfiguredLoopbackTest\n");
    // Zeroed first, so a field not named below is 0.
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketsToSend = 50000;
    p.PacketSize = 1008;
    p.MinRandomPacketSize = 64;
    p.MaxRandomPacketSize = 4096;
    p.HwStatErrorThreshold = 1;
    p.DiagTestMaxMissingPackets = 10;
    p.PacketFormat = 0xFF020001;
    p.PacketVerifyPercentage = 100;
    p.ClearStatsCounts = 1;
    p.StopOnDescWbError = 1;
    p.ConfirmEveryTransmit = 1;
    p.GenerateRandomPacketData = 1;
    p.GenerateRandomPayloadData = 1;
    p.GenerateRandomPacketSize = 1;
    p.StopOnHwStatError = 1;
    p.VerifyReceiveData = 1;
    // The TSO test takes no parameter block, so nothing set in p applies to it.
    if (tso != 0) {
        const KOR_STATUS status = BrunTestPreconfiguredTso(node, stop);
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "TSO test function returned %08x\n", status);
        return status;
    }
    // The three loopback tests share this signature, so the choice below only swaps the pointer. p
    // is passed by value, and each test gets its own copy.
    KOR_STATUS(*test)
    (BRUN_ADAPTER_NODE*, KOR_LINK_SETTINGS*, uint16_t, void*, volatile uint32_t*, BRUN_TXRX_PARAMETERS) =
        BrunTestMacLoopback;
    if (usePhy == 0) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Running MAC loopback\n");
    } else if (KorGetMediaType(handle) != kMediaCopper) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Running Transceiver loopback\n");
        test = BrunTestTcvrLoopback;
    } else {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Running PHY loopback\n");
        test = BrunTestPhyLoopback;
    }
    const KOR_STATUS status = test(node, nullptr, 0, nullptr, stop, p);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Loopback function returned %08x\n", status);
    return status;
}

KOR_STATUS _BrunParvoxPreconfiguredMacPhyLoopback(BRUN_ADAPTER_NODE* node, uint32_t usePhy, volatile uint32_t* stop) {
    return _BrunParvoxPreconfiguredLoopbackTest(node, usePhy, 0, stop);
}

namespace {

// One external-loopback attempt: fresh link settings, autonegotiating in external loopback at
// the forced speed the context holds.
KOR_STATUS _BrunParvoxExternalAttempt(BRUN_ADAPTER_NODE* node, const KOR_LINK_SETTINGS* /*saved*/,
                                      BRUN_TXRX_PARAMETERS* parameters, const void* context, volatile uint32_t* stop) {
    // Each attempt resets the adapter and builds its link settings from zero, so nothing set by an
    // earlier attempt carries over. The saved settings are not used.
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    (void)KorResetAdapter(handle);
    KOR_LINK_SETTINGS settings = {};
    settings.Size = sizeof(settings);
    BRUN_LINK_AUTONEG_ENABLED(settings) = 1;
    BRUN_LINK_LOOPBACK_MODE(settings) = kLoopbackExternal;
    // context must point to a 32-bit forced-speed value, as _BrunParvoxExternalLoopbackAtSpeed
    // supplies.
    BRUN_LINK_FORCED_SPEED_DUPLEX(settings) = *static_cast<const uint32_t*>(context);
    (void)KorResetLink(handle, &settings, nullptr);
    // The transfer needs both directions, so the units are switched on after the link has been
    // reset.
    _BrunParvoxUnits(handle, 1);
    return _BrunGenericTestTransmitAndReceiveLockStep(node, parameters, node->MacAddress, 0, nullptr, stop);
}

}  // namespace

KOR_STATUS _BrunParvoxExternalLoopbackAtSpeed(BRUN_ADAPTER_NODE* node, uint32_t speedMbps, uint32_t packets,
                                              char* message, volatile uint32_t* stop) {
    if (node == nullptr) {
        return 1;
    }
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketsToSend = packets;
    p.PacketsToReceive = packets;
    p.PacketSize = 1008;
    p.PacketFormat = 0xFF020000;
    p.ClearStatsCounts = 1;
    p.ConfirmEveryTransmit = 1;
    p.VerifyReceiveData = 1;
    // Turns Mb/s into the bit for the link settings, the same bit kExternalSpeeds compares with
    // the capabilities: 1000 gives 0x20.
    const uint32_t forced = speedMbps == 100     ? 0x8
                            : speedMbps == 1000  ? 0x20
                            : speedMbps == 10000 ? kSpeed10G
                                                 : kForcedNone;
    // The run holds pointers to the locals p and forced, so it is valid only until this function
    // returns.
    const BRUN_EXTERNAL_LOOPBACK_RUN run = {speedMbps, &p, _BrunParvoxExternalAttempt, &forced};
    return _BrunRunExternalLoopbackAtSpeed(node, &run, message, stop);
}

// Runs each speed that the link supports and that has a nonzero count, and stops at the first
// failure. For example, with capabilities 0xA0 and counts of 100 at positions 1 and 2 only, 1000
// Mb/s is the one speed run.
KOR_STATUS _BrunParvoxTestExternalLoopback(BRUN_ADAPTER_NODE* node, void* counts, char* message,
                                           volatile uint32_t* stop) {
    if (node == nullptr) {
        return 1;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    uint32_t caps = 0;
    (void)KorGetLinkCapabilities(handle, &caps);
    // Stays 1 when no speed is run: null counts, zero counts, or counts given only for unsupported
    // speeds.
    KOR_STATUS result = 1;
    const uint32_t* c = static_cast<const uint32_t*>(counts);
    if (c != nullptr) {
        // Counts for the slower speeds are ignored from here on. If position 5 is 0 on such an
        // adapter, no speed runs and 1 is returned.
        if (KorGetMediaType(handle) == kMediaCopper && (caps & kSpeed10G) != 0) {
            caps = kSpeed10G;
            KorDebugPrint(BRUN_DEBUG_PROGRESS,
                          "10G copper adapters support only 10G speed setting for External Loopback Test\n");
        }
        if (c[0] == 0 && c[1] == 0 && c[2] == 0 && c[5] == 0) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "Incorrect number of packets set for all supported speeds");
        } else {
            if (message != nullptr) {
                // Makes the text an empty string even when no speed gets to run.
                message[0] = '\0';
            }
            bool ran = false;
            for (const ExternalSpeed& speed : kExternalSpeeds) {
                if ((caps & speed.Capability) == 0 || c[speed.Position] == 0) {
                    continue;
                }
                ran = true;
                result = _BrunParvoxExternalLoopbackAtSpeed(node, speed.Mbps, c[speed.Position], message, stop);
                if (result != KOR_SUCCESS) {
                    KorDebugPrint(BRUN_DEBUG_ERROR, "Extlb returns: %s\n", KorGetStatusCodeText(result));
                    break;
                }
            }
            // ran separates a real pass from a loop that skipped each speed.
            if (ran && result == KOR_SUCCESS) {
                KorDebugPrint(BRUN_DEBUG_PROGRESS, "ExternalLoopback test - successful.\n");
                return KOR_SUCCESS;
            }
        }
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Extlb returns: %s\n", KorGetStatusCodeText(result));
    return result;
}
