// The settings TLVs of the simulated factory PFA and the NVM identity changes of a flash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/vexa/vexa_flash_identity.h"
#include "model/vexa/vexa_flash_layout.h"
#include "model/flash_store.h"
#include "model/vexa/vexa_pfa_settings.h"
#include "support.h"

namespace hostsim::vexa {
namespace {

using hostsim::FlashStore;

std::vector<uint16_t> Tlv(const std::vector<uint16_t>& sr, uint16_t type) {
    uint32_t lengthWord = 0;
    uint16_t length = 0;
    if (!findPfaTlv(sr.data(), (uint32_t)sr.size(), type, &lengthWord, &length)) {
        return {};
    }
    return std::vector<uint16_t>(sr.begin() + lengthWord + 1, sr.begin() + lengthWord + 1 + length);
}

TEST(VexaPfaSettings, FactoryPfaHoldsTheSettingsTlvs) {
    const std::vector<uint16_t> sr = buildShadowRam(FactoryImageOptions{});
    // Count word 5: two (id, value) pairs; the option ROM enabled.
    EXPECT_EQ(Tlv(sr, kTlvFeatureConfig), (std::vector<uint16_t>{5, kFeatureOromEnable, 1, 0x0018, 0}));
    EXPECT_EQ(Tlv(sr, kTlvImmediateFields), (std::vector<uint16_t>{3, 0x0001, 0x0000}));
    // "1.2.3": its bytes in order, the first of each pair in the low byte, zeros to 32 bytes.
    std::vector<uint16_t> version(kPackageVersionWords, 0);
    version[0] = 0x2E31;
    version[1] = 0x2E32;
    version[2] = 0x0033;
    EXPECT_EQ(Tlv(sr, kTlvPackageVersion), version);
    EXPECT_EQ(readPackageVersion(sr.data(), (uint32_t)sr.size()), kFactoryPackageVersion);
    // A text of the TLV's full 32 bytes reads back whole.
    const std::string longest(2 * kPackageVersionWords, 'x');
    std::vector<uint16_t> words = sr;
    uint32_t lengthWord = 0;
    uint16_t length = 0;
    ASSERT_TRUE(findPfaTlv(words.data(), (uint32_t)words.size(), kTlvPackageVersion, &lengthWord, &length));
    const std::vector<uint16_t> full = packageVersionWords(longest);
    std::copy(full.begin(), full.end(), words.begin() + lengthWord + 1);
    EXPECT_EQ(readPackageVersion(words.data(), (uint32_t)words.size()), longest);
    EXPECT_EQ(Tlv(sr, kTlvBootCapabilities).size(), 1u);
    EXPECT_EQ(Tlv(sr, kTlvPxeVersion).size(), 1u);
    // The PFA still ends before the VPD area it must not reach.
    EXPECT_LT(0x100u + sr[0x100], (uint32_t)sr[kSrVpdPointer]);
}

TEST(VexaFlashIdentity, RunningAndPendingIdentityLandInTheirBanks) {
    lumora_test::TempDir tmp;
    const std::string path = tmp.str() + "/flash.bin";
    {
        FlashStore flash(path, 16u << 20);
        const auto image = flattenImage(buildFactoryImage(FactoryImageOptions{}), flash.size());
        ASSERT_TRUE(flash.replace(0, image.data(), (uint32_t)image.size()));
    }
    writeRunningNvmIdentity(path, {0x80023456, 0x4032});
    writePendingNvmIdentity(path, {0x80031111, 0x4033});
    FlashStore flash(path, 16u << 20);
    std::vector<uint16_t> sr(kShadowRamWords);
    ASSERT_TRUE(flash.read(0, sr.data(), kShadowRamBytes));
    EXPECT_EQ(sr[kSrEtrackLow] | (uint32_t)sr[kSrEtrackHigh] << 16, 0x80023456u);
    EXPECT_EQ(sr[kSrNvmVersion], 0x4032);
    EXPECT_EQ(sr[kSrChecksum], shadowRamChecksum(sr.data(), kShadowRamWords));
    // The NVM banks' copies: the active first bank with the running identity, the second with
    // the pending one, both behind the same CSS header.
    const ModuleGeometry* nvm = factoryModule(kModuleNvm);
    const uint32_t copy = nvmModuleWordsBeforeCopy(2) * 2;
    uint16_t words[2] = {};
    ASSERT_TRUE(flash.read(nvm->firstBank + copy + 2 * kSrEtrackLow, words, 4));
    EXPECT_EQ(words[0] | (uint32_t)words[1] << 16, 0x80023456u);
    ASSERT_TRUE(flash.read(nvm->firstBank + nvm->bankSize + copy + 2 * kSrEtrackLow, words, 4));
    EXPECT_EQ(words[0] | (uint32_t)words[1] << 16, 0x80031111u);

    spoilShadowRamChecksum(path);
    ASSERT_TRUE(flash.read(0, sr.data(), kShadowRamBytes));
    EXPECT_NE(sr[kSrChecksum], shadowRamChecksum(sr.data(), kShadowRamWords));
}

}  // namespace
}  // namespace hostsim::vexa
