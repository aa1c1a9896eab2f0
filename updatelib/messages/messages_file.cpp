// The messages file: keyword tables for the keyword-table engine, the handlers of its
// version and text keys, the reader that fills the working entries and the merge of those
// entries into the message tables.
#include <cstring>

#include "kor_os.h"
#include "log/vem_log.h"
#include "readers/vem_readers.h"
#include "textfiles/vem_markup.h"
#include "vem_messages.h"

namespace {

// Status of a text longer than its key allows; the reader turns it into 27.
constexpr VEM_STATUS VEM_MESSAGE_LENGTH_ERROR = 125;

constexpr VEM_MARKUP_VERSION VEM_MESSAGES_VERSION_1_0_0 = {1, 0, 0};
constexpr VEM_MARKUP_VERSION VEM_MESSAGES_VERSION_1_1_0 = {1, 1, 0};

// The keywords of the ERRORS section with the exit code each one replaces. Every keyword is
// paired with its code by name, never by position.
struct VEM_MESSAGE_KEY {
    const char* Keyword;
    uint32_t Code;
};
constexpr VEM_MESSAGE_KEY VEM_ERROR_MESSAGE_KEY_LIST[VEM_ERROR_MESSAGE_KEYS] = {
    {"VEM_SUCCESS", VEM_SUCCESS},
    {"VEM_GENERIC_ERROR", VEM_GENERIC_ERROR},
    {"VEM_CONFIG_FILE_ERROR", VEM_CONFIG_FILE_ERROR},
    {"VEM_INVENTORY_ERROR", VEM_INVENTORY_ERROR},
    {"VEM_RESULTANT_FILE_ERROR", VEM_RESULTANT_FILE_ERROR},
    {"VEM_BAD_COMMAND_PARAMETER", VEM_BAD_COMMAND_PARAMETER},
    {"VEM_UPDATE_ERROR", VEM_UPDATE_ERROR},
    {"VEM_LOG_FILE_ERROR", VEM_LOG_FILE_ERROR},
    {"VEM_DEVICE_ERROR", VEM_DEVICE_ERROR},
    {"VEM_NVMMAP_FILE_ERROR", VEM_NVMMAP_FILE_ERROR},
    {"VEM_LOCK_INSTANCE_ERROR", VEM_LOCK_INSTANCE_ERROR},
    {"VEM_RESET_ERROR", VEM_RESET_ERROR},
    {"VEM_DEVICE_NOT_FOUND", VEM_DEVICE_NOT_FOUND},
    {"VEM_BASE_DRIVER_ERROR", VEM_BASE_DRIVER_ERROR},
    {"VEM_UNSUPPORTED_NVM", VEM_UNSUPPORTED_NVM},
    {"VEM_BACKUP_COPY_FAILED", VEM_BACKUP_COPY_FAILED},
    {"VEM_FLASH_BAD_IMAGE", VEM_FLASH_BAD_IMAGE},
    {"VEM_RECOVERY_ERROR", VEM_RECOVERY_ERROR},
    {"VEM_LOWER_SECURITY_REVISION", VEM_LOWER_SECURITY_REVISION},
    {"VEM_IOMEM_STRICT_ERROR", VEM_IOMEM_STRICT_ERROR},
    {"VEM_NVM_IMAGE_NOT_COMPATIBLE", VEM_NVM_IMAGE_NOT_COMPATIBLE},
    {"VEM_LOCKDOWN", VEM_LOCKDOWN},
    {"VEM_NVM_OPTIN_ERROR", VEM_NVM_OPTIN_ERROR},
    {"VEM_DOWNGRADE_SKIPPED_ERROR", VEM_DOWNGRADE_SKIPPED_ERROR},
    {"VEM_NVM_PREREQUISITE_ERROR", VEM_NVM_PREREQUISITE_ERROR},
    {"VEM_PRESERVATION_RULES_DEVICE_ERROR", VEM_PRESERVATION_RULES_DEVICE_ERROR},
    {"VEM_NEXT_UPDATE_AVAILABLE", VEM_NEXT_UPDATE_AVAILABLE},
    {"VEM_UPDATE_AVAILABLE", VEM_UPDATE_AVAILABLE},
    {"VEM_UNSUPPORTED_PARALLEL_EXECUTING", VEM_UNSUPPORTED_PARALLEL_EXECUTING},
    {"VEM_NONCOMPLIANT_IMAGE", VEM_NONCOMPLIANT_IMAGE},
    {"VEM_UNSUPPORTED_MODULE_UPDATE", VEM_UNSUPPORTED_MODULE_UPDATE},
};

constexpr VEM_MESSAGE_KEY VEM_STATUS_MESSAGE_KEY_LIST[VEM_STATUS_MESSAGE_KEYS] = {
    {"UP_TO_DATE", VEM_DEVICE_STATUS_UP_TO_DATE},
    {"ACCESS_ERROR", VEM_DEVICE_STATUS_ACCESS_ERROR},
    {"NOT_SUPPORTED", VEM_DEVICE_STATUS_NOT_SUPPORTED},
    {"NOT_FOUND", VEM_DEVICE_STATUS_NOT_FOUND},
    {"UPDATE_AVAILABLE", VEM_DEVICE_STATUS_UPDATE_AVAILABLE},
    {"UPDATE_NOT_AVAILABLE", VEM_DEVICE_STATUS_UPDATE_NOT_AVAILABLE},
    {"UPDATE_SUCCESS", VEM_DEVICE_STATUS_UPDATE_SUCCESS},
    {"UPDATE_FAIL", VEM_DEVICE_STATUS_UPDATE_FAIL},
    {"UPDATE_SKIP", VEM_DEVICE_STATUS_UPDATE_SKIP},
    {"RECOVERY_AVAILABLE", VEM_DEVICE_STATUS_RECOVERY_AVAILABLE},
    {"RECOVERY_NOT_AVAILABLE", VEM_DEVICE_STATUS_RECOVERY_NOT_AVAILABLE},
    {"RECOVERY_SUCCESS", VEM_DEVICE_STATUS_RECOVERY_SUCCESS},
    {"RECOVERY_FAIL", VEM_DEVICE_STATUS_RECOVERY_FAIL},
    {"RECOVERY_SKIP", VEM_DEVICE_STATUS_RECOVERY_SKIP},
    {"SREV_MISMATCH_FAIL", VEM_DEVICE_STATUS_SREV_MISMATCH_FAIL},
    {"DEVICE_REQUIRES_OEM_QEL", VEM_DEVICE_STATUS_DEVICE_REQUIRES_OEM_QEL},
    {"PENDING_REBOOT", VEM_DEVICE_STATUS_PENDING_REBOOT},
};

// Working entries the keyword rows store into.
VEM_ERROR_MESSAGE_ENTRY gVemErrorEntries[VEM_ERROR_MESSAGE_KEYS];
VEM_STATUS_MESSAGE_ENTRY gVemStatusEntries[VEM_STATUS_MESSAGE_KEYS];

VEM_STATUS _GetCurrentMessagesVersion(char** text, uint32_t count, void* value);
VEM_STATUS _ProcessErrorMessage(char** text, uint32_t count, void* value);
VEM_STATUS _ProcessStatusMessage(char** text, uint32_t count, void* value);

constexpr VEM_MARKUP_ENTRY _VemMessagesRow(const char* keyword, uint32_t valueType, void* value, uint32_t valueSize,
                                           VEM_MARKUP_HANDLER handler,
                                           VEM_MARKUP_VERSION supportedFrom = VEM_MESSAGES_VERSION_1_0_0,
                                           VEM_MARKUP_VERSION requiredTo = VEM_MARKUP_VERSION_NONE) {
    VEM_MARKUP_ENTRY row{};
    row.Kind = VEM_MARKUP_KEYWORD;
    row.Keyword = keyword;
    row.RequiredFrom = VEM_MARKUP_VERSION_NONE;
    row.RequiredTo = requiredTo;
    row.SupportedFrom = supportedFrom;
    row.SupportedTo = VEM_MARKUP_VERSION_OPEN;
    row.ValueType = valueType;
    row.Value = value;
    row.ValueSize = valueSize;
    row.ValueRequired = valueType == VEM_VALUE_STRING ? 1 : 0;
    row.Handler = handler;
    return row;
}

constexpr VEM_MARKUP_ENTRY _VemMessagesEndRow() {
    VEM_MARKUP_ENTRY row{};
    row.Kind = VEM_MARKUP_END;
    row.ValueType = VEM_VALUE_END;
    return row;
}

constexpr VEM_MARKUP_ENTRY _VemErrorKeyRow(uint32_t i) {
    return _VemMessagesRow(VEM_ERROR_MESSAGE_KEY_LIST[i].Keyword, VEM_VALUE_STRING, gVemErrorEntries[i].Text,
                           sizeof(gVemErrorEntries[i].Text), _ProcessErrorMessage);
}

constexpr VEM_MARKUP_ENTRY _VemStatusKeyRow(uint32_t i) {
    return _VemMessagesRow(VEM_STATUS_MESSAGE_KEY_LIST[i].Keyword, VEM_VALUE_STRING, gVemStatusEntries[i].Text,
                           sizeof(gVemStatusEntries[i].Text), _ProcessStatusMessage,
                           VEM_STATUS_MESSAGE_KEY_LIST[i].Code == VEM_DEVICE_STATUS_PENDING_REBOOT
                               ? VEM_MESSAGES_VERSION_1_1_0
                               : VEM_MESSAGES_VERSION_1_0_0);
}

VEM_MARKUP_ENTRY gVemErrorsTable[] = {
    _VemErrorKeyRow(0),   _VemErrorKeyRow(1),
    _VemErrorKeyRow(2),   _VemErrorKeyRow(3),
    _VemErrorKeyRow(4),   _VemErrorKeyRow(5),
    _VemErrorKeyRow(6),   _VemErrorKeyRow(7),
    _VemErrorKeyRow(8),   _VemErrorKeyRow(9),
    _VemErrorKeyRow(10),  _VemErrorKeyRow(11),
    _VemErrorKeyRow(12),  _VemErrorKeyRow(13),
    _VemErrorKeyRow(14),  _VemErrorKeyRow(15),
    _VemErrorKeyRow(16),  _VemErrorKeyRow(17),
    _VemErrorKeyRow(18),  _VemErrorKeyRow(19),
    _VemErrorKeyRow(20),  _VemErrorKeyRow(21),
    _VemErrorKeyRow(22),  _VemErrorKeyRow(23),
    _VemErrorKeyRow(24),  _VemErrorKeyRow(25),
    _VemErrorKeyRow(26),  _VemErrorKeyRow(27),
    _VemErrorKeyRow(28),  _VemErrorKeyRow(29),
    _VemErrorKeyRow(30),  _VemMessagesRow("END ERRORS", VEM_VALUE_SECTION_END, nullptr, 0, nullptr),
    _VemMessagesEndRow(),
};
static_assert(sizeof(gVemErrorsTable) / sizeof(gVemErrorsTable[0]) == VEM_ERROR_MESSAGE_KEYS + 2);

VEM_MARKUP_ENTRY gVemStatusesTable[] = {
    _VemStatusKeyRow(0),  _VemStatusKeyRow(1),
    _VemStatusKeyRow(2),  _VemStatusKeyRow(3),
    _VemStatusKeyRow(4),  _VemStatusKeyRow(5),
    _VemStatusKeyRow(6),  _VemStatusKeyRow(7),
    _VemStatusKeyRow(8),  _VemStatusKeyRow(9),
    _VemStatusKeyRow(10), _VemStatusKeyRow(11),
    _VemStatusKeyRow(12), _VemStatusKeyRow(13),
    _VemStatusKeyRow(14), _VemStatusKeyRow(15),
    _VemStatusKeyRow(16), _VemMessagesRow("END STATUSES", VEM_VALUE_SECTION_END, nullptr, 0, nullptr),
    _VemMessagesEndRow(),
};
static_assert(sizeof(gVemStatusesTable) / sizeof(gVemStatusesTable[0]) == VEM_STATUS_MESSAGE_KEYS + 2);

VEM_MARKUP_ENTRY gVemMessagesRootTable[] = {
    _VemMessagesRow("MESSAGES VERSION", VEM_VALUE_HANDLER, nullptr, 0, _GetCurrentMessagesVersion,
                    VEM_MESSAGES_VERSION_1_0_0, VEM_MARKUP_VERSION_OPEN),
    _VemMessagesRow("BEGIN ERRORS", VEM_VALUE_SECTION_BEGIN, gVemErrorsTable, 0, nullptr),
    _VemMessagesRow("BEGIN STATUSES", VEM_VALUE_SECTION_BEGIN, gVemStatusesTable, 0, nullptr),
    _VemMessagesEndRow(),
};

VEM_STATUS _GetCurrentMessagesVersion(char** text, uint32_t, void*) {
    if (!_VemMessagesVersionPass(false, false)) {
        return VEM_STATUS_SUCCESS;
    }
    const char* value = text != nullptr ? *text : nullptr;
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
    if (value == nullptr || _VemParseVersionString(&value, &major, &minor, &build) != 0) {
        VemLogMessage(VEM_LOG_ERROR, "Messages file line %d: Incorrect format of 'MESSAGES VERSION'.\n",
                      (int)_VemGetLineNumber());
        return VEM_CUSTOM_MESSAGES_ERROR;
    }
    bool supported = major == 1 && build == 0 && (minor == 0 || minor == 1);
    if (!supported) {
        VemLogMessage(VEM_LOG_ERROR, "Messages file line %d: Not supported messages file version.\n",
                      (int)_VemGetLineNumber());
        return VEM_CUSTOM_MESSAGES_ERROR;
    }
    _VemSetMessagesFileVersion(major, minor, build);
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemCheckMessageLength(char** text, uint32_t longest, const char* trace, const char* message) {
    if (text != nullptr && *text != nullptr && strlen(*text) > longest) {
        VEM_TRACE_FAILURE(trace, VEM_MESSAGE_LENGTH_ERROR);
        VemLogMessage(VEM_LOG_ERROR, message, (int)_VemGetLineNumber());
        return VEM_MESSAGE_LENGTH_ERROR;
    }
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _ProcessErrorMessage(char** text, uint32_t, void*) {
    return _VemCheckMessageLength(text, VEM_ERROR_MESSAGE_LENGTH, "Error message string length error",
                                  "Message file line %d: Incorrect length of error message.\n");
}

VEM_STATUS _ProcessStatusMessage(char** text, uint32_t, void*) {
    return _VemCheckMessageLength(text, VEM_STATUS_MESSAGE_LENGTH, "Status message string length error",
                                  "Message file line %d: Incorrect length of status message.\n");
}

void _VemResetMessageEntries() {
    for (uint32_t i = 0; i < VEM_ERROR_MESSAGE_KEYS; i++) {
        gVemErrorEntries[i].Code = VEM_ERROR_MESSAGE_KEY_LIST[i].Code;
        gVemErrorEntries[i].Text[0] = '\0';
    }
    for (uint32_t i = 0; i < VEM_STATUS_MESSAGE_KEYS; i++) {
        gVemStatusEntries[i].Code = VEM_STATUS_MESSAGE_KEY_LIST[i].Code;
        gVemStatusEntries[i].Text[0] = '\0';
    }
}

// The first pass over the file: only the version is taken. 0 or 27.
VEM_STATUS _VemGetMessagesVersion(FILE* file) {
    _VemMessagesVersionPass(true, true);
    _VemSetMessagesFileVersion(0, 0, 0);
    VEM_STATUS status = _VemParseMarkupFile(file, gVemMessagesRootTable, VEM_PARSE_MESSAGES);
    _VemMessagesVersionPass(true, false);
    if (status != 0) {
        VemLogMessage(VEM_LOG_ERROR, "Error when parsing messages file in order to obtain messages version.\n");
    } else {
        uint32_t major = 0;
        uint32_t minor = 0;
        uint32_t build = 0;
        _VemGetMessagesFileVersion(&major, &minor, &build);
        if (major == 0 && minor == 0 && build == 0) {
            VemLogMessage(VEM_LOG_ERROR, "Cannot find markup 'MESSAGES VERSION' with correct format.\n");
            status = VEM_CUSTOM_MESSAGES_ERROR;
        }
    }
    _VemResetMessageEntries();
    _VemResetKeywordTable(gVemMessagesRootTable);
    if (status == 0 && fseek(file, 0, SEEK_SET) != 0) {
        VEM_TRACE_FAILURE("fseek error - failed to read messages file", VEM_CUSTOM_MESSAGES_ERROR);
        status = VEM_CUSTOM_MESSAGES_ERROR;
    }
    if (status != 0) {
        VemLogMessage(VEM_LOG_ERROR, "Cannot parse MESSAGES VERSION parameter due to a mistake in messages file.\n");
        return VEM_CUSTOM_MESSAGES_ERROR;
    }
    return VEM_STATUS_SUCCESS;
}

}  // namespace

VEM_STATUS _VemReadMessageFileText(const char* path, VEM_STATUS_MESSAGE_ENTRY* statuses,
                                   VEM_ERROR_MESSAGE_ENTRY* errors) {
    _VemResetMessageEntries();
    _VemResetKeywordTable(gVemMessagesRootTable);
    FILE* file = path != nullptr ? _VemOpenInputFile(path, "r", nullptr) : nullptr;
    if (file == nullptr) {
        VemLogMessage(VEM_LOG_ERROR, "Can't open config file '%s'.\n", path != nullptr ? path : "");
        return VEM_CUSTOM_MESSAGES_ERROR;
    }
    VEM_STATUS status = _VemGetMessagesVersion(file);
    if (status == 0) {
        status = _VemParseMarkupFile(file, gVemMessagesRootTable, VEM_PARSE_MESSAGES);
        if (status != 0) {
            VEM_TRACE_FAILURE("_VemParseMakrupFile error", status);
            status = VEM_CUSTOM_MESSAGES_ERROR;
        }
    }
    if (status == 0) {
        if (statuses != nullptr) {
            memcpy(statuses, gVemStatusEntries, sizeof(gVemStatusEntries));
        }
        if (errors != nullptr) {
            memcpy(errors, gVemErrorEntries, sizeof(gVemErrorEntries));
        }
    }
    if (KorCloseFile(file) != 0) {
        VemLogMessage(VEM_LOG_ERROR, "Can't close log file.\n");
        status = VEM_CUSTOM_MESSAGES_ERROR;
    }
    // No text of this file stays behind in the working entries.
    _VemResetMessageEntries();
    return status;
}

VEM_STATUS _VemMergeMessages(const VEM_STATUS_MESSAGE_ENTRY* statuses, const VEM_ERROR_MESSAGE_ENTRY* errors) {
    if (statuses == nullptr || errors == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    for (uint32_t i = 0; i < VEM_ERROR_MESSAGE_KEYS; i++) {
        if (errors[i].Text[0] == '\0') {
            continue;
        }
        VEM_STATUS status = _VemSetMessage(VEM_MESSAGES_EXIT_CODES, errors[i].Code, errors[i].Text);
        if (status != 0) {
            VemLogMessage(VEM_LOG_ERROR, "Failed to merge custom and generic messages together");
            VEM_TRACE_FAILURE("_VemMergeMessages error - Error messages", status);
            return status;
        }
    }
    for (uint32_t i = 0; i < VEM_STATUS_MESSAGE_KEYS; i++) {
        if (statuses[i].Text[0] == '\0') {
            continue;
        }
        VEM_STATUS status = _VemSetMessage(VEM_MESSAGES_STATUSES, statuses[i].Code, statuses[i].Text);
        if (status != 0) {
            VemLogMessage(VEM_LOG_ERROR, "Failed to merge custom and generic messages together");
            VEM_TRACE_FAILURE("_VemMergeMessages error - Status messages", status);
            return status;
        }
    }
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS VemLoadMessagesFromFile(const char* path, uint32_t format) {
    if (path == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (format != VEM_MESSAGES_FORMAT_TEXT) {
        return 1;
    }
    auto* statuses = static_cast<VEM_STATUS_MESSAGE_ENTRY*>(
        KOR_ALLOCATE(sizeof(VEM_STATUS_MESSAGE_ENTRY) * VEM_STATUS_MESSAGE_KEYS));
    auto* errors =
        static_cast<VEM_ERROR_MESSAGE_ENTRY*>(KOR_ALLOCATE(sizeof(VEM_ERROR_MESSAGE_ENTRY) * VEM_ERROR_MESSAGE_KEYS));
    VEM_STATUS status = VEM_STATUS_NO_MEMORY;
    if (statuses == nullptr || errors == nullptr) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", status);
    } else {
        status = _VemReadMessageFileText(path, statuses, errors);
        if (status == 0) {
            status = _VemMergeMessages(statuses, errors);
            if (status != 0) {
                VemLogMessage(VEM_LOG_ERROR, "Can't merge messages from %s.\n", path);
            }
        }
    }
    KOR_FREE(statuses);
    KOR_FREE(errors);
    return status;
}
