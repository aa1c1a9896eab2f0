// The image files of a backup: the EEPROM words as text, the whole flash, raw, the option ROM
// rebuilt as an FLB image and the ID EEPROM, raw. What the EEPROM and flash copies read comes
// through a small table of operations so that a backup can be shown on any source.
#include <cstdio>
#include <cstring>

#include "backup/vem_backup.h"

#include "adapters/vem_kfo.h"
#include "images/vem_images.h"
#include "kor_adapter.h"
#include "kor_ops_logic.h"
#include "kor_operations.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_orom.h"
#include "platform/vem_platform.h"
#include "zor.h"

namespace {

KOR_ADAPTER_HANDLE _VemBackupHandle(void* context) { return static_cast<KOR_ADAPTER_HANDLE>(context); }

KOR_STATUS _VemBackupGetEepromSize(void* c, uint32_t* words) { return KorGetEepromSize(_VemBackupHandle(c), words); }
KOR_STATUS _VemBackupReadEepromBuffer16(void* c, uint32_t offset, uint32_t count, uint16_t* words) {
    return KorReadEepromBuffer16(_VemBackupHandle(c), offset, count, words);
}
KOR_STATUS _VemBackupReadEeprom16(void* c, uint32_t offset, uint16_t* word) {
    return KorReadEeprom16(_VemBackupHandle(c), offset, word);
}
KOR_STATUS _VemBackupGetFlashSize(void* c, uint32_t* bytes) { return KorGetFlashSize(_VemBackupHandle(c), bytes); }
KOR_STATUS _VemBackupReadFlashImage(void* c, uint8_t* buffer, uint32_t* bytes) {
    return KorReadFlashImage(_VemBackupHandle(c), buffer, bytes);
}
KOR_STATUS _VemBackupReadFlash8(void* c, uint32_t offset, uint8_t* value) {
    return KorReadFlash8(_VemBackupHandle(c), offset, value);
}

// Reads the whole EEPROM; word by word when the buffer read fails.
VEM_STATUS _VemBackupReadWords(const VEM_BACKUP_SOURCE* source, uint16_t* words, uint32_t count) {
    if (source->ReadEepromBuffer16(source->Context, 0, count, words) == KOR_SUCCESS) {
        return VEM_STATUS_SUCCESS;
    }
    VemDebugTrace("Reading EEPOM buffer did not succeed, trying read by word\n");
    for (uint32_t word = 0; word < count; word++) {
        const KOR_STATUS status = source->ReadEeprom16(source->Context, word, &words[word]);
        if (status != KOR_SUCCESS) {
            // A word that cannot be read would leave a hole in the copy: the backup fails.
            VEM_TRACE_FAILURE("KorReadEeprom16 error", status);
            return VEM_BACKUP_FAILED;
        }
    }
    return VEM_STATUS_SUCCESS;
}

}  // namespace

VEM_BACKUP_SOURCE _VemBackupAdapterSource(KOR_ADAPTER_HANDLE adapter) {
    return {adapter,
            _VemBackupGetEepromSize,
            _VemBackupReadEepromBuffer16,
            _VemBackupReadEeprom16,
            _VemBackupGetFlashSize,
            _VemBackupReadFlashImage,
            _VemBackupReadFlash8};
}

VEM_STATUS _VemBackupEepromFrom(const VEM_BACKUP_SOURCE* source, const char* path) {
    if (source == nullptr || path == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_BACKUP_FILE backup;
    if (!_VemBackupOpenFile(&backup, path, "w")) {
        VEM_TRACE_FAILURE("Cannot open the EEPROM backup file", VEM_BACKUP_FAILED);
        return VEM_BACKUP_FAILED;
    }
    FILE* file = backup.Stream;
    uint32_t count = 0;
    KOR_STATUS status = source->GetEepromSize(source->Context, &count);
    if (status != KOR_SUCCESS || count == 0) {
        // An EEPROM whose size is unknown cannot be copied: an empty file is no backup.
        VEM_TRACE_FAILURE("KorGetEepromSize error", status);
        return _VemBackupCloseFile(&backup, VEM_BACKUP_FAILED);
    }
    uint16_t* words = static_cast<uint16_t*>(KOR_ALLOCATE((uint64_t)count * sizeof(uint16_t)));
    if (words == nullptr) {
        VEM_TRACE_FAILURE("Memory allocation error", VEM_STATUS_NO_MEMORY);
        return _VemBackupCloseFile(&backup, VEM_BACKUP_FAILED);
    }
    VEM_STATUS result = _VemBackupReadWords(source, words, count);
    if (result == VEM_STATUS_SUCCESS) {
        for (uint32_t word = 0; word < count; word++) {
            fprintf(file, "%-4.4X ", (unsigned)words[word]);
            // Every line ends, the last one too when the words do not fill it.
            if ((word + 1) % VEM_BACKUP_WORDS_PER_LINE == 0 || word + 1 == count) {
                fprintf(file, "\n");
            }
        }
        if (ferror(file)) {
            VEM_TRACE_FAILURE("EEPROM backup write error", VEM_BACKUP_FAILED);
            result = VEM_BACKUP_FAILED;
        }
    }
    KOR_FREE(words);
    return _VemBackupCloseFile(&backup, result);
}

VEM_STATUS _VemBackupFlashFrom(const VEM_BACKUP_SOURCE* source, const char* path) {
    if (source == nullptr || path == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint32_t size = 0;
    KOR_STATUS status = source->GetFlashSize(source->Context, &size);
    if (status != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorGetFlashSize error", status);
        return VEM_DEVICE_ERROR;
    }
    VEM_BACKUP_FILE backup;
    if (!_VemBackupOpenFile(&backup, path, "wb")) {
        VEM_TRACE_FAILURE("Cannot open the flash backup file", VEM_BACKUP_FAILED);
        return VEM_BACKUP_FAILED;
    }
    FILE* file = backup.Stream;
    if (size == 0) {
        VEM_TRACE_FAILURE("Flash size is 0", VEM_BACKUP_FAILED);
        return _VemBackupCloseFile(&backup, VEM_BACKUP_FAILED);
    }
    uint8_t* buffer = static_cast<uint8_t*>(KOR_ALLOCATE(size));
    if (buffer == nullptr) {
        VEM_TRACE_FAILURE("Memory allocation error", VEM_STATUS_NO_MEMORY);
        return _VemBackupCloseFile(&backup, VEM_BACKUP_FAILED);
    }
    uint32_t length = size;
    status = source->ReadFlashImage(source->Context, buffer, &length);
    if (status == KOR_NOT_ENOUGH_SPACE && length > size) {
        // The flash is larger than its size said: read again into a buffer that fits.
        KOR_FREE(buffer);
        size = length;
        buffer = static_cast<uint8_t*>(KOR_ALLOCATE(size));
        if (buffer == nullptr) {
            VEM_TRACE_FAILURE("Memory allocation error", VEM_STATUS_NO_MEMORY);
            return _VemBackupCloseFile(&backup, VEM_BACKUP_FAILED);
        }
        status = source->ReadFlashImage(source->Context, buffer, &length);
    } else if (status == KOR_NOT_IMPLEMENTED) {
        length = size;
        status = KOR_SUCCESS;
        for (uint32_t offset = 0; offset < size && status == KOR_SUCCESS; offset++) {
            status = source->ReadFlash8(source->Context, offset, &buffer[offset]);
        }
    }
    VEM_STATUS result = VEM_STATUS_SUCCESS;
    if (status != KOR_SUCCESS || length > size) {
        // Nothing is written, and the backup is a failure, not an empty copy.
        VEM_TRACE_FAILURE("NVM read error", status);
        result = VEM_BACKUP_FAILED;
    } else if (fwrite(buffer, 1, length, file) != length) {
        VEM_TRACE_FAILURE("Flash backup short write", VEM_BACKUP_FAILED);
        result = VEM_BACKUP_FAILED;
    }
    KOR_FREE(buffer);
    return _VemBackupCloseFile(&backup, result);
}

VEM_STATUS _VemBackupEeprom(KOR_ADAPTER_HANDLE adapter, const char* path) {
    const VEM_BACKUP_SOURCE source = _VemBackupAdapterSource(adapter);
    return _VemBackupEepromFrom(&source, path);
}

VEM_STATUS _VemBackupFlash(KOR_ADAPTER_HANDLE adapter, const char* path) {
    const VEM_BACKUP_SOURCE source = _VemBackupAdapterSource(adapter);
    return _VemBackupFlashFrom(&source, path);
}

VEM_STATUS _VemBackupFlb(KOR_ADAPTER_HANDLE adapter, const char* path) {
    if (path == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint32_t area = 0;
    const ZOR_STATUS areaStatus = ZorGetMaximumOpRomSize(adapter, &area);
    if (areaStatus == ZorStatusValue(ZOR_OROM_AREA_UNSUPPORTED)) {
        return VEM_STATUS_SUCCESS;  // the flash has no option-ROM area: nothing to copy
    }
    uint8_t* oprom = nullptr;
    uint32_t opromSize = 0;
    VEM_STATUS status = _VemReadOromImage(adapter, &oprom, &opromSize);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadOromImage error", status);
        return VEM_BACKUP_FAILED;
    }
    if (opromSize < 2 || oprom[0] != 0x55 || oprom[1] != 0xAA) {
        VemLogMessage(VEM_LOG_INFO, "\tOROM not present on device - skipping FLB backup.\n");
        KOR_FREE(oprom);
        return VEM_STATUS_SUCCESS;
    }
    // The image is built before the file is made, so that an option ROM this library cannot
    // rebuild leaves no empty file behind for a later restore to read.
    uint8_t* flb = static_cast<uint8_t*>(KOR_ALLOCATE(VEM_BACKUP_FLB_SIZE));
    if (flb == nullptr) {
        VEM_TRACE_FAILURE("Memory allocation error", VEM_STATUS_NO_MEMORY);
        KOR_FREE(oprom);
        return VEM_BACKUP_FAILED;
    }
    ZOR_4PART_DEVICE_ID id = {};
    uint32_t flbSize = VEM_BACKUP_FLB_SIZE;
    ZOR_STATUS built = ZorGet4PartDeviceId(adapter, &id);
    if (built != ZOR_SUCCESS) {
        VEM_TRACE_FAILURE("ZorGet4PartDeviceId error", built);
        status = VEM_BACKUP_FAILED;
    } else {
        built = ZorBuildFlbFromOpRomEx(&id, oprom, opromSize, flb, &flbSize, _ZorGetOromBuildVariant(adapter));
        if (built == ZOR_SUCCESS) {
            built = _ZorValidateFlbFormat(flb, flbSize);
        }
        if (built == ZorStatusValue(ZOR_RESOURCE_ALLOCATION_FAILURE)) {
            // Memory ran out: the option ROM could have been copied, so the backup fails.
            VEM_TRACE_FAILURE("ZorBuildFlbFromOpRomEx error", built);
            status = VEM_BACKUP_FAILED;
        } else if (built != ZOR_SUCCESS) {
            VEM_TRACE_FAILURE("FLB image from the option ROM not built", built);
            VemLogMessage(VEM_LOG_INFO, "\tCannot create OROM backup. Not supported image.\n");
            KOR_FREE(flb);
            KOR_FREE(oprom);
            return VEM_STATUS_SUCCESS;
        }
    }
    KOR_FREE(oprom);
    if (status != VEM_STATUS_SUCCESS) {
        KOR_FREE(flb);
        return status;
    }
    VEM_BACKUP_FILE backup;
    if (!_VemBackupOpenFile(&backup, path, "wb")) {
        VEM_TRACE_FAILURE("Cannot open the FLB backup file", VEM_BACKUP_FAILED);
        KOR_FREE(flb);
        return VEM_BACKUP_FAILED;
    }
    if (fwrite(flb, 1, flbSize, backup.Stream) != flbSize) {
        VEM_TRACE_FAILURE("FLB backup short write", VEM_BACKUP_FAILED);
        status = VEM_BACKUP_FAILED;
    }
    KOR_FREE(flb);
    return _VemBackupCloseFile(&backup, status);
}

VEM_STATUS _VemBackupIdeeprom(VEM_DEVICE* device, const char* path) {
    if (device == nullptr || path == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    const KorAdapter* adapter = handle != nullptr ? _KorGetAdapterFromHandle(handle) : nullptr;
    if (adapter == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", VEM_DEVICE_ERROR);
        return VEM_DEVICE_ERROR;
    }
    const uint32_t size = adapter->PhyIdNvmSize;
    if (size == 0) {
        // An ID EEPROM of unknown size cannot be copied: an empty file is no backup.
        VEM_TRACE_FAILURE("ID EEPROM size is 0", VEM_DEVICE_ERROR);
        return VEM_DEVICE_ERROR;
    }
    uint8_t* buffer = static_cast<uint8_t*>(KOR_ALLOCATE(size));
    if (buffer == nullptr) {
        VEM_TRACE_FAILURE("Memory allocation error", VEM_STATUS_NO_MEMORY);
        return VEM_STATUS_NO_MEMORY;
    }
    VEM_STATUS result = VEM_STATUS_SUCCESS;
    const KOR_STATUS status = KorReadPhyIdNvmImage(handle, buffer, size, nullptr);
    if (status != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorReadPhyIdNvmImage error", status);
        result = VEM_DEVICE_ERROR;
    } else if ((result = _VemBackupSaveImage(path, buffer, size)) != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemSaveImage error", result);
        result = VEM_BACKUP_FAILED;
    }
    KOR_FREE(buffer);
    return result;
}
