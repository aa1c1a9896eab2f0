// The clock generation unit and the recovered-clock outputs (see vexa_clock_unit.h).
#include "model/vexa/vexa_clock_unit.h"

#include <cstring>

#include "model/function.h"
#include "model/flash_store.h"
#include "model/vexa/vexa_gpio_expander.h"

namespace hostsim::vexa {

namespace {

// Answers the clock unit's firmware commands from a State kept as raw bytes in one file, and byte
// reads and writes from a second file that holds the register space. After the board check, byte
// access goes straight to the register store; other commands load a copy of State, and a setter
// checks its arguments, changes the copy and saves it whole. DPLL lock is not tracked in the
// background: a status query works it out from the mode, the reference input and the lock seen
// last, and may save as well.
constexpr uint16_t kSetErrorReporting = 0x0C60;
constexpr uint16_t kGetAbilities = 0x0C61;
constexpr uint16_t kSetInput = 0x0C62;
constexpr uint16_t kGetInput = 0x0C63;
constexpr uint16_t kSetOutput = 0x0C64;
constexpr uint16_t kGetOutput = 0x0C65;
constexpr uint16_t kGetDpllStatus = 0x0C66;
constexpr uint16_t kSetDpllConfig = 0x0C67;
constexpr uint16_t kSetRefPriority = 0x0C68;
constexpr uint16_t kGetRefPriority = 0x0C69;
constexpr uint16_t kGetInfo = 0x0C6A;
constexpr uint16_t kReadBytes = 0x0C6E;
constexpr uint16_t kWriteBytes = 0x0C6F;
constexpr uint16_t kSetRecoveredClock = 0x0630;
constexpr uint16_t kGetRecoveredClock = 0x0631;
constexpr uint16_t kRcIoError = 5;

constexpr uint8_t kInputValid = 0x00;
constexpr uint8_t kInputNoSignal = 0x1E;
constexpr uint8_t kInputEnabled = 0x01;
constexpr uint8_t kInputSetFrequency = 0x40;
constexpr uint8_t kInputSetPhase = 0x80;
constexpr uint8_t kInputFactoryFlags1 = 0x0D;  // phase and frequency adjustable, may be a reference
constexpr uint8_t kInputInUse = 0x80;
// The request bits that select which fields to set are not part of an output's stored flags.
constexpr uint8_t kOutputKeptFlags = 0x03;
constexpr uint8_t kOutputEnabled = 0x01;
constexpr uint8_t kOutputSetSource = 0x04;
constexpr uint8_t kOutputSetFrequency = 0x08;
constexpr uint8_t kOutputSetPhase = 0x10;
// Shares its bit with kOutputSetSource: in a request it asks for a new source, in an answer it
// reports a driven output.
constexpr uint8_t kOutputDriven = 0x04;
constexpr uint8_t kSourceMask = 0x1F;
constexpr uint8_t kDpllSetReference = 0x01;
constexpr uint8_t kDpllSetMode = 0x02;
constexpr uint16_t kStateLockedBit = 0x0001;
constexpr uint16_t kStateHoldoverBit = 0x0004;
constexpr uint8_t kRecoveredOff = 0xFF;
constexpr uint32_t kRegisterSpace = 0x10000;
// One read fills descriptor bytes 16 to 31, overwriting the address that was passed in 16 and 17.
constexpr uint32_t kReadCount = 16;
constexpr uint8_t kWriteMax = 7;
constexpr uint8_t kOutputsPart24 = 10;
constexpr uint8_t kOutputsPart25 = 8;

// What the inputs carry on a new board: the recovered clocks and the oscillator have a
// signal, the SMA connectors and the GNSS receiver's pulse do not.
constexpr uint32_t kPulsePerSecond = 1;
constexpr uint32_t kTenMegahertz = 10000000;

}  // namespace

ClockUnit::ClockUnit(Function& function) : function_(function) {}
ClockUnit::ClockUnit(Function& function, uint8_t fixedPart) : function_(function), fixedPart_(fixedPart) {}
ClockUnit::~ClockUnit() = default;

uint8_t ClockUnit::part(Function& function) {
    const int64_t part = function.fault("netlist_clock_unit");
    // Any other knob value counts as no clock unit, and the 0 makes topologyNode report no node.
    return part == 0x24 || part == 0x25 ? (uint8_t)part : 0;
}

bool ClockUnit::topologyNode(Function& function, uint8_t type, uint8_t index, uint16_t& handle, uint8_t& partNumber) {
    // On false, handle and partNumber are left as the caller passed them.
    if (type != kNodeTypeClockUnit || index != 0 || part(function) == 0) {
        return false;
    }
    handle = kClockUnitHandle;
    partNumber = part(function);
    return true;
}

uint8_t ClockUnit::outputCount() const { return partNumber() == 0x24 ? kOutputsPart24 : kOutputsPart25; }

ClockUnit::State ClockUnit::factoryState() {
    State s{};
    for (uint8_t i = 0; i < kClockUnitInputs; ++i) {
        Input& in = s.inputs[i];
        // Inputs 6, 7 and 8 start without a signal.
        const bool signal = i < 6 || i == 9;
        in.status = signal ? kInputValid : kInputNoSignal;
        in.flags1 = kInputFactoryFlags1;
        in.flags2 = signal ? kInputEnabled : 0;
        // Inputs 0, 1 and 8 carry 1 Hz, 2 to 5 the recovered clock rate, and the rest 10 MHz.
        in.frequency = i < 2 || i == 8 ? kPulsePerSecond : (i < 6 ? kRecoveredClockHz : kTenMegahertz);
        // One loop fills both arrays, so there must be at least as many output entries as inputs,
        // even though a part offers fewer outputs to commands.
        Output& out = s.outputs[i];
        out.flags = kOutputEnabled;
        out.source = 9;  // the oscillator
        out.frequency = kTenMegahertz;
    }
    s.dplls[0].reference = 2;
    s.dplls[1].reference = 0;
    for (Dpll& dpll : s.dplls) {
        dpll.mode = kDpllModeAutomatic;
        for (uint8_t i = 0; i < kClockUnitInputs; ++i) {
            // Each input's priority starts as its own number.
            dpll.priority[i] = i;
        }
    }
    for (RecoveredClock& r : s.recovered) {
        r.port = kRecoveredOff;
    }
    return s;
}

FlashStore& ClockUnit::memory() {
    if (!store_) {
        // The file is the memory image of State, so a change to the struct's size or layout
        // changes what an existing file means.
        store_ = std::make_unique<FlashStore>(function_.folder() + "/memory/clock_unit.bin", (uint32_t)sizeof(State));
        // Factory settings go into a newly made file; an existing one keeps its settings from
        // earlier runs.
        if (store_->madeNow()) {
            const State s = factoryState();
            store_->replace(0, &s, sizeof s);
        }
    }
    return *store_;
}

FlashStore& ClockUnit::registerSpace() {
    if (!registers_) {
        registers_ =
            std::make_unique<FlashStore>(function_.folder() + "/memory/clock_unit_registers.bin", kRegisterSpace);
    }
    return *registers_;
}

ClockUnit::State ClockUnit::load() {
    State s{};
    // A failed read falls back to factory settings instead of an error, and the next successful
    // save stores them.
    if (!memory().read(0, &s, sizeof s)) {
        s = factoryState();
    }
    return s;
}

bool ClockUnit::save(const State& s) { return memory().replace(0, &s, sizeof s); }

void ClockUnit::powerOn() {
    // Resets both stores, so settings and raw register contents do not outlive a power-on.
    save(factoryState());
    registerSpace().erase(0, kRegisterSpace);
}

uint16_t ClockUnit::dpllStatus(Descriptor& d, State& s) {
    const uint8_t index = d.u8(16);
    if (index >= kClockUnitDplls) {
        return kRcOutOfRange;
    }
    Dpll& dpll = s.dplls[index];
    // The reference is used as an index without a check here: factoryState and the DPLL config
    // command keep it below kClockUnitInputs.
    const Input& reference = s.inputs[dpll.reference];
    // Knob value 2 holds DPLL 0 out of lock; DPLL 1 is not affected.
    const bool forcedOff = index == 0 && function_.fault("dpll_lock") == 2;
    const bool locked = dpll.mode != kDpllModeFreeRun && reference.status == kInputValid &&
                        (reference.flags2 & kInputEnabled) != 0 && !forcedOff;
    uint8_t state = kDpllFreeRun;
    if (locked) {
        state = kDpllLockedHoldover;
    } else if (dpll.wasLocked != 0 && dpll.mode != kDpllModeFreeRun) {
        state = kDpllHoldover;
    }
    // wasLocked stays 1 in holdover, so repeated queries keep answering holdover and the file is
    // written just when the value flips.
    const bool changed = dpll.wasLocked != (state != kDpllFreeRun ? 1 : 0);
    dpll.wasLocked = state != kDpllFreeRun ? 1 : 0;
    // The reference starts at bit 8 and the state at bit 13, which leaves room for references up
    // to 31; reference 2 contributes 0x0200.
    uint16_t word = (uint16_t)(dpll.reference << 8 | state << 13);
    if (locked) {
        word |= kStateLockedBit;
    }
    if (state == kDpllLockedHoldover || state == kDpllHoldover) {
        word |= kStateHoldoverBit;
    }
    const int64_t offset = locked ? function_.fault("clock_unit_phase_offset") : 0;
    // An offset of -1 becomes 0xFFFFFFFFFFFF, sent as 0xFFFF in the high part and 0xFFFFFFFF in
    // the low part.
    const uint64_t raw = (uint64_t)offset & 0xFFFFFFFFFFFFull;  // 48 bits, two's complement
    // Clears what is left of the request but keeps the DPLL index in byte 16; it has to come
    // before the answer fields are set.
    memset(&d.bytes[17], 0, 15);
    d.set8(17, (uint8_t)(reference.status & 0x7F));
    d.set16(18, word);
    d.set16(20, (uint16_t)(raw >> 32));
    d.set32(24, (uint32_t)raw);
    d.set8(28, dpll.mode);
    if (changed && !save(s)) {
        return kRcIoError;
    }
    return kRcOk;
}

uint16_t ClockUnit::registers(Descriptor& d) {
    // Widened to 32 bits so that the range checks cannot wrap: a read at 0xFFF8 ends at 0x10008
    // and is refused.
    const uint32_t address = d.u16(16);
    if (d.opcode() == kReadBytes) {
        uint8_t data[kReadCount];
        if (address + kReadCount > kRegisterSpace) {
            return kRcOutOfRange;
        }
        if (!registerSpace().read(address, data, kReadCount)) {
            return kRcIoError;
        }
        memcpy(&d.bytes[16], data, kReadCount);
        return kRcOk;
    }
    const uint8_t count = d.u8(18);
    // The length is checked before the range, so a count of 8 at the end of the space answers
    // invalid, not out of range.
    if (count > kWriteMax) {
        return kRcInvalid;
    }
    if (address + count > kRegisterSpace) {
        return kRcOutOfRange;
    }
    // A write of no bytes succeeds without touching the store.
    return count == 0 || registerSpace().replace(address, &d.bytes[19], count) ? kRcOk : kRcIoError;
}

uint16_t ClockUnit::execute(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack) {
    if (partNumber() == 0) {
        return kRcNoSuchResource;  // no clock unit on this board
    }
    // Byte access works on its own store, so it is handled before State is loaded.
    if (d.opcode() == kReadBytes || d.opcode() == kWriteBytes) {
        return registers(d);
    }
    // The cases edit this copy. Those that break reach the save at the end; those that return,
    // refusals included, skip it.
    State s = load();
    const uint8_t index = d.u8(16);
    switch (d.opcode()) {
    case kSetErrorReporting: s.errorReporting = (uint8_t)(d.u8(16) & 0x03); break;
    case kGetAbilities: {
        if (buffer.size() != kClockUnitAbilitiesSize) {
            return kRcInvalid;
        }
        buffer.assign(kClockUnitAbilitiesSize, 0);
        // One bit per usable pin: ten outputs give 0x3FF, eight give 0xFF.
        const uint64_t inputs = (1ull << kClockUnitInputs) - 1;
        const uint64_t outputs = (1ull << outputCount()) - 1;
        const uint32_t dplls = kClockUnitDplls;
        memcpy(&buffer[0], &inputs, 8);
        memcpy(&buffer[8], &outputs, 8);
        memcpy(&buffer[16], &dplls, 4);
        buffer[20] = partNumber();
        dataBack = true;
        return kRcOk;
    }
    case kSetInput: {
        if (index >= kClockUnitInputs) {
            return kRcOutOfRange;
        }
        Input& in = s.inputs[index];
        if ((d.u8(17) & kInputSetFrequency) != 0) {
            in.frequency = d.u32(20);
        }
        if ((d.u8(17) & kInputSetPhase) != 0) {
            in.phaseDelay = (int32_t)d.u32(24);
        }
        // Replaced on every call, unlike frequency and phase, so a caller changing just one of
        // those must pass the current flags again.
        in.flags2 = d.u8(18);
        break;
    }
    case kGetInput: {
        if (index >= kClockUnitInputs) {
            return kRcOutOfRange;
        }
        const Input& in = s.inputs[index];
        bool inUse = false;
        for (const Dpll& dpll : s.dplls) {
            // Worked out from the DPLLs at each query and merged into the answer, so it cannot go
            // stale in the stored flags.
            inUse = inUse || dpll.reference == index;
        }
        memset(&d.bytes[17], 0, 15);
        d.set8(17, in.status);
        d.set8(18, in.type);
        d.set8(19, (uint8_t)(in.flags1 | (inUse ? kInputInUse : 0)));
        d.set32(20, in.frequency);
        d.set32(24, (uint32_t)in.phaseDelay);
        d.set8(28, in.flags2);
        return kRcOk;
    }
    case kSetOutput: {
        if (index >= outputCount()) {
            return kRcOutOfRange;
        }
        const uint8_t flags = d.u8(17);
        // The source is checked before the output is touched, and kGetOutput relies on it being a
        // valid input index.
        if ((flags & kOutputSetSource) != 0 && (d.u8(18) & kSourceMask) >= kClockUnitInputs) {
            return kRcOutOfRange;
        }
        Output& out = s.outputs[index];
        // Flags 0x0D (enable, set source, set frequency) are stored as 0x01. The enable bit is
        // taken from every request, so leaving it out turns the output off.
        out.flags = (uint8_t)(flags & kOutputKeptFlags);
        if ((flags & kOutputSetSource) != 0) {
            out.source = (uint8_t)(d.u8(18) & kSourceMask);
        }
        if ((flags & kOutputSetFrequency) != 0) {
            out.frequency = d.u32(20);
        }
        if ((flags & kOutputSetPhase) != 0) {
            out.phaseDelay = (int32_t)d.u32(24);
        }
        break;
    }
    case kGetOutput: {
        if (index >= outputCount()) {
            return kRcOutOfRange;
        }
        const Output& out = s.outputs[index];
        // An enabled output whose source has no valid signal is reported as not driven.
        const bool driven = (out.flags & kOutputEnabled) != 0 && s.inputs[out.source].status == kInputValid;
        memset(&d.bytes[17], 0, 15);
        d.set8(17, (uint8_t)(out.flags | (driven ? kOutputDriven : 0)));
        d.set8(18, out.source);
        d.set32(20, out.frequency);
        d.set32(24, (uint32_t)out.phaseDelay);
        return kRcOk;
    }
    case kGetDpllStatus: return dpllStatus(d, s);
    case kSetDpllConfig: {
        if (index >= kClockUnitDplls) {
            return kRcOutOfRange;
        }
        const uint8_t flags = d.u8(17);
        const uint8_t mode = d.u8(28);
        // Both arguments are checked before either is applied, so a bad mode cannot let a new
        // reference through.
        if ((flags & kDpllSetReference) != 0 && d.u8(19) >= kClockUnitInputs) {
            return kRcOutOfRange;
        }
        if ((flags & kDpllSetMode) != 0 && mode != kDpllModeAutomatic && mode != kDpllModeForced &&
            mode != kDpllModeFreeRun) {
            return kRcInvalid;
        }
        if ((flags & kDpllSetReference) != 0) {
            s.dplls[index].reference = d.u8(19);
        }
        if ((flags & kDpllSetMode) != 0) {
            s.dplls[index].mode = mode;
            if (mode == kDpllModeFreeRun) {
                // Forgets the earlier lock, so leaving free run without a usable reference answers
                // free run and not holdover.
                s.dplls[index].wasLocked = 0;
            }
        }
        break;
    }
    case kSetRefPriority:
    case kGetRefPriority: {
        const uint8_t input = d.u8(17);
        // Set and get share this check; byte 16 selects the DPLL and byte 17 the input.
        if (index >= kClockUnitDplls || input >= kClockUnitInputs) {
            return kRcOutOfRange;
        }
        if (d.opcode() == kGetRefPriority) {
            d.set8(18, s.dplls[index].priority[input]);
            return kRcOk;
        }
        s.dplls[index].priority[input] = d.u8(18);
        break;
    }
    case kGetInfo:
        d.set32(16, partNumber());
        d.set32(20, kClockUnitConfigVersion);
        d.set32(24, kClockUnitFirmwareVersion);
        memset(&d.bytes[28], 0, 4);
        return kRcOk;
    case kSetRecoveredClock: {
        if (index >= kRecoveredClockOutputs) {
            return kRcOutOfRange;
        }
        // The low three bits of the function number serve as the port, so function 9 would give 1.
        const uint8_t port = (uint8_t)(function_.description().location.function & 7);
        RecoveredClock& r = s.recovered[index];
        r.enabled = d.u8(18) != 0 ? 1 : 0;
        // A disabled output is stored with the off marker, while the answer below carries the
        // caller's port either way.
        r.port = r.enabled != 0 ? port : kRecoveredOff;
        d.set32(20, port);
        break;
    }
    case kGetRecoveredClock: {
        if (index >= kRecoveredClockOutputs) {
            return kRcOutOfRange;
        }
        const RecoveredClock& r = s.recovered[index];
        d.set8(17, r.port);
        d.set8(18, r.enabled);
        d.set32(20, r.enabled != 0 ? kRecoveredClockHz : 0);
        return kRcOk;
    }
    default: return kRcBadOpcode;
    }
    // Reached by the setters; a failed write is reported as an I/O error.
    return save(s) ? kRcOk : kRcIoError;
}

}  // namespace hostsim::vexa
