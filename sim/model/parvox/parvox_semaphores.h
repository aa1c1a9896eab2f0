// The hardware semaphores of a simulated 10-gigabit function: the software semaphore
// register (SMBI, which a read that finds it clear sets for the reader, and SWESMBI, which
// reads back what was written) and the SW/FW sync register (software bits kept as written;
// firmware and hardware bits held as the function's knobs say; from MAC type 4 on, bit 31
// REGSMP, which a read that finds it clear sets for the reader as SMBI does).
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

namespace hostsim::parvox {

class Semaphores {
public:
    explicit Semaphores(bool registerSemaphore) : registerSemaphore_(registerSemaphore) {}

    // `stuck`: another agent holds SMBI for this read.
    uint32_t readSoftware(bool stuck);
    void writeSoftware(uint32_t value);
    // `firmwareBits`: what firmware and hardware hold now; `stuck`: another agent holds REGSMP.
    uint32_t readSwFw(uint32_t firmwareBits, bool stuck);
    void writeSwFw(uint32_t value);

    bool smbiHeld() const { return smbi_; }
    bool regsmpHeld() const { return regsmp_; }
    uint32_t softwareBits() const { return software_; }
    // Who holds what: SMBI, SWESMBI, REGSMP, the software bits and the firmware bits given.
    nlohmann::json holders(uint32_t firmwareBits) const;

private:
    bool registerSemaphore_;
    bool smbi_ = false;
    bool swesmbi_ = false;
    bool regsmp_ = false;
    uint32_t software_ = 0;
};

}  // namespace hostsim::parvox
