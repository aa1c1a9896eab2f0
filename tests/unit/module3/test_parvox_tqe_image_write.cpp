// Tqe module writes, whole-image writes and the image validation against the simulated
// firmware: modules go through the free area and are applied by the firmware, the EMP image
// restarts it, the shadow RAM keeps the device's own words, and a mismatching image is
// refused before anything is written.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "model/parvox/parvox_model.h"
#include "model/parvox/parvox_tqe_nvm.h"
#include "private/parvox_i_tqe.h"
#include "kor_debug.h"
#include "shared/parvox_api.h"
#include "test_parvox_i_fixture.h"

namespace {

using namespace parvoxitest;
namespace sim = hostsim::parvox;

constexpr uint32_t kSlot = sim::kTqeModuleUnits * 0x1000u;
constexpr uint32_t kFreeArea = 0xD0000;
constexpr uint32_t kOptionRom = 0x10000;
constexpr uint32_t kPhyFirmware = 0x50000;
constexpr uint32_t kEmpImage = 0x90000;

void Put32(std::vector<uint8_t>& b, uint32_t at, uint32_t v) {
    for (uint32_t i = 0; i < 4; i++) {
        b[at + i] = (uint8_t)(v >> (8 * i));
    }
}
uint16_t Word(const std::vector<uint8_t>& b, uint32_t word) { return (uint16_t)(b[2 * word] | b[2 * word + 1] << 8); }
void SetWord(std::vector<uint8_t>& b, uint32_t word, uint16_t v) {
    b[2 * word] = (uint8_t)v;
    b[2 * word + 1] = (uint8_t)(v >> 8);
}

class ParvoxTqeImageWrite : public ParvoxHost {
protected:
    void SetUp() override {
        ParvoxHost::SetUp();
        ASSERT_NO_FATAL_FAILURE(Start({ParvoxFunction(kTqe)}));
        ASSERT_EQ(Open(kNvmFlags, &handle_), KOR_SUCCESS);
        // What the bring-up's size probe finds: the part the firmware reports, whole.
        ASSERT_EQ(_KorTqeIdentifyFlash(handle_), KOR_SUCCESS);
        Adapter(handle_)->FlashInfo.WindowSize = Adapter(handle_)->FlashInfo.PartSize;
    }
    sim::ParvoxModel& Model() { return static_cast<sim::ParvoxModel&>(Function().model()); }
    uint32_t Seen(uint8_t command) { return Model().hostInterface()->commandsSeen(command); }
    std::vector<uint16_t> ShadowRam() {
        std::vector<uint16_t> words(Model().eeprom().words());
        for (uint32_t i = 0; i < words.size(); i++) {
            words[i] = Model().eeprom().word(i);
        }
        return words;
    }
    std::vector<uint8_t> Flash(uint32_t offset, uint32_t length) {
        std::vector<uint8_t> bytes(length);
        EXPECT_TRUE(Model().firmwareFlash()->read(offset, bytes.data(), length));
        return bytes;
    }
    // An NVM image as `hostsim image` makes it: the device's shadow RAM with new ids, and its
    // modules with the new bodies the ids name.
    std::vector<uint8_t> Image(const sim::TqeNvmIds& ids) {
        std::vector<uint16_t> words = ShadowRam();
        sim::addTqeDirectory(words, sim::Generation::Tqe, ids);
        std::vector<uint8_t> image = sim::buildTqeFlash(words, kTqe, sim::Generation::Tqe, ids);
        // Bodies that differ from the factory's, so that a written module shows.
        for (uint32_t at : {kOptionRom + 0x100, kPhyFirmware + 0x1000, kEmpImage + 0x1000}) {
            image[at] ^= 0x5A;
        }
        return image;
    }
    void SetFlash(uint32_t offset, const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(Model().firmwareFlash()->replace(offset, bytes.data(), (uint32_t)bytes.size()));
    }
    // The image of the running NVM itself, as a backup would hold it.
    std::vector<uint8_t> RunningImage() {
        std::vector<uint8_t> image = Flash(0, sim::kTqeFlashBytes);
        const std::vector<uint16_t> words = ShadowRam();
        for (uint32_t i = 0; i < sim::kTqeBankBytes / 2; i++) {
            SetWord(image, i, words[i]);
        }
        return image;
    }
    KOR_ADAPTER_HANDLE handle_ = nullptr;
};

// Where a signed module's header lies in a flash or image of the factory layout.
uint32_t Header(uint32_t moduleStart, bool optionRom) {
    return optionRom ? moduleStart + kSlot - sim::kTqeSignedHeaderBytes : moduleStart;
}

TEST_F(ParvoxTqeImageWrite, SharedWriteAppliesEverySignedModuleAndKeepsTheDevicesWords) {
    const std::vector<uint16_t> before = ShadowRam();
    const uint32_t counter = [&] {
        uint32_t v = 0;
        KorReadMacRegister32(handle_, 0x15F40, &v);
        return v;
    }();
    sim::TqeNvmIds ids;
    ids.etrack = 0x80020000;
    ids.firmwareVersion = 0x0207;
    std::vector<uint8_t> image = Image(ids);
    // Device-specific words of the image differ from the device's: LAN MAC of port 0.
    const uint16_t lan = Word(image, 9);
    SetWord(image, lan + 1, 0x1111);

    ASSERT_EQ(KorWriteSharedFlashImageEx(handle_, image.data(), (uint32_t)image.size(), 0, nullptr), KOR_SUCCESS);

    // Each signed module and the configuration data went through the free area and the apply.
    EXPECT_EQ(Seen(0x34), 4u);
    EXPECT_EQ(Seen(0x38), 1u) << "the EMP image restarts the firmware";
    uint32_t now = 0;
    KorReadMacRegister32(handle_, 0x15F40, &now);
    EXPECT_GT(now, counter);
    for (uint32_t at : {kOptionRom, kPhyFirmware, kEmpImage}) {
        const std::vector<uint8_t> written = Flash(at, kSlot);
        EXPECT_TRUE(std::equal(written.begin(), written.end(), image.begin() + at)) << std::hex << at;
    }
    // The shadow RAM carries the new ETrack and the device's own MAC and checksum rule.
    const std::vector<uint16_t> after = ShadowRam();
    EXPECT_EQ(after[0x2D], 0x0000);
    EXPECT_EQ(after[0x2E], 0x8002);
    EXPECT_EQ(after[before[9] + 1], before[before[9] + 1]) << "the LAN MAC is the device's";
    EXPECT_EQ(after[0x40], before[0x40]);
    EXPECT_EQ(after[0x3F], sim::tqeChecksum(after));
    EXPECT_EQ(KorValidateEepromChecksum(handle_), KOR_SUCCESS);
}

TEST_F(ParvoxTqeImageWrite, ValidationComparesTheSignedModulesWithTheRunningOnes) {
    struct Case {
        const char* name;
        uint32_t flags;
        void (*change)(std::vector<uint8_t>&);
        KOR_STATUS status;
    };
    const Case cases[] = {
        {"the running NVM itself", KOR_TQE_VALIDATE_ALL, [](std::vector<uint8_t>&) {}, KOR_SUCCESS},
        {"another EMP image LAD id", KOR_TQE_VALIDATE_ALL,
         [](std::vector<uint8_t>& i) { Put32(i, kEmpImage + sim::kTqeHeaderLadId, 0x4C410099); }, KOR_FLASH_IMAGE_BAD},
        {"a PHY firmware of another size", KOR_TQE_VALIDATE_ALL,
         [](std::vector<uint8_t>& i) { Put32(i, kPhyFirmware + sim::kTqeHeaderSize, 0x1000); }, KOR_FLASH_IMAGE_BAD},
        {"another device id", KOR_TQE_VALIDATE_ALL,
         [](std::vector<uint8_t>& i) { i[kEmpImage + sim::kTqeHeaderDeviceId] ^= 1; }, KOR_FLASH_IMAGE_BAD},
        {"another key at the option ROM's end", KOR_TQE_VALIDATE_ALL,
         [](std::vector<uint8_t>& i) { i[Header(kOptionRom, true) + sim::kTqeHeaderKey + 259] ^= 1; },
         KOR_FLASH_IMAGE_BAD},
        {"a key difference the flags leave out", KOR_TQE_VALIDATE_ALL & ~KOR_TQE_VALIDATE_KEY,
         [](std::vector<uint8_t>& i) { i[Header(kOptionRom, true) + sim::kTqeHeaderKey] ^= 1; }, KOR_SUCCESS},
        {"a key difference in a disabled option ROM", KOR_TQE_VALIDATE_ALL,
         [](std::vector<uint8_t>& i) {
             SetWord(i, 0x10, Word(i, 0x10) | 0x0800);
             i[Header(kOptionRom, true) + sim::kTqeHeaderKey] ^= 1;
         },
         KOR_SUCCESS},
        {"a security revision below the minimum", KOR_TQE_VALIDATE_SREV,
         [](std::vector<uint8_t>& i) { Put32(i, kPhyFirmware + sim::kTqeHeaderSrev, 1); }, KOR_LOWER_SECURITY_REVISION},
        {"a higher security revision", KOR_TQE_VALIDATE_ALL,
         [](std::vector<uint8_t>& i) { Put32(i, kEmpImage + sim::kTqeHeaderSrev, 3); }, KOR_SUCCESS},
        {"another free-area size", KOR_TQE_VALIDATE_FREE_AREA_SIZE,
         [](std::vector<uint8_t>& i) { SetWord(i, sim::kTqeWordModuleSize, 0x20); }, KOR_FLASH_IMAGE_BAD},
        {"a module pointer past the image", KOR_TQE_VALIDATE_LAD_ID,
         [](std::vector<uint8_t>& i) { SetWord(i, 0x3A, 0x8000 | 0x1F0); }, KOR_FLASH_IMAGE_BAD},
    };
    // The running modules carry revision 2 and so do the minimums the device keeps.
    for (uint32_t start : {kOptionRom, kPhyFirmware, kEmpImage}) {
        std::vector<uint8_t> srev = {2, 0, 0, 0};
        SetFlash(Header(start, start == kOptionRom) + sim::kTqeHeaderSrev, srev);
    }
    for (uint32_t module : {7u, 9u, 21u}) {
        Model().eeprom().setWord(sim::tqeMinSrevWord(module), 2);
    }
    const std::vector<uint8_t> running = RunningImage();
    for (const Case& c : cases) {
        std::vector<uint8_t> image = running;
        c.change(image);
        EXPECT_EQ(KorValidateImageForUpdate(handle_, c.flags, image.data(), (uint32_t)image.size()), c.status)
            << c.name;
    }
    // The firmware's update behaviour 3 lets a lower revision in.
    SetFault("update_behaviour", 3);
    std::vector<uint8_t> lower = running;
    Put32(lower, kPhyFirmware + sim::kTqeHeaderSrev, 1);
    EXPECT_EQ(KorValidateImageForUpdate(handle_, KOR_TQE_VALIDATE_ALL, lower.data(), (uint32_t)lower.size()),
              KOR_SUCCESS);
    SetFault("update_behaviour", 0);
    // With the opt-in the bar is the minimum the device keeps for the module (the PHY
    // firmware's in words 0x46/0x47), even above the running module's own revision.
    Model().eeprom().setWord(sim::tqeMinSrevWord(9), 3);
    EXPECT_EQ(KorValidateImageForUpdate(handle_, KOR_TQE_VALIDATE_SREV, running.data(), (uint32_t)running.size()),
              KOR_LOWER_SECURITY_REVISION);
}

TEST_F(ParvoxTqeImageWrite, ModuleWritesStopAtTheFirmwaresRefusalsAndLeaveTheRunningModule) {
    // The 2-KB configuration data keeps the writes short; the EMP image only where its
    // restart is what is tested.
    constexpr uint32_t kConfiguration = 0x8000;
    constexpr uint32_t kBytes = sim::kTqeConfigurationBytes;
    // An EMP image the firmware applies but whose restart its counter never shows.
    SetFault("fw_counter_stuck", 1);
    std::vector<uint8_t> emp = Flash(kEmpImage, kSlot);
    emp[0x1000] ^= 0x5A;
    EXPECT_EQ(_KorTqeWriteFlashModule(handle_, 21, emp.data(), kSlot), KOR_FIRMWARE_NOT_ACTIVATED);
    EXPECT_EQ(Seen(0x38), 1u);
    SetFault("fw_counter_stuck", 0);

    const std::vector<uint8_t> running = Flash(kConfiguration, kBytes);
    std::vector<uint8_t> module = running;
    module[0x10] ^= 0x5A;
    std::vector<uint8_t> longer = module;
    longer.resize(kSlot + 4, 0xFF);
    const uint32_t swfw = 0x10160;
    struct Case {
        const char* name;
        const char* knob;
        uint32_t length;
        KOR_STATUS write;
        KOR_STATUS update;  // the same through the update of the whole module
    };
    const Case cases[] = {
        {"the firmware refuses the copy", "apply_fail", kBytes, KOR_MODULE_AUTHENTICATION_FAILED,
         KOR_FLASH_WRITE_FAILED},
        {"larger than the free area", nullptr, kSlot + 4, KOR_FLASH_TOO_SMALL, KOR_FLASH_IMAGE_BAD},
        {"another writer holds the marker", "marker", kBytes, KOR_IMAGE_UPDATE_IN_PROGRESS, KOR_SUCCESS},
    };
    for (const Case& c : cases) {
        const bool marker = c.knob != nullptr && std::string(c.knob) == "marker";
        if (marker) {
            KorWriteMacRegister32(handle_, swfw, 0x200);
        } else if (c.knob != nullptr) {
            SetFault(c.knob, 1);
        }
        const uint32_t applied = Seen(0x34);
        EXPECT_EQ(_KorTqeWriteFlashModule(handle_, 12, longer.data(), c.length), c.write) << c.name;
        if (c.update != KOR_SUCCESS) {
            EXPECT_EQ(KorUpdateFlashModule(handle_, 12, longer.data(), c.length), c.update) << c.name;
        }
        if (c.write != KOR_MODULE_AUTHENTICATION_FAILED) {
            EXPECT_EQ(Seen(0x34), applied) << c.name << ": nothing is applied";
        }
        EXPECT_EQ(Flash(kConfiguration, kBytes), running) << c.name << ": the running module stays";
        if (marker) {
            uint32_t held = 0;
            KorReadMacRegister32(handle_, swfw, &held);
            EXPECT_NE(held & 0x200, 0u) << "another writer's marker is left alone";
            EXPECT_EQ(held & 0x80000000u, 0u) << "reading the marker took the register's semaphore: it is given back";
            KorWriteMacRegister32(handle_, swfw, 0);
        } else if (c.knob != nullptr) {
            SetFault(c.knob, 0);
        }
    }
    // A good write leaves the marker clear and the module in place.
    ASSERT_EQ(KorUpdateFlashModule(handle_, 12, module.data(), kBytes), KOR_SUCCESS);
    EXPECT_EQ(Flash(kConfiguration, kBytes), module);
    uint32_t after = 0;
    KorReadMacRegister32(handle_, swfw, &after);
    EXPECT_EQ(after & 0x200, 0u);
    EXPECT_EQ(after & 0x80000000u, 0u);
    KorWriteMacRegister32(handle_, swfw, after);
}

TEST_F(ParvoxTqeImageWrite, PartialUpdatesPatchTheModuleAndSkipsNeedNoFlash) {
    // A patch inside the configuration data: the rest of the module is the device's.
    const std::vector<uint8_t> before = Flash(0x8000, sim::kTqeConfigurationBytes);
    const uint8_t patch[4] = {1, 2, 3, 4};
    ASSERT_EQ(_KorTqeUpdateFlashModule(handle_, 12, 0x10, patch, sizeof(patch)), KOR_SUCCESS);
    std::vector<uint8_t> expected = before;
    memcpy(&expected[0x10], patch, sizeof(patch));
    EXPECT_EQ(Flash(0x8000, sim::kTqeConfigurationBytes), expected);
    EXPECT_EQ(_KorTqeUpdateFlashModule(handle_, 12, sim::kTqeConfigurationBytes - 2, patch, sizeof(patch)),
              KOR_FLASH_IMAGE_BAD)
        << "a patch past the module's end";

    // The protected write with the option ROM left out, and a device whose PHY firmware the
    // shared code leaves alone: only the EMP image and the configuration data are applied.
    _KorParvoxGetContext(handle_)->Hw.mac.special_device = 1;
    const std::vector<uint8_t> optionRom = Flash(kOptionRom, kSlot);
    const std::vector<uint8_t> phy = Flash(kPhyFirmware, kSlot);
    std::vector<uint8_t> image = Image(sim::TqeNvmIds{});
    const uint32_t applied = Seen(0x34);
    ASSERT_EQ(_KorTqeWriteProtectedFlashImageEx(handle_, image.data(), (uint32_t)image.size(),
                                                KOR_TQE_WRITE_SKIP_OPTION_ROM, nullptr),
              KOR_SUCCESS);
    EXPECT_EQ(Seen(0x34) - applied, 2u);
    EXPECT_EQ(Flash(kOptionRom, kSlot), optionRom);
    EXPECT_EQ(Flash(kPhyFirmware, kSlot), phy);
    const std::vector<uint8_t> emp = Flash(kEmpImage, kSlot);
    EXPECT_TRUE(std::equal(emp.begin(), emp.end(), image.begin() + kEmpImage));

    // A module of the image that cannot be found ends the write naming it.
    SetWord(image, 0x4D, 0x8000 | 0x7FFE);
    EXPECT_EQ(_KorTqeWriteProtectedFlashImageEx(handle_, image.data(), (uint32_t)image.size(),
                                                KOR_TQE_WRITE_SKIP_OPTION_ROM, nullptr),
              KOR_TQE_MODULE_UPDATE_FAILED | 12);
}

}  // namespace
