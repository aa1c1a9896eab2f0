// The virtual-function operations against a simulated gqai virtual function and its
// physical function's driver: the reset handshake and the address it brings, the address,
// multicast, VLAN, frame-size and promiscuous requests, the link check with and without the
// ready and negative bits, the hash, and the mailbox failures the requests report.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "model/vosk/vosk_vf.h"
#include "shared/gemlo_api.h"
#include "shared/gemlo_mbx.h"
#include "shared/gemlo_registers.h"
#include "shared/gemlo_vf.h"
#include "test_gemlo_fixture.h"

namespace {

constexpr uint8_t kVfDevice = 0x10;  // the first VF of the gqai port at 18:00.0

class GemloVfTest : public gemlotest::GemloTest {
protected:
    void Open(nlohmann::json faults = nlohmann::json::object(), const char* pfLink = "Up", bool toolDriver = false) {
        char pf[16];
        snprintf(pf, sizeof(pf), "0000:%02x:00.0", gemlotest::kBus);
        const nlohmann::json companion = {{"location", pf},    {"family", "gigabit"},   {"device_id", "0x1521"},
                                          {"driver", "voskn"}, {"interface", "vmnic1"}, {"link", pfLink},
                                          {"sriov_vfs", 1}};
        ASSERT_NO_FATAL_FAILURE(
            Start({.deviceId = 0x1520, .faults = faults, .device = kVfDevice, .companions = {companion}}, toolDriver));
        ASSERT_EQ(gemlo_setup_init_funcs(&hw, true), GEMLO_STATUS_SUCCESS);
    }
    hostsim::vosk::VoskVfModel& vf() { return dynamic_cast<hostsim::vosk::VoskVfModel&>(function().model()); }
};

TEST_F(GemloVfTest, OpensInBothModesWithoutPhyOrNvmAndGetsItsAddressFromThePf) {
    for (bool toolDriver : {false, true}) {
        SCOPED_TRACE(toolDriver ? "tool driver" : "base driver");
        ASSERT_NO_FATAL_FAILURE(Open(nlohmann::json::object(), "Up", toolDriver));
        EXPECT_EQ(hw.phy.type, GEMLO_PHY_VF);
        EXPECT_EQ(hw.nvm.type, GEMLO_NVM_NONE);
        EXPECT_EQ(hw.mac.rar_count, 1);
        EXPECT_EQ(gemlo_acquire_phy(&hw), GEMLO_STATUS_PHY_ERROR);
        EXPECT_EQ(hw.nvm.ops.acquire(&hw), GEMLO_STATUS_PHY_ERROR);
        const uint64_t before = NowUs();
        ASSERT_EQ(gemlo_reset_hw(&hw), GEMLO_STATUS_SUCCESS);
        EXPECT_GE(NowUs() - before, 10000u);
        EXPECT_EQ(hw.mbx.timeout, GEMLO_VF_MBX_POLL_COUNT);
        const uint8_t expected[6] = {0x02, 0x00, 0x18, 0x00, 0x00, 0x00};  // the VF function's address
        EXPECT_EQ(0, memcmp(hw.mac.perm_addr, expected, 6));
        ASSERT_EQ(gemlo_read_mac_addr(&hw), GEMLO_STATUS_SUCCESS);  // restores the permanent one
        EXPECT_EQ(0, memcmp(hw.mac.addr, expected, 6));
        ASSERT_EQ(gemlo_init_hw(&hw), GEMLO_STATUS_SUCCESS);
        ASSERT_EQ(gemlo_get_bus_info(&hw), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(hw.bus.type, GEMLO_BUS_VF_KIND);
        EXPECT_EQ(hw.bus.speed, GEMLO_BUS_VF_SPEED_CODE);
        uint16_t speed = 0;
        uint16_t duplex = 0;
        ASSERT_EQ(gemlo_get_speed_and_duplex(&hw, &speed, &duplex), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(speed, 1000);
        EXPECT_EQ(duplex, 2);
        Stop();
    }
}

TEST_F(GemloVfTest, ResetFailsWhenThePfDriverIsSilent) {
    ASSERT_NO_FATAL_FAILURE(Open({{"pf_driver_silent", 1}}));
    EXPECT_NE(gemlo_reset_hw(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(hw.mbx.timeout, 0u);  // the failed wait zeroes the poll count
}

TEST_F(GemloVfTest, AddressRequestAcceptedRefusedOrFailed) {
    struct Case {
        const char* knob;
        int32_t status;
        bool restored;
    };
    const Case cases[] = {
        {nullptr, GEMLO_STATUS_SUCCESS, false},
        {"vf_request_refused", GEMLO_STATUS_MAC_TYPE_ERROR, true},
        {"pf_driver_silent", GEMLO_STATUS_MAILBOX_ERROR, false},
    };
    const uint8_t wanted[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(Open());
        ASSERT_EQ(gemlo_reset_hw(&hw), GEMLO_STATUS_SUCCESS);
        if (c.knob != nullptr) {
            SetKnob(c.knob, 1);
        }
        memcpy(hw.mac.addr, wanted, 6);
        const int32_t status = gemlo_rar_set(&hw, hw.mac.addr, 0);
        SCOPED_TRACE(c.knob != nullptr ? c.knob : "accepted");
        if (c.status == GEMLO_STATUS_MAILBOX_ERROR) {
            EXPECT_NE(status, GEMLO_STATUS_SUCCESS);  // the mailbox's own failure, passed on
            EXPECT_NE(status, GEMLO_STATUS_MAC_TYPE_ERROR);
        } else {
            EXPECT_EQ(status, c.status);
        }
        EXPECT_EQ(0, memcmp(hw.mac.addr, c.restored ? hw.mac.perm_addr : wanted, 6));
        Stop();
    }
}

TEST_F(GemloVfTest, MulticastListIsCutAtThirtyHashes) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(gemlo_reset_hw(&hw), GEMLO_STATUS_SUCCESS);
    std::vector<uint8_t> list(40 * 6);
    for (uint32_t i = 0; i < 40; i++) {
        const uint8_t addr[6] = {0x01, 0x00, 0x5E, 0x00, (uint8_t)(i * 7), (uint8_t)(i + 1)};
        memcpy(&list[6 * i], addr, 6);
    }
    gemlo_update_mc_addr_list(&hw, list.data(), 40);
    const std::vector<uint16_t>& sent = vf().multicastHashes();
    ASSERT_EQ(sent.size(), 30u);
    for (uint32_t i = 0; i < 30; i++) {
        EXPECT_EQ(sent[i], gemlo_hash_mc_addr_vf(&hw, &list[6 * i])) << i;
    }
    // An empty list is sent too.
    gemlo_update_mc_addr_list(&hw, list.data(), 0);
    EXPECT_TRUE(vf().multicastHashes().empty());
}

TEST_F(GemloVfTest, HashTakesTheLastTwoBytes) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const uint8_t addr[6] = {0x01, 0x00, 0x5E, 0x00, 0x12, 0x34};
    EXPECT_EQ(gemlo_hash_mc_addr_vf(&hw, addr), 0x341u);
    const uint8_t top[6] = {0, 0, 0, 0, 0xFF, 0xFF};
    EXPECT_EQ(gemlo_hash_mc_addr_vf(&hw, top), 0xFFFu);
}

TEST_F(GemloVfTest, VlanFrameSizeAndPromiscuousRequests) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(gemlo_reset_hw(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(gemlo_vf_set_vlan(&hw, 100, true), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(vf().vlans(), (std::vector<uint16_t>{100}));
    EXPECT_EQ(gemlo_vf_set_max_frame(&hw, 9018), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(vf().maxFrame(), 9018u);
    EXPECT_EQ(gemlo_vf_set_promisc(&hw, 2), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(vf().promiscuousMode(), 2u);
    EXPECT_EQ(gemlo_vf_set_promisc(&hw, 4), GEMLO_STATUS_MAC_TYPE_ERROR);
    // A silent driver: the requests report the mailbox failure.
    SetKnob("pf_driver_silent", 1);
    EXPECT_NE(gemlo_vf_set_max_frame(&hw, 1518), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(vf().maxFrame(), 9018u);
}

TEST_F(GemloVfTest, LinkCheckFollowsThePfLinkAndTheReadyAndNackBits) {
    struct Case {
        const char* pfLink;
        uint32_t lastReply;  // what the buffer's word 0 holds when the check reads it
        uint32_t pollCount;
        int32_t status;
        bool pendingAfter;
    };
    const Case cases[] = {
        {"Down", GEMLO_VT_MSGTYPE_CTS | GEMLO_VT_MSGTYPE_ACK | 2, 2000, GEMLO_STATUS_SUCCESS, true},
        {"Up", GEMLO_VT_MSGTYPE_CTS | GEMLO_VT_MSGTYPE_ACK | 2, 2000, GEMLO_STATUS_SUCCESS, false},
        {"Up", GEMLO_VT_MSGTYPE_CTS | GEMLO_VT_MSGTYPE_ACK | 2, 0, GEMLO_STATUS_MAC_TYPE_ERROR, true},
        {"Up", GEMLO_VT_MSGTYPE_NACK | 2, 2000, GEMLO_STATUS_MAC_TYPE_ERROR, true},
        {"Up", GEMLO_VT_MSGTYPE_ACK | 2, 2000, GEMLO_STATUS_SUCCESS, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pfLink << " " << std::hex << c.lastReply << " " << c.pollCount);
        ASSERT_NO_FATAL_FAILURE(Open(nlohmann::json::object(), c.pfLink));
        ASSERT_EQ(gemlo_reset_hw(&hw), GEMLO_STATUS_SUCCESS);
        // The buffer's word 0 as the last reply left it (written from the virtual side).
        SetReg(GEMLO_VFMAILBOX, GEMLO_V2PMAILBOX_VFU);
        SetReg(GEMLO_VFMBMEM, c.lastReply);
        SetReg(GEMLO_VFMAILBOX, GEMLO_V2PMAILBOX_ACK);
        hw.mbx.timeout = c.pollCount;
        hw.mac.get_link_status = 1;
        ResetCounts();
        EXPECT_EQ(gemlo_check_for_link(&hw), c.status);
        EXPECT_EQ(hw.mac.get_link_status != 0, c.pendingAfter);
        if (std::string(c.pfLink) == "Down") {
            EXPECT_EQ(counts().readsOf[GEMLO_VFMBMEM], 0u);  // the mailbox is not touched
        }
        Stop();
    }
    // Nothing pending and no reset: nothing is read at all.
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(gemlo_reset_hw(&hw), GEMLO_STATUS_SUCCESS);
    hw.mac.get_link_status = 0;
    ResetCounts();
    EXPECT_EQ(gemlo_check_for_link(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(counts().readsOf[GEMLO_STATUS], 0u);
}

TEST_F(GemloVfTest, APfResetIsSeenByItsVfAndTheDriverWaitsForTheVfsReset) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(gemlo_reset_hw(&hw), GEMLO_STATUS_SUCCESS);
    hw.mac.get_link_status = 0;
    EXPECT_EQ(gemlo_check_for_link(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(hw.mac.get_link_status, 0) << "no reset seen yet";
    // The physical function's device reset.
    hostsim::PciLocation pf = function().description().location;
    pf.device = 0;
    hostsim::Function* pfFunction = function().host().function(pf);
    ASSERT_NE(pfFunction, nullptr);
    ASSERT_TRUE(pfFunction->model().writeRegister(GEMLO_CTRL, GEMLO_CTRL_RST));
    // The VF's link check sees the reset and keeps the link to be examined: the driver's
    // last reply in the buffer no longer counts as ready.
    EXPECT_EQ(gemlo_check_for_link(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(hw.mac.get_link_status, 1);
    // Until the VF resets, the driver's replies carry no ready bit.
    uint32_t msg[3] = {GEMLO_VF_SET_MAC_ADDR, 0x33221102, 0x5544};
    ASSERT_EQ(gemlo_write_posted_mbx(&hw, msg, 3, 0), GEMLO_STATUS_SUCCESS);
    ASSERT_EQ(gemlo_read_posted_mbx(&hw, msg, 3, 0), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(msg[0] & GEMLO_VT_MSGTYPE_CTS, 0u);
    ASSERT_EQ(gemlo_reset_hw(&hw), GEMLO_STATUS_SUCCESS);
    msg[0] = GEMLO_VF_SET_MAC_ADDR;
    ASSERT_EQ(gemlo_write_posted_mbx(&hw, msg, 3, 0), GEMLO_STATUS_SUCCESS);
    ASSERT_EQ(gemlo_read_posted_mbx(&hw, msg, 3, 0), GEMLO_STATUS_SUCCESS);
    EXPECT_NE(msg[0] & GEMLO_VT_MSGTYPE_CTS, 0u);
}

}  // namespace
