// EEPROM detection and geometry: which kind of NVM the adapter has (Microwire, SPI, emulated
// in flash, none), its address width and its size in words, checked against the shared code's
// first guess by the stored checksum and, where that does not hold, by trial writes; and the
// size word 0x12 that tells the hardware the EEPROM's size.
//
// Every trial write is put back on every path, also when the trial shows that the geometry
// under test does not work: a run that only looks at the adapter leaves its words as it found
// them.
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "private/tremix_i_eeprom.h"
#include "private/tremix_i_internal.h"
#include "shared/gemlo_api.h"

namespace {

constexpr uint32_t kTraceDetection = KOR_TREMIX_TRACE_FRAME;  // class that widens the trace
constexpr uint32_t kTraceDetectionExtra = 0x40040;
constexpr uint32_t kTraceEeprom = 0x40000;
constexpr uint16_t kTrialValue = 0xA5A5;
constexpr uint16_t kTrialAlternative = 0xA5A4;
constexpr uint32_t kWrapRounds = 9;
constexpr uint32_t kWrapSmallest = 32;
constexpr uint32_t kStoredSettingsWriteDelayMs = 10;
constexpr uint32_t kCtrlExtClearedAtDetection = 1u << 3;
constexpr gemlo_mac_type kSharedTypeClearsCtrlExt = 24;

KOR_TREMIX_ADAPTER_INTERFACE* _Context(KorAdapter* adapter) {
    return static_cast<KOR_TREMIX_ADAPTER_INTERFACE*>(adapter->ModuleContext);
}

}  // namespace

void _KorTremixInitNvmParams(KorAdapter* adapter) {
    gemlo_hw* hw = &_Context(adapter)->Hw;
    (void)gemlo_init_nvm_params(hw);
    if (hw->mac.type > kSharedTypeClearsCtrlExt) {
        uint32_t extended = 0;
        if (_KorTremixRead(adapter, KOR_TREMIX_REG_CTRL_EXT, &extended) == KOR_SUCCESS) {
            _KorTremixWrite(adapter, KOR_TREMIX_REG_CTRL_EXT, extended & ~kCtrlExtClearedAtDetection);
        }
    }
    hw->nvm.write_delay_ms = 0;
}

namespace {

// Copies the shared code's guess into the information record.
void _KorTremixSyncEepromInfo(KorAdapter* adapter) {
    const gemlo_nvm_info& nvm = _Context(adapter)->Hw.nvm;
    uint32_t kind = KOR_TREMIX_EEPROM_KIND_SPI;
    if (nvm.type == GEMLO_NVM_EEPROM_MICROWIRE) {
        kind = KOR_TREMIX_EEPROM_KIND_MICROWIRE;
    } else if (nvm.type == GEMLO_NVM_FLASH_HW) {
        kind = KOR_TREMIX_EEPROM_KIND_EMULATED;
    }
    adapter->EepromInfo.Type = kind;
    _KorTremixEepromAddressBits(adapter) = nvm.address_bits;
    _KorTremixEepromPageSize(adapter) = nvm.page_size;
    adapter->EepromInfo.Size = nvm.word_size;
}

uint16_t _KorTremixSharedRead(KorAdapter* adapter, uint32_t word, bool* ok) {
    uint16_t value = 0;
    *ok = word <= 0xFFFF && gemlo_read_nvm(&_Context(adapter)->Hw, (uint16_t)word, 1, &value) == GEMLO_STATUS_SUCCESS;
    return value;
}

bool _KorTremixSharedWrite(KorAdapter* adapter, uint32_t word, uint16_t value) {
    return word <= 0xFFFF && gemlo_write_nvm(&_Context(adapter)->Hw, (uint16_t)word, 1, &value) == GEMLO_STATUS_SUCCESS;
}

// The stored checksum check of the settings test: words 0x00 to 0x3F sum to 0xBABA.
bool _KorTremixStoredChecksumCorrect(KorAdapter* adapter) {
    KorDebugPrint(kTraceEeprom, "Verifying EEPROM checksum\n");
    const bool correct = _KorTremixIsEepromValid(adapter);
    KorDebugPrint(kTraceEeprom, "Checksum is %s\n", correct ? "Correct" : "Incorrect");
    return correct;
}

}  // namespace

int32_t _KorTremixSizeExponent(KOR_MAC_TYPE mac, uint16_t word) {
    const bool signature = (word & 0xC000) == 0x4000 && (word & 0x000F) != 0;
    const bool needsBit4 = mac != 20;
    if (!signature || (needsBit4 && (word & 0x0010) == 0)) {
        return -1;
    }
    return (word >> 10) & 0xF;
}

bool _KorTremixIsNvmInFlash(KorAdapter* adapter) {
    return (adapter->MacType == 30 || adapter->MacType == 31) && _Context(adapter)->Hw.nvm.type == GEMLO_NVM_FLASH_HW;
}

bool _KorTremixIsEepromValid(KorAdapter* adapter) {
    KorDebugPrint(KOR_TREMIX_TRACE_ENTRY, "Entering _KorTremixIsEepromValid\n");
    if (_KorTremixIsNvmInFlash(adapter)) {
        return (_KorTremixReadOr(adapter, KOR_TREMIX_REG_EECD, 0) & KOR_TREMIX_EECD_PRESENT) != 0;
    }
    KorDebugPrint(kTraceEeprom, "Validating EEPROM checksum\n");
    return _KorTremixIsEepromChecksumValid(adapter);
}

bool _KorTremixAreStoredSettingsWorkable(KorAdapter* adapter) {
    KorDebugPrint(KOR_TREMIX_TRACE_ENTRY, "Entering _KorTremixAreStoredSettingsWorkable\n");
    const KOR_MAC_TYPE mac = adapter->MacType;
    if (mac > 19 && mac != 52 && (_KorTremixReadOr(adapter, KOR_TREMIX_REG_EECD, 0) & KOR_TREMIX_EECD_PRESENT) == 0) {
        KorDebugPrint(kTraceEeprom, "HW does not believe EEPROM is present and valid. Flagging settings as "
                                    "unworkable.\n");
        return false;
    }
    _KorTremixSyncEepromInfo(adapter);
    if (mac <= 10) {
        return true;
    }
    if (_KorTremixStoredChecksumCorrect(adapter)) {
        return true;
    }
    // The other address width; it stays in force whatever the second check says.
    gemlo_nvm_info& nvm = _Context(adapter)->Hw.nvm;
    if (_KorTremixEepromAddressBits(adapter) == 8) {
        _KorTremixEepromAddressBits(adapter) = 16;
        nvm.address_bits = 16;
        nvm.page_size = 32;
    } else {
        _KorTremixEepromAddressBits(adapter) = 8;
        nvm.address_bits = 8;
        nvm.page_size = 8;
    }
    return _KorTremixStoredChecksumCorrect(adapter);
}

void _KorTremixUpdateEecdForEepromType(KorAdapter* adapter) {
    const KOR_MAC_TYPE mac = adapter->MacType;
    if (!_KorTremixIsIn(mac, 30, 40) && mac <= 62) {
        return;
    }
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Updating the EECD register for EEPROM type\n");
    uint32_t eecd = 0;
    if (_KorTremixRead(adapter, KOR_TREMIX_REG_EECD, &eecd) != KOR_SUCCESS) {
        return;
    }
    const uint32_t width = eecd & (KOR_TREMIX_EECD_SPI_8BIT | KOR_TREMIX_EECD_SPI_16BIT);
    const uint32_t bits = _KorTremixEepromAddressBits(adapter);
    if (width == KOR_TREMIX_EECD_SPI_8BIT && bits != 8) {
        _KorTremixWrite(adapter, KOR_TREMIX_REG_EECD, (eecd & ~KOR_TREMIX_EECD_SPI_8BIT) | KOR_TREMIX_EECD_SPI_16BIT);
    } else if (width == KOR_TREMIX_EECD_SPI_16BIT && bits != 16) {
        _KorTremixWrite(adapter, KOR_TREMIX_REG_EECD, (eecd & ~KOR_TREMIX_EECD_SPI_16BIT) | KOR_TREMIX_EECD_SPI_8BIT);
    }
}

void _KorTremixSetEepromGeometry(KorAdapter* adapter, uint32_t kind, uint32_t bits) {
    gemlo_nvm_info& nvm = _Context(adapter)->Hw.nvm;
    _KorTremixEepromAddressBits(adapter) = bits;
    if (kind == KOR_TREMIX_EEPROM_KIND_MICROWIRE) {
        KorDebugPrint(kTraceEeprom, "Setting Microwire %d bit address EEPROM\n", (int)bits);
        nvm.type = GEMLO_NVM_EEPROM_MICROWIRE;
        nvm.clock_delay_us = 50;
        nvm.opcode_bits = 3;
        nvm.address_bits = (uint16_t)bits;
        nvm.word_size = bits == 6 ? 64 : 256;
        adapter->EepromInfo.Type = KOR_TREMIX_EEPROM_KIND_MICROWIRE;
        adapter->EepromInfo.Size = nvm.word_size;
        return;
    }
    KorDebugPrint(kTraceEeprom, "Setting SPI %d bit address EEPROM\n", (int)bits);
    nvm.type = GEMLO_NVM_EEPROM_SPI;
    nvm.clock_delay_us = 1;
    if (bits == 16) {
        nvm.opcode_bits = 8;
    }
    nvm.address_bits = (uint16_t)bits;
    adapter->EepromInfo.Type = KOR_TREMIX_EEPROM_KIND_SPI;
    _KorTremixUpdateEecdForEepromType(adapter);
    nvm.page_size = bits == 16 ? 32 : 8;
    nvm.word_size = bits == 16 ? 0x4000 : 256;
    _KorTremixEepromPageSize(adapter) = nvm.page_size;
}

bool _KorTremixDoesEepromAccessWork(KorAdapter* adapter) {
    KorDebugPrint(kTraceEeprom, "Entering _KorTremixDoesEepromAccessWork to test EEPROM settings by trial and error\n");
    const gemlo_nvm_info& nvm = _Context(adapter)->Hw.nvm;
    if (nvm.word_size == 0) {
        return false;
    }
    const uint32_t last = nvm.word_size - 1u;
    KorDebugPrint(kTraceEeprom, "Reading word 0x%x from EEPROM to save it off.\n", last);
    bool ok = false;
    const uint16_t saved = _KorTremixSharedRead(adapter, last, &ok);
    const uint16_t trial = saved == kTrialValue ? kTrialAlternative : kTrialValue;
    KorDebugPrint(kTraceEeprom, "Writing 0x%x to word 0x%x in EEPROM\n", trial, last);
    (void)_KorTremixSharedWrite(adapter, last, trial);
    const uint16_t back = _KorTremixSharedRead(adapter, last, &ok);
    KorDebugPrint(kTraceEeprom, "Read 0x%x from word 0x%x in EEPROM\n", back, last);
    const bool works = ok && back == trial;
    KorDebugPrint(kTraceEeprom, works ? "Current settings work. EEPROM detection succeeded\n"
                                      : "Current settings do not work. EEPROM detection not yet complete.\n");
    // Put the word back also after a failed trial: the same geometry reaches the same cell,
    // so what the trial wrote is undone (on a 64-word part that word is the checksum).
    (void)_KorTremixSharedWrite(adapter, last, saved);
    return works;
}

void _KorTremixDetermineEepromType(KorAdapter* adapter) {
    KorDebugPrint(kTraceEeprom, "Entering _KorTremixDetermineEepromType - current EEPROM settings were not workable\n");
    const KOR_MAC_TYPE mac = adapter->MacType;
    if (mac == 30 || mac == 31) {
        _KorTremixSetEepromGeometry(adapter, KOR_TREMIX_EEPROM_KIND_SPI, 16);
    }
    if (!_KorTremixAreStoredSettingsWorkable(adapter)) {
        struct Candidate {
            uint32_t kind;
            uint32_t bits;
            bool belowTwentyOnly;
        };
        const Candidate candidates[] = {{KOR_TREMIX_EEPROM_KIND_MICROWIRE, 6, true},
                                        {KOR_TREMIX_EEPROM_KIND_MICROWIRE, 8, true},
                                        {KOR_TREMIX_EEPROM_KIND_SPI, 16, false},
                                        {KOR_TREMIX_EEPROM_KIND_SPI, 8, false}};
        for (const Candidate& c : candidates) {
            if (c.belowTwentyOnly && mac >= 20) {
                continue;
            }
            _KorTremixSetEepromGeometry(adapter, c.kind, c.bits);
            // The last candidate stays whatever its trial says.
            if (_KorTremixDoesEepromAccessWork(adapter)) {
                break;
            }
        }
    }
    _KorTremixEepromKindDetermined(adapter) = 1;
}

KOR_STATUS _KorGenericDetectEepromSize(KOR_ADAPTER_HANDLE handle, uint32_t* size) {
    KorDebugPrint(KOR_TREMIX_TRACE_ENTRY, "Entering _KorGenericDetectEepromSize\n");
    if (!KorIsAdapterHandleValid(handle) || size == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    uint32_t tried = KOR_TREMIX_EEPROM_LARGEST;
    uint32_t found = 0;
    for (uint32_t round = 0; round < kWrapRounds && tried >= kWrapSmallest; ++round) {
        KorDebugPrint(kTraceEeprom, "Testing for a %d word EEPROM\n", (int)tried);
        adapter->EepromInfo.Size = tried;
        uint16_t saved = 0;
        (void)KorReadEeprom16(handle, tried - 1, &saved);
        (void)KorWriteEeprom16(handle, tried - 1, kTrialValue);
        // A round in which every word reads the test value keeps the size it tried.
        found = tried;
        for (uint32_t c = tried; c >= kWrapSmallest; c /= 2) {
            uint16_t value = 0;
            (void)KorReadEeprom16(handle, c - 1, &value);
            if (value != kTrialValue) {
                found = 2 * c;
                KorDebugPrint(kTraceEeprom, "Size is %d word\n", (int)found);
                break;
            }
        }
        // Back where it was written: on a smaller part the same address wraps onto its last word.
        (void)KorWriteEeprom16(handle, tried - 1, saved);
        if (found <= tried) {
            break;
        }
        tried /= 2;
    }
    // The last round's size stands: a test word that never reads back ends at twice the
    // smallest size tried.
    *size = found;
    return KOR_SUCCESS;
}

void _KorTremixDetectSpiEepromSize(KorAdapter* adapter) {
    gemlo_nvm_info& nvm = _Context(adapter)->Hw.nvm;
    const KOR_MAC_TYPE mac = adapter->MacType;
    bool ok = false;
    const uint16_t word = _KorTremixSharedRead(adapter, KOR_TREMIX_WORD_SIZE, &ok);
    const bool fromWord = mac == 20 || mac == 40 || mac == 63 || mac == 64 || mac > 65;
    const int32_t exponent = ok && fromWord ? _KorTremixSizeExponent(mac, word) : -1;
    if (exponent >= 0) {
        adapter->EepromInfo.Size = 1u << (exponent + 6);
        KorDebugPrint(kTraceEeprom, "HEPSize different than 0000, took the EEPROM size from word 0x12\n");
    } else {
        nvm.word_size = (uint16_t)KOR_TREMIX_EEPROM_LARGEST;
        uint32_t size = 0;
        (void)_KorGenericDetectEepromSize(adapter, &size);
        adapter->EepromInfo.Size = size;
    }
    if (adapter->EepromInfo.Size > KOR_TREMIX_EEPROM_LARGEST) {
        adapter->EepromInfo.Size = KOR_TREMIX_EEPROM_LARGEST;
    }
    nvm.word_size = (uint16_t)adapter->EepromInfo.Size;
}

void _KorTremixDetectAndIdEeprom(KorAdapter* adapter, bool force) {
    KorDebugPrint(KOR_TREMIX_TRACE_ENTRY, "Entering _KorTremixDetectAndIdEeprom\n");
    uint32_t index = 0;
    const bool pushed = KorPushDebugPrintMask(kTraceDetection, kTraceDetectionExtra, &index, true) == KOR_SUCCESS;
    _KorTremixInitNvmParams(adapter);
    gemlo_hw* hw = &_Context(adapter)->Hw;
    KOR_EEPROM_INFO& info = adapter->EepromInfo;
    if (hw->nvm.type == GEMLO_NVM_FLASH_HW || hw->nvm.type == GEMLO_NVM_FLASH_SW) {
        _KorTremixEepromPresent(adapter) = 1;
        _KorTremixEepromDetected(adapter) = 1;
        info.Type = KOR_TREMIX_EEPROM_KIND_EMULATED;
        info.Size = hw->nvm.word_size;
        (void)gemlo_validate_nvm_checksum(hw);
        KorDebugPrint(kTraceEeprom, "Detected emulated eeprom type.\n");
    } else if (hw->nvm.type == GEMLO_NVM_NONE) {
        _KorTremixEepromPresent(adapter) = 0;
        info.Size = 0;
        info.Type = KOR_TREMIX_EEPROM_KIND_NONE;
    } else {
        _KorTremixEepromPresent(adapter) = 1;
        _KorTremixEepromDetected(adapter) = 1;
        if (!force && _KorTremixAreStoredSettingsWorkable(adapter)) {
            hw->nvm.write_delay_ms = kStoredSettingsWriteDelayMs;
        } else {
            _KorTremixDetermineEepromType(adapter);
            if (info.Type == KOR_TREMIX_EEPROM_KIND_SPI) {
                KorDebugPrint(kTraceEeprom, "SPI EEPROM Detected\n");
                _KorTremixDetectSpiEepromSize(adapter);
            } else {
                KorDebugPrint(kTraceEeprom, "Non-SPI EEPROM Detected. Skipping size detection.\n");
            }
        }
        KorDebugPrint(kTraceEeprom, "EepromSize: %d\n", (int)info.Size);
        _KorTremixEepromPresent(adapter) = 1;
    }
    _KorTremixEepromDetected(adapter) = 1;
    if (pushed) {
        KorRestoreDebugPrintMask(kTraceDetection, index);
    }
}

KOR_STATUS _KorTremixGetEepromSize(KOR_ADAPTER_HANDLE handle, uint32_t* words) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (words == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if ((adapter->InitFlags & KOR_INIT_FLAG_EEPROM) == 0) {
        *words = 0;
        return KOR_SUCCESS;
    }
    if (_KorTremixEepromDetected(adapter) == 0) {
        uint32_t index = 0;
        const bool pushed = KorPushDebugPrintMask(kTraceEeprom, kTraceDetection, &index, true) == KOR_SUCCESS;
        // The chipset hubs' NVM lives in the platform flash: mapped first (at once when bring-up
        // did). The emulation parts (the two device ids the shared code marks as such) keep
        // their NVM elsewhere and are neither mapped nor identified here.
        if (_KorTremixIsHub(adapter->MacType) && context->Hw.mac.emulation_platform == 0) {
            (void)_KorTremixMapAndIdFlash(adapter);
        }
        _KorTremixDetectAndIdEeprom(adapter, false);
        if (pushed) {
            KorRestoreDebugPrintMask(kTraceEeprom, index);
        }
    }
    *words = adapter->EepromInfo.Size;
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixManuallyDetectEeprom(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    _KorTremixDetectAndIdEeprom(adapter, true);
    return KOR_SUCCESS;
}

uint32_t _KorTremixGetEepromType(KOR_ADAPTER_HANDLE handle) {
    if (!KorIsAdapterHandleValid(handle)) {
        return 0;
    }
    switch (_KorGetAdapterFromHandle(handle)->MacType) {
    case 7:
    case 8:
    case 30:
    case 31: return 1;
    case 11:
    case 13:
    case 20:
    case 40:
    case 63:
    case 64: return 2;
    default: return 0;
    }
}

KOR_STATUS _KorTremixComputeEepromSizeWord(KorAdapter* adapter, uint16_t* word, const uint16_t* buffer, uint32_t count,
                                           bool* produced) {
    *produced = false;
    if (adapter->EepromInfo.Type != KOR_TREMIX_EEPROM_KIND_SPI) {
        return KOR_SUCCESS;
    }
    (void)_KorTremixManuallyDetectEeprom(adapter);
    uint32_t size = 0;
    KOR_STATUS status = KorGetEepromSize(adapter, &size);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (size < KOR_TREMIX_EEPROM_MINIMUM_WORDS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "ERROR: Invalid EEPROM size\n");
        return KOR_EEPROM_SIZE_INCORRECT;
    }
    uint32_t log2 = 0;
    while ((1u << (log2 + 1)) <= size) {
        ++log2;
    }
    const KOR_MAC_TYPE mac = adapter->MacType;
    uint32_t field = log2 - 6;
    if (mac < 20) {
        field = log2 == 6 ? 0 : log2 - 7;
    }
    const uint32_t index = (mac == 30 || mac == 31) ? KOR_TREMIX_WORD_SIZE_FLASH : KOR_TREMIX_WORD_SIZE;
    uint16_t old = 0;
    if (buffer != nullptr && index < count) {
        old = buffer[index];
    } else {
        status = KorReadEeprom16(adapter, index, &old);
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    if (mac == 30 || mac == 31) {
        *word = (uint16_t)((old & ~0x0F00u) | (field & 0xF) << 8);
    } else if (mac < 20) {
        const uint16_t wide = _KorTremixEepromAddressBits(adapter) == 16 ? 0x0200 : 0;
        *word = (uint16_t)((old & ~0x1E00u) | (field & 0x7) << 10 | wide);
    } else {
        *word = (uint16_t)((old & ~0x3C00u) | (field & 0xF) << 10);
    }
    *produced = true;
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixCalculateEepromSizeWord(KOR_ADAPTER_HANDLE handle, uint16_t* value) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    bool produced = false;
    return _KorTremixComputeEepromSizeWord(adapter, value, nullptr, 0, &produced);
}

KOR_STATUS _KorTremixVerifyEepromSizeWord(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if ((_KorTremixReadOr(adapter, KOR_TREMIX_REG_EECD, 0) & KOR_TREMIX_EECD_SIZE_CHECKED) == 0) {
        return KOR_SUCCESS;
    }
    uint16_t computed = 0;
    bool produced = false;
    if (_KorTremixComputeEepromSizeWord(adapter, &computed, nullptr, 0, &produced) != KOR_SUCCESS) {
        return KOR_EEPROM_SIZE_INCORRECT;
    }
    uint16_t stored = 0;
    const KOR_STATUS status = KorReadEeprom16(adapter, KOR_TREMIX_WORD_SIZE, &stored);
    if (status != KOR_SUCCESS) {
        return status;
    }
    return !produced || stored == computed ? KOR_SUCCESS : KOR_EEPROM_SIZE_INCORRECT;
}

KOR_STATUS _KorTremixUpdateEepromSizeWordEx(KOR_ADAPTER_HANDLE handle, uint16_t* buffer, uint32_t count,
                                            uint32_t* changed) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    uint32_t ignored = 0;
    uint32_t* out = changed != nullptr ? changed : &ignored;
    *out = 0;
    if (!_KorTremixResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (adapter->EepromInfo.Type != KOR_TREMIX_EEPROM_KIND_SPI) {
        return KOR_SUCCESS;
    }
    uint16_t computed = 0;
    bool produced = false;
    KOR_STATUS status = _KorTremixComputeEepromSizeWord(adapter, &computed, buffer, count, &produced);
    if (status != KOR_SUCCESS || !produced) {
        return status;
    }
    const uint32_t index =
        (adapter->MacType == 30 || adapter->MacType == 31) ? KOR_TREMIX_WORD_SIZE_FLASH : KOR_TREMIX_WORD_SIZE;
    if (buffer != nullptr && index < count) {
        if (buffer[index] != computed) {
            KorDebugPrint(kTraceEeprom, "Word 12h = 0x%04x. Need to write 0x%04x\n", buffer[index], computed);
            buffer[index] = computed;
            *out = 1;
        }
        return KOR_SUCCESS;
    }
    uint16_t stored = 0;
    status = KorReadEeprom16(adapter, index, &stored);
    if (status != KOR_SUCCESS || stored == computed) {
        return status;
    }
    KorDebugPrint(kTraceEeprom, "Word 12h = 0x%04x. Need to write 0x%04x\n", stored, computed);
    if (adapter->MacType == 20) {
        status = _KorTremixWriteSizeWordWithFirmwarePatch(adapter, computed, adapter->EepromInfo.Size);
    } else {
        status = KorWriteEeprom16(adapter, index, computed);
    }
    *out = status == KOR_SUCCESS ? 1 : 0;
    return status;
}

// The slot form: the changed flag is not handed back through it.
KOR_STATUS _KorTremixUpdateEepromSizeWord(KOR_ADAPTER_HANDLE handle, uint16_t* buffer, uint32_t count,
                                          uint32_t /*changed*/) {
    uint32_t changed = 0;
    return _KorTremixUpdateEepromSizeWordEx(handle, buffer, count, &changed);
}
