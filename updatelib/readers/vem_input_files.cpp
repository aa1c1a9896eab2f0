// Opening the files the tool reads. The open itself never waits: a FIFO or a device given
// as a configuration, messages, EEPROM-map or image file is refused instead of blocking the
// run, and only a regular file is handed out as a stream.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "readers/vem_readers.h"

FILE* _VemOpenInputFile(const char* path, const char* mode, uint32_t* kind) {
    uint32_t found = VEM_INPUT_MISSING;
    FILE* stream = NULL;
    if (path != NULL && path[0] != '\0' && mode != NULL && mode[0] == 'r') {
        int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        struct stat info = {};
        if (fd < 0) {
            found = errno == ENOENT || errno == ENOTDIR                ? VEM_INPUT_MISSING
                    : stat(path, &info) == 0 && !S_ISREG(info.st_mode) ? VEM_INPUT_NOT_A_FILE
                                                                       : VEM_INPUT_UNREADABLE;
        } else if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            found = VEM_INPUT_NOT_A_FILE;
            close(fd);
        } else {
            // Reads of a regular file wait as usual from here on.
            int flags = fcntl(fd, F_GETFL);
            if (flags >= 0) {
                fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
            }
            stream = fdopen(fd, mode);
            if (stream == NULL) {
                found = VEM_INPUT_UNREADABLE;
                close(fd);
            } else {
                found = VEM_INPUT_FILE;
            }
        }
    }
    if (kind != NULL) {
        *kind = found;
    }
    return stream;
}

uint32_t _VemInputFileKind(const char* path) {
    uint32_t kind = VEM_INPUT_MISSING;
    FILE* stream = _VemOpenInputFile(path, "r", &kind);
    if (stream != NULL) {
        fclose(stream);
    }
    return kind;
}

void _VemFormatOpenFailure(const char* path, int error, char* text, uint32_t size) {
    if (text == NULL || size == 0) {
        return;
    }
    snprintf(text, size, "Cannot read '%s': %s.\n", path != NULL ? path : "", strerror(error));
}
