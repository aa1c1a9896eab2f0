#include "vexa_mac_types.h"
#include "test_netlist_flash_fixture.h"

#include <cstring>

#include "adapters/vem_kfo.h"

namespace netlisttest {
namespace {

using namespace hostsim::vexa;

FlashAdapter gAdapter;

// The flash modules the module knows: pointer word (also the size word - 1) and bank bit.
struct ModuleWords {
    uint32_t module;
    uint16_t pointerWord;
    uint16_t bankBit;
};
constexpr ModuleWords kModules[] = {{14, 0x42, 0x20}, {7, 0x44, 0x08}, {13, 0x46, 0x10}};
const ModuleWords* _Module(uint32_t module) {
    for (const ModuleWords& m : kModules) {
        if (m.module == module) {
            return &m;
        }
    }
    return nullptr;
}
uint16_t _SrWord(uint32_t word) { return Word(gAdapter.flash, 2 * word); }
uint32_t _ModuleFirst(const ModuleWords& m) { return pointerBytes(_SrWord(m.pointerWord)); }
uint32_t _ModuleBankSize(const ModuleWords& m) { return (uint32_t)_SrWord(m.pointerWord + 1u) * 4096u; }
uint32_t _ModuleActive(const ModuleWords& m) {
    return _ModuleFirst(m) + ((_SrWord(0) & m.bankBit) != 0 ? _ModuleBankSize(m) : 0);
}
bool _Fits(uint32_t offset, uint32_t length) {
    if ((uint64_t)offset + length > gAdapter.flash.size()) {
        return false;
    }
    return gAdapter.failReadsAt == 0 || gAdapter.failReadsAt < offset || gAdapter.failReadsAt >= offset + length;
}

KOR_STATUS _ReadFlash8(KOR_ADAPTER_HANDLE, uint32_t offset, uint8_t* value) {
    if (!_Fits(offset, 1)) {
        return KOR_FLASH_READ_FAILED;
    }
    *value = gAdapter.flash[offset];
    return KOR_SUCCESS;
}
KOR_STATUS _ReadFlash16(KOR_ADAPTER_HANDLE, uint32_t offset, uint16_t* value) {
    if (!_Fits(offset, 2)) {
        return KOR_FLASH_READ_FAILED;
    }
    *value = Word(gAdapter.flash, offset);
    return KOR_SUCCESS;
}
KOR_STATUS _ReadFlashBuffer(KOR_ADAPTER_HANDLE, uint32_t offset, uint8_t* buffer, uint32_t length) {
    if (!_Fits(offset, length)) {
        return KOR_FLASH_READ_FAILED;
    }
    memcpy(buffer, gAdapter.flash.data() + offset, length);
    return KOR_SUCCESS;
}
KOR_STATUS _ReadEeprom16(KOR_ADAPTER_HANDLE, uint32_t word, uint16_t* value) {
    if (word >= kShadowRamWords) {
        return KOR_FLASH_INDEX_BAD;
    }
    *value = _SrWord(word);
    return KOR_SUCCESS;
}
KOR_STATUS _ReadEepromBuffer16(KOR_ADAPTER_HANDLE, uint32_t offset, uint32_t count, uint16_t* buffer) {
    if ((uint64_t)offset + count > kShadowRamWords) {
        return KOR_FLASH_INDEX_BAD;
    }
    for (uint32_t i = 0; i < count; ++i) {
        buffer[i] = _SrWord(offset + i);
    }
    return KOR_SUCCESS;
}
bool _IsModuleSupported(KOR_ADAPTER_HANDLE, KOR_FLASH_MODULE_ID module) { return module == 0 || _Module(module); }
KOR_STATUS _ModuleSize(KOR_ADAPTER_HANDLE, KOR_FLASH_MODULE_ID module, uint32_t* size) {
    const ModuleWords* m = _Module(module);
    if (m == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *size = _ModuleBankSize(*m);
    return KOR_SUCCESS;
}
KOR_STATUS _ModulePointer(KOR_ADAPTER_HANDLE, KOR_FLASH_MODULE_ID module, uint32_t* word) {
    const ModuleWords* m = _Module(module);
    if (m == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *word = m->pointerWord;
    return KOR_SUCCESS;
}
KOR_STATUS _ModuleOffset(KOR_ADAPTER_HANDLE, KOR_FLASH_MODULE_ID module, uint32_t* offset) {
    const ModuleWords* m = _Module(module);
    if (m == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *offset = _ModuleActive(*m);
    return KOR_SUCCESS;
}
KOR_STATUS _ReadModule(KOR_ADAPTER_HANDLE h, KOR_FLASH_MODULE_ID module, uint32_t offset, uint8_t* buffer,
                       uint32_t size) {
    const ModuleWords* m = _Module(module);
    if (m == nullptr || (uint64_t)offset + size > _ModuleBankSize(*m)) {
        return KOR_INVALID_PARAMETER;
    }
    return _ReadFlashBuffer(h, _ModuleActive(*m) + offset, buffer, size);
}
KOR_STATUS _UpdateModule(KOR_ADAPTER_HANDLE, KOR_FLASH_MODULE_ID module, uint32_t, const uint8_t* data, uint32_t size,
                         KOR_UPDATE_FLAGS flags) {
    gAdapter.updateFlags = flags;
    gAdapter.written.assign(data, data + size);
    if (gAdapter.updateAnswer != 0) {
        return gAdapter.updateAnswer;
    }
    const ModuleWords* m = _Module(module);
    const uint32_t active = _ModuleActive(*m);
    const uint32_t free = active == _ModuleFirst(*m) ? active + _ModuleBankSize(*m) : _ModuleFirst(*m);
    std::fill(gAdapter.flash.begin() + free, gAdapter.flash.begin() + free + _ModuleBankSize(*m), 0xFF);
    memcpy(gAdapter.flash.data() + free, data, size);
    return KOR_SUCCESS;
}
KOR_STATUS _ValidateModule(KOR_ADAPTER_HANDLE, KOR_FLASH_MODULE_ID, uint32_t, const uint8_t*, uint32_t size) {
    gAdapter.validatedLength = size;
    return gAdapter.validateAnswer;
}
KOR_STATUS _FlashInfo(KOR_ADAPTER_HANDLE, KOR_FLASH_INFO* info) {
    *info = KOR_FLASH_INFO{};
    info->FlashId = 0x2018;
    info->WindowSize = (uint32_t)gAdapter.flash.size();
    return KOR_SUCCESS;
}
KOR_STATUS _FirmwareMode(KOR_ADAPTER_HANDLE, uint32_t* mode) {
    *mode = 0;
    return KOR_SUCCESS;
}
bool _HasPhyIdNvm(KOR_ADAPTER_HANDLE) { return !gAdapter.phyIdNvm.empty(); }
KOR_STATUS _ReadPhyIdNvm8(KOR_ADAPTER_HANDLE, uint32_t offset, uint8_t* value) {
    if (offset >= gAdapter.phyIdNvm.size()) {
        return KOR_FLASH_READ_FAILED;
    }
    *value = gAdapter.phyIdNvm[offset];
    return KOR_SUCCESS;
}
KOR_STATUS _Release(KOR_ADAPTER_HANDLE) { return KOR_SUCCESS; }

KOR_MAC_TYPE _MacType() { return 0x70002; }
void _InstallSlots(KorAdapter* a) {
    a->EepromInfo.Type = 2;
    KOR_ADAPTER_OPERATIONS& ops = a->Operations;
    ops.ReleaseAdapter = _Release;
    ops.GetFlashInfo = _FlashInfo;
    ops.GetFirmwareRecoveryMode = _FirmwareMode;
    ops.IsPhyIdNvmSupported = _HasPhyIdNvm;
    ops.ReadPhyIdNvm8 = _ReadPhyIdNvm8;
    ops.ReadFlash8 = _ReadFlash8;
    ops.ReadFlash16 = _ReadFlash16;
    ops.ReadFlashBuffer = _ReadFlashBuffer;
    ops.ReadEeprom16 = _ReadEeprom16;
    ops.ReadEepromBuffer16 = _ReadEepromBuffer16;
    ops.IsFlashModuleSupported = _IsModuleSupported;
    ops.GetFlashModuleSize = _ModuleSize;
    ops.GetFlashModulePointerOffset = _ModulePointer;
    ops.GetFlashModuleOffset = _ModuleOffset;
    ops.ReadFlashModule = _ReadModule;
    ops.UpdateFlashModuleEx = _UpdateModule;
    ops.ValidateModuleForUpdate = _ValidateModule;
}
// A 100-gigabit adapter on bus 0xAF.
const fakeadapter::FakeModule kModule = {KOR_VEXA_MODULE_ID, 0xAF, _MacType, _InstallSlots};

}  // namespace

FlashAdapter& adapter() { return gAdapter; }

uint16_t Word(const std::vector<uint8_t>& bytes, uint32_t byteOffset) {
    return (uint16_t)(bytes[byteOffset] | (bytes[byteOffset + 1] << 8));
}
void PutWord(std::vector<uint8_t>& bytes, uint32_t byteOffset, uint16_t value) {
    bytes[byteOffset] = (uint8_t)value;
    bytes[byteOffset + 1] = (uint8_t)(value >> 8);
}

void NetlistFlashTest::SetUp() {
    FakeAdapterTest::SetUp();
    gAdapter = FlashAdapter{};
    ASSERT_NO_FATAL_FAILURE(StartFake(kModule));
}

void NetlistFlashTest::Open(const FactoryImageOptions& options) {
    options_ = options;
    gAdapter.flash = flattenImage(buildFactoryImage(options), options.flashSize);
    ASSERT_NO_FATAL_FAILURE(OpenAdapter());
    function_.Node = &node_;
    function_.Device = device_;
    device_->CurrentFunction = &function_;
    ASSERT_EQ(_VemInitializeKfoFunctions(device_, 0), 0u);
}

uint32_t NetlistFlashTest::RunningBank() const { return _ModuleActive(kModules[2]); }
uint32_t NetlistFlashTest::FreeBank() const {
    const uint32_t active = _ModuleActive(kModules[2]);
    return active == _ModuleFirst(kModules[2]) ? active + _ModuleBankSize(kModules[2]) : _ModuleFirst(kModules[2]);
}
void NetlistFlashTest::SetShadowRamWord(uint32_t word, uint16_t value) { PutWord(gAdapter.flash, 2 * word, value); }

std::string NetlistFlashTest::WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    return tmp_.write(name, std::string(bytes.begin(), bytes.end()));
}

}  // namespace netlisttest
