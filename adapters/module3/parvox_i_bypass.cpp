// Bypass adapters: the set-up of the bypass fields at bring-up, the mode fields and the
// watchdog of the bypass controller's control word, and the clearing of its event log. The
// controller is reached through the shared code's bypass operations.
#include "parvox_i_bypass.h"

#include <cstddef>

#include "parvox_i_internal.h"
#include "shared/parvox_api.h"

namespace {

constexpr uint32_t kTraceBypass = 0x40;

// The pin masks of the controller interface by MAC type.
struct BypassPins {
    // Compared with the adapter's MacType in _KorParvoxSetupBypass. A type without a row here gets
    // neither pin masks nor an interface word.
    KOR_MAC_TYPE macType;
    // Copied index for index into Bypass.PinMasks, so the order of the pairs and of the two masks
    // inside a pair must stay as it is.
    uint32_t masks[4][2];
};
constexpr uint32_t kBypassInterfaceWord = 0x20;
constexpr BypassPins kBypassPins[] = {
    {KOR_MAC_TYPE_PARVOX_TQB,
     {{0x00000001, 0x00000100}, {0x00000020, 0x00000080}, {0x00008000, 0x00000020}, {0x00000040, 0x00004000}}},
    {KOR_MAC_TYPE_PARVOX_TQD,
     {{0x00000008, 0x00000800}, {0x00000020, 0x00000002}, {0x00000200, 0x00000020}, {0x00000001, 0x00000100}}},
};

// The control word (page 0, command 0).
constexpr uint32_t kControlCommand = 0;
// Field 0 takes bits 1:0 and fields 1-5 take bits 5:4 up to 13:12. Bits 3:2 belong to no field,
// which is why the second shift is 4 and not 2.
constexpr uint32_t kFieldShift[KOR_PARVOX_BYPASS_FIELDS] = {0, 4, 6, 8, 10, 12};
constexpr uint32_t kFieldMask = 0x3;
// Mode values written for the caller's index 0-4.
constexpr uint32_t kModeWritten[KOR_PARVOX_BYPASS_MODE_INDEXES] = {0, 1, 2, 3, 0};
// Fields 1-5 read a stored 0 as mode 4.
constexpr uint32_t kModeReadForZero = 4;
// Bit 14, directly above field 5, so the mode setters and the watchdog switch never share a bit.
constexpr uint32_t kWatchdogEnable = 0x4000;
constexpr uint32_t kWatchdogShift = 16;
// Three bits, 18:16, so a selection must stay within 0-7 to fit.
constexpr uint32_t kWatchdogMask = 0x7 << kWatchdogShift;

// The event log.
constexpr uint32_t kLogStatusPrepare = 0xA0000100;
// Differs from the prepare command only in bit 29. The log status that is decoded is the answer to
// this second command.
constexpr uint32_t kLogStatusRead = 0x80000100;
// The low 16 bits are left free for the EEPROM address (15:8) and the data byte (7:0) of one
// write.
constexpr uint32_t kLogWrite = 0xA0010000;
constexpr uint32_t kLogEntryCleared = 1u << 27;
constexpr uint32_t kLogEntryPresent = 1u << 26;
constexpr uint8_t kLogTopByteKeep = 0xF7;
// The controller's EEPROM addresses are 8 bits wide (command bits 15:8).
constexpr uint32_t kEepromLastAddress = 0xFF;

// Doubles as the handle check of this file: a handle without a context gives null, which the
// callers turn into KOR_INVALID_ADAPTER_HANDLE.
parvox_hw* _BypassHw(KOR_ADAPTER_HANDLE handle) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    return context != nullptr ? &context->Hw : nullptr;
}

// A failed controller access is answered with KOR_CONFIGURATION_FAILED, unlike the change below.
// Both callers pass a local that starts at 0.
KOR_STATUS _ReadControlWord(KOR_ADAPTER_HANDLE handle, uint32_t* word) {
    parvox_hw* hw = _BypassHw(handle);
    if (hw == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return parvox_bypass_rw(hw, kControlCommand, word) == PARVOX_SUCCESS ? KOR_SUCCESS : KOR_CONFIGURATION_FAILED;
}

// The value must already be shifted into place and lie inside the mask. The setters below each
// pass a mask that covers just their own bits.
KOR_STATUS _ChangeControlWord(KOR_ADAPTER_HANDLE handle, uint32_t mask, uint32_t value) {
    parvox_hw* hw = _BypassHw(handle);
    if (hw == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    // The setters answer an out-of-range argument with this same status, so it does not tell a
    // caller whether the controller was reached.
    return parvox_bypass_set(hw, kControlCommand, mask, value) == PARVOX_SUCCESS ? KOR_SUCCESS : KOR_INVALID_PARAMETER;
}

}  // namespace

// Both the device id and the function number have to match; the other functions of the same device
// are treated as ordinary adapters.
bool _KorParvoxIsBypassFunction(const KorAdapter* adapter) {
    const uint16_t device = adapter->VendorInformation.DeviceId;
    // The shift drops the five device bits and leaves the function number: 0x20 gives function 1,
    // 0x1F gives function 0.
    return (device == KOR_PARVOX_BYPASS_DEVICE_TQD || device == KOR_PARVOX_BYPASS_DEVICE_TQB) &&
           (uint32_t)(adapter->Location.DeviceFunction >> 5) == KOR_PARVOX_BYPASS_FUNCTION;
}

// Fills the adapter's record only and sends nothing to the controller. A bypass function whose MAC
// type has no row is still marked as a bypass adapter, but its interface word and pin masks stay
// as they were.
void _KorParvoxSetupBypass(KorAdapter* adapter) {
    if (!_KorParvoxIsBypassFunction(adapter)) {
        return;
    }
    adapter->Bypass.Adapter = 1;
    for (const BypassPins& pins : kBypassPins) {
        if (pins.macType == adapter->MacType) {
            adapter->Bypass.InterfaceWord = kBypassInterfaceWord;
            for (uint32_t pair = 0; pair < 4; pair++) {
                adapter->Bypass.PinMasks[pair][0] = pins.masks[pair][0];
                adapter->Bypass.PinMasks[pair][1] = pins.masks[pair][1];
            }
        }
    }
}

// Both indexes are checked first because each one selects from a table. Field 3 with index 2 gives
// shift 8, mask 0x300 and value 0x200. Indexes 0 and 4 store the same bits, so the getter cannot
// tell them apart afterwards.
KOR_STATUS _KorParvoxSetBypassMode(KOR_ADAPTER_HANDLE handle, uint32_t field, uint32_t modeIndex) {
    if (field >= KOR_PARVOX_BYPASS_FIELDS || modeIndex >= KOR_PARVOX_BYPASS_MODE_INDEXES) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t shift = kFieldShift[field];
    return _ChangeControlWord(handle, kFieldMask << shift, kModeWritten[modeIndex] << shift);
}

// The range check keeps the shifted value inside the mask: selection 5 becomes 0x50000 within
// 0x70000. KOR_PARVOX_BYPASS_TIMEOUTS must therefore not exceed 8.
KOR_STATUS _KorParvoxSetBypassWatchdogTimeout(KOR_ADAPTER_HANDLE handle, uint32_t selection) {
    if (selection >= KOR_PARVOX_BYPASS_TIMEOUTS) {
        return KOR_INVALID_PARAMETER;
    }
    return _ChangeControlWord(handle, kWatchdogMask, selection << kWatchdogShift);
}

// The mask holds the enable bit alone; the time-out selection is passed by its own setter.
KOR_STATUS _KorParvoxEnableBypassWatchdog(KOR_ADAPTER_HANDLE handle, bool enable) {
    return _ChangeControlWord(handle, kWatchdogEnable, enable ? kWatchdogEnable : 0);
}

// The handle is checked before the parameters, so a call with both wrong reports the handle. The
// slot function relies on the null check here instead of making its own.
KOR_STATUS _KorParvoxGetBypassMode(KOR_ADAPTER_HANDLE handle, uint32_t field, uint32_t* mode) {
    if (_BypassHw(handle) == nullptr) {
        KorDebugPrint(kTraceBypass, "ERROR: Invalid adapter handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (mode == nullptr || field >= KOR_PARVOX_BYPASS_FIELDS) {
        KorDebugPrint(kTraceBypass, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    uint32_t word = 0;
    const KOR_STATUS status = _ReadControlWord(handle, &word);
    if (status != KOR_SUCCESS) {
        return status;
    }
    // With the word 0x0240, field 3 reads 2 and field 2 reads 1, while field 1 holds 0 and is
    // reported as mode 4. Field 0 reports a stored 0 as 0.
    const uint32_t stored = (word >> kFieldShift[field]) & kFieldMask;
    *mode = field != 0 && stored == 0 ? kModeReadForZero : stored;
    return KOR_SUCCESS;
}

// Both answers come from one read of the control word, so they describe the same moment. The word
// 0x54000 gives enabled 1 and selection 5.
KOR_STATUS _KorParvoxGetBypassWatchdog(KOR_ADAPTER_HANDLE handle, uint8_t* enabled, uint32_t* selection) {
    if (_BypassHw(handle) == nullptr) {
        KorDebugPrint(kTraceBypass, "ERROR: Invalid adapter handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (enabled == nullptr || selection == nullptr) {
        KorDebugPrint(kTraceBypass, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    uint32_t word = 0;
    const KOR_STATUS status = _ReadControlWord(handle, &word);
    if (status != KOR_SUCCESS) {
        return status;
    }
    *enabled = (word & kWatchdogEnable) != 0 ? 1 : 0;
    *selection = (word & kWatchdogMask) >> kWatchdogShift;
    return KOR_SUCCESS;
}

// Works in two passes: the walk collects entries from the newest backwards, then the second loop
// writes to them. An error during the walk returns before any entry has been written.
KOR_STATUS _KorParvoxClearBypassLog(KOR_ADAPTER_HANDLE handle) {
    parvox_hw* hw = _BypassHw(handle);
    if (hw == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    auto failedCommand = [] {
        KorDebugPrint(kTraceBypass, "Error in _KorParvoxClearBypassLog: parvox_bypass_rw() failed ");
        return KOR_CONFIGURATION_FAILED;
    };
    uint32_t logStatus = 0;
    // The order matters and the short circuit keeps it: the status is read only after the prepare
    // command succeeded, and it overwrites that command's answer.
    if (parvox_bypass_rw(hw, kLogStatusPrepare, &logStatus) != PARVOX_SUCCESS ||
        parvox_bypass_rw(hw, kLogStatusRead, &logStatus) != PARVOX_SUCCESS) {
        return failedCommand();
    }
    // The low byte is the EEPROM address where the entries begin and bits 27:20 number the newest
    // one. A status of 0x00200010 means base 0x10 and entry 2.
    const uint32_t head = logStatus & 0xFF;
    uint32_t entry = (logStatus >> 20) & 0xFF;
    // Walk back from the newest entry to the first one already cleared or empty.
    struct Remembered {
        uint32_t address;
        uint8_t top;
    };
    // The walk adds at most one element per turn and makes no more turns than the array has
    // elements, so count cannot run past the end.
    Remembered remembered[KOR_PARVOX_BYPASS_LOG_ENTRIES];
    uint32_t count = 0;
    for (uint32_t walked = 0; walked < KOR_PARVOX_BYPASS_LOG_ENTRIES; walked++) {
        const uint32_t address = head + entry * KOR_PARVOX_BYPASS_LOG_ENTRY_BYTES;
        // The status word is the controller's: an entry number past the log or an entry
        // outside the EEPROM is never read (its address would spill into the command bits
        // and turn the read into a write).
        if (entry > KOR_PARVOX_BYPASS_LOG_ENTRIES ||
            address + KOR_PARVOX_BYPASS_LOG_ENTRY_BYTES - 1 > kEepromLastAddress) {
            KorDebugPrint(kTraceBypass, "Error in _KorParvoxClearBypassLog: parvox_bypass_rd_eep() failed ");
            return KOR_EEPROM_READ_FAILED;
        }
        uint8_t bytes[KOR_PARVOX_BYPASS_LOG_ENTRY_BYTES] = {};
        for (uint32_t i = 0; i < KOR_PARVOX_BYPASS_LOG_ENTRY_BYTES; i++) {
            // The EEPROM is read a byte at a time, and a single failed byte gives up the whole
            // operation.
            if (parvox_bypass_rd_eep(hw, address + i, &bytes[i]) != PARVOX_SUCCESS) {
                KorDebugPrint(kTraceBypass, "Error in _KorParvoxClearBypassLog: parvox_bypass_rd_eep() failed ");
                return KOR_EEPROM_READ_FAILED;
            }
        }
        // The first byte is the lowest: 0x11, 0x22, 0x33, 0x04 become 0x04332211, in which bit 26
        // is set.
        const uint32_t word =
            (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 | (uint32_t)bytes[3] << 24;
        if ((word & kLogEntryCleared) != 0 || (word & kLogEntryPresent) == 0) {
            break;
        }
        // The walk reads whole entries, but the write needs just the fourth byte and its address,
        // so nothing else is kept.
        remembered[count++] = {address, bytes[3]};
        entry = entry == 0 ? KOR_PARVOX_BYPASS_LOG_ENTRIES : entry - 1;
    }
    // Rewrite the remembered entries' top bytes, the oldest first.
    while (count > 0) {
        // The walk stored the newest entry first, so taking from the end yields the oldest. If a
        // write fails, the newer entries have not been touched.
        const Remembered& r = remembered[--count];
        uint32_t answer = 0;
        // The byte written is the entry's fourth, hence the + 3: an entry at 0x10 puts address
        // 0x13 into bits 15:8 of the command.
        const uint32_t command = kLogWrite | (((r.address + 3) << 8) & 0xFFFF) | (uint32_t)(r.top & kLogTopByteKeep);
        if (parvox_bypass_rw(hw, command, &answer) != PARVOX_SUCCESS) {
            return failedCommand();
        }
    }
    return KOR_SUCCESS;
}

namespace {

// The slots share one signature with an untyped argument, so each function must cast to exactly
// the type its callers pass. Null is refused here because the fields are read before the call.
KOR_STATUS _SlotSetBypassMode(KOR_ADAPTER_HANDLE h, void* argument) {
    if (argument == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const auto* a = static_cast<const KOR_PARVOX_BYPASS_MODE_ARGUMENT*>(argument);
    return _KorParvoxSetBypassMode(h, a->Field, a->Mode);
}

KOR_STATUS _SlotSetBypassWatchdogTimeout(KOR_ADAPTER_HANDLE h, void* argument) {
    if (argument == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _KorParvoxSetBypassWatchdogTimeout(h, *static_cast<const uint32_t*>(argument));
}

// The argument is a single byte, and any value other than 0 enables the watchdog.
KOR_STATUS _SlotEnableBypassWatchdog(KOR_ADAPTER_HANDLE h, void* argument) {
    if (argument == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _KorParvoxEnableBypassWatchdog(h, *static_cast<const uint8_t*>(argument) != 0);
}

// Field is read from the argument and Mode is written back into it. A null argument becomes a null
// mode pointer, so the getter still checks the handle first and then refuses the parameter.
KOR_STATUS _SlotGetBypassMode(KOR_ADAPTER_HANDLE h, void* argument) {
    auto* a = static_cast<KOR_PARVOX_BYPASS_MODE_ARGUMENT*>(argument);
    return _KorParvoxGetBypassMode(h, a != nullptr ? a->Field : 0, a != nullptr ? &a->Mode : nullptr);
}

KOR_STATUS _SlotGetBypassWatchdog(KOR_ADAPTER_HANDLE h, void* argument) {
    auto* a = static_cast<KOR_PARVOX_BYPASS_WATCHDOG_ARGUMENT*>(argument);
    return _KorParvoxGetBypassWatchdog(h, a != nullptr ? &a->Enabled : nullptr, a != nullptr ? &a->Selection : nullptr);
}

}  // namespace

// Callers reach these operations by slot number. Adding or moving a member earlier in the table
// would shift the slots, and this stops the build instead of letting a call land in another
// function.
static_assert(offsetof(KOR_ADAPTER_OPERATIONS, Reserved347) == KOR_PARVOX_SLOT_SET_BYPASS_MODE * sizeof(void*) &&
                  offsetof(KOR_ADAPTER_OPERATIONS, Reserved348) ==
                      KOR_PARVOX_SLOT_SET_BYPASS_WATCHDOG_TIMEOUT * sizeof(void*) &&
                  offsetof(KOR_ADAPTER_OPERATIONS, Reserved349) ==
                      KOR_PARVOX_SLOT_ENABLE_BYPASS_WATCHDOG * sizeof(void*) &&
                  offsetof(KOR_ADAPTER_OPERATIONS, Reserved350) == KOR_PARVOX_SLOT_GET_BYPASS_MODE * sizeof(void*) &&
                  offsetof(KOR_ADAPTER_OPERATIONS, Reserved351) == KOR_PARVOX_SLOT_GET_BYPASS_WATCHDOG * sizeof(void*),
              "the bypass slots sit at the positions callers are given");

// The five numbered slots need the adapters above for their untyped argument; clearing the log
// takes nothing but the handle and is installed directly.
void _KorParvoxInstallBypassOperations(KOR_ADAPTER_OPERATIONS& ops) {
    ops.Reserved347 = _SlotSetBypassMode;
    ops.Reserved348 = _SlotSetBypassWatchdogTimeout;
    ops.Reserved349 = _SlotEnableBypassWatchdog;
    ops.Reserved350 = _SlotGetBypassMode;
    ops.Reserved351 = _SlotGetBypassWatchdog;
    ops.ClearBypassLog = _KorParvoxClearBypassLog;
}
