// The simulated GNSS receiver.
#include "model/vexa/vexa_gnss_receiver.h"

#include <algorithm>
#include <cstring>

#include "model/function.h"

namespace hostsim::vexa {

namespace {
constexpr uint16_t kOpcodeI2cRead = 0x06E2;
constexpr uint16_t kOpcodeI2cWrite = 0x06E3;
constexpr uint8_t kTopoContext = 0x50;
constexpr uint8_t kTopoIndex = 2;
constexpr uint16_t kRegCount = 0xFD;
constexpr uint16_t kRegData = 0xFF;
constexpr uint8_t kSync1 = 0xB5, kSync2 = 0x62;
constexpr size_t kMaxFrame = 1024;
constexpr uint32_t kMonitorKey = 0x20910359;
constexpr uint16_t kRcInvalidI2c = 14;

void put32(std::vector<uint8_t>& p, size_t at, uint32_t v) { memcpy(&p[at], &v, 4); }

void checksum(const uint8_t* f, size_t n, uint8_t& a, uint8_t& b) {
    a = b = 0;
    for (size_t i = 2; i + 2 < n; ++i) {
        a = (uint8_t)(a + f[i]);
        b = (uint8_t)(b + a);
    }
}
}  // namespace

bool GnssReceiver::fitted(Function& function) { return function.fault("gnss_fitted") != 0; }

bool GnssReceiver::topologyNode(Function& function, uint8_t type, uint8_t index, uint16_t& handle, uint8_t& part) {
    if (type != kNodeTypeGnss || index != 0 || !fitted(function)) {
        return false;
    }
    handle = kGnssHandle;
    part = kGnssPart;
    return true;
}

bool GnssReceiver::answers(const Descriptor& d) const {
    return (d.opcode() == kOpcodeI2cRead || d.opcode() == kOpcodeI2cWrite) && d.u8(18) == kTopoContext &&
           d.u8(19) == kTopoIndex && d.u16(26) == kGnssBusAddress && fitted(function_);
}

uint16_t GnssReceiver::execute(Descriptor& d) {
    const uint8_t length = d.u8(24) & 0xF;
    const uint16_t reg = d.u16(22);
    if (d.opcode() == kOpcodeI2cWrite) {
        if (length > 4) {
            return kRcInvalidI2c;
        }
        take((uint8_t)reg);
        for (uint8_t i = 0; i < length; ++i) {
            take(d.u8(28 + i));
        }
        return kRcOk;
    }
    if (reg == kRegCount) {
        const uint16_t count = (uint16_t)std::min<size_t>(out_.size(), 0xFFFE);
        d.set8(16, (uint8_t)(count >> 8));
        d.set8(17, (uint8_t)count);
        return kRcOk;
    }
    if (reg != kRegData) {
        return kRcInvalidI2c;
    }
    for (uint8_t i = 0; i < length; ++i) {
        uint8_t byte = 0xFF;
        if (!out_.empty()) {
            byte = out_.front();
            out_.pop_front();
        }
        d.set8(16 + i, byte);
    }
    return kRcOk;
}

void GnssReceiver::take(uint8_t byte) {
    if (in_.empty() && byte != kSync1) {
        return;  // between frames
    }
    in_.push_back(byte);
    if (in_.size() == 2 && byte != kSync2) {
        in_.clear();
        return;
    }
    if (in_.size() >= 6) {
        const size_t whole = (size_t)(in_[4] | in_[5] << 8) + 8;
        if (whole > kMaxFrame) {
            in_.clear();
            return;
        }
        if (in_.size() == whole) {
            uint8_t a = 0, b = 0;
            checksum(in_.data(), whole, a, b);
            if (a == in_[whole - 2] && b == in_[whole - 1]) {
                frameIn(in_);
            }
            in_.clear();
        }
    }
}

void GnssReceiver::send(uint8_t cls, uint8_t id, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> f = {kSync1, kSync2, cls, id, (uint8_t)payload.size(), (uint8_t)(payload.size() >> 8)};
    f.insert(f.end(), payload.begin(), payload.end());
    f.resize(f.size() + 2);
    checksum(f.data(), f.size(), f[f.size() - 2], f[f.size() - 1]);
    out_.insert(out_.end(), f.begin(), f.end());
}

void GnssReceiver::frameIn(const std::vector<uint8_t>& frame) {
    const uint8_t cls = frame[2], id = frame[3];
    const size_t payload = frame.size() - 8;
    if (cls == 0x0A && id == 0x04 && payload == 0) {
        std::vector<uint8_t> p(70, 0);
        memcpy(&p[0], "SIMGNSS 1.00", 12);
        memcpy(&p[30], "SIMHW 01", 8);
        memcpy(&p[40], "PROTOCOL=1", 10);
        send(0x0A, 0x04, p);
    } else if (cls == 0x01 && id == 0x07 && payload == 0) {
        std::vector<uint8_t> p(92, 0);
        p[20] = 3;
        p[21] = 1;
        p[23] = kGnssSatellites;
        put32(p, 24, (uint32_t)kGnssLongitude);
        put32(p, 28, (uint32_t)kGnssLatitude);
        put32(p, 32, (uint32_t)kGnssHeightMm);
        send(0x01, 0x07, p);
    } else if (cls == 0x06) {
        send(0x05, 0x01, {cls, id});
        uint32_t key = 0;
        if (id == 0x8A && payload >= 9) {
            memcpy(&key, &frame[10], 4);
        }
        if (key == kMonitorKey && frame[14] == 1) {
            std::vector<uint8_t> p(4 + 24 * kGnssRfBlocks, 0);
            p[1] = kGnssRfBlocks;
            for (uint8_t i = 0; i < kGnssRfBlocks; ++i) {
                uint8_t* b = &p[4 + 24 * i];
                b[0] = i;
                b[2] = 2;
                b[3] = 1;
                b[12] = (uint8_t)(80 + i);
            }
            send(0x0A, 0x38, p);
        }
    }
}

}  // namespace hostsim::vexa
