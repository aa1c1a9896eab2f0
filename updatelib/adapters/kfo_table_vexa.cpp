// Fill rules of the 100-gigabit family (module id 7). A function reached through devlink gets
// the devlink set of the 10-gigabit family and three further emptied slots, and nothing
// else. The family's update operations add their rules here (the operations installed
// first, recovery and normal mode, both modes by MAC type, the utility-image PHY variant).
#include "adapters/kfo_fill_internal.h"

namespace {
const VEM_KFO_RULE kRules[] = {
    {_VemKfoUsesDevlink, VemDevlinkKfoEntries, VemDevlinkKfoEntryCount, false},
    {_VemKfoUsesDevlink, VemVexaDevlinkKfoEntries, VemVexaDevlinkKfoEntryCount, true},
};
}  // namespace

const VEM_KFO_FAMILY_TABLE VemVexaKfoTable = {kRules, sizeof(kRules) / sizeof(kRules[0])};
