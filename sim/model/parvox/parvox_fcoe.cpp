// The simulated 10-gigabit MAC's FCoE CRC insertion and receive redirection (parvox_fcoe.h).
#include "model/parvox/parvox_fcoe.h"

#include "model/parvox/parvox_vlan.h"
#include "wire/wire_frame.h"

namespace hostsim::parvox {

namespace {

constexpr uint16_t kFcoeEtherType = 0x8906;
constexpr size_t kEtherTypeAt = 12;
constexpr size_t kTagBytes = 4;
constexpr size_t kEncapsulationBytes = 14;
constexpr size_t kFcHeaderBytes = 24;
constexpr size_t kFcControlAt = 9;
constexpr uint8_t kExchangeContext = 0x80;  // F_CTL bit 23, in its first byte
constexpr size_t kOxIdAt = 16;
constexpr size_t kRxIdAt = 18;
constexpr uint8_t kEndOfFrame = 0x42;
constexpr size_t kTrailerReserved = 3;

constexpr uint32_t kRegFcoeControl = 0xED00;
constexpr uint32_t kFcoeRedirectionOn = 1u << 0;
constexpr uint32_t kFcoeLegacyMode = 1u << 1;
constexpr uint32_t kRegFcoeRedirection = 0xED10;
constexpr uint32_t kRedirectionEntriesOlder = 8;
constexpr uint32_t kRedirectionEntries = 64;
constexpr uint32_t kRedirectionQueue = 0x7F;
constexpr uint32_t kRegFcoeEtherTypeFilter = 0x5130;
constexpr uint32_t kFilterOn = 1u << 31;
constexpr uint32_t kFilterFcoe = 1u << 27;

uint16_t be16(const uint8_t* p) { return (uint16_t)(p[0] << 8 | p[1]); }

}  // namespace

// The result 0 can stand for "not FCoE" because a real header never starts before byte 28 (12 + 2
// + 14), or 32 behind a tag. A nonzero result also promises that all 24 bytes of the FC header lie
// inside the frame, which the callers rely on when they index from it.
size_t fcHeaderAt(const uint8_t* data, size_t length, uint32_t vlanControl) {
    if (length < kEtherTypeAt + 2) {
        return 0;
    }
    size_t at = kEtherTypeAt;
    const uint16_t vlanType = (vlanControl & 0xFFFF) != 0 ? (uint16_t)vlanControl : 0x8100;
    // A tagged frame too short to hold the EtherType behind its tag stays at byte 12, where the
    // FCoE test below sees the tag's type.
    if (be16(data + at) == vlanType && length >= at + kTagBytes + 2) {
        at += kTagBytes;
    }
    if (be16(data + at) != kFcoeEtherType) {
        return 0;
    }
    const size_t fc = at + 2 + kEncapsulationBytes;
    return length >= fc + kFcHeaderBytes ? fc : 0;
}

void appendFcCrc(std::vector<uint8_t>& frame, uint32_t vlanControl) {
    const size_t fc = fcHeaderAt(frame.data(), frame.size(), vlanControl);
    if (fc == 0) {
        return;
    }
    // The CRC is taken before anything is appended, so it covers the FC header to the current end
    // and not the trailer. A CRC of 0x11223344 goes out as 44 33 22 11, and the frame grows by 8
    // bytes in all.
    const uint32_t crc = wire::frameCheckSequence(frame.data() + fc, frame.size() - fc);
    for (int i = 0; i < 4; ++i) {
        frame.push_back((uint8_t)(crc >> (8 * i)));
    }
    frame.push_back(kEndOfFrame);
    frame.insert(frame.end(), kTrailerReserved, 0);
}

// `*queue` is written only when the result is true.
bool fcoeQueue(const uint8_t* data, size_t length, Generation generation,
               const std::function<uint32_t(uint32_t)>& reg, uint32_t* queue) {
    if (generation == Generation::Tqa) {
        return false;
    }
    const uint32_t control = reg(kRegFcoeControl);
    const uint32_t filter = reg(kRegFcoeEtherTypeFilter);
    // Both bits must be set, hence the comparison with the whole mask instead of a test for
    // nonzero.
    if ((control & kFcoeRedirectionOn) == 0 || (filter & (kFilterOn | kFilterFcoe)) != (kFilterOn | kFilterFcoe) ||
        (filter & 0xFFFF) != kFcoeEtherType) {
        return false;
    }
    const size_t fc = fcHeaderAt(data, length, reg(kRegVlanControl));
    if (fc == 0) {
        return false;
    }
    const bool legacy = generation == Generation::Tqb || (control & kFcoeLegacyMode) != 0;
    // Tqb always follows the legacy rule, later generations only with the control bit. Outside it
    // the OX_ID is used whatever F_CTL says; under it a frame with the exchange-context bit clear
    // is looked up by its RX_ID.
    const bool byOriginator = (data[fc + kFcControlAt] & kExchangeContext) != 0 || !legacy;
    const uint16_t exchange = be16(data + fc + (byOriginator ? kOxIdAt : kRxIdAt));
    // The comparison relies on the enumerators standing in generation order. Exchange id 0x0123
    // (291) picks entry 3 of 8, register 0xED1C, or entry 35 of 64, register 0xED9C.
    const uint32_t entries = generation >= Generation::Tqe ? kRedirectionEntries : kRedirectionEntriesOlder;
    *queue = reg(kRegFcoeRedirection + 4 * (exchange % entries)) & kRedirectionQueue;
    return true;
}

}  // namespace hostsim::parvox
