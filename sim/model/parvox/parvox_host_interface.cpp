#include "model/parvox/parvox_host_interface.h"

#include "model/function.h"

namespace hostsim::parvox {

namespace {
constexpr uint8_t kStatusOk = 1;
constexpr uint8_t kStatusFailed = 0;
constexpr uint32_t kLongHeader = 12;
}  // namespace

void HostInterface::setByte(uint32_t index, uint8_t value) {
    const uint32_t shift = 8 * (index % 4);
    buffer_[index / 4] = (buffer_[index / 4] & ~(0xFFu << shift)) | ((uint32_t)value << shift);
}

uint32_t HostInterface::bigEndian(uint32_t first, uint32_t count) const {
    uint32_t value = 0;
    for (uint32_t i = 0; i < count; i++) {
        value = (value << 8) | byte(first + i);
    }
    return value;
}

bool HostInterface::read(uint32_t offset, uint32_t* value) {
    if (offset == kHiControl) {
        *value = function_.fault("hi_disabled") != 0 ? control_ & ~kHiEnabled : control_;
        return true;
    }
    if (offset >= kHiBuffer && offset < kHiBuffer + kHiBufferBytes && offset % 4 == 0) {
        *value = buffer_[(offset - kHiBuffer) / 4];
        return true;
    }
    return false;
}

bool HostInterface::write(uint32_t offset, uint32_t value) {
    if (offset == kHiControl) {
        control_ = (value & ~(kHiEnabled | kHiStatusValid)) | kHiEnabled;
        if ((value & kHiCommand) != 0 && function_.fault("hi_disabled") == 0) {
            run();
        }
        return true;
    }
    if (offset >= kHiBuffer && offset < kHiBuffer + kHiBufferBytes && offset % 4 == 0) {
        buffer_[(offset - kHiBuffer) / 4] = value;
        return true;
    }
    return false;
}

// The firmware takes the command at once: the command bit is clear when the host first looks.
void HostInterface::run() {
    const uint8_t command = byte(0);
    uint8_t status = kStatusFailed;
    switch (command) {
    case 0x31: status = fullFirmware_ ? readShadowRam() : kStatusFailed; break;
    case 0x33: status = fullFirmware_ ? writeShadowRam() : kStatusFailed; break;
    case 0x36: status = fullFirmware_ ? kStatusOk : kStatusFailed; break;
    case 0xDD: status = driverVersion(); break;
    default: break;
    }
    seen_[command]++;
    if (const int64_t forced = function_.fault("hi_status"); forced != 0) {
        status = (uint8_t)forced;
    }
    // The long replies share byte 2 between the status and their length's bits 8-10.
    setByte(2, command == 0x31 ? (uint8_t)((byte(2) & 0xE0) | (status & 0x1F)) : status);
    control_ &= ~kHiCommand;
    if (function_.fault("hi_no_status") == 0) {
        control_ |= kHiStatusValid;
    }
}

uint8_t HostInterface::readShadowRam() {
    const uint32_t address = bigEndian(4, 4);
    const uint32_t length = bigEndian(8, 2);
    setByte(1, 0);
    setByte(2, 0);
    if (length == 0 || length > kHiMaxReadBytes || length % 2 != 0 || address % 2 != 0 ||
        address + length > shadowRam_.bytes()) {
        return kStatusFailed;
    }
    for (uint32_t i = 0; i < length / 2; i++) {
        const uint16_t word = shadowRam_.word(address / 2 + i);
        setByte(kLongHeader + 2 * i, (uint8_t)word);
        setByte(kLongHeader + 2 * i + 1, (uint8_t)(word >> 8));
    }
    setByte(1, (uint8_t)length);
    setByte(2, (uint8_t)((length >> 8) << 5));
    return kStatusOk;
}

uint8_t HostInterface::writeShadowRam() {
    const uint32_t address = bigEndian(4, 4);
    const uint32_t length = bigEndian(8, 2);
    if (length != 2 || address % 2 != 0 || address + 2 > shadowRam_.bytes()) {
        return kStatusFailed;
    }
    shadowRam_.setWord(address / 2, (uint16_t)(byte(12) | (byte(13) << 8)));
    return kStatusOk;
}

uint8_t HostInterface::driverVersion() {
    uint8_t sum = 0;
    for (uint32_t i = 0; i < 9; i++) {
        sum = (uint8_t)(sum + byte(i));
    }
    return sum == 0 && byte(1) == 5 ? kStatusOk : kStatusFailed;
}

}  // namespace hostsim::parvox
