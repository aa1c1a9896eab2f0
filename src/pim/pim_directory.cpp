// Directory handle of the console library: walks the entries of one directory and tells
// directories from everything else (symbolic links count as non-directories).
#include <sys/stat.h>

#include <cstring>

#include "kor_os.h"
#include "pim.h"

PimDir* PimOpenDirectory(const char* path) {
    if (path == NULL) {
        return NULL;
    }
    PimDir* handle = (PimDir*)KOR_ALLOCATE(sizeof(PimDir));
    if (handle == NULL) {
        return NULL;
    }
    size_t length = strlen(path);
    handle->DirName = (char*)KOR_ALLOCATE(length + 1);
    if (handle->DirName == NULL) {
        KOR_FREE(handle);
        return NULL;
    }
    memcpy(handle->DirName, path, length + 1);
    handle->Stream = opendir(path);
    if (handle->Stream == NULL) {
        KOR_FREE(handle->DirName);
        KOR_FREE(handle);
        return NULL;
    }
    return handle;
}

// 2 for a directory, 1 for any other kind, 0 when the entry's status can't be read. The
// entry's own status is taken: a link to a directory is not a directory.
static uint32_t _PimGetEntryType(const char* dirName, const char* entryName) {
    size_t dirLength = strlen(dirName);
    const char* separator = (dirLength > 0 && dirName[dirLength - 1] == '/') ? "" : "/";
    size_t size = dirLength + strlen(separator) + strlen(entryName) + 1;
    char* path = (char*)KOR_ALLOCATE(size);
    if (path == NULL) {
        return PIM_ENTRY_UNKNOWN;
    }
    KorPrintStringFormattedSafe(path, size, "%s%s%s", dirName, separator, entryName);
    struct stat status;
    uint32_t type = PIM_ENTRY_UNKNOWN;
    if (lstat(path, &status) == 0) {
        type = S_ISDIR(status.st_mode) ? PIM_ENTRY_DIRECTORY : PIM_ENTRY_FILE;
    }
    KOR_FREE(path);
    return type;
}

PimDir* PimReadDirectory(PimDir* handle) {
    if (handle == NULL || handle->Stream == NULL) {
        return NULL;
    }
    handle->CurrentEntry = readdir(handle->Stream);
    if (handle->CurrentEntry == NULL) {
        handle->EntryName = NULL;
        handle->EntryType = PIM_ENTRY_UNKNOWN;
        return NULL;
    }
    handle->EntryName = handle->CurrentEntry->d_name;
    handle->EntryType = _PimGetEntryType(handle->DirName, handle->EntryName);
    return handle;
}

int PimRewindDirectory(PimDir* handle) {
    if (handle == NULL || handle->Stream == NULL) {
        return (int)KOR_INVALID_PARAMETER;
    }
    rewinddir(handle->Stream);
    handle->CurrentEntry = NULL;
    handle->EntryName = NULL;
    return 0;
}

int PimCloseDirectory(PimDir* handle) {
    if (handle == NULL) {
        return (int)KOR_INVALID_PARAMETER;
    }
    if (handle->Stream != NULL) {
        closedir(handle->Stream);
    }
    KOR_FREE(handle->DirName);
    KOR_FREE(handle);
    return 0;
}
