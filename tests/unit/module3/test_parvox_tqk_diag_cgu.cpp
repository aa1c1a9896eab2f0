// The clock generation unit of the time-synchronisation Tqk: the DPLL status record, the
// phase offset's 48-bit arithmetic, the input names, and the records the operations read
// from and write to the simulated unit (information, abilities, inputs, outputs, priorities,
// recovered-clock outputs).
#include <gtest/gtest.h>

#include <cstring>

#include "shared/parvox_aci_cgu.h"
#include "test_parvox_tqk_diag.h"

namespace {

using namespace parvoxdiagtest;

TEST(ParvoxCguRecords, PhaseOffsetIs48BitSignedInTheFirmwaresUnitOver1000) {
    const struct {
        uint32_t word20, word24;
        int64_t offset;
    } cases[] = {
        {0x0000FFFF, (uint32_t)-1000, -1},  // -1000
        {0x1234FFFF, (uint32_t)-1000, -1},  // the upper half of the word is not part of it
        {0x0000FFFF, (uint32_t)-999, 0},    // truncated toward zero
        {0x00000000, 1999, 1},
        {0x00007FFF, 0xFFFFFFFF, 0x7FFFFFFFFFFFll / 1000},
        {0x00008000, 0x00000000, -(1ll << 47) / 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(parvox_cgu_phase_offset(c.word20, c.word24), c.offset);
    }
}

TEST(ParvoxCguRecords, DpllStatusFieldsFromTheAnswer) {
    const struct {
        const char* name;
        uint8_t state;
        uint16_t config;
        int64_t phase;
        uint8_t eec;
        uint8_t stateFlags[7], configFlags[5], reference, mode;
        int32_t low, fraction;
        uint8_t eecCode;
    } cases[] = {
        {"locked on input 3", 0x55, 0x4305, 123456789, 10, {1, 0, 1, 0, 1, 0, 1}, {1, 0, 1, 0, 0}, 3, 2, 1234, 567, 0},
        {"negative offset", 0x00, 0x00A3, -123456789, 11, {0, 0, 0, 0, 0, 0, 0}, {1, 1, 0, 1, 1}, 0, 0, -1234, -567, 1},
        {"mode word from 0xA000", 0x7F, 0xA000, 0, 15, {1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0}, 0, 255, 0, 0, 2},
        {"last mode below it", 0x80, 0x9FFF, 0, 12, {0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}, 0x1F, 4, 0, 0, 255},
        {"low 32 bits only", 0, 0, 0x100000005ll, 0, {0}, {0}, 0, 0, 0, 673, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KOR_PARVOX_DPLL_STATUS s;
        memset(&s, 0xEE, sizeof(s));
        _KorTqkFillDpllStatus(c.state, c.config, c.phase, c.eec, &s);
        for (int i = 0; i < 7; i++) {
            EXPECT_EQ(s.StateFlags[i], c.stateFlags[i]) << "state bit " << i;
        }
        for (int i = 0; i < 5; i++) {
            EXPECT_EQ(s.ConfigFlags[i], c.configFlags[i]) << "configuration flag " << i;
        }
        EXPECT_EQ(s.Reference, c.reference);
        EXPECT_EQ(s.Mode, c.mode);
        EXPECT_EQ(s.PhaseOffsetLow, c.low);
        EXPECT_EQ(s.PhaseOffsetFraction, c.fraction);
        EXPECT_EQ(s.EecMode, c.eecCode);
    }
}

TEST(ParvoxCguRecords, InputNamesAndTheSizeBound) {
    EXPECT_STREQ(parvox_get_cgu_input_name(0), "QRT-SDP16");
    EXPECT_STREQ(parvox_get_cgu_input_name(8), "GNSS-1PPS");
    EXPECT_STREQ(parvox_get_cgu_input_name(9), "OCXO");
    EXPECT_STREQ(parvox_get_cgu_input_name(10), "invalid");
    EXPECT_STREQ(parvox_get_cgu_input_name(0xFFFFFFFF), "invalid");
    // The input record's fields come from fixed answer bytes.
    const uint8_t answer[16] = {6, 30, 0, 0x8D, 1, 2, 3, 4, 5, 6, 7, 8, 0x60};
    KOR_PARVOX_CGU_INPUT_CONFIG in = {};
    _KorTqkFillCguInputConfig(answer, &in);
    EXPECT_EQ(in.Status, 30);
    const uint8_t flags3[4] = {1, 1, 1, 1};
    EXPECT_EQ(memcmp(in.Flags3, flags3, 4), 0);
    EXPECT_EQ(in.FrequencyAndPhase, 0x0807060504030201ull);
    EXPECT_EQ(in.Flags12[0], 1);
    EXPECT_EQ(in.Flags12[1], 1);
}

class TqkCgu : public TqkDiag {};

TEST_F(TqkCgu, RecordsOfTheSimulatedUnit) {
    ASSERT_NO_FATAL_FAILURE(StartTqk());
    char name[4];
    EXPECT_EQ(_KorTqkGetCguInputName(handle_, 9, sizeof(name), name), KOR_SUCCESS);
    EXPECT_STREQ(name, "OCX") << "cut to the buffer";
    EXPECT_EQ(_KorTqkGetCguInputName(handle_, 9, 0, name), KOR_INVALID_PARAMETER);
    EXPECT_TRUE(gSent.empty()) << "names need no command";

    uint8_t supported = 0;
    ASSERT_EQ(_KorTqkIsCguConfigSupported(handle_, &supported), KOR_SUCCESS);
    EXPECT_EQ(supported, 1);
    EXPECT_EQ(hw_->cgu_part_number, 0x24);

    KOR_PARVOX_CGU_INFO info = {};
    ASSERT_EQ(_KorTqkGetCguInfo(handle_, &info), KOR_SUCCESS);
    EXPECT_EQ(info.Id, 0x24u);
    EXPECT_EQ(info.ConfigVersion, 0x04030201u) << "given byte-swapped";
    EXPECT_EQ(info.FirmwareVersion, 0x00050007u);

    uint8_t abilities[KOR_PARVOX_CGU_ABILITIES_SIZE + 1];
    memset(abilities, 0xEE, sizeof(abilities));
    ASSERT_EQ(_KorTqkGetCguAbilities(handle_, abilities), KOR_SUCCESS);
    EXPECT_EQ(abilities[0], 0xFF);
    EXPECT_EQ(abilities[1], 0x03) << "ten inputs";
    EXPECT_EQ(abilities[20], 0x24);
    EXPECT_EQ(abilities[21], 0xEE) << "21 bytes are given";

    // Inputs: a connector without a signal, then its frequency and phase delay set.
    KOR_PARVOX_CGU_INPUT_CONFIG in = {};
    ASSERT_EQ(_KorTqkGetCguInputConfig(handle_, 0, &in), KOR_SUCCESS);
    EXPECT_EQ(in.Status & 0xFF, 0) << "valid";
    ASSERT_EQ(_KorTqkGetCguInputConfig(handle_, 6, &in), KOR_SUCCESS);
    EXPECT_EQ(in.Status & 0xFF, 30) << "invalid";
    in.FrequencyAndPhase = (uint64_t)77 << 32 | 10000000;
    in.Flags12[0] = 1;
    in.Flags12[1] = 0;
    ASSERT_EQ(_KorTqkSetCguInputConfig(handle_, 6, &in), KOR_SUCCESS);
    EXPECT_EQ(CountSent(PARVOX_ACI_OPC_SET_CGU_INPUT_CFG), 2u) << "frequency and phase delay apart";
    KOR_PARVOX_CGU_INPUT_CONFIG back = {};
    ASSERT_EQ(_KorTqkGetCguInputConfig(handle_, 6, &back), KOR_SUCCESS);
    EXPECT_EQ(back.FrequencyAndPhase, in.FrequencyAndPhase);
    EXPECT_EQ(back.Flags12[0], 1);
    EXPECT_EQ(back.Flags12[1], 0);

    // Outputs: the plain set adds the source, frequency and phase flags.
    KOR_PARVOX_CGU_OUTPUT_CONFIG out = {};
    out.Flags[0] = 1;
    out.Source = 3;
    out.Frequency = 25000000;
    out.PhaseDelay = 12;
    ASSERT_EQ(_KorTqkSetCguOutputConfig(handle_, 2, &out), KOR_SUCCESS);
    KOR_PARVOX_CGU_OUTPUT_CONFIG outBack = {};
    ASSERT_EQ(_KorTqkGetCguOutputConfig(handle_, 2, &outBack), KOR_SUCCESS);
    EXPECT_EQ(outBack.Flags[0], 1);
    EXPECT_EQ(outBack.Flags[2], 1) << "driven: enabled with a valid source";
    EXPECT_EQ(outBack.Source, 3);
    EXPECT_EQ(outBack.Frequency, 25000000u);
    EXPECT_EQ(outBack.PhaseDelay, 12u);
    EXPECT_EQ(_KorTqkGetCguOutputConfig(handle_, 2, nullptr), KOR_INVALID_PARAMETER);

    // Priorities and the DPLL locked to its reference.
    ASSERT_EQ(_KorTqkSetCguReferencePriority(handle_, 1, 4, 7), KOR_SUCCESS);
    uint8_t priority = 0;
    ASSERT_EQ(_KorTqkGetCguReferencePriority(handle_, 1, 4, &priority), KOR_SUCCESS);
    EXPECT_EQ(priority, 7);
    SetFault("clock_unit_phase_offset", 0xFFFFFFFFFFFFll & (uint64_t)-123456789000ll);
    KOR_PARVOX_DPLL_STATUS dpll = {};
    ASSERT_EQ(_KorTqkGetCguDpllStatus(handle_, 0, &dpll), KOR_SUCCESS);
    EXPECT_EQ(dpll.Reference, 2);
    EXPECT_EQ(dpll.ConfigFlags[0], 1) << "locked";
    EXPECT_EQ(dpll.PhaseOffsetLow, -1234);
    EXPECT_EQ(dpll.PhaseOffsetFraction, -567);
    EXPECT_EQ(dpll.EecMode, 0) << "automatic";
    EXPECT_EQ(_KorTqkGetCguDpllStatus(handle_, 5, &dpll), KOR_AQ_COMMAND_FAILED) << "no such DPLL";

    // The PHY's recovered clock.
    uint8_t enabled = 1;
    ASSERT_EQ(_KorTqkGetPhyRecoveredClockOutput(handle_, 0, &enabled), KOR_SUCCESS);
    EXPECT_EQ(enabled, 0);
    ASSERT_EQ(_KorTqkSetPhyRecoveredClockOutput(handle_, 0, 1), KOR_SUCCESS);
    ASSERT_EQ(_KorTqkGetPhyRecoveredClockOutput(handle_, 0, &enabled), KOR_SUCCESS);
    EXPECT_EQ(enabled, 1);

    // A board without the unit.
    SetFault("cgu_absent", 1);
    ASSERT_EQ(_KorTqkIsCguConfigSupported(handle_, &supported), KOR_SUCCESS);
    EXPECT_EQ(supported, 0);
    EXPECT_EQ(_KorTqkGetCguInfo(handle_, &info), KOR_AQ_COMMAND_FAILED);
    EXPECT_EQ(Context(handle_)->ToolsAciRefCount, 0) << "the tools interface is given back on every path";
    EXPECT_EQ(_KorTqkGetCguInfo(nullptr, &info), KOR_INVALID_ADAPTER_HANDLE);
}

}  // namespace
