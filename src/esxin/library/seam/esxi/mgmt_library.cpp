// The host's user-world management library, loaded when first needed. The programs do not
// link it: it exists only on the host, and a program that finds no library answers as if no
// interface were registered.
#include <dlfcn.h>

#include <cerrno>

#include "seam/host_implementation.h"

namespace {

// File name of the management library on the host. Placeholder: the name the host gives it
// is not settled here; it is looked up on the host's own library path.
constexpr const char* KOR_SEAM_MGMT_LIBRARY = "libvmkmgmt.so";

typedef int (*KOR_SEAM_MGMT_INIT)(const VMK_MGMT_SIGNATURE*, uint64_t, VMK_MGMT_HANDLE*);
typedef int (*KOR_SEAM_MGMT_INVOKE)(VMK_MGMT_HANDLE, uint64_t, uint64_t, uint32_t, ...);
typedef int (*KOR_SEAM_MGMT_DESTROY)(VMK_MGMT_HANDLE);

struct KOR_SEAM_MGMT_CALLS {
    KOR_SEAM_MGMT_INIT Init;
    KOR_SEAM_MGMT_INVOKE Invoke;
    KOR_SEAM_MGMT_DESTROY Destroy;
};

// The library's calls, resolved once; all null when the library or one call is missing.
const KOR_SEAM_MGMT_CALLS& _KorSeamMgmtCalls() {
    static const KOR_SEAM_MGMT_CALLS calls = [] {
        KOR_SEAM_MGMT_CALLS found = {};
        void* library = dlopen(KOR_SEAM_MGMT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            return found;
        }
        found.Init = reinterpret_cast<KOR_SEAM_MGMT_INIT>(dlsym(library, "vmk_MgmtUserInit"));
        found.Invoke = reinterpret_cast<KOR_SEAM_MGMT_INVOKE>(dlsym(library, "vmk_MgmtUserCallbackInvokeInt"));
        found.Destroy = reinterpret_cast<KOR_SEAM_MGMT_DESTROY>(dlsym(library, "vmk_MgmtUserDestroy"));
        if (found.Init == nullptr || found.Invoke == nullptr || found.Destroy == nullptr) {
            dlclose(library);
            return KOR_SEAM_MGMT_CALLS{};
        }
        return found;
    }();
    return calls;
}

// The library's result as an error number: 0, or errno (EIO when the library left none).
int _KorSeamMgmtError(int result) {
    if (result == 0) {
        return 0;
    }
    return errno != 0 ? errno : EIO;
}

}  // namespace

int _KorSeamMgmtInit(const VMK_MGMT_SIGNATURE* signature, uint64_t cookie, VMK_MGMT_HANDLE* handle) {
    const KOR_SEAM_MGMT_CALLS& calls = _KorSeamMgmtCalls();
    if (calls.Init == nullptr) {
        return ENOENT;
    }
    errno = 0;
    return _KorSeamMgmtError(calls.Init(signature, cookie, handle));
}

int _KorSeamMgmtInvoke(VMK_MGMT_HANDLE handle, uint64_t instance, uint64_t callbackId, void* const* parameters,
                       uint32_t parameterCount) {
    const KOR_SEAM_MGMT_CALLS& calls = _KorSeamMgmtCalls();
    if (calls.Invoke == nullptr) {
        return EBADF;
    }
    static_assert(VMK_MGMT_MAX_PARAMETERS == 4, "one call form per parameter count");
    errno = 0;
    int result = 0;
    switch (parameterCount) {
    case 0: result = calls.Invoke(handle, instance, callbackId, 0u); break;
    case 1: result = calls.Invoke(handle, instance, callbackId, 1u, parameters[0]); break;
    case 2: result = calls.Invoke(handle, instance, callbackId, 2u, parameters[0], parameters[1]); break;
    case 3: result = calls.Invoke(handle, instance, callbackId, 3u, parameters[0], parameters[1], parameters[2]); break;
    case 4:
        result =
            calls.Invoke(handle, instance, callbackId, 4u, parameters[0], parameters[1], parameters[2], parameters[3]);
        break;
    default: return EINVAL;
    }
    return _KorSeamMgmtError(result);
}

int _KorSeamMgmtDestroy(VMK_MGMT_HANDLE handle) {
    const KOR_SEAM_MGMT_CALLS& calls = _KorSeamMgmtCalls();
    if (calls.Destroy == nullptr) {
        return EBADF;
    }
    errno = 0;
    return _KorSeamMgmtError(calls.Destroy(handle));
}
