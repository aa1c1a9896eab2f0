// The 100-gigabit family's PHY NVM and ID EEPROM operations on a simulated adapter whose
// netlist names an external PHY and an identification EEPROM: support and PHY count by the
// PHY's part, the PHY version from the firmware, the PHY firmware found in an NVM image by its
// part code, the inventory's decision, the PHY step's refusal before a successful NVM update
// and activation, and the ID EEPROM's identifier, decision and byte comparison.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "adapters/vem_phy_operations.h"
#include "families/vexa/vem_vexa_phy_nvm.h"
#include "core/vem_options.h"
#include "devices/vem_device_init.h"
#include "host/host.h"
#include "host_fixture.h"
#include "kor_ops_logic.h"
#include "messages/vem_messages.h"
#include "model/function.h"
#include "model/vexa/vexa_id_eeprom.h"
#include "model/vexa/vexa_netlist_image.h"
#include "modules/vem_phy_nvm.h"
#include "support.h"
#include "test_vexa_device_fixture.h"
#include "vexa_i.h"

namespace {

using Settings = vexadevice::Faults;

// The device brought up on a host with the given settings of its function; its function
// has a PHY record.
class VexaPhyNvmHost : public vexadevice::VexaDeviceHost {
protected:
    void Start(const Settings& settings) {
        ASSERT_NO_FATAL_FAILURE(VexaDeviceHost::Start(settings));
        ASSERT_NE(function_->Phy, nullptr);
    }
};

// A PHY the firmware programs: part 0x32 behind the adapter, its image announced as programmable.
const Settings kProgrammablePhy = {
    {"netlist_phy_part", 0x32}, {"topology_image_part", 0x32}, {"topology_image_flags", 2}};

TEST_F(VexaPhyNvmHost, SupportCountAndUtilityImageByThePhysPart) {
    struct Case {
        const char* name;
        Settings settings;
        bool supported;
        uint32_t phys;
        bool utility;
    };
    const Case cases[] = {
        {"no external PHY", {}, false, 0, false},
        {"0x32, programmable", kProgrammablePhy, true, 2, false},
        {"0x32, image not programmable",
         {{"netlist_phy_part", 0x32}, {"topology_image_part", 0x32}, {"topology_image_flags", 1}},
         false,
         0,
         false},
        {"0x31 Rask",
         {{"netlist_phy_part", 0x31}, {"topology_image_part", 0x31}, {"topology_image_flags", 2}},
         true,
         2,
         false},
        {"0x2F, needs the utility image",
         {{"netlist_phy_part", 0x2F}, {"topology_image_part", 0x2F}, {"topology_image_flags", 2}},
         true,
         3,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Start(c.settings));
        EXPECT_EQ(_VemVexaIsPhyNvmSupported(function_), c.supported);
        EXPECT_EQ(_VemVexaCheckNumberOfPhys(function_), c.phys);
        EXPECT_EQ(_VemVexaIsUtilityImageRequired(function_), c.utility);
        bool needsNew = false;
        EXPECT_EQ(_VemVexaIsSamePhy(function_, nullptr, &needsNew), 0u);
        EXPECT_EQ(needsNew, c.phys == 3);
        // The utility-image PHY takes the generic inventory, and the generic write behind the
        // check of an NVM written in the same run.
        EXPECT_EQ(device_->KfoFunctions.VemFuncUpdatePhyNvm == &_VemVexaUpdateUtilityPhyNvm, c.utility);
        EXPECT_EQ(device_->KfoFunctions.VemFuncInventoryPhyNvm == &_VemGenInventoryPhyNvm, c.utility);
        TearDown();
        SetUp();
    }
}

TEST_F(VexaPhyNvmHost, PhyVersionComesFromTheFirmwaresPhyCapabilities) {
    ASSERT_NO_FATAL_FAILURE(Start(kProgrammablePhy));
    VEM_PHY_VERSION version = {};
    ASSERT_EQ(_VemVexaReadPhyNvmVersion(function_, &version), 0u);
    // The firmware answers 01 02 03 04 00 00 00 00: pairs of bytes, the second pair first.
    EXPECT_EQ(version.Parts[0], 0x0403u);
    EXPECT_EQ(version.Parts[1], 0x0201u);
    EXPECT_EQ(version.Parts[2], 0u);
    EXPECT_EQ(version.Parts[3], 0u);
    char text[32] = {};
    EXPECT_STREQ(_VemVexaFormatPhyNvmVersion(function_, &version, text, sizeof(text)), "0403.0201.0000.0000");
    EXPECT_EQ(_VemVexaReadPhyNvmVersion(nullptr, &version), 8u);
}

// A flash image holding topology device images behind shadow-RAM pointers 0x68.. (word
// offsets): each one's size (words), version bytes 4-11, versioning flag (byte 12 bit 2) and
// part code (byte 13, the high byte of word 6).
struct TopologyImage {
    uint16_t pointerWord;
    uint16_t at;  // word offset
    uint8_t part;
    uint8_t version[8];
    bool versioningType1;
    uint32_t words;
};

VEM_IMAGE_HANDLE FlashImageWith(const std::vector<TopologyImage>& images, uint32_t bytes = 0x4000) {
    uint8_t* buffer = static_cast<uint8_t*>(KOR_ALLOCATE(bytes));
    memset(buffer, 0, bytes);
    auto word = [&](uint32_t index, uint16_t value) {
        buffer[2 * index] = (uint8_t)value;
        buffer[2 * index + 1] = (uint8_t)(value >> 8);
    };
    for (const TopologyImage& t : images) {
        word(t.pointerWord, t.at);
        word(t.at + 0, (uint16_t)t.words);
        word(t.at + 1, (uint16_t)(t.words >> 16));
        memcpy(&buffer[2 * t.at + 4], t.version, 8);
        // Word 6: the versioning flags in its low byte (byte 12), the part code in its high one.
        word(t.at + 6, (uint16_t)(t.part << 8 | (t.versioningType1 ? 0x04 : 0x00)));
    }
    VEM_IMAGE_HANDLE image = {};
    image.ImageType = VEM_IMAGE_FLASH;
    image.Buffer = image.Payload = buffer;
    image.BufferSize = image.PayloadSize = bytes;
    return image;
}

TEST_F(VexaPhyNvmHost, PhyImageIsFoundInTheNvmImageByItsPartCode) {
    ASSERT_NO_FATAL_FAILURE(Start(kProgrammablePhy));
    struct Case {
        const char* name;
        std::vector<TopologyImage> images;
        VEM_STATUS status;
        VEM_PHY_VERSION version;
        uint32_t size;
    };
    const uint8_t v[8] = {0x10, 0x00, 0x20, 0x00, 0x30, 0x00, 0x40, 0x00};
    const Case cases[] = {
        {"versioning type 0 swaps the pairs",
         {{0x68, 0x400, 0x32, {}, false, 0x40}},
         0,
         {{0x20, 0x10, 0x40, 0x30}},
         0x80},
        {"versioning type 1 keeps them", {{0x68, 0x400, 0x32, {}, true, 0x40}}, 0, {{0x10, 0x20, 0x30, 0x40}}, 0x80},
        // Another part's image comes first (a clock unit's): the search goes on to the PHY's.
        {"second pointer",
         {{0x68, 0x400, 0x24, {}, true, 0x20}, {0x69, 0x800, 0x32, {}, true, 0x30}},
         0,
         {{0x10, 0x20, 0x30, 0x40}},
         0x60},
        {"unset first pointer", {{0x6A, 0x600, 0x32, {}, false, 0x10}}, 0, {{0x20, 0x10, 0x40, 0x30}}, 0x20},
        {"no image for the part", {{0x68, 0x400, 0x2F, {}, true, 0x40}}, 113, {}, 0},
        {"module running past the image", {{0x68, 0x1F00, 0x32, {}, true, 0x200}}, 109, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TopologyImage> images = c.images;
        for (TopologyImage& t : images) {
            memcpy(t.version, v, 8);
        }
        _VemReleaseImageHandle(&device_->NvmModule.Image);
        device_->NvmModule.Image = FlashImageWith(images);
        strcpy(device_->NvmModule.ImagePath, "/package/nvm.bin");
        VEM_IMAGE_HANDLE phy = {};
        ASSERT_EQ(_VemVexaCreatePhyImage(function_, &phy), c.status);
        if (c.status == 0) {
            EXPECT_EQ(phy.PayloadSize, c.size);
            VEM_PHY_VERSION version = {};
            ASSERT_EQ(_VemVexaReadPhyNvmVersionFromImage(&phy, 0, &version), 0u);
            EXPECT_EQ(memcmp(&version, &c.version, sizeof(version)), 0);
            EXPECT_EQ(phy.Payload[12] & 0x04, c.version.Parts[0] == 0x10 ? 0x04 : 0x00) << "the module's own bytes";
        }
        _VemReleaseImageHandle(&phy);
    }
}

TEST_F(VexaPhyNvmHost, InventoryDecidesByTheVersionsOfPhyAndImage) {
    ASSERT_NO_FATAL_FAILURE(Start(kProgrammablePhy));
    struct Case {
        const char* name;
        uint8_t version[8];  // of the image, versioning type 1: parts 0-3 as 16-bit pairs
        uint32_t options;
        uint32_t state, reason;
    };
    // The PHY runs 0403.0201.0000.0000.
    const Case cases[] = {
        {"newer", {0x03, 0x04, 0x02, 0x02, 0, 0, 0, 0}, 0, 2, 0},
        {"older", {0x03, 0x04, 0x00, 0x02, 0, 0, 0, 0}, 0, 3, 3},
        {"same", {0x03, 0x04, 0x01, 0x02, 0, 0, 0, 0}, 0, 3, 2},
        {"same with -f", {0x03, 0x04, 0x01, 0x02, 0, 0, 0, 0}, VEM_OPTION_SKIP_BINARY_COMPARE, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VemClearOptionFlags(0xFFFFFFFF);
        VemSetOptionFlags(c.options);
        TopologyImage t = {0x68, 0x400, 0x32, {}, true, 0x40};
        memcpy(t.version, c.version, 8);
        _VemReleaseImageHandle(&device_->NvmModule.Image);
        device_->NvmModule.Image = FlashImageWith({t});
        strcpy(device_->NvmModule.ImagePath, "/package/nvm.bin");
        function_->Phy->ModuleState = {};
        device_->PhyModule.ModuleState = {};
        ASSERT_EQ(_VemVexaInventoryPhyNvm(function_), 0u);
        EXPECT_EQ(function_->Phy->ModuleState.State, c.state);
        EXPECT_EQ(function_->Phy->ModuleState.Reason, c.reason);
        EXPECT_STREQ(function_->Phy->ImagePath, "/package/nvm.bin");
        EXPECT_EQ(function_->Phy->PreviousVersion.Parts[0], 0x0403u);
        EXPECT_EQ(device_->PhyModule.ModuleState.State, c.state) << "the device's summary follows";
    }
    // An NVM image without the PHY's firmware: the PHY is skipped with the prepare reason.
    _VemReleaseImageHandle(&device_->NvmModule.Image);
    device_->NvmModule.Image = FlashImageWith({});
    function_->Phy->ModuleState = {};
    EXPECT_EQ(_VemVexaInventoryPhyNvm(function_), 113u);
    EXPECT_EQ(function_->Phy->ModuleState.State, VEM_MODULE_SKIPPED);
    EXPECT_EQ(function_->Phy->ModuleState.Reason, VEM_SKIP_PREPARE_FAILED);
    // SKIP PHY of the section: not requested.
    _VemReleaseImageHandle(&device_->NvmModule.Image);
    TopologyImage t = {0x68, 0x400, 0x32, {0x03, 0x04, 0x02, 0x02}, true, 0x40};
    device_->NvmModule.Image = FlashImageWith({t});
    device_->PhyModule.Skip = 1;
    ASSERT_EQ(_VemVexaInventoryPhyNvm(function_), 0u);
    EXPECT_EQ(function_->Phy->ModuleState.State, VEM_MODULE_SKIPPED);
    EXPECT_EQ(function_->Phy->ModuleState.Reason, VEM_SKIP_NOT_REQUESTED);
}

TEST_F(VexaPhyNvmHost, PhyIsProgrammedOnlyAfterASuccessfulNvmUpdateAndActivation) {
    ASSERT_NO_FATAL_FAILURE(Start(kProgrammablePhy));
    struct Case {
        const char* name;
        uint32_t nvmState, nvmResult, activationState, activationResult;
    };
    const Case refused[] = {
        {"no NVM update", 0, 0, 5, 0},
        {"NVM written, activation refused", 5, 0, 5, 6},
        {"NVM write failed", 5, 6, 0, 0},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        device_->NvmModule.ModuleState = {c.nvmState, 0, c.nvmResult};
        device_->EepromModule.ModuleState = {c.nvmState, 0, c.nvmResult};
        device_->ActivationState = {c.activationState, 0, c.activationResult};
        function_->Phy->ModuleState = {VEM_MODULE_UPDATE_REQUIRED, 0, 0};
        EXPECT_EQ(_VemVexaUpdatePhyNvm(function_), 6u);
        EXPECT_EQ(function_->Phy->ModuleState.State, VEM_MODULE_SKIP_LOGGED);
        EXPECT_EQ(function_->Phy->ModuleState.Reason, VEM_SKIP_MODULE_FAILED);
        EXPECT_EQ(function_->Phy->ModuleState.Result, 6u);
        EXPECT_EQ(device_->PhyModule.ModuleState.State, VEM_MODULE_SKIP_LOGGED);
    }
    EXPECT_EQ(_VemVexaUpdatePhyNvm(nullptr), 101u);

    // Both succeeded: the firmware programs the PHY, which then runs the image's version.
    device_->NvmModule.ModuleState = {VEM_MODULE_DONE, 0, 0};
    device_->EepromModule.ModuleState = {VEM_MODULE_DONE, 0, 0};
    device_->ActivationState = {VEM_MODULE_DONE, 0, 0};
    function_->Phy->ModuleState = {VEM_MODULE_UPDATE_REQUIRED, 0, 0};
    ASSERT_EQ(_VemVexaUpdatePhyNvm(function_), 0u);
    EXPECT_EQ(function_->Phy->ModuleState.State, VEM_MODULE_DONE);
    EXPECT_EQ(function_->Phy->ModuleState.Result, 0u);
    EXPECT_EQ(device_->PhyModule.ModuleState.State, VEM_MODULE_DONE);
    EXPECT_EQ(device_->PhyModule.ModuleState.Result, 0u);
    VEM_PHY_VERSION version = {};
    ASSERT_EQ(_VemVexaReadPhyNvmVersion(function_, &version), 0u);
    EXPECT_EQ(version.Parts[0], 0x0003u);
    EXPECT_EQ(version.Parts[1], 0x0002u);
    EXPECT_EQ(version.Parts[2], 0x0001u);
    EXPECT_EQ(version.Parts[3], 0x0000u);

    // The firmware refuses the programming: the step fails and says so.
    SetFault("topology_program_fail", 1);
    function_->Phy->ModuleState = {VEM_MODULE_UPDATE_REQUIRED, 0, 0};
    EXPECT_EQ(_VemVexaUpdatePhyNvm(function_), 6u);
    EXPECT_EQ(function_->Phy->ModuleState.State, VEM_MODULE_DONE);
    EXPECT_EQ(function_->Phy->ModuleState.Result, 6u);
    EXPECT_EQ(device_->PhyModule.ModuleState.Result, 6u);
}

// An ID EEPROM image: the netlist-style identifier from byte 0x20.
std::vector<uint8_t> IdEepromImage(uint32_t size, uint32_t revision) {
    hostsim::vexa::NetlistIdentity identity;
    identity.revision = revision;
    const std::vector<uint8_t> module = hostsim::vexa::buildNetlistModule(identity);
    std::vector<uint8_t> image(size, 0x5A);
    std::copy(module.begin() + hostsim::vexa::kNetlistModuleHeaderBytes, module.end(),
              image.begin() + VEM_VEXA_IDEEPROM_ID_OFFSET);
    return image;
}

TEST_F(VexaPhyNvmHost, IdEepromInventoryComparesIdentifiersThenBytes) {
    ASSERT_NO_FATAL_FAILURE(Start({{"netlist_id_eeprom", 0x43}}));
    ASSERT_TRUE(_VemVexaIsIdeepromSupported(device_));
    // A small EEPROM keeps the byte-wise reads of the comparison short.
    constexpr uint32_t kSize = 256;
    Adapter()->PhyIdNvmSize = kSize;
    const std::vector<uint8_t> onBoard = IdEepromImage(kSize, 7);
    hostsim::vexa::IdEeprom eeprom(Fn());
    ASSERT_TRUE(eeprom.store(0, onBoard));

    VEM_PHY_VERSION version = {};
    ASSERT_EQ(_VemVexaReadIdeepromVersion(device_, &version), 0u);
    EXPECT_EQ(version.Parts[0], 1u);
    EXPECT_EQ(version.Parts[1], 4u);
    EXPECT_EQ(version.Parts[2], 7u);
    EXPECT_EQ(version.Parts[3], 5u);
    EXPECT_EQ(version.Parts[4], 3u);

    lumora_test::TempDir tmp;
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        uint32_t state, reason;
    };
    std::vector<uint8_t> sameIdOtherBytes = onBoard;
    sameIdOtherBytes[kSize - 1] ^= 0xFF;
    const Case cases[] = {
        {"newer identifier", IdEepromImage(kSize, 8), 2, 0},
        {"older identifier", IdEepromImage(kSize, 6), 3, 3},
        {"same identifier and bytes", onBoard, 3, 2},
        {"same identifier, other bytes", sameIdOtherBytes, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tmp.str() + "/id.bin";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.file.data()), c.file.size());
        strcpy(device_->IdeepromModule.ImagePath, path.c_str());
        device_->IdeepromModule.ModuleState = {};
        ASSERT_EQ(_VemVexaInventoryIdeeprom(device_), 0u);
        EXPECT_EQ(device_->IdeepromModule.ModuleState.State, c.state);
        EXPECT_EQ(device_->IdeepromModule.ModuleState.Reason, c.reason);
        EXPECT_EQ(device_->IdeepromModule.PreviousVersion.Parts[2], 7u);
    }
    // The comparison on its own: the first differing byte, and an image longer than the EEPROM.
    EXPECT_EQ(_VemVexaVerifyIdeeprom(device_, onBoard.data(), kSize), 0u);
    EXPECT_EQ(_VemVexaVerifyIdeeprom(device_, sameIdOtherBytes.data(), kSize), 115u);
    std::vector<uint8_t> longerSame = onBoard;
    longerSame.push_back(0);
    EXPECT_EQ(_VemVexaVerifyIdeeprom(device_, longerSame.data(), kSize + 1), 115u);
}

}  // namespace
