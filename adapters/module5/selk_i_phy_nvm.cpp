// The PHY memories of the 40-gigabit boards: the ownership arbitrated with the firmware, the
// flash behind an NVR-interface PHY (the access layer's operations on the PHY that carries it),
// the EEPROM behind the CS4227-type PHY, the PHY resets, and the PHY identification NVM of
// MAC type 0x50003 boards.
#include "kor_ops_logic.h"
#include "kor_phy_i2c_eeprom.h"
#include "kor_phy_nvr_flash.h"
#include "selk_i_internal.h"
#include "selk_i_nvm_write.h"
#include "selk_i_phy.h"

namespace {

constexpr uint32_t kNvmOwnership = 1;
constexpr uint32_t kAquantiaResetSettleMs = 500;
constexpr uint32_t kCs4227SettleMs = 100;
constexpr uint32_t kEepromPhyHandshakeTries = 100;
constexpr uint32_t kEepromPhyHandshakeGapMs = 100;
constexpr uint32_t kEepromPhyProgressStep = 256;
constexpr uint32_t kMaxEepromPhyImage = KOR_EEPROM_PHY_EEPROM_SIZE + 1;  // bytes 0 .. 0xFFFF
constexpr uint8_t kPhyIdNvmAddress = 0xA8;
constexpr uint32_t kPhyIdNvmSize = 0x100;
constexpr uint32_t kPhyIdNvmWordWaitMs = 10;
constexpr uint32_t kI2cBitBang = 1u << 8;

bool _KorSelkPhyContext(KOR_ADAPTER_HANDLE handle, KorAdapter** adapter, KOR_SELK_ADAPTER_INTERFACE** context) {
    return _KorSelkResolve(handle, adapter, context);
}

// Runs an access-layer flash operation on the PHY whose flash holds the firmware and switches
// back to the PHY used before, whatever the outcome.
template <typename F>
KOR_STATUS _KorSelkOnFlashPhy(KOR_ADAPTER_HANDLE handle, KOR_SELK_ADAPTER_INTERFACE* context, F operation) {
    const uint32_t previous = KorGetPhyAddress(handle);
    KorSetPhyAddress(handle, context->ExternalPhy.FlashPhyAddress);
    const KOR_STATUS status = operation();
    KorSetPhyAddress(handle, previous);
    return status;
}

}  // namespace

// ---- Ownership ----------------------------------------------------------------------------------
KOR_STATUS _KorSelkAcquirePhyFlashOwnership(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkPhyContext(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_STATUS status = KorAcquireFlashOwnership(handle, kNvmOwnership);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Failed to get NVM ownership (to arbitrate PHY flash access).\n");
        return status;
    }
    status = KorAcquirePhyInterface(handle);
    if (status != KOR_SUCCESS) {
        KorReleaseFlashOwnership(handle);
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Failed to turn off FW link management.\n");
        return status;
    }
    adapter->PhyFlashOwned = 1;
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkReleasePhyFlashOwnership(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkPhyContext(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_STATUS status = KorReleasePhyInterface(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Failed to turn on FW link management.\n");
        return status;
    }
    status = KorReleaseFlashOwnership(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR,
                      "ERROR: Failed to release NVM ownership (to arbitrate PHY flash access).\n");
        return status;
    }
    adapter->PhyFlashOwned = 0;
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkAqantiaAcquirePhyFlashOwnership(KOR_ADAPTER_HANDLE handle) {
    KOR_STATUS status = _KorSelkAcquirePhyFlashOwnership(handle);
    if (status != KOR_SUCCESS) {
        return status;
    }
    status = _KorNvrPreparePhyFlash(handle);
    if (status != KOR_SUCCESS) {
        // A caller whose acquire failed releases nothing: what was taken goes back here, in
        // the reverse order (the PHY interface, then the NVM ownership).
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't prepare PHY flash.\n");
        _KorSelkReleasePhyFlashOwnership(handle);
    }
    return status;
}

KOR_STATUS _KorSelkAqantiaReleasePhyFlashOwnership(KOR_ADAPTER_HANDLE handle) {
    if (_KorNvrReleasePhyFlash(handle) != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Releasing PHY flash failed.\n");
    }
    return _KorSelkReleasePhyFlashOwnership(handle);
}

// ---- The NVR-interface PHY's flash --------------------------------------------------------------------
KOR_STATUS _KorSelkWritePhyFlashImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size, uint8_t option,
                                      KOR_PROGRESS_CALLBACK progress) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkPhyContext(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_STATUS status = _KorSelkStartUpdateFlow(adapter);
    if (status != KOR_SUCCESS) {
        return status;
    }
    status = _KorSelkOnFlashPhy(handle, context,
                                [&] { return _KorNvrWritePhyFlashImage(handle, image, size, option, progress); });
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't write PHY flash image.\n");
    }
    const KOR_STATUS ended = _KorSelkEndUpdateFlow(adapter);
    if (ended != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Failed to end update step.\n");
        if (status == KOR_SUCCESS) {
            status = ended;
        }
    }
    return status;
}

KOR_STATUS _KorSelkReadPhyFlashImage(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t size,
                                     KOR_PROGRESS_CALLBACK progress) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkPhyContext(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const KOR_STATUS status =
        _KorSelkOnFlashPhy(handle, context, [&] { return _KorNvrReadPhyFlashImage(handle, buffer, size, progress); });
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't read PHY flash image.\n");
    }
    return status;
}

KOR_STATUS _KorSelkErasePhyFlash(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkPhyContext(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const KOR_STATUS status = _KorSelkOnFlashPhy(handle, context, [&] { return _KorNvrErasePhyFlash(handle); });
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't erase PHY flash.\n");
    }
    return status;
}

KOR_STATUS _KorSelkReadPhyFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkPhyContext(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const KOR_STATUS status =
        _KorSelkOnFlashPhy(handle, context, [&] { return _KorNvrReadPhyFlash8(handle, offset, value); });
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't read PHY flash byte.\n");
    }
    return status;
}

KOR_STATUS _KorSelkWritePhyFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t value) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkPhyContext(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const KOR_STATUS status =
        _KorSelkOnFlashPhy(handle, context, [&] { return _KorNvrWritePhyFlash8(handle, offset, value); });
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't write PHY flash byte.\n");
    }
    return status;
}

KOR_STATUS _KorSelkDetectPhyFlash(KOR_ADAPTER_HANDLE handle, KOR_PHY_FLASH_INFO* info) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkPhyContext(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_SELK_EXTERNAL_PHY& phy = context->ExternalPhy;
    const uint32_t current = KorGetPhyAddress(handle);
    KOR_STATUS status = _KorNvrDetectPhyFlash(handle);
    if (status == KOR_FLASH_DOES_NOT_EXIST) {
        KorDebugPrint(KOR_SELK_TRACE_FLASH, "Can't detect PHY flash on current PHY port.\n");
    } else if (status != KOR_SUCCESS) {
        return status;
    } else {
        phy.FlashPhyAddress = current;
    }
    if (adapter->PhyFlashFound == 0) {
        KorDebugPrint(KOR_SELK_TRACE_FLASH, "Searching for flash on other PHY port.\n");
        const bool upward = phy.CurrentPort < 2;
        for (uint32_t n = 0; n < KOR_SELK_PHY_PORTS; ++n) {
            const uint32_t port = upward ? n : KOR_SELK_PHY_PORTS - 1 - n;
            KorSetPhyAddress(handle, phy.Address[port]);
            status = _KorNvrDetectPhyFlash(handle);
            if (status == KOR_FLASH_DOES_NOT_EXIST) {
                KorDebugPrint(KOR_SELK_TRACE_FLASH, "Can't detect PHY flash on PHY port %d.\n", (int)port);
                continue;
            }
            if (status != KOR_SUCCESS) {
                KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error occurs during searching for PHY flash on port %d.\n",
                              (int)port);
                break;
            }
            if (adapter->PhyFlashFound != 0) {
                KorDebugPrint(KOR_SELK_TRACE_FLASH, "PHY flash found on port %d.\n", (int)port);
                phy.FlashPhyAddress = phy.Address[port];
                break;
            }
        }
        KorSetPhyAddress(handle, current);
    }
    if (status == KOR_SUCCESS && info != nullptr) {
        *info = adapter->PhyFlashInfo;
    }
    return status;
}

KOR_STATUS _KorSelkAquantiaResetPhy(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkPhyContext(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const uint32_t previous = KorGetPhyAddress(handle);
    KOR_STATUS status = KorAcquirePhyInterface(handle);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const uint32_t select =
        KorReadMacRegister32Value(adapter, KOR_SELK_REG_MDIO_SELECT + 4 * (context->Hw.dev_caps.mdio_port_num & 3));
    auto resetAll = [&]() {
        KOR_STATUS first = KOR_SUCCESS;
        for (uint32_t port = 0; port < KOR_SELK_PHY_PORTS; ++port) {
            if ((select & (2u << port)) == 0) {
                continue;
            }
            KorSetPhyAddress(handle, context->ExternalPhy.Address[port]);
            const KOR_STATUS one = _KorNvrResetPhy(handle);
            if (first == KOR_SUCCESS) {
                first = one;
            }
        }
        return first;
    };
    status = resetAll();
    if (status != KOR_SUCCESS) {
        status = resetAll();  // once more: the first failure of this pass is the answer
    }
    KorSetPhyAddress(handle, previous);
    KorReleasePhyInterface(handle);
    KorDelayMilliseconds(kAquantiaResetSettleMs);
    return status;
}

// ---- The CS4227-type PHY's EEPROM ----------------------------------------------------------------------
KOR_STATUS _KorSelkCs4227DetectI2CPhyEeprom(KOR_ADAPTER_HANDLE handle, KOR_PHY_EEPROM_INFO* info) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkPhyContext(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_SELK_EXTERNAL_PHY& phy = context->ExternalPhy;
    if (phy.Cs4227Detected != 0) {
        KorDebugPrint(KOR_SELK_TRACE_ENTRY,
                      "CS4227 PHY already detected at port 0x%X. Skipping detection - using previous values.\n",
                      phy.BitBangPort);
        if (info != nullptr) {
            *info = adapter->PhyEepromInfo;
        }
        return KOR_SUCCESS;
    }
    KOR_STATUS status = KorAcquirePhyInterface(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't acquire PHY interface during CS4227 PHY discovery\n");
        return status;
    }
    KorDelayMilliseconds(kCs4227SettleMs);
    const bool upward = KorGetPortNumber(handle) < 2;
    uint32_t port = 0;
    status = KOR_HARDWARE_FAILURE;
    for (uint32_t n = 0; n < KOR_SELK_PHY_PORTS; ++n) {
        port = upward ? n : KOR_SELK_PHY_PORTS - 1 - n;
        if ((KorReadMacRegister32Value(adapter, KOR_SELK_REG_MDIO_SELECT + 4 * port) & 1) == 0) {
            continue;
        }
        phy.BitBangPort = (uint8_t)port;
        status = _KorEepromPhyDetectI2c(handle);
        if (status == KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ENTRY, "Detected CS4227 PHY at port 0x%X\n", port);
            phy.Cs4227Detected = 1;
            break;
        }
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't detected CS4227 PHY at port 0x%X\n", port);
    }
    KorReleasePhyInterface(handle);
    if (status == KOR_SUCCESS && info != nullptr) {
        *info = adapter->PhyEepromInfo;
    }
    KorDebugPrint(KOR_SELK_TRACE_ENTRY, "Leaving: %s with status 0x%X\n", __func__, status);
    return status;
}

KOR_STATUS _KorSelkCs4227WritePhyEepromImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size,
                                              uint8_t /*ignored*/, KOR_PROGRESS_CALLBACK progress) {
    if (image == nullptr || size == 0 || size > kMaxEepromPhyImage) {
        return KOR_INVALID_PARAMETER;  // nothing is written of an image the EEPROM cannot hold
    }
    KOR_STATUS status = KorAcquirePhyFlashOwnership(handle);
    if (status != KOR_SUCCESS) {
        return status;
    }
    status = KOR_TIMEOUT_ERROR;
    for (uint32_t i = 0; i < kEepromPhyHandshakeTries; ++i) {
        if (KorWritePhyRegister16(handle, KOR_EEPROM_PHY_REG_WRITING, 1) == KOR_SUCCESS) {
            status = KOR_SUCCESS;
            break;
        }
        KorDelayMilliseconds(kEepromPhyHandshakeGapMs);
    }
    // Byte 0 holds 0 until the rest is in: an interrupted write leaves an image marked invalid.
    if (status == KOR_SUCCESS) {
        status = _KorEepromPhyWriteEeprom8Unlocked(handle, 0, 0);
    }
    for (uint32_t i = 1; status == KOR_SUCCESS && i < size; ++i) {
        status = _KorEepromPhyWriteEeprom8Unlocked(handle, i, image[i]);
        if (progress != nullptr && i % kEepromPhyProgressStep == 0) {
            progress((uint8_t)((uint64_t)i * 100 / size));
        }
    }
    if (status == KOR_SUCCESS) {
        status = _KorEepromPhyWriteEeprom8Unlocked(handle, 0, image[0]);
    }
    if (status == KOR_SUCCESS && progress != nullptr) {
        progress(100);
    }
    if (status == KOR_SUCCESS) {
        status = KorWritePhyRegister16(handle, KOR_EEPROM_PHY_REG_WRITING, 0);
    }
    if (status == KOR_SUCCESS) {
        status = KorWritePhyRegister16(handle, KOR_EEPROM_PHY_REG_WRITTEN, KOR_EEPROM_PHY_WRITTEN_KEY);
    }
    if (status == KOR_SUCCESS) {
        status = _KorEepromPhyReload(handle);
    }
    KorReleasePhyFlashOwnership(handle);
    return status;
}

KOR_STATUS _KorSelkCs4227ReadPhyEepromImage(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t size,
                                             KOR_PROGRESS_CALLBACK progress) {
    if (buffer == nullptr || size > kMaxEepromPhyImage) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = KorAcquirePhyFlashOwnership(handle);
    if (status != KOR_SUCCESS) {
        return status;
    }
    status = KOR_TIMEOUT_ERROR;
    for (uint32_t i = 0; i < kEepromPhyHandshakeTries; ++i) {
        uint8_t first = 0;
        if (_KorEepromPhyReadEeprom8Unlocked(handle, 0, &first) == KOR_SUCCESS) {
            status = KOR_SUCCESS;
            break;
        }
        KorDelayMilliseconds(kEepromPhyHandshakeGapMs);
    }
    for (uint32_t i = 0; status == KOR_SUCCESS && i < size; ++i) {
        status = _KorEepromPhyReadEeprom8Unlocked(handle, i, &buffer[i]);
        if (progress != nullptr && i % kEepromPhyProgressStep == 0) {
            progress((uint8_t)((uint64_t)i * 100 / size));
        }
    }
    KorReleasePhyFlashOwnership(handle);
    return status;
}

KOR_STATUS _KorSelkCs4227ResetPhy(KOR_ADAPTER_HANDLE handle) {
    KOR_STATUS status = KorAcquirePhyInterface(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't disable link management.\n");
        return status;
    }
    status = _KorEepromPhyReload(handle);
    KorReleasePhyInterface(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't Reset PHY.\n");
    }
    return status;
}

// ---- The PHY identification NVM ----------------------------------------------------------------------------
KOR_STATUS _KorSelkGetPhyIdNvmConfiguration(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkPhyContext(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (adapter->MacType != KOR_MAC_TYPE_SELK_SQD) {
        KorDebugPrint(KOR_SELK_TRACE_ENTRY, "INFO: Skip getting PHY ID NVMR configuration for this device.\n");
        return KOR_INVALID_PARAMETER;
    }
    KOR_SELK_EXTERNAL_PHY& phy = context->ExternalPhy;
    phy.IdNvmDeviceAddress = kPhyIdNvmAddress;
    adapter->PhyIdNvmSize = kPhyIdNvmSize;
    adapter->PhyIdNvmSupported = 1;
    uint8_t byte = 0;
    for (uint8_t port : {1, 3}) {
        phy.IdNvmPort = port;
        if (_KorSelkReadI2CByteByMdioPort(handle, 0, kPhyIdNvmAddress, port, &byte) == KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ENTRY, port == 1 ? "INFO: PHY ID NVM detected on port 1.\n"
                                                          : "INFO: PHY ID NVM detected on port 3.\n");
            return KOR_SUCCESS;
        }
    }
    adapter->PhyIdNvmSupported = 0;
    KorDebugPrint(KOR_SELK_TRACE_ENTRY, "INFO: PHY ID NVM not detected.\n");
    return KOR_SUCCESS;
}

bool _KorSelkIsPhyIdNvmSupported(KOR_ADAPTER_HANDLE handle) {
    if (_KorSelkGetPhyIdNvmConfiguration(handle) != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Unable to get OCP Phy Id Configuration\n");
    }
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    return _KorSelkPhyContext(handle, &adapter, &context) && adapter->PhyIdNvmSupported != 0;
}

KOR_STATUS _KorSelkWritePhyIdNvm8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t value) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkPhyContext(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (offset >= kPhyIdNvmSize) {
        return KOR_INVALID_PARAMETER;  // the offset would run into the command's address bits
    }
    const KOR_SELK_EXTERNAL_PHY& phy = context->ExternalPhy;
    const KOR_STATUS status =
        _KorSelkWriteI2CByteByMdioPort(handle, (uint8_t)offset, phy.IdNvmDeviceAddress, phy.IdNvmPort, value);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Phy Id NVM byte write failed.\n");
    }
    return status;
}

KOR_STATUS _KorSelkReadPhyIdNvm8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkPhyContext(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (offset >= kPhyIdNvmSize) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_SELK_EXTERNAL_PHY& phy = context->ExternalPhy;
    const KOR_STATUS status =
        _KorSelkReadI2CByteByMdioPort(handle, (uint8_t)offset, phy.IdNvmDeviceAddress, phy.IdNvmPort, value);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Phy Id NVM byte read failed.\n");
    }
    return status;
}

namespace {

KOR_STATUS _KorSelkPhyIdNvmImage(KOR_ADAPTER_HANDLE handle, bool write, uint8_t* buffer, uint32_t size,
                                 KOR_PROGRESS_CALLBACK progress) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkPhyContext(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (size == 0) {
        return KOR_SUCCESS;
    }
    // An image larger than the NVM is refused before the first transfer: its offsets would run
    // into the command's address bits.
    if (buffer == nullptr || size > kPhyIdNvmSize || size > adapter->PhyIdNvmSize) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = KorAcquirePhyFlashOwnership(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Failed to acquire PHY NVM ownership\n");
        return status;
    }
    const KOR_SELK_EXTERNAL_PHY& phy = context->ExternalPhy;
    const uint32_t parameters = KOR_SELK_REG_I2C_PARAMETERS + 4u * (phy.IdNvmPort & 3);
    KorWriteMacRegister32(adapter, parameters, KorReadMacRegister32Value(adapter, parameters) & ~kI2cBitBang);
    const uint32_t step = size < 20 ? 2 : size / 10;
    for (uint32_t offset = 0; offset < size; offset += 2) {
        if (progress != nullptr && (size < 20 || offset % step == 0)) {
            progress((uint8_t)(offset * 100 / size));
        }
        if (write) {
            const uint16_t word = (uint16_t)(buffer[offset] | (offset + 1 < size ? buffer[offset + 1] << 8 : 0));
            status =
                _KorSelkWriteI2CWordByMdioPort(handle, (uint8_t)offset, phy.IdNvmDeviceAddress, phy.IdNvmPort, word);
            KorDelayMilliseconds(kPhyIdNvmWordWaitMs);
        } else {
            uint16_t word = 0;
            status =
                _KorSelkReadI2CWordByMdioPort(handle, (uint8_t)offset, phy.IdNvmDeviceAddress, phy.IdNvmPort, &word);
            if (status == KOR_SUCCESS) {
                buffer[offset] = (uint8_t)word;
                if (offset + 1 < size) {
                    buffer[offset + 1] = (uint8_t)(word >> 8);
                }
            }
        }
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR,
                          write ? "ERROR: Phy Id NVM byte write failed.\n" : "ERROR: Phy Id NVM byte read failed.\n");
            break;
        }
    }
    KorReleasePhyFlashOwnership(handle);
    return status;
}

}  // namespace

KOR_STATUS _KorSelkWritePhyIdNvmImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size,
                                      KOR_PROGRESS_CALLBACK progress) {
    return _KorSelkPhyIdNvmImage(handle, true, const_cast<uint8_t*>(image), size, progress);
}

KOR_STATUS _KorSelkReadPhyIdNvmImage(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t size,
                                     KOR_PROGRESS_CALLBACK progress) {
    return _KorSelkPhyIdNvmImage(handle, false, buffer, size, progress);
}
