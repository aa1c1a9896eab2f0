// The software semaphore and SW/FW sync registers of the simulated 10-gigabit adapter.
#include "model/parvox/parvox_semaphores.h"

#include <cstdio>

#include "model/parvox/parvox_registers.h"

namespace hostsim::parvox {

uint32_t Semaphores::readSoftware(bool stuck) {
    const uint32_t held = swesmbi_ ? kSwsmSwesmbi : 0;
    if (stuck) {
        return held | kSwsmSmbi;
    }
    if (!smbi_) {
        smbi_ = true;  // the reader found it free and has it now
        return held;
    }
    return held | kSwsmSmbi;
}

void Semaphores::writeSoftware(uint32_t value) {
    smbi_ = (value & kSwsmSmbi) != 0;
    swesmbi_ = (value & kSwsmSwesmbi) != 0;
}

uint32_t Semaphores::readSwFw(uint32_t firmwareBits, bool stuck) {
    const uint32_t bits = software_ | (firmwareBits & kSwFwFirmwareBits);
    if (!registerSemaphore_) {
        return bits;
    }
    if (stuck) {
        return bits | kSwFwRegisterSemaphore;
    }
    if (!regsmp_) {
        regsmp_ = true;
        return bits;
    }
    return bits | kSwFwRegisterSemaphore;
}

void Semaphores::writeSwFw(uint32_t value) {
    // The bits firmware and hardware own do not change by a software write.
    software_ = value & ~kSwFwFirmwareBits & ~kSwFwRegisterSemaphore;
    if (registerSemaphore_) {
        regsmp_ = (value & kSwFwRegisterSemaphore) != 0;
    }
}

nlohmann::json Semaphores::holders(uint32_t firmwareBits) const {
    nlohmann::json j;
    j["smbi"] = smbi_;
    j["swesmbi"] = swesmbi_;
    if (registerSemaphore_) {
        j["regsmp"] = regsmp_;
    }
    char text[16];
    snprintf(text, sizeof(text), "0x%04x", software_);
    j["software_bits"] = text;
    snprintf(text, sizeof(text), "0x%04x", firmwareBits & kSwFwFirmwareBits);
    j["firmware_bits"] = text;
    return j;
}

}  // namespace hostsim::parvox
