/*
 * Answers the firmware's registers from the clock value each caller passes in, with no timer of
 * its own. commandAnswered() only stores the self test's result and due time; the first read of
 * the result register at or after that time merges it into the low 16 bits.
 */
#include "model/vosk/vosk_qrp.h"

namespace hostsim::vosk {

uint32_t QrpFirmware::read(uint32_t offset, uint64_t nowNs, const Knobs& knobs) {
    switch (offset) {
    case kRegQrpPart: return knobs.absent ? 0 : kQrpPartBit;
    case kRegQrpClock: return knobs.clockStopped ? 0 : (uint32_t)(nowNs / 1'000'000);
    default:
        if (bistDoneAt_ != 0 && nowNs >= bistDoneAt_) {
            selfTest_ = (selfTest_ & ~kQrpSelfTestMask) | (bistValue_ & kQrpSelfTestMask);
            bistDoneAt_ = 0;
        }
        return selfTest_;
    }
}

void QrpFirmware::write(uint32_t offset, uint32_t value) {
    if (offset == kRegQrpSelfTest) {
        selfTest_ = value;
    }
}

void QrpFirmware::commandAnswered(uint8_t command, uint64_t nowNs, const Knobs& knobs) {
    if (command != kQrpCommandSelfTest || knobs.bistSilent) {
        return;
    }
    bistValue_ = knobs.bistResult != 0 ? knobs.bistResult : kQrpBistPass;
    bistDoneAt_ = nowNs + kQrpBistNs;
}

uint32_t QrpFirmware::resetCounterBits(const Knobs& knobs) {
    // The count moves before it is masked to three bits, so from power-on the reads show 1 to 7,
    // then 0.
    if (knobs.resetLoop) {
        resets_++;
    }
    return (resets_ & kQrpResetCounterMask) << kQrpResetCounterShift;
}

}  // namespace hostsim::vosk
