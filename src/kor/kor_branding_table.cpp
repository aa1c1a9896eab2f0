// The core's own branding data: gigabit devices that no module claims, and the replacement
// name of the one board whose EEPROM may ask for it.
#include "kor_names.h"

const KOR_BRANDING_ENTRY KOR_CORE_BRANDING_TABLE[KOR_CORE_BRANDING_COUNT] = {
    {KOR_MAKER_VENDOR_ID, 0x1085, 0xFFFF, 0xFFFF, 0xFF, 0, "Gigabit Ethernet Controller (Copper)", ""},
    {KOR_MAKER_VENDOR_ID, 0x108D, 0xFFFF, 0xFFFF, 0xFF, 0, "Gigabit Ethernet Controller (Fiber)", ""},
    {KOR_MAKER_VENDOR_ID, 0x108E, 0xFFFF, 0xFFFF, 0xFF, 0, "Gigabit Ethernet Controller (Serdes)", ""},
    {KOR_MAKER_VENDOR_ID, 0x1A38, 0xFFFF, 0xFFFF, 0xFF, 0, "Gigabit Ethernet Controller (Backplane)", ""},
    {KOR_MAKER_VENDOR_ID, 0x108F, 0xFFFF, 0xFFFF, 0xFF, 0, "Gigabit Ethernet Controller (LOM)", ""},
};

namespace {
constexpr char kOverrideName[] = "Dual Port Gigabit Server Adapter (OEM boards)";
static_assert(sizeof(kOverrideName) == KOR_BRANDING_OVERRIDE_LENGTH + 1, "the replacement name has 45 characters");
}  // namespace

const char* const KOR_BRANDING_OVERRIDE_NAME = kOverrideName;
