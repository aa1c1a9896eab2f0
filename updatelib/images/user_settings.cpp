// The EEPROM user-settings text file: one "[offset]: value" setting per line, both
// hexadecimal 16-bit numbers; ';' starts a comment, other lines are ignored.
#include <cstring>

#include "images_internal.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "readers/vem_readers.h"
#include "vem_images.h"

namespace {

// Lines are read in pieces of at most this many characters (a longer line gives several).
constexpr uint32_t VEM_USER_SETTINGS_PIECE = 1999;

// Finds the offset and value texts of one setting line, in place. False for a line that
// holds no setting (it is skipped).
bool _VemSplitUserSettingLine(char* line, char** offset, char** value) {
    _VemRemoveLineEnd(line);
    _VemTrimLeft(line, " \t");
    if (line[0] != '[') {
        return false;
    }
    char* close = strchr(line + 1, ']');
    if (close == nullptr || close == line + 1) {
        return false;
    }
    char* colon = strchr(close + 1, ':');
    if (colon == nullptr) {
        return false;
    }
    char* start = colon + strspn(colon, " \t:");
    if (*start == '\0') {
        return false;
    }
    start[strcspn(start, " \t:")] = '\0';
    *close = '\0';
    *offset = line + 1;
    *value = start;
    return true;
}

}  // namespace

void* _VemAllocArrayBuffer(const char* path, uint32_t fileKind, uint32_t elementSize, uint32_t* size) {
    if (size != nullptr) {
        *size = 0;
    }
    if (fileKind != VEM_FILE_KIND_USER_SETTINGS) {
        VemDebugTrace("FileType error\n");
        return nullptr;
    }
    if (path == nullptr || size == nullptr || elementSize == 0) {
        return nullptr;
    }
    FILE* file = _VemOpenInputFile(path, "r", nullptr);
    if (file == nullptr) {
        VemLogMessage(VEM_LOG_ERROR, "Can't open file: %s.\n", path);
        return nullptr;
    }
    // Only lines that will give a record are counted, so that no zeroed element is left over
    // to be taken for a setting of word 0.
    uint64_t count = 0;
    char line[VEM_USER_SETTINGS_PIECE + 1];
    while (_VemReadLinePiece(file, line, sizeof(line), nullptr, nullptr) == VEM_STATUS_SUCCESS) {
        char* offset = nullptr;
        char* value = nullptr;
        count += _VemSplitUserSettingLine(line, &offset, &value) ? 1 : 0;
    }
    KorCloseFile(file);
    uint64_t bytes = count * elementSize;
    if (count == 0 || bytes > UINT32_MAX) {
        return nullptr;
    }
    void* buffer = KOR_ALLOCATE(bytes);
    if (buffer == nullptr) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
        return nullptr;
    }
    *size = (uint32_t)bytes;
    return buffer;
}

VEM_STATUS _VemReadUserSettingsFromFile(const char* path, VEM_USER_SETTING* array, uint32_t count) {
    if (path == nullptr || (array == nullptr && count != 0)) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    FILE* file = _VemOpenInputFile(path, "r", nullptr);
    if (file == nullptr) {
        VemLogMessage(VEM_LOG_ERROR, "Can't open file.\n");
        return VEM_STATUS_FILE_ERROR;
    }
    VEM_STATUS status = VEM_STATUS_SUCCESS;
    uint32_t filled = 0;
    char line[VEM_USER_SETTINGS_PIECE + 1];
    while (filled < count && _VemReadLinePiece(file, line, sizeof(line), nullptr, nullptr) == VEM_STATUS_SUCCESS) {
        char* offsetText = nullptr;
        char* valueText = nullptr;
        if (!_VemSplitUserSettingLine(line, &offsetText, &valueText)) {
            continue;
        }
        uint16_t offset = 0;
        uint16_t value = 0;
        if (_VemConvertHexStringToUint16(offsetText, &offset) != VEM_STATUS_SUCCESS ||
            _VemConvertHexStringToUint16(valueText, &value) != VEM_STATUS_SUCCESS) {
            VemLogMessage(VEM_LOG_ERROR, "Can't convert string to UINT16 (_VemStringToUint16 error).\n");
            status = VEM_STATUS_BAD_PARAMETER;
            break;
        }
        array[filled].Offset = offset;
        array[filled].Value = value;
        filled++;
    }
    KorCloseFile(file);
    return status;
}
