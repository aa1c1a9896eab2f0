// The management library and the legacy character devices, served by the simulated host's
// kernel side.
#include <cerrno>

#include "kernel/char_devices.h"
#include "kernel/mgmt_library.h"
#include "seam/char_device.h"
#include "seam/host_implementation.h"
#include "seam/sim/host_choice.h"

namespace {
// Turns a negative error number into -1 with errno, the form system calls use: -19 becomes -1 with
// errno 19, while 0 and above pass unchanged and leave errno alone.
int _KorSeamSimCharAnswer(int result) {
    if (result >= 0) {
        return result;
    }
    errno = -result;
    return -1;
}
}  // namespace

int _KorSeamMgmtInit(const VMK_MGMT_SIGNATURE* signature, uint64_t /*cookie*/, VMK_MGMT_HANDLE* handle) {
    // The test also chooses the host on first use. The error goes back as a plain number, because
    // the callers in vmk_mgmt.cpp turn it into errno.
    if (!_KorSeamSimHostUsable()) {
        return ENODEV;
    }
    return hostsim::kernel::MgmtOpenDeclared(signature, handle);
}

int _KorSeamMgmtInvoke(VMK_MGMT_HANDLE handle, uint64_t instance, uint64_t callbackId, void* const* parameters,
                       uint32_t parameterCount) {
    if (!_KorSeamSimHostUsable()) {
        return ENODEV;
    }
    return hostsim::kernel::MgmtInvoke(handle, instance, callbackId, parameters, parameterCount);
}

// Closing does not ask for a usable host, so it never triggers a choice by itself.
int _KorSeamMgmtDestroy(VMK_MGMT_HANDLE handle) { return hostsim::kernel::MgmtClose(handle); }

int KorSeamCharDeviceOpen(const char* path, int flags) {
    if (path == nullptr) {
        errno = EFAULT;
        return -1;
    }
    if (!_KorSeamSimHostUsable()) {
        // Unlike the management calls, this one has no wrapper above it that sets errno.
        errno = ENODEV;
        return -1;
    }
    return _KorSeamSimCharAnswer(hostsim::kernel::CharDeviceOpen(path, flags));
}

int KorSeamCharDeviceIoctl(int descriptor, unsigned long request, void* argument) {
    return _KorSeamSimCharAnswer(hostsim::kernel::CharDeviceIoctl(descriptor, request, argument));
}

int KorSeamCharDeviceClose(int descriptor) {
    return _KorSeamSimCharAnswer(hostsim::kernel::CharDeviceClose(descriptor));
}
