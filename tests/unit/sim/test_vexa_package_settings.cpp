// The NVM settings a package carries in its package data, on the simulated 100-gigabit firmware:
// read from the package data of 0x070A, kept until the new NVM is activated (by an EMP reset or
// a power cycle), then written into the PFA's TLVs with the shadow-RAM checksum kept valid.
#include <gtest/gtest.h>

#include <vector>

#include "model/vexa/vexa_flash_layout.h"
#include "model/vexa/vexa_package_settings.h"
#include "model/vexa/vexa_port_settings.h"
#include "test_vexa_nvm_support.h"

namespace {

using namespace hostsim::vexa;
using vexatest::command;
using vexatest::Descriptor;
using vexatest::NvmHost;

void put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}

// Package data: the two leading bytes, a byte-run TLV (type 17), then one type-16 TLV per
// setting.
std::vector<uint8_t> PackageData(const std::vector<PackageSetting>& settings) {
    std::vector<uint8_t> d = {0x01, 0x00};
    put16(d, 17);
    put16(d, 3);
    put16(d, 0);
    put16(d, 2);
    d.push_back('v');
    d.push_back('1');
    for (const PackageSetting& s : settings) {
        put16(d, 16);
        put16(d, (uint16_t)(3 + s.words.size()));
        put16(d, s.tlvType);
        put16(d, s.offset);
        put16(d, (uint16_t)s.words.size());
        for (uint16_t w : s.words) {
            put16(d, w);
        }
    }
    return d;
}

TEST(PackageSettingsOf, ReadsTheNvmSettingsOfPackageData) {
    std::vector<PackageSetting> out;
    const std::vector<uint8_t> two = PackageData({{0x14B, 0, {0x10}}, {0x153, 6, {1, 2}}});
    ASSERT_TRUE(packageSettingsOf(two, &out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].tlvType, 0x153);
    EXPECT_EQ(out[1].offset, 6);
    EXPECT_EQ(out[1].words, (std::vector<uint16_t>{1, 2}));
    EXPECT_TRUE(packageSettingsOf(PackageData({}), &out));
    EXPECT_TRUE(out.empty());

    struct Case {
        const char* what;
        std::vector<uint8_t> data;
    };
    std::vector<uint8_t> truncated = two;
    truncated.pop_back();
    std::vector<uint8_t> overclaim = PackageData({{0x14B, 0, {0x10}}});
    overclaim[overclaim.size() - 4] = 2;  // the count claims more words than the TLV holds
    std::vector<uint8_t> shortSetting = {0x01, 0x00, 16, 0, 1, 0, 0x4B, 0x01};
    const Case bad[] = {{"no leading bytes", {0x01}},
                        {"a TLV past the end", truncated},
                        {"a count past its TLV", overclaim},
                        {"a setting without its three words", shortSetting},
                        {"half a TLV header", {0x01, 0x00, 16, 0}}};
    for (const Case& c : bad) {
        EXPECT_FALSE(packageSettingsOf(c.data, &out)) << c.what;
    }
}

struct PackageSettingsHost : NvmHost {
    // 0x070A: the package's device data, alone (flag 5).
    uint16_t sendPackageData(hostsim::Function& f, std::vector<uint8_t> data) {
        Descriptor d = command(0x070A);
        d.set16(0, 0x2400);
        d.set8(19, 5);
        csrSend(f, d, &data);
        return d.retval();
    }
    // A valid NVM module in the free bank: a copy of the running one.
    void stageNvmCopy(hostsim::Function& f) {
        NvmEngine& nvm = model(f).firmware().nvm();
        std::vector<uint8_t> bank(nvm.bankSize(kModuleNvm));
        ASSERT_TRUE(nvm.flash().read(nvm.activeBank(kModuleNvm), bank.data(), (uint32_t)bank.size()));
        ASSERT_EQ(nvmErase(f, kModuleNvm), 0);
        for (uint32_t at = 0; at < bank.size(); at += 4096) {
            ASSERT_EQ(programNvm(f, kModuleNvm, at, {bank.begin() + at, bank.begin() + at + 4096}), 0);
        }
    }
    std::vector<uint16_t> tlv(hostsim::Function& f, uint16_t type) {
        std::vector<uint16_t> view(kShadowRamWords);
        for (uint32_t i = 0; i < kShadowRamWords; ++i) {
            view[i] = model(f).firmware().nvm().viewWord(i);
        }
        uint32_t lengthWord = 0;
        uint16_t length = 0;
        EXPECT_TRUE(findPfaTlv(view.data(), kShadowRamWords, type, &lengthWord, &length));
        return std::vector<uint16_t>(view.begin() + lengthWord + 1, view.begin() + lengthWord + 1 + length);
    }
};

TEST_F(PackageSettingsHost, SettingsLandInThePfaWhenTheNewNvmIsActivated) {
    for (bool byPowerCycle : {false, true}) {
        SCOPED_TRACE(byPowerCycle ? "power cycle" : "EMP reset");
        hostsim::Function& f = fn(byPowerCycle ? "0000:a2:00.0" : "0000:a0:00.0");
        const std::vector<uint16_t> cages = tlv(f, kTlvCagePowerOverride);
        ASSERT_EQ(cages.size(), 8u);
        // Settings outside a TLV, or for one the PFA lacks, are left out.
        ASSERT_EQ(sendPackageData(f, PackageData({{kTlvTxBalancing, 0, {0x0010}},
                                                  {kTlvCagePowerOverride, 7, {0x0155}},
                                                  {kTlvTxBalancing, 1, {0xDEAD}},
                                                  {0x7777, 0, {0xBEEF}}})),
                  0);
        EXPECT_EQ(keptPackageSettings(f).size(), 4u);
        stageNvmCopy(f);
        // Activating only the option ROM leaves them waiting for the NVM.
        ASSERT_EQ(activate(f, 0x10), 0);
        empr(f);
        EXPECT_EQ(tlv(f, kTlvTxBalancing), std::vector<uint16_t>{kFactoryTxBalancingWord});
        ASSERT_EQ(activate(f, 0x08), 0);
        if (byPowerCycle) {
            model(f).powerCycle();
        } else {
            empr(f);
        }
        std::vector<uint16_t> expected = cages;
        expected[7] = 0x0155;
        EXPECT_EQ(tlv(f, kTlvCagePowerOverride), expected);
        EXPECT_EQ(tlv(f, kTlvTxBalancing), std::vector<uint16_t>{0x0010});
        EXPECT_TRUE(keptPackageSettings(f).empty());
        Descriptor v = command(0x0706);
        v.set8(16, 1);
        csrSend(f, v);
        EXPECT_EQ(v.u16(18), 0xBABA) << "the checksum follows the settings";
    }
}

// Package data without settings drops what an earlier package left.
TEST_F(PackageSettingsHost, APackageWithoutSettingsDropsEarlierOnes) {
    hostsim::Function& f = fn("0000:a0:00.0");
    ASSERT_EQ(sendPackageData(f, PackageData({{kTlvTxBalancing, 0, {0x0010}}})), 0);
    EXPECT_EQ(keptPackageSettings(f).size(), 1u);
    ASSERT_EQ(sendPackageData(f, PackageData({})), 0);
    EXPECT_TRUE(keptPackageSettings(f).empty());
    stageNvmCopy(f);
    ASSERT_EQ(activate(f, 0x08), 0);
    empr(f);
    EXPECT_EQ(tlv(f, kTlvTxBalancing), std::vector<uint16_t>{kFactoryTxBalancingWord});
}

}  // namespace
