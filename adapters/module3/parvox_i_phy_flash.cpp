// The external PHY's flash on the TQF copper boards: the page writer that the access layer's
// image writer calls for every page, and the whole-image read, both over the MAC's MDIO with the
// software/firmware semaphore held (the firmware shares the bus); the access layer's NVR code
// does the rest (detection, erase, configuration, offsets). Also the PHY flash ownership of
// the TQF boards whose PHY memory is arbitrated through the MAC's NVM ownership.
#include "parvox_i_phy_flash.h"

#include "kor_ops_logic.h"
#include "kor_phy_firmware_version.h"
#include "kor_phy_nvm_type.h"
#include "kor_phy_nvr_flash.h"
#include "kor_private_ops.h"
#include "parvox_i_internal.h"
#include "shared/parvox_api.h"
#include "shared/parvox_eeprom.h"
#include "shared/parvox_phy.h"

namespace {

constexpr uint16_t kDeviceCopperX = 0x15AD;
constexpr uint16_t kDeviceCopperA = 0x15C8;
constexpr uint16_t kDeviceRetimerX = 0x15AC;
constexpr uint16_t kDeviceQuadA = 0x15CE;

// The semaphore bits: the PHY's mask and the PHY token (taken on TQF_a, ignored by TQF_x).
constexpr uint32_t kPhyFlashSemaphoreExtra = 0x40000000;
// The status of a failed MDIO access and the one of a semaphore not granted.
constexpr KOR_STATUS kMdioFailed = 0xC86A2007;
constexpr KOR_STATUS kSemaphoreNotGranted = KOR_RESOURCE_BUSY;

constexpr uint32_t kCommandPolls = 3000;
constexpr uint32_t kCommandPollDelayUs = 10;
constexpr uint32_t kFlashIdlePolls = 60;
constexpr uint32_t kFlashIdleDelayUs = 100;
// The image read gives the semaphore back for this long at every KiB so that the firmware
// reaches the bus.
constexpr uint32_t kReadSemaphoreGap = 1024;
constexpr uint32_t kReadSemaphoreGapMs = 50;
constexpr uint32_t kProgressStep = 256;
constexpr uint32_t kLastWordOfPage = KOR_NVR_PAGE_SIZE - 4;

// The PHY's vendor alarm register: bit 14 reports over-temperature.
constexpr uint16_t kPhyAlarmRegister = 0xCC00;
constexpr uint16_t kPhyAlarmOverTemperature = 0x4000;

// The NVM ownership access that arbitrates the PHY memory.
constexpr uint32_t kNvmOwnershipAccess = 1;
// The adapter's external-PHY kind for a PHY with a flash of its own.
constexpr uint32_t kExternalPhyKindFlash = 2;

#define KOR_PHY_FLASH_ENTER() KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering: %s\n", __func__)

void _Error(const char* text) { KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "%s", text); }

uint32_t _SemaphoreMask(const parvox_hw* hw) { return hw->phy.phy_sync_mask | kPhyFlashSemaphoreExtra; }

bool _Acquire(parvox_hw* hw) {
    return hw->mac.ops.acquire_swfw_sync != nullptr &&
           hw->mac.ops.acquire_swfw_sync(hw, _SemaphoreMask(hw)) == PARVOX_SUCCESS;
}

void _Release(parvox_hw* hw) {
    if (hw->mac.ops.release_swfw_sync != nullptr) {
        hw->mac.ops.release_swfw_sync(hw, _SemaphoreMask(hw));
    }
}

int _Write(parvox_hw* hw, uint16_t reg, uint16_t value) {
    return parvox_write_phy_reg_mdi(hw, reg, KOR_NVR_MDIO_DEVICE, value);
}

int _Read(parvox_hw* hw, uint16_t reg, uint16_t* value) {
    return parvox_read_phy_reg_mdi(hw, reg, KOR_NVR_MDIO_DEVICE, value);
}

// Polls the NVR control register until the bits of `mask` are clear: 0, the MDIO failure
// status for a read that fails, the time-out status after the last busy reading.
KOR_STATUS _PollCommand(parvox_hw* hw, uint16_t mask) {
    for (uint32_t poll = 0; poll < kCommandPolls; ++poll) {
        uint16_t control = 0;
        if (_Read(hw, KOR_NVR_REG_CONTROL, &control) != PARVOX_SUCCESS) {
            return kMdioFailed;
        }
        if ((control & mask) == 0) {
            return KOR_SUCCESS;
        }
        KorDelayMicroseconds(kCommandPollDelayUs);
    }
    return KOR_TIMEOUT_ERROR;
}

// The page's data words: byte k of the flash word is bits 8k .. 8k+7 of (high << 16 | low).
KOR_STATUS _WritePageWords(parvox_hw* hw, const uint8_t* page, uint32_t count, uint16_t program) {
    for (uint32_t offset = 0; offset < KOR_NVR_PAGE_SIZE; offset += 4) {
        uint8_t bytes[4];
        for (uint32_t i = 0; i < 4; ++i) {
            bytes[i] = offset + i < count ? page[offset + i] : 0xFF;
        }
        if (_Write(hw, KOR_NVR_REG_DATA_LOW, (uint16_t)(bytes[0] | bytes[1] << 8)) != PARVOX_SUCCESS) {
            _Error("Can't DataLow command to NVR.");
            return kMdioFailed;
        }
        if (_Write(hw, KOR_NVR_REG_DATA_HIGH, (uint16_t)(bytes[2] | bytes[3] << 8)) != PARVOX_SUCCESS) {
            _Error("Can't DataHi command to NVR.");
            return kMdioFailed;
        }
        // Every word but the page's last keeps the flash selected: one program for the page.
        const uint16_t command = (uint16_t)(program | (offset != kLastWordOfPage ? KOR_NVR_CONTINUE : 0));
        if (_Write(hw, KOR_NVR_REG_CONTROL, command) != PARVOX_SUCCESS) {
            _Error("Can't write command to NVR.");
            return kMdioFailed;
        }
        const KOR_STATUS status = _PollCommand(hw, KOR_NVR_EXECUTE);
        if (status != KOR_SUCCESS) {
            _Error("NVR command error.");
            return status;
        }
    }
    return KOR_SUCCESS;
}

// One dword of the read at the flash position the interface holds, stored up to `count`.
KOR_STATUS _ReadWord(parvox_hw* hw, uint8_t* buffer, uint32_t at, uint32_t count) {
    if (_Write(hw, KOR_NVR_REG_CONTROL, KOR_NVR_CMD_READ) != PARVOX_SUCCESS) {
        _Error("Can't write command to NVR.");
        return kMdioFailed;
    }
    const KOR_STATUS status = _PollCommand(hw, (uint16_t)(KOR_NVR_EXECUTE | KOR_NVR_BUSY));
    if (status != KOR_SUCCESS) {
        _Error("PHY flash read error.");
        return status;
    }
    uint16_t low = 0;
    uint16_t high = 0;
    if (_Read(hw, KOR_NVR_REG_DATA_LOW, &low) != PARVOX_SUCCESS ||
        _Read(hw, KOR_NVR_REG_DATA_HIGH, &high) != PARVOX_SUCCESS) {
        _Error("Can't read data from PHY flash.");
        return kMdioFailed;
    }
    const uint8_t bytes[4] = {(uint8_t)low, (uint8_t)(low >> 8), (uint8_t)high, (uint8_t)(high >> 8)};
    for (uint32_t i = 0; i < 4 && at + i < count; ++i) {
        buffer[at + i] = bytes[i];
    }
    return KOR_SUCCESS;
}

// The words of the image read with the semaphore held; it is given back and taken again at
// every KiB. `held` tells whether the caller still holds it afterwards.
KOR_STATUS _ReadWords(parvox_hw* hw, uint8_t* buffer, uint32_t count, KOR_PROGRESS_CALLBACK progress, bool* held) {
    for (uint32_t at = 0; at < count; at += 4) {
        const KOR_STATUS status = _ReadWord(hw, buffer, at, count);
        if (status != KOR_SUCCESS) {
            return status;
        }
        if (at % kReadSemaphoreGap == 0) {
            _Release(hw);
            *held = false;
            KorDelayMilliseconds(kReadSemaphoreGapMs);
            if (!_Acquire(hw)) {
                // The semaphore is lost mid-image: a status that says so, not the shared
                // code's bare number.
                _Error("Can't acquire PHY semaphore.\n");
                return kSemaphoreNotGranted;
            }
            *held = true;
        }
        if (progress != nullptr && at % kProgressStep == 0) {
            progress((uint8_t)((uint64_t)at * 100 / count));
        }
    }
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _KorParvoxWriteExternalPhyFlashPage(KOR_ADAPTER_HANDLE handle, const uint8_t* page, uint32_t endAddress,
                                               uint32_t startAddress) {
    KOR_PHY_FLASH_ENTER();
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const uint32_t count = endAddress > startAddress ? endAddress - startAddress : 0;
    if (page == nullptr && count != 0) {
        return KOR_INVALID_PARAMETER;
    }
    parvox_hw* hw = &context->Hw;
    const uint16_t program = _KorGetAdapterFromHandle(handle)->PhyFlashInfo.Type == KOR_NVR_PAGE_BUFFER_PART_ID
                                 ? KOR_NVR_CMD_PAGE_BUFFER_PAGE_PROGRAM
                                 : KOR_NVR_CMD_PAGE_PROGRAM;
    KOR_STATUS status = KOR_SUCCESS;
    if (!_Acquire(hw)) {
        _Error("Can't acquire PHY semaphore.\n");
        status = kSemaphoreNotGranted;
    } else {
        status = _WritePageWords(hw, page, count, program);
        _Release(hw);
    }
    for (uint32_t poll = 0; poll < kFlashIdlePolls; ++poll) {
        if (!_KorNvrIsPhyFlashBusy(handle)) {
            return status;
        }
        KorDelayMicroseconds(kFlashIdleDelayUs);
    }
    return KOR_TIMEOUT_ERROR;
}

KOR_STATUS _KorParvoxReadExternalPhyFlashImage(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t size,
                                               KOR_PROGRESS_CALLBACK progress) {
    KOR_PHY_FLASH_ENTER();
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (buffer == nullptr && size != 0) {
        return KOR_INVALID_PARAMETER;
    }
    parvox_hw* hw = &context->Hw;
    // An ownership the caller holds stays with the caller.
    const bool took = _KorGetAdapterFromHandle(handle)->PhyFlashInfo.OwnershipHeld == 0;
    KOR_STATUS status = KorAcquirePhyFlashOwnership(handle);
    if (status != KOR_SUCCESS) {
        _Error("Waiting for NVR interface timeout.\n");
    }
    if (status == KOR_SUCCESS) {
        status = _KorNvrChangePhyNvrConfig(handle, 4, 1, 3);
    }
    if (status == KOR_SUCCESS) {
        status = _KorNvrSetPhyFlashOffset(handle, 0);
        if (status != KOR_SUCCESS) {
            _Error("Can't set required offset for write.\n");
        }
    }
    if (status == KOR_SUCCESS) {
        if (!_Acquire(hw)) {
            _Error("Can't acquire PHY semaphore.\n");
            status = kSemaphoreNotGranted;
        } else {
            bool held = true;
            status = _ReadWords(hw, buffer, size, progress, &held);
            if (held) {
                _Release(hw);
            }
            if (status == KOR_SUCCESS && progress != nullptr) {
                progress(100);
            }
        }
    }
    if (took) {
        KorReleasePhyFlashOwnership(handle);
    }
    return status;
}

KOR_STATUS _KorParvoxAcquirePhyFlashOwnership(KOR_ADAPTER_HANDLE handle) {
    KOR_PHY_FLASH_ENTER();
    const KOR_STATUS status = KorAcquireFlashOwnership(handle, kNvmOwnershipAccess);
    if (status != KOR_SUCCESS) {
        _Error("ERROR: Failed to get NVM ownership (to arbitrate PHY flash access).\n");
    }
    return status;
}

KOR_STATUS _KorParvoxReleasePhyFlashOwnership(KOR_ADAPTER_HANDLE handle) {
    KOR_PHY_FLASH_ENTER();
    const KOR_STATUS status = KorReleaseFlashOwnership(handle);
    if (status != KOR_SUCCESS) {
        _Error("ERROR: Failed to release NVM ownership (to arbitrate PHY flash access).\n");
    }
    return status;
}

KOR_STATUS _KorTqFTCheckOverheating(KOR_ADAPTER_HANDLE handle, bool* overheated) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering _KorTqFTCheckOverheating");
    if (overheated == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *overheated = false;
    uint16_t alarm = 0;
    const KOR_STATUS status = KorReadPhyRegister16Ex(handle, KOR_NVR_MDIO_DEVICE, kPhyAlarmRegister, &alarm);
    *overheated = status == KOR_SUCCESS && (alarm & kPhyAlarmOverTemperature) != 0;
    return status;
}

namespace {

KOR_STATUS _KorParvoxDetectExternalPhyFlash(KOR_ADAPTER_HANDLE handle, KOR_PHY_FLASH_INFO* info) {
    const KOR_STATUS status = _KorNvrDetectPhyFlash(handle);
    if (status == KOR_SUCCESS && info != nullptr) {
        *info = _KorGetAdapterFromHandle(handle)->PhyFlashInfo;
    }
    return status;
}

}  // namespace

bool _KorParvoxHasExternalPhyFlash(uint16_t deviceId) {
    return deviceId == kDeviceCopperX || deviceId == kDeviceCopperA;
}

void _KorParvoxInstallPhyFlashOperations(KorAdapter* adapter) {
    KOR_ADAPTER_OPERATIONS& ops = adapter->Operations;
    const uint16_t device = adapter->VendorInformation.DeviceId;
    if (_KorParvoxHasExternalPhyFlash(device)) {
        adapter->ExternalPhyKind = kExternalPhyKindFlash;
        adapter->PhyNvmType = KOR_PHY_NVM_FLASH;
        ops.GetPhyFirmwareVersion = _KorNvrGetExternalPhyFirmwareVersion;
        ops.GetPhyFirmwareVersionEx = _KorPart32PhyGetFirmwareVersionEx;
        ops.GetPhyFirmwareVersionExString = _KorPart32PhyGetFirmwareVersionExString;
        ops.CheckOverheating = _KorTqFTCheckOverheating;
        ops.AcquirePhyFlashOwnership = _KorNvrPreparePhyFlash;
        ops.ReleasePhyFlashOwnership = _KorNvrReleasePhyFlash;
        ops.WritePhyFlash8 = _KorNvrWritePhyFlash8;
        ops.WritePhyFlash16 = _KorWritePhyFlash16;
        ops.WritePhyFlash32 = _KorWritePhyFlash32;
        ops.WritePhyFlashImage = _KorNvrWritePhyFlashImage;
        ops.ReadPhyFlash8 = _KorNvrReadPhyFlash8;
        ops.ReadPhyFlash16 = _KorReadPhyFlash16;
        ops.ReadPhyFlash32 = _KorReadPhyFlash32;
        ops.ReadPhyFlashImage = _KorParvoxReadExternalPhyFlashImage;
        ops.ErasePhyFlash = _KorNvrErasePhyFlash;
        ops.GetPhyFlashInfo = _KorParvoxDetectExternalPhyFlash;
        if (adapter->PrivateOperations != nullptr) {
            adapter->PrivateOperations->WriteExternalPhyFlashPage = _KorParvoxWriteExternalPhyFlashPage;
        }
    } else if (device == kDeviceRetimerX || device == kDeviceQuadA) {
        ops.AcquirePhyFlashOwnership = _KorParvoxAcquirePhyFlashOwnership;
        ops.ReleasePhyFlashOwnership = _KorParvoxReleasePhyFlashOwnership;
    }
}
