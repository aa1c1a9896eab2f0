// The link-topology lookups of the 100-gigabit module (the topology command, the ID-EEPROM form
// with its mezzanine search, the PHY-handle discovery and the identification-EEPROM test), the
// PHY interface, and the transmit/receive preparation, first against a fake mailbox that
// records every command, then through the bring-up on a simulated host with a netlist.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <utility>

#include "kor_ops_logic.h"
#include "shared/vexa_controlq.h"
#include "test_vexa_bringup_fixture.h"
#include "test_vexa_shared_fixture.h"
#include "private/vexa_i_internal.h"
#include "private/vexa_i_nvm_config.h"
#include "private/vexa_i_phy.h"
#include "private/vexa_i_rules.h"
#include "diag/vexa_diag.h"

namespace {

using vexatest::g_device;

constexpr uint16_t kTopology = 0x06E0;
constexpr uint16_t kPhyDebug = 0x0622;

KOR_STATUS gStartAnswer = KOR_SUCCESS;
// The start operation is a plain function pointer and cannot capture the fixture, so its answer is
// kept in a global. SetUp resets that global, or one test's failing start would carry over to the
// next.
KOR_STATUS TestStart(KOR_ADAPTER_HANDLE) { return gStartAnswer; }

// A module context behind the fake adapter, and a netlist the fake firmware answers from:
// (node type, index) -> (handle, part number).
class VexaTopologyFake : public vexatest::VexaSharedTest {
protected:
    void SetUp() override {
        VexaSharedTest::SetUp();
        context = static_cast<KOR_VEXA_ADAPTER_INTERFACE*>(KOR_ALLOCATE(sizeof(KOR_VEXA_ADAPTER_INTERFACE)));
        ASSERT_NE(context, nullptr);
        // TearDown frees the context's buffers even when a test allocated none, so the pointers
        // have to start out null.
        memset(context, 0, sizeof(*context));
        // The hardware record is copied, so later changes to context->Hw, such as the device id,
        // do not reach the fixture's own hw.
        context->Hw = hw;
        context->Hw.device_id = 0x1592;
        adapter->ModuleContext = context;
        adapter->MacType = 0x70002;
        adapter->Operations.AcquirePhyInterface = _KorVexaAcquirePhyInterface;
        adapter->Operations.ReleasePhyInterface = _KorVexaReleasePhyInterface;
        adapter->Operations.StartAdapter = TestStart;
        gStartAnswer = KOR_SUCCESS;
        // The lambda reads failOpcode and netlist when a command arrives, so a test can change
        // either one between calls without installing a new firmware.
        device.firmware = [this](vexa_aq_desc& d, std::vector<uint8_t>&) {
            if (d.opcode == failOpcode) {
                // A refusal is both a return code in the descriptor and the flag bit 0x0004.
                d.retval = 5;
                d.flags |= 0x0004;
                return;
            }
            if (d.opcode != kTopology) {
                return;
            }
            // The low four bits of byte 18 are the node type and byte 19 is the index; the upper
            // four bits, the context, are ignored. A node missing from the netlist is answered
            // with handle 0 and part 0 in a command that still succeeds, so a miss is not the same
            // as a refused command.
            auto it = netlist.find({(uint8_t)(vexa_desc_get8(&d, 18) & 0x0F), vexa_desc_get8(&d, 19)});
            vexa_desc_put16(&d, 20, it == netlist.end() ? 0 : it->second.first);
            vexa_desc_put8(&d, 22, it == netlist.end() ? 0 : it->second.second);
        };
    }
    void TearDown() override {
        // The buffers hang off the context and go first. The adapter's pointer is cleared before
        // the base class tears down, so nothing there can follow it into freed memory.
        _KorVexaFreeContextBuffers(context);
        adapter->ModuleContext = nullptr;
        KOR_FREE(context);
        VexaSharedTest::TearDown();
    }

    // Returns copies in the order sent, so the result stays valid when further commands are
    // recorded or the record is cleared.
    std::vector<vexa_aq_desc> Sent(uint16_t opcode) const {
        std::vector<vexa_aq_desc> out;
        for (const vexa_aq_desc& d : device.commands) {
            if (d.opcode == opcode)
                out.push_back(d);
        }
        return out;
    }

    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    std::map<std::pair<uint8_t, uint8_t>, std::pair<uint16_t, uint8_t>> netlist;
    uint16_t failOpcode = 0;
};

// The call passes port 3, node type 0, context 2 and index 7. Context and type share byte 18 as 2
// << 4 | 0 = 0x20. Byte 17 depends on the device: 0 for 0x579F and 1 for 0x1592.
TEST_F(VexaTopologyFake, TopologyCommandCarriesTheNodeAndReadsTheAnswer) {
    netlist[{0, 7}] = {0x1234, 0x31};
    for (uint16_t deviceId : {0x1592, 0x579F}) {
        context->Hw.device_id = deviceId;
        vexa_aq_desc d;
        ASSERT_EQ(_KorVexaSendGetTopologyHandleCommand(&context->Hw, &d, 3, 0, 2, 7), KOR_SUCCESS);
        const vexa_aq_desc& sent = device.commands.back();
        EXPECT_EQ(sent.opcode, kTopology);
        EXPECT_EQ(vexa_desc_get8(&sent, 16), 3);
        EXPECT_EQ(vexa_desc_get8(&sent, 17), deviceId == 0x579F ? 0 : 1) << std::hex << deviceId;
        EXPECT_EQ(vexa_desc_get8(&sent, 18), 0x20);
        EXPECT_EQ(vexa_desc_get8(&sent, 19), 7);
        EXPECT_EQ(vexa_desc_get16(&d, 20), 0x1234);
        EXPECT_EQ(vexa_desc_get8(&d, 22), 0x31);
    }
    // The same refusal looks different at each level: the command helper returns its own status,
    // and the lookup above it turns that into KOR_LINK_TOPOLOGY_UNKNOWN. A null answer pointer is
    // refused with the plain value 1.
    failOpcode = kTopology;
    vexa_aq_desc d;
    EXPECT_EQ(_KorVexaSendGetTopologyHandleCommand(&context->Hw, &d, 0, 0, 2, 0), 0xC86A0A02u);
    uint8_t part = 0xEE;
    EXPECT_EQ(_KorVexaGetTopologyHandle(adapter, 0x20, 0, 0, 0, &part), KOR_LINK_TOPOLOGY_UNKNOWN);
    EXPECT_EQ(part, 0xEE) << "a failed lookup leaves the answer alone";
    EXPECT_EQ(_KorVexaGetTopologyHandle(adapter, 0x20, 0, 0, 0, nullptr), 1u);
}

TEST_F(VexaTopologyFake, LookupStoresTheNodeAsPhyOrAsIdEeprom) {
    // Both nodes sit at index 4 and differ only in type, so a lookup that dropped the type would
    // return the wrong handle and part.
    netlist[{0, 4}] = {0x0055, 0x32};
    netlist[{8, 4}] = {0x0066, 0x43};
    uint8_t part = 0;
    // A successful PHY lookup has a side effect beyond the part number: it stores port, index and
    // handle in the adapter, where later PHY accesses take them from.
    ASSERT_EQ(_KorVexaGetTopologyHandle(adapter, 0x20, 4, 2, 0, &part), KOR_SUCCESS);
    EXPECT_EQ(part, 0x32);
    EXPECT_EQ(adapter->ExternalPhyPort, 2);
    EXPECT_EQ(adapter->ExternalPhyNodeIndex, 4);
    EXPECT_EQ(adapter->ExternalPhyNodeHandle, 0x0055);
    EXPECT_EQ(adapter->IdEepromNodeHandle, 0);
    // Not a mezzanine device: the ID-EEPROM form is one plain lookup.
    ASSERT_EQ(_KorVexaGetTopologyHandle(adapter, 8, 4, 1, 1, &part), KOR_SUCCESS);
    EXPECT_EQ(part, 0x43);
    EXPECT_EQ(adapter->IdEepromNodeHandle, 0x0066);
    EXPECT_EQ(adapter->ExternalPhyNodeHandle, 0x0055) << "the PHY node stays";
    EXPECT_EQ(Sent(kTopology).size(), 2u);
}

// The search first reads the port's PHY node and then looks for a mezzanine node in the same slot.
// In these cases the matching handles agree in bits 6 and 7: 0x0280 and 0x0081 both give 0x80
// under the mask 0xC0, while 0x0040 and 0x00C0 do not.
TEST_F(VexaTopologyFake, MezzanineIdEepromFollowsThePhyNodeSlot) {
    struct Case {
        const char* name;
        uint16_t phyHandle;
        std::vector<std::pair<uint8_t, uint16_t>> mezzanines;  // index -> handle (part 0x43)
        KOR_STATUS status;
        uint16_t eepromHandle;
        size_t commands;
    };
    // The command count shows how far the search went: one lookup for the PHY node, then one for
    // each mezzanine index from 0 up to the match. A match at index 1 makes 3 commands and one at
    // index 4 makes 6. A miss also makes 6, because five indexes are tried.
    const Case cases[] = {
        {"PHY node is the EEPROM", 0x0045, {}, KOR_SUCCESS, 0x0045, 1},
        {"second mezzanine in the slot", 0x0280, {{0, 0x0040}, {1, 0x0081}}, KOR_SUCCESS, 0x0081, 3},
        {"last mezzanine in the slot", 0x02C0, {{4, 0x00C7}}, KOR_SUCCESS, 0x00C7, 6},
        {"no mezzanine in the slot", 0x0280, {{0, 0x0040}, {3, 0x00C0}}, KOR_LINK_TOPOLOGY_UNKNOWN, 0, 6},
    };
    // This device id selects the mezzanine search. The 0x1592 set in SetUp would do one plain
    // lookup.
    context->Hw.device_id = 0x124C;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        netlist.clear();
        device.commands.clear();
        // The handle is cleared for each case because the one without a match expects 0 and would
        // otherwise see the previous find.
        adapter->IdEepromNodeHandle = 0;
        netlist[{0, 0}] = {c.phyHandle, 0x43};
        for (const auto& m : c.mezzanines)
            netlist[{8, m.first}] = {m.second, 0x43};
        uint8_t part = 0;
        // Index 9 is empty in each netlist, so a success can only come from the slot search and
        // not from a direct lookup of the index passed in.
        EXPECT_EQ(_KorVexaGetTopologyHandle(adapter, 8, 9, 1, 1, &part), c.status);
        EXPECT_EQ(adapter->IdEepromNodeHandle, c.eepromHandle);
        EXPECT_EQ(part, c.status == KOR_SUCCESS ? 0x43 : 0);
        EXPECT_EQ(device.commands.size(), c.commands);
        // The PHY node of the port is asked first: node type 0, context 2, index 0.
        ASSERT_FALSE(device.commands.empty());
        EXPECT_EQ(vexa_desc_get8(&device.commands[0], 18), 0x20);
        EXPECT_EQ(vexa_desc_get8(&device.commands[0], 19), 0);
        EXPECT_EQ(vexa_desc_get8(&device.commands[0], 16), 1);
    }
}

// The search stops at the first node with the wanted part, so a find at index n costs n + 1
// lookups. Index 19 is the last one tried, and a part at index 20 counts as absent.
TEST_F(VexaTopologyFake, DiscoverySearchesTwentyIndexesUnderThePhyInterface) {
    struct Case {
        int index;  // where the wanted part sits; -1 nowhere
        KOR_STATUS status;
        size_t lookups;
    };
    const Case cases[] = {{0, KOR_SUCCESS, 1},
                          {19, KOR_SUCCESS, 20},
                          {20, KOR_LINK_TOPOLOGY_UNKNOWN, 20},
                          {-1, KOR_LINK_TOPOLOGY_UNKNOWN, 20}};
    context->Hw.pf_id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        netlist.clear();
        device.commands.clear();
        // A find stores the part number in the adapter, and a miss leaves it as it was. Without
        // this reset the cases after a find would still read 0x31.
        adapter->ExternalPhyNodePartNumber = 0;
        // The search must compare the part and not stop at the first node present. Index 2 is
        // passed on the way to index 19.
        netlist[{0, 2}] = {0x0042, 0x2F};  // another PHY part before the wanted one
        if (c.index >= 0)
            netlist[{0, (uint8_t)c.index}] = {0x0050, 0x31};
        EXPECT_EQ(_KorVexaDiscoverPhyHandle(adapter, 0x31, 32, false), c.status);
        EXPECT_EQ(Sent(kTopology).size(), c.lookups);
        EXPECT_EQ(vexa_desc_get8(&Sent(kTopology)[0], 16), 1) << "the PF number is the port";
        EXPECT_EQ(adapter->ExternalPhyNodePartNumber, c.status == KOR_SUCCESS ? 0x31 : 0);
        // Firmware link management off around the search, then back on.
        const std::vector<vexa_aq_desc> debug = Sent(kPhyDebug);
        // The mode byte at offset 19 is 0x10 for taking the PHY interface and 0x00 for giving it
        // back. Both must be sent on a miss too, or the firmware would stay out of link
        // management.
        ASSERT_EQ(debug.size(), 2u);
        EXPECT_EQ(vexa_desc_get8(&debug[0], 19), 0x10);
        EXPECT_EQ(vexa_desc_get8(&debug[1], 19), 0x00);
        EXPECT_EQ(adapter->PhyInterfaceOwned, 0);
        EXPECT_EQ(device.commands.front().opcode, kPhyDebug);
        EXPECT_EQ(device.commands.back().opcode, kPhyDebug);
    }
    // The ID-EEPROM form finds the node without taking it as the external PHY.
    netlist.clear();
    netlist[{8, 3}] = {0x0120, 0x43};
    EXPECT_EQ(_KorVexaDiscoverPhyHandle(adapter, 0x43, 8, true), KOR_SUCCESS);
    EXPECT_EQ(adapter->ExternalPhyNodePartNumber, 0);
    EXPECT_EQ(adapter->IdEepromNodeHandle, 0x0120);
}

// A refused lookup ends the search at once, with one command and not twenty, although the status
// is the same as for a part that is not there.
TEST_F(VexaTopologyFake, DiscoveryStopsAtAFailureAndWithoutThePhyInterface) {
    failOpcode = kTopology;
    EXPECT_EQ(_KorVexaDiscoverPhyHandle(adapter, 0x31, 32, false), KOR_LINK_TOPOLOGY_UNKNOWN);
    EXPECT_EQ(Sent(kTopology).size(), 1u);
    device.commands.clear();
    // The search takes the PHY interface before its first lookup. When that fails, no topology
    // command may go out and the interface must not be left marked as owned.
    failOpcode = kPhyDebug;
    EXPECT_EQ(_KorVexaDiscoverPhyHandle(adapter, 0x31, 32, false), KOR_AQ_COMMAND_FAILED);
    EXPECT_TRUE(Sent(kTopology).empty());
    EXPECT_EQ(adapter->PhyInterfaceOwned, 0);
    EXPECT_EQ(_KorVexaDiscoverPhyHandle(nullptr, 0x31, 32, false), KOR_INVALID_ADAPTER_HANDLE);
}

// The two flags are separate bits of the mode byte: the first adds 0x08 and the second 0x10, so
// both together give 0x18.
TEST_F(VexaTopologyFake, PhyDebugModeAddressesTheExternalPhyNode) {
    const struct {
        bool first, second;
        uint8_t mode;
    } modes[] = {{true, true, 0x18}, {false, true, 0x10}, {true, false, 0x08}, {false, false, 0x00}};
    // The index stays at 6 in both passes, which shows that the part number decides whether it is
    // used. Part 0 means no PHY was found, and then index 0 is sent.
    adapter->ExternalPhyNodeIndex = 6;
    for (uint8_t part : {0x00, 0x31}) {
        adapter->ExternalPhyNodePartNumber = part;
        for (const auto& m : modes) {
            ASSERT_EQ(_KorVexaSetPhyDebugMode(adapter, m.first, m.second), KOR_SUCCESS);
            const vexa_aq_desc& d = device.commands.back();
            EXPECT_EQ(d.opcode, kPhyDebug);
            EXPECT_EQ(vexa_desc_get8(&d, 19), m.mode);
            EXPECT_EQ(vexa_desc_get8(&d, 18), part != 0 ? 6 : 0) << "node index only with a PHY found";
        }
    }
    // The extended form: the first flag wins over the second.
    const struct {
        // This form starts from 0x20 and adds 1 for the first flag or 2 for the second. With both
        // set the result is 0x21, not 0x23.
        bool first, second;
        uint8_t mode;
    } extended[] = {{true, true, 0x21}, {false, true, 0x22}, {true, false, 0x21}, {false, false, 0x20}};
    for (const auto& m : extended) {
        ASSERT_EQ(_KorVexaSetPhyDebugModeEx(adapter, m.first, m.second), KOR_SUCCESS);
        const vexa_aq_desc& d = device.commands.back();
        EXPECT_EQ(d.opcode, kPhyDebug);
        EXPECT_EQ(vexa_desc_get8(&d, 19), m.mode);
    }
    failOpcode = kPhyDebug;
    // Acquiring the interface sends the same debug command, so its refusal surfaces here as well.
    EXPECT_EQ(_KorVexaAcquirePhyInterface(adapter), KOR_AQ_COMMAND_FAILED);
    EXPECT_EQ(_KorVexaSetPhyDebugModeEx(adapter, true, false), KOR_AQ_COMMAND_FAILED);
    EXPECT_EQ(_KorVexaSetPhyDebugMode(nullptr, false, true), 1u);
}

// Register access takes its target from the adapter fields that a lookup fills in. The test sets
// them by hand, so no search is needed first.
TEST_F(VexaTopologyFake, MdioGoesToTheExternalPhyFound) {
    adapter->ExternalPhyNodePartNumber = 0x31;
    adapter->ExternalPhyPort = 1;
    adapter->ExternalPhyNodeIndex = 5;
    adapter->ExternalPhyNodeHandle = 0x0153;
    uint16_t value = 0;
    ASSERT_EQ(_KorVexaReadPhyRegister16Ex(adapter, 31, 0xF418, &value), KOR_SUCCESS);
    const std::vector<vexa_aq_desc> reads = Sent(0x06E4);
    ASSERT_EQ(reads.size(), 1u);
    // These are descriptor bytes 16 to 21. The port 1 comes first, the index 5 is the fourth byte,
    // and the handle 0x0153 closes the row with its low byte first.
    const uint8_t expected[6] = {1, 1, 0x40, 5, 0x53, 0x01};
    EXPECT_EQ(memcmp(vexa_desc_bytes(&reads[0]) + 16, expected, 6), 0);
}

// The test searches node type 8 for part 0x43 and then node type 7 for part 0x10, with twenty
// indexes in each. The EEPROM sits at index 11, so type 8 takes 12 lookups, type 7 takes 20 + 12 =
// 32, and finding none takes 40.
TEST_F(VexaTopologyFake, IdEepromTestTriesBothNodeFormsAndRemembersAFind) {
    struct Case {
        const char* name;
        uint8_t type;  // node type of the EEPROM, 0 for none
        uint8_t part;
        bool supported;
        uint8_t nodeType8;
    };
    const Case cases[] = {
        {"node type 8", 8, 0x43, true, 1},
        {"node type 7", 7, 0x10, true, 0},
        {"none", 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        netlist.clear();
        device.commands.clear();
        // PhyIdNvmDiscovered is what suppresses a repeated search, so it has to be cleared or the
        // cases after a find would send no lookup.
        adapter->PhyIdNvmDiscovered = adapter->PhyIdNvmSupported = adapter->PhyIdNvmNodeType8 = 0;
        adapter->PhyIdNvmSize = 0;
        if (c.type != 0)
            netlist[{c.type, 11}] = {0x0120, c.part};
        EXPECT_EQ(_KorVexaIsPhyIdNvmSupported(adapter), c.supported);
        EXPECT_EQ(adapter->PhyIdNvmSupported, c.supported ? 1 : 0);
        EXPECT_EQ(adapter->PhyIdNvmNodeType8, c.nodeType8);
        EXPECT_EQ(adapter->PhyIdNvmSize, c.supported ? 4096u : 0u);
        // The flag is set on a find alone. A miss is not remembered, which is why the second call
        // below sends all 40 lookups again.
        EXPECT_EQ(adapter->PhyIdNvmDiscovered, c.supported ? 1 : 0);
        EXPECT_EQ(Sent(kTopology).size(), c.type == 8 ? 12u : (c.type == 7 ? 32u : 40u));
        // A second test after a find sends no lookup; after a miss it searches again.
        device.commands.clear();
        EXPECT_EQ(_KorVexaIsPhyIdNvmSupported(adapter), c.supported);
        EXPECT_EQ(Sent(kTopology).size(), c.supported ? 0u : 40u);
        EXPECT_EQ(adapter->PhyInterfaceOwned, 0);
    }
}

// Each range register holds the first queue in its low bits, the last one from bit 16 up and a
// valid bit at 31. The counts are last - first + 1: transmit 4 to 9 gives 6 queues and receive 2
// to 5 gives 4.
TEST_F(VexaTopologyFake, TxRxPreparationProgramsTheQueueRangeAndQuietsTheFirmware) {
    adapter->InitFlags = 0x80000000;
    device.regs[0x455280] = 0x80000000u | 4u << 16 | 2u;
    device.regs[0x1D2580] = 0x80000000u | 9u << 16 | 4u;
    device.regs[0x1D2500] = 0x80000000u | 5u << 16 | 2u;
    ASSERT_EQ(_KorVexaInitializeAdapterTxRx(adapter), KOR_SUCCESS);
    // The range 2 to 4 covers three queues, but the registers are written by position within the
    // range, from 0 to 2. The fourth register at 0x48000C must therefore stay untouched.
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(device.writes[0x480000 + 4 * i], 1u) << i;
        EXPECT_EQ(device.regs[0x480000 + 4 * i], 0x100u) << i;
    }
    EXPECT_EQ(device.writes.count(0x48000C), 0u);
    EXPECT_EQ(context->TxQueueCount, 6u);
    EXPECT_EQ(context->RxQueueCount, 4u);
    EXPECT_EQ(context->FirstTxQueue, 4u);
    EXPECT_NE(context->TxControl, nullptr);
    const std::vector<vexa_aq_desc> lldp = Sent(0x0A05);
    ASSERT_EQ(lldp.size(), 1u);
    EXPECT_EQ(vexa_desc_get8(&lldp[0], 16), 0) << "neither shutdown nor persist";
    const std::vector<vexa_aq_desc> mask = Sent(0x0613);
    ASSERT_EQ(mask.size(), 1u);
    EXPECT_EQ(vexa_desc_get8(&mask[0], 16), 0);
    EXPECT_EQ(vexa_desc_get16(&mask[0], 24), 0);

    // Neither firmware command is needed for the start; a failing start frees the arrays.
    _KorVexaFreeContextBuffers(context);
    failOpcode = 0x0A05;
    // The LLDP command is refused and the start fails in the same run. The status must be the
    // start's own, which shows that the refused command was passed over.
    gStartAnswer = 0xC86A0003;
    EXPECT_EQ(_KorVexaInitializeAdapterTxRx(adapter), 0xC86A0003u);
    EXPECT_EQ(context->TxControl, nullptr);
    EXPECT_EQ(context->RxControl, nullptr);
    // A failing start keeps the Tx/Rx flag, whereas having no queues clears it, as the next test
    // checks.
    EXPECT_EQ(adapter->InitFlags, 0x80000000u);
}

// In each case one of the three registers lacks its valid bit. Preparation then gives up before it
// sends a command or allocates an array, and it clears the flag so that the adapter carries on
// without test traffic.
TEST_F(VexaTopologyFake, TxRxWithoutQueuesForThePfDropsTxRxMode) {
    struct Case {
        uint32_t range, tx, rx;
    };
    const Case cases[] = {
        {0x00000003, 0x80010000, 0x80010000},  // no queue range
        {0x80000000, 0x00010000, 0x80010000},  // transmit queues not allocated
        {0x80000000, 0x80010000, 0x00010000},  // receive queues not allocated
    };
    for (const Case& c : cases) {
        device.regs[0x455280] = c.range;
        device.regs[0x1D2580] = c.tx;
        device.regs[0x1D2500] = c.rx;
        device.commands.clear();
        adapter->InitFlags = 0x80000000;
        EXPECT_EQ(_KorVexaInitializeAdapterTxRx(adapter), 0xC86A0006u);
        EXPECT_EQ(adapter->InitFlags, 0u);
        EXPECT_TRUE(device.commands.empty());
        EXPECT_EQ(context->TxControl, nullptr);
    }
    // A range whose last entry lies below its first writes nothing.
    device.regs[0x455280] = 0x80000000u | 1u << 16 | 5u;
    adapter->InitFlags = 0x80000000;
    // Writes recorded for the earlier cases would otherwise be counted below.
    device.writes.clear();
    // The transmit and receive registers still hold the last case's values, with no receive queues
    // allocated, so the status is the same. The write count is what tests the range.
    EXPECT_EQ(_KorVexaInitializeAdapterTxRx(adapter), 0xC86A0006u);
    EXPECT_EQ(device.writes.count(0x480000), 0u);
}

// The bring-up on a simulated host whose netlist the function's settings describe.
class VexaNetlistHost : public vexatest::VexaHost {};

// Here the search runs inside KorInitializeAdapter. A missing or unknown PHY, or a refused
// topology command, must not fail the bring-up; it only leaves the adapter's fields at zero.
TEST_F(VexaNetlistHost, BringUpFindsTheExternalPhyAndTheIdEeprom) {
    struct Case {
        const char* name;
        std::map<std::string, int64_t> netlist;
        uint8_t part;
        uint8_t index;
        uint32_t kind;
        uint8_t rask;
        uint8_t idEeprom;
        uint8_t nodeType8;
    };
    // A part is recorded only if the bring-up knows it: 0x44 is present in the netlist but leaves
    // part 0. ExternalPhyKind is 2 for parts 0x2F and 0x32 and stays 0 for 0x31 and 0x3B, so a
    // kind of 0 does not mean that no PHY was found.
    const Case cases[] = {
        {"nothing", {}, 0, 0, 0, 0, 0, 0},
        {"Rask PHY at the last index", {{"netlist_phy_part", 0x31}, {"netlist_phy_index", 19}}, 0x31, 19, 0, 1, 0, 0},
        {"PHY of part 0x2F", {{"netlist_phy_part", 0x2F}}, 0x2F, 0, 2, 0, 0, 0},
        {"PHY of part 0x32 and EEPROM 0x43",
         {{"netlist_phy_part", 0x32}, {"netlist_phy_index", 3}, {"netlist_id_eeprom", 0x43}},
         0x32,
         3,
         2,
         0,
         1,
         1},
        {"AT2 PHY", {{"netlist_phy_part", 0x3B}, {"netlist_phy_index", 7}}, 0x3B, 7, 0, 0, 0, 0},
        {"PHY out of reach, EEPROM 0x10",
         {{"netlist_phy_part", 0x31}, {"netlist_phy_index", 20}, {"netlist_id_eeprom", 0x10}},
         0,
         0,
         0,
         0,
         1,
         0},
        {"unknown PHY part", {{"netlist_phy_part", 0x44}}, 0, 0, 0, 0, 0, 0},
        {"topology command refused", {{"netlist_phy_part", 0x31}, {"fw_fail_opcode", 0x06E0}}, 0, 0, 0, 0, 0, 0},
    };
    std::vector<nlohmann::json> functions;
    // Each case gets a board on its own bus, from 0xA0 to 0xA7, and all boards live in one host.
    // The counter is rewound before the second loop so that each case meets the board built from
    // its netlist.
    uint8_t bus = 0xA0;
    for (const Case& c : cases)
        functions.push_back(vexatest::VexaFunction(bus++, 0, 0x1592, c.netlist));
    StartHost(functions);
    bus = 0xA0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KOR_DEVICE_LOCATION location = vexatest::Location(bus++, 0);
        KOR_ADAPTER_HANDLE handle = nullptr;
        ASSERT_EQ(KorInitializeAdapter(location, nullptr, &handle, vexatest::kUpdateFlags), KOR_SUCCESS);
        const KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
        EXPECT_EQ(adapter->ExternalPhyNodePartNumber, c.part);
        EXPECT_EQ(adapter->ExternalPhyKind, c.kind);
        EXPECT_EQ(adapter->RaskPhyPresent, c.rask);
        // Index and handle mean something only after a find. The simulated netlist numbers its PHY
        // handles from 0x40, so index 19 has handle 0x53.
        if (c.part != 0) {
            EXPECT_EQ(adapter->ExternalPhyNodeIndex, c.index);
            EXPECT_EQ(adapter->ExternalPhyNodeHandle, 0x40 + c.index);
        }
        EXPECT_EQ(adapter->PhyIdNvmSupported, c.idEeprom);
        EXPECT_EQ(adapter->PhyIdNvmNodeType8, c.nodeType8);
        EXPECT_EQ(adapter->IdEepromNodeHandle, c.idEeprom != 0 ? 0x120 : 0);
        EXPECT_EQ(adapter->PhyInterfaceOwned, 0);
        // The search borrows the tools queue during the bring-up and must have given back each
        // reference by the time the adapter is open.
        EXPECT_EQ(_KorVexaGetContext(handle)->ToolsQRefCount, 0);
        ASSERT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
        EXPECT_EQ(OwnerWord(location), 0xFFFFFFFFu) << "the tools queue is free again";
        // The comparison runs after each release, so a leak is reported under the case that caused
        // it.
        EXPECT_EQ(vexatest::OutstandingAllocations(), allocations_);
    }
}

// The board has both a PHY and an EEPROM, so the zero part number comes from the flag 0x100000 and
// not from an empty netlist.
TEST_F(VexaNetlistHost, ReducedInitSkipsThePhySearchButNotTheIdEeprom) {
    StartHost({vexatest::VexaFunction(0xA0, 0, 0x1592, {{"netlist_phy_part", 0x31}, {"netlist_id_eeprom", 0x43}})});
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(KorInitializeAdapter(vexatest::Location(0xA0, 0), nullptr, &handle, vexatest::kUpdateFlags | 0x100000),
              KOR_SUCCESS);
    const KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    EXPECT_EQ(adapter->ExternalPhyNodePartNumber, 0);
    EXPECT_EQ(adapter->PhyIdNvmSupported, 1);
    // The same board is opened again below with other flags, so the first handle is released
    // before that.
    ASSERT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
    // Without the admin queue (identification only) nothing is looked up.
    ASSERT_EQ(KorInitializeAdapter(vexatest::Location(0xA0, 0), nullptr, &handle, 0), KOR_SUCCESS);
    adapter = _KorGetAdapterFromHandle(handle);
    EXPECT_EQ(adapter->ExternalPhyNodePartNumber, 0);
    // This shows that the EEPROM test did not find the part, although it is in the netlist: with
    // flags of 0 there is no queue to ask through.
    EXPECT_EQ(adapter->PhyIdNvmDiscovered, 0);
    ASSERT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
}

}  // namespace
