// Erasing a device's VPD: the pointer word becomes 0 and the VPD's own words become 0xFFFF,
// for a VPD of an odd and of an even number of bytes; the words around it (what the device
// keeps before and after its VPD) are left as they were.
#include <gtest/gtest.h>

#include <memory>

#include "vosk_mac_types.h"
#include "kor_adapter.h"
#include "vpd_fixtures.h"
#include "zor.h"
#include "zor_adapter_fixture.h"

using namespace vpdtest;

namespace {

constexpr uint32_t kVpdWord = 0x100;
constexpr uint16_t kNeighbour = 0x1234;

class VpdErase : public zortest::ZorAdapterTest {
protected:
    void SetUp() override {
        nvm.words.assign(0x800, 0xFFFF);
        open(0x45, KOR_TREMIX_MODULE_ID);
    }
    std::unique_ptr<VPD_BUFFER> vpd = std::make_unique<VPD_BUFFER>();
};

TEST_F(VpdErase, OnlyTheVpdsWordsAreErased) {
    struct Case {
        const char* what;
        std::string id;
        uint32_t bytes;
    } cases[] = {
        {"odd length", "Ethernet Adapter", 55},
        {"even length", "Ethernet Adapter!", 56},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VpdLayout layout;
        layout.Id = c.id;
        const Bytes bytes = BuildVpd(layout);
        ASSERT_EQ(bytes.size(), c.bytes);
        const auto words = ToWords(bytes);
        nvm.words.assign(0x800, 0xFFFF);
        nvm.words[VPD_POINTER_WORD] = kVpdWord;
        std::copy(words.begin(), words.end(), nvm.words.begin() + kVpdWord);
        const uint32_t used = (uint32_t)words.size();
        nvm.words[kVpdWord - 1] = kNeighbour;
        nvm.words[kVpdWord + used] = kNeighbour;
        ASSERT_EQ(LoadVPD(handle, vpd.get()), VPD_SUCCESS);
        ASSERT_EQ(vpd->UsedLength, c.bytes);

        nvm.writes = 0;
        nvm.checksumUpdates = 0;
        ASSERT_EQ(EraseVPD(vpd.get()), VPD_SUCCESS);
        EXPECT_EQ(nvm.words[VPD_POINTER_WORD], 0);
        for (uint32_t i = 0; i < used; ++i) {
            EXPECT_EQ(nvm.words[kVpdWord + i], 0xFFFF) << i;
        }
        EXPECT_EQ(nvm.words[kVpdWord + used], kNeighbour) << "the word after the VPD";
        EXPECT_EQ(nvm.words[kVpdWord - 1], kNeighbour) << "the word before the VPD";
        EXPECT_EQ(nvm.writes, (int)(1 + used));
        EXPECT_EQ(nvm.checksumUpdates, 1);
        EXPECT_EQ(vpd->UsedLength, 0u);
    }
}

}  // namespace
