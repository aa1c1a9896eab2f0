// MAC security on a frame (macsec_frame.h).
#include "wire/macsec_frame.h"

#include <cstring>

namespace hostsim::wire {

namespace {

// Adds and removes the security tag in place on a byte vector. protectMacSec measures the frame,
// inserts the tag behind the addresses, seals and appends the ICV; checkMacSec parses the tag
// through findMacSecTag, checks the ICV and only then cuts both out again. Both sides build the
// nonce with nonceOf, so they agree only if they arrive at the same SCI, carried or implied. No
// state is kept here: the packet number comes from the caller.
constexpr size_t kShortLengthLimit = 48;
constexpr size_t kTciAt = 2;
constexpr size_t kShortLengthAt = 3;
constexpr size_t kPacketNumberAt = 4;
constexpr size_t kSciAt = 8;
constexpr uint16_t kImpliedPort = 1;

// The SCI fills bytes 0 to 7 and the packet number bytes 8 to 11, so 0x01020304 ends the nonce
// with 01 02 03 04. GCM needs a nonce that does not repeat under one key, so a sender must not
// reuse a packet number with the same SCI and key.
GcmNonce nonceOf(const MacSecSci& sci, uint32_t pn) {
    GcmNonce nonce{};
    std::memcpy(nonce.data(), sci.data(), sci.size());
    for (size_t i = 0; i < 4; ++i) {
        nonce[sci.size() + i] = (uint8_t)(pn >> (24 - 8 * i));
    }
    return nonce;
}

// Seals or opens the secure data of a tagged frame: `body` is the offset of the secure data,
// `end` that of the ICV.
AesBlock seal(const AesKey& key, const MacSecTag& tag, std::vector<uint8_t>& frame, size_t body, size_t end) {
    const GcmNonce nonce = nonceOf(tag.sci, tag.packetNumber);
    if (tag.encrypted()) {
        return gcmSeal(key, nonce, frame.data(), body, frame.data() + body, end - body);
    }
    return gcmSeal(key, nonce, frame.data(), end, nullptr, 0);
}

}  // namespace

MacSecSci macSecSci(const uint8_t address[6], uint16_t port) {
    MacSecSci sci{};
    std::memcpy(sci.data(), address, 6);
    sci[6] = (uint8_t)(port >> 8);
    sci[7] = (uint8_t)port;
    return sci;
}

bool protectMacSec(std::vector<uint8_t>& frame, const AesKey& key, const MacSecTransmit& transmit) {
    if (frame.size() < kMacSecAddressBytes + 2) {
        return false;
    }
    MacSecTag tag;
    tag.tci = (uint8_t)((transmit.includeSci ? kMacSecTciSci : kMacSecTciEndStation) |
                        (transmit.encrypt ? kMacSecTciEncrypted | kMacSecTciChanged : 0) |
                        (transmit.association & kMacSecAssociationMask));
    // Taken before the tag goes in, so it covers only the frame's own EtherType and payload. A
    // 59-byte frame gives 47 and is written as 47; a 60-byte frame gives 48, which is not below
    // the limit, and is written as 0.
    const size_t secure = frame.size() - kMacSecAddressBytes;
    tag.shortLength = secure < kShortLengthLimit ? (uint8_t)secure : 0;
    tag.packetNumber = transmit.packetNumber;
    // Without the SCI on the wire a receiver can only rebuild it from the source address, so
    // transmit.sci is ignored in that case.
    tag.sci = transmit.includeSci ? transmit.sci : macSecSci(frame.data() + 6, kImpliedPort);
    tag.length = transmit.includeSci ? kMacSecTagBytes : kMacSecShortTagBytes;
    uint8_t bytes[kMacSecTagBytes] = {};
    bytes[0] = (uint8_t)(kMacSecEtherType >> 8);
    bytes[1] = (uint8_t)kMacSecEtherType;
    bytes[kTciAt] = tag.tci;
    bytes[kShortLengthAt] = tag.shortLength;
    for (size_t i = 0; i < 4; ++i) {
        bytes[kPacketNumberAt + i] = (uint8_t)(tag.packetNumber >> (24 - 8 * i));
    }
    std::memcpy(bytes + kSciAt, tag.sci.data(), tag.sci.size());
    // The array holds the SCI in both forms; tag.length decides whether it goes out, as the short
    // form's 8 bytes stop just before it.
    frame.insert(frame.begin() + kMacSecAddressBytes, bytes, bytes + tag.length);
    const size_t body = kMacSecAddressBytes + tag.length;
    // The tag must already be in the frame, because it is part of the additional data. The ICV is
    // not there yet, so the frame's size is the end of the secure data.
    const AesBlock icv = seal(key, tag, frame, body, frame.size());
    frame.insert(frame.end(), icv.begin(), icv.end());
    return true;
}

bool findMacSecTag(const std::vector<uint8_t>& frame, MacSecTag* tag) {
    // The shortest frame accepted here has 12 + 8 + 16 = 36 bytes. One whose tag carries the SCI
    // needs 44, which is checked once the TCI byte is known.
    if (frame.size() < kMacSecAddressBytes + kMacSecShortTagBytes + kMacSecIcvBytes ||
        frame[kMacSecAddressBytes] != (uint8_t)(kMacSecEtherType >> 8) ||
        frame[kMacSecAddressBytes + 1] != (uint8_t)kMacSecEtherType) {
        return false;
    }
    const uint8_t* at = frame.data() + kMacSecAddressBytes;
    MacSecTag t;
    t.tci = at[kTciAt];
    t.shortLength = at[kShortLengthAt];
    for (size_t i = 0; i < 4; ++i) {
        t.packetNumber = t.packetNumber << 8 | at[kPacketNumberAt + i];
    }
    const bool withSci = (t.tci & kMacSecTciSci) != 0;
    t.length = withSci ? kMacSecTagBytes : kMacSecShortTagBytes;
    if (frame.size() < kMacSecAddressBytes + t.length + kMacSecIcvBytes) {
        return false;
    }
    if (withSci) {
        std::memcpy(t.sci.data(), at + kSciAt, t.sci.size());
    } else {
        t.sci = macSecSci(frame.data() + 6, kImpliedPort);
    }
    *tag = t;
    return true;
}

bool checkMacSec(std::vector<uint8_t>& frame, const AesKey& key, MacSecTag* found) {
    MacSecTag tag;
    if (!findMacSecTag(frame, &tag)) {
        return false;
    }
    const size_t body = kMacSecAddressBytes + tag.length;
    const size_t end = frame.size() - kMacSecIcvBytes;
    const GcmNonce nonce = nonceOf(tag.sci, tag.packetNumber);
    const uint8_t* icv = frame.data() + end;
    const bool good = tag.encrypted()
                          ? gcmOpen(key, nonce, frame.data(), body, frame.data() + body, end - body, icv)
                          : gcmOpen(key, nonce, frame.data(), end, nullptr, 0, icv);
    if (!good) {
        return false;
    }
    // The ICV goes first: `end` is an offset in the tagged frame, and erasing the tag would shift
    // it.
    frame.resize(end);
    frame.erase(frame.begin() + kMacSecAddressBytes, frame.begin() + (std::ptrdiff_t)body);
    if (found != nullptr) {
        *found = tag;
    }
    return true;
}

}  // namespace hostsim::wire
