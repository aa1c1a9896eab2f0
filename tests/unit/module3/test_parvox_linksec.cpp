// The 10-gigabit LinkSec set-up and the simulated adapter's LinkSec engine: the registers the
// set-up programs from the caller's keys, its refusal without keys, and the engine's MAC-security
// test over the model, which tags, encrypts and checks the frames its data path moves.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "kor_linksec.h"
#include "private/parvox_i_linksec.h"
#include "private/parvox_i_offloads.h"
#include "test_parvox_loopback_fixture.h"

namespace parvoxitest {
namespace {

typedef KOR_STATUS (*FeatureTest)(BRUN_ADAPTER_NODE*, BRUN_TXRX_PARAMETERS*, KOR_LINK_SETTINGS*, volatile uint32_t*);

std::array<uint8_t, KOR_LINKSEC_KEY_BYTES> Key(uint8_t seed) {
    std::array<uint8_t, KOR_LINKSEC_KEY_BYTES> k{};
    for (size_t i = 0; i < k.size(); ++i) {
        k[i] = (uint8_t)(seed * 17 + i * 5 + 1);
    }
    return k;
}

uint32_t KeyWord(const std::array<uint8_t, KOR_LINKSEC_KEY_BYTES>& k, size_t word) {
    uint32_t v = 0;
    memcpy(&v, k.data() + 4 * word, sizeof(v));
    return v;
}

class ParvoxLinkSec : public ParvoxLoopback {
protected:
    uint32_t Reg(uint32_t offset) {
        uint32_t v = 0;
        EXPECT_EQ(KorReadMacRegister32(node_->AdapterHandle, offset, &v), KOR_SUCCESS);
        return v;
    }
    KOR_STATUS MacSecTest() {
        BRUN_TXRX_PARAMETERS p = {};
        p.PacketSize = 256;
        p.ConfirmEveryTransmit = 1;
        p.AcceptBroadcastPackets = 1;
        p.PacketFormat = 0xFF060001;
        const auto slot = node_->Diagnostics.BrunFuncTestMacSecOffload;
        if (slot == nullptr) {
            return KOR_NOT_IMPLEMENTED;
        }
        volatile uint32_t stop = 0;
        return reinterpret_cast<FeatureTest>(slot)(node_, &p, nullptr, &stop);
    }
};

TEST_F(ParvoxLinkSec, SwitchingOnProgramsTheCallersKeysAndIsRefusedWithoutThem) {
    ASSERT_NO_FATAL_FAILURE(StartNode(0x10FB));
    const KOR_ADAPTER_HANDLE h = node_->AdapterHandle;
    EXPECT_NE(KorGetAdapterCapabilities(h) & KOR_PARVOX_OFFLOAD_MACSEC, 0u);
    // No key was given: the engine stays off and nothing is written.
    const auto slot = _KorGetAdapterFromHandle(h)->Operations.SetOffloadMode;
    EXPECT_EQ(slot(h, KOR_PARVOX_OFFLOAD_MACSEC, 0), KOR_CONFIGURATION_FAILED);
    for (uint32_t offset : {0x8A04u, 0x8A1Cu, 0x8A28u, 0x8F04u, 0x8F20u}) {
        EXPECT_EQ(Reg(offset), 0u) << std::hex << offset;
    }
    const auto tx = Key(1);
    const auto rx = Key(2);
    ASSERT_EQ(KorSetLinkSecKeys(h, tx.data(), rx.data()), KOR_SUCCESS);
    // The default record, filled again, keeps the caller's keys.
    ASSERT_EQ(_KorParvoxSetLinkSecDefaults(h), KOR_SUCCESS);
    ASSERT_EQ(KorSetOffloadMode(h, KOR_PARVOX_OFFLOAD_MACSEC), KOR_SUCCESS);
    // Integrity and confidentiality, the SCI included, the threshold's upper 24 bits.
    EXPECT_EQ(Reg(0x8A04), 0xFFFF00u | 1u << 5 | 2u);
    EXPECT_EQ(Reg(0x8A10) & 0x18u, 0x18u) << "the second association is selected";
    EXPECT_EQ(Reg(0x8A14), __builtin_bswap32(1u));
    for (size_t w = 0; w < 4; ++w) {
        EXPECT_EQ(Reg(0x8A1C + 4 * (uint32_t)w), KeyWord(tx, w)) << w;
        EXPECT_EQ(Reg(0x8F20 + 4 * (uint32_t)w), KeyWord(rx, w)) << w;
    }
    EXPECT_EQ(Reg(0x8F04) & 0xFCu, 0x80u | 2u << 2) << "strict checking, receive on, no replay window";
    EXPECT_EQ(Reg(0x8F10), 4u);
    EXPECT_EQ(Reg(0x8F18), 0x1000000u);
    uint8_t mac[6] = {};
    ASSERT_EQ(KorReadAdapterMacAddress(h, mac), KOR_SUCCESS);
    EXPECT_EQ(Reg(0x8A08), (uint32_t)mac[0] | mac[1] << 8 | mac[2] << 16 | (uint32_t)mac[3] << 24);
    EXPECT_EQ(Reg(0x8F0C) & 0xFFFFu, (uint32_t)mac[4] | mac[5] << 8);
    // Off clears the modes; on again programs the engine again (the record's mark is cleared).
    ASSERT_EQ(KorSetOffloadMode(h, 0x40), KOR_SUCCESS);
    EXPECT_EQ(Reg(0x8A04) & 3u, 0u);
    EXPECT_EQ(Reg(0x8F04) & 0xCu, 0u);
    EXPECT_EQ(_KorGetAdapterFromHandle(h)->LinkSec.Initialized, 0);
    ASSERT_EQ(KorSetOffloadMode(h, KOR_PARVOX_OFFLOAD_MACSEC), KOR_SUCCESS);
    EXPECT_EQ(Reg(0x8A04) & 3u, 2u);
    EXPECT_EQ(Reg(0x8F04) & 0xCu, 8u);
}

TEST_F(ParvoxLinkSec, TqaHasNoLinkSec) {
    ASSERT_NO_FATAL_FAILURE(StartNode(0x10C8));
    const KOR_ADAPTER_HANDLE h = node_->AdapterHandle;
    EXPECT_EQ(KorGetAdapterCapabilities(h) & KOR_PARVOX_OFFLOAD_MACSEC, 0u);
    EXPECT_EQ(_KorParvoxSetupLinkSec(h, true, true), KOR_FEATURE_UNSUPPORTED_BY_ADAPTER);
    EXPECT_EQ(_KorParvoxSetupLinkSec(h, false, false), KOR_SUCCESS);
    EXPECT_EQ(node_->Diagnostics.BrunFuncTestMacSecOffload, nullptr);
    EXPECT_EQ(MacSecTest(), KOR_NOT_IMPLEMENTED);
}

class ParvoxLinkSecGenerations : public ParvoxLinkSec, public ::testing::WithParamInterface<Generation> {};

TEST_P(ParvoxLinkSecGenerations, MacSecTestPassesWithTheKeysAndFailsWhenTheyDoNotMatch) {
    ASSERT_NO_FATAL_FAILURE(StartNode(GetParam().deviceId));
    const KOR_ADAPTER_HANDLE h = node_->AdapterHandle;
    // Without keys the set-up is refused and the frames come back unprocessed.
    EXPECT_EQ(MacSecTest(), BRUN_STATUS_PACKET_FAILED_VALIDATION);
    const auto key = Key(3);
    ASSERT_EQ(KorSetLinkSecKeys(h, key.data(), key.data()), KOR_SUCCESS);
    EXPECT_EQ(MacSecTest(), KOR_SUCCESS);
    const struct {
        const char* what;
        uint8_t receiveSeed;
        int64_t keyIgnored;
    } cases[] = {{"the receiver holds another key", 4, 0}, {"the transmit side ignores its key", 3, 1}};
    for (const auto& c : cases) {
        const auto rx = Key(c.receiveSeed);
        ASSERT_EQ(KorSetLinkSecKeys(h, key.data(), rx.data()), KOR_SUCCESS);
        SetFault("linksec_key_ignored", c.keyIgnored);
        EXPECT_EQ(MacSecTest(), BRUN_STATUS_PACKET_FAILED_VALIDATION) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Generations, ParvoxLinkSecGenerations,
                         ::testing::Values(kGenerations[1], kGenerations[3], kGenerations[7]),
                         [](const ::testing::TestParamInfo<Generation>& info) { return info.param.name; });

}  // namespace
}  // namespace parvoxitest
