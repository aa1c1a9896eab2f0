// The archive path: the folder that -a names, put in front of the tool's file names and the
// configuration file's image paths. A name that would not fit its buffer with the archive
// path in front is refused, never cut.
#include <cstring>

#include "log/vem_log.h"
#include "readers/vem_readers.h"

char Global_ArchivePath[VEM_ARCHIVE_PATH_SIZE];

namespace {

// Longest archive path that still gets its final '/'.
constexpr size_t VEM_ARCHIVE_PATH_SLASH_LIMIT = VEM_ARCHIVE_PATH_SIZE - 3;

}  // namespace

VEM_STATUS _VemSetArchivePath(const char* text) {
    Global_ArchivePath[0] = '\0';
    if (text == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    size_t length = strlen(text);
    if (length > VEM_ARCHIVE_PATH_SIZE - 1) {
        VemDebugTrace("Global_ArchivePath array size exceeded.\n");
        VemLogMessage(VEM_LOG_ERROR, "Archive path is longer than %u characters.\n", VEM_ARCHIVE_PATH_SIZE - 1);
        return VEM_STATUS_BAD_PARAMETER;
    }
    memcpy(Global_ArchivePath, text, length + 1);
    if (length == 0 || text[length - 1] == '/') {
        return VEM_STATUS_SUCCESS;
    }
    if (length > VEM_ARCHIVE_PATH_SLASH_LIMIT) {
        VemDebugTrace("Global_ArchivePath array size exceeded.\n");
        return VEM_STATUS_SUCCESS;
    }
    Global_ArchivePath[length] = '/';
    Global_ArchivePath[length + 1] = '\0';
    return VEM_STATUS_SUCCESS;
}

const char* _VemGetArchivePath() { return Global_ArchivePath; }

VEM_STATUS _VemAddArchivePathToFileName(char* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    size_t nameLength = strnlen(buffer, size);
    if (nameLength == size) {
        return VEM_STATUS_BAD_PARAMETER;  // not terminated inside its buffer
    }
    size_t archiveLength = strlen(Global_ArchivePath);
    if (nameLength == 0 || archiveLength == 0) {
        return VEM_STATUS_SUCCESS;
    }
    if (archiveLength + nameLength > size - 1) {
        VemLogMessage(VEM_LOG_ERROR, "File path '%s%s' is too long (at most %u characters).\n", Global_ArchivePath,
                      buffer, size - 1);
        return VEM_STATUS_BAD_PARAMETER;
    }
    memmove(buffer + archiveLength, buffer, nameLength + 1);
    memcpy(buffer, Global_ArchivePath, archiveLength);
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemMakeArchiveFileName(const char* name, char* out, uint32_t size) {
    if (out == nullptr || size == 0) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    out[0] = '\0';
    if (name == nullptr) {
        return VEM_STATUS_SUCCESS;
    }
    size_t length = strlen(name);
    if (length > size - 1) {
        VemLogMessage(VEM_LOG_ERROR, "File path '%s' is too long (at most %u characters).\n", name, size - 1);
        return VEM_STATUS_BAD_PARAMETER;
    }
    memcpy(out, name, length + 1);
    VEM_STATUS status = _VemAddArchivePathToFileName(out, size);
    if (status != VEM_STATUS_SUCCESS) {
        out[0] = '\0';
    }
    return status;
}
