// Energy-efficient Ethernet on the simulated gigabit adapters: the low-power idle that the
// model enters on the virtual clock and leaves for a frame, and the engine's EEE test as the
// family installs it, passing on a sound port and failing when the port never idles, with
// the adapter's EEE support state given back either way.
#include <gtest/gtest.h>

#include <vector>

#include "brun_diagnostics.h"
#include "kor_ops_logic.h"
#include "model/vosk/vosk_eee.h"
#include "test_tremix_diag_node_fixture.h"

namespace {

using namespace tremixtest;

constexpr BRUN_TEST_ID kEeeTest = 48;
constexpr uint32_t kLpiItem = 7;
constexpr uint32_t kForceAutonegItem = 5;
constexpr uint32_t kIdleTimeItem = 10;
constexpr uint32_t kPhyLoopback = 2;
constexpr uint16_t kEeeDevices[] = {0x1521, 0x1533, 0x15F2};  // gqai, gqab, gqag

class TremixDiagEee : public TremixDiagNode {
protected:
    uint32_t Item(uint32_t item) {
        uint32_t value = 0xDEAD;
        EXPECT_EQ(KorGetEeeLpiStatus(node_->AdapterHandle, item, &value), KOR_SUCCESS) << item;
        return value;
    }
    bool SupportOn() { return Item(1) != 0 && Item(2) != 0 && Item(3) != 0; }
};

// With EEE on and its auto-negotiation forced, the idle looped port is in LPI; a frame wakes
// it at once, and it idles again only once the set-up's idle time has passed.
TEST_F(TremixDiagEee, AFrameWakesThePortWhichIdlesAgainAfterTheIdleTime) {
    ASSERT_NO_FATAL_FAILURE(StartNode({TremixFunction(kBus, kEeeDevices[0])}));
    ASSERT_NO_FATAL_FAILURE(HoldClock());
    const KOR_ADAPTER_HANDLE handle = node_->AdapterHandle;
    ASSERT_NO_FATAL_FAILURE(LinkForTraffic(handle, kPhyLoopback));
    EXPECT_EQ(Item(kLpiItem), 0u) << "EEE is off";
    ASSERT_EQ(KorSetEeeSupport(handle), KOR_SUCCESS);
    ASSERT_EQ(KorSetEee(handle, true), KOR_SUCCESS);
    ASSERT_EQ(KorConfigureEee(handle, kForceAutonegItem, 1), KOR_SUCCESS);
    KorDelayMilliseconds(1);
    ASSERT_EQ(Item(kLpiItem), 1u) << "idle with EEE on";

    // The longest idle time the set-up word holds (bits 7..0 of 0xE34).
    ASSERT_EQ(KorConfigureEee(handle, kIdleTimeItem, 255), KOR_SUCCESS);
    uint8_t frame[64] = {};
    ASSERT_EQ(KorReadAdapterMacAddress(handle, frame), KOR_SUCCESS);
    frame[12] = 0x88;
    frame[13] = 0xB5;
    ASSERT_EQ(KorTransmitDataAndConfirmOnQueue(handle, 0, frame, sizeof(frame), 500, nullptr), KOR_SUCCESS);
    EXPECT_EQ(Item(kLpiItem), 0u) << "the frame woke the port";
    const uint32_t idleUs = (uint32_t)(255 * hostsim::vosk::kEeeIdleUnitNs / 1000);
    KorDelayMicroseconds(idleUs - idleUs / 4);
    EXPECT_EQ(Item(kLpiItem), 0u) << "still within the idle time";
    KorDelayMicroseconds(idleUs / 2);
    EXPECT_EQ(Item(kLpiItem), 1u) << "idle again after it";

    // What keeps the idle port awake: the transmit unit off, EEE switched off.
    ASSERT_EQ(KorSetTransmitUnit(handle, 0), KOR_SUCCESS);
    KorDelayMilliseconds(1);
    EXPECT_EQ(Item(kLpiItem), 0u) << "the transmit unit is off";
    ASSERT_EQ(KorSetTransmitUnit(handle, 1), KOR_SUCCESS);
    KorDelayMilliseconds(1);
    EXPECT_EQ(Item(kLpiItem), 1u) << "on again";
    ASSERT_EQ(KorSetEee(handle, false), KOR_SUCCESS);
    KorDelayMilliseconds(1);
    EXPECT_EQ(Item(kLpiItem), 0u) << "EEE is off";
}

struct EeeCase {
    bool lpiNever;
    bool supportBefore;
    KOR_STATUS expected;
};

TEST_F(TremixDiagEee, TheEngineTestPassesOnASoundPortAndFailsWhenItNeverIdles) {
    const EeeCase cases[] = {
        {false, false, KOR_SUCCESS},
        {false, true, KOR_SUCCESS},
        {true, false, BRUN_STATUS_LPI_NOT_ACHIEVED},
    };
    for (uint16_t device : kEeeDevices) {
        for (const EeeCase& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << std::hex << device << " lpi_never " << c.lpiNever << " support " << c.supportBefore);
            nlohmann::json faults = {{"eee_lpi_never", c.lpiNever ? 1 : 0}};
            ASSERT_NO_FATAL_FAILURE(StartNode({TremixFunction(kBus, device, faults)}));
            ASSERT_NO_FATAL_FAILURE(HoldClock());
            ASSERT_NE(node_->Diagnostics.BrunFuncTestEee, nullptr);
            ASSERT_EQ(KorSetEeeSupport(node_->AdapterHandle), KOR_SUCCESS);
            ASSERT_EQ(KorSetEee(node_->AdapterHandle, c.supportBefore), KOR_SUCCESS);
            ASSERT_EQ(SupportOn(), c.supportBefore);
            EXPECT_EQ(Run(kEeeTest), c.expected);
            EXPECT_EQ(SupportOn(), c.supportBefore) << "the support state is given back";
            EXPECT_EQ(Item(kForceAutonegItem), 0u) << "the forced auto-negotiation is undone";
            BrunFreeAdapterList(&list_);
            Finish();
        }
    }
}

// gqag's own test runs the port looped in its MAC: a caller's PHY loopback is not used (its
// record is left alone) and the test still passes; the engine's test, given the same, runs it
// and ends with the record's loopback taken out.
TEST_F(TremixDiagEee, CallersPhyLoopbackIsReplacedOnGqagAndUsedElsewhere) {
    struct Case {
        uint16_t device;
        uint16_t loopbackAfter;
    };
    for (const Case& c : {Case{kEeeDevices[2], kPhyLoopback}, Case{kEeeDevices[0], 0}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.device);
        ASSERT_NO_FATAL_FAILURE(StartNode({TremixFunction(kBus, c.device)}));
        ASSERT_NO_FATAL_FAILURE(HoldClock());
        KOR_LINK_SETTINGS settings = {};
        settings.Size = sizeof(settings);
        ASSERT_EQ(_BrunGetDefaultLinkSettings(node_, &settings), KOR_SUCCESS);
        BRUN_LINK_LOOPBACK_MODE(settings) = kPhyLoopback;
        EXPECT_EQ(Run(kEeeTest, &settings), KOR_SUCCESS);
        EXPECT_EQ(BRUN_LINK_LOOPBACK_MODE(settings), c.loopbackAfter);
        BrunFreeAdapterList(&list_);
        Finish();
    }
}

// The slot is the family's from MAC type 67 on; older adapters have none.
TEST_F(TremixDiagEee, OlderAdaptersHaveNoEeeTest) {
    ASSERT_NO_FATAL_FAILURE(StartNode({TremixFunction(kBus, 0x10D3)}));
    EXPECT_EQ(node_->Diagnostics.BrunFuncTestEee, nullptr);
    EXPECT_EQ(Run(kEeeTest), KOR_NOT_IMPLEMENTED);
}

}  // namespace
