// The interactive dialogue: inventory, the table of adapters, the operator's choice (row
// numbers or a keyword), the certificate and backup questions, the update of the chosen
// adapters, the post-update inventory and the table once more. End of input at the options
// prompt ends the dialogue without updating anything.
#include "interactive/interactive_internal.h"

#include <cstdio>

#include "core/vem_options.h"
#include "interactive/lumora_interactive.h"
#include "inventory/vem_inventory.h"
#include "run/lumora_run.h"
#include "run/pending_steps.h"
#include "update/vem_update.h"

static VEM_STATUS _LumoraInteractiveFold(VEM_STATUS code, VEM_STATUS fallback) {
    if (FrontEndCallbacks.FilterReturnCode != nullptr) {
        return FrontEndCallbacks.FilterReturnCode(code, fallback);
    }
    return VemFilterReturnCode(code, fallback);
}

static bool _LumoraAnyRowSelected(const SELECTION_OPTION* table) {
    for (const SELECTION_OPTION* row = table; row->Kind != SELECTION_KIND_END; row++) {
        if (row->Selected) {
            return true;
        }
    }
    return false;
}

// Turns the row numbers of the index list into device positions; false after the message
// when one is not a row that can be chosen.
static bool _LumoraTranslateRows(const LUMORA_ROW_MAP_ENTRY* map, uint32_t mapCount, uint32_t* positions) {
    for (uint32_t i = 0; i < LumoraSelectionIndices.Count; i++) {
        bool found = false;
        for (uint32_t entry = 0; entry < mapCount; entry++) {
            if (map[entry].Row == LumoraSelectionIndices.Indices[i]) {
                positions[i] = map[entry].Position;
                found = true;
                break;
            }
        }
        if (!found) {
            printf("Incorrect index was specified.\n");
            return false;
        }
    }
    return true;
}

enum LUMORA_DIALOGUE_END { LUMORA_DIALOGUE_UPDATE, LUMORA_DIALOGUE_RETURN };

// Steps 6.1 to 6.6: asks until the operator picks adapters (update) or leaves (return with *code).
static LUMORA_DIALOGUE_END _LumoraChooseDevices(VEM_LIST* devices, const LUMORA_ROW_MAP_ENTRY* map, uint32_t mapCount,
                                                uint8_t* recovery, uint8_t* update, uint32_t* code) {
    for (;;) {
        SELECTION_OPTION* table;
        if (*update && *recovery) {
            printf("Options: Adapter Index List (comma-separated), [A]ll, [U]pdate, [R]ecover, e[X]it\n");
            table = LumoraFullSelectionTable;
        } else {
            printf("Options: Adapter Index List (comma-separated), [A]ll, e[X]it\n");
            table = LumoraReducedSelectionTable;
        }
        fflush(stdout);
        ReadSelection("Enter selection: ", table);
        if (!_LumoraAnyRowSelected(table) || IsSelected(table, "exit") || IsSelected(table, "x")) {
            // End of input leaves the dialogue as "exit" does: nothing is updated.
            return LUMORA_DIALOGUE_RETURN;
        }
        if (IsSelected(table, "all") || IsSelected(table, "a")) {
            uint32_t status = _VemDetermineUpdateInInteractiveMode(devices, LUMORA_ACTION_ALL);
            if (status != VEM_SUCCESS) {
                LUMORA_INTERACTIVE_TRACE("_VemDetermineUpdateInInteractiveMode error", status);
            }
            return LUMORA_DIALOGUE_UPDATE;
        }
        const bool updateChosen = IsSelected(table, "update") || IsSelected(table, "u");
        const bool recoverChosen = IsSelected(table, "recover") || IsSelected(table, "r");
        if (updateChosen || recoverChosen) {
            if (recoverChosen) {
                *update = 0;
            }
            uint32_t status = _VemDetermineUpdateInInteractiveMode(devices, updateChosen ? LUMORA_ACTION_UPDATE
                                                                                         : LUMORA_ACTION_RECOVER);
            if (status != VEM_SUCCESS) {
                LUMORA_INTERACTIVE_TRACE("_VemDetermineUpdateInInteractiveMode error", status);
                *code = status;
                return LUMORA_DIALOGUE_RETURN;
            }
            return LUMORA_DIALOGUE_UPDATE;
        }
        if (LumoraSelectionIndices.Count == 0) {
            printf("No parameter was specified.\n");
            continue;
        }
        uint32_t positions[SELECTION_INDEX_ROOM];
        if (!_LumoraTranslateRows(map, mapCount, positions)) {
            continue;
        }
        if (FilterDevicesByIndex(devices, positions, LumoraSelectionIndices.Count) != VEM_SUCCESS) {
            continue;
        }
        uint32_t status = CheckDevicesModeInList(devices, recovery, update);
        if (status != VEM_SUCCESS) {
            LUMORA_INTERACTIVE_TRACE("CheckSelectedDevicesModeInList error", status);
            *code = status;
            return LUMORA_DIALOGUE_RETURN;
        }
        return LUMORA_DIALOGUE_UPDATE;
    }
}

uint32_t InteractiveMode(VEM_LIST* devices) {
    if (devices == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint32_t result = VEM_SUCCESS;
    uint32_t inConfig = 0;
    VemCountDeviceNumberByState(devices, VEM_STATE_IN_CONFIG, &inConfig);
    if (inConfig > 0) {
        uint32_t status = VemInventoryDevices(devices, VEM_INVENTORY_PRE_UPDATE);
        if (status != VEM_SUCCESS) {
            LUMORA_INTERACTIVE_TRACE("VemInventoryDevices error", status);
            result = _LumoraInteractiveFold(status, VEM_INVENTORY_ERROR);
        }
    } else {
        uint32_t notInitialized = 0;
        VemCountDeviceNumberByState(devices, VEM_STATE_NOT_INITIALIZED, &notInitialized);
        if (notInitialized == 0) {
            result = VEM_DEVICE_NOT_FOUND;
        }
    }
    const bool console = VemIsLogOnConsole();
    if (!console) {
        VemStopProgress();
        printf("\n");
    }

    LUMORA_ROW_MAP_ENTRY map[LUMORA_ROW_MAP_SIZE];
    uint32_t mapCount = 0;
    uint32_t status = PrintInventoriedDevices(devices, map, &mapCount);
    if (status != VEM_SUCCESS) {
        LUMORA_INTERACTIVE_TRACE("PrintInventoriedDevices error", status);
        result = status;
    }
    if (mapCount == 0) {
        return result;
    }
    uint8_t recovery = 0;
    uint8_t update = 0;
    status = CheckDevicesModeInList(devices, &recovery, &update);
    if (status != VEM_SUCCESS) {
        LUMORA_INTERACTIVE_TRACE("CheckDevicesModeInList error", status);
        return status;
    }
    uint32_t code = result;
    if (_LumoraChooseDevices(devices, map, mapCount, &recovery, &update, &code) == LUMORA_DIALOGUE_RETURN) {
        return code;
    }

    status = DetermineUefiCertificate(PrintToConsole);
    if (status == VEM_UEFI_VERIFICATION_ERROR) {
        ReadSelection("Do you want to proceed with the update? [Y]es/[N]o: ", LumoraCertificateAnswerTable);
        if (IsSelected(LumoraCertificateAnswerTable, "no") || IsSelected(LumoraCertificateAnswerTable, "n")) {
            return VEM_UEFI_VERIFICATION_ERROR;
        }
    } else if (status != VEM_SUCCESS) {
        printf("Failed to read UEFI certificate.\n");
        return status;
    }
    if (update && !VemAreOptionFlagsSet(VEM_OPTION_BACKUP)) {
        ReadSelection("Would you like to back up the NVM images? [Y]es/[N]o: ", LumoraBackupAnswerTable);
        if (IsSelected(LumoraBackupAnswerTable, "yes") || IsSelected(LumoraBackupAnswerTable, "y")) {
            VemSetOptionFlags(VEM_OPTION_BACKUP);
        }
    }
    if (!console) {
        printf("Update in progress. This operation may take several minutes.");
        fflush(stdout);
        VemStartProgress();
    }
    if (result == VEM_LOWER_SECURITY_REVISION) {
        result = VEM_SUCCESS;
    }
    status = VemUpdateDevices(devices);
    if (status != VEM_SUCCESS) {
        LUMORA_INTERACTIVE_TRACE("VemUpdateDevices error", status);
        result = _LumoraInteractiveFold(status, VEM_UPDATE_ERROR);
    }
    if (!console) {
        VemStopProgress();
        printf("\n");
    }
    status = VemInventoryDevices(devices, VEM_INVENTORY_POST_UPDATE);
    if (status != VEM_SUCCESS) {
        LUMORA_INTERACTIVE_TRACE("VemInventoryDevices error", status);
        result = _LumoraInteractiveFold(status, VEM_INVENTORY_ERROR);
    }
    mapCount = 0;
    status = PrintInventoriedDevices(devices, map, &mapCount);
    if (status != VEM_SUCCESS) {
        LUMORA_INTERACTIVE_TRACE("PrintInventoriedDevices error", status);
        return status;
    }
    return result;
}
