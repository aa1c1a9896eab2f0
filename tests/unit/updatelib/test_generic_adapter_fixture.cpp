#include "vosk_mac_types.h"
#include "test_generic_adapter_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "adapters/vem_kfo.h"

namespace generictest {
namespace {

GenericAdapter gAdapter;

uint16_t _FlashWord(uint32_t word) {
    return (uint16_t)(gAdapter.flash[2 * word] | (gAdapter.flash[2 * word + 1] << 8));
}
// The shadow RAM of a flash device is the first words of its flash.
void _ReloadShadowRam() {
    if (gAdapter.eepromType != 2) {
        return;
    }
    for (uint32_t i = 0; i < gAdapter.eeprom.size() && 2 * i + 1 < gAdapter.flash.size(); ++i) {
        gAdapter.eeprom[i] = _FlashWord(i);
    }
}

KOR_STATUS _EepromSize(KOR_ADAPTER_HANDLE, uint32_t* size) {
    *size = (uint32_t)gAdapter.eeprom.size();
    return KOR_SUCCESS;
}
KOR_STATUS _ReadEeprom16(KOR_ADAPTER_HANDLE, uint32_t word, uint16_t* value) {
    if (word >= gAdapter.eeprom.size()) {
        return KOR_FLASH_INDEX_BAD;
    }
    *value = gAdapter.eeprom[word];
    return KOR_SUCCESS;
}
KOR_STATUS _ReadEepromBuffer16(KOR_ADAPTER_HANDLE, uint32_t offset, uint32_t count, uint16_t* buffer) {
    if (gAdapter.readBufferAnswer != 0) {
        return gAdapter.readBufferAnswer;
    }
    if ((uint64_t)offset + count > gAdapter.eeprom.size()) {
        return KOR_FLASH_INDEX_BAD;
    }
    memcpy(buffer, gAdapter.eeprom.data() + offset, count * sizeof(uint16_t));
    return KOR_SUCCESS;
}
KOR_STATUS _WriteEepromImage(KOR_ADAPTER_HANDLE, const uint16_t* words, uint32_t count, uint8_t, void*) {
    gAdapter.eepromWrites++;
    if (gAdapter.writeEepromAnswer != 0) {
        return gAdapter.writeEepromAnswer;
    }
    for (uint32_t i = 0; i < count && i < gAdapter.eeprom.size(); ++i) {
        gAdapter.eeprom[i] = words[i];
    }
    if (gAdapter.corruptWordOnWrite >= 0 && (size_t)gAdapter.corruptWordOnWrite < gAdapter.eeprom.size()) {
        gAdapter.eeprom[gAdapter.corruptWordOnWrite] ^= 0x0100;
    }
    return KOR_SUCCESS;
}
KOR_STATUS _Succeeds(KOR_ADAPTER_HANDLE) { return KOR_SUCCESS; }
KOR_STATUS _Checksum(KOR_ADAPTER_HANDLE) { return gAdapter.checksumAnswer; }
uint32_t _EepromFlashSize(KOR_ADAPTER_HANDLE) {
    const auto& sizes = gAdapter.eepromFlashSizes;
    const uint32_t at = gAdapter.eepromFlashSizeCalls++;
    return sizes[at < sizes.size() ? at : sizes.size() - 1];
}
KOR_STATUS _SerialNumber(KOR_ADAPTER_HANDLE, uint64_t* serial) {
    *serial = 0x0011223344556677ull;
    return KOR_SUCCESS;
}
KOR_STATUS _FlashSize(KOR_ADAPTER_HANDLE, uint32_t* size) {
    if (gAdapter.flash.empty()) {
        return KOR_FLASH_DOES_NOT_EXIST;
    }
    *size = (uint32_t)gAdapter.flash.size();
    return KOR_SUCCESS;
}
KOR_STATUS _FlashInfo(KOR_ADAPTER_HANDLE, KOR_FLASH_INFO* info) {
    *info = KOR_FLASH_INFO{};
    info->FlashId = 0x2018;
    info->WindowSize = (uint32_t)gAdapter.flash.size();
    return KOR_SUCCESS;
}
KOR_STATUS _ReadFlash8(KOR_ADAPTER_HANDLE, uint32_t offset, uint8_t* value) {
    if (offset >= gAdapter.flash.size()) {
        return KOR_FLASH_READ_FAILED;
    }
    *value = gAdapter.flash[offset];
    return KOR_SUCCESS;
}
KOR_STATUS _ReadFlashBuffer(KOR_ADAPTER_HANDLE, uint32_t offset, uint8_t* buffer, uint32_t length) {
    if ((uint64_t)offset + length > gAdapter.flash.size()) {
        return KOR_FLASH_READ_FAILED;
    }
    memcpy(buffer, gAdapter.flash.data() + offset, length);
    return KOR_SUCCESS;
}
KOR_STATUS _ModuleFromImage(KOR_ADAPTER_HANDLE, KOR_FLASH_MODULE_ID module, uint8_t* image, uint32_t size,
                            uint8_t** start, uint32_t* length) {
    if (module != 0 || gAdapter.shadowRamBytes == 0 || size < gAdapter.shadowRamBytes) {
        return 0xC86A2036;
    }
    *start = image;
    *length = gAdapter.shadowRamBytes;
    return KOR_SUCCESS;
}
bool _IsModuleSupported(KOR_ADAPTER_HANDLE, KOR_FLASH_MODULE_ID module) {
    return module == 0 && gAdapter.shadowRamBytes != 0;
}
KOR_STATUS _WriteFlash(KOR_ADAPTER_HANDLE, const uint8_t* data, uint32_t size, KOR_UPDATE_FLAGS flags,
                       KOR_PROGRESS_CALLBACK progress) {
    gAdapter.flashWrites++;
    gAdapter.flashWriteFlags = flags;
    gAdapter.flashWritten.assign(data, data + size);
    if (progress != nullptr) {
        progress(50);
    }
    if (gAdapter.writeFlashAnswer != 0) {
        return gAdapter.writeFlashAnswer;
    }
    memcpy(gAdapter.flash.data(), data, std::min<size_t>(size, gAdapter.flash.size()));
    _ReloadShadowRam();
    return KOR_SUCCESS;
}
KOR_STATUS _ValidateImage(KOR_ADAPTER_HANDLE, uint32_t flags, const uint8_t*, uint32_t) {
    gAdapter.validateFlags = flags;
    return flags == 1 ? gAdapter.signatureAnswer : gAdapter.validateAnswer;
}

// The flash compared with an image from a byte offset: the first differing byte's offset.
KOR_STATUS _VerifyFlash(KOR_ADAPTER_HANDLE, uint32_t start, const uint8_t* image, uint32_t size, uint32_t* offset,
                        KOR_PROGRESS_CALLBACK) {
    for (uint32_t i = 0; i < size; ++i) {
        if ((uint64_t)start + i >= gAdapter.flash.size() || gAdapter.flash[start + i] != image[i]) {
            *offset = start + i;
            return KOR_FLASH_IMAGE_BAD;  // what the access layer answers for a difference
        }
    }
    return KOR_SUCCESS;
}

KOR_MAC_TYPE _MacType() { return gAdapter.macType; }
void _InstallSlots(KorAdapter* a) {
    a->EepromInfo.Type = gAdapter.eepromType;
    a->EepromInfo.Size = (uint32_t)gAdapter.eeprom.size();
    KOR_ADAPTER_OPERATIONS& ops = a->Operations;
    ops.ReleaseAdapter = _Succeeds;
    ops.GetEepromSize = _EepromSize;
    ops.ReadEeprom16 = _ReadEeprom16;
    ops.ReadEepromBuffer16 = _ReadEepromBuffer16;
    ops.WriteEepromImage = _WriteEepromImage;
    ops.ManuallyDetectEeprom = _Succeeds;
    ops.ValidateEepromChecksum = _Checksum;
    ops.GetEepromFlashSize = _EepromFlashSize;
    ops.ReadSerialNumber = _SerialNumber;
    ops.GetFlashSize = _FlashSize;
    ops.GetFlashInfo = _FlashInfo;
    ops.ReadFlash8 = _ReadFlash8;
    ops.ReadFlashBuffer = _ReadFlashBuffer;
    ops.GetModuleFromComboImage = _ModuleFromImage;
    ops.IsFlashModuleSupported = _IsModuleSupported;
    ops.WriteSharedFlashImageEx = _WriteFlash;
    ops.ValidateImageForUpdate = _ValidateImage;
    ops.VerifyFlash = _VerifyFlash;
}
// A gigabit adapter on bus 0x3B.
const fakeadapter::FakeModule kModule = {KOR_TREMIX_MODULE_ID, 0x3B, _MacType, _InstallSlots};

}  // namespace

GenericAdapter& adapter() { return gAdapter; }

void GenericAdapterTest::SetUp() {
    FakeAdapterTest::SetUp();
    gAdapter = GenericAdapter{};
    ASSERT_NO_FATAL_FAILURE(StartFake(kModule));
}

void GenericAdapterTest::Open() {
    _ReloadShadowRam();
    ASSERT_NO_FATAL_FAILURE(OpenAdapter());
    // The device's one function, in its list as the device list makes it.
    ASSERT_EQ(_VemAddNewFunction(device_, &node_), 0u);
    ASSERT_EQ(_VemInitializeKfoFunctions(device_, 0), 0u);
}

void GenericAdapterTest::TearDown() {
    if (device_ != nullptr) {
        _VemFreeDeviceStruct(device_, false);
    }
    FakeAdapterTest::TearDown();
}

std::string GenericAdapterTest::WriteFile(const std::string& name, const std::string& text) {
    return tmp_.write(name, text);
}

std::string GenericAdapterTest::WriteWords(const std::string& name, const std::vector<uint16_t>& words) {
    // The EEPROM word text: eight hexadecimal words a line.
    std::string text;
    char word[8];
    for (size_t i = 0; i < words.size(); ++i) {
        snprintf(word, sizeof(word), "%04X", words[i]);
        text += word;
        text += (i % 8 == 7) ? "\n" : " ";
    }
    return tmp_.write(name, text + "\n");
}

}  // namespace generictest
