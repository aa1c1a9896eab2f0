// CIVD records in option ROMs and FLB files.
#include <gtest/gtest.h>

#include "zor.h"
#include "zor_fixtures.h"

using namespace zortest;

TEST(Civd, FoundOnlyOn512ByteBoundaries) {
    Bytes rom = Join({Image(Kind::Pxe, 1024), Bytes(1024, 0)});
    Bytes record = Civd(0x01020003, "1.2.3");
    memcpy(rom.data() + 1024, record.data(), record.size());
    uint8_t civd[ZOR_CIVD_SIZE];
    ASSERT_EQ(ZorGetCivdFromOpRom(rom.data(), (uint32_t)rom.size(), civd), 0u);
    EXPECT_EQ(ZorGetCivdVersion(civd), 0x01020003u);
    EXPECT_STREQ(reinterpret_cast<const char*>(civd + ZOR_CIVD_TEXT), "1.2.3");

    Bytes off = Join({Image(Kind::Pxe, 1024), Bytes(1024, 0)});
    memcpy(off.data() + 1000, record.data(), record.size());
    EXPECT_EQ(ZorGetCivdFromOpRom(off.data(), (uint32_t)off.size(), civd), 0xC86E5000u);
    // A record cut by the end of the buffer is not found (nothing read past it).
    Bytes cut(1024 + 40, 0);
    memcpy(cut.data() + 1024, record.data(), 40);
    uint32_t offset = 0;
    EXPECT_EQ(_ZorFindCivd(cut.data(), (uint32_t)cut.size(), &offset), 0xC86E5000u);
}

TEST(Civd, BadRecordsAreNeverCopied) {
    struct Case {
        const char* what;
        Bytes record;
    };
    const Case cases[] = {{"checksum not 0", Civd(1, "abc", false)},
                          {"text length 32 with a good checksum", Civd(1, std::string(32, 'x'))}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes rom = Join({c.record, Bytes(512 - 74, 0)});
        uint8_t civd[ZOR_CIVD_SIZE];
        memset(civd, 0xEE, sizeof civd);
        EXPECT_EQ(ZorGetCivdFromOpRom(rom.data(), (uint32_t)rom.size(), civd), 0xC86E5000u);
        EXPECT_EQ(civd[0], 0xEE) << "nothing copied";
    }
    EXPECT_EQ(_ZorValidateCivd(Civd(5, std::string(31, 'y')).data()), 0u);
    uint8_t civd[ZOR_CIVD_SIZE];
    EXPECT_EQ(ZorGetCivdFromOpRom(nullptr, 512, civd), 0xC86E0005u);
}

TEST(Civd, PlacedAfterTheImagesOrOverAnEmptyBlock) {
    Bytes record = Civd(7, "7");
    Bytes out(65536 + 1024, 0);
    uint32_t used = 65536;
    ASSERT_EQ(_ZorPlaceCivd(out.data(), (uint32_t)out.size(), &used, record.data()), 0u);
    EXPECT_EQ(used, 65610u);
    EXPECT_EQ(memcmp(out.data() + 65536, record.data(), 74), 0);

    // A "$CIV" block at or above the used size is overwritten; one below it is refused.
    Bytes withBlock(4096, 0);
    memcpy(withBlock.data() + 2048, "$CIV", 4);
    used = 1024;
    ASSERT_EQ(_ZorPlaceCivd(withBlock.data(), 4096, &used, record.data()), 0u);
    EXPECT_EQ(used, 2048u + 74u);
    EXPECT_EQ(withBlock[2048 + 5], 7);
    used = 3000;
    EXPECT_EQ(_ZorPlaceCivd(withBlock.data(), 4096, &used, record.data()), 0xC86E5000u);
    used = 4096 - 73;
    Bytes full(4096, 0);
    EXPECT_EQ(_ZorPlaceCivd(full.data(), 4096, &used, record.data()), 0xC86E0005u);
}

TEST(Civd, FromAnFlbFile) {
    Bytes record = Civd(0x00050607, "5.6.7");
    Bytes flb =
        Join({FlbEntry(0x3, Image(Kind::Pxe, 512)), FlbEntry(0x1000, Bytes{}, {}), FlbEntry(0x1000, record, {})});
    uint8_t civd[ZOR_CIVD_SIZE];
    ASSERT_EQ(_ZorGetCivdFromFlb(flb.data(), (uint32_t)flb.size(), civd), 0u) << "the first CIVD entry with a payload";
    EXPECT_EQ(ZorGetCivdVersion(civd), 0x00050607u);

    Bytes noCivd = FlbEntry(0x3, Image(Kind::Pxe, 512));
    EXPECT_EQ(_ZorGetCivdFromFlb(noCivd.data(), (uint32_t)noCivd.size(), civd), 0xC86E0003u);
    Bytes bad = Join({FlbEntry(0x3, Image(Kind::Pxe, 512)), FlbEntry(0x1000, Civd(1, "x", false), {})});
    EXPECT_EQ(_ZorGetCivdFromFlb(bad.data(), (uint32_t)bad.size(), civd), 0xC86E5000u);
    Bytes master = Join({FlbEntry(0x1000000, Bytes(16, 0)), FlbEntry(0x1000, record, {})});
    EXPECT_EQ(_ZorGetCivdFromFlb(master.data(), (uint32_t)master.size(), civd), 0xC86E0005u);
    // A payload length past the file ends the walk without reading past it.
    Bytes truncated = Join({FlbEntry(0x3, Image(Kind::Pxe, 512)), FlbEntry(0x1000, record, {})});
    truncated.resize(truncated.size() - 10);
    EXPECT_EQ(_ZorGetCivdFromFlb(truncated.data(), (uint32_t)truncated.size(), civd), 0xC86E5000u);
}
