// The 40-gigabit NVM auto-load verification. An auto-load module is a length word and entries
// of a three-word header (address low, address high, attributes: the type in the low word's
// bits 3:0, the register in the address >> 4) and their data: type 1 one value (the attributes
// word and one more word), type 2 a row of values with the stride the attributes choose, types
// 3 and 4 data the check skips. Each register of types 1 and 2 is read through the BAR and
// compared with its value; up to 24 differences are tolerated. Installed in no slot.
#include "selk_diag_autoload.h"

#include "brun_diagnostics.h"
#include "kor_adapter.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_status.h"

namespace {

constexpr uint32_t kSizes[4] = {4, 32, 128, 0};
constexpr uint16_t kTypeMask = 0xF;
constexpr uint32_t kCountShift = 5;
constexpr uint32_t kStrideShift = 3;
constexpr uint32_t kSizeMask = 3;
constexpr uint32_t kHeaderWords = 3;

// Where the walk stands, for the closing line of a failed walk.
struct SelkAutoloadWalk {
    KOR_ADAPTER_HANDLE Handle;
    uint32_t Offset;    // the NVM word reached
    uint32_t Register;  // the last register value read
    uint32_t NvmValue;  // the last NVM value read
    uint32_t Differences;
};

bool _BrunSelkAutoloadWord(SelkAutoloadWalk& walk, uint32_t word, uint16_t* value, const char* error) {
    walk.Offset = word;
    if (KorReadEeprom16(walk.Handle, word, value) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, error, "_BrunSelkVerifyNvmAutoLoadModule");
        return false;
    }
    return true;
}

// Compares one register with its NVM value; true when they differ.
bool _BrunSelkAutoloadDiffers(SelkAutoloadWalk& walk, uint32_t reg, uint32_t nvm) {
    uint32_t value = 0;
    (void)KorReadMacRegister32(walk.Handle, reg, &value);
    walk.Register = value;
    walk.NvmValue = nvm;
    if (value != nvm) {
        walk.Differences++;
        return true;
    }
    return false;
}

// The walk itself: false on an NVM read that failed.
bool _BrunSelkWalkAutoload(SelkAutoloadWalk& walk, uint32_t pointerWord) {
    const char* invalid = "%s - ERROR: Invalid module read\n";
    uint16_t start = 0, length = 0;
    if (!_BrunSelkAutoloadWord(walk, pointerWord, &start, "%s - ERROR: Failed to read module offset\n") ||
        !_BrunSelkAutoloadWord(walk, start, &length, "%s - ERROR: Failed to read module length\n")) {
        return false;
    }
    const uint32_t end = (uint32_t)start + length;
    uint32_t at = (uint32_t)start + 1;
    while (at < end) {
        uint16_t low = 0, high = 0, attributes = 0;
        if (!_BrunSelkAutoloadWord(walk, at, &low,
                                   "%s - ERROR: Failed to read address low word from module header\n") ||
            !_BrunSelkAutoloadWord(walk, at + 1, &high,
                                   "%s - ERROR: Failed to read address high word from module header\n") ||
            !_BrunSelkAutoloadWord(walk, at + 2, &attributes,
                                   "%s - ERROR: Failed to read attributes from module header\n")) {
            return false;
        }
        const uint32_t reg = ((uint32_t)high << 16 | low) >> 4;
        const uint32_t count = attributes >> kCountShift;
        at += kHeaderWords;
        switch (low & kTypeMask) {
        case 1: {
            uint16_t upper = 0;
            if (!_BrunSelkAutoloadWord(walk, at, &upper, invalid)) {
                return false;
            }
            (void)_BrunSelkAutoloadDiffers(walk, reg, (uint32_t)upper << 16 | attributes);
            at += 1;
            break;
        }
        case 2: {
            const uint32_t first = at;
            const uint32_t stride = kSizes[(attributes >> kStrideShift) & kSizeMask];
            for (uint32_t k = 0; k < count; ++k, at += 2) {
                uint16_t lowHalf = 0, highHalf = 0;
                if (!_BrunSelkAutoloadWord(walk, at, &lowHalf, invalid) ||
                    !_BrunSelkAutoloadWord(walk, at + 1, &highHalf, invalid)) {
                    return false;
                }
                const uint32_t nvm = (uint32_t)highHalf << 16 | lowHalf;
                if (_BrunSelkAutoloadDiffers(walk, reg + k * stride, nvm)) {
                    KorDebugPrint(BRUN_DEBUG_ERROR,
                                  "ERROR: auto load (%d) structure offset 0x%X to reg 0x%X. CSR: 0x%X != NVM: 0x%X\n",
                                  (int)(2 * k), first, reg + k * stride, walk.Register, nvm);
                }
            }
            break;
        }
        case 3: at += count * 2 * kSizes[attributes & kSizeMask]; break;
        case 4: at += count * 2 * (kSizes[attributes & kSizeMask] + 2); break;
        default: break;
        }
    }
    walk.Offset = at;
    return true;
}

}  // namespace

KOR_STATUS _BrunSelkVerifyNvmAutoLoadModule(KOR_ADAPTER_HANDLE handle, uint32_t pointerWord) {
    if (!KorIsAdapterHandleValid(handle)) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "%s - ERROR: Invalid adapter handle\n", __func__);
        return KOR_INVALID_PARAMETER;
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "%s: for module offset 0x%X\n", __func__, pointerWord);
    SelkAutoloadWalk walk = {handle, pointerWord, 0, 0, 0};
    const bool read = _BrunSelkWalkAutoload(walk, pointerWord);
    if (read && walk.Differences <= BRUN_SELK_AUTOLOAD_TOLERATED) {
        return KOR_SUCCESS;
    }
    KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: auto load structure offset 0x%X. CSR: 0x%X != NVM: 0x%X\n", walk.Offset,
                  walk.Register, walk.NvmValue);
    return BRUN_STATUS_NVM_AUTOLOAD_FAILED;
}

KOR_STATUS _BrunSelkVerifyNvmAutoLoad(KOR_ADAPTER_HANDLE handle, uint32_t resetType) {
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "%s: for reset type 0x%X\n", __func__, resetType);
    switch (resetType) {
    case BRUN_SELK_AUTOLOAD_GLOBAL_RESET:
        return _BrunSelkVerifyNvmAutoLoadModule(handle, BRUN_SELK_AUTOLOAD_GLOBAL_POINTER);
    case BRUN_SELK_AUTOLOAD_CORE_RESET:
        return _BrunSelkVerifyNvmAutoLoadModule(handle, BRUN_SELK_AUTOLOAD_CORE_POINTER);
    default: return KOR_INVALID_PARAMETER;
    }
}

KOR_STATUS _BrunSelkTestResetAndCheckNvmAutoLoad(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "%s", __func__);
    const KOR_STATUS reset = KorResetAdapterEx(node->AdapterHandle, BRUN_SELK_AUTOLOAD_GLOBAL_RESET);
    if (reset != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: Reset (0x%X) falied.\n", BRUN_SELK_AUTOLOAD_GLOBAL_RESET);
        return reset;
    }
    const KOR_STATUS status = _BrunSelkVerifyNvmAutoLoad(node->AdapterHandle, BRUN_SELK_AUTOLOAD_GLOBAL_RESET);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: Autoload verification failed.\n");
    }
    return status;
}
