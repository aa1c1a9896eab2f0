// The word-level NVM configuration operations on a stand-in adapter: the words of each layout,
// the NVM reload through MAC register 0x10, the record search and the capability flags.
#include <gtest/gtest.h>

#include "parvox_mac_types.h"
#include "vosk_mac_types.h"
#include "host/host.h"
#include "host_fixture.h"
#include "zor.h"
#include "zor_adapter_fixture.h"

using namespace zortest;

namespace {

constexpr KOR_MAC_TYPE kPlainMacType = 0x10001;

class NvmConfig : public ZorAdapterTest {
protected:
    void Open(KOR_MODULE_ID module) {
        nvm = FakeNvm{};
        nvm.words.assign(0x400, 0);
        open(kPlainMacType, module);
    }
};

// Words 11, 12 and 15 where each layout keeps them, written and read back.
TEST_F(NvmConfig, IdentityAndSetupWordsByLayout) {
    const struct {
        KOR_MODULE_ID module;
        uint32_t word11, word12, word15;
        uint32_t shift;  // the protocol field's lowest bit
    } layouts[] = {
        {KOR_TREMIX_MODULE_ID, 11, 12, 15, 9}, {KOR_PARVOX_MODULE_ID, 0x108, 0x109, 0x107, 8},  // behind word 6 = 0x100
    };
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.module);
        Open(l.module);
        nvm.words[6] = 0x100;
        ASSERT_EQ(_ZorWriteWord11(handle, 0x1E6C), ZOR_SUCCESS);
        ASSERT_EQ(_ZorWriteWord12(handle, 0x0003), ZOR_SUCCESS);
        EXPECT_EQ(nvm.words[l.word11], 0x1E6C);
        EXPECT_EQ(nvm.words[l.word12], 0x0003);
        uint16_t value = 0;
        ASSERT_EQ(_ZorReadWord11(handle, &value), ZOR_SUCCESS);
        EXPECT_EQ(value, 0x1E6C);
        ASSERT_EQ(_ZorReadWord12(handle, &value), ZOR_SUCCESS);
        EXPECT_EQ(value, 0x0003);
        EXPECT_EQ(nvm.checksumUpdates, 2);

        nvm.words[l.word15] = 0xF0FF;
        ASSERT_EQ(_ZorSetSetupProtocol(handle, 2), ZOR_SUCCESS);
        const uint16_t mask = l.shift == 8 ? 0x700 : 0x600;
        EXPECT_EQ(nvm.words[l.word15], (uint16_t)((0xF0FF & ~mask) | 2 << l.shift));
        ASSERT_EQ(_ZorGetSetupProtocol(handle, &value), ZOR_SUCCESS);
        EXPECT_EQ(value, 2);
        EXPECT_EQ(_ZorSetSetupProtocol(handle, 8), ZorStatusValue(ZOR_BAD_PARAMETER)) << "beyond the field";
        closeAdapter();
    }
    Open(KOR_PARVOX_MODULE_ID);
    nvm.words[6] = 0xFFFF;
    uint16_t value = 0;
    EXPECT_EQ(_ZorReadWord11(handle, &value), ZorStatusValue(ZOR_ERROR)) << "an unset pointer";
}

TEST_F(NvmConfig, NvmMapVersionFromWord0x18) {
    Open(KOR_PARVOX_MODULE_ID);
    nvm.words[0x18] = 0x2A30;
    uint8_t major = 0, minor = 0;
    ASSERT_EQ(_ZorGetNvmMapVersion(handle, &major, &minor), ZOR_SUCCESS);
    EXPECT_EQ(major, 2);
    EXPECT_EQ(minor, 0x30);
}

// The reload: bit 18 set, then cleared by the NVM after some polls, then bit 21.
uint32_t g_control = 0;
int g_pollsBeforeDone = 0;
std::vector<uint32_t> g_writes;
KOR_STATUS ReloadRead(KOR_ADAPTER_HANDLE, uint32_t reg, uint32_t* value) {
    if (reg != ZOR_REG_NVM_CONTROL)
        return 0xC86A2005;
    if ((g_control & ZOR_NVM_RELOAD_START) != 0 && g_pollsBeforeDone >= 0 && g_pollsBeforeDone-- == 0)
        g_control &= ~ZOR_NVM_RELOAD_START;
    *value = g_control;
    return 0;
}
KOR_STATUS ReloadWrite(KOR_ADAPTER_HANDLE, uint32_t, uint32_t value) {
    g_writes.push_back(value);
    g_control = value;
    return 0;
}

// The reload's waits run on a virtual-time host's clock.
class NvmReload : public ZorAdapterTestOn<lumora_test::SimulatedHostTest> {
protected:
    void SetUp() override {
        ZorAdapterTestOn<lumora_test::SimulatedHostTest>::SetUp();
        nlohmann::json description = hostsim::Host::preset("empty");
        description["settings"]["time_mode"] = "virtual";
        ASSERT_NO_FATAL_FAILURE(StartOs(description));
        nvm.words.assign(0x400, 0);
        open(kPlainMacType, KOR_PARVOX_MODULE_ID);
    }
};

TEST_F(NvmReload, ReloadSetsTheStartBitWaitsForItAndEnds) {
    adapter->Operations.ReadMacRegister32 = ReloadRead;
    adapter->Operations.WriteMacRegister32 = ReloadWrite;
    adapter->EepromInfo.Type = 1;
    EXPECT_EQ(_ZorReloadNvm(handle), ZorStatusValue(ZOR_UNSUPPORTED_FEATURE)) << "not a shadow RAM";
    adapter->EepromInfo.Type = 2;

    g_control = 0x5;
    g_pollsBeforeDone = 3;
    g_writes.clear();
    ASSERT_EQ(_ZorReloadNvm(handle), ZOR_SUCCESS);
    ASSERT_EQ(g_writes.size(), 2u);
    EXPECT_EQ(g_writes[0], 0x5u | ZOR_NVM_RELOAD_START);
    EXPECT_EQ(g_writes[1], 0x5u | ZOR_NVM_RELOAD_DONE);

    g_control = 0;
    g_pollsBeforeDone = -1;  // never clears
    g_writes.clear();
    EXPECT_EQ(_ZorReloadNvm(handle), ZorStatusValue(ZOR_BAD_EEPROM_IMAGE));
    EXPECT_EQ(g_writes.size(), 1u) << "no end bit after a timeout";
}

TEST(NvmConfigRecords, FindsTheFirstRecordOfItsTypeInsideTheList) {
    const uint16_t list[] = {0x10, 2, 0xAAAA, 0xBBBB, 0x20, 1, 0xCCCC, 0x20, 0, 0xFFFF};
    uint32_t offset = 0;
    ASSERT_EQ(_ZorFindNvmRecord(0x20, list, 10, &offset), ZOR_SUCCESS);
    EXPECT_EQ(offset, 6u);
    ASSERT_EQ(_ZorFindNvmRecord(0x10, list, 10, &offset), ZOR_SUCCESS);
    EXPECT_EQ(offset, 2u);
    EXPECT_EQ(_ZorFindNvmRecord(0x30, list, 10, &offset), 0xC86A0007u) << "the end marker";
    EXPECT_EQ(_ZorFindNvmRecord(0x20, list, 5, &offset), 0xC86A0007u) << "the record lies past the words given";
    const uint16_t runaway[] = {0x10, 0xFFF0, 0x20, 0};
    EXPECT_EQ(_ZorFindNvmRecord(0x20, runaway, 4, &offset), 0xC86A0007u) << "a length past the list";
}

TEST(NvmConfigRecords, CapabilityFlagsGainBit6WhenAsked) {
    const std::pair<uint16_t, uint16_t> cases[] = {
        {0x0010, 0x0050}, {0x0020, 0x0020}, {0x0021, 0x0061}, {0x0012, 0x0052},
        {0x0003, 0x0003}, {0x0050, 0x0050}, {0x0000, 0x0000},
    };
    for (auto [in, out] : cases) {
        uint16_t word = in;
        _ZorAdjustCapabilityFlags(&word);
        EXPECT_EQ(word, out) << std::hex << in;
    }
}

}  // namespace
