// The engine's packet checks: the byte comparison of a received packet with the expected one
// (sampled by a percentage, from the payload on, or from an offset), the frame's CRC word, and
// the combined verdict on a received packet with its counters.
#include <cstring>

#include "brun_diagnostics.h"
#include "kor_debug.h"

namespace {

constexpr uint64_t BRUN_LAST_UNCHECKED_FORMAT = 0xFF01FFFF;
constexpr uint32_t BRUN_CRC_WORD_OFFSET = BRUN_PAYLOAD_OFFSET;
constexpr char BRUN_DIAGNOSTIC_SIGNATURE[] = "ADAPTER DIAGNOSTIC";
constexpr uint32_t BRUN_DIAGNOSTIC_SIGNATURE_OFFSET = 18;

// Compares bytes first, first + step, ... below n; stores the mismatch on the first difference.
bool _BrunCompareFrom(BRUN_ADAPTER_NODE* node, const uint8_t* a, uint32_t lengthA, const uint8_t* b, uint32_t lengthB,
                      uint32_t first, uint32_t step) {
    const uint32_t n = lengthA < lengthB ? lengthA : lengthB;
    BRUN_TEST_STATISTICS& s = node->TestStatistics;
    // Every byte compared (the usual case): equal packets pass in one comparison, and only a
    // packet that differs is walked to its first difference.
    if (step == 1 && first < n && memcmp(a + first, b + first, n - first) == 0) {
        first = n;
    }
    for (uint32_t k = first; k < n; k += step) {
        if (a[k] == b[k]) {
            continue;
        }
        KorDebugPrint(BRUN_DEBUG_ERROR, "Packet fails check\n");
        s.DataVerifyErrors++;
        node->MismatchOffset = k;
        node->MismatchLength = n;
        node->MismatchCaptured = 1;
        KorDebugPrint(BRUN_DEBUG_ERROR, "Corrupted packet stored. Bad offset %d\n", k);
        memset(node->MismatchBufferA, 0, sizeof(node->MismatchBufferA));
        memset(node->MismatchBufferB, 0, sizeof(node->MismatchBufferB));
        const uint32_t stored = n < BRUN_MISMATCH_BUFFER_SIZE ? n : BRUN_MISMATCH_BUFFER_SIZE;
        memcpy(node->MismatchBufferA, a, stored);
        memcpy(node->MismatchBufferB, b, stored);
        KorDebugPrint(BRUN_DEBUG_ERROR, "Compare size %d\n", n);
        return false;
    }
    s.DataVerifySuccesses++;
    node->MismatchCaptured = 0;
    return true;
}

uint32_t _BrunSampleStep(uint32_t percentage) { return percentage >= 1 && percentage <= 100 ? 100 / percentage : 1; }

}  // namespace

bool _BrunValidatePacketData(BRUN_ADAPTER_NODE* node, const uint8_t* a, uint32_t lengthA, const uint8_t* b,
                             uint32_t lengthB, uint32_t percentage) {
    return _BrunCompareFrom(node, a, lengthA, b, lengthB, BRUN_PAYLOAD_OFFSET, _BrunSampleStep(percentage));
}

bool _BrunValidateWholePacketData(BRUN_ADAPTER_NODE* node, const uint8_t* a, uint32_t lengthA, const uint8_t* b,
                                  uint32_t lengthB, uint32_t percentage) {
    return _BrunCompareFrom(node, a, lengthA, b, lengthB, 0, _BrunSampleStep(percentage));
}

bool _BrunValidatePacketDataFromOffset(BRUN_ADAPTER_NODE* node, const uint8_t* a, uint32_t lengthA, const uint8_t* b,
                                       uint32_t lengthB, uint32_t firstOffset) {
    return _BrunCompareFrom(node, a, lengthA, b, lengthB, firstOffset, 1);
}

bool _BrunValidatePacketDataFully(BRUN_ADAPTER_NODE* node, const uint8_t* a, uint32_t lengthA, const uint8_t* b,
                                  uint32_t lengthB) {
    return _BrunValidatePacketData(node, a, lengthA, b, lengthB, 100);
}

bool _BrunCheckPacketCrc(BRUN_ADAPTER_NODE* node, uint64_t packetFormat, const uint8_t* packet, uint32_t length,
                         const uint8_t* /*unused*/) {
    if (packetFormat <= BRUN_LAST_UNCHECKED_FORMAT) {
        return true;
    }
    BRUN_TEST_STATISTICS& s = node->TestStatistics;
    const BRUN_PACKET_STEPS* steps = BrunGetPacketSteps();
    const bool match = steps->VerifyPacketDataCrc != nullptr && length >= BRUN_CRC_WORD_OFFSET + 4 &&
                       steps->VerifyPacketDataCrc(packet, length);
    if (match) {
        s.CrcVerifySuccesses++;
    } else {
        s.CrcVerifyErrors++;
    }
    return match;
}

bool _BrunCheckReceivedPacket(BRUN_ADAPTER_NODE* node, const BRUN_TXRX_PARAMETERS* parameters, const uint8_t* received,
                              uint32_t receivedLength, const uint8_t* expected, uint32_t expectedLength) {
    BRUN_TEST_STATISTICS& s = node->TestStatistics;
    s.PacketsReceived++;
    bool pass = true;
    if (parameters->VerifyReceiveData && expected != nullptr) {
        pass = _BrunValidatePacketData(node, received, receivedLength, expected, expectedLength, 100);
        if (pass && parameters->VerifyPacketDataCrc) {
            pass = _BrunCheckPacketCrc(node, parameters->PacketFormat, received, receivedLength, received);
        }
    } else if (parameters->VerifyPacketDataCrc) {
        pass = _BrunCheckPacketCrc(node, parameters->PacketFormat, received, receivedLength, received);
    }
    if (pass) {
        s.PacketsValid++;
    } else {
        s.PacketsInvalid++;
    }
    return pass;
}

bool _BrunIsDiagnosticFrame(const uint8_t* frame) {
    static constexpr uint8_t kZero[4] = {};
    return memcmp(frame + 14, kZero, 4) == 0 &&
           memcmp(frame + BRUN_DIAGNOSTIC_SIGNATURE_OFFSET, BRUN_DIAGNOSTIC_SIGNATURE,
                  sizeof(BRUN_DIAGNOSTIC_SIGNATURE) - 1) == 0;
}
