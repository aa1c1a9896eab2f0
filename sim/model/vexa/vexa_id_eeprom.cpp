// The identification EEPROM and its write-protect pin (see vexa_id_eeprom.h).
#include "model/vexa/vexa_id_eeprom.h"

#include <cstring>
#include <filesystem>
#include <string>

#include "model/function.h"
#include "model/flash_store.h"
#include "model/vexa/vexa_gpio_expander.h"
#include "model/vexa/vexa_id_eeprom_image.h"

namespace hostsim::vexa {

namespace {

constexpr uint16_t kOpcodeTopologyPin = 0x06E1;
constexpr uint16_t kOpcodeI2cRead = 0x06E2;
constexpr uint16_t kOpcodeI2cWrite = 0x06E3;
constexpr uint16_t kRcIoError = 5;
constexpr uint8_t kSelectorFlags = 0x60;
constexpr uint32_t kI2cReadMax = 16;  // the answer's parameter bytes
constexpr uint32_t kI2cWriteMax = 4;  // bytes 28..31 of the command

}  // namespace

IdEeprom::IdEeprom(Function& function) : function_(function) {}
IdEeprom::~IdEeprom() = default;

uint8_t IdEeprom::nodeType(Function& function) {
    switch (function.fault("netlist_id_eeprom")) {
    case 0x43: return 8;
    case 0x10: return 7;
    default: return 0;
    }
}

FlashStore& IdEeprom::memory() {
    if (!store_) {
        const std::string path = function_.folder() + "/memory/id_eeprom.bin";
        const bool made = !std::filesystem::exists(path);
        store_ = std::make_unique<FlashStore>(path, kIdEepromSize);
        // A board programmed at the factory: the default identification, when the chip is made.
        if (made && function_.fault("id_eeprom_programmed") != 0) {
            const std::vector<uint8_t> image = buildIdEepromImage(NetlistIdentity{});
            store_->replace(0, image.data(), (uint32_t)image.size());
        }
    }
    return *store_;
}

bool IdEeprom::answers(const Descriptor& d) const {
    switch (d.opcode()) {
    case kOpcodeI2cRead:
    case kOpcodeI2cWrite: return d.u16(20) == kIdEepromNodeHandle;
    case kOpcodeTopologyPin: return d.u16(20) == kIdEepromNodeHandle;
    default: return false;
    }
}

uint16_t IdEeprom::execute(Descriptor& d) {
    const uint8_t type = nodeType(function_);
    if (type == 0) {
        return kRcNoSuchResource;  // no such node on this board
    }
    switch (d.opcode()) {
    case kOpcodeI2cRead: return read(d);
    case kOpcodeI2cWrite: return write(d);
    case kOpcodeTopologyPin: return pinLookup(d);
    default: return kRcBadOpcode;
    }
}

uint16_t IdEeprom::read(Descriptor& d) {
    const uint32_t length = d.u8(24) & 0xF;
    const uint32_t offset = d.u16(22);
    if ((d.u8(18) & 0x0F) != nodeType(function_) || length == 0 || length > kI2cReadMax ||
        offset + length > kIdEepromSize) {
        return kRcInvalid;
    }
    uint8_t data[kI2cReadMax];
    if (!memory().read(offset, data, length)) {
        return kRcIoError;
    }
    memset(&d.bytes[16], 0, 16);
    memcpy(&d.bytes[16], data, length);
    return kRcOk;
}

uint16_t IdEeprom::write(Descriptor& d) {
    const uint32_t length = d.u8(24) & 0xF;
    const uint32_t offset = d.u16(22);
    if ((d.u8(18) & 0x0F) != nodeType(function_) || length == 0 || length > kI2cWriteMax ||
        offset + length > kIdEepromSize) {
        return kRcInvalid;
    }
    const int64_t failAt = function_.fault("id_eeprom_write_fail_at");
    if (failAt != failKnobSeen_) {
        failKnobSeen_ = failAt;  // a new value starts a new count
        writeCount_ = 0;
    }
    if (failAt > 0 && ++writeCount_ == (uint64_t)failAt) {
        return kRcIoError;
    }
    if (nodeType(function_) == 8 && function_.fault("id_eeprom_no_wp_pin") == 0 && writeProtectLevel_ &&
        writeProtectLevel_()) {
        return kRcOk;  // the chip acknowledges and keeps its bytes
    }
    return memory().replace(offset, &d.bytes[28], length) ? kRcOk : kRcIoError;
}

uint16_t IdEeprom::pinLookup(Descriptor& d) {
    const uint8_t selector = (uint8_t)(d.u8(22) & ~kSelectorFlags);
    if (nodeType(function_) != 8 || function_.fault("id_eeprom_no_wp_pin") != 0 ||
        selector != kIdEepromWriteProtectSelector) {
        return kRcNoSuchResource;
    }
    d.set16(20, kIdEepromGpioNodeHandle);
    d.set8(23, kIdEepromWriteProtectPin);
    return kRcOk;
}

bool IdEeprom::store(uint32_t offset, const std::vector<uint8_t>& bytes) {
    if (offset > kIdEepromSize || bytes.size() > kIdEepromSize - offset) {
        return false;
    }
    return memory().replace(offset, bytes.data(), (uint32_t)bytes.size());
}

}  // namespace hostsim::vexa
