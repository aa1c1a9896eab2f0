// The Tqd's memory-mapped flash window as the base driver's dword requests reach it: a dword at
// any byte offset of the window is the four flash bytes from there, and a write there programs
// them under the EEPROM/flash control register's write-enable field, whether the access is
// answered in one cycle or as the two dwords it touches.
#include <gtest/gtest.h>

#include <filesystem>

#include "kernel/register_window.h"
#include "test_parvox_support.h"

using parvoxtest::Read;
using parvoxtest::Write;

namespace {

constexpr const char* kTqd = "0000:3e:00.0";
constexpr uint32_t kWindow = 0x20000;  // the window's place in BAR0, after the registers
constexpr uint32_t kEec = 0x10010;
constexpr uint32_t kWriteEnableField = 0x30;
constexpr uint32_t kWriteEnable = 0x20;

// The four bytes from `offset` as the two aligned dwords give them; false when either fails.
bool FromDwords(hostsim::Function* f, uint32_t offset, uint32_t* value) {
    const uint32_t base = offset & ~3u;
    uint32_t low = 0, high = 0;
    if (!f->readRegister(base, &low) || !f->readRegister(base + 4, &high)) {
        return false;
    }
    const uint64_t both = (uint64_t)high << 32 | low;
    *value = (uint32_t)(both >> (8 * (offset - base)));
    return true;
}

uint8_t FlashByte(hostsim::Function* f, uint32_t offset) {
    uint32_t v = 0;
    EXPECT_TRUE(hostsim::kernel::ReadBar0(*f, offset, 1, &v)) << std::hex << offset;
    return (uint8_t)v;
}

void SetWriteEnable(hostsim::Function* f, uint32_t field) {
    Write(f, kEec, (Read(f, kEec) & ~kWriteEnableField) | field);
}

struct TqdWindow : ::testing::Test {
    parvoxtest::Host host{{{kTqd, "0x1528"}}};
    hostsim::Function* f = host.at(kTqd);
    uint32_t end() { return f->description().bar0Size; }
    // The part behind the window (the window reads erased past its end, and nothing programs
    // there).
    uint32_t partEnd() {
        return kWindow + (uint32_t)std::filesystem::file_size(f->folder() + "/memory/flash.bin");
    }
    // An offset of the part with eight erased bytes from it, `skew` bytes past a dword.
    uint32_t erasedAt(uint32_t skew) {
        for (uint32_t at = partEnd() - 0x1000; at > kWindow; at -= 0x1000) {
            uint32_t a = 0, b = 0;
            if (f->readRegister(at, &a) && f->readRegister(at + 4, &b) && a == 0xFFFFFFFFu && b == 0xFFFFFFFFu) {
                return at + skew;
            }
        }
        ADD_FAILURE() << "no erased bytes in the window";
        return kWindow + skew;
    }
};

// Reads at every skew, in the part's image and at the window's edges, answer the dword path's
// bytes; one whose second dword leaves BAR0 answers as that path does.
TEST_F(TqdWindow, ADwordAtAnyByteIsTheFourBytesFromThere) {
    const uint32_t offsets[] = {kWindow + 1, kWindow + 2, kWindow + 3, kWindow + 0x7E,   kWindow + 0x1001,
                                kWindow + 0x1235, partEnd() - 2, partEnd() - 1, end() - 7, end() - 6, end() - 5, end() - 3, end() - 1};
    for (uint32_t offset : offsets) {
        uint32_t expected = 0;
        const bool readable = FromDwords(f, offset, &expected);
        uint32_t v = 0;
        EXPECT_EQ(hostsim::kernel::ReadBar0(*f, offset, 4, &v), readable) << std::hex << offset;
        if (readable) {
            EXPECT_EQ(v, expected) << std::hex << offset;
        }
    }
}

// A dword written at a skewed offset programs its four bytes (bits only cleared) while writes
// are enabled, and nothing while they are not; the bytes around it keep their value.
TEST_F(TqdWindow, ASkewedDwordWriteProgramsItsBytesUnderWriteEnable) {
    for (uint32_t skew : {1u, 2u, 3u}) {
        const uint32_t at = erasedAt(skew);
        SetWriteEnable(f, 0x10);  // disabled
        ASSERT_TRUE(hostsim::kernel::WriteBar0(*f, at, 4, 0x5AA5FF3Cu)) << skew;
        host.advanceMs(1);
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(FlashByte(f, at + i), 0xFF) << "skew " << skew << " byte " << i << ": writes are off";
        }
        SetWriteEnable(f, kWriteEnable);
        ASSERT_TRUE(hostsim::kernel::WriteBar0(*f, at, 4, 0x5AA5FF3Cu)) << skew;
        host.advanceMs(1);
        const uint8_t expected[4] = {0x3C, 0xFF, 0xA5, 0x5A};
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(FlashByte(f, at + i), expected[i]) << "skew " << skew << " byte " << i;
        }
        EXPECT_EQ(FlashByte(f, at - 1), 0xFF) << skew;
        EXPECT_EQ(FlashByte(f, at + 4), 0xFF) << skew;
        // Programming clears bits only: a second write cannot set them again.
        ASSERT_TRUE(hostsim::kernel::WriteBar0(*f, at, 4, 0xFFFFFFF0u));
        host.advanceMs(1);
        EXPECT_EQ(FlashByte(f, at), 0x30) << skew;
        EXPECT_EQ(FlashByte(f, at + 3), 0x5A) << skew;
        SetWriteEnable(f, 0x10);
    }
}

}  // namespace
