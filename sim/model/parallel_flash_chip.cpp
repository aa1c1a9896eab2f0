// The parallel JEDEC flash of the oldest simulated gigabit adapters.
#include "model/parallel_flash_chip.h"

namespace hostsim {

namespace {
constexpr uint32_t kUnlock1 = 0x5555;
constexpr uint32_t kUnlock2 = 0x2AAA;
constexpr uint8_t kToggleBit = 0x40;
}  // namespace

ParallelFlashChip::ParallelFlashChip(FlashStore& store, ParallelFlashPart part, std::function<uint64_t()> nowNs)
    : store_(store),
      part_(part),
      nowNs_(std::move(nowNs)) {}

// Once stuck_ is set the chip stays busy for good: write() drops everything while busy, so no
// later operation can reach startBusy() and clear it.
bool ParallelFlashChip::busy() { return stuck_ || nowNs_() < busyUntilNs_; }

void ParallelFlashChip::startBusy(uint64_t ns) {
    busyUntilNs_ = nowNs_() + ns;
    // The knob is sampled when an operation starts, so changing it midway does not affect the one
    // already running.
    stuck_ = faults_.toggleStuck;
}

void ParallelFlashChip::programByte(uint32_t offset, uint8_t value) {
    if (!faults_.neverVerifies || *faults_.neverVerifies != offset) {
        if (store_.program(offset, &value, 1) && offset < image_.size()) {
            // The AND mirrors flash programming, which can clear bits but not set them: 0x3C over
            // 0xF0 leaves 0x30. An empty copy is left alone, because peek() will load the store's
            // current bytes later.
            image_[offset] &= value;
        }
    }
}

void ParallelFlashChip::finishPageLoad() {
    // Bytes are programmed in arrival order, so an offset written twice in one load ends up with
    // the AND of both values.
    for (const auto& [offset, value] : pageBytes_) {
        programByte(offset, value);
    }
    pageBytes_.clear();
    pageBase_.reset();
    mode_ = Mode::Read;
    startBusy(part_.programNs);
}

uint8_t ParallelFlashChip::read(uint32_t offset) {
    // The first read closes the page and starts the program time, so that same read can already
    // answer the toggle status instead of data.
    if (mode_ == Mode::PageLoad) {
        finishPageLoad();
    }
    if (busy()) {
        toggle_ = !toggle_;
        return toggle_ ? kToggleBit : 0;
    }
    if (mode_ == Mode::Autoselect && offset <= 1) {
        return offset == 0 ? part_.maker : part_.device;
    }
    return peek(offset);
}

uint32_t ParallelFlashChip::readDword(uint32_t offset) {
    if (mode_ == Mode::PageLoad) {
        finishPageLoad();
    }
    if (busy()) {
        toggle_ = !toggle_;
        // The multiplication copies bit 6 into each byte, giving 0x40404040, while toggle_ flips
        // just once for the whole dword.
        return toggle_ ? 0x01010101u * kToggleBit : 0;
    }
    uint32_t v = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t at = offset + i;
        const uint8_t byte = mode_ == Mode::Autoselect && at <= 1 ? (at == 0 ? part_.maker : part_.device) : peek(at);
        v |= (uint32_t)byte << (8 * i);
    }
    return v;
}

uint8_t ParallelFlashChip::peek(uint32_t offset) {
    if (image_.empty()) {
        image_.assign(store_.size(), 0xFF);
        (void)store_.read(0, image_.data(), store_.size());
    }
    return offset < image_.size() ? image_[offset] : 0xFF;
}

void ParallelFlashChip::eraseChip() {
    store_.erase(0, store_.size());
    // Emptying the copy makes the next peek() load the erased contents from the store.
    image_.clear();
}

void ParallelFlashChip::write(uint32_t offset, uint8_t value) {
    // Counted before the busy test, so writes the chip ignores are included.
    ++writes_;
    if (busy()) {
        return;
    }
    if (part_.programming == ParallelProgramming::Verified) {
        writeVerified(offset, value);
    } else {
        writeJedec(offset, value);
    }
}

void ParallelFlashChip::writeVerified(uint32_t offset, uint8_t value) {
    // The data state is tested before commands are decoded, so a data byte such as 0x20 or 0xFF is
    // programmed rather than taken as a command.
    if (mode_ == Mode::VerifiedProgramNext) {
        programByte(offset, value);
        mode_ = Mode::Read;
        startBusy(part_.programNs);
        return;
    }
    if (mode_ == Mode::EraseSetup) {
        mode_ = Mode::Read;
        // A second byte other than 0x20 cancels the erase and is not decoded as a new command.
        if (value == 0x20) {
            eraseChip();
            startBusy(part_.eraseNs);
        }
        return;
    }
    switch (value) {
    case 0x20: mode_ = Mode::EraseSetup; break;
    case 0x40: mode_ = Mode::VerifiedProgramNext; break;
    default: mode_ = Mode::Read; break;  // 0xA0, 0xC0 (verify reads) and 0xFF read the array
    }
}

void ParallelFlashChip::writeJedec(uint32_t offset, uint8_t value) {
    if (mode_ == Mode::ProgramNext) {
        programByte(offset, value);
        mode_ = Mode::Read;
        startBusy(part_.programNs);
        return;
    }
    if (mode_ == Mode::PageLoad) {
        // Rounds down to the start of the page: with 128-byte pages, offset 0x1234 belongs to the
        // page at 0x1200.
        const uint32_t base = offset - offset % part_.pageSize;
        if (!pageBase_) {
            pageBase_ = base;
        }
        if (*pageBase_ == base) {
            pageBytes_.emplace_back(offset, value);
            return;
        }
        finishPageLoad();  // a byte of another page ends the load
        return;
    }
    if (value == 0xF0) {  // data bytes above may be 0xF0; a command byte returns to reading
        mode_ = Mode::Read;
        unlock_ = 0;
        return;
    }
    if (unlock_ == 0) {
        unlock_ = offset == kUnlock1 && value == 0xAA ? 1 : 0;
        return;
    }
    if (unlock_ == 1) {
        unlock_ = offset == kUnlock2 && value == 0x55 ? 2 : 0;
        return;
    }
    // The unlock pair is spent whether or not a command follows, so each command needs its own
    // pair.
    unlock_ = 0;
    if (offset != kUnlock1) {
        return;
    }
    // EraseSetup survives the second unlock pair because the unlock steps leave mode_ alone. Only
    // 0x10 then erases; another command byte drops the setup.
    if (mode_ == Mode::EraseSetup) {
        mode_ = Mode::Read;
        if (value == 0x10) {
            eraseChip();
            startBusy(part_.eraseNs);
        }
        return;
    }
    switch (value) {
    case 0x90: mode_ = Mode::Autoselect; break;
    case 0xA0: mode_ = part_.programming == ParallelProgramming::Page ? Mode::PageLoad : Mode::ProgramNext; break;
    case 0x80: mode_ = Mode::EraseSetup; break;
    default: break;
    }
}

void applyParallelFlashKnobs(ParallelFlashChip& chip, const std::function<int64_t(const char*)>& fault) {
    ParallelFlashFaults& f = chip.faults();
    f.toggleStuck = fault("parallel_toggle_stuck") != 0;
    const int64_t offset = fault("parallel_never_verifies");
    // The knob is one above the offset so that 0 can mean none: 1 selects offset 0.
    f.neverVerifies = offset > 0 ? std::optional<uint32_t>((uint32_t)(offset - 1)) : std::nullopt;
}

}  // namespace hostsim
