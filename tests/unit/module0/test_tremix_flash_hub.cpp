// The chipset hubs' flash operations on the simulated 0x10BD (older controller layout): byte,
// word and dword accesses land at the byte offset the caller gives (never at twice it), a word
// or dword at an odd offset is refused for writes and composed from bytes for reads, the erase
// paths take both NVM banks and leave the platform's regions alone, a word and its checksum
// commit into the other bank, and the part's id comes
// through the controller's software sequencing on both layouts.
#include <gtest/gtest.h>

#include <string>

#include "model/vosk/vosk_chipset_flash.h"
#include "private/tremix_i_flash.h"
#include "support.h"
#include "test_tremix_fixture.h"

namespace {

using namespace tremixtest;

constexpr uint16_t kHubOpsOlder = 0x10BD;
constexpr uint16_t kHubOpsNewer = 0x15B7;
constexpr uint32_t kHubOpsFlags = 0x60000000;
constexpr uint32_t kHubOpsBankBytes = 4096;

class TremixFlashHub : public TremixHost {
protected:
    void OpenHub(uint16_t deviceId = kHubOpsOlder) {
        ASSERT_NO_FATAL_FAILURE(Start(false, {TremixFunction(kBus, deviceId)}));
        ASSERT_EQ(Open(kHubOpsFlags, &handle), KOR_SUCCESS);
    }
    // The platform flash as the simulated part holds it, and the LAN region's place in it.
    std::string Platform() {
        return lumora_test::readFile(host().dir() + "/functions/0000:18:00.0/memory/platform_flash.bin");
    }
    static uint32_t LanBase() { return hostsim::vosk::kChipsetLanFirstSector * 4096; }
    static uint8_t Byte(const std::string& flash, uint32_t lanOffset) {
        return (uint8_t)flash.at(LanBase() + lanOffset);
    }

    KOR_ADAPTER_HANDLE handle = nullptr;
};

struct HubAccessCase {
    const char* what;
    uint32_t offset;  // byte offset into the LAN region
    uint32_t width;   // bytes
    uint32_t value;
};

TEST_F(TremixFlashHub, AccessesLandAtTheCallersByteOffset) {
    ASSERT_NO_FATAL_FAILURE(OpenHub());
    ASSERT_EQ(KorEraseFlashImage(handle), KOR_SUCCESS);
    const HubAccessCase cases[] = {
        {"word", 0x0C00, 2, 0x1234},
        {"dword", 0x0C10, 4, 0xAABBCCDD},
        {"byte", 0x0C21, 1, 0x5A},
    };
    for (const HubAccessCase& c : cases) {
        SCOPED_TRACE(c.what);
        KOR_STATUS status = KOR_SUCCESS;
        if (c.width == 1) {
            status = KorWriteFlash8(handle, c.offset, (uint8_t)c.value);
        } else if (c.width == 2) {
            status = KorWriteFlash16(handle, c.offset, (uint16_t)c.value);
        } else {
            status = KorWriteFlash32(handle, c.offset, c.value);
        }
        ASSERT_EQ(status, KOR_SUCCESS);
        const std::string flash = Platform();
        for (uint32_t i = 0; i < c.width; ++i) {
            EXPECT_EQ(Byte(flash, c.offset + i), (uint8_t)(c.value >> (8 * i))) << "byte " << i;
            // Where a word offset taken for a byte offset would have put it.
            EXPECT_EQ(Byte(flash, 2 * c.offset + i), 0xFF) << "byte " << i << " at twice the offset";
        }
        uint32_t back = 0;
        if (c.width == 1) {
            uint8_t b = 0;
            ASSERT_EQ(KorReadFlash8(handle, c.offset, &b), KOR_SUCCESS);
            back = b;
        } else if (c.width == 2) {
            uint16_t w = 0;
            ASSERT_EQ(KorReadFlash16(handle, c.offset, &w), KOR_SUCCESS);
            back = w;
        } else {
            ASSERT_EQ(KorReadFlash32(handle, c.offset, &back), KOR_SUCCESS);
        }
        EXPECT_EQ(back, c.value);
    }
    // Odd offsets: a write cannot be split, a read is composed from the bytes.
    EXPECT_EQ(KorWriteFlash16(handle, 0x0D01, 0x1111), KOR_FLASH_INDEX_BAD);
    EXPECT_EQ(KorWriteFlash32(handle, 0x0D03, 0x11111111), KOR_FLASH_INDEX_BAD);
    EXPECT_EQ(Byte(Platform(), 0x0D01), 0xFF);
    uint16_t odd = 0;
    ASSERT_EQ(KorReadFlash16(handle, 0x0C01, &odd), KOR_SUCCESS);
    EXPECT_EQ(odd, 0xFF12) << "bytes 0x0C01 and 0x0C02";
}

TEST_F(TremixFlashHub, ErasesTakeBothBanksAndOnlyThem) {
    ASSERT_NO_FATAL_FAILURE(OpenHub());
    const std::string before = Platform();
    // A region past the LAN region's end is refused before anything is erased.
    EXPECT_EQ(KorEraseFlashRegion(handle, kHubOpsBankBytes, 2 * kHubOpsBankBytes), 1u);
    EXPECT_EQ(Platform(), before);
    // A small region of bank 0 erases both banks.
    ASSERT_EQ(KorEraseFlashRegion(handle, 0x10, 0x10), KOR_SUCCESS);
    const std::string after = Platform();
    ASSERT_EQ(after.size(), before.size());
    for (uint32_t i = 0; i < after.size(); ++i) {
        const bool lan = i >= LanBase() && i < LanBase() + 2 * kHubOpsBankBytes;
        ASSERT_EQ((uint8_t)after[i], lan ? 0xFF : (uint8_t)before[i]) << "platform byte " << i;
    }
}

// The NVM words through the module's EEPROM slots: a word written and the checksum updated
// commit the image into the other bank, which becomes the valid one, and a fresh bring-up reads
// the new word from it.
TEST_F(TremixFlashHub, AWordAndItsChecksumCommitIntoTheOtherBank) {
    ASSERT_NO_FATAL_FAILURE(OpenHub());
    uint16_t version = 0;
    ASSERT_EQ(KorReadEeprom16(handle, 0x05, &version), KOR_SUCCESS);
    const uint16_t next = (uint16_t)(version ^ 0x0101);
    ASSERT_EQ(KorWriteEeprom16(handle, 0x05, next), KOR_SUCCESS);
    ASSERT_EQ(KorUpdateEepromChecksum(handle), KOR_SUCCESS);
    const std::string flash = Platform();
    const auto word = [&](uint32_t bank, uint32_t index) {
        return (uint16_t)(Byte(flash, bank * kHubOpsBankBytes + 2 * index) |
                          Byte(flash, bank * kHubOpsBankBytes + 2 * index + 1) << 8);
    };
    EXPECT_EQ(word(1, 0x13) & 0xC000, 0x8000) << "bank 1 signed valid";
    EXPECT_EQ(word(0, 0x13) >> 8, 0u) << "bank 0 given up";
    EXPECT_EQ(word(1, 0x05), next);
    EXPECT_EQ(word(0, 0x05), version) << "the old bank is not written";
    uint16_t sum = 0;
    for (uint32_t i = 0; i <= 0x3F; ++i) {
        sum = (uint16_t)(sum + word(1, i));
    }
    EXPECT_EQ(sum, 0xBABA);

    ASSERT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
    open_.clear();
    ASSERT_EQ(Open(kHubOpsFlags, &handle), KOR_SUCCESS);
    uint16_t again = 0;
    ASSERT_EQ(KorReadEeprom16(handle, 0x05, &again), KOR_SUCCESS);
    EXPECT_EQ(again, next) << "read from the bank now valid";
}

TEST_F(TremixFlashHub, ThePartIdComesThroughSoftwareSequencing) {
    for (uint16_t id : {kHubOpsOlder, kHubOpsNewer}) {
        SCOPED_TRACE(id);
        ASSERT_NO_FATAL_FAILURE(OpenHub(id));
        uint16_t found = 0;
        ASSERT_EQ(_KorTremixReadFlashId(handle, &found), KOR_SUCCESS);
        // The maker code first, then the part type, as the bytes come in.
        EXPECT_EQ(found, (uint16_t)(hostsim::vosk::kChipsetFlashJedec[0] << 8 | hostsim::vosk::kChipsetFlashJedec[1]));
        Finish();
    }
}

}  // namespace
