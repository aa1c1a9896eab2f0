// The link layer under the gigabit module: an adapter opened for traffic runs the whole
// parameter set-up (the PHY initialiser included), and the module's hardware initialisation
// brings the link up on the simulated copper and fibre partners.
#include "shared/gemlo_api.h"
#include "shared/gemlo_link.h"
#include "shared/gemlo_registers.h"
#include "test_tremix_fixture.h"

namespace {

using namespace tremixtest;

class GemloLinkAdapterTest : public TremixHost {
protected:
    uint32_t Status() {
        uint32_t value = 0;
        EXPECT_TRUE(host().function(*hostsim::PciLocation::parse("0000:18:00.0"))->readRegister(GEMLO_STATUS, &value));
        return value;
    }
};

TEST_F(GemloLinkAdapterTest, InitialisationBringsTheLinkUp) {
    struct Case {
        const char* name;
        uint16_t deviceId;
        uint32_t phyType;
        uint32_t media;
    } cases[] = {
        {"gqai copper", 0x1521, GEMLO_PHY_HUB_D, GEMLO_MEDIA_COPPER},
        {"gqc fibre", 0x1000, GEMLO_PHY_NONE, GEMLO_MEDIA_FIBER},
    };
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(Start(true, {TremixFunction(kBus, c.deviceId, {{"autoneg_ms", 400}})}));
        KOR_ADAPTER_HANDLE handle = nullptr;
        ASSERT_EQ(Open(KOR_INIT_FLAG_TX_RX, &handle), KOR_SUCCESS) << c.name;
        gemlo_hw& hw = Context(handle)->Hw;
        EXPECT_EQ(hw.phy.type, c.phyType) << c.name;
        EXPECT_EQ(hw.phy.media_type, c.media) << c.name;
        // The link settings the module's defaults would give: autonegotiation of every speed
        // allowed, flow control from the NVM.
        hw.mac.autoneg = 1;
        hw.phy.autoneg_advertised = hw.phy.autoneg_mask;
        hw.fc.requested_mode = GEMLO_FC_DEFAULT;
        ASSERT_TRUE(_KorTremixInitHardware(Adapter(handle))) << c.name;
        KorDelayMilliseconds(400);
        EXPECT_EQ(gemlo_check_for_link(&hw), GEMLO_STATUS_SUCCESS) << c.name;
        EXPECT_NE(Status() & GEMLO_STATUS_LU, 0u) << c.name;
        uint16_t speed = 0;
        uint16_t duplex = 0;
        EXPECT_EQ(gemlo_get_speed_and_duplex(&hw, &speed, &duplex), GEMLO_STATUS_SUCCESS) << c.name;
        EXPECT_EQ(speed, 1000) << c.name;
        EXPECT_EQ(duplex, GEMLO_FULL_DUPLEX) << c.name;
        Finish();
    }
}

}  // namespace
