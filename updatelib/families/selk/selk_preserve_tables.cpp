// The 40-gigabit family's rows of the device-configuration table (one per NVM structure
// version of each rule set: 40G_B is the 0x50003 type, 40G_A the 0x50001 type) and of the
// recovery table (the adapter-side records, the reserved areas behind pointer words 0x5A and
// 0x59, and the image-side records whose routines place the data).
#include "families/selk/selk_preserve_rules.h"
#include "recovery/vem_recovery.h"

extern const VEM_FAMILY_PRESERVE_RULES VemSelkPreserveRules;

namespace {

using namespace vem_rules;

#define SELK_ROW(version, preserve, crc, minimal) \
    ConfigRow(KOR_PRESERVE_RULES_40G_A, version, preserve, SELK_EXCLUDE, &crc, minimal, CountOf(minimal))
#define SQD_ROW(version, preserve)                                                                            \
    ConfigRow(KOR_PRESERVE_RULES_40G_B, version, preserve, SELK_SQD_EXCLUDE, &SELK_SQD_CRC, SELK_SQD_MINIMAL, \
              CountOf(SELK_SQD_MINIMAL))

const VEM_DEVICE_CONFIG kSelkRows[] = {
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
};
static_assert(sizeof(kSelkRows) / sizeof(kSelkRows[0]) == 17, "four 40G_B and thirteen 40G_A rows");

#undef SELK_ROW
#undef SQD_ROW

constexpr uint16_t kAll = 0xFFFF;
constexpr uint32_t kSubVendor = VEM_RECOVERY_ITEM_SUBSYSTEM_VENDOR_ID;
constexpr uint32_t kSubId = VEM_RECOVERY_ITEM_SUBSYSTEM_ID;
constexpr uint32_t kMng = VEM_RECOVERY_ITEM_MNG_MAC_ADDRESSES;
constexpr uint32_t kMacs = VEM_RECOVERY_ITEM_MAC_ADDRESSES;

// The adapter side: the sub-id area (pointer word 0x5A) and the secure section (0x59).
inline constexpr RuleList SELK_SQD_RECOVERY_SOURCE = Rules({
    R(VEM_LOCATION_POINTER, 0x5A, 9, 0, 4, kAll, kSubVendor),
    R(VEM_LOCATION_POINTER, 0x5A, 0xD, 0, 4, kAll, kSubId),
    R(VEM_LOCATION_POINTER, 0x59, 4, 0, 5, kAll, VEM_ITEM_PBA),
    R(VEM_LOCATION_POINTER, 0x59, 9, 0, 1, kAll, kMacs),
});
inline constexpr RuleList SELK_RECOVERY_SOURCE =
    InsertAfter(SELK_SQD_RECOVERY_SOURCE, VEM_ITEM_PBA, R(VEM_LOCATION_POINTER, 0x59, 9, 0, 1, kAll, kMng));

// The image side: the routines decide where the data goes.
inline constexpr RuleList SELK_SQD_RECOVERY_TARGET = Rules({
    R(VEM_LOCATION_MODULE_M3, 7, 0x25, 0, 4, kAll, kSubVendor, 0, _VemRecoverySubIdsEntry),
    R(VEM_LOCATION_MODULE_M3, 7, 0x27, 0, 4, kAll, kSubId, 0, _VemRecoverySubIdsEntry),
    R(VEM_LOCATION_DIRECT, 0x15, 0, 0, 5, kAll, VEM_ITEM_PBA, 0, _VemRecoveryPbaEntry),
    R(VEM_LOCATION_POINTER2, 0x48, 0x18, 0, 1, kAll, kMacs, 0, _VemRecoveryMacAddressesEntry),
});
inline constexpr RuleList SELK_RECOVERY_TARGET =
    InsertAfter(SELK_SQD_RECOVERY_TARGET, VEM_ITEM_PBA,
                R(VEM_LOCATION_POINTER2, 0x48, 0x17, 1, 1, kAll, kMng, 0, _VemRecoveryMngMacAddressesEntry));

static_assert(SELK_SQD_RECOVERY_SOURCE.Count == 4 && SELK_SQD_RECOVERY_TARGET.Count == 4);
static_assert(SELK_RECOVERY_SOURCE.Count == 5 && SELK_RECOVERY_TARGET.Count == 5);
static_assert(SELK_RECOVERY_SOURCE.Rows[3].Id == kMng && SELK_RECOVERY_TARGET.Rows[3].Id == kMng);

constexpr uint32_t kTarget = VEM_RECOVERY_TARGET_VERSION;

const VEM_DEVICE_CONFIG kSelkRecoveryRows[] = {
    ConfigRow(KOR_PRESERVE_RULES_40G_B, 0, SELK_SQD_RECOVERY_SOURCE, SELK_SQD_EXCLUDE, &SELK_SQD_CRC),
    ConfigRow(KOR_PRESERVE_RULES_40G_B, kTarget, SELK_SQD_RECOVERY_TARGET, SELK_SQD_EXCLUDE, &SELK_SQD_CRC),
    ConfigRow(KOR_PRESERVE_RULES_40G_A, 0, SELK_RECOVERY_SOURCE, SELK_EXCLUDE, &SELK_CRC_A),
    ConfigRow(KOR_PRESERVE_RULES_40G_A, kTarget, SELK_RECOVERY_TARGET, SELK_EXCLUDE, &SELK_CRC_A),
};

}  // namespace

const VEM_FAMILY_PRESERVE_RULES VemSelkPreserveRules = {
    .Rows = kSelkRows,
    .RowCount = sizeof(kSelkRows) / sizeof(kSelkRows[0]),
    .RecoveryRows = kSelkRecoveryRows,
    .RecoveryRowCount = sizeof(kSelkRecoveryRows) / sizeof(kSelkRecoveryRows[0]),
    .NvmStructureVersioned = true,
    .ModuleCrcInLowByte = true,
    .FeatureConfigParameters = true,
};
