// Combos: the sets of option-ROM components that go into one option ROM, and which of them an
// FLB file allows a device (its combo-rules entry, its single components and the fixed rules
// of two 100-gigabit device classes).
//
// A combo list is 23 u32 image types ended by 0: at most 22 types, none twice.
#pragma once

#include <cstdint>

#include "kor_operations.h"
#include "zor_device_id.h"
#include "zor_orom_chain.h"
#include "zor_status.h"

constexpr uint32_t ZOR_COMBO_LIST_SIZE = ZOR_IMAGE_TYPE_COUNT;  // 23 entries, the last always 0
constexpr uint32_t ZOR_COMBO_MAX_TYPES = 22;
typedef uint32_t ZOR_COMBO_LIST[ZOR_COMBO_LIST_SIZE];
// The table size callers of the allowed-combo query use.
constexpr uint16_t ZOR_ALLOWED_COMBO_CAPACITY = 64;

// Position of the type in the list (added at the first free place when missing); 22 when the
// list is full and the type is not in it.
uint32_t _ZorAddImageTypeToList(uint32_t type, uint32_t* list);
void _ZorSetSingleTypeList(uint32_t type, uint32_t* list);
bool _ZorIsTypeInList(uint32_t type, const uint32_t* list);
// Set comparison over the types that take part in combos (4, 9, 10, 18 and 20-22 are ignored).
bool _ZorAreCombosEqual(const uint32_t* a, const uint32_t* b);

// Normalisers: 0 for the classic layout, 1 for the loader layout.
constexpr uint32_t ZOR_NORMALISER_CLASSIC = 0;
constexpr uint32_t ZOR_NORMALISER_LOADER = 1;
void _ZorNormaliseCombo(uint32_t normaliser, uint32_t* list);
// The combo of a capability mask (type bits as in FLB headers), then normalised.
void _ZorBuildComboFromMasks(uint32_t normaliser, uint32_t maskA, uint32_t maskB, uint32_t* list);
// The OR of the type bits of the list's types.
uint32_t _ZorGetComboCapabilityMask(const uint32_t* list);
bool _ZorIsLoaderLayoutCombo(const uint32_t* list);

// The combos the FLB allows the device. `count` in: capacity, out: number found.
// 0xC86E0005 for missing arguments or length 0; 0xC86E5000 for an FLB chain that does not end
// at its length or a combo-rules record list without its end record; 0xC86E5001 when the
// capacity runs out; 0xC86E0003 when the first entry is a compressed master.
ZOR_STATUS ZorGetAllowedImageTypesFromFlb(uint64_t id, const uint8_t* flb, uint32_t length,
                                          uint32_t (*lists)[ZOR_COMBO_LIST_SIZE], uint16_t* count);
// The same for an open adapter's four-part id.
ZOR_STATUS _ZorGetAllowedImageTypesForAdapter(KOR_ADAPTER_HANDLE adapter, const uint8_t* flb, uint32_t length,
                                              uint32_t (*lists)[ZOR_COMBO_LIST_SIZE], uint16_t* count);
// True when the list equals (as a set, after normalising each allowed combo for the list's
// layout) one of the allowed combos; any failure counts as not allowed.
bool ZorIsImageComboAllowed(uint64_t id, const uint8_t* flb, uint32_t length, const uint32_t* list);
// The types of the FLB's option-ROM component entries that match the device (any variant).
ZOR_STATUS _ZorGetFlbComponentTypes(uint64_t id, const uint8_t* flb, uint32_t length, uint32_t* list);
// Every component entry's type, whatever device it is for (0xC86E0006 at a non-FLB3 entry).
ZOR_STATUS _ZorGetFlbAllComponentTypes(const uint8_t* flb, uint32_t length, uint32_t* list);
bool _ZorIsLoaderLayoutFlb(uint64_t id, const uint8_t* flb, uint32_t length);
bool _ZorIsMultiComponentCombo(const uint32_t* list);
// Whether a built option ROM needs the CIVD record: for a multi-component combo, for a device
// the 10-gigabit module claims and classifies as its admin-command generation, and for a
// device the 100-gigabit module claims (both asked through the module registry).
ZOR_STATUS _ZorIsCivdRequired(const uint32_t* list, uint64_t id, bool* required);
// Every type of `needed` is in `present` (CLP also counts as present when the loader is).
bool _ZorHasAllTypes(const uint32_t* needed, const uint32_t* present);
// Appends the list unless it equals an excluded one or one already there.
void _ZorAddComboIfNew(uint32_t (*lists)[ZOR_COMBO_LIST_SIZE], uint16_t* count, const uint32_t* list,
                       uint32_t (*excluded)[ZOR_COMBO_LIST_SIZE], const uint16_t* excludedCount);

// Text forms: the names of a combo joined by "+" (returns the length written), and the names
// of a capability mask (returns the length written; the length query counts the same text).
// A name of a text form not in the table gives 0xC86E0005.
uint32_t _ZorComboToText(const uint32_t* list, char* text, uint32_t size);
uint32_t _ZorCapabilityMaskToText(uint32_t mask, char* text, uint32_t size);
uint32_t _ZorCapabilityMaskTextLength(uint32_t mask);
ZOR_STATUS _ZorComboFromText(const char* text, uint32_t* list);
