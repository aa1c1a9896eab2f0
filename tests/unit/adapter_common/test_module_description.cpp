// The module interface built from a family's description: classification by the identity the
// location's configuration header gives, the refusal of a function that is not the family's,
// the checks of the outputs and the registration with the access layer.
#include <gtest/gtest.h>

#include "selk_mac_types.h"
#include "host_fixture.h"
#include "kor_module_description.h"
#include "kor_module_tables.h"
#include "kor_os.h"
#include "kor_os_pci.h"
#include "kor_pci.h"

namespace {

constexpr KOR_MODULE_ID kDescribedId = KOR_SELK_MODULE_ID;
constexpr KOR_MAC_TYPE kDescribedMacType = 0x50042;

// What the described family saw and answers.
struct DescribedState {
    uint16_t ClaimedDeviceId = 0;
    KOR_VENDOR_INFORMATION LastIds = {};
    int IdCalls = 0;
    int InitializeCalls = 0;
    KOR_ADAPTER_HANDLE InitializeHandle = nullptr;
    uint32_t InitializeFlags = 0;
    KOR_STATUS InitializeResult = KOR_SUCCESS;
    int PortCalls = 0;
};
DescribedState gDescribed;

bool _DescribedIsDevice(const KOR_VENDOR_INFORMATION& ids) {
    gDescribed.IdCalls++;
    gDescribed.LastIds = ids;
    return ids.VendorId == KOR_MAKER_VENDOR_ID && ids.DeviceId == gDescribed.ClaimedDeviceId;
}
KOR_MAC_TYPE _DescribedMacType(const KOR_VENDOR_INFORMATION& ids) {
    return _DescribedIsDevice(ids) ? kDescribedMacType : 0;
}
KOR_STATUS _DescribedInitialize(KOR_DEVICE_LOCATION, KOR_DEVICE*, KOR_ADAPTER_HANDLE* handle, uint32_t flags) {
    gDescribed.InitializeCalls++;
    gDescribed.InitializeHandle = *handle;
    gDescribed.InitializeFlags = flags;
    return gDescribed.InitializeResult;
}
KOR_STATUS _DescribedBranding(KOR_DEVICE_LOCATION, char*, uint32_t*) { return KOR_SUCCESS; }
KOR_STATUS _DescribedBrandingFromIds(KOR_VENDOR_INFORMATION, char*, uint32_t*) { return KOR_SUCCESS; }
KOR_STATUS _DescribedPort(KOR_ADAPTER_HANDLE handle, uint32_t* port) {
    gDescribed.PortCalls++;
    *port = (uint32_t) reinterpret_cast<uintptr_t>(handle) + 1;
    return KOR_SUCCESS;
}

constexpr KOR_MODULE_DESCRIPTION kDescribed = {
    kDescribedId,       _DescribedIsDevice,        _DescribedMacType, _DescribedInitialize,
    _DescribedBranding, _DescribedBrandingFromIds, _DescribedPort,    nullptr,
};
using Described = KorDescribedModule<kDescribed>;

// A description at an id the access layer does not offer.
constexpr KOR_MODULE_DESCRIPTION kAbsentId = {
    1,
    _DescribedIsDevice,
    _DescribedMacType,
    _DescribedInitialize,
    _DescribedBranding,
    _DescribedBrandingFromIds,
    _DescribedPort,
    nullptr,
};

// Descriptions that each lack one member the built operations call without a check.
constexpr KOR_MODULE_DESCRIPTION kWithoutIds = {
    kDescribedId,   nullptr, _DescribedMacType, _DescribedInitialize, _DescribedBranding, _DescribedBrandingFromIds,
    _DescribedPort, nullptr,
};
constexpr KOR_MODULE_DESCRIPTION kWithoutMacType = {
    kDescribedId,       _DescribedIsDevice,        nullptr,        _DescribedInitialize,
    _DescribedBranding, _DescribedBrandingFromIds, _DescribedPort, nullptr,
};
constexpr KOR_MODULE_DESCRIPTION kWithoutBringUp = {
    kDescribedId,       _DescribedIsDevice,        _DescribedMacType, nullptr,
    _DescribedBranding, _DescribedBrandingFromIds, _DescribedPort,    nullptr,
};
constexpr KOR_MODULE_DESCRIPTION kWithoutPort = {
    kDescribedId,       _DescribedIsDevice,        _DescribedMacType, _DescribedInitialize,
    _DescribedBranding, _DescribedBrandingFromIds, nullptr,           nullptr,
};
// Without the branding texts and the slot filler, which the access layer and the adapter list
// check themselves.
constexpr KOR_MODULE_DESCRIPTION kWithoutOptional = {
    kDescribedId, _DescribedIsDevice, _DescribedMacType, _DescribedInitialize, nullptr,
    nullptr,      _DescribedPort,     nullptr,
};

KOR_ADAPTER_HANDLE _DescribedHandle(uintptr_t value) { return reinterpret_cast<KOR_ADAPTER_HANDLE>(value); }

KOR_DEVICE_LOCATION _DescribedLocation(uint8_t bus) {
    KOR_DEVICE_LOCATION location{};
    location.Bus = bus;
    location.DeviceFunction = KorMakeDeviceFunction(0, 0);
    return location;
}

// The location of function 0 of a bus as the scan of the host gives it.
KOR_DEVICE_LOCATION _DescribedScanned(uint8_t bus) {
    const KOR_DEVICE_LOCATION wanted = _DescribedLocation(bus);
    KOR_DEVICE_LOCATION found{};
    EXPECT_EQ(_KorLookupScannedLocation(&wanted, &found), KOR_SUCCESS) << std::hex << (int)bus;
    return found;
}

class DescribedModule : public lumora_test::SimulatedHostTest {
protected:
    void SetUp() override {
        SimulatedHostTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartOs(hostsim::Host::preset("default")));
        gDescribed = DescribedState{};
        uint16_t count = 0;
        ASSERT_EQ(KorScanPciBus(nullptr, &count), KOR_NOT_ENOUGH_SPACE);
        claimed_ = _DescribedScanned(0x5e);
        unclaimed_ = _DescribedScanned(0x18);
        ASSERT_EQ(KorReadPciConfigSpace(Claimed(), header_, 16), KOR_SUCCESS);
        gDescribed.ClaimedDeviceId = (uint16_t)(header_[0] >> 16);
    }

    // The 40-gigabit and the gigabit function of the default host; no function on bus 0x77.
    KOR_DEVICE_LOCATION Claimed() const { return claimed_; }
    KOR_DEVICE_LOCATION Unclaimed() const { return unclaimed_; }
    static KOR_DEVICE_LOCATION Empty() { return _DescribedLocation(0x77); }

    KOR_DEVICE_LOCATION claimed_{};
    KOR_DEVICE_LOCATION unclaimed_{};
    uint32_t header_[16] = {};
};

TEST_F(DescribedModule, ClassifiesTheIdentityTheConfigurationHeaderGives) {
    EXPECT_TRUE(Described::Interface.IsDevice(Claimed()));
    EXPECT_EQ(gDescribed.LastIds.VendorId, (uint16_t)header_[0]);
    EXPECT_EQ(gDescribed.LastIds.DeviceId, (uint16_t)(header_[0] >> 16));
    EXPECT_EQ(gDescribed.LastIds.Revision, (uint8_t)header_[2]);
    EXPECT_EQ(gDescribed.LastIds.SubsystemVendorId, (uint16_t)header_[11]);
    EXPECT_EQ(gDescribed.LastIds.SubsystemId, (uint16_t)(header_[11] >> 16));
    EXPECT_FALSE(Described::Interface.IsDevice(Unclaimed()));

    KOR_MAC_TYPE macType = 1;
    EXPECT_EQ(Described::Interface.GetMacType(Claimed(), &macType), KOR_SUCCESS);
    EXPECT_EQ(macType, kDescribedMacType);
    EXPECT_EQ(Described::Interface.GetMacType(Unclaimed(), &macType), KOR_SUCCESS);
    EXPECT_EQ(macType, 0u);
    EXPECT_EQ(Described::Interface.GetMacType(Claimed(), nullptr), KOR_INVALID_PARAMETER);

    // Where no function answers, the family is not asked at all.
    const int calls = gDescribed.IdCalls;
    macType = 1;
    EXPECT_FALSE(Described::Interface.IsDevice(Empty()));
    EXPECT_EQ(Described::Interface.GetMacType(Empty(), &macType), KOR_SUCCESS);
    EXPECT_EQ(macType, 0u);
    EXPECT_EQ(gDescribed.IdCalls, calls);
}

TEST_F(DescribedModule, BringsUpOnlyTheFamilysFunctionsWithTheCallersHandle) {
    KOR_DEVICE device = {};
    EXPECT_EQ(Described::Interface.InitializeAdapter(Unclaimed(), &device, _DescribedHandle(7), 0x10),
              KOR_WRONG_MODULE_FOR_DEVICE);
    EXPECT_EQ(gDescribed.InitializeCalls, 0);

    gDescribed.InitializeResult = KOR_FLASH_READ_FAILED;
    EXPECT_EQ(Described::Interface.InitializeAdapter(Claimed(), &device, _DescribedHandle(7), 0x10),
              KOR_FLASH_READ_FAILED);
    EXPECT_EQ(gDescribed.InitializeCalls, 1);
    EXPECT_EQ(gDescribed.InitializeHandle, _DescribedHandle(7));
    EXPECT_EQ(gDescribed.InitializeFlags, 0x10u);
}

TEST_F(DescribedModule, AnswersTheCoresQuestionsAndChecksOutputs) {
    EXPECT_TRUE(Described::Interface.IsPresent());
    EXPECT_EQ(Described::Interface.GetInterfaceVersion(), KorModuleInterfaceVersions[kDescribedId]);
    EXPECT_EQ(Described::Interface.GetBrandingString, _DescribedBranding);
    EXPECT_EQ(Described::Interface.GetBrandingStringFromIds, _DescribedBrandingFromIds);

    KOR_VENDOR_INFORMATION ids = {KOR_MAKER_VENDOR_ID, gDescribed.ClaimedDeviceId, 0, 0, 0};
    EXPECT_TRUE(Described::Interface.IsDeviceFromIds(ids));
    EXPECT_EQ(Described::Services.GetMacTypeFromIds(ids), kDescribedMacType);
    ids.DeviceId++;
    EXPECT_EQ(Described::Services.GetMacTypeFromIds(ids), 0u);

    uint32_t port = 0;
    EXPECT_EQ(Described::Services.GetPortNumber(_DescribedHandle(4), nullptr), KOR_INVALID_PARAMETER);
    EXPECT_EQ(gDescribed.PortCalls, 0);
    EXPECT_EQ(Described::Services.GetPortNumber(_DescribedHandle(4), &port), KOR_SUCCESS);
    EXPECT_EQ(port, 5u);
}

TEST_F(DescribedModule, RegistersInterfaceAndServicesAtItsId) {
    const KOR_MODULE_INTERFACE* saved = _KorGetRegisteredModule(kDescribedId);
    const KOR_MODULE_FAMILY_SERVICES* savedServices = _KorGetRegisteredModuleServices(kDescribedId);
    EXPECT_EQ(Described::Register(), KOR_SUCCESS);
    EXPECT_EQ(_KorGetRegisteredModule(kDescribedId), &Described::Interface);
    EXPECT_EQ(_KorGetRegisteredModuleServices(kDescribedId), &Described::Services);
    const KOR_VENDOR_INFORMATION ids = {KOR_MAKER_VENDOR_ID, gDescribed.ClaimedDeviceId, 0, 0, 0};
    EXPECT_EQ(_KorModuleGetMacTypeFromIds(&ids, kDescribedId), kDescribedMacType);
    EXPECT_EQ(KorGetMacTypeFromLocation(Claimed()), kDescribedMacType);

    // An id the access layer does not offer fails the first step.
    EXPECT_NE(KorDescribedModule<kAbsentId>::Register(), KOR_SUCCESS);

    _KorRegisterModule(kDescribedId, saved);
    _KorRegisterModuleServices(kDescribedId, savedServices);
}

KOR_STATUS _DescribedFiller(BRUN_ADAPTER_NODE*) { return KOR_SUCCESS; }

// A description without a member the built operations call unchecked is refused before
// anything is installed: the id keeps its module, its services and its diagnostic table.
TEST_F(DescribedModule, RefusesADescriptionWithoutARequiredMember) {
    const KOR_MODULE_INTERFACE* saved = _KorGetRegisteredModule(kDescribedId);
    const KOR_MODULE_FAMILY_SERVICES* savedServices = _KorGetRegisteredModuleServices(kDescribedId);
    ASSERT_EQ(Described::Register(), KOR_SUCCESS);
    // A slot filler of its own, which a registration that went through would replace.
    ASSERT_EQ(BrunRegisterFamilySlotFiller(kDescribedId, _DescribedFiller), KOR_SUCCESS);
    const void* diagnostics = _KorGetModuleTable(kDescribedId, KOR_MODULE_TABLE_DIAGNOSTICS);
    ASSERT_NE(diagnostics, nullptr);

    struct Case {
        const char* missing;
        bool complete;
        KOR_STATUS (*registration)();
    };
    const Case cases[] = {
        {"IsDeviceFromIds", KorModuleDescriptionIsComplete(kWithoutIds), KorDescribedModule<kWithoutIds>::Register},
        {"MacTypeFromIds", KorModuleDescriptionIsComplete(kWithoutMacType),
         KorDescribedModule<kWithoutMacType>::Register},
        {"InitializeAdapter", KorModuleDescriptionIsComplete(kWithoutBringUp),
         KorDescribedModule<kWithoutBringUp>::Register},
        {"GetPortNumber", KorModuleDescriptionIsComplete(kWithoutPort), KorDescribedModule<kWithoutPort>::Register},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.complete) << c.missing;
        EXPECT_EQ(c.registration(), KOR_INVALID_PARAMETER) << c.missing;
        EXPECT_EQ(_KorGetRegisteredModule(kDescribedId), &Described::Interface) << c.missing;
        EXPECT_EQ(_KorGetRegisteredModuleServices(kDescribedId), &Described::Services) << c.missing;
        EXPECT_EQ(_KorGetModuleTable(kDescribedId, KOR_MODULE_TABLE_DIAGNOSTICS), diagnostics) << c.missing;
    }

    // The branding texts and the slot filler may be left out.
    EXPECT_TRUE(KorModuleDescriptionIsComplete(kDescribed));
    EXPECT_TRUE(KorModuleDescriptionIsComplete(kWithoutOptional));
    ASSERT_EQ(KorDescribedModule<kWithoutOptional>::Register(), KOR_SUCCESS);
    EXPECT_EQ(_KorGetRegisteredModule(kDescribedId), &KorDescribedModule<kWithoutOptional>::Interface);

    _KorRegisterModule(kDescribedId, saved);
    _KorRegisterModuleServices(kDescribedId, savedServices);
    BrunRegisterFamilySlotFiller(kDescribedId, nullptr);
}

}  // namespace
