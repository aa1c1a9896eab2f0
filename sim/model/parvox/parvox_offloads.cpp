// The simulated 10-gigabit MAC's checksum offloads (parvox_offloads.h).
#include "model/parvox/parvox_offloads.h"

#include <algorithm>

#include "model/parvox/parvox_tunnels.h"

#include "wire/frame_checksums.h"
#include "wire/sctp_crc.h"

namespace hostsim::parvox {

namespace {

// Fills in checksums on frames to be sent and verifies them on received ones, working directly on
// the frame bytes. On the send side a context is kept until the next one replaces it, the first
// data descriptor of a frame fixes what is asked for, and `finish` applies that once the frame's
// bytes are gathered and makes ready for the next frame. The receive side keeps no state: it
// checks the outer headers, then a tunnelled frame's inner ones, and gathers both into one set of
// write-back bits.
constexpr uint32_t kContextSctp = 1u << 12;
constexpr uint32_t kInsertIpChecksum = 1u << 8;
constexpr uint32_t kInsertL4Checksum = 1u << 9;

}  // namespace

void TransmitOffloads::context(const std::array<uint32_t, 4>& dwords) {
    context_ = dwords;
    haveContext_ = true;
}

void TransmitOffloads::data(uint32_t dword2, uint32_t dword3) {
    // Later descriptors of the same frame change nothing; `finish` sets `first_` again.
    if (first_) {
        options_ = dword3 & (kInsertIpChecksum | kInsertL4Checksum);
        command_ = dword2;
        first_ = false;
    }
}

namespace {

// The checksums `options` ask for in a frame (or a tunnelled frame's inner frame) whose MAC
// and IP headers the context gives; nothing when its own headers lie elsewhere.
void insertChecksums(uint8_t* frame, size_t size, size_t l2, size_t ip, uint32_t options, bool sctp) {
    const wire::FrameLayout layout = wire::layoutOf(frame, size);
    // A context giving a MAC length of 18 for a frame whose IP header starts at 14 leaves the
    // frame as it is.
    if (layout.ipOffset == 0 || layout.ipOffset != l2) {
        return;  // the context describes other frames: the MAC inserts nothing
    }
    if ((options & kInsertIpChecksum) != 0 && layout.ipv4) {
        wire::insertIpv4Checksum(frame, layout);
    }
    if ((options & kInsertL4Checksum) == 0) {
        return;
    }
    size_t at = 0;
    size_t length = 0;
    if (sctp) {
        // The SCTP packet must also start where the context's two lengths end, for example at 14 +
        // 20 = 34. The TCP and UDP branch doesn't compare the IP length.
        if (wire::sctpSpan(frame, size, &at, &length) && at == l2 + ip) {
            wire::putSctpCrc(frame + at + wire::kSctpCrcAt, wire::sctpCrc(frame + at, length));
        }
    } else if (layout.l4Offset != 0) {
        wire::insertL4Checksum(frame, layout);
    }
}

}  // namespace

void TransmitOffloads::finish(std::vector<uint8_t>& frame, const TransmitRules& rules) {
    const uint32_t options = options_;
    const uint32_t command = command_;
    // The request is cleared before any early return, so a frame that gets no offload can't pass
    // its request on to the next one. The context stays.
    first_ = true;
    options_ = 0;
    command_ = 0;
    if (rules.ignored || !haveContext_ || options == 0) {
        return;
    }
    // For example, dword 0 of 0x1C14 gives a MAC header of 14 bytes and an IP header of 20.
    const size_t l2 = (context_[0] >> 9) & 0x7F;
    const size_t ip = context_[0] & 0x1FF;
    const bool sctp = (context_[2] & kContextSctp) != 0;
    size_t inner = 0;
    if (!rules.tunnelIgnored && rules.tunnelCommand != 0 && (command & rules.tunnelCommand) != 0) {
        // The outer MAC header as the frame gives it, then the outer IP and tunnel headers.
        const size_t outerL2 = wire::layoutOf(frame.data(), frame.size()).ipOffset;
        // With an outer IP header at 14 and dword 1 of 0x10140000, the inner frame starts at 14 +
        // 20 + 16 = 50. The lengths from dword 0 then count from there.
        inner = outerL2 + ((context_[1] >> 16) & 0xFF) + (context_[1] >> 24);
        // Without this test the size passed on below could wrap around, since it is unsigned.
        if (outerL2 == 0 || inner >= frame.size()) {
            return;
        }
    }
    insertChecksums(frame.data() + inner, frame.size() - inner, l2, ip, options, sctp);
}

namespace {

// A tunnelled frame's inner IPv4 header and L4 checksums.
void checkInner(const uint8_t* f, size_t length, ReceiveChecks& out) {
    const wire::FrameLayout layout = wire::layoutOf(f, length);
    if (layout.ipOffset == 0) {
        return;
    }
    // Behind an inner IPv4 header whose checksum fails nothing counts as checked: its L4
    // check fails as well.
    bool ipGood = true;
    if (layout.ipv4) {
        // These are the same bits the outer header uses. Bits are only ever added, so one bad
        // header of the two is enough to show the error.
        out.legacyStatus |= kRxLegacyIpChecked;
        out.advanced |= kRxAdvancedIpChecked;
        ipGood = wire::ipv4ChecksumGood(f, layout);
        if (!ipGood) {
            out.legacyErrors |= kRxLegacyIpError;
            out.advanced |= kRxAdvancedIpError;
        }
    }
    size_t at = 0;
    size_t sctpLength = 0;
    // After a bad IP checksum, L4 is reported as checked and bad without being computed. An inner
    // frame with neither a known L4 header nor SCTP leaves both bits clear.
    bool checked = !ipGood;
    bool good = ipGood;
    if (ipGood && layout.l4Offset != 0) {
        checked = true;
        good = wire::l4ChecksumGood(f, layout);
    } else if (ipGood && wire::sctpSpan(f, length, &at, &sctpLength)) {
        checked = true;
        good = wire::sctpCrc(f + at, sctpLength) == wire::storedSctpCrc(f + at + wire::kSctpCrcAt);
    }
    if (checked) {
        out.legacyStatus |= kRxLegacyInnerL4Checked;
        out.advanced |= kRxAdvancedInnerL4Checked;
        if (!good) {
            out.legacyErrors |= kRxLegacyInnerL4Error;
            out.advanced |= kRxAdvancedInnerL4Error;
        }
    }
}

}  // namespace

ReceiveChecks checkReceived(const uint8_t* f, size_t length, uint16_t vxlanPort, bool tunnelsUnchecked) {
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
    // The SCTP result goes only into the advanced bits; the legacy bytes get nothing for it.
    if (wire::sctpSpan(f, length, &at, &sctpLength)) {
        const uint8_t* sctp = f + at;
        out.advanced |= kRxAdvancedSctpChecked;
        if (wire::sctpCrc(sctp, sctpLength) != wire::storedSctpCrc(sctp + wire::kSctpCrcAt)) {
            out.advanced |= kRxAdvancedL4Error;
        }
    }
    const TunnelFrame tunnel = tunnelFrameOf(f, length, vxlanPort);
    if (tunnel.present && !tunnelsUnchecked) {
        checkInner(f + tunnel.inner, length - tunnel.inner, out);
    }
    return out;
}

}  // namespace hostsim::parvox
