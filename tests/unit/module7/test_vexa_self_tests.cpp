// The 100-gigabit register, EEPROM and interrupt self tests on a simulated adapter: each
// passes on a clean model and fails, naming what it found, when the model breaks what it
// checks (a stuck or unreadable register, a spoiled NVM checksum, an interrupt that sends no
// message, latches a stray cause or leaves its control set).
#include <gtest/gtest.h>

#include <string>

#include "diag/vexa_diag_self_tests.h"
#include "host/virtual_clock.h"
#include "kor_pci.h"
#include "model/vexa/vexa_model.h"
#include "test_vexa_diag_node_fixture.h"

namespace {

using namespace vexatest;

constexpr uint32_t kPfGeneralState = 0x88000;
constexpr uint32_t kMsiCapabilityDword = 0x50 / 4;

class VexaSelfTests : public VexaDiagNode {
protected:
    uint32_t Register(uint32_t offset) {
        uint32_t value = 0xDEADBEEF;
        EXPECT_EQ(KorReadMacRegister32(node_->AdapterHandle, offset, &value), KOR_SUCCESS);
        return value;
    }
    uint64_t MsiMessages() {
        nlohmann::json state;
        Fn().model().addToShow(state);
        return state["interrupts"]["msi_messages"].get<uint64_t>();
    }
    std::vector<uint32_t> MsiCapability() {
        std::vector<uint32_t> words;
        for (uint32_t i = 0; i < 4; ++i) {
            uint32_t value = 0;
            EXPECT_EQ(KorReadPciConfig32(node_->Location, kMsiCapabilityDword + i, &value), KOR_SUCCESS);
            words.push_back(value);
        }
        return words;
    }
    static size_t Count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
            n++;
        }
        return n;
    }
};

TEST_F(VexaSelfTests, RegisterTestPassesOnACleanModelAndRestoresTheWrittenRegister) {
    ASSERT_NO_FATAL_FAILURE(Start(0x1592));
    ASSERT_EQ(KorWriteMacRegister32(node_->AdapterHandle, kPfGeneralState, 0x3), KOR_SUCCESS);
    uint32_t last = 0;
    KOR_STATUS status = 1;
    const std::string log = Logged([&] { status = _BrunVexaTestAdapterRegisters(node_, &last, nullptr); });
    EXPECT_EQ(status, KOR_SUCCESS) << log;
    EXPECT_EQ(last, BRUN_VEXA_ALL_REGISTERS_PASSED);
    EXPECT_EQ(Count(log, "): OK - "), 5u) << log;
    EXPECT_EQ(log.find("FAILED"), std::string::npos) << log;
    EXPECT_EQ(Register(kPfGeneralState), 0x3u) << "the entry value is written back";
    // The table keeps the names; no message prints one.
    for (const BRUN_VEXA_REGISTER_TEST& row : kBrunVexaRegisterTest) {
        EXPECT_EQ(log.find(row.Name), std::string::npos) << row.Name;
    }
    EXPECT_NE(log.find("'<PRIVATE-NAME>' (0x0009DEC8): OK"), std::string::npos) << log;
    // Through the engine's entry point, which resets the adapter first.
    volatile uint32_t stop = 0;
    last = 0;
    EXPECT_EQ(BrunTestRegisters(node_, &last, &stop), KOR_SUCCESS);
    EXPECT_EQ(last, BRUN_VEXA_ALL_REGISTERS_PASSED);
}

struct RegisterFault {
    const char* name;
    std::map<std::string, int64_t> knobs;
    const char* line;  // what the log says of the row that failed
};
void PrintTo(const RegisterFault& c, std::ostream* out) { *out << c.name; }

const RegisterFault kRegisterFaults[] = {
    {"PortStatusBitStuckAtZero",
     {{"reg_stuck_offset", 0xB8100}, {"reg_stuck_zeros", 0x1}},
     "(0x000B8100): FAILED - READ: 0x00000000 - EXPECTED: 0x00000001"},
    {"VendorIdBitStuckAtOne",
     {{"reg_stuck_offset", 0x9DEC8}, {"reg_stuck_ones", 0x100}},
     "(0x0009DEC8): FAILED - READ: 0x00001F6C - EXPECTED: 0x00001E6C"},
    {"MacRxEnableStuckAtZero", {{"reg_stuck_offset", 0x1E30E0}, {"reg_stuck_zeros", 0x1}}, "(0x001E30E0): FAILED"},
    {"WrittenBitStuckAtZero",
     {{"reg_stuck_offset", 0x88000}, {"reg_stuck_zeros", 0x4}},
     "(0x00088000): FAILED - READ ON ENTRY: 0x00000000 / EXPECTED: 0x0000000F / WRITE: 0x0000000F / WRITTEN: "
     "0x0000000B"},
    // A row that cannot be read fails; the rows after it are still tested.
    {"UnreadableSecondRow", {{"reg_unreadable_offset", 0x9DA00}}, "Cannot read register '<PRIVATE-NAME>' (0x0009DA00)"},
};

class VexaRegisterFault : public VexaSelfTests, public ::testing::WithParamInterface<RegisterFault> {};

TEST_P(VexaRegisterFault, FailsNamingTheRowAndTestsEveryOther) {
    const RegisterFault& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start(0x1592));
    SetFaults(c.knobs);
    uint32_t last = 0;
    KOR_STATUS status = KOR_SUCCESS;
    const std::string log = Logged([&] { status = _BrunVexaTestAdapterRegisters(node_, &last, nullptr); });
    EXPECT_EQ(status, BRUN_STATUS_REGISTER_TEST_FAILED) << log;
    EXPECT_EQ(last, kPfGeneralState) << "the last row's offset";
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
    EXPECT_EQ(Count(log, "): OK - "), 4u) << "every other row passed: " << log;
}

INSTANTIATE_TEST_SUITE_P(Knobs, VexaRegisterFault, ::testing::ValuesIn(kRegisterFaults),
                         [](const ::testing::TestParamInfo<RegisterFault>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(VexaSelfTests, RegisterTestSkipsTheMacRowOnTheSmallerMacTypeAndRefusesBadArguments) {
    ASSERT_NO_FATAL_FAILURE(Start(0x12D3));
    ASSERT_EQ(KorGetMacType(node_->AdapterHandle), KOR_MAC_TYPE_VEXA_VQF);
    SetFaults({{"reg_stuck_offset", 0x1E30E0}, {"reg_stuck_zeros", 0x1}});
    uint32_t last = 0;
    KOR_STATUS status = 1;
    const std::string log = Logged([&] { status = _BrunVexaTestAdapterRegisters(node_, &last, nullptr); });
    EXPECT_EQ(status, KOR_SUCCESS) << log;
    EXPECT_EQ(Count(log, "Result of test of register"), 4u) << log;
    EXPECT_EQ(log.find("0x001E30E0"), std::string::npos) << log;

    EXPECT_EQ(_BrunVexaTestAdapterRegisters(nullptr, &last, nullptr), 1u);
    EXPECT_EQ(_BrunVexaTestAdapterRegisters(node_, nullptr, nullptr), 1u);
}

TEST_F(VexaSelfTests, EepromTestChecksTheFirmwaresChecksumOfTheNvm) {
    ASSERT_NO_FATAL_FAILURE(Start(0x1592));
    const KOR_ADAPTER_HANDLE h = node_->AdapterHandle;
    EXPECT_EQ(_BrunVexaTestEeprom(node_), KOR_SUCCESS);
    EXPECT_EQ(BrunTestEeprom(node_), KOR_SUCCESS);
    // A word changed without its checksum.
    constexpr uint32_t kWord = 0x200;
    uint16_t word = 0;
    ASSERT_EQ(KorReadEeprom16(h, kWord, &word), KOR_SUCCESS);
    ASSERT_EQ(KorWriteEeprom16(h, kWord, (uint16_t)~word), KOR_SUCCESS);
    KOR_STATUS status = KOR_SUCCESS;
    const std::string log = Logged([&] { status = _BrunVexaTestEeprom(node_); });
    EXPECT_EQ(status, BRUN_STATUS_EEPROM_TEST_FAILED) << log;
    EXPECT_NE(log.find("Checksum validation failed. Error: "), std::string::npos) << log;
    EXPECT_NE(log.find("Releasing FLASH ownership"), std::string::npos) << log;
    // The tools queue and the flash are free again: the checksum can be mended and checked.
    ASSERT_EQ(KorUpdateEepromChecksum(h), KOR_SUCCESS);
    EXPECT_EQ(_BrunVexaTestEeprom(node_), KOR_SUCCESS);
    EXPECT_EQ(_BrunVexaTestEeprom(nullptr), 1u);
}

TEST_F(VexaSelfTests, InterruptTestSeesTheMessageInDmaMemoryAndRestoresTheFunction) {
    ASSERT_NO_FATAL_FAILURE(Start(0x1592));
    const std::vector<uint32_t> before = MsiCapability();
    KOR_STATUS status = 1;
    const std::string log = Logged([&] { status = BrunTestInterrupt(node_); });
    EXPECT_EQ(status, KOR_SUCCESS) << log;
    EXPECT_EQ(log.find("Failed"), std::string::npos) << log;
    EXPECT_NE(log.find("Link established after link reset in Interrupt test."), std::string::npos) << log;
    EXPECT_EQ(MsiMessages(), 1u);
    EXPECT_EQ(MsiCapability(), before);
    // The first run stopped the adapter (its queues' memory went back); a second run takes no
    // more DMA memory than it gives back (the test's pages).
    const size_t blocks = DmaBlocks();
    EXPECT_EQ(BrunTestInterrupt(node_), KOR_SUCCESS);
    EXPECT_EQ(DmaBlocks(), blocks);
    EXPECT_EQ(MsiMessages(), 2u);
}

// Without a link after the reset the test tries its thirty times a second apart, says so and
// goes on: the interrupt needs no link.
TEST_F(VexaSelfTests, InterruptTestGoesOnAfterItsLinkWaitRunsOut) {
    ASSERT_NO_FATAL_FAILURE(Start(0x1592));
    SetFaults({{"wire.link_down", 1}});
    KOR_STATUS status = 1;
    // The delays move the virtual clock's offset by exactly what they wait.
    const uint64_t start = hostsim::VirtualClock(dir()).offsetNs();
    const std::string log = Logged([&] { status = BrunTestInterrupt(node_); });
    const uint64_t waited = (hostsim::VirtualClock(dir()).offsetNs() - start) / 1000000;
    EXPECT_EQ(status, KOR_SUCCESS) << log;
    EXPECT_EQ(Count(log, "out of 30\n"), 30u) << log;
    EXPECT_NE(log.find("Link was not established after adapter reset in Interrupt test."), std::string::npos) << log;
    EXPECT_GE(waited, 30u * 1000u) << "a second between tries";
    EXPECT_EQ(MsiMessages(), 1u);
}

struct InterruptFault {
    const char* name;
    const char* knob;
    int64_t value;
    const char* line;
};
void PrintTo(const InterruptFault& c, std::ostream* out) { *out << c.name; }

const InterruptFault kInterruptFaults[] = {
    {"NoMessage", "msi_none", 1, "MSI Interrupt Test: Failed. Message Received/Expected 0000/BEEF"},
    {"StrayCause", "int_stray_cause", 0x40,
     "MSI Interrupt Test: Failed. There is interrupt which should not be fired, interrupt flags: 0x80000041."},
    {"ControlNotCleared", "int_control_stuck", 1,
     "MSI Interrupt Test: Failed. PFINT_DYN_CTL0 register should be cleared by HW."},
};

class VexaInterruptFault : public VexaSelfTests, public ::testing::WithParamInterface<InterruptFault> {};

TEST_P(VexaInterruptFault, FailsSayingWhatWentWrong) {
    const InterruptFault& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start(0x1592));
    SetFaults({{c.knob, c.value}});
    const std::vector<uint32_t> before = MsiCapability();
    KOR_STATUS status = KOR_SUCCESS;
    const std::string log = Logged([&] { status = BrunTestInterrupt(node_); });
    EXPECT_EQ(status, BRUN_STATUS_INTERRUPT_TEST_FAILED) << log;
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
    EXPECT_EQ(MsiCapability(), before);
}

INSTANTIATE_TEST_SUITE_P(Knobs, VexaInterruptFault, ::testing::ValuesIn(kInterruptFaults),
                         [](const ::testing::TestParamInfo<InterruptFault>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
