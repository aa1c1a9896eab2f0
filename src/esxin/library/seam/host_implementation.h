// What each host implementation (seam/sim/ for the simulated host, seam/esxi/ for a real
// ESXi host) supplies to the seam's shared code. Private to the seam's own files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "seam/vmk_mgmt.h"

// Copies the host root ("" for "/") into `root`; false when it does not fit.
bool _KorSeamCopyHostRoot(char* root, size_t size);

// The host's time for a reading of the machine's monotonic or real-time clock in `ns`
// (virtual time: ahead by what was skipped); false on real time (the reading stands).
bool _KorSeamHostClockNs(bool monotonic, uint64_t* ns);
// Advances a virtual clock by `ns`; false on real time (the caller waits itself).
bool _KorSeamAdvanceClock(uint64_t ns);

// The text handed to the shell for `command`; false when it does not fit `size`.
bool _KorSeamCommandText(const char* command, char* text, size_t size);

// The management library's three calls, each answering 0 or an error number.
int _KorSeamMgmtInit(const VMK_MGMT_SIGNATURE* signature, uint64_t cookie, VMK_MGMT_HANDLE* handle);
int _KorSeamMgmtInvoke(VMK_MGMT_HANDLE handle, uint64_t instance, uint64_t callbackId, void* const* parameters,
                       uint32_t parameterCount);
int _KorSeamMgmtDestroy(VMK_MGMT_HANDLE handle);
