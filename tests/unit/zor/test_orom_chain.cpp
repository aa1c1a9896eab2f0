// The option-ROM chain walker, versions, checksums and header edits.
#include <gtest/gtest.h>

#include "zor.h"
#include "zor_fixtures.h"

using namespace zortest;

namespace {

struct Parsed {
    ZOR_STATUS status;
    std::vector<ZOR_OROM_COMPONENT> entries;
};

Parsed Parse(const Bytes& chain, uint32_t capacity = ZOR_OROM_COMPONENT_CAPACITY) {
    std::vector<ZOR_OROM_COMPONENT> table(capacity + 1);
    uint32_t count = capacity;
    ZOR_STATUS status = _ZorParseOpRomChain(chain.data(), (uint32_t)chain.size(), table.data(), &count);
    table.resize(status == 0 ? count : 0);
    return {status, table};
}

// A CLP container of `bytes` whose PXE field points at a PXE image placed at `pxeAt`.
Bytes ClpWithPxe(uint32_t bytes, uint32_t pxeAt, uint32_t pxeBytes) {
    Bytes clp = Image(Kind::Clp, bytes);
    Bytes pxe = Image(Kind::Pxe, pxeBytes);
    memcpy(clp.data() + pxeAt, pxe.data(), pxe.size());
    Put32(clp, ZOR_HDR_PXE_OFFSET, pxeAt);
    return clp;
}

}  // namespace

TEST(OromChain, OneUndiImageGivesOnePxeEntryWithItsVersion) {
    ImageSpec s;
    s.bytes = 65536;
    s.pxe[0] = 2;
    s.pxe[1] = 5;
    s.pxe[2] = 7;
    Bytes chain = Image(s);
    Parsed p = Parse(chain);
    ASSERT_EQ(p.status, 0u);
    ASSERT_EQ(p.entries.size(), 1u);
    EXPECT_EQ(p.entries[0].Type, ZOR_IMAGE_PXE);
    EXPECT_EQ(p.entries[0].Size, 65536u);
    EXPECT_EQ(p.entries[0].Image, chain.data());
    EXPECT_EQ(p.entries[0].Version, 0x2507);
}

TEST(OromChain, UefiMachineTypesAndBcdVersions) {
    // x64, x64 again, AArch64 and an IA-32 image, each 1 KB.
    auto uefi = [](uint16_t machine, uint16_t revision) {
        ImageSpec s;
        s.kind = Kind::Uefi;
        s.bytes = 1024;
        s.machine = machine;
        s.revision = revision;
        return Image(s);
    };
    Bytes chain = Join({uefi(0x8664, 0x0712), uefi(0x8664, 0x0100), uefi(0xAA64, 0x0399), uefi(0x014C, 0x0001)});
    Parsed p = Parse(chain);
    ASSERT_EQ(p.status, 0u);
    ASSERT_EQ(p.entries.size(), 4u);
    const uint32_t types[] = {ZOR_IMAGE_UEFI_X64, ZOR_IMAGE_UEFI_FCOE, ZOR_IMAGE_UEFI_AARCH64, ZOR_IMAGE_UEFI32};
    const uint16_t versions[] = {0x070C, 0x0100, 0x0363, 0x0001};  // low byte read as two BCD digits
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p.entries[i].Type, types[i]) << i;
        EXPECT_EQ(p.entries[i].Version, versions[i]) << i;
        EXPECT_EQ(p.entries[i].Size, 1024u);
    }
}

TEST(OromChain, ClpContainerKeepsWhatItsEmbeddedImagesLeave) {
    Bytes chain = ClpWithPxe(131072, 65536, 65536);
    Parsed p = Parse(chain);
    ASSERT_EQ(p.status, 0u);
    ASSERT_EQ(p.entries.size(), 2u);
    EXPECT_EQ(p.entries[0].Type, ZOR_IMAGE_CLP);
    EXPECT_EQ(p.entries[0].Size, 65536u);
    EXPECT_EQ(p.entries[1].Type, ZOR_IMAGE_PXE);
    EXPECT_EQ(p.entries[1].Size, 65536u);
    EXPECT_EQ(p.entries[1].Image, chain.data() + 65536);
}

TEST(OromChain, KindsByHeaderSignature) {
    struct Case {
        Kind kind;
        uint32_t type;
    };
    const Case cases[] = {
        {Kind::Iscsi, ZOR_IMAGE_ISCSI}, {Kind::Fcoe, ZOR_IMAGE_FCOE}, {Kind::IscsiSetup, ZOR_IMAGE_ISCSI_SETUP}};
    for (const Case& c : cases) {
        Bytes chain = Join({Image(c.kind, 1024), Image(Kind::Pxe, 1024)});
        Parsed p = Parse(chain);
        ASSERT_EQ(p.status, 0u);
        ASSERT_EQ(p.entries.size(), 2u);
        EXPECT_EQ(p.entries[0].Type, c.type);
        EXPECT_EQ(p.entries[1].Type, ZOR_IMAGE_PXE);
    }
    // An image of no known kind is stepped over without an entry.
    Parsed p = Parse(Join({Image(Kind::Plain, 512), Image(Kind::Pxe, 512)}));
    ASSERT_EQ(p.status, 0u);
    ASSERT_EQ(p.entries.size(), 1u);
    EXPECT_EQ(p.entries[0].Type, ZOR_IMAGE_PXE);
}

TEST(OromChain, LoaderCarriesImagesThatFollowIt) {
    // A loader of 1 KB whose PCIR length covers itself and the PXE image after it (flag-1
    // layout), the PXE image embedded at offset 1024, then a UEFI image.
    Bytes loader = Image(Kind::Loader, 1024);
    Put16(loader, kPcir + 16, 4);  // 2 KB: the loader and the image after it
    Put32(loader, ZOR_HDR_PXE_OFFSET, 1024);
    Bytes chain = Join({loader, Image(Kind::Pxe, 1024), Image(Kind::Uefi, 1024)});
    Parsed p = Parse(chain);
    ASSERT_EQ(p.status, 0u);
    ASSERT_EQ(p.entries.size(), 3u);
    EXPECT_EQ(p.entries[0].Type, ZOR_IMAGE_CLP_LOADER);
    EXPECT_EQ(p.entries[0].Size, 1024u);  // its span: up to the next 55 AA
    EXPECT_EQ(p.entries[1].Type, ZOR_IMAGE_PXE);
    EXPECT_EQ(p.entries[2].Type, ZOR_IMAGE_UEFI_X64);
    EXPECT_EQ(p.entries[2].Image, chain.data() + 2048);
}

TEST(OromChain, FcodePairIsOneComponent) {
    ImageSpec s;
    s.kind = Kind::Fcode;
    s.bytes = 1024;
    s.revision = 0x0203;
    Bytes first = Image(s);
    s.last = true;
    Bytes chain = Join({Image(Kind::Pxe, 512), first, Image(s)});
    Parsed p = Parse(chain);
    ASSERT_EQ(p.status, 0u);
    ASSERT_EQ(p.entries.size(), 2u);
    EXPECT_EQ(p.entries[1].Type, ZOR_IMAGE_FCODE);
    EXPECT_EQ(p.entries[1].Size, 2048u);
    EXPECT_EQ(p.entries[1].Version, (0x03 << 8) + (0x02 << 12));

    // Without its second image the parse fails, but keeps what it found.
    Bytes cut = Join({Image(Kind::Pxe, 512), first});
    std::vector<ZOR_OROM_COMPONENT> table(ZOR_OROM_COMPONENT_CAPACITY);
    uint32_t count = ZOR_OROM_COMPONENT_CAPACITY;
    EXPECT_EQ(_ZorParseOpRomChain(cut.data(), (uint32_t)cut.size(), table.data(), &count), 0xC86E5000u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(table[0].Version, 0x1203);
}

// Each input is a small valid chain with one field made bad; none may be read past its end.
TEST(OromChain, BadChainsGiveInvalidImage) {
    struct Case {
        const char* what;
        Bytes chain;
    };
    std::vector<Case> cases;
    {
        Bytes b = Image(Kind::Pxe, 1024);
        Put16(b, kPcir + 16, 3);  // 1.5 KB claimed, 1 KB given
        cases.push_back({"PCIR length past the buffer", b});
    }
    {
        Bytes b = Image(Kind::Pxe, 1024);
        Put16(b, kPcir + 16, 0);
        cases.push_back({"PCIR length 0", b});
    }
    {
        Bytes b = Image(Kind::Pxe, 1024);
        Put16(b, 24, 1020);  // the PCIR structure would end past the image
        cases.push_back({"PCIR pointer past the buffer", b});
    }
    {
        Bytes b = Image(Kind::Pxe, 1024);
        b[kPcir] = 'X';
        cases.push_back({"no PCIR tag", b});
    }
    {
        Bytes b = ClpWithPxe(2048, 1024, 1024);
        Put32(b, ZOR_HDR_PXE_OFFSET, 0x10000000);
        cases.push_back({"embedded offset past the buffer", b});
    }
    {
        Bytes b = ClpWithPxe(2048, 1024, 1024);
        Put32(b, ZOR_HDR_FCOE_OFFSET, 512);  // no 55 AA there
        cases.push_back({"embedded offset without an image", b});
    }
    {
        Bytes b = ClpWithPxe(2048, 1024, 1024);
        Put16(b, 1024 + kPcir + 16, 4);  // the embedded image runs past its container
        cases.push_back({"embedded image larger than its container", b});
    }
    {
        // A loader carrying a PXE image whose PCIR length runs past the chain.
        Bytes loader = Image(Kind::Loader, 1024);
        Put16(loader, kPcir + 16, 4);
        Put32(loader, ZOR_HDR_PXE_OFFSET, 1024);
        Bytes pxe = Image(Kind::Pxe, 1024);
        Put16(pxe, kPcir + 16, 4);
        cases.push_back({"loader's embedded image past the buffer", Join({loader, pxe})});
    }
    {
        Bytes b = Image(Kind::Loader, 1024);  // nothing after the loader
        cases.push_back({"loader without the image after it", b});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes exact = c.chain;  // the vector's own size: ASan sees any read past it
        EXPECT_EQ(Parse(exact).status, 0xC86E5000u);
    }
}

TEST(OromChain, ArgumentsAndCapacity) {
    Bytes one = Image(Kind::Pxe, 512);
    ZOR_OROM_COMPONENT table[20];
    uint32_t count = 16;
    EXPECT_EQ(_ZorParseOpRomChain(one.data(), 1, table, &count), 0xC86E5001u) << "capacity before reading";
    count = 17;
    EXPECT_EQ(_ZorParseOpRomChain(nullptr, 512, table, &count), 0xC86E0005u);
    EXPECT_EQ(_ZorParseOpRomChain(one.data(), 0, table, &count), 0xC86E0005u);
    EXPECT_EQ(_ZorParseOpRomChain(one.data(), 512, nullptr, &count), 0xC86E0005u);
    // 18 images need more than 17 entries.
    Bytes many;
    for (int i = 0; i < 18; ++i)
        many = Join({many, Image(Kind::Pxe, 512)});
    EXPECT_EQ(Parse(many).status, 0xC86E5001u);
    // The walk ends where no signature follows.
    Bytes tail = Join({Image(Kind::Pxe, 512), Bytes(512, 0)});
    Parsed p = Parse(tail);
    EXPECT_EQ(p.status, 0u);
    EXPECT_EQ(p.entries.size(), 1u);
}

TEST(OromChain, VersionsByIndexAndTheClpIscsiMerge) {
    ImageSpec pxe;
    pxe.bytes = 512;
    ImageSpec efi;
    efi.kind = Kind::Uefi;
    efi.bytes = 512;
    efi.revision = 0x0815;
    Bytes chain = Join({Image(pxe), Image(efi)});
    ZOR_OROM_VERSIONS v;
    memset(&v, 0xEE, sizeof v);
    ASSERT_EQ(ZorGetVersionsFromOprom(chain.data(), (uint32_t)chain.size(), &v), 0u);
    const uint8_t pxeVersion[4] = {1, 2, 3, 0};
    const uint8_t efiVersion[4] = {0, 8, 15, 0};  // 0x0815: 0x0800 + BCD 15
    EXPECT_EQ(memcmp(v.Entry[2], pxeVersion, 4), 0);
    EXPECT_EQ(memcmp(v.Entry[3], efiVersion, 4), 0);
    for (uint32_t i = 0; i < ZOR_OROM_VERSION_COUNT; ++i) {
        EXPECT_EQ(_ZorIsOromVersionPresent(&v, i), i == 2 || i == 3) << i;
    }
    // An iSCSI image inside a CLP image reports the CLP version.
    ImageSpec clp;
    clp.kind = Kind::Clp;
    clp.bytes = 2048;
    clp.revision = 0x4105;
    Bytes container = Image(clp);
    ImageSpec iscsi;
    iscsi.kind = Kind::Iscsi;
    iscsi.bytes = 1024;
    iscsi.revision = 0x2001;
    Bytes inner = Image(iscsi);
    memcpy(container.data() + 1024, inner.data(), inner.size());
    Put32(container, ZOR_HDR_ISCSI_OFFSET, 1024);
    ASSERT_EQ(ZorGetVersionsFromOprom(container.data(), (uint32_t)container.size(), &v), 0u);
    const uint8_t clpVersion[4] = {4, 1, 5, 0};
    EXPECT_EQ(memcmp(v.Entry[0], clpVersion, 4), 0);
    EXPECT_EQ(memcmp(v.Entry[1], clpVersion, 4), 0);
}

TEST(OromChain, VersionIndexAndPackedVersion) {
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0, 17}, {1, 2},   {2, 0},   {3, 1},   {4, 11},  {5, 4},   {6, 7},   {7, 3},   {8, 8},   {9, 17}, {10, 17},
        {11, 9}, {12, 17}, {13, 10}, {14, 12}, {15, 13}, {16, 14}, {17, 15}, {18, 17}, {19, 16}, {20, 17}};
    for (auto [type, index] : cases) {
        EXPECT_EQ(_ZorTranslateImageTypeToVersionIndex(type), index) << type;
    }
    uint16_t packed = 0;
    const uint8_t good[4] = {15, 9, 200, 0};
    EXPECT_EQ(_ZorTranslateZorVersionToOpromVersion(good, &packed), 0u);
    EXPECT_EQ(packed, 0xF9C8);
    const uint8_t bigMajor[4] = {16, 0, 0, 0};
    const uint8_t bigMinor[4] = {1, 16, 0, 0};
    EXPECT_EQ(_ZorTranslateZorVersionToOpromVersion(bigMajor, &packed), 0xC86E0005u);
    EXPECT_EQ(_ZorTranslateZorVersionToOpromVersion(bigMinor, &packed), 0xC86E0005u);
}

TEST(OromChain, ChecksumOfAComponentAndTheTypeList) {
    Bytes chain = Join({Image(Kind::Pxe, 1024), Image(Kind::Uefi, 1024), Image(Kind::Pxe, 512)});
    uint8_t valid = 9;
    ASSERT_EQ(ZorValidateChecksumForOprom(chain.data(), (uint32_t)chain.size(), ZOR_IMAGE_PXE, &valid), 0u);
    EXPECT_EQ(valid, 1);
    chain[700] ^= 0x40;
    ASSERT_EQ(ZorValidateChecksumForOprom(chain.data(), (uint32_t)chain.size(), ZOR_IMAGE_PXE, &valid), 0u);
    EXPECT_EQ(valid, 0);
    valid = 9;
    EXPECT_EQ(ZorValidateChecksumForOprom(chain.data(), (uint32_t)chain.size(), ZOR_IMAGE_FCOE, &valid), 0xC86E0005u);
    EXPECT_EQ(valid, 0);
    uint32_t types[ZOR_IMAGE_TYPE_COUNT];
    ASSERT_EQ(ZorGetImageTypeFromOprom(chain.data(), (uint32_t)chain.size(), types), 0u);
    EXPECT_EQ(types[0], ZOR_IMAGE_PXE);
    EXPECT_EQ(types[1], ZOR_IMAGE_UEFI_X64);
    EXPECT_EQ(types[2], 0u);
}

TEST(OromChain, MarkChainEndFlagsOnlyTheLastImageAndKeepsChecksums) {
    ImageSpec s;
    s.bytes = 1024;
    s.last = true;  // a stray last bit on the first image
    s.pnp = true;
    Bytes chain = Join({Image(s), Image(Kind::Pxe, 512), Image(Kind::Pxe, 512), Bytes(512, 0)});
    ASSERT_EQ(_ZorMarkChainEnd(chain.data(), 2048), 0u);
    EXPECT_EQ(chain[kPcir + 21] & 0x80, 0);
    EXPECT_EQ(chain[1024 + kPcir + 21] & 0x80, 0);
    EXPECT_EQ(chain[1536 + kPcir + 21] & 0x80, 0x80);
    EXPECT_EQ(Sum(chain.data(), 1024), 0) << "image checksum fixed";
    EXPECT_EQ(Sum(chain.data() + kPnp, 32), 0) << "PnP checksum fixed";
    EXPECT_EQ(Sum(chain.data() + 1536, 512), 0);

    // A foreign vendor id stops the walk; the image before it becomes the last one.
    Bytes foreign = Join({Image(Kind::Pxe, 512), Image(Kind::Pxe, 512)});
    Put16(foreign, 512 + kPcir + 4, 0x1234);
    EXPECT_EQ(_ZorMarkChainEnd(foreign.data(), (uint32_t)foreign.size()), 0xC86E5000u);
    EXPECT_EQ(foreign[kPcir + 21] & 0x80, 0x80);
    Bytes none(512, 0);
    EXPECT_EQ(_ZorMarkChainEnd(none.data(), 512), 0xC86E5000u);
}

TEST(OromChain, PatchChainIdsSetsIdsExceptWildcardsAndLastFcode) {
    ImageSpec wildcard;
    wildcard.bytes = 512;
    wildcard.device = 0xFFFF;
    wildcard.vendor = 0x1111;
    ImageSpec fcode;
    fcode.kind = Kind::Fcode;
    fcode.bytes = 512;
    fcode.last = true;
    fcode.device = 0x2222;
    Bytes chain = Join({Image(Kind::Pxe, 512), Image(wildcard), Image(Kind::Uefi, 512), Image(fcode)});
    ZOR_4PART_DEVICE_ID id = {KOR_MAKER_VENDOR_ID, 0x12DE, 0x1E6C, 0x0001};
    ASSERT_EQ(_ZorPatchChainIds(&id, chain.data(), (uint32_t)chain.size()), 0u);
    EXPECT_EQ(Get16(chain, kPcir + 6), 0x12DE);
    EXPECT_EQ(Get16(chain, 512 + kPcir + 6), 0xFFFF);
    EXPECT_EQ(Get16(chain, 512 + kPcir + 4), KOR_MAKER_VENDOR_ID);
    EXPECT_EQ(Get16(chain, 1024 + kPcir + 6), 0x12DE);
    EXPECT_EQ(Get16(chain, 1536 + kPcir + 6), 0x2222) << "the last FCode image is left alone";
    EXPECT_EQ(Sum(chain.data(), 512), 0);
    EXPECT_EQ(Sum(chain.data() + 512, 512), 0);
}

TEST(OromChain, SetImageLengthAndSpan) {
    Bytes b = Join({Image(Kind::Pxe, 2048)});
    Bytes inner = Image(Kind::Pxe, 512);
    memcpy(b.data() + 1024, inner.data(), 512);
    uint32_t span = 0;
    ASSERT_EQ(_ZorGetImageSpan(b.data(), (uint32_t)b.size(), &span), 0u);
    EXPECT_EQ(span, 1024u) << "ends at the 55 AA inside it";
    ASSERT_EQ(_ZorSetImageLength(b.data(), (uint32_t)b.size(), 1536, ZOR_IMAGE_PXE), 0u);
    EXPECT_EQ(_ZorGetPcirImageLength(b.data(), (uint32_t)b.size()), 1536u);
    Bytes none(512, 0);
    EXPECT_EQ(_ZorGetImageSpan(none.data(), 512, &span), 0xC86E5000u);
}
