// The bit-bang pins in front of the simulated SPI NOR chip and the RDA access to them: a
// command clocked in bit by bit, the chip's answer on SO, and what a malformed RDA request or
// the rda_error knob does.
#include "model/vexa/vexa_bit_bang.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support.h"

namespace {

using namespace hostsim::vexa;
using namespace hostsim;

// Drives the pins as a host would: select, each byte most significant bit first (clock low,
// clock high, read SO), release.
std::vector<uint8_t> Transfer(BitBangPins& pins, const std::vector<uint8_t>& out, size_t in) {
    std::vector<uint8_t> answer;
    pins.write(0x01);
    auto shift = [&](uint8_t byte) {
        uint8_t got = 0;
        for (int bit = 7; bit >= 0; --bit) {
            const uint32_t si = (uint32_t)((byte >> bit) & 1) << 5;
            pins.write(si | 0x01);
            pins.write(si | 0x09);
            got = (uint8_t)(got << 1 | ((pins.read() & 0x80) != 0 ? 1 : 0));
        }
        return got;
    };
    for (uint8_t b : out)
        shift(b);
    for (size_t i = 0; i < in; ++i)
        answer.push_back(shift(0xFF));
    pins.write(0x03);
    return answer;
}

TEST(VexaBitBangPins, CommandsClockedThroughThePins) {
    lumora_test::TempDir tmp;
    FlashStore chip(tmp.str() + "/flash.bin", kFlashSize8M);
    SpiNor nor(chip);
    BitBangPins pins(nor, chip.size());
    EXPECT_EQ(Transfer(pins, {0x9F}, 3), (std::vector<uint8_t>{kNorManufacturerId, kNorMemoryType, 23}));

    // Program needs write enable; it acts when the chip is released.
    Transfer(pins, {0x02, 0x00, 0x10, 0x00, 0xAB, 0xCD}, 0);
    EXPECT_EQ(Transfer(pins, {0x03, 0x00, 0x10, 0x00}, 2), (std::vector<uint8_t>{0xFF, 0xFF}));
    Transfer(pins, {0x06}, 0);
    Transfer(pins, {0x02, 0x00, 0x10, 0x00, 0xAB, 0xCD}, 0);
    EXPECT_EQ(Transfer(pins, {0x05}, 1)[0] & 0x01, 0x01) << "write in progress";
    EXPECT_EQ(Transfer(pins, {0x05}, 1)[0] & 0x01, 0x00);
    EXPECT_EQ(Transfer(pins, {0x03, 0x00, 0x10, 0x00}, 3), (std::vector<uint8_t>{0xAB, 0xCD, 0xFF}));

    // Clock edges while the chip is released do nothing.
    pins.write(0x03);
    pins.write(0x0B);
    Transfer(pins, {0x06}, 0);
    Transfer(pins, {0x20, 0x00, 0x10, 0x00}, 0);
    Transfer(pins, {0x05}, 1);
    EXPECT_EQ(Transfer(pins, {0x03, 0x00, 0x10, 0x00}, 1), (std::vector<uint8_t>{0xFF}));
}

TEST(VexaBitBangPins, RdaMovesThePinsAndRefusesMalformedRequests) {
    lumora_test::TempDir tmp;
    FlashStore chip(tmp.str() + "/flash.bin", kFlashSize8M);
    SpiNor nor(chip);
    BitBangPins pins(nor, chip.size());
    int errors = 0;
    RdaAccess rda(pins, [&](const char* knob) { return std::string(knob) == "rda_error" && errors-- > 0; });
    auto request = [&](bool write, uint32_t value) {
        rda.write(kRegRdaRequest0, write ? 0xC0020002 : 0xC0000002);
        rda.write(kRegRdaRequest1, 0x001C000F);
        rda.write(kRegRdaRequest2, 0x300);
        rda.write(kRegRdaDataOutLow, value);
        rda.write(kRegRdaCommand, write ? 0x80000004 : 0x80000103);
    };
    request(true, 0x01);  // select the chip
    EXPECT_EQ(rda.read(kRegRdaStatus), 0u);
    EXPECT_EQ(rda.read(kRegRdaCommand) & 0x80000000, 0u) << "the semaphore is free again";
    request(false, 0);
    EXPECT_EQ(rda.read(kRegRdaDataInLow) & 0x03, 0x01u) << "enabled and selected";

    rda.write(kRegRdaRequest1, 0);
    rda.write(kRegRdaCommand, 0x80000004);
    EXPECT_EQ(rda.read(kRegRdaStatus) & 0x80000000, 0x80000000u) << "a malformed request fails";

    errors = 1;
    request(true, 0x03);
    EXPECT_EQ((rda.read(kRegRdaError) >> 27) & 0x7, 5u);
    request(false, 0);
    EXPECT_EQ(rda.read(kRegRdaError), 0u);
    EXPECT_EQ(rda.read(kRegRdaDataInLow) & 0x03, 0x01u) << "the failed write did not reach the pins";
}

}  // namespace
