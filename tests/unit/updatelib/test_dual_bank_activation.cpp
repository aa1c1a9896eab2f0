// The activation of a dual-bank device on a simulated 100-gigabit adapter: the flags the
// activation goes out with for each preservation level and set of written modules, the EMP
// reset that starts the new NVM at once or is not asked for (delayed reboot, recovery mode,
// the firmware's refusal), the pending updates and versions recorded when it waits for a
// reset, the reset the user is asked for, the DPLL firmware upgrade after the reset, and the
// DPLL configuration test of the image.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "adapters/vem_kfo.h"
#include "adapters/vem_nvm_operations.h"
#include "core/vem_options.h"
#include "devices/vem_device_init.h"
#include "host/host.h"
#include "host_fixture.h"
#include "kor_adapter.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "messages/vem_messages.h"
#include "model/function.h"
#include "model/vexa/vexa_flash_layout.h"
#include "model/vexa/vexa_identity.h"
#include "modules/vem_dual_bank_nvm.h"
#include "modules/vem_module_state.h"
#include "test_vexa_device_fixture.h"
#include "test_word_image.h"
#include "vexa_i.h"

namespace {

namespace sim = hostsim::vexa;

constexpr uint32_t kNewETrack = 0x80019000;
constexpr uint16_t kNewNvmVersion = 0x4030;
constexpr uint32_t kPendingNvm = 0x200000;

// What the spies saw and answer.
KOR_SLOT_WriteActivate gRealWriteActivate = nullptr;
std::vector<uint32_t> gActivationFlags;
KOR_STATUS SpyWriteActivate(KOR_ADAPTER_HANDLE handle, uint32_t flags) {
    gActivationFlags.push_back(flags);
    return gRealWriteActivate(handle, flags);
}
uint32_t gLevel = 0;
KOR_STATUS gLevelAnswer = KOR_SUCCESS;
KOR_STATUS FixedResetLevel(KOR_ADAPTER_HANDLE, uint32_t* level) {
    *level = gLevel;
    return gLevelAnswer;
}

// The device brought up with a spy on its activation.
class DualBankActivation : public vexadevice::VexaDeviceHost {
protected:
    void Start(const vexadevice::Faults& faults = {}) {
        ASSERT_NO_FATAL_FAILURE(VexaDeviceHost::Start(faults));
        ASSERT_EQ(device_->KfoFunctions.VemFuncActivateDevice, &_VemDoubleBankDeviceActivateDevice);
        gRealWriteActivate = Adapter()->Operations.WriteActivate;
        Adapter()->Operations.WriteActivate = SpyWriteActivate;
        gActivationFlags.clear();
    }
    void TearDown() override {
        if (device_ != nullptr && device_->NvmModule.Image.Buffer == reinterpret_cast<uint8_t*>(kept_.data())) {
            device_->NvmModule.Image = {};  // the test's words, not the record's
        }
        VexaDeviceHost::TearDown();
    }
    // Writes an NVM with a new ETrack id and version into the free bank, as the NVM step does
    // (no activation, no reset, option ROM and netlist left out), and marks the NVM done.
    void WriteNewNvm() {
        const uint16_t deviceId = Fn().description().deviceId;
        sim::FactoryImageOptions o;
        o.deviceId = deviceId;
        o.sharedMacType = sim::identifyDevice(deviceId).sharedMacType;
        o.versions.etrack = kNewETrack;
        o.versions.nvmVersion = kNewNvmVersion;
        const std::vector<uint8_t> image = sim::flattenImage(sim::buildFactoryImage(o), o.flashSize);
        ASSERT_EQ(KorWriteSharedFlashImageEx(handle_, image.data(), (uint32_t)image.size(), 0x28804, nullptr),
                  KOR_SUCCESS);
        device_->NvmModule.ModuleState.State = VEM_MODULE_DONE;
        device_->EepromModule.ImageETrackId = kNewETrack;
        // The option ROM and the netlist have steps of their own.
        strcpy(device_->OromModule.ImagePath, "orom.flb");
        strcpy(device_->NetlistModule.ImagePath, "netlist.bin");
    }
    uint16_t RunningWord(uint32_t word) {
        uint16_t value = 0;
        EXPECT_EQ(KorReadEeprom16(handle_, word, &value), KOR_SUCCESS);
        return value;
    }
    uint32_t FirmwarePending() {
        uint32_t bits = 0;
        EXPECT_EQ(KorIsPendingUpdate(handle_, &bits), KOR_SUCCESS);
        return bits;
    }
    // Makes the device's NVM image a word image whose DPLL pointer (word 0x69) is `pointer`
    // and whose word 6 past the place it names is `descriptor`.
    void UseDpllImage(uint16_t pointer, uint32_t place, uint16_t descriptor) {
        kept_.assign(0x8000, 0);
        kept_[0x69] = pointer;
        if (place + 6 < kept_.size()) {
            kept_[place + 6] = descriptor;
        }
        strcpy(device_->NvmModule.ImagePath, "nvm.bin");
        device_->NvmModule.Image = wordimage::WordImage(kept_);
    }

    std::vector<uint16_t> kept_;
};

// The flags follow the preservation level and what was written; the NVM write takes the
// option ROM and the netlist along unless its own flags left them out.
TEST_F(DualBankActivation, FlagsFollowThePreservationLevelAndTheWrittenModules) {
    ASSERT_NO_FATAL_FAILURE(Start());
    struct Case {
        uint32_t level;
        bool nvm, orom, netlist;
        bool oromApart, netlistApart;  // the NVM write left them out
        uint32_t flags;
    } cases[] = {
        {VEM_PRESERVATION_NONE, true, false, false, false, false, 0x7200},  // write flags 0x28000
        {VEM_PRESERVATION_NONE, true, false, false, true, true, 0x1200},    // write flags 0x28804
        {VEM_PRESERVATION_FULL, false, true, false, true, true, 0x2080},
        {VEM_PRESERVATION_SELECTIVE, false, false, true, true, true, 0x4100},
        {VEM_PRESERVATION_MANUFACTURING, true, true, false, true, false, 0x7400},
        {VEM_PRESERVATION_FULL, true, false, false, false, true, 0x3080},
        {VEM_PRESERVATION_FULL, false, false, false, false, false, 0x80},  // nothing done: the bits alone
        {7, false, false, false, false, false, 0x80},                      // an unknown level keeps all
    };
    for (const Case& c : cases) {
        device_->Preservation = c.level;
        device_->NvmModule.ModuleState.State = c.nvm ? VEM_MODULE_DONE : VEM_MODULE_SKIPPED;
        device_->OromModule.ModuleState.State = c.orom ? VEM_MODULE_DONE : VEM_MODULE_NONE;
        device_->NetlistModule.ModuleState.State = c.netlist ? VEM_MODULE_DONE : VEM_MODULE_NONE;
        strcpy(device_->OromModule.ImagePath, c.oromApart ? "orom.flb" : "");
        strcpy(device_->NetlistModule.ImagePath, c.netlistApart ? "netlist.bin" : "");
        gActivationFlags.clear();
        EXPECT_EQ(_VemDoubleBankDeviceActivateNvmModules(device_), 0u) << c.flags;
        EXPECT_EQ(gActivationFlags, std::vector<uint32_t>{c.flags});
    }
}

// With full preservation and a firmware that allows it, the EMP reset starts the new NVM at
// once: nothing is pending, and the NVM's reset level (a PCIe reset, since the page writes
// asked for no preservation) is what the user is told.
TEST_F(DualBankActivation, AnEmpResetStartsTheNewNvm) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(WriteNewNvm());
    device_->Preservation = VEM_PRESERVATION_FULL;
    device_->RequiredActions = VEM_ACTION_POWER_CYCLE | 0x100;  // an earlier decision, and a bit above the reset's
    ASSERT_EQ(RunningWord(sim::kSrNvmVersion), 0x4028);

    EXPECT_EQ(_VemActivateDevice(device_), 0u);
    EXPECT_EQ(gActivationFlags, std::vector<uint32_t>{0x1080});
    EXPECT_EQ(device_->ActivationState.State, VEM_MODULE_DONE);
    EXPECT_EQ(device_->ActivationState.Result, 0u);
    EXPECT_EQ(RunningWord(sim::kSrNvmVersion), kNewNvmVersion) << "the new bank runs";
    EXPECT_EQ(FirmwarePending(), 0u);
    EXPECT_EQ(device_->EepromModule.PendingUpdate, 0);
    EXPECT_EQ(device_->EepromModule.PendingETrackId, 0u);
    EXPECT_EQ(device_->RequiredActions, VEM_ACTION_REBOOT | 0x100u);
}

// Where no EMP reset runs, the new NVM waits: the firmware's pending flag and the image's
// ETrack id are recorded, and a reboot is asked for. A configured delayed reboot keeps the
// reset from being asked for even where the firmware would allow it; a firmware that takes
// the reset away answers so and the activation goes on.
TEST_F(DualBankActivation, WithoutAnEmpResetTheNewNvmWaitsForAReboot) {
    struct Case {
        const char* name;
        std::map<std::string, int64_t> faults;
        uint32_t actions;  // before
        uint32_t level;
    } cases[] = {
        {"delayed reboot", {}, VEM_ACTION_DELAYED_REBOOT, VEM_PRESERVATION_FULL},
        {"firmware refuses the reset", {{"activation_no_empr", 1}}, 0, VEM_PRESERVATION_FULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Start(c.faults));
        ASSERT_NO_FATAL_FAILURE(WriteNewNvm());
        device_->Preservation = c.level;
        device_->RequiredActions = c.actions;
        EXPECT_EQ(_VemActivateDevice(device_), 0u);
        EXPECT_EQ(device_->ActivationState.State, VEM_MODULE_DONE);
        EXPECT_EQ(device_->ActivationState.Result, VEM_DOUBLE_BANK_NO_EMPR);
        EXPECT_EQ(RunningWord(sim::kSrNvmVersion), 0x4028) << "the old bank still runs";
        EXPECT_EQ(FirmwarePending() & kPendingNvm, kPendingNvm);
        EXPECT_EQ(device_->EepromModule.PendingUpdate, 1);
        EXPECT_EQ(device_->EepromModule.PendingETrackId, kNewETrack);
        EXPECT_EQ(device_->RequiredActions, VEM_ACTION_REBOOT) << "the delayed reboot bit is rewritten too";
        TearDown();
        SetUp();
    }
}

// Only the option ROM written: it is activated, but the firmware is not restarted for it.
TEST_F(DualBankActivation, AnOptionRomAloneIsActivatedWithoutAnEmpReset) {
    ASSERT_NO_FATAL_FAILURE(Start());
    device_->Preservation = VEM_PRESERVATION_FULL;
    device_->OromModule.ModuleState.State = VEM_MODULE_DONE;
    EXPECT_EQ(_VemActivateDevice(device_), 0u);
    EXPECT_EQ(gActivationFlags, std::vector<uint32_t>{0x2080});
    EXPECT_EQ(device_->ActivationState.Result, VEM_DOUBLE_BANK_NO_EMPR);
    EXPECT_EQ(device_->OromModule.PendingUpdate, 1);
    EXPECT_EQ(FirmwarePending(), 0x80000u);
}

// Selective preservation needs a firmware that restricts the reset itself; without that no
// EMP reset is asked for.
TEST_F(DualBankActivation, SelectivePreservationWithoutResetRestrictionAsksForNoEmpReset) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(WriteNewNvm());
    device_->Preservation = VEM_PRESERVATION_SELECTIVE;
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle_);
    adapter->Operations.IsResetRestrictionSupported = [](KOR_ADAPTER_HANDLE, bool* supported) -> KOR_STATUS {
        *supported = false;
        return KOR_SUCCESS;
    };
    EXPECT_EQ(_VemDoubleBankDeviceRequestEmpr(device_), VEM_DOUBLE_BANK_NO_EMPR);
    adapter->Operations.IsResetRestrictionSupported = [](KOR_ADAPTER_HANDLE, bool*) -> KOR_STATUS {
        return KOR_AQ_COMMAND_FAILED;
    };
    EXPECT_EQ(_VemDoubleBankDeviceRequestEmpr(device_), VEM_DEVICE_ERROR);
    EXPECT_EQ(RunningWord(sim::kSrNvmVersion), 0x4028);
}

// In recovery mode no EMP reset is asked for and the firmware's pending flags are not read;
// a failure there becomes the recovery error.
TEST_F(DualBankActivation, RecoveryModeAsksForNoResetAndReadsNoPendingFlags) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(WriteNewNvm());
    device_->State |= VEM_STATE_RECOVERY_MODE;
    device_->Preservation = VEM_PRESERVATION_FULL;
    EXPECT_EQ(_VemActivateDevice(device_), 0u);
    EXPECT_EQ(device_->ActivationState.Result, VEM_DOUBLE_BANK_NO_EMPR);
    EXPECT_EQ(FirmwarePending() & kPendingNvm, kPendingNvm) << "the firmware has it pending";
    EXPECT_EQ(device_->EepromModule.PendingUpdate, 0) << "but recovery mode does not ask";
    EXPECT_EQ(device_->EepromModule.PendingETrackId, 0u);
    EXPECT_EQ(RunningWord(sim::kSrNvmVersion), 0x4028);

    SetFault("fw_fail_opcode", 0x0707);
    SetFault("fw_fail_retval", 17);
    EXPECT_EQ(_VemActivateDevice(device_), VEM_RECOVERY_ERROR);
}

// A firmware without the activation command, or one that fails it, fails the activation:
// the new banks were not selected.
TEST_F(DualBankActivation, AnActivationTheFirmwareRefusesFails) {
    for (int64_t retval : {17, 3, 5}) {
        SCOPED_TRACE(retval);
        ASSERT_NO_FATAL_FAILURE(Start({{"fw_fail_opcode", 0x0707}, {"fw_fail_retval", retval}}));
        ASSERT_NO_FATAL_FAILURE(WriteNewNvm());
        device_->RequiredActions = VEM_ACTION_DELAYED_REBOOT;
        EXPECT_EQ(_VemActivateDevice(device_), VEM_UPDATE_ERROR);
        EXPECT_EQ(device_->ActivationState.State, VEM_MODULE_IN_PROGRESS);
        EXPECT_EQ(device_->RequiredActions, VEM_ACTION_DELAYED_REBOOT) << "no reset decision";
        EXPECT_EQ(FirmwarePending() & kPendingNvm, 0u);
        TearDown();
        SetUp();
    }
}

// The reset the adapter asks for becomes the required action; an EMP reset that ran leaves
// nothing to do after an EMP-level update. A completed DPLL upgrade that needs a power cycle
// asks for one whatever the level.
TEST_F(DualBankActivation, ResetLevelBecomesTheRequiredAction) {
    ASSERT_NO_FATAL_FAILURE(Start());
    _KorGetAdapterFromHandle(handle_)->Operations.GetRequiredResetLevel = FixedResetLevel;
    struct Case {
        uint32_t level;
        bool emprDone, dpllUpgrade, dpllPowerCycle;
        VEM_STATUS status;
        uint32_t actions;
    } cases[] = {
        {1, false, false, false, 0, VEM_ACTION_POWER_CYCLE},
        {2, true, false, false, 0, VEM_ACTION_REBOOT},
        {4, true, false, false, 0, 0},
        {4, false, false, false, 0, VEM_ACTION_REBOOT},
        {0, false, false, false, 0, 0},
        {3, false, false, false, VEM_UPDATE_ERROR, 0x7F},  // unexpected: untouched
        {6, true, false, false, VEM_UPDATE_ERROR, 0x7F},
        {4, true, true, true, 0, VEM_ACTION_POWER_CYCLE},
        {0, false, true, true, 0, VEM_ACTION_POWER_CYCLE},
        {4, true, true, false, 0, 0},  // an upgrade without a power cycle: the level decides
    };
    for (const Case& c : cases) {
        gLevel = c.level;
        device_->RequiredActions = 0x7F | 0x200;
        EXPECT_EQ(_VemDoubleBankDeviceSetResetLevel(device_, c.emprDone, c.dpllUpgrade, c.dpllPowerCycle), c.status)
            << c.level;
        EXPECT_EQ(device_->RequiredActions, c.actions | 0x200) << c.level;
    }
    gLevelAnswer = KOR_AQ_COMMAND_FAILED;
    gLevel = 1;
    EXPECT_EQ(_VemDoubleBankDeviceSetResetLevel(device_, false, false, false), VEM_UPDATE_ERROR);
    gLevelAnswer = KOR_SUCCESS;
}

// An image carrying a DPLL configuration makes the activation wait for the DPLL firmware
// upgrade the EMP reset starts; its completion asks for a power cycle.
TEST_F(DualBankActivation, ADpllUpgradeAfterTheEmpResetAsksForAPowerCycle) {
    // The upgrade outlasts the wait for the EMP reset's end, so the check sees it loading.
    ASSERT_NO_FATAL_FAILURE(Start({{"dpll_upgrade_ms", 30000}}));
    ASSERT_EQ(KorGetMacType(handle_), 0x70002u);
    ASSERT_NO_FATAL_FAILURE(WriteNewNvm());
    UseDpllImage(0x2000, 0x2000, 0x2402);
    device_->Preservation = VEM_PRESERVATION_FULL;
    const uint64_t before = KorGetTimeStamp() / 1000000;
    EXPECT_EQ(_VemActivateDevice(device_), 0u);
    EXPECT_EQ(device_->ActivationState.Result, 0u);
    EXPECT_EQ(device_->RequiredActions, VEM_ACTION_POWER_CYCLE);
    EXPECT_GE(KorGetTimeStamp() / 1000000 - before, 30000u) << "the upgrade was waited for";
}

// The DPLL configuration is the topology device image the image's word 0x69 points at, whose
// word 6 has 0x24 in its high byte and bit 1 set.
TEST_F(DualBankActivation, DpllConfigurationIsReadFromTheImagesTopologyImage) {
    ASSERT_NO_FATAL_FAILURE(Start());
    bool supported = true;
    EXPECT_EQ(_VemDoubleBankDeviceHasDpllConfiguration(device_, &supported), 0u);
    EXPECT_FALSE(supported) << "no NVM image configured";
    struct Case {
        uint16_t pointer;
        uint32_t place;
        uint16_t descriptor;
        bool supported;
    } cases[] = {
        {0x2000, 0x2000, 0x2402, true},  {0x2000, 0x2000, 0x24FF, true}, {0x2000, 0x2000, 0x2400, false},
        {0x2000, 0x2000, 0x2502, false}, {0x8001, 0x0800, 0x2402, true},  // a pointer in 4 KB units
        {0x0000, 0x0000, 0x2402, false},                                  // not set
        {0x7FFF, 0x7FFF, 0x2402, false},                                  // not set
    };
    for (const Case& c : cases) {
        UseDpllImage(c.pointer, c.place, c.descriptor);
        supported = !c.supported;
        EXPECT_EQ(_VemDoubleBankDeviceHasDpllConfiguration(device_, &supported), 0u) << std::hex << c.pointer;
        EXPECT_EQ(supported, c.supported) << std::hex << c.pointer << " " << c.descriptor;
    }
    // A pointer beyond the image is a read failure, not an answer.
    UseDpllImage(0x80FF, 0x7FFF, 0);
    EXPECT_NE(_VemDoubleBankDeviceHasDpllConfiguration(device_, &supported), 0u);
}

// The pending flags come from the firmware and are only ever set.
TEST_F(DualBankActivation, PendingFlagsAreTakenFromTheFirmware) {
    ASSERT_NO_FATAL_FAILURE(Start());
    device_->OromModule.PendingUpdate = 1;  // set earlier in the run: stays
    EXPECT_EQ(_VemGetPendingUpdateCapabilities(device_), 0u);
    EXPECT_EQ(device_->EepromModule.PendingUpdate, 0);
    EXPECT_EQ(device_->OromModule.PendingUpdate, 1);
    ASSERT_NO_FATAL_FAILURE(WriteNewNvm());
    ASSERT_EQ(KorWriteActivate(handle_, 0x1080), KOR_SUCCESS);
    EXPECT_EQ(_VemGetPendingUpdateCapabilities(device_), 0u);
    EXPECT_EQ(device_->EepromModule.PendingUpdate, 1);
    EXPECT_EQ(device_->NetlistModule.PendingUpdate, 0);
    SetFault("fw_fail_opcode", 0x000B);
    SetFault("fw_fail_retval", 5);
    EXPECT_EQ(_VemGetPendingUpdateCapabilities(device_), VEM_DEVICE_ERROR);
}

// A pending netlist records the image's netlist identity as the pending one.
TEST_F(DualBankActivation, APendingNetlistRecordsTheImagesIdentity) {
    ASSERT_NO_FATAL_FAILURE(Start());
    device_->NetlistModule.ImageNetlistId = {2, 5, 3, 4, 6, 0x157, 3};
    device_->NetlistModule.PendingUpdate = 1;  // the firmware said so at the device's set-up
    device_->RequiredActions = VEM_ACTION_DELAYED_REBOOT;
    EXPECT_EQ(_VemActivateDevice(device_), 0u);
    EXPECT_EQ(memcmp(&device_->NetlistModule.PendingNetlistId, &device_->NetlistModule.ImageNetlistId,
                     sizeof(VEM_DEVICE_NETLIST_ID)),
              0);
    EXPECT_EQ(device_->EepromModule.PendingETrackId, 0u) << "no NVM pending: left as it was";
}

// Without an adapter every step that needs one answers the device error.
TEST(DualBankActivationNoAdapter, EveryStepAnswersTheDeviceError) {
    auto device = std::make_unique<VEM_DEVICE>();
    EXPECT_EQ(_VemDoubleBankDeviceActivateDevice(device.get()), VEM_DEVICE_ERROR);
    EXPECT_EQ(device->ActivationState.State, VEM_MODULE_IN_PROGRESS);
    EXPECT_EQ(_VemDoubleBankDeviceRequestEmpr(device.get()), VEM_DEVICE_ERROR);
    EXPECT_EQ(_VemDoubleBankDeviceSetResetLevel(device.get(), false, false, false), VEM_DEVICE_ERROR);
    bool supported = true;
    EXPECT_EQ(_VemDoubleBankDeviceHasDpllConfiguration(device.get(), &supported), VEM_DEVICE_ERROR);
    EXPECT_EQ(_VemDoubleBankDeviceGetPendingUpdateCapabilities(device.get()), VEM_DEVICE_ERROR);
    device->InitFlags = VEM_INIT_FLAG_RECOVERY_MODE;
    EXPECT_EQ(_VemDoubleBankDeviceActivateDevice(device.get()), VEM_RECOVERY_ERROR);
    EXPECT_EQ(_VemDoubleBankDeviceGetPendingUpdateCapabilities(device.get()), 0u) << "recovery asks nothing";
    EXPECT_EQ(_VemDoubleBankDeviceActivateDevice(nullptr), VEM_STATUS_BAD_PARAMETER);
}

}  // namespace
