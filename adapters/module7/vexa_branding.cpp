// Branding names of the 100-gigabit family: one row per device id (the family's generic
// names; rows of a given subsystem would come before the generic row of their device id).
#include "kor_adapter.h"
#include "vexa_i.h"

namespace {

constexpr uint16_t kAny16 = 0xFFFF;
constexpr uint8_t kAnyRevision = 0xFF;

const KOR_BRANDING_ENTRY kVexaBranding[] = {
    {KOR_MAKER_VENDOR_ID, 0x0DBD, kAny16, kAny16, kAnyRevision, 0, "Ethernet Switch Controller 100G", ""},
    {KOR_MAKER_VENDOR_ID, 0x1590, kAny16, kAny16, kAnyRevision, 0, "Ethernet Controller 100G (default)", ""},
    {KOR_MAKER_VENDOR_ID, 0x1591, kAny16, kAny16, kAnyRevision, 0, "Ethernet Controller 100G for backplane", ""},
    {KOR_MAKER_VENDOR_ID, 0x1592, kAny16, kAny16, kAnyRevision, 0, "Ethernet Controller 100G for QSFP", ""},
    {KOR_MAKER_VENDOR_ID, 0x1593, kAny16, kAny16, kAnyRevision, 0, "Ethernet Controller 100G for SFP", ""},
    {KOR_MAKER_VENDOR_ID, 0x1598, kAny16, kAny16, kAnyRevision, 0, "Ethernet Controller 50G for backplane", ""},
    {KOR_MAKER_VENDOR_ID, 0x1599, kAny16, kAny16, kAnyRevision, 0, "Ethernet Controller 50G for QSFP", ""},
    {KOR_MAKER_VENDOR_ID, 0x159A, kAny16, kAny16, kAnyRevision, 0, "Ethernet Controller 50G for SFP", ""},
    {KOR_MAKER_VENDOR_ID, 0x159B, kAny16, kAny16, kAnyRevision, 0, "Ethernet Controller 25G for SFP", ""},
    {KOR_MAKER_VENDOR_ID, 0x1888, kAny16, kAny16, kAnyRevision, 0, "Ethernet Controller 100G (default)", ""},
    {KOR_MAKER_VENDOR_ID, 0x188A, kAny16, kAny16, kAnyRevision, 0, "Ethernet Connection 100G for backplane", ""},
    {KOR_MAKER_VENDOR_ID, 0x12D3, kAny16, kAny16, kAnyRevision, 0, "Ethernet Controller 200G for QSFP", ""},
};
constexpr uint32_t kVexaBrandingCount = sizeof(kVexaBranding) / sizeof(kVexaBranding[0]);

}  // namespace

KOR_STATUS _KorVexaGetBrandingString(KOR_DEVICE_LOCATION location, char* buffer, uint32_t* length) {
    const KOR_MODULE_INTERFACE* module = _KorVexaGetModuleInterface();
    if (!module->IsDevice(location)) {
        return KOR_WRONG_MODULE_FOR_DEVICE;
    }
    return _KorGetBrandingStringFromTable(location, buffer, length, kVexaBranding, kVexaBrandingCount);
}

KOR_STATUS _KorVexaGetBrandingStringFromIds(KOR_VENDOR_INFORMATION information, char* buffer, uint32_t* length) {
    return _KorGetBrandingStringFromIdsTable(&information, buffer, length, kVexaBranding, kVexaBrandingCount);
}
