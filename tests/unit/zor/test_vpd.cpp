// The PCI VPD library: parsing and its refusals, field reads, changes that keep the resource
// lengths and the RV checksum right, the 4-byte re-layout, the new-VPD layouts, and the
// loads and writes on an adapter.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "vosk_mac_types.h"
#include "kor_adapter.h"
#include "zor.h"
#include "zor_adapter_fixture.h"
#include "vpd_fixtures.h"

using namespace vpdtest;

namespace {

std::string gTrace;
void CaptureTrace(const char* format, va_list arguments) {
    char line[2048];
    vsnprintf(line, sizeof line, format, arguments);
    gTrace += line;
}

struct Vpd {
    std::unique_ptr<VPD_BUFFER> buffer = std::make_unique<VPD_BUFFER>();
    VPD_BUFFER* operator->() { return buffer.get(); }
    VPD_BUFFER* get() { return buffer.get(); }
    VPD_STATUS load(const Bytes& bytes, bool highFirst = false) {
        const auto words = ToWords(bytes, VPD_MAX_WORDS, highFirst);
        return LoadVPDFromBuffer(words.data(), (uint32_t)words.size(), get());
    }
    // The used bytes in order, whatever the byte order.
    Bytes bytes() {
        Bytes out;
        for (uint32_t i = 0; i < buffer->UsedLength; ++i) {
            const uint16_t w = buffer->Raw[i / 2];
            const bool high = (i % 2 == 0) == (buffer->ByteOrder != 0);
            out.push_back((uint8_t)(high ? w >> 8 : w & 0xFF));
        }
        return out;
    }
    std::string text(uint32_t type, const char* keyword) {
        VPD_FIELD field = {};
        if (FindVPDField(get(), type, keyword, &field) != VPD_SUCCESS)
            return "<absent>";
        return std::string((const char*)field.Data, field.Length);
    }
};

VPD_FIELD Field(uint32_t type, const char* keyword, const std::string& value) {
    VPD_FIELD f = {};
    f.Type = type;
    if (keyword != nullptr) {
        f.Keyword[0] = keyword[0];
        f.Keyword[1] = keyword[1];
    }
    f.Length = (uint16_t)value.size();
    memcpy(f.Data, value.data(), value.size());
    return f;
}

// The checksum is right and the resources' lengths add up to what the parser accepted.
void ExpectConsistent(Vpd& vpd) {
    EXPECT_EQ(CheckVPDChecksum(vpd.get()), VPD_SUCCESS);
    const Bytes b = vpd.bytes();
    Vpd again;
    EXPECT_EQ(again.load(b), VPD_SUCCESS);
}

class VpdLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        gTrace.clear();
        SetVPDTraceFunction(CaptureTrace);
    }
    void TearDown() override {
        SetVPDTraceFunction(nullptr);
        SetVPDFieldAlignment(false);
    }
};

TEST_F(VpdLibrary, ParsesTheResourcesIntoFieldsInOrder) {
    VpdLayout layout;
    layout.HasVpdw = true;
    layout.ReadWrite = {{"V1", "abc"}, {"YA", ""}};
    const Bytes bytes = BuildVpd(layout);
    Vpd vpd;
    ASSERT_EQ(vpd.load(bytes), VPD_SUCCESS) << gTrace;
    EXPECT_EQ(vpd->UsedLength, bytes.size());
    EXPECT_EQ(vpd->NotFromDevice, 1);
    EXPECT_EQ(vpd.text(VPD_FIELD_STRING, nullptr), "Ethernet Adapter");
    EXPECT_EQ(vpd.text(VPD_FIELD_READ_ONLY, "SN"), "A1B2C3D4E5F6");
    EXPECT_EQ(vpd.text(VPD_FIELD_READ_WRITE, "V1"), "abc");
    // A keyword is found only in its own section.
    EXPECT_EQ(vpd.text(VPD_FIELD_READ_WRITE, "PN"), "<absent>");
    const size_t checksumAt = 3 + layout.Id.size() + 3 + (3 + 10) + (3 + 12) + 3;
    EXPECT_EQ(GetVPDChecksum(vpd.get()), bytes[checksumAt]);
    EXPECT_EQ(SumBytes(bytes, checksumAt + 1), 0);
    EXPECT_EQ(CheckVPDChecksum(vpd.get()), VPD_SUCCESS);

    // The iteration hands out the data fields only, each zero-terminated.
    std::vector<std::string> seen;
    VPD_FIELD field = {};
    for (VPD_STATUS s = GetFirstVPDField(vpd.get(), &field); s == VPD_SUCCESS; s = GetNextVPDField(vpd.get(), &field)) {
        seen.push_back(std::string(field.Keyword, 2) + "=" + (const char*)field.Data);
    }
    const std::vector<std::string> expected = {std::string("\0\0", 2) + "=Ethernet Adapter", "PN=K91258-000",
                                               "SN=A1B2C3D4E5F6", "V1=abc", "YA="};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(GetNextVPDField(vpd.get(), &field), VPD_END);
}

TEST_F(VpdLibrary, BlankAreasAreToldApartFromData) {
    const struct {
        uint16_t first, second;
        VPD_STATUS status;
    } rows[] = {{0x0000, 0x0000, VPD_BLANK},
                {0x1111, 0x1111, VPD_BLANK},
                {0xFFFF, 0xFFFF, VPD_BLANK},
                {0xFFFF, 0xFFFE, VPD_DECODING_ERROR},  // not blank: an unknown tag
                {0x1234, 0x1234, VPD_DECODING_ERROR}};
    for (const auto& row : rows) {
        std::vector<uint16_t> words(VPD_MAX_WORDS, row.first);
        words[1] = row.second;
        Vpd vpd;
        EXPECT_EQ(LoadVPDFromBuffer(words.data(), (uint32_t)words.size(), vpd.get()), row.status) << row.first;
        uint32_t used = 0;
        EXPECT_EQ(GetVPDUsedLengthFromWords(words.data(), 2, &used), row.status) << row.first;
    }
}

TEST_F(VpdLibrary, BadTagsLengthsAndKeywordsAreRefused) {
    const Bytes good = BuildVpd();
    const size_t vpdr = 3 + good[1];  // the VPD-R tag
    const struct {
        const char* name;
        Bytes bytes;
        const char* trace;
    } rows[] = {
        {"RV in VPD-W", {0x82, 0, 0, 0x91, 4, 0, 'R', 'V', 1, 0, 0x78}, "Checksum encountered in VPDW!"},
        {"unknown keyword", {0x82, 0, 0, 0x90, 4, 0, 'X', 'X', 1, 0, 0x78}, "Unknown 'XX' at offset 6"},
        {"unknown tag", {0x55, 0, 0, 0x78}, "tag is 85"},
        {"no end tag", {0x82, 1, 0, 'A'}, "In DissectField"},
        {"string past the VPD", {0x82, 0xFF, 0x03, 'A'}, "DissectString: SIZE (1)"},
        {"resource past the VPD", {0x82, 0, 0, 0x90, 0xFF, 0x03}, "DissectString: SIZE (1)"},
        {"field past its resource", {0x82, 0, 0, 0x90, 4, 0, 'P', 'N', 2, 'A', 'B', 0x78}, "SIZE (1)"},
        {"resource with a stray byte", {0x82, 0, 0, 0x90, 2, 0, 'P', 'N', 0x78}, "DissectKey:SIZE"},
        {"RV without its byte", {0x82, 0, 0, 0x90, 3, 0, 'R', 'V', 0, 0x78}, "DissectKey:SIZE"},
    };
    for (const auto& row : rows) {
        gTrace.clear();
        Vpd vpd;
        EXPECT_EQ(vpd.load(row.bytes), VPD_DECODING_ERROR) << row.name;
        EXPECT_NE(gTrace.find(row.trace), std::string::npos) << row.name << "\n" << gTrace;
        EXPECT_NE(gTrace.find("Raw VPD view"), std::string::npos) << row.name;
        EXPECT_EQ(vpd->FieldCount, 0u) << row.name;
    }
    // A VPD filling all 1024 bytes without an end tag.
    Bytes full(VPD_MAX_BYTES, 0);
    full[0] = 0x82;
    full[1] = (VPD_MAX_BYTES - 3) & 0xFF;
    full[2] = (VPD_MAX_BYTES - 3) >> 8;
    gTrace.clear();
    Vpd vpd;
    EXPECT_EQ(vpd.load(full), VPD_DECODING_ERROR);
    EXPECT_NE(gTrace.find("without seeing SMALL_RESOURCE_END"), std::string::npos);
    // A bad checksum parses (the caller decides) but is reported by the check.
    Bytes bad = good;
    bad[vpdr + 6] ^= 1;  // a character of PN
    ASSERT_EQ(vpd.load(bad), VPD_SUCCESS);
    EXPECT_EQ(CheckVPDChecksum(vpd.get()), VPD_DECODING_ERROR);
}

TEST_F(VpdLibrary, KeywordsOfTheVendorAndSystemRangesAreAccepted) {
    for (const char* keyword : {"Y1", "V9", "Zz", "VA", "MN", "EC"}) {
        VpdLayout layout;
        layout.ReadOnly = {{keyword, "1"}};
        Vpd vpd;
        EXPECT_EQ(vpd.load(BuildVpd(layout)), VPD_SUCCESS) << keyword << gTrace;
    }
    for (const char* keyword : {"XX", "V-", "QA"}) {
        VpdLayout layout;
        layout.ReadOnly = {{keyword, "1"}};
        Vpd vpd;
        EXPECT_EQ(vpd.load(BuildVpd(layout)), VPD_DECODING_ERROR) << keyword;
    }
}

TEST_F(VpdLibrary, HighByteFirstVpdIsReadAndChangedInItsOwnOrder) {
    const Bytes bytes = BuildVpd();
    // The identifier tag 0x82 does not decide the order: a VPD starting with VPD-R does.
    const Bytes vpdrFirst(bytes.begin() + 3 + bytes[1], bytes.end());
    Vpd vpd;
    ASSERT_EQ(vpd.load(vpdrFirst, true), VPD_SUCCESS) << gTrace;
    EXPECT_EQ(GetVPDByteOrder(vpd.get()), 1);
    EXPECT_EQ(vpd.text(VPD_FIELD_READ_ONLY, "PN"), "K91258-000");
    const VPD_FIELD pn = Field(VPD_FIELD_READ_ONLY, "PN", "NEW-PN");
    ASSERT_EQ(ModifyVPDField(vpd.get(), &pn), VPD_SUCCESS);
    EXPECT_EQ(GetVPDByteOrder(vpd.get()), 1);
    EXPECT_EQ(vpd.text(VPD_FIELD_READ_ONLY, "PN"), "NEW-PN");
    EXPECT_EQ(vpd->Raw[0] >> 8, 0x90);
    ExpectConsistent(vpd);
}

TEST_F(VpdLibrary, ModifyingMovesTheFollowingFieldsAndKeepsTheChecksum) {
    Vpd vpd;
    ASSERT_EQ(vpd.load(BuildVpd()), VPD_SUCCESS);
    VPD_FIELD sn = {};
    ASSERT_EQ(FindVPDField(vpd.get(), VPD_FIELD_READ_ONLY, "SN", &sn), VPD_SUCCESS);
    const uint16_t snBefore = vpd->Fields[3].Offset;
    const uint16_t vpdrBefore = vpd->Fields[1].Length;
    const VPD_FIELD pn = Field(VPD_FIELD_READ_ONLY, "PN", "K91258-0001");  // 10 -> 12 bytes
    const VPD_FIELD longer = Field(VPD_FIELD_READ_ONLY, "PN", "K91258-00012");
    ASSERT_EQ(ModifyVPDField(vpd.get(), &pn), VPD_SUCCESS);
    ASSERT_EQ(ModifyVPDField(vpd.get(), &longer), VPD_SUCCESS);
    EXPECT_EQ(vpd->Fields[3].Offset, snBefore + 2);
    EXPECT_EQ(vpd->Fields[1].Length, vpdrBefore + 2);
    EXPECT_EQ(vpd.text(VPD_FIELD_READ_ONLY, "SN"), "A1B2C3D4E5F6");
    EXPECT_EQ(GetVPDDirtyFlag(vpd.get()), 1);
    ExpectConsistent(vpd);

    // Absent fields, and changes that do not fit, leave the VPD as it was.
    const std::vector<uint16_t> before(vpd->Raw, vpd->Raw + VPD_MAX_WORDS);
    const VPD_FIELD absent = Field(VPD_FIELD_READ_WRITE, "PN", "x");
    EXPECT_EQ(ModifyVPDField(vpd.get(), &absent), VPD_END);
    const VPD_FIELD huge = Field(VPD_FIELD_STRING, nullptr, std::string(1020, 'x'));
    EXPECT_EQ(ModifyVPDField(vpd.get(), &huge), VPD_NO_SPACE);
    const VPD_FIELD pastByte = Field(VPD_FIELD_READ_ONLY, "SN", std::string(256, 'x'));
    EXPECT_EQ(ModifyVPDField(vpd.get(), &pastByte), VPD_NO_SPACE);
    EXPECT_EQ(std::vector<uint16_t>(vpd->Raw, vpd->Raw + VPD_MAX_WORDS), before);
    EXPECT_EQ(vpd.text(VPD_FIELD_READ_ONLY, "PN"), "K91258-00012");
}

TEST_F(VpdLibrary, CreatingAddsMissingResourcesAndPlacesTheField) {
    VpdLayout layout;
    layout.HasVpdr = false;
    layout.HasVpdw = true;
    layout.ReadWrite = {{"V1", "rw"}};
    Vpd vpd;
    ASSERT_EQ(vpd.load(BuildVpd(layout)), VPD_SUCCESS);
    const VPD_FIELD pn = Field(VPD_FIELD_READ_ONLY, "PN", "ABC");
    ASSERT_EQ(CreateVPDField(vpd.get(), &pn), VPD_SUCCESS);
    EXPECT_NE(gTrace.find("VPDR header doesn't exist: creating it and RV checksum now"), std::string::npos);
    // string, VPD-R, PN, RV, VPD-W, V1, end
    const uint32_t types[] = {1, 2, 4, 6, 3, 5, 7};
    ASSERT_EQ(vpd->FieldCount, 7u);
    for (uint32_t i = 0; i < 7; ++i)
        EXPECT_EQ(vpd->Fields[i].Type, types[i]) << i;
    EXPECT_EQ(vpd.text(VPD_FIELD_READ_ONLY, "PN"), "ABC");
    ExpectConsistent(vpd);

    // An existing field is refused and nothing changes.
    const std::vector<uint16_t> before(vpd->Raw, vpd->Raw + VPD_MAX_WORDS);
    const VPD_FIELD again = Field(VPD_FIELD_READ_ONLY, "PN", "XYZ");
    EXPECT_EQ(CreateVPDField(vpd.get(), &again), VPD_FIELD_EXISTS);
    EXPECT_EQ(std::vector<uint16_t>(vpd->Raw, vpd->Raw + VPD_MAX_WORDS), before);

    // A read-write field in a VPD without VPD-W, and the identifier string, which goes first.
    Vpd plain;
    VpdLayout onlyVpdr;
    onlyVpdr.ReadOnly = {};
    Bytes vpdrOnly = BuildVpd(onlyVpdr);
    vpdrOnly.erase(vpdrOnly.begin(), vpdrOnly.begin() + 3 + onlyVpdr.Id.size());  // no identifier string
    vpdrOnly[3 + 3] = 0;
    vpdrOnly[3 + 3] = (uint8_t)(0x100 - SumBytes(vpdrOnly, 3 + 3));
    ASSERT_EQ(plain.load(vpdrOnly), VPD_SUCCESS) << gTrace;
    const VPD_FIELD v2 = Field(VPD_FIELD_READ_WRITE, "V2", "hello");
    ASSERT_EQ(CreateVPDField(plain.get(), &v2), VPD_SUCCESS);
    EXPECT_NE(gTrace.find("VPDW header doesn't exist: creating it now"), std::string::npos);
    const VPD_FIELD id = Field(VPD_FIELD_STRING, nullptr, "Name");
    ASSERT_EQ(CreateVPDField(plain.get(), &id), VPD_SUCCESS);
    VpdLayout expected;
    expected.Id = "Name";
    expected.ReadOnly = {};
    expected.HasVpdw = true;
    expected.ReadWrite = {{"V2", "hello"}};
    EXPECT_EQ(plain.bytes(), BuildVpd(expected));
    EXPECT_EQ(plain.text(VPD_FIELD_READ_WRITE, "V2"), "hello");
    EXPECT_EQ(plain.text(VPD_FIELD_STRING, nullptr), "Name");
    ExpectConsistent(plain);
}

TEST_F(VpdLibrary, DeletingShrinksTheResource) {
    Vpd vpd;
    ASSERT_EQ(vpd.load(BuildVpd()), VPD_SUCCESS);
    const uint16_t vpdrBefore = vpd->Fields[1].Length;
    const VPD_FIELD pn = Field(VPD_FIELD_READ_ONLY, "PN", "");
    ASSERT_EQ(DeleteVPDField(vpd.get(), &pn), VPD_SUCCESS);
    EXPECT_EQ(vpd->Fields[1].Length, vpdrBefore - (3 + 10));
    EXPECT_EQ(vpd.text(VPD_FIELD_READ_ONLY, "PN"), "<absent>");
    EXPECT_EQ(vpd.text(VPD_FIELD_READ_ONLY, "SN"), "A1B2C3D4E5F6");
    ExpectConsistent(vpd);
    EXPECT_EQ(DeleteVPDField(vpd.get(), &pn), VPD_END);
}

TEST_F(VpdLibrary, AlignedSavePadsTheResourcesToFourBytes) {
    VpdLayout layout;
    layout.Id = "ABCDEF";  // 6 bytes
    layout.HasVpdw = true;
    layout.ReadWrite = {{"V1", "ab"}, {"V2", "c"}};  // 9 bytes: odd already
    Vpd vpd;
    ASSERT_EQ(vpd.load(BuildVpd(layout)), VPD_SUCCESS);
    SetVPDFieldAlignment(true);
    std::vector<uint16_t> words(VPD_MAX_WORDS);
    uint32_t count = (uint32_t)words.size();
    ASSERT_EQ(SaveVPDToArray(vpd.get(), words.data(), &count), VPD_SUCCESS);
    Vpd saved;
    ASSERT_EQ(LoadVPDFromBuffer(words.data(), count, saved.get()), VPD_SUCCESS);
    EXPECT_EQ(saved->Fields[0].Length % 4, 1u);        // identifier string
    EXPECT_EQ(saved->Fields[1].Length % 4, 1u);        // VPD-R
    EXPECT_EQ((saved->Fields[1].Offset - 3) % 4, 0u);  // the VPD-R tag on a 4-byte boundary
    EXPECT_EQ(saved.text(VPD_FIELD_STRING, nullptr).substr(0, 6), "ABCDEF");
    EXPECT_EQ(saved.text(VPD_FIELD_READ_ONLY, "PN"), "K91258-000");
    EXPECT_EQ(CheckVPDChecksum(saved.get()), VPD_SUCCESS);

    // An even VPD-W grows by one byte in its last read-write field.
    layout.ReadWrite = {{"V1", "ab"}, {"V2", "cd"}};
    ASSERT_EQ(vpd.load(BuildVpd(layout)), VPD_SUCCESS);
    count = (uint32_t)words.size();
    ASSERT_EQ(SaveVPDToArray(vpd.get(), words.data(), &count), VPD_SUCCESS);
    ASSERT_EQ(LoadVPDFromBuffer(words.data(), count, saved.get()), VPD_SUCCESS);
    VPD_FIELD v2 = {};
    ASSERT_EQ(FindVPDField(saved.get(), VPD_FIELD_READ_WRITE, "V2", &v2), VPD_SUCCESS);
    EXPECT_EQ(v2.Length, 3u);
    EXPECT_EQ(saved->Fields[saved->FieldCount - 4].Length % 2, 1u);  // the VPD-W header
}

TEST_F(VpdLibrary, SavingToWordsNeedsRoomForTheUsedLength) {
    Vpd vpd;
    const Bytes bytes = BuildVpd();
    ASSERT_EQ(vpd.load(bytes), VPD_SUCCESS);
    std::vector<uint16_t> words(VPD_MAX_WORDS, 0xEEEE);
    const uint32_t needed = (uint32_t)(bytes.size() + 1) / 2;
    uint32_t count = needed - 1;
    EXPECT_EQ(SaveVPDToArray(vpd.get(), words.data(), &count), VPD_NO_SPACE);
    count = needed;
    ASSERT_EQ(SaveVPDToArray(vpd.get(), words.data(), &count), VPD_SUCCESS);
    EXPECT_EQ(count, needed);
    EXPECT_EQ(std::vector<uint16_t>(words.begin(), words.begin() + needed), ToWords(bytes, needed));
    EXPECT_EQ(words[needed], 0xEEEE);
    uint16_t* raw = nullptr;
    ASSERT_EQ(GetVPDWords(vpd.get(), &raw, &count), VPD_SUCCESS);
    EXPECT_EQ(raw, vpd->Raw);
    EXPECT_EQ(count, needed);
    uint32_t used = 0;
    EXPECT_EQ(GetVPDUsedLengthFromWords(words.data(), needed, &used), VPD_SUCCESS);
    EXPECT_EQ(used, bytes.size());
}

TEST_F(VpdLibrary, ANewVpdInMemoryIsMinimalAndValid) {
    Vpd vpd;
    EXPECT_EQ(CreateVPDInBuffer(13, vpd.get()), VPD_NO_SPACE);
    ASSERT_EQ(CreateVPDInBuffer(14, vpd.get()), VPD_SUCCESS);
    const uint8_t checksum = (uint8_t)(0x100 - SumBytes({0x82, 0, 0, 0x90, 4, 0, 'R', 'V', 1}, 9));
    EXPECT_EQ(vpd.bytes(), (Bytes{0x82, 0, 0, 0x90, 4, 0, 'R', 'V', 1, checksum, 0x91, 0, 0, 0x78}));
    EXPECT_EQ(vpd->NotFromDevice, 1);
    EXPECT_EQ(SaveVPD(vpd.get()), VPD_SUCCESS);  // nothing to write to
    // Its 14 bytes are all there is: a field does not fit, and the VPD stays valid.
    const VPD_FIELD pn = Field(VPD_FIELD_READ_ONLY, "PN", "A");
    EXPECT_EQ(CreateVPDField(vpd.get(), &pn), VPD_NO_SPACE);
    EXPECT_EQ(CheckVPDChecksum(vpd.get()), VPD_SUCCESS);
}

TEST_F(VpdLibrary, ErrorTexts) {
    const std::pair<VPD_STATUS, const char*> rows[] = {{0, "No error"},
                                                       {3, "No VPD found"},
                                                       {7, "No error [End]"},
                                                       {9, "Not enough space in VPD"},
                                                       {13, "VPD is blank/empty"},
                                                       {14, "Unknown error code"}};
    for (auto [status, text] : rows)
        EXPECT_STREQ(GetVPDErrorString(status), text);
}

TEST_F(VpdLibrary, MissingArgumentsAreRefused) {
    Vpd vpd;
    uint16_t words[2] = {};
    VPD_FIELD field = {};
    EXPECT_EQ(LoadVPDFromBuffer(nullptr, 1, vpd.get()), VPD_INTERNAL_ERROR);
    EXPECT_EQ(LoadVPDFromBuffer(words, 0, vpd.get()), VPD_INTERNAL_ERROR);
    EXPECT_EQ(LoadVPDFromBuffer(words, VPD_MAX_WORDS + 1, vpd.get()), VPD_INTERNAL_ERROR);
    EXPECT_EQ(FindVPDField(vpd.get(), VPD_FIELD_READ_ONLY, nullptr, &field), VPD_INTERNAL_ERROR);
    EXPECT_EQ(ModifyVPDField(vpd.get(), nullptr), VPD_INTERNAL_ERROR);
    field.Type = VPD_FIELD_CHECKSUM;
    EXPECT_EQ(CreateVPDField(vpd.get(), &field), VPD_INTERNAL_ERROR);
}

// ---- On an adapter ------------------------------------------------------------------------------

class VpdOnAdapter : public zortest::ZorAdapterTest {
protected:
    void SetUp() override {
        nvm.words.assign(0x800, 0xFFFF);
        open(0x45, KOR_TREMIX_MODULE_ID);
        nvm.words[VPD_POINTER_WORD] = 0x100;
        const auto words = ToWords(BuildVpd());
        std::copy(words.begin(), words.end(), nvm.words.begin() + 0x100);
    }
    void TearDown() override {
        SetVPDFieldAlignment(false);
        zortest::ZorAdapterTest::TearDown();
    }
    Vpd vpd;
};

TEST_F(VpdOnAdapter, LoadsTheVpdBehindItsPointer) {
    ASSERT_EQ(LoadVPD(handle, vpd.get()), VPD_SUCCESS);
    EXPECT_EQ(vpd->VpdAddress, 0x100);
    EXPECT_EQ(vpd->NotFromDevice, 0);
    EXPECT_EQ(vpd.text(VPD_FIELD_READ_ONLY, "PN"), "K91258-000");

    const struct {
        uint16_t pointer;
        VPD_STATUS status;
    } rows[] = {{0xFFFF, VPD_NOT_FOUND}, {0x0000, VPD_NOT_FOUND}, {0x300, VPD_BLANK}};
    for (const auto& row : rows) {
        nvm.words[VPD_POINTER_WORD] = row.pointer;
        EXPECT_EQ(LoadVPD(handle, vpd.get()), row.status) << row.pointer;
    }
    nvm.readFailure = 0xC86A200A;
    EXPECT_EQ(LoadVPD(handle, vpd.get()), VPD_EEPROM_READ_ERROR);
}

TEST_F(VpdOnAdapter, SavesAChangedVpdWithTheChecksum) {
    ASSERT_EQ(LoadVPD(handle, vpd.get()), VPD_SUCCESS);
    const VPD_FIELD sn = Field(VPD_FIELD_READ_ONLY, "SN", "SERIAL-000000002");
    ASSERT_EQ(ModifyVPDField(vpd.get(), &sn), VPD_SUCCESS);
    ASSERT_EQ(SaveVPD(vpd.get()), VPD_SUCCESS);
    EXPECT_EQ(GetVPDDirtyFlag(vpd.get()), 0);
    EXPECT_EQ(nvm.checksumUpdates, 1);
    Vpd reread;
    ASSERT_EQ(LoadVPD(handle, reread.get()), VPD_SUCCESS);
    EXPECT_EQ(reread.text(VPD_FIELD_READ_ONLY, "SN"), "SERIAL-000000002");
    EXPECT_EQ(CheckVPDChecksum(reread.get()), VPD_SUCCESS);
    // The VPD grew by four bytes; the words after it stay as they were.
    EXPECT_EQ(nvm.words[0x100 + (reread->UsedLength + 1) / 2], 0xFFFF);
}

TEST_F(VpdOnAdapter, ANewDeviceVpdNeedsAFreePointerAndAnErasedArea) {
    EXPECT_EQ(CreateVPD(handle, VPD_POINTER_WORD, 0x200, 64, vpd.get()), VPD_POINTER_EXISTS);
    EXPECT_EQ(CreateVPD(handle, VPD_POINTER_WORD, 0, 12, vpd.get()), VPD_NO_SPACE);
    nvm.words[VPD_POINTER_WORD] = 0xFFFF;
    EXPECT_EQ(CreateVPD(handle, VPD_POINTER_WORD, 0, 64, vpd.get()), VPD_NOT_FOUND);
    nvm.words[0x210] = 0x1234;
    EXPECT_EQ(CreateVPD(handle, VPD_POINTER_WORD, 0x200, 64, vpd.get()), VPD_REGION_NOT_EMPTY);
    nvm.words[0x210] = 0xFFFF;
    ASSERT_EQ(CreateVPD(handle, VPD_POINTER_WORD, 0x200, 64, vpd.get()), VPD_SUCCESS);
    const VPD_FIELD pn = Field(VPD_FIELD_READ_ONLY, "PN", "NEW");
    ASSERT_EQ(CreateVPDField(vpd.get(), &pn), VPD_SUCCESS);
    ASSERT_EQ(SaveVPD(vpd.get()), VPD_SUCCESS);
    EXPECT_EQ(nvm.words[VPD_POINTER_WORD], 0x200);
    Vpd reread;
    ASSERT_EQ(LoadVPD(handle, reread.get()), VPD_SUCCESS);
    EXPECT_EQ(reread.text(VPD_FIELD_READ_ONLY, "PN"), "NEW");

    // Erasing clears the pointer and the area.
    const uint32_t words = (reread->UsedLength + 1u) / 2u;
    ASSERT_EQ(EraseVPD(reread.get()), VPD_SUCCESS);
    EXPECT_EQ(nvm.words[VPD_POINTER_WORD], 0);
    for (uint32_t i = 0; i < words; ++i)
        EXPECT_EQ(nvm.words[0x200 + i], 0xFFFF) << i;
    EXPECT_EQ(reread->MaxSize, VPD_MAX_BYTES);
    EXPECT_EQ(reread->FieldCount, 0u);
}

namespace flash {
Bytes gFlash;
KOR_STATUS ReadFlash32(KOR_ADAPTER_HANDLE, uint32_t offset, uint32_t* value) {
    if (offset + 4 > gFlash.size())
        return 0xC86A2005;
    *value = (uint32_t)gFlash[offset] | (uint32_t)gFlash[offset + 1] << 8 | (uint32_t)gFlash[offset + 2] << 16 |
             (uint32_t)gFlash[offset + 3] << 24;
    return 0;
}
}  // namespace flash

TEST_F(VpdOnAdapter, LoadsFromTheFlashInReversedGroups) {
    // The flash holds each 4-byte group of the VPD reversed: b3 b2 b1 b0.
    const Bytes bytes = BuildVpd();
    Bytes padded = bytes;
    padded.resize(VPD_MAX_BYTES, 0);
    flash::gFlash.assign(0x2000, 0xFF);
    for (size_t i = 0; i < padded.size(); i += 4)
        for (size_t k = 0; k < 4; ++k)
            flash::gFlash[0x1000 + i + k] = padded[i + 3 - k];
    adapter->Operations.ReadFlash32 = flash::ReadFlash32;
    ASSERT_EQ(LoadVPDFromFlash(handle, 0x1000, vpd.get()), VPD_SUCCESS) << gTrace;
    EXPECT_EQ(vpd->NotFromDevice, 1);
    EXPECT_EQ(vpd.text(VPD_FIELD_READ_ONLY, "SN"), "A1B2C3D4E5F6");
    EXPECT_EQ(vpd.bytes(), bytes);
    EXPECT_EQ(SaveVPD(vpd.get()), VPD_SUCCESS);
    EXPECT_EQ(nvm.writes, 0);
}

}  // namespace
