// The simulated wire's frame check sequence: the Ethernet CRC-32 of every length and alignment,
// as a bit-at-a-time reference computes it, and a frame whose FCS is checked and refreshed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "wire/wire_frame.h"

namespace {

// The reflected CRC-32 one bit at a time, as the polynomial defines it.
uint32_t BitwiseCrc(const uint8_t* data, size_t length) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        c ^= data[i];
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
    }
    return c ^ 0xFFFFFFFFu;
}

TEST(WireFrame, TheFcsIsTheEthernetCrcOfEveryLengthAndAlignment) {
    const char* check = "123456789";
    EXPECT_EQ(hostsim::wire::frameCheckSequence((const uint8_t*)check, strlen(check)), 0xCBF43926u);
    EXPECT_EQ(hostsim::wire::frameCheckSequence(nullptr, 0), 0u);
    std::vector<uint8_t> bytes(96);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = (uint8_t)(i * 37 + (i >> 3) * 11 + 0x5A);
    }
    // Lengths below, at and past the eight bytes a step, from every start within a dword pair.
    for (size_t start = 0; start < 8; ++start) {
        for (size_t length = 0; start + length <= bytes.size() && length <= 80; ++length) {
            SCOPED_TRACE(testing::Message() << "start " << start << ", length " << length);
            EXPECT_EQ(hostsim::wire::frameCheckSequence(bytes.data() + start, length),
                      BitwiseCrc(bytes.data() + start, length));
        }
    }
}

TEST(WireFrame, AChangedByteSpoilsTheFcsUntilItIsRefreshed) {
    std::vector<uint8_t> data(60);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = (uint8_t)i;
    }
    hostsim::wire::Frame frame = hostsim::wire::Frame::withFcs(data.data(), data.size());
    ASSERT_EQ(frame.bytes.size(), data.size() + hostsim::wire::kFcsBytes);
    const uint32_t fcs = BitwiseCrc(data.data(), data.size());
    for (size_t i = 0; i < hostsim::wire::kFcsBytes; ++i) {
        EXPECT_EQ(frame.bytes[data.size() + i], (uint8_t)(fcs >> (8 * i))) << "low byte first";
    }
    EXPECT_TRUE(frame.fcsGood());
    for (size_t at : {(size_t)0, (size_t)13, data.size() - 1}) {
        SCOPED_TRACE(at);
        frame.bytes[at] ^= 0x10;
        EXPECT_FALSE(frame.fcsGood());
        frame.refreshFcs();
        EXPECT_TRUE(frame.fcsGood());
    }
}

}  // namespace
