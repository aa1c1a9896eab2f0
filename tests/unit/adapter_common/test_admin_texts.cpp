// The shared texts of the firmware's admin-command return codes and PHY type bits.
#include <gtest/gtest.h>

#include <cstring>

#include "kor_admin_return_texts.h"
#include "kor_phy_type_names.h"

namespace {

TEST(AdminReturnTexts, EachCodeHasItsTextAndAnotherTheCallersWording) {
    const struct {
        uint32_t Code;
        const char* Text;
    } cases[] = {
        {0, "Success"},
        {3, "Bad opcode"},
        {12, "Device or resource busy"},
        {15, "Not a typewriter"},
        {29, "BMC Update in progress"},
        {30, "unknown here"},
        {0xFFFFFFFF, "unknown here"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(KorAdminReturnCodeText(c.Code, "unknown here"), c.Text) << c.Code;
    }
}

TEST(PhyTypeNames, LowBitsThenHighBitsThenUnknown) {
    const struct {
        uint32_t Bit;
        const char* Name;
    } cases[] = {
        {0, "100BASE_TX"}, {12, "10GBASE_T"},    {63, "100GBASE_DR"}, {64, "100GBASE_KR2_PAM4"},
        {68, "100G_AUI2"}, {79, "400GBASE_FR8"}, {80, "unknown"},     {0xFFFFFFFF, "unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(KorPhyTypeName(c.Bit), c.Name) << c.Bit;
    }
}

}  // namespace
