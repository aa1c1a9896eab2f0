// PFA TLV operations and the VPD engine of the 100-gigabit module: the engine on VPD images in
// memory, the TLV and VPD slots on a simulated adapter's shadow RAM.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kor_ops_logic.h"
#include "private/vexa_i_vpd.h"
#include "test_vexa_bringup_fixture.h"
#include "test_vexa_vpd_images.h"

namespace {

using namespace vexatest;
using namespace vexavpdtest;

// The bytes of an exported image.
std::vector<uint8_t> Export(KOR_VEXA_VPD* vpd) {
    uint16_t words[KOR_VEXA_VPD_WORDS];
    uint32_t size = KOR_VEXA_VPD_WORDS;
    EXPECT_EQ(_KorVexaSaveVpdToArray(vpd, words, &size), (uint32_t)KOR_VPD_OK);
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < size; ++i) {
        bytes.push_back((uint8_t)words[i]);
        bytes.push_back((uint8_t)(words[i] >> 8));
    }
    bytes.resize(vpd->UsedLength);
    return bytes;
}

class VexaVpdEngine : public ::testing::Test {
protected:
    void SetUp() override { vpd = static_cast<KOR_VEXA_VPD*>(KOR_ALLOCATE(sizeof(KOR_VEXA_VPD))); }
    void TearDown() override { KOR_FREE(vpd); }
    uint32_t Load(const std::vector<uint8_t>& bytes) {
        const std::vector<uint16_t> w = Words(bytes);
        return _KorVexaLoadVpdFromBuffer(w.data(), (uint32_t)w.size(), vpd);
    }
    KOR_VEXA_VPD* vpd = nullptr;
};

TEST_F(VexaVpdEngine, LoadOutcomes) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t code;
    };
    std::vector<uint8_t> swapped = Vpd(5, "123456789012");
    if (swapped.size() % 2 != 0)
        swapped.push_back(0);
    for (size_t i = 0; i < swapped.size(); i += 2)
        std::swap(swapped[i], swapped[i + 1]);
    std::vector<uint8_t> noEnd = Vpd(5, "123456789012");
    noEnd.back() = 0x00;
    const Case cases[] = {
        {"valid", Vpd(5, "123456789012"), KOR_VPD_OK},
        {"high byte first", swapped, KOR_VPD_OK},
        {"erased", {0xFF, 0xFF, 0xFF, 0xFF}, KOR_VPD_BLANK},
        {"zeros", {0, 0, 0, 0}, KOR_VPD_BLANK},
        {"unknown keyword", Vpd(5, "123456789012", 1, "XX"), KOR_VPD_DECODING},
        {"no end tag", noEnd, KOR_VPD_DECODING},
        {"section longer than the image", {0x82, 0x00, 0x00, 0x90, 0xF0, 0x03, 'R', 'V', 1, 0, 0x78}, KOR_VPD_DECODING},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Load(c.bytes), c.code) << c.what;
    }
    ASSERT_EQ(Load(swapped), (uint32_t)KOR_VPD_OK);
    EXPECT_TRUE(_KorVexaIsVpdByteSwapped(vpd));
    KOR_VEXA_VPD_FIELD field;
    ASSERT_EQ(_KorVexaFindVpdField(vpd, KOR_VPD_READ_ONLY_FIELD, "SN", &field), (uint32_t)KOR_VPD_OK);
    EXPECT_EQ(std::string((const char*)field.Value, field.Length), "123456789012");
    EXPECT_EQ(_KorVexaFindVpdField(vpd, KOR_VPD_READ_ONLY_FIELD, "EC", &field), (uint32_t)KOR_VPD_END);
}

TEST_F(VexaVpdEngine, AlignmentPadsIdentifierAndKeepsTheChecksumRight) {
    // Identifier 6 -> 9 (three zero bytes); 5 stays.
    for (const auto& [id, aligned] : std::vector<std::pair<uint16_t, uint16_t>>{{6, 9}, {5, 5}, {9, 9}, {1, 1}}) {
        ASSERT_EQ(Load(Vpd(id, "123456789012", 2)), (uint32_t)KOR_VPD_OK);
        const std::vector<uint8_t> out = Export(vpd);
        EXPECT_EQ(out[1] | out[2] << 8, aligned) << id;
        EXPECT_EQ(SumThroughChecksum(out), 0) << id;
    }
    // An aligned VPD (read-only section of length 4 x 7 + 1 = 29): a 12-byte SN written as 10
    // bytes keeps the section length, the RV field taking the 2 bytes.
    std::vector<uint8_t> aligned = Vpd(5, "123456789012", 4);
    ASSERT_EQ(aligned[9] | aligned[10] << 8, 29);
    ASSERT_EQ(Load(aligned), (uint32_t)KOR_VPD_OK);
    KOR_VEXA_VPD_FIELD field;
    ASSERT_EQ(_KorVexaFindVpdField(vpd, KOR_VPD_READ_ONLY_FIELD, "SN", &field), (uint32_t)KOR_VPD_OK);
    memcpy(field.Value, "ABCDEFGHIJ", 10);
    field.Length = 10;
    ASSERT_EQ(_KorVexaModifyVpdField(vpd, &field), (uint32_t)KOR_VPD_OK);
    EXPECT_TRUE(_KorVexaIsVpdModified(vpd));
    const std::vector<uint8_t> out = Export(vpd);
    EXPECT_EQ(out[9] | out[10] << 8, 29) << "read-only section length kept";
    EXPECT_EQ(SumThroughChecksum(out), 0);
    ASSERT_EQ(_KorVexaFindVpdField(vpd, KOR_VPD_READ_ONLY_FIELD, "SN", &field), (uint32_t)KOR_VPD_OK);
    EXPECT_EQ(std::string((const char*)field.Value, field.Length), "ABCDEFGHIJ");
    ASSERT_EQ(_KorVexaFindVpdField(vpd, KOR_VPD_CHECKSUM, "RV", &field), (uint32_t)KOR_VPD_OK);
    EXPECT_EQ(field.Length, 6);
}

TEST_F(VexaVpdEngine, CreateAndDeleteFields) {
    ASSERT_EQ(_KorVexaCreateEmptyVpd(13, vpd), (uint32_t)KOR_VPD_NO_SPACE);
    ASSERT_EQ(_KorVexaCreateEmptyVpd(1024, vpd), (uint32_t)KOR_VPD_OK);
    KOR_VEXA_VPD_FIELD field = {};
    field.Kind = KOR_VPD_READ_ONLY_FIELD;
    memcpy(field.Keyword, "SN", 2);
    memcpy(field.Value, "0011", 4);
    field.Length = 4;
    ASSERT_EQ(_KorVexaCreateVpdField(vpd, &field), (uint32_t)KOR_VPD_OK);
    EXPECT_EQ(_KorVexaCreateVpdField(vpd, &field), (uint32_t)KOR_VPD_FIELD_EXISTS);
    field.Kind = KOR_VPD_READ_WRITE_FIELD;
    memcpy(field.Keyword, "V1", 2);
    ASSERT_EQ(_KorVexaCreateVpdField(vpd, &field), (uint32_t)KOR_VPD_OK);
    std::vector<std::string> keys;
    KOR_VEXA_VPD_FIELD it;
    for (uint32_t r = _KorVexaGetFirstVpdField(vpd, &it); r == KOR_VPD_OK; r = _KorVexaGetNextVpdField(vpd, &it)) {
        keys.push_back(it.Kind == KOR_VPD_IDENTIFIER ? "id" : std::string(it.Keyword, 2));
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "SN", "V1"}));
    EXPECT_EQ(SumThroughChecksum(Export(vpd)), 0);
    ASSERT_EQ(_KorVexaDeleteVpdField(vpd, KOR_VPD_READ_ONLY_FIELD, "SN"), (uint32_t)KOR_VPD_OK);
    EXPECT_EQ(_KorVexaDeleteVpdField(vpd, KOR_VPD_READ_ONLY_FIELD, "SN"), (uint32_t)KOR_VPD_END);
    EXPECT_EQ(SumThroughChecksum(Export(vpd)), 0);
    EXPECT_STREQ(_KorVexaGetVpdErrorString(13), "VPD is blank/empty");
    EXPECT_STREQ(_KorVexaGetVpdErrorString(14), "Unknown error Code");
}

// On a simulated adapter.
class VexaTlvHost : public VexaHost {
protected:
    void SetUp() override {
        VexaHost::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartHost({VexaFunction(0xAF, 0, 0x1592)}));
        ASSERT_EQ(KorInitializeAdapter(Location(0xAF, 0), nullptr, &handle, kUpdateFlags), KOR_SUCCESS);
        adapter = _KorGetAdapterFromHandle(handle);
        g_read = adapter->Operations.ReadEeprom16;
        g_write = adapter->Operations.WriteEeprom16;
    }
    void TearDown() override {
        if (handle != nullptr) {
            adapter->Operations.ReadEeprom16 = g_read;
            adapter->Operations.WriteEeprom16 = g_write;
            EXPECT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
        }
        VexaHost::TearDown();
    }
    // Shadow-RAM words through slot wrappers: a read of one chosen word fails, writes are counted.
    static KOR_STATUS FailingRead(KOR_ADAPTER_HANDLE h, uint32_t word, uint16_t* value) {
        return word == g_failWord ? KOR_EEPROM_READ_FAILED : g_read(h, word, value);
    }
    static KOR_STATUS CountedWrite(KOR_ADAPTER_HANDLE h, uint32_t word, uint16_t value) {
        ++g_writes;
        return g_write(h, word, value);
    }
    uint32_t TlvOffset(uint16_t type) {
        uint32_t offset = 0;
        EXPECT_EQ(KorGetTlvOffset(handle, type, 0, 0, &offset), KOR_SUCCESS);
        return offset;
    }
    static inline KOR_SLOT_ReadEeprom16 g_read = nullptr;
    static inline KOR_SLOT_WriteEeprom16 g_write = nullptr;
    static inline uint32_t g_failWord = ~0u;
    static inline uint32_t g_writes = 0;
    KOR_ADAPTER_HANDLE handle = nullptr;
    KorAdapter* adapter = nullptr;
};

TEST_F(VexaTlvHost, VpdSerialNumberIsReadFromTheTlv) {
    uint8_t buffer[32] = {};
    uint16_t size = sizeof(buffer);
    ASSERT_EQ(_KorVexaReadVpdData(handle, buffer, &size, "SN", 1), KOR_SUCCESS);
    EXPECT_EQ(std::string((const char*)buffer, size), "001E6C000000");
    size = 11;
    EXPECT_EQ(_KorVexaReadVpdData(handle, buffer, &size, "SN", 1), KOR_NOT_ENOUGH_SPACE);
    size = sizeof(buffer);
    EXPECT_EQ(_KorVexaReadVpdData(handle, buffer, &size, "EC", 1), KOR_HARDWARE_FAILURE);
    EXPECT_EQ(_KorVexaReadVpdData(handle, buffer, &size, "SN", 3), KOR_INVALID_PARAMETER);
    // Through the access layer: the keyword packed into a word.
    uint32_t length = sizeof(buffer);
    EXPECT_EQ(KorReadVpdData(handle, buffer, 'S' | 'N' << 8, 1, &length), KOR_SUCCESS);
    EXPECT_EQ(length, 12u);
}

TEST_F(VexaTlvHost, VpdLoadStopsAtAFailedReadAndWritesNothing) {
    const uint32_t vpd = TlvOffset(KOR_VEXA_TLV_VPD);
    ASSERT_NE(vpd, 0u);
    adapter->Operations.ReadEeprom16 = FailingRead;
    adapter->Operations.WriteEeprom16 = CountedWrite;
    g_failWord = vpd + 3;
    g_writes = 0;
    uint8_t buffer[32] = {};
    uint16_t size = sizeof(buffer);
    EXPECT_EQ(_KorVexaReadVpdData(handle, buffer, &size, "SN", 1), KOR_HARDWARE_FAILURE);
    const uint16_t serial[6] = {0x4142, 0x4344, 0x4546, 0x4748, 0x494A, 0x4B4C};
    EXPECT_EQ(_KorVexaWriteVpdData(handle, serial, 6, "SN", 1), KOR_HARDWARE_FAILURE);
    EXPECT_EQ(g_writes, 0u) << "nothing of a partly read VPD is written back";
    g_failWord = ~0u;
    size = sizeof(buffer);
    ASSERT_EQ(_KorVexaReadVpdData(handle, buffer, &size, "SN", 1), KOR_SUCCESS);
    EXPECT_EQ(std::string((const char*)buffer, size), "001E6C000000");
}

TEST_F(VexaTlvHost, VpdWriteChecksSizeAndNeverWritesPastTheTlv) {
    adapter->Operations.WriteEeprom16 = CountedWrite;
    g_writes = 0;
    const uint16_t tooLong[7] = {0x3030, 0x3030, 0x3030, 0x3030, 0x3030, 0x3030, 0x3030};
    EXPECT_EQ(_KorVexaWriteVpdData(handle, tooLong, 7, "SN", 1), KOR_INPUT_FILE_SIZE_INCORRECT);
    // The factory TLV holds exactly its VPD: the aligned layout needs one word more, so the
    // save refuses before it writes anything.
    const uint16_t serial[5] = {0x4142, 0x4344, 0x4546, 0x4748, 0x494A};
    EXPECT_EQ(_KorVexaWriteVpdData(handle, serial, 5, "SN", 1), KOR_HARDWARE_FAILURE);
    EXPECT_EQ(g_writes, 0u);
    EXPECT_EQ(KorValidateEepromChecksum(handle), KOR_SUCCESS);
}

TEST_F(VexaTlvHost, TlvWritesKeepTheShadowRamChecksumValid) {
    uint16_t words[8] = {};
    uint16_t length = 0;
    ASSERT_EQ(_KorVexaGetTlvBuffer(handle, words, 8, &length, KOR_VEXA_TLV_FWLOG_DEFAULTS), KOR_SUCCESS);
    ASSERT_EQ(length, 1);
    EXPECT_EQ(_KorVexaGetTlvBuffer(handle, words, 0, &length, KOR_VEXA_TLV_FWLOG_DEFAULTS), KOR_NOT_ENOUGH_SPACE);
    EXPECT_EQ(length, 1) << "the needed length is reported";

    const uint16_t two[2] = {1, 2};
    EXPECT_EQ(_KorVexaSetFwLoggingDefaults(handle, two, 2), KOR_INPUT_FILE_SIZE_INCORRECT);
    const uint16_t value = 0x5A5A;
    ASSERT_EQ(_KorVexaSetFwLoggingDefaults(handle, &value, 1), KOR_SUCCESS);
    ASSERT_EQ(_KorVexaGetTlvBuffer(handle, words, 8, &length, KOR_VEXA_TLV_FWLOG_DEFAULTS), KOR_SUCCESS);
    EXPECT_EQ(words[0], 0x5A5A);
    EXPECT_EQ(KorValidateEepromChecksum(handle), KOR_SUCCESS) << "the checksum follows the TLV write";

    // The factory LLDP agent TLV has one word: there is no second word to set.
    EXPECT_EQ(_KorVexaSetLldpAgentPfa(handle, 0, 0), KOR_HARDWARE_FAILURE);
    EXPECT_EQ(KorValidateEepromChecksum(handle), KOR_SUCCESS);
}

}  // namespace
