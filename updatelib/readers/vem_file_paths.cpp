// Splitting and building of file paths, with the optional local time stamp that the
// library puts in front of the names of files it writes.

#include <cstring>

#include "kor_debug.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "platform/vem_platform.h"
#include "readers/vem_readers.h"

// "%04d%02d%02d%02d%02d%02d_" and its terminator, with room for out-of-range fields.
constexpr uint32_t VEM_TIME_STAMP_SIZE = 64;

// A missing buffer and one of size 0 count the same, as an output the caller does not want. This
// also keeps the size - 1 further down from wrapping round.
static bool _VemFilePathUsable(const char* buffer, uint32_t size) { return buffer != NULL && size > 0; }

VEM_STATUS _VemSplitResolvedFilePathName(const char* path, char* directory, uint32_t directorySize, char* name,
                                         uint32_t nameSize) {
    bool haveDirectory = _VemFilePathUsable(directory, directorySize);
    bool haveName = _VemFilePathUsable(name, nameSize);
    // Either output may be left out, but not both.
    if (path == NULL || (!haveDirectory && !haveName)) {
        return VEM_READER_BAD_ARGUMENT;
    }
    if (haveDirectory) {
        memset(directory, 0, directorySize);
    }
    if (haveName) {
        memset(name, 0, nameSize);
    }
    const char* slash = strrchr(path, '/');
    // Without a slash the whole path is the name: "fw.bin" gives the name "fw.bin" and leaves the
    // directory empty, as cleared above, and this still counts as success.
    if (slash == NULL) {
        if (haveName) {
            KorStringCopySafe(name, nameSize, path, nameSize);
        }
        return VEM_READER_SUCCESS;
    }
    if (haveDirectory) {
        // The separating slash is dropped from the directory unless it is the root itself:
        // "/a/fw.bin" has its last slash at offset 2 and gives "/a", while "/fw.bin" gives "/"
        // rather than an empty string.
        size_t length = slash == path ? 1 : (size_t)(slash - path);
        // An overlong directory is cut without an error, with one byte kept for the terminator:
        // "/abcd" in a buffer of 4 becomes "/ab".
        if (length > directorySize - 1) {
            length = directorySize - 1;
        }
        memcpy(directory, path, length);
        directory[length] = '\0';
    }
    if (haveName) {
        // A path that ends in '/' gives an empty name.
        KorStringCopySafe(name, nameSize, slash + 1, nameSize);
    }
    return VEM_READER_SUCCESS;
}

VEM_STATUS _VemSplitFilePathName(const char* path, char* directory, uint32_t directorySize, char* name,
                                 uint32_t nameSize) {
    bool haveDirectory = _VemFilePathUsable(directory, directorySize);
    bool haveName = _VemFilePathUsable(name, nameSize);
    if (path == NULL || (!haveDirectory && !haveName)) {
        return VEM_READER_BAD_ARGUMENT;
    }
    // The caller's buffers are defined on every path, the failing resolver's included.
    if (haveDirectory) {
        memset(directory, 0, directorySize);
    }
    if (haveName) {
        memset(name, 0, nameSize);
    }
    char absolutePath[VEM_PATH_SIZE] = {};
    VEM_STATUS status = _VemGetAbsoluteFilePathToFile(path, absolutePath, sizeof(absolutePath));
    if (status != VEM_READER_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetAbsoluteFilePathToFile error", status);
        return status;
    }
    // Only the resolved copy is split, so a relative path never reaches the split step unresolved.
    return _VemSplitResolvedFilePathName(absolutePath, directory, directorySize, name, nameSize);
}

VEM_STATUS _VemLocaltime(const time_t* timeValue, struct tm* brokenDown) {
    if (timeValue == NULL || brokenDown == NULL) {
        return VEM_READER_BAD_ARGUMENT;
    }
    // localtime_r fills the caller's structure instead of a shared static one, and returns NULL
    // when the year does not fit its field.
    if (localtime_r(timeValue, brokenDown) == NULL) {
        return VEM_READER_BAD_ARGUMENT;
    }
    return VEM_READER_SUCCESS;
}

VEM_STATUS _VemCreateFilePathName(const char* directory, const char* name, uint8_t timeStamp, char* destination,
                                  uint32_t destinationSize) {
    if (destination == NULL || destinationSize == 0 || name == NULL) {
        return VEM_READER_BAD_ARGUMENT;
    }
    // The parts below are appended, so the destination must start as an empty string. Neither
    // directory nor name may lie inside it, as they are read only after this clearing.
    memset(destination, 0, destinationSize);
    if (directory != NULL) {
        KorStringConcatenateSafe(destination, destinationSize, directory, destinationSize);
        size_t length = strlen(directory);
        // The length test comes first because an empty directory has no last character to look at.
        // An empty directory therefore gives "/fw.bin", while a NULL one adds no slash and gives
        // "fw.bin".
        if (length == 0 || directory[length - 1] != '/') {
            KorStringConcatenateSafe(destination, destinationSize, "/", 1);
        }
    }
    if (timeStamp != 0) {
        time_t now = (time_t)KorGetTime();
        struct tm local = {};
        VEM_STATUS status = _VemLocaltime(&now, &local);
        if (status != VEM_READER_SUCCESS) {
            VEM_TRACE_FAILURE("_VemLocaltime error", status);
            return status;
        }
        char stamp[VEM_TIME_STAMP_SIZE] = {};
        // tm_year counts from 1900 and tm_mon from 0, hence the two corrections. 5 March 2024,
        // 07:08:09 gives "20240305070809_", so that stamped names sort by time.
        KorPrintStringFormattedSafe(stamp, sizeof(stamp), "%04d%02d%02d%02d%02d%02d_", local.tm_year + 1900,
                                    local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
        KorStringConcatenateSafe(destination, destinationSize, stamp, sizeof(stamp));
    }
    KorStringConcatenateSafe(destination, destinationSize, name, destinationSize);
    return VEM_READER_SUCCESS;
}
