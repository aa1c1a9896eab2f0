// The generic OTP operations (word size 4) that the gigabit module installs: size, byte-wise
// read and write over the 32-bit word operations with their lock groups, and the search for
// free OTP space.
#include "kor_debug.h"
#include "kor_generic_services.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_status.h"

namespace {
constexpr uint32_t KOR_DEBUG_CLASS_ENTRY = 0x10000;
constexpr uint32_t KOR_DEBUG_CLASS_EEPROM = 0x40000;
constexpr uint32_t KOR_OTP_WORD_SIZE = 4;
// The OTP scan for free space stops this many bytes before the end.
constexpr uint32_t KOR_OTP_SCAN_MARGIN = 16;

void _KorOtpFailure(KOR_STATUS status) {
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_DEBUG_CLASS_EEPROM, "%08x - %s\n", status, KorGetStatusCodeText(status));
    }
}

}  // namespace

// ---- Generic OTP operations -----------------------------------------------------------------------------

KOR_STATUS _KorGetOtpSize(KOR_ADAPTER_HANDLE handle, uint32_t* size) {
    KorDebugPrint(KOR_DEBUG_CLASS_ENTRY, "Enter _KorGetOtpSize funtion\n");
    if (size == nullptr || !KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_PARAMETER;
    }
    bool available = false;
    KOR_STATUS status = KorIsOtpAvailable(handle, &available);
    if (status == KOR_SUCCESS && !available) {
        status = KOR_FEATURE_NOT_ENABLED;
    }
    if (status == KOR_SUCCESS) {
        const KOR_OTP_INFO& otp = _KorGetAdapterFromHandle(handle)->OtpInfo;
        *size = (uint32_t)otp.WordSize * otp.WordCount;
    }
    _KorOtpFailure(status);
    return status;
}

namespace {

// Bytes of one lock group: the bytes covered by one lock bit.
uint32_t _KorOtpGroupSize(const KOR_OTP_INFO& otp) {
    const uint32_t group = (uint32_t)otp.WordSize * otp.WordsPerLockBit;
    return group != 0 ? group : (uint32_t)otp.WordSize;
}

}  // namespace

KOR_STATUS _KorReadOtp(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t* size, uint8_t* lockBuffer,
                       uint32_t* lockCount) {
    KorDebugPrint(KOR_DEBUG_CLASS_ENTRY, "Enter _KorReadOtp funtion\n");
    if (!KorIsAdapterHandleValid(handle) || buffer == nullptr || size == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_OTP_INFO otp = _KorGetAdapterFromHandle(handle)->OtpInfo;
    const uint32_t otpSize = (uint32_t)otp.WordSize * otp.WordCount;
    const uint32_t group = _KorOtpGroupSize(otp);
    const uint32_t capacity = *size;
    const uint32_t lockCapacity = lockCount != nullptr ? *lockCount : 0;
    uint32_t done = 0;
    uint32_t locks = 0;
    uint32_t word = 0;
    KOR_STATUS status = KOR_SUCCESS;
    for (uint32_t offset = 0; offset < otpSize && offset < capacity; ++offset) {
        if (offset % KOR_OTP_WORD_SIZE == 0) {
            if (otp.WordSize != KOR_OTP_WORD_SIZE) {
                status = KOR_FEATURE_NOT_ENABLED;
                break;
            }
            status = KorReadOtp32(handle, offset, &word);
            if (status != KOR_SUCCESS) {
                break;
            }
        }
        if (lockBuffer != nullptr && offset % group == 0) {
            if (locks >= lockCapacity) {
                status = KOR_NOT_ENOUGH_SPACE;
                break;
            }
            bool locked = false;
            status = KorGetOtpLockBit(handle, offset, &locked);
            if (status != KOR_SUCCESS) {
                break;
            }
            lockBuffer[locks++] = locked ? 1 : 0;
        }
        buffer[offset] = (uint8_t)(word >> (8 * (offset % KOR_OTP_WORD_SIZE)));
        done = offset + 1;
    }
    if (otp.WordSize != KOR_OTP_WORD_SIZE) {
        status = KOR_FEATURE_NOT_ENABLED;
    }
    *size = done;
    if (lockCount != nullptr) {
        *lockCount = locks;
    }
    _KorOtpFailure(status);
    return status;
}

KOR_STATUS _KorWriteOtp(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t* size, const uint8_t* lockData,
                        uint32_t* lockCount) {
    KorDebugPrint(KOR_DEBUG_CLASS_ENTRY, "Enter _KorWriteOtp funtion\n");
    if (!KorIsAdapterHandleValid(handle) || data == nullptr || size == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_OTP_INFO otp = _KorGetAdapterFromHandle(handle)->OtpInfo;
    if (otp.WordSize != KOR_OTP_WORD_SIZE) {
        *size = 0;
        if (lockCount != nullptr) {
            *lockCount = 0;
        }
        _KorOtpFailure(KOR_FEATURE_NOT_ENABLED);
        return KOR_FEATURE_NOT_ENABLED;
    }
    const uint32_t otpSize = (uint32_t)otp.WordSize * otp.WordCount;
    const uint32_t group = _KorOtpGroupSize(otp);
    const uint32_t lockCapacity = lockCount != nullptr ? *lockCount : 0;
    const uint32_t total = *size < otpSize ? *size : otpSize;
    uint32_t done = 0;
    uint32_t locks = 0;
    uint32_t word = 0;
    KOR_STATUS status = KOR_SUCCESS;
    for (uint32_t offset = 0; offset < total; ++offset) {
        word |= (uint32_t)data[offset] << (8 * (offset % KOR_OTP_WORD_SIZE));
        if (offset % KOR_OTP_WORD_SIZE == KOR_OTP_WORD_SIZE - 1) {
            status = KorWriteOtp32(handle, offset - (KOR_OTP_WORD_SIZE - 1), word);
            if (status != KOR_SUCCESS) {
                break;
            }
            word = 0;
            done = offset + 1;
        }
        if (lockData != nullptr && offset % group == group - 1) {
            if (locks >= lockCapacity) {
                status = KOR_NOT_ENOUGH_SPACE;
                break;
            }
            status = KorSetOtpLockBit(handle, offset - (group - 1), lockData[locks] != 0);
            if (status != KOR_SUCCESS) {
                break;
            }
            ++locks;
        }
    }
    *size = done;
    if (lockCount != nullptr) {
        *lockCount = locks;
    }
    _KorOtpFailure(status);
    return status;
}

KOR_STATUS _KorGetAvailableOtpSize(KOR_ADAPTER_HANDLE handle, uint32_t* size) {
    KorDebugPrint(KOR_DEBUG_CLASS_ENTRY, "_Enter KorGetAvailableOtpSize funtion\n");
    if (size == nullptr || !KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_PARAMETER;
    }
    *size = 0;
    uint32_t otpSize = 0;
    if (KorGetOtpSize(handle, &otpSize) != KOR_SUCCESS || otpSize == 0) {
        _KorOtpFailure(KOR_FEATURE_NOT_ENABLED);
        return KOR_FEATURE_NOT_ENABLED;
    }
    const KOR_OTP_INFO otp = _KorGetAdapterFromHandle(handle)->OtpInfo;
    const uint32_t group = _KorOtpGroupSize(otp);
    uint32_t lockCount = otpSize / group;
    uint8_t* bytes = (uint8_t*)KOR_ALLOCATE(otpSize);
    uint8_t* lockBits = (uint8_t*)KOR_ALLOCATE(lockCount != 0 ? lockCount : 1);
    if (bytes == nullptr || lockBits == nullptr) {
        KOR_FREE(bytes);
        KOR_FREE(lockBits);
        _KorOtpFailure(KOR_RESOURCE_ALLOCATION_FAILED);
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    uint32_t readSize = otpSize;
    KOR_STATUS status = KorReadOtp(handle, bytes, &readSize, lockBits, &lockCount);
    if (status != KOR_SUCCESS) {
        status = KOR_FEATURE_NOT_ENABLED;
    } else if (otpSize > KOR_OTP_SCAN_MARGIN) {
        const uint32_t scanEnd = otpSize - KOR_OTP_SCAN_MARGIN;
        auto groupLocked = [&](uint32_t offset) {
            const uint32_t g = offset / group;
            return g < lockCount && lockBits[g] != 0;
        };
        auto wordHasData = [&](uint32_t offset) {
            for (uint32_t i = 0; i < KOR_OTP_WORD_SIZE && offset + i < otpSize; ++i) {
                if (bytes[offset + i] != 0) {
                    return true;
                }
            }
            return false;
        };
        uint32_t freeStart = 0;
        uint32_t offset = 0;
        while (offset < scanEnd) {
            if (groupLocked(offset)) {
                offset = (offset / group + 1) * group;
                freeStart = offset;
                continue;
            }
            if (wordHasData(offset)) {
                offset += KOR_OTP_WORD_SIZE;
                freeStart = offset;
                continue;
            }
            // First all-zero word: free space runs to the next data, locked group or the end.
            uint32_t end = offset;
            while (end < scanEnd && !groupLocked(end) && !wordHasData(end)) {
                end += KOR_OTP_WORD_SIZE;
            }
            *size = (end < scanEnd ? end : scanEnd) - freeStart;
            break;
        }
    }
    KOR_FREE(bytes);
    KOR_FREE(lockBits);
    _KorOtpFailure(status);
    return status;
}
