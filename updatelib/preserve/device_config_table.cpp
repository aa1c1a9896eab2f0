// The device-configuration table: for each preservation rule set (and, in the 40-gigabit
// family, each NVM structure version) the rule arrays that apply; a MAC type names the set it
// takes in its facts. Searched from the first row; a requested version of 0 takes the first
// row of the set. The set kept by the firmware has no arrays: those devices are written by the
// dual-bank update, which hands the preservation level to the firmware.
#include "preserve/rules_gigabit_tengig.h"
#include "preserve/rules_selk.h"

namespace {

using namespace vem_rules;

template <uint32_t N>
constexpr uint32_t Count(const uint32_t (&)[N]) {
    return N;
}

constexpr VEM_DEVICE_CONFIG Row(KOR_PRESERVE_RULE_SET set, uint32_t version, const RuleList& preserve,
                                const RuleList& exclude, const RuleList* crc, const uint32_t* minimal,
                                uint32_t minimalCount) {
    return VEM_DEVICE_CONFIG{set,
                             version,
                             preserve.Rows,
                             preserve.Count,
                             exclude.Rows,
                             exclude.Count,
                             crc != nullptr ? crc->Rows : nullptr,
                             crc != nullptr ? crc->Count : 0,
                             minimal,
                             minimalCount};
}

constexpr VEM_DEVICE_CONFIG Empty(KOR_PRESERVE_RULE_SET set) {
    return VEM_DEVICE_CONFIG{set, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0};
}

#define SELK_ROW(version, preserve, crc, minimal) \
    Row(KOR_PRESERVE_RULES_40G_A, version, preserve, SELK_EXCLUDE, &crc, minimal, Count(minimal))
#define SQD_ROW(version, preserve)                                                                      \
    Row(KOR_PRESERVE_RULES_40G_B, version, preserve, SELK_SQD_EXCLUDE, &SELK_SQD_CRC, SELK_SQD_MINIMAL, \
        Count(SELK_SQD_MINIMAL))

}  // namespace

const VEM_DEVICE_CONFIG VemDeviceConfigTable[] = {
    Empty(KOR_PRESERVE_RULES_BY_FIRMWARE),
    SQD_ROW(0x1004, SELK_SQD_PRESERVE_1004),
    SQD_ROW(0x1003, SELK_SQD_PRESERVE_1003),
    SQD_ROW(0x1002, SELK_SQD_PRESERVE_1002),
    SQD_ROW(0x1001, SELK_SQD_PRESERVE_1001),
    SELK_ROW(0x4002, SELK_PRESERVE_4002, SELK_CRC_A, SELK_MINIMAL_A),
    SELK_ROW(0x4001, SELK_PRESERVE_4001, SELK_CRC_A, SELK_MINIMAL_A),
    SELK_ROW(0x4000, SELK_PRESERVE_4000, SELK_CRC_A, SELK_MINIMAL_A),
    SELK_ROW(0x3040, SELK_PRESERVE_3040, SELK_CRC_A, SELK_MINIMAL_A),
    SELK_ROW(0x3030, SELK_PRESERVE_3030, SELK_CRC_A, SELK_MINIMAL_A),
    SELK_ROW(0x3010, SELK_PRESERVE_3040, SELK_CRC_A, SELK_MINIMAL_A),
    SELK_ROW(0x3000, SELK_PRESERVE_3000, SELK_CRC_A, SELK_MINIMAL_A),
    SELK_ROW(0x2010, SELK_PRESERVE_3000, SELK_CRC_A, SELK_MINIMAL_A),
    SELK_ROW(0x2003, SELK_PRESERVE_2003, SELK_CRC_A, SELK_MINIMAL_A),
    SELK_ROW(0x2002, SELK_PRESERVE_2002, SELK_CRC_B, SELK_MINIMAL_A),
    SELK_ROW(0x2001, SELK_PRESERVE_2001, SELK_CRC_B, SELK_MINIMAL_B),
    SELK_ROW(0x2000, SELK_PRESERVE_2000, SELK_CRC_C, SELK_MINIMAL_B),
    SELK_ROW(0x1000, SELK_PRESERVE_1000, SELK_CRC_C, SELK_MINIMAL_B),
    Row(KOR_PRESERVE_RULES_10G_A, 0, TENGIG_PRESERVE_A, TENGIG_EXCLUDE_A, &TENGIG_CRC, TENGIG_MINIMAL,
        Count(TENGIG_MINIMAL)),
    Row(KOR_PRESERVE_RULES_10G_B, 0, TENGIG_PRESERVE_A, TENGIG_EXCLUDE_B, &TENGIG_CRC, TENGIG_MINIMAL,
        Count(TENGIG_MINIMAL)),
    Row(KOR_PRESERVE_RULES_10G_C, 0, TENGIG_PRESERVE_A, TENGIG_EXCLUDE_C, &TENGIG_CRC, TENGIG_MINIMAL,
        Count(TENGIG_MINIMAL)),
    Row(KOR_PRESERVE_RULES_10G_D, 0, TENGIG_PRESERVE_C, TENGIG_EXCLUDE_D, nullptr, TENGIG_MINIMAL,
        Count(TENGIG_MINIMAL)),
    Row(KOR_PRESERVE_RULES_10G_E, 0, TENGIG_PRESERVE_D, TENGIG_EXCLUDE_E, nullptr, TENGIG_MINIMAL,
        Count(TENGIG_MINIMAL)),
    Row(KOR_PRESERVE_RULES_GIGABIT_A, 0, GIGABIT_PRESERVE_A, GIGABIT_EXCLUDE_A, nullptr, GIGABIT_MINIMAL_A,
        Count(GIGABIT_MINIMAL_A)),
    Row(KOR_PRESERVE_RULES_GIGABIT_B, 0, GIGABIT_PRESERVE_B, GIGABIT_EXCLUDE_B, nullptr, GIGABIT_MINIMAL_B,
        Count(GIGABIT_MINIMAL_B)),
    Row(KOR_PRESERVE_RULES_GIGABIT_C, 0, GIGABIT_PRESERVE_C, GIGABIT_EXCLUDE_C, nullptr, GIGABIT_MINIMAL_B,
        Count(GIGABIT_MINIMAL_B)),
    Row(KOR_PRESERVE_RULES_GIGABIT_D, 0, GIGABIT_PRESERVE_D, GIGABIT_EXCLUDE_D, nullptr, GIGABIT_MINIMAL_B,
        Count(GIGABIT_MINIMAL_B)),
};

const uint32_t VemDeviceConfigTableSize = sizeof(VemDeviceConfigTable) / sizeof(VemDeviceConfigTable[0]);
static_assert(sizeof(VemDeviceConfigTable) / sizeof(VemDeviceConfigTable[0]) == 27,
              "the device-configuration table has 27 rows");
