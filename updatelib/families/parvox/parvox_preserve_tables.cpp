// The 10-gigabit family's rows of the device-configuration table (one per rule set) and of the
// recovery table (rule sets 10G_A, 10G_B and 10G_C: the 0x30005, 0x30006 and 0x30004 types).
#include "families/parvox/parvox_preserve_rules.h"
#include "recovery/vem_recovery.h"

extern const VEM_FAMILY_PRESERVE_RULES VemParvoxPreserveRules;

namespace {

using namespace vem_rules;

const VEM_DEVICE_CONFIG kParvoxRows[] = {
    ConfigRow(KOR_PRESERVE_RULES_10G_A, 0, TENGIG_PRESERVE_A, TENGIG_EXCLUDE_A, &TENGIG_CRC, TENGIG_MINIMAL,
              CountOf(TENGIG_MINIMAL)),
    ConfigRow(KOR_PRESERVE_RULES_10G_B, 0, TENGIG_PRESERVE_A, TENGIG_EXCLUDE_B, &TENGIG_CRC, TENGIG_MINIMAL,
              CountOf(TENGIG_MINIMAL)),
    ConfigRow(KOR_PRESERVE_RULES_10G_C, 0, TENGIG_PRESERVE_A, TENGIG_EXCLUDE_C, &TENGIG_CRC, TENGIG_MINIMAL,
              CountOf(TENGIG_MINIMAL)),
    ConfigRow(KOR_PRESERVE_RULES_10G_D, 0, TENGIG_PRESERVE_C, TENGIG_EXCLUDE_D, nullptr, TENGIG_MINIMAL,
              CountOf(TENGIG_MINIMAL)),
    ConfigRow(KOR_PRESERVE_RULES_10G_E, 0, TENGIG_PRESERVE_D, TENGIG_EXCLUDE_E, nullptr, TENGIG_MINIMAL,
              CountOf(TENGIG_MINIMAL)),
};

constexpr uint16_t kAll = 0xFFFF;

// The 10-gigabit rows pair each record with itself.
constexpr uint32_t kSanMacs = 7;
constexpr uint32_t kLanMac0 = 2;
constexpr uint32_t kLanMac1 = 3;
inline constexpr RuleList TENGIG_RECOVERY = Rules({
    R(VEM_LOCATION_POINTER, 0x28, 0, 0, 6, kAll, kSanMacs, 0, _VemRecoverySanMacAddressesEntry),
    R(VEM_LOCATION_POINTER, 9, 1, 0, 3, kAll, kLanMac0, 0, _VemRecoveryMacAddressEntry),
    R(VEM_LOCATION_POINTER, 0xA, 1, 0, 3, kAll, kLanMac1, 0, _VemRecoveryMacAddressEntry),
});

static_assert(TENGIG_RECOVERY.Count == 3);

constexpr uint32_t kTarget = VEM_RECOVERY_TARGET_VERSION;

const VEM_DEVICE_CONFIG kParvoxRecoveryRows[] = {
    ConfigRow(KOR_PRESERVE_RULES_10G_A, kTarget, TENGIG_RECOVERY, TENGIG_EXCLUDE_A, nullptr),
    ConfigRow(KOR_PRESERVE_RULES_10G_B, kTarget, TENGIG_RECOVERY, TENGIG_EXCLUDE_A, nullptr),
    ConfigRow(KOR_PRESERVE_RULES_10G_C, kTarget, TENGIG_RECOVERY, TENGIG_EXCLUDE_A, nullptr),
};

}  // namespace

const VEM_FAMILY_PRESERVE_RULES VemParvoxPreserveRules = {
    .Rows = kParvoxRows,
    .RowCount = sizeof(kParvoxRows) / sizeof(kParvoxRows[0]),
    .RecoveryRows = kParvoxRecoveryRows,
    .RecoveryRowCount = sizeof(kParvoxRecoveryRows) / sizeof(kParvoxRecoveryRows[0]),
    .NvmStructureVersioned = false,
    .ModuleCrcInLowByte = false,
    .FeatureConfigParameters = false,
};
