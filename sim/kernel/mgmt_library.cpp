// Connections of the simulated management library and their routing to the interfaces of
// the loaded kernel modules.
#include "kernel/mgmt_library.h"

#include <atomic>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

#include "host/active_host.h"
#include "host/host_changes.h"
#include "host/host_files.h"
#include "kernel/base_driver.h"
#include "kernel/tool_driver.h"

namespace hostsim::kernel {

namespace {

struct Connection {
    std::shared_ptr<KernelInterface> interface;
    std::vector<uint64_t> declaredCallbacks;
    std::vector<CallbackShape> shapes;  // the interface's callbacks, fixed for its life
};

std::mutex g_mutex;
std::map<uint64_t, Connection> g_connections;
uint64_t g_nextHandle = 0x4D47000000000001ull;
// Raised (under g_mutex) by every open and close: a thread's last looked-up call stands while
// it has not moved.
std::atomic<uint64_t> g_connectionsGeneration{1};

const CallbackShape* findShape(const std::vector<CallbackShape>& shapes, uint64_t id) {
    for (const auto& s : shapes) {
        if (s.id == id) {
            return &s;
        }
    }
    return nullptr;
}

// The caller's callbacks must each exist on the interface with the same parameters.
bool signatureFits(const SignatureView& signature, const KernelInterface& interface) {
    if (signature.version != interface.version() || signature.callbacks.empty()) {
        return false;
    }
    const std::vector<CallbackShape> offered = interface.callbacks();
    for (const auto& wanted : signature.callbacks) {
        const CallbackShape* have = findShape(offered, wanted.id);
        if (have == nullptr || have->parameterSizes != wanted.parameterSizes) {
            return false;
        }
    }
    return true;
}

// What the kernel side last loaded of host.json and each function.json, with the host's
// change counter at that moment: loaded again only when the counter moved, so a kernel call
// costs no filesystem call while nothing changes. Each thread keeps its own copy, so that a
// call whose host did not change takes no lock either.
struct SettingsCache {
    const Host* host = nullptr;
    uint64_t serial = 0;
    std::string dir;
    HostChanges* changes = nullptr;
    uint64_t seen = 0;
    std::shared_ptr<const HostSettings> settings;
    uint64_t generation = 0;  // of `settings`: unique among every snapshot of the process
};

std::atomic<uint64_t> g_snapshotGeneration{0};

struct FaultCache {
    uint64_t seen = 0;
    std::map<std::string, int64_t> faults;
};

// The knobs of the functions of one host, by location.
struct FunctionFaultCache {
    const Host* host = nullptr;
    uint64_t serial = 0;
    std::string dir;
    HostChanges* changes = nullptr;
    std::unordered_map<uint64_t, FaultCache> byLocation;  // by PciLocation::key()
};

thread_local SettingsCache t_settingsCache;
thread_local FunctionFaultCache t_faultCache;

// Points a cache at `host`; true when it already served that host (the same object, known
// by its serial). The host's change counter is looked up only when the host changed.
template <typename Cache>
bool sameHost(Cache& c, const Host& host) {
    if (c.host == &host && c.serial == host.serial()) {
        return true;
    }
    c.host = &host;
    c.serial = host.serial();
    c.dir = host.dir();
    c.changes = HostChanges::of(c.dir);
    return false;
}

// This thread's snapshot of the active host's settings, loaded again when the host or its
// change counter moved; nullptr without a host or when host.json cannot be read.
const SettingsCache* refreshedSettings() {
    Host* host = activeHost();
    if (host == nullptr) {
        return nullptr;
    }
    SettingsCache& c = t_settingsCache;
    const bool same = sameHost(c, *host);
    const uint64_t now = c.changes != nullptr ? c.changes->value() : 0;
    if (same && c.changes != nullptr && c.settings != nullptr && c.seen == now) {
        return &c;
    }
    try {
        c.settings = std::make_shared<const HostSettings>(host->settings());
    } catch (const std::exception&) {
        c.settings.reset();
        return nullptr;
    }
    c.seen = now;
    c.generation = g_snapshotGeneration.fetch_add(1) + 1;
    return &c;
}

}  // namespace

std::shared_ptr<const HostSettings> SharedSettings() {
    static const std::shared_ptr<const HostSettings> defaults = std::make_shared<const HostSettings>();
    const SettingsCache* c = refreshedSettings();
    return c != nullptr ? c->settings : defaults;
}

const HostSettings& SettingsNow(uint64_t* generation) {
    static const HostSettings defaults;
    const SettingsCache* c = refreshedSettings();
    if (generation != nullptr) {
        *generation = c != nullptr ? c->generation : 0;
    }
    return c != nullptr ? *c->settings : defaults;
}

HostSettings CurrentSettings() { return *SharedSettings(); }

int64_t CurrentFault(Host& host, std::string_view knob, const PciLocation* location) {
    if (location == nullptr) {
        return KnobValue(SettingsNow().faults, knob);
    }
    FunctionFaultCache& c = t_faultCache;
    if (!sameHost(c, host)) {
        c.byLocation.clear();
    }
    const uint64_t now = c.changes != nullptr ? c.changes->value() : 0;
    auto found = c.byLocation.find(location->key());
    if (c.changes == nullptr || found == c.byLocation.end() || found->second.seen != now) {
        FaultCache entry;
        entry.seen = now;
        try {
            const std::string path = host.dir() + "/functions/" + location->text() + "/function.json";
            entry.faults = functionFromJson(files::readJson(path)).faults;
        } catch (const std::exception&) {
            // no such function (or an unreadable one): no knobs, until the host changes
        }
        found = c.byLocation.insert_or_assign(location->key(), std::move(entry)).first;
    }
    return KnobValue(found->second.faults, knob);
}

std::vector<std::shared_ptr<KernelInterface>> RegisteredInterfaces() {
    std::vector<std::shared_ptr<KernelInterface>> result;
    const std::shared_ptr<const HostSettings> settings = SharedSettings();
    for (const char* driver : kNativeDrivers) {
        if (settings->driverLoaded(driver)) {
            result.push_back(std::make_shared<BaseDriverInterface>(driver));
        }
    }
    if (settings->toolDriverLoaded) {
        result.push_back(ToolDriverInterface::shared());
    }
    return result;
}

int MgmtOpen(const SignatureView& signature, uint64_t* handle) {
    if (handle == nullptr) {
        return EINVAL;
    }
    std::shared_ptr<KernelInterface> match;
    try {
        for (auto& interface : RegisteredInterfaces()) {
            if (interface->name() == signature.name && interface->vendor() == signature.vendor) {
                match = interface;
                break;
            }
        }
        if (!match) {
            return ENOENT;
        }
        if (!signatureFits(signature, *match)) {
            return EINVAL;
        }
    } catch (const std::exception&) {
        return EIO;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    const uint64_t h = g_nextHandle++;
    int rc = 0;
    try {
        rc = match->connect(h);
    } catch (const std::exception&) {
        rc = EIO;
    }
    if (rc != 0) {
        return rc;
    }
    Connection c;
    c.interface = match;
    c.shapes = match->callbacks();
    for (const auto& s : signature.callbacks) {
        c.declaredCallbacks.push_back(s.id);
    }
    g_connections[h] = std::move(c);
    g_connectionsGeneration.fetch_add(1, std::memory_order_acq_rel);
    *handle = h;
    return 0;
}

int MgmtOpenDeclared(const VMK_MGMT_SIGNATURE* signature, uint64_t* handle) {
    if (signature == nullptr || handle == nullptr ||
        (signature->CallbackCount != 0 && signature->Callbacks == nullptr)) {
        return EINVAL;
    }
    SignatureView view;
    try {
        view.version = signature->Version;
        view.name.assign(signature->Name, strnlen(signature->Name, VMK_MGMT_NAME_LENGTH));
        view.vendor.assign(signature->Vendor, strnlen(signature->Vendor, VMK_MGMT_VENDOR_LENGTH));
        for (uint32_t i = 0; i < signature->CallbackCount; ++i) {
            const VMK_MGMT_CALLBACK_INFO& c = signature->Callbacks[i];
            if (c.ParameterCount > VMK_MGMT_MAX_PARAMETERS || c.Location != VMK_MGMT_CALLBACK_IN_KERNEL) {
                return EINVAL;
            }
            CallbackShape shape;
            shape.id = c.CallbackId;
            shape.parameterSizes.assign(c.ParameterSizes, c.ParameterSizes + c.ParameterCount);
            view.callbacks.push_back(std::move(shape));
        }
    } catch (const std::exception&) {
        return ENOMEM;
    }
    return MgmtOpen(view, handle);
}

namespace {
std::atomic<uint64_t> g_invokes{0};

// The connection and callback this thread last called with their checks passed: a register
// access makes thousands of calls in a row on one connection and callback, which then take
// neither the lock nor the lookup.
struct LastCall {
    uint64_t generation = 0;
    uint64_t handle = 0;
    uint64_t callbackId = 0;
    size_t shapeParameters = 0;
    std::shared_ptr<KernelInterface> interface;
    KernelInterface* raw = nullptr;  // interface.get()
};
thread_local LastCall t_lastCall;

// The connection's checks of an invoke this thread's last call does not stand for: the
// interface to deliver to and its callback's parameter count kept as the thread's last call,
// or the error number.
__attribute__((noinline)) int lookUpCall(uint64_t handle, uint64_t callbackId) {
    LastCall& last = t_lastCall;
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_connections.find(handle);
    if (it == g_connections.end()) {
        return EBADF;
    }
    bool declared = false;
    for (uint64_t id : it->second.declaredCallbacks) {
        declared = declared || id == callbackId;
    }
    if (!declared) {
        return EINVAL;
    }
    const CallbackShape* shape = findShape(it->second.shapes, callbackId);
    if (shape == nullptr) {
        return EINVAL;
    }
    last.interface = it->second.interface;
    last.raw = last.interface.get();
    last.generation = g_connectionsGeneration.load(std::memory_order_relaxed);
    last.handle = handle;
    last.callbackId = callbackId;
    last.shapeParameters = shape->parameterSizes.size();
    return 0;
}
}  // namespace

uint64_t MgmtInvokeCount() { return g_invokes.load(); }

int MgmtInvoke(uint64_t handle, uint64_t /*instance*/, uint64_t callbackId, void* const* parameters,
               uint32_t parameterCount) {
    g_invokes.fetch_add(1, std::memory_order_relaxed);
    const LastCall& last = t_lastCall;
    const uint64_t generation = g_connectionsGeneration.load(std::memory_order_acquire);
    if (last.generation != generation || last.handle != handle || last.callbackId != callbackId ||
        last.raw == nullptr) {
        if (const int rc = lookUpCall(handle, callbackId); rc != 0) {
            return rc;
        }
    }
    try {
        if (last.shapeParameters != parameterCount) {
            return EINVAL;
        }
        if (parameterCount != 0 && parameters == nullptr) {
            return EFAULT;
        }
        for (uint32_t i = 0; i < parameterCount; ++i) {
            if (parameters[i] == nullptr) {
                return EFAULT;
            }
        }
        return last.raw->deliver(handle, callbackId, parameters, parameterCount);
    } catch (const std::exception&) {
        return EIO;
    }
}

int MgmtClose(uint64_t handle) {
    std::shared_ptr<KernelInterface> interface;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_connections.find(handle);
        if (it == g_connections.end()) {
            return EBADF;
        }
        interface = it->second.interface;
        g_connections.erase(it);
        g_connectionsGeneration.fetch_add(1, std::memory_order_acq_rel);
    }
    try {
        interface->disconnect(handle);
    } catch (const std::exception&) {
        return EIO;
    }
    return 0;
}

}  // namespace hostsim::kernel
