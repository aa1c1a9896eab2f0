// The 10-gigabit family's diagnostic traits (parvox_diag_traits.h).
#include "parvox_diag_traits.h"

#include "brun_family_traits.h"
#include "public/parvox_mac_types.h"

namespace {

// The FCoE redirector: Tqd has a legacy mode beside its default one, Tqe and later the
// default mode alone; tqb steers an originator's frames by RX_ID.
const BRUN_MAC_TYPE_DIAGNOSTIC_TRAITS kMacTypes[] = {
    {KOR_MAC_TYPE_PARVOX_TQD, BRUN_MAC_TRAIT_FCOE_LEGACY_MODE},
    {KOR_MAC_TYPE_PARVOX_TQE, BRUN_MAC_TRAIT_FCOE_DEFAULT_MODE_ONLY},
    {KOR_MAC_TYPE_PARVOX_TQF_X, BRUN_MAC_TRAIT_FCOE_DEFAULT_MODE_ONLY},
    {KOR_MAC_TYPE_PARVOX_TQF_A, BRUN_MAC_TRAIT_FCOE_DEFAULT_MODE_ONLY},
    {KOR_MAC_TYPE_PARVOX_TQK, BRUN_MAC_TRAIT_FCOE_DEFAULT_MODE_ONLY},
    {KOR_MAC_TYPE_PARVOX_VQH, BRUN_MAC_TRAIT_FCOE_DEFAULT_MODE_ONLY},
};
const BRUN_FAMILY_DIAGNOSTIC_TRAITS kFamily = {0, kMacTypes, sizeof(kMacTypes) / sizeof(kMacTypes[0])};

}  // namespace

void _BrunParvoxRegisterDiagnosticTraits() { (void)BrunRegisterFamilyDiagnosticTraits(KOR_PARVOX_MODULE_ID, &kFamily); }
