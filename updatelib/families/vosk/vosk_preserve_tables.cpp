// The gigabit family's rows of the device-configuration table, one per rule set (no recovery).
#include "families/vosk/vosk_preserve_rules.h"

extern const VEM_FAMILY_PRESERVE_RULES VemVoskPreserveRules;

namespace {

using namespace vem_rules;

const VEM_DEVICE_CONFIG kVoskRows[] = {
    ConfigRow(KOR_PRESERVE_RULES_GIGABIT_A, 0, GIGABIT_PRESERVE_A, GIGABIT_EXCLUDE_A, nullptr, GIGABIT_MINIMAL_A,
              CountOf(GIGABIT_MINIMAL_A)),
    ConfigRow(KOR_PRESERVE_RULES_GIGABIT_B, 0, GIGABIT_PRESERVE_B, GIGABIT_EXCLUDE_B, nullptr, GIGABIT_MINIMAL_B,
              CountOf(GIGABIT_MINIMAL_B)),
    ConfigRow(KOR_PRESERVE_RULES_GIGABIT_C, 0, GIGABIT_PRESERVE_C, GIGABIT_EXCLUDE_C, nullptr, GIGABIT_MINIMAL_B,
              CountOf(GIGABIT_MINIMAL_B)),
    ConfigRow(KOR_PRESERVE_RULES_GIGABIT_D, 0, GIGABIT_PRESERVE_D, GIGABIT_EXCLUDE_D, nullptr, GIGABIT_MINIMAL_B,
              CountOf(GIGABIT_MINIMAL_B)),
};

}  // namespace

const VEM_FAMILY_PRESERVE_RULES VemVoskPreserveRules = {
    .Rows = kVoskRows,
    .RowCount = sizeof(kVoskRows) / sizeof(kVoskRows[0]),
    .RecoveryRows = nullptr,
    .RecoveryRowCount = 0,
    .NvmStructureVersioned = false,
    .ModuleCrcInLowByte = false,
    .FeatureConfigParameters = false,
};
