// The VPD template engine on a VPD held in memory: records, formats and their arguments, the
// version rules of the VPD_DATA image, the actions, and the NVM location syntax.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "vpd/vem_vpd.h"
#include "vpd/vem_vpd_template.h"

namespace {

// Turns template records into bytes, runs them through the template engine against a small VPD in
// memory and reads the resulting fields back. A record is a 16-bit little-endian length that
// counts its own 6-byte header, then action, field type, two keyword characters and the
// unterminated text. For example, the text "ok" in its quotes has 4 characters and gives length
// 10, stored as 0x0A 0x00. The fixture supplies the device values and version table that the texts
// name. Calls to Apply within one test build on the same VPD, so the order of the checks matters.
// The location parser is tested on its own, without the fixture.
std::vector<uint8_t> Record(uint8_t action, uint8_t type, const char* keyword, const std::string& text) {
    const size_t length = 6 + text.size();
    std::vector<uint8_t> r = {(uint8_t)length,     (uint8_t)(length >> 8), action, type,
                              (uint8_t)keyword[0], (uint8_t)keyword[1]};
    r.insert(r.end(), text.begin(), text.end());
    return r;
}

// Puts the records back to back with nothing between them, so the length at the front of a record
// is the sole way to find the next one.
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> records) {
    std::vector<uint8_t> data;
    for (const auto& r : records) {
        data.insert(data.end(), r.begin(), r.end());
    }
    return data;
}

// GoogleTest builds a new fixture for each test, so a field written or a table entry changed in
// one test does not reach another.
class VpdTemplate : public ::testing::Test {
protected:
    void SetUp() override {
        VemInstallVpdLibrary();
        ASSERT_EQ(CreateVPDInBuffer(256, vpd.get()), VPD_SUCCESS);
        // The third value packs two numbers: the low byte of 0x0302 is the build (2) and the high
        // byte is the patch (3).
        table[VEM_FLB_INDEX_PXE] = {1, 5, 0x0302};  // 1.5, build 2, patch 3
        table[VEM_FLB_INDEX_EFI] = {7, 21, 9};
        // Version 2.0 of this entry lets a text use nvmversion and pba;
        // FunctionsNeedAVersionTwoImage lowers it to 1.3 to see them refused.
        table[VEM_FLB_INDEX_VPD_DATA] = {2, 0, 0};
        device->EepromModule.NvmVersion.Parts[0] = 1;
        device->EepromModule.NvmVersion.Parts[1] = 64;
        strcpy(device->Pba, "G12345-001");
    }
    VEM_STATUS Apply(const std::vector<uint8_t>& data) {
        return VemModifyVpdByTemplates(device.get(), data.data(), (uint32_t)data.size(), table, vpd.get());
    }
    // The field's text, or "<absent>".
    std::string Field(uint32_t type, const char* keyword) {
        VPD_FIELD field = {};
        // Any status other than success counts as absent. A field that exists but is empty gives
        // "" instead, and the N/A test relies on that difference.
        if (FindVPDField(vpd.get(), type, keyword, &field) != VPD_SUCCESS) {
            return "<absent>";
        }
        return std::string((const char*)field.Data, field.Length);
    }

    std::unique_ptr<VEM_DEVICE> device = std::make_unique<VEM_DEVICE>();
    std::unique_ptr<VPD_BUFFER> vpd = std::make_unique<VPD_BUFFER>();
    // Entries that SetUp does not fill stay at version 0.0.
    VEM_FLB_VERSION table[VEM_FLB_VERSION_ENTRIES] = {};
};

TEST_F(VpdTemplate, FormatsComponentVersionsAndDeviceValues) {
    const struct {
        const char* text;
        const char* value;
    } cases[] = {
        {"\"%d.%d\", pxe.major, pxe.minor", "1.5"},
        {"\"PXE %d.%d.%d-%d\", pxe.major, pxe.minor, pxe.build, pxe.patch", "PXE 1.5.2-3"},
        {"\"%02x%%\", efix64.minor", "15%"},
        {"\"%d.%02d\", nvmversion.major, nvmversion.minor", "1.64"},
        {"\"PN %s\", pba", "PN G12345-001"},
        {"\"fixed\"", "fixed"},
    };
    // The first case creates V1 and the later ones overwrite it, which the modify-or-create action
    // allows. The order also covers a shrinking value: "15%" replaces the longer "PXE 1.5.2-3". In
    // that case minor 21 is printed with %02x as 15, and the doubled percent sign gives one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Apply(Record(VEM_VPD_ACTION_MODIFY_OR_CREATE, VPD_FIELD_READ_ONLY, "V1", c.text)), VEM_SUCCESS);
        EXPECT_EQ(Field(VPD_FIELD_READ_ONLY, "V1"), c.value);
    }
}

TEST_F(VpdTemplate, APbaOfNotAvailableWritesAnEmptyValue) {
    strcpy(device->Pba, "N/A");
    ASSERT_EQ(Apply(Record(VEM_VPD_ACTION_CREATE, VPD_FIELD_READ_WRITE, "V2", "\"%s\", pba")), VEM_SUCCESS);
    // The field has to exist with length 0; a record that was skipped would read as "<absent>".
    EXPECT_EQ(Field(VPD_FIELD_READ_WRITE, "V2"), "");
}

TEST_F(VpdTemplate, ActionsModifyCreateOrBoth) {
    // Modify alone needs the field; create alone refuses an existing one; both creates.
    EXPECT_EQ(Apply(Record(VEM_VPD_ACTION_MODIFY, VPD_FIELD_READ_ONLY, "V1", "\"a\"")), VEM_VPD_TEMPLATE_MODIFY_FAILED);
    EXPECT_EQ(Field(VPD_FIELD_READ_ONLY, "V1"), "<absent>");
    EXPECT_EQ(Apply(Record(VEM_VPD_ACTION_MODIFY_OR_CREATE, VPD_FIELD_READ_ONLY, "V1", "\"b\"")), VEM_SUCCESS);
    EXPECT_EQ(Field(VPD_FIELD_READ_ONLY, "V1"), "b");
    EXPECT_EQ(Apply(Record(VEM_VPD_ACTION_CREATE, VPD_FIELD_READ_ONLY, "V1", "\"c\"")), VEM_VPD_TEMPLATE_CREATE_FAILED);
    EXPECT_EQ(Apply(Record(VEM_VPD_ACTION_MODIFY, VPD_FIELD_READ_ONLY, "V1", "\"d\"")), VEM_SUCCESS);
    EXPECT_EQ(Field(VPD_FIELD_READ_ONLY, "V1"), "d");
    // The fresh VPD already has an identifier string, so create is refused and modify works
    // without any earlier record. The two blanks fill the keyword bytes of the record for this
    // field type.
    EXPECT_EQ(Apply(Record(VEM_VPD_ACTION_CREATE, VPD_FIELD_STRING, "  ", "\"x\"")), VEM_VPD_TEMPLATE_CREATE_FAILED);
    EXPECT_EQ(Apply(Record(VEM_VPD_ACTION_MODIFY, VPD_FIELD_STRING, "  ", "\"Board\"")), VEM_SUCCESS);
    EXPECT_EQ(Field(VPD_FIELD_STRING, "  "), "Board");
}

TEST_F(VpdTemplate, BadTemplatesFailTheirRecord) {
    const struct {
        const char* text;
        VEM_STATUS status;
    } cases[] = {
        {"%d\", pxe.major", VEM_VPD_TEMPLATE_BAD},                     // no first quote
        {"\"%d, pxe.major", VEM_VPD_TEMPLATE_BAD},                     // no second quote
        {"\"%d\", pxe", VEM_VPD_TEMPLATE_BAD},                         // no suffix
        {"\"%d\", pxe.revision", VEM_VPD_TEMPLATE_BAD},                // unknown suffix
        {"\"%d\", ethernet.major", VEM_VPD_TEMPLATE_BAD},              // in neither table
        {"\"%d.%d\", pxe.major", VEM_VPD_TEMPLATE_BAD},                // an argument missing
        {"\"%d\", pxe.major, pxe.minor", VEM_VPD_TEMPLATE_BAD},        // one too many
        {"\"%s\", pxe.major", VEM_VPD_TEMPLATE_BAD},                   // a number shown as text
        {"\"%d\", pba", VEM_VPD_TEMPLATE_BAD},                         // a text shown as number
        {"\"%n\", pxe.major", VEM_VPD_TEMPLATE_BAD},                   // not a value conversion
        {"\"%*d\", pxe.major", VEM_VPD_TEMPLATE_BAD},                  // width from the arguments
        {"\"%99999999d\", pxe.major", VEM_VPD_TEMPLATE_BAD},           // a width beyond any field
        {"\"%d\", get_dev_word(pointer;0x10)", VEM_VPD_TEMPLATE_BAD},  // offset2 missing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Apply(Record(VEM_VPD_ACTION_MODIFY_OR_CREATE, VPD_FIELD_READ_ONLY, "V1", c.text)), c.status);
        // The action could have created V1, so its absence shows that the text is rejected before
        // anything is written. It also lets the next case start without the field.
        EXPECT_EQ(Field(VPD_FIELD_READ_ONLY, "V1"), "<absent>");
    }
}

TEST_F(VpdTemplate, FunctionsNeedAVersionTwoImage) {
    // With a 1.x image the component versions still format, but a device value such as
    // nvmversion.major ends in the too-old status and creates no field.
    table[VEM_FLB_INDEX_VPD_DATA] = {1, 3, 0};
    EXPECT_EQ(Apply(Record(2, VPD_FIELD_READ_ONLY, "V1", "\"%d.%d\", pxe.major, pxe.minor")), VEM_SUCCESS);
    EXPECT_EQ(Field(VPD_FIELD_READ_ONLY, "V1"), "1.5");
    EXPECT_EQ(Apply(Record(2, VPD_FIELD_READ_ONLY, "V2", "\"%d\", nvmversion.major")), VEM_VPD_TEMPLATE_TOO_OLD);
    EXPECT_EQ(Field(VPD_FIELD_READ_ONLY, "V2"), "<absent>");

    const struct {
        VEM_FLB_VERSION version;
        bool accepted;
    } versions[] = {{{1, 3, 0}, true},  {{0, 9, 0x1234}, true}, {{2, 0, 0}, true},
                    {{2, 1, 0}, false}, {{2, 0, 0x100}, false}, {{3, 0, 0}, false}};
    // 2.0.0 is the highest version accepted here. A minor of 1 or a nonzero third number such as
    // 0x100 is enough to refuse the image, while older versions pass whatever their third number
    // is.
    for (const auto& v : versions) {
        EXPECT_EQ(_VemIsVpdTemplateVersionAccepted(&v.version), v.accepted)
            << v.version.Major << "." << v.version.Minor;
    }
}

// A failing record stops the walk: no later record runs, and a later success never hides it.
TEST_F(VpdTemplate, TheFirstFailingRecordEndsTheWalk) {
    const std::vector<uint8_t> data = Join({Record(2, VPD_FIELD_READ_ONLY, "V1", "\"ok\""),
                                            Record(2, VPD_FIELD_READ_ONLY, "V2", "\"%d\", pxe.nothing"),
                                            Record(2, VPD_FIELD_READ_ONLY, "V3", "\"later\"")});
    EXPECT_EQ(Apply(data), VEM_VPD_TEMPLATE_BAD);
    EXPECT_EQ(Field(VPD_FIELD_READ_ONLY, "V2"), "<absent>");
    EXPECT_EQ(Field(VPD_FIELD_READ_ONLY, "V3"), "<absent>");
}

TEST_F(VpdTemplate, RecordLengthsMustFitTheData) {
    std::vector<uint8_t> trailing = Record(2, VPD_FIELD_READ_ONLY, "V1", "\"ok\"");
    trailing.insert(trailing.end(), {1, 2, 3, 4, 5, 6, 7, 8});  // 8 bytes: less than a record
    EXPECT_EQ(Apply(trailing), VEM_VPD_TEMPLATE_BAD);
    std::vector<uint8_t> longer = Record(2, VPD_FIELD_READ_ONLY, "V1", "\"ok\"");
    // The length says 11 while only 10 bytes are there, so following it would read past the data.
    longer[0] = (uint8_t)(longer.size() + 1);
    EXPECT_EQ(Apply(longer), VEM_VPD_TEMPLATE_BAD);
    std::vector<uint8_t> header = Record(2, VPD_FIELD_READ_ONLY, "V1", "\"ok\"");
    header[0] = 6;  // a record without text would never move the walk on
    header[1] = 0;
    EXPECT_EQ(Apply(header), VEM_VPD_TEMPLATE_BAD);
}

TEST(VpdTemplateLocation, TypesOffsetsAndTheirSyntax) {
    const struct {
        const char* text;
        VEM_STATUS status;
        uint32_t type;
        uint32_t offsets[3];
    } cases[] = {
        {"(direct;2F)", VEM_SUCCESS, 0, {0x2F, 0, 0}},
        {"(pointer;0x10;3)", VEM_SUCCESS, 1, {0x10, 3, 0}},
        {"(dpointer;a;B;c0)", VEM_SUCCESS, 2, {0xA, 0xB, 0xC0}},
        {"(agpointer;1;2)", VEM_SUCCESS, 4, {1, 2, 0}},
        {"(ag2pointer;1;2)", VEM_SUCCESS, 5, {1, 2, 0}},
        {"(direct;12zz)", VEM_SUCCESS, 0, {0x12, 0, 0}},
        {"direct;1)", VEM_VPD_TEMPLATE_BAD, 0, {}},
        {"(direct;1", VEM_VPD_TEMPLATE_BAD, 0, {}},
        {"(;1)", VEM_VPD_TEMPLATE_BAD, 0, {}},
        {"(flash;1)", VEM_VPD_TEMPLATE_NOT_FOUND, 0, {}},
        {"(direct)", VEM_VPD_TEMPLATE_BAD, 0, {}},
        {"(pointer;1)", VEM_VPD_TEMPLATE_BAD, 0, {}},
        {"(dpointer;1;2)", VEM_VPD_TEMPLATE_BAD, 0, {}},
        {"(direct;1;2)", VEM_VPD_TEMPLATE_BAD, 0, {}},
    };
    // Offsets are hexadecimal with or without 0x, and reading one stops at the first other
    // character, so "12zz" gives 0x12. The type fixes how many offsets there must be: one for
    // direct, two for pointer and both ag forms, three for dpointer. One too few or too many is a
    // bad template, whereas an unknown type name is reported as not found.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        VEM_VPD_TEMPLATE_LOCATION location = {};
        // A wrong status ends the test here, since the offsets compared below mean something only
        // after a successful parse.
        ASSERT_EQ(_VemGetFlb3LocationData(c.text, &location), c.status);
        if (c.status == VEM_SUCCESS) {
            EXPECT_EQ(location.Type, c.type);
            EXPECT_EQ(location.Offsets[0], c.offsets[0]);
            EXPECT_EQ(location.Offsets[1], c.offsets[1]);
            EXPECT_EQ(location.Offsets[2], c.offsets[2]);
        }
    }
}

}  // namespace
