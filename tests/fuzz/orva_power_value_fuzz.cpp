// Arbitrary texts through the port tool's reading of a maximum-power value (the second word
// of "max_pwr <power>") and the command line's syntax check of it. Nothing may crash, and a
// value read is at most 32766.5 W in half watts.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cmdline/orva_cmdline.h"
#include "families/vexa/orva_vexa_features.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    uint16_t halfWatts = 0xFFFF;
    const ORVA_STATUS status = _OrvaVexaTranslateMaxPowerValueToUint(text.c_str(), &halfWatts);
    if (status != ORVA_SUCCESS && status != ORVA_INVALID_PARAMETER) {
        abort();
    }
    if (status == ORVA_SUCCESS && halfWatts > 65533) {
        abort();
    }
    (void)OrvaIsPowerValueValid(text.c_str());
    return 0;
}
