// The VPD on an adapter: loading it from the EEPROM behind its pointer word or from the flash,
// writing a changed VPD back with the EEPROM checksum, laying out a new one and erasing it.
// Every adapter access goes through the access layer's public operations.
#include <cstring>

#include "kor_operations.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "zor_vpd.h"

namespace {

constexpr uint32_t kWriteAttempts = 10;
constexpr uint32_t kWriteRetryMicroseconds = 500;
constexpr uint32_t kFlashGroups = VPD_MAX_BYTES / 4;

bool _ZorVpdPointerSet(uint16_t pointer) { return pointer != 0 && pointer != 0xFFFF; }

// One EEPROM word, tried up to ten times 500 microseconds apart.
KOR_STATUS _ZorVpdWriteWord(KOR_ADAPTER_HANDLE adapter, uint32_t word, uint16_t value) {
    KOR_STATUS status = KOR_SUCCESS;
    for (uint32_t attempt = 0; attempt < kWriteAttempts; ++attempt) {
        status = KorWriteEeprom16(adapter, word, value);
        if (status == KOR_SUCCESS) {
            return status;
        }
        _ZorVpdTrace("Write Error %08X at %04X: retrying\n", status, word);
        KorDelayMicroseconds(kWriteRetryMicroseconds);
    }
    return status;
}

bool _ZorVpdHasDeviceAddress(const VPD_BUFFER* buffer) {
    return buffer->Adapter != nullptr && buffer->PointerAddress != 0 && buffer->VpdAddress != 0;
}

}  // namespace

VPD_STATUS LoadVPD(KOR_ADAPTER_HANDLE adapter, VPD_BUFFER* buffer) {
    return LoadVPDFromPointer(adapter, (uint16_t)VPD_POINTER_WORD, buffer);
}

VPD_STATUS LoadVPDFromPointer(KOR_ADAPTER_HANDLE adapter, uint16_t pointerAddress, VPD_BUFFER* buffer) {
    if (adapter == nullptr || buffer == nullptr) {
        return VPD_INTERNAL_ERROR;
    }
    _ZorVpdClear(buffer);
    buffer->PointerAddress = pointerAddress;
    buffer->Adapter = adapter;
    _ZorVpdTrace("Loading VPD from pointer at offset %04X\n", pointerAddress);
    uint16_t pointer = 0;
    const KOR_STATUS read = KorReadEeprom16(adapter, pointerAddress, &pointer);
    if (read != KOR_SUCCESS) {
        _ZorVpdTrace("LoadVPD: Could not read EEPROM at %04X\n", pointerAddress);
        _ZorVpdTrace("KorReadEeprom16 returned %08X\n", read);
        return VPD_EEPROM_READ_ERROR;
    }
    _ZorVpdTrace("VPD offset is at %04X\n", pointer);
    if (!_ZorVpdPointerSet(pointer)) {
        return VPD_NOT_FOUND;
    }
    buffer->VpdAddress = pointer;
    for (uint32_t i = 0; i < VPD_MAX_WORDS; ++i) {
        uint16_t word = 0;
        const KOR_STATUS status = KorReadEeprom16(adapter, (uint32_t)pointer + i, &word);
        if (status != KOR_SUCCESS) {
            _ZorVpdTrace("Could not read EEPROM at %04X, code %08X\n", pointer + i, status);
            continue;
        }
        buffer->Raw[i] = word;
    }
    return _ZorVpdParse(buffer);
}

VPD_STATUS LoadVPDFromFlash(KOR_ADAPTER_HANDLE adapter, uint32_t flashOffset, VPD_BUFFER* buffer) {
    if (adapter == nullptr || buffer == nullptr) {
        return VPD_INTERNAL_ERROR;
    }
    _ZorVpdClear(buffer);
    buffer->NotFromDevice = 1;
    _ZorVpdTrace("Loading VPD from flash at offset %04X\n", flashOffset);
    const KOR_STATUS owned = KorAcquireFlashOwnership(adapter, KOR_FLASH_ACCESS_READ);
    if (owned != KOR_SUCCESS && owned != KOR_NOT_IMPLEMENTED) {
        _ZorVpdTrace("Could not acquire flash ownership\n");
        _ZorVpdTrace("(KorAcquireFlashOwnership returned %08X)\n", owned);
        return VPD_EEPROM_READ_ERROR;
    }
    for (uint32_t group = 0; group < kFlashGroups; ++group) {
        uint32_t value = 0;
        const KOR_STATUS status = KorReadFlash32(adapter, flashOffset + group * 4, &value);
        if (status != KOR_SUCCESS) {
            _ZorVpdTrace("Could not read flash at %08X, code %08X\n", flashOffset + group * 4, status);
            continue;
        }
        // The bytes b0 b1 b2 b3 of a group become the words b3 | b2 << 8 and b1 | b0 << 8.
        const uint8_t b0 = (uint8_t)(value & 0xFF);
        const uint8_t b1 = (uint8_t)(value >> 8);
        const uint8_t b2 = (uint8_t)(value >> 16);
        const uint8_t b3 = (uint8_t)(value >> 24);
        buffer->Raw[2 * group] = (uint16_t)(b3 | b2 << 8);
        buffer->Raw[2 * group + 1] = (uint16_t)(b1 | b0 << 8);
    }
    if (owned == KOR_SUCCESS) {
        KorReleaseFlashOwnership(adapter);
    }
    return _ZorVpdParse(buffer);
}

VPD_STATUS SaveVPD(VPD_BUFFER* buffer) {
    if (buffer == nullptr) {
        return VPD_INTERNAL_ERROR;
    }
    if (buffer->NotFromDevice != 0) {
        return VPD_SUCCESS;
    }
    const VPD_STATUS aligned = _ZorVpdAlign(buffer);
    if (aligned != VPD_SUCCESS) {
        return aligned;
    }
    if (!_ZorVpdHasDeviceAddress(buffer)) {
        return VPD_INTERNAL_ERROR;
    }
    uint16_t pointer = 0;
    KOR_STATUS status = KorReadEeprom16(buffer->Adapter, buffer->PointerAddress, &pointer);
    if (status != KOR_SUCCESS) {
        _ZorVpdTrace("EEPROM pointer read failed with code %08X\n", status);
        return VPD_EEPROM_WRITE_ERROR;
    }
    if (pointer != buffer->VpdAddress) {
        _ZorVpdTrace("SaveVPD: writing pointer at %04X/%04X\n", buffer->PointerAddress, buffer->VpdAddress);
        status = _ZorVpdWriteWord(buffer->Adapter, buffer->PointerAddress, buffer->VpdAddress);
        if (status != KOR_SUCCESS) {
            _ZorVpdTrace("EEPROM pointer write failed with code %08X\n", status);
            return VPD_EEPROM_WRITE_ERROR;
        }
    }
    const uint32_t words = (buffer->UsedLength + 1u) / 2u;
    _ZorVpdTrace("SaveVPD: writing %d words at %04X\n", words, buffer->VpdAddress);
    for (uint32_t i = 0; i < words; ++i) {
        if (_ZorVpdWriteWord(buffer->Adapter, (uint32_t)buffer->VpdAddress + i, buffer->Raw[i]) != KOR_SUCCESS) {
            _ZorVpdTrace("Write failed at VPD offset %d\n", i);
            return VPD_EEPROM_WRITE_ERROR;
        }
    }
    if (KorUpdateEepromChecksum(buffer->Adapter) != KOR_SUCCESS) {
        return VPD_EEPROM_WRITE_ERROR;
    }
    _ZorVpdTrace("SaveVPD: Checksum write succeeded.\n");
    buffer->Dirty = 0;
    return VPD_SUCCESS;
}

VPD_STATUS CreateVPD(KOR_ADAPTER_HANDLE adapter, uint16_t pointerAddress, uint16_t newVpdAddress, uint32_t size,
                     VPD_BUFFER* buffer) {
    if (adapter == nullptr || buffer == nullptr) {
        return VPD_INTERNAL_ERROR;
    }
    if (size < VPD_MIN_CREATE_BYTES) {
        return VPD_NO_SPACE;
    }
    uint16_t pointer = 0;
    const KOR_STATUS read = KorReadEeprom16(adapter, pointerAddress, &pointer);
    if (read != KOR_SUCCESS) {
        _ZorVpdTrace("CreateVPD: Could not read EEPROM at %04X, code %08X\n", pointerAddress, read);
        return VPD_EEPROM_READ_ERROR;
    }
    uint16_t address = pointer;
    if (newVpdAddress != 0) {
        if (_ZorVpdPointerSet(pointer)) {
            return VPD_POINTER_EXISTS;
        }
        const uint32_t words = (size + 1) / 2;
        for (uint32_t i = 0; i < words; ++i) {
            uint16_t word = 0;
            if (KorReadEeprom16(adapter, (uint32_t)newVpdAddress + i, &word) != KOR_SUCCESS) {
                return VPD_EEPROM_READ_ERROR;
            }
            if (word != 0xFFFF) {
                return VPD_REGION_NOT_EMPTY;
            }
        }
        address = newVpdAddress;
    } else if (!_ZorVpdPointerSet(pointer)) {
        return VPD_NOT_FOUND;
    }
    _ZorVpdClear(buffer);
    buffer->Adapter = adapter;
    buffer->PointerAddress = pointerAddress;
    buffer->VpdAddress = address;
    return _ZorVpdBuildMinimal(buffer, size, false);
}

VPD_STATUS EraseVPD(VPD_BUFFER* buffer) {
    if (buffer == nullptr) {
        return VPD_INTERNAL_ERROR;
    }
    if (buffer->NotFromDevice == 0) {
        if (!_ZorVpdHasDeviceAddress(buffer)) {
            return VPD_INTERNAL_ERROR;
        }
        if (_ZorVpdWriteWord(buffer->Adapter, buffer->PointerAddress, 0) != KOR_SUCCESS) {
            return VPD_EEPROM_WRITE_ERROR;
        }
        const uint32_t words = (buffer->UsedLength + 1u) / 2u;
        for (uint32_t i = 0; i < words; ++i) {
            if (_ZorVpdWriteWord(buffer->Adapter, (uint32_t)buffer->VpdAddress + i, 0xFFFF) != KOR_SUCCESS) {
                return VPD_EEPROM_WRITE_ERROR;
            }
        }
        if (KorUpdateEepromChecksum(buffer->Adapter) != KOR_SUCCESS) {
            return VPD_EEPROM_WRITE_ERROR;
        }
    }
    _ZorVpdClear(buffer);
    return VPD_SUCCESS;
}
