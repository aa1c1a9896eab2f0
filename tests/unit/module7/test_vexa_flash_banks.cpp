// The flash layout on virtual time: the valid shadow RAM bank of the device and of an image
// buffer, module offsets and sizes on the device and in an image, the module cut out of an
// image, image types, the CSS header test of a netlist and the minimum-revision TLV reads.
// Pointer and size words are outside input: words that point past the flash or the image,
// a size of 0 and a failed size read all end in a refusal, never a read past a buffer.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "private/vexa_i_flash_banks.h"
#include "test_vexa_flash_fixture.h"

namespace {

using vexatest::VexaFlashTest;

constexpr uint32_t kImageSize = 0x100000;

void PutWord(std::vector<uint8_t>& image, uint32_t byte, uint16_t value) {
    image[byte] = (uint8_t)value;
    image[byte + 1] = (uint8_t)(value >> 8);
}

// An image with bank `bank` (0 or 0x10000) valid and the given module words in that bank.
std::vector<uint8_t> Image(uint32_t bank, uint16_t control, const std::map<uint16_t, uint16_t>& words,
                           uint32_t size = kImageSize) {
    std::vector<uint8_t> image(size, 0);
    PutWord(image, bank, control);
    PutWord(image, bank == 0 ? 0x10000 : 0, 0x00FF);
    for (const auto& [word, value] : words)
        PutWord(image, bank + 2 * word, value);
    return image;
}

// Shadow RAM words the device answers through the EEPROM slot; reads of `failingWord` fail.
std::map<uint32_t, uint16_t> gShadowRam;
uint32_t gFailingWord = 0xFFFFFFFF;
KOR_STATUS ShadowRamRead(KOR_ADAPTER_HANDLE, uint32_t word, uint16_t* value) {
    if (word == gFailingWord) {
        return KOR_FLASH_READ_FAILED;
    }
    *value = gShadowRam[word];
    return KOR_SUCCESS;
}
std::map<uint32_t, uint16_t> gFlashWords;
KOR_STATUS FlashRead16(KOR_ADAPTER_HANDLE, uint32_t offset, uint16_t* value) {
    *value = gFlashWords[offset];
    return KOR_SUCCESS;
}
uint32_t gFlashSize = 0x1000000;
KOR_STATUS FlashSize(KOR_ADAPTER_HANDLE, uint32_t* size) {
    *size = gFlashSize;
    return KOR_SUCCESS;
}

class VexaFlashBanks : public VexaFlashTest {
protected:
    void SetUp() override {
        VexaFlashTest::SetUp();
        adapter->InitFlags = KOR_INIT_FLAG_FLASH | KOR_INIT_FLAG_EEPROM;
        adapter->Operations.ReadEeprom16 = ShadowRamRead;
        adapter->Operations.ReadFlash16 = FlashRead16;
        adapter->Operations.GetFlashSize = FlashSize;
        adapter->Operations.GetFlashModulePointerOffset = _KorVexaGetFlashModulePointerOffset;
        adapter->Operations.IsFlashModuleSupported = [](KOR_ADAPTER_HANDLE h, KOR_FLASH_MODULE_ID m) {
            return _KorVexaIsFlashModuleSupported(h, m);
        };
        gShadowRam.clear();
        gFlashWords.clear();
        gFailingWord = 0xFFFFFFFF;
        gFlashSize = 0x1000000;
    }
};

// Exactly one bank must carry bits 7:6 = 01, on the device and in an image alike.
TEST_F(VexaFlashBanks, ValidShadowRamBank) {
    struct Case {
        uint16_t bank0;
        uint16_t bank1;
        KOR_STATUS expected;
        uint32_t offset;
    };
    const Case cases[] = {
        {0x0040, 0x0080, KOR_SUCCESS, 0},
        {0x00BF, 0x0070, KOR_SUCCESS, 0x10000},
        {0x0040, 0x0040, KOR_FLASH_INDEX_BAD, 0},
        {0x00FF, 0x00FF, KOR_FLASH_INDEX_BAD, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.bank0 << "/" << c.bank1);
        gFlashWords[0] = c.bank0;
        gFlashWords[0x10000] = c.bank1;
        uint32_t offset = 0xBAD;
        EXPECT_EQ(_KorVexaGetShadowRamValidBankOffset(handle, &offset), c.expected);
        std::vector<uint8_t> image(0x20000, 0);
        PutWord(image, 0, c.bank0);
        PutWord(image, 0x10000, c.bank1);
        uint32_t fromImage = 0xBAD;
        EXPECT_EQ(
            _KorVexaGetShadowRamValidBankOffsetFromImage(handle, image.data(), (uint32_t)image.size(), &fromImage),
            c.expected);
        if (c.expected == KOR_SUCCESS) {
            EXPECT_EQ(offset, c.offset);
            EXPECT_EQ(fromImage, c.offset);
        }
    }
}

// An image buffer shorter than the control word of bank 1 is refused; the bank test never
// reads past it (the sanitizer build would stop on such a read).
TEST_F(VexaFlashBanks, ShortImageIsRefusedWithoutReadingPastIt) {
    for (uint32_t size : {1u, 0x10000u, 0x10001u}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> image(size, 0x40);
        uint32_t offset = 0;
        EXPECT_EQ(_KorVexaGetShadowRamValidBankOffsetFromImage(handle, image.data(), size, &offset),
                  KOR_FLASH_IMAGE_BAD);
        uint8_t* module = nullptr;
        uint32_t moduleSize = 0;
        EXPECT_EQ(
            _KorVexaGetModuleFromComboImage(handle, KOR_VEXA_MODULE_NVM, image.data(), size, &module, &moduleSize),
            KOR_FLASH_IMAGE_BAD);
    }
    uint32_t offset = 0;
    EXPECT_EQ(_KorVexaGetShadowRamValidBankOffsetFromImage(handle, nullptr, 0x20000, &offset), KOR_INVALID_PARAMETER);
}

// Module offsets: a pointer with bit 15 counts 4 KB units, without it words; the active bank
// is the second one when the module's bit is set in the control word.
TEST_F(VexaFlashBanks, ModuleOffsetsOnTheDeviceAndInAnImage) {
    struct Case {
        uint32_t module;
        uint16_t pointer;
        uint16_t size;
        uint16_t control;
        uint32_t expected;
    };
    const Case cases[] = {
        {KOR_VEXA_MODULE_NVM, 0x8003, 0x0010, 0x0060, 0x13000},
        {KOR_VEXA_MODULE_NVM, 0x0800, 0x0010, 0x0040, 0x1000},
        {KOR_VEXA_MODULE_OPTION_ROM, 0x8020, 0x0008, 0x0048, 0x28000},
        {KOR_VEXA_MODULE_NETLIST, 0x8040, 0x0004, 0x0050, 0x44000},
        {KOR_VEXA_MODULE_NETLIST, 0x8040, 0x0004, 0x0140, 0x40000},  // bit 8 is not the low byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.module << " pointer " << std::hex << c.pointer);
        const uint16_t pointerWord = _KorVexaModulePointerWord(c.module);
        gShadowRam = {{0, c.control}, {pointerWord, c.pointer}, {(uint32_t)pointerWord + 1, c.size}};
        uint32_t offset = 0;
        EXPECT_EQ(_KorVexaGetFlashModuleOffset(handle, c.module, &offset), KOR_SUCCESS);
        EXPECT_EQ(offset, c.expected);

        std::vector<uint8_t> image =
            Image(0x10000, c.control, {{pointerWord, c.pointer}, {(uint16_t)(pointerWord + 1), c.size}});
        uint32_t fromImage = 0;
        EXPECT_EQ(_KorVexaGetFlashModuleOffsetFromImage(handle, image.data(), kImageSize, c.module, &fromImage),
                  KOR_SUCCESS);
        EXPECT_EQ(fromImage, c.expected);
        uint32_t bytes = 0;
        EXPECT_EQ(_KorVexaGetFlashModuleSizeFromBuffer(handle, c.module, image.data(), kImageSize, &bytes),
                  KOR_SUCCESS);
        EXPECT_EQ(bytes, (uint32_t)c.size * 4096);
        uint8_t* module = nullptr;
        uint32_t moduleSize = 0;
        ASSERT_EQ(_KorVexaGetModuleFromComboImage(handle, c.module, image.data(), kImageSize, &module, &moduleSize),
                  KOR_SUCCESS);
        EXPECT_EQ(module, image.data() + c.expected);
        EXPECT_EQ(moduleSize, bytes);
    }
}

// Pointer and size words that cannot describe a module: a size of 0, banks past the flash,
// a module that starts inside the image but runs past its end or starts beyond it.
TEST_F(VexaFlashBanks, ModuleWordsThatDoNotFitAreRefused) {
    struct Case {
        const char* what;
        uint16_t pointer;
        uint16_t size;
        KOR_STATUS device;
        KOR_STATUS image;
    };
    const Case cases[] = {
        {"size 0", 0x8010, 0x0000, KOR_FLASH_INDEX_BAD, KOR_FLASH_IMAGE_BAD},
        {"second bank past the end", 0x80F8, 0x0008, KOR_FLASH_INDEX_BAD, KOR_FLASH_IMAGE_BAD},
        {"starts past the end", 0xFFFF, 0x0001, KOR_FLASH_INDEX_BAD, KOR_INVALID_PARAMETER},
        {"size larger than the flash", 0x8001, 0xFFFF, KOR_FLASH_INDEX_BAD, KOR_INVALID_PARAMETER},
    };
    gFlashSize = kImageSize;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gShadowRam = {{0, 0x0060}, {0x42, c.pointer}, {0x43, c.size}};
        uint32_t offset = 0x5A5A;
        EXPECT_EQ(_KorVexaGetFlashModuleOffset(handle, KOR_VEXA_MODULE_NVM, &offset), c.device);
        EXPECT_EQ(offset, 0x5A5Au) << "nothing stored";
        std::vector<uint8_t> image = Image(0, 0x0060, {{0x42, c.pointer}, {0x43, c.size}});
        uint8_t* module = nullptr;
        uint32_t moduleSize = 0;
        EXPECT_EQ(_KorVexaGetModuleFromComboImage(handle, KOR_VEXA_MODULE_NVM, image.data(), kImageSize, &module,
                                                  &moduleSize),
                  c.image);
        EXPECT_EQ(module, nullptr);
    }
}

// A failed size-word read returns its status and leaves the caller's size as it was.
TEST_F(VexaFlashBanks, FailedSizeReadStoresNothing) {
    gShadowRam = {{0x43, 0x0010}};
    uint32_t bytes = 0;
    ASSERT_EQ(_KorVexaGetFlashModuleSize(handle, KOR_VEXA_MODULE_NVM, &bytes), KOR_SUCCESS);
    EXPECT_EQ(bytes, 0x10000u);
    gFailingWord = 0x43;
    bytes = 0x1234;
    EXPECT_EQ(_KorVexaGetFlashModuleSize(handle, KOR_VEXA_MODULE_NVM, &bytes), KOR_FLASH_READ_FAILED);
    EXPECT_EQ(bytes, 0x1234u);
    EXPECT_EQ(_KorVexaGetFlashModuleSize(handle, KOR_VEXA_MODULE_SHADOW_RAM, &bytes), KOR_SUCCESS);
    EXPECT_EQ(bytes, 0x10000u);
    EXPECT_EQ(_KorVexaGetFlashModuleSize(handle, 5, &bytes), KOR_INVALID_PARAMETER);
}

// Module 0 of an image whose bank 1 is valid is that bank.
TEST_F(VexaFlashBanks, ShadowRamModuleOfAnImage) {
    std::vector<uint8_t> image = Image(0x10000, 0x0040, {});
    uint8_t* module = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(
        _KorVexaGetModuleFromComboImage(handle, KOR_VEXA_MODULE_SHADOW_RAM, image.data(), kImageSize, &module, &size),
        KOR_SUCCESS);
    EXPECT_EQ(module, image.data() + 0x10000);
    EXPECT_EQ(size, 0x10000u);
}

// The option ROM module exists except on switch devices that are not QRKM; only the known
// modules exist at all.
TEST_F(VexaFlashBanks, SupportedModules) {
    struct Case {
        uint8_t switchMode;
        uint8_t qrkm;
        uint32_t module;
        bool supported;
    };
    const Case cases[] = {
        {0, 0, 7, true},  {1, 0, 7, false}, {1, 1, 7, true},  {1, 0, 14, true},
        {0, 0, 13, true}, {0, 0, 0, true},  {0, 0, 1, false}, {0, 0, 22, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (int)c.switchMode << (int)c.qrkm << " module " << c.module);
        context->Hw.switch_mode = c.switchMode;
        context->Hw.qrkm_mode = c.qrkm;
        EXPECT_EQ(_KorVexaIsFlashModuleSupported(handle, c.module), c.supported);
    }
}

TEST_F(VexaFlashBanks, ImageTypes) {
    struct Case {
        std::vector<uint8_t> head;
        uint32_t result;
        uint32_t type;
    };
    std::vector<uint8_t> plain(20, 0);
    plain[16] = 0x5A;
    plain[17] = 0xA5;
    plain[18] = 0xF0;
    plain[19] = 0x0F;
    std::vector<uint8_t> magicAfterData = plain;
    magicAfterData[3] = 1;
    std::vector<uint8_t> package = {0xF0, 0x18, 0x87, 0x8C, 0xCB, 0x7D, 0x49, 0x43, 0x98, 0x00,
                                    0xA0, 0x2F, 0x05, 0x9A, 0xCA, 0x02, 0,    0,    0,    0};
    const Case cases[] = {
        {plain, 0, 1},
        {package, 0, 4},
        {magicAfterData, 0, 3},
        {std::vector<uint8_t>(20, 0x11), 0, 2},
        {std::vector<uint8_t>(plain.begin(), plain.begin() + 19), 1, 0xFF},
    };
    for (const Case& c : cases) {
        uint32_t type = 0xFF;
        EXPECT_EQ(_KorVexaGetFlashImageType(c.head.data(), (uint32_t)c.head.size(), &type), c.result);
        EXPECT_EQ(type, c.type);
    }
}

// A netlist counts as signed when its CSS header carries the assigned device id, the netlist
// module id and (except on MAC type 3) a key and a hash.
TEST_F(VexaFlashBanks, NetlistSignature) {
    constexpr uint32_t kHeader = 660;  // MAC type 2
    struct Case {
        const char* what;
        uint16_t blankId;
        uint32_t moduleId;
        bool key;
        bool hash;
        bool expected;
    };
    const Case cases[] = {
        {"signed", 0x1592, 8, true, true, true},        {"module id 7", 0x1592, 7, true, true, false},
        {"other device", 0x1593, 8, true, true, false}, {"no key", 0x1592, 8, false, true, false},
        {"no hash", 0x1592, 8, true, false, false},
    };
    device.regs[VEXA_REG_ASSIGNED_DEVICE_ID] = 0xABCD1592;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> module(0x2000, 0);
        uint8_t* header = module.data() + module.size() - kHeader;
        header[644] = (uint8_t)c.blankId;
        header[645] = (uint8_t)(c.blankId >> 8);
        header[60] = (uint8_t)c.moduleId;
        if (c.key)
            header[128 + 259] = 1;
        if (c.hash)
            header[388] = 1;
        bool isSigned = !c.expected;
        EXPECT_EQ(_KorVexaIsNetlistModuleSigned(handle, module.data(), (uint32_t)module.size(), &isSigned),
                  KOR_SUCCESS);
        EXPECT_EQ(isSigned, c.expected);
    }
    // A module shorter than the header holds no CSS: not signed, and nothing is read past it.
    std::vector<uint8_t> shortModule(kHeader - 1, 0xFF);
    bool isSigned = true;
    EXPECT_EQ(_KorVexaIsNetlistModuleSigned(handle, shortModule.data(), (uint32_t)shortModule.size(), &isSigned),
              KOR_SUCCESS);
    EXPECT_FALSE(isSigned);
    // Arguments that do not describe a module: an empty one, a size without a module (which
    // would otherwise be taken for a read of the device's netlist), no answer to write.
    EXPECT_EQ(_KorVexaIsNetlistModuleSigned(handle, shortModule.data(), 0, &isSigned), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorVexaIsNetlistModuleSigned(handle, nullptr, 0x2000, &isSigned), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorVexaIsNetlistModuleSigned(handle, shortModule.data(), (uint32_t)shortModule.size(), nullptr),
              KOR_INVALID_PARAMETER);
}

}  // namespace
