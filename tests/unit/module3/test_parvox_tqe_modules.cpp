// The flash-module directory of Tqe and TQF: module lookup in NVM images the simulator's
// factory builds (and broken copies of them), and the sizes and offsets read from the device.
#include <gtest/gtest.h>

#include <vector>

#include "model/parvox/parvox_model.h"
#include "model/parvox/parvox_tqe_nvm.h"
#include "private/parvox_i_tqe.h"
#include "shared/parvox_api.h"
#include "test_parvox_i_fixture.h"

namespace {

using namespace parvoxitest;
namespace sim = hostsim::parvox;

// Size in bytes of a full module slot; the model counts it in units of 4 KB.
constexpr uint32_t kSlot = sim::kTqeModuleUnits * 0x1000u;

// Builds the flash image from one bank of shadow RAM, 0x2000 words or 0x4000 bytes. The first 0x40
// words are zeroed and the rest left erased, and the directory has to be in the words before the
// flash is built from them.
std::vector<uint8_t> FactoryImage(sim::Generation generation) {
    std::vector<uint16_t> words(0x2000, 0xFFFF);
    for (uint32_t i = 0; i < 0x40; i++) {
        words[i] = 0;
    }
    sim::addTqeDirectory(words, generation, sim::TqeNvmIds{});
    return sim::buildTqeFlash(words, 0x1563, generation, sim::TqeNvmIds{});
}

// Stores a shadow RAM word low byte first. The bank is a byte offset but the word is an index, so
// word 0x3A of bank 0 is bytes 0x74 and 0x75. Nothing is bounds-checked; the image must already be
// long enough.
void SetWord(std::vector<uint8_t>& image, uint32_t bank, uint32_t word, uint16_t value) {
    image[bank + 2 * word] = (uint8_t)value;
    image[bank + 2 * word + 1] = (uint8_t)(value >> 8);
}

TEST(ParvoxTqeModules, LookupInAFactoryImageFindsEveryModule) {
    for (sim::Generation generation : {sim::Generation::Tqe, sim::Generation::TqfA}) {
        const KOR_MAC_TYPE macType =
            generation == sim::Generation::Tqe ? KOR_MAC_TYPE_PARVOX_TQE : KOR_MAC_TYPE_PARVOX_TQF_A;
        const std::vector<uint8_t> image = FactoryImage(generation);
        for (const sim::TqeModule& m : sim::tqeModules(generation)) {
            if (!_KorTqeModuleOfGeneration(macType, m.id)) {
                continue;  // the embedded generations' NVM carries it, their tools leave it alone
            }
            uint32_t offset = 0;
            uint32_t length = 0;
            ASSERT_EQ(_KorTqeFindImageModule(macType, m.id, image.data(), (uint32_t)image.size(), &offset, &length),
                      KOR_SUCCESS)
                << m.id;
            EXPECT_EQ(offset, m.offset) << m.id;
            // Module 12 has a fixed size of its own, while the other modules checked here fill a
            // whole slot.
            EXPECT_EQ(length, m.id == 12 ? sim::kTqeConfigurationBytes : kSlot) << m.id;
        }
        // Module 0 begins at offset 0, so the variable starts at 1 to prove that the lookup wrote
        // it.
        uint32_t offset = 1;
        uint32_t length = 0;
        ASSERT_EQ(_KorTqeFindImageModule(macType, 0, image.data(), (uint32_t)image.size(), &offset, &length),
                  KOR_SUCCESS);
        EXPECT_EQ(offset, 0u);
        EXPECT_EQ(length, 0x4000u);
    }
    // The PHY firmware is Tqe's; the PHY configuration the embedded generations'.
    const std::vector<uint8_t> tqf = FactoryImage(sim::Generation::TqfA);
    uint32_t offset = 0;
    uint32_t length = 0;
    EXPECT_EQ(_KorTqeFindImageModule(KOR_MAC_TYPE_PARVOX_TQF_A, 9, tqf.data(), (uint32_t)tqf.size(), &offset, &length),
              KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorTqeFindImageModule(KOR_MAC_TYPE_PARVOX_TQF_A, 22, tqf.data(), (uint32_t)tqf.size(), &offset, &length),
              KOR_FLASH_REGION_EMPTY)
        << "an erased PHY configuration counts as empty";
}

TEST(ParvoxTqeModules, BrokenImagesGiveTheirStatusWithoutReadingPastThem) {
    const std::vector<uint8_t> factory = FactoryImage(sim::Generation::Tqe);
    struct Case {
        const char* name;
        uint32_t module;
        void (*change)(std::vector<uint8_t>&);
        KOR_STATUS status;
    };
    // Word 0x3A is the pointer to module 21 and word 0x41 the size of module 9. The pointer 0x81F0
    // means 0x1F0 units of 4 KB, byte 0x1F0000, beyond the end of the image. 0x7FFF bytes is one
    // short of the two 0x4000-byte banks.
    const Case cases[] = {
        {"option ROM disabled", 7, [](std::vector<uint8_t>& i) { SetWord(i, 0, 0x10, 0x0800); },
         KOR_FLASH_REGION_EMPTY},
        {"empty pointer", 21, [](std::vector<uint8_t>& i) { SetWord(i, 0, 0x3A, 0xFFFF); }, KOR_FLASH_REGION_EMPTY},
        {"module past the image", 21, [](std::vector<uint8_t>& i) { SetWord(i, 0, 0x3A, 0x8000 | 0x1F0); },
         KOR_FLASH_IMAGE_BAD},
        {"size word corrupted", 9, [](std::vector<uint8_t>& i) { SetWord(i, 0, 0x41, 0xFFFF); },
         KOR_SHADOW_RAM_POINTERS_CORRUPTED},
        {"no valid bank", 21, [](std::vector<uint8_t>& i) { i[0] = 0xFF; }, KOR_FLASH_IMAGE_BAD},
        {"too small", 21, [](std::vector<uint8_t>& i) { i.resize(0x7FFF); }, KOR_FLASH_IMAGE_BAD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> image = factory;
        c.change(image);
        // An exact-size copy: a read past the image shows in the sanitizer build.
        std::vector<uint8_t> exact(image);
        uint32_t offset = 0;
        // 123 marks a length the lookup never wrote. Where the module is empty or the image bad,
        // either that or 0 is accepted, but no other number that a caller could mistake for a
        // size.
        uint32_t length = 123;
        EXPECT_EQ(_KorTqeFindImageModule(KOR_MAC_TYPE_PARVOX_TQE, c.module, exact.data(), (uint32_t)exact.size(),
                                         &offset, &length),
                  c.status);
        if (c.status == KOR_FLASH_REGION_EMPTY || c.status == KOR_FLASH_IMAGE_BAD) {
            EXPECT_TRUE(length == 0 || length == 123) << "no module length for a module not found";
        }
    }
    // The second bank serves when the first is not valid.
    std::vector<uint8_t> second = factory;
    // The factory image has no second valid bank, as the "no valid bank" row shows, so bank 0 is
    // copied over it before bank 0 is spoiled.
    std::copy(factory.begin(), factory.begin() + 0x4000, second.begin() + 0x4000);
    second[0] = 0xFF;
    uint32_t offset = 0;
    uint32_t length = 0;
    ASSERT_EQ(
        _KorTqeFindImageModule(KOR_MAC_TYPE_PARVOX_TQE, 0, second.data(), (uint32_t)second.size(), &offset, &length),
        KOR_SUCCESS);
    // Module 0 is the shadow RAM itself, so its offset is that of the bank in use.
    EXPECT_EQ(offset, 0x4000u);
    // Bit 15 marks a pointer in units of 4 KB: 0x8010 leaves 0x10, and 0x10 * 0x1000 = 0x10000.
    EXPECT_EQ(_KorTqePointerToOffset(0x8010), 0x10000u);
    EXPECT_EQ(_KorTqePointerToOffset(0x1234), 0x1234u) << "without bit 15 the pointer is a byte offset";
}

// The device's shadow RAM words reach the module through the shared code's read (the EEPROM
// word slots of these generations are another part of the module).
KOR_STATUS SharedCodeRead(KOR_ADAPTER_HANDLE handle, uint32_t word, uint16_t* value) {
    // Every non-zero result of the shared code becomes the one status KOR_EEPROM_READ_FAILED. The
    // word number is cut to 16 bits.
    return parvox_read_eeprom(&_KorParvoxGetContext(handle)->Hw, (uint16_t)word, value) == 0 ? KOR_SUCCESS
                                                                                             : KOR_EEPROM_READ_FAILED;
}

// Adds nothing to ParvoxHost; it gives the test below a suite name of its own.
class ParvoxTqeModuleDevice : public ParvoxHost {};

TEST_F(ParvoxTqeModuleDevice, SizesOffsetsAndSignaturesFromTheShadowRam) {
    ASSERT_NO_FATAL_FAILURE(Start({ParvoxFunction(kTqe)}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
    // Has to come after Open, which supplies the adapter, and before the first query, since sizes
    // and offsets are worked out from shadow RAM words.
    Adapter(handle)->Operations.ReadEeprom16 = SharedCodeRead;
    const struct {
        uint32_t module;
        uint32_t size;
        uint32_t offset;
        bool isSigned;
    } rows[] = {
        {0, 0x4000, 0, false},     {7, kSlot, 0x10000, true},  {9, kSlot, 0x50000, true},
        {12, 2048, 0x8000, false}, {21, kSlot, 0x90000, true}, {30, kSlot, 0xD0000, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.module);
        EXPECT_TRUE(KorIsFlashModuleSupported(handle, r.module));
        uint32_t size = 0;
        ASSERT_EQ(KorGetFlashModuleSize(handle, r.module, &size), KOR_SUCCESS);
        EXPECT_EQ(size, r.size);
        // A value no row expects, so that module 0's offset of 0 must really have been written.
        uint32_t offset = 0xDEAD;
        ASSERT_EQ(KorGetFlashModuleOffset(handle, r.module, &offset), KOR_SUCCESS);
        EXPECT_EQ(offset, r.offset);
        EXPECT_EQ(KorIsFlashModuleSigned(handle, r.module), r.isSigned);
    }
    EXPECT_FALSE(KorIsFlashModuleSupported(handle, 22)) << "Tqe has no PHY configuration";
    uint32_t word = 0;
    // The place of a pointer word can be asked for even when the generation lacks the module: 22
    // is unsupported here yet gives word 0x40. Module 1 has no such word and is refused.
    ASSERT_EQ(KorGetFlashModulePointerOffset(handle, 22, &word), KOR_SUCCESS);
    EXPECT_EQ(word, 0x40u);
    EXPECT_EQ(KorGetFlashModulePointerOffset(handle, 1, &word), KOR_INVALID_PARAMETER);
    // A blank pointer or size word is reported, never used.
    auto& model = static_cast<hostsim::parvox::ParvoxModel&>(Function().model());
    // Module 21 was read successfully in the loop above, so the new status shows that the word is
    // fetched again for each query. The same blank pointer in an image counts as an empty region,
    // but here as corrupted pointers.
    model.eeprom().setWord(0x3A, 0xFFFF);
    uint32_t offset = 0;
    EXPECT_EQ(KorGetFlashModuleOffset(handle, 21, &offset), KOR_SHADOW_RAM_POINTERS_CORRUPTED);
    // For a size word 0 counts as blank as well, just as 0xFFFF does in the image test.
    model.eeprom().setWord(0x41, 0);
    uint32_t size = 0;
    EXPECT_EQ(KorGetFlashModuleSize(handle, 9, &size), KOR_SHADOW_RAM_POINTERS_CORRUPTED);
}

}  // namespace
