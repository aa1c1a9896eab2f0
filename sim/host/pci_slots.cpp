// Slot power of the simulated host's PCI Express bridges: the functions below a slot vanish
// while its power is off and come back in their power-on state.
#include "host/pci_slots.h"

#include <cstring>
#include <vector>

#include "host/host.h"
#include "model/device_model.h"
#include "model/function.h"

namespace hostsim {

namespace {

constexpr uint32_t kHeaderType = 0x0E;
constexpr uint8_t kHeaderTypeBridge = 0x01;
constexpr uint32_t kSecondaryBus = 0x19;
constexpr uint32_t kSubordinateBus = 0x1A;
constexpr uint32_t kCapabilityPointer = 0x34;
constexpr uint8_t kCapabilityExpress = 0x10;
constexpr uint32_t kCapabilityWalkLimit = 48;  // a list that loops ends here
constexpr uint32_t kSlotCapabilities = 20;     // from the capability
constexpr uint32_t kSlotControl = 24;
constexpr uint32_t kSlotCapPowerController = 1u << 1;
constexpr uint32_t kSlotCapPowerIndicator = 1u << 4;
constexpr uint16_t kSlotControlPowerOff = 1u << 10;
constexpr uint32_t kCommand = 0x04;
constexpr uint32_t kFirstBar = 0x10;
constexpr uint32_t kBarsType0 = 6;
constexpr uint32_t kBarsType1 = 2;

// Set while this thread reads or writes configuration space for the slots themselves: those
// accesses see the bytes as they are and switch nothing.
thread_local bool t_slotWork = false;

// Restores the value it found instead of clearing the flag, so that scopes can nest: the end of an
// inner one does not re-enable slot handling for the outer one.
struct SlotWork {
    SlotWork() : outer(t_slotWork) { t_slotWork = true; }
    ~SlotWork() { t_slotWork = outer; }
    const bool outer;
};

uint8_t configByte(Function& f, uint32_t offset) {
    // Stays 0xFF if the read leaves the byte unwritten, which is also what a function without
    // power reads as, so the callers need not look at the result.
    uint8_t b = 0xFF;
    (void)f.readConfig(offset, &b, 1);
    return b;
}

// The mask drops bit 7, the multi-function flag. A function without power reads 0xFF, which gives
// 0x7F and so does not count as a bridge.
bool isBridge(Function& f) { return (configByte(f, kHeaderType) & 0x7F) == kHeaderTypeBridge; }

uint32_t capabilityOf(Function& f) {
    // Capabilities sit on 4-byte boundaries above the 64-byte header, so the low two bits are
    // dropped and an offset below 0x40, such as the closing 0, ends the list. The 192 bytes from
    // 0x40 to 0xFF hold at most 48 entries, hence the walk limit.
    uint32_t at = configByte(f, kCapabilityPointer) & 0xFC;
    for (uint32_t i = 0; i < kCapabilityWalkLimit && at >= 0x40; ++i) {
        if (configByte(f, at) == kCapabilityExpress) {
            return at;
        }
        at = configByte(f, at + 1) & 0xFC;
    }
    return 0;
}

// The slot switches its power: it has a power controller and the power follows the control bit.
bool slotSwitches(Function& bridge) {
    return bridge.fault("slot_power_stuck") == 0 && bridge.fault("slot_no_power_controller") == 0;
}

// The power-on configuration space of a function: as the host built it, with the BARs' addresses
// and the command register cleared (the BARs' type bits stay).
std::vector<uint8_t> powerOnConfigSpace(const FunctionDescription& d) {
    std::vector<uint8_t> c = buildConfigSpace(d);
    const uint32_t bars = (c[kHeaderType] & 0x7F) == kHeaderTypeBridge ? kBarsType1 : kBarsType0;
    // Set when the previous BAR was the lower half of a 64-bit one. The next dword is then pure
    // address, so it is cleared whole and its low bits are not read as type bits. For example,
    // 0xF000000C becomes 0x0000000C and the dword after it becomes 0.
    bool upperHalf = false;
    for (uint32_t i = 0; i < bars; ++i) {
        uint32_t v = 0;
        memcpy(&v, &c[kFirstBar + 4 * i], 4);
        if (upperHalf) {
            v = 0;
            upperHalf = false;
        } else if ((v & 0x1) != 0) {
            v &= 0x3;  // I/O
        } else {
            upperHalf = (v & 0x6) == 0x4;  // 64-bit memory: the next dword is its upper half
            v &= 0xF;
        }
        memcpy(&c[kFirstBar + 4 * i], &v, 4);
    }
    c[kCommand] = 0;
    c[kCommand + 1] = 0;
    return c;
}

// Callers hold a SlotWork, so the configuration writes made here, which may cover the slot control
// of a bridge further down, do not switch power in turn.
void switchPower(Function& bridge, bool on) {
    const uint8_t secondary = configByte(bridge, kSecondaryBus);
    const uint8_t subordinate = configByte(bridge, kSubordinateBus);
    const PciLocation self = bridge.description().location;
    std::vector<Function*> below;
    for (Function* f : bridge.host().functions()) {
        const PciLocation& at = f->description().location;
        if (f != &bridge && at.segment == self.segment && at.bus >= secondary && at.bus <= subordinate) {
            below.push_back(f);
        }
    }
    for (Function* f : below) {
        // A function already in the wanted state is left alone, so that switching on does not
        // reset one that kept running.
        if (f->powered() == on) {
            continue;
        }
        // The power flag changes first, because a function without power takes no configuration
        // write. The model's power cycle comes last, when the configuration space is back in its
        // power-on state.
        f->update([on](FunctionDescription& d) { d.slotPowerOff = !on; });
        if (on) {
            const std::vector<uint8_t> config = powerOnConfigSpace(f->description());
            (void)f->writeConfig(0, config.data(), (uint32_t)config.size());
            f->model().powerCycle();
        }
    }
}

}  // namespace

uint32_t expressCapabilityOf(Function& f) {
    SlotWork work;
    return capabilityOf(f);
}

SlotControlWrite::SlotControlWrite(Function& f, uint32_t offset, uint32_t length) : f_(f) {
    // A write made by the slot code itself leaves at_ at 0, which turns finish() into a no-op.
    if (t_slotWork) {
        return;
    }
    SlotWork work;
    if (!isBridge(f)) {
        return;
    }
    const uint32_t cap = capabilityOf(f);
    const uint32_t control = cap + kSlotControl;
    // Tests whether the write overlaps the two bytes of slot control. With the capability at 0x40
    // they are 0x58 and 0x59: a 1-byte write at 0x59 counts, a 2-byte write at 0x5A does not.
    if (cap == 0 || offset >= control + 2 || offset + length <= control) {
        return;
    }
    (void)f.readConfig(control, &before_, 2);
    at_ = control;
}

void SlotControlWrite::finish() {
    if (at_ == 0) {
        return;
    }
    SlotWork work;
    uint16_t after = 0;
    (void)f_.readConfig(at_, &after, 2);
    // Bit 10 is compared with its value before the write, so rewriting the same value, or changing
    // other bits, switches nothing.
    if (((after ^ before_) & kSlotControlPowerOff) == 0) {
        return;
    }
    // Just bit 10 goes back to its old value; the other slot control bits keep what was written.
    if (f_.fault("slot_power_stuck") != 0) {
        after = (uint16_t)((after & ~kSlotControlPowerOff) | (before_ & kSlotControlPowerOff));
        (void)f_.writeConfig(at_, &after, 2);
        return;
    }
    if (slotSwitches(f_)) {
        switchPower(f_, (after & kSlotControlPowerOff) == 0);
    }
}

void powerOnEverySlot(Host& host) {
    SlotWork work;
    for (Function* f : host.functions()) {
        // A bridge that is itself without power cannot be read or written here. It gets its
        // power-on configuration space when the slot above it is switched on.
        if (!f->powered() || !isBridge(*f)) {
            continue;
        }
        const uint32_t cap = capabilityOf(*f);
        if (cap == 0) {
            continue;
        }
        uint16_t control = 0;
        (void)f->readConfig(cap + kSlotControl, &control, 2);
        if ((control & kSlotControlPowerOff) == 0) {
            continue;
        }
        control = (uint16_t)(control & ~kSlotControlPowerOff);
        (void)f->writeConfig(cap + kSlotControl, &control, 2);
        // The knobs are not consulted here. Where the slot never switched anything, the functions
        // below still have power and switchPower skips them.
        switchPower(*f, true);
    }
}

void showSlotCapabilities(Function& f, uint32_t offset, uint32_t length, void* data) {
    if (t_slotWork) {
        return;
    }
    const bool noController = f.fault("slot_no_power_controller") != 0;
    const bool noIndicator = f.fault("slot_no_power_indicator") != 0;
    if (!noController && !noIndicator) {
        return;
    }
    SlotWork work;
    if (!isBridge(f)) {
        return;
    }
    const uint32_t cap = capabilityOf(f);
    if (cap == 0) {
        return;
    }
    // With both knobs set this is 0x12, so the first capability byte is masked with 0xED and the
    // other three stay as they are.
    const uint32_t hidden = (noController ? kSlotCapPowerController : 0) | (noIndicator ? kSlotCapPowerIndicator : 0);
    // Works byte by byte because a read may cover part of the register: a 1-byte read at
    // capability + 21 starts past both bits and comes back unchanged.
    for (uint32_t b = 0; b < 4; ++b) {
        const uint32_t at = cap + kSlotCapabilities + b;
        if (at >= offset && at < offset + length) {
            static_cast<uint8_t*>(data)[at - offset] &= (uint8_t) ~(hidden >> (8 * b));
        }
    }
}

}  // namespace hostsim
