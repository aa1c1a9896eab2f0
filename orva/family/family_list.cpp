// The families the port tool serves, each by the record in its folder, and the lookups over
// them.
#include "family/orva_family.h"

// Each family's record (orva/families/<family>/).
extern const ORVA_FAMILY_RECORD OrvaSelkFamilyRecord;
extern const ORVA_FAMILY_RECORD OrvaVexaFamilyRecord;

namespace {

const ORVA_FAMILY_RECORD* const kOrvaFamilies[] = {
    &OrvaSelkFamilyRecord,
    &OrvaVexaFamilyRecord,
};

}  // namespace

const ORVA_FAMILY_RECORD* OrvaGetFamilyOfModule(KOR_MODULE_ID id) {
    for (const ORVA_FAMILY_RECORD* family : kOrvaFamilies) {
        if (family->ModuleId == id) {
            return family;
        }
    }
    return nullptr;
}

const ORVA_FAMILY_RECORD* OrvaGetFamilyOfOptionsKind(uint32_t kind) {
    for (const ORVA_FAMILY_RECORD* family : kOrvaFamilies) {
        if (kind != ORVA_OPTIONS_NONE && family->OptionsKind == kind) {
            return family;
        }
    }
    return nullptr;
}

bool OrvaIsActiveOptionValid(const ORVA_DEVICE* device) {
    const ORVA_FAMILY_RECORD* family = device != nullptr ? OrvaGetFamilyOfOptionsKind(device->OptionsKind) : nullptr;
    return family == nullptr || family->IsActiveOptionValid == nullptr || family->IsActiveOptionValid(device);
}
