// The firmware API check on a stand-in adapter: the API version of the access layer's firmware
// version text against the newest and oldest minor versions of each family's facts (and of the
// MAC type that has its own), and the answers when the version cannot be had.
#include <gtest/gtest.h>

#include <cstring>

#include "kor_mac_type_facts.h"
#include "parvox_mac_types.h"
#include "selk_mac_types.h"
#include "vexa_mac_types.h"
#include "vosk_mac_types.h"
#include "zor_adapter_fixture.h"
#include "zor_firmware_api.h"

using namespace zortest;

namespace {

// What the stand-in's firmware version slot answers.
const char* g_versionText = "";
KOR_STATUS g_versionAnswer = KOR_SUCCESS;

KOR_STATUS FakeFirmwareVersion(KOR_ADAPTER_HANDLE, void* text) {
    strncpy(static_cast<char*>(text), g_versionText, 63);
    return g_versionAnswer;
}

class FirmwareApi : public ZorAdapterTest {
protected:
    void SetUp() override {
        ZorAdapterTest::SetUp();
        g_versionAnswer = KOR_SUCCESS;
    }
    void Open(KOR_MAC_TYPE mac, const char* text) {
        open(mac, KorMacTypeModule(mac));
        g_versionText = text;
        adapter->Operations.GetFirmwareVersion = FakeFirmwareVersion;
    }
};

TEST_F(FirmwareApi, StateByFamilyAndMacKind) {
    const struct {
        KOR_MAC_TYPE mac;
        const char* text;
        ZOR_FIRMWARE_API_STATE state;
    } cases[] = {
        // 10-gigabit: minors 5 to 9.
        {KOR_MAC_TYPE_PARVOX_TQK, "FW:7.1 API:1.5.0", ZOR_FIRMWARE_API_SUPPORTED},
        {KOR_MAC_TYPE_PARVOX_TQK, "FW:7.1 API:1.9.3", ZOR_FIRMWARE_API_SUPPORTED},
        {KOR_MAC_TYPE_PARVOX_TQK, "FW:7.1 API:1.10.0", ZOR_FIRMWARE_API_MINOR_NEWER},
        {KOR_MAC_TYPE_PARVOX_TQK, "FW:7.1 API:1.4.9", ZOR_FIRMWARE_API_OLDER},
        {KOR_MAC_TYPE_PARVOX_TQK, "FW:7.1 API:2.0.0", ZOR_FIRMWARE_API_MAJOR_NEWER},
        {KOR_MAC_TYPE_PARVOX_TQK, "FW:7.1 API:0.9.0", ZOR_FIRMWARE_API_OLDER},
        // 40-gigabit: minors 4 to 15 on its first MAC type, 4 to 12 on the others.
        {KOR_MAC_TYPE_SELK, "FW:8.3 API:1.15 ", ZOR_FIRMWARE_API_SUPPORTED},
        {KOR_MAC_TYPE_SELK, "FW:8.3 API:1.16 DBG", ZOR_FIRMWARE_API_MINOR_NEWER},
        {KOR_MAC_TYPE_SELK_SQD, "FW:8.3 API:1.13 ", ZOR_FIRMWARE_API_MINOR_NEWER},
        {KOR_MAC_TYPE_SELK_SQD, "FW:8.3 API:1.12 ", ZOR_FIRMWARE_API_SUPPORTED},
        {KOR_MAC_TYPE_SELK_SQD, "FW:8.3 API:1.4 ", ZOR_FIRMWARE_API_SUPPORTED},
        {KOR_MAC_TYPE_SELK_SQD, "FW:8.3 API:1.3 ", ZOR_FIRMWARE_API_OLDER},
        {KOR_MAC_TYPE_SELK, "FW:8.3 API:0.15 ", ZOR_FIRMWARE_API_OLDER},  // an older major is never passed
        {KOR_MAC_TYPE_SELK, "FW:8.3 API:3.1 ", ZOR_FIRMWARE_API_MAJOR_NEWER},
        // 100-gigabit: minors 5 to 9 on its third MAC type, 3 to 7 on the others.
        {KOR_MAC_TYPE_VEXA_VQF, "FW:1.7 API:1.9.0 ", ZOR_FIRMWARE_API_SUPPORTED},
        {KOR_MAC_TYPE_VEXA_VQF, "FW:1.7 API:1.10.0 ", ZOR_FIRMWARE_API_MINOR_NEWER},
        {KOR_MAC_TYPE_VEXA_VQF, "FW:1.7 API:1.4.0 ", ZOR_FIRMWARE_API_OLDER},
        {KOR_MAC_TYPE_VEXA, "FW:1.7 API:1.8.0 ", ZOR_FIRMWARE_API_MINOR_NEWER},
        {KOR_MAC_TYPE_VEXA, "FW:1.7 API:1.7.0 ", ZOR_FIRMWARE_API_SUPPORTED},
        {KOR_MAC_TYPE_VEXA_VQA, "FW:1.7 API:1.3.2 ", ZOR_FIRMWARE_API_SUPPORTED},
        {KOR_MAC_TYPE_VEXA_VQA, "FW:1.7 API:1.2.9 ", ZOR_FIRMWARE_API_OLDER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mac << " " << c.text);
        Open(c.mac, c.text);
        ZOR_FIRMWARE_API_STATE state = (ZOR_FIRMWARE_API_STATE)0xFF;
        ASSERT_EQ(_ZorGetFirmwareApiState(handle, KorMacTypeModule(c.mac), &state), ZOR_SUCCESS);
        EXPECT_EQ(state, c.state);
        closeAdapter();
    }
}

// Without a version to judge the call fails and leaves the state alone.
TEST_F(FirmwareApi, RefusalsWhenNoVersionCanBeHad) {
    const KOR_STATUS failed = 0xC86A0A02;
    const struct {
        const char* name;
        KOR_MAC_TYPE mac;
        KOR_MODULE_ID module;
        bool slot;
        const char* text;
        KOR_STATUS answer;
        uint32_t code;
    } cases[] = {
        {"another family asked", KOR_MAC_TYPE_SELK, KorMacTypeModule(KOR_MAC_TYPE_VEXA), true, "FW:1.0 API:1.9 ",
         KOR_SUCCESS, ZOR_BAD_PARAMETER},
        {"no firmware API in the family", KOR_MAC_TYPE_GEMLO_GQH, KorMacTypeModule(KOR_MAC_TYPE_GEMLO_GQH), true,
         "FW:1.0 API:1.9 ", KOR_SUCCESS, ZOR_UNSUPPORTED_FEATURE},
        {"module gives no version", KOR_MAC_TYPE_PARVOX_TQF_A, KorMacTypeModule(KOR_MAC_TYPE_PARVOX_TQF_A), false, "",
         KOR_SUCCESS, ZOR_UNSUPPORTED_FEATURE},
        {"firmware does not answer", KOR_MAC_TYPE_VEXA_VQF, KorMacTypeModule(KOR_MAC_TYPE_VEXA_VQF), true, "", failed,
         ZOR_ERROR},
        {"text of another form", KOR_MAC_TYPE_SELK, KorMacTypeModule(KOR_MAC_TYPE_SELK), true, "1.9", KOR_SUCCESS,
         ZOR_ERROR},
        {"no API minor", KOR_MAC_TYPE_PARVOX_TQK, KorMacTypeModule(KOR_MAC_TYPE_PARVOX_TQK), true, "FW:1.0 API:1",
         KOR_SUCCESS, ZOR_ERROR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.mac, c.text);
        if (!c.slot) {
            adapter->Operations.GetFirmwareVersion = nullptr;
        }
        g_versionAnswer = c.answer;
        ZOR_FIRMWARE_API_STATE state = ZOR_FIRMWARE_API_MINOR_NEWER;
        EXPECT_EQ(_ZorGetFirmwareApiState(handle, c.module, &state), ZorStatusValue(c.code));
        EXPECT_EQ(state, ZOR_FIRMWARE_API_MINOR_NEWER);
        closeAdapter();
    }
    Open(KOR_MAC_TYPE_SELK, "FW:1.0 API:1.9 ");
    EXPECT_EQ(_ZorGetFirmwareApiState(handle, KorMacTypeModule(KOR_MAC_TYPE_SELK), nullptr),
              ZorStatusValue(ZOR_BAD_PARAMETER));
    ZOR_FIRMWARE_API_STATE state = ZOR_FIRMWARE_API_SUPPORTED;
    EXPECT_EQ(_ZorGetFirmwareApiState(nullptr, KorMacTypeModule(KOR_MAC_TYPE_SELK), &state),
              ZorStatusValue(ZOR_INVALID_ADAPTER));
}

}  // namespace
