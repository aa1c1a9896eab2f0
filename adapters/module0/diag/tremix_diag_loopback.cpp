// The gigabit family's loopback tests: the loopback transfer (slot 2) that runs the engine's
// lock-step transmit/receive test once the link is in the asked loopback mode, the mode
// wrappers (slots 18, 19, 21, 23), the external loopback at each requested speed (slot 81) and
// the preconfigured loopback tests (slots 48, 49) with their fixed parameters.
#include "tremix_diag_loopback.h"

#include <cstdio>
#include <cstring>

#include "brun_external_loopback.h"
#include "brun_diagnostics.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_status.h"
#include "tremix_diag.h"
#include "tremix_i.h"
#include "tremix_i_internal.h"
#include "private/tremix_i_packet_buffer.h"

namespace {

// Returned when the external loopback gets no counts record or finds each count it reads to be
// zero. A null node gives KOR_INVALID_PARAMETER instead, so a caller can tell the two cases apart.
constexpr KOR_STATUS kNoCountRecord = 1;

constexpr uint32_t kReceiveControl = 0x100;
// Bits 4 and 15 of the receive control register are taken out before each transfer, while bit 2 is
// put in. The rest of the register keeps what was read from it.
constexpr uint32_t kReceiveControlClear = (1u << 4) | (1u << 15);
constexpr uint32_t kReceiveControlStoreBad = 1u << 2;
// Divides the packet count twice in _BrunTremixLoopback, once for the retry limit and once for the
// cycle count. Changing it moves both points at which lost packets end a run.
constexpr uint32_t kPacketsPerCycle = 5000;
constexpr uint32_t kDefaultRetryLimit = 3;
constexpr uint32_t kSegmentationCapability = 0x2000;
constexpr uint32_t kSegmentationOffload = 0x2000;
constexpr uint32_t kMediaCopper = 0;
constexpr uint32_t kMediaSerdes = 3;
constexpr uint32_t kInterfaceSgmii = 3;
constexpr uint32_t kPhyTypeSlowLink = 7;
constexpr uint32_t kLoopbackExternal = 4;
constexpr uint32_t kPlainFormat = 0xFF020001;
constexpr uint32_t kSegmentationFormat = 0xFF060001;

// What the tests need to know about the adapter, read once per call and passed on by reference.
// The zero defaults stand when the adapter does not resolve, so revision 0 can also mean that
// nothing was read.
struct LoopbackFacts {
    KOR_MAC_TYPE Mac = 0;
    uint8_t Revision = 0;
    uint32_t PhyType = 0;
    // Set when the hardware context names an emulation platform. It cuts the preconfigured passes
    // from 50000 packets to 500.
    bool FpgaBoard = false;
};

// The MAC type comes from the public call and is filled in even when _KorTremixResolve fails. The
// other three fields need the resolved adapter and its context.
LoopbackFacts _BrunTremixLoopbackFacts(BRUN_ADAPTER_NODE* node) {
    LoopbackFacts facts;
    facts.Mac = KorGetMacType(node->AdapterHandle);
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (_KorTremixResolve(node->AdapterHandle, &adapter, &context)) {
        facts.Revision = adapter->PciRevision;
        facts.PhyType = context->Hw.phy.type;
        facts.FpgaBoard = context->Hw.mac.emulation_platform != 0;
    }
    return facts;
}

// The answer selects the largest random packet size, the packet format of the external loopback,
// and whether the preconfigured test is handed to the Gqhb form.
bool _BrunTremixIsHub(KOR_MAC_TYPE mac) { return _KorTremixIsIn(mac, 53, 62); }

// Returns the fresh state and also leaves a copy in the node, so node->LinkState changes with each
// call, including the one made while a transfer is being chosen.
KOR_LINK_STATE _BrunTremixReadLinkState(BRUN_ADAPTER_NODE* node) {
    KOR_LINK_STATE state = {};
    state.Size = sizeof(state);
    (void)KorGetLinkState(node->AdapterHandle, &state.Size);
    // Copies the smaller of the two sizes, so neither the local state is read past its end nor the
    // node's LinkState area written past BRUN_LINK_STATE_SIZE.
    memcpy(node->LinkState, &state, sizeof(state) < BRUN_LINK_STATE_SIZE ? sizeof(state) : BRUN_LINK_STATE_SIZE);
    return state;
}

void _BrunTremixSetUnits(KOR_ADAPTER_HANDLE handle, uint8_t enable) {
    (void)KorSetTransmitUnit(handle, enable);
    (void)KorSetReceiveUnit(handle, enable);
}

// The parameters of the preconfigured loopback passes.
BRUN_TXRX_PARAMETERS _BrunTremixPreconfiguredParameters(const LoopbackFacts& facts, bool segmentation) {
    // Fields not set below stay zero. ContinueOnMissingPacket is one of them, so the limit of 10
    // missing packets applies to these passes.
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketsToSend = facts.FpgaBoard ? 500 : 50000;
    p.PacketSize = 1008;
    p.MinRandomPacketSize = 64;
    p.MaxRandomPacketSize = _BrunTremixIsHub(facts.Mac) ? 1024 : 4096;
    // The loopback compares with "greater than", so a threshold of 1 tolerates one CRC error and
    // gives up at the second.
    p.HwStatErrorThreshold = 1;
    p.DiagTestMaxMissingPackets = 10;
    p.PacketFormat = segmentation ? kSegmentationFormat : kPlainFormat;
    p.PacketVerifyPercentage = 100;
    p.ClearStatsCounts = 1;
    p.StopOnDescWbError = 1;
    p.ConfirmEveryTransmit = 1;
    // The segmentation pass resets the adapter itself and then sets the offload mode and
    // descriptor type, so it asks the transfer not to reset again. The plain pass prepares nothing
    // and leaves the reset to the transfer.
    p.DontResetAdapter = segmentation ? 1 : 0;
    p.GenerateRandomPacketData = 1;
    p.GenerateRandomPayloadData = 1;
    p.GenerateRandomPacketSize = 1;
    p.StopOnHwStatError = 1;
    p.VerifyReceiveData = 1;
    return p;
}

// The parameters travel by value, so changes a test makes to its record do not reach the pass that
// called it.
typedef KOR_STATUS (*LoopbackEntry)(BRUN_ADAPTER_NODE*, KOR_LINK_SETTINGS*, uint16_t, void*, volatile uint32_t*,
                                    BRUN_TXRX_PARAMETERS);

// The engine's loopback test the preconfigured test runs for the loopback kind.
LoopbackEntry _BrunTremixChooseTransfer(BRUN_ADAPTER_NODE* node, const LoopbackFacts& facts, uint32_t kind) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    // Above MAC type 65 a PHY or transceiver request can fall back to MAC loopback. With SGMII any
    // nonzero media type forces it; with another interface it takes a SerDes medium whose link is
    // down. For example, kind 1 on type 66 with SGMII and media type 3 ends as kind 0, whereas
    // SGMII with media type 0 keeps the request.
    if (kind != 0 && facts.Mac > 65) {
        const KOR_LINK_STATE state = _BrunTremixReadLinkState(node);
        const uint32_t interfaceType = KorGetInterfaceType(handle);
        if (interfaceType == kInterfaceSgmii && state.MediaType != 0) {
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "PHY loopback not supported - forcing MAC loopback");
            kind = 0;
        } else if (interfaceType != kInterfaceSgmii && state.LinkUp == 0 && state.MediaType == kMediaSerdes) {
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "Link not found - forcing MAC loopback");
            kind = 0;
        }
    }
    // Tested after the fallback, so a kind of 0 from the caller and one forced above take the same
    // path.
    if (kind == 0) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Running MAC loopback\n");
        return BrunTestMacLoopback;
    }
    // A nonzero kind does not say which of the two loopbacks runs: copper gets the PHY loopback
    // and any other medium the transceiver loopback.
    if (KorGetMediaType(handle) != kMediaCopper) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Running Transceiver loopback\n");
        return BrunTestTcvrLoopback;
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Running PHY loopback\n");
    return BrunTestPhyLoopback;
}

// One pass of the preconfigured test: with segmentation the offload mode is set for the pass
// and put back after it.
KOR_STATUS _BrunTremixPreconfiguredPass(BRUN_ADAPTER_NODE* node, const LoopbackFacts& facts, LoopbackEntry transfer,
                                        bool segmentation, volatile uint32_t* stop) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    KOR_STATUS status = KOR_SUCCESS;
    if (segmentation) {
        // Read before the reset that follows, so that the value put back after the transfer is the
        // one the caller had in force.
        const uint32_t savedMode = KorGetOffloadMode(handle);
        (void)KorResetAdapter(handle);
        (void)KorSetOffloadMode(handle, kSegmentationOffload);
        if (facts.Mac > 19) {
            (void)KorSetTxDescriptorType(handle, 1);
        }
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Running Loopback with TSO enabled\n");
        status = transfer(node, nullptr, 0, nullptr, stop, _BrunTremixPreconfiguredParameters(facts, true));
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Loopback function returned %08x\n", status);
        (void)KorSetOffloadMode(handle, savedMode);
        // The mode has been put back by now whether the transfer passed or failed, and the
        // transfer's own status is what the caller sees.
        return status;
    }
    status = transfer(node, nullptr, 0, nullptr, stop, _BrunTremixPreconfiguredParameters(facts, false));
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Loopback function returned %08x\n", status);
    return status;
}

// Both conditions must hold: the extended test was asked for and the adapter reports the
// capability bit. If either is missing, the pass runs as a plain one.
bool _BrunTremixSegmentationPass(BRUN_ADAPTER_NODE* node, uint32_t extended) {
    return extended != 0 && (KorGetAdapterCapabilities(node->AdapterHandle) & kSegmentationCapability) != 0;
}

}  // namespace

// Resets the link into the requested loopback mode, checks that the mode took, then repeats the
// lock-step transfer as long as packets are lost and no limit is reached. The caller's parameter
// record is edited in place, so the queue number and, on some MAC types, further fields differ
// after the call.
KOR_STATUS _BrunTremixLoopback(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                               KOR_LINK_SETTINGS* linkSettings, uint16_t option, void* buffer,
                               volatile uint32_t* stop) {
    // The stop flag is required here because the retry loop reads through it. The link settings
    // may be null, in which case the current ones are used.
    if (node == nullptr || parameters == nullptr || stop == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    BRUN_TXRX_PARAMETERS* p = parameters;
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    const LoopbackFacts facts = _BrunTremixLoopbackFacts(node);
    BRUN_TEST_STATISTICS& s = node->TestStatistics;

    // Just the low 32 bits of the packet count enter the retry limit; the cycle count further down
    // divides the full value.
    const uint32_t low = (uint32_t)p->PacketsToSend;
    // Up to 19999 packets the limit is 3 lost packets. From 20000 on it grows with the count:
    // 20000 gives 4 and 50000 gives 10.
    const uint32_t retryLimit = low > 19999 ? low / kPacketsPerCycle : kDefaultRetryLimit;
    // Runs before the block that may switch random packet data off, so the table is shuffled
    // according to what the caller asked for.
    if (p->GenerateRandomPacketData || p->GenerateRandomPayloadData) {
        _BrunShuffleRandomTable(node, 1);
    }
    // Replaces any queue number the caller set. To pin a queue it has to be assigned after this
    // line, as the next block does with queue 0.
    p->TxQueueNumber = BRUN_ROTATE_QUEUES;
    // Revision 0 of these MAC types runs with a fixed shape: queue 0, packets of 1024 bytes, no
    // random size or data and no confirmation of each transmit. GenerateRandomPayloadData is left
    // as the caller set it.
    if (facts.Mac > 69 && facts.Mac != KOR_MAC_TYPE_GEMLO_GQAG && facts.Revision == 0) {
        p->TxQueueNumber = 0;
        p->GenerateRandomPacketSize = 0;
        p->GenerateRandomPacketData = 0;
        p->ConfirmEveryTransmit = 0;
        p->PacketSize = 1024;
        p->BytesPerTransmit = 2048;
    }

    (void)KorReadAdapterMacAddress(handle, node->MacAddress);
    // A local copy, because the link reset writes into the settings it is given. The caller's
    // record stays unchanged, and the restart in the retry loop uses this copy again.
    KOR_LINK_SETTINGS settings = {};
    settings.Size = sizeof(settings);
    if (linkSettings != nullptr) {
        settings = *linkSettings;
    } else {
        (void)KorGetLinkSettings(handle, &settings);
    }
    // The mode asked for is taken before the link reset, which writes back the mode it set.
    const uint32_t asked = BRUN_LINK_LOOPBACK_MODE(settings);
    (void)KorResetLink(handle, &settings, nullptr);
    // Read after the link reset, since the reported loopback state is the proof that the mode took
    // effect.
    const KOR_LINK_STATE state = _BrunTremixReadLinkState(node);
    if (p->ClearStatsCounts) {
        (void)BrunResetStatistics(node);
    }
    // Without this check a transfer could run on a link that does not loop back, and its lost
    // packets would hide the real cause. The units are switched off before leaving because this
    // return bypasses the common exit below.
    if (state.Loopback != asked) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Failing loopbackmode because loopback state could not be established\n");
        KorDebugPrint(BRUN_DEBUG_ERROR, "Asked for loopback mode %x got %x\n", asked, state.Loopback);
        _BrunTremixSetUnits(handle, 0);
        return BRUN_STATUS_LOOPBACK_MODE_NOT_SET;
    }

    // Whole blocks of 5000 packets, with a minimum of 1: 500 packets give 0 and are raised to 1,
    // 50000 give 10. An unlimited run counts as 1 too, instead of dividing the marker value.
    uint64_t cycles = p->PacketsToSend / kPacketsPerCycle;
    if (cycles == 0 || p->PacketsToSend == BRUN_NO_PACKET_LIMIT) {
        cycles = 1;
    }
    _BrunTremixSetUnits(handle, 1);

    KOR_STATUS result = KOR_SUCCESS;
    bool stopped = false;
    bool packetLost = false;
    uint32_t attempt = 0;
    // A second turn happens only after a lost packet, since every other result leaves through the
    // first break. A request for 0 packets skips the body entirely.
    while (s.PacketsSent < p->PacketsToSend) {
        // The register is read and rewritten on every turn, because the restart at the end of the
        // previous turn may have changed it.
        uint32_t control = 0;
        (void)KorReadMacRegister32(handle, kReceiveControl, &control);
        (void)KorWriteMacRegister32(handle, kReceiveControl,
                                    (control & ~kReceiveControlClear) | kReceiveControlStoreBad);
        // This PHY type gets two seconds before each transfer, retries included, so every lost
        // packet lengthens the test by that much.
        if (facts.PhyType == kPhyTypeSlowLink) {
            KorDelayMilliseconds(2000);
        }
        // Written to the caller's record before it is copied, so that both the transfer and a
        // later restart see the error stop switched off.
        if (facts.Mac == 53 || facts.Mac == 54) {
            p->StopOnDescWbError = 0;
        }
        // Each transfer sends what is still to be sent.
        BRUN_TXRX_PARAMETERS run = *p;
        // The unlimited marker is passed on as it is; subtracting from it would turn it into an
        // ordinary count.
        if (p->PacketsToSend != BRUN_NO_PACKET_LIMIT && p->PacketsToSend != 0) {
            run.PacketsToSend = p->PacketsToSend - s.PacketsSent;
        }
        result = _BrunGenericTestTransmitAndReceiveLockStep(node, &run, node->MacAddress, option,
                                                            static_cast<const uint8_t*>(buffer), stop);
        // Success and all errors other than a lost packet end the loop here, with the status kept
        // for the checks after it.
        if (result != BRUN_STATUS_PACKET_NOT_RECEIVED) {
            break;
        }
        packetLost = true;
        attempt++;
        // A stop request ends the run at once. Otherwise, unless missing packets are tolerated,
        // the run ends when the losses exceed the maximum: with a maximum of 10, the eleventh.
        if (*stop == BRUN_STOP || (!p->ContinueOnMissingPacket && attempt > p->DiagTestMaxMissingPackets)) {
            stopped = true;
            break;
        }
        // Separates a stray loss from a bad link: with more CRC errors than the threshold allows,
        // another retry is not attempted.
        if (p->StopOnHwStatError) {
            const uint32_t errors = KorGetCrcErrorCount(handle);
            KorDebugPrint(BRUN_DEBUG_ERROR, "Errors: %d\n", errors);
            if (errors > p->HwStatErrorThreshold) {
                KorDebugPrint(BRUN_DEBUG_ERROR,
                              "_BrunTremixLoopback returning error due to HW errors (CRC or Alignment errors)\n");
                stopped = true;
                break;
            }
        }
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "_BrunTremixLoopback resetting and continuing. Packets Sent: %llu\n",
                      (unsigned long long)s.PacketsSent);
        // A second copy with the reset forced on, so that recovery goes through a full restart
        // even when the caller asked for none. The caller's own flag remains as it was for the
        // next transfer.
        BRUN_TXRX_PARAMETERS restart = *p;
        restart.DontResetAdapter = 0;
        (void)_BrunStartAdapterForTest(node, &restart, &settings, 1);
        // Takes the lost packets back out of the sent count, so they are sent again. With 50000
        // requested, 1201 sent and 1200 received, the next transfer gets 48800 packets.
        s.PacketsSent = s.PacketsReceived;
        if (attempt == retryLimit) {
            KorDebugPrint(BRUN_DEBUG_ERROR,
                          "_BrunTremixLoopback - too many times a packet was expected and not received.\n");
            stopped = true;
            break;
        }
        // The cycle count can end the run before the retry limit does. For 50000 packets both are
        // 10, so the ninth loss stops here; for 500 packets the cycle count is 1, which this sum
        // cannot equal, and the limit of 3 decides.
        if (attempt + 1 == cycles) {
            stopped = true;
            break;
        }
    }
    // Every way out of the loop comes through here, so the units are switched off after success,
    // errors and lost packets alike.
    KorDelayMilliseconds(5);
    _BrunTremixSetUnits(handle, 0);
    if (node->DiagnosticContext != nullptr) {
        (void)KorGetAdapterStatistics(handle, node->DiagnosticContext);
    }
    if (stopped) {
        return BRUN_STATUS_PACKET_NOT_RECEIVED;
    }
    // Success without a single packet sent proves nothing about the loopback, so it is reported as
    // a status of its own.
    if (result == KOR_SUCCESS && s.PacketsSent == 0) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunTremixLoopback: Zero packets sent\n");
        return BRUN_STATUS_NO_PACKETS_TRANSFERRED;
    }
    // A packet lost on the way is a failure even when the retries that followed went through.
    if (result == KOR_SUCCESS && packetLost) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunTremixLoopback: %u packets were expected and not received\n", attempt);
        return BRUN_STATUS_PACKET_NOT_RECEIVED;
    }
    return result;
}

// Brackets the loopback with clearing the statistics and starting the adapter before it, and
// taking the link out of loopback and stopping the adapter after it. The closing steps run
// whatever the status is. A null stop pointer is rejected by the inner call, so the closing steps
// follow in that case as well.
KOR_STATUS _BrunTremixTestLoopback(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                   KOR_LINK_SETTINGS* linkSettings, uint16_t option, void* buffer,
                                   volatile uint32_t* stop, uint32_t mode) {
    if (node == nullptr || parameters == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    (void)KorClearAdapterStatistics(handle);
    (void)KorStartAdapter(handle);
    KOR_LINK_SETTINGS settings = {};
    settings.Size = sizeof(settings);
    if (linkSettings != nullptr) {
        settings = *linkSettings;
    } else {
        (void)KorGetLinkSettings(handle, &settings);
    }
    // Overrides whatever loopback mode the settings carried. The change stays in the local copy,
    // so the caller's settings keep theirs.
    BRUN_LINK_LOOPBACK_MODE(settings) = (uint16_t)mode;
    const KOR_STATUS status = _BrunTremixLoopback(node, parameters, &settings, option, buffer, stop);
    // The inner call works on its own copy of the settings, so clearing the mode here gives the
    // link back the remaining settings exactly as they were taken.
    BRUN_LINK_LOOPBACK_MODE(settings) = 0;
    (void)KorResetLink(handle, &settings, nullptr);
    (void)KorStopAdapter(handle);
    return status;
}

KOR_STATUS _BrunTremixTestMacLoopback(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                      KOR_LINK_SETTINGS* linkSettings, uint16_t option, void* buffer,
                                      volatile uint32_t* stop) {
    return _BrunTremixTestLoopback(node, parameters, linkSettings, option, buffer, stop, BRUN_TREMIX_LOOPBACK_MAC);
}

KOR_STATUS _BrunTremixTestPhyLoopback(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                      KOR_LINK_SETTINGS* linkSettings, uint16_t option, void* buffer,
                                      volatile uint32_t* stop) {
    return _BrunTremixTestLoopback(node, parameters, linkSettings, option, buffer, stop, BRUN_TREMIX_LOOPBACK_PHY);
}

KOR_STATUS _BrunTremixTestTcvrLoopback(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                       KOR_LINK_SETTINGS* linkSettings, uint16_t option, void* buffer,
                                       volatile uint32_t* stop) {
    return _BrunTremixTestLoopback(node, parameters, linkSettings, option, buffer, stop,
                                   BRUN_TREMIX_LOOPBACK_TRANSCEIVER);
}

namespace {

// One external-loopback attempt: the link from the saved settings, autonegotiating in external
// loopback at the forced speed the context holds.
KOR_STATUS _BrunTremixExternalAttempt(BRUN_ADAPTER_NODE* node, const KOR_LINK_SETTINGS* saved,
                                      BRUN_TXRX_PARAMETERS* parameters, const void* context, volatile uint32_t* stop) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    (void)KorResetAdapter(handle);
    // Starts from the saved settings on each attempt, so nothing an earlier attempt or link reset
    // wrote carries over.
    KOR_LINK_SETTINGS settings = *saved;
    BRUN_LINK_AUTONEG_ENABLED(settings) = 1;
    BRUN_LINK_LOOPBACK_MODE(settings) = kLoopbackExternal;
    // The context must point to a 32-bit forced speed value; _BrunTremixExternalLoopbackAtSpeed
    // passes the address of its local one.
    BRUN_LINK_FORCED_SPEED_DUPLEX(settings) = *static_cast<const uint32_t*>(context);
    (void)KorResetLink(handle, &settings, nullptr);
    _BrunTremixSetUnits(handle, 1);
    return _BrunGenericTestTransmitAndReceiveLockStep(node, parameters, node->MacAddress, 0, nullptr, stop);
}

}  // namespace

// Builds the parameters and the forced speed value, then leaves the run to the engine, which gets
// _BrunTremixExternalAttempt as its callback. A speed without a value of its own is not rejected
// but runs with the default.
KOR_STATUS _BrunTremixExternalLoopbackAtSpeed(BRUN_ADAPTER_NODE* node, uint32_t speedMbps, uint32_t count, char* buffer,
                                              volatile uint32_t* stop) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const LoopbackFacts facts = _BrunTremixLoopbackFacts(node);
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketsToSend = count;
    // Equal to the send count, so every packet sent is expected back.
    p.PacketsToReceive = count;
    p.PacketSize = 1008;
    p.PacketFormat = _BrunTremixIsHub(facts.Mac) ? 0xFF030004 : 0xFF020000;
    p.ClearStatsCounts = 1;
    p.ConfirmEveryTransmit = 1;
    p.VerifyReceiveData = 1;
    uint32_t forced = BRUN_FORCED_SPEED_DUPLEX_DEFAULT;
    if (speedMbps == 10) {
        forced = 2;
    } else if (speedMbps == 100) {
        // Gigabit gets a forced value on one MAC type alone. On the others 1000, like 2500
        // everywhere, keeps the default value.
        forced = 8;
    } else if (speedMbps == 1000 && facts.Mac == KOR_MAC_TYPE_GEMLO_GQAG) {
        forced = 0x20;
    }
    // The record points to locals of this function, so it is valid only until the call below
    // returns.
    const BRUN_EXTERNAL_LOOPBACK_RUN run = {speedMbps, &p, _BrunTremixExternalAttempt, &forced};
    return _BrunRunExternalLoopbackAtSpeed(node, &run, buffer, stop);
}

namespace {

// Runs the requested speeds from slowest to fastest and stops at the first failure, whose status
// is returned. A speed with a count of 0 is skipped without affecting the result.
KOR_STATUS _BrunTremixRunExternalLoopback(BRUN_ADAPTER_NODE* node, const uint32_t* counts, char* buffer,
                                          volatile uint32_t* stop, bool withGigabitCheck) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (counts == nullptr) {
        return kNoCountRecord;
    }
    const KOR_MAC_TYPE mac = KorGetMacType(node->AdapterHandle);
    const uint32_t speeds[] = {10, 100, 1000, 2500};
    const char* names[] = {"10mbit", "100mbit", "1000mbit", "2500mbit"};
    // Also decides how much of the caller's record is read: four counts on this MAC type, three on
    // the rest. The record must be at least that long.
    const uint32_t speedCount = mac == KOR_MAC_TYPE_GEMLO_GQAG ? 4 : 3;
    // A copy, so that dropping the gigabit count below does not alter the caller's record.
    uint32_t local[4] = {};
    bool any = false;
    for (uint32_t i = 0; i < speedCount; i++) {
        local[i] = counts[i];
        any = any || local[i] != 0;
    }
    if (!any) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Incorrect number of packets set for all supported speeds");
        return kNoCountRecord;
    }
    // Emptied once, after the counts have been accepted. When the function returns early for
    // missing counts, the buffer is left untouched.
    if (buffer != nullptr) {
        buffer[0] = '\0';
    }
    if (withGigabitCheck && mac <= 10) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS,
                      "Adapter does not support 1gb external loopback. Setting 1gb packet count to 0\n");
        local[2] = 0;
    }
    KOR_STATUS status = KOR_SUCCESS;
    for (uint32_t i = 0; i < speedCount; i++) {
        if (local[i] == 0) {
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "External loopback at %s requested 0 packets - skipping.\n", names[i]);
            continue;
        }
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "External loopback at %s running.\n", names[i]);
        status = _BrunTremixExternalLoopbackAtSpeed(node, speeds[i], local[i], buffer, stop);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(speeds[i] == 100 ? BRUN_DEBUG_PROGRESS : BRUN_DEBUG_ERROR,
                          "External loopback at %s failed. Quitting\n", names[i]);
            return status;
        }
    }
    return status;
}

}  // namespace

KOR_STATUS _BrunTremixTestExternalLoopback(BRUN_ADAPTER_NODE* node, void* counts, char* buffer,
                                           volatile uint32_t* stop) {
    return _BrunTremixRunExternalLoopback(node, static_cast<const uint32_t*>(counts), buffer, stop, true);
}

// Differs from the slot above in leaving out the gigabit check. Whether 2500 Mb/s is included
// depends on the MAC type, not on which of the two is called.
KOR_STATUS _BrunGqagTestExternalLoopback(BRUN_ADAPTER_NODE* node, void* counts, char* buffer, volatile uint32_t* stop) {
    return _BrunTremixRunExternalLoopback(node, static_cast<const uint32_t*>(counts), buffer, stop, false);
}

// Any nonzero maximum asks for the largest receive share and 0 for the smallest. The status of the
// allocation is dropped, so success here says no more than that the node was not null.
KOR_STATUS _BrunTremixSetRxPacketBuffer(BRUN_ADAPTER_NODE* node, uint8_t maximum) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    // While the progress class is on, the split's own lines are shown as well.
    uint32_t index = 0;
    const bool widened = KorPushDebugPrintMask(BRUN_DEBUG_PROGRESS, KOR_TREMIX_TRACE_FRAME, &index, true) == KOR_SUCCESS;
    KorDebugPrint(BRUN_DEBUG_PROGRESS, maximum ? "Setting PBA to max for RX\n" : "Setting PBA to min for RX\n");
    (void)_KorTremixSetPacketBufferAllocation(node->AdapterHandle, maximum ? KOR_TREMIX_PBA_MAXIMUM : KOR_TREMIX_PBA_MINIMUM);
    // The index belongs to the mask pushed above, so it is used only if that push succeeded.
    if (widened) {
        KorRestoreDebugPrintMask(BRUN_DEBUG_PROGRESS, index);
    }
    return KOR_SUCCESS;
}

// The short form of the preconfigured test: one pass, no change to the packet buffer split, and no
// look at link or media. Any nonzero kind means the PHY loopback here; there is no transceiver
// choice or fallback to MAC.
KOR_STATUS _BrunGqhbPerformPreconfiguredLoopbackTest(BRUN_ADAPTER_NODE* node, uint32_t kind, uint32_t extended,
                                                     volatile uint32_t* stop) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "_BrunGqhbPerformPreconfiguredLoopbackTest\n");
    const LoopbackFacts facts = _BrunTremixLoopbackFacts(node);
    const LoopbackEntry transfer = kind != 0 ? BrunTestPhyLoopback : BrunTestMacLoopback;
    return _BrunTremixPreconfiguredPass(node, facts, transfer, _BrunTremixSegmentationPass(node, extended), stop);
}

// Picks the transfer, saves the packet buffer register where it applies, runs one or two passes
// and puts the register back. From MAC type 11 on, the first pass uses the smallest receive buffer
// and the second the largest, so both ends of the split are exercised.
KOR_STATUS _BrunTremixPerformPreconfiguredLoopbackTest(BRUN_ADAPTER_NODE* node, uint32_t kind, uint32_t extended,
                                                       volatile uint32_t* stop) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    const LoopbackFacts facts = _BrunTremixLoopbackFacts(node);
    // Leaves before the packet buffer register is read, so there is nothing to restore on this
    // path.
    if (_BrunTremixIsHub(facts.Mac)) {
        return _BrunGqhbPerformPreconfiguredLoopbackTest(node, kind, extended, stop);
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "_BrunTremixPerformPreconfiguredLoopbackTest\n");
    const LoopbackEntry transfer = _BrunTremixChooseTransfer(node, facts, kind);
    uint32_t savedPba = 0;
    // Decides both the save here and the restore at the end; the two must stay under the same
    // condition, or a zero that was not read from the register would be written back.
    const bool keepsPba = facts.Mac <= 63;
    if (keepsPba) {
        (void)KorReadMacRegister32(handle, KOR_TREMIX_REG_PBA, &savedPba);
    }
    const bool segmentation = _BrunTremixSegmentationPass(node, extended);
    KOR_STATUS status = KOR_SUCCESS;
    if (facts.Mac < 11) {
        status = _BrunTremixPreconfiguredPass(node, facts, transfer, segmentation, stop);
    } else {
        (void)_BrunTremixSetRxPacketBuffer(node, 0);
        // The first pass is plain even when the extended test was asked for; segmentation waits
        // for the second pass with the large receive buffer.
        status = _BrunTremixPreconfiguredPass(node, facts, transfer, false, stop);
        // A failed first pass skips the second, but control still runs on to the restore below.
        if (status != KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "Not running second pass because first pass failed 0x%08x - %s\n", status,
                          KorGetStatusCodeText(status));
        } else {
            (void)_BrunTremixSetRxPacketBuffer(node, 1);
            status = _BrunTremixPreconfiguredPass(node, facts, transfer, segmentation, stop);
        }
    }
    if (!(facts.Mac > 51 && extended != 0 && status == KOR_SUCCESS)) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "VMDq test not supported\n");
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Restoring original PBA value of 0x%08x\n", savedPba);
    // Reached after one pass, two passes or a failure. The register is written only when its value
    // has moved away from the saved one.
    if (keepsPba) {
        uint32_t now = 0;
        (void)KorReadMacRegister32(handle, KOR_TREMIX_REG_PBA, &now);
        if (now != savedPba) {
            (void)KorWriteMacRegister32(handle, KOR_TREMIX_REG_PBA, savedPba);
        }
    }
    return status;
}

KOR_STATUS _BrunTremixPreconfiguredLoopbackTest(BRUN_ADAPTER_NODE* node, uint32_t kind, volatile uint32_t* stop) {
    return _BrunTremixPerformPreconfiguredLoopbackTest(node, kind, 0, stop);
}

KOR_STATUS _BrunTremixPreconfiguredExtendedLoopbackTest(BRUN_ADAPTER_NODE* node, uint32_t kind,
                                                        volatile uint32_t* stop) {
    return _BrunTremixPerformPreconfiguredLoopbackTest(node, kind, 1, stop);
}
