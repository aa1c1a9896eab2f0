// The names of the PHY type bits the firmware reports in its PHY capabilities (the low mask's
// bits are 0 to 63, the high mask's follow from 64), for the traces of the families whose
// firmware reports them.
#pragma once

#include <cstdint>

// The name of a PHY type bit; "unknown" for a bit without one.
const char* KorPhyTypeName(uint32_t bit);
