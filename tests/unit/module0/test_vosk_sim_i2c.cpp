// The bit-banged I2C bus of the simulated gqm-class MACs behind the I2C parameter register:
// byte reads and writes of the thermal sensor as a master clocks them, a missing device, the
// clock held low, and the class's 0x102C being that register rather than EEWR.
#include "test_vosk_sim_support.h"

using namespace hostsim;
using namespace hostsim::vosk;
using vosktest::Read;
using vosktest::Write;

namespace {

// A bus master doing what the software does with the register: a copy it updates, the
// clock raised by clearing bit 13 and setting bit 9, the data set with bit 11 clear and bit
// 13 set, the data line released after each byte.
struct Master {
    Function* f;
    uint32_t v = 0;

    void put() { Write(f, kRegI2cParams, v); }
    void get() { v = Read(f, kRegI2cParams); }
    void raise() {
        v = (v & ~kI2cParamsClockReleased) | kI2cParamsClockOut;
        put();
    }
    void lower() {
        v &= ~(kI2cParamsClockOut | kI2cParamsClockReleased);
        put();
    }
    bool data(bool bit) {
        v = (bit ? v | kI2cParamsDataOut : v & ~kI2cParamsDataOut) & ~kI2cParamsDataReleased;
        v |= kI2cParamsClockReleased;
        put();
        get();
        return ((v & kI2cParamsDataIn) != 0) == bit;
    }
    void start() {
        get();
        data(true);
        raise();
        data(false);
        lower();
    }
    void stop() {
        get();
        data(false);
        raise();
        data(true);
    }
    bool outByte(uint8_t byte) {
        for (int i = 7; i >= 0; --i) {
            if (!data(((byte >> i) & 1) != 0)) {
                return false;
            }
            raise();
            lower();
        }
        get();
        v |= kI2cParamsDataReleased;
        put();
        return true;
    }
    uint8_t inByte() {
        uint8_t byte = 0;
        for (int i = 0; i < 8; ++i) {
            get();
            raise();
            get();
            byte = (uint8_t)(byte << 1 | ((v & kI2cParamsDataIn) != 0 ? 1 : 0));
            lower();
        }
        return byte;
    }
    // True when the device acknowledged; polls of a held clock as the software makes them.
    bool ack(int* clockPolls = nullptr) {
        get();
        raise();
        int polls = 0;
        for (; polls < 10; ++polls) {
            get();
            if ((v & kI2cParamsClockIn) != 0) {
                break;
            }
        }
        if (clockPolls != nullptr) {
            *clockPolls = polls;
        }
        if (polls == 10) {
            return false;
        }
        const bool acked = (v & kI2cParamsDataIn) == 0;
        lower();
        return acked;
    }
    std::optional<uint8_t> readByte(uint8_t address, uint8_t offset) {
        start();
        if (!outByte(address) || !ack() || !outByte(offset) || !ack()) {
            return std::nullopt;
        }
        start();
        if (!outByte((uint8_t)(address | 1)) || !ack()) {
            return std::nullopt;
        }
        const uint8_t byte = inByte();
        data(true);  // no acknowledge
        raise();
        lower();
        stop();
        return byte;
    }
    bool writeByte(uint8_t address, uint8_t offset, uint8_t byte) {
        start();
        const bool ok = outByte(address) && ack() && outByte(offset) && ack() && outByte(byte) && ack();
        stop();
        return ok;
    }
};

TEST(VoskSimI2c, ThermalSensorBytesReadAndWrittenByBitBang) {
    for (const char* id : {"0x1521", "0x150E", "0x10C9", "0x10A7", "0x1F45"}) {
        SCOPED_TRACE(id);
        vosktest::Host host({{"0000:30:00.0", id}});
        Master m{host.at("0000:30:00.0")};
        EXPECT_EQ(m.readByte(kThermalSensorAddress, 0), std::optional<uint8_t>(kThermalSensorCelsius));
        EXPECT_TRUE(m.writeByte(kThermalSensorAddress, 0x21, 0xA5));
        EXPECT_EQ(vosktest::Model(m.f).thermalSensor()[0x21], 0xA5);
        EXPECT_EQ(m.readByte(kThermalSensorAddress, 0x21), std::optional<uint8_t>(0xA5));
        // The offset set last carries on: two reads in a row with an acknowledge between.
        vosktest::Model(m.f).thermalSensor()[0x22] = 0x5A;
        m.start();
        ASSERT_TRUE(m.outByte(kThermalSensorAddress) && m.ack() && m.outByte(0x21) && m.ack());
        m.start();
        ASSERT_TRUE(m.outByte(kThermalSensorAddress | 1) && m.ack());
        EXPECT_EQ(m.inByte(), 0xA5);
        m.data(false);  // acknowledge, then the data line released for the device
        m.raise();
        m.lower();
        m.v |= kI2cParamsDataReleased;
        m.put();
        EXPECT_EQ(m.inByte(), 0x5A);
        m.data(true);
        m.raise();
        m.lower();
        m.stop();
        // A device address nobody has is not acknowledged, and the bus works after it.
        m.start();
        ASSERT_TRUE(m.outByte(0xA6));
        EXPECT_FALSE(m.ack());
        m.stop();
        EXPECT_EQ(m.readByte(kThermalSensorAddress, 0), std::optional<uint8_t>(kThermalSensorCelsius));
    }
}

TEST(VoskSimI2c, ClockHeldLowForTheKnobsReads) {
    struct Case {
        int64_t reads;
        bool acked;
        int polls;
    } cases[] = {{0, true, 0}, {3, true, 3}, {1000, false, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reads);
        vosktest::Host host({{"0000:30:00.0", "0x1521", {{"i2c_clock_stretch", c.reads}}}});
        Master m{host.at("0000:30:00.0")};
        m.start();
        ASSERT_TRUE(m.outByte(kThermalSensorAddress));
        int polls = -1;
        EXPECT_EQ(m.ack(&polls), c.acked);
        EXPECT_EQ(polls, c.polls);
    }
}

TEST(VoskSimI2c, TheClassHasTheI2cRegisterWhereOthersHaveEewr) {
    // gqai: a write of the EEWR form at 0x102C drives the bus and leaves the EEPROM alone.
    vosktest::Host host({{"0000:30:00.0", "0x1521"}, {"0000:31:00.0", "0x105E"}});
    Function* gqai = host.at("0000:30:00.0");
    const uint16_t before = vosktest::Model(gqai).eeprom().word(0x30);
    Write(gqai, kRegI2cParams, 0xBEEFu << kEerdDataShift | 0x30u << kEerdAddressShift | kEerdStart);
    host.advanceUs(5);
    EXPECT_EQ(vosktest::Model(gqai).eeprom().word(0x30), before);
    // gqi: the EEPROM write register.
    Function* gqi = host.at("0000:31:00.0");
    Write(gqi, kRegEewr, 0xBEEFu << kEerdDataShift | 0x30u << kEerdAddressShift | kEerdStart);
    host.advanceUs(5);
    EXPECT_NE(Read(gqi, kRegEewr) & kEerdDone, 0u);
    EXPECT_EQ(vosktest::Model(gqi).eeprom().word(0x30), 0xBEEF);
}

}  // namespace
