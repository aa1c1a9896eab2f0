// The integrated one-time-programmable memory (iNVM) of MAC types 70 to 72: 64 dwords with a
// lock bit per two, programmed only after the unlock word, each programming ended by clearing
// the control register whatever the outcome; the iNVM version text; and the shadow-RAM fill of
// the flash-less parts after an OTP write.
#include <cstdio>

#include "private/tremix_i_flash.h"
#include "private/tremix_i_internal.h"
#include "shared/gemlo_gqab.h"
#include "shared/gemlo_nvm_content.h"

namespace {

constexpr uint32_t kRegOtpData = 0x12120;
constexpr uint32_t kRegOtpLock = 0x12220;
constexpr uint32_t kRegOtpControl = 0x12324;
constexpr uint32_t kRegOtpProtection = 0x12114;
constexpr uint32_t kRegShadowRamWrite = 0x12018;
constexpr uint32_t kOtpReadyMask = 0x5;  // ready (bit 0) and busy (bit 2)
constexpr uint32_t kOtpReady = 0x1;
constexpr uint32_t kOtpAttempts = 10;
constexpr uint32_t kOtpPollUs = 5;
constexpr KOR_STATUS kOtpAccessFailed = 0xC86A1009;
// The adapter's OTP: 4-byte units, 64 of them, two per lock bit, 10 us to program a bit.
constexpr uint8_t kOtpUnitBytes = 4;
constexpr uint16_t kOtpUnits = 64;
constexpr uint8_t kOtpUnitsPerLockBit = 2;
constexpr uint32_t kOtpBitWriteUs = 10;
constexpr uint32_t kShadowRamWords = 2048;
constexpr uint32_t kFinalizeLimitBytes = 4097;
constexpr uint32_t kSrwrPolls = 100;

KorAdapter* _KorTremixOtpAdapter(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    return _KorTremixResolve(handle, &adapter, &context) ? adapter : nullptr;
}

KOR_STATUS _KorGqabWaitOtpReady(KorAdapter* adapter, uint32_t limitUs) {
    for (uint32_t waited = 0;; waited += kOtpPollUs) {
        if ((_KorTremixReadOr(adapter, kRegOtpControl, 0) & kOtpReadyMask) == kOtpReady) {
            return KOR_SUCCESS;
        }
        if (waited >= limitUs) {
            return kOtpAccessFailed;
        }
        KorDelayMicroseconds(kOtpPollUs);
    }
}

uint32_t _KorTremixLockIndex(uint32_t offset) { return offset / (kOtpUnitBytes * kOtpUnitsPerLockBit); }

}  // namespace

KOR_STATUS _KorGqabInitializeOtp(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = _KorTremixOtpAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    adapter->OtpInfo.WordSize = kOtpUnitBytes;
    adapter->OtpInfo.WordCount = kOtpUnits;
    adapter->OtpInfo.WordsPerLockBit = kOtpUnitsPerLockBit;
    adapter->OtpInfo.Value = kOtpBitWriteUs;
    KorDebugPrint(KOR_TREMIX_TRACE_INIT,
                  "_KorGqabInitializeOtp:\n\tAccessUnitSizeInBytes\t\t= %08X\n\tAccessUnitsPerLockBit\t\t=%08X\n"
                  "\tSizeInAccessUnits\t\t= %08X\n\tOneBitWriteTimeoutUs\t\t=%08X\n\n",
                  kOtpUnitBytes, kOtpUnitsPerLockBit, kOtpUnits, kOtpBitWriteUs);
    return KOR_SUCCESS;
}

KOR_STATUS _KorGqabIsOtpAvailable(KOR_ADAPTER_HANDLE /*handle*/, bool* available) {
    if (available == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *available = true;
    return KOR_SUCCESS;
}

KOR_STATUS _KorGqabReadOtp32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    KorAdapter* adapter = _KorTremixOtpAdapter(handle);
    if (adapter == nullptr || value == nullptr || offset >= (uint32_t)kOtpUnitBytes * kOtpUnits) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_STATUS status = _KorTremixRead(adapter, kRegOtpData + (offset & ~3u), value);
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "_KorGqabReadOtp32:\n\tByteOffset\t\t= %08X\n\t*Buffer\t\t=%08X\n\n", offset,
                  *value);
    return status;
}

KOR_STATUS _KorGqabWriteOtp32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
    KorAdapter* adapter = _KorTremixOtpAdapter(handle);
    if (adapter == nullptr || offset >= (uint32_t)kOtpUnitBytes * kOtpUnits) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t limit = adapter->OtpInfo.Value * 384 / 10;
    (void)_KorTremixWrite(adapter, kRegOtpControl, KOR_INVM_UNLOCK_WORD);
    uint32_t current = 0;
    KOR_STATUS status = kOtpAccessFailed;
    for (uint32_t attempt = 0; attempt < kOtpAttempts; ++attempt) {
        if (_KorGqabReadOtp32(handle, offset, &current) == KOR_SUCCESS && current == value) {
            status = KOR_SUCCESS;
            break;
        }
        if (_KorGqabWaitOtpReady(adapter, limit) != KOR_SUCCESS) {
            break;
        }
        (void)_KorTremixWrite(adapter, kRegOtpData + (offset & ~3u), value);
        (void)_KorGqabWaitOtpReady(adapter, limit);
    }
    // The programming always ends locked again.
    (void)_KorTremixWrite(adapter, kRegOtpControl, 0);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR,
                      "_KorGqabWriteOtp32:\t%s\n\tByteOffset\t\t= %08X\n\tBuffer\t\t=%08X\n\t\tReg32Value\t\t=%08X\n\n",
                      "OTP access failed.", offset, value, current);
    }
    return status;
}

KOR_STATUS _KorGqabGetOtpLockBit(KOR_ADAPTER_HANDLE handle, uint32_t offset, bool* locked) {
    KorAdapter* adapter = _KorTremixOtpAdapter(handle);
    if (adapter == nullptr || locked == nullptr || offset >= (uint32_t)kOtpUnitBytes * kOtpUnits) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t index = _KorTremixLockIndex(offset);
    uint32_t value = 0;
    const KOR_STATUS status = _KorTremixRead(adapter, kRegOtpLock + 4 * index, &value);
    *locked = (value & 1u) != 0;
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "_KorGqabGetOtpLockBit:\n\tLockBitIndex\t\t= %08X\n\t*LockBit\t\t=%08X\n",
                  index, (uint32_t)*locked);
    return status;
}

KOR_STATUS _KorGqabSetOtpLockBit(KOR_ADAPTER_HANDLE handle, uint32_t offset, bool bit) {
    KorAdapter* adapter = _KorTremixOtpAdapter(handle);
    if (adapter == nullptr || offset >= (uint32_t)kOtpUnitBytes * kOtpUnits) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t index = _KorTremixLockIndex(offset);
    const uint32_t step = adapter->OtpInfo.Value * 12 / 10;
    (void)_KorTremixWrite(adapter, kRegOtpControl, KOR_INVM_UNLOCK_WORD);
    KOR_STATUS status = kOtpAccessFailed;
    uint32_t current = 0;
    bool first = true;
    for (uint32_t attempt = 0; attempt < kOtpAttempts; ++attempt) {
        current = _KorTremixReadOr(adapter, kRegOtpLock + 4 * index, 0);
        if ((current & 1u) == (bit ? 1u : 0u)) {
            status = KOR_SUCCESS;
            break;
        }
        status = _KorGqabWaitOtpReady(adapter, first ? step * 32 : step);
        first = false;
        if (status != KOR_SUCCESS) {
            break;
        }
        (void)_KorTremixWrite(adapter, kRegOtpLock + 4 * index, bit ? 1u : 0u);
        (void)_KorGqabWaitOtpReady(adapter, step);
        status = kOtpAccessFailed;
    }
    (void)_KorTremixWrite(adapter, kRegOtpControl, 0);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(
            KOR_TREMIX_TRACE_ERROR,
            "_KorGqabSetOtpLockBit:\t%s\n\tLockBitIndex\t\t= %08X\n\tLockBit\t\t=%08X\n\t\tReg32Value\t\t=%08X\n\n",
            "OTP access failed.", index, (uint32_t)bit, current);
    }
    return status;
}

KOR_STATUS _KorGqabGetOtpProtectionStatus(KOR_ADAPTER_HANDLE handle, uint32_t* enabled) {
    KorAdapter* adapter = _KorTremixOtpAdapter(handle);
    if (adapter == nullptr || enabled == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *enabled = _KorTremixReadOr(adapter, kRegOtpProtection, 0) & 1u;
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "_KorGqabGetOtpProtectionStatus:\n\tProtectingEnabled\t\t= %08X\n", *enabled);
    return KOR_SUCCESS;
}

KOR_STATUS _KorGqabWriteShadowRamWord(KOR_ADAPTER_HANDLE handle, uint32_t index, uint16_t value) {
    KorAdapter* adapter = _KorTremixOtpAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    (void)_KorTremixWrite(adapter, kRegShadowRamWrite, (uint32_t)value << 16 | index << 2 | 1u);
    for (uint32_t poll = 0; poll < kSrwrPolls; ++poll) {
        if ((_KorTremixReadOr(adapter, kRegShadowRamWrite, 0) & 0x2u) != 0) {
            return KOR_SUCCESS;
        }
        KorDelayMicroseconds(5);
    }
    return KOR_TIMEOUT_ERROR;
}

KOR_STATUS _KorGqabFinalizeOtpWrite(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t length) {
    if (data == nullptr || length > kFinalizeLimitBytes) {
        return KOR_INVALID_PARAMETER;
    }
    // Whole words only: an odd last byte is not written.
    const uint32_t words = length / 2 < kShadowRamWords ? length / 2 : kShadowRamWords;
    for (uint32_t i = 0; i < kShadowRamWords; ++i) {
        const KOR_STATUS status = _KorGqabWriteShadowRamWord(handle, i, 0);
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    for (uint32_t i = 0; i < words; ++i) {
        const KOR_STATUS status = _KorGqabWriteShadowRamWord(handle, i, (uint16_t)(data[2 * i] | data[2 * i + 1] << 8));
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorGqabGetInvmVersion(KOR_ADAPTER_HANDLE handle, void* text) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context) || text == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    gemlo_nvm_version_info info = {};
    const int32_t status = gemlo_read_invm_version(&context->Hw, &info);
    snprintf(static_cast<char*>(text), KOR_TREMIX_VERSION_TEXT_SIZE, "%d%d.%d-%d", info.invm_major >> 4,
             info.invm_major & 0xF, info.invm_minor, info.invm_image_type);
    return (KOR_STATUS)status;
}
