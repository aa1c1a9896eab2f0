// The legacy character-device calls of the OS layer, served by the simulated host.
#include "seam/char_device.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "host/active_host.h"
#include "kernel/char_devices.h"

namespace {
// On the real root there is no simulated host: the host's own devices are used.
bool _KorSeamCharIsRealHost() { return hostsim::activeHostDir().empty(); }

int _KorSeamCharAnswer(int result) {
    if (result >= 0) {
        return result;
    }
    errno = -result;
    return -1;
}
}  // namespace

int KorSeamCharDeviceOpen(const char* path, int flags) {
    if (path == nullptr) {
        errno = EFAULT;
        return -1;
    }
    if (_KorSeamCharIsRealHost()) {
        return open(path, flags);
    }
    return _KorSeamCharAnswer(hostsim::kernel::CharDeviceOpen(path, flags));
}

int KorSeamCharDeviceIoctl(int descriptor, unsigned long request, void* argument) {
    if (_KorSeamCharIsRealHost()) {
        return ioctl(descriptor, request, argument);
    }
    return _KorSeamCharAnswer(hostsim::kernel::CharDeviceIoctl(descriptor, request, argument));
}

int KorSeamCharDeviceClose(int descriptor) {
    if (_KorSeamCharIsRealHost()) {
        return close(descriptor);
    }
    return _KorSeamCharAnswer(hostsim::kernel::CharDeviceClose(descriptor));
}
