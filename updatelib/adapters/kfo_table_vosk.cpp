// Fill rules of the server gigabit family (module id 0). The family's update operations add
// their rules here (by MAC type and access mode); until they exist the family keeps the
// generic defaults only.
#include "adapters/kfo_fill_internal.h"

const VEM_KFO_FAMILY_TABLE VemVoskKfoTable = {nullptr, 0};
