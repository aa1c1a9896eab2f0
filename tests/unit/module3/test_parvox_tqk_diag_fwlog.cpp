// The Tqk firmware log: the configuration checks, the caller's record round trip through the
// simulated firmware (module 22 has no place), registration retried while the firmware is
// busy, events against polling with the event time-out, clearing, and answers longer than
// the buffer they came into.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "shared/parvox_aci_fwlog.h"
#include "test_parvox_tqk_diag.h"

namespace {

using namespace parvoxdiagtest;

parvox_fwlog_cfg ValidConfig() {
    parvox_fwlog_cfg cfg = {};
    for (uint16_t i = 0; i < PARVOX_FWLOG_MODULE_COUNT; i++) {
        cfg.module_entries[i].module_id = i;
    }
    cfg.log_resolution = 10;
    return cfg;
}

TEST(ParvoxFwlogChecks, ResolutionModuleIdAndLevelLimits) {
    const struct {
        const char* name;
        uint8_t resolution;
        uint32_t entry;
        uint16_t moduleId;
        uint8_t level;
        bool valid;
    } cases[] = {
        {"lowest resolution", 1, 0, 0, 0, true},
        {"highest resolution", 128, 0, 0, 0, true},
        {"resolution 0", 0, 0, 0, 0, false},
        {"resolution 129", 129, 0, 0, 0, false},
        {"level 4 in the last entry", 10, 31, 31, 4, true},
        {"level 5", 10, 7, 7, 5, false},
        {"module id 32", 10, 3, 32, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        parvox_fwlog_cfg cfg = ValidConfig();
        cfg.log_resolution = c.resolution;
        cfg.module_entries[c.entry].module_id = c.moduleId;
        cfg.module_entries[c.entry].log_level = c.level;
        EXPECT_EQ(parvox_fwlog_valid_cfg(&cfg), c.valid);
    }
    EXPECT_FALSE(parvox_fwlog_valid_cfg(nullptr));
    EXPECT_FALSE(parvox_fwlog_valid_module_entries(ValidConfig().module_entries, 0));
    // Storing keeps the copy only when it is valid.
    parvox_hw hw = {};
    parvox_fwlog_cfg bad = ValidConfig();
    bad.log_resolution = 0;
    EXPECT_EQ(parvox_fwlog_store_cfg(&hw, &bad), PARVOX_ERR_PARAM);
    EXPECT_EQ(hw.fwlog_cfg.log_resolution, 0);
    const parvox_fwlog_cfg good = ValidConfig();
    EXPECT_EQ(parvox_fwlog_store_cfg(&hw, &good), PARVOX_SUCCESS);
    EXPECT_EQ(hw.fwlog_cfg.log_resolution, 10);
}

TEST(ParvoxFwlogChecks, EveryOperationNeedsTheFirmwareToHaveAnsweredAtBringUp) {
    parvox_hw hw = {};  // fwlog_supported 0, and no transport: nothing may be sent
    parvox_fwlog_cfg cfg = ValidConfig();
    uint8_t buffer[8];
    uint16_t length = sizeof(buffer);
    EXPECT_EQ(parvox_fwlog_set(&hw, &cfg), PARVOX_ERR_NOT_SUPPORTED);
    EXPECT_EQ(parvox_fwlog_get(&hw, &cfg), PARVOX_ERR_NOT_SUPPORTED);
    EXPECT_EQ(parvox_fwlog_update_modules(&hw, cfg.module_entries, 1), PARVOX_ERR_NOT_SUPPORTED);
    EXPECT_EQ(parvox_fwlog_register(&hw), PARVOX_ERR_NOT_SUPPORTED);
    EXPECT_EQ(parvox_fwlog_unregister(&hw), PARVOX_ERR_NOT_SUPPORTED);
    EXPECT_EQ(parvox_fwlog_acquire(&hw, false, buffer, &length, nullptr), PARVOX_ERR_NOT_SUPPORTED);
    EXPECT_EQ(parvox_fwlog_clear(&hw, false), PARVOX_ERR_NOT_SUPPORTED);
}

class TqkFwlog : public TqkDiag {};

KOR_PARVOX_FWLOG_CONFIGURATION CallerConfig(uint32_t method) {
    KOR_PARVOX_FWLOG_CONFIGURATION c = {};
    c.AcquisitionMethod = method;
    c.EventSelector = 0;
    c.LogResolution = 20;
    for (uint32_t& level : c.ModuleLevels) {
        level = KOR_PARVOX_FWLOG_LEVEL_UNCHANGED;
    }
    c.UartOutput = 1;
    return c;
}

TEST_F(TqkFwlog, ConfigurationRoundTripLeavesModule22Out) {
    ASSERT_NO_FATAL_FAILURE(StartTqk());
    KOR_PARVOX_FWLOG_CONFIGURATION set = CallerConfig(KOR_PARVOX_FWLOG_METHOD_POLLING);
    set.ModuleLevels[0] = 3;  // survives the firmware's answer of fewer than 32 modules
    set.ModuleLevels[21] = 1;
    set.ModuleLevels[22] = 4;
    set.ModuleLevels[31] = 2;
    ASSERT_EQ(_KorParvoxSetFwLogConfiguration(handle_, &set), KOR_SUCCESS);
    // What went to the firmware: 32 entries with ids 0-31, options UART only (polling).
    ASSERT_EQ(CountSent(PARVOX_ACI_OPC_FWLOG_SET_CFG), 1u);

    KOR_PARVOX_FWLOG_CONFIGURATION got = {};
    ASSERT_EQ(_KorParvoxGetFwLogConfiguration(handle_, &got), KOR_SUCCESS);
    EXPECT_EQ(got.ModuleCount, 31u) << "the firmware has no module 22";
    EXPECT_EQ(got.ModuleLevels[0], 3u);
    EXPECT_EQ(got.ModuleLevels[21], 1u);
    EXPECT_EQ(got.ModuleLevels[22], KOR_PARVOX_FWLOG_LEVEL_UNCHANGED) << "never reported";
    EXPECT_EQ(got.ModuleLevels[31], 2u);
    EXPECT_EQ(got.ModuleLevels[5], 0u) << "left at 0 by the set";
    EXPECT_EQ(got.LogResolution, 20u);
    EXPECT_EQ(got.UartOutput, 1);
    EXPECT_EQ(got.AcquisitionMethod, KOR_PARVOX_FWLOG_METHOD_POLLING) << "kept by the module";
    EXPECT_EQ(hw_->fwlog_cfg.options & PARVOX_FWLOG_OPTION_ARQ_ENA, 0) << "polling: no events over the ACI";

    // A level the firmware refuses leaves everything as it was.
    KOR_PARVOX_FWLOG_CONFIGURATION bad = set;
    bad.AcquisitionMethod = KOR_PARVOX_FWLOG_METHOD_EVENTS;
    bad.ModuleLevels[4] = 5;
    EXPECT_EQ(_KorParvoxSetFwLogConfiguration(handle_, &bad), KOR_AQ_COMMAND_FAILED);
    ASSERT_EQ(_KorParvoxGetFwLogConfiguration(handle_, &got), KOR_SUCCESS);
    EXPECT_EQ(got.AcquisitionMethod, KOR_PARVOX_FWLOG_METHOD_POLLING);
    EXPECT_EQ(got.ModuleLevels[4], 0u);
}

TEST_F(TqkFwlog, PollingFetchesTheLogInPiecesAndTheClearEmptiesIt) {
    ASSERT_NO_FATAL_FAILURE(StartTqk());
    const KOR_PARVOX_FWLOG_CONFIGURATION set = CallerConfig(KOR_PARVOX_FWLOG_METHOD_POLLING);
    ASSERT_EQ(_KorParvoxSetFwLogConfiguration(handle_, &set), KOR_SUCCESS);
    EXPECT_EQ(_KorParvoxStartFwLogAcquisition(handle_), KOR_SUCCESS);
    EXPECT_EQ(CountSent(PARVOX_ACI_OPC_FWLOG_REGISTER), 0u) << "polling needs no registration";
    std::string log;
    for (int piece = 0; piece < 4; piece++) {
        uint8_t buffer[512];
        uint16_t size = sizeof(buffer);
        ASSERT_EQ(_KorParvoxAcquireFwLogs(handle_, buffer, &size), KOR_SUCCESS);
        log.append(reinterpret_cast<char*>(buffer), size);
    }
    EXPECT_EQ(log.size(), 1500u) << "three pieces, then nothing";
    EXPECT_EQ(log.rfind("[L] module 00 event 00000\n", 0), 0u);
    // The alternate kind's log is apart; clearing it leaves nothing to fetch.
    KOR_PARVOX_FWLOG_CONFIGURATION alternate = set;
    alternate.EventSelector = 1;
    ASSERT_EQ(_KorParvoxSetFwLogConfiguration(handle_, &alternate), KOR_SUCCESS);
    uint8_t piece[512];
    uint16_t pieceSize = sizeof(piece);
    ASSERT_EQ(_KorParvoxAcquireFwLogs(handle_, piece, &pieceSize), KOR_SUCCESS);
    EXPECT_EQ(pieceSize, sizeof(piece));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(piece), 4), "[A] ");
    EXPECT_EQ(_KorParvoxResetFwLog(handle_), KOR_SUCCESS);
    EXPECT_EQ(CountSent(PARVOX_ACI_OPC_FWLOG_CLEAR), 1u);
    pieceSize = sizeof(piece);
    ASSERT_EQ(_KorParvoxAcquireFwLogs(handle_, piece, &pieceSize), KOR_SUCCESS);
    EXPECT_EQ(pieceSize, 0u) << "cleared";
    // Events are refused over the tools window before anything is sent.
    const KOR_PARVOX_FWLOG_CONFIGURATION events = CallerConfig(KOR_PARVOX_FWLOG_METHOD_EVENTS);
    ASSERT_EQ(_KorParvoxSetFwLogConfiguration(handle_, &events), KOR_SUCCESS);
    gSent.clear();
    uint8_t buffer[64];
    uint16_t size = sizeof(buffer);
    EXPECT_EQ(_KorParvoxStartFwLogAcquisition(handle_), KOR_FEATURE_NOT_ENABLED);
    EXPECT_EQ(_KorParvoxAcquireFwLogs(handle_, buffer, &size), KOR_FEATURE_NOT_ENABLED);
    EXPECT_EQ(_KorParvoxStopFwLogAcquisition(handle_), KOR_FEATURE_NOT_ENABLED);
    EXPECT_TRUE(gSent.empty());
    // Log data longer than the buffer it came into is refused.
    gHook = [](parvox_aci_desc* d, uint8_t*, uint16_t size, int* status) {
        if (d->opcode != PARVOX_ACI_OPC_FWLOG_READ) {
            return false;
        }
        d->datalen = (uint16_t)(size + 1);
        parvox_desc_set8(d, 17, 0x02);
        *status = PARVOX_SUCCESS;
        return true;
    };
    uint8_t small[16] = {};
    uint16_t length = sizeof(small);
    bool last = false;
    EXPECT_EQ(parvox_fwlog_acquire(hw_, false, small, &length, &last), PARVOX_ERR_FW_RESP_INVALID);
    EXPECT_EQ(length, sizeof(small)) << "no length past the buffer is handed on";
    ASSERT_EQ(_KorParvoxSetFwLogConfiguration(handle_, &set), KOR_SUCCESS);
    EXPECT_EQ(_KorParvoxAcquireFwLogs(handle_, small, &length), KOR_AQ_COMMAND_FAILED);
    KOR_PARVOX_FWLOG_CONFIGURATION other = CallerConfig(7);
    ASSERT_EQ(_KorParvoxSetFwLogConfiguration(handle_, &other), KOR_SUCCESS);
    EXPECT_EQ(_KorParvoxStartFwLogAcquisition(handle_), KOR_INVALID_PARAMETER);
}

TEST_F(TqkFwlog, EventsOfTheChosenKindThenTheTimeOut) {
    ASSERT_NO_FATAL_FAILURE(StartTqk({{"fwlog_busy", 2}}, true));
    KOR_PARVOX_FWLOG_CONFIGURATION set = CallerConfig(KOR_PARVOX_FWLOG_METHOD_EVENTS);
    set.EventSelector = 1;
    ASSERT_EQ(_KorParvoxSetFwLogConfiguration(handle_, &set), KOR_SUCCESS);
    const uint64_t before = VirtualMs();
    ASSERT_EQ(_KorParvoxStartFwLogAcquisition(handle_), KOR_SUCCESS) << "two busy answers, the third takes";
    EXPECT_GE(VirtualMs() - before, 1000u) << "500 ms between attempts";
    EXPECT_NE(hw_->fwlog_cfg.options & PARVOX_FWLOG_OPTION_IS_REGISTERED, 0);

    // The kind-0 event is dropped; the alternate kind's is delivered.
    uint8_t buffer[512];
    uint16_t size = sizeof(buffer);
    ASSERT_EQ(_KorParvoxAcquireFwLogs(handle_, buffer, &size), KOR_SUCCESS);
    ASSERT_EQ(size, 200u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "[A] ");
    // Nothing more comes: the wait ends after 1000 ms (of the clock the module reads).
    const uint64_t waitFrom = KorGetTimeStamp() / 1000000ull;
    size = sizeof(buffer);
    EXPECT_EQ(_KorParvoxAcquireFwLogs(handle_, buffer, &size), KOR_TIMEOUT_ERROR);
    EXPECT_EQ(size, 0u);
    const uint64_t waited = KorGetTimeStamp() / 1000000ull - waitFrom;
    EXPECT_GE(waited, 1000u);
    EXPECT_LT(waited, 1200u);
    EXPECT_EQ(_KorParvoxStopFwLogAcquisition(handle_), KOR_SUCCESS);
    EXPECT_EQ(hw_->fwlog_cfg.options & PARVOX_FWLOG_OPTION_IS_REGISTERED, 0);

    // Three busy answers: given up.
    SetFault("fwlog_busy", 3);
    EXPECT_EQ(_KorParvoxStartFwLogAcquisition(handle_), KOR_AQ_COMMAND_FAILED);
    EXPECT_EQ(hw_->aci.last_status, 21u);
    EXPECT_EQ(hw_->fwlog_cfg.options & PARVOX_FWLOG_OPTION_IS_REGISTERED, 0);
}

}  // namespace
