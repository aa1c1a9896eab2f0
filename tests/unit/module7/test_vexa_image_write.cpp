// Writing a whole new image into the free banks of a simulated 100-gigabit adapter through
// its firmware, activating it and starting it by an EMP reset or a power cycle; the reset
// level the firmware asks for; the activation command's word and answers; the waits for
// each page's completion; and a power cut at every kind of flash step of one update, after
// which the adapter boots with its old or its new firmware, never a mix.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kor_ops_logic.h"
#include "kor_os.h"
#include "long_pass.h"
#include "model/function.h"
#include "model/vexa/vexa_flash_layout.h"
#include "model/flash_store.h"
#include "model/vexa/vexa_identity.h"
#include "model/vexa/vexa_model.h"
#include "private/vexa_i_image_write.h"
#include "shared/vexa_common.h"
#include "shared/vexa_controlq.h"
#include "shared/vexa_nvm.h"
#include "test_vexa_bringup_fixture.h"

namespace {

namespace sim = hostsim::vexa;

constexpr uint8_t kBus = 0xAE;
constexpr uint16_t kDeviceId = 0x1592;
constexpr uint32_t kWriteFlags = 0x28000;  // no activation, no reset: the update library's
constexpr uint32_t kActivateAll = 0x80 | 0x7000;
constexpr uint32_t kPendingAll = 0x200000 | 0x80000 | 0x100000;

sim::FactoryImageOptions ImageOptions(bool updated) {
    sim::FactoryImageOptions o;
    o.deviceId = kDeviceId;
    o.sharedMacType = sim::identifyDevice(kDeviceId).sharedMacType;
    o.mac = {0x00, 0x1e, 0x6c, 0x00, 0x00, 0x00};
    if (updated) {
        o.versions.nvmVersion = 0x4030;
        o.versions.etrack = 0x80019000u;
        o.versions.oromVersion = 0x01030400;
        o.versions.netlistVersion = {0x00000002, 0x00000005, 0x00000003, 0x00000004};
        o.versions.nvmSrev = o.versions.oromSrev = o.versions.netlistSrev = 2;
    }
    return o;
}

std::vector<uint8_t> Image(bool updated) {
    const sim::FactoryImageOptions o = ImageOptions(updated);
    return sim::flattenImage(sim::buildFactoryImage(o), o.flashSize);
}

std::vector<uint8_t> gProgress;
void Progress(uint8_t percent) { gProgress.push_back(percent); }

class VexaImageWrite : public vexatest::VexaHost {
protected:
    void TearDown() override {
        Close();
        VexaHost::TearDown();
    }
    // The tools queue on the admin rings through the tool driver (completion events), or in
    // the CSR mailbox through the base driver (synchronous answers).
    void Start(bool rings, const std::map<std::string, int64_t>& faults = {}) {
        if (rings) {
            StartToolDriverHost({RingFunction(kBus, 0, kDeviceId, faults)});
        } else {
            StartHost({vexatest::VexaFunction(kBus, 0, kDeviceId, faults)});
        }
        rings_ = rings;
        Open();
    }
    void Open() {
        ASSERT_EQ(KorInitializeAdapter(vexatest::Location(kBus, 0), nullptr, &handle_, vexatest::kUpdateFlags),
                  KOR_SUCCESS);
        ASSERT_EQ(_KorVexaGetContext(handle_)->Hw.tools_q_in_csr, rings_ ? 0 : 1);
    }
    void Close() {
        if (handle_ != nullptr) {
            EXPECT_EQ(KorReleaseAdapter(handle_), KOR_SUCCESS);
            handle_ = nullptr;
        }
    }
    hostsim::Function& Fn() { return *host().function(hostsim::PciLocation{0, kBus, 0, 0}); }
    sim::VexaModel& Model() { return dynamic_cast<sim::VexaModel&>(Fn().model()); }
    void SetFault(const std::string& knob, int64_t value) {
        Fn().update([&](hostsim::FunctionDescription& d) { d.faults[knob] = value; });
    }
    // The chip as the simulator keeps it.
    std::vector<uint8_t> Flash(uint32_t offset, uint32_t length) {
        hostsim::FlashStore store(Fn().folder() + "/memory/flash.bin", hostsim::kFlashSize16M);
        std::vector<uint8_t> bytes(length, 0);
        EXPECT_TRUE(store.read(offset, bytes.data(), length));
        return bytes;
    }
    uint16_t ControlWord() {
        uint32_t bank = 0;
        EXPECT_TRUE(Model().firmware().nvm().validBank(&bank));
        std::vector<uint8_t> w = Flash(bank, 2);
        return (uint16_t)(w[0] | w[1] << 8);
    }
    // The bank of a module the firmware runs from (`active`) or the other one.
    uint32_t Bank(const sim::ModuleGeometry& m, bool active) {
        const bool second = (ControlWord() & m.bankBit) != 0;
        return m.firstBank + (second == active ? m.bankSize : 0);
    }
    bool BankHolds(const sim::ModuleGeometry& m, bool active, const std::vector<uint8_t>& image) {
        const uint32_t bank = Bank(m, active);
        return Flash(bank, m.bankSize) ==
               std::vector<uint8_t>(image.begin() + m.firstBank, image.begin() + m.firstBank + m.bankSize);
    }
    uint16_t ShadowRamWord(uint32_t word) {
        uint16_t value = 0;
        EXPECT_EQ(KorReadEeprom16(handle_, word, &value), KOR_SUCCESS);
        return value;
    }
    uint32_t Pending() {
        uint32_t bits = 0;
        EXPECT_EQ(KorIsPendingUpdate(handle_, &bits), KOR_SUCCESS);
        return bits;
    }
    uint32_t ResetLevel() {
        uint32_t level = 0xFF;
        EXPECT_EQ(KorGetRequiredResetLevel(handle_, &level), KOR_SUCCESS);
        return level;
    }
    void PowerCycle() {
        Close();
        Model().powerCycle();
        Open();
    }

    void WriteActivateAndStart(bool rings, bool byPowerCycle);

    KOR_ADAPTER_HANDLE handle_ = nullptr;
    bool rings_ = true;
};

// The whole image goes into the free banks, the running ones stay as they were until the
// activation is carried out (by an EMP reset or a power cycle); then the new banks run.
void VexaImageWrite::WriteActivateAndStart(bool rings, bool byPowerCycle) {
    const std::vector<uint8_t> before = Image(false);
    const std::vector<uint8_t> after = Image(true);
    Start(rings);
    gProgress.clear();
    ASSERT_EQ(KorWriteSharedFlashImageEx(handle_, after.data(), (uint32_t)after.size(), kWriteFlags, Progress),
              KOR_SUCCESS);
    EXPECT_EQ(gProgress, std::vector<uint8_t>({33, 66, 100, 100}));
    for (const sim::ModuleGeometry& m : sim::kFactoryModules) {
        EXPECT_TRUE(BankHolds(m, false, after)) << std::hex << m.pointerWord;
        EXPECT_TRUE(BankHolds(m, true, before)) << std::hex << m.pointerWord;
    }
    EXPECT_EQ(Pending(), 0u);
    EXPECT_EQ(ShadowRamWord(sim::kSrNvmVersion), 0x4028);
    // No preservation value 2 was asked for: the EMP reset the firmware offers is not the
    // update's, a PCIe reset is.
    EXPECT_EQ(ResetLevel(), KOR_VEXA_RESET_LEVEL_PERST);

    ASSERT_EQ(KorWriteActivate(handle_, kActivateAll), KOR_SUCCESS);
    EXPECT_EQ(Pending(), kPendingAll);
    if (byPowerCycle) {
        PowerCycle();
    } else {
        ASSERT_EQ(KorActivateNewFirmware(handle_), KOR_SUCCESS);
    }
    for (const sim::ModuleGeometry& m : sim::kFactoryModules) {
        EXPECT_TRUE(BankHolds(m, true, after)) << std::hex << m.pointerWord;
    }
    EXPECT_EQ(ShadowRamWord(sim::kSrNvmVersion), 0x4030);
    EXPECT_EQ(Pending(), 0u);
}

// Over the mailbox, where the synchronous answers carry the reset level.
TEST_F(VexaImageWrite, NewImageRunsAfterAnEmpReset) { WriteActivateAndStart(false, false); }

// Over the rings, where each page's completion event is awaited.
TEST_F(VexaImageWrite, NewImageRunsAfterAPowerCycle) { WriteActivateAndStart(true, true); }

// The module of the image at `module` (7, 13, 14) as the image holds it.
const sim::ModuleGeometry& Geometry(uint32_t module) {
    const uint16_t word = module == 14 ? sim::kModuleNvm : module == 7 ? sim::kModuleOrom : sim::kModuleNetlist;
    return *sim::factoryModule(word);
}
const uint8_t* ModuleData(const std::vector<uint8_t>& image, uint32_t module) {
    return image.data() + Geometry(module).firstBank;
}

// The reset the NVM module's last page asks for, with the preservation the update chose;
// an invalid answer fails the module. The activation's answer may then take the EMP reset
// away, and a power-on reset is never lowered.
TEST_F(VexaImageWrite, ResetLevelFollowsTheLastNvmPage) {
    Start(true);
    const std::vector<uint8_t> image = Image(true);
    const sim::ModuleGeometry& nvm = Geometry(14);
    struct Case {
        int64_t knob;
        uint32_t flags;
        KOR_STATUS status;
        uint32_t level;
    };
    const Case cases[] = {
        {0, 0x80, KOR_SUCCESS, KOR_VEXA_RESET_LEVEL_EMPR},
        {4, 0, KOR_SUCCESS, KOR_VEXA_RESET_LEVEL_PERST},
        {1, 0x80, KOR_SUCCESS, KOR_VEXA_RESET_LEVEL_POR},
        {2, 0x80, KOR_SUCCESS, KOR_VEXA_RESET_LEVEL_PERST},
        // An answer that names no reset fails the page and is kept: the update must not read
        // "no reset needed" from it.
        {3, 0x80, KOR_VEXA_MODULE_UPDATE_FAILED | 14, KOR_VEXA_RESET_LEVEL_INVALID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.knob);
        SetFault("update_reset_level", c.knob);
        EXPECT_EQ(KorUpdateFlashModuleEx(handle_, 14, ModuleData(image, 14), nvm.bankSize, c.flags | kWriteFlags),
                  c.status);
        EXPECT_EQ(ResetLevel(), c.level);
    }
    // An EMP reset level, then an activation whose answer says an EMP reset will not do.
    SetFault("update_reset_level", 4);
    ASSERT_EQ(KorUpdateFlashModuleEx(handle_, 14, ModuleData(image, 14), nvm.bankSize, 0x80 | kWriteFlags),
              KOR_SUCCESS);
    // A netlist write leaves the NVM's level alone.
    ASSERT_EQ(KorUpdateFlashModuleEx(handle_, 13, ModuleData(image, 13), Geometry(13).bankSize, 0x80 | kWriteFlags),
              KOR_SUCCESS);
    EXPECT_EQ(ResetLevel(), KOR_VEXA_RESET_LEVEL_EMPR);
    SetFault("activation_no_empr", 1);
    ASSERT_EQ(KorWriteActivate(handle_, 0x80 | 0x1000), KOR_SUCCESS);
    EXPECT_EQ(ResetLevel(), KOR_VEXA_RESET_LEVEL_PERST);
    EXPECT_EQ(KorActivateNewFirmware(handle_), KOR_EMPR_NOT_AVAILABLE);
    // A power-on level ignores the activation's answer and takes the EMP reset away.
    SetFault("activation_no_empr", 0);
    SetFault("update_reset_level", 1);
    ASSERT_EQ(KorUpdateFlashModuleEx(handle_, 14, ModuleData(image, 14), nvm.bankSize, 0x80 | kWriteFlags),
              KOR_SUCCESS);
    ASSERT_EQ(KorWriteActivate(handle_, 0x80 | 0x1000), KOR_SUCCESS);
    EXPECT_EQ(ResetLevel(), KOR_VEXA_RESET_LEVEL_POR);
    EXPECT_EQ(KorActivateNewFirmware(handle_), KOR_EMPR_NOT_AVAILABLE);
}

// The activation word the update flags select (preservation in bits 2:1).
TEST(VexaActivationWord, BitsFollowTheUpdateFlags) {
    struct Case {
        uint32_t flags;
        uint16_t word;
    };
    const Case cases[] = {
        {0, 0x100},                     // nothing asked: commit only
        {0x80 | 0x1000, 0x0A},          // preservation 2, NVM
        {0x200 | 0x80 | 0x2000, 0x10},  // 0x200 wins: preservation 0, option ROM
        {0x400 | 0x4000, 0x24},         // preservation 4, netlist
        {0x1000, 0x0E},                 // preservation 6
        {0x10000, 0x46},                // the revert bit
        {0x80 | 0x7000, 0x3A},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(_KorVexaActivationWord(c.flags), c.word) << std::hex << c.flags;
    }
}

// A firmware that lacks the activation command fails the activation, whatever the flags:
// the new banks were not selected. Other refusals are admin-queue failures.
TEST_F(VexaImageWrite, ActivationTheFirmwareRefusesIsAFailure) {
    Start(false);
    SetFault("fw_fail_opcode", 0x0707);
    struct Case {
        int64_t retval;
        uint32_t flags;
        KOR_STATUS status;
    };
    const Case cases[] = {
        {17, 0x80 | 0x1000, KOR_NOT_IMPLEMENTED},
        {17, 0, KOR_NOT_IMPLEMENTED},
        {3, 0x4000, KOR_NOT_IMPLEMENTED},
        {5, 0x80 | 0x1000, KOR_AQ_COMMAND_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.retval);
        SetFault("fw_fail_retval", c.retval);
        EXPECT_EQ(KorWriteActivate(handle_, c.flags), c.status) << std::hex << c.flags;
        EXPECT_EQ(Pending(), 0u);
    }
    // Skipping the activation sends nothing.
    EXPECT_EQ(KorWriteActivate(handle_, 0x8000 | 0x1000), KOR_SUCCESS);
}

// The modules the flags leave out are not written; a skipped activation is not followed by
// the reset that starts new firmware (which would fail here, as no EMP reset was allowed).
TEST_F(VexaImageWrite, FlagsChooseModulesAndASkippedActivationDoesNotReset) {
    Start(false);
    const std::vector<uint8_t> before = Image(false);
    const std::vector<uint8_t> after = Image(true);
    ASSERT_EQ(KorWriteSharedFlashImageEx(handle_, after.data(), (uint32_t)after.size(), 0x8000 | 0x4 | 0x800, nullptr),
              KOR_SUCCESS);
    EXPECT_TRUE(BankHolds(Geometry(14), false, after));
    for (const uint32_t skipped : {7u, 13u}) {
        const sim::ModuleGeometry& m = Geometry(skipped);
        EXPECT_EQ(Flash(Bank(m, false), m.bankSize), std::vector<uint8_t>(m.bankSize, 0xFF)) << skipped;
    }
    EXPECT_EQ(Pending(), 0u);
    EXPECT_EQ(ShadowRamWord(sim::kSrNvmVersion), 0x4028);
}

// Each page waits for its own completion: a completion left from an earlier command does not
// stand in for it, and a completion that never comes fails the module instead of passing
// as written.
TEST_F(VexaImageWrite, APageWaitsForItsOwnCompletion) {
    LUMORA_LONG_PASS_IN_GXX_BUILD("the missing completion is polled for until its timeout, some 600,000 polls");
    Start(true);
    const std::vector<uint8_t> image = Image(true);
    const sim::ModuleGeometry& netlist = Geometry(13);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle_);
    ASSERT_EQ(_KorVexaAcquireToolsAq(handle_), KOR_SUCCESS);
    std::vector<uint8_t> page(4096, 0xFF);
    ASSERT_EQ(vexa_aq_update_nvm(&context->Hw, sim::kModuleNetlist, 0x1000, 4096, page.data(), false, 0), VEXA_SUCCESS);
    ASSERT_EQ(_KorVexaReleaseToolsAq(handle_), KOR_SUCCESS);
    SetFault("update_no_completion", 1);
    EXPECT_EQ(KorUpdateFlashModuleEx(handle_, 13, ModuleData(image, 13), netlist.bankSize, kWriteFlags),
              KOR_VEXA_MODULE_UPDATE_FAILED | 13);
    // With completions again, the same write goes through.
    SetFault("update_no_completion", 0);
    EXPECT_EQ(KorUpdateFlashModuleEx(handle_, 13, ModuleData(image, 13), netlist.bankSize, kWriteFlags), KOR_SUCCESS);
    EXPECT_TRUE(BankHolds(netlist, false, image));
}

// A shadow-RAM word write waits as the page writer does (the MAC writes share the wait): a
// completion that cannot come, with no receive ring to bring it, is a failure, not a word
// reported as written. (A completion that does not come in time ends the same wait: the page
// test above spends its whole budget on the virtual clock.) With its completion the same
// write succeeds.
TEST_F(VexaImageWrite, AWordWriteFailsWhenItsCompletionCannotCome) {
    Start(true);
    vexa_hw* hw = &_KorVexaGetContext(handle_)->Hw;
    const uint16_t entries = hw->adminq.rq.entries;
    hw->adminq.rq.entries = 0;
    EXPECT_EQ(KorWriteEeprom16(handle_, 0x7F0, 0x1234), KOR_AQ_COMMAND_FAILED);
    hw->adminq.rq.entries = entries;
    EXPECT_EQ(_KorVexaGetContext(handle_)->FlashOwnershipHeld, 0);
    EXPECT_EQ(_KorVexaGetContext(handle_)->ToolsQRefCount, 0);
    EXPECT_EQ(KorWriteEeprom16(handle_, 0x7F1, 0x1234), KOR_SUCCESS);
    EXPECT_EQ(ShadowRamWord(0x7F1), 0x1234);
}

// The firmware version is read after the erase: when it cannot be, the module is left
// erased and the update says so; a second run writes it.
TEST_F(VexaImageWrite, AFailedVersionReadAfterTheEraseFailsTheModule) {
    Start(false);
    const std::vector<uint8_t> image = Image(true);
    const sim::ModuleGeometry& netlist = Geometry(13);
    SetFault("fw_fail_opcode", 0x0001);
    EXPECT_EQ(KorUpdateFlashModuleEx(handle_, 13, ModuleData(image, 13), netlist.bankSize, kWriteFlags),
              KOR_VEXA_MODULE_UPDATE_FAILED | 13);
    EXPECT_EQ(Flash(Bank(netlist, false), netlist.bankSize), std::vector<uint8_t>(netlist.bankSize, 0xFF));
    SetFault("fw_fail_opcode", 0);
    EXPECT_EQ(KorUpdateFlashModuleEx(handle_, 13, ModuleData(image, 13), netlist.bankSize, kWriteFlags), KOR_SUCCESS);
    EXPECT_TRUE(BankHolds(netlist, false, image));
}

// ---- Power cut at a flash step ------------------------------------------------------------------

// Flash steps of one update: per module in the order written (option ROM, netlist, NVM) an
// erase and a program step per page; then the activation's shadow-RAM commit (erase, body,
// valid mark, old bank retired).
struct StepMap {
    uint32_t orom, netlist, nvm, activation, last;
};
StepMap Steps() {
    StepMap m{};
    m.orom = 1;
    m.netlist = m.orom + 1 + Geometry(7).bankSize / 4096;
    m.nvm = m.netlist + 1 + Geometry(13).bankSize / 4096;
    m.activation = m.nvm + 1 + Geometry(14).bankSize / 4096;
    m.last = m.activation + 3;
    return m;
}

class VexaPowerCut : public VexaImageWrite, public ::testing::WithParamInterface<uint32_t> {};

// Power goes at step N. After a power cycle the adapter comes up, every module runs wholly
// the old image (cut before the activation) or wholly the new one (cut during it: the
// activation was taken), with the device's own shadow RAM; a second run then finishes.
TEST_P(VexaPowerCut, AdapterBootsWhollyOldOrWhollyNew) {
    const uint32_t cut = GetParam();
    const bool activated = cut >= Steps().activation;
    const std::vector<uint8_t> before = Image(false);
    const std::vector<uint8_t> after = Image(true);
    Start(true, {{"power_loss_after", cut}});
    const uint16_t pfa = ShadowRamWord(sim::kSrPfaPointer);
    KOR_STATUS status = KorWriteSharedFlashImageEx(handle_, after.data(), (uint32_t)after.size(), kWriteFlags, nullptr);
    if (status == KOR_SUCCESS) {
        status = KorWriteActivate(handle_, kActivateAll);
    }
    EXPECT_NE(status, KOR_SUCCESS);
    EXPECT_TRUE(Model().firmware().poweredOff());
    KorReleaseAdapter(handle_);  // the adapter answers nothing: its release may fail
    handle_ = nullptr;
    SetFault("power_loss_after", 0);
    Model().powerCycle();
    Open();
    for (const sim::ModuleGeometry& m : sim::kFactoryModules) {
        EXPECT_TRUE(BankHolds(m, true, activated ? after : before)) << std::hex << m.pointerWord;
    }
    EXPECT_EQ(ShadowRamWord(sim::kSrNvmVersion), activated ? 0x4030 : 0x4028);
    EXPECT_EQ(ShadowRamWord(sim::kSrPfaPointer), pfa);
    EXPECT_EQ(Pending(), 0u);
    if (activated) {
        return;
    }
    ASSERT_EQ(KorWriteSharedFlashImageEx(handle_, after.data(), (uint32_t)after.size(), kWriteFlags, nullptr),
              KOR_SUCCESS);
    ASSERT_EQ(KorWriteActivate(handle_, kActivateAll), KOR_SUCCESS);
    PowerCycle();
    for (const sim::ModuleGeometry& m : sim::kFactoryModules) {
        EXPECT_TRUE(BankHolds(m, true, after)) << std::hex << m.pointerWord;
    }
}

// The first and last step, both sides of every module boundary and of the activation, and
// steps inside the modules.
std::vector<uint32_t> CutPoints() {
    const StepMap s = Steps();
    return {s.orom, s.orom + 1, s.orom + 100, s.netlist - 1,    s.netlist,    s.netlist + 1,    s.nvm - 1,
            s.nvm,  s.nvm + 1,  s.nvm + 257,  s.activation - 1, s.activation, s.activation + 1, s.activation + 2,
            s.last};
}

INSTANTIATE_TEST_SUITE_P(EveryKindOfStep, VexaPowerCut, ::testing::ValuesIn(CutPoints()));

}  // namespace
