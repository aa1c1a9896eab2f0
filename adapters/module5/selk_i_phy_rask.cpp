// The Rask PHY of devices 0x158A / 0x158B: the arbitration of its EEPROM with the firmware,
// its temperature sensor and threshold, its line, PCS and PMA loopbacks and its per-lane,
// per-bank forward error correction. Registers are device.register of the PHY at the current PHY address.
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_status.h"
#include "selk_i_internal.h"
#include "selk_i_link.h"
#include "selk_i_phy.h"
#include "selk_i_phy_rask.h"

namespace {

// Passed to KorAcquireFlashOwnership before the PHY interface is taken. The matching release takes
// only the handle.
constexpr uint32_t kNvmOwnership = 1;
constexpr uint32_t kDevice = 0x1F;
constexpr uint32_t kRegArbitration = 0xF418;
// Written with 0x3000, then 0x2000 while EEPROM access is being prepared, so only bit 12 changes
// between the two steps. Giving the access back writes 0 to it.
constexpr uint32_t kRegReset = 0xF404;
constexpr uint16_t kArbitrationToolBit = 0x0001;
constexpr uint16_t kResetEepromHold = 0x3000;
constexpr uint16_t kResetEepromRelease = 0x2000;
// Waited after every successful change of the arbitration register, both when the tool bit is set
// and when the saved value returns, before the reset register is touched.
constexpr uint32_t kArbitrationSettleMs = 200;
constexpr uint32_t kEepromHoldMs = 50;
constexpr uint32_t kRegSensorControl = 0xF006;
constexpr uint32_t kRegSensorConfig = 0xF706;
constexpr uint32_t kRegSensorTrigger = 0xF705;
constexpr uint32_t kRegTemperature = 0xF707;
constexpr uint16_t kTriggerBit = 0x0020;
constexpr uint32_t kTriggerMs = 50;
// The PHY keeps temperatures as unsigned bytes that are 75 above the degrees. A raw byte of 120
// reads as 45 degrees, and a threshold of 90 degrees is stored as 165 (0xA5).
constexpr int kTemperatureOffset = 75;
constexpr uint32_t kLineLoopbackDevice = 3;
constexpr uint32_t kRegLineLoopback = 0xF010;
constexpr uint32_t kFecDevice = 1;
// Lanes 0 to 4 are valid. The count itself is also what _KorSelkRaskSlotLane returns for a handle
// it cannot resolve, so it must stay above the largest lane that function can produce, which is 3.
constexpr uint32_t kFecLanes = 5;

KOR_STATUS _KorSelkRaskRead(KOR_ADAPTER_HANDLE handle, uint32_t device, uint32_t reg, uint16_t* value) {
    return KorReadPhyRegister16Ex(handle, device, reg, value);
}

KOR_STATUS _KorSelkRaskWrite(KOR_ADAPTER_HANDLE handle, uint32_t device, uint32_t reg, uint16_t value) {
    return KorWritePhyRegister16Ex(handle, device, reg, value);
}

// The loopback preparation: the PHY registers read-modify-written or written in order, then
// the MAC control register.
struct KOR_SELK_RASK_REGISTER_STEP {
    uint8_t Device;
    uint16_t Register;
    uint16_t Clear;  // kept bits are ~Clear; with Write the value written as it stands
    // Reaches the PHY only in rows with Write set; in the other rows the value read from the
    // register replaces it.
    uint16_t Value;
    bool Write;
};
// The order of the rows matters: register 7.0000 is written twice, first with 0x0200 and later
// with 0x0000, and the write to 7.1011 has to stay between them. The first seven rows only clear
// bits and leave the rest of each register alone, while the last five overwrite the whole
// register.
constexpr KOR_SELK_RASK_REGISTER_STEP kLoopbackPreparation[] = {
    {4, 0xF085, 0x8000, 0, false}, {0x1F, 0xF003, 0x4040, 0, false}, {3, 0x2000, 0x0800, 0, false},
    {4, 0x2000, 0x0800, 0, false}, {4, 0x2200, 0x0800, 0, false},    {4, 0x2400, 0x0800, 0, false},
    {4, 0x2600, 0x0800, 0, false}, {7, 0x0000, 0, 0x0200, true},     {7, 0x1011, 0, 0x0100, true},
    {7, 0x0000, 0, 0x0000, true},  {3, 0xF000, 0, 0x8024, true},     {7, 0x1000, 0, 0x1200, true}};
// Applied as (control & keep) | set. The mask drops the bits in 0x00B70003, and the set value then
// forces bits 31, 29, 19 and 1. A register holding 0x00B70003 therefore becomes 0xA0080002, and
// one holding 0x00000100 becomes 0xA0080102.
constexpr uint32_t kMacControlKeep = 0xFF48FFFC;
constexpr uint32_t kMacControlSet = 0xA0080002;
constexpr uint32_t kPcsDevice = 3;
constexpr uint16_t kPcsLoopbackBit = 0x4000;
constexpr uint16_t kPcsLoopbackRegisters[] = {0x0000, 0x1000, 0x2000, 0x2200, 0x2400,
                                              0x2600, 0x3000, 0x3200, 0x3400, 0x3600};
constexpr uint32_t kPmaDevice = 1;
constexpr uint16_t kPmaLoopbackBit = 0x0001;
constexpr uint16_t kPmaLoopbackRegisters[] = {0x0000, 0x2000, 0x4000, 0x6000};

// Lets an error exit log and return in one statement. The message goes through "%s", so a percent
// sign in it is not taken as a format.
KOR_STATUS _KorSelkRaskFailed(KOR_STATUS status, const char* message) {
    KorDebugPrint(KOR_SELK_TRACE_ERROR, "%s", message);
    return status;
}

}  // namespace

// ---- EEPROM arbitration --------------------------------------------------------------------------

KOR_STATUS _KorSelkRaskPrepareEepromAccess(KOR_ADAPTER_HANDLE handle) {
    // Takes the NVM first and the PHY interface second, then sets the tool bit in the arbitration
    // register and pulses the reset register. On success both resources stay held until
    // _KorSelkRaskReleaseEepromAccess is called, so a successful call has to be paired with that
    // one.
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorDebugPrint(KOR_SELK_TRACE_ENTRY, "Entering: %s\n", "_KorSelkRaskPrepareEepromAccess");
    KOR_STATUS status = KorAcquireFlashOwnership(handle, kNvmOwnership);
    if (status != KOR_SUCCESS) {
        return _KorSelkRaskFailed(status, "ERROR: Failed to get NVM ownership (to arbitrate PHY flash access).\n");
    }
    status = KorAcquirePhyInterface(handle);
    // At this point only the NVM is held, so it is the only thing to give back.
    if (status != KOR_SUCCESS) {
        KorReleaseFlashOwnership(handle);
        return _KorSelkRaskFailed(status, "ERROR: Failed to turn off FW link management.\n");
    }
    uint16_t saved = 0;
    status = KorReadPhyRegister16Ex(handle, kDevice, kRegArbitration, &saved);
    if (status == KOR_SUCCESS) {
        // Saved before the write, because the release step puts back exactly this value. If the
        // register held 0x0010, 0x0011 is written here and 0x0010 returns later, so a tool bit
        // that was already set stays set.
        context->ExternalPhy.RaskSavedF418 = saved;
        status = KorWritePhyRegister16Ex(handle, kDevice, kRegArbitration, (uint16_t)(saved | kArbitrationToolBit));
    }
    // From here each step runs only if the one before it succeeded, so the reset pulse cannot
    // start before the arbitration write went through and had its 200 ms to settle. All failures
    // meet at the single cleanup below.
    if (status == KOR_SUCCESS) {
        KorDelayMilliseconds(kArbitrationSettleMs);
        status = _KorSelkWritePhyRegister16Ex(handle, kDevice, kRegReset, kResetEepromHold);
    }
    if (status == KOR_SUCCESS) {
        KorDelayMilliseconds(kEepromHoldMs);
        status = _KorSelkWritePhyRegister16Ex(handle, kDevice, kRegReset, kResetEepromRelease);
    }
    if (status != KOR_SUCCESS) {
        // A failed register step gives back what was taken, in reverse, so that neither the
        // firmware's link management nor the NVM stays held with nobody to release them.
        KorReleasePhyInterface(handle);
        KorReleaseFlashOwnership(handle);
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't prepare RASK EEPROM access.\n");
        return status;
    }
    // Set only once every step has succeeded. The release function relies on it to know that the
    // NVM, the PHY interface and the saved arbitration value are its to give back.
    adapter->PhyFlashOwned = 1;
    KorDebugPrint(KOR_SELK_TRACE_ENTRY, "Exiting: %s\n", "_KorSelkRaskPrepareEepromAccess");
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkRaskReleaseEepromAccess(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorDebugPrint(KOR_SELK_TRACE_ENTRY, "Entering: %s\n", "_KorSelkRaskReleaseEepromAccess");
    // A release without a preceding successful prepare, or a second release, ends here with
    // success. Going on would write a stale arbitration value and release resources that this path
    // does not hold.
    if (adapter->PhyFlashOwned == 0) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Warning. Resources for RASK EEPROM access are already released.\n");
        return KOR_SUCCESS;
    }
    // The registers are put back while the PHY interface is still held; after the release below
    // the firmware may be using the PHY again.
    KOR_STATUS status =
        _KorSelkWritePhyRegister16Ex(handle, kDevice, kRegArbitration, context->ExternalPhy.RaskSavedF418);
    if (status == KOR_SUCCESS) {
        KorDelayMilliseconds(kArbitrationSettleMs);
        status = _KorSelkWritePhyRegister16Ex(handle, kDevice, kRegReset, 0);
    }
    // Both releases run even when a register write failed, in the reverse of the order they were
    // taken, so one error does not keep the other resource held.
    KOR_STATUS released = KorReleasePhyInterface(handle);
    if (released != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Failed to turn on FW link management.\n");
    }
    const KOR_STATUS nvm = KorReleaseFlashOwnership(handle);
    if (nvm != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR,
                      "ERROR: Failed to release NVM ownership (to arbitrate PHY flash access).\n");
    }
    adapter->PhyFlashOwned = 0;
    KorDebugPrint(KOR_SELK_TRACE_ENTRY, "Exiting: %s\n", "_KorSelkRaskReleaseEepromAccess");
    // Reports the earliest failure: register writes first, then the PHY interface, then the NVM.
    // Later failures appear only in the debug output.
    return status != KOR_SUCCESS ? status : (released != KOR_SUCCESS ? released : nvm);
}

// ---- Temperature -----------------------------------------------------------------------------------

KOR_STATUS _KorSelkRaskGetPhyTemperature(KOR_ADAPTER_HANDLE handle, int8_t* temperature) {
    // Takes a fresh measurement instead of reading the last one: it sets up the sensor, pulses the
    // trigger bit, reads the result and puts the sensor configuration back. The call blocks for at
    // least the 50 ms of the pulse.
    if (temperature == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint16_t value = 0;
    KOR_STATUS status = _KorSelkRaskRead(handle, kDevice, kRegSensorControl, &value);
    // This exit and the two after it can return directly, because the configuration that has to be
    // put back has not been changed yet.
    if (status != KOR_SUCCESS) {
        return _KorSelkRaskFailed(status, "Can't read temperature configuration register.\n");
    }
    status = _KorSelkRaskWrite(handle, kDevice, kRegSensorControl, (uint16_t)(value | 0x8000));
    if (status != KOR_SUCCESS) {
        return _KorSelkRaskFailed(status, "Can't write temperature configuration register.\n");
    }
    uint16_t saved = 0;
    status = _KorSelkRaskRead(handle, kDevice, kRegSensorConfig, &saved);
    if (status != KOR_SUCCESS) {
        return _KorSelkRaskFailed(status, "Can't read temperature configuration register.\n");
    }
    // Replaces the top two bits with binary 10 and keeps the other fourteen, so a saved 0xC123
    // becomes 0x8123.
    status = _KorSelkRaskWrite(handle, kDevice, kRegSensorConfig, (uint16_t)((saved & 0x3FFF) | 0x8000));
    if (status != KOR_SUCCESS) {
        // The write may have reached the PHY: the saved configuration goes back below.
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't write temperature configuration register.\n");
    }
    // From here on nothing returns early. Each step checks status instead, so that control always
    // reaches the write that restores the configuration.
    if (status == KOR_SUCCESS &&
        (status = _KorSelkRaskRead(handle, kDevice, kRegSensorTrigger, &value)) != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't read temperature configuration register.\n");
    }
    if (status == KOR_SUCCESS) {
        // Raises bit 5, holds it for 50 ms and lowers it again. Both writes start from the same
        // value read above, so the other bits of the register stay as they were found.
        status = _KorSelkRaskWrite(handle, kDevice, kRegSensorTrigger, (uint16_t)(value | kTriggerBit));
        if (status == KOR_SUCCESS) {
            KorDelayMilliseconds(kTriggerMs);
            status = _KorSelkRaskWrite(handle, kDevice, kRegSensorTrigger, (uint16_t)(value & ~kTriggerBit));
        }
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't write temperature configuration register, trigering failed.\n");
        }
    }
    // The low byte holds the temperature; the high byte of the same register is the threshold and
    // is masked off. The output is written only if this read succeeds.
    if (status == KOR_SUCCESS) {
        status = _KorSelkRaskRead(handle, kDevice, kRegTemperature, &value);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't read temperature.\n");
        } else {
            *temperature = (int8_t)((int)(value & 0xFF) - kTemperatureOffset);
        }
    }
    // On every path after the sensor was reconfigured its configuration is put back.
    const KOR_STATUS restored = _KorSelkRaskWrite(handle, kDevice, kRegSensorConfig, saved);
    if (restored != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't reconfigure PHY.\n");
    }
    // A measurement error takes precedence over a restore error. If only the restore fails, the
    // caller gets that error although the temperature has already been stored.
    return status != KOR_SUCCESS ? status : restored;
}

// The threshold shares its register with the measured temperature, so the register is read first
// and only its high byte is replaced. With 90 degrees and a register reading 0x5078, the threshold
// is 90 + 75 = 0xA5 and 0xA578 is written.
KOR_STATUS _KorSelkRaskSetPhyTemperatureThreshold(KOR_ADAPTER_HANDLE handle, int8_t degrees) {
    uint16_t value = 0;
    KOR_STATUS status = _KorSelkRaskRead(handle, kDevice, kRegTemperature, &value);
    if (status != KOR_SUCCESS) {
        return _KorSelkRaskFailed(status, "Can't read temperature configuration register.\n");
    }
    const uint16_t threshold = (uint16_t)(uint8_t)(degrees + kTemperatureOffset);
    status = _KorSelkRaskWrite(handle, kDevice, kRegTemperature, (uint16_t)(threshold << 8 | (value & 0xFF)));
    return status != KOR_SUCCESS ? _KorSelkRaskFailed(status, "Can't set threshold.\n") : KOR_SUCCESS;
}

// Reverses the encoding used by the setter: a register value of 0xA578 has the high byte 165,
// which gives 90 degrees. No measurement is triggered, and the output is left untouched on
// failure.
KOR_STATUS _KorSelkRaskGetPhyTemperatureThreshold(KOR_ADAPTER_HANDLE handle, int8_t* degrees) {
    if (degrees == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint16_t value = 0;
    const KOR_STATUS status = _KorSelkRaskRead(handle, kDevice, kRegTemperature, &value);
    if (status != KOR_SUCCESS) {
        return _KorSelkRaskFailed(status, "Can't read threshold.\n");
    }
    *degrees = (int8_t)((int)(value >> 8) - kTemperatureOffset);
    return KOR_SUCCESS;
}

// Fills byte 1 of the record with the temperature and byte 2 with the threshold, so the record
// must be at least three bytes long. Byte 0 is not written. If the threshold read fails, byte 1
// already holds the new temperature.
KOR_STATUS _KorSelkRaskReadThermalData(KOR_ADAPTER_HANDLE handle, void* record) {
    if (record == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    int8_t* bytes = static_cast<int8_t*>(record);
    KOR_STATUS status = _KorSelkRaskGetPhyTemperature(handle, &bytes[1]);
    if (status != KOR_SUCCESS) {
        return _KorSelkRaskFailed(status, "Can't read temperature for thermal data.\n");
    }
    status = _KorSelkRaskGetPhyTemperatureThreshold(handle, &bytes[2]);
    return status != KOR_SUCCESS ? _KorSelkRaskFailed(status, "Can't read threshold for thermal data.\n") : KOR_SUCCESS;
}

// ---- Line loopback and FEC ----------------------------------------------------------------------

KOR_STATUS _KorSelkRaskSetLineLoopback(KOR_ADAPTER_HANDLE handle, bool enable) {
    // Sets or clears the top four bits together and keeps the lower twelve: 0x0123 becomes 0xF123
    // when enabled and 0x0123 again when disabled.
    uint16_t value = 0;
    const KOR_STATUS status = _KorSelkRaskRead(handle, kLineLoopbackDevice, kRegLineLoopback, &value);
    if (status != KOR_SUCCESS) {
        return status;
    }
    value = enable ? (uint16_t)(value | 0xF000) : (uint16_t)(value & 0x0FFF);
    return _KorSelkRaskWrite(handle, kLineLoopbackDevice, kRegLineLoopback, value);
}

// Lanes are 0x2000 apart and bank 1 lies 0x1000 above bank 0, while the fourth address has its own
// base and a lane step of 0x200. Lane 2 of bank 1 gives 0x50AA, 0x50AB, 0x50C8 and 0xD500. Any
// bank other than 1 is treated as bank 0, and the lane is not checked here, so callers check it
// first.
KOR_SELK_RASK_FEC_REGISTERS _KorSelkRaskFecRegisters(uint32_t lane, uint32_t bank) {
    const uint32_t base = lane << 13 | (bank == 1 ? 0x1000u : 0u);
    return {base + 0xAA, base + 0xAB, base + 0xC8, (bank == 1 ? 0xD100u : 0xC100u) + lane * 0x200};
}

// Translates the mode bits into two registers. Bits 0x08 and 0x10 go to the request register,
// limited by what the lane's ability register offers; bits 0x01, 0x02 and 0x04 go to the control
// register. Mode 0x1F on a lane with both ability bits writes request 3 and control 5.
KOR_STATUS _KorSelkRaskSetFecMode(KOR_ADAPTER_HANDLE handle, uint32_t lane, uint32_t bank, uint32_t mode) {
    if (lane >= kFecLanes) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_SELK_RASK_FEC_REGISTERS r = _KorSelkRaskFecRegisters(lane, bank);
    uint16_t ability = 0;
    uint16_t enable = 0;
    KOR_STATUS status = _KorSelkRaskRead(handle, kFecDevice, r.Ability, &ability);
    if (status == KOR_SUCCESS) {
        status = _KorSelkRaskRead(handle, kFecDevice, r.Enable, &enable);
    }
    if (status == KOR_SUCCESS) {
        // Bit 0 is cleared before the request and control registers are changed, and only after
        // both reads worked, so a failed read leaves the lane unmodified.
        status = _KorSelkRaskWrite(handle, kFecDevice, r.Enable, (uint16_t)(enable & ~1u));
    }
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint16_t request = 0;
    // Bit 0x10 counts only together with 0x08, and each needs its own ability bit. Mode 0x18 on a
    // lane whose ability is 1 falls back to request 1, and on a lane without ability bit 0 the
    // request is 0. The caller gets no error for a reduced request.
    if ((mode & 0x08) != 0 && (ability & 1) != 0) {
        request = ((mode & 0x10) != 0 && (ability & 2) != 0) ? 3 : 1;
    }
    status = _KorSelkRaskWrite(handle, kFecDevice, r.Request, request);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint16_t control = 0;
    // Without mode bit 0x01 the control register becomes 0 and bits 0x02 and 0x04 are ignored.
    // Mode bit 0x04 is inverted on its way to control bit 2: mode 0x01 gives 6, mode 0x05 gives 4
    // and mode 0x07 gives 5.
    if ((mode & 0x01) != 0) {
        control = (uint16_t)(4 | ((mode & 0x04) == 0 ? 2 : 0) | ((mode & 0x02) != 0 ? 1 : 0));
    }
    return _KorSelkRaskWrite(handle, kFecDevice, r.Control, control);
}

// Rebuilds the mode from the registers with the inverse of the setter's mapping, so it reports
// what is in effect and not what was asked for. Mode 0x18 set on a lane with ability 1 reads back
// as 0x08. The output is written only when all three reads succeed.
KOR_STATUS _KorSelkRaskGetFecMode(KOR_ADAPTER_HANDLE handle, uint32_t lane, uint32_t bank, uint32_t* mode) {
    if (lane >= kFecLanes || mode == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_SELK_RASK_FEC_REGISTERS r = _KorSelkRaskFecRegisters(lane, bank);
    uint16_t request = 0;
    uint16_t control = 0;
    uint16_t ability = 0;
    KOR_STATUS status = _KorSelkRaskRead(handle, kFecDevice, r.Request, &request);
    if (status == KOR_SUCCESS) {
        status = _KorSelkRaskRead(handle, kFecDevice, r.Control, &control);
    }
    if (status == KOR_SUCCESS) {
        status = _KorSelkRaskRead(handle, kFecDevice, r.Ability, &ability);
    }
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint32_t m = 0;
    // Control bit 4 stands for mode bit 0x01, and a clear control bit 2 turns into mode bit 0x04.
    // Control 5 therefore gives 7, and control 6 gives 1.
    if ((control & 4) != 0) {
        m = 1 | ((control & 2) == 0 ? 4u : 0u) | ((control & 1) != 0 ? 2u : 0u);
    }
    if ((request & 1) != 0 && (ability & 1) != 0) {
        m |= ((request & 2) != 0 && (ability & 2) != 0) ? 0x18u : 0x08u;
    }
    *mode = m;
    return KOR_SUCCESS;
}

// The FEC slots carry only the mode: they act on the lane of the PHY port the adapter
// currently addresses (its port number after bring-up, or the port SetPhyAddress chose), on
// bank 0.
uint32_t _KorSelkRaskSlotLane(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        // An impossible lane serves as the failure value, since the return type carries no status.
        // The slot functions turn it into an invalid handle error.
        return kFecLanes;
    }
    // The mask folds the port into lanes 0 to 3, so port 5 acts on lane 1 and lane 4 is not
    // reachable through the slots.
    return context->ExternalPhy.CurrentPort & 3u;
}

KOR_STATUS _KorSelkRaskSlotSetExternalPhyFecMode(KOR_ADAPTER_HANDLE handle, uint32_t mode) {
    const uint32_t lane = _KorSelkRaskSlotLane(handle);
    if (lane >= kFecLanes) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return _KorSelkRaskSetFecMode(handle, lane, KOR_SELK_RASK_SLOT_FEC_BANK, mode);
}

KOR_STATUS _KorSelkRaskSlotGetExternalPhyFecMode(KOR_ADAPTER_HANDLE handle, uint32_t* mode) {
    const uint32_t lane = _KorSelkRaskSlotLane(handle);
    if (lane >= kFecLanes) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return _KorSelkRaskGetFecMode(handle, lane, KOR_SELK_RASK_SLOT_FEC_BANK, mode);
}

// ---- PCS and PMA loopbacks ----------------------------------------------------------------------

KOR_STATUS _KorSelkRaskPrepareLoopback(KOR_ADAPTER_HANDLE handle) {
    // Runs the register table from top to bottom and then adjusts the MAC control register. It
    // stops at the first failure and does not undo earlier steps; the caller returns link
    // management to the firmware in that case.
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    for (const KOR_SELK_RASK_REGISTER_STEP& step : kLoopbackPreparation) {
        uint16_t value = step.Value;
        KOR_STATUS status = KOR_SUCCESS;
        if (!step.Write) {
            status = _KorSelkRaskRead(handle, step.Device, step.Register, &value);
            // Harmless after a failed read, since the value is written only when status is still
            // success.
            value = (uint16_t)(value & ~step.Clear);
        }
        if (status == KOR_SUCCESS) {
            status = _KorSelkRaskWrite(handle, step.Device, step.Register, value);
        }
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    // With flash access mode 0 each port has its own 32-bit control register, so port 1 uses the
    // base address plus 4. In any other mode the base address is used for every port.
    const uint32_t offset =
        KOR_SELK_REG_MAC_CONTROL + (KorGetFlashAccessMode(adapter) == 0 ? 4u * context->Hw.port : 0u);
    uint32_t control = 0;
    KOR_STATUS status = _KorSelkReadRegister(adapter, offset, &control);
    if (status == KOR_SUCCESS) {
        status = _KorSelkWriteRegister(adapter, offset, (control & kMacControlKeep) | kMacControlSet);
    }
    return status;
}

namespace {

// The frame both loopbacks share: enabling takes the PHY from the firmware's link management
// and prepares it, then the loopback bit of every register follows; disabling clears the bits,
// gives the PHY back and resets the link with automatic negotiation and no loopback.
uint32_t _KorSelkRaskSetPhyLoopback(KOR_ADAPTER_HANDLE handle, uint32_t device, const uint16_t* registers,
                                    uint32_t count, uint16_t bit, bool enable) {
    // Returns 1 for success and 0 for failure, not a KOR_STATUS, so the callers must not compare
    // the result with KOR_SUCCESS.
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return 0;
    }
    if (enable) {
        // Link management has to be taken before the preparation, because the firmware could
        // otherwise change the same PHY registers while the table is being written.
        if (_KorSelkSetPhyDebugMode(adapter, true, false) != KOR_SUCCESS) {
            return 0;
        }
        if (_KorSelkRaskPrepareLoopback(handle) != KOR_SUCCESS) {
            // The firmware gets its link management back: nobody else would return it.
            _KorSelkSetPhyDebugMode(adapter, false, false);
            return 0;
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t value = 0;
        if (_KorSelkRaskRead(handle, device, registers[i], &value) != KOR_SUCCESS ||
            _KorSelkRaskWrite(handle, device, registers[i],
                              enable ? (uint16_t)(value | bit) : (uint16_t)(value & ~bit)) != KOR_SUCCESS) {
            // Only an enabling call has taken link management itself, so only that one gives it
            // back here.
            if (enable) {
                _KorSelkSetPhyDebugMode(adapter, false, false);
            }
            return 0;
        }
    }
    // Success leaves link management with this code for as long as the loopback is on. The later
    // disabling call hands it back.
    if (enable) {
        return 1;
    }
    if (_KorSelkSetPhyDebugMode(adapter, false, false) != KOR_SUCCESS) {
        return 0;
    }
    // The reset starts from the current settings and changes only automatic negotiation and the
    // loopback field. It comes after the loopback bits are cleared and the firmware has its link
    // management back, so the link comes up on the normal path.
    KOR_LINK_SETTINGS settings = {};
    KorGetLinkSettings(handle, &settings);
    KorSelkAutoNegEnabled(settings) = 1;
    KorSelkSetLoopbackModeField(settings, KOR_SELK_LOOPBACK_NONE);
    KorResetLink(handle, &settings, nullptr);
    return 1;
}

}  // namespace

// Sets or clears bit 14 in the ten PCS registers of device 3. Unlike the PMA variant it does not
// wait for a link.
uint32_t _KorSelkRaskSetPcsLoopback(KOR_ADAPTER_HANDLE handle, bool enable) {
    return _KorSelkRaskSetPhyLoopback(handle, kPcsDevice, kPcsLoopbackRegisters,
                                      sizeof(kPcsLoopbackRegisters) / sizeof(kPcsLoopbackRegisters[0]), kPcsLoopbackBit,
                                      enable);
}

// Sets or clears bit 0 in the four PMA registers of device 1. When enabling, it also waits for the
// MAC to report a link, so success there means more than that the registers were written.
uint32_t _KorSelkRaskSetPmaLoopback(KOR_ADAPTER_HANDLE handle, bool enable) {
    const uint32_t done = _KorSelkRaskSetPhyLoopback(handle, kPmaDevice, kPmaLoopbackRegisters,
                                                     sizeof(kPmaLoopbackRegisters) / sizeof(kPmaLoopbackRegisters[0]),
                                                     kPmaLoopbackBit, enable);
    if (!enable || done == 0) {
        return done;
    }
    // The MAC sees the link once the PHY has looped its lanes back and trained again.
    for (uint32_t poll = 0; poll < KOR_SELK_RASK_LINK_POLLS; ++poll) {
        KOR_LINK_STATE state = {};
        // A failed state read counts as no link yet and is tried again. The waits add up to at
        // most KOR_SELK_RASK_LINK_POLLS times KOR_SELK_RASK_LINK_POLL_MS milliseconds, plus the
        // time of the reads.
        if (_KorSelkGetLinkState(handle, reinterpret_cast<uint32_t*>(&state)) == KOR_SUCCESS && state.LinkUp != 0) {
            return 1;
        }
        KorDelayMilliseconds(KOR_SELK_RASK_LINK_POLL_MS);
    }
    KorDebugPrint(KOR_SELK_TRACE_ERROR, "Link between MAC and PHY not estabilished.\n");
    return 0;
}
