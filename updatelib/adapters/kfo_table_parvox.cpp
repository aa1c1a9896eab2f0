// Fill rules of the 10-gigabit family (module id 3). A function reached through devlink gets
// the devlink set and nothing else. The family's update operations add their rules here (the
// devlink set's family operations, the dual-bank generation, the other generations by mode).
#include "adapters/kfo_fill_internal.h"

namespace {
const VEM_KFO_RULE kRules[] = {
    {_VemKfoUsesDevlink, VemDevlinkKfoEntries, VemDevlinkKfoEntryCount, true},
};
}  // namespace

const VEM_KFO_FAMILY_TABLE VemParvoxKfoTable = {kRules, sizeof(kRules) / sizeof(kRules[0])};
