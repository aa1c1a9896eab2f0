// The option-ROM area of the parts whose NVM keeps its own flash size N and a flag F beside
// the size P of the flash part the access layer identified: the flash size S the area is cut
// from follows N, P or stays as reported, by the rules of the 10-gigabit pair of MAC types
// (P at or above S counts as above) and the gigabit pair (only P above S does); other MAC
// types and an unidentified part keep S, and an unreadable NVM field fails the size.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "zor.h"
#include "zor_fixtures.h"
#include "zor_flash_fixture.h"

using namespace zortest;

namespace {

constexpr uint32_t K64 = 0x10000;
constexpr uint32_t K128 = 0x20000;
constexpr uint32_t M1 = 0x100000;
constexpr uint32_t M2 = 0x200000;
constexpr uint32_t M4 = 0x400000;

uint32_t gPartSize = 0;
KOR_STATUS PartInfo(KOR_ADAPTER_HANDLE, KOR_FLASH_INFO* info) {
    *info = KOR_FLASH_INFO{};
    info->FlashId = 0x2017;
    info->PartSize = gPartSize;
    return KOR_SUCCESS;
}

// The NVM words that give N and F, per MAC type; `bits` is the 3-bit size code (N = 64 KB <<
// bits). The 10-gigabit pair reads them through the pointer in word 6 (here 0x100).
std::vector<std::pair<uint32_t, uint16_t>> SizeWords(KOR_MAC_TYPE mac, uint16_t bits, bool flag) {
    switch (mac) {
    case 0x30002: return {{6, 0x100}, {0x107, (uint16_t)(bits << 8 | (flag ? 0x2000 : 0))}};
    // N from word 0; the word behind the pointer gives only F (its size bits say 64 KB).
    case 0x30003: return {{5, 0x8001}, {0, (uint16_t)(bits << 8)}, {6, 0x100}, {0x107, (uint16_t)(flag ? 0x2000 : 0)}};
    case 66: return {{0x0F, (uint16_t)(bits << 8 | (flag ? 0x20 : 0))}};
    case 67: return {{0x28, (uint16_t)(bits << 1 | (flag ? 0x1 : 0))}};
    default: return {};
    }
}

struct AdjustCase {
    const char* name;
    KOR_MAC_TYPE mac;
    uint32_t reported;  // S
    uint32_t part;      // P (0: the part was not identified)
    uint16_t bits;      // N = 64 KB << bits
    bool flag;          // F
    uint32_t size;      // the area's size
};

void PrintTo(const AdjustCase& c, std::ostream* os) { *os << c.name; }

class FlashSizeAdjust : public ZorFlashTest, public ::testing::WithParamInterface<AdjustCase> {};

TEST_P(FlashSizeAdjust, FollowsTheNvmsSizeAndFlag) {
    const AdjustCase& c = GetParam();
    const KOR_MODULE_ID module = c.mac >= 0x30000 ? 3 : 0;
    openFlash(c.mac, module, 0x1000, 0x1593);
    flash.reportedSize = c.reported;
    gPartSize = c.part;
    adapter->Operations.GetFlashInfo = PartInfo;
    for (auto [w, v] : SizeWords(c.mac, c.bits, c.flag))
        nvm.words[w] = v;
    uint32_t size = 0xDEAD;
    ASSERT_EQ(ZorGetMaximumOpRomSize(handle, &size), 0u);
    EXPECT_EQ(size, c.size);
}

// The 10-gigabit MAC type 0x30003 starts its area at 4 KB (word 5) and caps it at 512 KB.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlashSizeAdjust,
    ::testing::Values(
        // 0x30002: P >= S.
        AdjustCase{"30002 flag set takes N", 0x30002, M1, M2, 5, true, M2},
        AdjustCase{"30002 P equal to S counts as above", 0x30002, M1, M1, 5, true, M2},
        AdjustCase{"30002 room beyond S takes the smaller of P and N - 128 KB", 0x30002, M1, M4, 6, false, M4 - K128},
        AdjustCase{"30002 P below N - 128 KB", 0x30002, M1, M2, 6, false, M2},
        AdjustCase{"30002 N within 128 KB of S keeps S", 0x30002, M1, M2, 4, false, M1},
        // 0x30002: P < S.
        AdjustCase{"30002 small part: N - 128 KB", 0x30002, M2, M1, 4, false, M1 - K128},
        AdjustCase{"30002 small part, N below 128 KB: nothing", 0x30002, M2, M1, 0, false, 0},
        AdjustCase{"30002 small part with the flag keeps S", 0x30002, M2, M1, 4, true, M2},
        AdjustCase{"30002 part not identified keeps S", 0x30002, M1, 0, 5, true, M1},
        // 0x30003: N from word 0, start 4 KB, cap 512 KB.
        AdjustCase{"30003 N from word 0", 0x30003, 0x40000, 0x80000, 3, false, 0x60000 - 0x1000},
        AdjustCase{"30003 flag set takes N", 0x30003, 0x40000, 0x80000, 3, true, 0x80000 - 0x1000},
        AdjustCase{"30003 small part", 0x30003, 0x80000, 0x40000, 2, false, 0x20000 - 0x1000},
        // 66 (word 0x0F): only P above S counts as above.
        AdjustCase{"66 flag set takes N", 66, M1, M2, 5, true, M2},
        AdjustCase{"66 P equal to S is not above", 66, M1, M1, 5, true, M1},
        AdjustCase{"66 P equal to S, N within 128 KB: N - 128 KB", 66, M1, M1, 4, false, M1 - K128},
        AdjustCase{"66 small part, N of 128 KB: N", 66, M2, M1, 1, false, K128},
        AdjustCase{"66 small part, N of 64 KB: N", 66, M2, M1, 0, false, K64},
        // 67 (word 0x28).
        AdjustCase{"67 room beyond S", 67, M1, M4, 6, false, M4 - K128},
        AdjustCase{"67 flag set takes N", 67, M1, M2, 5, true, M2},
        AdjustCase{"67 small part: N - 128 KB", 67, M2, M1, 4, false, M1 - K128},
        // Any other MAC type keeps S whatever those words say.
        AdjustCase{"another MAC type", 20, M1, M4, 6, false, M1}),
    [](const ::testing::TestParamInfo<AdjustCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(ZorFlashTest, AnUnreadableNvmSizeFieldFailsTheSize) {
    struct Case {
        KOR_MAC_TYPE mac;
        KOR_MODULE_ID module;
        uint32_t failFrom;  // the first word that does not read
    } cases[] = {{0x30002, 3, 0x100}, {0x30003, 3, 0x100}, {66, 0, 0x0F}, {67, 0, 0x28}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mac);
        openFlash(c.mac, c.module, 0x1000, 0x1593);
        flash.reportedSize = M1;
        gPartSize = M2;
        adapter->Operations.GetFlashInfo = PartInfo;
        for (auto [w, v] : SizeWords(c.mac, 5, true))
            nvm.words[w] = v;
        nvm.failFromWord = c.failFrom;
        uint32_t size = 0xDEAD;
        EXPECT_EQ(ZorGetMaximumOpRomSize(handle, &size), ZorStatusValue(ZOR_FLASH_OPERATION_FAILED));
        closeAdapter();
    }
}

}  // namespace
