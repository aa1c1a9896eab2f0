// Sector reads through the SPI flash controller at the edges: exactly 4096 bytes land in a
// buffer of 4096 (nothing past it is touched, whatever room the caller declares), the last
// sector of the part reads whole, and the sector past the end fails with the controller's
// error.
#include <gtest/gtest.h>

#include <vector>

#include "private/vexa_i_spi_flash.h"
#include "test_vexa_flash_fixture.h"

namespace {

using vexatest::VexaFlashTest;

constexpr uint32_t kSector = 4096;
constexpr uint32_t kGuard = 64;
constexpr uint8_t kGuardByte = 0xA5;

class VexaSpiSectors : public VexaFlashTest {
protected:
    void SetUp() override {
        VexaFlashTest::SetUp();
        context->BlankFlash = 1;
        adapter->FlashInfo.WindowSize = (uint32_t)spi.bytes.size();
        adapter->Operations.ReadFlash8 = _KorVexaSpiReadFlash8;
        for (size_t i = 0; i < spi.bytes.size(); ++i)
            spi.bytes[i] = (uint8_t)(i * 13 + (i >> 12));
    }
    std::vector<uint8_t> Expected(uint32_t sector) {
        return std::vector<uint8_t>(spi.bytes.begin() + sector * kSector, spi.bytes.begin() + (sector + 1) * kSector);
    }
};

TEST_F(VexaSpiSectors, ASectorFillsExactlyItsBuffer) {
    const uint32_t sectors = (uint32_t)spi.bytes.size() / kSector;
    struct Case {
        const char* what;
        uint32_t sector;
        uint32_t room;  // what the caller says its buffer holds
    } cases[] = {
        {"first sector, room for one", 0, kSector},
        {"a middle sector, more room declared", 7, kSector + kGuard},
        {"the last sector of the part", sectors - 1, kSector},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The buffer sits at the start of a guard area: the bytes after 4096 must stay.
        std::vector<uint8_t> area(kSector + kGuard, kGuardByte);
        uint32_t length = c.room;
        ASSERT_EQ(_KorVexaSpiReadFlashSector(handle, c.sector, area.data(), &length), KOR_SUCCESS);
        EXPECT_EQ(length, kSector);
        EXPECT_EQ(std::vector<uint8_t>(area.begin(), area.begin() + kSector), Expected(c.sector));
        EXPECT_EQ(std::vector<uint8_t>(area.begin() + kSector, area.end()), std::vector<uint8_t>(kGuard, kGuardByte))
            << "nothing is read past the sector";
    }
    // The sector after the last lies outside the part: the controller's error ends the read.
    std::vector<uint8_t> area(kSector, kGuardByte);
    uint32_t length = kSector;
    EXPECT_NE(_KorVexaSpiReadFlashSector(handle, sectors, area.data(), &length), KOR_SUCCESS);
}

}  // namespace
