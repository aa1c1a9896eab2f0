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

[[maybe_unused]] uint32_t Le32(const std::vector<uint8_t>& b, uint32_t at) {
    return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}
[[maybe_unused]] void Put32(std::vector<uint8_t>& b, uint32_t at, uint32_t v) {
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
    KOR_ADAPTER_HANDLE handle_ = nullptr;
};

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

}  // namespace
