#include "selk_mac_types.h"
#include "test_selk_family_fixture.h"

#include <cstring>

#include "kor_ops_logic.h"
#include "preserve/vem_preserve.h"
#include "recovery/vem_recovery.h"

namespace selkfamily {
namespace {

SelkAdapter gAdapter;

constexpr uint32_t kShadowRamWords = 0x8000;
constexpr uint32_t kFlashBytes = 0x800000;

KOR_MAC_TYPE _MacType() { return gAdapter.macType; }

KOR_STATUS _ReadEeprom16(KOR_ADAPTER_HANDLE, uint32_t word, uint16_t* value) {
    const auto found = gAdapter.words.find(word);
    *value = found == gAdapter.words.end() ? 0 : found->second;
    return KOR_SUCCESS;
}
KOR_STATUS _ReadEepromBuffer16(KOR_ADAPTER_HANDLE h, uint32_t word, uint32_t count, uint16_t* words) {
    for (uint32_t i = 0; i < count; ++i) {
        _ReadEeprom16(h, word + i, &words[i]);
    }
    return KOR_SUCCESS;
}
bool _IsFlashModuleSupported(KOR_ADAPTER_HANDLE, KOR_FLASH_MODULE_ID module) {
    return gAdapter.supportedModules.count(module) != 0;
}
KOR_STATUS _PointerOffset(KOR_ADAPTER_HANDLE, KOR_FLASH_MODULE_ID module, uint32_t* word) {
    const auto found = gAdapter.modulePointers.find(module);
    if (found == gAdapter.modulePointers.end()) {
        return KOR_INVALID_PARAMETER;
    }
    *word = found->second;
    return KOR_SUCCESS;
}
KOR_STATUS _ModuleSize(KOR_ADAPTER_HANDLE h, KOR_FLASH_MODULE_ID module, uint32_t* bytes) {
    if (!KorIsFlashModuleSupported(h, module)) {
        return KOR_INVALID_PARAMETER;
    }
    const auto found = gAdapter.moduleSizes.find(module);
    *bytes = found == gAdapter.moduleSizes.end() ? 0 : found->second;
    return KOR_SUCCESS;
}
KOR_STATUS _ReadModule(KOR_ADAPTER_HANDLE h, KOR_FLASH_MODULE_ID module, uint32_t, uint8_t* buffer, uint32_t size) {
    if (!KorIsFlashModuleSupported(h, module)) {
        return KOR_INVALID_PARAMETER;
    }
    memset(buffer, (int)module, size);
    return KOR_SUCCESS;
}
// Like the family's own write path, a module the access layer does not accept is refused.
KOR_STATUS _UpdateModule(KOR_ADAPTER_HANDLE h, KOR_FLASH_MODULE_ID module, uint32_t, const uint8_t*, uint32_t) {
    if (!KorIsFlashModuleSupported(h, module)) {
        return KOR_INVALID_PARAMETER;
    }
    if (module == gAdapter.failRewriteOf) {
        return gAdapter.rewriteAnswer;
    }
    gAdapter.rewrites.push_back(module);
    return KOR_SUCCESS;
}
KOR_STATUS _Prepare(KOR_ADAPTER_HANDLE, void*, uint32_t, const uint8_t*, uint32_t, uint8_t, KOR_UPDATE_FLAGS) {
    return gAdapter.prepareAnswer;
}
KOR_STATUS _Complete(KOR_ADAPTER_HANDLE, uint32_t) { return gAdapter.completeAnswer; }
KOR_STATUS _SecurityCheck(KOR_ADAPTER_HANDLE, bool* disabled) {
    *disabled = gAdapter.securityDisabled;
    return gAdapter.securityAnswer;
}
KOR_STATUS _FirmwareVersion(KOR_ADAPTER_HANDLE, void* text) {
    strcpy(static_cast<char*>(text), gAdapter.firmwareVersion.c_str());
    return gAdapter.firmwareAnswer;
}
uint32_t _PhyType(KOR_ADAPTER_HANDLE) { return gAdapter.phyType; }
KOR_STATUS _ReadPhy(KOR_ADAPTER_HANDLE, uint32_t, uint32_t, uint16_t* value) {
    const uint32_t n = gAdapter.phyReadCount++;
    if (n >= gAdapter.phyReads.size()) {
        return KOR_INVALID_PARAMETER;
    }
    *value = gAdapter.phyReads[n];
    return KOR_SUCCESS;
}
KOR_STATUS _WriteImage(KOR_ADAPTER_HANDLE, const uint8_t* image, uint32_t size, KOR_UPDATE_FLAGS,
                       KOR_PROGRESS_CALLBACK) {
    ++gAdapter.writes;
    gAdapter.written.assign(image, image + size);
    return gAdapter.writeAnswer;
}
KOR_STATUS _FlashSize(KOR_ADAPTER_HANDLE, uint32_t* bytes) {
    *bytes = kFlashBytes;
    return KOR_SUCCESS;
}
KOR_STATUS _FlashInfo(KOR_ADAPTER_HANDLE, KOR_FLASH_INFO* info) {
    *info = KOR_FLASH_INFO{};
    return KOR_SUCCESS;
}
KOR_STATUS _Acquire(KOR_ADAPTER_HANDLE, uint32_t) { return KOR_SUCCESS; }
KOR_STATUS _Release(KOR_ADAPTER_HANDLE) { return KOR_SUCCESS; }

void _Install(KorAdapter* a) {
    a->EepromInfo.Type = 2;
    a->EepromInfo.Size = kShadowRamWords;
    KOR_ADAPTER_OPERATIONS& ops = a->Operations;
    ops.ReadEeprom16 = _ReadEeprom16;
    ops.ReadEepromBuffer16 = _ReadEepromBuffer16;
    ops.IsFlashModuleSupported = _IsFlashModuleSupported;
    ops.GetFlashModulePointerOffset = _PointerOffset;
    ops.GetFlashModuleSize = _ModuleSize;
    ops.ReadFlashModule = _ReadModule;
    ops.UpdateFlashModule = _UpdateModule;
    ops.PrepareUpdate = _Prepare;
    ops.CompleteUpdate = _Complete;
    ops.IsSecurityCheckDisabled = _SecurityCheck;
    ops.GetFirmwareVersion = _FirmwareVersion;
    ops.GetPhyType = _PhyType;
    ops.ReadPhyRegister16Ex = _ReadPhy;
    ops.WriteSharedFlashImageEx = _WriteImage;
    ops.GetFlashSize = _FlashSize;
    ops.GetFlashInfo = _FlashInfo;
    ops.AcquireFlashOwnership = _Acquire;
    ops.ReleaseFlashOwnership = _Release;
}

const fakeadapter::FakeModule kModule = {KOR_SELK_MODULE_ID, 0x5E, _MacType, _Install};

}  // namespace

SelkAdapter& adapter() { return gAdapter; }

void SelkFamilyTest::SetUp() {
    FakeAdapterTest::SetUp();
    gAdapter = SelkAdapter{};
    ASSERT_NO_FATAL_FAILURE(StartFake(kModule));
}

void SelkFamilyTest::Open(uint16_t deviceId) {
    ASSERT_NO_FATAL_FAILURE(OpenAdapter());
    node_.Device.DeviceId = deviceId;
    // The location as the access layer keeps it, so that the function's PCI identity reads.
    KorGetAdapterLocation(handle(), &node_.Location);
    ASSERT_EQ(_VemAddNewFunction(device_, &node_), 0u);
}

void SelkFamilyTest::TearDown() {
    VemSetFamilyPreserveRoutines(nullptr);  // the family's filler installs them
    VemClearRecoveryRoutines();
    if (device_ != nullptr) {
        _VemFreeDeviceStruct(device_, false);
        device_ = nullptr;
    }
    FakeAdapterTest::TearDown();
}

}  // namespace selkfamily
