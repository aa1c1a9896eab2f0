// The checks before a 100-gigabit update on a simulated adapter: the firmware's answers to a
// package's component table, the image size, the validation of an image's CSS headers and
// security revisions against the flash (with the caller's flash ownership kept, in recovery
// mode and on a blank flash), end of manufacturing and the DPLL upgrade wait.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kor_flash_verify.h"
#include "kor_ops_logic.h"
#include "kor_update_package.h"
#include "model/function.h"
#include "model/vexa/vexa_flash_layout.h"
#include "model/flash_store.h"
#include "model/vexa/vexa_identity.h"
#include "private/vexa_i_flash_banks.h"
#include "private/vexa_i_image_write.h"
#include "private/vexa_i_nvm.h"
#include "private/vexa_i_update_checks.h"
#include "shared/vexa_common.h"
#include "shared/vexa_nvm.h"
#include "test_vexa_bringup_fixture.h"

namespace {

namespace sim = hostsim::vexa;

constexpr uint8_t kBus = 0xAD;
constexpr uint16_t kDeviceId = 0x1592;
constexpr uint32_t kUniform = 0x400000;
constexpr uint32_t kFactoryEtrack = 0x80018A5Cu;

std::vector<uint8_t> Image(uint16_t deviceId, uint32_t nvmSrev, uint32_t oromSrev) {
    sim::FactoryImageOptions o;
    o.deviceId = deviceId;
    o.sharedMacType = sim::identifyDevice(kDeviceId).sharedMacType;
    o.mac = {0x00, 0x1e, 0x6c, 0x00, 0x00, 0x00};
    o.versions.nvmSrev = nvmSrev;
    o.versions.oromSrev = oromSrev;
    return sim::flattenImage(sim::buildFactoryImage(o), o.flashSize);
}

// A component-table entry: classification, identifier, index, stamp, string type and length,
// the version string.
std::vector<uint8_t> Entry(uint16_t identifier, uint32_t stamp, uint16_t classification = 10) {
    const std::string version = "4.30";
    std::vector<uint8_t> e(11 + version.size());
    memcpy(&e[0], &classification, 2);
    memcpy(&e[2], &identifier, 2);
    e[4] = 0;
    memcpy(&e[5], &stamp, 4);
    e[9] = 1;
    e[10] = (uint8_t)version.size();
    memcpy(&e[11], version.data(), version.size());
    return e;
}

class VexaUpdateChecks : public vexatest::VexaHost {
protected:
    void TearDown() override {
        if (handle_ != nullptr) {
            EXPECT_EQ(KorReleaseAdapter(handle_), KOR_SUCCESS);
        }
        VexaHost::TearDown();
    }
    void Start(const std::map<std::string, int64_t>& faults = {}) {
        StartHost({vexatest::VexaFunction(kBus, 0, kDeviceId, faults)});
        ASSERT_EQ(KorInitializeAdapter(vexatest::Location(kBus, 0), nullptr, &handle_, vexatest::kUpdateFlags),
                  KOR_SUCCESS);
        context_ = _KorVexaGetContext(handle_);
        ASSERT_NE(context_, nullptr);
    }
    hostsim::Function& Fn() { return *host().function(hostsim::PciLocation{0, kBus, 0, 0}); }
    void SetFault(const std::string& knob, int64_t value) {
        Fn().update([&](hostsim::FunctionDescription& d) { d.faults[knob] = value; });
    }
    // A table with the given components present (NVM, option ROM, netlist entries) and the
    // answers marked unanswered.
    KOR_PASS_COMPONENT_TABLE Table(std::vector<uint8_t>* nvm, std::vector<uint8_t>* orom,
                                   std::vector<uint8_t>* netlist) {
        KOR_PASS_COMPONENT_TABLE t = {};
        std::vector<uint8_t>* entries[KOR_PACKAGE_SLOTS] = {nvm, orom, netlist};
        for (uint32_t i = 0; i < KOR_PACKAGE_SLOTS; ++i) {
            if (entries[i] != nullptr) {
                t.Component[i] = {entries[i]->data(), (uint16_t)entries[i]->size(), 1};
            }
            t.Answer[i][0] = t.Answer[i][1] = 0xEE;
        }
        t.PackageData = package_.data();
        t.PackageDataLength = (uint16_t)package_.size();
        return t;
    }
    KOR_STATUS Prepare(KOR_PASS_COMPONENT_TABLE* t, uint32_t flags) {
        return KorPrepareUpdate(handle_, t, sizeof(*t), nullptr, 0, 0, flags);
    }

    KOR_ADAPTER_HANDLE handle_ = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context_ = nullptr;
    std::vector<uint8_t> package_ = std::vector<uint8_t>(40, 0x5A);
};

// Each present component gets the firmware's pair: the same, an older and a newer stamp, an
// entry that is none, and the answers only a firmware's own reasons give (a refused security
// revision, a bad image, accepted only in recovery).
TEST_F(VexaUpdateChecks, EachComponentGetsTheFirmwaresAnswer) {
    Start();
    struct Case {
        const char* name;
        int64_t forced;
        std::vector<uint8_t> nvm;
        uint8_t response, code;
    };
    const Case cases[] = {
        {"same", 0, Entry(6, kFactoryEtrack), 1, 1},
        {"older", 0, Entry(6, kFactoryEtrack - 1), 1, 2},
        {"newer", 0, Entry(6, kFactoryEtrack + 1), 0, 0},
        {"not an entry", 0, Entry(6, kFactoryEtrack + 1, 9), 2, 8},
        {"unknown component", 0, Entry(3, 1), 2, 6},
        {"security revision", 0x0207, Entry(6, kFactoryEtrack + 1), 2, 7},
        {"bad image", 0x0204, Entry(6, kFactoryEtrack + 1), 2, 4},
        {"recovery only", 0x0300, Entry(6, kFactoryEtrack + 1), 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetFault("component_answer", c.forced);
        std::vector<uint8_t> nvm = c.nvm;
        std::vector<uint8_t> orom = Entry(5, 0xFFFFFFFF);
        std::vector<uint8_t> netlist = Entry(8, 0xFFFFFFFF);
        KOR_PASS_COMPONENT_TABLE t = Table(&nvm, &orom, &netlist);
        ASSERT_EQ(Prepare(&t, kUniform), KOR_SUCCESS);
        EXPECT_EQ(t.Answer[KOR_PACKAGE_SLOT_NVM][0], c.response);
        EXPECT_EQ(t.Answer[KOR_PACKAGE_SLOT_NVM][1], c.code);
        const uint8_t other = c.forced != 0 ? (uint8_t)(c.forced >> 8) : 0;
        EXPECT_EQ(t.Answer[KOR_PACKAGE_SLOT_OPTION_ROM][0], other);
        EXPECT_EQ(t.Answer[KOR_PACKAGE_SLOT_NETLIST][0], other);
    }
}

// Components the flags skip are neither sent nor counted: the last one sent closes the
// table, so the firmware takes no further entry without new package data.
TEST_F(VexaUpdateChecks, SkippedComponentsAreNotCounted) {
    Start();
    struct Case {
        uint32_t flags;
        bool orom, netlist;
    };
    const Case cases[] = {{kUniform, true, true},
                          {kUniform | 0x4, false, true},
                          {kUniform | 0x800, true, false},
                          {kUniform | 0x4 | 0x800, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        std::vector<uint8_t> nvm = Entry(6, kFactoryEtrack + 1);
        std::vector<uint8_t> orom = Entry(5, 0xFFFFFFFF);
        std::vector<uint8_t> netlist = Entry(8, 0xFFFFFFFF);
        KOR_PASS_COMPONENT_TABLE t = Table(&nvm, &orom, &netlist);
        ASSERT_EQ(Prepare(&t, c.flags), KOR_SUCCESS);
        EXPECT_EQ(t.Answer[KOR_PACKAGE_SLOT_NVM][0], 0);
        EXPECT_EQ(t.Answer[KOR_PACKAGE_SLOT_OPTION_ROM][0], c.orom ? 0 : 0xEE);
        EXPECT_EQ(t.Answer[KOR_PACKAGE_SLOT_NETLIST][0], c.netlist ? 0 : 0xEE);
        uint8_t response = 0, code = 0;
        ASSERT_EQ(_KorVexaAcquireToolsAq(handle_), KOR_SUCCESS);
        EXPECT_NE(vexa_nvm_pass_component_tbl(&context_->Hw, nvm.data(), (uint16_t)nvm.size(), 2, &response, &code),
                  VEXA_SUCCESS);
        ASSERT_EQ(_KorVexaReleaseToolsAq(handle_), KOR_SUCCESS);
    }
    // Bad tables: none, no package data, a present slot without its entry, nothing present.
    std::vector<uint8_t> nvm = Entry(6, 1);
    KOR_PASS_COMPONENT_TABLE t = Table(&nvm, nullptr, nullptr);
    EXPECT_EQ(KorPrepareUpdate(handle_, nullptr, 0, nullptr, 0, 0, kUniform), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorPrepareUpdate(handle_, &t, sizeof(t) - 1, nullptr, 0, 0, kUniform), KOR_INVALID_PARAMETER);
    t.PackageData = nullptr;
    EXPECT_EQ(Prepare(&t, kUniform), KOR_INVALID_PARAMETER);
    t = Table(&nvm, nullptr, nullptr);
    t.Component[KOR_PACKAGE_SLOT_NETLIST].Present = 1;
    EXPECT_EQ(Prepare(&t, kUniform), KOR_INVALID_PARAMETER);
    t = Table(nullptr, nullptr, nullptr);
    EXPECT_EQ(Prepare(&t, kUniform), KOR_INVALID_PARAMETER);
    // Without the uniform flow nothing is sent.
    t = Table(&nvm, nullptr, nullptr);
    EXPECT_EQ(Prepare(&t, 0), KOR_SUCCESS);
    EXPECT_EQ(t.Answer[KOR_PACKAGE_SLOT_NVM][0], 0xEE);
    EXPECT_EQ(context_->FlashOwnershipHeld, 0);
}

// The image size must lie between 0x7FF000 and 0x1000000 bytes.
TEST_F(VexaUpdateChecks, ImageSizeBounds) {
    Start();
    std::vector<uint8_t> image(0x1000001, 0xFF);
    for (const uint32_t size : {0x7FEFFFu, 0x7FF000u, 0x1000000u, 0x1000001u}) {
        const KOR_STATUS expected = size >= 0x7FF000 && size <= 0x1000000 ? KOR_SUCCESS : KOR_FLASH_IMAGE_BAD;
        EXPECT_EQ(KorPrepareUpdate(handle_, nullptr, 0, image.data(), size, 1, 0x20), expected) << std::hex << size;
    }
}

// Security revisions below the adapter's minimum are refused, equal ones pass; the option
// ROM counts only when the flags ask for it; a header naming another device is a bad image.
TEST_F(VexaUpdateChecks, ValidationRefusesRollbackAndForeignHeaders) {
    Start();
    struct Case {
        const char* name;
        uint16_t deviceId;
        uint32_t nvmSrev, oromSrev, flags;
        KOR_STATUS status;
    };
    const Case cases[] = {
        {"equal revisions", kDeviceId, 1, 1, 0x7FFFFFFF, KOR_SUCCESS},
        {"lower NVM revision", kDeviceId, 0, 1, 0x7FFFFFFF, KOR_LOWER_SECURITY_REVISION},
        {"lower option ROM, option ROM checked", kDeviceId, 1, 0, 0x7FFFFFFF, KOR_LOWER_SECURITY_REVISION},
        {"lower option ROM, option ROM left out", kDeviceId, 1, 0, 0x7FFFFFBF, KOR_SUCCESS},
        {"another device", 0x1593, 2, 2, 0x7FFFFFFF, KOR_FLASH_IMAGE_BAD},
        {"another device, revisions only", 0x1593, 2, 2, 0x1, KOR_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> image = Image(c.deviceId, c.nvmSrev, c.oromSrev);
        EXPECT_EQ(KorValidateImageForUpdate(handle_, c.flags, image.data(), (uint32_t)image.size()), c.status);
        EXPECT_EQ(context_->FlashOwnershipHeld, 0);
    }
    // The preparation runs the same validation.
    const std::vector<uint8_t> lower = Image(kDeviceId, 0, 1);
    EXPECT_EQ(KorPrepareUpdate(handle_, nullptr, 0, lower.data(), (uint32_t)lower.size(), 1, 0),
              KOR_LOWER_SECURITY_REVISION);
}

// The checks hand the caller back the flash ownership it had: held stays held, free stays
// free.
TEST_F(VexaUpdateChecks, ValidationKeepsTheCallersFlashOwnership) {
    Start();
    const std::vector<uint8_t> image = Image(kDeviceId, 1, 1);
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held);
        if (held) {
            ASSERT_EQ(KorAcquireFlashOwnership(handle_, 1), KOR_SUCCESS);
        }
        EXPECT_EQ(KorValidateImageForUpdate(handle_, 0x7FFFFFFF, image.data(), (uint32_t)image.size()), KOR_SUCCESS);
        EXPECT_EQ(context_->FlashOwnershipHeld, held ? 1 : 0);
        bool disabled = true;
        EXPECT_EQ(KorIsSecurityCheckDisabled(handle_, &disabled), KOR_SUCCESS);
        EXPECT_FALSE(disabled);
        EXPECT_EQ(context_->FlashOwnershipHeld, held ? 1 : 0);
        if (held) {
            ASSERT_EQ(KorReleaseFlashOwnership(handle_), KOR_SUCCESS);
        }
    }
}

// In recovery mode the revisions the flash still gives are compared: a rollback is refused.
TEST_F(VexaUpdateChecks, RecoveryModeStillRefusesARollback) {
    Start({{"fw_recovery", 1}});
    ASSERT_TRUE(_KorVexaIsInRecoveryMode(handle_));
    const std::vector<uint8_t> lower = Image(kDeviceId, 0, 1);
    const std::vector<uint8_t> same = Image(kDeviceId, 1, 1);
    EXPECT_EQ(KorValidateImageForUpdate(handle_, 0x7FFFFFFF, lower.data(), (uint32_t)lower.size()),
              KOR_LOWER_SECURITY_REVISION);
    EXPECT_EQ(KorValidateImageForUpdate(handle_, 0x7FFFFFFF, same.data(), (uint32_t)same.size()), KOR_SUCCESS);
}

// On a blank flash the image's own NVM header must still name this device.
TEST_F(VexaUpdateChecks, BlankFlashChecksWhatTheImageShows) {
    Start({{"blank_flash", 1}});
    ASSERT_EQ(_KorVexaGetFlashAccessMode(handle_), 4u);
    const std::vector<uint8_t> mine = Image(kDeviceId, 1, 1);
    const std::vector<uint8_t> foreign = Image(0x1593, 1, 1);
    EXPECT_EQ(KorPrepareUpdate(handle_, nullptr, 0, mine.data(), (uint32_t)mine.size(), 1, kUniform), KOR_SUCCESS);
    EXPECT_EQ(KorPrepareUpdate(handle_, nullptr, 0, foreign.data(), (uint32_t)foreign.size(), 1, kUniform),
              KOR_FLASH_IMAGE_BAD);
    EXPECT_EQ(KorPrepareUpdate(handle_, nullptr, 0, foreign.data(), (uint32_t)foreign.size(), 1, 0x20), KOR_SUCCESS);
}

// Manufacturing is done when the factory-settings area carries the marker word.
TEST_F(VexaUpdateChecks, EndOfManufacturingMarker) {
    Start();
    bool done = true;
    ASSERT_EQ(KorIsEomDone(handle_, &done), KOR_SUCCESS);
    EXPECT_FALSE(done);
    {
        hostsim::FlashStore flash(Fn().folder() + "/memory/flash.bin", hostsim::kFlashSize16M);
        const uint16_t marker = KOR_VEXA_EOM_MARKER;
        ASSERT_TRUE(flash.replace(sim::kFactorySettingsArea + KOR_VEXA_EOM_MARKER_OFFSET, &marker, 2));
    }
    ASSERT_EQ(KorIsEomDone(handle_, &done), KOR_SUCCESS);
    EXPECT_TRUE(done);
}

// The netlist minimum kept in the factory settings: the revision in the TLV's data, and a TLV
// of the wrong length refused. The length word is the factory area's own, not the shadow-RAM
// word of the same index.
TEST_F(VexaUpdateChecks, FactorySettingsNetlistMinimum) {
    Start();
    uint32_t value = 0;
    EXPECT_EQ(_KorVexaReadFactoryNetlistMinSecRev(handle_, nullptr), 1u);
    ASSERT_EQ(_KorVexaReadFactoryNetlistMinSecRev(handle_, &value), KOR_SUCCESS);
    EXPECT_EQ(value, 1u);  // the factory image's netlist revision
    // The area's PFA begins after 16 words with its length; the netlist TLV comes first.
    constexpr uint32_t kTlvLength = sim::kFactorySettingsArea + 2 * 18;
    constexpr uint32_t kTlvRevision = sim::kFactorySettingsArea + 2 * 20;
    {
        hostsim::FlashStore flash(Fn().folder() + "/memory/flash.bin", hostsim::kFlashSize16M);
        const uint32_t revision = 0x00070005;
        ASSERT_TRUE(flash.replace(kTlvRevision, &revision, 4));
    }
    ASSERT_EQ(_KorVexaReadFactoryNetlistMinSecRev(handle_, &value), KOR_SUCCESS);
    EXPECT_EQ(value, 0x00070005u);
    {
        hostsim::FlashStore flash(Fn().folder() + "/memory/flash.bin", hostsim::kFlashSize16M);
        const uint16_t length = 4;
        ASSERT_TRUE(flash.replace(kTlvLength, &length, 2));
    }
    EXPECT_EQ(_KorVexaReadFactoryNetlistMinSecRev(handle_, &value), KOR_EEPROM_IMAGE_BAD);
}

// The early firmware's workaround puts the device's MAC table into the shadow-RAM copy of the
// NVM module about to be written (the image was built for another MAC address); the walk over
// the tables stops at the first one the device PFA lacks, with the search's status.
TEST_F(VexaUpdateChecks, UpdateWorkaroundCopiesTheDevicesMacTable) {
    Start();
    constexpr uint16_t kPortMacs = 0x10F;
    constexpr uint32_t kCopy = 704;  // the module's header area before its shadow-RAM copy
    sim::FactoryImageOptions o;
    o.deviceId = kDeviceId;
    o.sharedMacType = sim::identifyDevice(kDeviceId).sharedMacType;
    o.mac = {0x00, 0x1e, 0x6c, 0xAA, 0xBB, 0xCC};  // not the adapter's
    const std::vector<uint8_t> image = sim::flattenImage(sim::buildFactoryImage(o), o.flashSize);
    const uint32_t first = 0x20000, size = 0x200000;  // the NVM module's first bank
    std::vector<uint8_t> module(image.begin() + first, image.begin() + first + size);
    uint32_t deviceOffset = 0, length = 0;
    ASSERT_EQ(_KorVexaFindPfaSubmoduleOffset(handle_, kPortMacs, nullptr, 0, &deviceOffset), KOR_SUCCESS);
    ASSERT_EQ(_KorVexaGetTlvSize(handle_, kPortMacs, nullptr, 0, &length), KOR_SUCCESS);
    std::vector<uint16_t> device(length);
    ASSERT_EQ(KorReadEepromBuffer16(handle_, deviceOffset, length, device.data()), KOR_SUCCESS);
    const auto copyWords = [&](const std::vector<uint8_t>& m) {
        std::vector<uint16_t> words(length);
        memcpy(words.data(), m.data() + kCopy + 2 * deviceOffset, 2 * length);
        return words;
    };
    ASSERT_NE(copyWords(module), device) << "the image must carry another MAC table";
    const std::vector<uint8_t> before = module;

    const KOR_STATUS status = _KorVexaApplyUpdateWorkaround(handle_, module.data(), size);
    EXPECT_EQ(status, KOR_EEPROM_IMAGE_BAD);  // the next table (0x28) is not in the device PFA
    EXPECT_EQ(copyWords(module), device);
    // Nothing but the table changed.
    for (uint32_t i = 0; i < size; ++i) {
        const bool inTable = i >= kCopy + 2 * deviceOffset && i < kCopy + 2 * (deviceOffset + length);
        if (!inTable && module[i] != before[i]) {
            ADD_FAILURE() << "byte " << i << " changed";
            break;
        }
    }
    EXPECT_EQ(_KorVexaApplyUpdateWorkaround(handle_, nullptr, size), KOR_INVALID_PARAMETER);
}

// The DPLL wait: no load running costs the first polls only; a load that never ends fails.
TEST_F(VexaUpdateChecks, DpllUpgradeWait) {
    Start();
    uint32_t running = 7, complete = 7;
    EXPECT_EQ(KorCheckDpllFwUpgrade(handle_, &running, &complete), KOR_SUCCESS);
    EXPECT_EQ(running, 0u);
    EXPECT_EQ(complete, 0u);
    Fn().storeRegister(KOR_VEXA_REG_DPLL_STATUS, KOR_VEXA_DPLL_LOAD_BUSY);
    EXPECT_EQ(KorCheckDpllFwUpgrade(handle_, &running, &complete), KOR_DPLL_FW_UPGRADE_FAILED);
    EXPECT_EQ(running, 1u);
    EXPECT_EQ(complete, 0u);
}

}  // namespace
