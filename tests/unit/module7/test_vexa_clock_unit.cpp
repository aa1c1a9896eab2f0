// The clock unit of a simulated board through the shared code's clock-unit and recovered-clock
// commands: what the unit reports, the configuration the commands change (which the board
// keeps), how the DPLLs follow their reference inputs, and the refusals of indexes the unit
// does not have and of a board without one.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "kor_ops_logic.h"
#include "kor_status.h"
#include "model/function.h"
#include "model/vexa/vexa_model.h"
#include "private/vexa_i_internal.h"
#include "shared/vexa_cgu.h"
#include "shared/vexa_phy.h"
#include "test_vexa_bringup_fixture.h"

namespace {

// Passed to vexa_search_topo_node as the node type, which narrows the search to clock units before
// the part number is compared.
constexpr uint8_t kNodeTypeClock = 9;
// Both masks are bits of dpll_state. A DPLL in good order has the two set together, so its low
// bits include 0x0005.
constexpr uint16_t kStateLocked = 0x0001;
constexpr uint16_t kStateHoldoverAcquired = 0x0004;

// The current reference input is in bits 8 to 12 of dpll_state. For 0x6905 the shift gives 0x69
// and the mask leaves input 9.
uint8_t ReferenceOf(uint16_t state) { return (uint8_t)(state >> 8 & 0x1F); }
// The top three bits hold the state code: 0x6905 >> 13 is 3. The tests below expect 3 for locked
// with holdover acquired, 4 for holdover and 1 for free-running.
uint8_t StateCode(uint16_t state) { return (uint8_t)(state >> 13); }

// Keeps at most one adapter open at a time, together with one tools-queue reference, so that the
// tests can send commands through hw_ directly. The simulated host runs on while Select closes one
// board and opens another, so whatever a board stores outlives the adapter handle.
class VexaClockUnit : public vexatest::VexaHost {
protected:
    // One function per board of the list, on buses 0xA0, 0xA1, ...
    void OpenBoards(const std::vector<std::map<std::string, int64_t>>& boards) {
        std::vector<nlohmann::json> functions;
        uint8_t bus = 0xA0;
        // An empty settings map still gets its own function and bus, which is how a test adds a
        // board without a clock unit.
        for (const auto& settings : boards) {
            functions.push_back(vexatest::VexaFunction(bus++, 0, 0x1592, settings));
        }
        StartHost(functions);
        Select(0);
    }
    // A failed ASSERT here returns from this helper alone, so the tests wrap their calls in
    // ASSERT_NO_FATAL_FAILURE to stop as well. Selecting the board that is already open closes and
    // reopens it.
    void Select(uint8_t board) {
        Close();
        bus_ = (uint8_t)(0xA0 + board);
        ASSERT_EQ(KorInitializeAdapter(vexatest::Location(bus_, 0), nullptr, &handle_, vexatest::kUpdateFlags),
                  KOR_SUCCESS);
        // The bring-up ends with no tools-queue reference held. This one stays until Close and
        // keeps the queue up for all commands of the test.
        ASSERT_EQ(_KorVexaAcquireToolsAq(handle_), KOR_SUCCESS);
        // Points into the adapter's own context, so it is valid only until Close and has to be
        // fetched again after each open.
        hw_ = &_KorVexaGetContext(handle_)->Hw;
    }
    void Close() {
        if (handle_ != nullptr) {
            // The queue reference goes back first, because releasing it needs the adapter handle
            // that the next call gives up.
            _KorVexaReleaseToolsAq(handle_);
            EXPECT_EQ(KorReleaseAdapter(handle_), KOR_SUCCESS);
            // Makes a second Close do nothing, so TearDown can call it whether or not a board is
            // still open.
            handle_ = nullptr;
        }
    }
    void TearDown() override {
        // The adapter has to be released while the simulated host behind it still exists, so this
        // comes before the base class takes the host down.
        Close();
        VexaHost::TearDown();
    }
    hostsim::Function& Function() {
        hostsim::PciLocation location;
        // Follows bus_, so knobs and power cycles act on the board selected last.
        location.bus = bus_;
        return *host().function(location);
    }
    void SetKnob(const std::string& name, int64_t value) {
        // Changes the running function's description in place. The adapter stays open and the next
        // command sees the new value.
        Function().update([&](hostsim::FunctionDescription& d) { d.faults[name] = value; });
    }
    // The adapter loses power and comes back; the module opens it again.
    void PowerCycle() {
        // Turns the bus back into the index Select expects: bus 0xA1 is board 1.
        const uint8_t board = (uint8_t)(bus_ - 0xA0);
        Close();
        // The cast is to a reference, so a function with another kind of model throws
        // std::bad_cast instead of going on with a null pointer.
        dynamic_cast<hostsim::vexa::VexaModel&>(Function().model()).powerCycle();
        Select(board);
    }
    vexa_cgu_dpll_status Dpll(uint8_t index) {
        vexa_cgu_dpll_status status = {};
        // ASSERT_EQ cannot be used in a function that returns a value, so a failed command is
        // recorded and the test goes on with the status as it stands.
        EXPECT_EQ(vexa_aq_get_cgu_dpll_status(hw_, index, &status), VEXA_SUCCESS);
        return status;
    }
    // The input's record: bytes 17.. of the answer at record offsets 1..
    std::array<uint8_t, VEXA_CGU_INPUT_CONFIG_SIZE> Input(uint8_t index) {
        std::array<uint8_t, VEXA_CGU_INPUT_CONFIG_SIZE> record{};
        EXPECT_EQ(vexa_aq_get_cgu_input_config(hw_, record.data(), index), VEXA_SUCCESS);
        return record;
    }
    static uint32_t Word(const std::array<uint8_t, VEXA_CGU_INPUT_CONFIG_SIZE>& r, size_t at) {
        uint32_t v;
        // Copies the bytes because the record is a plain byte array with no alignment promised for
        // a 32-bit read. Offset 4 holds the frequency and offset 8 the phase delay.
        memcpy(&v, &r[at], 4);
        return v;
    }

    KOR_ADAPTER_HANDLE handle_ = nullptr;
    vexa_hw* hw_ = nullptr;
    uint8_t bus_ = 0xA0;
};

TEST_F(VexaClockUnit, PartsFoundInTheTopologyReportThemselves) {
    struct Case {
        uint8_t part;
        uint64_t outputs;  // bit i: output pin i
    };
    // 0x3FF stands for output pins 0 to 9 and 0xFF for pins 0 to 7.
    const Case cases[] = {{0x24, 0x3FF}, {0x25, 0xFF}};
    OpenBoards({{{"netlist_clock_unit", 0x24}}, {{"netlist_clock_unit", 0x25}}});
    for (uint8_t board = 0; board < 2; ++board) {
        const Case& c = cases[board];
        SCOPED_TRACE(testing::Message() << "part 0x" << std::hex << (int)c.part);
        ASSERT_NO_FATAL_FAILURE(Select(board));
        uint16_t node = 0;
        EXPECT_EQ(vexa_search_topo_node(hw_, kNodeTypeClock, c.part, &node), VEXA_SUCCESS);
        EXPECT_NE(node, 0);
        // Flipping the lowest bit turns 0x24 into 0x25 and back, so each board is asked for the
        // other board's part. A search that matched the node type alone would find a node here.
        EXPECT_EQ(vexa_search_topo_node(hw_, kNodeTypeClock, c.part ^ 0x01, nullptr), VEXA_ERR_DOES_NOT_EXIST);

        vexa_cgu_info info = {};
        ASSERT_EQ(vexa_aq_get_cgu_info(hw_, &info), VEXA_SUCCESS);
        EXPECT_EQ(info.cgu_id, c.part);
        EXPECT_NE(info.config_version, 0u);
        EXPECT_NE(info.fw_version, 0u);

        uint8_t abilities[VEXA_CGU_ABILITIES_SIZE];
        // Filled with a value none of the checks expects, so bytes the command leaves unwritten
        // cannot pass for an answer.
        memset(abilities, 0xEE, sizeof abilities);
        ASSERT_EQ(vexa_aq_get_cgu_abilities(hw_, abilities), VEXA_SUCCESS);
        uint64_t inputs = 0, outputs = 0;
        uint32_t dplls = 0;
        // The record holds the input pin mask in bytes 0 to 7, the output pin mask in bytes 8 to
        // 15, the DPLL count in bytes 16 to 19 and the part number in byte 20.
        memcpy(&inputs, &abilities[0], 8);
        memcpy(&outputs, &abilities[8], 8);
        memcpy(&dplls, &abilities[16], 4);
        EXPECT_EQ(inputs, 0x3FFu);
        EXPECT_EQ(outputs, c.outputs);
        EXPECT_EQ(dplls, 2u);
        EXPECT_EQ(abilities[20], c.part);

        // The last output pin of the smaller part is the first the unit refuses.
        uint8_t flags = 0;
        // Pin 8 is in the mask 0x3FF but not in 0xFF, so the same index is accepted on one board
        // and refused on the other.
        EXPECT_EQ(vexa_aq_get_cgu_output_config(hw_, 8, &flags, nullptr, nullptr, nullptr),
                  c.part == 0x24 ? VEXA_SUCCESS : VEXA_ERR_AQ_ERROR);
        // Pin 10 is outside both masks. This refusal happens on both boards, so the firmware
        // status checked next belongs to it even where pin 8 was accepted.
        EXPECT_EQ(vexa_aq_get_cgu_output_config(hw_, 10, &flags, nullptr, nullptr, nullptr), VEXA_ERR_AQ_ERROR);
        EXPECT_EQ(hw_->adminq.last_fw_status, 18u);
    }
}

TEST_F(VexaClockUnit, InputAndOutputConfigurationIsKept) {
    OpenBoards({{{"netlist_clock_unit", 0x24}}});
    // Frequency and phase delay of an input go in two commands, each naming what it sets.
    ASSERT_EQ(vexa_aq_set_cgu_input_config(hw_, 6, 0x40, 0x21, 12500000, 0), VEXA_SUCCESS);
    // The frequency argument is 0 here but 0x80 names only the phase delay, so the 12500000 set
    // before must survive.
    ASSERT_EQ(vexa_aq_set_cgu_input_config(hw_, 6, 0x80, 0x21, 0, -250), VEXA_SUCCESS);
    auto input = Input(6);
    EXPECT_EQ(input[0], 6) << "the record starts with the input";
    EXPECT_EQ(Word(input, 4), 12500000u);
    // The delay is stored in two's complement: -250 is the word 0xFFFFFF06 and needs the signed
    // cast to compare.
    EXPECT_EQ((int32_t)Word(input, 8), -250);
    EXPECT_EQ(input[12], 0x21) << "its enable flags";
    EXPECT_EQ(input[1], 0x1E) << "an SMA connector without signal";
    // A command that sets neither leaves both.
    ASSERT_EQ(vexa_aq_set_cgu_input_config(hw_, 6, 0x00, 0x01, 777, 777), VEXA_SUCCESS);
    input = Input(6);
    EXPECT_EQ(Word(input, 4), 12500000u);
    EXPECT_EQ((int32_t)Word(input, 8), -250);
    // The enable flags change from 0x21 to 0x01 although the command named neither frequency nor
    // phase delay, so they are taken each time.
    EXPECT_EQ(input[12], 0x01);

    // Outputs take what the flags name: bit 2 source, bit 3 frequency, bit 4 phase delay.
    ASSERT_EQ(vexa_aq_set_cgu_output_config(hw_, 3, 0x1C | 0x01, 4, 156250000, 1200), VEXA_SUCCESS);
    uint8_t flags = 0, source = 0;
    uint32_t frequency = 0;
    int32_t phase = 0;
    ASSERT_EQ(vexa_aq_get_cgu_output_config(hw_, 3, &flags, &source, &frequency, &phase), VEXA_SUCCESS);
    // Bits in the answer differ in meaning from those in the set command: bit 2 says here that the
    // source has a signal, while in the command it names the source. Bit 0 is the enable in both.
    EXPECT_EQ(flags & 0x07, 0x05) << "enabled, and driven from a live input";
    EXPECT_EQ(source, 4);
    EXPECT_EQ(frequency, 156250000u);
    EXPECT_EQ(phase, 1200);
    // Only the source is named, so the 1 given for frequency and for phase delay must be ignored.
    ASSERT_EQ(vexa_aq_set_cgu_output_config(hw_, 3, 0x04 | 0x01, 7, 1, 1), VEXA_SUCCESS);
    ASSERT_EQ(vexa_aq_get_cgu_output_config(hw_, 3, &flags, &source, &frequency, &phase), VEXA_SUCCESS);
    EXPECT_EQ(flags & 0x07, 0x01) << "its new source has no signal";
    EXPECT_EQ(source, 7);
    EXPECT_EQ(frequency, 156250000u) << "frequency and phase were not named";
    EXPECT_EQ(phase, 1200);

    // Reference priorities per DPLL and input.
    ASSERT_EQ(vexa_aq_set_cgu_ref_prio(hw_, 1, 9, 0), VEXA_SUCCESS);
    // Starts away from 0, so the 0 expected next has to come from the command.
    uint8_t priority = 0xFF;
    ASSERT_EQ(vexa_aq_get_cgu_ref_prio(hw_, 1, 9, &priority), VEXA_SUCCESS);
    EXPECT_EQ(priority, 0);
    ASSERT_EQ(vexa_aq_get_cgu_ref_prio(hw_, 0, 9, &priority), VEXA_SUCCESS);
    EXPECT_NE(priority, 0) << "the other DPLL keeps its own";

    // The board keeps it all: the next run reads the same.
    ASSERT_NO_FATAL_FAILURE(Select(0));
    // The adapter was closed and opened again, so these values come from the simulated board and
    // not from anything the module remembered.
    input = Input(6);
    EXPECT_EQ(Word(input, 4), 12500000u);
    ASSERT_EQ(vexa_aq_get_cgu_output_config(hw_, 3, &flags, &source, &frequency, &phase), VEXA_SUCCESS);
    EXPECT_EQ(source, 7);
    ASSERT_EQ(vexa_aq_get_cgu_ref_prio(hw_, 1, 9, &priority), VEXA_SUCCESS);
    EXPECT_EQ(priority, 0);

    // Until the power goes: the unit then starts from its power-on configuration.
    ASSERT_NO_FATAL_FAILURE(PowerCycle());
    input = Input(6);
    EXPECT_NE(Word(input, 4), 12500000u);
    EXPECT_EQ((int32_t)Word(input, 8), 0);
    ASSERT_EQ(vexa_aq_get_cgu_output_config(hw_, 3, &flags, &source, &frequency, &phase), VEXA_SUCCESS);
    EXPECT_NE(source, 7);
    EXPECT_EQ(phase, 0);
    ASSERT_EQ(vexa_aq_get_cgu_ref_prio(hw_, 1, 9, &priority), VEXA_SUCCESS);
    EXPECT_NE(priority, 0);
}

// Every step starts from the DPLL state the one before left behind, above all whether a lock was
// held, so the order of the commands matters.
TEST_F(VexaClockUnit, DpllsFollowTheirReferenceInputs) {
    OpenBoards({{{"netlist_clock_unit", 0x25}}});
    vexa_cgu_dpll_status s = Dpll(0);
    // Read from the unit instead of fixed, so the next step disables whichever input DPLL 0 really
    // follows.
    const uint8_t reference = ReferenceOf(s.dpll_state);
    EXPECT_EQ(s.dpll_state & (kStateLocked | kStateHoldoverAcquired), kStateLocked | kStateHoldoverAcquired);
    EXPECT_EQ(StateCode(s.dpll_state), 3) << "locked with holdover acquired";
    EXPECT_EQ(s.ref_state, 0) << "its reference has a signal";
    EXPECT_EQ(s.mode, 10);

    // The reference loses its enable: holdover, as the DPLL had a lock.
    ASSERT_EQ(vexa_aq_set_cgu_input_config(hw_, reference, 0x00, 0x00, 0, 0), VEXA_SUCCESS);
    s = Dpll(0);
    EXPECT_EQ(s.dpll_state & kStateLocked, 0);
    EXPECT_EQ(StateCode(s.dpll_state), 4);
    // Another reference with a signal locks it again; one without leaves it in holdover.
    ASSERT_EQ(vexa_aq_set_dpll_config(hw_, 0, 0x01, 9, 0), VEXA_SUCCESS);
    // Flag 0x01 in vexa_aq_set_dpll_config names the reference and 0x02 the mode; the argument
    // that is not named is passed as 0.
    s = Dpll(0);
    EXPECT_EQ(ReferenceOf(s.dpll_state), 9);
    EXPECT_EQ(StateCode(s.dpll_state), 3);
    ASSERT_EQ(vexa_aq_set_dpll_config(hw_, 0, 0x01, 8, 0), VEXA_SUCCESS);
    s = Dpll(0);
    EXPECT_EQ(StateCode(s.dpll_state), 4);
    EXPECT_EQ(s.ref_state, 0x1E) << "the reference's status bits";
    // Free-running forgets the lock: back on a live reference it locks, off it runs free.
    ASSERT_EQ(vexa_aq_set_dpll_config(hw_, 0, 0x02, 0, 15), VEXA_SUCCESS);
    s = Dpll(0);
    EXPECT_EQ(StateCode(s.dpll_state), 1);
    EXPECT_EQ(s.mode, 15);
    // The mode is 10 again but the reference is still input 8, which has no signal. With the lock
    // forgotten the state is 1, where the same input gave holdover, 4, before.
    ASSERT_EQ(vexa_aq_set_dpll_config(hw_, 0, 0x02, 0, 10), VEXA_SUCCESS);
    EXPECT_EQ(StateCode(Dpll(0).dpll_state), 1) << "a DPLL that never locked to this reference runs free";
    EXPECT_EQ(StateCode(Dpll(1).dpll_state), 3) << "the other DPLL was not touched";

    // A board whose DPLL is reported unlocked (the health knob) never locks.
    SetKnob("dpll_lock", 2);
    // Input 9 locked this DPLL earlier in the same mode, so the knob is what keeps the lock away
    // now.
    ASSERT_EQ(vexa_aq_set_dpll_config(hw_, 0, 0x01, 9, 0), VEXA_SUCCESS);
    EXPECT_EQ(Dpll(0).dpll_state & kStateLocked, 0);
}

TEST_F(VexaClockUnit, PhaseOffsetOfALockedDpllIsSignedThousandths) {
    // The division in the check drops the fraction toward zero: -123456789 gives -123456 and -999
    // gives 0. The last entry is the lowest value a signed 48-bit number can hold.
    const int64_t offsets[] = {0, 123456789, -123456789, -999, -(1ll << 47)};
    OpenBoards({{{"netlist_clock_unit", 0x24}}});
    for (int64_t offset : offsets) {
        SCOPED_TRACE(offset);
        // The mask turns -999 into 0xFFFFFFFFFC19, a positive 64-bit number. The expected result
        // comes out only if the value is sign-extended from bit 47 on its way to phase_offset.
        SetKnob("clock_unit_phase_offset", (int64_t)((uint64_t)offset & 0xFFFFFFFFFFFFull));  // 48-bit form
        EXPECT_EQ(Dpll(1).phase_offset, offset / 1000);
    }
    // An unlocked DPLL reports none.
    ASSERT_EQ(vexa_aq_set_dpll_config(hw_, 1, 0x02, 0, 15), VEXA_SUCCESS);
    // The knob still holds the last, nonzero offset of the loop, so the 0 is due to the lost lock.
    EXPECT_EQ(Dpll(1).phase_offset, 0);
}

TEST_F(VexaClockUnit, RegisterBytesAndRecoveredClock) {
    OpenBoards({{{"netlist_clock_unit", 0x24}}});
    const uint8_t data[7] = {1, 2, 3, 4, 5, 6, 7};
    ASSERT_EQ(vexa_aq_write_cgu_bytes(hw_, 0x1234, 7, data), VEXA_SUCCESS);
    uint8_t back[16];
    // Reads 0x1232 to 0x1241 around the seven bytes written at 0x1234 to 0x123A. The data
    // therefore starts at back[2], and back[9] is the first byte after it.
    ASSERT_EQ(vexa_aq_read_cgu_bytes(hw_, 0x1232, 16, back), VEXA_SUCCESS);
    EXPECT_EQ(back[0], 0xFF) << "unwritten register bytes read erased";
    EXPECT_EQ(back[1], 0xFF);
    EXPECT_EQ(memcmp(&back[2], data, 7), 0);
    EXPECT_EQ(back[9], 0xFF);
    // Seven bytes from 0xFFFC would end at 0x10002, and the 16 read from 0xFFF8 at 0x10007, both
    // beyond the last 16-bit address. The start alone is valid, so the length has to be checked
    // too.
    EXPECT_EQ(vexa_aq_write_cgu_bytes(hw_, 0xFFFC, 7, data), VEXA_ERR_AQ_ERROR) << "past the register space";
    EXPECT_EQ(vexa_aq_read_cgu_bytes(hw_, 0xFFF8, 16, back), VEXA_ERR_AQ_ERROR);

    // The start values differ from what a disabled output should report in its enable bit and
    // frequency, so those two checks depend on the answer.
    uint8_t port = 0xFF, flags = 0xFF;
    uint32_t frequency = 1;
    ASSERT_EQ(vexa_aq_get_phy_rec_clk_out(hw_, 1, &port, &flags, &frequency), VEXA_SUCCESS);
    EXPECT_EQ(flags & 1, 0);
    EXPECT_EQ(port, 0xFF);
    EXPECT_EQ(frequency, 0u);
    uint32_t setPort = 0;
    ASSERT_EQ(vexa_aq_set_phy_rec_clk_out(hw_, 1, true, &setPort), VEXA_SUCCESS);
    EXPECT_EQ(setPort, 0u) << "the output follows this PF's port";
    ASSERT_EQ(vexa_aq_get_phy_rec_clk_out(hw_, 1, &port, &flags, &frequency), VEXA_SUCCESS);
    EXPECT_EQ(flags & 1, 1);
    EXPECT_EQ(port, 0);
    EXPECT_NE(frequency, 0u);
    ASSERT_EQ(vexa_aq_get_phy_rec_clk_out(hw_, 0, &port, &flags, &frequency), VEXA_SUCCESS);
    EXPECT_EQ(flags & 1, 0) << "the other output stays off";
    ASSERT_EQ(vexa_aq_set_phy_rec_clk_out(hw_, 1, false, &setPort), VEXA_SUCCESS);
    ASSERT_EQ(vexa_aq_get_phy_rec_clk_out(hw_, 1, &port, &flags, &frequency), VEXA_SUCCESS);
    EXPECT_EQ(flags & 1, 0);

    // The register space and the outputs do not outlive a power cycle.
    ASSERT_EQ(vexa_aq_set_phy_rec_clk_out(hw_, 0, true, &setPort), VEXA_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(PowerCycle());
    ASSERT_EQ(vexa_aq_read_cgu_bytes(hw_, 0x1232, 16, back), VEXA_SUCCESS);
    // Address 0x1234 again, which held 1 before the power cycle.
    EXPECT_EQ(back[2], 0xFF);
    ASSERT_EQ(vexa_aq_get_phy_rec_clk_out(hw_, 0, &port, &flags, &frequency), VEXA_SUCCESS);
    EXPECT_EQ(flags & 1, 0);
}

TEST_F(VexaClockUnit, RefusedIndexesAndBoardsWithoutAClockUnit) {
    // The first board has the unit, with inputs 0 to 9 and DPLLs 0 and 1. The second has none and
    // is used at the end.
    OpenBoards({{{"netlist_clock_unit", 0x24}}, {}});
    struct Case {
        const char* what;
        std::function<int(vexa_hw*)> call;
    };
    // The calls in the table capture these by reference, so they are declared before it and must
    // live as long as it does.
    uint8_t record[VEXA_CGU_INPUT_CONFIG_SIZE];
    uint8_t priority = 0;
    uint32_t port = 0;
    vexa_cgu_dpll_status status = {};
    const Case refused[] = {
        {"input 10", [&](vexa_hw* hw) { return vexa_aq_get_cgu_input_config(hw, record, 10); }},
        {"set input 10", [&](vexa_hw* hw) { return vexa_aq_set_cgu_input_config(hw, 10, 0x40, 0, 1, 0); }},
        {"DPLL 2", [&](vexa_hw* hw) { return vexa_aq_get_cgu_dpll_status(hw, 2, &status); }},
        {"DPLL 2 configuration", [&](vexa_hw* hw) { return vexa_aq_set_dpll_config(hw, 2, 0x02, 0, 10); }},
        {"a reference beyond the inputs", [&](vexa_hw* hw) { return vexa_aq_set_dpll_config(hw, 0, 0x01, 10, 0); }},
        {"priority of input 10", [&](vexa_hw* hw) { return vexa_aq_get_cgu_ref_prio(hw, 0, 10, &priority); }},
        {"an output source beyond the inputs",
         [&](vexa_hw* hw) { return vexa_aq_set_cgu_output_config(hw, 0, 0x04, 12, 0, 0); }},
        {"recovered-clock output 2", [&](vexa_hw* hw) { return vexa_aq_set_phy_rec_clk_out(hw, 2, true, &port); }},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(hw_), VEXA_ERR_AQ_ERROR);
        EXPECT_EQ(hw_->adminq.last_fw_status, 18u) << "out of range";
    }
    // DPLL 0 exists, so this refusal is about the value and has its own firmware status, 14
    // instead of the 18 for an index out of range.
    EXPECT_EQ(vexa_aq_set_dpll_config(hw_, 0, 0x02, 0, 12), VEXA_ERR_AQ_ERROR) << "a mode the unit does not know";
    EXPECT_EQ(hw_->adminq.last_fw_status, 14u);
    EXPECT_EQ(Dpll(0).mode, 10) << "refused settings change nothing";
    // The refused command above asked for reference 10; the DPLL still follows input 2.
    EXPECT_EQ(ReferenceOf(Dpll(0).dpll_state), 2);

    ASSERT_NO_FATAL_FAILURE(Select(1));
    EXPECT_EQ(vexa_search_topo_node(hw_, kNodeTypeClock, 0x24, nullptr), VEXA_ERR_DOES_NOT_EXIST);
    EXPECT_EQ(vexa_search_topo_node(hw_, kNodeTypeClock, 0x25, nullptr), VEXA_ERR_DOES_NOT_EXIST);
    vexa_cgu_info info = {};
    EXPECT_EQ(vexa_aq_get_cgu_info(hw_, &info), VEXA_ERR_AQ_ERROR);
    EXPECT_EQ(hw_->adminq.last_fw_status, 6u) << "no such resource";
    EXPECT_EQ(vexa_aq_get_cgu_dpll_status(hw_, 0, &status), VEXA_ERR_AQ_ERROR);
    // priority only gives the port number somewhere to go here, and the refusal is all that is
    // checked.
    EXPECT_EQ(vexa_aq_get_phy_rec_clk_out(hw_, 0, &priority, nullptr, nullptr), VEXA_ERR_AQ_ERROR);
}

}  // namespace
