// The NVM version text of a gigabit EEPROM by MAC type: word 5 in the form of the
// generation, the middle generations' words 8 and 9 (a version on a LAN-on-motherboard part,
// the part-number words on an add-in card), and no version below MAC type 11.
#include <gtest/gtest.h>

#include <string>

#include "kor_status.h"
#include "private/tremix_i_eeprom.h"

namespace {

constexpr uint16_t kLom = 0x0800;  // word 3 bit 11

TEST(TremixNvmVersionText, FormByMacType) {
    const struct {
        KOR_MAC_TYPE mac;
        uint16_t word3;
        uint16_t word5;
        uint16_t word8;
        uint16_t word9;
        KOR_STATUS status;
        const char* text;
    } cases[] = {
        {72, 0, 0x3012, 0xFFFF, 0xFFFF, KOR_SUCCESS, "3.12"},  // minor in bits 11..0
        {72, 0, 0x3A12, 0xFFFF, 0xFFFF, KOR_SUCCESS, "3.A12"},
        {70, 0, 0x3A12, 0xFFFF, 0xFFFF, KOR_SUCCESS, "3.12"},  // minor in bits 7..0
        {67, 0, 0x1063, 0xFAFA, 0x0160, KOR_SUCCESS, "1.63"},
        {67, 0, 0x1A63, 0xFFFF, 0xFFFF, KOR_SUCCESS, "1.63"},  // bits 11..8 are not the minor's
        {60, 0, 0x3012, 0xFFFF, 0xFFFF, KOR_SUCCESS, "3.1"},   // decimal, bits 14..12 and 11..4
        {66, 0, 0x9640, 0xFFFF, 0xFFFF, KOR_SUCCESS, "1.100"},
        {20, 0, 0x1063, 0xFAFA, 0x0160, KOR_SUCCESS, "FAFA0160"},     // add-in card
        {20, kLom, 0x1063, 0x2135, 0xFFFF, KOR_SUCCESS, "2.19.5"},    // version in word 8
        {40, kLom, 0x3012, 0xFFFF, 0xFFFF, KOR_SUCCESS, "3.1"},       // blank words 8, 9: word 5
        {11, kLom, 0xFFFF, 0xFFFF, 0xFFFF, KOR_NOT_IMPLEMENTED, ""},  // nothing anywhere
        {64, 0, 0xFFFF, 0x1234, 0x5678, KOR_NOT_IMPLEMENTED, ""},     // blank word 5
        {10, kLom, 0x1063, 0x2135, 0x5678, KOR_NOT_IMPLEMENTED, ""},  // below 11: none at all
        {1, 0, 0x1063, 0x1234, 0x5678, KOR_NOT_IMPLEMENTED, ""},
    };
    for (const auto& c : cases) {
        char text[64] = {};
        EXPECT_EQ(_KorTremixFormatNvmVersion(c.mac, c.word3, c.word5, c.word8, c.word9, text, sizeof(text)), c.status)
            << "MAC type " << c.mac << ", word 5 " << std::hex << c.word5;
        EXPECT_EQ(std::string(text), c.text) << "MAC type " << c.mac << ", word 5 " << std::hex << c.word5;
    }
}

}  // namespace
