// The files of a backup are written under a temporary name in their own folder and take their
// name only once complete and read-only, so that a copy cut short (a full disk, a failed read)
// never stands under a name that passes for a backup, and an older backup of the same name
// stays until a whole new one replaces it.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "backup/vem_backup.h"
#include "images/vem_images.h"

#include "kor_os.h"
#include "log/vem_log.h"
#include "platform/vem_platform.h"

bool _VemBackupOpenFile(VEM_BACKUP_FILE* file, const char* path, const char* mode) {
    if (file == nullptr) {
        return false;
    }
    file->Stream = nullptr;
    file->Path = path;
    file->Temporary[0] = '\0';
    if (path == nullptr || mode == nullptr) {
        return false;
    }
    const int length = snprintf(file->Temporary, sizeof(file->Temporary), "%s.partial%ld", path, (long)getpid());
    if (length < 0 || (size_t)length >= sizeof(file->Temporary)) {
        file->Temporary[0] = '\0';
        return false;
    }
    file->Stream = KorOpenFile(file->Temporary, mode);
    if (file->Stream == nullptr) {
        VemLogMessage(VEM_LOG_ERROR, "The backup file %s could not be created: %s.\n", path,
                      KorGetFileErrorText(KorGetLastFileError()));
        return false;
    }
    return true;
}

VEM_STATUS _VemBackupCloseFile(VEM_BACKUP_FILE* file, VEM_STATUS result) {
    if (file == nullptr || file->Stream == nullptr) {
        return result != VEM_STATUS_SUCCESS ? result : VEM_BACKUP_FAILED;
    }
    // A write error the stream still holds (a full disk) fails the copy like a failed close;
    // the cause is the one the failing write left.
    int cause = ferror(file->Stream) != 0 ? KorGetLastFileError() : 0;
    bool written = ferror(file->Stream) == 0;
    if (fflush(file->Stream) != 0) {
        cause = cause != 0 ? cause : KorGetLastFileError();
        written = false;
    }
    bool closed = true;
    if (KorCloseFile(file->Stream) != 0) {
        cause = cause != 0 ? cause : KorGetLastFileError();
        closed = false;
    }
    file->Stream = nullptr;
    if (!(written && closed)) {
        VemLogMessage(VEM_LOG_ERROR, "The backup file %s could not be written: %s.\n", file->Path,
                      KorGetFileErrorText(cause));
        if (result == VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("Backup file could not be closed", VEM_BACKUP_FAILED);
            result = VEM_BACKUP_FAILED;
        }
    }
    if (result != VEM_STATUS_SUCCESS) {
        remove(file->Temporary);
        return result;
    }
    const VEM_STATUS attributes = _VemSetFileAttributes(file->Temporary);
    if (rename(file->Temporary, file->Path) != 0) {
        VEM_TRACE_FAILURE("Backup file could not be given its name", VEM_BACKUP_FAILED);
        remove(file->Temporary);
        return VEM_BACKUP_FAILED;
    }
    // A reader later in the run that names this file takes what was written here, not bytes
    // read earlier under the same name.
    _VemForgetImageFile(file->Path);
    return attributes;
}

VEM_STATUS _VemBackupSaveImage(const char* path, const void* data, uint32_t length) {
    if (path == nullptr || path[0] == '\0' || (data == nullptr && length != 0)) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_BACKUP_FILE file;
    if (!_VemBackupOpenFile(&file, path, "wb")) {
        VEM_TRACE_FAILURE("open error", VEM_STATUS_FILE_ERROR);
        return VEM_STATUS_FILE_ERROR;
    }
    const size_t written = length != 0 ? fwrite(data, 1, length, file.Stream) : 0;
    VEM_STATUS result = VEM_STATUS_SUCCESS;
    if (written != length) {
        VemLogMessage(VEM_LOG_ERROR, "Written [0x%llX] bytes, but image is [0x%X] bytes size.\n",
                      (unsigned long long)written, length);
        result = VEM_STATUS_FILE_ERROR;
    }
    result = _VemBackupCloseFile(&file, result);
    // A copy that was not completed is a file error, whatever stopped it.
    return result == VEM_BACKUP_FAILED ? VEM_STATUS_FILE_ERROR : result;
}
