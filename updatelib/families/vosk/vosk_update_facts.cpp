// The gigabit family's update record: what the generic update code asks about the family.
#include "families/vem_family_update_facts.h"
#include "vosk_mac_types.h"

extern const VEM_FAMILY_UPDATE_FACTS VemVoskUpdateFacts;
// Its preservation rows (vosk_preserve_tables.cpp).
extern const VEM_FAMILY_PRESERVE_RULES VemVoskPreserveRules;

const VEM_FAMILY_UPDATE_FACTS VemVoskUpdateFacts = {
    .ModuleId = KOR_TREMIX_MODULE_ID,
    .NicTypeName = "1GB",
    .PreserveRules = &VemVoskPreserveRules,
    // The chipset hubs' LAN functions sit on the platform's bus beside whatever else is there.
    .IsOwnAdapter = KorGemloIsChipsetHub,
};
