// The 40-gigabit NVM auto-load verification on the simulated adapter: after a global reset the
// registers hold what the factory's module gives; a model that loads values wrong fails the
// check from the 25th wrong register on; entries the check skips are stepped over by their
// sizes and a row of values lands on the stride its attributes give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diag/selk_diag_autoload.h"
#include "kor_debug.h"
#include "test_selk_debug_log.h"
#include "test_selk_traffic_fixture.h"
#include "support.h"

namespace {

using namespace selktest;

class SelkAutoloadCheck : public SelkTraffic {
protected:
    // Puts `words` into the firmware's shadow-RAM view at `at`.
    void PutWords(uint32_t at, const std::vector<uint16_t>& words) {
        uint16_t* ram = Model().ram().state().shadowRam;
        for (size_t i = 0; i < words.size(); ++i) {
            ram[at + i] = words[i];
        }
    }
    static size_t Count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
            n++;
        }
        return n;
    }
};

TEST_F(SelkAutoloadCheck, FactoryModulesHoldAfterTheirResets) {
    ASSERT_NO_FATAL_FAILURE(StartNode());
    std::string log = CaptureDebugLog([&] { EXPECT_EQ(_BrunSelkTestResetAndCheckNvmAutoLoad(node_), KOR_SUCCESS); });
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    EXPECT_EQ(_BrunSelkVerifyNvmAutoLoad(node_->AdapterHandle, 6), KOR_SUCCESS);
    // Other reset types have no module; a handle that is no adapter's is refused.
    EXPECT_EQ(_BrunSelkVerifyNvmAutoLoad(node_->AdapterHandle, 7), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_BrunSelkVerifyNvmAutoLoadModule(nullptr, 0x3B), KOR_INVALID_PARAMETER);
}

// Values the model loads wrong (the factory module: four single values, then a row of 32).
struct Spoiled {
    const char* name;
    int64_t values;
    KOR_STATUS status;
    size_t rowLines;  // differences of the row, each logged (single values are not)
};
void PrintTo(const Spoiled& c, std::ostream* out) { *out << c.name; }

const Spoiled kSpoiled[] = {
    {"SinglesOnly", 4, KOR_SUCCESS, 0},
    {"TwentyFourTolerated", 24, KOR_SUCCESS, 20},
    {"TwentyFifthFails", 25, BRUN_STATUS_NVM_AUTOLOAD_FAILED, 21},
    {"Everything", 36, BRUN_STATUS_NVM_AUTOLOAD_FAILED, 32},
};

class SelkAutoloadSpoiled : public SelkAutoloadCheck, public ::testing::WithParamInterface<Spoiled> {};

TEST_P(SelkAutoloadSpoiled, FailsFromTheTwentyFifthWrongRegister) {
    const Spoiled& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartNode());
    SetFault("autoload_wrong_values", c.values);
    KOR_STATUS status = KOR_SUCCESS;
    const std::string log = CaptureDebugLog([&] { status = _BrunSelkTestResetAndCheckNvmAutoLoad(node_); });
    EXPECT_EQ(status, c.status) << log;
    EXPECT_EQ(Count(log, "ERROR: auto load ("), c.rowLines) << log;
    EXPECT_EQ(log.find("Autoload verification failed.") != std::string::npos, c.status != KOR_SUCCESS) << log;
}

INSTANTIATE_TEST_SUITE_P(Knob, SelkAutoloadSpoiled, ::testing::ValuesIn(kSpoiled),
                         [](const ::testing::TestParamInfo<Spoiled>& info) { return std::string(info.param.name); });

// A module of the test's own: a row of two values 32 bytes apart (attributes 0x0048), an entry
// of type 3 or 4 to skip (attributes 0x0041), then a row of 25 values none of which the
// registers hold. Only a skip of the right length reaches the last row.
struct Skipped {
    const char* name;
    uint16_t type;
    uint32_t words;
};
void PrintTo(const Skipped& c, std::ostream* out) { *out << c.name; }

const Skipped kSkipped[] = {{"TypeThree", 3, 128}, {"TypeFour", 4, 136}};

class SelkAutoloadSkip : public SelkAutoloadCheck, public ::testing::WithParamInterface<Skipped> {};

TEST_P(SelkAutoloadSkip, StepsOverTheEntryByItsSize) {
    const Skipped& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartNode());
    constexpr uint32_t kBlock = 0x0C00;
    constexpr uint32_t kRow = 0xB4800;
    constexpr uint32_t kLastRow = 0xB4C00;
    auto header = [](uint32_t reg, uint16_t type, uint16_t attributes) {
        const uint32_t address = reg << 4 | type;
        return std::vector<uint16_t>{(uint16_t)address, (uint16_t)(address >> 16), attributes};
    };
    std::vector<uint16_t> m = {0};
    for (uint16_t w : header(kRow, 2, 0x0048)) {
        m.push_back(w);
    }
    m.insert(m.end(), {0x1111, 0xAAAA, 0x2222, 0xBBBB});
    for (uint16_t w : header(0xB4900, c.type, 0x0041)) {
        m.push_back(w);
    }
    m.insert(m.end(), c.words, 0x0001);  // read as entries, this would be type-1 headers
    for (uint16_t w : header(kLastRow, 2, 25 << 5)) {
        m.push_back(w);
    }
    for (uint32_t k = 0; k < 25; ++k) {
        m.insert(m.end(), {(uint16_t)(0x100 + k), 0x7777});
    }
    m[0] = (uint16_t)m.size();
    PutWords(kBlock, m);
    PutWords(0x3B, {(uint16_t)kBlock});
    SetDeviceRegister(kRow, 0xAAAA1111);
    SetDeviceRegister(kRow + 32, 0xBBBB2222);
    KOR_STATUS status = KOR_SUCCESS;
    const std::string log = CaptureDebugLog([&] { status = _BrunSelkVerifyNvmAutoLoad(node_->AdapterHandle, 5); });
    EXPECT_EQ(status, BRUN_STATUS_NVM_AUTOLOAD_FAILED) << log;
    EXPECT_EQ(Count(log, "ERROR: auto load ("), 25u) << log;
    EXPECT_NE(log.find("to reg 0xB4C00. CSR: 0x0 != NVM: 0x77770100"), std::string::npos) << log;
    EXPECT_NE(log.find("to reg 0xB4C60. CSR: 0x0 != NVM: 0x77770118"), std::string::npos) << log;
    EXPECT_EQ(log.find("to reg 0xB48"), std::string::npos) << log;  // the first row holds
}

INSTANTIATE_TEST_SUITE_P(Types, SelkAutoloadSkip, ::testing::ValuesIn(kSkipped),
                         [](const ::testing::TestParamInfo<Skipped>& info) { return std::string(info.param.name); });

}  // namespace
