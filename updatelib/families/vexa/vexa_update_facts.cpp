// The 100-gigabit family's update record: what the generic update code asks about the family.
#include "families/vem_family_update_facts.h"
#include "vexa_mac_types.h"

extern const VEM_FAMILY_UPDATE_FACTS VemVexaUpdateFacts;

const VEM_FAMILY_UPDATE_FACTS VemVexaUpdateFacts = {
    .ModuleId = KOR_VEXA_MODULE_ID, .NicTypeName = "100GB", .OromLomWord = 16, .PointersCountBlocks = true,
    // No preservation rows: its devices are written by the dual-bank update.
};
