// The Rask PHY's registers, SBus, Qrln RAM and temperature sensor (see rask_phy.h).
#include "model/rask_phy.h"

#include "model/function.h"

namespace hostsim {

namespace {

// Emulates a PHY's MDIO register space, where a few registers trigger work and the rest just hold
// what was written. A write to the SBus execute register runs the latched command through
// execute() into sbusWrite(), which keeps a second register map, gathers burst uploads and answers
// version, build and CRC requests from it. Operands therefore have to be written before the
// register that starts the operation. Work is done inside the triggering write; busy states are
// only simulated in what later reads return. EEPROM registers are passed to the bridge model
// before any other decoding.
constexpr uint8_t kDevice = 0x1F;
constexpr uint16_t kRegVersion = 0x0000;
constexpr uint16_t kRegArbitration = 0xF418;
constexpr uint16_t kRegTemperature = 0xF707;
constexpr uint16_t kSbusCommand = 0xF441;
constexpr uint16_t kSbusAddress = 0xF442;
constexpr uint16_t kSbusExecute = 0xF443;
constexpr uint16_t kSbusWriteLow = 0xF444;
constexpr uint16_t kSbusWriteHigh = 0xF445;
constexpr uint16_t kSbusReadLow = 0xF448;
constexpr uint16_t kSbusReadHigh = 0xF449;
constexpr uint16_t kSbusCommandWrite = 0x21;
constexpr uint16_t kSbusCommandRead = 0x22;
constexpr uint16_t kQrlnAddress = 0xF840;
constexpr uint16_t kQrlnWrite = 0xF841;
constexpr uint16_t kQrlnRead = 0xF842;
constexpr uint16_t kQrlnGo = 0xF843;
constexpr uint16_t kQrlnIncrement = 0xF844;
constexpr uint16_t kQrlnGoWrite = 2;
constexpr uint16_t kQrlnGoRead = 1;
constexpr uint16_t kQrlnBusy = 0x0002;
constexpr uint8_t kSerdes = 1;
constexpr uint8_t kSbusModule = 0xFD;
constexpr uint8_t kSerdesBroadcast = 0xFF;
constexpr uint8_t kKind1Request = 2;
constexpr uint8_t kKind1Trigger = 7;
constexpr uint8_t kKind1Result = 8;
constexpr uint32_t kKind1Busy = 0x8000;
constexpr uint8_t kKind2Request = 3;
constexpr uint8_t kKind2Result = 4;
constexpr uint32_t kKind2Busy = 0x10000;
constexpr uint32_t kSerdesBuildCode = 0x3F;
constexpr uint32_t kSerdesCrcCode = 0x3C;
constexpr uint32_t kSbusCrcCode = 2;
// Burst uploads: the register the words go to, the control register and its burst bit, and
// the control value that ends the upload (IMEM off).
constexpr uint8_t kSbusBurstData = 0x14;
constexpr uint8_t kSbusControl = 0x01;
constexpr uint8_t kSbusBurstMode = 0x03;
constexpr uint32_t kSbusBurstOn = 0x80000000;
constexpr uint32_t kSbusImemOff = 0x40;
constexpr uint8_t kSerdesBurstData = 0x0A;
constexpr uint8_t kSerdesControl = 0x00;
constexpr uint32_t kSerdesBurstOn = 0x40000000;

constexpr uint8_t kPcsDevice = 3;
constexpr uint16_t kPcsLoopbackBit = 0x4000;
constexpr uint16_t kPcsLoopbackRegisters[] = {0x0000, 0x1000, 0x2000, 0x2200, 0x2400,
                                              0x2600, 0x3000, 0x3200, 0x3400, 0x3600};
constexpr uint8_t kPmaDevice = 1;
constexpr uint16_t kPmaLoopbackBit = 0x0001;
constexpr uint16_t kPmaLoopbackRegisters[] = {0x0000, 0x2000, 0x4000, 0x6000};
constexpr uint32_t kPcsLanes = sizeof(kPcsLoopbackRegisters) / sizeof(kPcsLoopbackRegisters[0]);
constexpr uint32_t kPmaLanes = sizeof(kPmaLoopbackRegisters) / sizeof(kPmaLoopbackRegisters[0]);

// A nonzero knob replaces the whole word, so version and build cannot be overridden separately.
// Without it the SerDes word is 0x10A5 << 16 | 0x2047 = 0x10A52047.
uint32_t raskWord(Function& function, const char* knob, uint16_t version, uint16_t build) {
    const int64_t word = function.fault(knob);
    return word != 0 ? (uint32_t)word : (uint32_t)version << 16 | build;
}

void putLe32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = (uint8_t)(value >> (8 * i));
    }
}

uint32_t getLe32(const uint8_t* at) {
    return (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24;
}

}  // namespace

std::array<uint8_t, 8> raskKnobVersions(Function& function) {
    std::array<uint8_t, 8> version{};
    putLe32(&version[0], raskWord(function, "rask_serdes_version", kRaskSerdesVersion, kRaskSerdesBuild));
    putLe32(&version[4], raskWord(function, "rask_sbus_version", kRaskSbusVersion, kRaskSbusBuild));
    return version;
}

// Returns the two's complement of the sum, relying on unsigned wraparound: words 1 and 2 give
// 0xFFFFFFFD, and appending that makes the total 0. For a list that already ends in its check word
// the result is 0, which is how uploadGood() uses it.
uint32_t raskUploadCheckWord(const std::vector<uint32_t>& words) {
    uint32_t sum = 0;
    for (uint32_t w : words) {
        sum += w;
    }
    return 0u - sum;
}

RaskPhy::RaskPhy(Function& function, std::function<std::array<uint8_t, 8>()> running, bool allDevices)
    : function_(function),
      running_(std::move(running)),
      allDevices_(allDevices),
      qrln_(kQrlnWords, 0),
      eeprom_(function) {
    registers_[kRegVersion] = kRaskRegisterVersion;
    registers_[kRegArbitration] = kRaskArbitrationDefault;
}

// Reads the stored values of the other devices, so it stays 0 when allDevices_ is false, since
// write() then stores nothing there. PCS lanes take bits 0 to 9 and PMA lanes bits 10 to 13, in
// table order; a register never written counts as not looped.
uint32_t RaskPhy::loopbackBits() const {
    auto bit = [this](uint8_t device, uint16_t reg, uint16_t mask) {
        auto it = others_.find((uint32_t)device << 16 | reg);
        return it != others_.end() && (it->second & mask) != 0 ? 1u : 0u;
    };
    uint32_t bits = 0;
    for (uint32_t i = 0; i < kPcsLanes; ++i) {
        bits |= bit(kPcsDevice, kPcsLoopbackRegisters[i], kPcsLoopbackBit) << i;
    }
    for (uint32_t i = 0; i < kPmaLanes; ++i) {
        bits |= bit(kPmaDevice, kPmaLoopbackRegisters[i], kPmaLoopbackBit) << (kPcsLanes + i);
    }
    return bits;
}

bool RaskPhy::pcsLoopback() const {
    const uint32_t all = (1u << kPcsLanes) - 1;
    return (loopbackBits() & all) == all;
}

bool RaskPhy::pmaLoopback() const {
    // Four PMA lanes above ten PCS lanes: 0xF << 10 = 0x3C00.
    const uint32_t all = ((1u << kPmaLanes) - 1) << kPcsLanes;
    return (loopbackBits() & all) == all;
}

bool RaskPhy::read(uint8_t device, uint16_t reg, uint16_t& value) {
    // Tested before the device check because the EEPROM status register sits on device 0x1F too
    // and would otherwise read as a plain register.
    if (RaskEeprom::owns(device, reg)) {
        value = eeprom_.read(device, reg);
        return true;
    }
    if (device != kDevice) {
        if (!allDevices_) {
            return false;
        }
        auto it = others_.find((uint32_t)device << 16 | reg);
        value = it == others_.end() ? 0 : it->second;
        return true;
    }
    if (reg == kRegTemperature) {
        // Only the threshold in the high byte comes from the stored value; the low byte is 41 + 75
        // = 116 (0x74) whatever was written.
        value = (uint16_t)((registers_[reg] & 0xFF00) | (uint8_t)(kRaskTemperature + 75));
        return true;
    }
    if (reg == kQrlnGo) {
        // Each read of the go register uses up one busy count. A negative count is never
        // decremented, so the RAM then stays busy until another go reloads it.
        if (qrlnBusy_ != 0) {
            if (qrlnBusy_ > 0) {
                --qrlnBusy_;
            }
            value = kQrlnBusy;
            return true;
        }
        value = 0;
        return true;
    }
    auto it = registers_.find(reg);
    value = it == registers_.end() ? 0 : it->second;
    return true;
}

bool RaskPhy::write(uint8_t device, uint16_t reg, uint16_t value) {
    if (RaskEeprom::owns(device, reg)) {
        // The arbitration default 0x0A50 has bit 0 clear, so bridge operations are refused until
        // the tool sets that bit.
        eeprom_.write(device, reg, value, (registers_[kRegArbitration] & 1) != 0);
        return true;
    }
    if (device != kDevice) {
        if (!allDevices_) {
            return false;
        }
        others_[(uint32_t)device << 16 | reg] = value;
        return true;
    }
    if (reg == kRegVersion) {
        return true;  // read-only
    }
    if (reg == kQrlnGo) {
        registers_[reg] = qrlnControl(value);
        return true;
    }
    // The working address is kept apart from the register: increments move qrlnAddress_ only, and
    // 0xF840 still reads the value last written.
    if (reg == kQrlnAddress) {
        qrlnAddress_ = value;
    }
    registers_[reg] = value;
    // The value is stored first, so that execute() can clear the register afterwards and a poll
    // sees 0.
    if (reg == kSbusExecute && value == 1) {
        execute();
    }
    return true;
}

// Moves the word at once; the busy count only affects later reads of the go register. The address
// is reduced modulo kQrlnWords on use, so 0x8000 reaches word 0. Any other value moves nothing but
// still reloads the busy count.
uint16_t RaskPhy::qrlnControl(uint16_t value) {
    const uint16_t increment = registers_[kQrlnIncrement];
    if (value == kQrlnGoWrite) {
        qrln_[qrlnAddress_ % kQrlnWords] = registers_[kQrlnWrite];
        if ((increment & 0x2) != 0) {
            ++qrlnAddress_;
        }
    } else if (value == kQrlnGoRead) {
        registers_[kQrlnRead] = qrln_[qrlnAddress_ % kQrlnWords];
        if ((increment & 0x1) != 0) {
            ++qrlnAddress_;
        }
    }
    qrlnBusy_ = function_.fault("qrln_busy_reads");
    return 0;
}

// Runs the latched command; a code other than write or read has no effect, yet the execute
// register is cleared all the same.
void RaskPhy::execute() {
    const uint16_t address = registers_[kSbusAddress];
    const uint8_t receiver = (uint8_t)(address >> 8);
    const uint8_t reg = (uint8_t)address;
    if (registers_[kSbusCommand] == kSbusCommandWrite) {
        sbusWrite(receiver, reg, (uint32_t)registers_[kSbusWriteHigh] << 16 | registers_[kSbusWriteLow]);
    } else if (registers_[kSbusCommand] == kSbusCommandRead) {
        const uint32_t data = sbus_[address];
        registers_[kSbusReadLow] = (uint16_t)data;
        registers_[kSbusReadHigh] = (uint16_t)(data >> 16);
    }
    registers_[kSbusExecute] = 0;  // done at once
}

// The empty test is needed because no words also sum to 0, which would pass as a good upload.
bool RaskPhy::uploadGood(uint8_t receiver) {
    const std::vector<uint32_t>& words = uploads_[receiver];
    return !words.empty() && raskUploadCheckWord(words) == 0 && function_.fault("sbus_crc_fail") == 0;
}

void RaskPhy::sbusWrite(uint8_t address, uint8_t reg, uint32_t value) {
    // Burst uploads into the SBus master's or the SerDes' instruction memory.
    if (address == kSbusModule && reg == kSbusBurstData && (sbus_[kSbusModule << 8 | kSbusBurstMode] & kSbusBurstOn)) {
        burst_[kSbusModule].push_back(value);
        return;
    }
    if (address == kSerdesBroadcast && reg == kSerdesBurstData &&
        (sbus_[kSerdesBroadcast << 8 | kSerdesControl] & kSerdesBurstOn)) {
        burst_[kSerdesBroadcast].push_back(value);
        return;
    }
    // Ending the upload moves the queue to uploads_, replacing the previous one; ending again
    // without new words leaves an empty upload, whose CRC is bad. Burst mode is cleared here, so
    // the next upload has to switch it on again.
    if (address == kSbusModule && reg == kSbusControl && value == kSbusImemOff) {
        uploads_[kSbusModule] = std::move(burst_[kSbusModule]);
        burst_[kSbusModule].clear();
        sbus_[kSbusModule << 8 | kSbusBurstMode] = 0;
    }
    // The SerDes burst bit is in this same control register, so storing the 0 below also ends
    // burst mode.
    if (address == kSerdesBroadcast && reg == kSerdesControl && value == 0) {
        uploads_[kSerdesBroadcast] = std::move(burst_[kSerdesBroadcast]);
        burst_[kSerdesBroadcast].clear();
    }
    sbus_[(uint16_t)(address << 8 | reg)] = value;
    const bool stuck = function_.fault("rask_sbus_stuck") != 0;
    // Fetched anew for each write that gets here, so answers follow whatever versions the callback
    // gives at that moment.
    const std::array<uint8_t, 8> running = running_();
    if (address == kSerdes && reg == kKind2Request) {
        const uint32_t word = getLe32(&running[0]);
        // Writing 0x3F0000 gives code 0x3F, which answers the low half of the SerDes word, 0x2047
        // by default; code 0 answers the high half, 0x10A5.
        const uint32_t code = (value >> 16) & 0xFF;
        uint16_t result = 0;
        if (code == kSerdesBuildCode) {
            result = (uint16_t)word;
        } else if (code == 0) {
            result = (uint16_t)(word >> 16);
        } else if (code == kSerdesCrcCode) {
            result = uploadGood(kSerdesBroadcast) ? 0 : 0xFF;
        }
        sbus_[(uint16_t)(address << 8 | kKind2Result)] = stuck ? kKind2Busy : result;
    } else if (address == kSbusModule && reg == kKind1Trigger && value == 1) {
        // The request of the receiver that was given one last.
        const uint8_t receiver = lastRequest_;
        // The request was stored by an earlier write, so it has to precede the trigger. Receivers
        // other than the SBus module get a result of 0.
        const uint32_t code = sbus_[(uint16_t)(receiver << 8 | kKind1Request)] >> 16;
        uint16_t result = 0;
        if (receiver == kSbusModule) {
            const uint32_t word = getLe32(&running[4]);
            if (code == kSbusCrcCode) {
                result = uploadGood(kSbusModule) ? 1 : 0;
            } else {
                result = code == 1 ? (uint16_t)word : (code == 0 ? (uint16_t)(word >> 16) : 0);
            }
        }
        // The result goes in the high half: version 0x0019 is stored as 0x00190000. A stuck
        // request stores the busy bit alone, without a result.
        sbus_[(uint16_t)(receiver << 8 | kKind1Result)] = stuck ? kKind1Busy : (uint32_t)result << 16;
    }
    // Remembered for any receiver, since the trigger write goes to the SBus module and does not
    // say whose request to run.
    if (reg == kKind1Request) {
        lastRequest_ = address;
    }
}

}  // namespace hostsim
