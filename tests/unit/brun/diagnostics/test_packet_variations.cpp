// The per-packet variations: the VLAN id stepped into the transmit options and checked on the
// received packet, the IPsec association chosen per packet, and the test link set-up.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "diagnostics_fixture.h"

namespace {

using diagnostics_test::DiagnosticsHost;

std::set<uint32_t> g_enabledVlans;
bool VlanEnabled(KOR_ADAPTER_HANDLE, uint16_t id) { return g_enabledVlans.count(id) != 0; }

class Variations : public DiagnosticsHost {
protected:
    void SetUp() override {
        DiagnosticsHost::SetUp();
        _KorGetAdapterFromHandle(node_->AdapterHandle)->Operations.GetVlanFilterSupport = VlanEnabled;
        g_enabledVlans.clear();
    }
    std::vector<uint32_t> Ids(const BRUN_TXRX_PARAMETERS& p, uint32_t start, int packets, uint32_t* options) {
        std::vector<uint32_t> ids;
        uint32_t id = start;
        for (int i = 0; i < packets; i++) {
            *options = 1;
            EXPECT_EQ(_BrunSetNextVlanId(node_, &p, options, &id), KOR_SUCCESS);
            ids.push_back(id);
        }
        return ids;
    }
};

TEST_F(Variations, VlanIdsStepThroughTheRangeOrTheEnabledIds) {
    BRUN_TXRX_PARAMETERS p = {};
    uint32_t options = 1;
    EXPECT_EQ(Ids(p, 0, 2, &options), (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(options, 1u) << "neither stripping nor filtering: the options stay";
    p.VlanStrippingEnabled = 1;
    EXPECT_EQ(Ids(p, 0, 3, &options), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(options, 0x00030005u);
    EXPECT_EQ(Ids(p, 4094, 3, &options), (std::vector<uint32_t>{4095, 0, 1}));
    p.VlanFilteringEnabled = 1;
    g_enabledVlans = {7};
    EXPECT_EQ(Ids(p, 0, 3, &options), (std::vector<uint32_t>{7, 7, 7}));
    g_enabledVlans.clear();
    EXPECT_EQ(Ids(p, 9, 1, &options), (std::vector<uint32_t>{0}));
    EXPECT_EQ(options, 0x5u) << "no enabled id: id 0, tag insertion still asked for";
}

TEST_F(Variations, VlanTagCheckOfAReceivedPacket) {
    g_enabledVlans = {7};
    struct Case {
        uint8_t filtering, stripping;
        uint32_t vlan, options, rxStatus;
        KOR_STATUS receive, expected;
    };
    const Case cases[] = {
        {0, 0, 7, 0x00070005, 0x00000000, KOR_SUCCESS, KOR_SUCCESS},
        {0, 0, 7, 0x00070005, 0, BRUN_STATUS_PACKET_NOT_RECEIVED, BRUN_STATUS_PACKET_NOT_RECEIVED},
        {0, 1, 7, 0x00070005, 0x00070000, KOR_SUCCESS, KOR_SUCCESS},
        {0, 1, 7, 0x00070005, 0x00080000, KOR_SUCCESS, BRUN_STATUS_VLAN_VALIDATION_FAILED},
        {1, 0, 8, 0x00080005, 0, BRUN_STATUS_PACKET_NOT_RECEIVED, KOR_SUCCESS},  // disabled id: no packet expected
        {1, 0, 8, 0x00080005, 0, KOR_SUCCESS, BRUN_STATUS_VLAN_VALIDATION_FAILED},
        {1, 0, 7, 0x00070005, 0, KOR_SUCCESS, KOR_SUCCESS},
        {1, 0, 7, 0x00070005, 0, BRUN_STATUS_PACKET_NOT_RECEIVED, BRUN_STATUS_PACKET_NOT_RECEIVED},
        {1, 1, 7, 0x00070005, 0x00070000, KOR_SUCCESS, KOR_SUCCESS},
        {1, 1, 7, 0x00070005, 0x00000000, KOR_SUCCESS, BRUN_STATUS_VLAN_VALIDATION_FAILED},
    };
    for (const Case& c : cases) {
        BRUN_TXRX_PARAMETERS p = {};
        p.VlanFilteringEnabled = c.filtering;
        p.VlanStrippingEnabled = c.stripping;
        EXPECT_EQ(_BrunCheckVlanTag(node_, &p, c.options, c.rxStatus, c.vlan, c.receive), c.expected)
            << (int)c.filtering << (int)c.stripping << " id " << c.vlan << std::hex << " rx " << c.receive;
    }
}

uint32_t UsedSa(KOR_ADAPTER_HANDLE) { return 3; }

TEST_F(Variations, IpSecAssociationFollowsThePacketIndex) {
    KorAdapter* adapter = _KorGetAdapterFromHandle(node_->AdapterHandle);
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketFormat = 0xFF020001;
    EXPECT_EQ(_BruNsetIpSec(node_, &p, 5), KOR_SUCCESS);
    EXPECT_EQ(p.PacketFormat, 0xFF020001u) << "no IPsec offload: nothing changes";
    adapter->OffloadMode = 0x8000;
    adapter->Operations.GetIpSecUsedSaCount = UsedSa;
    p.EnableOffloads = 0x8000;
    std::vector<uint32_t> chosen;
    for (uint32_t index : {0u, 1u, 2u, 3u}) {
        EXPECT_EQ(_BruNsetIpSec(node_, &p, index), KOR_SUCCESS);
        chosen.push_back(adapter->IpSecSaTable.CurrentIndex);
    }
    EXPECT_EQ(chosen, (std::vector<uint32_t>{0, 1, 2, 0}));
    EXPECT_EQ(p.PacketFormat, 0xFF210001u);
    EXPECT_EQ(_BruNsetIpSec(nullptr, &p, 0), KOR_INVALID_PARAMETER);
}

uint32_t g_linkMode = 0xFFFF;
KOR_STATUS g_linkAnswer = KOR_SUCCESS;
KOR_STATUS RecordLink(KOR_ADAPTER_HANDLE, void* settings, void*) {
    g_linkMode = BRUN_LINK_LOOPBACK_MODE(*static_cast<KOR_LINK_SETTINGS*>(settings));
    return g_linkAnswer;
}

TEST_F(Variations, TestLinkSetUpUsesThePreferredModeAndTakesNoLinkAsDone) {
    _KorGetAdapterFromHandle(node_->AdapterHandle)->Operations.ResetLink = RecordLink;
    g_linkMode = 0xFFFF;
    g_linkAnswer = KOR_SUCCESS;
    node_->PreferredLoopbackMode = 0;
    EXPECT_EQ(_BrunSetPreferredLoopbackMode(node_, nullptr), KOR_NOT_IMPLEMENTED);
    EXPECT_EQ(g_linkMode, 0xFFFFu) << "the link is left alone";
    node_->PreferredLoopbackMode = 2;
    EXPECT_EQ(_BrunSetPreferredLoopbackMode(node_, nullptr), KOR_SUCCESS);
    EXPECT_EQ(g_linkMode, 2u);
    g_linkAnswer = BRUN_STATUS_ADAPTER_HAS_NO_LINK;
    EXPECT_EQ(_BrunSetPreferredLoopbackMode(node_, nullptr), KOR_SUCCESS);
    g_linkAnswer = KOR_ADAPTER_RESET_FAILED;
    KOR_LINK_SETTINGS given = {};
    BRUN_LINK_LOOPBACK_MODE(given) = 6;
    EXPECT_EQ(_BrunSetPreferredLoopbackMode(node_, &given), KOR_ADAPTER_RESET_FAILED);
    EXPECT_EQ(g_linkMode, 6u);
}

}  // namespace
