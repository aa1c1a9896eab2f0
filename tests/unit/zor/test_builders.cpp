// Option ROMs composed from FLB files, FLB files built back from option ROMs, and the
// signature records that travel with them.
#include <gtest/gtest.h>

#include "vexa_mac_types.h"
#include "zor.h"
#include "zor_adapter_fixture.h"
#include "zor_bytes.h"
#include "zor_fixtures.h"

using namespace zortest;

namespace {

constexpr ZOR_4PART_DEVICE_ID kId = {KOR_MAKER_VENDOR_ID, 0x1590, 0x1E6C, 0x0001};

FlbDevice Row() { return {KOR_MAKER_VENDOR_ID, kId.DeviceId, 0xFFFF, 0xFFFF, 0xFFFF}; }

// Components as an FLB carries them: PCIR device ids 0x0001 (to be patched), no last flags.
Bytes Component(Kind kind, uint32_t bytes, uint16_t device = 0x0001) {
    ImageSpec s;
    s.kind = kind;
    s.bytes = bytes;
    s.device = device;
    return Image(s);
}

Bytes Entry(uint32_t bits, const Bytes& payload) { return FlbEntry(bits, payload, {Row()}); }

Bytes SignatureEntry(const Bytes& record, FlbDevice row, uint32_t comboMask = 0xFFFF, uint8_t variant = 0) {
    FlbSpec s;
    s.typeBits = 0x200001;
    s.devices = {row};
    s.comboMask = comboMask;
    s.buildVariant = variant;
    return FlbEntry(s, record);
}

struct Built {
    ZOR_STATUS status;
    Bytes rom;
};

Built Build(const Bytes& flb, std::vector<uint32_t> combo, bool tested = true, uint32_t room = 65536,
            const ZOR_4PART_DEVICE_ID& id = kId) {
    ZOR_COMBO_LIST list = {};
    std::copy(combo.begin(), combo.end(), list);
    Bytes out(room, 0xCC);
    uint32_t used = room;
    ZOR_STATUS status =
        _ZorBuildOpromFromFlb(&id, flb.data(), (uint32_t)flb.size(), out.data(), &used, list, tested, 0);
    out.resize(status == 0 ? used : 0);
    return {status, out};
}

std::vector<ZOR_OROM_COMPONENT> Components(const Bytes& rom) {
    std::vector<ZOR_OROM_COMPONENT> table(ZOR_OROM_COMPONENT_CAPACITY);
    uint32_t count = ZOR_OROM_COMPONENT_CAPACITY;
    EXPECT_EQ(_ZorParseOpRomChain(rom.data(), (uint32_t)rom.size(), table.data(), &count), 0u);
    table.resize(count);
    return table;
}

uint8_t Indicator(const Bytes& rom, size_t image) { return rom[image + kPcir + 21]; }

}  // namespace

TEST(OpromFromFlb, PxeAndUefiBackToBackWithIdsFlagsAndCivd) {
    ImageSpec wildcard;
    wildcard.kind = Kind::Uefi;
    wildcard.bytes = 1024;
    wildcard.device = 0xFFFF;
    Bytes civd = Civd(0x01020304, "combo");
    Bytes flb = Join({Entry(0x8, Image(wildcard)), Entry(0x3, Component(Kind::Pxe, 2048)), FlbEntry(0x1000, civd, {})});
    Built b = Build(flb, {1, 7}, false);
    ASSERT_EQ(b.status, 0u);
    ASSERT_EQ(b.rom.size(), 3072u + 74u) << "PXE, UEFI, then the CIVD record";
    EXPECT_EQ(Get16(b.rom, kPcir + 6), kId.DeviceId);
    EXPECT_EQ(Get16(b.rom, 2048 + kPcir + 6), 0xFFFF) << "a wildcard device id stays";
    EXPECT_EQ(Indicator(b.rom, 0) & 0x80, 0);
    EXPECT_EQ(Indicator(b.rom, 2048) & 0x80, 0x80) << "the UEFI image is the last one";
    EXPECT_EQ(Sum(b.rom.data(), 2048), 0) << "the PXE image's checksum after the edits";
    EXPECT_EQ(memcmp(b.rom.data() + 3072, civd.data(), 74), 0);
    auto parts = Components(b.rom);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].Type, ZOR_IMAGE_PXE);
    EXPECT_EQ(parts[1].Type, ZOR_IMAGE_UEFI_X64);
    uint8_t read[ZOR_CIVD_SIZE];
    ASSERT_EQ(ZorGetCivdFromOpRom(b.rom.data(), (uint32_t)b.rom.size(), read), 0u);
    EXPECT_EQ(ZorGetCivdVersion(read), 0x01020304u);
}

TEST(OpromFromFlb, ClassicCombosGetTheClpContainer) {
    Bytes flb = Join({Entry(0x40, Component(Kind::Clp, 1024)), Entry(0x3, Component(Kind::Pxe, 1024)),
                      Entry(0x10, Component(Kind::Iscsi, 1024)), Entry(0x20, Component(Kind::Fcoe, 1536)),
                      Entry(0x8, Component(Kind::Uefi, 512))});
    Built b = Build(flb, {1, 3, 5});
    ASSERT_EQ(b.status, 0u);
    ASSERT_EQ(b.rom.size(), 1024u + 1024 + 1024 + 1536);
    EXPECT_TRUE(_ZorHasTag(b.rom.data() + 8, "$CLP"));
    const std::pair<uint32_t, uint32_t> fields[] = {
        {ZOR_HDR_PXE_OFFSET, 1024}, {ZOR_HDR_ISCSI_OFFSET, 2048}, {ZOR_HDR_FCOE_OFFSET, 3072}};
    for (auto [field, offset] : fields) {
        EXPECT_EQ(Get32(b.rom, field), offset) << field;
    }
    EXPECT_EQ(b.rom[ZOR_HDR_PXE_OFFSET + 4], 2);
    EXPECT_EQ(b.rom[ZOR_HDR_FCOE_OFFSET + 4], 3);
    EXPECT_EQ(Get16(b.rom, kPcir + 16), 9) << "the container's length covers what it carries";
    EXPECT_EQ(b.rom[2], 3) << "its size byte is at least the largest embedded one";
    EXPECT_EQ(Get16(b.rom, kPcir + 22), 3);
    EXPECT_EQ(Sum(b.rom.data(), 3 * 512), 0);
    auto parts = Components(b.rom);
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[0].Type, ZOR_IMAGE_CLP);
    EXPECT_EQ(parts[0].Size, 1024u);
    EXPECT_EQ(parts[1].Type, ZOR_IMAGE_PXE);
    EXPECT_EQ(parts[2].Type, ZOR_IMAGE_FCOE);
    EXPECT_EQ(parts[3].Type, ZOR_IMAGE_ISCSI);

    struct Case {
        std::vector<uint32_t> combo;
        bool clp;
    };
    const Case cases[] = {{{1, 5}, true}, {{3}, true}, {{1}, false}, {{1, 7}, false}};
    for (const Case& c : cases) {
        Built r = Build(flb, c.combo);
        ASSERT_EQ(r.status, 0u) << c.combo.size();
        EXPECT_EQ(_ZorHasTag(r.rom.data() + 8, "$CLP"), c.clp) << c.combo[0] << " of " << c.combo.size();
    }
}

TEST(OpromFromFlb, RefusedCombosAndMissingComponents) {
    Bytes flb = Join({Entry(0x3, Component(Kind::Pxe, 1024)), Entry(0x8, Component(Kind::Uefi, 1024))});
    EXPECT_EQ(Build(flb, {1, 7, 8}).status, 0xC86E5000u) << "no AArch64 image for the device";
    EXPECT_EQ(Build(flb, {1, 8}, false).status, 0xC86E0005u) << "a combo the FLB does not allow";
    EXPECT_EQ(Build(flb, {1, 7}, true, 2047).status, 0xC86E5000u) << "larger than the room";
    Bytes master = Join({FlbEntry(0x1000000, Bytes(8, 0)), flb});
    EXPECT_EQ(Build(master, {1}).status, 0xC86E0003u);
    Bytes rom = Join({Component(Kind::Pxe, 512), flb});
    EXPECT_EQ(Build(rom, {1}).status, 0xC86E5007u);
    // A component entry whose payload is not an option-ROM image.
    Bytes junk = Join({Entry(0x3, Bytes(40, 0x55))});
    EXPECT_EQ(Build(junk, {1}).status, 0xC86E5000u);
}

TEST(OpromFromFlb, SignatureIsPlacedWhereItsLengthFieldSaysAndTheFlbStaysAsItWas) {
    // The signature entry's only device row names other subsystem ids: it matches because the
    // first row's subsystem ids count as any.
    FlbDevice row = {KOR_MAKER_VENDOR_ID, kId.DeviceId, 0x2222, 0x3333, 0x0004};
    Bytes base = Join({Entry(0x3, Component(Kind::Pxe, 1024)), Entry(0x8, Component(Kind::Uefi, 1024))});
    Bytes flb = Join({base, SignatureEntry(Signature(4096), row)});
    const Bytes before = flb;
    Built b = Build(flb, {1, 7});
    ASSERT_EQ(b.status, 0u);
    EXPECT_EQ(flb, before) << "the caller's FLB is not changed";
    ASSERT_EQ(b.rom.size(), 4096u);
    EXPECT_EQ(b.rom[2048], 0) << "the gap is zeroed";
    EXPECT_TRUE(_ZorHasTag(b.rom.data() + 4096 - 944, "$CSS"));

    struct Case {
        const char* what;
        Bytes flb;
        ZOR_STATUS status;
        size_t size;
    };
    const Case cases[] = {
        {"end below the composed size", Join({base, SignatureEntry(Signature(1024), row)}), 0xC86E0005u, 0},
        {"record would overlap the images", Join({base, SignatureEntry(Signature(2048 + 100), row)}), 0xC86E0005u, 0},
        {"end past the room", Join({base, SignatureEntry(Signature(70000), row)}), 0xC86E0005u, 0},
        {"other combo mask: built without it", Join({base, SignatureEntry(Signature(4096), row, 0x3)}), 0u, 2048},
        {"combo mask of PXE and UEFI", Join({base, SignatureEntry(Signature(4096), row, 0xB)}), 0u, 4096},
        {"other build variant: built without it", Join({base, SignatureEntry(Signature(4096), row, 0xFFFF, 1)}), 0u,
         2048},
    };
    for (const Case& c : cases) {
        Built r = Build(c.flb, {1, 7});
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.rom.size(), c.size) << c.what;
    }
    Bytes unknown = Signature(4096);
    Put32(unknown, 32, 226);
    uint32_t used = 2048;
    Bytes out(8192, 0);
    EXPECT_EQ(_ZorAppendSignature(out.data(), 8192, &used, unknown.data()), 0xC86E5000u);
}

TEST(FlbFromOprom, EntriesOfAnOptionRomWithCivdAndSignature) {
    Bytes civd = Civd(0x00010203, "one");
    Bytes flb = Join({Entry(0x3, Component(Kind::Pxe, 1024)), Entry(0x8, Component(Kind::Uefi, 1024)),
                      FlbEntry(0x1000, civd, {}), SignatureEntry(Signature(4096), Row(), 0xB)});
    Built rom = Build(flb, {1, 7}, false);
    ASSERT_EQ(rom.status, 0u);
    ASSERT_EQ(rom.rom.size(), 4096u);

    Bytes backup(16384, 0);
    uint32_t size = (uint32_t)backup.size();
    ASSERT_EQ(ZorBuildFlbFromOpRom(&kId, rom.rom.data(), (uint32_t)rom.rom.size(), backup.data(), &size), 0u);
    backup.resize(size);
    EXPECT_TRUE(_ZorIsFlbChainValid(backup.data(), size));
    EXPECT_EQ(_ZorValidateFlbChecksums(backup.data(), size), 0u);
    EXPECT_EQ(_ZorValidateFlbFormat(backup.data(), size), 0u);
    std::vector<std::string> names;
    std::vector<uint32_t> types;
    for (uint32_t at = 0; at < size;) {
        char name[80];
        _ZorGetFlbEntryName(backup.data() + at, size - at, name, sizeof name);
        names.push_back(name);
        types.push_back(_ZorGetFlbEntryType(backup.data() + at, size - at));
        at += _ZorGetFlbEntrySize(backup.data() + at, size - at);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Combo Rules", "PXE", "UEFIx64", "civd.bin", "signature.bin"}));
    EXPECT_EQ(types, (std::vector<uint32_t>{10, 1, 7, 9, 18}));
    const uint8_t* rules = _ZorGetFlbEntryPayload(backup.data(), size);
    EXPECT_EQ(Get32(Bytes(rules, rules + 64), 8), 0x3u | 0x8u) << "mask A of the combo found";
    uint8_t version[4];
    uint32_t pxeAt = _ZorGetFlbEntrySize(backup.data(), size);
    ASSERT_EQ(_ZorGetFlbEntryVersion(backup.data() + pxeAt, size - pxeAt, version), 0u);
    EXPECT_EQ(version[0], 1);
    EXPECT_EQ(version[1], 2);
    EXPECT_EQ(version[2], 3);

    // The backup allows exactly the combo it was made from and builds the same option ROM.
    const ZOR_COMBO_LIST found = {7, 1};
    const ZOR_COMBO_LIST pxeOnly = {1};
    EXPECT_TRUE(ZorIsImageComboAllowed(ZorPackDeviceId(kId), backup.data(), size, found));
    EXPECT_FALSE(ZorIsImageComboAllowed(ZorPackDeviceId(kId), backup.data(), size, pxeOnly));
    Built again = Build(backup, {1, 7}, false);
    ASSERT_EQ(again.status, 0u);
    EXPECT_EQ(again.rom, rom.rom);
}

TEST(FlbFromOprom, LoaderFlagAndBadSources) {
    // A loader whose PCIR length covers the image after it marks every entry with flag 1.
    Bytes loader = Component(Kind::Loader, 1024);
    Put16(loader, kPcir + 16, 4);
    Put32(loader, ZOR_HDR_PXE_OFFSET, 1024);
    Bytes rom = Join({loader, Component(Kind::Pxe, 1024), Component(Kind::Uefi, 1024)});
    uint32_t flag = 0;
    ASSERT_EQ(_ZorGetOpRomLoaderFlag(rom.data(), (uint32_t)rom.size(), &flag), 0u);
    EXPECT_EQ(flag, 1u);
    Bytes flb(16384, 0);
    uint32_t size = (uint32_t)flb.size();
    ASSERT_EQ(ZorBuildFlbFromOpRom(&kId, rom.data(), (uint32_t)rom.size(), flb.data(), &size), 0u);
    int entries = 0;
    for (uint32_t at = 0; at < size; at += _ZorGetFlbEntrySize(flb.data() + at, size - at)) {
        EXPECT_EQ(_ZorGetFlbLoaderFlag(flb.data() + at, size - at), 1) << at;
        ++entries;
    }
    EXPECT_EQ(entries, 4) << "combo rules, loader, PXE and UEFI";

    Bytes plain = Component(Kind::Pxe, 512);
    ASSERT_EQ(_ZorGetOpRomLoaderFlag(plain.data(), 512, &flag), 0u);
    EXPECT_EQ(flag, 255u);
    Bytes none(1024, 0);
    size = (uint32_t)flb.size();
    EXPECT_EQ(ZorBuildFlbFromOpRom(&kId, none.data(), 1024, flb.data(), &size), 0xC86E5000u);
    size = 400;
    EXPECT_EQ(ZorBuildFlbFromOpRom(&kId, plain.data(), 512, flb.data(), &size), 0xC86E0005u)
        << "no room for the entries";
    EXPECT_EQ(size, 400u) << "the size is not stored on failure";
}

TEST_F(ZorAdapterTest, BuildForAnOpenAdapterReadsItsIds) {
    open(0x70001, KOR_VEXA_MODULE_ID, 0, kId.DeviceId);
    adapter->VendorInformation.SubsystemId = kId.SubsystemDeviceId;
    Bytes flb = Join({Entry(0x3, Component(Kind::Pxe, 1024))});
    Bytes out(4096, 0);
    uint32_t used = 4096;
    const ZOR_COMBO_LIST combo = {1};
    ASSERT_EQ(ZorKorBuildOpromFromFlb(handle, flb.data(), (uint32_t)flb.size(), out.data(), &used, combo, 0, 0), 0u);
    EXPECT_EQ(used, 1024u);
    EXPECT_EQ(Get16(out, kPcir + 6), kId.DeviceId);
    used = 4096;
    EXPECT_EQ(ZorKorBuildOpromFromFlb(nullptr, flb.data(), (uint32_t)flb.size(), out.data(), &used, combo, 0, 0),
              0xC86E0005u);
    used = 0;
    EXPECT_EQ(_ZorKorBuildOpromFromFlbNoCheck(handle, flb.data(), (uint32_t)flb.size(), out.data(), &used, combo, 0, 0),
              0xC86E0005u);
}

TEST_F(ZorAdapterTest, VersionsAndCombosOfAnImageFileForAnOpenAdapter) {
    open(0x70001, KOR_VEXA_MODULE_ID, 0, kId.DeviceId);
    FlbSpec pxe;
    pxe.typeBits = 0x3;
    pxe.devices = {Row()};
    pxe.version[0] = 4;
    pxe.version[1] = 5;
    pxe.version[2] = 6;
    pxe.version[3] = 9;  // the fourth byte is not reported
    FlbSpec other = pxe;
    other.typeBits = 0x8;
    other.devices = {{KOR_MAKER_VENDOR_ID, 0x1111, 0xFFFF, 0xFFFF, 0xFFFF}};
    Bytes flb = Join({FlbEntry(pxe, Component(Kind::Pxe, 512)), FlbEntry(other, Component(Kind::Uefi, 512))});
    ZOR_OROM_VERSIONS v;
    ASSERT_EQ(_ZorGetVersionsFromImage(handle, flb.data(), (uint32_t)flb.size(), &v), 0u);
    const uint8_t expected[4] = {4, 5, 6, 0};
    EXPECT_EQ(memcmp(v.Entry[2], expected, 4), 0);
    EXPECT_FALSE(_ZorIsOromVersionPresent(&v, 3)) << "the UEFI entry is for another device";
    Bytes chain = Component(Kind::Pxe, 512);
    ASSERT_EQ(_ZorGetVersionsFromImage(handle, chain.data(), 512, &v), 0u);
    const uint8_t fromChain[4] = {1, 2, 3, 0};
    EXPECT_EQ(memcmp(v.Entry[2], fromChain, 4), 0);
    Bytes master = Join({FlbEntry(0x1000000, Bytes(8, 0)), flb});
    EXPECT_EQ(_ZorGetVersionsFromImage(handle, master.data(), (uint32_t)master.size(), &v), 0xC86E0003u);

    ZOR_COMBO_LIST lists[4];
    uint16_t count = 4;
    ASSERT_EQ(_ZorGetAllowedImageTypesForAdapter(handle, flb.data(), (uint32_t)flb.size(), lists, &count), 0u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(lists[0][0], ZOR_IMAGE_PXE);
}

TEST(OpromFromFlb, LoaderLayoutPointsTheLoaderAtWhatItCarries) {
    auto flbWithFlag = [](uint8_t flag) {
        FlbSpec loader;
        loader.typeBits = 0x8000;
        loader.devices = {Row()};
        loader.loaderFlag = flag;
        return Join({FlbEntry(loader, Component(Kind::Loader, 1024)), Entry(0x3, Component(Kind::Pxe, 1024)),
                     Entry(0x20, Component(Kind::Fcoe, 1024)), Entry(0x20000, Component(Kind::Plain, 1024)),
                     Entry(0x8, Component(Kind::Uefi, 1024))});
    };
    // PXE with FCoE brings in the loader, and the loader the 40G interface image.
    Built b = Build(flbWithFlag(0), {1, 5, 7});
    ASSERT_EQ(b.status, 0u);
    ASSERT_EQ(b.rom.size(), 5u * 1024);
    EXPECT_TRUE(_ZorHasTag(b.rom.data() + 8, "$LDR"));
    EXPECT_EQ(Get32(b.rom, ZOR_HDR_PXE_OFFSET), 1024u);
    EXPECT_EQ(Get32(b.rom, ZOR_HDR_FCOE_OFFSET), 2048u);
    EXPECT_EQ(Get32(b.rom, ZOR_HDR_40G_OFFSET), 3072u);
    EXPECT_EQ(Get16(b.rom, kPcir + 16), 8) << "flag 0: the loader's length grows by what it carries";
    auto parts = Components(b.rom);
    std::vector<uint32_t> types;
    for (const auto& p : parts)
        types.push_back(p.Type);
    EXPECT_EQ(types, (std::vector<uint32_t>{13, 14, 1, 5, 7}));

    // Flag 1: the third copy (FCoE) becomes a wildcard of length 0 and the loader covers
    // itself and the image after it.
    Built one = Build(flbWithFlag(1), {1, 5, 7});
    ASSERT_EQ(one.status, 0u);
    EXPECT_EQ(Get16(one.rom, 2048 + kPcir + 6), 0xFFFF);
    EXPECT_EQ(Get16(one.rom, 2048 + kPcir + 16), 0);
    EXPECT_EQ(one.rom[2048 + kPcir + 21] & 0x80, 0) << "the combo has a UEFI image";
    EXPECT_EQ(Get16(one.rom, kPcir + 16), 4 + 2 + 2) << "loader and PXE spans, grown by PXE and 40G";
}
