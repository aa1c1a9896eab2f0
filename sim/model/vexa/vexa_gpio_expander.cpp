// The GPIO expander behind the link topology's GPIO controller (see vexa_gpio_expander.h).
#include "model/vexa/vexa_gpio_expander.h"

#include "model/function.h"
#include "model/flash_store.h"
#include "model/vexa/vexa_id_eeprom.h"

namespace hostsim::vexa {

namespace {

constexpr uint16_t kOpcodeTopologyPin = 0x06E1;
constexpr uint16_t kOpcodeSetGpio = 0x06EC;
constexpr uint16_t kOpcodeGetGpio = 0x06ED;
constexpr uint16_t kRcIoError = 5;
constexpr uint16_t kOpcodeI2cRead = 0x06E2;
constexpr uint16_t kOpcodeI2cWrite = 0x06E3;
constexpr uint8_t kGnssAbsentBit = 0x10;
constexpr uint8_t kSelectorFlags = 0x60;
constexpr uint32_t kStoreSize = kGpioExpanderPins / 8;  // one bit per pin, erased = high

}  // namespace

static_assert(kGpioExpanderHandle == kIdEepromGpioNodeHandle, "the EEPROM's write-protect pin is on the expander");

GpioExpander::GpioExpander(Function& function) : function_(function) {}
GpioExpander::~GpioExpander() = default;

bool GpioExpander::present(Function& function) {
    if (function.fault("netlist_gpio_expander") != 0) {
        return true;
    }
    return IdEeprom::nodeType(function) == 8 && function.fault("id_eeprom_no_wp_pin") == 0;
}

bool GpioExpander::topologyNode(Function& function, uint8_t type, uint8_t index, uint16_t& handle, uint8_t& part) {
    if (type != kNodeTypeGpio || index > 1 || !present(function)) {
        return false;
    }
    handle = index == 0 ? kGpioControllerHandle : kGpioExpanderHandle;
    part = index == 0 ? kGpioControllerPart : kGpioExpanderPart;
    return true;
}

FlashStore& GpioExpander::memory() {
    if (!store_) {
        store_ = std::make_unique<FlashStore>(function_.folder() + "/memory/gpio_expander.bin", kStoreSize);
    }
    return *store_;
}

bool GpioExpander::answers(const Descriptor& d) const {
    switch (d.opcode()) {
    case kOpcodeSetGpio:
    case kOpcodeGetGpio: return d.u16(16) == kGpioExpanderHandle;
    case kOpcodeTopologyPin: return d.u16(20) == kGpioControllerHandle;
    case kOpcodeI2cRead:
    case kOpcodeI2cWrite: return d.u16(20) == kGpioExpanderHandle;
    default: return false;
    }
}

bool GpioExpander::level(uint8_t pin) {
    uint8_t bits[kStoreSize] = {};
    if (pin >= kGpioExpanderPins || !memory().read(0, bits, kStoreSize)) {
        return false;
    }
    return (bits[pin / 8] >> (pin % 8) & 1) != 0;
}

void GpioExpander::powerOn() { memory().erase(0, kStoreSize); }

uint16_t GpioExpander::i2c(Descriptor& d) {
    const uint16_t reg = d.u16(22);
    if (reg >= registers_.size() || (d.u8(24) & 0xF) != 1) {
        return kRcOutOfRange;
    }
    if (d.opcode() == kOpcodeI2cWrite) {
        registers_[reg] = d.u8(28);
        return kRcOk;
    }
    uint8_t value = registers_[reg];
    if (reg == 0) {
        value = function_.fault("gnss_fitted") != 0 ? (uint8_t)(value & ~kGnssAbsentBit)
                                                    : (uint8_t)(value | kGnssAbsentBit);
    }
    d.set8(16, value);
    return kRcOk;
}

uint16_t GpioExpander::execute(Descriptor& d) {
    if (d.opcode() == kOpcodeI2cRead || d.opcode() == kOpcodeI2cWrite) {
        return i2c(d);
    }
    if (d.opcode() == kOpcodeTopologyPin) {
        // Only the expander hangs off the controller; its pins are addressed by number.
        const uint8_t selector = (uint8_t)(d.u8(22) & ~kSelectorFlags);
        if (selector != kGpioExpanderSelector) {
            return kRcNoSuchResource;
        }
        d.set16(20, kGpioExpanderHandle);
        d.set8(23, 0);
        return kRcOk;
    }
    const uint8_t pin = d.u8(18);
    if (pin >= kGpioExpanderPins) {
        return kRcOutOfRange;
    }
    if (d.opcode() == kOpcodeGetGpio) {
        d.set8(19, level(pin) ? 1 : 0);
        return kRcOk;
    }
    uint8_t bits[kStoreSize] = {};
    if (!memory().read(0, bits, kStoreSize)) {
        return kRcIoError;
    }
    const uint8_t mask = (uint8_t)(1u << (pin % 8));
    bits[pin / 8] = d.u8(19) != 0 ? (uint8_t)(bits[pin / 8] | mask) : (uint8_t)(bits[pin / 8] & ~mask);
    return memory().replace(0, bits, kStoreSize) ? kRcOk : kRcIoError;
}

}  // namespace hostsim::vexa
