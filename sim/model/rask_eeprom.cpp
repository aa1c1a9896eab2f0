// The Rask PHY's EEPROM behind its I2C/MDIO bridge (see rask_eeprom.h).
#include "model/rask_eeprom.h"

#include "model/function.h"
#include "model/flash_store.h"

namespace hostsim {

namespace {

// Models an I2C EEPROM behind an MDIO bridge as a few latched registers over a byte store. The
// address and write data have to be loaded first, because writing the command register runs the
// operation at once in start(), which moves the byte and leaves a code and a data byte. Status
// reads report that pair, and they alone carry a running operation on to done.
constexpr uint16_t kRead = 0x0100;
constexpr uint16_t kAddressBit16 = 0x0800;
constexpr uint16_t kDeviceAddressMask = 0x00FE;  // bit 0 is the I2C read/write bit
constexpr uint16_t kCodeDone = 0;
constexpr uint16_t kCodeInProgress = 2;
constexpr uint16_t kCodeNoAcknowledge = 3;
constexpr uint16_t kCodePhyHoldsEeprom = 4;
constexpr uint16_t kStatusKnown = 0x0002;
constexpr uint32_t kWriteCycleReads = 1;

}  // namespace

RaskEeprom::RaskEeprom(Function& function) : function_(function) {}
// Defined here because the header only forward-declares FlashStore, and unique_ptr needs the
// complete type to delete it.
RaskEeprom::~RaskEeprom() = default;

std::string RaskEeprom::path(Function& function) { return function.folder() + "/memory/rask_eeprom.bin"; }

FlashStore& RaskEeprom::memory() {
    // Made on first use, which start() reaches only for an acknowledged operation.
    if (!store_) {
        store_ = std::make_unique<FlashStore>(path(function_), kRaskEepromSize);
    }
    return *store_;
}

bool RaskEeprom::owns(uint8_t device, uint16_t reg) {
    if (device == kRaskBridgeDevice) {
        return reg >= kRaskBridgeCommand && reg <= kRaskBridgeWriteData;
    }
    return device == kRaskEepromStatusDevice && reg == kRaskEepromStatus;
}

uint16_t RaskEeprom::read(uint8_t device, uint16_t reg) {
    if (device == kRaskEepromStatusDevice) {
        const bool known = function_.fault("rask_eeprom_absent") == 0 && function_.fault("rask_eeprom_unknown") == 0;
        return known ? kStatusKnown : 0;
    }
    switch (reg) {
    case kRaskBridgeCommand: return command_;
    case kRaskBridgeAddress: return address_;
    case kRaskBridgeWriteData: return writeData_;
    default: break;
    }
    // The status: an operation in progress finishes after its reads.
    if (code_ == kCodeInProgress && function_.fault("rask_eeprom_stuck") == 0) {
        // After writing 0x5A, busyReads_ is 1: the first status read gives 0x025A, the second
        // 0x005A. A read operation starts at 0 and shows code 0 on the first.
        if (busyReads_ > 0) {
            --busyReads_;
        } else {
            code_ = kCodeDone;
        }
    }
    return (uint16_t)(code_ << 8 | data_);
}

void RaskEeprom::write(uint8_t device, uint16_t reg, uint16_t value, bool toolHolds) {
    if (device != kRaskBridgeDevice) {
        return;  // the EEPROM status is the PHY's to set
    }
    switch (reg) {
    case kRaskBridgeCommand:
        command_ = value;
        start(value, toolHolds);
        break;
    case kRaskBridgeAddress: address_ = value; break;
    case kRaskBridgeWriteData: writeData_ = value; break;
    default: break;  // the status is read-only
    }
}

// Each call with a positive knob counts one operation, so call it once per operation. The equality
// test fails just the N-th; later ones pass.
bool RaskEeprom::failsNow() {
    const int64_t failAt = function_.fault("rask_eeprom_fail_at");
    if (failAt != failKnobSeen_) {
        failKnobSeen_ = failAt;  // a new value starts a new count
        operations_ = 0;
    }
    return failAt > 0 && ++operations_ == (uint64_t)failAt;
}

void RaskEeprom::start(uint16_t command, bool toolHolds) {
    const bool read = (command & kRead) != 0;
    // Command 0x09A0 with address_ 0x1234 gives 0x11234; the highest possible address, 0x1FFFF, is
    // the store's last byte.
    const uint32_t address = ((command & kAddressBit16) != 0 ? 0x10000u : 0u) | address_;
    busyReads_ = 0;
    if (!toolHolds) {
        code_ = kCodePhyHoldsEeprom;  // the PHY's firmware owns the bus
        return;
    }
    // failsNow() comes last so that && skips it: operations refused for their device address or an
    // absent EEPROM are not counted.
    const bool acknowledged = (command & kDeviceAddressMask) == kRaskBridgeDeviceAddress &&
                              function_.fault("rask_eeprom_absent") == 0 && !failsNow();
    if (!acknowledged) {
        code_ = kCodeNoAcknowledge;
        data_ = 0xFF;
        return;
    }
    code_ = kCodeInProgress;
    if (read) {
        memory().read(address, &data_, 1);
        return;
    }
    data_ = (uint8_t)writeData_;
    memory().replace(address, &data_, 1);
    busyReads_ = kWriteCycleReads;
}

}  // namespace hostsim
