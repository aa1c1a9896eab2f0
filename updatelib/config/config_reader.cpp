// Reading the configuration file: the version pass, the real parse and the hand-over of the
// completed device records, plus the two version keywords.
#include <cstring>

#include "config_state.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "readers/vem_readers.h"

// Stores the file version named by a version keyword; acts only in the version pass.
static VEM_STATUS _VemConfigStoreVersion(char** text, const char* keyword) {
    if (!_VemMarkupVersionPass(false, false) || text == nullptr || *text == nullptr) {
        return VEM_STATUS_SUCCESS;
    }
    uint32_t major = 0, minor = 0, build = 0;
    const char* value = *text;
    if (_VemParseVersionString(&value, &major, &minor, &build) != VEM_STATUS_SUCCESS) {
        _VemConfigLineError("Incorrect format of '%s'.\n", keyword);
        return VEM_CONFIG_FILE_ERROR;
    }
    if (!_VemIsSupportedConfigVersion(major, minor, build)) {
        _VemConfigLineError("Not supported config file version.\n");
        return VEM_CONFIG_FILE_ERROR;
    }
    _VemSetMarkupFileVersion(major, minor, build);
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _HandleConfigVersion(char** text, uint32_t, void*) { return _VemConfigStoreVersion(text, "CONFIG VERSION"); }

VEM_STATUS _HandleCurrentVersion(char** text, uint32_t, void*) {
    if (_VemMarkupVersionPass(false, false) && _VemConfigFileVersionNumber() == 0) {
        VemLogMessage(VEM_LOG_NONE, "\n");
        VemLogMessage(VEM_LOG_WARNING, "CURRENT VERSION is depreciated - use CONFIG VERSION instead.\n\n");
    }
    return _VemConfigStoreVersion(text, "CURRENT VERSION");
}

void VemFreeConfigDeviceList(VEM_LIST* list) {
    if (list == nullptr) {
        return;
    }
    for (VEM_LIST_ITEM* item = VemListGetHead(list); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_CONFIG_DEVICE* device = (VEM_CONFIG_DEVICE*)VemListGetItemData(item);
        if (device != nullptr) {
            _VemConfigFreePhyList(&device->PhyList);
            _VemConfigFreePhyList(&device->IdEepromList);
        }
    }
    VemListRemoveAllItems(list);
}

// Discards what a pass left behind: completed records and the open section's records.
static void _VemConfigDiscardPass() {
    VemFreeConfigDeviceList(&gVemConfigReader.Working);
    _VemConfigResetReaderRecords();
}

VEM_STATUS _VemGetConfigVersion(FILE* file) {
    _VemMarkupVersionPass(true, true);
    _VemSetMarkupFileVersion(0, 0, 0);
    VEM_STATUS status = _VemParseMarkupFile(file, VemConfigFileMarkups, VEM_PARSE_CONFIG);
    _VemMarkupVersionPass(true, false);
    _VemConfigDiscardPass();
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemParseMarkupFile error", status);
        VemLogMessage(VEM_LOG_ERROR,
                      "Cannot parse CONFIG VERSION parameter due to the mistakes in configuration file.\n");
        return VEM_CONFIG_FILE_ERROR;
    }
    if (_VemConfigFileVersionNumber() == 0) {
        VemLogMessage(VEM_LOG_ERROR, "Cannot find markup 'CONFIG VERSION' with correct format.\n");
        return VEM_CONFIG_FILE_ERROR;
    }
    if (fseek(file, 0, SEEK_SET) != 0) {
        VEM_TRACE_FAILURE("fseek error - failed to read config file", VEM_CONFIG_FILE_ERROR);
        return VEM_CONFIG_FILE_ERROR;
    }
    return VEM_STATUS_SUCCESS;
}

// Moves the working records to the end of the caller's list, all of them at once (their
// PHY and ID EEPROM lists go with them): no record is copied, so the hand-over cannot fail
// half-way and costs nothing per record.
static VEM_STATUS _VemConfigHandOver(VEM_LIST* list) {
    return VemListAppendList(list, &gVemConfigReader.Working) == VEM_STATUS_SUCCESS ? VEM_STATUS_SUCCESS
                                                                                    : VEM_CONFIG_FILE_ERROR;
}

VEM_STATUS _VemReadConfigFileText(const char* path, VEM_LIST* list) {
    if (path == nullptr || list == nullptr) {
        VEM_TRACE_FAILURE("Invalid input parameter", VEM_STATUS_BAD_PARAMETER);
        return VEM_CONFIG_FILE_ERROR;
    }
    _VemResetKeywordTable(VemConfigFileMarkups);
    _VemConfigDiscardPass();
    VemListInitialize(&gVemConfigReader.Working);

    gVemConfigReader.ImageFilesFound = false;
    FILE* file = _VemOpenInputFile(path, "r", nullptr);
    if (file == nullptr) {
        VemLogMessage(VEM_LOG_ERROR, "Can't open config file '%s'.\n", path);
        return VEM_CONFIG_FILE_ERROR;
    }
    VEM_STATUS status = _VemGetConfigVersion(file);
    if (status == VEM_STATUS_SUCCESS) {
        _VemResetKeywordTable(VemConfigFileMarkups);
        gVemConfigReader.ImageFilesFound = true;
        status = _VemParseMarkupFile(file, VemConfigFileMarkups, VEM_PARSE_CONFIG);
        gVemConfigReader.ImageFilesFound = false;
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemParseMarkupFile error", status);
            status = VEM_CONFIG_FILE_ERROR;
        }
    }
    if (KorCloseFile(file) != 0) {
        VemLogMessage(VEM_LOG_ERROR, "Can't close log file.\n");
        status = VEM_CONFIG_FILE_ERROR;
    }
    // Records reach the caller only after the whole file parsed and closed.
    if (status == VEM_STATUS_SUCCESS) {
        // Only the records of this file: the caller's list may hold other items.
        _VemTraceConfigDeviceList(&gVemConfigReader.Working);
        status = _VemConfigHandOver(list);
    }
    _VemConfigDiscardPass();
    return status;
}
