// The external PHY of part 0x31 (the Rask PHY) and the PHY id of any external PHY. The
// tool reaches the Rask PHY's EEPROM only while the PHY's arbitration register says so; the
// value that register held before is kept in the adapter's own context, so that two
// adapters prepared at once each get their own value back.
#include "vexa_i_rask_phy.h"

#include <cstdio>

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_sbus.h"
#include "kor_status.h"
#include "vexa_i_internal.h"
#include "vexa_i_phy.h"

namespace {

constexpr uint32_t kFlashWrite = 1;
constexpr uint32_t kPhyIdUnread = 0xDEADBEAF;
constexpr uint32_t kPhyIdDevice = 1;
constexpr uint32_t kPhyIdHighRegister = 2;
constexpr uint32_t kPhyIdLowRegister = 3;
constexpr uint16_t kArbitrationToolBit = 0x0001;
constexpr uint16_t kResetEepromHold = 0x3000;
constexpr uint16_t kResetEepromRelease = 0x2000;
constexpr uint32_t kArbitrationSettleMs = 200;
constexpr uint32_t kEepromHoldMs = 50;
constexpr uint32_t kResetAll = 15;
// SBus receivers and interrupt codes of the firmware versions (the SerDes-style code sits in
// bits 16-23 of the request already).
constexpr uint8_t kSerdesAddress = 1;
constexpr uint32_t kSerdesInterruptKind = 2;
constexpr uint32_t kSerdesVersionCode = 0;
constexpr uint32_t kSerdesBuildCode = 0x3F0000;
constexpr uint8_t kSbusAddress = 0xFD;
constexpr uint32_t kSbusInterruptKind = 1;
constexpr uint32_t kSbusVersionCode = 0;
constexpr uint32_t kSbusBuildCode = 1;

void _KorVexaRaskExit(const char* name) { KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Exiting: %s\n", name); }

// Best effort after a failed prepare: the arbitration value as it was and the reset control
// cleared. Failures are only traced; the prepare reports its own.
void _KorVexaRaskRestore(KOR_ADAPTER_HANDLE handle, uint16_t saved) {
    if (_KorVexaWritePhyRegister16Ex(handle, KOR_VEXA_RASK_MDIO_DEVICE, KOR_VEXA_RASK_REG_EEPROM_ARBITRATION, saved) !=
            KOR_SUCCESS ||
        _KorVexaWritePhyRegister16Ex(handle, KOR_VEXA_RASK_MDIO_DEVICE, KOR_VEXA_RASK_REG_RESET, 0) != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Could not give the PHY's EEPROM back after a failure.\n");
    }
}

KOR_STATUS _KorVexaRaskInterruptPair(KOR_ADAPTER_HANDLE handle, uint8_t address, uint32_t kind, uint32_t versionCode,
                                     uint32_t buildCode, const char* versionError, const char* buildError,
                                     uint16_t* version, uint16_t* build) {
    if (version == nullptr || build == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    // No check of the answers: every version word is taken.
    const KOR_SBUS_INTERRUPT interrupt = {kind, 0, 0};
    KOR_STATUS status = _KorSbusReadInterrupt(handle, address, interrupt, versionCode, version);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "%s", versionError);
        return status;
    }
    status = _KorSbusReadInterrupt(handle, address, interrupt, buildCode, build);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "%s", buildError);
    }
    return status;
}

}  // namespace

KOR_STATUS _KorVexaGetPhyId(KOR_ADAPTER_HANDLE handle, uint32_t* id) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (id == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (adapter->CachedPhyId == 0 || adapter->CachedPhyId == kPhyIdUnread) {
        uint16_t high = 0;
        uint16_t low = 0;
        KOR_STATUS status = _KorVexaReadPhyRegister16Ex(handle, kPhyIdDevice, kPhyIdHighRegister, &high);
        if (status == KOR_SUCCESS) {
            status = _KorVexaReadPhyRegister16Ex(handle, kPhyIdDevice, kPhyIdLowRegister, &low);
        }
        if (status != KOR_SUCCESS) {
            return status;
        }
        adapter->CachedPhyId = (uint32_t)high << 16 | low;
    }
    *id = adapter->CachedPhyId;
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "%s returns PHY ID = 0x%X\n", "_KorVexaGetPhyId", (unsigned)*id);
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaRaskResetPhyEx(KOR_ADAPTER_HANDLE handle, uint32_t flags) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", "_KorVexaRaskResetPhyEx");
    uint16_t value = 0;
    if ((flags & 0x1) != 0) {
        value |= 0x4000;
    }
    if ((flags & 0x2) != 0) {
        value |= 0x8000;
    }
    if ((flags & 0x4) != 0) {
        value |= 0x2000;
    }
    if (value == 0) {
        return KOR_INVALID_PARAMETER;
    }
    return _KorVexaWritePhyRegister16Ex(handle, KOR_VEXA_RASK_MDIO_DEVICE, KOR_VEXA_RASK_REG_RESET, value);
}

KOR_STATUS _KorVexaRaskResetPhy(KOR_ADAPTER_HANDLE handle) { return _KorVexaRaskResetPhyEx(handle, kResetAll); }

KOR_STATUS _KorVexaRaskPrepareEepromAccess(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", "_KorVexaRaskPrepareEepromAccess");
    KOR_STATUS status = KorAcquireFlashOwnership(handle, kFlashWrite);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to get NVM ownership (to arbitrate PHY flash access).\n");
        return status;
    }
    status = KorAcquirePhyInterface(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to turn off FW link management.\n");
        KorReleaseFlashOwnership(handle);
        return status;
    }
    uint16_t saved = 0;
    status =
        _KorVexaReadPhyRegister16Ex(handle, KOR_VEXA_RASK_MDIO_DEVICE, KOR_VEXA_RASK_REG_EEPROM_ARBITRATION, &saved);
    const bool arbitrationRead = status == KOR_SUCCESS;
    if (status == KOR_SUCCESS) {
        status = _KorVexaWritePhyRegister16Ex(handle, KOR_VEXA_RASK_MDIO_DEVICE, KOR_VEXA_RASK_REG_EEPROM_ARBITRATION,
                                              (uint16_t)(saved | kArbitrationToolBit));
    }
    if (status == KOR_SUCCESS) {
        KorDelayMilliseconds(kArbitrationSettleMs);
        status =
            _KorVexaWritePhyRegister16Ex(handle, KOR_VEXA_RASK_MDIO_DEVICE, KOR_VEXA_RASK_REG_RESET, kResetEepromHold);
    }
    if (status == KOR_SUCCESS) {
        KorDelayMilliseconds(kEepromHoldMs);
        status = _KorVexaWritePhyRegister16Ex(handle, KOR_VEXA_RASK_MDIO_DEVICE, KOR_VEXA_RASK_REG_RESET,
                                              kResetEepromRelease);
    }
    if (status != KOR_SUCCESS) {
        // Once the arbitration value is known, give the PHY back as it was: its EEPROM to the
        // firmware and its reset control cleared, so that a failure does not leave the PHY
        // held in reset with nobody to release it (the release finds nothing prepared).
        if (arbitrationRead) {
            _KorVexaRaskRestore(handle, saved);
        }
        KorReleasePhyInterface(handle);
        KorReleaseFlashOwnership(handle);
        return status;
    }
    context->RaskSavedArbitration = saved;
    adapter->RaskEepromAccessPrepared = 1;
    _KorVexaRaskExit("_KorVexaRaskPrepareEepromAccess");
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaRaskReleaseEepromAccess(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", "_KorVexaRaskReleaseEepromAccess");
    if (adapter->RaskEepromAccessPrepared == 0) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Warning. Resources for RASK EEPROM access are already released.\n");
        return KOR_SUCCESS;
    }
    KOR_STATUS status = _KorVexaWritePhyRegister16Ex(
        handle, KOR_VEXA_RASK_MDIO_DEVICE, KOR_VEXA_RASK_REG_EEPROM_ARBITRATION, context->RaskSavedArbitration);
    if (status == KOR_SUCCESS) {
        KorDelayMilliseconds(kArbitrationSettleMs);
        status = _KorVexaWritePhyRegister16Ex(handle, KOR_VEXA_RASK_MDIO_DEVICE, KOR_VEXA_RASK_REG_RESET, 0);
    }
    if (status == KOR_SUCCESS) {
        // Through the access layer, which keeps the record of who holds the PHY interface.
        status = KorReleasePhyInterface(handle);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to turn off FW link management.\n");
        }
    }
    if (status == KOR_SUCCESS) {
        status = KorReleaseFlashOwnership(handle);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR,
                          "ERROR: Failed to get NVM ownership (to arbitrate PHY flash access).\n");
        }
    }
    if (status == KOR_SUCCESS) {
        adapter->RaskEepromAccessPrepared = 0;
    }
    return status;
}

KOR_STATUS _KorVexaRaskReadSerdesFwVersion(KOR_ADAPTER_HANDLE handle, uint16_t* version, uint16_t* build) {
    return _KorVexaRaskInterruptPair(handle, kSerdesAddress, kSerdesInterruptKind, kSerdesVersionCode, kSerdesBuildCode,
                                     "Can't read SerDes FW version.\n", "Can't read SerDes build version.\n", version,
                                     build);
}

KOR_STATUS _KorVexaRaskReadSbusFwVersion(KOR_ADAPTER_HANDLE handle, uint16_t* version, uint16_t* build) {
    return _KorVexaRaskInterruptPair(handle, kSbusAddress, kSbusInterruptKind, kSbusVersionCode, kSbusBuildCode,
                                     "Can't read SBus FW version.\n", "Can't read SBus build version.\n", version,
                                     build);
}

KOR_STATUS _KorVexaRaskGetFirmwareVersionEx(KOR_ADAPTER_HANDLE handle, uint32_t kind, void* recordOut) {
    KOR_VEXA_PHY_VERSION_RECORD* record = static_cast<KOR_VEXA_PHY_VERSION_RECORD*>(recordOut);
    if (record == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", "_KorVexaRaskGetFirmwareVersionEx");
    uint16_t version = 0;
    uint16_t build = 0;
    bool withBuild = true;
    KOR_STATUS status = KOR_SUCCESS;
    switch (kind) {
    case KOR_VEXA_RASK_VERSION_SBUS: status = _KorVexaRaskReadSbusFwVersion(handle, &version, &build); break;
    case KOR_VEXA_RASK_VERSION_SERDES: status = _KorVexaRaskReadSerdesFwVersion(handle, &version, &build); break;
    case KOR_VEXA_RASK_VERSION_REGISTER:
        withBuild = false;
        status = KorReadPhyRegister16Ex(handle, KOR_VEXA_RASK_MDIO_DEVICE, KOR_VEXA_RASK_REG_VERSION, &version);
        break;
    default: return KOR_INVALID_PARAMETER;
    }
    if (status != KOR_SUCCESS) {
        return status;
    }
    for (uint32_t& entry : record->Entry) {
        entry = 0;
    }
    record->Entry[0] = KOR_VEXA_PHY_VERSION_PRESENT | version;
    if (withBuild) {
        record->Entry[2] = KOR_VEXA_PHY_VERSION_PRESENT | build;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaRaskGetFirmwareVersionExString(KOR_ADAPTER_HANDLE handle, uint32_t kind, char* text,
                                                  uint32_t* size) {
    if (_KorVexaGetContext(handle) == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid adapter handle.\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (text == nullptr || size == nullptr || *size == 0) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid parameter.\n");
        return KOR_INVALID_PARAMETER;
    }
    KOR_VEXA_PHY_VERSION_RECORD record = {};
    const KOR_STATUS status = _KorVexaRaskGetFirmwareVersionEx(handle, kind, &record);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to get Phy Firmware version.\n");
        return status;
    }
    const unsigned version = record.Entry[0] & 0xFFFF;
    if ((record.Entry[2] & KOR_VEXA_PHY_VERSION_PRESENT) != 0) {
        snprintf(text, *size, "%-4.4X.%-4.4X", version, (unsigned)(record.Entry[2] & 0xFFFF));
    } else {
        snprintf(text, *size, "%-4.4X", version);
    }
    return KOR_SUCCESS;
}
