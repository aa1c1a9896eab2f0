// The simulated 10-gigabit MAC's LinkSec engine (parvox_linksec.h).
#include "model/parvox/parvox_linksec.h"

#include <cstring>

namespace hostsim::parvox {

namespace {

// Protects outgoing frames and checks incoming ones, with all settings read afresh from the
// registers for each frame. The class holds just its three callbacks, so what lasts between
// frames, such as the packet number, lives in the registers behind read_ and write_.
constexpr uint32_t kModeMask = 0x3;
constexpr uint32_t kModeEncrypt = 2;
constexpr uint32_t kIncludeSci = 1u << 5;
constexpr uint32_t kSecondSa = 1u << 4;
constexpr uint32_t kValidationShift = 2;
constexpr uint32_t kValidationStrict = 2;
constexpr uint32_t kReceiveOn = 1u << 7;
constexpr uint16_t kPort = 1;

}  // namespace

LinkSec::LinkSec(Read read, Write write, Knob knob)
    : read_(std::move(read)),
      write_(std::move(write)),
      knob_(std::move(knob)) {}

wire::AesKey LinkSec::key(uint32_t first) {
    wire::AesKey k{};
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t word = read_(first + 4 * i);
        // Copies the word in the host's byte order, so on a little-endian host the register's low
        // byte comes first in the key.
        memcpy(k.data() + 4 * i, &word, 4);
    }
    return k;
}

void LinkSec::transmit(std::vector<uint8_t>& frame, uint32_t command) {
    const uint32_t control = read_(kLinkSecTxControl);
    const uint32_t mode = control & kModeMask;
    if (mode == 0 || (command & kLinkSecDescriptorBit) == 0) {
        return;
    }
    wire::MacSecTransmit t;
    const uint32_t sciLow = read_(kLinkSecTxSciLow);
    const uint32_t sciHigh = read_(kLinkSecTxSciHigh);
    const uint8_t address[6] = {(uint8_t)sciLow,         (uint8_t)(sciLow >> 8), (uint8_t)(sciLow >> 16),
                                (uint8_t)(sciLow >> 24), (uint8_t)sciHigh,       (uint8_t)(sciHigh >> 8)};
    t.sci = wire::macSecSci(address, kPort);
    t.includeSci = (control & kIncludeSci) != 0;
    t.encrypt = mode == kModeEncrypt;
    t.association = (read_(kLinkSecTxSa) & kSecondSa) != 0 ? 1 : 0;
    // The register holds the number byte-swapped: 0x01000000 is packet 1, and 0x02000000 is
    // written back after it.
    t.packetNumber = __builtin_bswap32(read_(kLinkSecTxPn));
    const wire::AesKey k = knob_(wire::kKnobLinkSecKeyIgnored) ? wire::AesKey{} : key(kLinkSecTxKey);
    // The number moves on only when the frame was protected, so a refused frame uses none up.
    if (wire::protectMacSec(frame, k, t)) {
        write_(kLinkSecTxPn, __builtin_bswap32(t.packetNumber + 1));
    }
}

LinkSec::Received LinkSec::receive(std::vector<uint8_t>& frame) {
    Received r;
    const uint32_t control = read_(kLinkSecRxControl);
    const uint32_t validation = (control >> kValidationShift) & kModeMask;
    wire::MacSecTag tag;
    if (validation == 0 || (control & kReceiveOn) == 0 || !wire::findMacSecTag(frame, &tag)) {
        return r;
    }
    if (!wire::checkMacSec(frame, key(kLinkSecRxKey))) {
        // Only value 2 drops a failed frame; with 1 or 3 it goes on with the failure bit.
        r.drop = validation == kValidationStrict;
        r.statusBits = kRxSecurityFailed;
        return r;
    }
    r.statusBits = kRxSecurityProcessed;
    return r;
}

}  // namespace hostsim::parvox
