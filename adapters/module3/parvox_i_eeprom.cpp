// EEPROM detection and checked word access of the register-access 10-gigabit generations.
// The shared code reaches the EEPROM; this layer decides whether it is usable at all (type,
// addressing width and size), checks word ranges and turns shared-code results into status
// codes of the access layer.
#include "kor_ops_logic.h"
#include "parvox_i_internal.h"
#include "private/parvox_i_eeprom.h"
#include "shared/parvox_api.h"
#include "shared/parvox_eeprom.h"

namespace {

// Sizes in words assumed for a width until the real size is known: 32768 words for 16-bit
// addresses, 256 for 8-bit ones.
constexpr uint32_t kEepromWordsSixteenBit = 0x8000;
constexpr uint32_t kEepromWordsEightBit = 0x100;
// Put into the shared code's record only once the stored settings proved workable; detection
// itself runs with a delay of 0.
constexpr uint32_t kSemaphoreDelayMs = 10;
constexpr int kSharedBufferWriteSkipped = -37;  // a shadow-RAM write the shared code did not need
// Nine halvings starting at 0x8000 words end with a trial of 128 words, so the round count ends
// the search before the smallest size does.
constexpr uint32_t kSizeDetectRounds = 9;
constexpr uint32_t kSizeDetectSmallest = 32;
// Keeps everything of word 0 except bits 11:8, where the size code goes.
constexpr uint16_t kSizeWordCodeMask = 0xF0FF;
constexpr uint32_t kSizeWordCodeShift = 8;
// The code is log2 of the size minus 6: 64 words give 0, 256 words give 2 and 0x8000 words give 9.
constexpr uint32_t kSizeCodeBias = 6;
// This word holds the address of the PCI section, so reaching a word inside it takes two reads.
constexpr uint16_t kWordPciSectionPointer = 0x06;
constexpr uint16_t kFlashSizeBitsOffset = 7;  // in the PCI section
constexpr uint16_t kFlashSizeFullBit = 0x2000;
constexpr uint32_t kFlashSizeBase = 0x10000;
constexpr uint32_t kFlashSizeHalf = 0x20000;
constexpr uint32_t kFlashSizeRegister = 0x11048;
constexpr uint32_t kFlashSizeFullRegisterBit = 0x4;
constexpr uint32_t kFlashSizeLater = 0x40000;

// Gives the adapter only when its context exists too, so callers that got a non-null answer use
// _KorParvoxGetContext without checking it again.
KorAdapter* _KorParvoxAdapter(KOR_ADAPTER_HANDLE handle) {
    return _KorParvoxGetContext(handle) != nullptr ? _KorGetAdapterFromHandle(handle) : nullptr;
}

// Copies the shared code's EEPROM kind, size and width into the adapter's record.
void _KorParvoxFillEepromInfo(KorAdapter* adapter, KOR_PARVOX_ADAPTER_INTERFACE* context) {
    const parvox_eeprom_info& shared = context->Hw.eeprom;
    KOR_EEPROM_INFO& info = adapter->EepromInfo;
    // Uninitialised and absent EEPROMs both land in the default branch and get size 0. The shadow
    // RAM branch leaves EepromAddressBits alone.
    switch (shared.type) {
    case PARVOX_EEPROM_SPI:
        info.Type = KOR_PARVOX_EEPROM_SPI;
        info.Flags[0] = 1;
        info.Flags[1] = 1;
        info.Size = shared.word_size;
        context->EepromAddressBits = shared.address_bits;
        break;
    case PARVOX_EEPROM_FLASH:
        info.Type = KOR_PARVOX_EEPROM_SHADOW_RAM;
        info.Flags[0] = 1;
        info.Flags[1] = 1;
        info.Size = shared.word_size;
        break;
    default:
        info.Size = 0;
        info.Type = KOR_PARVOX_EEPROM_NONE;
        info.Flags[0] = 0;
        context->EepromAddressBits = shared.address_bits;
        break;
    }
}

// Type, width and size are each held twice, in the access layer's record and in the shared code's,
// and both must change together: range checks use the first and the actual accesses use the
// second. Any width other than 16 gets the 256-word size.
void _KorParvoxSetEepromMode(KorAdapter* adapter, KOR_PARVOX_ADAPTER_INTERFACE* context, uint16_t bits) {
    KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Setting SPI %d bit address EEPROM\n", bits);
    const uint32_t words = bits == 16 ? kEepromWordsSixteenBit : kEepromWordsEightBit;
    adapter->EepromInfo.Type = KOR_PARVOX_EEPROM_SPI;
    context->Hw.eeprom.type = PARVOX_EEPROM_SPI;
    context->EepromAddressBits = bits;
    context->Hw.eeprom.address_bits = bits;
    adapter->EepromInfo.Size = words;
    context->Hw.eeprom.word_size = words;
}

// Tries the current addressing on the last word: save, write the test word, read it back.
// The saved word is written back on every path once the test write was tried, so a failed
// trial never leaves the test word behind.
bool _KorParvoxDoesEepromAccessWork(KOR_PARVOX_ADAPTER_INTERFACE* context) {
    parvox_hw* hw = &context->Hw;
    // The size was just set by _KorParvoxSetEepromMode, so this is word 0x7FFF for 16-bit
    // addressing and 0xFF for 8-bit.
    const uint16_t last = (uint16_t)(hw->eeprom.word_size - 1);
    uint16_t saved = 0;
    KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Reading word 0x%x from EEPROM to save it off.\n", last);
    // A word that cannot be read cannot be put back either, so the trial ends here before anything
    // is written.
    if (parvox_read_eeprom(hw, last, &saved) != PARVOX_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "ERROR: Failed to read word 0x%x from EEPROM", last);
        return false;
    }
    bool works = false;
    KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Writing 0x%x to word 0x%x in EEPROM\n", KOR_PARVOX_EEPROM_TEST_WORD, last);
    if (parvox_write_eeprom(hw, last, KOR_PARVOX_EEPROM_TEST_WORD) != PARVOX_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "ERROR: Failed to write word 0x%x to EEPROM", last);
    } else {
        uint16_t readBack = 0;
        const int read = parvox_read_eeprom(hw, last, &readBack);
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Read 0x%x from word 0x%x in EEPROM\n", readBack, last);
        // Reading back is what decides: a write can report success under the wrong width and still
        // not store the word where it is looked for.
        works = read == PARVOX_SUCCESS && readBack == KOR_PARVOX_EEPROM_TEST_WORD;
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH,
                      works ? "Current settings work. EEPROM detection succeeded\n"
                            : "Current settings do not work. EEPROM detection not yet complete.\n");
    }
    if (parvox_write_eeprom(hw, last, saved) != PARVOX_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, " ERROR: Failed to write word 0x%x to EEPROM", last);
    }
    return works;
}

// Tests the settings without writing to the EEPROM. If the checksum fails, it is tried once more
// with the other address width. When that fails as well, the switched width stays in both records
// and the caller has to set a mode of its own.
bool _KorParvoxAreStoredSettingsWorkable(KorAdapter* adapter, KOR_PARVOX_ADAPTER_INTERFACE* context) {
    parvox_hw* hw = &context->Hw;
    _KorParvoxFillEepromInfo(adapter, context);
    // Generations after tqd with shadow RAM are accepted without a checksum test. This compares
    // MAC types by their numeric order.
    if (adapter->MacType > KOR_MAC_TYPE_PARVOX_TQD && adapter->EepromInfo.Type == KOR_PARVOX_EEPROM_SHADOW_RAM) {
        return true;
    }
    KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Verifying EEPROM checksum\n");
    uint16_t checksum = 0;
    bool valid = parvox_validate_eeprom_checksum(hw, &checksum) == PARVOX_SUCCESS;
    KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Checksum is %s\n", valid ? "Correct" : "Incorrect");
    if (valid) {
        return true;
    }
    // 8 becomes 16 and every other value, including 0, becomes 8.
    const uint16_t bits = context->EepromAddressBits == 8 ? 16 : 8;
    context->EepromAddressBits = bits;
    hw->eeprom.address_bits = bits;
    valid = parvox_validate_eeprom_checksum(hw, &checksum) == PARVOX_SUCCESS;
    KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Checksum is %s\n", valid ? "Correct" : "Incorrect");
    return valid;
}

// True when a working addressing mode was found (the detected flag is then set).
bool _KorParvoxDetermineEepromType(KorAdapter* adapter, KOR_PARVOX_ADAPTER_INTERFACE* context) {
    // The non-destructive test comes first, and the trials below, which write to the last word,
    // run only if it fails.
    if (_KorParvoxAreStoredSettingsWorkable(adapter, context)) {
        const uint16_t bits = context->Hw.eeprom.address_bits;
        // The checksum can hold while the shared code still reports no EEPROM. The type is then
        // set to SPI with the width that worked.
        if (context->Hw.eeprom.type == PARVOX_EEPROM_NONE) {
            _KorParvoxSetEepromMode(adapter, context, bits);
        }
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH,
                      "Initial settings for EEPROM addressing works, usiing %d bit addressing.\n", bits);
        context->EepromDetected = 1;
        return true;
    }
    // Each trial starts by setting the mode, because the width and the position of the last word
    // both come from it. 16-bit addressing is tried before 8-bit.
    _KorParvoxSetEepromMode(adapter, context, 16);
    if (_KorParvoxDoesEepromAccessWork(context)) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Manually detected working 16 bit addressing mode.\n");
        context->EepromDetected = 1;
        return true;
    }
    _KorParvoxSetEepromMode(adapter, context, 8);
    if (_KorParvoxDoesEepromAccessWork(context)) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Manually detected working 8 bit addressing mode.\n");
        context->EepromDetected = 1;
        return true;
    }
    KorDebugPrint(KOR_PARVOX_TRACE_FLASH,
                  "EEPROM addressing mode manual detection not succeeded. No working addressing mode.\n");
    return false;
}

// Lets the shared code identify the EEPROM and falls back to manual detection when it finds none,
// or on tqa and tqb when its settings do not validate. KOR_EEPROM_IMAGE_BAD is returned when the
// shared code cannot even set up its parameters.
KOR_STATUS _KorParvoxDetectEeprom(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = _KorParvoxAdapter(handle);
    if (adapter == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Error: invalid handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    parvox_hw* hw = &context->Hw;
    KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Setting shared code EEPROM settings..\n");
    const int init = parvox_init_eeprom_params(hw);
    if (init != PARVOX_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Error: Failed to init EEPROM parameters, status: %d\n", init);
        return KOR_EEPROM_IMAGE_BAD;
    }
    // No semaphore delay while settings are still being tried; the verified path below sets it to
    // 10 ms.
    hw->eeprom.semaphore_delay = 0;
    KOR_STATUS status = KOR_SUCCESS;
    if (hw->eeprom.type == PARVOX_EEPROM_NONE) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH,
                      "Manually detecting EEPROM settings because EEPROM image and EEC is invalid\n");
        status = _KorParvoxManuallyDetectEeprom(handle);
    } else {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH,
                      "Shared code settings seem to work - bypassing manual EEPROM detection.\n");
        _KorParvoxFillEepromInfo(adapter, context);
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Validating EEPROM settings work\n");
        if (_KorParvoxAreStoredSettingsWorkable(adapter, context)) {
            hw->eeprom.semaphore_delay = kSemaphoreDelayMs;
            return KOR_SUCCESS;
        }
        // Manual detection writes test words, so after a failed validation only tqa and tqb go on
        // to it. Later generations report success with the settings they have.
        if (adapter->MacType > KOR_MAC_TYPE_PARVOX_TQB) {
            return KOR_SUCCESS;
        }
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH,
                      "Manually detecting EEPROM settings because EEPROM image validation failed.\n");
        status = _KorParvoxManuallyDetectEeprom(handle);
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Error: Failed to manually detect EEPROM, status: %X\n", status);
    }
    return status;
}

// log2 of a power of two.
uint32_t _KorParvoxLog2(uint32_t value) {
    uint32_t log = 0;
    // Rounds down for values between powers of two and gives 0 for both 0 and 1; 0x8000 gives 15.
    while (value > 1) {
        value >>= 1;
        ++log;
    }
    return log;
}

// The size word from a base word 0 and the EEPROM size. A size below 64 words has no code.
KOR_STATUS _KorParvoxSizeWordFrom(KorAdapter* adapter, uint16_t base, uint16_t* word) {
    const uint32_t size = adapter->EepromInfo.Size;
    // Without this check a smaller size would make the unsigned subtraction below wrap round to a
    // huge code.
    if (size < (1u << kSizeCodeBias)) {
        return KOR_EEPROM_SIZE_INCORRECT;
    }
    // With 0x8000 words the code is 9, so a base word of 0x1234 becomes 0x1034 | 0x0900 = 0x1934.
    const uint32_t code = _KorParvoxLog2(size) - kSizeCodeBias;
    *word = (uint16_t)((base & kSizeWordCodeMask) | (code << kSizeWordCodeShift));
    return KOR_SUCCESS;
}

}  // namespace

// ---- Size and detection --------------------------------------------------------------------------------
KOR_STATUS _KorParvoxGetEepromSize(KOR_ADAPTER_HANDLE handle, uint32_t* size) {
    if (size == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = _KorParvoxAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    // Without this flag the size is 0 and the call succeeds. The word functions built on it then
    // refuse each offset as out of range without touching the hardware.
    if ((adapter->InitFlags & KOR_INIT_FLAG_EEPROM) == 0) {
        *size = 0;
        return KOR_SUCCESS;
    }
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context->Hw.eeprom.ops.read == nullptr) {
        // A generation whose shared code has no EEPROM operations has no NVM words here.
        return KOR_NOT_IMPLEMENTED;
    }
    // The flag is set by _KorParvoxDetermineEepromType. Until then the record is refreshed on each
    // call, and detection starts only if the shared code has no usable type.
    if (context->EepromDetected == 0) {
        _KorParvoxFillEepromInfo(adapter, context);
        const uint32_t type = context->Hw.eeprom.type;
        if (type == PARVOX_EEPROM_UNINITIALIZED || type == PARVOX_EEPROM_NONE) {
            const KOR_STATUS status = _KorParvoxDetectEeprom(handle);
            if (status != KOR_SUCCESS) {
                return status;
            }
        }
    }
    *size = adapter->EepromInfo.Size;
    return KOR_SUCCESS;
}

// Finds the addressing mode first and the size second, because the size search needs accesses that
// already work. On failure the adapter's record is filled again from the shared code's.
KOR_STATUS _KorParvoxManuallyDetectEeprom(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = _KorParvoxAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    // The largest size is assumed at the start; the search by wrap-around replaces it further
    // down.
    context->Hw.eeprom.word_size = kEepromWordsSixteenBit;
    if (!_KorParvoxDetermineEepromType(adapter, context)) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Unable to detect EEPROM\n");
        _KorParvoxFillEepromInfo(adapter, context);
        return KOR_EEPROM_IMAGE_BAD;
    }
    uint32_t words = 0;
    // EepromDetected is set by now, so a size query made during the search answers with the size
    // on trial and does not start detection again.
    const KOR_STATUS status = _KorParvoxDetectEepromSizeByWrap(handle, &words);
    if (status != KOR_SUCCESS) {
        return status;
    }
    // The shared record must be updated first, since the fill copies its size into the adapter's
    // record.
    context->Hw.eeprom.word_size = words;
    _KorParvoxFillEepromInfo(adapter, context);
    return KOR_SUCCESS;
}

// Relies on a small part ignoring the upper address bits. A test word written to the last word of
// the assumed size lands in the part's own last word and shows up again at each larger power of
// two. On a part of 0x2000 words, writing at 0x7FFF makes 0x7FFF, 0x3FFF and 0x1FFF read the test
// word but not 0x0FFF, so the size is 2 * 0x1000 = 0x2000.
KOR_STATUS _KorParvoxDetectEepromSizeByWrap(KOR_ADAPTER_HANDLE handle, uint32_t* size) {
    KorAdapter* adapter = _KorParvoxAdapter(handle);
    if (adapter == nullptr || size == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering _KorGenericDetectEepromSize\n");
    uint32_t words = kEepromWordsSixteenBit;
    uint32_t found = 0;
    for (uint32_t round = 0; round < kSizeDetectRounds && words >= kSizeDetectSmallest; ++round) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Testing for a %d word EEPROM\n", words);
        // The word functions check offsets against this size, so it must cover the trial's last
        // word before the read below.
        adapter->EepromInfo.Size = words;
        uint16_t saved = 0;
        // A failed read ends the search with its status, because without the saved word the test
        // write could not be undone.
        KOR_STATUS status = KorReadEeprom16(handle, words - 1, &saved);
        if (status != KOR_SUCCESS) {
            return status;
        }
        status = KorWriteEeprom16(handle, words - 1, KOR_PARVOX_EEPROM_TEST_WORD);
        found = words * 2;  // the test word did not read back anywhere below
        if (status == KOR_SUCCESS) {
            // Begins at the word just written. If even that one does not hold the test word, found
            // becomes twice the size on trial, which sends the search on to the next smaller size.
            for (uint32_t c = words; c >= kSizeDetectSmallest; c /= 2) {
                uint16_t value = 0;
                if (KorReadEeprom16(handle, c - 1, &value) == KOR_SUCCESS && value != KOR_PARVOX_EEPROM_TEST_WORD) {
                    found = 2 * c;
                    KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Size is %d word\n", found);
                    break;
                }
            }
        }
        // The saved word goes back where the test word landed (the part wraps at its size).
        const uint32_t restoreAt = (found <= words ? found : words) - 1;
        (void)KorWriteEeprom16(handle, restoreAt, saved);
        // A result no larger than the trial means the test word was seen at least once, so the
        // size is settled. If no trial gets there, the last one, with 128 words, leaves 256 as the
        // answer.
        if (found <= words) {
            break;
        }
        words /= 2;
    }
    *size = found <= kEepromWordsSixteenBit ? found : kEepromWordsEightBit;
    // Replaces the trial size left by the loop, so that later range checks use the result.
    adapter->EepromInfo.Size = *size;
    return KOR_SUCCESS;
}

// ---- Word access -------------------------------------------------------------------------------------
KOR_STATUS _KorParvoxReadEeprom16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value) {
    // Asking for the size first also starts detection on first use and rejects a bad handle, so
    // neither is repeated here.
    uint32_t size = 0;
    KOR_STATUS status = _KorParvoxGetEepromSize(handle, &size);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    // Must come before the cast to 16 bits below, which would otherwise fold a large offset onto a
    // low word.
    if (offset >= size) {
        return KOR_EEPROM_INDEX_BAD;
    }
    return parvox_read_eeprom(&_KorParvoxGetContext(handle)->Hw, (uint16_t)offset, value) == PARVOX_SUCCESS
               ? KOR_SUCCESS
               : KOR_EEPROM_READ_FAILED;
}

KOR_STATUS _KorParvoxReadEepromBuffer16(KOR_ADAPTER_HANDLE handle, uint32_t first, uint32_t count, uint16_t* buffer) {
    uint32_t size = 0;
    KOR_STATUS status = _KorParvoxGetEepromSize(handle, &size);
    if (status != KOR_SUCCESS) {
        return status;
    }
    // The sum is taken in 64 bits: in 32 bits, first 0xFFFFFFFF with count 2 would wrap to 0 and
    // pass. The test for 0 is needed because count - 1 would otherwise let an empty range through.
    if (count == 0 || buffer == nullptr || (uint64_t)first + count - 1 >= size) {
        return KOR_INVALID_PARAMETER;
    }
    const int result =
        parvox_read_eeprom_buffer(&_KorParvoxGetContext(handle)->Hw, (uint16_t)first, (uint16_t)count, buffer);
    // Kept apart from a failed read, so the caller can tell that this generation has no buffer
    // access.
    if (result == PARVOX_NOT_IMPLEMENTED) {
        return KOR_NOT_IMPLEMENTED;
    }
    return result == PARVOX_SUCCESS ? KOR_SUCCESS : KOR_EEPROM_READ_FAILED;
}

KOR_STATUS _KorParvoxWriteEeprom16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t value) {
    uint32_t size = 0;
    KOR_STATUS status = _KorParvoxGetEepromSize(handle, &size);
    if (status != KOR_SUCCESS) {
        return status;
    }
    // The same bound as for reading, again checked before the offset is narrowed to 16 bits.
    if (offset >= size) {
        return KOR_EEPROM_INDEX_BAD;
    }
    return parvox_write_eeprom(&_KorParvoxGetContext(handle)->Hw, (uint16_t)offset, value) == PARVOX_SUCCESS
               ? KOR_SUCCESS
               : KOR_EEPROM_WRITE_FAILURE;
}

KOR_STATUS _KorParvoxWriteShadowRamBuffer16(KOR_ADAPTER_HANDLE handle, uint32_t first, uint32_t count,
                                            const uint16_t* buffer) {
    uint32_t size = 0;
    KOR_STATUS status = _KorParvoxGetEepromSize(handle, &size);
    if (status != KOR_SUCCESS) {
        return status;
    }
    // Same range rule as the buffer read: the last word, first + count - 1, must lie below the
    // size.
    if (count == 0 || buffer == nullptr || (uint64_t)first + count - 1 >= size) {
        return KOR_INVALID_PARAMETER;
    }
    // The shared code takes a writable buffer but does not change it.
    const int result = parvox_write_eeprom_buffer(&_KorParvoxGetContext(handle)->Hw, (uint16_t)first, (uint16_t)count,
                                                  const_cast<uint16_t*>(buffer));
    if (result == PARVOX_NOT_IMPLEMENTED) {
        return KOR_NOT_IMPLEMENTED;
    }
    // A write the shared code skipped as unneeded counts as success.
    return result == PARVOX_SUCCESS || result == kSharedBufferWriteSkipped ? KOR_SUCCESS : KOR_EEPROM_WRITE_FAILURE;
}

// ---- Checksum ------------------------------------------------------------------------------------------
KOR_STATUS _KorParvoxUpdateEepromChecksum(KOR_ADAPTER_HANDLE handle) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Entering _KorParvoxUpdateEepromChecksum to update checksum in EEPROM\n");
    return parvox_update_eeprom_checksum(&context->Hw) == PARVOX_SUCCESS ? KOR_SUCCESS : KOR_EEPROM_WRITE_FAILURE;
}

// The computed checksum is dropped, and every failure of the shared code, a mismatch included, is
// reported as KOR_EEPROM_READ_FAILED.
KOR_STATUS _KorParvoxValidateEepromChecksum(KOR_ADAPTER_HANDLE handle) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint16_t checksum = 0;
    return parvox_validate_eeprom_checksum(&context->Hw, &checksum) == PARVOX_SUCCESS ? KOR_SUCCESS
                                                                                      : KOR_EEPROM_READ_FAILED;
}

// Runs the same shared-code validation as the function above, but hands the checksum to the caller
// and reports a failure as KOR_EEPROM_IMAGE_BAD.
KOR_STATUS _KorParvoxCalculateShadowRamSwChecksum(KOR_ADAPTER_HANDLE handle, uint16_t* checksum) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (checksum == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return parvox_validate_eeprom_checksum(&context->Hw, checksum) == PARVOX_SUCCESS ? KOR_SUCCESS
                                                                                     : KOR_EEPROM_IMAGE_BAD;
}

// False also covers an invalid handle, not just a wrong checksum.
bool _KorParvoxIsEepromChecksumValid(KOR_ADAPTER_HANDLE handle) {
    return _KorParvoxValidateEepromChecksum(handle) == KOR_SUCCESS;
}

// A fixed answer that does not depend on the handle. The size-word functions below test the
// detected kind in EepromInfo.Type instead.
uint32_t _KorParvoxGetEepromType(KOR_ADAPTER_HANDLE /*handle*/) { return KOR_PARVOX_EEPROM_SHADOW_RAM; }

// ---- Size word ------------------------------------------------------------------------------------------
KOR_STATUS _KorParvoxCalculateEepromSizeWord(KOR_ADAPTER_HANDLE handle, uint16_t* word) {
    KorAdapter* adapter = _KorParvoxAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (word == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint16_t base = 0;
    // The read has to come before the calculation: it supplies the bits of word 0 that are kept,
    // and its size check makes sure EepromInfo.Size has been determined.
    const KOR_STATUS status = _KorParvoxReadEeprom16(handle, 0, &base);
    if (status != KOR_SUCCESS) {
        return status;
    }
    return _KorParvoxSizeWordFrom(adapter, base, word);
}

// Corrects the size code in word 0 of the caller's image when useImage is set and an image is
// given, otherwise in the EEPROM itself. The flag behind changed is cleared before any check, so
// every early return reports no change.
KOR_STATUS _KorParvoxUpdateEepromSizeWord(KOR_ADAPTER_HANDLE handle, uint16_t* image, bool useImage, bool* changed) {
    if (changed != nullptr) {
        *changed = false;
    }
    KorAdapter* adapter = _KorParvoxAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    // Only SPI parts carry a size code to maintain, so for other kinds there is nothing to do and
    // that is a success.
    if (adapter->EepromInfo.Type != KOR_PARVOX_EEPROM_SPI) {
        return KOR_SUCCESS;
    }
    uint16_t base = 0;
    KOR_STATUS status = KOR_SUCCESS;
    if (image != nullptr && useImage) {
        base = image[0];
    } else {
        status = _KorParvoxReadEeprom16(handle, 0, &base);
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    uint16_t word = 0;
    status = _KorParvoxSizeWordFrom(adapter, base, &word);
    // Leaves on an error, and also when the code is already right, which spares the EEPROM a
    // needless write and keeps changed at false.
    if (status != KOR_SUCCESS || word == base) {
        return status;
    }
    if (image != nullptr && useImage) {
        image[0] = word;
    } else {
        status = _KorParvoxWriteEeprom16(handle, 0, word);
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    if (changed != nullptr) {
        *changed = true;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxVerifyEepromSizeWord(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = _KorParvoxAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (adapter->EepromInfo.Type != KOR_PARVOX_EEPROM_SPI) {
        return KOR_SUCCESS;
    }
    // The expected word is built from the stored word 0 with only bits 11:8 replaced, so the
    // comparison at the end comes down to the size code.
    uint16_t expected = 0;
    KOR_STATUS status = KorCalculateEepromSizeWord(handle, &expected);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint16_t current = 0;
    status = _KorParvoxReadEeprom16(handle, 0, &current);
    if (status != KOR_SUCCESS) {
        return status;
    }
    // With 0x8000 words a stored 0x1934 matches, while 0x1234 is reported as a wrong size.
    return current == expected ? KOR_SUCCESS : KOR_EEPROM_SIZE_INCORRECT;
}

// ---- Flash size and ETrack ------------------------------------------------------------------------------
uint32_t _KorParvoxGetEepromFlashSize(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = _KorParvoxAdapter(handle);
    // There is no error status to return, so an unknown adapter gets the smallest size, 0x10000.
    if (adapter == nullptr) {
        return kFlashSizeBase;
    }
    const KOR_MAC_TYPE macType = adapter->MacType;
    uint16_t pointer = 0;
    uint16_t bits = 0;
    if (macType == KOR_MAC_TYPE_PARVOX_TQA || macType == KOR_MAC_TYPE_PARVOX_TQB) {
        // The size bits are trusted only when the checksum holds. The short circuit also keeps the
        // section from being read through a pointer that was not obtained.
        if (!_KorParvoxIsEepromChecksumValid(handle) ||
            _KorParvoxReadEeprom16(handle, kWordPciSectionPointer, &pointer) != KOR_SUCCESS ||
            _KorParvoxReadEeprom16(handle, (uint32_t)pointer + kFlashSizeBitsOffset, &bits) != KOR_SUCCESS) {
            return kFlashSizeBase;
        }
        // Bits 10:8 count doublings of 0x10000: a word of 0x0300 gives 0x80000.
        uint32_t size = kFlashSizeBase << ((bits >> 8) & 7);
        // On tqb, a clear bit 13 takes 0x20000 off, so 0x80000 becomes 0x60000. Sizes up to
        // 0x20000 are left whole, which keeps the result above 0.
        if (macType == KOR_MAC_TYPE_PARVOX_TQB && (bits & kFlashSizeFullBit) == 0 && size > kFlashSizeHalf) {
            size -= kFlashSizeHalf;
        }
        return size;
    }
    if (macType < KOR_MAC_TYPE_PARVOX_TQA) {
        return kFlashSizeBase;
    }
    // From tqd on, the size bits are in word 0. It starts at 0, so a failed read gives the base
    // size.
    uint16_t word0 = 0;
    (void)_KorParvoxReadEeprom16(handle, 0, &word0);
    uint32_t size = kFlashSizeBase << ((word0 >> 8) & 7);
    if (macType == KOR_MAC_TYPE_PARVOX_TQD) {
        // A failed read of the pointer or the section skips the reduction and returns the full
        // size from word 0.
        if (_KorParvoxReadEeprom16(handle, kWordPciSectionPointer, &pointer) == KOR_SUCCESS &&
            _KorParvoxReadEeprom16(handle, (uint32_t)pointer + kFlashSizeBitsOffset, &bits) == KOR_SUCCESS &&
            (bits & kFlashSizeFullBit) == 0 && size > kFlashSizeHalf) {
            size -= kFlashSizeHalf;
        }
        return size;
    }
    uint32_t value = 0;
    // Generations after tqd take the deciding bit from a register instead of the PCI section. When
    // it is clear, 0x100000 becomes 0xC0000; if the register cannot be read, the size stays
    // unreduced.
    if (KorReadMacRegister32(adapter, kFlashSizeRegister, &value) == KOR_SUCCESS &&
        (value & kFlashSizeFullRegisterBit) == 0 && size > kFlashSizeLater) {
        size -= kFlashSizeLater;
    }
    return size;
}

KOR_STATUS _KorParvoxReadETrackId(KOR_ADAPTER_HANDLE handle, uint32_t* id) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (id == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    // Starts zeroed, so an id the shared code does not fill in is returned as 0.
    parvox_nvm_version version = {};
    parvox_get_nvm_version(&context->Hw, &version);
    *id = version.etrack_id;
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxWriteETrackId(KOR_ADAPTER_HANDLE handle, uint32_t id) {
    // The id is split over two words, the low half first: 0x8000ABCD is stored as 0xABCD and
    // 0x8000. The high half is written only after the low half succeeded.
    if (KorWriteEeprom16(handle, PARVOX_ETRACK_LOW, (uint16_t)(id & 0xFFFF)) == KOR_SUCCESS) {
        (void)KorWriteEeprom16(handle, PARVOX_ETRACK_HIGH, (uint16_t)(id >> 16));
    }
    return KOR_SUCCESS;
}

// Judges by the word number alone: a run that ends at word 15, and word 43 by itself.
bool _KorParvoxIsEepromPointerWord(KOR_ADAPTER_HANDLE /*handle*/, uint32_t word) {
    return (word >= PARVOX_EEPROM_POINTER_FIRST && word <= 15) || word == 43;
}

// ---- Slots ------------------------------------------------------------------------------------------------
namespace {

// An image counts only if it has at least one word, because word 0 is read from it. Without one,
// the size code is corrected in the EEPROM. The last parameter is not used.
KOR_STATUS _KorParvoxSlotUpdateEepromSizeWord(KOR_ADAPTER_HANDLE h, uint16_t* image, uint32_t words, uint32_t) {
    return _KorParvoxUpdateEepromSizeWord(h, image, image != nullptr && words != 0, nullptr);
}

KOR_STATUS _KorParvoxSlotWriteEepromImage(KOR_ADAPTER_HANDLE h, const uint16_t* image, uint32_t words,
                                          uint8_t skipPrepare, void* previous) {
    return _KorParvoxWriteEepromImage(h, image, words, skipPrepare != 0, static_cast<const uint16_t*>(previous));
}

KOR_STATUS _KorParvoxSlotWriteSharedShadowRamImage(KOR_ADAPTER_HANDLE h, const uint16_t* image, uint32_t words,
                                                   uint8_t skipPrepare, uint8_t skipKeep, void* previous) {
    return _KorParvoxWriteSharedShadowRamImage(h, image, words, skipPrepare != 0, skipKeep != 0,
                                               static_cast<const uint16_t*>(previous));
}

KOR_STATUS _KorParvoxSlotKeepConfig(KOR_ADAPTER_HANDLE h, const uint16_t* image, uint32_t words, void* current) {
    // The slot writes the merged image; the caller's image is left as it was.
    uint16_t* merged = static_cast<uint16_t*>(KOR_ALLOCATE((uint64_t)words * sizeof(uint16_t)));
    if (merged == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    // The copy trusts the caller's count: image must hold at least this many words.
    for (uint32_t i = 0; i < words; ++i) {
        merged[i] = image[i];
    }
    const KOR_STATUS status = KorParvoxWriteEepromImageKeepConfig(
        h, merged, words, true, static_cast<const uint16_t*>(current), 0xFFFFFFFF, nullptr, 0);
    // Freed before the status is returned, so the copy is released whether or not the write
    // succeeded.
    KOR_FREE(merged);
    return status;
}

// The slot has no separate length for the destination, so the image's word count is passed for
// both.
KOR_STATUS _KorParvoxSlotToBuffer(KOR_ADAPTER_HANDLE h, const uint16_t* image, uint32_t words, uint16_t* destination) {
    return _KorParvoxWriteShadowRamImageToBuffer(h, image, words, false, destination, words);
}

KOR_STATUS _KorParvoxSlotUpdateManageabilityCrcs(KOR_ADAPTER_HANDLE h, void* image, uint32_t words) {
    return _KorParvoxUpdateManageabilityCrcs(h, static_cast<uint16_t*>(image), words, true);
}

}  // namespace

void _KorParvoxInstallRegisterEepromOperations(KOR_ADAPTER_OPERATIONS& ops, KOR_MAC_TYPE macType) {
    ops.GetEepromSize = _KorParvoxGetEepromSize;
    ops.ReadEeprom16 = _KorParvoxReadEeprom16;
    ops.ReadEepromBuffer16 = _KorParvoxReadEepromBuffer16;
    ops.WriteEeprom16 = _KorParvoxWriteEeprom16;
    ops.WriteShadowRamBuffer16 = _KorParvoxWriteShadowRamBuffer16;
    ops.UpdateEepromChecksum = _KorParvoxUpdateEepromChecksum;
    ops.ValidateEepromChecksum = _KorParvoxValidateEepromChecksum;
    ops.CalculateShadowRamSwChecksum = _KorParvoxCalculateShadowRamSwChecksum;
    ops.GetEepromType = _KorParvoxGetEepromType;
    ops.CalculateEepromSizeWord = _KorParvoxCalculateEepromSizeWord;
    // The size-word slots are filled for tqa and tqb only; for other generations these two entries
    // stay as the caller's table had them.
    if (macType == KOR_MAC_TYPE_PARVOX_TQA || macType == KOR_MAC_TYPE_PARVOX_TQB) {
        ops.UpdateEepromSizeWord = _KorParvoxSlotUpdateEepromSizeWord;
        ops.VerifyEepromSizeWord = _KorParvoxVerifyEepromSizeWord;
    }
    ops.ManuallyDetectEeprom = _KorParvoxManuallyDetectEeprom;
    ops.GetEepromFlashSize = _KorParvoxGetEepromFlashSize;
    ops.ReadETrackId = _KorParvoxReadETrackId;
    ops.WriteETrackId = _KorParvoxWriteETrackId;
    ops.WriteEepromImage = _KorParvoxSlotWriteEepromImage;
    ops.WriteSharedShadowRamImage = _KorParvoxSlotWriteSharedShadowRamImage;
    ops.WriteShadowRamImageKeepConfig = _KorParvoxSlotKeepConfig;
    ops.WriteShadowRamImageToBuffer = _KorParvoxSlotToBuffer;
    ops.UpdateManageabilityCrcs = _KorParvoxSlotUpdateManageabilityCrcs;
}
