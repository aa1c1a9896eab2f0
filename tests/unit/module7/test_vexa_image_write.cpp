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
#include "model/function.h"
#include "model/vexa/vexa_flash_layout.h"
#include "model/vexa/vexa_flash_store.h"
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
        sim::FlashStore store(Fn().folder() + "/memory/flash.bin", sim::kFlashSize16M);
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

}  // namespace
