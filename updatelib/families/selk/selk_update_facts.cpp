// The 40-gigabit family's update record: what the generic update code asks about the family.
#include "families/selk/vem_selk_family.h"
#include "families/vem_family_update_facts.h"

extern const VEM_FAMILY_UPDATE_FACTS VemSelkUpdateFacts;
// Its preservation rows (selk_preserve_tables.cpp).
extern const VEM_FAMILY_PRESERVE_RULES VemSelkPreserveRules;

const VEM_FAMILY_UPDATE_FACTS VemSelkUpdateFacts = {
    .ModuleId = KOR_MODULE_40G,
    .NicTypeName = "40GB",
    .OromLomWord = 16,
    .PointersCountBlocks = true,
    .IsSupportedFunction = _VemSelkIsSupportedDeviceId,
    .PreserveRules = &VemSelkPreserveRules,
};
