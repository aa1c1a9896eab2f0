// The module registry and dispatch, and the branding-table lookup.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "parvox_mac_types.h"
#include "selk_mac_types.h"
#include "kor_adapter.h"
#include "kor_mac_type_facts.h"

namespace {

bool gClaims = false;
uint32_t gVersion = 0;
int gInitCalls = 0;
bool _IsDevice(KOR_DEVICE_LOCATION) { return gClaims; }
bool _IsDeviceFromIds(KOR_VENDOR_INFORMATION info) { return info.DeviceId == 0x1234; }
KOR_STATUS _MacType(KOR_DEVICE_LOCATION, KOR_MAC_TYPE* m) {
    *m = 0x30006;
    return 0;
}
KOR_STATUS _Init(KOR_DEVICE_LOCATION, KOR_DEVICE*, KOR_ADAPTER_HANDLE, uint32_t) {
    gInitCalls++;
    return 0;
}
uint32_t _Version() { return gVersion; }
const KOR_MODULE_INTERFACE kModule = {_IsDevice, _IsDeviceFromIds, _MacType, _Init,   nullptr,
                                      nullptr,   nullptr,          _Version, nullptr, nullptr};

class Modules : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = _KorGetRegisteredModule(KOR_PARVOX_MODULE_ID);
        gClaims = true;
        gVersion = KorModuleInterfaceVersions[KOR_PARVOX_MODULE_ID];
        gInitCalls = 0;
        ASSERT_EQ(_KorRegisterModule(KOR_PARVOX_MODULE_ID, &kModule), KOR_SUCCESS);
    }
    void TearDown() override { _KorRegisterModule(KOR_PARVOX_MODULE_ID, saved_); }
    const KOR_MODULE_INTERFACE* saved_ = nullptr;
};

TEST(ModuleRegistry, OnlyTheFourFamilyIdsArePresent) {
    for (uint32_t id = 0; id < 12; id++) {
        const bool present = id == 0 || id == 3 || id == 5 || id == 7;
        EXPECT_EQ(_KorIsModulePresent(id), present) << id;
        EXPECT_EQ(_KorRegisterModule(id, nullptr) == KOR_SUCCESS, present) << id;
    }
    for (uint32_t i = 0; i < KOR_MODULE_ID_COUNT; i++) {
        EXPECT_NE(KorModuleInterfaceVersions[i], 0u);
        for (uint32_t j = i + 1; j < KOR_MODULE_ID_COUNT; j++) {
            EXPECT_NE(KorModuleInterfaceVersions[i], KorModuleInterfaceVersions[j]);
        }
    }
}

KOR_MAC_TYPE _MacTypeFromIds(KOR_VENDOR_INFORMATION info) { return info.DeviceId == 0x1234 ? 0x30007 : 0; }
KOR_STATUS _PortNumber(KOR_ADAPTER_HANDLE, uint32_t* port) {
    *port = 3;
    return KOR_SUCCESS;
}
const KOR_MODULE_FAMILY_SERVICES kServices = {_MacTypeFromIds, _PortNumber};
const KOR_MODULE_FAMILY_SERVICES kNoServices = {nullptr, nullptr};

// The services a module registers answer for that module only, and only while it is the one
// installed at its id: installing another interface (or none) drops them.
TEST_F(Modules, ServicesAnswerWhileTheModuleThatRegisteredThemIsInstalled) {
    const KOR_VENDOR_INFORMATION ids{KOR_MAKER_VENDOR_ID, 0x1234, 0, 0, 0};
    uint32_t port = 0xEE;
    EXPECT_EQ(_KorModuleGetMacTypeFromIds(&ids, KOR_PARVOX_MODULE_ID), 0u) << "no services registered yet";
    EXPECT_EQ(_KorModuleGetPortNumber(nullptr, KOR_PARVOX_MODULE_ID, &port), KOR_NOT_IMPLEMENTED);

    ASSERT_EQ(_KorRegisterModuleServices(KOR_PARVOX_MODULE_ID, &kServices), KOR_SUCCESS);
    EXPECT_EQ(_KorGetRegisteredModuleServices(KOR_PARVOX_MODULE_ID), &kServices);
    EXPECT_EQ(_KorModuleGetMacTypeFromIds(&ids, KOR_PARVOX_MODULE_ID), 0x30007u);
    EXPECT_EQ(_KorModuleGetMacTypeFromIds(nullptr, KOR_PARVOX_MODULE_ID), 0u);
    EXPECT_EQ(_KorModuleGetMacTypeFromIds(&ids, KOR_SELK_MODULE_ID), 0u) << "another id has its own record";
    ASSERT_EQ(_KorModuleGetPortNumber(nullptr, KOR_PARVOX_MODULE_ID, &port), KOR_SUCCESS);
    EXPECT_EQ(port, 3u);
    EXPECT_EQ(_KorModuleGetPortNumber(nullptr, KOR_PARVOX_MODULE_ID, nullptr), KOR_INVALID_PARAMETER);

    ASSERT_EQ(_KorRegisterModuleServices(KOR_PARVOX_MODULE_ID, &kNoServices), KOR_SUCCESS);
    EXPECT_EQ(_KorModuleGetMacTypeFromIds(&ids, KOR_PARVOX_MODULE_ID), 0u) << "a null member cannot tell";
    EXPECT_EQ(_KorModuleGetPortNumber(nullptr, KOR_PARVOX_MODULE_ID, &port), KOR_NOT_IMPLEMENTED);

    ASSERT_EQ(_KorRegisterModuleServices(KOR_PARVOX_MODULE_ID, &kServices), KOR_SUCCESS);
    ASSERT_EQ(_KorRegisterModule(KOR_PARVOX_MODULE_ID, &kModule), KOR_SUCCESS);
    EXPECT_EQ(_KorGetRegisteredModuleServices(KOR_PARVOX_MODULE_ID), nullptr) << "re-installing drops the record";
    EXPECT_EQ(_KorModuleGetMacTypeFromIds(&ids, KOR_PARVOX_MODULE_ID), 0u);

    for (KOR_MODULE_ID absent : {1u, 2u, 4u, 6u, 8u, 9u, 10u}) {
        EXPECT_EQ(_KorRegisterModuleServices(absent, &kServices), KOR_INVALID_PARAMETER) << absent;
        EXPECT_EQ(_KorGetRegisteredModuleServices(absent), nullptr) << absent;
    }
}

// A MAC type from ids is the classification of the module that claims them.
TEST_F(Modules, MacTypeFromIdsIsTheClaimingModulesClassification) {
    const KOR_VENDOR_INFORMATION claimed{KOR_MAKER_VENDOR_ID, 0x1234, 0, 0, 0};
    const KOR_VENDOR_INFORMATION unclaimed{KOR_MAKER_VENDOR_ID, 0x4321, 0, 0, 0};
    EXPECT_EQ(_KorGetMacTypeFromIds(&claimed), 0u) << "a claiming module without the service";
    ASSERT_EQ(_KorRegisterModuleServices(KOR_PARVOX_MODULE_ID, &kServices), KOR_SUCCESS);
    EXPECT_EQ(_KorGetMacTypeFromIds(&claimed), 0x30007u);
    EXPECT_EQ(_KorGetMacTypeFromIds(&unclaimed), 0u);
    EXPECT_EQ(_KorGetMacTypeFromIds(nullptr), 0u);
}

// The adapter scan's device property is the answer of the claiming module's family: for every
// device, for the devices it lists (whose record must be read), or none without facts.
TEST_F(Modules, DevicePropertyIsTheClaimingModulesFamilysAnswer) {
    const KOR_FAMILY_FACTS* saved = KorGetFamilyFacts(KOR_PARVOX_MODULE_ID);
    const uint16_t listed[] = {0x1234};
    const KOR_FAMILY_FACTS every = {.Traits = KOR_FAMILY_TRAIT_PROPERTY_ON_EVERY_DEVICE};
    const KOR_FAMILY_FACTS someDevices = {.PropertyDeviceIds = listed, .PropertyDeviceIdCount = 1};
    const KOR_FAMILY_FACTS noDevices = {};
    const KOR_DEVICE_LOCATION location = {};
    ASSERT_EQ(_KorRegisterFamilyFacts(KOR_PARVOX_MODULE_ID, nullptr), KOR_SUCCESS);
    EXPECT_FALSE(_KorGetDeviceSpecialProperty(&location)) << "a family without facts";
    ASSERT_EQ(_KorRegisterFamilyFacts(KOR_PARVOX_MODULE_ID, &every), KOR_SUCCESS);
    EXPECT_TRUE(_KorGetDeviceSpecialProperty(&location));
    ASSERT_EQ(_KorRegisterFamilyFacts(KOR_PARVOX_MODULE_ID, &noDevices), KOR_SUCCESS);
    EXPECT_FALSE(_KorGetDeviceSpecialProperty(&location));
    ASSERT_EQ(_KorRegisterFamilyFacts(KOR_PARVOX_MODULE_ID, &someDevices), KOR_SUCCESS);
    EXPECT_FALSE(_KorGetDeviceSpecialProperty(&location)) << "no device record to read at the location";
    ASSERT_EQ(_KorRegisterFamilyFacts(KOR_PARVOX_MODULE_ID, &every), KOR_SUCCESS);
    gClaims = false;
    EXPECT_FALSE(_KorGetDeviceSpecialProperty(&location)) << "no module claims the location";
    _KorRegisterFamilyFacts(KOR_PARVOX_MODULE_ID, saved);
}

TEST_F(Modules, DispatchFindsTheClaimingModuleAndChecksItsIdentity) {
    KOR_MODULE_ID id = 99;
    EXPECT_TRUE(_KorFindModuleForLocation(KOR_DEVICE_LOCATION{}, &id));
    EXPECT_EQ(id, KOR_PARVOX_MODULE_ID);
    EXPECT_EQ(KorGetMacTypeFromLocation(KOR_DEVICE_LOCATION{}), 0x30006u);
    KOR_VENDOR_INFORMATION info{KOR_MAKER_VENDOR_ID, 0x1234, 0, 0, 0};
    EXPECT_TRUE(_KorFindModuleForIds(&info, &id));
    EXPECT_FALSE(_KorFindModuleForIds(nullptr, &id));
    EXPECT_TRUE(_KorCheckModuleInterfaceVersion(KOR_DEVICE_LOCATION{}));

    for (KOR_MODULE_ID absent : {1u, 2u, 4u, 6u, 8u, 9u}) {
        EXPECT_FALSE(_KorModuleIsDevice(KOR_DEVICE_LOCATION{}, absent));
        EXPECT_EQ(_KorGetModuleInterfaceVersion(absent), 0u);
        EXPECT_EQ(_KorModuleInitializeAdapter({}, nullptr, nullptr, 0, absent), KOR_MODULE_SIGNATURE_MISMATCH);
        char text[8];
        uint32_t length = sizeof(text);
        EXPECT_EQ(_KorModuleGetBrandingString({}, text, &length, absent), KOR_NOT_IMPLEMENTED);
    }
    char text[8];
    uint32_t length = sizeof(text);
    EXPECT_EQ(_KorModuleInitializeAdapter({}, nullptr, nullptr, 0, 10), KOR_WRONG_MODULE_FOR_DEVICE);
    EXPECT_EQ(_KorModuleGetBrandingString({}, text, &length, 10), KOR_WRONG_MODULE_FOR_DEVICE);

    EXPECT_EQ(_KorModuleInitializeAdapter({}, nullptr, nullptr, 0, KOR_PARVOX_MODULE_ID), KOR_SUCCESS);
    EXPECT_EQ(gInitCalls, 1);
    // A module with another identity still claims devices but never initialises one.
    gVersion = 0x11111111;
    EXPECT_EQ(_KorModuleInitializeAdapter({}, nullptr, nullptr, 0, KOR_PARVOX_MODULE_ID),
              KOR_MODULE_SIGNATURE_MISMATCH);
    EXPECT_EQ(gInitCalls, 1);
    EXPECT_TRUE(_KorFindModuleForLocation(KOR_DEVICE_LOCATION{}, nullptr));
    EXPECT_FALSE(_KorCheckModuleInterfaceVersion(KOR_DEVICE_LOCATION{}));

    gClaims = false;
    EXPECT_FALSE(_KorFindModuleForLocation(KOR_DEVICE_LOCATION{}, &id));
    EXPECT_EQ(KorGetMacTypeFromLocation(KOR_DEVICE_LOCATION{}), 0u);
    EXPECT_EQ(_KorModuleGetVirtualFunctionInfo({}, nullptr), KOR_WRONG_MODULE_FOR_DEVICE);
    EXPECT_FALSE(_KorGetDeviceSpecialProperty(nullptr));
}

const KOR_BRANDING_ENTRY kTable[] = {
    {KOR_MAKER_VENDOR_ID, 0x1572, 0x1E6C, 0x0002, 0xFF, 0, "Special Two-Port", ""},
    {KOR_MAKER_VENDOR_ID, 0x1572, 0xFFFF, 0xFFFF, 0x02, 0, "Revision Two", ""},
    {KOR_MAKER_VENDOR_ID, 0x1572, 0xFFFF, 0xFFFF, 0xFF, 0, "Generic", ""},
    {KOR_MAKER_VENDOR_ID, 0x1573, 0xFFFF, 0xFFFF, 0xFF, 0, nullptr, ""},
};

TEST(Branding, FirstMatchingRowWinsAndTheBufferRuleHolds) {
    struct Case {
        KOR_VENDOR_INFORMATION info;
        const char* name;
    };
    const Case cases[] = {
        {{KOR_MAKER_VENDOR_ID, 0x1572, 0x1E6C, 0x0002, 0x02}, "Special Two-Port"},
        {{KOR_MAKER_VENDOR_ID, 0x1572, 0x1E6C, 0x0003, 0x02}, "Revision Two"},
        {{KOR_MAKER_VENDOR_ID, 0x1572, 0x1E6C, 0x0003, 0x09}, "Generic"},
        {{KOR_MAKER_VENDOR_ID, 0x1573, 0, 0, 0}, "Unknown Device"},  // row without a name
        {{KOR_MAKER_VENDOR_ID, 0x9999, 0, 0, 0}, "Unknown Device"},
        {{0x1234, 0x1572, 0, 0, 0}, "Unknown Device"},
    };
    for (const Case& c : cases) {
        uint32_t length = 0;
        EXPECT_STREQ(_KorFindBrandingEntry(&c.info, kTable, 4, &length), c.name);
        EXPECT_EQ(length, strlen(c.name));
    }
    uint32_t length = 0;
    EXPECT_STREQ(_KorFindBrandingEntry(&cases[0].info, kTable, 0, &length), "Unknown Device");

    const KOR_VENDOR_INFORMATION generic = cases[2].info;  // "Generic", 7 characters
    char buffer[16];
    length = 8;
    EXPECT_EQ(_KorGetBrandingStringFromIdsTable(&generic, buffer, &length, kTable, 4), KOR_SUCCESS);
    EXPECT_STREQ(buffer, "Generic");
    length = 7;  // exactly the name's length: cut by one, "Not enough space"
    EXPECT_EQ(_KorGetBrandingStringFromIdsTable(&generic, buffer, &length, kTable, 4), KOR_NOT_ENOUGH_SPACE);
    EXPECT_STREQ(buffer, "Generi");
    EXPECT_EQ(length, 7u);
    length = 1;
    EXPECT_EQ(_KorGetBrandingStringFromIdsTable(&generic, buffer, &length, kTable, 4), KOR_NOT_ENOUGH_SPACE);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(_KorGetBrandingStringFromIdsTable(&generic, nullptr, &length, kTable, 4), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorGetBrandingStringFromTable({}, buffer, &length, nullptr, 4), KOR_INVALID_PARAMETER);
}

}  // namespace
