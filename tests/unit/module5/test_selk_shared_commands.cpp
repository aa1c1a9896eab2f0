// The 40-gigabit command wrappers: one table of what each wrapper puts on the ring (opcode,
// flags, parameter fields, buffer length), then the answers they read back (version, MAC
// addresses, register values, the debug dump with its returned length clamped), the refused
// arguments and the rules that depend on the firmware (promiscuous flags by API version, drop
// mode, MDIO selection, the tenant-id fix-up, the slow platform).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "shared/selk_commands_function.h"
#include "shared/selk_commands_lldp.h"
#include "shared/selk_commands_switch.h"
#include "test_selk_shared_fixture.h"

namespace {

using namespace selktest;

// One expected value inside a sent descriptor. The offset counts in bytes from the start of the
// descriptor; most rows look at 16 and above, while "message to vf" also looks at 8 and 12. Width
// matters: {16, 1, 3} checks one byte and says nothing about byte 17, whereas {16, 2, 3} also
// requires byte 17 to be zero.
struct Field {
    uint32_t offset;
    uint32_t width;  // 1, 2 or 4 bytes
    uint32_t value;
};

// Reads a field at its own width, so that neighbouring parameters packed into the same word don't
// disturb the comparison. A width other than 1 or 2 falls into the 32-bit read, so a row has to
// keep to 1, 2 or 4.
uint32_t Get(const selk_aq_desc& d, const Field& f) {
    switch (f.width) {
    case 1: return selk_desc_get8(&d, f.offset);
    case 2: return selk_desc_get16(&d, f.offset);
    default: return selk_desc_get32(&d, f.offset);
    }
}

// Fixture for the wrapper tests. It uses the hw and the simulated device of SelkShared, brings up
// the admin queue, and then empties the device's records. A test can therefore treat the first
// recorded command as the one it sent, and an empty list as proof that nothing was sent.
class SelkCommands : public SelkShared {
protected:
    void SetUp() override {
        SelkShared::SetUp();
        // The queue has to be up before a wrapper can send through it. The fatal assertion stops
        // the setup here, so a failed initialisation isn't followed by clearing records that could
        // help explain it.
        ASSERT_EQ(selk_init_adminq(&hw), SELK_SUCCESS);
        // Commands and their buffers are recorded in two separate lists. They are cleared
        // together, because the tests pair the first or last entry of one with the first or last
        // entry of the other.
        device.commands.clear();
        device.buffers.clear();
    }
};

// Short names that keep the flags column readable. Each row carries SI, and BUF appears exactly
// where a buffer length is given. LB joins once the buffer is longer than 512 bytes: 32 filters of
// 16 bytes make 512 and go without it, 33 make 528 and need it. RD marks the rows that send data
// down, and also the alternate read indirect and the two RSS reads.
constexpr uint16_t SI = SELK_AQ_FLAG_SI, BUF = SELK_AQ_FLAG_BUF, RD = SELK_AQ_FLAG_RD, LB = SELK_AQ_FLAG_LB;

// Every wrapper the module calls, as the firmware sees its descriptor.
TEST_F(SelkCommands, WrapperDescriptors) {
    // Static storage starts zeroed, so the rows send defined contents without filling them in.
    // 4096 is the largest length a row passes with this buffer.
    static uint8_t buffer[4096];
    // 33 elements, because one row has to step just over the 512-byte limit: 33 * 16 = 528.
    static selk_macvlan_element elements[33];
    static selk_vsi_context vsi;
    static selk_cloud_filter_element filters[2];
    // The whole 16-byte configuration travels in the descriptor's parameter area and not in a
    // buffer. The marks sit at both ends to show this: bytes 0 and 1 must appear at offsets 16 and
    // 17, and byte 15 at offset 31.
    static uint8_t config[16] = {0x11, 0x22, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x99};
    // Offset 16 carries a different SEID depending on the command: update and get send seid
    // (0x0203), add sends uplink_seid (0x0102). The two values differ so that a mix-up shows. Add
    // also places the connection type at 18, the VF number at 20 and the flags at 22.
    vsi.seid = 0x0203;
    vsi.uplink_seid = 0x0102;
    vsi.connection_type = 1;
    vsi.vf_num = 5;
    vsi.flags = 0x0003;
    // The capability bits are all set up front, so the rows see the fullest form of each command.
    // Without them some bits drop out of the descriptors and some commands are refused;
    // FirmwareDependentRules and SpareCommandRules set the flags to 0 to test that side. A new row
    // that depends on a capability needs its bit here.
    hw.flags = SELK_HW_FLAG_MDIO_SELECT | SELK_HW_FLAG_LLDP_PERSISTENT | SELK_HW_FLAG_DROP_MODE |
               SELK_HW_FLAG_SWITCH_TAGS | SELK_HW_FLAG_DCB_PARAMS;
    // Three different tags, so that the "switch config with tags" row can tell their places apart:
    // 0x88A8 at offset 20, 0x8100 at 22 and 0x9100 at 24.
    hw.switch_tag = 0x88A8;
    hw.first_tag = 0x8100;
    hw.second_tag = 0x9100;
    // The four numbers go to offsets 16 to 19. The text is sent only up to its first byte that
    // isn't plain ASCII: five characters stand before 0x80, so the expected buffer length is 5 and
    // the trailing 'x' is not counted.
    static selk_driver_version driverVersion = {1, 2, 3, 4, {'d', 'r', 'v', '1', '2', 0x80, 'x'}};
    // One wrapper call with the descriptor it must produce. The field list is a selection: offsets
    // that aren't listed are not checked, so a parameter that matters has to be named even when it
    // should be 0.
    struct Row {
        const char* name;
        std::function<selk_status()> call;
        uint16_t opcode;
        uint16_t flags;
        std::vector<Field> fields;
        int32_t datalen;  // -1: no buffer
    } rows[] = {
        {"set pf context", [&] { return selk_aq_set_pf_context(&hw, 3, nullptr); }, 0x0004, SI, {{16, 1, 3}}, -1},
        {"mac address read",
         [&] {
             // The wrapper takes no buffer size and asks for 24 bytes by itself, so a caller must
             // supply at least that much. AnswersReadBack shows the layout it relies on: the LAN
             // address at byte 0 and the port address at byte 12.
             uint16_t f;
             return selk_aq_mac_address_read(&hw, &f, buffer, nullptr);
         },
         0x0107,
         SI | BUF,
         {},
         24},
        {"clear pxe", [&] { return selk_aq_clear_pxe_mode(&hw, nullptr); }, 0x0110, SI, {{16, 1, 2}}, -1},
        {"switch config",
         [&] {
             // This variable works in both directions. Its value goes out at offset 16 as the SEID
             // to start from, and the next start SEID comes back into it, so it has to be
             // initialised before the call.
             uint16_t s = 0x44;
             return selk_aq_get_switch_config(&hw, buffer, 4096, &s, nullptr);
         },
         0x0200,
         SI | BUF | LB,
         {{16, 2, 0x44}},
         4096},
        {"port parameters",
         [&] { return selk_aq_set_port_parameters(&hw, 0x0210, true, true, false, nullptr); },
         0x0203,
         SI,
         {{16, 2, 3}, {18, 2, 0x0210}},
         -1},
        {"rx ctl read",
         [&] {
             // The register number goes to offset 20 and offset 16 stays unlisted. The write in
             // the next row uses the same place for the register and puts the value at 28.
             uint32_t v;
             return selk_aq_rx_ctl_read_register(&hw, 0x1C0AC0, &v, nullptr);
         },
         0x0206,
         SI,
         {{20, 4, 0x1C0AC0}},
         -1},
        {"rx ctl write",
         [&] { return selk_aq_rx_ctl_write_register(&hw, 0x1C0AC0, 0xABCD, nullptr); },
         0x0207,
         SI,
         {{20, 4, 0x1C0AC0}, {28, 4, 0xABCD}},
         -1},
        {"update vsi",
         [&] { return selk_aq_update_vsi_params(&hw, &vsi, nullptr); },
         0x0211,
         SI | BUF | RD,
         {{16, 2, 0x0203}},
         128},
        {"get vsi",
         [&] { return selk_aq_get_vsi_params(&hw, &vsi, nullptr); },
         0x0212,
         SI | BUF,
         {{16, 2, 0x0203}},
         128},
        {"add vsi",
         [&] { return selk_aq_add_vsi(&hw, &vsi, nullptr); },
         0x0210,
         SI | BUF | RD,
         {{16, 2, 0x0102}, {18, 1, 1}, {20, 1, 5}, {22, 2, 3}},
         128},
        {"add veb floating",
         [&] { return selk_aq_add_veb(&hw, 0, 0, 1, true, nullptr, false, nullptr); },
         0x0230,
         SI,
         {{16, 2, 0}, {18, 2, 0}, {20, 2, 1}, {22, 1, 0x01 | 0x02 | 0x10}},
         -1},
        {"add veb",
         [&] { return selk_aq_add_veb(&hw, 7, 8, 3, false, nullptr, true, nullptr); },
         0x0230,
         SI,
         {{16, 2, 7}, {18, 2, 8}, {20, 2, 3}, {22, 1, 0x04}},
         -1},
        {"veb parameters",
         [&] { return selk_aq_get_veb_parameters(&hw, 9, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); },
         0x0232,
         SI,
         {{16, 2, 9}},
         -1},
        {"delete element",
         [&] { return selk_aq_delete_element(&hw, 0x0222, nullptr); },
         0x0243,
         SI,
         {{16, 2, 0x0222}},
         -1},
        {"add 32 mac/vlan",
         [&] { return selk_aq_add_mac_vlan_filters(&hw, 0x0011, elements, 32, nullptr); },
         0x0250,
         SI | BUF | RD,
         {{16, 2, 32}, {18, 2, 0x8011}, {20, 4, 0}},
         512},
        {"add 33 mac/vlan",
         [&] { return selk_aq_add_mac_vlan_filters(&hw, 0x0011, elements, 33, nullptr); },
         0x0250,
         SI | BUF | RD | LB,
         {{16, 2, 33}, {18, 2, 0x8011}},
         528},
        {"remove mac/vlan",
         [&] { return selk_aq_remove_mac_vlan_filters(&hw, 0x0012, elements, 2, nullptr); },
         0x0251,
         SI | BUF | RD,
         {{16, 2, 2}, {18, 2, 0x8012}},
         32},
        {"multicast promiscuous",
         [&] { return selk_aq_set_vsi_multicast_promiscuous(&hw, 0x30, true, nullptr); },
         0x0254,
         SI,
         {{16, 2, 2}, {18, 2, 2}, {20, 2, 0x30}},
         -1},
        {"broadcast off",
         [&] { return selk_aq_set_vsi_broadcast(&hw, 0x30, false, nullptr); },
         0x0254,
         SI,
         {{16, 2, 0}, {18, 2, 4}, {20, 2, 0x30}},
         -1},
        {"add cloud filters",
         [&] { return selk_aq_add_cloud_filters(&hw, 0x31, filters, 2); },
         0x025C,
         SI | BUF | RD,
         {{16, 1, 2}, {18, 2, 0x31}},
         128},
        {"remove cloud filters",
         [&] { return selk_aq_remove_cloud_filters(&hw, 0x31, filters, 1); },
         0x025D,
         SI | BUF | RD,
         {{16, 1, 1}, {18, 2, 0x31}},
         64},
        {"phy config",
         [&] { return selk_aq_set_phy_config(&hw, config, nullptr); },
         0x0601,
         SI,
         {{16, 1, 0x11}, {17, 1, 0x22}, {31, 1, 0x99}},
         -1},
        {"mac config",
         [&] { return selk_aq_set_mac_config(&hw, 9728, true, 0, false, nullptr); },
         0x0603,
         SI,
         {{16, 2, 9728}, {18, 1, 0x04}, {22, 2, 0x7FFF}},
         -1},
        {"mac config drop",
         [&] { return selk_aq_set_mac_config(&hw, 1500, false, 0x1F, true, nullptr); },
         0x0603,
         SI,
         {{16, 2, 1500}, {18, 1, 0x78 | 0x80}},
         -1},
        {"phy int mask", [&] { return selk_aq_set_phy_int_mask(&hw, 0x80, nullptr); }, 0x0613, SI, {{24, 2, 0x80}}, -1},
        {"loopback",
         [&] { return selk_aq_set_loopback_mode(&hw, 2, 1, 6, nullptr); },
         0x0618,
         SI,
         {{16, 1, 2}, {17, 1, 1}, {18, 1, 6}, {19, 1, 1}},
         -1},
        {"loopback no speed",
         [&] { return selk_aq_set_loopback_mode(&hw, 0, 0, 0, nullptr); },
         0x0618,
         SI,
         {{19, 1, 0}},
         -1},
        {"phy debug", [&] { return selk_aq_set_phy_debug(&hw, 0x10, nullptr); }, 0x0622, SI, {{16, 1, 0x10}}, -1},
        {"set phy register mdio",
         [&] { return selk_aq_set_phy_register(&hw, 1, 0x1E, false, true, 3, 0xC000, 0x55, nullptr); },
         0x0628,
         SI,
         {{16, 1, 1}, {17, 1, 0x1E}, {18, 1, 0x01 | 0x0C | 0x02}, {20, 4, 0xC000}, {24, 4, 0x55}},
         -1},
        {"get phy register",
         [&] {
             // Byte 18 packs several arguments. In the set row above, false gives 0x01, the
             // following true gives 0x02 and the 3 gives 3 << 2 = 0x0C. Here the first flag is
             // true, so bit 0 stays clear, and the same true and 3 leave no trace in a call whose
             // first argument is 0. The whole byte must therefore be 0.
             uint32_t v;
             return selk_aq_get_phy_register(&hw, 0, 7, true, true, 3, 0x10, &v, nullptr);
         },
         0x0629,
         SI,
         {{16, 1, 0}, {17, 1, 7}, {18, 1, 0}, {20, 4, 0x10}},
         -1},
        {"alternate write",
         [&] { return selk_aq_alternate_write(&hw, 1, 2, 3, 4, nullptr); },
         0x0900,
         SI,
         {{16, 4, 1}, {20, 4, 2}, {24, 4, 3}, {28, 4, 4}},
         -1},
        {"alternate write indirect",
         [&] { return selk_aq_alternate_write_indirect(&hw, 0x40, 129, buffer); },
         0x0901,
         SI | BUF | RD | LB,
         {{16, 4, 0x40}, {20, 4, 129}},
         516},
        {"alternate read",
         [&] {
             // One command reads two places: address 5 goes out at offset 16 and address 6 at 24.
             // The pointer for the second value may be null, but a null first pointer is refused,
             // as RefusedArguments checks.
             uint32_t a;
             return selk_aq_alternate_read(&hw, 5, &a, 6, nullptr);
         },
         0x0902,
         SI,
         {{16, 4, 5}, {24, 4, 6}},
         -1},
        {"alternate read indirect",
         [&] { return selk_aq_alternate_read_indirect(&hw, 0x40, 128, buffer); },
         0x0903,
         SI | BUF | RD,
         {{16, 4, 0x40}, {20, 4, 128}},
         512},
        {"alternate write done",
         [&] {
             bool r;
             return selk_aq_alternate_write_done(&hw, 1, &r);
         },
         0x0904,
         SI,
         {{16, 2, 1}},
         -1},
        {"stop lldp", [&] { return selk_aq_stop_lldp(&hw, true, true, nullptr); }, 0x0A05, SI, {{16, 1, 3}}, -1},
        {"add udp tunnel",
         [&] { return selk_aq_add_udp_tunnel(&hw, 4789, 2, nullptr, nullptr); },
         0x0B00,
         SI,
         {{16, 2, 4789}, {21, 1, 2}},
         -1},
        {"del udp tunnel", [&] { return selk_aq_del_udp_tunnel(&hw, 4, nullptr); }, 0x0B01, SI, {{18, 1, 4}}, -1},
        {"set rss key",
         [&] { return selk_aq_set_rss_key(&hw, 0x7FF, buffer, nullptr); },
         0x0B02,
         SI | BUF | RD,
         {{16, 2, 0x83FF}},
         52},
        {"set rss lut",
         [&] { return selk_aq_set_rss_lut(&hw, 3, true, buffer, 512 + 64, nullptr); },
         0x0B03,
         SI | BUF | RD,
         {{16, 2, 0x8003}, {18, 2, 1}},
         576},
        {"get rss key",
         [&] { return selk_aq_get_rss_key(&hw, 3, buffer); },
         0x0B04,
         SI | BUF | RD,
         {{16, 2, 0x8003}},
         52},
        {"get rss lut",
         [&] { return selk_aq_get_rss_lut(&hw, 3, false, buffer, 64); },
         0x0B05,
         SI | BUF | RD,
         {{16, 2, 0x8003}, {18, 2, 0}},
         64},
        {"debug read register",
         [&] {
             // The register number is at offset 20 for both debug commands. The write in the next
             // row shows how a 64-bit value is split, with the high half first: 0x0000000200000003
             // puts 2 at offset 24 and 3 at offset 28.
             uint64_t v;
             return selk_aq_debug_read_register(&hw, 0xB8120, &v, nullptr);
         },
         0xFF03,
         SI,
         {{20, 4, 0xB8120}},
         -1},
        {"debug write register",
         [&] { return selk_aq_debug_write_register(&hw, 0xB6000, 0x0000000200000003ull, nullptr); },
         0xFF04,
         SI,
         {{20, 4, 0xB6000}, {24, 4, 2}, {28, 4, 3}},
         -1},
        {"debug dump",
         [&] {
             // Only the returned size is collected here; the pointers for the next table and the
             // next index may be null. DebugDumpLengthIsClamped covers all three answers.
             uint16_t n;
             return selk_aq_debug_dump(&hw, 2, 5, 0x100, 1024, buffer, &n, nullptr, nullptr, nullptr);
         },
         0xFF08,
         SI | BUF | LB,
         {{16, 1, 2}, {17, 1, 5}, {20, 4, 0x100}},
         1024},
        {"request resource",
         [&] { return selk_aq_request_resource(&hw, 1, 2, 0, nullptr, nullptr); },
         0x0008,
         SI,
         {{16, 2, 1}, {18, 2, 2}, {24, 4, 0}},
         -1},
        {"release resource",
         [&] { return selk_aq_release_resource(&hw, 1, 0, nullptr); },
         0x0009,
         SI,
         {{16, 2, 1}, {24, 4, 0}},
         -1},
        {"read nvm",
         [&] { return selk_aq_read_nvm(&hw, 0x48, 86, 2, buffer, true, nullptr); },
         0x0701,
         SI | BUF,
         {{16, 1, 1}, {17, 1, 0x48}, {18, 2, 2}, {20, 4, 86}},
         2},
        {"read nvm large",
         [&] { return selk_aq_read_nvm(&hw, 0, 0x1000, 1024, buffer, false, nullptr); },
         0x0701,
         SI | BUF | LB,
         {{16, 1, 0}, {18, 2, 1024}, {20, 4, 0x1000}},
         1024},
        {"device capabilities",
         [&] {
             // The list type passed in is itself the opcode that is sent, 0x000B for the device
             // list and 0x000A for the function list. Another value, such as 0x000C, is refused.
             uint16_t n;
             return selk_aq_discover_capabilities(&hw, buffer, 4096, &n, 0x000B, nullptr);
         },
         0x000B,
         SI | BUF | LB,
         {},
         4096},
        {"function capabilities",
         [&] {
             // 512 bytes is the longest buffer that still goes without LB, so this row holds the
             // lower side of the limit and the 4096-byte row above the upper side.
             uint16_t n;
             return selk_aq_discover_capabilities(&hw, buffer, 512, &n, 0x000A, nullptr);
         },
         0x000A,
         SI | BUF,
         {},
         512},
        // Commands without a caller in this system.
        {"driver version",
         [&] { return selk_aq_send_driver_version(&hw, &driverVersion, nullptr); },
         0x0002,
         SI | BUF | RD,
         {{16, 1, 1}, {17, 1, 2}, {18, 1, 3}, {19, 1, 4}},
         5},
        {"mac address write",
         [&] {
             // The address is sent as numbers with its first byte highest: 00 1B becomes 0x001B at
             // offset 18, and 21 AA BB CC becomes 0x21AABBCC at offset 20. The control packet
             // filter below uses the opposite byte order, so the two encodings can't be shared.
             const uint8_t mac[6] = {0x00, 0x1B, 0x21, 0xAA, 0xBB, 0xCC};
             return selk_aq_mac_address_write(&hw, 0x4000, mac, nullptr);
         },
         0x0108,
         SI,
         {{16, 2, 0x4000}, {18, 2, 0x001B}, {20, 4, 0x21AABBCC}},
         -1},
        {"wake-up filter",
         [&] { return selk_aq_set_wol_filter(&hw, 7, buffer, true, true, true, false, nullptr); },
         0x0120,
         SI | BUF | RD,
         {{16, 2, 7}, {18, 2, 0xE000}, {20, 2, 0x8000}},
         144},
        {"wake reason",
         [&] {
             uint16_t r;
             return selk_aq_get_wake_event_reason(&hw, &r, nullptr);
         },
         0x0121,
         SI,
         {},
         -1},
        {"add statistics",
         [&] {
             // The index is an output that the wrapper insists on. RefusedArguments passes null in
             // its place and expects the call to be turned down.
             uint16_t i;
             return selk_aq_add_statistics(&hw, 5, 100, &i, nullptr);
         },
         0x0201,
         SI,
         {{16, 2, 5}, {18, 2, 100}},
         -1},
        {"remove statistics",
         [&] { return selk_aq_remove_statistics(&hw, 5, 100, 3, nullptr); },
         0x0202,
         SI,
         {{16, 2, 5}, {18, 2, 100}, {20, 2, 3}},
         -1},
        {"switch resources",
         [&] {
             // The wrapper is given a number of entries and works out the bytes itself: 33 * 16 =
             // 528, just over the limit, so LB is expected as well.
             uint8_t n;
             return selk_aq_get_switch_resource_alloc(&hw, &n, buffer, 33, nullptr);
         },
         0x0204,
         SI | BUF | LB,
         {},
         528},
        {"switch config with tags",
         [&] { return selk_aq_set_switch_config(&hw, 1, 3, 2, nullptr); },
         0x0205,
         SI,
         {{16, 2, 1}, {18, 2, 3}, {20, 2, 0x88A8}, {22, 2, 0x8100}, {24, 2, 0x9100}, {26, 1, 2}},
         -1},
        {"port virtualizer",
         [&] { return selk_aq_add_port_virtualizer(&hw, 1, 2, 3, nullptr, nullptr); },
         0x0220,
         SI,
         {{16, 2, 1}, {18, 2, 2}, {20, 2, 3}},
         -1},
        {"add 65 vlans",
         [&] { return selk_aq_add_vlan(&hw, 0x12, buffer, 65, nullptr); },
         0x0252,
         SI | BUF | RD | LB,
         {{16, 1, 65}, {18, 2, 0x8012}, {20, 4, 0}},
         520},
        {"remove 64 vlans",
         [&] { return selk_aq_remove_vlan(&hw, 0x12, buffer, 64, nullptr); },
         0x0253,
         SI | BUF | RD,
         {{16, 1, 64}, {18, 2, 0x8012}},
         512},
        {"default vsi",
         [&] { return selk_aq_set_default_vsi(&hw, 0x40, nullptr); },
         0x0254,
         SI,
         {{16, 4, 0x00080008}, {20, 2, 0x40}},
         -1},
        {"clear default vsi",
         [&] { return selk_aq_clear_default_vsi(&hw, 0x40, nullptr); },
         0x0254,
         SI,
         {{16, 2, 0}, {18, 2, 8}, {20, 2, 0x40}},
         -1},
        {"full promiscuous",
         [&] { return selk_aq_set_vsi_full_promiscuous(&hw, 0x40, true, nullptr); },
         0x0254,
         SI,
         {{16, 2, 7}, {18, 2, 7}},
         -1},
        {"vlan promiscuous",
         [&] { return selk_aq_set_vsi_vlan_promiscuous(&hw, 0x40, false, nullptr); },
         0x0254,
         SI,
         {{16, 2, 0}, {18, 2, 0x10}},
         -1},
        {"unicast on vlan",
         [&] { return selk_aq_set_vsi_unicast_promiscuous_on_vlan(&hw, 0x40, true, 12, nullptr); },
         0x0254,
         SI,
         {{16, 2, 1}, {18, 2, 1}, {20, 2, 0x40}, {22, 2, 0x800C}},
         -1},
        {"multicast on vlan",
         [&] { return selk_aq_set_vsi_multicast_promiscuous_on_vlan(&hw, 0x40, false, 12, nullptr); },
         0x0254,
         SI,
         {{16, 2, 0}, {18, 2, 2}, {22, 2, 0x800C}},
         -1},
        {"broadcast on vlan",
         [&] { return selk_aq_set_vsi_broadcast_on_vlan(&hw, 0x40, true, 12, nullptr); },
         0x0254,
         SI,
         {{16, 2, 4}, {18, 2, 4}, {22, 2, 0x800C}},
         -1},
        {"drop flow control",
         [&] {
             // This helper's result isn't used, so the lambda reports success itself. For this row
             // the status check in the loop proves nothing, and the descriptor fields carry the
             // whole test: no address at 16, Ethernet type 0x8808 at 22, flags 0x000B at 24 and
             // the VSI at 26.
             selk_add_filter_to_drop_tx_flow_control_frames(&hw, 0x41);
             return SELK_SUCCESS;
         },
         0x025A,
         SI,
         {{16, 4, 0}, {22, 2, 0x8808}, {24, 2, 0x000B}, {26, 2, 0x41}, {28, 2, 0}},
         -1},
        {"remove control filter",
         [&] {
             // Here the address bytes are copied in memory order, so little-endian reads give
             // 0x04030201 at offset 16 and 0x0605 at 20. The false argument selects removal,
             // opcode 0x025B instead of 0x025A. The 9 passed after the VSI must not show up at
             // offset 28.
             const uint8_t mac[6] = {1, 2, 3, 4, 5, 6};
             return selk_aq_add_rem_control_packet_filter(&hw, mac, 0x88CC, 1, 0x41, 9, false, nullptr, nullptr);
         },
         0x025B,
         SI,
         {{16, 4, 0x04030201}, {20, 2, 0x0605}, {22, 2, 0x88CC}, {26, 2, 0x41}, {28, 2, 0}},
         -1},
        {"mac/vlan with status",
         [&] {
             // Same opcode and layout as the plain add: two 16-byte elements make 32 bytes, and
             // the SEID is sent with bit 15 set, so 3 becomes 0x8003.
             uint32_t last;
             return selk_aq_add_mac_vlan_filters_status(&hw, 3, elements, 2, &last);
         },
         0x0250,
         SI | BUF | RD,
         {{16, 2, 2}, {18, 2, 0x8003}},
         32},
        {"big cloud filters",
         [&] { return selk_aq_add_cloud_filters_big(&hw, 0x31, buffer, 2); },
         0x025C,
         SI | BUF | RD,
         {{16, 1, 2}, {18, 2, 0x31}, {20, 1, 1}},
         256},
        {"add mirror rule",
         [&] {
             // The entries are 16 bits each, so two of them make a 4-byte buffer, and their count
             // goes to offset 20. The next row uses rule type 4, which needs no entries and is
             // sent without a buffer, while type 1 without entries is refused.
             uint16_t entries[2] = {1, 2};
             return selk_aq_add_mirror_rule(&hw, 0x50, 1, 0x51, 2, entries, nullptr, nullptr, nullptr, nullptr);
         },
         0x0260,
         SI | BUF | RD,
         {{16, 2, 0x50}, {18, 2, 1}, {20, 2, 2}, {22, 2, 0x51}},
         4},
        {"mirror all ingress",
         [&] { return selk_aq_add_mirror_rule(&hw, 0x50, 4, 0x51, 0, nullptr, nullptr, nullptr, nullptr, nullptr); },
         0x0260,
         SI,
         {{18, 2, 4}, {20, 2, 0}},
         -1},
        {"delete mirror rule",
         [&] { return selk_aq_delete_mirror_rule(&hw, 0x50, 1, 7, 0, nullptr, nullptr, nullptr, nullptr); },
         0x0261,
         SI,
         {{16, 2, 0x50}, {18, 2, 1}, {22, 2, 7}},
         -1},
        {"dcb parameters",
         [&] { return selk_aq_set_dcb_parameters(&hw, true, nullptr); },
         0x0303,
         SI,
         {{16, 2, 0x0101}},
         -1},
        {"vsi bandwidth",
         [&] { return selk_aq_config_bw_limit(&hw, 0x0400, 0x60, 200, 3, nullptr); },
         0x0400,
         SI,
         {{16, 2, 0x60}, {20, 2, 200}, {24, 1, 3}},
         -1},
        {"scheduler send",
         [&] { return selk_aq_tx_sched_cmd(&hw, 0x60, buffer, 64, 0x0406, nullptr); },
         0x0406,
         SI | BUF | RD,
         {{16, 2, 0x60}},
         64},
        {"scheduler receive",
         [&] { return selk_aq_tx_sched_cmd(&hw, 0x60, buffer, 68, 0x0419, nullptr); },
         0x0419,
         SI | BUF,
         {{16, 2, 0x60}},
         68},
        {"link restart", [&] { return selk_aq_set_link_restart_an(&hw, true, nullptr); }, 0x0605, SI, {{16, 1, 6}}, -1},
        {"link restart down",
         [&] { return selk_aq_set_link_restart_an(&hw, false, nullptr); },
         0x0605,
         SI,
         {{16, 1, 2}},
         -1},
        {"local advertisement",
         [&] { return selk_aq_set_local_advertisement(&hw, 0x0000ABCD12345678ull, nullptr); },
         0x0614,
         SI,
         {{16, 4, 0x12345678}, {20, 2, 0xABCD}},
         -1},
        {"partner advertisement",
         [&] {
             // The answer is a 48-bit value in two parts, which SpareCommandRules puts together.
             // The local advertisement row above splits its value in the same way: the low 32 bits
             // at offset 16 and the next 16 bits at 20.
             uint64_t v;
             return selk_aq_get_partner_advertisement(&hw, &v, nullptr);
         },
         0x0616,
         SI,
         {},
         -1},
        {"message to vf",
         [&] { return selk_aq_send_msg_to_vf(&hw, 9, 0x11, 0x22, buffer, 600, nullptr); },
         0x0802,
         SI | BUF | RD | LB,
         {{16, 4, 9}, {8, 4, 0x11}, {12, 4, 0x22}},
         600},
        {"lldp mib",
         [&] { return selk_aq_get_lldp_mib(&hw, 1, 2, buffer, 1024, nullptr, nullptr, nullptr); },
         0x0A00,
         SI | BUF | LB,
         {{16, 1, 0x06}},
         1024},
        {"lldp mib events off",
         [&] { return selk_aq_cfg_lldp_mib_change_event(&hw, false, nullptr); },
         0x0A01,
         SI,
         {{16, 1, 1}},
         -1},
        {"add tlv",
         [&] { return selk_aq_add_lldp_tlv(&hw, 2, buffer, 64, 10, nullptr, nullptr); },
         0x0A02,
         SI | BUF | RD,
         {{16, 1, 0x08}, {18, 2, 10}},
         64},
        {"update tlv",
         [&] { return selk_aq_update_lldp_tlv(&hw, 0, buffer, 64, 10, 12, 4, nullptr, nullptr); },
         0x0A03,
         SI | BUF | RD,
         {{16, 1, 0}, {18, 2, 10}, {20, 2, 12}, {22, 2, 4}},
         64},
        {"delete tlv",
         [&] { return selk_aq_delete_lldp_tlv(&hw, 0, buffer, 64, 10, nullptr, nullptr); },
         0x0A04,
         SI | BUF | RD,
         {{18, 2, 10}},
         64},
        {"start lldp persistent", [&] { return selk_aq_start_lldp(&hw, true, nullptr); }, 0x0A06, SI, {{16, 1, 3}}, -1},
        {"cee dcb config",
         [&] { return selk_aq_get_cee_dcb_config(&hw, buffer, 96, nullptr); },
         0x0A07,
         SI | BUF,
         {},
         96},
        {"set lldp mib",
         [&] { return selk_aq_set_lldp_mib(&hw, 1, buffer, 100, nullptr); },
         0x0A08,
         SI | BUF | RD,
         {{16, 1, 1}, {18, 2, 100}},
         100},
        {"start dcbx", [&] { return selk_aq_start_stop_dcbx(&hw, true, nullptr); }, 0x0A09, SI, {{16, 1, 1}}, -1},
        {"restore lldp",
         [&] {
             // This row succeeds only because the capability bits were set at the top of the test.
             // With hw.flags at 0 the same call returns "not supported" and sends nothing.
             uint8_t v;
             return selk_aq_restore_lldp(&hw, &v, true, nullptr);
         },
         0x0A0A,
         SI,
         {{16, 1, 1}},
         -1},
    };
    // The rows share one hw and one set of buffers and run in the order written, so a row that
    // changed hw would affect the rows after it. The trace names the row in each failure message,
    // since the failing source line is the same for all of them.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Without this the first recorded command would still be that of the first row, and each
        // later row would be compared with the wrong descriptor.
        device.commands.clear();
        device.buffers.clear();
        EXPECT_EQ(row.call(), SELK_SUCCESS);
        // Capability discovery also reads the four port registers after the list.
        ASSERT_GE(device.commands.size(), 1u);
        // Taken from the front, since a wrapper may send more commands after the one under test.
        // The reference points into the device's record and is used up before the next row clears
        // it.
        const selk_aq_desc& d = device.commands.front();
        EXPECT_EQ(d.opcode, row.opcode);
        EXPECT_EQ(d.flags, row.flags);
        for (const Field& f : row.fields) {
            EXPECT_EQ(Get(d, f), f.value) << "at " << f.offset;
        }
        // Two separate checks: the length written in the descriptor, and the number of bytes that
        // really reached the device. A wrapper could get one right and the other wrong.
        if (row.datalen >= 0) {
            EXPECT_EQ(d.datalen, (uint16_t)row.datalen);
            EXPECT_EQ(device.buffers.front().size(), (size_t)row.datalen);
        } else {
            EXPECT_EQ(d.datalen, 0) << "a direct command carries no buffer";
        }
    }
}

// Missing or out-of-range arguments are refused with -5 and nothing is sent.
TEST_F(SelkCommands, RefusedArguments) {
    // 64 bytes are enough because no call in this table should get as far as using them. The rows
    // that pass a buffer break another rule, so the buffer can't be the reason for the refusal.
    uint8_t buffer[64] = {};
    selk_macvlan_element element = {};
    // Each row has one bad argument, or one bad combination, and otherwise plausible values.
    // Several sit next to a limit: filter index 8 is refused while 7 is accepted in
    // WrapperDescriptors, and NVM offset 0x1000000 is the first that no longer fits in 24 bits.
    // "veb one side floating" fails because only one of the two SEIDs is 0; both 0, or neither, is
    // accepted.
    struct Row {
        const char* name;
        std::function<selk_status()> call;
    } rows[] = {
        {"rx ctl read without value", [&] { return selk_aq_rx_ctl_read_register(&hw, 0, nullptr, nullptr); }},
        {"veb one side floating", [&] { return selk_aq_add_veb(&hw, 0, 4, 0, false, nullptr, true, nullptr); }},
        {"veb parameters of 0",
         [&] { return selk_aq_get_veb_parameters(&hw, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }},
        {"delete element 0", [&] { return selk_aq_delete_element(&hw, 0, nullptr); }},
        {"mac/vlan without elements", [&] { return selk_aq_add_mac_vlan_filters(&hw, 1, nullptr, 1, nullptr); }},
        {"mac/vlan count 0", [&] { return selk_aq_remove_mac_vlan_filters(&hw, 1, &element, 0, nullptr); }},
        {"phy config null", [&] { return selk_aq_set_phy_config(&hw, nullptr, nullptr); }},
        {"mac config frame 0", [&] { return selk_aq_set_mac_config(&hw, 0, true, 0, false, nullptr); }},
        {"alternate indirect null", [&] { return selk_aq_alternate_write_indirect(&hw, 0, 1, nullptr); }},
        {"alternate read null", [&] { return selk_aq_alternate_read(&hw, 0, nullptr, 0, nullptr); }},
        {"write done null", [&] { return selk_aq_alternate_write_done(&hw, 0, nullptr); }},
        {"debug read null", [&] { return selk_aq_debug_read_register(&hw, 0, nullptr, nullptr); }},
        {"debug dump size 0",
         [&] { return selk_aq_debug_dump(&hw, 0, 0, 0, 0, buffer, nullptr, nullptr, nullptr, nullptr); }},
        {"debug dump no buffer",
         [&] { return selk_aq_debug_dump(&hw, 0, 0, 0, 64, nullptr, nullptr, nullptr, nullptr, nullptr); }},
        {"read nvm offset", [&] { return selk_aq_read_nvm(&hw, 0, 0x1000000, 2, buffer, true, nullptr); }},
        {"capabilities list type",
         [&] {
             uint16_t n;
             return selk_aq_discover_capabilities(&hw, buffer, 64, &n, 0x000C, nullptr);
         }},
        {"wake-up filter index 8",
         [&] { return selk_aq_set_wol_filter(&hw, 8, buffer, false, false, false, false, nullptr); }},
        {"wake-up filter without filter",
         [&] { return selk_aq_set_wol_filter(&hw, 0, nullptr, true, false, false, false, nullptr); }},
        {"statistics of SEID 0",
         [&] {
             // The index pointer is valid here so that only the SEID of 0 can cause the refusal.
             // The next row turns this round, with SEID 1 and no pointer.
             uint16_t i;
             return selk_aq_add_statistics(&hw, 0, 0, &i, nullptr);
         }},
        {"statistics without index", [&] { return selk_aq_add_statistics(&hw, 1, 0, nullptr, nullptr); }},
        {"port virtualizer of VSI 0", [&] { return selk_aq_add_port_virtualizer(&hw, 0, 1, 0, nullptr, nullptr); }},
        {"vlan count 0", [&] { return selk_aq_add_vlan(&hw, 1, buffer, 0, nullptr); }},
        {"control filter of VSI 0",
         [&] { return selk_aq_add_rem_control_packet_filter(&hw, nullptr, 0, 0, 0, 0, true, nullptr, nullptr); }},
        {"mirror rule without entries",
         [&] { return selk_aq_add_mirror_rule(&hw, 1, 1, 2, 0, nullptr, nullptr, nullptr, nullptr, nullptr); }},
        {"vlan mirror delete without entries",
         [&] { return selk_aq_delete_mirror_rule(&hw, 1, 3, 2, 0, nullptr, nullptr, nullptr, nullptr); }},
        {"scheduler opcode", [&] { return selk_aq_tx_sched_cmd(&hw, 1, buffer, 8, 0x0409, nullptr); }},
        {"bandwidth opcode", [&] { return selk_aq_config_bw_limit(&hw, 0x0401, 1, 1, 1, nullptr); }},
        {"tlv length 0", [&] { return selk_aq_add_lldp_tlv(&hw, 0, buffer, 8, 0, nullptr, nullptr); }},
        {"tlv update offset 0", [&] { return selk_aq_update_lldp_tlv(&hw, 0, buffer, 8, 2, 2, 0, nullptr, nullptr); }},
        {"lldp mib size 0", [&] { return selk_aq_get_lldp_mib(&hw, 0, 0, buffer, 0, nullptr, nullptr, nullptr); }},
        {"lldp set mib length 0", [&] { return selk_aq_set_lldp_mib(&hw, 0, buffer, 0, nullptr); }},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.call(), SELK_ERR_PARAM) << row.name;
    }
    // Looked at once for the whole table, so it tells that some row sent a command but not which
    // one. The status checks above name their row.
    EXPECT_TRUE(device.commands.empty());
}

// Answers read back: firmware version fields, LAN and port MAC, register values, alternate
// RAM, VEB parameters and the next start SEID written back even on failure.
TEST_F(SelkCommands, AnswersReadBack) {
    // The hook stands in for the firmware: it edits the descriptor and the data buffer in place
    // and returns true once it has answered. Opcodes not listed go to the device's default answer,
    // so that other commands still complete.
    device.firmware = [&](selk_aq_desc& d, std::vector<uint8_t>& data) {
        switch (d.opcode) {
        case SELK_AQC_MAC_ADDRESS_READ:
            // Only the LAN address is marked valid, although both addresses are filled in below.
            // This lets the port address query fail on the missing mark and not on empty bytes.
            selk_desc_put16(&d, 16, SELK_MAC_ADDR_LAN_VALID);
            for (int i = 0; i < 6; ++i) {
                data[i] = (uint8_t)(0xA0 + i);
                data[12 + i] = (uint8_t)(0xB0 + i);
            }
            return true;
        case SELK_AQC_DEBUG_READ_REG:
            // The high half at offset 24 and the low half at 28, the same places the debug write
            // uses. The low half has its top bit set on purpose: if it were sign-extended while
            // being joined, the upper half would come out as 0xFFFFFFFF and not 1.
            selk_desc_put32(&d, 24, 0x1);
            selk_desc_put32(&d, 28, 0x80000002);
            return true;
        case SELK_AQC_ALTERNATE_READ:
            selk_desc_put32(&d, 20, 0x11);
            selk_desc_put32(&d, 28, 0x22);
            return true;
        case SELK_AQC_GET_VEB_PARAMETERS:
            // Three answers at three offsets: the switch id 3 at 18, flags at 20 whose bit 0 means
            // floating, and the free count 9 at 26.
            selk_desc_put16(&d, 18, 3);
            selk_desc_put16(&d, 20, 1);
            selk_desc_put16(&d, 26, 9);
            return true;
        case SELK_AQC_GET_SWITCH_CONFIG:
            // The answer carries a SEID together with an error code. The wrapper therefore has to
            // copy the SEID out before it acts on the status, or the caller would keep its old
            // value of 0.
            selk_desc_put16(&d, 16, 0x55);
            d.retval = 16;
            return true;
        case SELK_AQC_ALTERNATE_WRITE_DONE: selk_desc_put8(&d, 16, 0x2); return true;
        default: return device.DefaultAnswer(d, data);
        }
    };
    uint8_t mac[6] = {};
    EXPECT_EQ(selk_get_mac_addr(&hw, mac), SELK_SUCCESS);
    EXPECT_EQ(mac[0], 0xA0);
    EXPECT_EQ(mac[5], 0xA5);
    EXPECT_EQ(selk_get_port_mac_addr(&hw, mac), SELK_ERR_MAC_ADDRESS) << "port MAC not valid";
    // The array still holds the LAN address from the call before. The refused query must leave it
    // alone: 0xB0 here would mean that the port address was copied without its valid mark.
    EXPECT_EQ(mac[0], 0xA0);

    uint64_t value = 0;
    EXPECT_EQ(selk_aq_debug_read_register(&hw, 0xB8120, &value, nullptr), SELK_SUCCESS);
    EXPECT_EQ(value, 0x0000000180000002ull);

    uint32_t a = 0, b = 0;
    EXPECT_EQ(selk_aq_alternate_read(&hw, 1, &a, 2, &b), SELK_SUCCESS);
    EXPECT_EQ(a, 0x11u);
    EXPECT_EQ(b, 0x22u);

    uint16_t sw = 0, used = 0, freeCount = 0;
    bool floating = false;
    EXPECT_EQ(selk_aq_get_veb_parameters(&hw, 4, &sw, &floating, nullptr, &used, &freeCount, nullptr), SELK_SUCCESS);
    EXPECT_EQ(sw, 3);
    EXPECT_TRUE(floating);
    EXPECT_EQ(freeCount, 9);

    uint8_t buffer[64] = {};
    uint16_t seid = 0;
    EXPECT_EQ(selk_aq_get_switch_config(&hw, buffer, sizeof(buffer), &seid, nullptr), SELK_ERR_AQ_ERROR);
    EXPECT_EQ(seid, 0x55) << "written back even on failure";

    bool reset = false;
    EXPECT_EQ(selk_aq_alternate_write_done(&hw, 0, &reset), SELK_SUCCESS);
    // The answer byte is 0x2, so it is bit 1 that reports the reset.
    EXPECT_TRUE(reset);
}

// The debug dump passes out the returned length, next table and next index; a returned
// length above the caller's buffer is clamped to it.
TEST_F(SelkCommands, DebugDumpLengthIsClamped) {
    // Captured by reference, so the loop changes what the firmware claims without installing a new
    // hook.
    uint16_t answered = 0;
    device.firmware = [&](selk_aq_desc& d, std::vector<uint8_t>&) {
        d.datalen = answered;
        selk_desc_put8(&d, 17, 6);
        selk_desc_put32(&d, 20, 0x200);
        return true;
    };
    std::vector<uint8_t> buffer(256);
    // The claims lie around the 256-byte buffer: well below, exactly equal, one above, and the
    // largest a 16-bit length can hold. The expected sizes are 100, 256, 256 and 256. Without the
    // clamp a caller would go on to read past the end of its buffer.
    for (uint16_t claimed : {(uint16_t)100, (uint16_t)256, (uint16_t)257, (uint16_t)0xFFFF}) {
        answered = claimed;
        uint16_t size = 0;
        uint8_t table = 0;
        uint32_t index = 0;
        EXPECT_EQ(
            selk_aq_debug_dump(&hw, 1, 5, 0, (uint16_t)buffer.size(), buffer.data(), &size, &table, &index, nullptr),
            SELK_SUCCESS);
        EXPECT_EQ(size, std::min<uint16_t>(claimed, 256)) << claimed;
        EXPECT_EQ(table, 6);
        EXPECT_EQ(index, 0x200u);
    }
}

// Unicast promiscuous flags and valid bits by the set and receive-only arguments and the API.
TEST_F(SelkCommands, UnicastPromiscuousByApi) {
    // The flags are read at offset 16 and the valid mask at 18. Bit 15, the receive-only bit,
    // exists from API 1.5 on. It is then in the valid mask even when it is being cleared, as in
    // {1, 5, true, false}: flags 0x0001, valid 0x8001. The rows 0.9 and 2.0 show that major and
    // minor are compared as a pair: a minor of 9 doesn't lift major 0, and major 2 qualifies with
    // minor 0.
    struct Case {
        uint16_t major, minor;
        bool set, rxOnly;
        uint16_t flags, valid;
    } cases[] = {
        {1, 4, true, true, 0x0001, 0x0001},  {1, 5, true, true, 0x8001, 0x8001}, {1, 5, false, false, 0, 0x8001},
        {1, 5, true, false, 0x0001, 0x8001}, {1, 4, false, true, 0, 0x0001},     {0, 9, true, true, 0x0001, 0x0001},
        {2, 0, true, true, 0x8001, 0x8001},
    };
    for (const Case& c : cases) {
        // The wrapper looks at the version kept in hw on each call, so changing it here is enough
        // and the queue needn't be brought up again.
        hw.aq.api_major = c.major;
        hw.aq.api_minor = c.minor;
        device.commands.clear();
        EXPECT_EQ(selk_aq_set_vsi_unicast_promiscuous(&hw, 0x21, c.set, nullptr, c.rxOnly), SELK_SUCCESS);
        ASSERT_EQ(device.commands.size(), 1u);
        EXPECT_EQ(selk_desc_get16(&device.commands[0], 16), c.flags) << c.major << "." << c.minor << c.set << c.rxOnly;
        EXPECT_EQ(selk_desc_get16(&device.commands[0], 18), c.valid);
        EXPECT_EQ(selk_desc_get16(&device.commands[0], 20), 0x21);
    }
}

// Firmware-dependent rules: drop mode, persistent LLDP stop and MDIO selection fall back when
// the capability bit is missing; a multicast MAC gains the shared flag, a unicast one does not;
// tunnel type 2 shifts the tenant id; a slow platform sends no PHY configuration.
TEST_F(SelkCommands, FirmwareDependentRules) {
    // With no capability bits the three requests below still succeed, but the optional bits are
    // left out. Compared with WrapperDescriptors: drop mode loses 0x80, the persistent LLDP stop
    // loses its bit, and the PHY access keeps only 0x01 of 0x0F.
    hw.flags = 0;
    EXPECT_EQ(selk_aq_set_mac_config(&hw, 1500, false, 0, true, nullptr), SELK_SUCCESS);
    EXPECT_EQ(selk_desc_get8(&device.commands.back(), 18) & 0x80, 0);
    EXPECT_EQ(selk_aq_stop_lldp(&hw, false, true, nullptr), SELK_SUCCESS);
    EXPECT_EQ(selk_desc_get8(&device.commands.back(), 16), 0);
    EXPECT_EQ(selk_aq_set_phy_register(&hw, 1, 0, false, true, 3, 0, 0, nullptr), SELK_SUCCESS);
    EXPECT_EQ(selk_desc_get8(&device.commands.back(), 18), 0x01);

    selk_macvlan_element elements[2] = {};
    // The lowest bit of the first address byte marks a multicast address, so 0x01 is multicast and
    // 0x02 is not.
    elements[0].mac_addr[0] = 0x01;  // multicast
    elements[1].mac_addr[0] = 0x02;
    EXPECT_EQ(selk_aq_add_mac_vlan_filters(&hw, 1, elements, 2, nullptr), SELK_SUCCESS);
    const std::vector<uint8_t>& sent = device.buffers.back();
    // An element is 16 bytes with its flags at byte 8, so the second element's flags are at 16 + 8
    // = 24. Neither element was given flags by the caller, so what appears here was added by the
    // wrapper.
    EXPECT_EQ(selk_le16(&sent[8]), SELK_MACVLAN_FLAG_SHARED_MAC);
    EXPECT_EQ(selk_le16(&sent[16 + 8]), 0);

    selk_cloud_filter_element filters[2] = {};
    // Both filters get the same tenant id, bytes 56 34 12 at offset 32, which reads as 0x00123456
    // in little-endian order. Only the first is given tunnel type 2, so the second serves as the
    // comparison.
    for (auto& f : filters) {
        f.bytes[32] = 0x56;
        f.bytes[33] = 0x34;
        f.bytes[34] = 0x12;
    }
    filters[0].bytes[30] = 0x00;
    // Bytes 30 and 31 form a little-endian flags word. 2 << 1 = 4 in the upper byte makes the word
    // 0x0400, and 0x0400 >> 9 = 2 is the tunnel type.
    filters[0].bytes[31] = 2 << 1;  // flags bits 12:9 = 2
    EXPECT_EQ(selk_aq_add_cloud_filters(&hw, 1, filters, 2), SELK_SUCCESS);
    const std::vector<uint8_t>& cloud = device.buffers.back();
    // For tunnel type 2 the id moves up by 8 bits, from 0x00123456 to 0x12345600. The second
    // filter starts at byte 64 and keeps its id unchanged.
    EXPECT_EQ(selk_le32(&cloud[32]), 0x12345600u);
    EXPECT_EQ(selk_le32(&cloud[64 + 32]), 0x00123456u);

    // On a slow platform the call reports success without sending anything. The record is cleared
    // first, since the earlier steps of this test have filled it.
    hw.slow_platform = true;
    device.commands.clear();
    uint8_t config[16] = {};
    EXPECT_EQ(selk_aq_set_phy_config(&hw, config, nullptr), SELK_SUCCESS);
    EXPECT_TRUE(device.commands.empty());
}

// Clearing PXE mode writes 1 to its register after the command whatever the answer; on a slow
// platform only bit 0 is set, without a command.
TEST_F(SelkCommands, ClearPxeMode) {
    device.firmware = [](selk_aq_desc& d, std::vector<uint8_t>&) {
        d.retval = 1;
        return true;
    };
    EXPECT_EQ(selk_aq_clear_pxe_mode(&hw, nullptr), SELK_ERR_AQ_ERROR);
    // The command failed, yet the register was written. Skipping the write when the command
    // returns an error would break this.
    EXPECT_EQ(device.regs[SELK_REG_PXE_MODE], 1u);
    // Another bit is set beforehand so that the two paths can be told apart: a plain write of 1
    // would leave 0x01, while setting bit 0 in the present value gives 0x11.
    device.regs[SELK_REG_PXE_MODE] = 0x10;
    hw.slow_platform = true;
    device.commands.clear();
    selk_clear_pxe_mode(&hw);
    EXPECT_TRUE(device.commands.empty());
    EXPECT_EQ(device.regs[SELK_REG_PXE_MODE], 0x11u);
}

// The send entry takes the module's route when it has installed one.
TEST_F(SelkCommands, ModuleRouteTakesTheCommands) {
    // The route is a lambda without captures, so it can only count in a variable with static
    // storage. That variable outlives the test body, which is why it is set to 0 again on the next
    // line for a repeated run.
    static int routed = 0;
    routed = 0;
    hw.osdep.send_aq_cmd = [](selk_hw*, selk_aq_desc* d, void*, uint16_t, selk_asq_cmd_details*) {
        ++routed;
        // The route answers in the caller's own descriptor, and the version wrapper then reads the
        // API major from offset 28 and the minor from 30. The other outputs are passed as null
        // because they aren't wanted.
        selk_desc_put16(d, 28, 1);
        selk_desc_put16(d, 30, 12);
        return SELK_SUCCESS;
    };
    uint16_t major = 0, minor = 0;
    EXPECT_EQ(selk_aq_get_firmware_version(&hw, nullptr, nullptr, nullptr, &major, &minor, nullptr), SELK_SUCCESS);
    EXPECT_EQ(routed, 1);
    EXPECT_EQ(minor, 12);
    EXPECT_TRUE(device.commands.empty());
    // Removes the route so that anything sent later through this hw goes to the simulated device
    // again.
    hw.osdep.send_aq_cmd = nullptr;
}

// Rules of the commands without a caller: capability bits that gate them, the mirror-rule
// counters kept on firmware code 16, switch tags only with capability bit 1, the tenant-id
// shift on 128-byte cloud filters, and the answers they read back.
TEST_F(SelkCommands, SpareCommandRules) {
    // Lacking a capability has two outcomes. DCB parameters and the LLDP restore are refused
    // before anything is sent, with a status other than the one for bad arguments. The LLDP start
    // and the switch configuration still go out, without the part that depends on the capability.
    hw.flags = 0;
    EXPECT_EQ(selk_aq_set_dcb_parameters(&hw, true, nullptr), SELK_ERR_DEVICE_NOT_SUPPORTED);
    uint8_t setting = 0;
    EXPECT_EQ(selk_aq_restore_lldp(&hw, &setting, true, nullptr), SELK_ERR_DEVICE_NOT_SUPPORTED);
    // This has to be checked before the LLDP start below, which does send a command.
    EXPECT_TRUE(device.commands.empty());
    EXPECT_EQ(selk_aq_start_lldp(&hw, true, nullptr), SELK_SUCCESS);
    EXPECT_EQ(selk_desc_get8(&device.commands.back(), 16), 1) << "persistence needs capability bit 5";
    hw.switch_tag = 0x88A8;
    EXPECT_EQ(selk_aq_set_switch_config(&hw, 1, 1, 0, nullptr), SELK_SUCCESS);
    // The tag is set in hw but must not be sent: without the capability bit, offset 20 stays 0.
    EXPECT_EQ(selk_desc_get16(&device.commands.back(), 20), 0);

    device.firmware = [&](selk_aq_desc& d, std::vector<uint8_t>& data) {
        switch (d.opcode) {
        case SELK_AQC_ADD_MIRROR_RULE:
            // Code 16 is a failure that still carries counters, so the wrapper must pass out the
            // rule id from offset 18, the used count from 20 and the free count from 22 along with
            // the error. The delete below answers with code 2, for which nothing is copied.
            d.retval = 16;
            selk_desc_put16(&d, 18, 0x77);
            selk_desc_put16(&d, 20, 3);
            selk_desc_put16(&d, 22, 5);
            return true;
        case SELK_AQC_DELETE_MIRROR_RULE: d.retval = 2; return true;
        case SELK_AQC_ADD_CONTROL_PACKET_FILTER:
            selk_desc_put32(&d, 16, 0x44332211);
            selk_desc_put32(&d, 20, 0x88776655);
            return true;
        case SELK_AQC_GET_PARTNER_ADVERTISEMENT:
            selk_desc_put32(&d, 16, 0xCAFEF00D);
            selk_desc_put16(&d, 20, 0x0102);
            return true;
        case SELK_AQC_ADD_STATISTICS: selk_desc_put16(&d, 20, 9); return true;
        default: return device.DefaultAnswer(d, data);
        }
    };
    uint16_t rule = 0, used = 0, left = 0;
    EXPECT_EQ(selk_aq_add_mirror_rule(&hw, 1, 4, 2, 0, nullptr, &rule, &used, &left, nullptr), SELK_ERR_AQ_ERROR);
    EXPECT_EQ(rule, 0x77);
    EXPECT_EQ(used, 3);
    EXPECT_EQ(left, 5);
    // Cleared because the add left 3 in it; otherwise an untouched variable couldn't be told from
    // one that was written again.
    used = 0;
    EXPECT_EQ(selk_aq_delete_mirror_rule(&hw, 1, 1, 7, 0, nullptr, &used, &left, nullptr), SELK_ERR_AQ_ERROR);
    EXPECT_EQ(used, 0) << "another failure returns at once";
    uint64_t stats = 0;
    EXPECT_EQ(selk_aq_add_rem_control_packet_filter(&hw, nullptr, 0x88CC, 0, 1, 0, true, &stats, nullptr),
              SELK_SUCCESS);
    // The filter statistics come back over the same bytes that carried the address, low half at
    // offset 16 and high half at 20: 0x88776655 and 0x44332211 join to 0x8877665544332211.
    EXPECT_EQ(stats, 0x8877665544332211ull);
    uint64_t advertisement = 0;
    EXPECT_EQ(selk_aq_get_partner_advertisement(&hw, &advertisement, nullptr), SELK_SUCCESS);
    EXPECT_EQ(advertisement, 0x00000102CAFEF00Dull);
    uint16_t index = 0;
    EXPECT_EQ(selk_aq_add_statistics(&hw, 1, 0, &index, nullptr), SELK_SUCCESS);
    EXPECT_EQ(index, 9);

    std::vector<uint8_t> filters(2 * SELK_CLOUD_FILTER_BIG_SIZE, 0);
    // Big filters are 128 bytes each, and the flags and the tenant id lie at the same offsets as
    // in the 64-byte form. Here it is the second filter that is shifted, which shows that the
    // wrapper steps by the big size: 0x3456 becomes 0x345600, while the first filter, of tunnel
    // type 0, keeps 0x56.
    filters[SELK_CLOUD_FILTER_BIG_SIZE + 31] = 2 << 1;  // second filter: tunnel type 2
    filters[SELK_CLOUD_FILTER_BIG_SIZE + 32] = 0x56;
    filters[SELK_CLOUD_FILTER_BIG_SIZE + 33] = 0x34;
    filters[32] = 0x56;
    EXPECT_EQ(selk_aq_add_cloud_filters_big(&hw, 1, filters.data(), 2), SELK_SUCCESS);
    const std::vector<uint8_t>& sent = device.buffers.back();
    EXPECT_EQ(selk_le32(&sent[32]), 0x56u);
    EXPECT_EQ(selk_le32(&sent[SELK_CLOUD_FILTER_BIG_SIZE + 32]), 0x345600u);
}

}  // namespace
