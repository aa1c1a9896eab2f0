// Link-topology lookup and the I2C, MDIO, LED and module EEPROM commands, on a scripted
// firmware.
#include <gtest/gtest.h>

#include <vector>

#include "shared/parvox_aci_topology.h"
#include "test_parvox_aci_firmware.h"

namespace parvoxtest {
namespace {

using AciTopology = ParvoxAciTest;

// A netlist of (type, index, part number, handle) nodes.
struct Node {
    uint8_t type;
    uint8_t index;
    // Answered at reply byte 22, where the lookup compares it with the part number it wants.
    uint8_t part;
    uint16_t handle;
};

// The handler captures its own copy of the nodes, because it runs after this function's argument
// is gone. Of two nodes with equal type and index, the first listed answers.
AciFirmware::Handler Netlist(std::vector<Node> nodes) {
    return [nodes](AciCommand& c) {
        for (const Node& node : nodes) {
            if (c.sent.params[2] == node.type && c.sent.params[3] == node.index) {
                parvox_desc_set16(&c.reply, 20, node.handle);
                parvox_desc_set8(&c.reply, 22, node.part);
                return;
            }
        }
        c.reply.retval = 2;  // no such node
    };
}

TEST_F(AciTopology, NodeLookup) {
    struct Case {
        const char* name;
        std::vector<Node> nodes;
        int status;
        uint16_t handle;
    };
    // The third row puts the wanted part at index 10 and still expects failure: the search covers
    // indexes 0 to 9. The last row lists no index 1, so the refusal there ends the search.
    const Case cases[] = {
        {"first index", {{9, 0, 0x7C, 0x101}}, 0, 0x101},
        {"later index, other part first", {{9, 0, 0x11, 1}, {9, 1, 0x11, 2}, {9, 2, 0x7C, 0x303}}, 0, 0x303},
        {"only at index 10",
         {{9, 0, 0x11, 1},
          {9, 1, 0x11, 1},
          {9, 2, 0x11, 1},
          {9, 3, 0x11, 1},
          {9, 4, 0x11, 1},
          {9, 5, 0x11, 1},
          {9, 6, 0x11, 1},
          {9, 7, 0x11, 1},
          {9, 8, 0x11, 1},
          {9, 9, 0x11, 1},
          {9, 10, 0x7C, 0xAAA}},
         PARVOX_ERR_NOT_SUPPORTED,
         0},
        {"failing lookup ends the search", {{9, 0, 0x11, 1}}, PARVOX_ERR_NOT_SUPPORTED, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fw.handlers[0x06E0] = Netlist(c.nodes);
        // The non-matching nodes carry handle 1, so the 0 expected after a failed search also
        // shows that none of their handles leaked out.
        uint16_t handle = 0;
        EXPECT_EQ(parvox_find_netlist_node(&hw, 9, 0x7C, &handle), c.status);
        EXPECT_EQ(handle, c.handle);
    }
    // The count below must cover the next search alone.
    fw.log.clear();
    fw.handlers[0x06E0] = Netlist({{9, 0, 0x11, 1}});
    // A null handle pointer is not refused up front: the search runs and returns its own status.
    EXPECT_EQ(parvox_find_netlist_node(&hw, 9, 0x7C, nullptr), PARVOX_ERR_NOT_SUPPORTED);
    EXPECT_EQ(fw.log.size(), 4u);  // index 0, then index 1 refused (the lookup is tried three times)
}

TEST_F(AciTopology, I2cAccess) {
    parvox_topo_addr addr = {};
    addr.lport = 1;
    addr.lport_valid = 1;
    addr.node_type = 0x40;
    addr.handle = 0x1234;
    const uint8_t data[4] = {0xA1, 0xA2, 0xA3, 0xA4};
    // Five data bytes are one too many for a write and are refused before anything is sent.
    EXPECT_EQ(parvox_aci_write_i2c(&hw, &addr, 0x10, 0x50, 0x05, data), PARVOX_ERR_PARAM);
    EXPECT_TRUE(fw.log.empty());
    ASSERT_EQ(parvox_aci_write_i2c(&hw, &addr, 0x10, 0x50, 0x04, data), PARVOX_SUCCESS);
    // w refers to an entry held by the log, so the checks on it come before the next command adds
    // another.
    const parvox_aci_desc& w = fw.log.back().sent;
    EXPECT_EQ(w.opcode, 0x06E3);
    EXPECT_EQ(parvox_desc_get16(&w, 20), 0x1234);
    EXPECT_EQ(parvox_desc_get16(&w, 22), 0x50);
    EXPECT_EQ(parvox_desc_get8(&w, 24), 0x04);
    EXPECT_EQ(parvox_desc_get16(&w, 26), 0x10);
    // The first data byte lands in the lowest byte: A1, A2, A3, A4 read as one little-endian word.
    EXPECT_EQ(parvox_desc_get32(&w, 28), 0xA4A3A2A1u);

    // Fills all 16 bytes, so that copying more than was asked would overwrite the zeros in out.
    fw.handlers[0x06E2] = [](AciCommand& c) {
        for (uint32_t i = 0; i < 16; i++) {
            c.reply.params[i] = (uint8_t)(0xB0 + i);
        }
    };
    uint8_t out[16] = {};
    // 0x83 goes out whole in byte 24, but only its low part, 3, counts the bytes copied to out.
    ASSERT_EQ(parvox_aci_read_i2c(&hw, &addr, 0x10, 0x50, 0x83, out), PARVOX_SUCCESS);
    EXPECT_EQ(out[0], 0xB0);
    EXPECT_EQ(out[2], 0xB2);
    EXPECT_EQ(out[3], 0x00);  // three bytes asked
    EXPECT_EQ(parvox_desc_get8(&fw.log.back().sent, 24), 0x83);
    EXPECT_EQ(parvox_aci_read_i2c(&hw, &addr, 0, 0, 1, nullptr), PARVOX_ERR_PARAM);
}

TEST_F(AciTopology, MdioAndLed) {
    parvox_topo_addr addr = {};
    // A nonzero function number, expected again in byte 23 of the MDIO commands and byte 16 of the
    // LED command.
    hw.bus.func = 2;
    struct Case {
        uint8_t device;
        bool clause45;
        int status;
        // The device number sits in the low five bits, with 0x40 added for clause 45 and 0x20
        // otherwise: 31 gives 0x5F or 0x3F.
        uint8_t byte22;
    };
    // Device 32 no longer fits five bits, so both read and write must fail without sending.
    const Case cases[] = {{31, true, 0, 0x5F}, {31, false, 0, 0x3F}, {0, true, 0, 0x40}, {32, true, -5, 0}};
    fw.handlers[0x06E4] = [](AciCommand& c) { parvox_desc_set16(&c.reply, 26, 0xCAFE); };
    for (const Case& c : cases) {
        SCOPED_TRACE((int)c.device);
        fw.log.clear();
        uint16_t value = 0;
        EXPECT_EQ(parvox_aci_read_mdio(&hw, &addr, c.device, c.clause45, 0x800, &value), c.status);
        EXPECT_EQ(parvox_aci_write_mdio(&hw, &addr, c.device, c.clause45, 0x800, 7), c.status);
        if (c.status == 0) {
            // Must stop the test on a mismatch, since log[0] and log[1] are indexed below.
            ASSERT_EQ(fw.log.size(), 2u);
            EXPECT_EQ(value, 0xCAFE);
            EXPECT_EQ(parvox_desc_get8(&fw.log[0].sent, 22), c.byte22);
            EXPECT_EQ(parvox_desc_get8(&fw.log[0].sent, 23), 2);
            EXPECT_EQ(parvox_desc_get16(&fw.log[0].sent, 24), 0x800);
            EXPECT_EQ(parvox_desc_get16(&fw.log[1].sent, 26), 7);
        } else {
            EXPECT_TRUE(fw.log.empty());
        }
    }
    for (bool on : {true, false}) {
        ASSERT_EQ(parvox_aci_set_port_id_led(&hw, on), PARVOX_SUCCESS);
        const parvox_aci_desc& d = fw.log.back().sent;
        EXPECT_EQ(parvox_desc_get8(&d, 16), 2);
        EXPECT_EQ(parvox_desc_get8(&d, 17), 1);
        // The sense is inverted: 0 switches the identification on, 1 switches it off.
        EXPECT_EQ(parvox_desc_get8(&d, 18), on ? 0 : 1);
    }
}

TEST_F(AciTopology, ModuleEeprom) {
    // Offers four bytes although the caller has room for one; the one-byte length keeps the rest
    // out of value.
    fw.handlers[0x06EE] = [](AciCommand& c) { c.data.assign(4, 0x5C); };
    uint8_t value = 0;
    ASSERT_EQ(parvox_read_i2c_sff8472_Tqk(&hw, 0x60, &value), PARVOX_SUCCESS);
    const parvox_aci_desc& d = fw.log.back().sent;
    EXPECT_EQ(d.flags & ~PARVOX_ACI_FLAG_BUF, PARVOX_ACI_FLAG_RD);  // 0x0400 alone, plus the buffer bit
    EXPECT_EQ(parvox_desc_get16(&d, 18), 0x0051);
    EXPECT_EQ(parvox_desc_get16(&d, 20), 0x0060);
    EXPECT_EQ(d.datalen, 1);
    EXPECT_EQ(value, 0x5C);
    ASSERT_EQ(parvox_write_i2c_eeprom_Tqk(&hw, 0x7F, 0x11), PARVOX_SUCCESS);
    // Bit 15 marks the write; the low bits hold the device address 0x50.
    EXPECT_EQ(parvox_desc_get16(&fw.log.back().sent, 18), 0x8050);
    EXPECT_EQ(fw.log.back().window[0], 0x11);

    uint8_t buffer[2] = {};
    // The first argument is split: its low byte 3 goes to byte 16, and bit 0x100 becomes the 1 in
    // byte 17.
    EXPECT_EQ(parvox_aci_sff_eeprom(&hw, 0x100 | 3, 0xA0, 0x10, 2, 3, buffer, 2, false), PARVOX_SUCCESS);
    const parvox_aci_desc& e = fw.log.back().sent;
    EXPECT_EQ(parvox_desc_get8(&e, 16), 3);
    EXPECT_EQ(parvox_desc_get8(&e, 17), 1);
    // 0xA0 is shifted to the 7-bit address 0x50, and 3 << 11 adds 0x1800.
    EXPECT_EQ(parvox_desc_get16(&e, 18), 0x1850);
    EXPECT_EQ(parvox_desc_get8(&e, 23), 2);
    // Clearing destroys the entries d and e refer to, so neither may be used from here on.
    fw.log.clear();
    // Offset 0x100 is just past what one byte can address.
    EXPECT_EQ(parvox_aci_sff_eeprom(&hw, 0, 0xA0, 0x100, 0, 0, buffer, 1, false), PARVOX_ERR_PARAM);
    EXPECT_EQ(parvox_aci_sff_eeprom(&hw, 0, 0xA0, 0, 0, 0, nullptr, 1, false), PARVOX_ERR_PARAM);
    EXPECT_TRUE(fw.log.empty());
}

}  // namespace
}  // namespace parvoxtest
