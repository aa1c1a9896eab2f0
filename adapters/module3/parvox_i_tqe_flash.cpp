// The flash of Tqe and the embedded generations, which the manageability firmware owns: byte
// and region reads, writes and erases as host-interface commands, the whole-flash read, the
// apply command that authenticates a module written to the free area, the update behaviour
// and the flash identification, and the firmware version, recovery and access-mode answers.
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kor_flash_parts.h"
#include "kor_flash_verify.h"
#include "kor_flash_window.h"
#include "kor_ops_logic.h"
#include "kor_serial_flash.h"
#include "parvox_i_internal.h"
#include "parvox_i_tqe.h"
#include "private/parvox_i_eeprom.h"
#include "shared/parvox_generations.h"
#include "shared/parvox_host_interface.h"
#include "shared/parvox_osdep.h"

namespace {

constexpr uint32_t kChunkBytes = 1024;
constexpr uint32_t kLongHeader = PARVOX_HI_LONG_HEADER_BYTES;
constexpr uint32_t kReadTimeoutMs = 500;
constexpr uint32_t kEraseTimeoutMs = 1000;
constexpr uint32_t kApplyTimeoutMs = 5000;
constexpr uint32_t kSectorBytes = 0x1000;
constexpr uint32_t kEraseBetweenMs = 10;
constexpr uint32_t kWritePauseEvery = 10;
constexpr uint32_t kWritePauseMs = 8;
constexpr uint32_t kCounterPolls = 200;
constexpr uint32_t kActivatedSettleMs = 1000;
constexpr uint32_t kFirmwareModule = 21;
constexpr uint32_t kFirmwareVersionAt = 0x290;
constexpr uint32_t kRecoveryBit = 0x20;
constexpr uint16_t kGenericJedecId = 0xFAFA;

struct ModuleCode {
    uint32_t module;
    uint8_t code;
};
constexpr ModuleCode kModuleCodes[] = {{0, 0xFF}, {7, 0xFE}, {9, 5}, {12, 6}, {21, 1}, {22, 4}};

// A host-interface block in registers, its bytes in register order.
class Block {
public:
    explicit Block(uint32_t bytes) : words_(static_cast<uint32_t*>(KOR_ALLOCATE(bytes))), bytes_(bytes) {
        if (words_ != nullptr) {
            memset(words_, 0xFF, bytes);
        }
    }
    ~Block() { KOR_FREE(words_); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    bool ok() const { return words_ != nullptr; }
    uint32_t* words() { return words_; }
    uint8_t get(uint32_t i) const { return (uint8_t)(words_[i / 4] >> (8 * (i % 4))); }
    // Bytes first .. first + count - 1 (in the order `get` gives them) into `out`: on a
    // little-endian host that is the words' memory, copied at once.
    void copyOut(uint32_t first, uint32_t count, uint8_t* out) const {
        if constexpr (std::endian::native == std::endian::little) {
            memcpy(out, reinterpret_cast<const uint8_t*>(words_) + first, count);
        } else {
            for (uint32_t i = 0; i < count; i++) {
                out[i] = get(first + i);
            }
        }
    }
    void set(uint32_t i, uint8_t value) {
        const uint32_t shift = 8 * (i % 4);
        words_[i / 4] = (words_[i / 4] & ~(0xFFu << shift)) | ((uint32_t)value << shift);
    }
    void setBigEndian(uint32_t first, uint32_t count, uint32_t value) {
        for (uint32_t i = 0; i < count; i++) {
            set(first + i, (uint8_t)(value >> (8 * (count - 1 - i))));
        }
    }
    // Command, big-endian data length and the fixed checksum; the command data zeroed.
    void header(uint8_t command, uint16_t length, uint32_t zeroedBytes) {
        for (uint32_t i = 0; i < zeroedBytes && i < bytes_; i++) {
            set(i, 0);
        }
        set(0, command);
        set(1, (uint8_t)(length >> 8));
        set(2, (uint8_t)length);
        set(3, PARVOX_HI_FIXED_CHECKSUM);
    }

private:
    uint32_t* words_;
    uint32_t bytes_;
};

// Sends the block; the firmware's status byte must be 1 (`lowNibble`: only its low four bits).
bool Exchange(KOR_PARVOX_ADAPTER_INTERFACE* context, Block& block, uint32_t bytes, uint32_t timeoutMs,
              bool lowNibble = false) {
    if (parvox_host_interface_command(&context->Hw, block.words(), bytes, timeoutMs, true) != PARVOX_SUCCESS) {
        return false;
    }
    const uint8_t status = lowNibble ? (uint8_t)(block.get(2) & 0xF) : block.get(2);
    return status == PARVOX_HI_STATUS_SUCCESS;
}

// Takes flash ownership for one command unless the caller holds it; `taken` says whether to
// give it back.
KOR_STATUS TakeOwnership(KOR_ADAPTER_HANDLE handle, uint32_t access, bool* taken) {
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    const uint8_t held =
        access == KOR_FLASH_ACCESS_WRITE ? adapter->FlashInfo.WriteOwnershipHeld : adapter->FlashInfo.ReadOwnershipHeld;
    *taken = false;
    if (held != 0) {
        return KOR_SUCCESS;
    }
    const KOR_STATUS status = KorAcquireFlashOwnership(handle, access);
    *taken = status == KOR_SUCCESS;
    return status;
}

uint32_t FlashStateRegister(KOR_MAC_TYPE macType) {
    return macType == KOR_MAC_TYPE_PARVOX_TQF_A ? KOR_TQE_REG_FIRMWARE_STATE_TQF_A : KOR_TQE_REG_FIRMWARE_STATE;
}

}  // namespace

uint8_t _KorParvoxHostIfModuleCode(uint32_t module) {
    for (const ModuleCode& c : kModuleCodes) {
        if (c.module == module) {
            return c.code;
        }
    }
    return 0;
}

KOR_STATUS _KorParvoxHostIfReadFlashData(KOR_ADAPTER_HANDLE handle, uint32_t start, uint32_t length, uint8_t* buffer,
                                         KOR_PROGRESS_CALLBACK progress, uint32_t scale) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering _KorParvoxHostIfReadFlashData\n");
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint32_t flashSize = 0;
    KOR_STATUS status = KorGetFlashSize(handle, &flashSize);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (buffer == nullptr || length % 4 != 0 || start > flashSize || length > flashSize - start || scale < 1 ||
        scale > 100) {
        return KOR_INVALID_PARAMETER;
    }
    Block block(PARVOX_HI_MAX_BLOCK_BYTES);
    if (!block.ok()) {
        return KOR_NOT_ENOUGH_SPACE;
    }
    for (uint32_t done = 0; done < length;) {
        const uint32_t chunk = length - done < kChunkBytes ? length - done : kChunkBytes;
        memset(block.words(), 0xFF, PARVOX_HI_MAX_BLOCK_BYTES);
        block.header(PARVOX_HI_CMD_READ_FLASH, 8, kLongHeader);
        block.setBigEndian(4, 4, start + done);
        block.setBigEndian(8, 2, chunk);
        bool taken = false;
        if ((status = TakeOwnership(handle, KOR_FLASH_ACCESS_READ, &taken)) != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Failed to obtain flash ownership!\n");
            return status;
        }
        const bool good = Exchange(context, block, PARVOX_HI_MAX_BLOCK_BYTES, kReadTimeoutMs, true);
        if (taken) {
            KorReleaseFlashOwnership(handle);
        }
        if (!good) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Failed to read offset 0x%X, breaking!\n", start);
            return KOR_FLASH_READ_FAILED;
        }
        block.copyOut(kLongHeader, chunk, buffer + done);
        if (progress != nullptr) {
            progress((uint8_t)((uint64_t)done * scale / length));
        }
        done += chunk;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxHostIfWriteFlashData(KOR_ADAPTER_HANDLE handle, uint32_t start, uint32_t length,
                                          const uint8_t* data, KOR_PROGRESS_CALLBACK progress) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering _KorParvoxHostIfWriteFlashData\n");
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint32_t flashSize = 0;
    KOR_STATUS status = KorGetFlashSize(handle, &flashSize);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (data == nullptr || start > flashSize || length > flashSize - start) {
        return KOR_INVALID_PARAMETER;
    }
    Block block(PARVOX_HI_MAX_BLOCK_BYTES);
    if (!block.ok()) {
        return KOR_NOT_ENOUGH_SPACE;
    }
    const bool held = _KorGetAdapterFromHandle(handle)->FlashInfo.WriteOwnershipHeld != 0;
    uint32_t sentOwned = 0;
    for (uint32_t done = 0; done < length;) {
        const uint32_t chunk = length - done < kChunkBytes ? length - done : kChunkBytes;
        memset(block.words(), 0xFF, PARVOX_HI_MAX_BLOCK_BYTES);
        block.header(PARVOX_HI_CMD_WRITE_FLASH, (uint16_t)(chunk + 8), kLongHeader);
        block.setBigEndian(4, 4, start + done);
        block.setBigEndian(8, 2, chunk);
        for (uint32_t i = 0; i < chunk; i++) {
            block.set(kLongHeader + i, data[done + i]);
        }
        // The command is sent in whole registers: a partial last one carries 0xFF fill.
        const uint32_t bytes = (chunk + kLongHeader + 3) / 4 * 4;
        if (!held && (status = KorAcquireFlashOwnership(handle, KOR_FLASH_ACCESS_WRITE)) != KOR_SUCCESS) {
            return status;
        }
        const bool good = Exchange(context, block, bytes, kReadTimeoutMs);
        if (!held) {
            KorReleaseFlashOwnership(handle);
            if (++sentOwned % kWritePauseEvery == 0) {
                KorDelayMilliseconds(kWritePauseMs);
            }
        }
        if (!good) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Failed to write sector 0x%X, breaking!\n", start + done);
            return KOR_FLASH_WRITE_FAILED;
        }
        if (progress != nullptr) {
            progress((uint8_t)((uint64_t)done * 100 / length));
        }
        done += chunk;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxHostIfEraseFlashRegion(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t size) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering _KorParvoxHostIfEraseFlashRegion\n");
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Invalid handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint32_t flashSize = 0;
    KOR_STATUS status = KorGetFlashSize(handle, &flashSize);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Flash size cannot be defined - returned %08x\n", status);
        return status;
    }
    const uint64_t first = offset / kSectorBytes * kSectorBytes;
    const uint64_t end = first + ((uint64_t)size + kSectorBytes - 1) / kSectorBytes * kSectorBytes;
    if (end > flashSize) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Region offset: %08x + Region Size: %08x exceeded FlashSize: %08x\n",
                      offset, size, flashSize);
        return KOR_INVALID_PARAMETER;
    }
    Block block(16);
    for (uint64_t at = first; at < end;) {
        // Three sectors at once only while they end below the region's end.
        const uint32_t sectors = at + 3 * kSectorBytes < end ? 3 : 1;
        block.header(PARVOX_HI_CMD_ERASE_FLASH, 5, 16);
        block.setBigEndian(4, 4, (uint32_t)at);
        block.set(8, (uint8_t)sectors);
        if ((status = KorAcquireFlashOwnership(handle, KOR_FLASH_ACCESS_WRITE)) != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Issue with taking ownership of the Flash - returned %08X\n", status);
            return status;
        }
        const bool good = Exchange(context, block, 12, kEraseTimeoutMs);
        if ((status = KorReleaseFlashOwnership(handle)) != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Failed to release flash ownership - returned %08X\n", status);
            return status;
        }
        if (!good) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Failed to erase region 0x%X, breaking!\n", (uint32_t)at);
            return KOR_FLASH_WRITE_FAILED;
        }
        at += (uint64_t)sectors * kSectorBytes;
        if (at < end) {
            KorDelayMilliseconds(kEraseBetweenMs);
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxHostIfWriteFlashRegion(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t length,
                                            uint32_t offset, KOR_PROGRESS_CALLBACK progress) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering _KorParvoxHostIfWriteFlashRegion\n");
    uint32_t flashSize = 0;
    if (KorGetFlashSize(handle, &flashSize) != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Flash size cannot be defined\n");
        return KOR_FLASH_DOES_NOT_EXIST;
    }
    if (data == nullptr || length == 0 || offset > flashSize || length > flashSize - offset) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Flash image doesn't fit flash device\n");
        return KOR_FLASH_IMAGE_BAD;
    }
    KOR_STATUS status = KorEraseFlashRegion(handle, offset, length);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Flash region cannot be erased\n");
        return status;
    }
    status = _KorParvoxHostIfWriteFlashData(handle, offset, length, data, progress);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Flash region cannot be written\n");
    }
    return status;
}

KOR_STATUS _KorTqeReadFlashImage(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t* length) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering _KorTqeReadFlashImage\n");
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr || buffer == nullptr || length == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    uint32_t flashSize = 0;
    KOR_STATUS status = KorGetFlashSize(handle, &flashSize);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: Getting Flash size failed\n");
        return status;
    }
    if (*length < flashSize) {
        *length = flashSize;
        return KOR_NOT_ENOUGH_SPACE;
    }
    const uint32_t layout = _KorParvoxReadOr(_KorGetAdapterFromHandle(handle), KOR_PARVOX_REG_FLASH_PRESENCE, 0);
    uint64_t window = 0x10000ull << ((layout >> 6) & 7);
    if ((layout & 0x4) == 0) {
        window = window > 0x40000 ? window - 0x40000 : 0;
    }
    const uint32_t viaHost = window < flashSize ? (uint32_t)window : flashSize;
    KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Setting data size to read via Host IF to 0x%x\n", viaHost);
    const uint32_t scale = flashSize != 0 ? (uint32_t)((uint64_t)viaHost * 100 / flashSize) : 100;
    status = _KorParvoxHostIfReadFlashData(handle, 0, viaHost, buffer, nullptr, scale < 1 ? 1 : scale);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: Reading via Host Interface failed\n");
        return status;
    }
    if (viaHost < flashSize) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Setting data size to read via serial Flash IF to 0x%x\n",
                      flashSize - viaHost);
        uint32_t rest = flashSize - viaHost;
        status = KorSerialReadFlashImageFromOffset(handle, rest, buffer + viaHost, viaHost, nullptr, scale);
    } else {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "All Flash is read\n");
    }
    *length = flashSize;
    return status;
}

KOR_STATUS _KorParvoxHostIfFlashModuleUpdate(KOR_ADAPTER_HANDLE handle, uint32_t module) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "%s: Invalid parameter - handle", __func__);
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    Block block(8);
    block.header(PARVOX_HI_CMD_APPLY_MODULE, 4, 8);
    block.set(4, _KorParvoxHostIfModuleCode(module));
    KOR_STATUS status = KorAcquireFlashOwnership(handle, KOR_FLASH_ACCESS_WRITE);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const bool good = Exchange(context, block, 8, kApplyTimeoutMs);
    KorReleaseFlashOwnership(handle);
    if (!good) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error authenticating module 0x%02x\n", module);
        return KOR_MODULE_AUTHENTICATION_FAILED;
    }
    if (module != kFirmwareModule) {
        return KOR_SUCCESS;
    }
    // The new firmware runs only once its restart counter has moved: the activation command
    // itself has no answer to prove it.
    uint32_t before = 0;
    KorReadMacRegister32(handle, PARVOX_FW_ACTIVATION_COUNTER, &before);
    Block activate(4);
    activate.header(PARVOX_HI_CMD_ACTIVATE_FIRMWARE, 0, 4);
    if (parvox_host_interface_command(&context->Hw, activate.words(), 4, 0, false) != PARVOX_SUCCESS) {
        return KOR_MODULE_AUTHENTICATION_FAILED;
    }
    for (uint32_t poll = 0; poll < kCounterPolls; poll++) {
        uint32_t now = 0;
        if (KorReadMacRegister32(handle, PARVOX_FW_ACTIVATION_COUNTER, &now) == KOR_SUCCESS && now > before) {
            KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Succesfully applied FW update\n");
            KorDelayMilliseconds(kActivatedSettleMs);
            return KOR_SUCCESS;
        }
        KorDelayMilliseconds(1);
    }
    return KOR_FIRMWARE_NOT_ACTIVATED;
}

uint8_t _KorParvoxHostIfGetUpdateBehaviour(KOR_ADAPTER_HANDLE handle) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return 1;
    }
    Block block(8);
    block.header(PARVOX_HI_CMD_UPDATE_BEHAVIOUR, 4, 8);
    uint8_t status = 0;
    if (parvox_host_interface_command(&context->Hw, block.words(), 8, kApplyTimeoutMs, true) != PARVOX_SUCCESS ||
        parvox_get_hi_status(&context->Hw, &status) != PARVOX_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Unable to read Update Behavior 0x%02x\n", block.get(2));
        return 1;
    }
    return block.get(4);
}

KOR_STATUS _KorTqeIdentifyFlash(KOR_ADAPTER_HANDLE handle) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_SUCCESS;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    const KOR_FLASH_PART* part = nullptr;
    uint16_t id = adapter->FlashInfo.FlashId;
    _KorLookupFlashPart(&id, &part);
    Block block(12);
    block.header(PARVOX_HI_CMD_FLASH_ID, 8, 12);
    if (parvox_host_interface_command(&context->Hw, block.words(), 12, kReadTimeoutMs, true) != PARVOX_SUCCESS ||
        parvox_get_hi_status(&context->Hw, nullptr) != PARVOX_SUCCESS) {
        return KOR_SUCCESS;
    }
    uint16_t jedec = (block.get(8) & 0x80) != 0 ? (uint16_t)(block.get(9) << 8 | block.get(10)) : kGenericJedecId;
    const uint32_t size =
        (uint32_t)block.get(4) << 24 | (uint32_t)block.get(5) << 16 | (uint32_t)block.get(6) << 8 | block.get(7);
    _KorLookupFlashPart(&jedec, &part);
    _KorApplyFlashPart(adapter, part, size);
    return KOR_SUCCESS;
}

uint32_t _KorTqeGetFlashAccessMode(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = _KorParvoxGetContext(handle) != nullptr ? _KorGetAdapterFromHandle(handle) : nullptr;
    if (adapter == nullptr) {
        return KOR_TQE_FLASH_MODE_NONE;
    }
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    const uint32_t eec = _KorParvoxReadOr(adapter, parvox_map(&context->Hw, PARVOX_MAP_EEC), 0);
    if ((eec & KOR_TQE_EEC_FLASH_PRESENT) == 0) {
        return KOR_TQE_FLASH_MODE_NONE;
    }
    const uint32_t access = _KorParvoxReadOr(adapter, parvox_map(&context->Hw, PARVOX_MAP_FLA), 0);
    if ((access & KOR_TQE_FLA_HOST_INTERFACE) != 0) {
        return KOR_TQE_FLASH_MODE_HOST_INTERFACE;
    }
    bool firmware = false;
    if (KorGetFirmwareStatus(handle, &firmware) == KOR_SUCCESS && firmware) {
        return KOR_TQE_FLASH_MODE_MEMORY;
    }
    return KOR_TQE_FLASH_MODE_SPI;
}

KOR_STATUS _KorTqeGetFirmwareRecoveryMode(KOR_ADAPTER_HANDLE handle, uint32_t* mode) {
    KorAdapter* adapter = _KorParvoxGetContext(handle) != nullptr ? _KorGetAdapterFromHandle(handle) : nullptr;
    if (adapter == nullptr || mode == nullptr) {
        return adapter == nullptr ? KOR_INVALID_ADAPTER_HANDLE : KOR_INVALID_PARAMETER;
    }
    const uint32_t state = _KorParvoxReadOr(adapter, FlashStateRegister(adapter->MacType), 0);
    *mode = 0;
    if ((state & kRecoveryBit) != 0) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "WARNING: Firmware is in recovery mode NVM");
        *mode = KOR_TQE_RECOVERY_NVM;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqeGetFirmwareVersion(KOR_ADAPTER_HANDLE handle, void* argument) {
    char* text = static_cast<char*>(argument);
    if (_KorParvoxGetContext(handle) == nullptr || text == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (KorGetFlashAccessMode(handle) == KOR_TQE_FLASH_MODE_NONE) {
        snprintf(text, KOR_TQE_VERSION_TEXT, "Flash not present");
        return KOR_FLASH_DOES_NOT_EXIST;
    }
    uint32_t offset = 0;
    if (KorGetFlashModuleOffset(handle, (KOR_FLASH_MODULE_ID)kFirmwareModule, &offset) != KOR_SUCCESS) {
        snprintf(text, KOR_TQE_VERSION_TEXT, "Error reading EEPROM");
        return KOR_EEPROM_READ_FAILED;
    }
    uint32_t flashSize = 0;
    if (KorGetFlashSize(handle, &flashSize) != KOR_SUCCESS) {
        snprintf(text, KOR_TQE_VERSION_TEXT, "Error: Couldn't get flash size");
        return KOR_FLASH_DOES_NOT_EXIST;
    }
    if ((uint64_t)offset + kFirmwareVersionAt >= flashSize) {
        snprintf(text, KOR_TQE_VERSION_TEXT, "Error: Firmware pointer exceeds flash size");
        return KOR_FLASH_IMAGE_BAD;
    }
    uint16_t version = 0;
    if (KorReadFlash16(handle, offset + kFirmwareVersionAt, &version) != KOR_SUCCESS) {
        snprintf(text, KOR_TQE_VERSION_TEXT, "Error reading FLASH");
        return KOR_FLASH_READ_FAILED;
    }
    snprintf(text, KOR_TQE_VERSION_TEXT, "REV:%d.%d", version >> 8, version & 0xFF);
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqeReadFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint8_t bytes[4] = {};
    const KOR_STATUS status = _KorParvoxHostIfReadFlashData(handle, offset, 4, bytes, nullptr, 100);
    if (status == KOR_SUCCESS) {
        *value = bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 | (uint32_t)bytes[3] << 24;
    }
    return status;
}

KOR_STATUS _KorTqeReadFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value) {
    uint32_t dword = 0;
    const KOR_STATUS status = value == nullptr ? KOR_INVALID_PARAMETER : _KorTqeReadFlash32(handle, offset, &dword);
    if (status == KOR_SUCCESS) {
        *value = (uint16_t)dword;
    }
    return status;
}

KOR_STATUS _KorTqeReadFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value) {
    uint32_t dword = 0;
    const KOR_STATUS status = value == nullptr ? KOR_INVALID_PARAMETER : _KorTqeReadFlash32(handle, offset, &dword);
    if (status == KOR_SUCCESS) {
        *value = (uint8_t)dword;
    }
    return status;
}

KOR_STATUS _KorTqeWriteFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
    const uint8_t bytes[4] = {(uint8_t)value, (uint8_t)(value >> 8), (uint8_t)(value >> 16), (uint8_t)(value >> 24)};
    return _KorParvoxHostIfWriteFlashData(handle, offset, 4, bytes, nullptr);
}

KOR_STATUS _KorTqeWriteFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t value) {
    const uint8_t bytes[2] = {(uint8_t)value, (uint8_t)(value >> 8)};
    return _KorParvoxHostIfWriteFlashData(handle, offset, 2, bytes, nullptr);
}

KOR_STATUS _KorTqeWriteFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t value) {
    return _KorParvoxHostIfWriteFlashData(handle, offset, 1, &value, nullptr);
}

// ---- Direct flash access (debug modes) ----------------------------------------------------------
namespace {

constexpr uint16_t kChecksumWord = 0x3F;

// A copy of the image whose shadow RAM carries this device's MAC and serial addresses and the
// checksum of the words so made: what the flash must hold after a direct write.
KOR_STATUS _KorTqePrepareDirectImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t length,
                                     uint8_t** prepared) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (image == nullptr || length == 0) {
        return KOR_INVALID_PARAMETER;
    }
    uint8_t* copy = static_cast<uint8_t*>(KOR_ALLOCATE(length));
    if (copy == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    memcpy(copy, image, length);
    uint8_t* bank = nullptr;
    uint32_t size = 0;
    KOR_STATUS status = _KorTqeGetModuleFromComboImage(handle, 0, copy, length, &bank, &size);
    const uint32_t count = size / 2;
    uint16_t* words = nullptr;
    if (status == KOR_SUCCESS && (count <= kChecksumWord || bank == nullptr)) {
        status = KOR_FLASH_IMAGE_BAD;
    }
    if (status == KOR_SUCCESS && (words = static_cast<uint16_t*>(KOR_ALLOCATE(count * 2))) == nullptr) {
        status = KOR_RESOURCE_ALLOCATION_FAILED;
    }
    if (status == KOR_SUCCESS) {
        for (uint32_t i = 0; i < count; i++) {
            words[i] = (uint16_t)(bank[2 * i] | bank[2 * i + 1] << 8);
        }
        (void)_KorParvoxPrepareEepromImage(handle, words, count);
        const int checksum = parvox_calc_checksum_Tqe(&context->Hw, words, count);
        if (checksum < 0) {
            status = KOR_FLASH_IMAGE_BAD;
        } else {
            words[kChecksumWord] = (uint16_t)checksum;
            for (uint32_t i = 0; i < count; i++) {
                bank[2 * i] = (uint8_t)words[i];
                bank[2 * i + 1] = (uint8_t)(words[i] >> 8);
            }
        }
    }
    KOR_FREE(words);
    if (status != KOR_SUCCESS) {
        KOR_FREE(copy);
        return status;
    }
    *prepared = copy;
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqeDirectWriteFlashImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t length,
                                        KOR_PROGRESS_CALLBACK progress) {
    uint8_t* prepared = nullptr;
    KOR_STATUS status = _KorTqePrepareDirectImage(handle, image, length, &prepared);
    if (status == KOR_SUCCESS) {
        status = _KorSerialFlashWriteImage(handle, prepared, length, progress);
        KOR_FREE(prepared);
    }
    return status;
}

KOR_STATUS _KorTqeDirectVerifyFlash(KOR_ADAPTER_HANDLE handle, uint32_t skip, const uint8_t* image, uint32_t size,
                                    uint32_t* offset, KOR_PROGRESS_CALLBACK progress) {
    uint8_t* prepared = nullptr;
    KOR_STATUS status = _KorTqePrepareDirectImage(handle, image, size, &prepared);
    if (status == KOR_SUCCESS) {
        status = KorGenericVerifyFlash(handle, skip, prepared, size, offset, progress);
        KOR_FREE(prepared);
    }
    return status;
}

}  // namespace

void _KorTqeInstallDirectFlashOperations(KorAdapter* adapter) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = static_cast<KOR_PARVOX_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    const KOR_MAC_TYPE macType = adapter->MacType;
    // The embedded TQF_a always goes through its firmware; before the hardware record is
    // filled the mode cannot be read, and the installer runs again once it is.
    if ((macType != KOR_MAC_TYPE_PARVOX_TQE && macType != KOR_MAC_TYPE_PARVOX_TQF_X) || context == nullptr ||
        context->Hw.reg_map == nullptr) {
        return;
    }
    const uint32_t mode = _KorTqeGetFlashAccessMode(adapter);
    KOR_ADAPTER_OPERATIONS& ops = adapter->Operations;
    if (mode == KOR_TQE_FLASH_MODE_HOST_INTERFACE) {
        // The firmware has no whole-flash erase; one installed in a direct mode before the
        // part left debug mode would drive pins that are no longer granted.
        ops.EraseFlashImage = nullptr;
        return;
    }
    if (mode == KOR_TQE_FLASH_MODE_MEMORY) {
        ops.ReadFlash8 = KorMemReadFlash8;
        ops.WriteFlash8 = KorMemWriteFlash8;
    } else {
        ops.ReadFlash8 = _KorSpiReadFlash8;
        ops.WriteFlash8 = _KorSpiWriteFlash8;
    }
    ops.EraseFlashImage = _KorSerialFlashEraseImage;
    ops.WriteFlashImage = _KorTqeDirectWriteFlashImage;
    ops.VerifyFlash = _KorTqeDirectVerifyFlash;
}
