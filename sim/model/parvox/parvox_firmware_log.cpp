// The simulated firmware log (see parvox_firmware_log.h).
#include "model/parvox/parvox_firmware_log.h"

#include <algorithm>

namespace hostsim::parvox {

using namespace hostsim::admin;

namespace {

constexpr uint8_t kCfgEvents = 0x02;
constexpr uint8_t kCfgUart = 0x01;
constexpr uint8_t kCfgRegistered = 0x04;
constexpr uint8_t kMaxLevel = 4;
constexpr uint16_t kMinResolution = 1;
constexpr uint16_t kMaxResolution = 128;
constexpr uint8_t kLastPiece = 0x02;
constexpr uint8_t kKindBit = 0x01;

}  // namespace

FirmwareLog::FirmwareLog(Host host) : host_(std::move(host)) {
    refill(0);
    refill(1);
}

void FirmwareLog::refill(uint32_t kind) {
    // Text lines the firmware's modules wrote, the kind in each line.
    std::vector<uint8_t>& data = data_[kind];
    data.clear();
    for (uint32_t line = 0; data.size() < kFwlogDataBytes; ++line) {
        char text[48];
        const int n = snprintf(text, sizeof text, "[%c] module %02u event %05u\n", kind == 0 ? 'L' : 'A',
                               line % kFwlogModuleSlots, line);
        data.insert(data.end(), text, text + n);
    }
    data.resize(kFwlogDataBytes);
    read_[kind] = 0;
}

uint16_t FirmwareLog::execute(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack) {
    dataBack = false;
    const uint32_t kind = d.u8(16) & kKindBit;
    switch (d.opcode()) {
    case kOpFwlogSet: return set(d, buffer);
    case kOpFwlogRegister: {
        const bool on = d.u8(16) == 1;
        if (on && host_.take("fwlog_busy")) {
            return kRcFwlogBusy;
        }
        registered_ = on;
        if (on && events_) {
            for (uint8_t k = 0; k < 2; ++k) {
                Descriptor e;
                e.set16(0, kFlagDone | kFlagComplete | kFlagBuffer);
                e.set16(2, kOpFwlogEvent);
                e.set8(16, k);
                std::vector<uint8_t> bytes(data_[k].begin(), data_[k].begin() + kFwlogEventBytes);
                e.set16(4, (uint16_t)bytes.size());
                host_.sendEvent(e, std::move(bytes));
            }
        }
        return kRcOk;
    }
    case kOpFwlogQuery: {
        const uint16_t rc = query(d, buffer);
        dataBack = rc == kRcOk;
        return rc;
    }
    case kOpFwlogRead: {
        const uint16_t rc = read(d, buffer);
        dataBack = rc == kRcOk;
        return rc;
    }
    case kOpFwlogClear:
        data_[kind].clear();
        read_[kind] = 0;
        return kRcOk;
    default: return kRcInvalid;
    }
}

uint16_t FirmwareLog::set(Descriptor& d, const std::vector<uint8_t>& buffer) {
    const uint16_t resolution = d.u16(20);
    const uint16_t count = d.u16(22);
    if (count == 0 || count > kFwlogModuleSlots || buffer.size() < count * 4u || resolution < kMinResolution ||
        resolution > kMaxResolution) {
        return kRcInvalid;
    }
    uint8_t levels[kFwlogModuleSlots];
    std::copy(std::begin(levels_), std::end(levels_), levels);
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t id = (uint16_t)(buffer[4 * i] | buffer[4 * i + 1] << 8);
        const uint8_t level = buffer[4 * i + 2];
        if (id >= kFwlogModuleSlots || level > kMaxLevel) {
            return kRcInvalid;
        }
        if (id != kFwlogAbsentModule) {
            levels[id] = level;
        }
    }
    std::copy(std::begin(levels), std::end(levels), levels_);
    events_ = (d.u8(16) & kCfgEvents) != 0;
    uart_ = (d.u8(16) & kCfgUart) != 0;
    resolution_ = resolution;
    return kRcOk;
}

uint16_t FirmwareLog::query(Descriptor& d, std::vector<uint8_t>& buffer) {
    const uint32_t modules = kFwlogModuleSlots - 1;
    if (buffer.size() < modules * 4) {
        return kRcNoSpace;
    }
    d.set8(16, (uint8_t)((events_ ? kCfgEvents : 0) | (uart_ ? kCfgUart : 0) | (registered_ ? kCfgRegistered : 0)));
    d.set16(20, resolution_);
    d.set16(22, (uint16_t)modules);
    buffer.assign(modules * 4, 0);
    uint32_t at = 0;
    for (uint16_t id = 0; id < kFwlogModuleSlots; ++id) {
        if (id == kFwlogAbsentModule) {
            continue;
        }
        buffer[4 * at] = (uint8_t)id;
        buffer[4 * at + 2] = levels_[id];
        ++at;
    }
    return kRcOk;
}

uint16_t FirmwareLog::read(Descriptor& d, std::vector<uint8_t>& buffer) {
    const uint32_t kind = d.u8(16) & kKindBit;
    const std::vector<uint8_t>& data = data_[kind];
    const size_t left = data.size() - read_[kind];
    const size_t n = std::min(left, buffer.size());
    buffer.assign(data.begin() + read_[kind], data.begin() + read_[kind] + (ptrdiff_t)n);
    read_[kind] += (uint32_t)n;
    d.set8(17, read_[kind] == data.size() ? kLastPiece : 0);
    return kRcOk;
}

}  // namespace hostsim::parvox
