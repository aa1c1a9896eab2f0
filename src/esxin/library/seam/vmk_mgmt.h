// The host's user-world management library, as the OS layer uses it: a connection to one
// management interface registered by a kernel module, described by a signature, over which
// the module's callbacks are invoked with their request records. The calls are declared here
// by us; a real host's library is loaded at run time (the programs do not link it), and the
// simulated host's kernel side answers them in the simulated build.
//
// Return values of the three calls: 0 on success; any other value is a failure and errno
// then holds the reason (ENOENT no such interface, EBADF unknown handle, EINVAL bad
// parameters or a parameter that does not fit the callback's description, EIO the callback
// could not be delivered).
#pragma once

#include <cstdint>

// Handle of one open connection; 0 is never a valid handle.
typedef uint64_t VMK_MGMT_HANDLE;

constexpr uint32_t VMK_MGMT_NAME_LENGTH = 32;
constexpr uint32_t VMK_MGMT_VENDOR_LENGTH = 32;
// Most parameters a callback description can declare.
constexpr uint32_t VMK_MGMT_MAX_PARAMETERS = 4;

// Where a callback runs.
constexpr uint32_t VMK_MGMT_CALLBACK_IN_USER = 0;
constexpr uint32_t VMK_MGMT_CALLBACK_IN_KERNEL = 1;

// Parameter type codes: 0 input only, 1 output only, 2 input and output.
constexpr uint32_t VMK_MGMT_PARAMETER_IN = 0;
constexpr uint32_t VMK_MGMT_PARAMETER_OUT = 1;
constexpr uint32_t VMK_MGMT_PARAMETER_IN_OUT = 2;

// One callback of an interface.
struct VMK_MGMT_CALLBACK_INFO {
    uint32_t Location;                                 // VMK_MGMT_CALLBACK_IN_KERNEL
    uint8_t Flag;                                      // 1 for the base drivers
    uint32_t ParameterCount;                           // 1 or 2 here
    uint32_t ParameterSizes[VMK_MGMT_MAX_PARAMETERS];  // bytes of each parameter
    uint32_t ParameterTypes[VMK_MGMT_MAX_PARAMETERS];  // VMK_MGMT_PARAMETER_...
    uint64_t CallbackId;                               // 16-19
};

// What the caller declares when it connects. Name and vendor are zero-padded fields and
// must equal, byte for byte up to their terminators, what the kernel side registered.
struct VMK_MGMT_SIGNATURE {
    uint32_t Version;
    char Name[VMK_MGMT_NAME_LENGTH];
    char Vendor[VMK_MGMT_VENDOR_LENGTH];
    uint32_t CallbackCount;
    const VMK_MGMT_CALLBACK_INFO* Callbacks;
};

// Connects to the interface that `signature` names. `cookie` is handed back to nobody
// here (the programs pass 0). On success *handle is non-zero.
int vmk_MgmtUserInit(const VMK_MGMT_SIGNATURE* signature, uint64_t cookie, VMK_MGMT_HANDLE* handle);

// Invokes callback `callbackId` of the connection with `parameterCount` parameters, each a
// pointer to a buffer of the size the signature declared for it (void*). The result is the
// delivery's; the callback's own answer is in the records.
int vmk_MgmtUserCallbackInvokeInt(VMK_MGMT_HANDLE handle, uint64_t instance, uint64_t callbackId,
                                  uint32_t parameterCount, ...);

// vmk_MgmtUserCallbackInvokeInt with its parameters already in an array of `parameterCount`
// pointers, as the variadic form collects them (ours, not the host library's: the OS layer's
// callers that hold their parameters take it and skip the variable argument list). Same
// results and errno.
int KorSeamMgmtInvokeArray(VMK_MGMT_HANDLE handle, uint64_t instance, uint64_t callbackId, void* const* parameters,
                           uint32_t parameterCount);

// Closes a connection.
int vmk_MgmtUserDestroy(VMK_MGMT_HANDLE handle);
