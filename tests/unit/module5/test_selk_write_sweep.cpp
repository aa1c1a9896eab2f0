// The 40-gigabit structured write with its N-th flash update or erase failing, for every N:
// whatever the write reached, the settings it keeps (MAC, OEM field, PF allocations, feature
// configuration, protected blocks) are still the device's and the shadow RAM is readable; a
// second write without the fault then completes with them intact.
//
// LUMORA_SELK_WRITE_SWEEP chooses the points: unset, a sample (the first and last of each
// kind, the shadow RAM's checksum commit and the middle update); "all" every point
// (bench/fault_sweeps.sh).
#include <cstdio>
#include <set>
#include <ostream>
#include <vector>

#include "sweep_extent.h"
#include "test_selk_write_fixture.h"

namespace selktest {
namespace {

namespace sk = hostsim::selk;

constexpr uint16_t kSweepDevice = 0x1583;
constexpr uint32_t kKeptWords[] = {
    sk::kFactoryPfArea + 0x80,                                  // PF 0's LAN MAC
    sk::kFactoryPfArea + sk::kPfAreaOem,                        // OEM field
    sk::kFactoryPfArea + sk::kPfAreaAllocationDistance + 0x21,  // PF allocation block
    sk::kFactoryFeatureConfig + 2,                              // a feature value
    sk::kFactoryProtectedBlocks + 1,                            // a protected block
};

struct SweepKind {
    const char* name;
    const char* knob;
};
// Test names print the case's name, not its bytes.
void PrintTo(const SweepKind& c, std::ostream* os) { *os << c.name; }
const SweepKind kKinds[] = {{"update", "nvm_write_fail_at"}, {"erase", "nvm_erase_fail_at"}};

class SelkWriteSweep : public SelkWriteHost, public ::testing::WithParamInterface<SweepKind> {
protected:
    std::vector<uint8_t> Image(uint32_t etrack) {
        sk::FactorySpec spec = Engine().deviceSpec();
        spec.mac = {0x02, 0x00, 0x00, 0x55, 0x00, 0x00};
        spec.etrack = etrack;
        std::vector<uint8_t> image = sk::buildFactoryImage(spec);
        for (uint32_t word : kKeptWords) {
            const uint16_t v = (uint16_t)(image[2 * word] | image[2 * word + 1] << 8) ^ 0x0101;
            image[2 * word] = (uint8_t)v;
            image[2 * word + 1] = (uint8_t)(v >> 8);
        }
        return image;
    }
    std::vector<uint16_t> Kept() {
        std::vector<uint16_t> words;
        for (uint32_t word : kKeptWords) {
            words.push_back(ViewWord(word));
        }
        return words;
    }
    // How many of the knob's steps a whole write makes.
    void Steps(const SweepKind& kind, uint32_t* steps) {
        ASSERT_NO_FATAL_FAILURE(StartAndOpen(true, {}, kSweepDevice));
        SetFault(kind.knob, 1000000000);
        std::vector<uint8_t> image = Image(0x8000D000);
        EXPECT_EQ(KorWriteSharedFlashImageEx(handle_, image.data(), (uint32_t)image.size(), 0, nullptr), KOR_SUCCESS);
        const sk::FirmwareRamState& s = Model().ram().state();
        *steps = kind.knob[4] == 'w' ? s.writeCount : s.eraseCount;
        Restart();
    }
    void Restart() {
        KorReleaseAdapter(handle_);
        TearDown();
        SetUp();
    }
};

TEST_P(SelkWriteSweep, NothingKeptIsLost) {
    const SweepKind& kind = GetParam();
    const bool whole = lumora_test::WholeSweepAsked("LUMORA_SELK_WRITE_SWEEP");
    uint32_t steps = 0;
    ASSERT_NO_FATAL_FAILURE(Steps(kind, &steps));
    ASSERT_GT(steps, 2u);
    std::set<uint32_t> points;
    if (whole) {
        for (uint32_t n = 1; n <= steps; ++n) {
            points.insert(n);
        }
    } else {
        points = {1, steps};
        if (kind.knob[4] == 'w') {
            points.insert(17);  // the shadow RAM's checksum commit
            points.insert(steps / 2);
        }
    }
    uint32_t failed = 0;
    for (uint32_t n : points) {
        SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(n));
        ASSERT_NO_FATAL_FAILURE(StartAndOpen(true, {}, kSweepDevice));
        const std::vector<uint16_t> kept = Kept();
        SetFault(kind.knob, n);
        std::vector<uint8_t> image = Image(0x8000D000);
        const KOR_STATUS first = KorWriteSharedFlashImageEx(handle_, image.data(), (uint32_t)image.size(), 0, nullptr);
        failed += first != KOR_SUCCESS ? 1 : 0;
        SetFault(kind.knob, 0);
        uint32_t bank = 0;
        EXPECT_TRUE(Engine().validBank(&bank)) << "no valid shadow-RAM bank";
        EXPECT_EQ(Kept(), kept) << "a kept setting was lost (status 0x" << std::hex << first << ")";
        EXPECT_EQ(KorWriteSharedFlashImageEx(handle_, image.data(), (uint32_t)image.size(), 0, nullptr), KOR_SUCCESS);
        EXPECT_EQ(Kept(), kept) << "after the second write";
        Restart();
    }
    printf("[ sweep    ] selk_write %s: %zu chances; %u writes failed of %u steps\n", kind.name, points.size(), failed,
           steps);
    EXPECT_GT(failed, 0u) << "no point of the sweep made the write fail";
}

INSTANTIATE_TEST_SUITE_P(Kinds, SelkWriteSweep, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace selktest
