// The management firmware's self test and watch registers of the simulated gqk (0x108C, the
// part that carries QRP): register 0x0034 bit 27 (the part carries QRP), the self-test result
// 0x5B6C (low 16 bits; the host clears them, the firmware writes its result there
// kQrpBistNs of the host's clock after the host-interface command 0x42 was answered), the
// firmware clock 0x8F14 (a millisecond count of the host's clock) and FWSM bits 18..16, the
// counter of firmware resets (steady).
//
// Knobs (function): qrp_absent flag: bit 27 reads clear; qrp_bist_result N: the result the self
// test leaves (0: the pass value 0x119); qrp_bist_silent flag: the self test never answers;
// qrp_clock_stopped flag: 0x8F14 stands still; qrp_reset_loop flag: the reset counter moves at
// every read of FWSM.
#pragma once

#include <cstdint>

namespace hostsim::vosk {

constexpr uint32_t kRegQrpPart = 0x00034;
constexpr uint32_t kQrpPartBit = 1u << 27;
constexpr uint32_t kRegQrpSelfTest = 0x05B6C;
constexpr uint32_t kRegQrpClock = 0x08F14;
constexpr uint32_t kQrpSelfTestMask = 0xFFFF;
constexpr uint32_t kQrpBistPass = 0x119;
constexpr uint64_t kQrpBistNs = 300'000'000;
constexpr uint8_t kQrpCommandSelfTest = 0x42;
constexpr uint32_t kQrpResetCounterShift = 16;
constexpr uint32_t kQrpResetCounterMask = 0x7;

class QrpFirmware {
public:
    struct Knobs {
        bool absent = false;
        uint32_t bistResult = 0;
        bool bistSilent = false;
        bool clockStopped = false;
        bool resetLoop = false;
    };
    static bool owns(uint32_t offset) {
        return offset == kRegQrpPart || offset == kRegQrpSelfTest || offset == kRegQrpClock;
    }
    uint32_t read(uint32_t offset, uint64_t nowNs, const Knobs& knobs);
    void write(uint32_t offset, uint32_t value);
    // A host-interface command was answered.
    void commandAnswered(uint8_t command, uint64_t nowNs, const Knobs& knobs);
    // FWSM's reset-counter bits as the firmware shows them now.
    uint32_t resetCounterBits(const Knobs& knobs);

private:
    uint32_t selfTest_ = 0;
    uint64_t bistDoneAt_ = 0;  // 0: none running
    uint32_t bistValue_ = 0;
    uint32_t resets_ = 0;
};

}  // namespace hostsim::vosk
