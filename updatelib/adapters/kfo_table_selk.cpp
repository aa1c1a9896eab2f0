// Fill rules of the 40-gigabit family (module id 5). The family's update operations add
// their rules here (recovery mode, normal mode by MAC type, every mode, access modes); until
// they exist the family keeps the generic defaults only.
#include "adapters/kfo_fill_internal.h"

const VEM_KFO_FAMILY_TABLE VemSelkKfoTable = {nullptr, 0};
