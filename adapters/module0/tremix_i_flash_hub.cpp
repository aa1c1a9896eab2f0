// The flash operations of the chipset-hub generations (MAC types 50 to 62): byte, word and dword
// reads and writes of the LAN region through the shared code's flash-controller accessors, the
// erase of both NVM banks, and the part's JEDEC id read through software sequencing.
//
// Offsets the callers give are byte offsets into the LAN region. The shared code's word
// accessors take word offsets, so the word and dword operations hand it the byte offset halved:
// a word lands where the caller asked, never at twice its offset. A word or dword at an odd
// byte offset cannot be reached that way and is refused. The newer layout's controller writes
// only dwords: its byte and word writes (and byte reads) go through the dword around them.
#include "private/tremix_i_flash.h"
#include "private/tremix_i_internal.h"
#include "shared/gemlo_gqy.h"
#include "shared/gemlo_osdep.h"
#include "shared/gemlo_type.h"
#include "tremix_i.h"

namespace {

constexpr uint32_t kSectorBytes = 4096;
// Software sequencing: the status byte and the control field above it in one dword.
constexpr uint32_t kRegSoftwareSequencing = 0x90;
constexpr uint32_t kRegSequencingAddress = 0x08;
constexpr uint32_t kRegSequencingData = 0x10;
constexpr uint32_t kSequencingBusy = 1u << 0;
constexpr uint32_t kSequencingDone = 1u << 2;
constexpr uint32_t kSequencingError = 1u << 3;
constexpr uint32_t kSequencingGo = 1u << 1 << 8;
// Control field bits cleared and set for the id read: a data cycle of 3 bytes with menu entry 5.
constexpr uint32_t kSequencingControlClear = 0x374u << 8;
constexpr uint32_t kSequencingReadId = 0x4250u << 8;
constexpr uint32_t kSequencingPolls = 5000;

// The adapter and its shared-code record; nothing for a bad handle.
gemlo_hw* _KorGqyHw(KOR_ADAPTER_HANDLE handle, KorAdapter** adapter) {
    KorAdapter* resolved = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &resolved, &context)) {
        return nullptr;
    }
    if (adapter != nullptr) {
        *adapter = resolved;
    }
    return &context->Hw;
}

constexpr bool _KorGqyEven(uint32_t offset) { return (offset & 1) == 0; }

// The newer layout's controller moves whole dwords: the shared code refuses its byte and word
// writes and its byte reads there.
bool _KorGqyDwordsOnly(const gemlo_hw* hw) { return hw->mac.type >= GEMLO_MAC_GQHS; }

// `bytes` bytes at `offset` (within one dword) through the dword around them: read, merge,
// write. The bytes beside them are programmed with what they hold, which leaves them as they are.
bool _KorGqyReadAligned(gemlo_hw* hw, uint32_t offset, uint32_t* dword) {
    return gemlo_read_flash_data32_gqy(hw, offset & ~3u, dword) == GEMLO_STATUS_SUCCESS;
}

bool _KorGqyWriteMerged(gemlo_hw* hw, uint32_t offset, uint32_t bytes, uint32_t value) {
    uint32_t dword = 0;
    if (!_KorGqyReadAligned(hw, offset, &dword)) {
        return false;
    }
    const uint32_t shift = (offset & 3) * 8;
    const uint32_t mask = (bytes == 4 ? 0xFFFFFFFFu : (1u << (bytes * 8)) - 1) << shift;
    dword = (dword & ~mask) | ((value << shift) & mask);
    return gemlo_write_flash_data32_gqy(hw, offset & ~3u, dword) == GEMLO_STATUS_SUCCESS;
}

}  // namespace

KOR_STATUS _KorGqyReadFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value) {
    gemlo_hw* hw = _KorGqyHw(handle, nullptr);
    if (hw == nullptr || value == nullptr) {
        return 1;
    }
    if (_KorGqyDwordsOnly(hw)) {
        uint32_t dword = 0;
        if (!_KorGqyReadAligned(hw, offset, &dword)) {
            return KOR_FLASH_READ_FAILED;
        }
        *value = (uint8_t)(dword >> (offset & 3) * 8);
        return KOR_SUCCESS;
    }
    return gemlo_read_flash_byte_gqy(hw, offset, value) == GEMLO_STATUS_SUCCESS ? KOR_SUCCESS : KOR_FLASH_READ_FAILED;
}

KOR_STATUS _KorGqyReadFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value) {
    gemlo_hw* hw = _KorGqyHw(handle, nullptr);
    if (hw == nullptr || value == nullptr) {
        return 1;
    }
    if (!_KorGqyEven(offset)) {
        return KOR_FLASH_INDEX_BAD;
    }
    return gemlo_read_flash_word_gqy(hw, offset / 2, value) == GEMLO_STATUS_SUCCESS ? KOR_SUCCESS
                                                                                    : KOR_FLASH_READ_FAILED;
}

KOR_STATUS _KorGqyReadFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    gemlo_hw* hw = _KorGqyHw(handle, nullptr);
    if (hw == nullptr || value == nullptr) {
        return 1;
    }
    if (!_KorGqyEven(offset)) {
        return KOR_FLASH_INDEX_BAD;
    }
    uint16_t low = 0;
    uint16_t high = 0;
    (void)gemlo_read_flash_word_gqy(hw, offset / 2, &low);
    if (gemlo_read_flash_word_gqy(hw, offset / 2 + 1, &high) != GEMLO_STATUS_SUCCESS) {
        return KOR_FLASH_READ_FAILED;
    }
    *value = (uint32_t)high << 16 | low;
    return KOR_SUCCESS;
}

KOR_STATUS _KorGqyWriteFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t value) {
    gemlo_hw* hw = _KorGqyHw(handle, nullptr);
    if (hw == nullptr) {
        return 1;
    }
    if (_KorGqyDwordsOnly(hw)) {
        return _KorGqyWriteMerged(hw, offset, 1, value) ? KOR_SUCCESS : KOR_FLASH_WRITE_FAILED;
    }
    return gemlo_write_flash_byte_gqy(hw, offset, value) == GEMLO_STATUS_SUCCESS ? KOR_SUCCESS : KOR_FLASH_WRITE_FAILED;
}

KOR_STATUS _KorGqyWriteFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t value) {
    gemlo_hw* hw = _KorGqyHw(handle, nullptr);
    if (hw == nullptr) {
        return 1;
    }
    if (!_KorGqyEven(offset)) {
        return KOR_FLASH_INDEX_BAD;
    }
    if (_KorGqyDwordsOnly(hw)) {
        return _KorGqyWriteMerged(hw, offset, 2, value) ? KOR_SUCCESS : KOR_FLASH_WRITE_FAILED;
    }
    return gemlo_write_flash_word_gqy(hw, offset / 2, value) == GEMLO_STATUS_SUCCESS ? KOR_SUCCESS
                                                                                     : KOR_FLASH_WRITE_FAILED;
}

KOR_STATUS _KorGqyWriteFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
    gemlo_hw* hw = _KorGqyHw(handle, nullptr);
    if (hw == nullptr) {
        return 1;
    }
    if (!_KorGqyEven(offset)) {
        return KOR_FLASH_INDEX_BAD;
    }
    if (_KorGqyDwordsOnly(hw)) {
        // Both halves are written; only the second's failure is reported, as on the older layout.
        (void)_KorGqyWriteMerged(hw, offset, 2, value & 0xFFFF);
        return _KorGqyWriteMerged(hw, offset + 2, 2, value >> 16) ? KOR_SUCCESS : KOR_FLASH_WRITE_FAILED;
    }
    (void)gemlo_write_flash_word_gqy(hw, offset / 2, (uint16_t)value);
    if (gemlo_write_flash_word_gqy(hw, offset / 2 + 1, (uint16_t)(value >> 16)) != GEMLO_STATUS_SUCCESS) {
        return KOR_FLASH_WRITE_FAILED;
    }
    return KOR_SUCCESS;
}

namespace {

// Both NVM banks erased. A bank whose erase fails is reported: the caller would otherwise
// program flash that was never erased.
KOR_STATUS _KorGqyEraseBothBanks(gemlo_hw* hw) {
    const int32_t first = gemlo_erase_flash_bank_gqy(hw, 0);
    const int32_t second = gemlo_erase_flash_bank_gqy(hw, 1);
    return first == GEMLO_STATUS_SUCCESS && second == GEMLO_STATUS_SUCCESS ? KOR_SUCCESS : KOR_FLASH_WRITE_FAILED;
}

// The hub's record once its flash is identified; without one, `status` says why (1 for a bad
// handle, else the identification's failure).
gemlo_hw* _KorGqyIdentifiedHw(KOR_ADAPTER_HANDLE handle, KorAdapter** adapter, KOR_STATUS* status) {
    gemlo_hw* hw = _KorGqyHw(handle, adapter);
    if (hw == nullptr) {
        *status = 1;
        return nullptr;
    }
    *status = _KorTremixMapAndIdFlash(*adapter);
    return *status == KOR_SUCCESS ? hw : nullptr;
}

}  // namespace

KOR_STATUS _KorGqyEraseFlashImage(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_STATUS status = KOR_SUCCESS;
    gemlo_hw* hw = _KorGqyIdentifiedHw(handle, &adapter, &status);
    if (hw == nullptr) {
        return status;
    }
    return _KorGqyEraseBothBanks(hw);
}

KOR_STATUS _KorGqyEraseFlashRegion(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t size) {
    KorAdapter* adapter = nullptr;
    KOR_STATUS status = KOR_SUCCESS;
    gemlo_hw* hw = _KorGqyIdentifiedHw(handle, &adapter, &status);
    if (hw == nullptr) {
        return status;
    }
    // Computed wide: a region near 4 GB never wraps into a small one.
    const uint64_t first = (uint64_t)offset / kSectorBytes * kSectorBytes;
    const uint64_t length = ((uint64_t)size + kSectorBytes - 1) / kSectorBytes * kSectorBytes;
    if (adapter->FlashInfo.WindowSize < first + length) {
        return 1;
    }
    // The controller erases whole banks: a region of either bank costs both.
    return _KorGqyEraseBothBanks(hw);
}

KOR_STATUS _KorTremixReadFlashId(KOR_ADAPTER_HANDLE handle, uint16_t* id) {
    KorAdapter* adapter = nullptr;
    gemlo_hw* hw = _KorGqyHw(handle, &adapter);
    if (hw == nullptr || id == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint8_t* base = hw->flash_base;
    uint32_t value = 0;
    uint32_t poll = 0;
    for (; poll < kSequencingPolls; ++poll) {
        value = gemlo_read_flash_reg32(adapter, base, kRegSoftwareSequencing);
        if ((value & kSequencingBusy) == 0) {
            break;
        }
        KorDelayMicroseconds(1);
    }
    if (poll == kSequencingPolls) {
        return KOR_TIMEOUT_ERROR;
    }
    // Done and error are cleared by writing them as ones.
    value = (value & ~0xFFu) | kSequencingDone | kSequencingError;
    gemlo_write_flash_reg32(adapter, base, kRegSoftwareSequencing, value);
    gemlo_write_flash_reg32(adapter, base, kRegSequencingAddress, 0);
    value = (value & ~kSequencingControlClear & ~0xFFu) | kSequencingReadId;
    gemlo_write_flash_reg32(adapter, base, kRegSoftwareSequencing, value);
    gemlo_write_flash_reg32(adapter, base, kRegSoftwareSequencing, value | kSequencingGo);
    for (poll = 0; poll < kSequencingPolls; ++poll) {
        const uint32_t status = gemlo_read_flash_reg32(adapter, base, kRegSoftwareSequencing);
        if ((status & kSequencingError) != 0) {
            return KOR_HARDWARE_FAILURE;
        }
        if ((status & kSequencingDone) != 0) {
            const uint32_t data = gemlo_read_flash_reg32(adapter, base, kRegSequencingData);
            uint16_t found = (uint16_t)((data & 0xFF) << 8 | ((data >> 8) & 0xFF));
            if (found != 0 && (found >> 8) == (found & 0xFF)) {
                found = (uint16_t)(0xEF00 | (found & 0xFF));
            }
            *id = found;
            return KOR_SUCCESS;
        }
        KorDelayMicroseconds(1);
    }
    return KOR_TIMEOUT_ERROR;
}

void _KorGqyInstallFlashOperations(KOR_ADAPTER_OPERATIONS& ops) {
    ops.ReadFlash8 = _KorGqyReadFlash8;
    ops.ReadFlash16 = _KorGqyReadFlash16;
    ops.ReadFlash32 = _KorGqyReadFlash32;
    ops.WriteFlash8 = _KorGqyWriteFlash8;
    ops.WriteFlash16 = _KorGqyWriteFlash16;
    ops.WriteFlash32 = _KorGqyWriteFlash32;
    ops.EraseFlashImage = _KorGqyEraseFlashImage;
    ops.EraseFlashRegion = _KorGqyEraseFlashRegion;
}
