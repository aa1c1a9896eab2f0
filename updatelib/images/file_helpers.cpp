// Small file services of the update library: saving an image read-only, copying and
// appending files, readability, finding a file by pattern, path parts and removing a folder.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "images_internal.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "pim.h"
#include "platform/vem_platform.h"
#include "readers/vem_readers.h"
#include "vem_images.h"

namespace {

// A folder path, '/', and a name from a directory listing.
constexpr uint32_t VEM_FOLDER_ENTRY_PATH_SIZE = VEM_ARCHIVE_PATH_SIZE + VEM_FILE_NAME_SIZE + 2;

bool _VemMatchesPattern(const char* name, const char* pattern) {
    size_t length = strlen(name);
    if (strlen(pattern) != length) {
        return false;
    }
    for (size_t i = 0; i < length; i++) {
        if (pattern[i] != '?' && pattern[i] != name[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

VEM_STATUS _VemSaveImage(const char* path, const void* data, uint32_t length) {
    if (path == nullptr || path[0] == '\0' || (data == nullptr && length != 0)) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    _VemForgetImageFile(path);  // a later reader of the path takes what is written here
    // Written under a temporary name beside it and renamed once whole, so that a file cut short
    // (a full disk) never stands under the image's name and an older file of that name stays.
    char temporary[PATH_MAX + 32];
    const int named = snprintf(temporary, sizeof(temporary), "%s.partial%ld", path, (long)getpid());
    if (named < 0 || (size_t)named >= sizeof(temporary)) {
        VEM_TRACE_FAILURE("path too long", VEM_STATUS_FILE_ERROR);
        return VEM_STATUS_FILE_ERROR;
    }
    FILE* file = KorOpenFile(temporary, "wb");
    if (file == nullptr) {
        VEM_TRACE_FAILURE("open error", VEM_STATUS_FILE_ERROR);
        return VEM_STATUS_FILE_ERROR;
    }
    size_t written = length != 0 ? fwrite(data, 1, length, file) : 0;
    bool complete = written == length;
    if (!complete) {
        VemLogMessage(VEM_LOG_ERROR, "Written [0x%llX] bytes, but image is [0x%X] bytes size.\n",
                      (unsigned long long)written, length);
    }
    if (fflush(file) != 0 || ferror(file) != 0) {
        complete = false;
    }
    if (KorCloseFile(file) != 0) {
        complete = false;
    }
    // A file cut short is no saved image, whatever its mode.
    if (!complete) {
        remove(temporary);
        return VEM_STATUS_FILE_ERROR;
    }
    const VEM_STATUS status = _VemSetFileAttributes(temporary);
    if (rename(temporary, path) != 0) {
        VEM_TRACE_FAILURE("rename error", VEM_STATUS_FILE_ERROR);
        remove(temporary);
        return VEM_STATUS_FILE_ERROR;
    }
    return status;
}

VEM_STATUS _VemCopyFile(const char* source, const char* destination) {
    if (source == nullptr || destination == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    FILE* input = _VemOpenInputFile(source, "rb", nullptr);
    if (input == nullptr) {
        return VEM_STATUS_FILE_ERROR;
    }
    uint32_t length = 0;
    VEM_STATUS status = _VemGetOpenFileLength(input, &length);
    uint8_t* data = nullptr;
    if (status == VEM_STATUS_SUCCESS && length != 0) {
        data = static_cast<uint8_t*>(KOR_ALLOCATE(length));
        if (data == nullptr) {
            VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
            status = VEM_STATUS_NO_MEMORY;
        } else {
            size_t count = fread(data, 1, length, input);
            if (count != length) {
                VemDebugTrace("Read 0x%X bytes from file, but buffer size is 0x%X bytes.\n", (unsigned)count, length);
                status = VEM_STATUS_FILE_ERROR;
            }
        }
    }
    KorCloseFile(input);
    if (status == VEM_STATUS_SUCCESS) {
        _VemForgetImageFile(destination);
        FILE* output = KorOpenFile(destination, "wb");
        if (output == nullptr) {
            status = VEM_STATUS_FILE_ERROR;
        } else {
            size_t count = length != 0 ? fwrite(data, 1, length, output) : 0;
            if (count != length) {
                VemDebugTrace("Written 0x%X bytes to file, but buffer size is 0x%X bytes.\n", (unsigned)count, length);
                status = VEM_STATUS_FILE_ERROR;
            }
            if (KorCloseFile(output) != 0) {
                status = VEM_STATUS_FILE_ERROR;
            }
        }
    }
    KOR_FREE(data);
    return status;
}

VEM_STATUS _VemAddStringToFile(const char* path, const char* text) {
    if (path == nullptr || text == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    FILE* file = KorOpenFile(path, "a+");
    if (file == nullptr) {
        return VEM_STATUS_FILE_ERROR;
    }
    size_t length = strlen(text);
    size_t written = length != 0 ? fwrite(text, 1, length, file) : 0;
    int closed = KorCloseFile(file);
    return written == length && closed == 0 ? VEM_STATUS_SUCCESS : VEM_STATUS_FILE_ERROR;
}

bool _VemIsFileReadable(const char* path) {
    if (path == nullptr || path[0] == '\0' || _VemIsImageFileKept(path)) {
        return true;
    }
    FILE* file = _VemOpenInputFile(path, "r", nullptr);
    if (file == nullptr) {
        return false;
    }
    KorCloseFile(file);
    return true;
}

VEM_STATUS _VemFindFileByPattern(const char* pattern, char* name, uint32_t size) {
    if (pattern == nullptr || name == nullptr || size == 0) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    PIM_DIRECTORY_ENTRY* entries = nullptr;
    uint32_t count = PimGetDirectoryList(".", &entries, 0, 4, nullptr);
    VEM_STATUS status = VEM_STATUS_FILE_ERROR;
    for (uint32_t i = 0; i < count; i++) {
        const char* entry = entries[i].EntryName;
        if (entry != nullptr && _VemMatchesPattern(entry, pattern) && strlen(entry) < size) {
            memcpy(name, entry, strlen(entry) + 1);
            status = VEM_STATUS_SUCCESS;
            break;
        }
    }
    PimFreeDirectoryList(entries, count);
    return status;
}

const char* _VemGetFileNameFromPath(const char* path) {
    if (path == nullptr) {
        return nullptr;
    }
    const char* slash = strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

VEM_STATUS _VemGetDirectoryFromPath(const char* path, char* directory, uint32_t size) {
    if (path == nullptr || directory == nullptr || size == 0) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const char* slash = strrchr(path, '/');
    size_t length = slash != nullptr ? (size_t)(slash - path) + 1 : 0;
    if (length >= size) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    memcpy(directory, path, length);
    directory[length] = '\0';
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS VemRemoveDirectory(const char* path) {
    if (path == nullptr || path[0] == '\0') {
        return VEM_STATUS_BAD_PARAMETER;
    }
    PIM_DIRECTORY_ENTRY* entries = nullptr;
    uint32_t count = PimGetDirectoryList(path, &entries, 2, 4, nullptr);
    VEM_STATUS status = VEM_STATUS_SUCCESS;
    for (uint32_t i = 0; i < count && status == VEM_STATUS_SUCCESS; i++) {
        char file[VEM_FOLDER_ENTRY_PATH_SIZE];
        int length = KorPrintStringFormattedSafe(file, sizeof(file), "%s%s%s", path, "/", entries[i].EntryName);
        // A cut path would name another file: never remove by it.
        if (length < 0 || (size_t)length >= sizeof(file) || unlink(file) != 0) {
            VemDebugTrace("Remove error - failed to delete the file.\n");
            status = VEM_STATUS_FILE_ERROR;
        }
    }
    PimFreeDirectoryList(entries, count);
    if (status == VEM_STATUS_SUCCESS && rmdir(path) != 0) {
        status = VEM_STATUS_FILE_ERROR;
    }
    return status;
}
