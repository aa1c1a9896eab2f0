// The legacy character devices of a real ESXi host, opened and driven directly.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "seam/char_device.h"

int KorSeamCharDeviceOpen(const char* path, int flags) {
    if (path == nullptr) {
        errno = EFAULT;
        return -1;
    }
    return open(path, flags | O_CLOEXEC);
}

int KorSeamCharDeviceIoctl(int descriptor, unsigned long request, void* argument) {
    return ioctl(descriptor, request, argument);
}

int KorSeamCharDeviceClose(int descriptor) { return close(descriptor); }
