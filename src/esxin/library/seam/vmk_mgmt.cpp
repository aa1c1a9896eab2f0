// The management library's calls as the OS layer makes them: the parameters of an invoke are
// collected from the variable argument list, the host implementation delivers the call, and a
// failure answers -1 with errno.
#include "seam/vmk_mgmt.h"

#include <cerrno>
#include <cstdarg>

#include "seam/host_implementation.h"

namespace {
// A failure: -1 with errno. Out of line, so that a delivered call takes no more than its test.
__attribute__((noinline, cold)) int _KorSeamMgmtFailed(int error) {
    errno = error;
    return -1;
}

int _KorSeamMgmtAnswer(int error) {
    if (error == 0) {
        return 0;
    }
    return _KorSeamMgmtFailed(error);
}
}  // namespace

int vmk_MgmtUserInit(const VMK_MGMT_SIGNATURE* signature, uint64_t cookie, VMK_MGMT_HANDLE* handle) {
    return _KorSeamMgmtAnswer(_KorSeamMgmtInit(signature, cookie, handle));
}

int vmk_MgmtUserCallbackInvokeInt(VMK_MGMT_HANDLE handle, uint64_t instance, uint64_t callbackId,
                                  uint32_t parameterCount, ...) {
    if (parameterCount > VMK_MGMT_MAX_PARAMETERS) {
        return _KorSeamMgmtAnswer(EINVAL);
    }
    void* parameters[VMK_MGMT_MAX_PARAMETERS] = {};
    va_list args;
    va_start(args, parameterCount);
    for (uint32_t i = 0; i < parameterCount; ++i) {
        parameters[i] = va_arg(args, void*);
    }
    va_end(args);
    return _KorSeamMgmtAnswer(_KorSeamMgmtInvoke(handle, instance, callbackId, parameters, parameterCount));
}

int KorSeamMgmtInvokeArray(VMK_MGMT_HANDLE handle, uint64_t instance, uint64_t callbackId, void* const* parameters,
                           uint32_t parameterCount) {
    if (parameterCount > VMK_MGMT_MAX_PARAMETERS || (parameterCount != 0 && parameters == nullptr)) {
        return _KorSeamMgmtAnswer(EINVAL);
    }
    return _KorSeamMgmtAnswer(_KorSeamMgmtInvoke(handle, instance, callbackId, parameters, parameterCount));
}

int vmk_MgmtUserDestroy(VMK_MGMT_HANDLE handle) { return _KorSeamMgmtAnswer(_KorSeamMgmtDestroy(handle)); }
