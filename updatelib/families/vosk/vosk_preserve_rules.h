// Built-in preservation rules of the gigabit family: what an EEPROM update keeps of the
// device (preserve arrays), what the verification leaves out (exclude arrays) and the minimal
// sets.
#pragma once

#include "families/vosk/vem_vosk_preserve.h"
#include "preserve/rule_lists.h"

namespace vem_rules {

inline constexpr RuleList GIGABIT_PRESERVE_A = Rules({
    R(0, 0, 0, 0, 3, 0xFFFF, 2),
    R(0, 0x80, 0, 0, 3, 0xFFFF, 3),
    R(0, 0xC0, 0, 0, 3, 0xFFFF, 4),
    R(0, 0x100, 0, 0, 3, 0xFFFF, 5),
    R(0, 8, 0, 0, 2, 0xFFFF, 11, 0, _VemPreservePba),
    R(0, 0x25, 0, 0, 1, 0xFFFF, 247),
    R(0, 0x24, 0, 0, 1, 0x0780, 31),
    R(0, 0xA4, 0, 0, 1, 0x0780, 32),
    R(0, 0xE4, 0, 0, 1, 0x0780, 33),
    R(0, 0x124, 0, 0, 1, 0x0780, 34),
    R(1, 0x2F, 0, 0, 128, 0xFFFF, 12, 0, _VemPreserveVPD),
    R(0, 0x30, 0, 0, 7, 0xFFFF, 36, 0, _VemGqaiPreserveSetup),
    R(0, 0x38, 0, 0, 4, 0xFFFF, 37),
    R(1, 0x37, 0, 0, 12, 0xFFFF, 6, 0, _VemPreserveAltMacAddress),
    R(1, 0x3C, 0, 0, 1, 0xFFFF, 29, 0, _VemPreserveVlanConf),
    R(1, 0x3D, 0, 0, 1, 0xFFFF, 21, 0, _VemPreserveIscsi),
});
static_assert(GIGABIT_PRESERVE_A.Count == 16);

inline constexpr RuleList GIGABIT_PRESERVE_B = Rules({
    R(0, 0, 0, 0, 3, 0xFFFF, 1),
    R(0, 8, 0, 0, 2, 0xFFFF, 11, 0, _VemPreservePba),
    R(0, 0x24, 0, 0, 1, 0x0480, 30),
    R(1, 0x2F, 0, 0, 512, 0xFFFF, 12, 0, _VemPreserveVPD),
    R(0, 0x30, 0, 0, 7, 0xFFFF, 23),
    R(1, 0x37, 0, 0, 3, 0xFFFF, 6, 0, _VemPreserveAltMacAddress),
    R(1, 0x3C, 0, 0, 1, 0xFFFF, 29, 0, _VemPreserveVlanConf),
    R(1, 0x3D, 0, 0, 1, 0xFFFF, 21, 0, _VemPreserveIscsi),
});
static_assert(GIGABIT_PRESERVE_B.Count == 8);

inline constexpr RuleList GIGABIT_PRESERVE_C =
    Modify(GIGABIT_PRESERVE_B, VEM_ITEM_ALT_MAC, [](VEM_NVM_LOCATION& r) { r.Size = 12; });
static_assert(GIGABIT_PRESERVE_C.Count == 8);

inline constexpr RuleList GIGABIT_PRESERVE_D = Rules({
    R(0, 0, 0, 0, 3, 0xFFFF, 1),
    R(0, 8, 0, 0, 2, 0xFFFF, 11),
    R(0, 0x14, 0, 0, 1, 0x0480, 32),
    R(0, 0x24, 0, 0, 1, 0x0480, 31),
    R(0, 0x30, 0, 0, 7, 0xFFFF, 24),
    R(0, 0x38, 0, 0, 4, 0xFFFF, 27),
    R(1, 0x2F, 0, 0, 128, 0xFFFF, 12, 0, _VemPreserveVPD),
    R(1, 0x37, 0, 0, 3, 0xFFFF, 6, 0, _VemPreserveAltMacAddress),
    R(1, 0x3C, 0, 0, 1, 0xFFFF, 29, 0, _VemPreserveVlanConf),
    R(1, 0x3D, 0, 0, 1, 0xFFFF, 21, 0, _VemPreserveIscsi),
});
static_assert(GIGABIT_PRESERVE_D.Count == 10);

inline constexpr RuleList GIGABIT_EXCLUDE_A = Rules({
    W(0x3F),
    W(0xBF),
    W(0xFF),
    W(0x13F),
    R(0, 0x12, 0, 0, 1, 0x3C00, 0),
});
static_assert(GIGABIT_EXCLUDE_A.Count == 5);

inline constexpr RuleList GIGABIT_EXCLUDE_B = Rules({
    W(0x10),
    W(0x12),
    W(0x37),
    W(0x3F),
    W(0x40),
    R(0, 0xA, 0, 0, 1, 0x1001, 0),
    R(1, 0x37, 0, 0, 3, 0xFFFF, 0),
});
static_assert(GIGABIT_EXCLUDE_B.Count == 7);

inline constexpr RuleList GIGABIT_EXCLUDE_C = Rules({
    W(0x0),
    W(0x1),
    W(0x2),
    W(0x3),
    W(0x8),
    W(0x9),
    W(0xA),
    W(0xD),
    W(0xE),
    W(0x10),
    W(0x11),
    W(0x12),
    W(0x17),
    W(0x20),
    W(0x22),
    W(0x23),
    W(0x24),
    W(0x25),
    W(0x26),
    W(0x27),
    W(0x28),
    W(0x2A),
    W(0x2B),
    W(0x2C),
    W(0x2D),
    W(0x34),
    W(0x35),
    W(0x37),
    W(0x38),
    W(0x39),
    W(0x3A),
    W(0x3F),
    W(0x40),
    W(0x41),
    W(0x44),
    W(0x45),
    W(0x46),
    W(0x47),
    W(0x48),
    W(0x4A),
    W(0x50),
    W(0x51),
    W(0x7F0),
    W(0x7F1),
    R(1, 0x2F, 0, 0, 2, 0xFFFF, 0),
    R(1, 0x37, 0, 0, 12, 0xFFFF, 6, 0, _VemPreserveAltMacAddress),
    R(1, 0x3C, 0, 0, 1, 0xFFFF, 0),
    R(1, 0x3D, 0, 0, 1, 0xFFFF, 0),
});
static_assert(GIGABIT_EXCLUDE_C.Count == 48);

inline constexpr RuleList GIGABIT_EXCLUDE_D = Rules({
    W(0x3F),
    R(0, 0x12, 0, 0, 1, 0x3C00, 0),
});
static_assert(GIGABIT_EXCLUDE_D.Count == 2);

inline constexpr uint32_t GIGABIT_MINIMAL_A[] = {2, 3, 4, 5, 11, 6};
inline constexpr uint32_t GIGABIT_MINIMAL_B[] = {1, 11, 6};

}  // namespace vem_rules
