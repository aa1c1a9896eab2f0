// Built-in preservation rules of the 10-gigabit family: what an EEPROM or shadow-RAM update
// keeps of the device (preserve arrays), what the verification leaves out (exclude arrays),
// the module CRCs and the minimal set.
#pragma once

#include "families/parvox/vem_parvox_preserve.h"
#include "preserve/rule_lists.h"

namespace vem_rules {

inline constexpr RuleList TENGIG_PRESERVE_A = Rules({
    R(0, 1, 0, 0, 1, 0x8F0A, 159),
    R(1, 6, 4, 0, 4, 0xFFFF, 9),
    R(1, 6, 8, 0, 1, 0x0001, 192),
    R(1, 6, 0xA, 0, 1, 0x0020, 193),
    R(1, 6, 0x10, 0, 1, 0xFFFF, 148),
    R(1, 6, 0x11, 0, 1, 0xFFFF, 149),
    R(1, 6, 0x1C, 0, 1, 0xFFFF, 150),
    R(1, 7, 2, 0, 1, 0x0008, 38),
    R(1, 8, 2, 0, 1, 0x0008, 39),
    R(1, 9, 1, 0, 3, 0xFFFF, 2),
    R(1, 9, 4, 0, 2, 0xFFFF, 151),
    R(1, 9, 6, 0, 1, 0xFFFF, 153),
    R(1, 0xA, 1, 0, 3, 0xFFFF, 3),
    R(1, 0xA, 4, 0, 2, 0xFFFF, 152),
    R(1, 0xA, 6, 0, 1, 0xFFFF, 154),
    R(2, 0xF, 2, 0, 1, 0xFFFF, 190, 0, _VemPreserveSection),
    R(2, 0xF, 3, 0, 1, 0xFFFF, 48, 0, _VemPreserveSection),
    R(2, 0xF, 4, 0, 1, 0xFFFF, 191, 0, _VemPreserveSection),
    R(2, 0xF, 5, 0, 1, 0xFFFF, 58, 0, _VemPreserveSection),
    R(2, 0xF, 6, 0, 1, 0xFFFF, 49, 0, _VemPreserveSection),
    R(0, 0x10, 0, 0, 1, 0xFFFF, 66),
    R(0, 0x15, 0, 0, 2, 0xFFFF, 11, 0, _VemPreservePba),
    R(1, 0x17, 0, 0, 1, 0xFFFF, 21, 0, _VemPreserveIscsi),
    R(1, 0x20, 0, 0, 1, 0xFFFF, 29, 0, _VemPreserveVlanConf),
    R(1, 0x27, 0, 0, 9, 0xFFFF, 8),
    R(1, 0x28, 0, 0, 6, 0xFFFF, 7),
    R(0, 0x2C, 0, 0, 1, 0xFFFF, 155),
    R(1, 0x2F, 0, 0, 512, 0xFFFF, 12, 0, _VemPreserveVPD),
    R(0, 0x30, 0, 0, 7, 0xFFFF, 23),
    R(1, 0x37, 0, 0, 6, 0xFFFF, 6, 0, _VemPreserveAltMacAddress),
    R(0, 0x38, 0, 0, 1, 0x01EF, 30),
});
static_assert(TENGIG_PRESERVE_A.Count == 31);

inline constexpr RuleList TENGIG_PRESERVE_C = Rules({
    R(1, 6, 0x11, 0, 3, 0xFFFF, 9),
    R(1, 7, 1, 0, 1, 0x0100, 38),
    R(1, 8, 1, 0, 1, 0x0100, 39),
    R(1, 9, 1, 0, 3, 0xFFFF, 2),
    R(1, 0xA, 1, 0, 3, 0xFFFF, 3),
    R(0, 0x15, 0, 0, 2, 0xFFFF, 11, 0, _VemPreservePba),
    R(1, 0x17, 0, 0, 1, 0xFFFF, 21, 0, _VemPreserveIscsi),
    R(1, 0x20, 0, 0, 1, 0xFFFF, 29, 0, _VemPreserveVlanConf),
    R(1, 0x27, 0, 0, 9, 0xFFFF, 8),
    R(1, 0x28, 0, 0, 6, 0xFFFF, 7),
    R(1, 0x2F, 0, 0, 128, 0xFFFF, 12, 0, _VemPreserveVPD),
    R(0, 0x30, 0, 0, 7, 0xFFFF, 23),
    R(1, 0x37, 0, 0, 6, 0xFFFF, 6, 0, _VemPreserveAltMacAddress),
    R(0, 0x38, 0, 0, 1, 0x0003, 30),
});
static_assert(TENGIG_PRESERVE_C.Count == 14);

inline constexpr RuleList TENGIG_PRESERVE_D = Rules({
    R(1, 6, 0x11, 0, 3, 0xFFFF, 9),
    R(1, 7, 1, 0, 1, 0x0100, 38),
    R(1, 8, 1, 0, 1, 0x0100, 39),
    R(1, 9, 1, 0, 3, 0xFFFF, 2),
    R(1, 0xA, 1, 0, 3, 0xFFFF, 3),
    R(2, 0xF, 2, 2, 1, 0xFFFF, 212, 0, _VemParvoxPreserveLesm),
    R(2, 0xF, 2, 3, 1, 0xFFFF, 213, 0, _VemParvoxPreserveLesm),
    R(2, 0xF, 2, 6, 1, 0xFFFF, 214, 0, _VemParvoxPreserveLesm),
    R(2, 0xF, 2, 7, 1, 0xFFFF, 215, 0, _VemParvoxPreserveLesm),
    R(0, 0x15, 0, 0, 2, 0xFFFF, 11, 0, _VemPreservePba),
    R(1, 0x17, 0, 0, 1, 0xFFFF, 21, 0, _VemPreserveIscsi),
    R(1, 0x20, 0, 0, 1, 0xFFFF, 29, 0, _VemPreserveVlanConf),
    R(1, 0x27, 0, 0, 9, 0xFFFF, 8),
    R(1, 0x28, 0, 0, 6, 0xFFFF, 7),
    R(1, 0x2F, 0, 0, 128, 0xFFFF, 12, 0, _VemPreserveVPD),
    R(0, 0x30, 0, 0, 7, 0xFFFF, 23),
    R(1, 0x37, 0, 0, 6, 0xFFFF, 6, 0, _VemPreserveAltMacAddress),
    R(0, 0x38, 0, 0, 1, 0x0003, 30),
});
static_assert(TENGIG_PRESERVE_D.Count == 18);

// The records other than plain words that the exclude arrays of 0x30005 and 0x30006 share
// (the latter leaves four out).
inline constexpr RuleList TENGIG_EXCLUDE_AB_RECORDS = Rules({
    R(0, 1, 0, 0, 1, 0x70F5, 0),
    R(1, 3, 0, 0, 1, 0xFFFF, 195, 0, _VemPreserveSection),
    R(1, 4, 0, 0, 1, 0xFFFF, 196, 0, _VemPreserveSection),
    R(1, 6, 2, 0, 1, 0xFFFF, 167),
    R(1, 6, 0x10, 0, 1, 0xFFFF, 148),
    R(1, 6, 0x11, 0, 1, 0xFFFF, 149),
    R(1, 6, 0x20, 0, 1, 0xFFFF, 147),
    R(1, 7, 0, 0, 2, 0xFFFF, 220),
    R(1, 7, 2, 0, 1, 0xFFFF, 38),
    R(1, 8, 0, 0, 2, 0xFFFF, 221),
    R(1, 8, 2, 0, 1, 0xFFFF, 39),
    R(1, 9, 0, 0, 1, 0xFFFF, 222),
    R(1, 9, 6, 0, 1, 0xFFFF, 224),
    R(1, 0xA, 0, 0, 1, 0xFFFF, 223),
    R(1, 0xA, 6, 0, 1, 0xFFFF, 225),
    R(1, 0xB, 0, 0, 1, 0xFFFF, 197, 0, _VemPreserveSection),
    R(1, 0xC, 0, 0, 1, 0xFFFF, 198, 0, _VemPreserveSection),
    R(1, 0xD, 0, 0, 1, 0xFFFF, 199, 0, _VemPreserveSection),
    R(1, 0xE, 0, 0, 1, 0xFFFF, 200, 0, _VemPreserveSection),
    R(0, 0x25, 0, 0, 2, 0xFFFF, 70),
    R(1, 0x27, 0, 0, 7, 0xFFFF, 8, 0, _VemPreserveAltMacAddress),
    R(1, 0x37, 0, 0, 6, 0xFFFF, 6, 0, _VemPreserveAltMacAddress),
    R(1, 0x42, 0, 0, 1, 0xFFFF, 194, 0, _VemPreserveSection),
});

inline constexpr RuleList TENGIG_EXCLUDE_A = Join(Rules({W(0x0), W(0x4), W(0x5), W(0x27, 178), W(0x37, 177), W(0x3A),
                                                         W(0x3F), W(0x40), W(0x41), W(0x42), W(0x45), W(0x50)}),
                                                  TENGIG_EXCLUDE_AB_RECORDS);
static_assert(TENGIG_EXCLUDE_A.Count == 35);

inline constexpr RuleList TENGIG_EXCLUDE_B =
    Join(Rules({W(0x0), W(0x4), W(0x5), W(0x27, 178), W(0x37, 177), W(0x3A), W(0x3F), W(0x40), W(0x41), W(0x42),
                W(0x45), W(0x49), W(0x4D, 189), W(0x4E), W(0x50)}),
         Without(TENGIG_EXCLUDE_AB_RECORDS, {38, 39, 222, 223}));
static_assert(TENGIG_EXCLUDE_B.Count == 34);

inline constexpr RuleList TENGIG_EXCLUDE_C =
    Join(Rules({W(0x0), W(0x2), W(0x4), W(0x5), W(0x27, 178), W(0x37, 177), W(0x3A), W(0x3F), W(0x40), W(0x41), W(0x42),
                W(0x43), W(0x45), W(0x50)}),
         Rules({
             R(0, 1, 0, 0, 1, 0x73F5, 0),
             R(1, 2, 0, 0, 1, 0xFFFF, 244, 0, _VemPreserveSection),
             R(1, 3, 0, 0, 1, 0xFFFF, 195, 0, _VemPreserveSection),
             R(1, 6, 2, 0, 1, 0xFFFF, 167),
             R(1, 6, 0x10, 0, 1, 0xFFFF, 148),
             R(1, 6, 0x11, 0, 1, 0xFFFF, 149),
             R(1, 6, 0x20, 0, 1, 0xFFFF, 147),
             R(1, 7, 0, 0, 2, 0xFFFF, 220),
             R(1, 7, 2, 0, 1, 0xFFFF, 38),
             R(1, 8, 0, 0, 2, 0xFFFF, 221),
             R(1, 8, 2, 0, 1, 0xFFFF, 39),
             R(1, 9, 0, 0, 1, 0xFFFF, 222),
             R(1, 9, 6, 0, 1, 0xFFFF, 224),
             R(1, 0xA, 0, 0, 1, 0xFFFF, 223),
             R(1, 0xA, 6, 0, 1, 0xFFFF, 225),
             R(1, 0xB, 0, 0, 1, 0xFFFF, 197, 0, _VemPreserveSection),
             R(1, 0xC, 0, 0, 1, 0xFFFF, 198, 0, _VemPreserveSection),
             R(1, 0xD, 0, 0, 1, 0xFFFF, 199, 0, _VemPreserveSection),
             R(1, 0xE, 0, 0, 1, 0xFFFF, 200, 0, _VemPreserveSection),
             R(0, 0x25, 0, 0, 2, 0xFFFF, 70),
             R(1, 0x27, 0, 0, 7, 0xFFFF, 8, 0, _VemPreserveAltMacAddress),
             R(1, 0x37, 0, 0, 6, 0xFFFF, 6, 0, _VemPreserveAltMacAddress),
             R(1, 0x42, 0, 0, 1, 0xFFFF, 194, 0, _VemPreserveSection),
             R(0, 0x46, 0, 0, 2, 0xFFFF, 233),
             R(0, 0x48, 0, 0, 2, 0xFFFF, 231),
             R(0, 0x4A, 0, 0, 2, 0xFFFF, 232),
         }));
static_assert(TENGIG_EXCLUDE_C.Count == 40);

inline constexpr RuleList TENGIG_EXCLUDE_D = Rules({W(0x0), W(0x1), W(0x4), W(0x5), W(0xF), W(0x38), W(0x3E), W(0x3F)});
static_assert(TENGIG_EXCLUDE_D.Count == 8);

inline constexpr RuleList TENGIG_EXCLUDE_E = Rules({
    W(0x3F),
    R(0, 0, 0, 0, 1, 0x0F00, 0),
});
static_assert(TENGIG_EXCLUDE_E.Count == 2);

inline constexpr RuleList TENGIG_CRC = Rules({R(2, 0xF, 4, 0, 0, 0, 0)});
inline constexpr uint32_t TENGIG_MINIMAL[] = {9, 2, 3, 11, 8, 7, 6};

}  // namespace vem_rules
