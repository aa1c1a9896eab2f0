// The simulated 10-gigabit MAC's LinkSec engine (parvox_linksec.h).
#include "model/parvox/parvox_linksec.h"

#include <cstring>

namespace hostsim::parvox {

namespace {

constexpr uint32_t kModeMask = 0x3;
constexpr uint32_t kModeEncrypt = 2;
constexpr uint32_t kIncludeSci = 1u << 5;
constexpr uint32_t kSecondSa = 1u << 4;
constexpr uint32_t kValidationShift = 2;
constexpr uint32_t kValidationStrict = 2;
constexpr uint32_t kReceiveOn = 1u << 7;
constexpr uint16_t kEtherType = 0x88E5;
constexpr uint8_t kTciSci = 0x20;
constexpr uint8_t kTciEncrypted = 0x08;
constexpr uint8_t kTciChanged = 0x04;
constexpr uint16_t kPort = 1;
constexpr size_t kAddresses = 12;
constexpr size_t kTagBytes = 16;  // EtherType, TCI/AN, SL, PN, SCI
constexpr size_t kCheckBytes = 16;
constexpr size_t kTagTci = 2;
constexpr size_t kTagPn = 4;
constexpr size_t kTagSci = 8;

// One keyed round of the model's own mixing function.
uint32_t keyed(uint32_t x, uint32_t k) {
    x ^= k;
    x *= 0x2C1B3C6Du;
    x ^= x >> 12;
    x *= 0x297A2D39u;
    x ^= x >> 15;
    return x;
}

uint32_t le32(const uint8_t* at) {
    return (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24;
}

void put32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        at[i] = (uint8_t)(v >> (8 * i));
    }
}

// XORs the keyed stream of (key, SCI, packet number) over `length` bytes.
void applyStream(const std::array<uint32_t, 4>& k, const uint8_t* sci, uint32_t pn, uint8_t* data, size_t length) {
    const uint32_t seed = keyed(pn, k[0]) ^ keyed(le32(sci), k[1]) ^ keyed(le32(sci + 4), k[2]);
    for (size_t i = 0; i < length; i += 4) {
        const uint32_t word = keyed(seed + (uint32_t)i, k[3] ^ k[0]);
        for (size_t b = 0; b < 4 && i + b < length; ++b) {
            data[i + b] ^= (uint8_t)(word >> (8 * b));
        }
    }
}

// The keyed 16-byte check value over `length` bytes.
std::array<uint8_t, kCheckBytes> checkValue(const std::array<uint32_t, 4>& k, const uint8_t* data, size_t length) {
    uint32_t lane[4];
    for (uint32_t j = 0; j < 4; ++j) {
        lane[j] = keyed(k[j] ^ (uint32_t)length, j + 1);
    }
    for (size_t i = 0; i < length; ++i) {
        const size_t j = i & 3;
        lane[j] = keyed(lane[j] ^ data[i] ^ (uint32_t)i << 8, k[j]);
    }
    std::array<uint8_t, kCheckBytes> out{};
    for (uint32_t j = 0; j < 4; ++j) {
        put32(out.data() + 4 * j, keyed(lane[j] ^ lane[(j + 1) & 3], k[j]));
    }
    return out;
}

}  // namespace

LinkSec::LinkSec(Read read, Write write, Knob knob)
    : read_(std::move(read)),
      write_(std::move(write)),
      knob_(std::move(knob)) {}

LinkSec::Key LinkSec::key(uint32_t first) {
    Key k{};
    for (uint32_t i = 0; i < 4; ++i) {
        k[i] = read_(first + 4 * i);
    }
    return k;
}

void LinkSec::transmit(std::vector<uint8_t>& frame, uint32_t command) {
    const uint32_t control = read_(kLinkSecTxControl);
    const uint32_t mode = control & kModeMask;
    if (mode == 0 || (command & kLinkSecDescriptorBit) == 0 || frame.size() < kAddresses + 2) {
        return;
    }
    const uint32_t pn = __builtin_bswap32(read_(kLinkSecTxPn));
    write_(kLinkSecTxPn, __builtin_bswap32(pn + 1));
    uint8_t tag[kTagBytes] = {};
    tag[0] = (uint8_t)(kEtherType >> 8);
    tag[1] = (uint8_t)kEtherType;
    tag[kTagTci] = (uint8_t)(((control & kIncludeSci) != 0 ? kTciSci : 0) |
                             (mode == kModeEncrypt ? kTciEncrypted | kTciChanged : 0) |
                             ((read_(kLinkSecTxSa) & kSecondSa) != 0 ? 1 : 0));
    tag[kTagPn] = (uint8_t)(pn >> 24);
    tag[kTagPn + 1] = (uint8_t)(pn >> 16);
    tag[kTagPn + 2] = (uint8_t)(pn >> 8);
    tag[kTagPn + 3] = (uint8_t)pn;
    put32(tag + kTagSci, read_(kLinkSecTxSciLow));
    const uint32_t sciHigh = read_(kLinkSecTxSciHigh);
    tag[kTagSci + 4] = (uint8_t)sciHigh;
    tag[kTagSci + 5] = (uint8_t)(sciHigh >> 8);
    tag[kTagSci + 6] = (uint8_t)(kPort >> 8);
    tag[kTagSci + 7] = (uint8_t)kPort;
    const Key k = knob_(kKnobLinkSecKeyIgnored) ? Key{} : key(kLinkSecTxKey);
    frame.insert(frame.begin() + kAddresses, tag, tag + kTagBytes);
    const size_t secure = kAddresses + kTagBytes;
    if (mode == kModeEncrypt) {
        applyStream(k, tag + kTagSci, pn, frame.data() + secure, frame.size() - secure);
    }
    const auto icv = checkValue(k, frame.data(), frame.size());
    frame.insert(frame.end(), icv.begin(), icv.end());
}

LinkSec::Received LinkSec::receive(std::vector<uint8_t>& frame) {
    Received r;
    const uint32_t control = read_(kLinkSecRxControl);
    const uint32_t validation = (control >> kValidationShift) & kModeMask;
    if (validation == 0 || (control & kReceiveOn) == 0 || frame.size() < kAddresses + kTagBytes + kCheckBytes ||
        frame[kAddresses] != (uint8_t)(kEtherType >> 8) || frame[kAddresses + 1] != (uint8_t)kEtherType) {
        return r;
    }
    const Key k = key(kLinkSecRxKey);
    const size_t body = frame.size() - kCheckBytes;
    const auto icv = checkValue(k, frame.data(), body);
    if (memcmp(icv.data(), frame.data() + body, kCheckBytes) != 0) {
        r.drop = validation == kValidationStrict;
        r.statusBits = kRxSecurityFailed;
        return r;
    }
    const uint8_t* tag = frame.data() + kAddresses;
    const uint32_t pn = (uint32_t)tag[kTagPn] << 24 | (uint32_t)tag[kTagPn + 1] << 16 | (uint32_t)tag[kTagPn + 2] << 8 |
                        tag[kTagPn + 3];
    uint8_t sci[8];
    memcpy(sci, tag + kTagSci, sizeof(sci));
    const bool encrypted = (tag[kTagTci] & kTciEncrypted) != 0;
    frame.resize(body);
    const size_t secure = kAddresses + kTagBytes;
    if (encrypted) {
        applyStream(k, sci, pn, frame.data() + secure, frame.size() - secure);
    }
    frame.erase(frame.begin() + kAddresses, frame.begin() + secure);
    r.statusBits = kRxSecurityProcessed;
    return r;
}

}  // namespace hostsim::parvox
