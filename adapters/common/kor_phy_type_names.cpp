// The names of the PHY type bits of the firmware's PHY capabilities.
#include "kor_phy_type_names.h"

namespace {

// The low mask's bits 0..63, then the high mask's bits 0..15.
constexpr const char* kKorPhyTypeNames[] = {
    "100BASE_TX",         "100M_SGMII",     "1000BASE_T",        "1000BASE_SX",     "1000BASE_LX",
    "1000BASE_KX",        "1G_SGMII",       "2500BASE_T",        "2500BASE_X",      "2500BASE_KX",
    "5GBASE_T",           "5GBASE_KR",      "10GBASE_T",         "10G_SFI_DA",      "10GBASE_SR",
    "10GBASE_LR",         "10GBASE_KR_CR1", "10G_SFI_AOC_ACC",   "10G_SFI_C2C",     "25GBASE_T",
    "25GBASE_CR",         "25GBASE_CR_S",   "25GBASE_CR1",       "25GBASE_SR",      "25GBASE_LR",
    "25GBASE_KR",         "25GBASE_KR_S",   "25GBASE_KR1",       "25G_AUI_AOC_ACC", "25G_AUI_C2C",
    "40GBASE_CR4",        "40GBASE_SR4",    "40GBASE_LR4",       "40GBASE_KR4",     "40G_XLAUI_AOC_ACC",
    "40G_XLAUI",          "50GBASE_CR2",    "50GBASE_SR2",       "50GBASE_LR2",     "50GBASE_KR2",
    "50G_LAUI2_AOC_ACC",  "50G_LAUI2",      "50G_AUI2_AOC_ACC",  "50G_AUI2",        "50GBASE_CP",
    "50GBASE_SR",         "50GBASE_FR",     "50GBASE_LR",        "50GBASE_KR_PAM4", "50G_AUI1_AOC_ACC",
    "50G_AUI1",           "100GBASE_CR4",   "100GBASE_SR4",      "100GBASE_LR4",    "100GBASE_KR4",
    "100G_CAUI4_AOC_ACC", "100G_CAUI4",     "100G_AUI4_AOC_ACC", "100G_AUI4",       "100GBASE_CR_PAM4",
    "100GBASE_KR_PAM4",   "100GBASE_CP2",   "100GBASE_SR2",      "100GBASE_DR",     "100GBASE_KR2_PAM4",
    "100G_CAUI2_AOC_ACC", "100G_CAUI2",     "100G_AUI2_AOC_ACC", "100G_AUI2",       "200G_CR4_PAM4",
    "200G_SR4",           "200G_FR4",       "200G_LR4",          "200G_DR4",        "200G_KR4_PAM4",
    "200G_AUI4_AOC_ACC",  "200G_AUI4",      "200G_AUI8_AOC_ACC", "200G_AUI8",       "400GBASE_FR8",
};

}  // namespace

const char* KorPhyTypeName(uint32_t bit) {
    return bit < sizeof(kKorPhyTypeNames) / sizeof(kKorPhyTypeNames[0]) ? kKorPhyTypeNames[bit] : "unknown";
}
