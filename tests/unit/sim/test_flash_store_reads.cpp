// The flash file's one-byte and one-dword reads (a register showing a byte's state, a window's
// dword) answer the bytes a plain read gives, inverted back from the file, with the bytes past the
// chip's end erased; through the shared mapping and through the file alike, and after programs
// made through another store of the same file.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "model/flash_store.h"
#include "support.h"

namespace {

constexpr uint32_t kChip = 0x2000;

// The four bytes from `offset` as read() gives those inside the chip, the rest 0xFF.
uint32_t Expected(const hostsim::FlashStore& s, uint32_t offset) {
    uint8_t bytes[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    for (uint32_t i = 0; i < 4; ++i) {
        if ((uint64_t)offset + i < s.size()) {
            EXPECT_TRUE(s.read(offset + i, &bytes[i], 1));
        }
    }
    uint32_t v;
    memcpy(&v, bytes, 4);
    return v;
}

TEST(FlashStoreReads, AByteOrDwordIsWhatAReadGivesAndErasedPastTheEnd) {
    for (const bool mapped : {false, true}) {
        lumora_test::TempDir tmp;
        const std::string path = tmp.str() + "/flash.bin";
        hostsim::FlashStore store(path, kChip);
        if (mapped) {
            store.mapShared();
        }
        // Bytes of every value near the start, in the middle and up to the end; one run
        // programmed through a second store of the file, as another process would.
        std::vector<uint8_t> pattern(kChip);
        for (uint32_t i = 0; i < kChip; ++i) {
            pattern[i] = (uint8_t)(i * 37 + 11);
        }
        ASSERT_TRUE(store.program(0, pattern.data(), 0x100));
        ASSERT_TRUE(store.program(kChip - 0x100, pattern.data() + kChip - 0x100, 0x100));
        {
            hostsim::FlashStore other(path, kChip);
            ASSERT_TRUE(other.program(0x1000, pattern.data() + 0x1000, 0x10));
        }
        const uint32_t offsets[] = {0,         1,      3,         0x7D,       0xFE,      0x1000,
                                    0x1003,    0x100E, kChip - 5, kChip - 4,  kChip - 3, kChip - 2,
                                    kChip - 1, kChip,  kChip + 1, 0xFFFFFFFFu};
        for (uint32_t offset : offsets) {
            const uint32_t want = Expected(store, offset);
            EXPECT_EQ(store.dwordAt(offset), want) << "mapped " << mapped << " at " << std::hex << offset;
            EXPECT_EQ(store.byteAt(offset), (uint8_t)want) << "mapped " << mapped << " at " << std::hex << offset;
        }
        EXPECT_EQ(store.dwordAt(0x1000),
                  pattern[0x1000] | pattern[0x1001] << 8 | pattern[0x1002] << 16 | (uint32_t)pattern[0x1003] << 24);
        EXPECT_EQ(store.dwordAt(kChip - 2), pattern[kChip - 2] | pattern[kChip - 1] << 8 | 0xFFFF0000u);
        EXPECT_EQ(store.byteAt(0x200), 0xFF);  // never programmed
    }
}

}  // namespace
