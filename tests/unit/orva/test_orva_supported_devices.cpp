// Which functions the tool takes: the MAC types whose facts name the port configuration tool,
// every device of them or only the maker's devices their facts list.
#include <gtest/gtest.h>

#include <memory>

#include "brun.h"
#include "devices/orva_device.h"
#include "kor_adapter.h"
#include "selk_mac_types.h"
#include "vexa_mac_types.h"

namespace {

// A module of the test's own at the 40-gigabit or 100-gigabit id that claims every location
// and gives it the MAC type the case names.
KOR_MAC_TYPE gMacType = 0;
bool _ClaimsEverything(KOR_DEVICE_LOCATION) { return true; }
KOR_STATUS _GiveMacType(KOR_DEVICE_LOCATION, KOR_MAC_TYPE* macType) {
    *macType = gMacType;
    return KOR_SUCCESS;
}
const KOR_MODULE_INTERFACE kStandIn = {_ClaimsEverything, nullptr, _GiveMacType, nullptr, nullptr,
                                       nullptr,           nullptr, nullptr,      nullptr, nullptr};

TEST(OrvaSupportedDevices, TheFactsOfTheMacTypeChooseTheFunctions) {
    struct Case {
        KOR_MAC_TYPE mac;
        uint16_t vendor;
        uint16_t device;
        bool supported;
    } cases[] = {
        {KOR_MAC_TYPE_VEXA, KOR_MAKER_VENDOR_ID, 0x1592, true},  // every device of the type
        {KOR_MAC_TYPE_VEXA_VQF, 0x1234, 0x0001, true},
        {KOR_MAC_TYPE_SELK, KOR_MAKER_VENDOR_ID, 0x1583, true},  // the listed devices only
        {KOR_MAC_TYPE_SELK, KOR_MAKER_VENDOR_ID, 0x0D58, true},
        {KOR_MAC_TYPE_SELK, KOR_MAKER_VENDOR_ID, 0x1572, false},
        {KOR_MAC_TYPE_SELK, 0x1234, 0x1583, false},  // another maker's id
        {KOR_MAC_TYPE_SELK_SQD, KOR_MAKER_VENDOR_ID, 0x1583, false},
        {KOR_MAC_TYPE_SELK_OTHER, KOR_MAKER_VENDOR_ID, 0x1583, false},
    };
    const KOR_MODULE_INTERFACE* saved40 = _KorGetRegisteredModule(KOR_SELK_MODULE_ID);
    const KOR_MODULE_INTERFACE* saved100 = _KorGetRegisteredModule(KOR_VEXA_MODULE_ID);
    auto node = std::make_unique<BRUN_ADAPTER_NODE>();
    for (const Case& c : cases) {
        // The stand-in answers at the id of the case's family; the other id is empty.
        const bool fortyGig = KorMacTypeModule(c.mac) == KOR_SELK_MODULE_ID;
        ASSERT_EQ(_KorRegisterModule(KOR_SELK_MODULE_ID, fortyGig ? &kStandIn : nullptr), KOR_SUCCESS);
        ASSERT_EQ(_KorRegisterModule(KOR_VEXA_MODULE_ID, fortyGig ? nullptr : &kStandIn), KOR_SUCCESS);
        gMacType = c.mac;
        node->Device.VendorId = c.vendor;
        node->Device.DeviceId = c.device;
        EXPECT_EQ(OrvaIsDeviceSupported(node.get()), c.supported) << std::hex << c.mac << " " << c.device;
    }
    _KorRegisterModule(KOR_SELK_MODULE_ID, saved40);
    _KorRegisterModule(KOR_VEXA_MODULE_ID, saved100);
    EXPECT_FALSE(OrvaIsDeviceSupported(nullptr));
}

}  // namespace
