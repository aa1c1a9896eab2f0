// The I2C bus of the simulated 10-gigabit adapter, driven bit by bit as the family's shared
// code drives it, on a register map without and one with the enable bits: start, stop,
// acknowledge, clock stretching, the module EEPROM and the thermal sensor, and the knobs.
#include <gtest/gtest.h>

#include "model/parvox/parvox_identity.h"
#include "test_parvox_support.h"

using parvoxtest::Read;
using parvoxtest::SetKnob;
using parvoxtest::Write;

namespace {

constexpr const char* kTqb = "0000:3d:00.0";  // map 1: register 0x28, no enable bits
constexpr const char* kTqe = "0000:3b:00.0";  // map 3: register 0x15F5C with the enable bits

// Each test builds its own host, so a knob set or a byte written in one does not reach the next.
parvoxtest::Host MakeHost() { return parvoxtest::Host({{kTqb, "0x10FB"}, {kTqe, "0x1563", {{"module", 3}}}}); }

// The shared code's bus steps over one register map's bits.
class I2c {
public:
    // Copies the control register's offset and its bit masks out of one register map. Where the
    // map has no enable bits, their masks are 0, so OR-ing them in changes nothing and the guarded
    // writes below are skipped. One set of bus steps thus serves both kinds of map.
    I2c(hostsim::Function* f, uint8_t map) : f_(f) {
        const auto& m = hostsim::parvox::registerMap(map);
        reg_ = m[23];
        clockIn_ = m[16];
        clockOut_ = m[17];
        dataIn_ = m[18];
        dataOut_ = m[19];
        dataOe_ = m[20];
        bitBang_ = m[21];
        clockOe_ = m[22];
    }

    int lastRiseReads = 0;  // register reads of the last clock rise

    // 0..255, or -1 for a failure (as the shared code's -18).
    int readByte(uint8_t device, uint8_t offset) {
        start();
        if (!outByte(device) || !ack() || !outByte(offset) || !ack()) {
            return fail();
        }
        // A second start without a stop in between keeps the offset just sent. The device is then
        // addressed with bit 0 set, so 0xA0 becomes 0xA1 and the device sends.
        start();
        if (!outByte(device | 1) || !ack()) {
            return fail();
        }
        const int value = inByte();
        // The reader answers the byte with a 1, no acknowledge, so the device sends no more and
        // leaves the data line free for the stop.
        if (!outBit(1)) {
            return fail();
        }
        stop();
        return value;
    }
    // True means the device acknowledged all three bytes, not that it kept the value: page 0xA0
    // acknowledges a write and stays as it was.
    bool writeByte(uint8_t device, uint8_t offset, uint8_t value) {
        start();
        if (!outByte(device) || !ack() || !outByte(offset) || !ack() || !outByte(value) || !ack()) {
            fail();
            return false;
        }
        stop();
        return true;
    }

private:
    // Clears the bus so that a transfer broken off midway does not disturb the next one. The clear
    // raises the clock too, so lastRiseReads then belongs to its closing stop.
    int fail() {
        busClear();
        return -1;
    }
    void write() { Write(f_, reg_, v_); }
    void read() { v_ = Read(f_, reg_); }
    void raise() {
        if (clockOe_ != 0) {
            v_ |= clockOe_;
            write();
        }
        // The clock counts as high once it reads back high, since a device may hold it low. A hold
        // of 3 reads ends at count 4. If the clock never rises, the loop runs out and leaves 501;
        // no error is returned.
        for (lastRiseReads = 1; lastRiseReads <= 500; ++lastRiseReads) {
            v_ |= clockOut_;
            write();
            read();
            if ((v_ & clockIn_) != 0) {
                break;
            }
        }
    }
    void lower() {
        v_ &= ~(clockOut_ | clockOe_);
        write();
    }
    // Judges the value already in v_ without reading the register, so callers must read() at the
    // moment they want to sample.
    bool getData() {
        if (dataOe_ != 0) {
            v_ |= dataOe_;
            write();
        }
        return (v_ & dataIn_) != 0;
    }
    // Drives the data line. A 0 is taken as done, but for a 1 the line is let go and read back,
    // and false means something else holds it low.
    bool setData(bool bit) {
        v_ = bit ? v_ | dataOut_ : v_ & ~dataOut_;
        v_ &= ~dataOe_;
        write();
        if (!bit) {
            return true;
        }
        if (dataOe_ != 0) {
            v_ |= dataOe_;
            write();
        }
        read();
        return getData();
    }
    // Data falls while the clock is high, which is what marks a start. The clock is then left low,
    // as outBit() needs in order to change data unseen.
    void start() {
        read();
        v_ |= bitBang_;
        setData(true);
        raise();
        setData(false);
        lower();
    }
    void stop() {
        read();
        setData(false);
        raise();
        setData(true);
        if ((dataOe_ | clockOe_ | bitBang_) != 0) {
            // Drops the bit-bang bit that start() set and leaves both enable bits set, the state
            // in which the lines are not driven.
            v_ = (v_ & ~bitBang_) | dataOe_ | clockOe_;
            write();
        }
    }
    bool outBit(bool bit) {
        read();
        if (!setData(bit)) {
            return false;
        }
        raise();
        lower();
        return true;
    }
    bool inBit() {
        read();
        if (dataOe_ != 0) {
            v_ |= dataOe_ | dataOut_;
            write();
        }
        raise();
        read();
        const bool bit = getData();
        lower();
        return bit;
    }
    bool outByte(uint8_t value) {
        for (int i = 7; i >= 0; --i) {
            if (!outBit(((value >> i) & 1) != 0)) {
                return false;
            }
        }
        // Lets go of the data line after the last bit so that the device can pull it low in ack().
        v_ |= dataOut_ | dataOe_;
        write();
        return true;
    }
    int inByte() {
        int value = 0;
        for (int i = 0; i < 8; ++i) {
            value = value << 1 | (inBit() ? 1 : 0);
        }
        return value;
    }
    // The device acknowledges by holding data low during the ninth clock, sampled up to 10 times.
    // The clock goes low again either way, so the next step starts from a known state.
    bool ack() {
        read();
        if (dataOe_ != 0) {
            v_ |= dataOe_ | dataOut_;
            write();
        }
        raise();
        bool acknowledged = false;
        for (int i = 0; i < 10 && !acknowledged; ++i) {
            read();
            acknowledged = !getData();
        }
        lower();
        return acknowledged;
    }
    // Nine clocks with data high cover eight bits and an acknowledge, enough for a device stopped
    // in the middle of a byte to finish it and release the line.
    void busClear() {
        start();
        read();
        setData(true);
        for (int i = 0; i < 9; ++i) {
            raise();
            lower();
        }
        start();
        stop();
    }

    hostsim::Function* f_;
    uint32_t reg_, clockIn_, clockOut_, dataIn_, dataOut_, dataOe_, bitBang_, clockOe_;
    // Working copy of the register. Steps change single bits and write it whole, so a transfer
    // reads first to keep the other bits.
    uint32_t v_ = 0;
};

}  // namespace

TEST(ParvoxI2c, TheModuleEepromOnBothKindsOfRegisterMap) {
    auto h = MakeHost();
    struct Row {
        const char* location;
        uint8_t map;
        uint8_t compliance10G;  // byte 3: 0x10 SR (tqb's default module), 0x20 LR (the knob's 3)
    } rows[] = {{kTqb, 1, 0x10}, {kTqe, 3, 0x20}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.location);
        I2c bus(h.at(row.location), row.map);
        EXPECT_EQ(bus.readByte(0xA0, 0), 0x03) << "an SFP";
        EXPECT_EQ(bus.readByte(0xA0, 3), row.compliance10G);
        EXPECT_EQ(bus.readByte(0xA0, 37), 0x02) << "vendor OUI";
        // Rate select RS0 / RS1 in the diagnostics page take writes; page 0xA0 does not.
        EXPECT_EQ(bus.readByte(0xA2, 110), 0x00);
        ASSERT_TRUE(bus.writeByte(0xA2, 110, 0x08));
        ASSERT_TRUE(bus.writeByte(0xA2, 118, 0x08));
        EXPECT_EQ(bus.readByte(0xA2, 110), 0x08);
        EXPECT_EQ(bus.readByte(0xA2, 118), 0x08);
        ASSERT_TRUE(bus.writeByte(0xA0, 3, 0x55));
        EXPECT_EQ(bus.readByte(0xA0, 3), row.compliance10G);
        EXPECT_EQ(bus.readByte(0x60, 0), -1) << "no device at 0x60";
    }
}

TEST(ParvoxI2c, ModuleKindsAndAnEmptyCage) {
    auto h = MakeHost();
    hostsim::Function* f = h.at(kTqe);
    I2c bus(f, 3);
    struct Row {
        int64_t module;
        int byte3, byte6, byte8;  // -1: the cage is empty
    } rows[] = {{1, -1, -1, -1}, {2, 0x10, 0, 0}, {4, 0, 0, 0x04},    {5, 0, 0, 0x08},
                {6, 0, 0x01, 0}, {7, 0, 0x08, 0}, {8, 0x10, 0x01, 0}, {9, 0, 0, 0}};
    // One bus object serves all rows. The empty cage comes first, so the rows after it also show
    // that reads work again after failed ones.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.module);
        SetKnob(f, "module", row.module);
        EXPECT_EQ(bus.readByte(0xA0, 3), row.byte3);
        EXPECT_EQ(bus.readByte(0xA0, 6), row.byte6);
        EXPECT_EQ(bus.readByte(0xA0, 8), row.byte8);
    }
}

TEST(ParvoxI2c, TheThermalSensorOfTheTqbBoards) {
    auto h = MakeHost();
    I2c bus(h.at(kTqb), 1);
    EXPECT_EQ(bus.readByte(0xF8, 0x00), 45);
    EXPECT_EQ(bus.readByte(0xF8, 0x2A), 60);
    ASSERT_TRUE(bus.writeByte(0xF8, 0x20, 0x50));
    EXPECT_EQ(bus.readByte(0xF8, 0x20), 0x50) << "a limit register";
    ASSERT_TRUE(bus.writeByte(0xF8, 0x00, 0x10));
    EXPECT_EQ(bus.readByte(0xF8, 0x00), 45) << "a reading does not take writes";
    I2c other(h.at(kTqe), 3);
    EXPECT_EQ(other.readByte(0xF8, 0x00), -1) << "no sensor on the other generations";
}

TEST(ParvoxI2c, NoAcknowledgeAndClockStretching) {
    auto h = MakeHost();
    hostsim::Function* f = h.at(kTqb);
    I2c bus(f, 1);
    // The knob counts transfers: one refusal uses it up, and it reads 0 afterwards.
    SetKnob(f, "i2c_no_ack", 1);
    EXPECT_EQ(bus.readByte(0xA0, 0), -1);
    EXPECT_EQ(parvoxtest::Knob(f, "i2c_no_ack"), 0);
    EXPECT_EQ(bus.readByte(0xA0, 0), 0x03) << "the next transfer is answered";
    // A device that holds the clock for 3 reads after each release: each rise takes 4.
    SetKnob(f, "i2c_clock_held", 3);
    EXPECT_EQ(bus.readByte(0xA0, 3), 0x10);
    EXPECT_EQ(bus.lastRiseReads, 4);
    // One that never lets go: the rise gives up after 500 tries and nothing is answered.
    SetKnob(f, "i2c_clock_held", 0xFFFFFFFF);
    EXPECT_EQ(bus.readByte(0xA0, 3), -1);
    EXPECT_EQ(bus.lastRiseReads, 501);
    SetKnob(f, "i2c_clock_held", 0);
    EXPECT_EQ(bus.readByte(0xA0, 3), 0x10) << "a bus clear and the bus works again";
}
