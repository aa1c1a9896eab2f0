// The simulated 10-gigabit MAC's checksum offloads (parvox_offloads.h).
#include "model/parvox/parvox_offloads.h"

#include <algorithm>

#include "wire/frame_checksums.h"
#include "wire/sctp_crc.h"

namespace hostsim::parvox {

namespace {

constexpr uint32_t kContextSctp = 1u << 12;
constexpr uint32_t kInsertIpChecksum = 1u << 8;
constexpr uint32_t kInsertL4Checksum = 1u << 9;

}  // namespace

void TransmitOffloads::context(const std::array<uint32_t, 4>& dwords) {
    context_ = dwords;
    haveContext_ = true;
}

void TransmitOffloads::data(uint32_t /*dword2*/, uint32_t dword3) {
    if (first_) {
        options_ = dword3 & (kInsertIpChecksum | kInsertL4Checksum);
        first_ = false;
    }
}

void TransmitOffloads::finish(std::vector<uint8_t>& frame, bool ignored) {
    const uint32_t options = options_;
    first_ = true;
    options_ = 0;
    if (ignored || !haveContext_ || options == 0) {
        return;
    }
    const size_t l2 = (context_[0] >> 9) & 0x7F;
    size_t at = 0;
    size_t length = 0;
    if ((context_[2] & kContextSctp) != 0) {
        if ((options & kInsertL4Checksum) != 0 && wire::sctpSpan(frame.data(), frame.size(), &at, &length) &&
            at == l2 + (context_[0] & 0x1FF)) {
            wire::putSctpCrc(frame.data() + at + wire::kSctpCrcAt, wire::sctpCrc(frame.data() + at, length));
        }
        return;
    }
    // The frame's own headers where the context says where they are.
    const wire::FrameLayout layout = wire::layoutOf(frame.data(), frame.size());
    if (layout.ipOffset == 0 || layout.ipOffset != l2) {
        return;  // the context describes other frames: the MAC inserts nothing
    }
    if ((options & kInsertIpChecksum) != 0 && layout.ipv4) {
        wire::insertIpv4Checksum(frame.data(), layout);
    }
    if ((options & kInsertL4Checksum) != 0 && layout.l4Offset != 0) {
        wire::insertL4Checksum(frame.data(), layout);
    }
}

ReceiveChecks checkReceived(const uint8_t* f, size_t length) {
    ReceiveChecks out;
    const wire::FrameLayout layout = wire::layoutOf(f, length);
    if (layout.ipOffset != 0 && layout.ipv4) {
        out.legacyStatus |= kRxLegacyIpChecked;
        out.advanced |= kRxAdvancedIpChecked;
        if (!wire::ipv4ChecksumGood(f, layout)) {
            out.legacyErrors |= kRxLegacyIpError;
            out.advanced |= kRxAdvancedIpError;
        }
    }
    size_t at = 0;
    size_t sctpLength = 0;
    if (wire::sctpSpan(f, length, &at, &sctpLength)) {
        const uint8_t* sctp = f + at;
        out.advanced |= kRxAdvancedSctpChecked;
        if (wire::sctpCrc(sctp, sctpLength) != wire::storedSctpCrc(sctp + wire::kSctpCrcAt)) {
            out.advanced |= kRxAdvancedL4Error;
        }
    }
    return out;
}

}  // namespace hostsim::parvox
