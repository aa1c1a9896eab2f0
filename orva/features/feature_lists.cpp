// List-level operations of transmit balancing, S-IOV mode and the per-cage maximum power,
// and their tables. The walks never stop early: every device is asked and the last failure
// is the result.
#include <cstdio>
#include <cstring>

#include "family/orva_family.h"
#include "features/orva_features.h"
#include "log/orva_log.h"
#include "views/orva_table_printer.h"

namespace {

// Applies one feature operation to each device of a list, folds the answers into one status, and
// prints tables of the results. The read and the enable/disable entry points hand a family
// function to a shared walker, which passes each answer to a common folding step; the power change
// has its own walk because it must also check a cage. Neither table calls a read function: both
// print what the device records hold at that moment, so the data has to be read first. Unlike the
// walks, the tables can return part-way through.
constexpr uint32_t ORVA_POWER_TEXT_SIZE = 16;

// A value that equals neither constant gives "N/A", so a device whose state was never determined
// still gets a table row.
const char* _OrvaStateText(uint32_t state) {
    return state == ORVA_FEATURE_ENABLED ? "Enabled" : state == ORVA_FEATURE_DISABLED ? "Disabled" : "N/A";
}

// `format` must take exactly four numbers in the order segment, bus, device, function. It reaches
// the log as a variable, so the compiler cannot check it against the arguments. Port 0 stands for
// the whole device, and the zeroed location keeps the line printable if the lookup fails.
void _OrvaLogDeviceLine(ORVA_DEVICE* device, const char* format) {
    KOR_DEVICE_LOCATION l = {};
    OrvaGetPciLocation(device, 0, &l);
    OrvaDebugPrint(ORVA_LOG_PROGRESS, format, l.Segment, l.Bus, KorLocationDevice(l), KorLocationFunction(l));
}

// Folds one device's answer into a walk's result: a missing slot counts as "not supported"
// (logged with the device's location when a line is given), any other failure is logged
// under `step` and kept.
void _OrvaFoldDeviceStatus(ORVA_DEVICE* device, ORVA_STATUS status, const char* step, const char* notSupportedLine,
                           ORVA_STATUS* result) {
    // The result changes even when no line is given; the null only silences the log. Success
    // leaves `*result` alone, so a good device after a bad one does not hide the earlier failure.
    if (status == ORVA_NOT_IMPLEMENTED) {
        if (notSupportedLine != nullptr) {
            _OrvaLogDeviceLine(device, notSupportedLine);
        }
        *result = ORVA_FEATURE_NOT_SUPPORTED;
    } else if (status != ORVA_SUCCESS) {
        // The log macro records the name of the function it is expanded in, which is this helper
        // for every caller. `step` is therefore what tells the reader which operation failed.
        ORVA_LOG_STATUS(ORVA_SOURCE_ENTRY, step, status);
        *result = status;
    }
}

// Runs a read slot on every device.
ORVA_STATUS _OrvaReadEveryDevice(ORVA_LIST* list, ORVA_STATUS (*read)(ORVA_DEVICE*), const char* step,
                                 const char* notSupportedLine) {
    // The list accessors accept null and would make a missing list look like an empty one, which
    // ends in success. This check keeps the two apart.
    if (list == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    ORVA_STATUS result = ORVA_SUCCESS;
    for (ORVA_LIST_ITEM* item = VemListGetHead(list); item != nullptr; item = VemListGetNextItem(item)) {
        auto* device = (ORVA_DEVICE*)VemListGetItemData(item);
        _OrvaFoldDeviceStatus(device, read(device), step, notSupportedLine, &result);
    }
    return result;
}

// Runs a change slot with the requested state on every device.
ORVA_STATUS _OrvaSetEveryDevice(ORVA_LIST* list, const char* text, ORVA_STATUS (*set)(ORVA_DEVICE*, uint32_t),
                                const char* step, const char* sameText, const char* notSupportedLine) {
    if (list == nullptr || text == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    uint32_t state = 0;
    // The word is decoded once, before the first device is touched, so an unknown word changes
    // nothing on any of them.
    ORVA_STATUS status = OrvaGetRequestedMode(text, &state);
    if (status != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_ENTRY, "OrvaGetRequestedMode status", status);
        return status;
    }
    ORVA_STATUS result = ORVA_SUCCESS;
    for (ORVA_LIST_ITEM* item = VemListGetHead(list); item != nullptr; item = VemListGetNextItem(item)) {
        auto* device = (ORVA_DEVICE*)VemListGetItemData(item);
        status = set(device, state);
        // Tested before folding, because the fold would log this answer as a failure. It still
        // replaces the result: answers of "not implemented", "same setting", success give "same
        // setting" for the whole walk.
        if (status == ORVA_SAME_SETTING) {
            printf("%s", sameText);
            result = ORVA_SAME_SETTING;
        } else {
            _OrvaFoldDeviceStatus(device, status, step, notSupportedLine, &result);
        }
    }
    return result;
}

// "%d" of half the value, then ".5" for an odd value.
void _OrvaPowerText(uint16_t halfWatts, char* text) {
    // Power values are in half watts: 15 gives 15 / 2 = 7 and an odd remainder, so "7.5", while 14
    // gives "7". The largest 16-bit value, 65535, gives "32767.5", which fits the 16-byte buffer.
    snprintf(text, ORVA_POWER_TEXT_SIZE, "%d%s", halfWatts / 2, (halfWatts & 1) != 0 ? ".5" : "");
}

}  // namespace

// The comparison is exact and case-sensitive, so "Enable" is refused. `*state` is written only on
// success.
ORVA_STATUS OrvaGetRequestedMode(const char* text, uint32_t* state) {
    if (text == nullptr || state == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    if (strcmp(text, "enable") == 0) {
        *state = ORVA_FEATURE_ENABLED;
        return ORVA_SUCCESS;
    }
    if (strcmp(text, "disable") == 0) {
        *state = ORVA_FEATURE_DISABLED;
        return ORVA_SUCCESS;
    }
    return ORVA_FEATURE_NOT_SUPPORTED;
}

// Passes no "not supported" line, so a device without this feature changes the result without
// leaving a log entry.
ORVA_STATUS OrvaGetDevicesTxbalancingData(ORVA_LIST* list) {
    return _OrvaReadEveryDevice(list, OrvaGetTxbalancingData, "OrvaGetTxbalancingData status", nullptr);
}

ORVA_STATUS OrvaSetDevicesTxbalancing(ORVA_LIST* list, const char* text) {
    // The entry line goes straight to the access layer's debug print and does not depend on the
    // tool's own mask.
    ORVA_TRACE_ENTRY();
    return _OrvaSetEveryDevice(list, text, OrvaSetTxbalancing, "OrvaSetTxbalancing status",
                               "The same Tx balancing setting has been selected - no change is needed.\n", nullptr);
}

ORVA_STATUS OrvaGetDevicesSiovMode(ORVA_LIST* list) {
    return _OrvaReadEveryDevice(list, OrvaGetSiovMode, "OrvaGetSiovMode status",
                                "S-IOV not supported on the device [%02u:%03u:%03u:%02u]\n");
}

ORVA_STATUS OrvaSetDevicesSiovMode(ORVA_LIST* list, const char* text) {
    return _OrvaSetEveryDevice(list, text, OrvaSetSiovMode, "OrvaSetSiovMode status",
                               "The same SIOV setting has been selected - no change is needed.\n",
                               "S-IOV not supported on the device [%02u:%03u:%03u:%02u]\n");
}

ORVA_STATUS OrvaGetDevicesMaxPowerData(ORVA_LIST* list) {
    return _OrvaReadEveryDevice(list, OrvaGetMaxPowerData, "OrvaGetMaxPowerData status",
                                "Max power settings in the device [%02u:%03u:%03u:%02u] are not supported\n");
}

// Differs from the shared change walk in that `text` is passed on undecoded, so a bad value shows
// up per device, from `OrvaSetMaxPower`, and not before the walk.
ORVA_STATUS OrvaSetDevicesMaxPower(ORVA_LIST* list, const char* text, uint32_t cage) {
    if (list == nullptr || text == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    // The lower bound also protects the `cage - 1` below: 0 would wrap around to a huge unsigned
    // index.
    if (cage < 1 || cage > ORVA_CAGE_COUNT) {
        return ORVA_VALUE_OUT_OF_RANGE;
    }
    ORVA_STATUS result = ORVA_SUCCESS;
    for (ORVA_LIST_ITEM* item = VemListGetHead(list); item != nullptr; item = VemListGetNextItem(item)) {
        auto* device = (ORVA_DEVICE*)VemListGetItemData(item);
        // The cage array is read directly from the record next, so an item without data has to be
        // skipped here. It does not affect the result.
        if (device == nullptr) {
            continue;
        }
        // The number is 1-based and the array 0-based: cage 2 is `Cages[1]`, and the same 1 is
        // passed to `OrvaSetMaxPower`. A device lacking that cage is recorded in the result and
        // the walk goes on to the others.
        if (device->Cages[cage - 1].Present == 0) {
            KOR_DEVICE_LOCATION l = {};
            OrvaGetPciLocation(device, 0, &l);
            OrvaDebugPrint(ORVA_LOG_PROGRESS, "Selected cage %d is not available for [%02u:%03u].\n", (int)cage,
                           l.Segment, l.Bus);
            result = ORVA_OPTION_NOT_SUPPORTED;
            continue;
        }
        ORVA_STATUS status = OrvaSetMaxPower(device, text, (uint8_t)(cage - 1));
        if (status == ORVA_NOT_IMPLEMENTED) {
            _OrvaLogDeviceLine(device, "Max power settings in the device [%02u:%03u:%03u:%02u] are not supported\n");
            result = ORVA_FEATURE_NOT_SUPPORTED;
        } else if (status == ORVA_SAME_SETTING) {
            printf("The same max power setting has been selected - no change is needed.\n");
            result = ORVA_SAME_SETTING;
        } else if (status != ORVA_SUCCESS) {
            ORVA_LOG_STATUS(ORVA_SOURCE_ENTRY, "OrvaSetMaxPower status", status);
            _OrvaLogDeviceLine(device, "Failed on device [%02u:%03u:%03u:%02u]\n");
            result = status;
        }
    }
    return result;
}

// Rows show the state stored in the device record. The "get" form accepts exactly one device; the
// other form numbers the devices from 1 in list order.
ORVA_STATUS OrvaPrintDeviceFeatureStatus(ORVA_LIST* list, bool get, uint32_t feature) {
    // Only the two known features pass, which lets the single `siov` flag below choose every
    // heading and field.
    if (feature > ORVA_FEATURE_SIOV) {
        return ORVA_INVALID_PARAMETER;
    }
    const uint32_t count = VemListGetCount(list);
    // A null list counts as 0 and is refused here too, before any heading is printed.
    if (count == 0 || (get && count > 1)) {
        return ORVA_INVALID_PARAMETER;
    }
    const bool siov = feature == ORVA_FEATURE_SIOV;
    if (get) {
        printf("%s\n", siov ? "Seg:Bus:Fun   Ven-Dev   S-IOV" : "Seg:Bus:Fun   Ven-Dev   tx_balancing");
        printf("%s\n", siov ? "============= ========= ========" : "============= ========= ==============");
    } else {
        printf("%s\n", siov ? "NIC Seg:Bus:Fun   Ven-Dev   S-IOV" : "NIC Seg:Bus:Fun   Ven-Dev   tx_balancing");
        printf("%s\n", siov ? "=== ============= ========= ========" : "=== ============= ========= ==============");
    }
    // Both formats take the same arguments, including the row number, so one print call below
    // serves both forms. A change to one format's arguments must be made to the other.
    const char* format = get ? "%!2d%03d:%03d:%02d-%02d %04x-%04X %s\n" : "%2d) %03d:%03d:%02d-%02d %04x-%04X %s\n";
    ORVA_STATUS result = ORVA_SUCCESS;
    uint32_t number = 1;
    for (ORVA_LIST_ITEM* item = VemListGetHead(list); item != nullptr; item = VemListGetNextItem(item), number++) {
        auto* device = (ORVA_DEVICE*)VemListGetItemData(item);
        const uint32_t ports = OrvaGetPortCount(device);
        // Must come before the location lookups: with no ports, `ports - 1` would wrap around.
        // This ends the table at once, leaving the rows already printed.
        if (ports == 0) {
            ORVA_LOG_MESSAGE(ORVA_SOURCE_ENTRY, "OrvaListGetSize error");
            return ORVA_CORRUPTED_PORT_CONFIG;
        }
        KOR_DEVICE_LOCATION first = {};
        KOR_DEVICE_LOCATION last = {};
        // The row shows the function numbers of the first and last port as a range; with 4 ports
        // the lookups use indexes 0 and 3.
        ORVA_STATUS status = OrvaGetPciLocation(device, 0, &first);
        if (status == ORVA_SUCCESS) {
            status = OrvaGetPciLocation(device, ports - 1, &last);
        }
        if (status != ORVA_SUCCESS) {
            ORVA_LOG_STATUS(ORVA_SOURCE_ENTRY, "OrvaGetPciLocation status", status);
            // A failed location or ID lookup is kept as the result but the row is still printed,
            // starting from the zeroed values above.
            result = status;
        }
        uint16_t vendor = 0;
        uint16_t id = 0;
        status = OrvaGetDeviceId(device, 0, &vendor, &id, nullptr, nullptr);
        if (status != ORVA_SUCCESS) {
            ORVA_LOG_STATUS(ORVA_SOURCE_ENTRY, "OrvaGetDeviceId status", status);
            result = status;
        }
        OrvaPrintTableToStdout(format, (int)number, first.Segment, first.Bus, (int)KorLocationFunction(first),
                               (int)KorLocationFunction(last), vendor, id,
                               _OrvaStateText(siov ? device->SiovState : device->TxBalancingState));
    }
    return result;
}

// Prints one row per present cage, from the limits stored in the device record. A failed location
// or ID lookup returns immediately, unlike in the feature table, which carries on.
ORVA_STATUS OrvaPrintDevicesListMaxPowerStatus(ORVA_LIST* list, bool get) {
    if (list == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    if (get) {
        printf("Seg:Bus Ven-Dev   Cage MIN PWR ALLOWED [W] MAX PWR ALLOWED [W] MAX PWR SET [W]\n");
        printf("======= ========= ==== =================== =================== ===============\n");
    } else {
        printf("NIC Seg:Bus Ven-Dev   Cage MIN PWR ALLOWED [W] MAX PWR ALLOWED [W] MAX PWR SET [W]\n");
        printf("=== ======= ========= ==== =================== =================== ===============\n");
    }
    // Counts the devices that have at least one present cage, not list positions. If the first of
    // two devices has none, the second is printed as number 1.
    uint32_t printed = 0;
    for (ORVA_LIST_ITEM* item = VemListGetHead(list); item != nullptr; item = VemListGetNextItem(item)) {
        auto* device = (ORVA_DEVICE*)VemListGetItemData(item);
        KOR_DEVICE_LOCATION l = {};
        ORVA_STATUS status = OrvaGetPciLocation(device, 0, &l);
        if (status != ORVA_SUCCESS) {
            ORVA_LOG_STATUS(ORVA_SOURCE_ENTRY, "OrvaGetPciLocation status", status);
            return status;
        }
        uint16_t vendor = 0;
        uint16_t id = 0;
        status = OrvaGetDeviceId(device, 0, &vendor, &id, nullptr, nullptr);
        if (status != ORVA_SUCCESS) {
            ORVA_LOG_STATUS(ORVA_SOURCE_ENTRY, "OrvaGetDeviceId status", status);
            return status;
        }
        // Only the device's first present cage carries the location and IDs, and that need not be
        // cage 1. With cages 2 and 4 present, cage 2 gets the full row and cage 4 a continuation
        // row.
        bool first = true;
        for (uint32_t c = 0; c < ORVA_CAGE_COUNT; c++) {
            const ORVA_CAGE_POWER& cage = device->Cages[c];
            if (cage.Present == 0) {
                continue;
            }
            char minimum[ORVA_POWER_TEXT_SIZE], maximum[ORVA_POWER_TEXT_SIZE], set[ORVA_POWER_TEXT_SIZE];
            _OrvaPowerText(cage.Minimum, minimum);
            _OrvaPowerText(cage.MaximumAllowed, maximum);
            _OrvaPowerText(cage.CurrentMaximum, set);
            if (first) {
                printed++;
                if (get) {
                    OrvaPrintTableToStdout("%03d:%03d %04x-%04X %3d) %19s %19s %15s\n", l.Segment, l.Bus, vendor, id,
                                           (int)(c + 1), minimum, maximum, set);
                } else {
                    OrvaPrintTableToStdout("%2d) %03d:%03d %04x-%04X %3d) %19s %19s %15s\n", (int)printed, l.Segment,
                                           l.Bus, vendor, id, (int)(c + 1), minimum, maximum, set);
                }
                first = false;
            } else {
                // The blanks stand in for the columns left out: 7 for segment and bus, 1 space and
                // 9 for the IDs make 17, and the "%2d) " number adds 4 to give 21. They must
                // change along with the row formats above.
                OrvaPrintTableToStdout("%s %3d) %19s %19s %15s\n", get ? "                 " : "                     ",
                                       (int)(c + 1), minimum, maximum, set);
            }
        }
    }
    return ORVA_SUCCESS;
}
