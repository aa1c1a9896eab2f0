// Steps of the run that the update library's topic folders define (the minimum-security-revision
// opt-in in srev/, the VPD update in vpd/, the key revocation in revocation/), and the common
// report entry, defined in pending_steps.cpp.
#pragma once

#include "list/vem_list.h"
#include "log/vem_result_codes.h"

// The minimum-security-revision opt-in.
VEM_STATUS VemOptIn(VEM_LIST* devices);
// The VPD update from the configuration entry's template.
VEM_STATUS VemUpdateVpd(VEM_LIST* devices);
// Marks the selected devices whose signature root of trust is to be revoked (-FusesRevokeSigROT).
VEM_STATUS VemSetFusesRevokeSigRot(VEM_LIST* devices);
// The two key-revocation walks.
VEM_STATUS VemUpdateSigRotKeys(VEM_LIST* devices);
VEM_STATUS VemUpdateOemRotKeys(VEM_LIST* devices);
// The common report entry: kind 0 the text inventory, 1 the XML inventory and update report,
// 2 the first OEM flow's discovery report, 3 the second OEM flow's result file; 1 for
// another kind.
constexpr uint32_t VEM_REPORT_TEXT_INVENTORY = 0;
constexpr uint32_t VEM_REPORT_XML_INVENTORY = 1;
constexpr uint32_t VEM_REPORT_OEM_H_DISCOVERY = 2;
constexpr uint32_t VEM_REPORT_OEM_D_RESULT = 3;
VEM_STATUS VemLogInventory(VEM_LIST* devices, const char* fileName, uint32_t kind);
