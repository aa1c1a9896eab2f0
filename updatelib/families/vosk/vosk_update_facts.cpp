// The gigabit family's update record: what the generic update code asks about the family.
#include "families/vem_family_update_facts.h"

extern const VEM_FAMILY_UPDATE_FACTS VemVoskUpdateFacts;
// Its preservation rows (vosk_preserve_tables.cpp).
extern const VEM_FAMILY_PRESERVE_RULES VemVoskPreserveRules;

const VEM_FAMILY_UPDATE_FACTS VemVoskUpdateFacts = {
    .ModuleId = KOR_MODULE_GIGABIT,
    .NicTypeName = "1GB",
    .OromLomWord = 3,  // the older configuration word
    .UnsetLomWordMeansOrom = false,
    .PointersCountBlocks = false,
    .PhyIdFirmwareDeviceId = 0,
    .PhyIdRegisterDeviceIds = nullptr,
    .PhyIdRegisterDeviceIdCount = 0,
    .IsSupportedFunction = nullptr,
    .PreserveRules = &VemVoskPreserveRules,
};
