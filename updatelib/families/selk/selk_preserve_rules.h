// Built-in preservation rules of the 40-gigabit family, one preserve array per NVM structure
// version (its rows: selk_preserve_tables.cpp). The newest list of each MAC type is written whole; the older versions are that
// list with the records they lack left out and their own records added or changed.
#pragma once

#include "preserve/rule_lists.h"
#include "families/selk/vem_selk_anvm.h"

namespace vem_rules {

inline constexpr RuleList SELK_PRESERVE_4002 = Rules({
    R(5, 7, 1, 0, 1, 0x0001, 141, 0, _VemPreserveModule2DataLow),
    R(4, 7, 7, 0, 2, 0xFFFF, 44),
    R(4, 7, 9, 0, 2, 0xFFFF, 45),
    R(4, 7, 0xB, 0, 4, 0xFFFF, 41, 0, _VemFamilyPortMacAddress),
    R(5, 7, 0x1B, 0, 1, 0xFFFF, 46, 0, _VemPreserveModule2),
    R(5, 7, 0x1D, 0, 1, 0xFFFF, 78, 0, _VemPreserveModule2),
    R(5, 7, 0x25, 0, 1, 0xFFFF, 201, 0, _VemPreserveModule2),
    R(5, 7, 0x27, 0, 1, 0xFFFF, 202, 0, _VemPreserveModule2),
    R(5, 7, 0x2F, 0, 1, 0xFFFF, 79, 0, _VemPreserveModule2),
    R(5, 7, 0x31, 0, 1, 0xFFFF, 80, 0, _VemPreserveModule2),
    R(5, 7, 0x33, 0, 1, 0xFFFF, 81, 0, _VemPreserveModule2),
    R(5, 7, 0x35, 0, 1, 0xFFFF, 82, 0, _VemPreserveModule2),
    R(5, 7, 0x39, 0, 1, 0xFFFF, 71, 0, _VemPreserveModule2),
    R(4, 7, 0x3B, 0, 2, 0xFFFF, 77),
    R(5, 7, 0x3D, 0, 1, 0x0003, 144, 0, _VemPreserveModule2DataLow),
    R(5, 7, 0x3F, 0, 1, 0x0003, 145, 0, _VemPreserveModule2DataLow),
    R(5, 7, 0x41, 0, 1, 0x0F00, 146, 0, _VemPreserveModule2DataLow),
    R(1, 9, 1, 0, 1, 0xFFFF, 139, 0, _VemFamilyUnlessOemD),
    R(1, 9, 0, 0, 1, 0xFFFF, 140, 0, _VemFamilyModuleOuiBytes),
    R(2, 0xE, 3, 0, 1, 0xFFFF, 48, 0, _VemPreserveSection),
    R(2, 0xE, 4, 0, 1, 0xFFFF, 49, 0, _VemPreserveSection),
    R(2, 0xE, 5, 0, 1, 0xFFFF, 50, 0, _VemPreserveSection),
    R(2, 0xE, 6, 0, 1, 0xFFFF, 51, 0, _VemPreserveSection),
    R(2, 0xE, 7, 8, 5, 0xFFFF, 52),
    R(2, 0xE, 8, 0, 1, 0xFFFF, 58, 0, _VemPreserveSection),
    R(2, 0xF, 6, 1, 1, 0xFFFF, 63),
    R(2, 0xF, 6, 7, 1, 0xFFFF, 65),
    R(0, 0x10, 0, 0, 1, 0x0D00, 66),
    R(0, 0x15, 0, 0, 2, 0xFFFF, 11, 0, _VemPreservePba),
    R(1, 0x17, 0, 0, 1, 0xFFFF, 21, 0, _VemPreserveIscsi),
    R(0, 0x19, 0, 0, 1, 0x000F, 67),
    R(1, 0x28, 0, 0, 1, 0xFFFF, 7, 0, _VemPreserveSection),
    R(0, 0x2C, 0, 0, 1, 0x0012, 69),
    R(1, 0x2F, 0, 0, 512, 0xFFFF, 12, 0, _VemPreserveVPD),
    R(1, 0x30, 0, 0, 1, 0xFFFF, 24, 0, _VemPreserveSection),
    R(1, 0x31, 0, 0, 1, 0xFFFF, 25, 0, _VemPreserveSection),
    R(0, 0x32, 0, 0, 1, 0xFFFF, 26),
    R(0, 0x33, 0, 0, 1, 0xE03F, 28),
    R(0, 0x34, 0, 0, 2, 0xFFFF, 70, 0, _VemFamilyETrackId),
    R(0, 0x36, 0, 0, 1, 0xFFFF, 22),
    R(1, 0x37, 0, 0, 1, 0xFFFF, 29, 0, _VemPreserveSection),
    R(1, 0x48, 1, 0, 2, 0xFEFE, 83),
    R(1, 0x48, 3, 0, 1, 0x000F, 85),
    R(1, 0x48, 3, 0, 1, 0x0010, 86),
    R(1, 0x48, 3, 0, 1, 0x0020, 87),
    R(1, 0x48, 4, 0, 1, 0x00FF, 88),
    R(1, 0x48, 4, 0, 1, 0x0300, 89),
    R(1, 0x48, 4, 0, 1, 0x0400, 90),
    R(1, 0x48, 4, 0, 1, 0x0800, 91),
    R(2, 0x48, 5, 0, 1, 0xFFFF, 93, 0, _VemFamilyPfAllocations),
    R(1, 0x48, 6, 0, 1, 0xFF03, 94),
    R(1, 0x48, 7, 0, 1, 0xFFFF, 95),
    R(1, 0x48, 8, 0, 1, 0xFFFF, 96),
    R(1, 0x48, 9, 0, 1, 0xFFFF, 97),
    R(1, 0x48, 0xA, 0, 1, 0xFFFF, 98),
    R(1, 0x48, 0xB, 0, 1, 0xFFFF, 99),
    R(1, 0x48, 0xC, 0, 1, 0xFFFF, 100),
    R(1, 0x48, 0xD, 0, 1, 0xFFFF, 101),
    R(1, 0x48, 0xE, 0, 1, 0xFFFF, 102),
    R(1, 0x48, 0xF, 0, 1, 0xFFFF, 103),
    R(1, 0x48, 0x10, 0, 1, 0xFFFF, 104),
    R(1, 0x48, 0x11, 0, 1, 0xFFFF, 105),
    R(1, 0x48, 0x12, 0, 1, 0xFFFF, 106),
    R(1, 0x48, 0x13, 0, 1, 0xFFFF, 107),
    R(1, 0x48, 0x14, 0, 1, 0xFFFF, 108),
    R(1, 0x48, 0x15, 0, 1, 0xFFFF, 109),
    R(1, 0x48, 0x16, 0, 1, 0xFFFF, 110),
    R(2, 0x48, 0x17, 0, 1, 0xFFFF, 111, 0, _VemPreserveSection),
    R(2, 0x48, 0x18, 0, 1, 0xFFFF, 112, 0, _VemPreserveSection),
    R(2, 0x48, 0x19, 0, 1, 0xFFFF, 113, 1, _VemFamilyPhyCapability),
    R(2, 0x48, 0x1A, 0, 1, 0xFFFF, 114, 1, _VemFamilyPhyCapability),
    R(2, 0x48, 0x1B, 0, 1, 0xFFFF, 115, 1, _VemFamilyPhyCapability),
    R(2, 0x48, 0x1C, 0, 1, 0xFFFF, 116, 1, _VemFamilyPhyCapability),
    R(2, 0x48, 0x19, 8, 1, 0x0800, 117, 0, _VemFamilyCustom3),
    R(2, 0x48, 0x1A, 8, 1, 0x0800, 118, 0, _VemFamilyCustom3),
    R(2, 0x48, 0x1B, 8, 1, 0x0800, 119, 0, _VemFamilyCustom3),
    R(2, 0x48, 0x1C, 8, 1, 0x0800, 120, 0, _VemFamilyCustom3),
    R(1, 0x48, 0x1D, 0, 8, 0x0F0F, 121),
    R(2, 0x48, 0x25, 0, 1, 0xFFFF, 122, 0, _VemFamilyPhyMapping),
    R(2, 0x48, 0x26, 0, 1, 0xFFFF, 123, 0, _VemFamilyPhyMapping),
    R(2, 0x48, 0x27, 0, 1, 0xFFFF, 124, 0, _VemFamilyPhyMapping),
    R(2, 0x48, 0x28, 0, 1, 0xFFFF, 125, 0, _VemFamilyPhyMapping),
    R(2, 0x48, 0x29, 0, 1, 0xFFFF, 126, 0, _VemPreserveSection),
    R(1, 0x48, 0x2A, 0, 1, 0x1FE7, 127),
    R(1, 0x48, 0x2A, 0, 1, 0x4000, 128),
    R(1, 0x48, 0x2A, 0, 1, 0x0008, 129),
    R(2, 0x48, 0x2B, 0, 1, 0xFFFF, 235, 1, _VemPreserveSection),
    R(2, 0x48, 0x2B, 1, 1, 0xFFFF, 64),
    R(1, 0x49, 0, 0, 1, 0xFFFF, 130, 0, _VemFamilyFeatureConfig),
    R(1, 0x4E, 0, 0, 1, 0xFFFF, 132, 0, _VemPreserveSection),
    R(1, 0x4F, 7, 0, 1, 0xC000, 228),
});
static_assert(SELK_PRESERVE_4002.Count == 91);

// ---- Older 0x50001 versions -------------------------------------------------------------------
inline constexpr VEM_NVM_LOCATION SELK_ID_68 = R(1, 0x26, 0, 0, 4, 0xFFFF, 68);

inline constexpr RuleList SELK_PRESERVE_4001 = Without(SELK_PRESERVE_4002, {235});
static_assert(SELK_PRESERVE_4001.Count == 90);

inline constexpr RuleList SELK_PRESERVE_4000 =
    InsertAfter(Without(SELK_PRESERVE_4002, {64, 129, 228, 235}), 67, SELK_ID_68);
static_assert(SELK_PRESERVE_4000.Count == 88);

inline constexpr RuleList SELK_PRESERVE_3030 =
    InsertAfter(Without(SELK_PRESERVE_4002, {64, 128, 129, 228, 235}), 67, SELK_ID_68);
static_assert(SELK_PRESERVE_3030.Count == 87);

inline constexpr RuleList SELK_PRESERVE_3040 =
    InsertAfter(Without(SELK_PRESERVE_4002, {64, 87, 91, 128, 129, 228, 235}), 67, SELK_ID_68);
static_assert(SELK_PRESERVE_3040.Count == 85);

inline constexpr RuleList SELK_PRESERVE_3000 =
    InsertAfter(Without(SELK_PRESERVE_4002, {63, 64, 86, 87, 90, 91, 128, 129, 228, 235}), 67, SELK_ID_68);
static_assert(SELK_PRESERVE_3000.Count == 82);

inline constexpr RuleList SELK_PRESERVE_2003 =
    InsertAfter(Without(SELK_PRESERVE_4002, {63, 64, 86, 87, 90, 91, 126, 127, 128, 129, 228, 235}), 67, SELK_ID_68);
static_assert(SELK_PRESERVE_2003.Count == 80);

inline constexpr RuleList SELK_PRESERVE_2002 = Without(SELK_PRESERVE_2003, {139, 140, 141, 144, 145, 146});
static_assert(SELK_PRESERVE_2002.Count == 74);

// From 0x2001 down, ids 71 and 77 are pointer records of word 0x38 and follow id 29.
constexpr RuleList SelkOldModulePlaces(const RuleList& from) {
    RuleList list = Modify(from, 71, [](VEM_NVM_LOCATION& r) {
        r.Type = VEM_LOCATION_POINTER;
        r.Offset1 = 0x38;
        r.Offset2 = 0x28;
    });
    list = Modify(list, 77, [](VEM_NVM_LOCATION& r) {
        r.Type = VEM_LOCATION_POINTER;
        r.Offset1 = 0x38;
        r.Offset2 = 0x67;
    });
    return MoveAfter(MoveAfter(list, 71, 29), 77, 71);
}

inline constexpr RuleList SELK_PRESERVE_2001 = SelkOldModulePlaces(Without(SELK_PRESERVE_2002, {79, 80, 81, 82}));
static_assert(SELK_PRESERVE_2001.Count == 70);

// In 0x2000 and 0x1000 the PHY and PF words 99 to 125 sit lower in the block of word 0x48.
constexpr RuleList SelkOldPhyPlaces(const RuleList& from) {
    struct Place {
        uint32_t Id;
        uint32_t Offset2;
    };
    constexpr Place places[] = {
        {99, 9},     {100, 0xA},  {103, 0xB},  {104, 0xC},  {107, 0xD},  {108, 0xE},  {111, 0xF},
        {112, 0x10}, {113, 0x11}, {117, 0x11}, {114, 0x12}, {118, 0x12}, {115, 0x13}, {119, 0x13},
        {116, 0x14}, {120, 0x14}, {121, 0x15}, {122, 0x1D}, {123, 0x1E}, {124, 0x1F}, {125, 0x20},
    };
    RuleList list = from;
    for (const Place& place : places) {
        list = Modify(list, place.Id, [&](VEM_NVM_LOCATION& r) { r.Offset2 = place.Offset2; });
    }
    return ModifyAll(list, {113, 114, 115, 116}, [](VEM_NVM_LOCATION& r) { r.Attribute = 0; });
}

inline constexpr RuleList SELK_PRESERVE_2000 = SelkOldPhyPlaces(SelkOldModulePlaces(
    Without(SELK_PRESERVE_4002, {63,  64, 86, 87, 90, 91, 126, 127, 128, 129, 228, 235, 139, 140, 141, 144, 145,
                                 146, 79, 80, 81, 82, 65, 89,  97,  98,  101, 102, 105, 106, 109, 110, 130, 132})));
static_assert(SELK_PRESERVE_2000.Count == 57);

constexpr RuleList SelkPreserve1000() {
    RuleList list = Without(SELK_PRESERVE_4002, {63, 64, 86, 87, 90, 91,  126, 127, 128, 129, 228, 235, 79,  80, 81,
                                                 82, 65, 89, 97, 98, 101, 102, 105, 106, 109, 110, 130, 132, 93});
    list = SelkOldPhyPlaces(SelkOldModulePlaces(list));
    struct Place {
        uint32_t Id;
        uint32_t Offset1;
        uint32_t Offset2;
    };
    constexpr Place places[] = {{144, 0x38, 0x93}, {146, 0x3B, 0x155}, {145, 0x3C, 1}};
    uint32_t after = 77;
    for (const Place& place : places) {
        list = Modify(list, place.Id, [&](VEM_NVM_LOCATION& r) {
            r.Type = VEM_LOCATION_POINTER;
            r.Offset1 = place.Offset1;
            r.Offset2 = place.Offset2;
        });
        list = MoveAfter(list, place.Id, after);
        after = place.Id;
    }
    return InsertAfter(list, 88, R(2, 0x48, 5, 0, 1, 0xFFFF, 92, 0, _VemFamilyPfAllocations));
}
inline constexpr RuleList SELK_PRESERVE_1000 = SelkPreserve1000();
static_assert(SELK_PRESERVE_1000.Count == 63);

// ---- 0x50003 versions -----------------------------------------------------------------------
enum class SqdVersion { V1001, V1002, V1003, V1004 };

constexpr RuleList SelkSqdPreserve(SqdVersion version) {
    const bool newest = version == SqdVersion::V1004;
    RuleList list =
        Without(SELK_PRESERVE_4002, {79, 80, 81, 82, 86, 87, 89, 90, 91, 93, 117, 118, 119, 120, 128, 202, 228, 235});
    if (!newest) {
        list = Without(list, {63, 64, 129});
    }
    if (version != SqdVersion::V1001) {
        list = InsertAfter(list, 69, R(0, 0x2C, 0, 0, 1, 0x0010, 207));
    }
    list = InsertAfter(list, 29, R(1, 0x39, 0, 0, 0, 0xFFFF, 10, 0, _VemPreserveSection));
    list = InsertAfter(list, 88, R(2, 0x48, 5, 0, 0, 0xFFFF, 92, 0, _VemPreserveSection));
    const uint32_t first = version == SqdVersion::V1003 ? 0x2E : 0x2D;
    uint32_t after = newest ? 129 : 127;
    for (uint32_t k = 0; k < 3; ++k) {
        list = InsertAfter(list, after, R(1, 0x48, first + k, 0, 1, 0xFFFF, 204 + k));
        after = 204 + k;
    }
    // Places in module 7, and in 0x1004 ids 64 and 63 in their own order.
    constexpr uint32_t moduleIds[] = {71, 77, 144, 145, 146};
    constexpr uint32_t moduleOffsets[] = {0x33, 0x35, 0x37, 0x39, 0x3B};
    for (uint32_t k = 0; k < 5; ++k) {
        list = Modify(list, moduleIds[k], [&](VEM_NVM_LOCATION& r) { r.Offset2 = moduleOffsets[k]; });
    }
    if (newest) {
        list = Modify(list, 64, [](VEM_NVM_LOCATION& r) { r.Offset2 = 0x31; });
        list = MoveAfter(list, 64, 206);
        list = MoveAfter(list, 63, 65);
    }
    // Routines, then sizes: a record naming a routine has Size 0 unless it is 41, 11, 12 or 70.
    list = Modify(list, 139, [](VEM_NVM_LOCATION& r) { r.PreserveFunction = nullptr; });
    list = ModifyAll(list, {113, 114, 115, 116}, [&](VEM_NVM_LOCATION& r) {
        r.PreserveFunction = newest ? _VemFamilyQrnPhyCapability : _VemPreserveSection;
        r.Attribute = newest ? 1 : 0;
    });
    list = ModifyAll(list, {122, 123, 124, 125}, [](VEM_NVM_LOCATION& r) { r.PreserveFunction = _VemPreserveSection; });
    for (uint32_t i = 0; i < list.Count; ++i) {
        VEM_NVM_LOCATION& r = list.Rows[i];
        if (r.PreserveFunction != nullptr && !Contains({41, 11, 12, 70}, r.Id)) {
            r.Size = 0;
        }
    }
    struct MaskChange {
        uint32_t Id;
        uint16_t Mask;
    };
    constexpr MaskChange masks[] = {{69, 0x0002},  {28, 0xC03F},  {83, 0xFFFF}, {88, 0x03FF},
                                    {121, 0xFFFF}, {127, 0x1FFF}, {129, 0x2000}};
    for (const MaskChange& change : masks) {
        if (change.Id != 129 || newest) {
            list = Modify(list, change.Id, [&](VEM_NVM_LOCATION& r) { r.Mask = change.Mask; });
        }
    }
    return list;
}
inline constexpr RuleList SELK_SQD_PRESERVE_1004 = SelkSqdPreserve(SqdVersion::V1004);
inline constexpr RuleList SELK_SQD_PRESERVE_1003 = SelkSqdPreserve(SqdVersion::V1003);
inline constexpr RuleList SELK_SQD_PRESERVE_1002 = SelkSqdPreserve(SqdVersion::V1002);
inline constexpr RuleList SELK_SQD_PRESERVE_1001 = SelkSqdPreserve(SqdVersion::V1001);
static_assert(SELK_SQD_PRESERVE_1004.Count == 79);
static_assert(SELK_SQD_PRESERVE_1003.Count == 76);
static_assert(SELK_SQD_PRESERVE_1002.Count == 76);
static_assert(SELK_SQD_PRESERVE_1001.Count == 75);

// ---- Exclude arrays ---------------------------------------------------------------------------
inline constexpr RuleList SELK_EXCLUDE =
    Join(Rules({W(0x0, 158),  W(0x1, 160),  W(0x2, 161),  W(0x3, 162),  W(0x4, 163),  W(0x5, 164),  W(0x6, 165),
                W(0x9, 166),  W(0xA, 167),  W(0xB, 168),  W(0xD, 170),  W(0xE, 171),  W(0xF, 172),  W(0x32, 26),
                W(0x36, 22),  W(0x3A, 174), W(0x3D, 203), W(0x3F),      W(0x4A),      W(0x4D, 189), W(0x4F, 208),
                W(0x50, 187), W(0x51, 188), W(0x52, 209), W(0x59, 216), W(0x5A, 218), W(0x5C),      W(0x70, 237),
                W(0x71, 238), W(0x72, 239), W(0x73, 245)}),
         Rules({
             R(1, 0x4D, 0, 0, 1, 0xFFFF, 131, 0, _VemPreserveAnvmConfig),
             R(1, 6, 0, 0, 1, 0xFFFF, 133, 0, _VemPreserveSection),
             R(5, 7, 0xB, 0, 1, 0xFFFF, 42, 0, _VemPreserveModule2),
             R(5, 7, 0xD, 0, 1, 0xFFFF, 43, 0, _VemPreserveModule2),
             R(5, 7, 0x2F, 0, 1, 0xFFFF, 79, 0, _VemPreserveModule2),
             R(5, 7, 0x31, 0, 1, 0xFFFF, 80, 0, _VemPreserveModule2),
             R(1, 0xA, 0, 0, 1, 0xFFFF, 134, VEM_PRESERVE_ATTR_SECTION_MAX_LENGTH, _VemPreserveSection),
             R(1, 0xD, 0, 0, 1, 0xFFFF, 135, VEM_PRESERVE_ATTR_SECTION_MAX_LENGTH, _VemPreserveSection),
             R(0, 0x33, 0, 0, 1, 0xE03F, 28),
             R(0, 0x34, 0, 0, 2, 0xFFFF, 0),
             R(1, 0x3A, 0, 0, 1, 0xFFFF, 136, VEM_PRESERVE_ATTR_SECTION_MAX_LENGTH, _VemPreserveSection),
             R(0, 0x40, 0, 0, 2, 0xFFFF, 179),
             R(0, 0x42, 0, 0, 2, 0xFFFF, 181),
             R(0, 0x44, 0, 0, 2, 0xFFFF, 183),
             R(0, 0x46, 0, 0, 2, 0xFFFF, 185),
             R(1, 0x4A, 0, 0, 1, 0xFFFF, 138, VEM_PRESERVE_ATTR_SECTION_MAX_LENGTH, _VemPreserveSection),
             R(1, 0x59, 0, 0, 1, 0xFFFF, 217, VEM_PRESERVE_ATTR_SECTION_MAX_LENGTH, _VemPreserveSection),
             R(1, 0x5A, 0, 0, 1, 0xFFFF, 219, VEM_PRESERVE_ATTR_SECTION_MAX_LENGTH, _VemPreserveSection),
             R(0, 0x60, 0, 0, 2, 0xFFFF, 229),
             R(0, 0x62, 0, 0, 2, 0xFFFF, 230),
             R(0, 0x64, 0, 0, 2, 0xFFFF, 231),
             R(0, 0x66, 0, 0, 2, 0xFFFF, 232),
             R(0, 0x74, 0, 0, 139, 0xFFFF, 246),
             R(0, 0x7000, 0, 0, 4096, 0xFFFF, 0),
         }));
static_assert(SELK_EXCLUDE.Count == 55);

inline constexpr RuleList SELK_SQD_EXCLUDE = Join(
    Rules({W(0x0, 158),  W(0x1, 160),  W(0x2, 161),  W(0x4, 163),  W(0x5, 164), W(0x6, 165), W(0x9, 166),  W(0xB, 168),
           W(0xC, 169),  W(0xD, 170),  W(0xE, 171),  W(0xF, 172),  W(0x32, 26), W(0x36, 22), W(0x3A, 174), W(0x3D, 203),
           W(0x3F),      W(0x4D, 189), W(0x4F),      W(0x53, 175), W(0x54),     W(0x56),     W(0x57),      W(0x59, 216),
           W(0x5A, 218), W(0x5C),      W(0x70, 237), W(0x71, 187), W(0x72, 188)}),
    Rules({
        R(1, 0x4D, 0, 0, 1, 0xFFFF, 131, 0, _VemPreserveAnvmConfig),
        R(1, 6, 0, 0, 1, 0xFFFF, 133, VEM_PRESERVE_ATTR_SECTION_MAX_LENGTH, _VemPreserveSection),
        R(1, 8, 0x24, 0, 34, 0xFFFF, 226),
        R(1, 0xD, 0, 0, 1, 0xFFFF, 135, VEM_PRESERVE_ATTR_SECTION_MAX_LENGTH, _VemPreserveSection),
        R(0, 0x33, 0, 0, 1, 0xC03F, 28),
        R(0, 0x34, 0, 0, 2, 0xFFFF, 70),
        R(1, 0x38, 0, 0, 1, 0xFFFF, 227, VEM_PRESERVE_ATTR_SECTION_MAX_LENGTH, _VemPreserveSection),
        R(1, 0x3A, 0, 0, 1, 0xFFFF, 136, VEM_PRESERVE_ATTR_SECTION_MAX_LENGTH, _VemPreserveSection),
        R(0, 0x40, 0, 0, 2, 0xFFFF, 179),
        R(0, 0x42, 0, 0, 2, 0xFFFF, 185),
        R(0, 0x44, 0, 0, 2, 0xFFFF, 183),
        R(0, 0x46, 0, 0, 2, 0xFFFF, 181),
        R(1, 0x48, 0x2E, 0, 1, 0xFFFF, 204),
        R(1, 0x48, 0x2F, 0, 1, 0xFFFF, 205),
        R(1, 0x48, 0x30, 0, 1, 0xFFFF, 206),
        R(1, 0x4F, 0, 0, 1, 0xFFFF, 138, VEM_PRESERVE_ATTR_SECTION_MAX_LENGTH, _VemPreserveSection),
        R(1, 0x59, 0, 0, 1, 0xFFFF, 217, VEM_PRESERVE_ATTR_SECTION_MAX_LENGTH, _VemPreserveSection),
        R(1, 0x5A, 0, 0, 1, 0xFFFF, 219, VEM_PRESERVE_ATTR_SECTION_MAX_LENGTH, _VemPreserveSection),
        R(0, 0x62, 0, 0, 2, 0xFFFF, 234),
        R(0, 0x64, 0, 0, 2, 0xFFFF, 231),
        R(0, 0x66, 0, 0, 2, 0xFFFF, 232),
        R(0, 0x68, 0, 0, 2, 0xFFFF, 240),
        R(0, 0x6A, 0, 0, 2, 0xFFFF, 241),
        R(0, 0x6C, 0, 0, 2, 0xFFFF, 242),
        R(0, 0x6E, 0, 0, 2, 0xFFFF, 243),
        R(0, 0x7000, 0, 0, 4096, 0xFFFF, 0),
    }));
static_assert(SELK_SQD_EXCLUDE.Count == 55);

// ---- Module CRCs and minimal sets ---------------------------------------------------------------
inline constexpr RuleList SELK_SQD_CRC =
    Rules({R(1, 0x9, 0, 0, 0, 0, 0), R(2, 0xE, 7, 0, 0, 0, 0), R(2, 0xE, 8, 0, 0, 0, 0), R(2, 0xF, 6, 0, 0, 0, 0)});
inline constexpr RuleList SELK_CRC_A =
    Rules({R(1, 0x9, 0, 0, 0, 0, 0), R(1, 0xE, 0, 0, 0, 0, 0), R(2, 0xE, 7, 0, 0, 0, 0), R(2, 0xF, 6, 0, 0, 0, 0)});
inline constexpr RuleList SELK_CRC_B = Rules({R(2, 0xE, 7, 0, 0, 0, 0), R(2, 0xF, 6, 0, 0, 0, 0)});
inline constexpr RuleList SELK_CRC_C = Rules({R(2, 0xE, 7, 0, 0, 0, 0)});

inline constexpr uint32_t SELK_SQD_MINIMAL[] = {44, 45, 41, 11, 111, 112};
inline constexpr uint32_t SELK_MINIMAL_A[] = {44, 45, 41, 79, 80, 81, 82, 11, 7, 111, 112};
inline constexpr uint32_t SELK_MINIMAL_B[] = {44, 45, 41, 11, 7, 111, 112};

}  // namespace vem_rules
