// The simulated manageability firmware's host interface.
#include "model/vosk/vosk_host_interface.h"

#include "model/vosk/vosk_registers.h"

namespace hostsim::vosk {

namespace {

constexpr uint32_t kHeaderBytes = 8;
constexpr uint32_t kCookieBytes = 16;

// Returns the byte that brings the sum of the range to 0 modulo 256: bytes summing to 0x1F0 keep
// 0xF0 and give 0x10. Over a range that already holds its checksum, a result of 0 means it
// balances.
uint8_t balance(const uint8_t* bytes, uint32_t count) {
    uint8_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) {
        sum = (uint8_t)(sum + bytes[i]);
    }
    return (uint8_t)(0u - sum);
}

}  // namespace

HostInterface::HostInterface() { powerOn(HostInterfaceKnobs{}); }

// The counters answered_ and loaded_ are not reset here, so they run on across power-ons.
void HostInterface::powerOn(const HostInterfaceKnobs& knobs) {
    ram_.fill(0);
    uint8_t* cookie = &ram_[kCookieOffset];
    for (uint32_t b = 0; b < 4; ++b) {
        cookie[b] = (uint8_t)(kCookieSignature >> (8 * b));
    }
    cookie[4] = knobs.cookieStatus;
    cookie[6] = (uint8_t)knobs.vlan;
    cookie[7] = (uint8_t)(knobs.vlan >> 8);
    // Computed last, over the 15 bytes before it, so any change to the cookie has to come above
    // this line.
    cookie[15] = balance(cookie, kCookieBytes - 1);
    if (knobs.cookieBad) {
        cookie[15] = (uint8_t)(cookie[15] + 1);
    }
    control_ = 0;
    loading_ = false;
    restarted_ = false;
    windowBase_ = 0;
}

// Needs at + 3 inside the RAM; read() ensures it by rounding the offset down to a multiple of 4.
uint32_t HostInterface::word(uint32_t at) const {
    return (uint32_t)ram_[at] | (uint32_t)ram_[at + 1] << 8 | (uint32_t)ram_[at + 2] << 16 |
           (uint32_t)ram_[at + 3] << 24;
}

// FWSM gets false here although owns() lists it; its value comes from firmwareSemaphore().
bool HostInterface::read(uint32_t offset, uint32_t* value, const HostInterfaceKnobs& knobs) {
    if (offset == kRegHicr) {
        if (knobs.absent) {
            *value = 0;
            return true;
        }
        const bool running = !knobs.noFirmware && !loading_;
        *value = (control_ & ~kHicrEnable) | (running || loading_ ? kHicrEnable | kHicrMemoryBase : 0);
        if (knobs.noFirmware) {
            *value &= ~(kHicrEnable | kHicrMemoryBase);
        }
        return true;
    }
    if (offset >= kRegHostRam && offset < kRegHostRam + kHostRamBytes) {
        *value = knobs.absent ? 0 : word((offset - kRegHostRam) & ~3u);
        return true;
    }
    if (offset == kRegHostWindowBase) {
        *value = knobs.absent ? 0 : windowBase_;
        return true;
    }
    if (offset == kRegFirmwareStatus) {
        *value = restarted_ ? kFirmwareStatusResetDone : 0;
        return true;
    }
    return false;
}

bool HostInterface::write(uint32_t offset, uint32_t value, const HostInterfaceKnobs& knobs) {
    if (offset == kRegHicr) {
        if (knobs.absent) {
            return true;
        }
        // Taken from the previous write, before control_ is replaced: 0x40 then 0x80 restarts,
        // while a lone 0xC0 only arms.
        const bool armed = (control_ & kHicrResetArm) != 0;
        // The enable and window bits are worked out on each read, so what the host writes to them
        // is dropped.
        control_ = value & ~(kHicrEnable | kHicrMemoryBase);
        if (armed && (value & kHicrReset) != 0 && !knobs.noFirmware) {
            // The firmware restarts and waits for an image (or the next command).
            loading_ = true;
            restarted_ = true;
            control_ &= ~(kHicrResetArm | kHicrReset);
        }
        if ((value & kHicrCommand) != 0) {
            answer(knobs);
        }
        return true;
    }
    if (offset >= kRegHostRam && offset < kRegHostRam + kHostRamBytes) {
        if (!knobs.absent) {
            const uint32_t at = (offset - kRegHostRam) & ~3u;
            for (uint32_t b = 0; b < 4; ++b) {
                ram_[at + b] = (uint8_t)(value >> (8 * b));
            }
            // Counts register writes, not bytes, and at any RAM offset.
            if (loading_) {
                ++loaded_;
            }
        }
        return true;
    }
    if (offset == kRegHostWindowBase) {
        windowBase_ = knobs.absent ? 0 : value;
        return true;
    }
    if (offset == kRegFirmwareStatus) {
        return true;  // the firmware's
    }
    return false;
}

void HostInterface::answer(const HostInterfaceKnobs& knobs) {
    // Set first so that the early return below leaves the command pending for a polling host.
    control_ |= kHicrCommand;
    control_ &= ~kHicrStatusValid;
    if (knobs.noFirmware || knobs.neverDone) {
        return;
    }
    // This command skips the checksum, leaves the RAM alone, and sets neither status valid nor
    // answered_.
    if (loading_) {
        // The image is in: the firmware runs again.
        loading_ = false;
        control_ &= ~kHicrCommand;
        return;
    }
    const uint32_t length = ram_[6] | (uint32_t)ram_[7] << 8;
    // A length of 4 covers 12 bytes; 0xFFFF is cut to the 1792 of the RAM, which keeps balance()
    // in bounds.
    const uint32_t count = kHeaderBytes + length <= kHostRamBytes ? kHeaderBytes + length : kHostRamBytes;
    const bool balanced = balance(ram_.data(), count) == 0;
    ram_[2] = balanced ? kCommandTaken : kCommandChecksumRefused;
    // Byte 2 has just changed, and the old checksum must be out of the sum before the new one is
    // computed.
    ram_[1] = 0;
    ram_[1] = balance(ram_.data(), count);
    // Refused commands count too.
    ++answered_;
    control_ &= ~kHicrCommand;
    if (!knobs.noStatusValid) {
        control_ |= kHicrStatusValid;
    }
}

uint32_t HostInterface::firmwareSemaphore(uint32_t stored, const HostInterfaceKnobs& knobs) const {
    if (knobs.absent || knobs.noFirmware) {
        return stored;
    }
    uint32_t value = stored;
    if (restarted_) {
        value |= kFwsmFirmwareValid;
    }
    // A mode already stored wins; only an empty field is filled, so while loading mode 4 appears
    // as 0x8.
    if ((value & kFwsmModeMask) == 0) {
        const uint32_t mode = loading_ ? kFwsmModeLoading : knobs.mode;
        value |= (mode << kFwsmModeShift) & kFwsmModeMask;
    }
    return value;
}

}  // namespace hostsim::vosk
