// The EEPROM write paths and the SW/FW sync path with the simulated function's counted knobs
// failing: every path ends with a status and gives back what it took (the software
// semaphore, its SW/FW sync bits, the bit-bang grant request).
//
// LUMORA_SMBI_SWEEP chooses how long SMBI is held in the semaphore sweep: unset, a sample
// (what the test run makes); "all", every count from one read to past the polling window's
// edge (what bench/fault_sweeps.sh runs).
#include <cstdio>
#include <functional>
#include <vector>

#include "fault_sweep.h"
#include "sweep_extent.h"
#include "shared/parvox_api.h"
#include "shared/parvox_eeprom.h"
#include "shared/parvox_phy.h"
#include "shared/parvox_registers.h"
#include "test_parvox_fixture.h"

namespace parvoxtest {
namespace {

constexpr uint32_t kEec = 0x10010;
constexpr uint32_t kSync = 0x10160;

class ParvoxFaultSweeps : public ParvoxTest {
protected:
    void SetUp() override {
        ParvoxTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_EQ(parvox_init_eeprom_params(&hw), PARVOX_SUCCESS);
        hw.eeprom.semaphore_delay = 0;
        hw.eeprom.word_page_size = 32;
        hw.phy.phy_sync_mask = PARVOX_SWFW_PHY0;
        location_.bus = kBus;
    }
    // Whether everything was given back (each bit checked on its own).
    bool ExpectReleased() {
        const uint32_t semaphore = PeekSoftwareSemaphore() & 0x3;
        const uint32_t sync = Reg(kSync) & 0x1F;
        const uint32_t request = Reg(kEec) & PARVOX_EEC_REQUEST;
        EXPECT_EQ(semaphore, 0u) << "software semaphore";
        EXPECT_EQ(sync, 0u) << "SW/FW sync software bits";
        EXPECT_EQ(request, 0u) << "bit-bang request";
        return semaphore == 0 && sync == 0 && request == 0;
    }
    static KOR_STATUS AsStatus(int result) { return result == PARVOX_SUCCESS ? KOR_SUCCESS : 1; }

    // The paths: a bit-banged write (SW/FW sync, grant, pages), a write through EEWR, a
    // locked PHY register read (SW/FW sync around MDIO).
    int BitBangWrite() {
        std::vector<uint16_t> data(40);
        for (uint32_t i = 0; i < data.size(); ++i) {
            data[i] = (uint16_t)(0x7700 + i);
        }
        return parvox_write_eeprom_buffer_bit_bang_generic(&hw, 0x1800, (uint16_t)data.size(), data.data());
    }
    int EewrWrite() {
        uint16_t data[4] = {0x1111, 0x2222, 0x3333, 0x4444};
        return parvox_write_eewr_buffer_generic(&hw, 0x1900, 4, data);
    }
    int LockedPhyRead() {
        uint16_t value = 0;
        const int status = parvox_read_phy_reg_generic(&hw, 2, PARVOX_MDIO_PMA_PMD, &value);
        return status == PARVOX_ERR_PHY ? PARVOX_SUCCESS : status;  // no PHY on this part
    }

    hostsim::PciLocation location_;
};

// EEWR accesses that never finish: the write ends at the first with -1, holding nothing.
TEST_F(ParvoxFaultSweeps, EewrWriteWithStuckAccesses) {
    lumora_test::KnobFault fault("eerd_stuck", location_);
    lumora_test::SweepScenario scenario;
    scenario.run = [&] { return AsStatus(EewrWrite()); };
    scenario.finish = [&] { ExpectReleased(); };
    const lumora_test::SweepReport report = lumora_test::SweepFaults(fault, scenario);
    EXPECT_GE(report.chances, 1u);
    EXPECT_EQ(report.statuses.count(KOR_SUCCESS), 0u) << "a stuck access is never taken for done";
}

// SMBI held by another agent for N reads, on each path that takes SW/FW sync. The polls
// outlast a hold of up to the window's 2000 reads, and one read more (the forced release
// reads the register once, and its check read then finds SMBI free); a longer hold fails the
// path with a status. Either way nothing is left held. The test run makes a sample of N:
// every held read costs the knob a write of the function's description, so the whole sweep
// (every N up to past the edge) is the bench's.
TEST_F(ParvoxFaultSweeps, SoftwareSemaphoreHeldForSomeReads) {
    const std::vector<std::pair<const char*, std::function<int()>>> paths = {
        {"bit-banged write", [&] { return BitBangWrite(); }},
        {"locked PHY read", [&] { return LockedPhyRead(); }},
    };
    constexpr int64_t kOutlasted = PARVOX_SEMAPHORE_POLLS + 1;
    std::vector<int64_t> holds = {1, 2, 3, 57};
    if (lumora_test::WholeSweepAsked("LUMORA_SMBI_SWEEP")) {
        holds.clear();
        for (int64_t n = 1; n <= kOutlasted + 2; ++n) {
            holds.push_back(n);
        }
    }
    uint64_t failed = 0;
    for (const auto& [name, path] : paths) {
        for (int64_t n : holds) {
            SCOPED_TRACE(testing::Message() << name << ", SMBI held for " << n << " reads");
            SetKnob("smbi_stuck", n);
            const int status = path();
            bool met = true;
            if (n <= kOutlasted) {
                const int64_t left = function().fault("smbi_stuck");
                EXPECT_EQ(status, PARVOX_SUCCESS);
                EXPECT_EQ(left, 0) << "every held read was met";
                met = status == PARVOX_SUCCESS && left == 0;
            } else {
                // The path gives up after its check read; the rest of the hold is the other
                // agent's, which lets go before the bits are looked at.
                const int64_t left = function().fault("smbi_stuck");
                EXPECT_NE(status, PARVOX_SUCCESS) << "a semaphore held past the polls is never taken";
                EXPECT_EQ(left, n - kOutlasted - 1) << "reads after the check read";
                met = status != PARVOX_SUCCESS && left == n - kOutlasted - 1;
                SetKnob("smbi_stuck", 0);
            }
            failed += ExpectReleased() && met ? 0 : 1;
            if (n % 500 == 0) {
                std::printf("[ sweep    ] smbi_stuck: %s, held for up to %lld reads, %llu failed so far\n", name,
                            (long long)n, (unsigned long long)failed);
                std::fflush(stdout);
            }
        }
    }
    SetKnob("smbi_stuck", 0);
    EXPECT_EQ(EepromWord(0x1800 + 39), 0x7700 + 39);
    std::printf("[ sweep    ] smbi_stuck: %zu holds on %zu paths, %llu failed\n", holds.size(), paths.size(),
                (unsigned long long)failed);
}

}  // namespace
}  // namespace parvoxtest
