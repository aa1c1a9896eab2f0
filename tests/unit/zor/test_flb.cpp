// FLB entries: type bits, device matching, the image readers, the writers and the checks.
#include <gtest/gtest.h>

#include "zor.h"
#include "zor_fixtures.h"

using namespace zortest;

namespace {

constexpr ZOR_4PART_DEVICE_ID kId = {KOR_MAKER_VENDOR_ID, 0x1593, 0x1E6C, 0x0007};
const uint64_t kPacked = ZorPackDeviceId(kId);

Bytes Payload(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = (uint8_t)(seed + i);
    return b;
}

}  // namespace

TEST(Flb, TypeBitsBothWays) {
    const std::pair<uint32_t, uint32_t> read[] = {
        {0x100, 10},   {0x3, 1},       {0x40, 2},       {0x8000, 13}, {0x10000, 4},   {0x10, 3},      {0x20, 5},
        {0x20000, 14}, {0x200, 6},     {0x8, 7},        {0x400, 8},   {0x2000, 11},   {0x0, 0},       {0x4000, 12},
        {0x4001, 12},  {0x4002, 12},   {0x400000, 20},  {0x1000, 9},  {0x100000, 17}, {0x200000, 18}, {0x200001, 18},
        {0x80, 19},    {0x800000, 21}, {0x1000000, 22}, {0x40000, 0}, {0x80000, 0},   {0x1, 0},       {0x13, 0}};
    for (auto [bits, type] : read) {
        EXPECT_EQ(_ZorImageTypeFromFlbBits(bits, 0), type) << std::hex << bits;
    }
    EXPECT_EQ(_ZorImageTypeFromFlbBits(0x3, 1), 0u) << "sub-kind other than 0";
    // Every type written reads back as itself, except shared 10G and 1G.
    for (uint32_t type = 1; type <= 20; ++type) {
        uint32_t bits = _ZorFlbBitsFromImageType(type);
        uint32_t back = _ZorImageTypeFromFlbBits(bits, 0);
        EXPECT_EQ(back, type == 15 || type == 16 ? 0u : type) << type;
    }
}

TEST(Flb, DeviceMatching) {
    struct Case {
        const char* what;
        FlbDevice row;
        int16_t variant;
        bool matches;
    };
    const Case cases[] = {
        {"wildcard subsystem vendor", {KOR_MAKER_VENDOR_ID, 0x1593, 0xFFFF, 0x0007, 0xFFFF}, 3, true},
        {"exact ids", {KOR_MAKER_VENDOR_ID, 0x1593, 0x1E6C, 0x0007, 0xFFFF}, 3, true},
        {"any vendor", {0xFFFF, 0x1593, 0xFFFF, 0xFFFF, 0xFFFF}, 3, true},
        {"foreign vendor", {0x1234, 0x1593, 0xFFFF, 0xFFFF, 0xFFFF}, 3, false},
        {"other subsystem", {KOR_MAKER_VENDOR_ID, 0x1593, 0x1E6C, 0x0008, 0xFFFF}, 3, false},
        {"other device", {KOR_MAKER_VENDOR_ID, 0x1594, 0xFFFF, 0xFFFF, 0xFFFF}, 3, false},
        {"variant equal", {KOR_MAKER_VENDOR_ID, 0x1593, 0xFFFF, 0xFFFF, 3}, 3, true},
        {"variant differs", {KOR_MAKER_VENDOR_ID, 0x1593, 0xFFFF, 0xFFFF, 4}, 3, false},
        {"any variant asked", {KOR_MAKER_VENDOR_ID, 0x1593, 0xFFFF, 0xFFFF, 4}, -1, true},
    };
    for (const Case& c : cases) {
        Bytes entry = FlbEntry(0x3, Bytes(16, 0), {c.row});
        EXPECT_EQ(_ZorDoesFlbEntryMatchDevice(&kId, c.variant, entry.data(), (uint32_t)entry.size()), c.matches)
            << c.what;
    }
    // The first row with the ids decides; a zero device id ends the table.
    Bytes decided =
        FlbEntry(0x3, Bytes(16, 0),
                 {{KOR_MAKER_VENDOR_ID, 0x1593, 0xFFFF, 0xFFFF, 4}, {KOR_MAKER_VENDOR_ID, 0x1593, 0xFFFF, 0xFFFF, 3}});
    EXPECT_FALSE(_ZorDoesFlbEntryMatchDevice(&kId, 3, decided.data(), (uint32_t)decided.size()));
    Bytes ended = FlbEntry(0x3, Bytes(16, 0), {{KOR_MAKER_VENDOR_ID, 0, 0, 0, 0}, FlbDevice{}});
    EXPECT_FALSE(_ZorDoesFlbEntryMatchDeviceAnyVariant(&kId, ended.data(), (uint32_t)ended.size()));
}

TEST(Flb, NvmAndVpdReaders) {
    Bytes nvm = Payload(300, 1);
    Bytes other = Payload(200, 9);
    FlbDevice otherDevice;
    otherDevice.device = 0x1592;
    Bytes flb = Join({FlbEntry(0x3, Image(Kind::Pxe, 512)), FlbEntry(0x4002, other, {otherDevice}),
                      FlbEntry(0x4001, nvm), FlbEntry(0x800000, other)});
    EXPECT_EQ(ZorGetNvmImageSize(kPacked, -1, flb.data(), (uint32_t)flb.size()), 300u);
    Bytes out(300, 0);
    ASSERT_EQ(ZorReadNvmFromFlb(kPacked, -1, flb.data(), (uint32_t)flb.size(), out.data(), 300), 0u);
    EXPECT_EQ(out, nvm);
    EXPECT_EQ(ZorReadNvmFromFlb(kPacked, -1, flb.data(), (uint32_t)flb.size(), out.data(), 299), 0xC86E0005u);
    ASSERT_EQ(_ZorReadVpdFromFlb(kPacked, -1, flb.data(), (uint32_t)flb.size(), out.data(), 300), 0u);
    EXPECT_EQ(out[0], other[0]);
    EXPECT_EQ(_ZorGetVpdImageSize(flb.data(), (uint32_t)flb.size()), 200u);
    EXPECT_EQ(ZorReadNvmFromFlb(kPacked, -1, nullptr, 10, out.data(), 300), 0xC86E0005u);
    EXPECT_EQ(ZorGetNvmImageSize(kPacked, -1, nullptr, 10), 0u);
}

TEST(Flb, NvmPayloadOfOneByteMoreThanTheRoom) {
    Bytes flb = FlbEntry(0x4002, Payload(65536, 3));
    Bytes out(65535, 0);
    EXPECT_EQ(ZorReadNvmFromFlb(kPacked, -1, flb.data(), (uint32_t)flb.size(), out.data(), 65535), 0xC86E0005u);
}

TEST(Flb, ReadersStopWhereTheFileStopsBeingAnFlb) {
    Bytes nvmEntry = FlbEntry(0x4002, Payload(64, 1));
    struct Case {
        const char* what;
        Bytes flb;
    };
    std::vector<Case> cases;
    cases.push_back({"compressed master first", Join({FlbEntry(0x1000000, Bytes(8, 0)), nvmEntry})});
    cases.push_back({"no NVM entry", FlbEntry(0x3, Image(Kind::Pxe, 512))});
    cases.push_back({"an option-ROM image before it", Join({Image(Kind::Pxe, 512), nvmEntry})});
    {
        Bytes b = Join({FlbEntry(0x3, Payload(16, 0)), nvmEntry});
        Put32(b, 9, 0x7FFFFFF0);  // the first entry's payload runs past the file
        cases.push_back({"payload length past the file", b});
    }
    {
        Bytes b = nvmEntry;
        Put32(b, 4, 0x10000);  // the device table runs past the file
        FixSum(b, 8, 151 + 12);
        cases.push_back({"header length past the file", b});
    }
    {
        Bytes b = nvmEntry;
        Put32(b, 4, 100);  // shorter than the fixed header
        cases.push_back({"header shorter than its fields", b});
    }
    {
        Bytes b = nvmEntry;
        b.resize(100);
        cases.push_back({"file ends inside the header", b});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out(64, 0);
        uint16_t phy = 0;
        EXPECT_EQ(ZorReadNvmFromFlb(kPacked, -1, c.flb.data(), (uint32_t)c.flb.size(), out.data(), 64), 0xC86E0003u);
        EXPECT_EQ(ZorReadPhyNvmFromFlb(kPacked, -1, &phy, c.flb.data(), (uint32_t)c.flb.size(), out.data(), 64),
                  0xC86E0003u);
        EXPECT_EQ(_ZorReadVpdFromFlb(kPacked, -1, c.flb.data(), (uint32_t)c.flb.size(), out.data(), 64), 0xC86E0003u);
        EXPECT_EQ(ZorGetNvmImageSize(kPacked, -1, c.flb.data(), (uint32_t)c.flb.size()), 0u);
    }
}

TEST(Flb, PhyNvmByPhyIdentifier) {
    FlbSpec first;
    first.typeBits = 0x400000;
    first.comboMask = 0x00AB;
    FlbSpec second = first;
    second.comboMask = 0x00CD;
    Bytes flb = Join({FlbEntry(first, Payload(40, 1)), FlbEntry(second, Payload(50, 2))});
    uint16_t phy = 0;
    Bytes out(64, 0);
    ASSERT_EQ(ZorReadPhyNvmFromFlb(kPacked, -1, &phy, flb.data(), (uint32_t)flb.size(), out.data(), 64), 0u);
    EXPECT_EQ(phy, 0x00AB) << "the first entry's identifier comes back";
    EXPECT_EQ(out[0], 1);
    phy = 0xFFFF;
    EXPECT_EQ(ZorGetPhyNvmImageSize(kPacked, -1, &phy, flb.data(), (uint32_t)flb.size()), 40u);
    phy = 0x00CD;
    EXPECT_EQ(ZorReadPhyNvmFromFlb(kPacked, -1, &phy, flb.data(), (uint32_t)flb.size(), out.data(), 64), 0xC86E0003u)
        << "a different identifier on the first matching entry ends the walk";
    EXPECT_EQ(ZorReadPhyNvmFromFlb(kPacked, -1, nullptr, flb.data(), (uint32_t)flb.size(), out.data(), 64),
              0xC86E0005u);
}

TEST(Flb, WritersMakeEntriesTheReadersAccept) {
    Bytes image = Payload(700, 5);
    Bytes prefix = FlbEntry(0x3, Image(Kind::Pxe, 512));
    Bytes out(prefix.size() + 151 + 12 + 700, 0xEE);
    uint32_t size = (uint32_t)out.size();
    ASSERT_EQ(_ZorWrapNvmInFlb(&kId, 2, prefix.data(), (uint32_t)prefix.size(), image.data(), 700, out.data(), &size),
              0u);
    EXPECT_EQ(size, out.size());
    EXPECT_TRUE(_ZorIsFlbChainValid(out.data(), size));
    EXPECT_EQ(_ZorValidateFlbChecksums(out.data(), size), 0u);
    Bytes read(700, 0);
    EXPECT_EQ(ZorReadNvmFromFlb(kPacked, 2, out.data(), size, read.data(), 700), 0u);
    EXPECT_EQ(read, image);
    EXPECT_EQ(ZorReadNvmFromFlb(kPacked, 3, out.data(), size, read.data(), 700), 0xC86E0003u) << "variant 2 only";
    const uint8_t* entry = out.data() + prefix.size();
    char name[80];
    _ZorGetFlbEntryName(entry, size - (uint32_t)prefix.size(), name, sizeof name);
    EXPECT_STREQ(name, "Nvm Image");
    // One byte short of room.
    size = (uint32_t)out.size() - 1;
    EXPECT_EQ(
        _ZorWrapPhyNvmInFlb(&kId, 2, prefix.data(), (uint32_t)prefix.size(), image.data(), 700, out.data(), &size),
        0xC86E0005u);

    // A header with two device rows, its version and loader flag.
    Bytes header(200, 0);
    uint32_t room = 150;
    const uint8_t version[4] = {4, 5, 6, 7};
    ZOR_4PART_DEVICE_ID ids[2] = {kId, {KOR_MAKER_VENDOR_ID, 0x12DE, 0xFFFF, 0xFFFF}};
    EXPECT_EQ(_ZorWriteFlbEntryHeader(header.data(), &room, "x", 0, 0x8, 0, version, ids, 2), 0xC86E0005u);
    room = 200;
    ASSERT_EQ(_ZorWriteFlbEntryHeader(header.data(), &room, std::string(100, 'n').c_str(), 0, 0x8, 0, version, ids, 2),
              0u);
    EXPECT_EQ(room, 175u);
    EXPECT_EQ(_ZorGetFlbEntryType(header.data(), 175), ZOR_IMAGE_UEFI_X64);
    _ZorGetFlbEntryName(header.data(), 175, name, sizeof name);
    EXPECT_EQ(strlen(name), 79u);
    EXPECT_EQ(_ZorSetFlbLoaderFlag(255, header.data(), 175), 0xC86E0005u);
    ASSERT_EQ(_ZorSetFlbLoaderFlag(1, header.data(), 175), 0u);
    EXPECT_EQ(_ZorGetFlbLoaderFlag(header.data(), 175), 1);
    ASSERT_EQ(_ZorSetFlbEntryVersion(header.data(), 175, 9, 8, 7), 0u);
    uint8_t got[4];
    ASSERT_EQ(_ZorGetFlbEntryVersion(header.data(), 175, got), 0u);
    EXPECT_EQ(got[0], 9);
    EXPECT_EQ(got[3], 7);
    EXPECT_EQ(Sum(header.data(), 175), 0);
    ZOR_4PART_DEVICE_ID other = {KOR_MAKER_VENDOR_ID, 0x12DE, 1, 2};
    EXPECT_TRUE(_ZorDoesFlbEntryMatchDeviceAnyVariant(&other, header.data(), 175));
}

TEST(Flb, FormatAndChecksumChecks) {
    ImageSpec f;
    f.kind = Kind::Fcode;
    f.bytes = 512;
    Bytes pair = Join({Image(f), Image(f)});
    Bytes good = Join({FlbEntry(0x100, ZeroRecord(), {}), FlbEntry(0x80, pair)});
    EXPECT_EQ(_ZorValidateFlbFormat(good.data(), (uint32_t)good.size()), 0u);
    Bytes single = Join({FlbEntry(0x100, ZeroRecord(), {}), FlbEntry(0x80, Image(f))});
    EXPECT_EQ(_ZorValidateFlbFormat(single.data(), (uint32_t)single.size()), 0xC86E5007u) << "FCode without its pair";
    Bytes cut = good;
    cut.pop_back();
    EXPECT_EQ(_ZorValidateFlbFormat(cut.data(), (uint32_t)cut.size()), 0xC86E5007u);
    EXPECT_EQ(_ZorValidateFlbChecksums(good.data(), (uint32_t)good.size()), 0u);
    good[20] ^= 1;
    EXPECT_EQ(_ZorValidateFlbChecksums(good.data(), (uint32_t)good.size()), 0xC86E5000u);
    EXPECT_TRUE(_ZorIsFlbChainValid(single.data(), (uint32_t)single.size()));
    Bytes longer = Join({single, Bytes(3, 0)});
    EXPECT_FALSE(_ZorIsFlbChainValid(longer.data(), (uint32_t)longer.size()));
}

TEST(Flb, ComboRuleFlagsAndVersion) {
    FlbSpec rules;
    rules.typeBits = 0x100;
    rules.devices = {};
    rules.version[0] = 3;
    Bytes payload = Join({ComboRecord(0x1594, 0x3, 0x8), ComboRecord(0xFFFF, 0x3, 0x10), ZeroRecord()});
    Bytes flb = Join({FlbEntry(0x3, Image(Kind::Pxe, 512)), FlbEntry(rules, payload)});
    uint16_t flags = 0;
    ASSERT_EQ(_ZorGetComboRuleFlags(&kId, flb.data(), (uint32_t)flb.size(), &flags), 0u);
    EXPECT_EQ(flags, 0x10);
    EXPECT_TRUE(_ZorComboRuleFlagsAllowDefault(flags));
    EXPECT_FALSE(_ZorComboRuleFlagsAllowSingle(flags));
    uint8_t version[4];
    ASSERT_EQ(_ZorGetComboRulesVersion(flb.data(), (uint32_t)flb.size(), version), 0u);
    EXPECT_EQ(version[0], 3);
    Bytes none = FlbEntry(0x3, Image(Kind::Pxe, 512));
    EXPECT_EQ(_ZorGetComboRuleFlags(&kId, none.data(), (uint32_t)none.size(), &flags), 0xC86E5007u);
    EXPECT_EQ(_ZorGetComboRulesVersion(none.data(), (uint32_t)none.size(), version), 0xC86E5000u);
}
