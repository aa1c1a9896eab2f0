/*
 * Puts a fake adapter module behind the OS layer, so that tests can open and match simulated PCI
 * functions without hardware. Start turns the test's functions into a JSON host description,
 * registers kModule and builds the device list. The module's callbacks take their answers from
 * gBehaviour, which a test changes through behaviour(); what an opening reads has to be set before
 * that opening. SetUp resets this shared state, and TearDown frees the lists and puts the earlier
 * module back.
 */
#include "selk_mac_types.h"
#include "test_match_host.h"

#include <cstring>

#include "core/vem_options.h"
#include "host/host.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "kor_pci.h"
#include "messages/vem_messages.h"

namespace matchtest {
namespace {

// Kept at file scope because the module table holds plain function pointers, which carry no
// reference to the running fixture.
ModuleBehaviour gBehaviour;

// Asks the OS layer for the ids at this location; a location that can't be read counts as not
// claimed. Must agree with _ClaimsIds, which makes the same decision from ids handed in.
bool _Claims(KOR_DEVICE_LOCATION location) {
    KOR_DEVICE device = {};
    return KorGetDeviceInformation(location, &device) == KOR_SUCCESS && device.VendorId == KOR_MAKER_VENDOR_ID &&
           device.DeviceId != kUnclaimedId;
}
bool _ClaimsIds(KOR_VENDOR_INFORMATION information) {
    return information.VendorId == KOR_MAKER_VENDOR_ID && information.DeviceId != kUnclaimedId;
}
// An unclaimed function still gives success, with MAC type 0, so callers have to look at the type
// and not at the status.
KOR_STATUS _MacType(KOR_DEVICE_LOCATION location, KOR_MAC_TYPE* macType) {
    *macType = _Claims(location) ? gBehaviour.MacType : 0;
    return KOR_SUCCESS;
}
KOR_STATUS _FirmwareMode(KOR_ADAPTER_HANDLE handle, uint32_t* mode) {
    const KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    // Cast to int so that the default RecoveryFunction of -1 compares as a signed value and
    // matches no function. With RecoveryFunction 1 and FirmwareMode 0, 0000:5e:00.1 answers 1 and
    // 0000:5e:00.0 answers 0.
    const int function = (int)KorLocationFunction(adapter->Location);
    *mode = function == gBehaviour.RecoveryFunction ? 1 : gBehaviour.FirmwareMode;
    return KOR_SUCCESS;
}
// A blank shadow RAM (apart from the words a test sets) and no pending update: what the
// dual-bank family's set-up reads.
KOR_STATUS _ReadWord(KOR_ADAPTER_HANDLE, uint32_t word, uint16_t* value) {
    // Looked up with find, since operator[] would add an empty entry to the test's map for each
    // word read.
    const auto it = gBehaviour.Words.find(word);
    *value = it != gBehaviour.Words.end() ? it->second : 0;
    return KOR_SUCCESS;
}
KOR_STATUS _FlashSize(KOR_ADAPTER_HANDLE, uint32_t* bytes) {
    *bytes = gBehaviour.FlashBytes;
    return KOR_SUCCESS;
}
KOR_STATUS _PendingUpdate(KOR_ADAPTER_HANDLE, uint32_t* capabilities) {
    *capabilities = 0;
    return KOR_SUCCESS;
}
KOR_STATUS _Release(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    // Gives back the 16 bytes _Initialize allocated; the pointer is then cleared so the adapter
    // doesn't keep a dangling one.
    KOR_FREE(adapter->ModuleContext);
    adapter->ModuleContext = nullptr;
    return KOR_SUCCESS;
}
KOR_STATUS _Initialize(KOR_DEVICE_LOCATION location, KOR_DEVICE*, KOR_ADAPTER_HANDLE handle, uint32_t flags) {
    if (!_Claims(location)) {
        return KOR_WRONG_MODULE_FOR_DEVICE;
    }
    // Recorded before the outcome is chosen, so refused openings are listed too. Under
    // ExclusiveUntilForced, a refused opening followed by a forced one leaves two entries, the
    // second with bit 0x2000 set. Unclaimed functions leave none.
    gBehaviour.Flags.push_back(flags);
    const bool forced = (flags & 0x2000) != 0;
    switch (gBehaviour.Open) {
    case Opening::ExclusiveUntilForced:
        if (!forced) {
            return KOR_PCI_MEMORY_EXCLUSIVE;
        }
        break;
    case Opening::AlwaysExclusive: return KOR_PCI_MEMORY_EXCLUSIVE;
    case Opening::Fail: return 0xC86A2001;
    case Opening::Succeed: break;
    }
    // Reached only by openings that succeed; the refusals above return with the adapter untouched
    // and nothing allocated.
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    adapter->MacType = gBehaviour.MacType;
    adapter->ModuleContext = KOR_ALLOCATE(16);
    adapter->EepromInfo.Type = gBehaviour.EepromType;
    adapter->EepromInfo.Size = gBehaviour.EepromWords;
    adapter->Operations.ReleaseAdapter = _Release;
    adapter->Operations.ReadEeprom16 = _ReadWord;
    adapter->Operations.IsPendingUpdate = _PendingUpdate;
    // A size of 0 leaves the slot as it was instead of installing a function that reports 0, so
    // tests can take the path of a missing operation. ModeImplemented does the same for the
    // firmware mode.
    if (gBehaviour.FlashBytes != 0) {
        adapter->Operations.GetFlashSize = _FlashSize;
    }
    if (gBehaviour.ModeImplemented) {
        adapter->Operations.GetFirmwareRecoveryMode = _FirmwareMode;
    }
    return KOR_SUCCESS;
}
bool _Present() { return true; }

KOR_MODULE_ID gModuleId = KOR_SELK_MODULE_ID;
// Answers with the version expected for the id Start registered under, so the one table can stand
// in for different modules.
uint32_t _InterfaceVersion() { return KorModuleInterfaceVersions[gModuleId]; }

const KOR_MODULE_INTERFACE kModule = {_Claims, _ClaimsIds, _MacType,          _Initialize, nullptr,
                                      nullptr, _Present,   _InterfaceVersion, nullptr,     nullptr};

}  // namespace

ModuleBehaviour& behaviour() { return gBehaviour; }

std::unique_ptr<VEM_CONFIG_DEVICE> NewSection(uint16_t deviceId) {
    auto section = std::make_unique<VEM_CONFIG_DEVICE>();
    // Has to come before the wildcards and list set-up below, which it would otherwise wipe.
    memset(section.get(), 0, sizeof(VEM_CONFIG_DEVICE));
    section->Revision = VEM_CONFIG_ANY_REVISION;
    section->SlotNumber = VEM_CONFIG_ANY_SLOT;
    section->BusNumber = VEM_CONFIG_ANY_BUS;
    section->DeviceNumber = VEM_CONFIG_ANY_DEVICE;
    section->Mode = VEM_CONFIG_MODE_DEFAULT;
    section->VendorIds[0] = KOR_MAKER_VENDOR_ID;
    section->VendorCount = 1;
    section->DeviceIds[0] = deviceId;
    section->DeviceCount = 1;
    VemListInitialize(&section->PhyList);
    VemListInitialize(&section->IdEepromList);
    return section;
}

void MatchHost::SetUp() {
    SimulatedHostTest::SetUp();
    // Keeps flags, words and opening modes of one test from leaking into the next.
    gBehaviour = ModuleBehaviour{};
    VemListInitialize(&devices_);
    VemListInitialize(&configs_);
}

void MatchHost::Start(const std::vector<HostFunction>& functions, KOR_MODULE_ID moduleId) {
    nlohmann::json list = nlohmann::json::array();
    int index = 0;
    for (const HostFunction& f : functions) {
        // Holds the longest text written here, "0x" with four digits and the terminator: 7 bytes.
        char text[8];
        nlohmann::json entry = {{"location", f.Location},
                                {"family", "40g"},
                                {"driver", "selkn"},
                                {"interface", "vmnic" + std::to_string(index++)}};
        snprintf(text, sizeof(text), "0x%04X", f.DeviceId);
        entry["device_id"] = text;
        snprintf(text, sizeof(text), "0x%04X", f.SubsystemVendorId);
        entry["subsystem_vendor_id"] = text;
        snprintf(text, sizeof(text), "0x%04X", f.SubsystemId);
        entry["subsystem_id"] = text;
        snprintf(text, sizeof(text), "0x%02X", f.Revision);
        entry["revision"] = text;
        list.push_back(entry);
    }
    // nlohmann turns a braced list made up of string-led pairs into an object and other lists into
    // an array: loaded_drivers becomes an array of one name, driver_versions an object.
    const nlohmann::json description = {
        {"settings", {{"loaded_drivers", {"selkn"}}, {"driver_versions", {{"selkn", "2.6.5.0"}}}}},
        {"functions", list}};
    // A fatal failure inside StartOs only leaves StartOs; this wrapper makes Start return as well,
    // before it touches the module registry.
    ASSERT_NO_FATAL_FAILURE(StartOs(description));
    moduleId_ = moduleId;
    gModuleId = moduleId;
    // Read before registering, or TearDown would restore kModule itself.
    saved_ = _KorGetRegisteredModule(moduleId);
    ASSERT_EQ(_KorRegisterModule(moduleId, &kModule), KOR_SUCCESS);
    ASSERT_EQ(VemGetDevicesList(&devices_), 0u);
}

void MatchHost::TearDown() {
    VemFreeDevicesList(&devices_, true);
    VemFreeAdapterList();
    VemFreeConfigDeviceList(&configs_);
    VemClearOptionFlags(0xFFFFFFFF);
    VemSetBaseDriverMode(false);
    VemFreeMessages();  // an opening may have replaced the exit message of code 26
    // Without a start, moduleId_ is still 0 and saved_ null, and restoring would write that pair
    // into the registry.
    if (started_) {
        _KorRegisterModule(moduleId_, saved_);
    }
    SimulatedHostTest::TearDown();
}

VEM_DEVICE* MatchHost::Device(uint32_t index) {
    return static_cast<VEM_DEVICE*>(VemListGetItemData(VemListGetItemByIndex(&devices_, index)));
}

VEM_FUNCTION* MatchHost::Function(uint32_t device, uint32_t function) {
    return static_cast<VEM_FUNCTION*>(VemListGetItemData(VemListGetItemByIndex(&Device(device)->Functions, function)));
}

VEM_CONFIG_DEVICE* MatchHost::AddSection(uint16_t deviceId) {
    std::unique_ptr<VEM_CONFIG_DEVICE> section = NewSection(deviceId);
    EXPECT_EQ(VemListAddItemData(&configs_, section.get(), sizeof(VEM_CONFIG_DEVICE)), 0u);
    // Returns the list's item, not the local section, which is destroyed on return. Relies on new
    // items going to the end: the first section has index 0.
    return Section(VemListGetCount(&configs_) - 1);
}

VEM_CONFIG_DEVICE* MatchHost::Section(uint32_t index) {
    return static_cast<VEM_CONFIG_DEVICE*>(VemListGetItemData(VemListGetItemByIndex(&configs_, index)));
}

}  // namespace matchtest
