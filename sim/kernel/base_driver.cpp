// The simulated native base drivers' callbacks.
#include "kernel/base_driver.h"

#include <cerrno>
#include <cstring>

#include "host/active_host.h"
#include "host/host_changes.h"
#include "kernel/mgmt_library.h"
#include "kernel/records.h"
#include "kernel/register_window.h"
#include "model/device_model.h"
#include "model/function.h"

namespace hostsim::kernel {

namespace {

struct InterfaceName {
    const char* driver;
    const char* interface;
};

constexpr InterfaceName kInterfaceNames[] = {
    {"selkn", "selkn_DrvMgmtToKernel"},
    {"voskn", "voskn_DrvMgmtToKernel"},
    {"parvoxn", "parvoxn_DrvMgmtToKernel"},
    {"vexan", "vexan_DrvMgmtToKernel"},
    {"parvoxn_ens", "parvoxn-ens_DrvMgmtToKernel"},
    {"selkn_ens", "selkn-ens_DrvMgmtToKernel"},
};

constexpr uint64_t kHandleTag = 0x4B44000000000000ull;

uint32_t negated(int error) { return (uint32_t)(-error); }

template <typename Record>
Record* recordOf(void* const* parameters) {
    return static_cast<Record*>(parameters[1]);
}

uint64_t inputOf(void* const* parameters) {
    uint64_t v = 0;
    memcpy(&v, parameters[0], sizeof(v));
    return v;
}

// The host-wide and the function's fail_callback knob as this thread last looked them up,
// with the host's change counter then: both stand while the counter has not moved, as the
// settings and knob copies they come from do.
struct CallbackKnobs {
    const Host* host = nullptr;
    uint64_t serial = 0;
    HostChanges* changes = nullptr;
    bool valid = false;
    uint64_t seen = 0;
    bool hasLocation = false;
    uint64_t locationKey = 0;
    int64_t hostWide = 0;
    int64_t own = 0;
};
thread_local CallbackKnobs t_callbackKnobs;

bool failingCallback(Host& host, uint64_t callbackId, const PciLocation* location) {
    static const std::string knob = "fail_callback";
    CallbackKnobs& c = t_callbackKnobs;
    if (c.host != &host || c.serial != host.serial()) {
        c.host = &host;
        c.serial = host.serial();
        c.changes = HostChanges::of(host.dir());
        c.valid = false;
    }
    const uint64_t now = c.changes != nullptr ? c.changes->value() : 0;
    const bool stands = c.valid && c.changes != nullptr && c.seen == now && c.hasLocation == (location != nullptr) &&
                        (location == nullptr || c.locationKey == location->key());
    if (!stands) {
        c.hostWide = CurrentFault(host, knob);
        c.own = location != nullptr ? CurrentFault(host, knob, location) : 0;
        c.seen = now;
        c.hasLocation = location != nullptr;
        c.locationKey = location != nullptr ? location->key() : 0;
        c.valid = true;
    }
    if (c.hostWide == (int64_t)callbackId) {
        return true;
    }
    return location != nullptr && c.own == (int64_t)callbackId;
}

// The function of this driver that a device handle names, or nullptr. A handle carries the
// function's location; a small table of this thread's by handle answers without a lookup.
Function* ownedFunction(Host& host, const std::string& driver, uint64_t handle) {
    PciLocation location;
    location.segment = (uint16_t)(handle >> 24);
    location.bus = (uint8_t)(handle >> 16);
    location.device = (uint8_t)(handle >> 8);
    location.function = (uint8_t)handle;
    if (BaseDriverDeviceHandle(location) != handle) {
        return nullptr;
    }
    // A host object keeps its functions for its life: the function a handle named on this
    // thread is that handle's as long as the host is the same one.
    struct Found {
        const Host* host = nullptr;
        uint64_t serial = 0;
        uint64_t handle = 0;
        Function* function = nullptr;
    };
    constexpr size_t kFound = 64;
    thread_local Found t_found[kFound];
    Found& e = t_found[(handle ^ handle >> 8 ^ handle >> 16) % kFound];
    if (e.host != &host || e.serial != host.serial() || e.handle != handle) {
        e = Found{&host, host.serial(), handle, host.function(location)};
    }
    Function* f = e.function;
    // A function below a slot without power is gone: its driver's calls fail.
    return f != nullptr && f->description().driver == driver && f->powered() ? f : nullptr;
}

std::atomic<uint64_t> g_interfacesMade{0};

// The device request this thread last delivered with its checks passed (the driver loaded,
// the handle naming a powered function of it, no fail_callback knob naming the callback),
// with what it was checked under: the interface, the host object and its change counter. The
// driver's load, the function's power and the knobs come from the host's files, whose every
// change raises the counter, and a host object keeps its functions for its life: while none
// of these moved, the next request of the same handle and callback passes the same checks.
struct Delivered {
    uint64_t interfaceSerial = 0;
    const Host* host = nullptr;
    uint64_t hostSerial = 0;
    HostChanges* changes = nullptr;
    uint64_t seen = 0;
    uint64_t handle = 0;
    uint64_t callbackId = 0;
    Function* function = nullptr;  // nullptr: nothing kept
};
thread_local Delivered t_delivered;

// available()'s answer as this thread last gave it, with what it was given under.
struct AvailableSeen {
    uint64_t interfaceSerial = 0;
    const Host* host = nullptr;
    uint64_t hostSerial = 0;
    HostChanges* changes = nullptr;
    uint64_t seen = 0;
    bool answer = false;
};
thread_local AvailableSeen t_availableSeen;

void serveAccess(Function& f, BaseAccessRecord& r) {
    if (r.Command == kAccessCmdRegister) {
        const uint32_t op = r.Register.Operation;
        uint32_t value = 0;
        if (op == kAccessOpRead) {
            if (!ReadBar0(f, r.Register.Offset, 4, &value)) {
                r.Status = negated(EIO);
                return;
            }
            r.Register.Value = value;
        } else if (op == kAccessOpWrite) {
            if (!WriteBar0(f, r.Register.Offset, 4, r.Register.Value)) {
                r.Status = negated(EIO);
                return;
            }
        } else {
            r.Status = negated(EINVAL);
            return;
        }
        r.Status = 0;
        return;
    }
    if (r.Command == kAccessCmdPciData) {
        const uint32_t count = r.PciData.DwordCount;
        const uint32_t offset = r.PciData.ByteOffset;
        if (count == 0 || count > kPciDataMaxDwords || !f.readConfig(offset, r.PciData.Dwords, count * 4)) {
            r.Status = negated(EINVAL);
            return;
        }
        r.Status = 0;
        return;
    }
    r.Status = negated(EINVAL);
}

__attribute__((noinline)) void serveInfo(Host& host, Function* f, const std::string& driver, BaseInfoRecord& r) {
    if (r.Command == kInfoCmdPciConfig) {
        if (f == nullptr) {
            r.Status = negated(EBADF);
            return;
        }
        if (!f->readConfig(0, r.ConfigDwords, sizeof(r.ConfigDwords))) {
            r.Status = negated(EIO);
            return;
        }
        r.Status = 0;
        return;
    }
    if (r.Command == kInfoCmdDriverInfo) {
        const std::shared_ptr<const HostSettings> settings = SharedSettings();
        auto it = settings->driverVersions.find(driver);
        const std::string version = it == settings->driverVersions.end() ? "" : it->second;
        memset(r.Info.Version, 0, sizeof(r.Info.Version));
        memcpy(r.Info.Version, version.data(), std::min(version.size(), sizeof(r.Info.Version) - 1));
        r.Status = 0;
        (void)host;
        return;
    }
    r.Status = negated(EINVAL);
}

__attribute__((noinline)) void serveDeviceList(Host& host, const std::string& driver, BaseDeviceListRecord& r) {
    if (r.Command != 0) {
        r.Status = negated(EINVAL);
        return;
    }
    uint32_t n = 0;
    memset(r.Devices, 0, sizeof(r.Devices));
    for (Function* f : host.functions()) {
        const FunctionDescription& d = f->description();
        // The count is one byte, so a driver lists at most 255 of its functions.
        if (d.driver != driver || n >= 255) {
            continue;
        }
        r.Devices[n].Bus = d.location.bus;
        r.Devices[n].DeviceFunction = (uint8_t)((d.location.device & 0x1F) | (d.location.function << 5));
        r.Devices[n].Handle = BaseDriverDeviceHandle(d.location);
        ++n;
    }
    r.Count = (uint8_t)n;
    r.Status = 0;
}

// Copies and clears of a request's bytes: the register accesses' 1, 2 and 4 in line, longer
// ones through the C library.
inline void copySmall(uint8_t* to, const uint8_t* from, uint32_t count) {
    switch (count) {
    case 1: *to = *from; return;
    case 2: memcpy(to, from, 2); return;
    case 4: memcpy(to, from, 4); return;
    default: memcpy(to, from, count); return;
    }
}

inline void zeroSmall(uint8_t* to, uint32_t count) {
    switch (count) {
    case 1: *to = 0; return;
    case 2: memset(to, 0, 2); return;
    case 4: memset(to, 0, 4); return;
    default: memset(to, 0, count); return;
    }
}

// A transfer that is no register access over the model's NVM channel, through the model's
// NVM request.
__attribute__((noinline)) void serveNvmRequest(DeviceModel& model, BaseNvmRecord& r, uint32_t length) {
    // One request per thread, kept from call to call, so that its data buffer is not made
    // again for every transfer; every field the model reads is set here.
    thread_local NvmRequest request;
    request.command = r.Command;
    request.config = r.Config;
    request.offset = r.Offset;
    // The buffer keeps its storage from request to request (a register access is 1 to 4 bytes
    // each time); what is copied in or cleared is the request's length.
    request.data.resize(length);
    if (r.Command == kNvmCmdWrite) {
        copySmall(request.data.data(), r.Data, length);
    } else {
        zeroSmall(request.data.data(), length);
    }
    const int answer = model.nvmAccess(request);
    // A model may hand its request's data on (a forwarded command) and leave none to copy back.
    if (answer == 0 && !request.data.empty()) {
        copySmall(r.Data, request.data.data(), (uint32_t)std::min<size_t>(length, request.data.size()));
    }
    r.Status = (uint32_t)answer;
}

__attribute__((always_inline)) inline void serveNvm(Function& f, BaseNvmRecord& r) {
    if (r.Command != kNvmCmdRead && r.Command != kNvmCmdWrite) {
        r.Status = negated(EINVAL);
        return;
    }
    const uint32_t length = r.Length;
    if (length == 0 || length > kNvmMaxChunk) {
        r.Length = 0;
        r.Status = negated(EINVAL);
        return;
    }
    DeviceModel& model = f.model();
    // A register access over the model's NVM channel is answered from the record's own bytes.
    if (length <= 4) {
        const int answer = model.registerTransfer(r.Command, r.Config, r.Offset, r.Data, length);
        if (answer != kNotRegisterTransfer) {
            r.Status = (uint32_t)answer;
            return;
        }
    }
    serveNvmRequest(model, r, length);
}

// serveDevice() for the callbacks other than register access and NVM, and for a handle the
// driver owns no function by.
__attribute__((noinline)) int serveOther(Host& host, Function* f, const std::string& driver, uint64_t callbackId,
                                         void* const* parameters) {
    switch (callbackId) {
    case kCallbackAccess: recordOf<BaseAccessRecord>(parameters)->Status = negated(EBADF); return 0;
    case kCallbackInfo: serveInfo(host, f, driver, *recordOf<BaseInfoRecord>(parameters)); return 0;
    case kCallbackNvm: recordOf<BaseNvmRecord>(parameters)->Status = negated(EBADF); return 0;
    default: return EINVAL;
    }
}

// One request of a device callback, its checks passed; `f` is the handle's function (nullptr
// when the driver owns none by that handle). Register access and NVM requests of a function
// are served in line.
inline int serveDevice(Host& host, Function* f, const std::string& driver, uint64_t callbackId,
                       void* const* parameters) {
    if (f != nullptr && callbackId == kCallbackNvm) {
        serveNvm(*f, *recordOf<BaseNvmRecord>(parameters));
        return 0;
    }
    if (f != nullptr && callbackId == kCallbackAccess) {
        serveAccess(*f, *recordOf<BaseAccessRecord>(parameters));
        return 0;
    }
    return serveOther(host, f, driver, callbackId, parameters);
}

}  // namespace

std::string BaseDriverInterfaceName(const std::string& driver) {
    for (const auto& n : kInterfaceNames) {
        if (driver == n.driver) {
            return n.interface;
        }
    }
    return "";
}

uint64_t BaseDriverDeviceHandle(const PciLocation& location) {
    return kHandleTag | ((uint64_t)location.segment << 24) | ((uint64_t)location.bus << 16) |
           ((uint64_t)location.device << 8) | location.function;
}

BaseDriverInterface::BaseDriverInterface(std::string driver)
    : driver_(std::move(driver)),
      serial_(g_interfacesMade.fetch_add(1) + 1) {}

std::string BaseDriverInterface::name() const { return BaseDriverInterfaceName(driver_); }
std::string BaseDriverInterface::vendor() const { return kBaseDriverVendor; }
uint32_t BaseDriverInterface::version() const { return kBaseDriverInterfaceVersion; }

std::vector<CallbackShape> BaseDriverInterface::callbacks() const {
    return {
        {kCallbackAccess, {8, sizeof(BaseAccessRecord)}},
        {kCallbackInfo, {8, sizeof(BaseInfoRecord)}},
        {kCallbackDeviceList, {8, sizeof(BaseDeviceListRecord)}},
        {kCallbackNvm, {8, sizeof(BaseNvmRecord)}},
    };
}

bool BaseDriverInterface::available() const {
    // Asked before every request: this thread's last answer stands while it is this interface's
    // on the same host object and the host's change counter has not moved since.
    Host* host = activeHost();
    AvailableSeen& a = t_availableSeen;
    const bool sameHost = host != nullptr && a.host == host && a.hostSerial == host->serial();
    if (sameHost && a.interfaceSerial == serial_ && a.changes != nullptr && a.changes->value() == a.seen) {
        return a.answer;
    }
    HostChanges* changes = sameHost ? a.changes : host != nullptr ? HostChanges::of(host->dir()) : nullptr;
    // The counter is taken before the answer: a change made meanwhile is answered again.
    const uint64_t seen = changes != nullptr ? changes->value() : 0;
    const bool loaded = loadedNow();
    if (host != nullptr && changes != nullptr) {
        a = AvailableSeen{serial_, host, host->serial(), changes, seen, loaded};
    }
    return loaded;
}

bool BaseDriverInterface::loadedNow() const {
    // The answer stands while the settings snapshot does: kept as (generation << 1) | loaded.
    uint64_t generation = 0;
    const HostSettings& settings = SettingsNow(&generation);
    const uint64_t kept = loadedAnswer_.load(std::memory_order_relaxed);
    if (generation != 0 && kept >> 1 == generation) {
        return (kept & 1) != 0;
    }
    const bool loaded = settings.driverLoaded(driver_);
    loadedAnswer_.store(generation << 1 | (loaded ? 1 : 0), std::memory_order_relaxed);
    return loaded;
}

int BaseDriverInterface::invoke(uint64_t /*connection*/, uint64_t callbackId, void* const* parameters,
                                uint32_t /*parameterCount*/) {
    Host* host = activeHost();
    if (host == nullptr) {
        return ENODEV;
    }
    return invokeOn(*host, callbackId, parameters, nullptr);
}

int BaseDriverInterface::deliver(uint64_t connection, uint64_t callbackId, void* const* parameters,
                                 uint32_t parameterCount) {
    Host* host = activeHost();
    if (host == nullptr) {
        return KernelInterface::deliver(connection, callbackId, parameters, parameterCount);
    }
    const uint64_t input = inputOf(parameters);
    const Delivered& d = t_delivered;
    if (d.function != nullptr && d.handle == input && d.callbackId == callbackId && d.host == host &&
        d.interfaceSerial == serial_ && d.hostSerial == host->serial() && d.changes->value() == d.seen) {
        return serveDevice(*host, d.function, driver_, callbackId, parameters);
    }
    return deliverChecked(*host, callbackId, parameters);
}

__attribute__((noinline)) int BaseDriverInterface::deliverChecked(Host& host, uint64_t callbackId,
                                                                  void* const* parameters) {
    const uint64_t input = inputOf(parameters);
    Delivered& d = t_delivered;
    HostChanges* changes = d.host == &host && d.hostSerial == host.serial() && d.changes != nullptr
                               ? d.changes
                               : HostChanges::of(host.dir());
    // The counter is taken before the checks: a change made meanwhile is checked again.
    const uint64_t seen = changes != nullptr ? changes->value() : 0;
    d.function = nullptr;
    if (!available()) {
        return ENODEV;
    }
    Function* served = nullptr;
    const int answer = invokeOn(host, callbackId, parameters, &served);
    if (answer == 0 && served != nullptr && changes != nullptr) {
        d = Delivered{serial_, &host, host.serial(), changes, seen, input, callbackId, served};
    }
    return answer;
}

int BaseDriverInterface::invokeOn(Host& host, uint64_t callbackId, void* const* parameters, Function** served) {
    const uint64_t input = inputOf(parameters);
    if (callbackId == kCallbackDeviceList) {
        if (failingCallback(host, callbackId, nullptr)) {
            return EIO;
        }
        serveDeviceList(host, driver_, *recordOf<BaseDeviceListRecord>(parameters));
        return 0;
    }

    // Driver information needs no device; every other request names one by its handle.
    Function* f = ownedFunction(host, driver_, input);
    const PciLocation* where = f != nullptr ? &f->description().location : nullptr;
    if (failingCallback(host, callbackId, where)) {
        return EIO;
    }
    const int answer = serveDevice(host, f, driver_, callbackId, parameters);
    if (served != nullptr && answer == 0 && f != nullptr) {
        *served = f;
    }
    return answer;
}

}  // namespace hostsim::kernel
