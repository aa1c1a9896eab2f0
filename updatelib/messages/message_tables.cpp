// The exit-code and device-status message tables with their default texts, and the
// accessors that read and replace their texts.
#include <cstring>

#include "kor_os.h"
#include "log/vem_log.h"
#include "vem_messages.h"

VEM_MESSAGE VemExitCodeMessages[VEM_EXIT_CODE_MESSAGE_COUNT + 1] = {
    {0, 0, "All operations completed successfully"},
    {1, 0, "General tool execution error"},
    {2, 0, "The configuration file could not be opened/read, or a syntax error was discovered in the file"},
    {3, 0, "The inventory process failed"},
    {4, 0, "A file error occurred when creating/writing the results file"},
    {5, 0, "Bad command line parameter"},
    {6, 0, "An error occurred when updating a firmware module"},
    {7, 0, "The log file could not be opened/wrote"},
    {8, 0, "An error occurred accessing the device"},
    {12, 0, "The EEPROM MAP file could not be opened/read, or a syntax error was discovered in the file"},
    {15, 0, "Another Lumora instance is already running"},
    {18, 0, "An error occurred during reset"},
    {19, 0, "Device not found"},
    {20, 0, "Communication with base driver failed. Please verify that the base driver is present"},
    {21, 0, "Unsupported NVM structure"},
    {22, 0, "The image backup process failed"},
    {23, 0,
     "Requested image cannot be applied over existing NVM content. Please download the most recent update "
     "package and retry update"},
    {24, 0, "Cannot restore manufacturing data"},
    {25, 0, "Update aborted due to Rollback Revision mismatch"},
    {26, 0,
     "The selected adapter cannot be updated due to strict MMIO memory settings in the kernel. Set the iomem "
     "kernel parameter to relaxed and reboot the system before running this utility again.  Consult the utility "
     "documentation for more information"},
    {27, 0, "An error occurred when loading custom messages from file"},
    {28, 0,
     "The Requested image is not compatible with the selected adapter. Please download the correct update "
     "package for this device and retry the update"},
    {29, 0, "Update aborted due to Lockdown state detected"},
    {30, 0, "Opt-in MinSREV failed. Minimum security revision was not changed"},
    {34, 0, "Cannot downgrade to the older image"},
    {31, 0, "Image prerequisite check failed"},
    {35, 0,
     "The tool cannot find the correct preservation rules in the NVM on the device. User settings cannot be "
     "preserved with this update. To update the NVM, overwrite the user settings by using the '-rd' switch to "
     "skip setting preservation"},
    {50, 0, "Take requested reset action and run the Lumora utility again to complete the update"},
    {51, 0, "Update available for one or more adapters"},
    {36, 0, "Parallel execution of Lumora for this device is not allowed"},
    {37, 0,
     "Requested image cannot be applied over existing NVM content. Please download the most recent update "
     "package and retry update"},
    {40, 0,
     "Individual updates are not supported on this device using the kernel driver. Please download the latest "
     "driver"},
    {41, 0, "The base driver does not support the requested feature"},
    {42, 0, "Failed to update NVM settings. Incorrect NVM image format"},
    {43, 0, "Failed to update NVM settings. Cannot apply config file settings"},
    {44, 0, "Fuse revocation failed. The revocation structure has not been updated for the device."},
    {46, 0, "The requested update cannot be applied in recovery mode."},
    {47, 0, "UEFI image verification failed. The image cannot be applied to the device."},
    {VEM_MESSAGE_END_CODE, 0, ""},
};

VEM_MESSAGE VemStatusMessages[VEM_STATUS_MESSAGE_COUNT + 1] = {
    {0, 0, "Up to date"},
    {1, 0, "Access error"},
    {2, 0, "Not supported"},
    {3, 0, "Not found"},
    {4, 0, "Update available"},
    {5, 0, "Update not available"},
    {6, 0, "Update successful"},
    {7, 0, "Update failed"},
    {8, 0, "No update"},
    {9, 0, "RECOVERY available"},
    {10, 0, "RECOVERY not available"},
    {11, 0, "RECOVERY successful"},
    {12, 0, "RECOVERY failed"},
    {13, 0, "No RECOVERY"},
    {14, 0, "Rollback Blocked"},
    {15, 0, "Contact OEM for Lumora Package"},
    {16, 0, "Pending reboot"},
    {VEM_MESSAGE_END_CODE, 0, ""},
};

namespace {

// The default text of each row, saved when the row is first replaced, so that freeing the
// replacements puts the defaults back.
const char* gVemSavedExitCodeTexts[VEM_EXIT_CODE_MESSAGE_COUNT];
const char* gVemSavedStatusTexts[VEM_STATUS_MESSAGE_COUNT];

VEM_MESSAGE* _VemMessageTable(uint32_t table) {
    switch (table) {
    case VEM_MESSAGES_EXIT_CODES: return VemExitCodeMessages;
    case VEM_MESSAGES_STATUSES: return VemStatusMessages;
    default: return nullptr;
    }
}

const char** _VemSavedTexts(uint32_t table) {
    return table == VEM_MESSAGES_EXIT_CODES ? gVemSavedExitCodeTexts : gVemSavedStatusTexts;
}

}  // namespace

const char* VemGetMessage(uint32_t table, uint32_t code) {
    const VEM_MESSAGE* rows = _VemMessageTable(table);
    if (rows == nullptr) {
        VEM_TRACE_FAILURE("VemGetMessage error", VEM_STATUS_BAD_PARAMETER);
        return "";
    }
    for (; rows->Code != VEM_MESSAGE_END_CODE; rows++) {
        if (rows->Code == code) {
            return rows->Text != nullptr ? rows->Text : "";
        }
    }
    return "";
}

VEM_STATUS _VemSetMessage(uint32_t table, uint32_t code, const char* text) {
    VEM_MESSAGE* rows = _VemMessageTable(table);
    if (rows == nullptr || text == nullptr) {
        VEM_TRACE_FAILURE("_VemSetMessage error", VEM_STATUS_BAD_PARAMETER);
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_MESSAGE* row = rows;
    while (row->Code != VEM_MESSAGE_END_CODE && row->Code != code) {
        row++;
    }
    if (row->Code == VEM_MESSAGE_END_CODE) {
        return 1;
    }
    size_t length = strlen(text);
    char* copy = static_cast<char*>(KOR_ALLOCATE(length + 1));
    if (copy == nullptr) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
        return VEM_STATUS_NO_MEMORY;
    }
    memcpy(copy, text, length + 1);
    // The old replacement goes only once the new copy exists, so a failure keeps a valid text.
    if (row->Replaced) {
        KOR_FREE(const_cast<char*>(row->Text));
    } else {
        _VemSavedTexts(table)[row - rows] = row->Text;
    }
    row->Text = copy;
    row->Replaced = 1;
    return VEM_STATUS_SUCCESS;
}

void VemFreeMessages() {
    for (uint32_t table = VEM_MESSAGES_EXIT_CODES; table <= VEM_MESSAGES_STATUSES; table++) {
        VEM_MESSAGE* rows = _VemMessageTable(table);
        const char** saved = _VemSavedTexts(table);
        for (uint32_t i = 0; rows[i].Code != VEM_MESSAGE_END_CODE; i++) {
            if (rows[i].Replaced) {
                KOR_FREE(const_cast<char*>(rows[i].Text));
                rows[i].Text = saved[i];
                rows[i].Replaced = 0;
            }
        }
    }
}
