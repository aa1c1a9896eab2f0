// The EEPROM test of tqa to TQF_a: checksum, size word, word 0's configuration signature and
// the EEPROM-present bit, and on a shadow RAM the write test of the boot-agent word, which
// puts the word back from a copy kept before its first write.
#include "parvox_diag_eeprom.h"

#include "kor_debug.h"
#include "kor_kept_nvm_words.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "parvox_i.h"
#include "private/parvox_i_eeprom.h"
#include "shared/parvox_osdep.h"

namespace {

constexpr uint16_t kWriteTestPattern = 0xDEAD;
constexpr uint32_t kWriteSettleMs = 100;
constexpr uint32_t kAutoloadRereadUs = 100;
constexpr uint32_t kEecPresent = 1u << 8;
// Word 0 bits 7:6 hold 01 on a configured EEPROM.
constexpr uint16_t kConfigSignatureMask = 0x00C0;
constexpr uint16_t kConfigSignature = 0x0040;

bool _BrunParvoxEecPresent(parvox_hw* hw) {
    return (parvox_read_reg(hw, parvox_map(hw, PARVOX_MAP_EEC)) & kEecPresent) != 0;
}

// Writes the value with the checksum, lets it settle and reads it back into `back`: the first
// failing step's status, KOR_EEPROM_READ_FAILED when the word reads back otherwise, or the
// checksum check's status when the checksum does not hold afterwards (the parts report no
// lost program of their own, so a checksum write that did not take shows only there).
KOR_STATUS _BrunParvoxWriteWord(KOR_ADAPTER_HANDLE handle, uint32_t word, uint16_t value, uint16_t* back) {
    KOR_STATUS status = KorWriteEeprom16(handle, word, value);
    if (status == KOR_SUCCESS) {
        status = KorUpdateEepromChecksum(handle);
    }
    KorDelayMilliseconds(kWriteSettleMs);
    *back = 0;
    const KOR_STATUS read = KorReadEeprom16(handle, word, back);
    if (status == KOR_SUCCESS && read != KOR_SUCCESS) {
        status = read;
    }
    if (status == KOR_SUCCESS && *back != value) {
        status = KOR_EEPROM_READ_FAILED;
    }
    if (status == KOR_SUCCESS) {
        status = _KorParvoxValidateEepromChecksum(handle);
    }
    return status;
}

// Where the configuration checks fail: the result of step 6 or 8, unless the EEPROM
// information record cannot be had.
KOR_STATUS _BrunParvoxConfigurationResult(KOR_ADAPTER_HANDLE handle, KOR_STATUS result) {
    if (KorGetEepromInfo(handle) == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Failed to read EEPROM info\n");
        return BRUN_STATUS_EEPROM_TEST_FAILED;
    }
    return result;
}

}  // namespace

KOR_STATUS _BrunParvoxPutBackKeptEepromWords(BRUN_ADAPTER_NODE* node, uint32_t* restored) {
    if (restored != nullptr) {
        *restored = 0;
    }
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    uint32_t words[KOR_KEPT_NVM_WORD_RECORDS] = {};
    const uint32_t count = KorListKeptNvmWords(handle, words, KOR_KEPT_NVM_WORD_RECORDS);
    KOR_STATUS first = KOR_SUCCESS;
    for (uint32_t i = 0; i < count && i < KOR_KEPT_NVM_WORD_RECORDS; i++) {
        uint16_t value = 0;
        if (!KorGetKeptNvmWord(handle, words[i], &value)) {
            continue;
        }
        uint16_t back = 0;
        const KOR_STATUS status = _BrunParvoxWriteWord(handle, words[i], value, &back);
        if (status == KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "EEPROM word 0x%04x put back to 0x%04x\n", words[i], value);
            KorForgetNvmWord(handle, words[i]);
            if (restored != nullptr) {
                (*restored)++;
            }
        } else {
            KorDebugPrint(BRUN_DEBUG_ERROR,
                          "ERROR: EEPROM word 0x%04x could not be put back to 0x%04x (read 0x%04x), status 0x%08X\n",
                          words[i], value, back, status);
            first = first == KOR_SUCCESS ? status : first;
        }
    }
    return first;
}

KOR_STATUS _BrunParvoxTestEepromWrite(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    constexpr uint32_t word = BRUN_PARVOX_EEPROM_WRITE_TEST_WORD;
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Entering _BrunParvoxTestEepromWrite to test EEPROM writes for QRE\n");
    // A word an earlier run could not put back goes back before anything else is written.
    if (_BrunParvoxPutBackKeptEepromWords(node, nullptr) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: An earlier test's change of the EEPROM is still not undone\n");
        return BRUN_STATUS_EEPROM_TEST_FAILED;
    }
    // Nothing is written without a kept copy of the word.
    uint16_t saved = 0;
    if (KorReadEeprom16(handle, word, &saved) != KOR_SUCCESS || !KorKeepNvmWord(handle, word, saved)) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: Eeprom write test failed. Word 0x%04x could not be saved\n", word);
        return BRUN_STATUS_EEPROM_TEST_FAILED;
    }
    KOR_STATUS result = KOR_SUCCESS;
    uint16_t back = 0;
    // A write or checksum update the adapter refuses fails the test as a wrong read-back does.
    if (_BrunParvoxWriteWord(handle, word, kWriteTestPattern, &back) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Eeprom write test failed. Wrote 0x%04x and read 0x%04x\n", kWriteTestPattern,
                      back);
        result = BRUN_STATUS_EEPROM_TEST_FAILED;
    }
    // The word goes back even when the first check failed.
    if (_BrunParvoxWriteWord(handle, word, saved, &back) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR,
                      "Eeprom write test failed. Wrote 0x%04x and read 0x%04x. Eeprom PXE word 0x%04x may be "
                      "corrupted.\n",
                      saved, back, word);
        KorDebugPrint(BRUN_DEBUG_ERROR,
                      "ERROR: EEPROM word 0x%04x was not put back; its value 0x%04x is kept and the next EEPROM test "
                      "of this adapter puts it back\n",
                      word, saved);
        return BRUN_STATUS_EEPROM_TEST_FAILED;
    }
    KorForgetNvmWord(handle, word);
    return result;
}

KOR_STATUS _BrunParvoxTestEeprom(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint32_t size = 0;
    (void)KorGetEepromSize(handle, &size);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Verifying EEPROM Checksum\n");
    const bool checksumValid = _KorParvoxIsEepromChecksumValid(handle);
    // The manageability CRCs are checked (not rewritten) either way; their verdict is not the test's.
    (void)_KorParvoxUpdateManageabilityCrcs(handle, nullptr, 0, false);
    if (!checksumValid) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "EEPROM Checksum check failed\n");
        return BRUN_STATUS_EEPROM_TEST_FAILED;
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "EEPROM Checksum check passed\n");
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Validating EEPROM size word and signature where applicable\n");
    const KOR_STATUS sizeWord = KorVerifyEepromSizeWord(handle);
    if (sizeWord != KOR_SUCCESS && sizeWord != KOR_NOT_IMPLEMENTED) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "EEPROM configuration check failed (size word failed)\n");
        return _BrunParvoxConfigurationResult(handle, BRUN_STATUS_EEPROM_UNCONFIGURED);
    }
    uint16_t word0 = 0;
    (void)KorReadEeprom16(handle, 0, &word0);
    if ((word0 & kConfigSignatureMask) != kConfigSignature) {
        return _BrunParvoxConfigurationResult(handle, BRUN_STATUS_EEPROM_UNCONFIGURED);
    }
    parvox_hw* hw = &context->Hw;
    if (!_BrunParvoxEecPresent(hw)) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Hardware does not believe EEPROM is present/valid in EEC bit 8.\n");
        KorDebugPrint(BRUN_DEBUG_PROGRESS,
                      "Delaying and rereading the EEC register again in case other port is in EEPROM autoload.\n");
        KorDelayMicroseconds(kAutoloadRereadUs);
        if (!_BrunParvoxEecPresent(hw)) {
            KorDebugPrint(BRUN_DEBUG_ERROR,
                          "Hardware does not believe EEPROM is present/valid in EEC bit 8. Failing test\n");
            return _BrunParvoxConfigurationResult(handle, BRUN_STATUS_EEPROM_TEST_FAILED);
        }
    }
    const KOR_EEPROM_INFO* info = KorGetEepromInfo(handle);
    if (info == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Failed to read EEPROM info\n");
        return BRUN_STATUS_EEPROM_TEST_FAILED;
    }
    if (info->Type == KOR_PARVOX_EEPROM_SHADOW_RAM) {
        return _BrunParvoxTestEepromWrite(node);
    }
    return KOR_SUCCESS;
}

void _BrunParvoxInstallEepromTest(BRUN_ADAPTER_NODE* node) {
    // The slot's type as the engine calls it: a test of another signature does not compile here.
    constexpr KOR_STATUS (*test)(BRUN_ADAPTER_NODE*) = _BrunParvoxTestEeprom;
    const KOR_MAC_TYPE mac = KorGetMacType(node->AdapterHandle);
    if (mac >= KOR_MAC_TYPE_PARVOX_TQA && mac <= KOR_MAC_TYPE_PARVOX_TQF_A) {
        node->Diagnostics.BrunFuncTestEeprom = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(test);
    }
}
