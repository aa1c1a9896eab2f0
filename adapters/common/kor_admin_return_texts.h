// The texts of the return codes the firmware puts in an admin command's completion (the
// families whose firmware answers admin commands share the codes 0 to 29).
#pragma once

#include <cstdint>

// The text of a return code; `unknown` (the family's own wording) for a code without one.
const char* KorAdminReturnCodeText(uint32_t code, const char* unknown);
