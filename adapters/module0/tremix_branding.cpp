// Branding names of the gigabit family: generic rows for the device ids whose generations
// the module opens with their own operations; other ids of the family answer "Unknown Device".
#include "kor_adapter.h"
#include "tremix_i.h"

namespace {

constexpr uint16_t kAny16 = 0xFFFF;
constexpr uint8_t kAnyRevision = 0xFF;

const KOR_BRANDING_ENTRY kTremixBranding[] = {
    {KOR_MAKER_VENDOR_ID, 0x1000, kAny16, kAny16, kAnyRevision, 0, "Gigabit Ethernet Controller (gqc)", ""},
    {KOR_MAKER_VENDOR_ID, 0x1001, kAny16, kAny16, kAnyRevision, 0, "Gigabit Ethernet Controller (gqd) for fiber", ""},
    {KOR_MAKER_VENDOR_ID, 0x1004, kAny16, kAny16, kAnyRevision, 0, "Gigabit Ethernet Controller (gqd)", ""},
    {KOR_MAKER_VENDOR_ID, 0x1008, kAny16, kAny16, kAnyRevision, 0, "Gigabit Ethernet Controller (gqe)", ""},
    {KOR_MAKER_VENDOR_ID, 0x100E, kAny16, kAny16, kAnyRevision, 0, "Gigabit Ethernet Controller (gqa)", ""},
    {KOR_MAKER_VENDOR_ID, 0x1075, kAny16, kAny16, kAnyRevision, 0, "Gigabit Ethernet Controller (gqh)", ""},
    {KOR_MAKER_VENDOR_ID, 0x1076, kAny16, kAny16, kAnyRevision, 0, "Gigabit Ethernet Controller (gqb)", ""},
    {KOR_MAKER_VENDOR_ID, 0x1079, kAny16, kAny16, kAnyRevision, 0, "Gigabit Ethernet Controller (gqf)", ""},
    {KOR_MAKER_VENDOR_ID, 0x107A, kAny16, kAny16, kAnyRevision, 0, "Gigabit Ethernet Controller (gqf) for fiber", ""},
    {KOR_MAKER_VENDOR_ID, 0x107B, kAny16, kAny16, kAnyRevision, 0, "Gigabit Ethernet Controller (gqf) for SerDes", ""},
    {KOR_MAKER_VENDOR_ID, 0x105E, kAny16, kAny16, kAnyRevision, 0, "Gigabit Ethernet Controller (gqi)", ""},
    {KOR_MAKER_VENDOR_ID, 0x108C, kAny16, kAny16, kAnyRevision, 0, "Gigabit Ethernet Controller (gqk)", ""},
    {KOR_MAKER_VENDOR_ID, 0x10D3, kAny16, kAny16, kAnyRevision, 0, "Gigabit Ethernet Controller (gql)", ""},
    {KOR_MAKER_VENDOR_ID, 0x1096, kAny16, kAny16, kAnyRevision, 0, "Gigabit Ethernet Controller (gqu)", ""},
    {KOR_MAKER_VENDOR_ID, 0x1098, kAny16, kAny16, kAnyRevision, 0, "Gigabit Ethernet Controller (gqu) for SerDes", ""},
    {KOR_MAKER_VENDOR_ID, 0x10BD, kAny16, kAny16, kAnyRevision, 0, "Gigabit Ethernet Controller (gqz)", ""},
    {KOR_MAKER_VENDOR_ID, 0x1502, kAny16, kAny16, kAnyRevision, 0, "Gigabit Ethernet Controller (gqhb2lan)", ""},
    {KOR_MAKER_VENDOR_ID, 0x15B7, kAny16, kAny16, kAnyRevision, 0, "Gigabit Ethernet Controller (gqhs)", ""},
    {KOR_MAKER_VENDOR_ID, 0x10A7, kAny16, kAny16, kAnyRevision, 0, "Gigabit Ethernet Controller (gqm)", ""},
    {KOR_MAKER_VENDOR_ID, 0x10C9, kAny16, kAny16, kAnyRevision, 0, "Gigabit Ethernet Controller (gqn)", ""},
    {KOR_MAKER_VENDOR_ID, 0x150E, kAny16, kAny16, kAnyRevision, 0, "Gigabit Ethernet Controller (gqs)", ""},
    {KOR_MAKER_VENDOR_ID, 0x1F45, kAny16, kAny16, kAnyRevision, 0, "Gigabit Ethernet Controller (gqaj) for 2500BASE-KX",
     ""},
    {KOR_MAKER_VENDOR_ID, 0x151F, kAny16, kAny16, kAnyRevision, 0, "Gigabit Ethernet Controller (gqai)", ""},
    {KOR_MAKER_VENDOR_ID, 0x1521, kAny16, kAny16, kAnyRevision, 0, "Gigabit Ethernet Controller (gqai)", ""},
    {KOR_MAKER_VENDOR_ID, 0x1522, kAny16, kAny16, kAnyRevision, 0, "Gigabit Ethernet Controller (gqai) for fiber", ""},
    {KOR_MAKER_VENDOR_ID, 0x1523, kAny16, kAny16, kAnyRevision, 0, "Gigabit Ethernet Controller (gqai) for backplane",
     ""},
    {KOR_MAKER_VENDOR_ID, 0x1524, kAny16, kAny16, kAnyRevision, 0, "Gigabit Ethernet Controller (gqai) for SGMII", ""},
    {KOR_MAKER_VENDOR_ID, 0x1533, kAny16, kAny16, kAnyRevision, 0, "Gigabit Ethernet Controller (gqab)", ""},
    {KOR_MAKER_VENDOR_ID, 0x157B, kAny16, kAny16, kAnyRevision, 0, "Gigabit Ethernet Controller (gqab)", ""},
    {KOR_MAKER_VENDOR_ID, 0x1532, kAny16, kAny16, kAnyRevision, 0, "Gigabit Ethernet Controller (gqac)", ""},
    {KOR_MAKER_VENDOR_ID, 0x15F2, kAny16, kAny16, kAnyRevision, 0, "Gigabit Ethernet Controller (gqag)", ""},
};
constexpr uint32_t kTremixBrandingCount = sizeof(kTremixBranding) / sizeof(kTremixBranding[0]);

}  // namespace

KOR_STATUS _KorTremixGetBrandingString(KOR_DEVICE_LOCATION location, char* buffer, uint32_t* length) {
    if (!_KorTremixGetModuleInterface()->IsDevice(location)) {
        return KOR_WRONG_MODULE_FOR_DEVICE;
    }
    return _KorGetBrandingStringFromTable(location, buffer, length, kTremixBranding, kTremixBrandingCount);
}

KOR_STATUS _KorTremixGetBrandingStringFromIds(KOR_VENDOR_INFORMATION information, char* buffer, uint32_t* length) {
    return _KorGetBrandingStringFromIdsTable(&information, buffer, length, kTremixBranding, kTremixBrandingCount);
}
