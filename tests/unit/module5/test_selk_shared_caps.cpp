// Capability discovery of the 40-gigabit shared code: one table of elements and the record
// field each sets, the flags that only a number of 1 sets, LED and SDP pins (30 of them, higher
// ids ignored), ids above 242, the element count of the answer trusted only as far as the
// buffer reaches, the reported data size on a short buffer, and the port and partition counts
// from the port registers and, on MAC type 3, the NVM.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "test_selk_shared_fixture.h"

namespace {

using namespace selktest;

struct Element {
    uint16_t id;
    uint8_t major;
    uint32_t number, logical, physical;
};

std::vector<uint8_t> Pack(const std::vector<Element>& elements) {
    std::vector<uint8_t> bytes(elements.size() * 32, 0);
    for (size_t i = 0; i < elements.size(); ++i) {
        uint8_t* e = &bytes[i * 32];
        const Element& x = elements[i];
        e[0] = (uint8_t)x.id;
        e[1] = (uint8_t)(x.id >> 8);
        e[2] = x.major;
        for (int b = 0; b < 4; ++b) {
            e[4 + b] = (uint8_t)(x.number >> (8 * b));
            e[8 + b] = (uint8_t)(x.logical >> (8 * b));
            e[12 + b] = (uint8_t)(x.physical >> (8 * b));
        }
    }
    return bytes;
}

class SelkCaps : public SelkShared {
protected:
    void SetUp() override {
        SelkShared::SetUp();
        ASSERT_EQ(selk_init_adminq(&hw), SELK_SUCCESS);
        device.firmware = [this](selk_aq_desc& d, std::vector<uint8_t>& data) { return Answer(d, data); };
    }

    // Answers the list with `list` (claiming `claimed` elements, default all), the port
    // registers with `ports`, and NVM reads of module 0x48 with `nvmPortsWord`.
    bool Answer(selk_aq_desc& d, std::vector<uint8_t>& data) {
        if (d.opcode == SELK_AQC_LIST_DEV_CAPS || d.opcode == SELK_AQC_LIST_FUNC_CAPS) {
            if (list.size() > data.size()) {
                d.retval = 12;  // too short: datalen is the size needed
                d.datalen = (uint16_t)list.size();
                return true;
            }
            std::copy(list.begin(), list.end(), data.begin());
            selk_desc_put32(&d, 20, claimed >= 0 ? (uint32_t)claimed : (uint32_t)(list.size() / 32));
            d.datalen = (uint16_t)list.size();
            return true;
        }
        if (d.opcode == SELK_AQC_DEBUG_READ_REG) {
            const uint32_t index = (selk_desc_get32(&d, 20) - SELK_REG_PORT_STATUS) / 4;
            if (index >= ports.size() || ports[index] < 0) {
                d.retval = 1;
                return true;
            }
            selk_desc_put32(&d, 28, (uint32_t)ports[index]);
            return true;
        }
        if (d.opcode == SELK_AQC_NVM_READ && selk_desc_get8(&d, 17) == 0x48) {
            ++nvmReads;
            EXPECT_EQ(selk_desc_get32(&d, 20), 86u);
            data[0] = (uint8_t)nvmPortsWord;
            data[1] = (uint8_t)(nvmPortsWord >> 8);
            return true;
        }
        return device.DefaultAnswer(d, data);
    }

    selk_status Discover(uint16_t type, uint16_t size = 4096) {
        buffer.assign(size, 0);
        return selk_aq_discover_capabilities(&hw, buffer.data(), size, &dataSize, type, nullptr);
    }

    std::vector<uint8_t> list;
    int32_t claimed = -1;
    std::vector<int64_t> ports = {0, 0, 1, -1};  // value of each port register; -1 unreadable
    uint16_t nvmPortsWord = 0;
    uint32_t nvmReads = 0;
    std::vector<uint8_t> buffer;
    uint16_t dataSize = 0;
};

// One element at a time into the device record: the field it sets.
TEST_F(SelkCaps, ElementTable) {
    using Check = std::function<bool(const selk_hw&)>;
    struct Row {
        Element element;
        Check check;
    } rows[] = {
        {{1, 1, 3, 0, 0}, [](const selk_hw& h) { return h.dev_caps.switch_mode == 3; }},
        {{2, 1, 2, 9, 0},
         [](const selk_hw& h) { return h.dev_caps.management_mode == 2 && h.dev_caps.mctp_protocols == 0; }},
        {{2, 2, 2, 9, 0}, [](const selk_hw& h) { return h.dev_caps.mctp_protocols == 9; }},
        {{3, 1, 1, 0, 0}, [](const selk_hw& h) { return h.dev_caps.npar_enable == 1; }},
        {{4, 1, 1, 0, 0}, [](const selk_hw& h) { return h.dev_caps.os2bmc == 1; }},
        {{5, 1, 0xF, 0, 0}, [](const selk_hw& h) { return h.dev_caps.valid_functions == 0xF; }},
        {{8, 1, 4, 0x21, 0x5},
         [](const selk_hw& h) {
             return h.wol_proxy_filters == 4 && h.wol_proxy_vsi_seid == 0x21 && h.dev_caps.apm_wol_support &&
                    !h.dev_caps.wol_proxy_support && h.dev_caps.acpi_method;
         }},
        {{18, 1, 1, 0, 0}, [](const selk_hw& h) { return h.dev_caps.sr_iov; }},
        {{19, 1, 64, 16, 0}, [](const selk_hw& h) { return h.dev_caps.vf_count == 64 && h.dev_caps.vf_base_id == 16; }},
        {{20, 1, 1, 0, 0}, [](const selk_hw& h) { return h.dev_caps.vmdq; }},
        {{21, 1, 1, 0, 0}, [](const selk_hw& h) { return h.dev_caps.qbg; }},
        {{22, 1, 1, 0, 0}, [](const selk_hw& h) { return h.dev_caps.qbh; }},
        {{23, 1, 384, 0, 0}, [](const selk_hw& h) { return h.dev_caps.vsi_count == 384; }},
        {{24, 1, 1, 0xFF, 8},
         [](const selk_hw& h) { return h.dev_caps.dcb && h.dev_caps.tc_map == 0xFF && h.dev_caps.tc_max == 8; }},
        {{24, 1, 0, 0xFF, 8}, [](const selk_hw& h) { return !h.dev_caps.dcb && h.dev_caps.tc_map == 0; }},
        {{33, 1, 1, 0, 0}, [](const selk_hw& h) { return !h.dev_caps.fcoe; }},  // always reported off
        {{34, 1, 1, 0, 0}, [](const selk_hw& h) { return h.dev_caps.iscsi; }},
        {{64, 1, 512, 7, 0},
         [](const selk_hw& h) {
             return h.dev_caps.rss && h.dev_caps.rss_table_size == 512 && h.dev_caps.rss_table_width == 7;
         }},
        {{65, 1, 64, 0, 128},
         [](const selk_hw& h) { return h.dev_caps.rx_queue_pairs == 64 && h.dev_caps.base_queue == 128; }},
        {{66, 1, 32, 0, 96},
         [](const selk_hw& h) { return h.dev_caps.tx_queue_pairs == 32 && h.dev_caps.base_queue == 96; }},
        {{67, 1, 129, 0, 0}, [](const selk_hw& h) { return h.dev_caps.msix_vectors == 129; }},
        {{68, 1, 5, 0, 0}, [](const selk_hw& h) { return h.dev_caps.vf_msix_vectors == 5; }},
        {{69, 1, 8192, 4096, 0},
         [](const selk_hw& h) {
             return h.dev_caps.flow_director && h.dev_caps.fd_guaranteed == 8192 && h.dev_caps.fd_best_effort == 4096;
         }},
        {{70, 1, 1, 0, 0}, [](const selk_hw& h) { return h.dev_caps.ieee_1588; }},
        {{81, 1, 1, 0, 0}, [](const selk_hw& h) { return h.dev_caps.iwarp; }},
        {{99, 1, 1, 2, 3},
         [](const selk_hw& h) { return h.dev_caps.mdio_port_num == 3 && h.dev_caps.mdio_port_mode == 2; }},
        {{99, 1, 0, 2, 3}, [](const selk_hw& h) { return h.dev_caps.mdio_port_num == 0; }},
        {{100, 1, 0x89ABCDEF, 0x01234567, 0},
         [](const selk_hw& h) { return h.dev_caps.csr_write_protect == 0x0123456789ABCDEFull; }},
        {{103, 1, 2, 0, 0}, [](const selk_hw& h) { return h.dev_caps.spare_ports_disabled; }},
        {{128, 1, 1, 0, 0},
         [](const selk_hw& h) { return h.dev_caps.srev_check_disabled && !h.dev_caps.update_disabled; }},
        {{128, 1, 2, 0, 0},
         [](const selk_hw& h) { return !h.dev_caps.srev_check_disabled && h.dev_caps.update_disabled; }},
        {{241, 1, 1, 4, 5},
         [](const selk_hw& h) {
             return h.dev_caps.vantz_enable && h.dev_caps.vantz_capable && h.dev_caps.vantz_mode == 4 &&
                    h.dev_caps.vantz_status == 5;
         }},
        {{241, 2, 2, 1, 0},
         [](const selk_hw& h) {
             return !h.dev_caps.vantz_enable && h.dev_caps.vantz_capable && h.dev_caps.vantz_mode == 1;
         }},
        {{242, 1, 1, 3, 0}, [](const selk_hw& h) { return h.dev_caps.cem && !h.dev_caps.fw_lockdown_support; }},
        {{242, 2, 0, 1, 0},
         [](const selk_hw& h) {
             return !h.dev_caps.cem && h.dev_caps.fw_lockdown_support && !h.dev_caps.fw_lockdown_status;
         }},
        {{242, 2, 1, 3, 0},
         [](const selk_hw& h) { return h.dev_caps.fw_lockdown_support && h.dev_caps.fw_lockdown_status; }},
        {{243, 1, 1, 0, 0},
         [](const selk_hw& h) {
             selk_hw_capabilities zero = {};
             zero.rx_buf_chain_len = 5;
             return memcmp(&zero, &h.dev_caps, sizeof(zero)) == 0;
         }},
        {{0xFFFF, 1, 1, 1, 1},
         [](const selk_hw& h) {
             selk_hw_capabilities zero = {};
             zero.rx_buf_chain_len = 5;
             return memcmp(&zero, &h.dev_caps, sizeof(zero)) == 0;
         }},
    };
    for (const Row& row : rows) {
        hw.dev_caps = {};
        hw.func_caps = {};
        list = Pack({row.element});
        EXPECT_EQ(Discover(SELK_AQC_LIST_DEV_CAPS), SELK_SUCCESS);
        EXPECT_TRUE(row.check(hw)) << "id " << row.element.id << " major " << (int)row.element.major << " number "
                                   << row.element.number;
        EXPECT_EQ(hw.dev_caps.rx_buf_chain_len, 5);
        selk_hw_capabilities zero = {};
        EXPECT_EQ(memcmp(&zero, &hw.func_caps, sizeof(zero)), 0) << "the function record is untouched";
    }
}

// Flags set by a number of 1 keep their value after a later element with another number;
// the function list decodes into the function record.
TEST_F(SelkCaps, FlagsOnlySetAndFunctionRecord) {
    list = Pack({{18, 1, 1, 0, 0},
                 {18, 1, 0, 0, 0},
                 {20, 1, 1, 0, 0},
                 {20, 1, 7, 0, 0},
                 {128, 1, 2, 0, 0},
                 {128, 1, 0, 0, 0},
                 {65, 1, 8, 0, 40}});
    EXPECT_EQ(Discover(SELK_AQC_LIST_FUNC_CAPS), SELK_SUCCESS);
    EXPECT_TRUE(hw.func_caps.sr_iov);
    EXPECT_TRUE(hw.func_caps.vmdq);
    EXPECT_TRUE(hw.func_caps.update_disabled);
    EXPECT_EQ(hw.func_caps.rx_queue_pairs, 8u);
    EXPECT_EQ(hw.dev_caps.rx_queue_pairs, 0u);
    selk_parse_discover_capabilities(&hw, list.data(), 7, 0x000C);  // another type does nothing
    EXPECT_EQ(hw.dev_caps.rx_queue_pairs, 0u);
}

// LED and SDP pins: ids 0 to 29 are recorded, 30 and above only logged.
TEST_F(SelkCaps, LedAndSdpPins) {
    list = Pack({{97, 1, 0, 0, 0},
                 {97, 1, 0, 0, 29},
                 {97, 1, 0, 0, 30},
                 {97, 1, 0, 0, 0xFFFFFFFF},
                 {98, 1, 0, 0, 1},
                 {98, 1, 0, 0, 31}});
    EXPECT_EQ(Discover(SELK_AQC_LIST_DEV_CAPS), SELK_SUCCESS);
    for (uint32_t pin = 0; pin < SELK_HW_CAP_PINS; ++pin) {
        EXPECT_EQ(hw.dev_caps.led_pins[pin], pin == 0 || pin == 29) << pin;
        EXPECT_EQ(hw.dev_caps.sdp_pins[pin], pin == 1) << pin;
    }
}

// The answer's element count is trusted only as far as the buffer reaches: a count above
// what fits decodes the elements inside the buffer and nothing beyond it.
TEST_F(SelkCaps, ElementCountBeyondTheBuffer) {
    std::vector<Element> elements;
    for (uint32_t i = 0; i < 4; ++i) {
        elements.push_back({97, 1, 0, 0, i});
    }
    list = Pack(elements);
    claimed = 0x7FFFFFFF;
    EXPECT_EQ(Discover(SELK_AQC_LIST_DEV_CAPS, 4 * 32), SELK_SUCCESS);
    for (uint32_t pin = 0; pin < 4; ++pin) {
        EXPECT_TRUE(hw.dev_caps.led_pins[pin]);
    }
    // A buffer of 3.5 elements decodes 3.
    hw.dev_caps = {};
    list.resize(3 * 32 + 16);
    EXPECT_EQ(Discover(SELK_AQC_LIST_DEV_CAPS, (uint16_t)list.size()), SELK_SUCCESS);
    EXPECT_TRUE(hw.dev_caps.led_pins[2]);
    EXPECT_FALSE(hw.dev_caps.led_pins[3]);
    // A count below the elements present is honoured.
    hw.dev_caps = {};
    list = Pack(elements);
    claimed = 2;
    EXPECT_EQ(Discover(SELK_AQC_LIST_DEV_CAPS), SELK_SUCCESS);
    EXPECT_TRUE(hw.dev_caps.led_pins[1]);
    EXPECT_FALSE(hw.dev_caps.led_pins[2]);
}

// A buffer too short for the list fails with the firmware's status, reports the size needed
// and leaves both records as they were.
TEST_F(SelkCaps, ShortBufferReportsTheSizeNeeded) {
    list = Pack(std::vector<Element>(40, Element{3, 1, 1, 0, 0}));
    hw.dev_caps.vf_count = 7;
    EXPECT_EQ(Discover(SELK_AQC_LIST_DEV_CAPS, 512), SELK_ERR_NOT_READY);
    EXPECT_EQ(dataSize, 40 * 32);
    EXPECT_EQ(hw.dev_caps.vf_count, 7u);
    EXPECT_EQ(hw.dev_caps.npar_enable, 0u);
    EXPECT_EQ(Discover(SELK_AQC_LIST_DEV_CAPS, 40 * 32), SELK_SUCCESS);
    EXPECT_EQ(hw.dev_caps.npar_enable, 1u);
}

// Ports: readable port registers with bit 0 clear count; partitions from the valid-function
// mask; with every port register unreadable the partition values keep their contents; on MAC
// type 3 bit 15 of the NVM word makes four ports whatever the registers say.
TEST_F(SelkCaps, PortsAndPartitions) {
    struct Case {
        uint32_t mac;
        std::vector<int64_t> ports;
        uint16_t nvmWord;
        uint16_t expectedPorts;
        uint16_t partitionId, partitions;
    } cases[] = {
        {SELK_MAC_PF, {0, 0, 1, -1}, 0, 2, 2, 4},       // PF 2, 8 functions
        {SELK_MAC_PF, {0, 0, 0, 0}, 0x8000, 4, 1, 2},   // the NVM word is not read
        {SELK_MAC_PF, {-1, -1, -1, -1}, 0, 0, 77, 88},  // unchanged
        {SELK_MAC_PF_AQ_NVM, {0, 1, 1, 1}, 0x8000, 4, 1, 2},
        {SELK_MAC_PF_AQ_NVM, {0, 1, 1, 1}, 0x7FFF, 1, 3, 8},
    };
    for (const Case& c : cases) {
        hw.mac_type = c.mac;
        hw.pf_id = 2;
        hw.partition_id = 77;
        hw.partition_count = 88;
        ports = c.ports;
        nvmPortsWord = c.nvmWord;
        nvmReads = 0;
        list = Pack({{5, 1, 0xFF, 0, 0}});
        EXPECT_EQ(Discover(SELK_AQC_LIST_FUNC_CAPS), SELK_SUCCESS);
        EXPECT_EQ(hw.port_count, c.expectedPorts) << c.mac << " " << c.nvmWord;
        EXPECT_EQ(hw.partition_id, c.partitionId);
        EXPECT_EQ(hw.partition_count, c.partitions);
        EXPECT_EQ(nvmReads, c.mac == SELK_MAC_PF_AQ_NVM ? 1u : 0u);
    }
}

}  // namespace
