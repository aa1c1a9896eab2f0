// Helper-code download and PHY flash programming of the external PHY of part 0x2F, all
// through its MDIO registers (each access holds the tools queue and the PHY interface).
// A helper reply other than "done" is a failure, and a failure after the PHY entered its
// download mode takes it out again, so the PHY is never left halted in its boot code.
#include "vexa_i_phy_helper.h"

#include <cstring>

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_status.h"
#include "vexa_i_internal.h"
#include "vexa_i_phy.h"

namespace {

constexpr uint32_t kTrace = KOR_VEXA_TRACE_ENTRY;
constexpr uint32_t kModeSettleMs = 50;
constexpr uint32_t kStartSettleMs = 200;
constexpr uint32_t kResetSettleMs = 1000;
constexpr uint32_t kReadyRounds = 3000;
constexpr uint16_t kReadyA = 0xBFF;
constexpr uint16_t kReadyB = 0xBFE;
constexpr uint32_t kErasePolls = 30000;
constexpr uint32_t kPreparePolls = 500;
constexpr uint32_t kWritePolls = 30000;
constexpr uint32_t kVerifyPolls = 15000;
constexpr uint32_t kEndOfChain = 0xFFFFFFFFu;

KOR_STATUS _KorVexaPhy2FRead(KOR_ADAPTER_HANDLE handle, uint32_t device, uint16_t reg, uint16_t* value) {
    return _KorVexaReadPhyRegister16Ex(handle, device, reg, value);
}

KOR_STATUS _KorVexaPhy2FWrite(KOR_ADAPTER_HANDLE handle, uint32_t device, uint16_t reg, uint16_t value) {
    return _KorVexaWritePhyRegister16Ex(handle, device, reg, value);
}

KOR_STATUS _KorVexaPhy2FSetRegField(KOR_ADAPTER_HANDLE handle, uint32_t device, uint16_t reg, uint32_t offset,
                                    uint32_t length, uint16_t value) {
    uint16_t word = 0;
    KOR_STATUS status = _KorVexaPhy2FRead(handle, device, reg, &word);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kTrace, "ERROR: Failed to read PHY register\n");
        return status;
    }
    status = _KorVexaPhy2FWrite(handle, device, reg, _KorVexaPhy2FSetWordField(word, offset, length, value));
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kTrace, "ERROR: Failed to write register\n");
    }
    return status;
}

KOR_STATUS _KorVexaPhy2FGetRegField(KOR_ADAPTER_HANDLE handle, uint32_t device, uint16_t reg, uint32_t offset,
                                    uint32_t length, uint16_t* value) {
    uint16_t word = 0;
    const KOR_STATUS status = _KorVexaPhy2FRead(handle, device, reg, &word);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kTrace, "ERROR: Failed to read PHY register\n");
        return status;
    }
    *value = _KorVexaPhy2FGetWordField(word, offset, length);
    KorDebugPrint(kTrace, "Field Off %d, Field Len %d, Data 0x%04X.\n", (int)offset, (int)length, (unsigned)*value);
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaPhy2FPutInDownloadMode(KOR_ADAPTER_HANDLE handle) {
    KOR_STATUS status =
        _KorVexaPhy2FSetRegField(handle, KOR_VEXA_PHY2F_DEV_VENDOR, KOR_VEXA_PHY2F_REG_DOWNLOAD_MODE, 5, 1, 1);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kTrace, "ERROR: Failed to put PHY into download mode.\n");
        return status;
    }
    status = _KorVexaPhy2FSetRegField(handle, KOR_VEXA_PHY2F_DEV_VENDOR, KOR_VEXA_PHY2F_REG_RESET, 12, 1, 1);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kTrace, "ERROR: Failed to perform PHY reset.\n");
    }
    return status;
}

// Leaves the MDIO download mode and resets the PHY, so that it starts from its flash again.
KOR_STATUS _KorVexaPhy2FLeaveDownloadMode(KOR_ADAPTER_HANDLE handle) {
    KOR_STATUS status =
        _KorVexaPhy2FSetRegField(handle, KOR_VEXA_PHY2F_DEV_VENDOR, KOR_VEXA_PHY2F_REG_DOWNLOAD_MODE, 5, 1, 0);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kTrace, "ERROR: Failed to remove PHY MDIO download mode.\n");
        return status;
    }
    status = _KorVexaPhy2FSetRegField(handle, KOR_VEXA_PHY2F_DEV_VENDOR, KOR_VEXA_PHY2F_REG_RESET, 12, 1, 1);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kTrace, "ERROR: Failed to reset T HW unit.\n");
        return status;
    }
    KorDelayMilliseconds(kResetSettleMs);
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaPhy2FIsInDownloadMode(KOR_ADAPTER_HANDLE handle, bool* inMode) {
    uint16_t mode = 0;
    *inMode = false;
    const KOR_STATUS status =
        _KorVexaPhy2FGetRegField(handle, KOR_VEXA_PHY2F_DEV_PMA, KOR_VEXA_PHY2F_REG_BOOT, 1, 2, &mode);
    if (status != KOR_SUCCESS) {
        return status;
    }
    *inMode = mode == 1;
    return *inMode ? KOR_SUCCESS : KOR_HARDWARE_FAILURE;
}

KOR_STATUS _KorVexaPhy2FDidHelperStart(KOR_ADAPTER_HANDLE handle, bool* started) {
    uint16_t boot = 0;
    *started = false;
    const KOR_STATUS status = _KorVexaPhy2FRead(handle, KOR_VEXA_PHY2F_DEV_PMA, KOR_VEXA_PHY2F_REG_BOOT, &boot);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kTrace, "ERROR: Failed to write to boot status PHY register\n");
        return status;
    }
    *started = (boot & 0x0010) != 0;
    if (*started) {
        KorDebugPrint(kTrace, "PHY application helper code started correctly\n");
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaPhy2FEnterAndCheckDownloadMode(KOR_ADAPTER_HANDLE handle, const char* notInMode) {
    KOR_STATUS status = _KorVexaPhy2FPutInDownloadMode(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kTrace, "ERROR: Failed to put PHY in download mode\n");
        return status;
    }
    KorDelayMilliseconds(kModeSettleMs);
    bool inMode = false;
    _KorVexaPhy2FIsInDownloadMode(handle, &inMode);
    if (!inMode) {
        KorDebugPrint(kTrace, "%s", notInMode);
        KorDebugPrint(kTrace, "ERROR: Download failed\n");
        return KOR_INVALID_PARAMETER;
    }
    KorDebugPrint(kTrace, "Downloading code to PHY RAM.\n");
    return KOR_SUCCESS;
}

// Writes bytes into PHY RAM one word at a time and checks the PHY's running byte checksum;
// gives the expected RAM checksum and the 16-bit sum of the words.
KOR_STATUS _KorVexaPhy2FRamWrite(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t length, uint32_t address,
                                 uint16_t* ramChecksum, uint16_t* wordSum) {
    uint16_t checksum = 0;
    KOR_STATUS status = _KorVexaPhy2FRead(handle, KOR_VEXA_PHY2F_DEV_RAM, KOR_VEXA_PHY2F_REG_RAM_CHECKSUM, &checksum);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kTrace, "ERROR: Failed to read RAM checksum PHY register\n");
        return status;
    }
    status = _KorVexaPhy2FWrite(handle, KOR_VEXA_PHY2F_DEV_RAM, KOR_VEXA_PHY2F_REG_RAM_ADDRESS_LOW, (uint16_t)address);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kTrace, "ERROR: Failed to write low word PHY register\n");
        return status;
    }
    status = _KorVexaPhy2FWrite(handle, KOR_VEXA_PHY2F_DEV_RAM, KOR_VEXA_PHY2F_REG_RAM_ADDRESS_HIGH,
                                (uint16_t)(address >> 16));
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kTrace, "ERROR: Failed to write high word PHY register\n");
        return status;
    }
    uint16_t sum = 0;
    for (uint32_t i = 0; i + 2 <= length; i += 2) {
        const uint16_t word = (uint16_t)(data[i] | data[i + 1] << 8);
        sum = (uint16_t)(sum + word);
        checksum = (uint16_t)(checksum + data[i] + data[i + 1]);
        status = _KorVexaPhy2FWrite(handle, KOR_VEXA_PHY2F_DEV_RAM, KOR_VEXA_PHY2F_REG_RAM_DATA, word);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(kTrace, "ERROR: Failed to write to RAM data PHY register\n");
            KorDebugPrint(kTrace, "ERROR: Checksum calculation failed.\n");
            return status;
        }
    }
    *ramChecksum = checksum;
    *wordSum = sum;
    uint16_t hardware = 0;
    status = _KorVexaPhy2FRead(handle, KOR_VEXA_PHY2F_DEV_RAM, KOR_VEXA_PHY2F_REG_RAM_CHECKSUM, &hardware);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kTrace, "ERROR: Failed to read RAM checksum PHY register\n");
        return status;
    }
    if (hardware != checksum) {
        KorDebugPrint(kTrace, "ERROR: Expected RAM HW checksum to be 0x%04X but it was 0x%04X", (unsigned)checksum,
                      (unsigned)hardware);
        return KOR_HARDWARE_FAILURE;
    }
    KorDebugPrint(kTrace, "Checksums calculated successfully\n");
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaPhy2FWaitForField(KOR_ADAPTER_HANDLE handle, uint32_t device, uint16_t reg, uint32_t offset,
                                     uint32_t length, uint16_t expected, uint32_t tries) {
    uint16_t value = 0;
    const KOR_STATUS first = _KorVexaPhy2FGetRegField(handle, device, reg, offset, length, &value);
    if (first != KOR_SUCCESS) {
        KorDebugPrint(kTrace, "ERROR: Failed to get PHY register field\n");
        return first;
    }
    for (uint32_t retry = 0; value != expected && retry < tries; ++retry) {
        KorDelayMilliseconds(1);
        const KOR_STATUS status = _KorVexaPhy2FGetRegField(handle, device, reg, offset, length, &value);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(kTrace, "ERROR: Failed to get PHY register field in a loop.\n");
            return status;
        }
    }
    if (value != expected) {
        KorDebugPrint(kTrace, "ERROR: Timeout waiting for PHY register field to reach expected value.\n");
        return KOR_TIMEOUT_ERROR;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaPhy2FWaitForEitherField(KOR_ADAPTER_HANDLE handle, uint32_t device, uint16_t reg, uint32_t offset,
                                           uint32_t length, uint16_t first, uint16_t second, uint32_t rounds) {
    KOR_STATUS status = KOR_TIMEOUT_ERROR;
    for (uint32_t round = 0; round < rounds; ++round) {
        status = _KorVexaPhy2FWaitForField(handle, device, reg, offset, length, first, 1);
        if (status == KOR_SUCCESS) {
            return status;
        }
        status = _KorVexaPhy2FWaitForField(handle, device, reg, offset, length, second, 1);
        if (status == KOR_SUCCESS) {
            return status;
        }
    }
    return status;
}

KOR_STATUS _KorVexaPhy2FSendHelperCommand(KOR_ADAPTER_HANDLE handle, uint16_t command, uint16_t* reply,
                                          uint32_t polls) {
    KOR_STATUS status = _KorVexaPhy2FWrite(handle, KOR_VEXA_PHY2F_DEV_PMA, KOR_VEXA_PHY2F_REG_COMMAND, command);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kTrace, "ERROR: Failed to write Helper Code command register.\n");
        return status;
    }
    KorDebugPrint(kTrace, "Command send Start\n");
    status = _KorVexaPhy2FRead(handle, KOR_VEXA_PHY2F_DEV_PMA, KOR_VEXA_PHY2F_REG_COMMAND, reply);
    uint32_t retry = 0;
    while (status == KOR_SUCCESS && (*reply == KOR_VEXA_PHY2F_REPLY_BUSY || *reply == command) && retry < polls) {
        KorDelayMilliseconds(1);
        status = _KorVexaPhy2FRead(handle, KOR_VEXA_PHY2F_DEV_PMA, KOR_VEXA_PHY2F_REG_COMMAND, reply);
        ++retry;
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kTrace, "ERROR: Failed to read Helper Code reply register.\n");
        return status;
    }
    KorDebugPrint(kTrace, "Command send end\n");
    if (retry >= polls) {
        KorDebugPrint(kTrace, "ERROR: Timeout or fail on command 0x%04X\n", (unsigned)command);
    }
    return KOR_SUCCESS;
}

// A helper command whose reply must be "done": a register failure as it came, any other
// reply (a timeout included) a hardware failure.
KOR_STATUS _KorVexaPhy2FHelperCommandDone(KOR_ADAPTER_HANDLE handle, uint16_t command, uint32_t polls,
                                          const char* failure, uint16_t* reply) {
    const KOR_STATUS status = _KorVexaPhy2FSendHelperCommand(handle, command, reply, polls);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (*reply != KOR_VEXA_PHY2F_REPLY_DONE) {
        KorDebugPrint(kTrace, failure, (unsigned)*reply);
        return KOR_HARDWARE_FAILURE;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaPhy2FDownloadSections(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size) {
    uint32_t offset = 0;
    for (uint32_t index = 0;; ++index) {
        KOR_VEXA_PHY2F_SECTION section = {};
        if (size - offset < KOR_VEXA_PHY2F_SECTION_HEADER) {
            KorDebugPrint(kTrace, "ERROR: Image size and image data do not match. Not enough data for header.\n");
            return KOR_INVALID_PARAMETER;
        }
        if (!_KorVexaPhy2FParseSectionHeader(image, size, offset, &section)) {
            KorDebugPrint(kTrace, "ERROR: Header is corrupted\n");
            return KOR_INVALID_PARAMETER;
        }
        const uint32_t dataOffset = offset + KOR_VEXA_PHY2F_SECTION_HEADER;
        if (section.DataLength > size - dataOffset || (section.DataLength % 2) != 0) {
            KorDebugPrint(kTrace, "ERROR: Image size and image data do not match. Went past end of image.\n");
            return KOR_INVALID_PARAMETER;
        }
        KorDebugPrint(kTrace, "Processing section %d at offset %d\n", (int)index, (int)offset);
        uint16_t slot = 0;
        KOR_STATUS status = _KorVexaPhy2FWrite(handle, KOR_VEXA_PHY2F_DEV_RAM, KOR_VEXA_PHY2F_REG_RAM_ADDRESS_LOW,
                                               (uint16_t)KOR_VEXA_PHY2F_BOOT_INDEX_ADDRESS);
        if (status == KOR_SUCCESS) {
            status = _KorVexaPhy2FWrite(handle, KOR_VEXA_PHY2F_DEV_RAM, KOR_VEXA_PHY2F_REG_RAM_ADDRESS_HIGH,
                                        (uint16_t)(KOR_VEXA_PHY2F_BOOT_INDEX_ADDRESS >> 16));
        }
        if (status == KOR_SUCCESS) {
            status = _KorVexaPhy2FRead(handle, KOR_VEXA_PHY2F_DEV_RAM, KOR_VEXA_PHY2F_REG_RAM_DATA, &slot);
        }
        if (status != KOR_SUCCESS) {
            KorDebugPrint(kTrace, "ERROR: Failed to get boot code header index\n");
            return status;
        }
        uint16_t checksum = 0;
        uint16_t words = 0;
        status = _KorVexaPhy2FRamWrite(handle, image + offset, KOR_VEXA_PHY2F_SECTION_HEADER,
                                       ((uint32_t)slot + KOR_VEXA_PHY2F_BOOT_HEADER_SLOT) * 32, &checksum, &words);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(kTrace, "ERROR: Failed to calculate checksums 1st calc\n");
            return status;
        }
        status = _KorVexaPhy2FRamWrite(handle, image + dataOffset, section.DataLength, section.RamAddress, &checksum,
                                       &words);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(kTrace, "ERROR: Failed to calculate checksums 2nd calc\n");
            return status;
        }
        // The header stores the RAM checksum inverted; ExpectedChecksum is it inverted back.
        if (checksum != section.ExpectedChecksum) {
            KorDebugPrint(kTrace, "ERROR: Expected RAM HDR checksum to be 0x%04X but it was 0x%04X on section %d\n",
                          (unsigned)section.ExpectedChecksum, (unsigned)checksum, (int)index);
            return KOR_HARDWARE_FAILURE;
        }
        const bool last = section.NextOffset == 0 || section.NextOffset == kEndOfChain;
        if (section.Start) {
            status = _KorVexaPhy2FSetRegField(handle, KOR_VEXA_PHY2F_DEV_PMA, KOR_VEXA_PHY2F_REG_BOOT, 6, 1, 1);
            if (status != KOR_SUCCESS) {
                KorDebugPrint(kTrace, "ERROR: Failed to set PHY register field\n");
                return status;
            }
            KorDelayMilliseconds(kStartSettleMs);
            bool started = false;
            status = _KorVexaPhy2FDidHelperStart(handle, &started);
            if (status != KOR_SUCCESS || !started) {
                KorDebugPrint(kTrace, "ERROR: Helper code did not start\n");
                return KOR_HARDWARE_FAILURE;
            }
            if (!last && index + 1 < KOR_VEXA_PHY2F_MAX_SECTIONS) {
                status = _KorVexaPhy2FWaitForEitherField(handle, KOR_VEXA_PHY2F_DEV_PMA, KOR_VEXA_PHY2F_REG_BOOT_READY,
                                                         0, 12, kReadyA, kReadyB, kReadyRounds);
                if (status != KOR_SUCCESS) {
                    KorDebugPrint(kTrace, "ERROR: Failed to wait for register field value\n");
                    return status;
                }
                status = _KorVexaPhy2FEnterAndCheckDownloadMode(handle, "ERROR: PHY is not set in download mode\n");
                if (status != KOR_SUCCESS) {
                    return status;
                }
            }
        }
        if (last) {
            KorDebugPrint(kTrace, "Helper code uploaded successfully.\n");
            return KOR_SUCCESS;
        }
        if (index + 1 >= KOR_VEXA_PHY2F_MAX_SECTIONS) {
            KorDebugPrint(kTrace, "ERROR: Max sections reached but more data is coming. Error in input data.\n");
            return KOR_INVALID_PARAMETER;
        }
        if (section.NextOffset >= size) {
            KorDebugPrint(kTrace, "ERROR: Image size and image data do not match. Went past end of image.\n");
            return KOR_INVALID_PARAMETER;
        }
        offset = section.NextOffset;
    }
}

KOR_STATUS _KorVexaPhy2FMdioRamDownload(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size) {
    if (image == nullptr) {
        KorDebugPrint(kTrace, "ERROR: Invalid parameter, variable is NULL.\n");
        return KOR_INVALID_PARAMETER;
    }
    if ((size % 2) != 0) {
        KorDebugPrint(kTrace, "ERROR: Size of the helper code is not even.\n");
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = _KorVexaPhy2FEnterAndCheckDownloadMode(handle, "ERROR: PHY is not set in download mode.\n");
    if (status != KOR_SUCCESS) {
        _KorVexaPhy2FLeaveDownloadMode(handle);
        return status;
    }
    status = _KorVexaPhy2FDownloadSections(handle, image, size);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Helper code upload failed.\n");
        _KorVexaPhy2FLeaveDownloadMode(handle);
    }
    return status;
}

// One buffer of the flash image through the helper: prepare, address and size, the data into
// the helper's RAM buffer, write and verify, and the helper's own count and checksum.
KOR_STATUS _KorVexaPhy2FWriteBuffer(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t flashOffset,
                                    uint16_t words, bool lastBuffer) {
    uint16_t reply = 0;
    KOR_STATUS status =
        _KorVexaPhy2FHelperCommandDone(handle, KOR_VEXA_PHY2F_CMD_PREPARE, kPreparePolls,
                                       "ERROR: Failed to start writing data. Return from Helper: 0x%X\n", &reply);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint16_t low = 0;
    uint16_t high = 0;
    status = _KorVexaPhy2FRead(handle, KOR_VEXA_PHY2F_DEV_PMA, KOR_VEXA_PHY2F_REG_ADDRESS_LOW, &low);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kTrace, "ERROR: Failed to read low address phy register.\n");
        return status;
    }
    status = _KorVexaPhy2FRead(handle, KOR_VEXA_PHY2F_DEV_PMA, KOR_VEXA_PHY2F_REG_ADDRESS_HIGH, &high);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kTrace, "ERROR: Failed to read high address phy register.\n");
        return status;
    }
    status = _KorVexaPhy2FWrite(handle, KOR_VEXA_PHY2F_DEV_PMA, KOR_VEXA_PHY2F_REG_ADDRESS_LOW, (uint16_t)flashOffset);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kTrace, "ERROR: Failed to write low address phy register.\n");
        return status;
    }
    status = _KorVexaPhy2FWrite(handle, KOR_VEXA_PHY2F_DEV_PMA, KOR_VEXA_PHY2F_REG_ADDRESS_HIGH,
                                (uint16_t)(flashOffset >> 16));
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kTrace, "ERROR: Failed to write high address phy register.\n");
        return status;
    }
    status = _KorVexaPhy2FWrite(handle, KOR_VEXA_PHY2F_DEV_PMA, KOR_VEXA_PHY2F_REG_BUFFER_SIZE, words);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kTrace, "ERROR: Failed to write buffer size to phy register.\n");
        return status;
    }
    uint16_t checksum = 0;
    uint16_t wordSum = 0;
    status = _KorVexaPhy2FRamWrite(handle, data, (uint32_t)words * 2, (uint32_t)high << 16 | low, &checksum, &wordSum);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kTrace, "ERROR: Failed to calculate checksums.\n");
        return status;
    }
    if (lastBuffer) {
        KorDebugPrint(kTrace, "Writing last buffer...\n");
    }
    status =
        _KorVexaPhy2FHelperCommandDone(handle, KOR_VEXA_PHY2F_CMD_WRITE_VERIFY, kWritePolls,
                                       "ERROR: Failed to write and verify buffer. Return from Helper: 0x%X\n", &reply);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint16_t helperSum = 0;
    uint16_t written = 0;
    status = _KorVexaPhy2FRead(handle, KOR_VEXA_PHY2F_DEV_PMA, KOR_VEXA_PHY2F_REG_BUFFER_CHECKSUM, &helperSum);
    if (status == KOR_SUCCESS) {
        status = _KorVexaPhy2FRead(handle, KOR_VEXA_PHY2F_DEV_PMA, KOR_VEXA_PHY2F_REG_WORDS_WRITTEN, &written);
    }
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (helperSum != wordSum) {
        KorDebugPrint(kTrace, "ERROR: Checksum mismatch. Expected: 0x%04X, Got: 0x%04X\n", (unsigned)wordSum,
                      (unsigned)helperSum);
        return KOR_HARDWARE_FAILURE;
    }
    if (written != words) {
        KorDebugPrint(kTrace, "ERROR: Failed to write all words to flash. Expected: %d, Got: %d\n", (int)words,
                      (int)written);
        return KOR_HARDWARE_FAILURE;
    }
    return KOR_SUCCESS;
}

void _KorVexaPhy2FProgress(KOR_PROGRESS_CALLBACK progress, uint32_t percent) {
    if (progress != nullptr) {
        progress((uint8_t)percent);
    }
}

KOR_STATUS _KorVexaPhy2FWritePhyFlash(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size,
                                      KOR_PROGRESS_CALLBACK progress) {
    if ((size % 2) != 0) {
        return KOR_INVALID_PARAMETER;
    }
    KorDebugPrint(kTrace, "Erasing flash....\n");
    uint16_t reply = 0;
    KOR_STATUS status =
        _KorVexaPhy2FHelperCommandDone(handle, KOR_VEXA_PHY2F_CMD_ERASE, kErasePolls,
                                       "ERROR: Failed to erase PHY flash. Return from Helper: 0x%X\n", &reply);
    if (status != KOR_SUCCESS) {
        return status;
    }
    KorDebugPrint(kTrace, "Flash has been erased.\n");
    uint16_t maxWords = 0;
    status = _KorVexaPhy2FRead(handle, KOR_VEXA_PHY2F_DEV_PMA, KOR_VEXA_PHY2F_REG_MAX_BUFFER, &maxWords);
    if (status != KOR_SUCCESS || maxWords == 0) {
        KorDebugPrint(kTrace, "ERROR: Failed to get max buffer size from the helper code.\n");
        return KOR_INVALID_PARAMETER;
    }
    _KorVexaPhy2FProgress(progress, 10);
    const uint32_t bufferBytes = (uint32_t)maxWords * 2;
    const uint32_t fullBuffers = size / bufferBytes;
    const uint32_t remainder = size % bufferBytes;
    for (uint32_t k = 0; k < fullBuffers; ++k) {
        status = _KorVexaPhy2FWriteBuffer(handle, image + k * bufferBytes, k * bufferBytes, maxWords, false);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(kTrace, "ERROR: Failed to write PHY FW to flash.\n");
            return status;
        }
        _KorVexaPhy2FProgress(progress, (k * 49 + 49) / fullBuffers + 10);
    }
    _KorVexaPhy2FProgress(progress, 60);
    if (remainder != 0) {
        status = _KorVexaPhy2FWriteBuffer(handle, image + fullBuffers * bufferBytes, fullBuffers * bufferBytes,
                                          (uint16_t)(remainder / 2), true);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(kTrace, "ERROR: Failed to write PHY FW to flash.\n");
            return status;
        }
        _KorVexaPhy2FProgress(progress, 90);
    }
    return KOR_SUCCESS;
}

}  // namespace

uint16_t _KorVexaPhy2FGetWordField(uint16_t word, uint32_t offset, uint32_t length) {
    if (offset >= 16) {
        return 0;
    }
    const uint32_t mask =
        offset + length >= 16 ? (0x10000u - (1u << offset)) : ((1u << (offset + length)) - (1u << offset));
    return (uint16_t)((word & mask) >> offset);
}

uint16_t _KorVexaPhy2FSetWordField(uint16_t word, uint32_t offset, uint32_t length, uint16_t value) {
    if (offset >= 16) {
        return word;
    }
    const uint32_t mask =
        offset + length >= 16 ? (0x10000u - (1u << offset)) : ((1u << (offset + length)) - (1u << offset));
    return (uint16_t)((word & ~mask) | (((uint32_t)value << offset) & mask));
}

bool _KorVexaPhy2FParseSectionHeader(const uint8_t* image, uint32_t size, uint32_t offset,
                                     KOR_VEXA_PHY2F_SECTION* section) {
    if (image == nullptr || section == nullptr || offset > size || size - offset < KOR_VEXA_PHY2F_SECTION_HEADER) {
        return false;
    }
    const uint8_t* h = image + offset;
    uint16_t sum = 0;
    for (uint32_t i = 0; i < 16; ++i) {
        sum = (uint16_t)(sum + h[i]);
    }
    const uint16_t stored = (uint16_t)(h[16] | h[17] << 8);
    if ((uint16_t)~sum != stored) {
        return false;
    }
    section->DataLength = (uint32_t)h[0] | (uint32_t)h[1] << 8 | (uint32_t)h[2] << 16 | (uint32_t)h[3] << 24;
    section->RamAddress = (uint32_t)h[4] | (uint32_t)h[5] << 8 | (uint32_t)h[6] << 16 | (uint32_t)h[7] << 24;
    section->ExpectedChecksum = (uint16_t) ~(uint16_t)(h[8] | h[9] << 8);
    section->Start = (h[10] & KOR_VEXA_PHY2F_NO_START) == 0;
    section->NextOffset = (uint32_t)h[12] | (uint32_t)h[13] << 8 | (uint32_t)h[14] << 16 | (uint32_t)h[15] << 24;
    return true;
}

KOR_STATUS _KorVexaPhy2FProgramHelperImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size,
                                           KOR_PROGRESS_CALLBACK) {
    if (_KorVexaGetContext(handle) == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Adapter handle is invalid\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorDebugPrint(kTrace, "Entering %s\n", "_KorVexaPhy2FProgramHelperImage");
    if (image == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid parameter, variable is NULL.\n");
        return KOR_INVALID_PARAMETER;
    }
    if (size > KOR_VEXA_PHY2F_HELPER_MAX) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Helper image is size is too large.\n");
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = _KorVexaPhy2FMdioRamDownload(handle, image, size);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to write helper code to PHY RAM.\n");
        return status;
    }
    bool started = false;
    status = _KorVexaPhy2FDidHelperStart(handle, &started);
    if (status != KOR_SUCCESS || !started) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Helper code did not start\n");
        _KorVexaPhy2FLeaveDownloadMode(handle);
        return KOR_HARDWARE_FAILURE;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaPhy2FWritePhyFlashImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size, uint8_t,
                                           KOR_PROGRESS_CALLBACK progress) {
    if (_KorVexaGetContext(handle) == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorDebugPrint(kTrace, "Entering %s\n", "_KorVexaPhy2FWritePhyFlashImage");
    if (image == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid parameter, Image variable is NULL.\n");
        return KOR_INVALID_PARAMETER;
    }
    if (size > KOR_VEXA_PHY2F_FLASH_SIZE) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: PHY Image size is too large.\n");
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = _KorVexaPhy2FWritePhyFlash(handle, image, size, progress);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to write PHY flash image.\n");
        _KorVexaPhy2FLeaveDownloadMode(handle);
        return status;
    }
    uint16_t reply = 0;
    status = _KorVexaPhy2FSendHelperCommand(handle, KOR_VEXA_PHY2F_CMD_VERIFY_IMAGE, &reply, kVerifyPolls);
    uint16_t sections = 0;
    if (status == KOR_SUCCESS && reply != KOR_VEXA_PHY2F_REPLY_DONE) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR,
                      "ERROR: Failed to verify PHY flash image. Response from helper code: %0x04x\n", (unsigned)reply);
        if (reply == KOR_VEXA_PHY2F_REPLY_VERIFY_FAILED) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Flash verification failed. Re-try download.\n");
            if (_KorVexaPhy2FRead(handle, KOR_VEXA_PHY2F_DEV_PMA, KOR_VEXA_PHY2F_REG_SECTIONS, &sections) !=
                KOR_SUCCESS) {
                KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to read number of sections from PHY.\n");
            } else {
                KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Section number %d had a verification error.\n", (int)sections);
            }
        }
        status = KOR_HARDWARE_FAILURE;
    }
    if (status != KOR_SUCCESS) {
        _KorVexaPhy2FLeaveDownloadMode(handle);
        return status;
    }
    _KorVexaPhy2FProgress(progress, 95);
    KorDebugPrint(kTrace, "PHY flash image has been written successfully.\n");
    if (_KorVexaPhy2FRead(handle, KOR_VEXA_PHY2F_DEV_PMA, KOR_VEXA_PHY2F_REG_SECTIONS, &sections) == KOR_SUCCESS) {
        KorDebugPrint(kTrace, "Flash image had %d sections\n", (int)sections + 1);
    }
    _KorVexaPhy2FProgress(progress, 98);
    status = _KorVexaPhy2FLeaveDownloadMode(handle);
    if (status == KOR_SUCCESS) {
        _KorVexaPhy2FProgress(progress, 100);
    }
    return status;
}

KOR_STATUS _KorVexaPhy2FDetectPhyFlash(KOR_ADAPTER_HANDLE handle, KOR_PHY_FLASH_INFO* info) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorDebugPrint(kTrace, "Entering %s\n", "_KorVexaPhy2FDetectPhyFlash");
    adapter->PhyFlashInfo.Size = KOR_VEXA_PHY2F_FLASH_SIZE;
    adapter->PhyFlashInfo.Valid = 1;
    if (info != nullptr && info != &adapter->PhyFlashInfo) {
        *info = adapter->PhyFlashInfo;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaPhy2FGetPhyFwVersionEx(KOR_ADAPTER_HANDLE handle, uint32_t moduleType, void* recordOut) {
    if (_KorVexaGetContext(handle) == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid adapter handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint32_t* record = static_cast<uint32_t*>(recordOut);
    if (moduleType != 0 || record == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid module type\n");
        return KOR_INVALID_PARAMETER;
    }
    uint16_t first = 0;
    uint16_t second = 0;
    KOR_STATUS status = _KorVexaPhy2FRead(handle, KOR_VEXA_PHY2F_DEV_PMA, KOR_VEXA_PHY2F_REG_VERSION_HIGH, &first);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to read PHY register for PHY versioning.\n");
        return status;
    }
    status = _KorVexaPhy2FRead(handle, KOR_VEXA_PHY2F_DEV_PMA, KOR_VEXA_PHY2F_REG_VERSION_LOW, &second);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to read PHY register for 2nd part PHY versioning.\n");
        return status;
    }
    if (first == 0 && second == 0) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid PHY versioning.\n");
        return KOR_HARDWARE_FAILURE;
    }
    const uint32_t parts[4] = {(uint32_t)(first >> 8), (uint32_t)(first & 0xFF), (uint32_t)(second >> 8),
                               (uint32_t)(second & 0xFF)};
    for (uint32_t i = 0; i < 4; ++i) {
        record[i] = (record[i] & 0x80000000u) | parts[i];
    }
    KorDebugPrint(kTrace, "PHY FW version from device: %d.%d.%d.%d\n", (int)parts[0], (int)parts[1], (int)parts[2],
                  (int)parts[3]);
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaPhy2FGetPhyFwVersion(KOR_ADAPTER_HANDLE handle, void* versionOut) {
    uint16_t* version = static_cast<uint16_t*>(versionOut);
    if (version == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_STATUS status =
        _KorVexaPhy2FRead(handle, KOR_VEXA_PHY2F_DEV_PMA, KOR_VEXA_PHY2F_REG_VERSION_HIGH, version);
    if (status == KOR_SUCCESS) {
        KorDebugPrint(kTrace, "PHY FW version from device: %d\n", (int)*version);
    }
    return status;
}
