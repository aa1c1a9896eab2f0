// The simulated GNSS receiver (see parvox_gnss.h).
#include "model/parvox/parvox_gnss.h"

#include <cstring>
#include <string>

namespace hostsim::parvox {

namespace {

constexpr uint8_t kClassMonitor = 0x0A;
constexpr uint8_t kIdVersion = 0x04;
constexpr uint8_t kIdRf = 0x38;
constexpr uint8_t kClassConfig = 0x06;
constexpr uint8_t kIdValueSet = 0x8A;
constexpr uint8_t kClassAck = 0x05;
constexpr uint8_t kIdAck = 0x01;
constexpr uint32_t kHeaderBytes = 6;  // sync, class, id, length
constexpr uint32_t kValueSetBytes = 9;
// The largest frame the receiver takes in.
constexpr uint32_t kMaxPayload = 1024;

// The vector starts as zeros, so the bytes a shorter text leaves in its field stay 0 and end it:
// 12 characters fill 30 bytes, 8 fill 10 and 10 fill 30. A new text must stay shorter than its
// field, or it runs into the next one.
std::vector<uint8_t> versionPayload() {
    // Software version (30 bytes), hardware version (10), one extension (30).
    std::vector<uint8_t> p(70, 0);
    const std::string sw = "GNSS FW 1.00", hw = "00080000", ext = "FWVER=1.00";
    memcpy(p.data(), sw.data(), sw.size());
    memcpy(p.data() + 30, hw.data(), hw.size());
    memcpy(p.data() + 40, ext.data(), ext.size());
    return p;
}

}  // namespace

// Both sums wrap at 256, and the second adds up the running values of the first, so swapped bytes
// change it. The bytes 0A 04 00 00 of an empty version poll give a = 0x0E and b = 0x34.
void ubxChecksum(const uint8_t* bytes, size_t length, uint8_t* a, uint8_t* b) {
    uint8_t ca = 0, cb = 0;
    for (size_t i = 0; i < length; ++i) {
        ca = (uint8_t)(ca + bytes[i]);
        cb = (uint8_t)(cb + ca);
    }
    *a = ca;
    *b = cb;
}

std::vector<uint8_t> ubxFrame(uint8_t cls, uint8_t id, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> f(kHeaderBytes + payload.size(), 0);
    f[0] = kUbxSync1;
    f[1] = kUbxSync2;
    f[2] = cls;
    f[3] = id;
    f[4] = (uint8_t)payload.size();
    f[5] = (uint8_t)(payload.size() >> 8);
    if (!payload.empty()) {
        memcpy(f.data() + kHeaderBytes, payload.data(), payload.size());
    }
    uint8_t a = 0, b = 0;
    // Taken before the two checksum bytes are appended: the size less the two sync bytes is then
    // exactly class to payload.
    ubxChecksum(f.data() + 2, f.size() - 2, &a, &b);
    f.push_back(a);
    f.push_back(b);
    return f;
}

void GnssReceiver::write(uint8_t reg, const uint8_t* data, uint32_t length) {
    if (!fitted()) {
        return;
    }
    // A host that sends a frame in one transfer has its first sync byte in the register's place,
    // so leaving it out would lose the frame.
    take(reg);
    for (uint32_t i = 0; i < length; ++i) {
        take(data[i]);
    }
}

void GnssReceiver::keepRfWaiting() {
    if (!rfMonitor_ || !out_.empty() || knob_("gnss_silent") != 0) {
        return;
    }
    // 4 + 2 * 24 = 52 payload bytes make a 60-byte frame, so the count registers then read 0x00
    // and 0x3C.
    std::vector<uint8_t> payload(4 + kRfBlocks * kRfBlockBytes, 0);
    payload[1] = kRfBlocks;
    for (uint8_t i = 0; i < kRfBlocks; ++i) {
        uint8_t* block = payload.data() + 4 + i * kRfBlockBytes;
        block[0] = i;
        block[2] = kRfAntennaStatus;
        block[3] = kRfAntennaPower;
        const uint16_t noise = (uint16_t)(kRfNoiseBase + i);
        block[12] = (uint8_t)noise;
        block[13] = (uint8_t)(noise >> 8);
    }
    send(ubxFrame(kClassMonitor, kIdRf, payload));
}

void GnssReceiver::read(uint8_t reg, uint8_t* out, uint32_t length) {
    // Once per read and before any count is taken: a stream read of 64 bytes gets the 60-byte
    // monitor frame and then four 0xFF, not the start of another frame.
    keepRfWaiting();
    const bool answering = fitted();
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t r = (uint8_t)(reg + i);
        const size_t waiting = answering ? out_.size() : 0;
        // Tests the register the read began at, not the advancing one: a read begun at 0xFF stays
        // on the stream, while one begun at 0xFD gets the two count bytes and then filler, with
        // nothing taken from the queue.
        if (reg == kGnssRegStream) {
            if (answering && !out_.empty()) {
                out[i] = out_.front();
                out_.pop_front();
            } else {
                out[i] = 0xFF;
            }
        } else if (r == kGnssRegCountHigh) {
            out[i] = (uint8_t)(waiting >> 8);
        } else if (r == kGnssRegCountHigh + 1) {
            out[i] = (uint8_t)waiting;
        } else {
            out[i] = 0xFF;
        }
    }
}

void GnssReceiver::send(const std::vector<uint8_t>& frame) {
    if (knob_("gnss_silent") != 0) {
        return;
    }
    out_.insert(out_.end(), frame.begin(), frame.end());
}

void GnssReceiver::take(uint8_t byte) {
    in_.push_back(byte);
    // Skip to a sync.
    while (!in_.empty() && in_[0] != kUbxSync1) {
        in_.erase(in_.begin());
    }
    // Drops only the first byte, since the second may itself be the sync: B5 B5 62 still starts a
    // frame. If it is not, the loop above removes it when the next byte comes.
    if (in_.size() >= 2 && in_[1] != kUbxSync2) {
        in_.erase(in_.begin());
        return;
    }
    if (in_.size() < kHeaderBytes) {
        return;
    }
    const uint32_t length = in_[4] | (uint32_t)in_[5] << 8;
    if (length > kMaxPayload) {
        in_.clear();  // a length no frame of ours has: dropped
        return;
    }
    // Bytes come one at a time, so this stops holding exactly at the frame's last byte, and
    // clearing the buffer below loses nothing of a next frame. An empty poll is complete at 8
    // bytes.
    if (in_.size() < kHeaderBytes + length + 2) {
        return;
    }
    uint8_t a = 0, b = 0;
    ubxChecksum(in_.data() + 2, 4 + length, &a, &b);
    const bool good = a == in_[kHeaderBytes + length] && b == in_[kHeaderBytes + length + 1];
    const uint8_t cls = in_[2], id = in_[3];
    std::vector<uint8_t> payload(in_.begin() + kHeaderBytes, in_.begin() + kHeaderBytes + length);
    in_.clear();
    if (good) {
        frameIn(cls, id, payload);
    }
}

void GnssReceiver::frameIn(uint8_t cls, uint8_t id, const std::vector<uint8_t>& payload) {
    if (cls == kClassMonitor && id == kIdVersion && payload.empty()) {
        send(ubxFrame(kClassMonitor, kIdVersion, versionPayload()));
        return;
    }
    if (cls != kClassConfig) {
        return;
    }
    if (id == kIdValueSet && payload.size() == kValueSetBytes) {
        uint32_t key = 0;
        // Copied because the key need not be aligned in the payload; on a little-endian host the
        // bytes 59 03 91 20 give the monitor key. The value byte follows it.
        memcpy(&key, payload.data() + 4, 4);
        if (key == kRfMonitorKey) {
            rfMonitor_ = payload[8] != 0;
            if (!rfMonitor_) {
                out_.clear();  // what the monitor left waiting goes with it
            }
        }
    }
    // Sent after the queue may have been cleared, so the acknowledge of switching the monitor off
    // survives. Settings with other keys or sizes are acknowledged too, without effect.
    send(ubxFrame(kClassAck, kIdAck, {cls, id}));
}

}  // namespace hostsim::parvox
