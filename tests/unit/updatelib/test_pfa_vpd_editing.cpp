// The EEPROM map's VPD records applied to the VPD TLV of a dual-bank adapter's PFA after an
// NVM update, on a device whose shadow RAM is words held by the test and PFA images standing
// for the adapter's PFA copy and the new image.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../zor/vpd_fixtures.h"
#include "families/vexa/vem_vexa_operations.h"
#include "devices/vem_device.h"
#include "messages/vem_messages.h"
#include "modules/vem_pfa.h"
#include "nvmmap/vem_nvmmap.h"
#include "preserve/vem_preserve.h"
#include "test_shadow_ram_words.h"
#include "test_word_image.h"
#include "vpd/vem_vpd.h"

using namespace vpdtest;

namespace {

constexpr uint32_t kPfa = 0x100;
constexpr uint16_t kVpdTlv = 0x2F;
constexpr uint32_t kVpdWords = 40;  // the VPD TLV's length, in the adapter and in the image

using namespace shadowram;

// A PFA copy of words: length word, a TLV before the VPD, the VPD TLV (`vpdWords` long).
std::vector<uint16_t> PfaWords(const std::vector<uint16_t>& vpd, uint32_t vpdWords = kVpdWords) {
    std::vector<uint16_t> w = {0, 0x130, 2, 0x1111, 0x2222, kVpdTlv, (uint16_t)vpdWords};
    std::vector<uint16_t> body(vpdWords, 0);
    std::copy(vpd.begin(), vpd.begin() + std::min<size_t>(vpd.size(), vpdWords), body.begin());
    w.insert(w.end(), body.begin(), body.end());
    w[0] = (uint16_t)w.size();
    return w;
}

using wordimage::PfaImage;

std::vector<uint16_t> Vpd(const std::string& pn, const std::string& sn) {
    VpdLayout layout;
    layout.ReadOnly = {{"PN", pn}, {"SN", sn}};
    return ToWords(BuildVpd(layout));
}

class PfaVpdEditing : public ::testing::Test {
protected:
    void SetUp() override {
        VemInstallVpdLibrary();
        gShadowRam.assign(0x200, 0);
        gWrites = 0;
        memset(&device, 0, sizeof device);
        UseShadowRamWords(&device);
        device.KfoFunctions.VemFuncGetVpdOffsetFromBuffer = _VemVexaGetVpdOffsetFromBuffer;
        device.Pfa.VpdTlvType = kVpdTlv;
        VemListInitialize(&map);
    }
    void TearDown() override { VemListRemoveAllItems(&map); }
    // The adapter's PFA at word 0x100 equal to the copy.
    void Adapter(const std::vector<uint16_t>& copy) {
        std::copy(copy.begin(), copy.end(), gShadowRam.begin() + kPfa);
        device.Pfa.Start = kPfa;
        device.Pfa.Length = copy[0];
        gWrites = 0;
    }
    void Record(uint32_t section, uint32_t access, const char* keyword) {
        VEM_NVMMAP_RECORD record{};
        record.Id = section;
        record.Type = VEM_NVMMAP_RECORD_VPD;
        record.Vpd.Access = access;
        strncpy(record.Vpd.Keyword, keyword, 2);
        ASSERT_EQ(VemListAddItemData(&map, &record, sizeof record), VEM_SUCCESS);
    }
    // The adapter's VPD TLV, parsed: the field's text, or "<absent>".
    std::string AdapterField(const char* keyword) {
        VPD_BUFFER vpd{};
        EXPECT_EQ(LoadVPDFromBuffer(&gShadowRam[kPfa + 7], kVpdWords, &vpd), VPD_SUCCESS);
        EXPECT_EQ(CheckVPDChecksum(&vpd), VPD_SUCCESS);
        VPD_FIELD field{};
        return FindVPDField(&vpd, VPD_FIELD_READ_ONLY, keyword, &field) == VPD_SUCCESS
                   ? std::string((const char*)field.Data, field.Length)
                   : "<absent>";
    }
    VEM_DEVICE device;
    VEM_LIST map;
};

TEST_F(PfaVpdEditing, OverwriteTakesTheImageFieldsAndPreserveKeepsTheAdapters) {
    struct Case {
        const char* Name;
        uint32_t OverwriteAccess;  // for SN (ALL: the whole image VPD)
        const char* Pn;
        const char* Sn;
    };
    const Case cases[] = {
        // The adapter's VPD with the image's serial number; its part number stays.
        {"one field", VEM_VPD_READ, "ADAPTER-PN", "IMAGE-SN-02"},
        // The image's VPD whole, with the adapter's part number kept.
        {"the whole VPD", VEM_VPD_ALL, "ADAPTER-PN", "IMAGE-SN-02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        VemListRemoveAllItems(&map);
        PfaImage copy(PfaWords(Vpd("ADAPTER-PN", "ADAPTER-SN1")));
        Adapter(copy.words);
        PfaImage image(PfaWords(Vpd("IMAGE-PN-9", "IMAGE-SN-02")));
        Record(VEM_NVMMAP_ID_OVERWRITE, c.OverwriteAccess, c.OverwriteAccess == VEM_VPD_ALL ? "" : "SN");
        Record(VEM_NVMMAP_ID_PRESERVE, VEM_VPD_READ, "PN");
        ASSERT_EQ(_VemModifyVpdFlat(&device, &map, &copy.handle, &image.handle, &copy.handle), VEM_SUCCESS);
        EXPECT_EQ(AdapterField("PN"), c.Pn);
        EXPECT_EQ(AdapterField("SN"), c.Sn);
        // The TLV before the VPD is untouched.
        EXPECT_EQ(gShadowRam[kPfa + 3], 0x1111);
    }
}

TEST_F(PfaVpdEditing, NothingIsWrittenWhenThereIsNothingToEdit) {
    const std::vector<uint16_t> blank(kVpdWords, 0xFFFF);
    struct Case {
        const char* Name;
        bool Records;
        std::vector<uint16_t> AdapterVpd;
        std::vector<uint16_t> ImageCopy;  // the new image's PFA
        VEM_STATUS Status;
    };
    const Case cases[] = {
        {"no VPD records", false, Vpd("A", "B"), PfaWords(Vpd("C", "D")), VEM_SUCCESS},
        {"a blank adapter VPD", true, blank, PfaWords(Vpd("C", "D")), VEM_SUCCESS},
        {"an empty image VPD TLV", true, Vpd("A", "B"), {6, 0x130, 1, 0, kVpdTlv, 0}, VEM_SUCCESS},
        // The image's VPD TLV longer than the adapter's: the adapter keeps its own.
        {"an image VPD too long", true, Vpd("A", "B"), PfaWords(Vpd("C", "D"), kVpdWords + 4),
         VEM_STATUS_BAD_PARAMETER},
        {"an image without VPD", true, Vpd("A", "B"), {5, 0x130, 3, 0, 0, 0}, VEM_PRESERVE_NOT_USED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        VemListRemoveAllItems(&map);
        PfaImage copy(PfaWords(c.AdapterVpd));
        Adapter(copy.words);
        const std::vector<uint16_t> before = gShadowRam;
        PfaImage image(c.ImageCopy);
        if (c.Records) {
            Record(VEM_NVMMAP_ID_OVERWRITE, VEM_VPD_READ, "SN");
        }
        EXPECT_EQ(_VemModifyVpdFlat(&device, &map, &copy.handle, &image.handle, &copy.handle), c.Status);
        EXPECT_EQ(gWrites, 0u);
        EXPECT_EQ(gShadowRam, before);
    }
}

}  // namespace
