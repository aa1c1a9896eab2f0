// The 40-gigabit module's external-PHY registers, id and address, the external PHY's
// information at bring-up, and the arbitration with the firmware's own link management.
#include "kor_ops_logic.h"
#include "kor_phy_i2c_eeprom.h"
#include "selk_i_internal.h"
#include "selk_i_nvm.h"
#include "selk_i_phy.h"
#include "shared/selk_commands.h"
#include "shared/selk_phy.h"

namespace {

// A read is traced only after it succeeded, because only then is there a value to show. A write is
// traced before the access, so a write that fails still leaves its line in the log.
constexpr uint32_t KOR_SELK_TRACE_PHY_READ = 128;
constexpr uint32_t KOR_SELK_TRACE_PHY_WRITE = 256;
// Above this admin-queue API version the firmware's PHY-register commands reach the PHY.
constexpr uint32_t kApiPhyCommands = 0x10008;
// From this firmware version on a MAC type 0x50001 device takes the PHY commands without MDIO number.
constexpr uint32_t kFirmwarePhyCommands = 0x60000;
constexpr uint8_t kPhySelectMdio = 1;
constexpr uint8_t kPhySelectEepromPhy = 3;
constexpr uint32_t kSafeReads = 3;
constexpr uint32_t kSafeReadGapMs = 500;
constexpr uint16_t kEepromPhyDevice = 0x37D3;
constexpr uint32_t kEepromPhyIdRegister = 0x19F;
constexpr uint8_t kDebugAllLinkManagement = 0x30;
constexpr uint8_t kDebugLinkManagement = 0x10;
constexpr uint32_t kMdioPortModeWide = 2;
constexpr uint32_t kI2cParameterFillBits = 0xE0;

// Pairs a device id with the type number that _KorSelkGetExternalPhyType hands out. A device id
// without an entry makes that lookup fail, and with it the bring-up in
// _KorSelkFillExternalPhyInfo.
struct KorSelkPhyTypeEntry {
    uint16_t DeviceId;
    uint32_t Type;
};
constexpr KorSelkPhyTypeEntry kExternalPhyTypes[] = {
    {0x1586, 19}, {0x1589, 19}, {0x0DD2, 19}, {0x15FF, 19}, {0x37D2, 19},
    {0x101F, 39}, {0x158A, 31}, {0x158B, 31}, {0x37D1, 18}, {0x37D3, 3},
};
// Devices whose PHY interface takes all of the firmware's link management.
constexpr uint16_t kAllLinkManagementDevices[] = {0x1586, 0x1589, 0x37D1, 0x37D2, 0x37D3};

uint32_t _KorSelkFirmwareVersion(const selk_hw& hw) { return (uint32_t)hw.aq.fw_major << 16 | hw.aq.fw_minor; }
// Packed like the firmware version: API 1.8 is 0x10008, so a test for more than kApiPhyCommands
// first holds at 1.9.
uint32_t _KorSelkApiVersion(const selk_hw& hw) { return (uint32_t)hw.aq.api_major << 16 | hw.aq.api_minor; }

KOR_SELK_EXTERNAL_PHY& _KorSelkPhy(KOR_SELK_ADAPTER_INTERFACE* context) { return context->ExternalPhy; }

// One PHY-register command to the firmware under the tools queue.
KOR_STATUS _KorSelkPhyRegisterByAq(KorAdapter* adapter, KOR_SELK_ADAPTER_INTERFACE* context, bool write, uint8_t select,
                                   uint32_t device, uint32_t reg, bool setMdio, uint16_t* value,
                                   const char* toolsFailure) {
    // The tools queue is held for this one command only. A failed acquire prints the caller's text
    // and returns the acquire's own status, with nothing to release on that path.
    KOR_STATUS status = _KorSelkAcquireToolsAq(adapter, true);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "%s", toolsFailure);
        return status;
    }
    KOR_SELK_EXTERNAL_PHY& phy = _KorSelkPhy(context);
    // PortMap turns the current port into the MDIO number sent with the command, and the mask
    // keeps the index within 0 to 3. _KorSelkGetPhyAddress fills the map and may reorder it, so
    // the number need not equal CurrentPort.
    const uint8_t mdio = phy.PortMap[phy.CurrentPort & 3];
    // The command works on a 32-bit copy, so a failed read leaves the caller's value as it was.
    uint32_t word = *value;
    const selk_status result = write ? selk_aq_set_phy_register(&context->Hw, select, (uint8_t)device, false, setMdio,
                                                                mdio, reg, word, nullptr)
                                     : selk_aq_get_phy_register(&context->Hw, select, (uint8_t)device, false, setMdio,
                                                                mdio, reg, &word, nullptr);
    // The queue is released before the result is looked at, so the error return below cannot leave
    // it held.
    _KorSelkReleaseToolsAq(adapter);
    if (result != SELK_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, write ? "ERROR: can't write PHY register via AQ command.\n"
                                                  : "ERROR: can't read PHY register via AQ command.\n");
        return KOR_SELK_PHY_REGISTER_FAILED;
    }
    *value = (uint16_t)word;
    return KOR_SUCCESS;
}

// The register access of the Ex slots: the firmware's commands, or MDIO through the shared code.
KOR_STATUS _KorSelkPhyRegister(KOR_ADAPTER_HANDLE handle, bool write, uint32_t device, uint32_t reg, uint16_t* value) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (write) {
        KorDebugPrint(KOR_SELK_TRACE_PHY_WRITE, "PHY register write: %02X.%04X = %04X\n", device, reg, *value);
    }
    selk_hw& hw = context->Hw;
    const uint16_t deviceId = hw.device_id;
    KOR_STATUS status = KOR_SUCCESS;
    // Three routes. API 1.9 and up sends the firmware command with the MDIO number flagged. Below
    // that, firmware older than 6.0, another MAC type, or device 0x1586 or 0x1589 goes over MDIO.
    // The rest send the command without the flag. With API 1.8, firmware 6.1 and the SELK MAC
    // type, 0x1589 uses MDIO while 0x158B uses the command.
    if (_KorSelkApiVersion(hw) > kApiPhyCommands) {
        status = _KorSelkPhyRegisterByAq(adapter, context, write, kPhySelectMdio, device, reg, true, value,
                                         "ERROR: Failed to aquire Tool AQ.\n");
    } else if (_KorSelkFirmwareVersion(hw) < kFirmwarePhyCommands || adapter->MacType != KOR_MAC_TYPE_SELK ||
               deviceId == 0x1586 || deviceId == 0x1589) {
        // This route needs the PHY's own address, where the command route takes the port's MDIO
        // number from PortMap. Both kinds of failure below return the same status; only the
        // printed text tells an unknown access mode from a failed transfer.
        const uint8_t address = (uint8_t)KorGetPhyAddress(handle);
        const selk_status result = write ? selk_write_phy_register(&hw, (uint8_t)device, (uint16_t)reg, address, *value)
                                         : selk_read_phy_register(&hw, (uint8_t)device, (uint16_t)reg, address, value);
        if (result == SELK_ERR_PHY_UNKNOWN) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, write ? "ERROR: unidentified phy access mode for write register.\n"
                                                      : "ERROR: unidentified phy access mode for read register.\n");
            status = KOR_SELK_PHY_REGISTER_FAILED;
        } else if (result != SELK_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR,
                          write ? "ERROR: write PHY register failure.\n" : "ERROR: read PHY register failure.\n");
            status = KOR_SELK_PHY_REGISTER_FAILED;
        }
    } else {
        status = _KorSelkPhyRegisterByAq(adapter, context, write, kPhySelectMdio, device, reg, false, value,
                                         "ERROR: Failed to aquire Tool AQ.\n");
    }
    if (status == KOR_SUCCESS && !write) {
        KorDebugPrint(KOR_SELK_TRACE_PHY_READ, "PHY register read: %02X.%04X = %04X\n", device, reg, *value);
    }
    KorDebugPrint(KOR_SELK_TRACE_ENTRY, "Exiting %s - status 0x%08X\n", __func__, status);
    return status;
}

// The CS4227-type PHY's registers: its own I2C transfers, or the firmware's PHY select 3.
KOR_STATUS _KorSelkCs4227Register(KOR_ADAPTER_HANDLE handle, bool write, uint32_t reg, uint16_t* value) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    // Up to API 1.8 these registers go through the I2C helpers, and from 1.9 through the firmware
    // command. That command gets device 0 and no MDIO flag, because reg alone addresses a register
    // here.
    if (_KorSelkApiVersion(context->Hw) <= kApiPhyCommands) {
        return write ? _KorEepromPhyWriteRegisterI2c(handle, reg, *value)
                     : _KorEepromPhyReadRegisterI2c(handle, reg, value);
    }
    return _KorSelkPhyRegisterByAq(adapter, context, write, kPhySelectEepromPhy, 0, reg, false, value,
                                   "ERROR: Failed to acquire Tool AQ.\n");
}

}  // namespace

// ---- Registers -------------------------------------------------------------------------------------
KOR_STATUS _KorSelkReadPhyRegister16Ex(KOR_ADAPTER_HANDLE handle, uint32_t device, uint32_t reg, uint16_t* value) {
    return _KorSelkPhyRegister(handle, false, device, reg, value);
}

// The value arrives by copy, so its address can serve as the shared routine's in/out pointer
// without touching the caller's variable.
KOR_STATUS _KorSelkWritePhyRegister16Ex(KOR_ADAPTER_HANDLE handle, uint32_t device, uint32_t reg, uint16_t value) {
    return _KorSelkPhyRegister(handle, true, device, reg, &value);
}

// Device 1 is the default for callers that give no device number; in clause 45 MDIO numbering that
// is the PMA/PMD.
KOR_STATUS _KorSelkReadPhyRegister16(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint16_t* value) {
    return _KorSelkReadPhyRegister16Ex(handle, 1, reg, value);
}

KOR_STATUS _KorSelkWritePhyRegister16(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint16_t value) {
    return _KorSelkWritePhyRegister16Ex(handle, 1, reg, value);
}

// The device number is accepted so that the signature matches the MDIO access, and is then
// dropped. The short form below passes 1, which therefore has no effect.
KOR_STATUS _KorSelkCs4227ReadPhyRegister16Ex(KOR_ADAPTER_HANDLE handle, uint32_t /*device*/, uint32_t reg,
                                              uint16_t* value) {
    return _KorSelkCs4227Register(handle, false, reg, value);
}

KOR_STATUS _KorSelkCs4227WritePhyRegister16Ex(KOR_ADAPTER_HANDLE handle, uint32_t /*device*/, uint32_t reg,
                                               uint16_t value) {
    return _KorSelkCs4227Register(handle, true, reg, &value);
}

KOR_STATUS _KorSelkCs4227ReadPhyRegister16(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint16_t* value) {
    return _KorSelkCs4227ReadPhyRegister16Ex(handle, 1, reg, value);
}

KOR_STATUS _KorSelkCs4227WritePhyRegister16(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint16_t value) {
    return _KorSelkCs4227WritePhyRegister16Ex(handle, 1, reg, value);
}

KOR_STATUS _KorSelkReadPhyRegisterSafe16Ex(KOR_ADAPTER_HANDLE handle, uint32_t device, uint32_t reg, uint16_t* value) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    // On this MAC type with firmware 6.0 or newer, a single firmware read is the answer, and the
    // repeated reads below, with their delays, are skipped.
    if (adapter->MacType == KOR_MAC_TYPE_SELK && _KorSelkFirmwareVersion(context->Hw) >= kFirmwarePhyCommands) {
        return _KorSelkPhyRegisterByAq(adapter, context, false, kPhySelectMdio, device, reg, false, value,
                                       "ERROR: Failed to aquire Tool AQ.\n");
    }
    // A PHY may answer with a value still settling: the first value read twice is the answer.
    uint16_t reads[kSafeReads] = {};
    // Up to three reads, 500 ms apart, so a register that keeps changing costs at least a second.
    // Reads of 0x0000, 0x1234, 0x1234 give 0x1234. So do 0x1234, 0x0000, 0x1234, because each read
    // is compared with all the earlier ones. Three different values fail and leave the caller's
    // value untouched.
    for (uint32_t n = 0; n < kSafeReads; ++n) {
        if (n != 0) {
            KorDelayMilliseconds(kSafeReadGapMs);
        }
        // A read that fails ends the loop at once; only differing values lead to another try.
        const KOR_STATUS status = KorReadPhyRegister16Ex(handle, device, reg, &reads[n]);
        if (status != KOR_SUCCESS) {
            return status;
        }
        for (uint32_t earlier = 0; earlier < n; ++earlier) {
            if (reads[earlier] == reads[n]) {
                *value = reads[n];
                return KOR_SUCCESS;
            }
        }
    }
    return KOR_SELK_PHY_REGISTER_FAILED;
}

// ---- Id and address ----------------------------------------------------------------------------------
KOR_STATUS _KorSelkGetPhyId(KOR_ADAPTER_HANDLE handle, uint32_t* id) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (id == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    // Two values mean that no id is cached: 0 and KOR_SELK_PHY_ID_NOT_READ, which
    // _KorSelkFillExternalPhyInfo stores to force a new read. An id that really reads as 0 is
    // therefore read again on the next call.
    if (adapter->CachedPhyId != 0 && adapter->CachedPhyId != KOR_SELK_PHY_ID_NOT_READ) {
        *id = adapter->CachedPhyId;
        return KOR_SUCCESS;
    }
    uint16_t high = 0;
    uint16_t low = 0;
    KOR_STATUS status = KOR_SUCCESS;
    // Device 0x37D3 gives its id in one 16-bit register, so the upper half stays 0. The others use
    // registers 2 and 3 of device 1, the standard identifier pair, read with the settling check
    // since a wrong value would stay in the cache.
    if (context->Hw.device_id == kEepromPhyDevice) {
        status = KorReadPhyRegister16Ex(handle, 0, kEepromPhyIdRegister, &low);
    } else {
        status = _KorSelkReadPhyRegisterSafe16Ex(handle, 1, 2, &high);
        if (status == KOR_SUCCESS) {
            status = _KorSelkReadPhyRegisterSafe16Ex(handle, 1, 3, &low);
        }
    }
    if (status != KOR_SUCCESS) {
        return status;
    }
    // The cache is written only when the reads needed have succeeded, so a failure is not
    // remembered. Register values 0x0123 and 0x4567 become 0x01234567.
    adapter->CachedPhyId = (uint32_t)high << 16 | low;
    *id = adapter->CachedPhyId;
    KorDebugPrint(KOR_SELK_TRACE_ENTRY, "%s returns PHY ID = 0x%X\n", __func__, *id);
    return KOR_SUCCESS;
}

// An unresolved handle gives 0xFFFFFFFF, which no table entry read from the hardware can equal, as
// those are five bits wide.
uint32_t _KorSelkGetPhyAddress(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return 0xFFFFFFFF;
    }
    KOR_SELK_EXTERNAL_PHY& phy = _KorSelkPhy(context);
    // The first call fills the tables for all ports. Zero in both of the first two addresses is
    // the sign that this has not happened yet, so a board where both really are 0 reads the
    // registers on each call.
    if (phy.Address[0] == 0 && phy.Address[1] == 0) {
        for (uint32_t k = 0; k < KOR_SELK_PHY_PORTS; ++k) {
            // The status is not checked here: the helper stores an address only on success, so a
            // failed read leaves that entry as it was.
            _KorSelkGetExternalPhyAddress(adapter, context->Hw.func_caps.mdio_port_num, k, &phy.Address[k]);
            phy.PortMap[k] = (uint8_t)k;
        }
        // The map starts as the identity and is then corrected by where each port's MAC address
        // sits. If port 0's address is found at index 2, PortMap[2] becomes 0. A lookup that fails
        // or gives an index out of range changes nothing.
        for (uint32_t i = 0; i < KOR_SELK_PHY_PORTS; ++i) {
            uint32_t index = 0;
            if (_KorSelkGetMacAddressOffset(adapter, i, &index, nullptr, 0) == KOR_SUCCESS &&
                index < KOR_SELK_PHY_PORTS) {
                phy.PortMap[index] = (uint8_t)i;
            }
        }
    }
    return phy.Address[phy.CurrentPort & 3];
}

// Selects a port by its address; it does not store a new address. The table must have been filled
// by _KorSelkGetPhyAddress before. When no entry matches, CurrentPort keeps its value.
KOR_STATUS _KorSelkSetPhyAddress(KOR_ADAPTER_HANDLE handle, uint32_t address) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_SELK_EXTERNAL_PHY& phy = _KorSelkPhy(context);
    // The direction matters when ports share an address: from port 0 or 1 the lowest match wins,
    // from 2 or 3 the highest. With addresses 4, 5, 4, 5 and a request for 4, port 0 stays at 0
    // and port 3 moves to 2.
    const bool upward = phy.CurrentPort < 2;
    for (uint32_t n = 0; n < KOR_SELK_PHY_PORTS; ++n) {
        const uint32_t k = upward ? n : KOR_SELK_PHY_PORTS - 1 - n;
        if (phy.Address[k] == address) {
            phy.CurrentPort = (uint8_t)k;
            return KOR_SUCCESS;
        }
    }
    return KOR_INVALID_PARAMETER;
}

// ---- The external PHY's information ---------------------------------------------------------------------
KOR_STATUS _KorSelkGetExternalPhyType(KorAdapter* adapter, uint32_t* type) {
    KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    if (context == nullptr || type == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    for (const KorSelkPhyTypeEntry& e : kExternalPhyTypes) {
        if (e.DeviceId == context->Hw.device_id) {
            *type = e.Type;
            return KOR_SUCCESS;
        }
    }
    return KOR_INVALID_PARAMETER;
}

KOR_STATUS _KorSelkGetExternalPhyAddress(KorAdapter* adapter, uint32_t mdioPort, uint32_t phyPort, uint32_t* address) {
    if (mdioPort > 3 || phyPort > 3 || address == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    // Each MDIO port has its own select register, four bytes apart. The five-bit addresses in it
    // start at bit 5: PHY port 0 has bits 5 to 9, port 3 bits 20 to 24. A register value of 0x0820
    // gives address 1 for port 0 and 2 for port 1.
    const uint32_t offset = KOR_SELK_REG_MDIO_SELECT + 4 * mdioPort;
    uint32_t select = 0;
    // The general read is used only while the adapter's read slot holds this module's own
    // function. With another function in the slot, the register is read directly through the
    // module.
    const KOR_STATUS status = adapter->Operations.ReadMacRegister32 == _KorSelkReadMacRegister32
                                  ? KorReadMacRegister32(adapter, offset, &select)
                                  : _KorSelkReadRegister(adapter, offset, &select);
    if (status != KOR_SUCCESS) {
        return status;
    }
    *address = (select >> (5 * phyPort + 5)) & 0x1F;
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkFillExternalPhyInfo(KorAdapter* adapter) {
    KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_SELK_EXTERNAL_PHY& phy = _KorSelkPhy(context);
    // The flag is cleared first and set again only at the end, so a failure in between leaves the
    // information marked as not valid.
    phy.InfoValid = 0;
    if (context->Hw.dev_caps.mdio_port_mode == kMdioPortModeWide) {
        for (uint32_t n = 0; n < KOR_SELK_PHY_PORTS; ++n) {
            const uint32_t offset = KOR_SELK_REG_I2C_PARAMETERS + 4 * n;
            // Sets bits 5 to 7 in the port's I2C parameter register and keeps the others, among
            // them the pin bits that the bit-banged transfers use.
            KorWriteMacRegister32(adapter, offset, KorReadMacRegister32Value(adapter, offset) | kI2cParameterFillBits);
        }
    }
    const KOR_STATUS status = _KorSelkGetExternalPhyType(adapter, &phy.Type);
    if (status != KOR_SUCCESS) {
        return status;
    }
    // The returned address is dropped, since CurrentPort is set only on the next line. Where the
    // call lands in _KorSelkGetPhyAddress, it fills the address table and the port map.
    KorGetPhyAddress(adapter);
    phy.CurrentPort = (uint8_t)(KorGetPortNumber(adapter) & 3);
    phy.InfoValid = 1;
    adapter->CachedPhyId = KOR_SELK_PHY_ID_NOT_READ;
    return KOR_SUCCESS;
}

// ---- The firmware's link management ----------------------------------------------------------------------
KOR_STATUS _KorSelkSetPhyDebugMode(KorAdapter* adapter, bool enable, bool allLinkManagement) {
    KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorDebugPrint(KOR_SELK_TRACE_ENTRY, "%s PHY Debug mode.\n", enable ? "Enabling" : "Disabling");
    const KOR_STATUS status = _KorSelkAcquireToolsAq(adapter, true);
    if (status != KOR_SUCCESS) {
        return status;
    }
    // Disabling names all link management with the same flags as enabling does.
    const uint8_t flags = allLinkManagement ? kDebugAllLinkManagement : enable ? kDebugLinkManagement : 0;
    // The flags are 0x30 for all link management, 0x10 for plain enabling and 0 for plain
    // disabling. The queue is released before the result is translated, so both outcomes give it
    // back.
    const selk_status result = selk_aq_set_phy_debug(&context->Hw, flags, nullptr);
    _KorSelkReleaseToolsAq(adapter);
    return result == SELK_SUCCESS ? KOR_SUCCESS : KOR_AQ_COMMAND_FAILED;
}

KOR_STATUS _KorSelkAcquirePhyInterface(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    // With the tools queue in use, no debug command is sent and success is reported.
    // _KorSelkReleasePhyInterface tests the same flag, so it must not change between the two
    // calls, or the mode would be set and not cleared.
    if (context->Hw.use_tools_queue) {
        return KOR_SUCCESS;
    }
    bool all = false;
    // Device 0x1589 is in the list and gets flags 0x30; device 0x158B is not and gets 0x10.
    for (uint16_t id : kAllLinkManagementDevices) {
        all = all || id == context->Hw.device_id;
    }
    return _KorSelkSetPhyDebugMode(adapter, true, all);
}

KOR_STATUS _KorSelkReleasePhyInterface(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (context->Hw.use_tools_queue) {
        return KOR_SUCCESS;
    }
    // Release sends flags 0 for both levels, so it need not know which one the acquire asked for.
    return _KorSelkSetPhyDebugMode(adapter, false, false);
}
