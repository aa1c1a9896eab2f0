// The character devices of the simulated host's legacy functions: a function bound to an
// older driver (FunctionDescription::legacy()) with interface name N is reached at
// /dev/char/vmkdriver/N with two ioctls, the register request 0x89F8 and the NVM request
// 0x8946; both take the 40-byte argument block whose pointer at offset 16 names the
// request. Register accesses go to the function's BAR0; NVM records to its device model,
// whose busy answer becomes EBUSY and whose negated error numbers become errno.
//
// The calls mirror open/ioctl/close but answer a negated error number instead of setting
// errno. Descriptors are real descriptors of this process (reserved on /dev/null), so they
// are unique and above 0.
#pragma once

#include <string>

namespace hostsim::kernel {

constexpr char kCharDeviceFolder[] = "/dev/char/vmkdriver/";

// `path` is the host's absolute path. Answers a descriptor or -ENOENT, -EINVAL.
int CharDeviceOpen(const std::string& path, int flags);
// Answers 0 or -EBADF, -EFAULT, -ENOTTY, -ENODEV, -EINVAL, -EIO or the model's errno.
int CharDeviceIoctl(int descriptor, unsigned long request, void* argument);
int CharDeviceClose(int descriptor);

}  // namespace hostsim::kernel
