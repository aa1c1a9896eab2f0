// Branding names of the 40-gigabit family: one generic row per physical-function device id
// the family drives.
#include "kor_adapter.h"
#include "selk_i.h"

namespace {

constexpr uint16_t kAny16 = 0xFFFF;
constexpr uint8_t kAnyRevision = 0xFF;

const KOR_BRANDING_ENTRY kSelkBranding[] = {
    {KOR_MAKER_VENDOR_ID, 0x1572, kAny16, kAny16, kAnyRevision, 0, "Ethernet Controller 40G for SFP", ""},
    {KOR_MAKER_VENDOR_ID, 0x1574, kAny16, kAny16, kAnyRevision, 0, "Ethernet Controller 40G (default)", ""},
    {KOR_MAKER_VENDOR_ID, 0x1580, kAny16, kAny16, kAnyRevision, 0, "Ethernet Controller 40G for backplane", ""},
    {KOR_MAKER_VENDOR_ID, 0x1581, kAny16, kAny16, kAnyRevision, 0, "Ethernet Controller 40G for backplane", ""},
    {KOR_MAKER_VENDOR_ID, 0x1583, kAny16, kAny16, kAnyRevision, 0, "Ethernet Controller 40G for QSFP", ""},
    {KOR_MAKER_VENDOR_ID, 0x1584, kAny16, kAny16, kAnyRevision, 0, "Ethernet Controller 40G for QSFP", ""},
    {KOR_MAKER_VENDOR_ID, 0x1585, kAny16, kAny16, kAnyRevision, 0, "Ethernet Controller 40G for QSFP", ""},
    {KOR_MAKER_VENDOR_ID, 0x1586, kAny16, kAny16, kAnyRevision, 0, "Ethernet Controller 40G for 10GBASE-T", ""},
    {KOR_MAKER_VENDOR_ID, 0x1587, kAny16, kAny16, kAnyRevision, 0, "Ethernet Controller 40G for backplane", ""},
    {KOR_MAKER_VENDOR_ID, 0x1588, kAny16, kAny16, kAnyRevision, 0, "Ethernet Controller 40G for backplane", ""},
    {KOR_MAKER_VENDOR_ID, 0x1589, kAny16, kAny16, kAnyRevision, 0, "Ethernet Controller 40G for 10GBASE-T", ""},
    {KOR_MAKER_VENDOR_ID, 0x158A, kAny16, kAny16, kAnyRevision, 0, "Ethernet Controller 25G for SFP", ""},
    {KOR_MAKER_VENDOR_ID, 0x158B, kAny16, kAny16, kAnyRevision, 0, "Ethernet Controller 25G for SFP", ""},
    {KOR_MAKER_VENDOR_ID, 0x37CE, kAny16, kAny16, kAnyRevision, 0, "Ethernet Connection 40G for backplane", ""},
    {KOR_MAKER_VENDOR_ID, 0x37D0, kAny16, kAny16, kAnyRevision, 0, "Ethernet Connection 40G for SFP", ""},
    {KOR_MAKER_VENDOR_ID, 0x37D2, kAny16, kAny16, kAnyRevision, 0, "Ethernet Connection 40G for 10GBASE-T", ""},
};
constexpr uint32_t kSelkBrandingCount = sizeof(kSelkBranding) / sizeof(kSelkBranding[0]);

}  // namespace

KOR_STATUS _KorSelkGetBrandingString(KOR_DEVICE_LOCATION location, char* buffer, uint32_t* length) {
    if (!_KorSelkGetModuleInterface()->IsDevice(location)) {
        return KOR_WRONG_MODULE_FOR_DEVICE;
    }
    return _KorGetBrandingStringFromTable(location, buffer, length, kSelkBranding, kSelkBrandingCount);
}

KOR_STATUS _KorSelkGetBrandingStringFromIds(KOR_VENDOR_INFORMATION information, char* buffer, uint32_t* length) {
    return _KorGetBrandingStringFromIdsTable(&information, buffer, length, kSelkBranding, kSelkBrandingCount);
}
