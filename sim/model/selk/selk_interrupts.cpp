/*
 * Keeps the interrupt registers and the MSI-X table in memory and turns a triggering control write
 * into a message in the host's memory. write() calls fire(), which latches the cause for vector 0
 * and then picks sendMsix() or sendMsi() from the configuration space as it stands at that moment.
 * The pending bits are shared between sendMsix(), which sets and clears them, and readTable(),
 * which shows them. Neither reset() nor powerCycle() touches the message counters, so report()
 * counts from construction on.
 */
#include "model/selk/selk_interrupts.h"

#include "host/host.h"
#include "model/function.h"

namespace hostsim::selk {

namespace {

constexpr uint32_t kTableDwords = kMsixVectors * kMsixEntryBytes / 4;
constexpr uint32_t kMsiCapability = 0x50;
constexpr uint32_t kMsiEnable = 1u << 16;
constexpr uint32_t kMsiDataMask = 0xFFFF;
constexpr uint32_t kMsixCapability = 0x70;
constexpr uint32_t kMsixEnable = 1u << 31;
constexpr uint32_t kMsixFunctionMask = 1u << 30;

}  // namespace

// powerCycle() indexes the table, so it has to run once the table has its full size.
Interrupts::Interrupts(Function& function) : function_(function), table_(kTableDwords, 0) { powerCycle(); }

bool Interrupts::read(uint32_t offset, uint32_t* value) {
    if (offset == kRegIntCause0) {
        *value = cause_;
        cause_ = 0;  // cleared on read
        return true;
    }
    if (offset == kRegIntControl0) {
        *value = control_[0];
        return true;
    }
    // Vector 1 sits at the base, so this range holds 63 dwords: base + 8 gives control_[3].
    if (offset >= kRegIntControlN && offset < kRegIntControlN + 4 * (kMsixVectors - 1)) {
        *value = control_[1 + (offset - kRegIntControlN) / 4];
        return true;
    }
    return false;
}

bool Interrupts::write(uint32_t offset, uint32_t value) {
    uint32_t vector = 0;
    if (offset == kRegIntCause0) {
        return true;  // the device's own
    }
    if (offset == kRegIntControl0) {
        vector = 0;
    } else if (offset >= kRegIntControlN && offset < kRegIntControlN + 4 * (kMsixVectors - 1)) {
        vector = 1 + (offset - kRegIntControlN) / 4;
    } else {
        return false;
    }
    control_[vector] = value;
    // The knob is one above the vector, so that an unset knob (0) matches none and 1 names vector
    // 0.
    const bool dead = function_.fault("msix_dead_vector") == (int64_t)vector + 1;
    if ((value & (kIntEnable | kIntSoftwareTrigger)) == (kIntEnable | kIntSoftwareTrigger) && !dead) {
        fire(vector);
        // This happens even when the message was masked or could not be written; a dead vector
        // skips it.
        control_[vector] = 0;  // the hardware clears the control after firing
    }
    return true;
}

bool Interrupts::readTable(uint32_t offset, uint32_t* value) const {
    if (offset < kTableDwords * 4) {
        *value = table_[offset / 4];
        return true;
    }
    // The 64 pending bits read as two dwords: vector 40 is bit 8 of the second.
    if (offset == kMsixPendingBits || offset == kMsixPendingBits + 4) {
        *value = (uint32_t)(pending_ >> (offset == kMsixPendingBits ? 0 : 32));
        return true;
    }
    return false;
}

bool Interrupts::writeTable(uint32_t offset, uint32_t value) {
    if (offset < kTableDwords * 4) {
        table_[offset / 4] = value;
        return true;
    }
    return offset == kMsixPendingBits || offset == kMsixPendingBits + 4;  // read-only
}

void Interrupts::reset() {
    cause_ = 0;
    control_.fill(0);
}

void Interrupts::powerCycle() {
    reset();
    for (uint32_t v = 0; v < kMsixVectors; ++v) {
        for (uint32_t k = 0; k < 4; ++k) {
            table_[4 * v + k] = k == 3 ? kMsixVectorMasked : 0;
        }
    }
    pending_ = 0;
}

nlohmann::json Interrupts::report() const { return {{"msi_messages", msiSent_}, {"msix_messages", msixSent_}}; }

void Interrupts::fire(uint32_t vector) {
    if (vector == 0) {
        cause_ |= kCauseInterrupt | kCauseSoftware;
    }
    const uint32_t msix = function_.readConfig32(kMsixCapability);
    // MSI-X takes precedence: vector 0 does not fall back to MSI when its MSI-X message fails.
    if ((msix & kMsixEnable) != 0) {
        sendMsix(vector);
    } else if (vector == 0 && (function_.readConfig32(kMsiCapability) & kMsiEnable) != 0) {
        sendMsi();
    }
}

bool Interrupts::sendMsix(uint32_t vector) {
    const uint32_t* entry = &table_[4 * vector];
    if ((function_.readConfig32(kMsixCapability) & kMsixFunctionMask) != 0 || (entry[3] & kMsixVectorMasked) != 0) {
        // The shift is 64 bits wide because vectors run up to 63.
        pending_ |= 1ull << vector;
        return false;
    }
    pending_ &= ~(1ull << vector);
    PhysicalMemory* memory = function_.host().physicalMemory();
    const uint64_t address = (uint64_t)entry[1] << 32 | entry[0];
    // Address 0 counts as an entry not set up, as after a power cycle. The counter below moves
    // just for messages the memory accepted.
    if (function_.fault("msix_none") != 0 || memory == nullptr || address == 0 ||
        !memory->write(address, &entry[2], sizeof(entry[2]))) {
        return false;
    }
    msixSent_++;
    return true;
}

bool Interrupts::sendMsi() {
    PhysicalMemory* memory = function_.host().physicalMemory();
    const uint64_t address =
        (uint64_t)function_.readConfig32(kMsiCapability + 8) << 32 | function_.readConfig32(kMsiCapability + 4);
    // Four bytes are written to the host, the upper two of them 0.
    const uint32_t data = function_.readConfig32(kMsiCapability + 12) & kMsiDataMask;
    if (function_.fault("msi_none") != 0 || memory == nullptr || address == 0 ||
        !memory->write(address, &data, sizeof(data))) {
        return false;
    }
    msiSent_++;
    return true;
}

}  // namespace hostsim::selk
