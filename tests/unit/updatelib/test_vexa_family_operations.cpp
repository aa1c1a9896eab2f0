// The 100-gigabit family's own operations on a simulated adapter: the firmware-lockdown check
// before an update, the choice of the driver interface, the ETrack id of an image and of the
// running and pending NVM, a bank's NVM version, the VPD TLV's place in the device and in
// images, the PF index, the MAC address, the CSS header size and the recovery module test.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "adapters/vem_kfo.h"
#include "adapters/vem_nvm_operations.h"
#include "families/vexa/vem_vexa_operations.h"
#include "config/vem_config.h"
#include "core/vem_options.h"
#include "devices/vem_device_init.h"
#include "host/host.h"
#include "host_fixture.h"
#include "kor_adapter.h"
#include "kor_ops_logic.h"
#include "messages/vem_messages.h"
#include "model/function.h"
#include "model/vexa/vexa_flash_layout.h"
#include "model/vexa/vexa_identity.h"
#include "modules/vem_module_state.h"
#include "modules/vem_nvm_location.h"
#include "modules/vem_orom.h"
#include "modules/vem_pfa.h"
#include "preserve/vem_preserve.h"
#include "test_vexa_device_fixture.h"
#include "test_word_image.h"
#include "vexa_i.h"

namespace {

namespace sim = hostsim::vexa;

constexpr uint32_t kFactoryETrack = 0x80018A5C;

// The device brought up on the default host, its 100-gigabit function made for the device id
// of the test (0x1592 unless it names another), so that the shared MAC type is that device's.
class VexaFamily : public vexadevice::VexaDeviceHost {
protected:
    void Start(const vexadevice::Faults& faults = {}, uint16_t deviceId = 0x1592) {
        ASSERT_NO_FATAL_FAILURE(VexaDeviceHost::Start(faults, deviceId));
    }
    void TearDown() override {
        _VemVexaSetIoctlRegisterReader(nullptr);
        VexaDeviceHost::TearDown();
    }
};

using wordimage::WordImage;

// ---- Lockdown ---------------------------------------------------------------------------------

// A firmware in lockdown stops the update before it starts; one without the feature, or that
// has it and is not locked down, lets it go on; a device in recovery mode is never refused.
TEST_F(VexaFamily, LockdownStopsTheUpdateOutsideRecoveryMode) {
    struct Case {
        int64_t knob;
        bool recovery;
        VEM_STATUS status;
        uint8_t flag;
    } cases[] = {
        {0, false, 0, 0},
        {1, false, 0, 0},
        {2, false, VEM_LOCKDOWN, 1},
        {2, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.knob * 10 + c.recovery);
        ASSERT_NO_FATAL_FAILURE(Start({{"fw_lockdown", c.knob}}));
        ASSERT_EQ(device_->KfoFunctions.VemFuncPrepareModuleUpdate, &_VemVexaPrepareUpdateSequence);
        if (c.recovery) {
            device_->State |= VEM_STATE_RECOVERY_MODE;
        }
        EXPECT_EQ(_VemPrepareModuleUpdate(device_), c.status);
        EXPECT_EQ(device_->LockdownActive, c.flag);
        TearDown();
        SetUp();
    }
}

// A failed query is an update failure, not a lockdown; an adapter without the query has no
// lockdown to report.
TEST_F(VexaFamily, LockdownQueryFailures) {
    ASSERT_NO_FATAL_FAILURE(Start({{"fw_lockdown", 2}}));
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle_);
    const KOR_SLOT_GetFwLockdownStatus status = adapter->Operations.GetFwLockdownStatus;
    adapter->Operations.GetFwLockdownStatus = [](KOR_ADAPTER_HANDLE, bool*) -> KOR_STATUS {
        return KOR_AQ_COMMAND_FAILED;
    };
    bool lockdown = true;
    EXPECT_EQ(_VemVexaCheckFwLockdownStatus(device_, &lockdown), VEM_UPDATE_ERROR);
    EXPECT_EQ(_VemVexaPrepareUpdateSequence(device_), VEM_UPDATE_ERROR);
    EXPECT_EQ(device_->LockdownActive, 0);
    adapter->Operations.GetFwLockdownStatus = status;

    SetFault("fw_fail_opcode", 0x000B);  // the capabilities cannot be read
    SetFault("fw_fail_retval", 5);
    EXPECT_EQ(_VemVexaPrepareUpdateSequence(device_), VEM_UPDATE_ERROR);
    SetFault("fw_fail_opcode", 0);

    adapter->Operations.GetFwLockdownSupport = nullptr;
    EXPECT_EQ(_VemVexaCheckFwLockdownStatus(device_, &lockdown), 0u);
    EXPECT_FALSE(lockdown);
    EXPECT_EQ(_VemVexaPrepareUpdateSequence(device_), 0u);
}

// ---- Driver interface -------------------------------------------------------------------------

// The register 0x82044 the base driver reads for the vendor interface, as the test sets it.
VEM_STATUS gRegisterAnswer = 0;
uint32_t gRegisterValue = 0;
uint32_t gRegisterAddress = 0;
VEM_STATUS FakeRegister(VEM_DEVICE*, uint32_t address, uint32_t* value) {
    gRegisterAddress = address;
    *value = gRegisterValue;
    return gRegisterAnswer;
}

TEST_F(VexaFamily, VendorInterfaceFollowsTheMailboxEnableRegister) {
    ASSERT_NO_FATAL_FAILURE(Start());
    _VemVexaSetIoctlRegisterReader(FakeRegister);
    struct Case {
        VEM_STATUS read;
        uint32_t value;
        VEM_STATUS status;
    } cases[] = {
        {0, 0x1, 0},
        {0, 0x3, 0},
        {0, 0x2, VEM_BASE_DRIVER_FEATURE_UNSUPPORTED},
        {0, 0xFFFFFFFF, VEM_BASE_DRIVER_FEATURE_UNSUPPORTED},
        {VEM_STATUS_NOT_SUPPORTED, 0, 0},  // the host cannot read it: the interface is taken
        {VEM_DEVICE_ERROR, 0x1, VEM_DEVICE_ERROR},
    };
    for (const Case& c : cases) {
        gRegisterAnswer = c.read;
        gRegisterValue = c.value;
        EXPECT_EQ(_VemVexaZtsdkIsNvmUpdateSupported(device_), c.status) << std::hex << c.value;
        EXPECT_EQ(gRegisterAddress, 0x82044u);
    }
    // This host's own read answers that it cannot read registers this way.
    _VemVexaSetIoctlRegisterReader(nullptr);
    EXPECT_EQ(_VemVexaZtsdkIsNvmUpdateSupported(device_), 0u);
}

TEST_F(VexaFamily, InterfaceChoiceByOptionAndRegister) {
    ASSERT_NO_FATAL_FAILURE(Start());
    _VemVexaSetIoctlRegisterReader(FakeRegister);
    struct Case {
        const char* name;
        bool baseDriver;
        uint32_t option;
        VEM_STATUS read;
        uint32_t value;
        VEM_STATUS status;
        uint32_t interface;
    } cases[] = {
        {"tool driver", false, VEM_OPTION_INTERFACE_DEVLINK, 0, 0x2, 0, VEM_DEVICE_INTERFACE_IOCTL},
        {"vendor, enabled", true, VEM_OPTION_INTERFACE_VENDOR, 0, 0x1, 0, VEM_DEVICE_INTERFACE_IOCTL},
        {"vendor, disabled", true, VEM_OPTION_INTERFACE_VENDOR, 0, 0x2, 41, VEM_DEVICE_INTERFACE_NONE},
        {"vendor, read fails", true, VEM_OPTION_INTERFACE_VENDOR, VEM_DEVICE_ERROR, 0, VEM_DEVICE_ERROR,
         VEM_DEVICE_INTERFACE_NONE},
        // Devlink is not offered on this host.
        {"devlink", true, VEM_OPTION_INTERFACE_DEVLINK, 0, 0x1, 41, VEM_DEVICE_INTERFACE_NONE},
        {"neither, enabled", true, 0, 0, 0x1, 0, VEM_DEVICE_INTERFACE_IOCTL},
        {"neither, disabled: devlink next", true, 0, 0, 0x2, 41, VEM_DEVICE_INTERFACE_NONE},
        // The ioctl check's failure is not returned: devlink's answer is.
        {"neither, read fails: devlink next", true, 0, VEM_DEVICE_ERROR, 0, 41, VEM_DEVICE_INTERFACE_NONE},
    };
    for (const Case& c : cases) {
        VemClearOptionFlags(0xFFFFFFFF);
        VemSetOptionFlags(c.option);
        VemSetBaseDriverMode(c.baseDriver);
        gRegisterAnswer = c.read;
        gRegisterValue = c.value;
        uint32_t interface = 7;
        EXPECT_EQ(_VemVexaDetermineDeviceInterface(device_, &interface), c.status) << c.name;
        EXPECT_EQ(interface, c.interface) << c.name;
    }
}

// ---- ETrack id and NVM version ----------------------------------------------------------------

TEST(VexaETrack, AnImagesETrackIdMustCarryItsMark) {
    std::vector<uint16_t> words(0x40, 0);
    words[0x2D] = 0x4567;
    for (const auto& [high, status] : std::vector<std::pair<uint16_t, VEM_STATUS>>{
             {0x8123, 0}, {0x8FFF, 0}, {0x7123, VEM_CONFIG_BAD_ETRACK}, {0x0123, VEM_CONFIG_BAD_ETRACK}}) {
        words[0x2E] = high;
        VEM_IMAGE_HANDLE image = WordImage(words);
        uint32_t id = 0x11111111;
        EXPECT_EQ(_VemVexaGetETrackIdFromBuffer(&image, &id), status) << std::hex << high;
        EXPECT_EQ(id, status == 0 ? (uint32_t)high << 16 | 0x4567 : 0x11111111u) << std::hex << high;
    }
    std::vector<uint16_t> tiny(4, 0);
    VEM_IMAGE_HANDLE small = WordImage(tiny);
    uint32_t id = 0;
    EXPECT_NE(_VemVexaGetETrackIdFromBuffer(&small, &id), 0u) << "an image too short for the words";
}

// The running ETrack id is the active NVM bank's; the pending one is the free bank's, where an
// update written but not activated waits.
TEST_F(VexaFamily, RunningAndPendingETrackIdsComeFromTheirBanks) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(_VemReadETrackId(device_, VEM_RUNNING_VERSION_TYPE), 0u);
    EXPECT_EQ(device_->EepromModule.ETrackId, kFactoryETrack);
    EXPECT_EQ(_VemVexaReadETrackId(device_, 2), VEM_STATUS_BAD_PARAMETER);

    sim::FactoryImageOptions o;
    o.deviceId = 0x1592;
    o.versions.etrack = 0x80019000;
    o.versions.nvmVersion = 0x4030;
    const std::vector<uint8_t> image = sim::flattenImage(sim::buildFactoryImage(o), o.flashSize);
    ASSERT_EQ(KorWriteSharedFlashImageEx(handle_, image.data(), (uint32_t)image.size(), 0x28804, nullptr), KOR_SUCCESS);
    ASSERT_EQ(_VemReadETrackId(device_, VEM_PENDING_VERSION_TYPE), 0u);
    EXPECT_EQ(device_->EepromModule.PendingETrackId, 0x80019000u);
    ASSERT_EQ(_VemReadETrackId(device_, VEM_RUNNING_VERSION_TYPE), 0u);
    EXPECT_EQ(device_->EepromModule.ETrackId, kFactoryETrack) << "the running bank is unchanged";

    // A bank's NVM version: word 0x18 of its shadow-RAM copy, major in the top four bits.
    uint32_t running = 0, pending = 0;
    ASSERT_EQ(_VemGetOffsetToNvmShadowramCopy(device_, nullptr, &running, nullptr), 0u);
    ASSERT_EQ(_VemGetOffsetToNvmShadowramCopy(device_, nullptr, nullptr, &pending), 0u);
    VEM_PHY_VERSION version = {};
    ASSERT_EQ(_VemReadNvmVersionFromNvmBank(device_, running, &version), 0u);
    EXPECT_EQ(version.Parts[0], 4u);
    EXPECT_EQ(version.Parts[1], 0x28u);
    ASSERT_EQ(_VemReadNvmVersionFromNvmBank(device_, pending, &version), 0u);
    EXPECT_EQ(version.Parts[1], 0x30u);
}

// ---- VPD location -----------------------------------------------------------------------------

// The VPD is the PFA's TLV 0x2F: its type word's offset, found in the device's PFA and in an
// image's, through the PFA pointer of an NVM image or from word 1 of a PFA copy.
TEST_F(VexaFamily, VpdTlvIsFoundInTheDeviceAndInImages) {
    ASSERT_NO_FATAL_FAILURE(Start());
    uint32_t offset = 0;
    ASSERT_EQ(_VemGetVpdOffset(device_, 0, &offset), 0u);
    uint16_t word = 0;
    ASSERT_EQ(KorReadEeprom16(handle_, offset, &word), KOR_SUCCESS);
    EXPECT_EQ(word, 0x2F);

    sim::FactoryImageOptions o;
    std::vector<uint16_t> sr = sim::buildShadowRam(o);
    uint32_t lengthWord = 0;
    uint16_t length = 0;
    ASSERT_TRUE(sim::findPfaTlv(sr.data(), (uint32_t)sr.size(), 0x2F, &lengthWord, &length));
    VEM_IMAGE_HANDLE image = WordImage(sr);
    uint32_t found = 0;
    ASSERT_EQ(_VemGetVpdOffsetFromBuffer(device_, &image, &found), 0u);
    EXPECT_EQ(found, lengthWord - 1);

    // A PFA copy: the PFA's words from its length word on.
    const uint32_t pfa = sr[0x40];
    std::vector<uint16_t> copy(sr.begin() + pfa, sr.begin() + pfa + sr[pfa]);
    VEM_IMAGE_HANDLE pfaImage = WordImage(copy, VEM_IMAGE_PFA);
    ASSERT_EQ(_VemGetVpdOffsetFromBuffer(device_, &pfaImage, &found), 0u);
    EXPECT_EQ(found, lengthWord - 1 - pfa);

    // Without the TLV: 110. An empty PFA: nothing to place, no offset.
    std::vector<uint16_t> without = sr;
    without[lengthWord - 1] = 0x2E;
    VEM_IMAGE_HANDLE withoutImage = WordImage(without);
    EXPECT_EQ(_VemGetVpdOffsetFromBuffer(device_, &withoutImage, &found), VEM_PRESERVE_NOT_USED);
    std::vector<uint16_t> empty = sr;
    empty[pfa] = 0;
    VEM_IMAGE_HANDLE emptyImage = WordImage(empty);
    found = 0x1234;
    EXPECT_EQ(_VemGetVpdOffsetFromBuffer(device_, &emptyImage, &found), 0u);
    EXPECT_EQ(found, 0x1234u);
    VEM_IMAGE_HANDLE flat = WordImage(sr, VEM_IMAGE_FLASH);
    EXPECT_EQ(_VemGetVpdOffsetFromBuffer(device_, &flat, &found), VEM_STATUS_BAD_PARAMETER);
}

// ---- PF index, MAC address, CSS header, recovery module test ----------------------------------

TEST_F(VexaFamily, PfIndexAndMacAddress) {
    ASSERT_NO_FATAL_FAILURE(Start());
    uint32_t index = 9;
    ASSERT_EQ(_VemGetPfIndex(device_, &index), 0u);
    EXPECT_EQ(index, 0u);

    VEM_FUNCTION* function = static_cast<VEM_FUNCTION*>(VemListGetItemData(VemListGetHead(&device_->Functions)));
    ASSERT_NE(function, nullptr);
    uint8_t mac[6] = {};
    ASSERT_EQ(_VemReadMacAddress(function, VEM_MAC_ADDRESS_LAN, mac), 0u);
    const uint8_t expected[6] = {0x00, 0x1e, 0x6c, 0x00, 0x10, 0x00};
    EXPECT_EQ(memcmp(mac, expected, 6), 0);
    EXPECT_EQ(_VemVexaReadMacAddress(function, 1, mac), VEM_STATUS_NOT_AVAILABLE) << "only the LAN address";

    auto bare = std::make_unique<VEM_DEVICE>();
    EXPECT_EQ(_VemVexaGetPfIndex(bare.get(), &index), VEM_DEVICE_ERROR);
    uint32_t words = 0;
    EXPECT_EQ(_VemVexaGetCssHeaderSize(bare.get(), &words), VEM_DEVICE_ERROR);
}

TEST_F(VexaFamily, CssHeaderSizeFollowsTheSharedMacType) {
    struct Case {
        uint16_t deviceId;
        uint32_t words;
    } cases[] = {{0x1592, 330}, {0x12D3, 842}, {0x579B, 458}, {0x188A, 330}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deviceId);
        ASSERT_NO_FATAL_FAILURE(Start({}, c.deviceId));
        uint32_t words = 0;
        ASSERT_EQ(_VemGetCssHeaderSize(device_, &words), 0u);
        EXPECT_EQ(words, c.words);
        TearDown();
        SetUp();
    }
}

// In recovery mode the option ROM may be updated only where its recovery update is possible
// (not confirmed on MAC types 0x70001 and 0x70002); every other module may be.
TEST_F(VexaFamily, RecoveryModuleTest) {
    struct Case {
        uint16_t deviceId;
        bool recovery;
        bool orom;
    } cases[] = {{0x1592, false, true}, {0x1592, true, false}, {0x12D3, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deviceId);
        ASSERT_NO_FATAL_FAILURE(Start({}, c.deviceId));
        if (c.recovery) {
            device_->State |= VEM_STATE_RECOVERY_MODE;
            device_->InitFlags |= VEM_INIT_FLAG_RECOVERY_MODE;
        }
        for (uint32_t bit : {VEM_MODULE_MASK_NVM, VEM_MODULE_MASK_NETLIST, VEM_MODULE_MASK_PHY_NVM}) {
            EXPECT_TRUE(_VemVexaIsModuleUpdateSupported(device_, bit)) << bit;
        }
        EXPECT_EQ(_VemVexaIsModuleUpdateSupported(device_, VEM_MODULE_MASK_OROM), c.orom);
        TearDown();
        SetUp();
    }
    EXPECT_FALSE(_VemVexaIsModuleUpdateSupported(nullptr, VEM_MODULE_MASK_OROM));
}

}  // namespace
