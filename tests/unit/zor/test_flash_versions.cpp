// Option-ROM component versions read from a fake adapter's flash, header by header.
#include <gtest/gtest.h>

#include "zor.h"
#include "zor_fixtures.h"
#include "zor_flash_fixture.h"

using namespace zortest;

namespace {

constexpr uint32_t kArea = 0x10000;  // word 5 = 0x8010

class FlashVersions : public ZorFlashTest {
protected:
    void SetUp() override {
        openFlash(0x50001, 5, 0x40000, 0x1572);
        nvm.words[5] = 0x8010;
        flash.moduleStart = kArea;
        flash.moduleSize = 0x8000;
    }
    ZOR_STATUS read() { return ZorGetAdapterFlashFirmwareVersions(handle, &versions, &caps); }
    std::vector<uint32_t> presentIndexes() const {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < ZOR_OROM_VERSION_COUNT; ++i)
            if (_ZorIsOromVersionPresent(&versions, i))
                out.push_back(i);
        return out;
    }
    ZOR_OROM_VERSIONS versions;
    uint16_t caps = 0xFFFF;
};

TEST_F(FlashVersions, EmptyAreaGivesNothing) {
    memset(&versions, 0x77, sizeof versions);
    ASSERT_EQ(read(), 0u);
    EXPECT_EQ(caps, 0);
    EXPECT_TRUE(presentIndexes().empty());
}

TEST_F(FlashVersions, PxeAndUefiChainAsInTheMemoryParser) {
    ImageSpec pxe;
    pxe.pxe[0] = 2, pxe.pxe[1] = 4, pxe.pxe[2] = 16;
    pxe.bytes = 2048;
    ImageSpec uefi;
    uefi.kind = Kind::Uefi;
    uefi.revision = 0x1721;  // 1.7.21 with the build in BCD
    uefi.last = true;
    const Bytes chain = Join({Image(pxe), Image(uefi)});
    put(kArea, chain);
    ASSERT_EQ(read(), 0u);
    EXPECT_EQ(caps, ZOR_CAPABILITY_PXE | ZOR_CAPABILITY_UEFI_X64);
    EXPECT_EQ(presentIndexes(), (std::vector<uint32_t>{2, 3}));
    EXPECT_EQ(versions.Entry[2][0], 2);
    EXPECT_EQ(versions.Entry[2][1], 4);
    EXPECT_EQ(versions.Entry[2][2], 16);
    EXPECT_EQ(versions.Entry[3][2], 21);
    ZOR_OROM_VERSIONS fromMemory;
    ASSERT_EQ(ZorGetVersionsFromOprom(chain.data(), (uint32_t)chain.size(), &fromMemory), 0u);
    EXPECT_EQ(memcmp(&fromMemory, &versions, sizeof versions), 0) << "the flash walk and the parser agree";
}

TEST_F(FlashVersions, UefiMachinesAndASecondX64Image) {
    ImageSpec s;
    s.kind = Kind::Uefi;
    s.bytes = 1024;
    s.revision = 0x2105;
    const Bytes x64 = Image(s);
    s.revision = 0x2106;
    const Bytes x64Again = Image(s);
    s.machine = 0xAA64;
    const Bytes arm = Image(s);
    s.machine = 0x014C;
    const Bytes ia32 = Image(s);
    put(kArea, Join({x64, x64Again, arm, ia32}));
    ASSERT_EQ(read(), 0u);
    EXPECT_EQ(caps, ZOR_CAPABILITY_UEFI_X64 | ZOR_CAPABILITY_UEFI_AARCH64 | ZOR_CAPABILITY_UEFI32);
    EXPECT_EQ(presentIndexes(), (std::vector<uint32_t>{3, 7, 8, 15}));
    EXPECT_EQ(versions.Entry[3][2], 5) << "BCD 05";
    EXPECT_EQ(versions.Entry[15][2], 0x06) << "the second x64 image keeps its raw revision";
}

TEST_F(FlashVersions, ClpContainerWithIscsiAndPxe) {
    ImageSpec clp;
    clp.kind = Kind::Clp;
    clp.bytes = 8192;
    clp.revision = 0x1203;
    Bytes container = Image(clp);
    ImageSpec iscsi;
    iscsi.kind = Kind::Iscsi;
    iscsi.bytes = 2048;
    iscsi.revision = 0x3105;
    const Bytes is = Image(iscsi);
    const Bytes pxe = Image(Kind::Pxe, 4096);
    std::copy(is.begin(), is.end(), container.begin() + 2048);
    std::copy(pxe.begin(), pxe.end(), container.begin() + 4096);
    Put32(container, 19, 2048);
    Put32(container, 14, 4096);
    put(kArea, container);
    ASSERT_EQ(read(), 0u);
    EXPECT_EQ(caps, ZOR_CAPABILITY_CLP | ZOR_CAPABILITY_ISCSI | ZOR_CAPABILITY_PXE);
    EXPECT_EQ(presentIndexes(), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(memcmp(versions.Entry[1], versions.Entry[0], 4), 0) << "iSCSI reports the CLP version";
    EXPECT_EQ(versions.Entry[0][0], 1);
    EXPECT_EQ(versions.Entry[0][2], 3);
}

TEST_F(FlashVersions, UnknownImageKindSetsItsCapability) {
    put(kArea, Image(Kind::Plain, 1024));
    ASSERT_EQ(read(), 0u);
    EXPECT_EQ(caps, ZOR_CAPABILITY_UNKNOWN_IMAGE);
}

TEST_F(FlashVersions, ZeroOrOversizedLengthEndsTheWalk) {
    // A PCIR length of 0 would never advance; one past the area would leave it.
    for (uint16_t units : {(uint16_t)0, (uint16_t)0x7FFF}) {
        Bytes pxe = Image(Kind::Pxe, 1024);
        Put16(pxe, kPcir + 16, units);
        put(kArea, pxe);
        put(kArea + 1024, Image(Kind::Pxe, 1024));
        ASSERT_EQ(read(), 0u) << units;
        EXPECT_EQ(caps, ZOR_CAPABILITY_PXE) << units;
    }
}

TEST_F(FlashVersions, AreaBelowOneHeaderAndFailingReads) {
    put(kArea, Image(Kind::Pxe, 1024));
    flash.moduleSize = 63;
    EXPECT_EQ(read(), 0xC86E3001u);
    flash.moduleSize = 0x8000;
    // Module reads fail: byte reads take over and give the same answer.
    flash.moduleReadsFail = true;
    ASSERT_EQ(read(), 0u);
    EXPECT_EQ(caps, ZOR_CAPABILITY_PXE);
    // Byte reads fail too, inside the second image's header: the first image's version stays.
    put(kArea + 1024, Image(Kind::Uefi, 1024));
    flash.failByteReadsFrom = kArea + 1024 + 8;
    EXPECT_EQ(read(), 0xC86E3001u);
    EXPECT_EQ(caps, ZOR_CAPABILITY_PXE);
    EXPECT_EQ(ZorGetAdapterFlashFirmwareVersions(handle, nullptr, &caps), ZorStatusValue(ZOR_BAD_PARAMETER));
}

TEST_F(FlashVersions, OneImageAndItsSpan) {
    put(kArea, Image(Kind::Pxe, 3072));
    uint32_t span = 0;
    ASSERT_EQ(_ZorReadFlashImageVersion(handle, kArea, &versions, &caps, &span), 0u);
    EXPECT_EQ(span, 3072u);
    ASSERT_EQ(_ZorReadFlashImageVersion(handle, kArea + 3072, &versions, &caps, &span), 0u);
    EXPECT_EQ(span, 0u) << "no image there";
}

}  // namespace
