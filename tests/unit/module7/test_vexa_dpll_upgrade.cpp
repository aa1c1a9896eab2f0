// The wait for the clock unit's firmware upgrade that new firmware runs after the EMP reset
// that starts it, on a simulated 100-gigabit adapter whose DPLL firmware takes its time: the
// check sees it loading and then complete, gives up when it never ends, and the reset that
// activates new firmware then asks for a power-on reset.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "kor_ops_logic.h"
#include "kor_os.h"
#include "private/vexa_i_image_write.h"
#include "test_vexa_bringup_fixture.h"

namespace {

constexpr uint8_t kBus = 0xAC;
constexpr uint32_t kActivateNvm = 0x80 | 0x1000;

class VexaDpllUpgrade : public vexatest::VexaHost {
protected:
    void TearDown() override {
        if (handle_ != nullptr) {
            EXPECT_EQ(KorReleaseAdapter(handle_), KOR_SUCCESS);
            handle_ = nullptr;
        }
        VexaHost::TearDown();
    }
    void Start(uint16_t deviceId, int64_t upgradeMs) {
        StartHost({vexatest::VexaFunction(kBus, 0, deviceId, {{"dpll_upgrade_ms", upgradeMs}})});
        ASSERT_EQ(KorInitializeAdapter(vexatest::Location(kBus, 0), nullptr, &handle_, vexatest::kUpdateFlags),
                  KOR_SUCCESS);
        // The activation's answer allows the EMP reset that starts the new firmware.
        ASSERT_EQ(KorWriteActivate(handle_, kActivateNvm), KOR_SUCCESS);
    }
    // The OS layer's time stamps are nanoseconds; the stamps-per-millisecond figure is measured
    // over a short wait and comes out high on a loaded machine, so it is not used here.
    uint64_t NowMs() { return KorGetTimeStamp() / 1000000u; }

    KOR_ADAPTER_HANDLE handle_ = nullptr;
};

TEST_F(VexaDpllUpgrade, AnUpgradeThatEndsIsSeenLoadingThenComplete) {
    ASSERT_NO_FATAL_FAILURE(Start(0x1592, 30000));
    ASSERT_EQ(KorActivateNewFirmware(handle_), KOR_SUCCESS);
    uint32_t running = 7, complete = 7;
    const uint64_t before = NowMs();
    EXPECT_EQ(KorCheckDpllFwUpgrade(handle_, &running, &complete), KOR_SUCCESS);
    EXPECT_EQ(running, 1u);
    EXPECT_EQ(complete, 1u);
    EXPECT_LE(NowMs() - before, 40000u) << "the wait ends with the upgrade";
}

TEST_F(VexaDpllUpgrade, AnUpgradeThatNeverEndsFailsAfterTheWait) {
    ASSERT_NO_FATAL_FAILURE(Start(0x1592, 3600000));
    ASSERT_EQ(KorActivateNewFirmware(handle_), KOR_SUCCESS);
    uint32_t running = 7, complete = 7;
    const uint64_t before = NowMs();
    EXPECT_EQ(KorCheckDpllFwUpgrade(handle_, &running, &complete), KOR_DPLL_FW_UPGRADE_FAILED);
    EXPECT_EQ(running, 1u);
    EXPECT_EQ(complete, 0u);
    EXPECT_GE(NowMs() - before, 240000u);
}

// Starting new firmware by the reset that activates it waits for the upgrade on the parts
// with a clock unit and then asks for a power-on reset; the others run no upgrade.
TEST_F(VexaDpllUpgrade, ActivatingResetAsksForAPowerOnResetAfterAnUpgrade) {
    struct Case {
        uint16_t deviceId;
        uint32_t level;
    } cases[] = {{0x1592, KOR_VEXA_RESET_LEVEL_POR}, {0x188A, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deviceId);
        ASSERT_NO_FATAL_FAILURE(Start(c.deviceId, 30000));
        ASSERT_EQ(KorResetAdapterEx(handle_, KOR_VEXA_RESET_KIND_ACTIVATE_FIRMWARE), KOR_SUCCESS);
        uint32_t level = 0xFF;
        ASSERT_EQ(KorGetRequiredResetLevel(handle_, &level), KOR_SUCCESS);
        EXPECT_EQ(level, c.level);
        TearDown();
        SetUp();
    }
}

}  // namespace
