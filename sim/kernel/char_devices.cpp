// Legacy character devices of the simulated host and their two ioctls.
#include "kernel/char_devices.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "host/active_host.h"
#include "kernel/records.h"
#include "kernel/register_window.h"
#include "model/device_model.h"
#include "model/function.h"

namespace hostsim::kernel {

namespace {

// Largest NVM transfer one ioctl may carry.
constexpr uint32_t kLegacyMaxNvmLength = 64u << 20;

// Guards g_open and is held just for table access, so a slow device request on one descriptor does
// not hold up calls on others.
std::mutex g_mutex;
std::map<int, std::string> g_open;  // descriptor -> interface name

// Looked up again on every open and ioctl, as an open descriptor keeps just the interface name. A
// function that has since gone, or is not legacy, gives nullptr, which an ioctl answers with
// -ENODEV.
Function* legacyFunction(const std::string& interfaceName) {
    Host* host = activeHost();
    if (host == nullptr) {
        return nullptr;
    }
    Function* f = host->functionByInterface(interfaceName);
    return f != nullptr && f->description().legacy() ? f : nullptr;
}

int registerRequest(Function& f, LegacyRegisterRequest* request) {
    LegacyRegisterRequest r{};
    // Works on a local copy, so the caller's record needs no alignment and changes only when a
    // read succeeds.
    memcpy(&r, request, sizeof(r));
    if (r.Command == kAccessOpRead) {
        uint32_t value = 0;
        if (!ReadBar0(f, r.Offset, 4, &value)) {
            return -EIO;
        }
        r.Value = value;
        memcpy(request, &r, sizeof(r));
        return 0;
    }
    if (r.Command == kAccessOpWrite) {
        return WriteBar0(f, r.Offset, 4, r.Value) ? 0 : -EIO;
    }
    return -EINVAL;
}

// The data follow the header directly: the caller's record must have room for h.Length bytes after
// it, for reads and writes alike.
int nvmRequest(Function& f, uint8_t* record) {
    NvmAccessHeader h{};
    memcpy(&h, record, sizeof(h));
    if ((h.Command != kNvmCmdRead && h.Command != kNvmCmdWrite) || h.Length == 0 || h.Length > kLegacyMaxNvmLength) {
        return -EINVAL;
    }
    uint8_t* data = record + sizeof(h);
    NvmRequest request;
    request.command = h.Command;
    request.config = h.Config;
    request.offset = h.Offset;
    if (h.Command == kNvmCmdWrite) {
        request.data.assign(data, data + h.Length);
    } else {
        request.data.assign(h.Length, 0);
    }
    const int answer = f.model().nvmAccess(request);
    // Busy is a positive answer and must be tested first, or the next check would turn it into
    // -EIO. Negative answers pass through unchanged.
    if (answer == kNvmBusy) {
        return -EBUSY;
    }
    if (answer != 0) {
        return answer < 0 ? answer : -EIO;
    }
    // The model may leave fewer bytes than were asked for; the minimum keeps the copy inside its
    // buffer, and the rest of the caller's data stays as it was.
    memcpy(data, request.data.data(), std::min<size_t>(h.Length, request.data.size()));
    return 0;
}

}  // namespace

int CharDeviceOpen(const std::string& path, int /*flags*/) {
    const std::string folder = kCharDeviceFolder;
    if (path.compare(0, folder.size(), folder) != 0) {
        return -ENOENT;
    }
    const std::string name = path.substr(folder.size());
    if (name.empty() || name.find('/') != std::string::npos) {
        return -ENOENT;
    }
    try {
        if (legacyFunction(name) == nullptr) {
            return -ENOENT;
        }
    } catch (const std::exception&) {
        return -EIO;
    }
    const int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return -errno;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    // Assignment replaces an entry left under the same number, as happens when a descriptor was
    // closed without CharDeviceClose and the system reuses it.
    g_open[fd] = name;
    return fd;
}

int CharDeviceIoctl(int descriptor, unsigned long request, void* argument) {
    std::string name;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_open.find(descriptor);
        if (it == g_open.end()) {
            return -EBADF;
        }
        // Copied so that the name stays valid after the lock is released, even if another thread
        // closes the descriptor meanwhile.
        name = it->second;
    }
    if (request != kIoctlRegister && request != kIoctlNvm) {
        return -ENOTTY;
    }
    if (argument == nullptr) {
        return -EFAULT;
    }
    LegacyIoctlBlock block{};
    memcpy(&block, argument, sizeof(block));
    if (block.Request == nullptr) {
        return -EFAULT;
    }
    try {
        Function* f = legacyFunction(name);
        if (f == nullptr) {
            return -ENODEV;
        }
        if (request == kIoctlRegister) {
            return registerRequest(*f, static_cast<LegacyRegisterRequest*>(block.Request));
        }
        return nvmRequest(*f, static_cast<uint8_t*>(block.Request));
    } catch (const std::exception&) {
        return -EIO;
    }
}

int CharDeviceClose(int descriptor) {
    {
        // The entry goes before the descriptor is closed. In the other order, another thread's
        // open could be given the freed number and have its new entry erased here.
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_open.erase(descriptor) == 0) {
            return -EBADF;
        }
    }
    return close(descriptor) == 0 ? 0 : -errno;
}

}  // namespace hostsim::kernel
