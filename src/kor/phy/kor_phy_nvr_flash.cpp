// The SPI flash of an external PHY through the PHY's NVR interface (see kor_phy_nvr_flash.h).
#include "kor_phy_nvr_flash.h"

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_private_ops.h"
#include "kor_status.h"

namespace {

constexpr uint32_t kNvrTraceEntry = 0x10000;
constexpr uint32_t kNvrTraceError = 0x80180;

// Waits of the interface: the busy bit before taking the flash, the JEDEC read, the groups of an
// image read or page write, the flash status after a page and after a chip erase.
constexpr uint32_t kWaitForNvrPolls = 300;
constexpr uint32_t kWaitForNvrDelayMs = 10;
constexpr uint32_t kGroupPolls = 3000;
constexpr uint32_t kGroupPollDelayUs = 10;
constexpr uint32_t kDetectPolls = 500;
constexpr uint32_t kDetectPollDelayMs = 1;
constexpr uint32_t kPageBusyPolls = 60;
constexpr uint32_t kPageBusyDelayUs = 100;
constexpr uint32_t kErasePolls = 150;
constexpr uint32_t kEraseDelayMs = 100;
// The polls of an NVR operation that carry no count of their own (status read, byte read and
// write, write latch, chip erase command): the bound of the group polls.
constexpr uint32_t kCommandPolls = kGroupPolls;
constexpr uint32_t kCommandPollDelayUs = kGroupPollDelayUs;

constexpr uint32_t kResetPolls = 15;
constexpr uint32_t kPmaDevice = 0x01;
constexpr uint16_t kPmaControl = 0x0000;

#define KOR_NVR_ENTER() KorDebugPrint(kNvrTraceEntry, "Entering: %s\n", __func__)

KOR_STATUS _KorNvrRead(KOR_ADAPTER_HANDLE handle, uint16_t reg, uint16_t* value) {
    return KorReadPhyRegister16Ex(handle, KOR_NVR_MDIO_DEVICE, reg, value);
}

KOR_STATUS _KorNvrWrite(KOR_ADAPTER_HANDLE handle, uint16_t reg, uint16_t value) {
    return KorWritePhyRegister16Ex(handle, KOR_NVR_MDIO_DEVICE, reg, value);
}

// Logs `message` when `status` is a failure and gives the status back.
KOR_STATUS _KorNvrCheck(KOR_STATUS status, const char* message) {
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kNvrTraceError, "%s", message);
    }
    return status;
}

bool _KorNvrIsPageBufferPart(KOR_ADAPTER_HANDLE handle) {
    return _KorGetAdapterFromHandle(handle)->PhyFlashInfo.Type == KOR_NVR_PAGE_BUFFER_PART_ID;
}

bool _KorNvrOwnershipHeld(KOR_ADAPTER_HANDLE handle) {
    return _KorGetAdapterFromHandle(handle)->PhyFlashInfo.OwnershipHeld != 0;
}

// Polls the control register until the execute bit (and, with `busyToo`, the busy bit) is clear.
// A failing read logs `readFailure` and ends the poll with its status.
KOR_STATUS _KorNvrPoll(KOR_ADAPTER_HANDLE handle, bool busyToo, uint32_t polls, uint32_t delayUs,
                       const char* readFailure) {
    const uint16_t mask = (uint16_t)(KOR_NVR_EXECUTE | (busyToo ? KOR_NVR_BUSY : 0));
    for (uint32_t poll = 0; poll < polls; ++poll) {
        uint16_t control = 0;
        const KOR_STATUS status = _KorNvrRead(handle, KOR_NVR_REG_CONTROL, &control);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(kNvrTraceError, "%s", readFailure);
            return status;
        }
        if ((control & mask) == 0) {
            return KOR_SUCCESS;
        }
        KorDelayMicroseconds(delayUs);
    }
    return KOR_TIMEOUT_ERROR;
}

KOR_STATUS _KorNvrCommandPoll(KOR_ADAPTER_HANDLE handle, bool busyToo, const char* readFailure) {
    return _KorNvrPoll(handle, busyToo, kCommandPolls, kCommandPollDelayUs, readFailure);
}

// Waits while the flash reports a program or erase in progress; 0xC86A0004 when it still does
// after `polls` looks.
KOR_STATUS _KorNvrWaitWhileFlashBusy(KOR_ADAPTER_HANDLE handle, uint32_t polls, uint32_t delayUs) {
    for (uint32_t poll = 0; poll < polls; ++poll) {
        if (!_KorNvrIsPhyFlashBusy(handle)) {
            return KOR_SUCCESS;
        }
        KorDelayMicroseconds(delayUs);
    }
    return KOR_TIMEOUT_ERROR;
}

// Takes the flash through the public operation unless it is held; `took` tells the caller to give
// it back.
KOR_STATUS _KorNvrTakeOwnership(KOR_ADAPTER_HANDLE handle, bool* took, const char* failure) {
    *took = false;
    if (_KorNvrOwnershipHeld(handle)) {
        return KOR_SUCCESS;
    }
    const KOR_STATUS status = _KorNvrCheck(KorAcquirePhyFlashOwnership(handle), failure);
    *took = status == KOR_SUCCESS;
    return status;
}

void _KorNvrGiveBackOwnership(KOR_ADAPTER_HANDLE handle, bool took) {
    if (took) {
        KorReleasePhyFlashOwnership(handle);
    }
}

// Clears the write latch on parts that have one.
void _KorNvrClearLatch(KOR_ADAPTER_HANDLE handle) {
    if (!_KorNvrIsPageBufferPart(handle)) {
        _KorNvrEnablePhyFlashWrite(handle, 0);
    }
}

KOR_STATUS _KorNvrReadModifyWrite(KOR_ADAPTER_HANDLE handle, uint16_t reg, uint16_t clear, uint16_t set,
                                  const char* readFailure, const char* writeFailure) {
    uint16_t value = 0;
    KOR_STATUS status = _KorNvrCheck(_KorNvrRead(handle, reg, &value), readFailure);
    if (status == KOR_SUCCESS) {
        status = _KorNvrCheck(_KorNvrWrite(handle, reg, (uint16_t)((value & ~clear) | set)), writeFailure);
    }
    return status;
}

}  // namespace

uint32_t _KorNvrFlashSizeFromId(uint8_t maker, uint8_t memoryType, uint8_t capacity) {
    if (maker == 0x1F) {
        switch (memoryType & 0x1F) {
        case 3: return 0x40000;
        case 4: return 0x80000;
        case 5: return 0x100000;
        case 6: return 0x200000;
        default: return 0;
        }
    }
    if (maker != 0x20 && maker != 0xEF && maker != 0xC2) {
        return 0;
    }
    if (capacity >= 0x13 && capacity <= 0x19) {
        return 1u << capacity;
    }
    if (capacity == 0xFF) {
        return 0x200000;
    }
    if (maker == 0xC2) {
        switch (capacity) {
        case 0x1A: return 0x4000000;
        case 0x1B: return 0x8000000;
        case 0x1C: return 0x10000000;
        case 0x39: return 0x2000000;
        case 0x3A: return 0x4000000;
        case 0x3B: return 0x8000000;
        default: return 0;
        }
    }
    switch (capacity) {
    case 0x20: return 0x4000000;
    case 0x21: return 0x8000000;
    case 0x22: return 0x10000000;
    default: return 0;
    }
}

KOR_STATUS _KorNvrSetPhyFlashOffset(KOR_ADAPTER_HANDLE handle, uint32_t offset) {
    KOR_NVR_ENTER();
    KOR_STATUS status = _KorNvrCheck(_KorNvrWrite(handle, KOR_NVR_REG_OFFSET_HIGH, (uint16_t)(offset >> 16)),
                                     "Can't set required offset - high word.\n");
    if (status == KOR_SUCCESS) {
        status = _KorNvrCheck(_KorNvrWrite(handle, KOR_NVR_REG_OFFSET_LOW, (uint16_t)offset),
                              "Can't set required offset - low word.\n");
    }
    return status;
}

KOR_STATUS _KorNvrChangePhyNvrConfig(KOR_ADAPTER_HANDLE handle, uint32_t dataBytes, uint32_t dummyBytes,
                                     uint32_t addressBytes) {
    KOR_NVR_ENTER();
    KOR_STATUS status = _KorNvrReadModifyWrite(handle, KOR_NVR_REG_PROVISIONING2, 0, 0x0100,
                                               "Can't read PHY NVR configuration register 1.\n",
                                               "Can't write PHY NVR configuration register 1.\n");
    if (status != KOR_SUCCESS) {
        return status;
    }
    const uint16_t set = (uint16_t)((addressBytes & 0x3) | (dummyBytes & 0x7) << 4 | (dataBytes & 0x7) << 8);
    return _KorNvrReadModifyWrite(handle, KOR_NVR_REG_CONFIG, (uint16_t)~0xF88Cu, set,
                                  "Can't read PHY NVR configuration register 1.\n",
                                  "Can't write PHY NVR configuration register 1.\n");
}

bool _KorNvrIsPhyNvrBusy(KOR_ADAPTER_HANDLE handle) {
    KOR_NVR_ENTER();
    uint16_t control = 0;
    if (_KorNvrCheck(_KorNvrRead(handle, KOR_NVR_REG_CONTROL, &control),
                     "Can't read PHY global control 2 register.\n") != KOR_SUCCESS) {
        return true;
    }
    return (control & KOR_NVR_BUSY) != 0;
}

KOR_STATUS _KorNvrWaitForNvr(KOR_ADAPTER_HANDLE handle) {
    KOR_NVR_ENTER();
    for (uint32_t poll = 0; poll < kWaitForNvrPolls; ++poll) {
        if (!_KorNvrIsPhyNvrBusy(handle)) {
            return KOR_SUCCESS;
        }
        if (poll + 1 < kWaitForNvrPolls) {
            KorDelayMilliseconds(kWaitForNvrDelayMs);
        }
    }
    KorDebugPrint(kNvrTraceError, "Timeout, PHY NVR is busy.\n");
    return KOR_TIMEOUT_ERROR;
}

KOR_STATUS _KorNvrAcquirePhyFlash(KOR_ADAPTER_HANDLE handle) {
    KOR_NVR_ENTER();
    KOR_STATUS status =
        _KorNvrCheck(_KorNvrWrite(handle, KOR_NVR_REG_PROVISIONING3, 3), "Can't write PHY provisioning 3 register.\n");
    if (status == KOR_SUCCESS) {
        status =
            _KorNvrReadModifyWrite(handle, KOR_NVR_REG_CONTROL, 0, KOR_NVR_TOOL_HOLDS,
                                   "Can't read PHY NVR control register.\n", "Can't write PHY NVR control register.\n");
    }
    if (status == KOR_SUCCESS) {
        status = _KorNvrReadModifyWrite(handle, KOR_NVR_REG_GLOBAL_CONTROL2, 0, 0x41,
                                        "Can't write PHY global control 2 register.\n",
                                        "Can't write PHY global control 2 register.\n");
    }
    uint16_t value = 0;
    if (status == KOR_SUCCESS) {
        status = _KorNvrCheck(_KorNvrRead(handle, KOR_NVR_REG_GLOBAL_RESET, &value),
                              "Can't read PHY NVR global reset control register.\n");
    }
    if (status == KOR_SUCCESS && value == 0) {
        status = _KorNvrCheck(_KorNvrWrite(handle, KOR_NVR_REG_GLOBAL_RESET, 0x4000),
                              "Can't write PHY NVR global reset control register.\n");
    }
    // Reset the PHY's processor side; the reset bit is cleared by hand when it stays set.
    if (status == KOR_SUCCESS) {
        status = _KorNvrReadModifyWrite(handle, KOR_NVR_REG_STANDARD_CONTROL, 0, 0x8000,
                                        "Can't read PHY standard control register.\n",
                                        "Can't write PHY NVR standard control register.\n");
    }
    if (status == KOR_SUCCESS) {
        status = _KorNvrCheck(_KorNvrRead(handle, KOR_NVR_REG_STANDARD_CONTROL, &value),
                              "Can't read PHY NVR standard control register.\n");
    }
    if (status == KOR_SUCCESS && (value & 0x8000) != 0) {
        status = _KorNvrCheck(_KorNvrWrite(handle, KOR_NVR_REG_STANDARD_CONTROL, (uint16_t)(value & 0x7FFF)),
                              "Can't write PHY NVR standard control register.\n");
    }
    if (status != KOR_SUCCESS) {
        return status;
    }
    KorDelayMilliseconds(100);
    status = _KorNvrCheck(_KorNvrRead(handle, KOR_NVR_REG_GLOBAL_RESET, &value),
                          "Can't read PHY NVR global reset control register.\n");
    if (status == KOR_SUCCESS && (value & 0x4000) != 0) {
        status = _KorNvrCheck(_KorNvrWrite(handle, KOR_NVR_REG_GLOBAL_RESET, (uint16_t)(value & ~0x4000)),
                              "Can't write PHY NVR global reset control register.\n");
    }
    if (status == KOR_SUCCESS) {
        status = _KorNvrCheck(_KorNvrWrite(handle, KOR_NVR_REG_PROVISIONING2, 0x01FF),
                              "Can't write PHY NVR provisioning 2 register.\n");
    }
    return status;
}

KOR_STATUS _KorNvrReleasePhyFlash(KOR_ADAPTER_HANDLE handle) {
    KOR_NVR_ENTER();
    const char* control2 = "Can't write PHY global control 2 register.\n";
    uint16_t value = 0;
    KOR_STATUS status = _KorNvrCheck(_KorNvrRead(handle, KOR_NVR_REG_GLOBAL_CONTROL2, &value), control2);
    if (status != KOR_SUCCESS) {
        return status;
    }
    // Pulse bit 15 with the ownership bits set, then let the processor run from the flash again.
    value = (uint16_t)((value & 0x7FFF) | 0x41);
    status = _KorNvrCheck(_KorNvrWrite(handle, KOR_NVR_REG_GLOBAL_CONTROL2, value), control2);
    if (status == KOR_SUCCESS) {
        status = _KorNvrCheck(_KorNvrWrite(handle, KOR_NVR_REG_GLOBAL_CONTROL2, (uint16_t)(value | 0x8000)), control2);
    }
    if (status != KOR_SUCCESS) {
        return status;
    }
    KorDelayMilliseconds(250);
    value = (uint16_t)(value & ~0x8001);
    status = _KorNvrCheck(_KorNvrWrite(handle, KOR_NVR_REG_GLOBAL_CONTROL2, value), control2);
    uint16_t control = 0;
    if (status == KOR_SUCCESS) {
        status =
            _KorNvrCheck(_KorNvrRead(handle, KOR_NVR_REG_CONTROL, &control), "Can't read PHY NVR control register.\n");
    }
    if (status == KOR_SUCCESS) {
        status =
            _KorNvrCheck(_KorNvrWrite(handle, KOR_NVR_REG_CONTROL, control), "Can't write PHY NVR control register.\n");
    }
    if (status == KOR_SUCCESS) {
        status = _KorNvrCheck(_KorNvrWrite(handle, KOR_NVR_REG_PROVISIONING3, 0),
                              "Can't write PHY NVR provisioning 3 register.\n");
    }
    if (status != KOR_SUCCESS) {
        return status;
    }
    KorDelayMilliseconds(200);
    return _KorNvrCheck(_KorNvrWrite(handle, KOR_NVR_REG_GLOBAL_CONTROL2, (uint16_t)(value & ~0x0040)), control2);
}

KOR_STATUS _KorNvrPreparePhyFlash(KOR_ADAPTER_HANDLE handle) {
    KOR_NVR_ENTER();
    KOR_STATUS status = _KorNvrCheck(_KorNvrWaitForNvr(handle), "Waiting for NVR interface timeout.\n");
    if (status != KOR_SUCCESS) {
        return status;
    }
    status = _KorNvrCheck(_KorNvrAcquirePhyFlash(handle), "Can't acquire PHY flash.\n");
    if (status != KOR_SUCCESS || !_KorNvrIsPageBufferPart(handle)) {
        return status;
    }
    uint16_t flashStatus = 0;
    status = _KorNvrGetPhyFlashControl(handle, &flashStatus);
    if (status == KOR_SUCCESS && (flashStatus & KOR_NVR_PAGE_BUFFER_BINARY_PAGES) != 0) {
        return KOR_SUCCESS;
    }
    if (status == KOR_SUCCESS) {
        KorDebugPrint(kNvrTraceError, "PHY flash page size is not supported.\n");
        _KorNvrSetPhyFlashPageSize(handle);
        KorDebugPrint(kNvrTraceError, "PHY flash page size is changed.\n");
        KorDebugPrint(kNvrTraceError, "PowerOn reset is required.\n");
        status = KOR_FLASH_WRITE_FAILED;
    }
    // The caller does not hold the flash after a failure: let the PHY use it again.
    _KorNvrReleasePhyFlash(handle);
    return status;
}

KOR_STATUS _KorNvrGetPhyFlashControl(KOR_ADAPTER_HANDLE handle, uint16_t* status) {
    KOR_NVR_ENTER();
    if (status == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS result = _KorNvrCheck(_KorNvrChangePhyNvrConfig(handle, 1, 0, 0), "Can't change NVR configuration.\n");
    if (result != KOR_SUCCESS) {
        return result;
    }
    const uint16_t command =
        _KorNvrIsPageBufferPart(handle) ? KOR_NVR_CMD_PAGE_BUFFER_READ_STATUS : KOR_NVR_CMD_READ_STATUS;
    result = _KorNvrCheck(_KorNvrWrite(handle, KOR_NVR_REG_CONTROL, command), "Can't write command to external PHY.\n");
    if (result == KOR_SUCCESS) {
        result = _KorNvrCommandPoll(handle, false, "Can't read data from PHY.\n");
    }
    uint16_t value = 0;
    if (result == KOR_SUCCESS) {
        result = _KorNvrCheck(_KorNvrRead(handle, KOR_NVR_REG_DATA_LOW, &value),
                              "Can't read flash status register from external PHY.\n");
    }
    if (result == KOR_SUCCESS) {
        *status = (uint16_t)(value & 0xFF);
    }
    return result;
}

bool _KorNvrIsPhyFlashBusy(KOR_ADAPTER_HANDLE handle) {
    KOR_NVR_ENTER();
    uint16_t status = 0;
    if (_KorNvrCheck(_KorNvrGetPhyFlashControl(handle, &status), "Can't read PHY flash control register.\n") !=
        KOR_SUCCESS) {
        return true;
    }
    if (_KorNvrIsPageBufferPart(handle)) {
        return (status & KOR_NVR_PAGE_BUFFER_READY) == 0;
    }
    return (status & KOR_NVR_STATUS_WRITE_IN_PROGRESS) != 0;
}

KOR_STATUS _KorNvrEnablePhyFlashWrite(KOR_ADAPTER_HANDLE handle, uint8_t enable) {
    KOR_NVR_ENTER();
    KOR_STATUS status = _KorNvrCheck(_KorNvrChangePhyNvrConfig(handle, 0, 0, 0), "Can't change NVR configuration.\n");
    if (status == KOR_SUCCESS) {
        status = _KorNvrCheck(
            _KorNvrWrite(handle, KOR_NVR_REG_CONTROL, enable ? KOR_NVR_CMD_WRITE_ENABLE : KOR_NVR_CMD_WRITE_DISABLE),
            "Can't write command.\n");
    }
    if (status == KOR_SUCCESS) {
        status = _KorNvrCommandPoll(handle, false, "Can't write command.\n");
    }
    uint16_t flashStatus = 0;
    if (status == KOR_SUCCESS) {
        status = _KorNvrCheck(_KorNvrGetPhyFlashControl(handle, &flashStatus), "Can't read PHY flash control word.\n");
    }
    if (status != KOR_SUCCESS) {
        return status;
    }
    const bool latched = (flashStatus & KOR_NVR_STATUS_WRITE_LATCH) != 0;
    if (latched != (enable != 0)) {
        KorDebugPrint(kNvrTraceError, "Can't change flash write state.\n");
        return KOR_CONFIGURATION_FAILED;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorNvrSetPhyFlashPageSize(KOR_ADAPTER_HANDLE handle) {
    KOR_NVR_ENTER();
    KOR_STATUS status = _KorNvrCheck(_KorNvrChangePhyNvrConfig(handle, 3, 0, 0), "Can't change NVR configuration.\n");
    if (status == KOR_SUCCESS) {
        status = _KorNvrCheck(_KorNvrWrite(handle, KOR_NVR_REG_DATA_LOW, 0x802A), "Can't write data low word.\n");
    }
    if (status == KOR_SUCCESS) {
        status = _KorNvrCheck(_KorNvrWrite(handle, KOR_NVR_REG_DATA_HIGH, 0x00A6), "Can't write data low word.\n");
    }
    if (status == KOR_SUCCESS) {
        status = _KorNvrCheck(_KorNvrWrite(handle, KOR_NVR_REG_CONTROL, KOR_NVR_CMD_PAGE_BUFFER_PAGE_SIZE),
                              "Can't write command.\n");
    }
    if (status == KOR_SUCCESS) {
        status = _KorNvrCommandPoll(handle, false, "Can't write command.\n");
    }
    return status;
}

KOR_STATUS _KorNvrWritePhyFlashPage(KOR_ADAPTER_HANDLE handle, const uint8_t* page, uint32_t endAddress,
                                    uint32_t startAddress) {
    KOR_NVR_ENTER();
    const uint32_t count = endAddress > startAddress ? endAddress - startAddress : 0;
    if (page == nullptr && count != 0) {
        return KOR_INVALID_PARAMETER;
    }
    const uint16_t program =
        _KorNvrIsPageBufferPart(handle) ? KOR_NVR_CMD_PAGE_BUFFER_PAGE_PROGRAM : KOR_NVR_CMD_PAGE_PROGRAM;
    constexpr uint32_t groups = KOR_NVR_PAGE_SIZE / 4;
    KOR_STATUS status = KOR_SUCCESS;
    for (uint32_t group = 0; group < groups && status == KOR_SUCCESS; ++group) {
        uint8_t bytes[4];
        for (uint32_t i = 0; i < 4; ++i) {
            const uint32_t at = group * 4 + i;
            bytes[i] = at < count ? page[at] : 0xFF;
        }
        // Every group but the last keeps the flash selected: one page program for the page.
        const uint16_t command = (uint16_t)(program | (group + 1 < groups ? KOR_NVR_CONTINUE : 0));
        status = _KorNvrWrite(handle, KOR_NVR_REG_DATA_LOW, (uint16_t)(bytes[0] | bytes[1] << 8));
        if (status == KOR_SUCCESS) {
            status = _KorNvrWrite(handle, KOR_NVR_REG_DATA_HIGH, (uint16_t)(bytes[2] | bytes[3] << 8));
        }
        if (status == KOR_SUCCESS) {
            status = _KorNvrWrite(handle, KOR_NVR_REG_CONTROL, command);
        }
        if (status != KOR_SUCCESS) {
            KorDebugPrint(kNvrTraceError, "Can't write command to NVR.");
            break;
        }
        status = _KorNvrPoll(handle, false, kGroupPolls, kGroupPollDelayUs, "NVR command error.");
        if (status == KOR_TIMEOUT_ERROR) {
            KorDebugPrint(kNvrTraceError, "NVR command error.");
        }
    }
    const KOR_STATUS wait = _KorNvrWaitWhileFlashBusy(handle, kPageBusyPolls, kPageBusyDelayUs);
    return wait != KOR_SUCCESS ? wait : status;
}

KOR_STATUS _KorNvrWritePhyFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t value) {
    KOR_NVR_ENTER();
    const bool pageBuffer = _KorNvrIsPageBufferPart(handle);
    bool took = false;
    KOR_STATUS status = _KorNvrTakeOwnership(handle, &took, "ERROR: Failed to acquire PHY NVM ownership\n");
    if (status != KOR_SUCCESS) {
        _KorNvrClearLatch(handle);
        return status;
    }
    uint32_t size = 0;
    status = _KorNvrCheck(_KorNvrChangePhyNvrConfig(handle, 1, 0, 3), "Can't change NVR configuration.\n");
    if (status == KOR_SUCCESS) {
        status = _KorNvrCheck(KorGetPhyFlashSize(handle, &size), "Can't get flash size.\n");
    }
    if (status == KOR_SUCCESS && offset >= size) {
        KorDebugPrint(kNvrTraceError, "Specified offset is not in range of flash.\n");
        _KorNvrGiveBackOwnership(handle, took);
        return KOR_INVALID_PARAMETER;
    }
    if (status == KOR_SUCCESS && !pageBuffer) {
        status = _KorNvrCheck(_KorNvrEnablePhyFlashWrite(handle, 1), "Can't enable write in PHY flash.\n");
    }
    // The latch check reconfigured the interface for itself.
    if (status == KOR_SUCCESS) {
        status = _KorNvrCheck(_KorNvrChangePhyNvrConfig(handle, 1, 0, 3), "Can't change NVR configuration.\n");
    }
    if (status == KOR_SUCCESS) {
        status = _KorNvrCheck(_KorNvrSetPhyFlashOffset(handle, offset), "Can't set required offset for write.\n");
    }
    if (status == KOR_SUCCESS) {
        status =
            _KorNvrCheck(_KorNvrWrite(handle, KOR_NVR_REG_DATA_LOW, value), "Can't set data to write - low word.\n");
    }
    // A one-byte page program: the fast-read opcode with the write direction would only clock the
    // byte into the read's dummy cycle and leave the flash unchanged.
    if (status == KOR_SUCCESS) {
        status = _KorNvrCheck(_KorNvrWrite(handle, KOR_NVR_REG_CONTROL, KOR_NVR_CMD_PAGE_PROGRAM),
                              "Command write to NVR failed.\n");
    }
    if (status == KOR_SUCCESS) {
        status = _KorNvrCommandPoll(handle, false, "Can't read PHY NVR control register.\n");
    }
    if (status == KOR_SUCCESS) {
        status = _KorNvrWaitWhileFlashBusy(handle, kPageBusyPolls, kPageBusyDelayUs);
    }
    _KorNvrClearLatch(handle);
    _KorNvrGiveBackOwnership(handle, took);
    return status;
}

KOR_STATUS _KorNvrReadPhyFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value) {
    KOR_NVR_ENTER();
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    bool took = false;
    KOR_STATUS status = _KorNvrTakeOwnership(handle, &took, "Waiting for NVR interface timeout.\n");
    if (status != KOR_SUCCESS) {
        return status;
    }
    status = _KorNvrCheck(_KorNvrChangePhyNvrConfig(handle, 1, 1, 3), "Can't change NVR configuration.\n");
    if (status == KOR_SUCCESS) {
        status = _KorNvrCheck(_KorNvrSetPhyFlashOffset(handle, offset), "Can't set required offset for read.\n");
    }
    if (status == KOR_SUCCESS) {
        status =
            _KorNvrCheck(_KorNvrWrite(handle, KOR_NVR_REG_CONTROL, KOR_NVR_CMD_READ), "Command write to NVR failed.\n");
    }
    if (status == KOR_SUCCESS) {
        status = _KorNvrCommandPoll(handle, true, "Can't read data from NVR interface.\n");
    }
    uint16_t data = 0;
    if (status == KOR_SUCCESS) {
        status =
            _KorNvrCheck(_KorNvrRead(handle, KOR_NVR_REG_DATA_LOW, &data), "Can't read data from NVR interface.\n");
    }
    if (status == KOR_SUCCESS) {
        *value = (uint8_t)data;
    }
    _KorNvrGiveBackOwnership(handle, took);
    return status;
}

KOR_STATUS _KorWritePhyFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t value) {
    KOR_NVR_ENTER();
    KOR_STATUS status = _KorNvrCheck(KorWritePhyFlash8(handle, offset, (uint8_t)(value >> 8)),
                                     "Can't write data to PHY flash - high byte.\n");
    if (status == KOR_SUCCESS) {
        status = _KorNvrCheck(KorWritePhyFlash8(handle, offset + 1, (uint8_t)value),
                              "Can't write data to PHY flash - low byte.\n");
    }
    return status;
}

KOR_STATUS _KorWritePhyFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
    KOR_NVR_ENTER();
    KOR_STATUS status = _KorNvrCheck(KorWritePhyFlash16(handle, offset, (uint16_t)(value >> 16)),
                                     "Can't write data to PHY flash - high word.\n");
    if (status == KOR_SUCCESS) {
        status = _KorNvrCheck(KorWritePhyFlash16(handle, offset + 2, (uint16_t)value),
                              "Can't write data to PHY flash - low word.\n");
    }
    return status;
}

KOR_STATUS _KorReadPhyFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value) {
    KOR_NVR_ENTER();
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint8_t high = 0;
    uint8_t low = 0;
    KOR_STATUS status =
        _KorNvrCheck(KorReadPhyFlash8(handle, offset, &high), "Can't read data from PHY flash - high byte.\n");
    if (status == KOR_SUCCESS) {
        status =
            _KorNvrCheck(KorReadPhyFlash8(handle, offset + 1, &low), "Can't read data from PHY flash - low byte.\n");
    }
    if (status == KOR_SUCCESS) {
        *value = (uint16_t)(high << 8 | low);
    }
    return status;
}

KOR_STATUS _KorReadPhyFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    KOR_NVR_ENTER();
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint16_t high = 0;
    uint16_t low = 0;
    KOR_STATUS status =
        _KorNvrCheck(KorReadPhyFlash16(handle, offset, &high), "Can't read data from PHY flash - high word.\n");
    if (status == KOR_SUCCESS) {
        status =
            _KorNvrCheck(KorReadPhyFlash16(handle, offset + 2, &low), "Can't read data from PHY flash - low word.\n");
    }
    if (status == KOR_SUCCESS) {
        *value = (uint32_t)high << 16 | low;
    }
    return status;
}

KOR_STATUS _KorNvrReadPhyFlashImage(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t count,
                                    KOR_PROGRESS_CALLBACK progress) {
    KOR_NVR_ENTER();
    if (buffer == nullptr && count != 0) {
        return KOR_INVALID_PARAMETER;
    }
    bool took = false;
    KOR_STATUS status = _KorNvrTakeOwnership(handle, &took, "Waiting for NVR interface timeout.\n");
    if (status != KOR_SUCCESS) {
        return status;
    }
    status = _KorNvrCheck(_KorNvrChangePhyNvrConfig(handle, 4, 1, 3), "Can't change NVR configuration.\n");
    if (status == KOR_SUCCESS) {
        status = _KorNvrCheck(_KorNvrSetPhyFlashOffset(handle, 0), "Can't set required offset for write.\n");
    }
    // Each read continues where the previous one stopped.
    for (uint32_t done = 0; done < count && status == KOR_SUCCESS; done += 4) {
        status =
            _KorNvrCheck(_KorNvrWrite(handle, KOR_NVR_REG_CONTROL, KOR_NVR_CMD_READ), "Can't write command to NVR.");
        if (status == KOR_SUCCESS) {
            status = _KorNvrCheck(_KorNvrPoll(handle, true, kGroupPolls, kGroupPollDelayUs, "PHY flash read error."),
                                  "PHY flash read error.");
        }
        uint16_t low = 0;
        uint16_t high = 0;
        if (status == KOR_SUCCESS) {
            status = _KorNvrCheck(_KorNvrRead(handle, KOR_NVR_REG_DATA_LOW, &low), "Can't read data from PHY flash.");
        }
        if (status == KOR_SUCCESS) {
            status = _KorNvrCheck(_KorNvrRead(handle, KOR_NVR_REG_DATA_HIGH, &high), "Can't read data from PHY flash.");
        }
        if (status != KOR_SUCCESS) {
            break;
        }
        const uint8_t bytes[4] = {(uint8_t)low, (uint8_t)(low >> 8), (uint8_t)high, (uint8_t)(high >> 8)};
        for (uint32_t i = 0; i < 4 && done + i < count; ++i) {
            buffer[done + i] = bytes[i];
        }
        if (progress != nullptr && done % 256 == 0) {
            progress((uint8_t)((uint64_t)done * 100 / count));
        }
    }
    if (status == KOR_SUCCESS && progress != nullptr) {
        progress(100);
    }
    _KorNvrGiveBackOwnership(handle, took);
    return status;
}

KOR_STATUS _KorNvrWritePhyFlashImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t count,
                                     uint8_t eraseFirst, KOR_PROGRESS_CALLBACK progress) {
    KOR_NVR_ENTER();
    if (image == nullptr && count != 0) {
        return KOR_INVALID_PARAMETER;
    }
    const bool pageBuffer = _KorNvrIsPageBufferPart(handle);
    bool took = false;
    KOR_STATUS status = _KorNvrTakeOwnership(handle, &took, "Waiting for NVR interface timeout.\n");
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (eraseFirst != 0) {
        status = _KorNvrCheck(_KorNvrErasePhyFlashWithoutPreparing(handle), "Can't erase PHY flash.\n");
    }
    const uint32_t pages = (uint32_t)(((uint64_t)count + KOR_NVR_PAGE_SIZE - 1) / KOR_NVR_PAGE_SIZE);
    for (uint32_t page = 0; page < pages && status == KOR_SUCCESS; ++page) {
        const uint32_t start = page * KOR_NVR_PAGE_SIZE;
        const uint32_t end = count - start < KOR_NVR_PAGE_SIZE ? count : start + KOR_NVR_PAGE_SIZE;
        if (!pageBuffer) {
            status = _KorNvrCheck(_KorNvrEnablePhyFlashWrite(handle, 1), "Can't enable write in PHY flash.\n");
        }
        if (status == KOR_SUCCESS) {
            status = _KorNvrCheck(_KorNvrChangePhyNvrConfig(handle, 4, 0, 3), "Can't change NVR configuration.\n");
        }
        if (status == KOR_SUCCESS) {
            status = _KorNvrCheck(_KorNvrSetPhyFlashOffset(handle, start), "Can't set required offset for write.\n");
        }
        if (status != KOR_SUCCESS) {
            break;
        }
        // The module's page writer when it has one, else the generic one.
        status = _KorWriteExternalPhyFlashPage(handle, image + start, end, start);
        if (status == KOR_NOT_IMPLEMENTED) {
            status = _KorNvrWritePhyFlashPage(handle, image + start, end, start);
        }
        if (status != KOR_SUCCESS) {
            KorDebugPrint(kNvrTraceError, "Can't set write PHY flash page 0x%X.\n", (unsigned)page);
            break;
        }
        if (progress != nullptr) {
            progress((uint8_t)((uint64_t)page * 25600 / count));
        }
    }
    if (status == KOR_SUCCESS && progress != nullptr) {
        progress(100);
    }
    _KorNvrClearLatch(handle);
    _KorNvrGiveBackOwnership(handle, took);
    return status;
}

KOR_STATUS _KorNvrErasePhyFlashWithoutPreparing(KOR_ADAPTER_HANDLE handle) {
    KOR_NVR_ENTER();
    const bool pageBuffer = _KorNvrIsPageBufferPart(handle);
    KOR_STATUS status = KOR_SUCCESS;
    if (pageBuffer) {
        // The page-buffer part's chip erase is the opcode followed by three confirmation bytes.
        status = _KorNvrCheck(_KorNvrChangePhyNvrConfig(handle, 3, 0, 0), "Can't change NVR configuration.\n");
        if (status == KOR_SUCCESS) {
            status = _KorNvrCheck(_KorNvrWrite(handle, KOR_NVR_REG_DATA_LOW, 0x8094), "Can't write data low word.\n");
        }
        if (status == KOR_SUCCESS) {
            status = _KorNvrCheck(_KorNvrWrite(handle, KOR_NVR_REG_DATA_HIGH, 0x009A), "Can't write data low word.\n");
        }
    } else {
        status = _KorNvrCheck(_KorNvrEnablePhyFlashWrite(handle, 1), "Can't enable write in PHY flash.\n");
        if (status == KOR_SUCCESS) {
            status = _KorNvrCheck(_KorNvrChangePhyNvrConfig(handle, 0, 0, 0), "Can't change NVR configuration.\n");
        }
    }
    if (status == KOR_SUCCESS) {
        status =
            _KorNvrCheck(_KorNvrWrite(handle, KOR_NVR_REG_CONTROL, KOR_NVR_CMD_CHIP_ERASE), "Can't write command.\n");
    }
    if (status == KOR_SUCCESS) {
        status = _KorNvrCommandPoll(handle, false, "Can't write command.\n");
    }
    if (status != KOR_SUCCESS) {
        return status;
    }
    for (uint32_t poll = 0; poll < kErasePolls; ++poll) {
        if (!_KorNvrIsPhyFlashBusy(handle)) {
            uint16_t flashStatus = 0;
            status = _KorNvrCheck(_KorNvrGetPhyFlashControl(handle, &flashStatus),
                                  "Can't read PHY flash control register.\n");
            if (status != KOR_SUCCESS) {
                return status;
            }
            // Only the parts with the common status scheme report an erase error.
            if (!pageBuffer && (flashStatus & KOR_NVR_STATUS_ERASE_ERROR) != 0) {
                KorDebugPrint(kNvrTraceError, "Erase error.\n");
                return KOR_FLASH_ERASE_FAILED;
            }
            return KOR_SUCCESS;
        }
        KorDelayMilliseconds(kEraseDelayMs);
    }
    return KOR_TIMEOUT_ERROR;
}

KOR_STATUS _KorNvrErasePhyFlash(KOR_ADAPTER_HANDLE handle) {
    KOR_NVR_ENTER();
    bool took = false;
    KOR_STATUS status = _KorNvrTakeOwnership(handle, &took, "Waiting for NVR interface timeout.");
    if (status != KOR_SUCCESS) {
        return status;
    }
    status = _KorNvrErasePhyFlashWithoutPreparing(handle);
    _KorNvrClearLatch(handle);
    _KorNvrGiveBackOwnership(handle, took);
    return status;
}

KOR_STATUS _KorNvrDetectPhyFlash(KOR_ADAPTER_HANDLE handle) {
    KOR_NVR_ENTER();
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    uint32_t phyId = 0;
    KorGetPhyId(handle, &phyId);
    bool took = false;
    KOR_STATUS status = _KorNvrTakeOwnership(handle, &took, "Waiting for NVR interface timeout.");
    if (status != KOR_SUCCESS) {
        return status;
    }
    status = _KorNvrCheck(_KorNvrChangePhyNvrConfig(handle, 4, 0, 0), "Can't change NVR configuration.\n");
    if (status == KOR_SUCCESS) {
        status = _KorNvrCheck(_KorNvrWrite(handle, KOR_NVR_REG_CONTROL, KOR_NVR_CMD_READ_ID),
                              "Can't write PHY NVR control register.\n");
    }
    if (status == KOR_SUCCESS) {
        status = _KorNvrPoll(handle, true, kDetectPolls, kDetectPollDelayMs * 1000, "Can't execute NVR command.\n");
        if (status == KOR_TIMEOUT_ERROR) {
            KorDebugPrint(kNvrTraceError, "NVR command timed out.\n");
            KorDebugPrint(kNvrTraceError, "Can't execute NVR command.\n");
            status = KOR_FLASH_DOES_NOT_EXIST;
        }
    }
    uint16_t low = 0;
    uint16_t high = 0;
    if (status == KOR_SUCCESS) {
        status =
            _KorNvrCheck(_KorNvrRead(handle, KOR_NVR_REG_DATA_LOW, &low), "Can't read PHY NVR data low register.\n");
    }
    if (status == KOR_SUCCESS) {
        status =
            _KorNvrCheck(_KorNvrRead(handle, KOR_NVR_REG_DATA_HIGH, &high), "Can't read PHY NVR data low register.\n");
    }
    adapter->PhyFlashInfo.Size = 0;
    adapter->PhyFlashInfo.Valid = 0;
    adapter->PhyFlashFound = 0;
    if (status == KOR_SUCCESS) {
        const uint8_t maker = (uint8_t)low;
        const uint8_t memoryType = (uint8_t)(low >> 8);
        const uint8_t capacity = (uint8_t)high;
        adapter->PhyFlashMaker = maker;
        adapter->PhyFlashInfo.Type = (uint32_t)memoryType << 8 | capacity;
        const uint32_t size = _KorNvrFlashSizeFromId(maker, memoryType, capacity);
        if (size == 0) {
            KorDebugPrint(kNvrTraceError, "PHY flash is not available.\n");
            status = KOR_FLASH_DOES_NOT_EXIST;
        } else {
            adapter->PhyFlashInfo.Size = size;
            adapter->PhyFlashInfo.Valid = 1;
            adapter->PhyFlashFound = 1;
        }
    }
    _KorNvrGiveBackOwnership(handle, took);
    return status;
}

KOR_STATUS _KorNvrGetExternalPhyFirmwareVersion(KOR_ADAPTER_HANDLE handle, void* version) {
    KOR_NVR_ENTER();
    if (version == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _KorNvrCheck(_KorNvrRead(handle, KOR_NVR_REG_FIRMWARE_VERSION, static_cast<uint16_t*>(version)),
                        "Can't read PHY global control 2 register.\n");
}

KOR_STATUS _KorNvrResetPhy(KOR_ADAPTER_HANDLE handle) {
    KOR_NVR_ENTER();
    const char* readFailure = "Can't read control register.\n";
    const char* writeFailure = "Can't write control register.\n";
    KOR_STATUS status = _KorNvrReadModifyWrite(handle, KOR_NVR_REG_PROVISIONING3, 0x2, 0x1, readFailure, writeFailure);
    if (status == KOR_SUCCESS) {
        status = _KorNvrReadModifyWrite(handle, KOR_NVR_REG_GLOBAL_CONTROL2, 0, 0x8000, readFailure, writeFailure);
    }
    if (status != KOR_SUCCESS) {
        return status;
    }
    KorDelayMilliseconds(250);
    status = _KorNvrReadModifyWrite(handle, KOR_NVR_REG_PROVISIONING3, 0x3, 0, readFailure, writeFailure);
    if (status == KOR_SUCCESS) {
        status = _KorNvrReadModifyWrite(handle, KOR_NVR_REG_STANDARD_CONTROL, 0, 0x8000, readFailure, writeFailure);
    }
    if (status != KOR_SUCCESS) {
        return status;
    }
    for (uint32_t left = kResetPolls; left > 0; --left) {
        uint16_t control = 0;
        status = _KorNvrCheck(KorReadPhyRegister16Ex(handle, kPmaDevice, kPmaControl, &control), readFailure);
        if (status != KOR_SUCCESS) {
            return status;
        }
        if ((control & 0x8000) == 0) {
            KorDelayMilliseconds(500);
            KorDebugPrint(kNvrTraceEntry, "GlobalControlRegister check: PHY reset is done after %d ms.\n",
                          (int)(2000 - 100 * left));
            return KOR_SUCCESS;
        }
        KorDelayMilliseconds(100);
    }
    return KOR_TIMEOUT_ERROR;
}
