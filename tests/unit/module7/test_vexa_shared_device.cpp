// Link information, the firmware-log configuration send and the netlist node checks of the
// shared code against the fake CSR mailbox, and the firmware-log step of the bring-up on a
// simulated host.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "shared/vexa_controlq.h"
#include "shared/vexa_fwlog.h"
#include "kor_debug.h"
#include "shared/vexa_phy.h"
#include "support.h"
#include "test_vexa_bringup_fixture.h"
#include "test_vexa_shared_fixture.h"

using vexatest::VexaSharedTest;

namespace {
vexa_link_status SampleLink(uint16_t speed, uint64_t low, uint8_t anInfo) {
    vexa_link_status link = {};
    link.link_speed = speed;
    link.phy_type_low = low;
    link.phy_type_high = 0x7;
    link.link_info = 0x41;
    link.an_info = anInfo;
    link.max_frame_size = 0x2600;
    return link;
}

void ExpectSameLink(const vexa_link_status& a, const vexa_link_status& b) {
    EXPECT_EQ(a.link_speed, b.link_speed);
    EXPECT_EQ(a.phy_type_low, b.phy_type_low);
    EXPECT_EQ(a.phy_type_high, b.phy_type_high);
    EXPECT_EQ(a.link_info, b.link_info);
    EXPECT_EQ(a.an_info, b.an_info);
    EXPECT_EQ(a.max_frame_size, b.max_frame_size);
}
}  // namespace

// Without a firmware to ask, only the PHY types and the auto-negotiation byte are set: the
// previous record and the flow-control mode keep what the last real answer left.
TEST_F(VexaSharedTest, LinkInfoOfTheDefaultDeviceSendsNothingAndKeepsThePreviousRecord) {
    vexa_port_info pi = {};
    pi.hw = &hw;
    pi.lport = 2;
    const vexa_link_status before = SampleLink(0x0100, 0x40000000ull, 0x60);
    const vexa_link_status older = SampleLink(0x0020, 0x1000ull, 0x20);
    pi.link_info = before;
    pi.link_info_old = older;
    pi.fc_current_mode = 2;
    pi.get_link_info = 1;
    hw.default_device = 1;

    vexa_link_status copy = {};
    ASSERT_EQ(vexa_aq_get_link_info(&pi, true, &copy), VEXA_SUCCESS);
    EXPECT_TRUE(device.commands.empty());
    ExpectSameLink(pi.link_info_old, older);
    EXPECT_EQ(pi.fc_current_mode, 2);
    EXPECT_EQ(pi.link_info.phy_type_low, 4u);
    EXPECT_EQ(pi.link_info.phy_type_high, 0u);
    EXPECT_EQ(pi.link_info.an_info, 0x80);
    EXPECT_EQ(pi.link_info.link_speed, before.link_speed);  // nothing else is touched
    EXPECT_EQ(pi.link_info.link_info, before.link_info);
    ExpectSameLink(copy, pi.link_info);
    EXPECT_EQ(pi.get_link_info, 0);

    // With a firmware the answer becomes current and the old current the previous record.
    hw.default_device = 0;
    device.firmware = [](vexa_aq_desc& d, std::vector<uint8_t>& data) {
        d.flags |= VEXA_AQ_FLAG_BUF;
        data[2] = 0x41;                     // link up, media available
        data[3] = 0x40;                     // receive pause only
        vexa_put_le16(&data[10], 0x0200);   // link speed
        vexa_put_le64(&data[16], 0x10ull);  // PHY type low
    };
    const vexa_link_status last = pi.link_info;
    ASSERT_EQ(vexa_aq_get_link_info(&pi, false, nullptr), VEXA_SUCCESS);
    ASSERT_EQ(device.commands.size(), 1u);
    EXPECT_EQ(device.commands[0].opcode, VEXA_AQC_GET_LINK_INFO);
    EXPECT_EQ(vexa_desc_get16(&device.commands[0], 16), 2);
    EXPECT_EQ(vexa_desc_get8(&device.commands[0], 18), 2);
    ExpectSameLink(pi.link_info_old, last);
    EXPECT_EQ(pi.link_info.link_speed, 0x0200);
    EXPECT_EQ(pi.link_info.phy_type_low, 0x10u);
    EXPECT_EQ(pi.fc_current_mode, 1);
}

// A count beyond the firmware's module count is refused before anything is allocated or
// sent: its buffer would not fit the 16-bit length the descriptor carries.
TEST_F(VexaSharedTest, FirmwareLogModuleCountIsBoundedBeforeSending) {
    hw.fwlog_supported = 1;
    std::vector<vexa_fwlog_module_entry> entries(0x4001);
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i].module_id = (uint16_t)(i % VEXA_FWLOG_MODULE_COUNT);
        entries[i].log_level = 2;
    }
    struct Case {
        uint16_t count;
        int expected;
    } cases[] = {{0x4001, VEXA_ERR_PARAM},
                 {VEXA_FWLOG_MODULE_COUNT + 1, VEXA_ERR_PARAM},
                 {0, VEXA_ERR_PARAM},
                 {VEXA_FWLOG_MODULE_COUNT, VEXA_SUCCESS}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        device.commands.clear();
        EXPECT_EQ(vexa_fwlog_send_cfg_cmd(&hw, entries.data(), c.count, 0, 10), c.expected);
        if (c.expected != VEXA_SUCCESS) {
            EXPECT_TRUE(device.commands.empty());
            continue;
        }
        ASSERT_EQ(device.commands.size(), 1u);
        EXPECT_EQ(device.commands[0].opcode, VEXA_AQC_FWLOG_SET);
        EXPECT_EQ(device.commands[0].datalen, 4u * c.count);
        EXPECT_EQ(vexa_desc_get16(&device.commands[0], 22), c.count);
    }

    // Changing the levels of too many modules fails before the configuration is even read.
    device.commands.clear();
    EXPECT_EQ(vexa_fwlog_set_module_levels(&hw, entries.data(), VEXA_FWLOG_MODULE_COUNT + 1), VEXA_ERR_PARAM);
    EXPECT_EQ(vexa_fwlog_set_module_levels(&hw, entries.data(), 0x4001), VEXA_ERR_PARAM);
    EXPECT_TRUE(device.commands.empty());
}

// The netlist checks: a receiver (type 11, part 0x48), an expander (type 10, part 0x47) and a
// clock part (type 9, part 0x31 or 0x30), each found at any index 0-9 of its node type.
TEST_F(VexaSharedTest, NetlistNodeChecksMatchTypeAndPart) {
    struct Node {
        uint8_t type, index, part;
    };
    struct Case {
        const char* name;
        std::vector<Node> nodes;
        bool failAll;
        bool gnss, expander, clock;
    } cases[] = {
        {"empty netlist", {}, false, false, false, false},
        {"receiver at index 3", {{11, 3, 0x48}}, false, true, false, false},
        {"receiver type, other part", {{11, 0, 0x47}}, false, false, false, false},
        {"expander", {{10, 0, 0x47}}, false, false, true, false},
        {"expander part under the clock type", {{9, 0, 0x47}}, false, false, false, false},
        {"clock part 0x30 at the last index", {{9, 9, 0x30}}, false, false, false, true},
        {"clock part 0x31", {{9, 4, 0x31}}, false, false, false, true},
        {"all three", {{11, 1, 0x48}, {10, 2, 0x47}, {9, 0, 0x31}}, false, true, true, true},
        {"queries fail", {{11, 0, 0x48}, {10, 0, 0x47}, {9, 0, 0x30}}, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::pair<uint8_t, uint8_t>, uint8_t> netlist;
        for (const Node& n : c.nodes)
            netlist[{n.type, n.index}] = n.part;
        const bool failAll = c.failAll;
        device.firmware = [netlist, failAll](vexa_aq_desc& d, std::vector<uint8_t>&) {
            if (failAll) {
                d.retval = 5;
                return;
            }
            const auto found = netlist.find({vexa_desc_get8(&d, 18), vexa_desc_get8(&d, 19)});
            vexa_desc_put16(&d, 20, 0x100);
            vexa_desc_put8(&d, 22, found == netlist.end() ? 0 : found->second);
        };
        device.commands.clear();
        EXPECT_EQ(vexa_is_gnss_present(&hw), c.gnss);
        EXPECT_EQ(vexa_is_expander_present(&hw), c.expander);
        EXPECT_EQ(vexa_is_clock_part_present(&hw), c.clock);
        for (const vexa_aq_desc& d : device.commands)
            EXPECT_EQ(d.opcode, VEXA_AQC_GET_LINK_TOPO);
    }
}

namespace {
class VexaFwlogBringUp : public vexatest::VexaHost {
protected:
    // The shared code's lines of one bring-up and release, from the program's debug log.
    std::string BringUpLog(const std::map<std::string, int64_t>& faults) {
        StartHost({vexatest::VexaFunction(0xAE, 0, 0x1592, faults)});
        const std::string path = logDir_.str() + "/debug.log";
        EXPECT_EQ(KorOpenDebugLogFile(path.c_str()), 0u);
        KorSetDebugPrintMask(VEXA_DEBUG_CLASS);
        KOR_ADAPTER_HANDLE handle = nullptr;
        EXPECT_EQ(KorInitializeAdapter(vexatest::Location(0xAE, 0), nullptr, &handle, vexatest::kUpdateFlags),
                  KOR_SUCCESS);
        if (handle != nullptr) {
            EXPECT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
        }
        KorSetDebugPrintMask(0);
        KorCloseDebugLogFile();
        return lumora_test::readFile(path);
    }
    lumora_test::TempDir logDir_;
};
}  // namespace

// A firmware that cannot report its log configuration has no logging: the bring-up still
// tries the send, logs its "not supported" failure and skips the event registration.
TEST_F(VexaFwlogBringUp, FirmwareWithoutLoggingLogsTheFailedSend) {
    const std::string log = BringUpLog({{"fw_fail_opcode", VEXA_AQC_FWLOG_GET}});
    EXPECT_NE(log.find("FW logging is not supported on this version of FW"), std::string::npos) << log;
    EXPECT_NE(log.find("Failed to enable FW logging, status -4.\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("register for FW logging events"), std::string::npos) << log;
}
