// The FLSW registers of the simulated gigabit adapters.
#include "model/flsw_registers.h"

#include <cstring>

namespace hostsim {

namespace {
// Turns register accesses into commands to the serial NOR chip. A control write latches the
// address, command and burst count, so the burst count must be set before it; data accesses then
// use up that burst, at most four bytes each. Commands and data pass only when cycleDone() agrees,
// and that call also sends the held-back part of a split word, so polling the control register
// moves a write forward.
constexpr uint32_t kAddressMask = 0xFFFFFF;
constexpr uint32_t kCommandShift = 24;
constexpr uint32_t kCommandMask = 0xF;
constexpr uint32_t kAccepted = 1u << 28;
constexpr uint32_t kBusy = 1u << 29;
constexpr uint32_t kDone = 1u << 30;
constexpr uint32_t kError = 1u << 31;
constexpr uint32_t kBurstMax = 4095;
constexpr uint32_t kRead = 0;
constexpr uint32_t kWrite = 1;
constexpr uint32_t kErase = 2;
constexpr uint8_t kChipRead = 0x03;
constexpr uint8_t kChipWriteEnable = 0x06;
constexpr uint8_t kChipProgram = 0x02;
constexpr uint8_t kChipSectorErase = 0x20;
}  // namespace

bool FlswRegisters::cycleDone() {
    uint8_t status = 0;
    chip_.command(0x05, 0, &status, 1);  // the sequencer polls the chip's status as the host reads
    if ((status & 1) == 0 && pendingLength_ > 0) {
        // The rest of a word that crossed a page goes once the chip has programmed the first part.
        chip_.command(kChipWriteEnable, 0, nullptr, 0);
        chip_.command(kChipProgram, pendingAddress_, pending_, pendingLength_);
        pendingLength_ = 0;
        // Asked again because the program just sent can make the chip busy, and the cycle must not
        // look done between the two parts.
        chip_.command(0x05, 0, &status, 1);
    }
    // neverReady hides only the result; a held-back part has still gone to the chip.
    return !faults_.neverReady && (status & 1) == 0;
}

uint32_t FlswRegisters::controlValue() {
    // Only address and command bits read back as written; the status bits are worked out afresh.
    uint32_t value = control_ & (kAddressMask | (kCommandMask << kCommandShift));
    if (accepted_now_) {
        value |= kAccepted;
    }
    if (cycleDone()) {
        value |= kDone;
        if (faults_.failCycles || failed_) {
            value |= kError;
        }
    } else {
        value |= kBusy;
    }
    return value;
}

uint32_t FlswRegisters::read(uint32_t offset) {
    if (offset == offsets_.control) {
        return controlValue();
    }
    if (offset == offsets_.burstCount) {
        return burst_;
    }
    if (offset != offsets_.data || !active_ || command_ != kRead || left_ == 0 || !cycleDone()) {
        return 0xFFFFFFFFu;
    }
    uint8_t bytes[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    // A burst of 6 gives 4 bytes, then 2 with the upper half of the value left at 0xFFFF.
    const uint32_t n = left_ < 4 ? left_ : 4;
    chip_.command(kChipRead, address_, bytes, n);
    address_ += n;
    left_ -= n;
    return (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 | (uint32_t)bytes[3] << 24;
}

void FlswRegisters::write(uint32_t offset, uint32_t value) {
    if (offset == offsets_.burstCount) {
        burst_ = value & kBurstMax;
        return;
    }
    if (offset == offsets_.control) {
        control_ = value;
        failed_ = false;
        const uint32_t command = (value >> kCommandShift) & kCommandMask;
        // The limit on the command also keeps the index into accepted_ within its three entries. A
        // refused command ends the burst before it.
        accepted_now_ = !faults_.rejectCommands && cycleDone() && command <= kErase;
        if (!accepted_now_) {
            active_ = false;
            return;
        }
        ++accepted_[command];
        command_ = command;
        address_ = value & kAddressMask;
        left_ = burst_;
        active_ = true;
        if (command == kErase) {
            chip_.command(kChipWriteEnable, 0, nullptr, 0);
            chip_.command(kChipSectorErase, address_, nullptr, 0);
            active_ = false;
        }
        return;
    }
    if (offset != offsets_.data || !active_ || command_ != kWrite || left_ == 0 || !cycleDone()) {
        return;
    }
    const uint8_t bytes[4] = {(uint8_t)value, (uint8_t)(value >> 8), (uint8_t)(value >> 16), (uint8_t)(value >> 24)};
    const uint32_t n = left_ < 4 ? left_ : 4;
    // The sequencer splits a word that crosses a page of the chip: the first part now, the rest
    // when the chip is ready again (the cycle is not done before).
    const uint32_t room = kFlashPage - address_ % kFlashPage;
    // With 4 bytes at 0x1FE the room is 2: two go now, two wait for 0x200. Sent whole, they would
    // wrap to the start of the page.
    const uint32_t first = n < room ? n : room;
    chip_.command(kChipWriteEnable, 0, nullptr, 0);
    chip_.command(kChipProgram, address_, const_cast<uint8_t*>(bytes), first);
    pendingLength_ = n - first;
    pendingAddress_ = address_ + first;
    memcpy(pending_, &bytes[first], pendingLength_);
    // Counts the held-back bytes too; the next word is dropped until cycleDone() has sent them, so
    // pending_ is not overwritten.
    address_ += n;
    left_ -= n;
}

void FlswRegisters::failCommand(uint32_t value) {
    control_ = value;
    const uint32_t command = (value >> kCommandShift) & kCommandMask;
    accepted_now_ = !faults_.rejectCommands && cycleDone() && command <= kErase;
    active_ = false;
    // A refused command reports no error, and accepted_ does not count this one.
    failed_ = accepted_now_;
}

void applyFlswKnobs(FlswRegisters& flsw, const ChipKnobReader& fault) {
    FlswFaults& f = flsw.faults();
    f.rejectCommands = fault("flsw_reject") != 0;
    f.neverReady = fault("flsw_never_ready") != 0;
    f.failCycles = fault("flsw_cycle_error") != 0;
}

}  // namespace hostsim
