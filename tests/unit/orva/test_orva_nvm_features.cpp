// The 100-gigabit settings kept in the NVM, against the simulated firmware: the walk over
// the PFA module and the in-place rewrite of a TLV (on small PFA modules planted in the
// shadow RAM), NVM pointers, transmit balancing, the S-IOV record pair and the per-cage
// maximum power with its value text, limits and override words.
#include "families/vexa/orva_vexa_features.h"
#include "features/orva_features.h"
#include "kor_ops_logic.h"
#include "model/function.h"
#include "model/vexa/vexa_model.h"
#include "model/vexa/vexa_port_settings.h"
#include "pfa/orva_pfa.h"
#include "test_orva_fixture.h"

namespace {

using namespace orvatest;

constexpr uint8_t kBus = 0xAF;
constexpr uint32_t kPlantedPfa = 0x3000;  // a free stretch of the shadow RAM

class OrvaNvmFeatures : public OrvaHost {
protected:
    void Start(uint16_t deviceId = 0x1592, const std::map<std::string, int64_t>& faults = {}) {
        StartHost({VexaFunction(kBus, 0, deviceId, faults)});
        ASSERT_EQ(OpenDevices(), ORVA_SUCCESS);
    }
    ORVA_DEVICE* D() { return Device(); }

    uint16_t Word(uint32_t index) {
        uint16_t v = 0;
        EXPECT_EQ(_OrvaReadShadowram16(D(), index, &v), ORVA_SUCCESS);
        return v;
    }
    void Plant(uint32_t at, const std::vector<uint16_t>& words) {
        ASSERT_EQ(_OrvaWriteShadowramBuffer16(D(), at, words.data(), (uint32_t)words.size()), ORVA_SUCCESS);
    }
    // Word offset of the first value word of a TLV of the device's own PFA.
    uint32_t ValueWord(uint16_t type) {
        uint32_t offset = 0;
        EXPECT_EQ(_OrvaGetTlvOffset(D(), Word(ORVA_SR_PFA_POINTER_WORD), type, &offset), ORVA_SUCCESS);
        return offset + 2;
    }
    bool ChecksumValid() {
        uint16_t checksum = 0;
        KOR_ADAPTER_HANDLE h = BrunGetAdapterHandle(D()->PrimaryAdapter);
        return KorCalculateShadowRamSwChecksum(h, &checksum) == KOR_SUCCESS && checksum == Word(0x3F);
    }
    hostsim::vexa::VexaModel* Model() {
        return dynamic_cast<hostsim::vexa::VexaModel*>(&HostFunction(kBus, 0)->model());
    }
    void WriteFeature(uint16_t id, uint16_t value) {
        const uint16_t record[3] = {id, 0, value};
        ASSERT_EQ(KorWriteNvmFeatureConfig(BrunGetAdapterHandle(D()->PrimaryAdapter), record, 6, 1), KOR_SUCCESS);
    }
    uint16_t Feature(uint16_t id) {
        uint16_t record[3] = {};
        uint32_t count = 0;
        EXPECT_EQ(KorReadNvmFeatureConfig(BrunGetAdapterHandle(D()->PrimaryAdapter), id, record, 6, &count),
                  KOR_SUCCESS);
        return count == 1 ? record[2] : 0xFFFF;
    }
    ORVA_STATUS SetList(ORVA_STATUS (*set)(ORVA_LIST*, const char*), const char* text, std::string* out) {
        testing::internal::CaptureStdout();
        const ORVA_STATUS status = set(&list_, text);
        *out = testing::internal::GetCapturedStdout();
        return status;
    }
};

TEST_F(OrvaNvmFeatures, TheTlvWalkStaysInsideThePfaModuleWhateverItsLengthsSay) {
    Start();
    struct Case {
        const char* name;
        std::vector<uint16_t> module;  // planted at kPlantedPfa, the length word first
        ORVA_STATUS expected;
        uint32_t found;  // word offset in the module of the type word
    } cases[] = {
        {"a module of length 1 holds nothing", {1, 0x14B, 1, 0x10}, ORVA_TLV_NOT_FOUND, 0},
        {"a module of length 0", {0, 0x14B, 1, 0x10}, ORVA_TLV_NOT_FOUND, 0},
        {"the first TLV", {4, 0x14B, 1, 0x10}, ORVA_SUCCESS, 1},
        {"after another TLV", {7, 0x111, 2, 7, 7, 0x14B, 1, 0x10}, ORVA_SUCCESS, 5},
        {"the last position before the end word", {6, 0x111, 1, 7, 0x14B, 0}, ORVA_SUCCESS, 4},
        {"a type word on the module's last word", {5, 0x111, 1, 7, 0x14B, 1}, ORVA_TLV_NOT_FOUND, 0},
        // In 16 bits the step over the first TLV would wrap to the word after its type and
        // take words inside it for TLVs.
        {"a length that wraps a 16-bit position", {0x10, 0x111, 0xFFFF, 1, 0, 0x14B, 1, 0x10}, ORVA_TLV_NOT_FOUND, 0},
        {"a length running past the module", {8, 0x111, 0x40, 0x14B, 1, 0x10, 0, 0}, ORVA_TLV_NOT_FOUND, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plant(kPlantedPfa, c.module);
        uint32_t offset = 0;
        EXPECT_EQ(_OrvaGetTlvOffset(D(), kPlantedPfa, 0x14B, &offset), c.expected);
        if (c.expected == ORVA_SUCCESS) {
            EXPECT_EQ(offset, kPlantedPfa + c.found);
            uint16_t value = 0xBEEF;
            uint16_t length = c.module[c.found + 1];
            EXPECT_EQ(_OrvaReadTlv(D(), kPlantedPfa, 0x14B, length != 0 ? &value : nullptr, &length), ORVA_SUCCESS);
        }
    }
    uint32_t offset = 0;
    EXPECT_EQ(_OrvaGetTlvOffset(nullptr, kPlantedPfa, 0x14B, &offset), ORVA_INVALID_PARAMETER);
    EXPECT_EQ(_OrvaGetTlvOffset(D(), kPlantedPfa, 0x14B, nullptr), ORVA_INVALID_PARAMETER);
}

TEST_F(OrvaNvmFeatures, ATlvIsRewrittenInPlaceAndKeepsItsLength) {
    Start();
    const std::vector<uint16_t> module = {9, 0x111, 1, 0x7777, 0x153, 3, 0xA1, 0xA2, 0xA3, 0x222};
    struct Case {
        const char* name;
        std::vector<uint16_t> values;
        ORVA_STATUS expected;
        std::vector<uint16_t> after;  // words 4.. of the module
    } cases[] = {
        {"as many words as it holds", {1, 2, 3}, ORVA_SUCCESS, {0x153, 3, 1, 2, 3, 0x222}},
        // Writing the count into the length word would cut the TLV to one word and make its
        // other two words read as a TLV of their own.
        {"fewer words than it holds", {5}, ORVA_SUCCESS, {0x153, 3, 5, 0xA2, 0xA3, 0x222}},
        {"more words than it holds", {1, 2, 3, 4}, ORVA_TLV_TOO_SHORT, {0x153, 3, 0xA1, 0xA2, 0xA3, 0x222}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plant(kPlantedPfa, module);
        EXPECT_EQ(_OrvaModifyTlv(D(), kPlantedPfa, 0x153, c.values.data(), (uint16_t)c.values.size()), c.expected);
        for (size_t i = 0; i < c.after.size(); i++) {
            EXPECT_EQ(Word(kPlantedPfa + 4 + (uint32_t)i), c.after[i]) << "word " << 4 + i;
        }
        uint32_t offset = 0;
        EXPECT_EQ(_OrvaGetTlvOffset(D(), kPlantedPfa, 0x222, &offset), ORVA_TLV_NOT_FOUND)
            << "the walk still steps over the whole TLV";
    }
    // A read asks for no more words than the TLV holds.
    Plant(kPlantedPfa, module);
    uint16_t values[4] = {};
    uint16_t length = 4;
    EXPECT_EQ(_OrvaReadTlv(D(), kPlantedPfa, 0x153, values, &length), ORVA_TLV_TOO_SHORT);
    length = 0;
    EXPECT_EQ(_OrvaReadTlv(D(), kPlantedPfa, 0x153, nullptr, &length), ORVA_SUCCESS);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(_OrvaReadTlv(D(), kPlantedPfa, 0x153, values, &length), ORVA_SUCCESS);
    EXPECT_EQ(values[2], 0xA3);
    EXPECT_EQ(_OrvaModifyTlv(D(), kPlantedPfa, 0x999, values, 1), ORVA_TLV_NOT_FOUND);
}

TEST_F(OrvaNvmFeatures, NvmPointersAreWordsOrSectors) {
    const struct {
        uint32_t pointer;
        ORVA_STATUS expected;
        uint32_t words;
    } cases[] = {
        {0x8003, ORVA_SUCCESS, 0x1800},        {0x0123, ORVA_SUCCESS, 0x0123},   {0x7FFF, ORVA_INVALID_NVM_POINTER, 0},
        {0x8000, ORVA_INVALID_NVM_POINTER, 0}, {0, ORVA_INVALID_NVM_POINTER, 0}, {0xFFFF, ORVA_INVALID_NVM_POINTER, 0},
    };
    for (const auto& c : cases) {
        uint32_t p = c.pointer;
        EXPECT_EQ(_OrvaValidateNvmPointer(&p), c.expected) << std::hex << c.pointer;
        if (c.expected == ORVA_SUCCESS) {
            EXPECT_EQ(p, c.words) << std::hex << c.pointer;
        }
    }
}

TEST_F(OrvaNvmFeatures, WordAccessWithoutADeviceOrBuffer) {
    Start();
    uint16_t v = 0;
    EXPECT_EQ(_OrvaReadShadowram16(nullptr, 0, &v), ORVA_NOT_IMPLEMENTED);
    EXPECT_EQ(_OrvaReadShadowram16(D(), 0, nullptr), ORVA_NOT_IMPLEMENTED);
    EXPECT_EQ(_OrvaReadShadowramBuffer16(D(), 0, &v, 0), ORVA_NOT_IMPLEMENTED);
    EXPECT_EQ(_OrvaWriteShadowramBuffer16(D(), 0, nullptr, 1), ORVA_NOT_IMPLEMENTED);
    EXPECT_EQ(_OrvaReadShadowram16(D(), 0x9000, &v), ORVA_ADAPTER_ACCESS_FAILED) << "beyond the shadow RAM";
}

TEST_F(OrvaNvmFeatures, TransmitBalancingChangesOnlyItsBit) {
    Start();
    const uint32_t word = ValueWord(ORVA_TLV_TX_BALANCING);
    struct Case {
        uint16_t before;
        const char* request;
        ORVA_STATUS expected;
        uint32_t stateBefore;
        uint16_t after;
    } cases[] = {
        {0x0000, "enable", ORVA_SUCCESS, ORVA_FEATURE_DISABLED, 0x0010},
        {0x0011, "disable", ORVA_SUCCESS, ORVA_FEATURE_ENABLED, 0x0001},
        {0xFFEF, "enable", ORVA_SUCCESS, ORVA_FEATURE_DISABLED, 0xFFFF},
        {0x0010, "enable", ORVA_SAME_SETTING, ORVA_FEATURE_ENABLED, 0x0010},
        {0x0001, "disable", ORVA_SAME_SETTING, ORVA_FEATURE_DISABLED, 0x0001},
        {0x0000, "on", ORVA_FEATURE_NOT_SUPPORTED, ORVA_FEATURE_DISABLED, 0x0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.before << " " << c.request);
        Plant(word, {c.before});
        ASSERT_EQ(KorUpdateEepromChecksum(BrunGetAdapterHandle(D()->PrimaryAdapter)), KOR_SUCCESS);
        ASSERT_EQ(OrvaGetDevicesTxbalancingData(&list_), ORVA_SUCCESS);
        EXPECT_EQ(D()->TxBalancingState, c.stateBefore);
        std::string out;
        EXPECT_EQ(SetList(OrvaSetDevicesTxbalancing, c.request, &out), c.expected);
        EXPECT_EQ(out.empty(), c.expected != ORVA_SAME_SETTING) << out;
        EXPECT_EQ(Word(word), c.after);
        EXPECT_TRUE(ChecksumValid());
    }
}

TEST_F(OrvaNvmFeatures, TransmitBalancingRefusals) {
    struct Case {
        const char* name;
        std::map<std::string, int64_t> faults;
        bool hideTlv;
        ORVA_STATUS get, set;
    } cases[] = {
        {"no scheduler capability",
         {{"tx_sched_compat_absent", 1}},
         false,
         ORVA_FEATURE_NOT_SUPPORTED,
         ORVA_FEATURE_NOT_SUPPORTED},
        {"no TLV in the PFA", {}, true, ORVA_FEATURE_NOT_SUPPORTED, ORVA_FEATURE_NOT_SUPPORTED},
        {"an NVM update waits", {{"nvm_update_pending", 1}}, false, ORVA_SUCCESS, ORVA_PENDING_REBOOT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StopHost();
        Start(0x1592, c.faults);
        const uint32_t word = ValueWord(ORVA_TLV_TX_BALANCING);
        if (c.hideTlv) {
            Plant(word - 2, {0x14C});  // the TLV's type word names another TLV
        }
        EXPECT_EQ(OrvaGetDevicesTxbalancingData(&list_), c.get);
        std::string out;
        EXPECT_EQ(SetList(OrvaSetDevicesTxbalancing, "enable", &out), c.set);
        EXPECT_EQ(D()->TxBalancingState, c.get == ORVA_SUCCESS ? ORVA_FEATURE_DISABLED : ORVA_FEATURE_UNKNOWN);
        if (!c.hideTlv) {
            EXPECT_EQ(Word(word), 0) << "nothing written";
        }
    }
}

TEST_F(OrvaNvmFeatures, SiovRecordsChangeTogetherOrNotAtAll) {
    Start();
    ASSERT_EQ(OrvaGetDevicesSiovMode(&list_), ORVA_SUCCESS);
    EXPECT_EQ(D()->SiovState, ORVA_FEATURE_ENABLED) << "as the board leaves the factory";
    std::string out;
    ASSERT_EQ(SetList(OrvaSetDevicesSiovMode, "disable", &out), ORVA_SUCCESS);
    EXPECT_EQ(Feature(21), 2);
    EXPECT_EQ(Feature(25), 2);
    EXPECT_EQ(SetList(OrvaSetDevicesSiovMode, "disable", &out), ORVA_SAME_SETTING);
    EXPECT_EQ(out, "The same SIOV setting has been selected - no change is needed.\n");

    // The firmware refuses the second record: the first is put back, so the pair agrees.
    StopHost();
    Start(0x1592, {{"nvm_config_write_fail_id", 25}});
    EXPECT_EQ(SetList(OrvaSetDevicesSiovMode, "disable", &out), ORVA_INVALID_IMAGE);
    EXPECT_EQ(Feature(21), 1);
    EXPECT_EQ(Feature(25), 1);
    ASSERT_EQ(OrvaGetDevicesSiovMode(&list_), ORVA_SUCCESS);
    EXPECT_EQ(D()->SiovState, ORVA_FEATURE_ENABLED);
}

TEST_F(OrvaNvmFeatures, SiovRecordsThatDisagreeOrHoldOtherValues) {
    const struct {
        uint16_t first, second;
        ORVA_STATUS expected;
        uint32_t state;
    } cases[] = {
        {1, 2, ORVA_INCONSISTENT_NVM, ORVA_FEATURE_DISABLED},
        {2, 2, ORVA_SUCCESS, ORVA_FEATURE_DISABLED},
        {3, 1, ORVA_INVALID_IMAGE, ORVA_FEATURE_UNKNOWN},
        {1, 0, ORVA_INVALID_IMAGE, ORVA_FEATURE_UNKNOWN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << "/" << c.second);
        StopHost();
        Start();
        WriteFeature(21, c.first);
        WriteFeature(25, c.second);
        EXPECT_EQ(_OrvaVexaGetSiovMode(D()), c.expected);
        EXPECT_EQ(D()->SiovState, c.state);
        std::string out;
        if (c.expected != ORVA_SUCCESS) {
            EXPECT_EQ(SetList(OrvaSetDevicesSiovMode, "enable", &out), c.expected) << "no change on a doubtful pair";
            EXPECT_EQ(Feature(21), c.first);
        }
    }
}

// S-IOV belongs to the first two parts of the family: a part of MAC type 0x70003 has neither
// slot, so reading and setting answer "not implemented" (26 at the list) and its records stay.
TEST_F(OrvaNvmFeatures, SiovIsOfferedOnlyByThePartsThatKeepIt) {
    const struct {
        uint16_t deviceId;
        KOR_MAC_TYPE mac;
        bool offered;
    } cases[] = {
        {0x188A, KOR_MAC_TYPE_VEXA, true},
        {0x1592, KOR_MAC_TYPE_VEXA_VQA, true},
        {0x12D3, KOR_MAC_TYPE_VEXA_VQF, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.deviceId);
        StopHost();
        Start(c.deviceId);
        ASSERT_EQ(KorGetMacType(BrunGetAdapterHandle(D()->PrimaryAdapter)), c.mac);
        EXPECT_EQ(D()->Functions.GetSiovMode != nullptr, c.offered);
        EXPECT_EQ(D()->Functions.SetSiovMode != nullptr, c.offered);
        const uint16_t before = Feature(21);
        std::string out;
        if (c.offered) {
            EXPECT_EQ(OrvaGetDevicesSiovMode(&list_), ORVA_SUCCESS);
            EXPECT_EQ(D()->SiovState, ORVA_FEATURE_ENABLED);
            EXPECT_EQ(SetList(OrvaSetDevicesSiovMode, "disable", &out), ORVA_SUCCESS);
            EXPECT_EQ(Feature(21), 2);
        } else {
            EXPECT_EQ(OrvaGetSiovMode(D()), ORVA_NOT_IMPLEMENTED);
            EXPECT_EQ(OrvaSetSiovMode(D(), ORVA_FEATURE_DISABLED), ORVA_NOT_IMPLEMENTED);
            EXPECT_EQ(OrvaGetDevicesSiovMode(&list_), ORVA_FEATURE_NOT_SUPPORTED);
            EXPECT_EQ(SetList(OrvaSetDevicesSiovMode, "disable", &out), ORVA_FEATURE_NOT_SUPPORTED);
            EXPECT_EQ(Feature(21), before) << "nothing is written";
        }
    }
}

TEST_F(OrvaNvmFeatures, PowerValuesAreReadInHalfWatts) {
    const struct {
        const char* text;
        ORVA_STATUS expected;
        uint16_t halfWatts;
    } cases[] = {
        {"12.5", ORVA_SUCCESS, 25},          {"12", ORVA_SUCCESS, 24},
        {"1.05", ORVA_SUCCESS, 3},           {"0", ORVA_SUCCESS, 0},
        {"32766", ORVA_SUCCESS, 65532},      {"12.50", ORVA_INVALID_PARAMETER, 0},
        {"12.7", ORVA_INVALID_PARAMETER, 0}, {"32767", ORVA_INVALID_PARAMETER, 0},
        {"-1", ORVA_INVALID_PARAMETER, 0},   {"abc", ORVA_INVALID_PARAMETER, 0},
        {"", ORVA_INVALID_PARAMETER, 0},
    };
    for (const auto& c : cases) {
        uint16_t v = 0;
        EXPECT_EQ(_OrvaVexaTranslateMaxPowerValueToUint(c.text, &v), c.expected) << c.text;
        if (c.expected == ORVA_SUCCESS) {
            EXPECT_EQ(v, c.halfWatts) << c.text;
        }
    }
}

TEST_F(OrvaNvmFeatures, CageLimitsFollowThePartNumbersAndTheBoardLimit) {
    struct Case {
        const char* name;
        int64_t cages;       // byte i: part number of cage i
        uint8_t boardLimit;  // half watts
        ORVA_STATUS expected;
        std::vector<uint16_t> minimum, allowed;  // per present cage
    } cases[] = {
        {"two cages of 1.5 W modules", 0x1313, 30, ORVA_SUCCESS, {3, 3}, {27, 27}},
        {"board limit 10 W", 0x1313, 20, ORVA_SUCCESS, {3, 3}, {17, 17}},
        {"both kinds on one board", 0x1311, 30, ORVA_SUCCESS, {3, 3}, {27, 27}},
        {"four 1 W cages", 0x12111211, 30, ORVA_SUCCESS, {2, 2, 2, 2}, {24, 24, 24, 24}},
        {"an unknown part number", 0x1513, 30, ORVA_INCONSISTENT_NVM, {}, {}},
        {"a board limit too small", 0x131313, 5, ORVA_INCONSISTENT_NVM, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StopHost();
        Start(0x1592, {{"module_cages", c.cages}});
        const uint16_t limit = (uint16_t)(c.boardLimit << 8);
        ASSERT_TRUE(Model()->firmware().nvm().flash().replace(
            hostsim::vexa::pointerBytes(hostsim::vexa::kFactoryBoardPointer) + 2 * 0x0D, &limit, 2));
        EXPECT_EQ(OrvaGetDevicesMaxPowerData(&list_), c.expected);
        if (c.expected != ORVA_SUCCESS) {
            continue;
        }
        EXPECT_EQ(D()->BoardMaxPowerLimit, c.boardLimit);
        for (size_t i = 0; i < c.minimum.size(); i++) {
            EXPECT_TRUE(D()->Cages[i].Present);
            EXPECT_EQ(D()->Cages[i].Minimum, c.minimum[i]) << i;
            EXPECT_EQ(D()->Cages[i].MaximumAllowed, c.allowed[i]) << i;
            EXPECT_EQ(D()->Cages[i].CurrentMaximum, 10) << i;
        }
        EXPECT_FALSE(D()->Cages[c.minimum.size()].Present);
    }
    StopHost();
    Start(0x1591);  // a backplane board has no module cage
    EXPECT_EQ(OrvaGetDevicesMaxPowerData(&list_), ORVA_FEATURE_NOT_SUPPORTED);
}

TEST_F(OrvaNvmFeatures, SettingACagesMaximumRewritesOnlyItsOverrideWord) {
    Start();
    const uint32_t first = ValueWord(ORVA_TLV_CAGE_POWER_OVERRIDE);
    Plant(first, {0x0A0A, 0xF20A});
    ASSERT_EQ(OrvaGetDevicesMaxPowerData(&list_), ORVA_SUCCESS);
    std::string out;
    testing::internal::CaptureStdout();
    EXPECT_EQ(OrvaSetDevicesMaxPower(&list_, "3.5", 2), ORVA_SUCCESS);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "");
    EXPECT_EQ(Word(first), 0x0A0A);
    EXPECT_EQ(Word(first + 1), 0xF307) << "high byte kept, override flag set";
    for (uint32_t i = 2; i < 8; i++) {
        EXPECT_EQ(Word(first + i), 0x000A) << i;
    }
    EXPECT_TRUE(ChecksumValid());
    ASSERT_EQ(OrvaGetDevicesMaxPowerData(&list_), ORVA_SUCCESS);
    EXPECT_EQ(D()->Cages[1].CurrentMaximum, 7);

    const struct {
        const char* value;
        uint32_t cage;
        ORVA_STATUS expected;
    } refusals[] = {
        {"1", 1, ORVA_VALUE_OUT_OF_RANGE},   // below 1.5 W
        {"14", 1, ORVA_VALUE_OUT_OF_RANGE},  // above 13.5 W
        {"3.7", 1, ORVA_INVALID_PARAMETER}, {"3", 0, ORVA_VALUE_OUT_OF_RANGE},
        {"3", 9, ORVA_VALUE_OUT_OF_RANGE},  {"3", 3, ORVA_OPTION_NOT_SUPPORTED},  // no cage 3
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(testing::Message() << r.value << " cage " << r.cage);
        ASSERT_EQ(OrvaGetDevicesMaxPowerData(&list_), ORVA_SUCCESS);
        EXPECT_EQ(OrvaSetDevicesMaxPower(&list_, r.value, r.cage), r.expected);
        EXPECT_EQ(Word(first), 0x0A0A);
        EXPECT_EQ(Word(first + 1), 0xF307);
    }
}

TEST_F(OrvaNvmFeatures, ACageBeyondTheOverrideTlvIsNeitherReadNorWritten) {
    Start(0x1592, {{"module_cages", 0x1313131313}});  // five cages
    const uint32_t tlv = ValueWord(ORVA_TLV_CAGE_POWER_OVERRIDE) - 2;
    // The TLV keeps words for four cages; the next words stand for whatever follows it.
    Plant(tlv, {0x153, 4, 1, 2, 3, 4, 0x5555});
    ASSERT_EQ(OrvaGetDevicesMaxPowerData(&list_), ORVA_SUCCESS);
    EXPECT_EQ(D()->Cages[3].CurrentMaximum, 4);
    EXPECT_EQ(D()->Cages[4].CurrentMaximum, 0) << "no word for the fifth cage";
    EXPECT_EQ(OrvaSetDevicesMaxPower(&list_, "2", 5), ORVA_FEATURE_NOT_SUPPORTED);
    EXPECT_EQ(Word(tlv + 6), 0x5555);
    EXPECT_EQ(Word(tlv + 1), 4);
}

}  // namespace
