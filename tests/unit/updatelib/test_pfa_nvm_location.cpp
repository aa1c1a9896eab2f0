// PFA TLV access and module location on dual-bank adapters, on a device whose shadow RAM and
// flash are words held by the test (the operation table's word reads point at them) and on
// PFA images.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "adapters/vem_nvm_operations.h"
#include "families/vexa/vem_vexa_operations.h"
#include "devices/vem_device.h"
#include "messages/vem_messages.h"
#include "modules/vem_nvm_location.h"
#include "modules/vem_pfa.h"
#include "nvmmap/vem_nvmmap.h"
#include "test_shadow_ram_words.h"
#include "test_word_image.h"

namespace {

using namespace shadowram;

std::vector<uint8_t> gFlash;

VEM_STATUS ReadFlashWord(VEM_DEVICE*, uint32_t offset, uint16_t* value) {
    if (offset + 2 > gFlash.size()) {
        return VEM_DEVICE_ERROR;
    }
    memcpy(value, &gFlash[offset], 2);
    return VEM_SUCCESS;
}

class PfaDevice : public ::testing::Test {
protected:
    void SetUp() override {
        gShadowRam.assign(0x400, 0);
        gFlash.clear();
        gWrites = 0;
        device = std::make_unique<VEM_DEVICE>();
        memset(device.get(), 0, sizeof(VEM_DEVICE));
        UseShadowRamWords(device.get());
        device->KfoFunctions.VemFuncReadFlash16 = ReadFlashWord;
        device->KfoFunctions.VemFuncGetNvmModuleDescriptor = _VemVexaGetNvmModuleDescriptor;
        device->KfoFunctions.VemFuncGetNvmControlWord1Offset = _VemVexaGetNvmControlWord1Offset;
    }
    // A PFA at word 0x100 holding the TLVs given as {type, values...}.
    void Pfa(const std::vector<std::vector<uint16_t>>& tlvs) {
        uint32_t at = 0x101;
        for (const auto& t : tlvs) {
            gShadowRam[at] = t[0];
            gShadowRam[at + 1] = (uint16_t)(t.size() - 1);
            for (size_t i = 1; i < t.size(); ++i) {
                gShadowRam[at + 1 + i] = t[i];
            }
            at += (uint32_t)t.size() + 1;
        }
        gShadowRam[0x100] = (uint16_t)(at - 0x100);
        device->Pfa.Start = 0x100;
        device->Pfa.Length = gShadowRam[0x100];
    }
    std::unique_ptr<VEM_DEVICE> device;
};

TEST_F(PfaDevice, SearchFindsATlvOnlyWhenItLiesInsideThePfa) {
    Pfa({{0x10, 1, 2}, {0x16, 6, 0x4B39, 0x3132, 0x3538, 0x2D30, 0x3030}, {0x130, 3, 1, 0, 1, 0}});
    struct Case {
        const char* Name;
        uint16_t Type;
        uint16_t LengthWordPatch;  // the length word of the second TLV, 0 to keep it
        uint16_t PfaLength;        // 0 to keep it
        VEM_STATUS Status;
        uint32_t Offset;
        uint16_t Length;
    };
    const Case cases[] = {
        {"first", 0x10, 0, 0, VEM_SUCCESS, 0x101, 2},
        {"later", 0x130, 0, 0, VEM_SUCCESS, 0x10D, 5},
        {"absent", 0x49, 0, 0, VEM_STATUS_TLV_NOT_FOUND, 0, 0},
        {"empty PFA", 0x10, 0, 1, VEM_STATUS_TLV_NOT_FOUND, 0, 0},
        // A length word that runs past the PFA ends the walk: the TLV after it is not taken.
        {"length past the end", 0x130, 0x7FFF, 0, VEM_STATUS_TLV_NOT_FOUND, 0, 0},
        {"found TLV too long", 0x16, 0x7FFF, 0, VEM_STATUS_TLV_NOT_FOUND, 0, 0},
        // The PFA cut inside the last TLV's values.
        {"cut PFA", 0x130, 0, 0x0F, VEM_STATUS_TLV_NOT_FOUND, 0, 0},
    };
    const std::vector<uint16_t> saved = gShadowRam;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        gShadowRam = saved;
        device->Pfa.Length = c.PfaLength != 0 ? c.PfaLength : saved[0x100];
        if (c.LengthWordPatch != 0) {
            gShadowRam[0x106] = c.LengthWordPatch;
        }
        VEM_TLV_RECORD record = {c.Type, 0, nullptr};
        uint32_t offset = 0;
        EXPECT_EQ(_VemSearchTlv(device.get(), &record, &offset), c.Status);
        if (c.Status == VEM_SUCCESS) {
            EXPECT_EQ(offset, c.Offset);
            EXPECT_EQ(record.Length, c.Length);
        }
    }
}

TEST_F(PfaDevice, WriteKeepsTheWordsAfterTheRecordAndRefusesALongerRecord) {
    Pfa({{0x49, 1, 2, 3, 4, 5}});
    uint16_t three[] = {7, 8, 9};
    VEM_TLV_RECORD record = {0x49, 3, three};
    const uint32_t end = 0x100 + device->Pfa.Length;
    ASSERT_EQ(_VemWriteTlv(device.get(), 0x101, end, &record), VEM_SUCCESS);
    EXPECT_EQ(std::vector<uint16_t>(gShadowRam.begin() + 0x103, gShadowRam.begin() + 0x108),
              (std::vector<uint16_t>{7, 8, 9, 4, 5}));

    uint16_t six[] = {1, 1, 1, 1, 1, 1};
    record = {0x49, 6, six};
    gWrites = 0;
    EXPECT_EQ(_VemWriteTlv(device.get(), 0x101, end, &record), VEM_STATUS_BAD_PARAMETER);
    EXPECT_EQ(gWrites, 0u);
}

TEST_F(PfaDevice, PartNumberFromThePbaTlv) {
    struct Case {
        const char* Name;
        std::vector<std::vector<uint16_t>> Tlvs;
        VEM_STATUS Status;
        const char* Pba;
    };
    const Case cases[] = {
        {"five words", {{0x10, 0}, {22, 6, 0x4B39, 0x3132, 0x3538, 0x2D30, 0x3030}}, VEM_SUCCESS, "K91258-000"},
        {"block length differs", {{22, 5, 0x4B39, 0x3132, 0x3538, 0x2D30, 0x3030}}, VEM_STATUS_BAD_PARAMETER, ""},
        {"zero length", {{22}}, VEM_STATUS_BAD_PARAMETER, ""},
        {"absent", {{0x10, 0}}, VEM_STATUS_NOT_AVAILABLE, ""},
        // Six character words do not fit the part-number text.
        {"too long", {{22, 7, 0x4B39, 0x3132, 0x3538, 0x2D30, 0x3030, 0x3030}}, VEM_DEVICE_ERROR, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SetUp();
        Pfa(c.Tlvs);
        EXPECT_EQ(_VemDoubleBankDeviceReadPbaFromDevice(device.get()), c.Status);
        EXPECT_STREQ(device->Pba, c.Pba);
    }
}

TEST_F(PfaDevice, PartNumberInTheLegacyAndThePointerForm) {
    struct Case {
        const char* Name;
        std::vector<uint16_t> Words;  // from word 8 on
        VEM_STATUS Status;
        const char* Pba;
    };
    const Case cases[] = {
        {"legacy", {0x1234, 0x5678}, VEM_SUCCESS, "123456-078"},
        {"none", {0xFFFF, 0xFFFF}, VEM_STATUS_NOT_AVAILABLE, ""},
        {"pointer", {0xFAFA, 0x0020}, VEM_SUCCESS, "K91258-000"},
        {"pointer, block too long", {0xFAFA, 0x0030}, VEM_DEVICE_ERROR, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SetUp();
        const uint16_t block[] = {6, 0x4B39, 0x3132, 0x3538, 0x2D30, 0x3030};
        const uint16_t longBlock[] = {7, 0x4B39, 0x3132, 0x3538, 0x2D30, 0x3030, 0x3030};
        std::copy(std::begin(block), std::end(block), gShadowRam.begin() + 0x20);
        std::copy(std::begin(longBlock), std::end(longBlock), gShadowRam.begin() + 0x30);
        std::copy(c.Words.begin(), c.Words.end(), gShadowRam.begin() + 8);
        EXPECT_EQ(_VemGenReadPbaFromDevice(device.get(), 8), c.Status);
        EXPECT_STREQ(device->Pba, c.Pba);
    }
}

// ---- Images ----------------------------------------------------------------------------------

using wordimage::PfaImage;

// A PFA copy: length word, then one TLV of `type` with `count` values value0, value0+1, ...
std::vector<uint16_t> OneTlv(uint16_t type, uint32_t count, uint16_t value0) {
    std::vector<uint16_t> w = {(uint16_t)(count + 3), type, (uint16_t)count};
    for (uint32_t i = 0; i < count; ++i) {
        w.push_back((uint16_t)(value0 + i));
    }
    return w;
}

TEST(PfaImageTlv, AnyTypeFindsTheFirstTlvAndReadsItWhole) {
    PfaImage image({6, 0x2F, 2, 0xAAAA, 0xBBBB, 0x49, 0});
    VEM_TLV_RECORD record = {VEM_TLV_ANY_TYPE, 0, nullptr};
    ASSERT_EQ(_VemReadTlvFromBuffer(&image.handle, 1, 7, &record), VEM_SUCCESS);
    EXPECT_EQ(record.Type, 0x2F);
    ASSERT_EQ(record.Length, 2);
    EXPECT_EQ(record.Data[1], 0xBBBB);
    _VemFreeTlvRecord(&record);
    // A length word pointing past the image is no TLV.
    image.words[2] = 0x200;
    record = {0x2F, 0, nullptr};
    EXPECT_EQ(_VemReadTlvFromBuffer(&image.handle, 1, 7, &record), VEM_STATUS_TLV_NOT_FOUND);
    EXPECT_EQ(record.Data, nullptr);
}

TEST(PfaImageTlv, OverwriteWithoutValuesCopiesALongTlvWhole) {
    VEM_DEVICE device{};
    // 300 value words: more than an 8-bit count holds.
    PfaImage target(OneTlv(0x49, 300, 0));
    PfaImage source(OneTlv(0x49, 300, 0x1000));
    VEM_NVMMAP_TLV entry{};
    entry.TlvType = 0x49;
    ASSERT_EQ(_VemModifyTlvInBuffer(&device, &entry, VEM_PFA_SECTION_OVERWRITE, &target.handle, &source.handle),
              VEM_SUCCESS);
    EXPECT_EQ(target.words, source.words);
}

TEST(PfaImageTlv, OverwriteAndPreserveSizeRules) {
    VEM_DEVICE device{};
    struct Case {
        const char* Name;
        uint32_t Section;
        uint32_t TargetLength;
        uint32_t SourceLength;
        uint16_t Offset;
        uint8_t Count;
        VEM_STATUS Status;
    };
    const Case cases[] = {
        {"values past the TLV", VEM_PFA_SECTION_OVERWRITE, 4, 4, 2, 3, VEM_STATUS_TLV_SIZE_MISMATCH},
        {"values at the end", VEM_PFA_SECTION_OVERWRITE, 5, 5, 2, 3, VEM_SUCCESS},
        {"preserved lengths differ", VEM_PFA_SECTION_PRESERVE, 10, 8, 0, 0, VEM_STATUS_TLV_SIZE_MISMATCH},
        {"preserved lengths equal", VEM_PFA_SECTION_PRESERVE, 8, 8, 0, 0, VEM_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        PfaImage target(OneTlv(0x4E, c.TargetLength, 0));
        PfaImage source(OneTlv(0x4E, c.SourceLength, 0x100));
        const std::vector<uint16_t> before = target.words;
        VEM_NVMMAP_TLV entry{};
        entry.TlvType = 0x4E;
        entry.Offset = c.Offset;
        entry.Count = c.Count;
        for (uint32_t i = 0; i < c.Count; ++i) {
            entry.Values[i] = (uint16_t)(0x7000 + i);
        }
        EXPECT_EQ(_VemModifyTlvInBuffer(&device, &entry, c.Section, &target.handle, &source.handle), c.Status);
        if (c.Status != VEM_SUCCESS) {
            EXPECT_EQ(target.words, before);
        } else if (c.Section == VEM_PFA_SECTION_OVERWRITE) {
            EXPECT_EQ(target.words[3 + 1], before[3 + 1]);
            EXPECT_EQ(target.words[3 + c.Offset], 0x7000);
            EXPECT_EQ(target.words.back(), 0x7000 + c.Count - 1);
        } else {
            EXPECT_EQ(std::vector<uint16_t>(target.words.begin() + 3, target.words.end()),
                      std::vector<uint16_t>(source.words.begin() + 3, source.words.end()));
        }
    }
}

TEST_F(PfaDevice, TwoOverwriteEntriesOfOneTlvWriteItToTheAdapterOnce) {
    Pfa({{0x10, 1, 2}, {0x130, 3, 1, 0, 1, 0}});
    // The adapter's PFA copy and the new image's PFA, as images of the PFA alone.
    std::vector<uint16_t> copy(gShadowRam.begin() + 0x100, gShadowRam.begin() + 0x100 + gShadowRam[0x100]);
    PfaImage target(copy);
    PfaImage newImage(copy);
    VEM_LIST map;
    VemListInitialize(&map);
    for (uint16_t i = 0; i < 2; ++i) {
        VEM_NVMMAP_RECORD record{};
        record.Id = VEM_NVMMAP_ID_OVERWRITE;
        record.Type = VEM_NVMMAP_RECORD_TLV;
        record.Tlv.TlvType = 0x130;
        record.Tlv.Offset = (uint16_t)(1 + i);
        record.Tlv.Count = 1;
        record.Tlv.Values[0] = (uint16_t)(0x20 + i);
        ASSERT_EQ(VemListAddItemData(&map, &record, sizeof(record)), VEM_SUCCESS);
    }
    EXPECT_EQ(_VemModifyPfa(device.get(), &map, &target.handle, &newImage.handle, &target.handle), VEM_SUCCESS);
    // One write of the whole five-word TLV, holding both entries' values.
    EXPECT_EQ(gWrites, 5u);
    EXPECT_EQ(std::vector<uint16_t>(gShadowRam.begin() + 0x107, gShadowRam.begin() + 0x10C),
              (std::vector<uint16_t>{3, 0x20, 0x21, 1, 0}));
    VemListRemoveAllItems(&map);

    // A map without TLV entries changes nothing; an empty list is refused by the writer.
    gWrites = 0;
    EXPECT_EQ(_VemModifyPfa(device.get(), &map, &target.handle, &newImage.handle, &target.handle), VEM_SUCCESS);
    EXPECT_EQ(_VemWriteTlvListToDevice(device.get(), &map, &target.handle), VEM_STATUS_TLV_LIST_EMPTY);
    EXPECT_EQ(gWrites, 0u);
}

// ---- Module location -------------------------------------------------------------------------

TEST(NvmPointer, DecodesWordsAndFourKilobyteUnits) {
    EXPECT_EQ(_VemDecodeNvmPointer(0x8003), 0x1800u);
    EXPECT_EQ(_VemDecodeNvmPointer(0x0003), 3u);
    EXPECT_EQ(_VemDecodeNvmPointer(0xFFFF), 0x3FFF800u);
}

TEST_F(PfaDevice, ModuleCopiesFollowTheBankBitAndTheHeaderLength) {
    gShadowRam[0x42] = 0x8010;  // 16 units of 4 KB
    gShadowRam[0x43] = 0x0010;
    uint32_t active = 0;
    uint32_t inactive = 0;
    ASSERT_EQ(_VemGetNvmModuleOffset(device.get(), nullptr, VEM_FLASH_MODULE_NVM, &active, &inactive), VEM_SUCCESS);
    EXPECT_EQ(active, 0x10000u);
    EXPECT_EQ(inactive, 0x20000u);
    gShadowRam[0] = 0x0020;
    ASSERT_EQ(_VemGetNvmModuleOffset(device.get(), nullptr, VEM_FLASH_MODULE_NVM, &active, &inactive), VEM_SUCCESS);
    EXPECT_EQ(active, 0x20000u);
    EXPECT_EQ(inactive, 0x10000u);

    // Header field 0x41: 138 words, the copy 320 bytes (276 rounded up to 64) in.
    gFlash.assign(0x30000, 0);
    gFlash[0x20000 + 4] = 0x41;
    uint32_t copy = 0;
    ASSERT_EQ(_VemGetOffsetToNvmShadowramCopy(device.get(), nullptr, &copy, nullptr), VEM_SUCCESS);
    EXPECT_EQ(copy, 0x20000u + 320);
    EXPECT_EQ(_VemGetOffsetToNvmShadowramCopy(device.get(), nullptr, &copy, &inactive), VEM_STATUS_BAD_PARAMETER);
    EXPECT_EQ(_VemGetOffsetToNvmShadowramCopy(device.get(), nullptr, nullptr, nullptr), VEM_STATUS_BAD_PARAMETER);
    // A module the family does not describe.
    EXPECT_EQ(_VemGetNvmModuleOffset(device.get(), nullptr, 8, &active, nullptr), VEM_STATUS_BAD_PARAMETER);
}

TEST(NvmVersionText, MajorAndMinorAreHexadecimal) {
    const struct {
        const char* Text;
        bool Parsed;
        uint32_t Major;
        uint32_t Minor;
    } cases[] = {{"1.0A", true, 1, 10}, {"4.28", true, 4, 0x28}, {"1", false, 1, 0}, {"x.1", false, 0, 0}};
    for (const auto& c : cases) {
        uint32_t major = 0;
        uint32_t minor = 0;
        EXPECT_EQ(_VemGenParseNvmVersion(c.Text, &major, &minor), c.Parsed) << c.Text;
        EXPECT_EQ(major, c.Major) << c.Text;
        EXPECT_EQ(minor, c.Minor) << c.Text;
    }
}

}  // namespace
