// Power cuts in the middle of the firmware's flash work. With the function knob
// `power_loss_after` N, the N-th erase or program step of the NVM commands (a bank erase, a
// page program, each step of a shadow-RAM commit) is cut half way: an erase clears the first
// half of its range, a program writes the first half of its bytes, and nothing after it
// happens. The adapter then answers nothing until it is power cycled; at start-up the
// firmware boots from whichever shadow-RAM bank is valid.
#include <cstring>

#include "model/function.h"
#include "model/vexa/vexa_nvm_engine.h"

namespace hostsim::vexa {

uint32_t NvmEngine::flashSteps() const { return ram_->flashSteps; }

std::vector<NvmEngine::EraseMark> NvmEngine::eraseJournal() const {
    std::vector<EraseMark> marks;
    const uint32_t seen = ram_->erasesSeen;
    const uint32_t kept = seen < kEraseJournalSize ? seen : kEraseJournalSize;
    for (uint32_t i = seen - kept; i < seen; ++i) {
        marks.push_back(ram_->erases[i % kEraseJournalSize]);
    }
    return marks;
}

bool NvmEngine::flashStep() {
    if (!inCommand_ || ram_->powerLost != 0) {
        return ram_->powerLost == 0;
    }
    ++ram_->flashSteps;
    const int64_t n = function_.fault("power_loss_after");
    if (n != powerKnobSeen_) {
        powerKnobSeen_ = n;  // a new value starts a new count
        powerSteps_ = 0;
    }
    if (n <= 0 || ++powerSteps_ != (uint64_t)n) {
        return true;
    }
    ram_->powerLost = 1;
    return false;
}

bool NvmEngine::stepErase(uint32_t offset, uint32_t length) {
    const bool stepped = inCommand_ && ram_->powerLost == 0;
    const bool powered = flashStep();
    if (stepped) {
        ram_->erases[ram_->erasesSeen % kEraseJournalSize] = {ram_->flashSteps, offset, length};
        ++ram_->erasesSeen;
    }
    if (!powered) {
        if (ram_->powerLost != 0 && length >= 2) {
            flash_->erase(offset, length / 2);
        }
        return false;
    }
    if (stepped && flashWriteFailsNow(function_, writeFault_)) {
        flash_->erase(offset, length / 2);  // the erase fails half way, the firmware goes on
        return false;
    }
    return flash_->erase(offset, length);
}

bool NvmEngine::stepProgram(uint32_t offset, const void* data, uint32_t length) {
    if (!flashStep()) {
        if (ram_->powerLost != 0) {
            flash_->program(offset, data, (length / 2) & ~1u);  // a torn write, whole words
        }
        return false;
    }
    if (inCommand_ && flashWriteFailsNow(function_, writeFault_)) {
        flash_->program(offset, data, (length / 2) & ~1u);  // the program fails half way
        return false;
    }
    return flash_->program(offset, data, length);
}

void NvmEngine::finishInterruptedCommit() {
    uint16_t w0 = 0xFFFF, w1 = 0xFFFF;
    flash_->read(0, &w0, 2);
    flash_->read(kShadowRamBank1, &w1, 2);
    const bool both = (w0 & 0xC0) == 0x40 && (w1 & 0xC0) == 0x40;
    if (both) {
        // Keep the bank the commit wrote (bank 0 when that is not known).
        const uint32_t keep = ram_->committing != 0 ? ram_->committing - 1 : 0;
        const uint32_t retire = keep == 0 ? kShadowRamBank1 : 0;
        const uint16_t invalid = (uint16_t)~0xC0;
        flash_->program(retire, &invalid, 2);
    }
    ram_->committing = 0;
}

}  // namespace hostsim::vexa
