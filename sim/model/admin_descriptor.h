// The 32-byte admin descriptor (little-endian) of the families whose firmware takes admin
// commands (the 40- and 100-gigabit ones): the same on the rings, in a CSR mailbox and in the
// base driver's pass-through, with its flag bits and the return codes every such firmware
// gives. A family's model names the codes only its firmware gives beside these.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace hostsim::admin {

// Descriptor flag bits.
constexpr uint16_t kFlagDone = 0x0001;
constexpr uint16_t kFlagComplete = 0x0002;
constexpr uint16_t kFlagError = 0x0004;
constexpr uint16_t kFlagLargeBuffer = 0x0200;
constexpr uint16_t kFlagToFirmware = 0x0400;
constexpr uint16_t kFlagBuffer = 0x1000;

// Firmware return codes (the low byte of retval).
constexpr uint16_t kRcOk = 0;
constexpr uint16_t kRcNotPermitted = 1;
constexpr uint16_t kRcNoEntry = 2;
constexpr uint16_t kRcBusy = 12;
constexpr uint16_t kRcInvalid = 14;
constexpr uint16_t kRcNoSpace = 16;  // the buffer is too short; datalen tells the size needed

struct Descriptor {
    std::array<uint8_t, 32> bytes{};

    uint8_t u8(size_t at) const { return bytes[at]; }
    uint16_t u16(size_t at) const {
        uint16_t v;
        memcpy(&v, &bytes[at], 2);
        return v;
    }
    uint32_t u32(size_t at) const {
        uint32_t v;
        memcpy(&v, &bytes[at], 4);
        return v;
    }
    void set8(size_t at, uint8_t v) { bytes[at] = v; }
    void set16(size_t at, uint16_t v) { memcpy(&bytes[at], &v, 2); }
    void set32(size_t at, uint32_t v) { memcpy(&bytes[at], &v, 4); }

    uint16_t flags() const { return u16(0); }
    uint16_t opcode() const { return u16(2); }
    uint16_t dataLength() const { return u16(4); }
    uint16_t retval() const { return u16(6); }
    uint64_t bufferAddress() const { return (uint64_t)u32(24) << 32 | u32(28); }
};

static_assert(sizeof(Descriptor) == 32);

}  // namespace hostsim::admin
