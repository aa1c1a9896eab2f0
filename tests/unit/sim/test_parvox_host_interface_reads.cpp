// The Tqe firmware's flash read over the host interface, as its registers carry it: the
// command's bytes in the buffer, the command bit of the control register, and the answer's
// header and data bytes back in the buffer.
#include <gtest/gtest.h>

#include <vector>

#include "model/parvox/parvox_model.h"
#include "test_parvox_support.h"

using parvoxtest::Read;
using parvoxtest::Write;

namespace tqe_host_interface_reads {

constexpr const char* kTqe = "0000:3b:00.0";
constexpr uint32_t kBuffer = 0x15800;
constexpr uint32_t kControl = 0x15F00;
constexpr uint32_t kCommandBit = 0x2;
constexpr uint8_t kReadFlash = 0x30;
constexpr uint32_t kDataAt = 12;  // the first data byte of a long answer
constexpr uint32_t kMaxRead = 1024;
constexpr uint32_t kUntouched = 0xA5A5A5A5u;

struct TqeHostInterfaceRead : ::testing::Test {
    parvoxtest::Host host{{{kTqe, "0x1563"}}};
    hostsim::Function* f = host.at(kTqe);
    hostsim::FlashStore& flash() { return *dynamic_cast<hostsim::parvox::ParvoxModel&>(f->model()).firmwareFlash(); }

    uint8_t bufferByte(uint32_t index) { return (uint8_t)(Read(f, kBuffer + index / 4 * 4) >> (8 * (index % 4))); }

    // Sends a read of `length` bytes at `address` over a buffer whose bytes all read 0xA5;
    // returns the answer's status bits.
    uint32_t readFlash(uint32_t address, uint32_t length) {
        for (uint32_t at = 0; at < kDataAt + kMaxRead + 8; at += 4) {
            Write(f, kBuffer + at, kUntouched);
        }
        // Byte 0 the command, bytes 4-7 the address and 8-9 the length, both big-endian.
        Write(f, kBuffer, kReadFlash);
        Write(f, kBuffer + 4, __builtin_bswap32(address));
        Write(f, kBuffer + 8, (length >> 8 & 0xFF) | (length & 0xFF) << 8);
        Write(f, kControl, kCommandBit);
        return bufferByte(2) & 0x1F;
    }
};

// Every length from one byte to a whole answer, from an offset on a dword and beside one: the
// bytes are the flash's in order, the answer's length rides in bytes 1 and 2, and no byte past
// the data changes.
TEST_F(TqeHostInterfaceRead, TheDataAreTheFlashBytesAndNothingPastThem) {
    const uint32_t region = 0x40000;
    std::vector<uint8_t> pattern(kMaxRead + 8);
    for (uint32_t i = 0; i < pattern.size(); i++) {
        pattern[i] = (uint8_t)(i * 37 + 11);
    }
    ASSERT_LE(region + pattern.size(), flash().size());
    ASSERT_TRUE(flash().replace(region, pattern.data(), (uint32_t)pattern.size()));

    for (uint32_t skew : {0u, 1u, 3u}) {
        for (uint32_t length : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 255u, 256u, 257u, 1021u, 1022u, 1023u, kMaxRead}) {
            SCOPED_TRACE(::testing::Message() << "skew " << skew << ", length " << length);
            ASSERT_EQ(readFlash(region + skew, length), 1u) << "done";
            EXPECT_EQ(bufferByte(1), (uint8_t)length);
            EXPECT_EQ(bufferByte(2) >> 5, length >> 8);
            for (uint32_t i = 0; i < length; i++) {
                ASSERT_EQ(bufferByte(kDataAt + i), pattern[skew + i]) << "byte " << i;
            }
            for (uint32_t i = length; i < ((length + 3) & ~3u) + 4; i++) {
                ASSERT_EQ(bufferByte(kDataAt + i), 0xA5) << "byte " << i << " past the data";
            }
        }
    }
}

// A read the firmware refuses (no bytes, more than an answer holds, past the flash's end) leaves
// the data as they were.
TEST_F(TqeHostInterfaceRead, ARefusedReadAnswersNoData) {
    for (const auto& [address, length] : {std::pair<uint32_t, uint32_t>{0, 0}, {0, kMaxRead + 1}, {flash().size() - 2, 4}}) {
        SCOPED_TRACE(::testing::Message() << std::hex << address << " " << length);
        EXPECT_EQ(readFlash(address, length), 0u) << "failed";
        EXPECT_EQ(bufferByte(1), 0) << "no length";
        EXPECT_EQ(Read(f, kBuffer + kDataAt), kUntouched);
    }
}

}  // namespace tqe_host_interface_reads
