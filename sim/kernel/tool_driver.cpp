// The simulated tool kernel driver's interface: connections, dispatch and helpers.
#include "kernel/tool_driver.h"

#include <cerrno>
#include <cstring>

#include "host/active_host.h"
#include "kernel/mgmt_library.h"
#include "kernel/tool_driver_users.h"
#include "model/device_model.h"
#include "model/function.h"

namespace hostsim::kernel {

namespace {

// Holds the driver's state for the process and routes requests to their handlers. connect records
// a connection in the map and as a marker file, invoke passes the record to the handler of its
// callback, and disconnect takes back the connection's hooks, marker and memory. The methods here
// touch connections_ and hooks_ under mutex_. The free functions read and write record fields by
// offset and convert between locations, kernel device pointers and physical addresses.
constexpr uint64_t kKernelDeviceTag = 0xFFFF880000000000ull;
// Selects the top 24 bits, which must equal the tag; the 40 bits below are left for the location.
constexpr uint64_t kKernelDeviceMask = 0xFFFFFF0000000000ull;

const uint8_t* bytesOf(const ToolRequest& r, uint32_t offset, uint32_t size) {
    // A field must end inside the record: with 4104 bytes, a 64-bit field can start at 4096 at the
    // latest.
    if (offset + size > kToolRequestSize) {
        throw HostError("tool request field outside the record");
    }
    return reinterpret_cast<const uint8_t*>(&r) + offset;
}

uint8_t* bytesOf(ToolRequest& r, uint32_t offset, uint32_t size) {
    if (offset + size > kToolRequestSize) {
        throw HostError("tool request field outside the record");
    }
    return reinterpret_cast<uint8_t*>(&r) + offset;
}

template <typename T>
T getField(const ToolRequest& r, uint32_t offset) {
    T v{};
    // Copied rather than cast because fields can be unaligned, such as the 64-bit resource address
    // at byte 44.
    memcpy(&v, bytesOf(r, offset, sizeof(T)), sizeof(T));
    return v;
}

template <typename T>
void putField(ToolRequest& r, uint32_t offset, T v) {
    memcpy(bytesOf(r, offset, sizeof(T)), &v, sizeof(T));
}

}  // namespace

uint8_t ToolGet8(const ToolRequest& r, uint32_t offset) { return getField<uint8_t>(r, offset); }
uint16_t ToolGet16(const ToolRequest& r, uint32_t offset) { return getField<uint16_t>(r, offset); }
uint32_t ToolGet32(const ToolRequest& r, uint32_t offset) { return getField<uint32_t>(r, offset); }
uint64_t ToolGet64(const ToolRequest& r, uint32_t offset) { return getField<uint64_t>(r, offset); }
void ToolPut8(ToolRequest& r, uint32_t offset, uint8_t v) { putField(r, offset, v); }
void ToolPut16(ToolRequest& r, uint32_t offset, uint16_t v) { putField(r, offset, v); }
void ToolPut32(ToolRequest& r, uint32_t offset, uint32_t v) { putField(r, offset, v); }
void ToolPut64(ToolRequest& r, uint32_t offset, uint64_t v) { putField(r, offset, v); }

PciLocation ToolGetLocation(const ToolRequest& r, uint32_t offset) {
    ToolLocation raw{};
    memcpy(&raw, bytesOf(r, offset, sizeof(raw)), sizeof(raw));
    PciLocation loc;
    loc.segment = raw.Segment;
    loc.bus = raw.Bus;
    // The device is in the low five bits and the function in the top three, the reverse of the
    // usual PCI order: 0x21 is device 1, function 1.
    loc.device = raw.DeviceFunction & 0x1F;
    loc.function = (uint8_t)(raw.DeviceFunction >> 5);
    return loc;
}

bool ToolHasData(const ToolRequest& r, uint32_t dataSize) {
    // The upper limit turns away a request that claims more data than a record can hold.
    return r.DataSize >= dataSize && r.DataSize <= kToolDataSize;
}

// Each part of the location has its own bits below the tag: segment 0, bus 0x3B, device 0,
// function 1 gives 0xFFFF8800003B0010.
uint64_t KernelDevicePointer(const PciLocation& location) {
    return kKernelDeviceTag | ((uint64_t)location.segment << 24) | ((uint64_t)location.bus << 16) |
           ((uint64_t)location.device << 8) | ((uint64_t)location.function << 4);
}

Function* FunctionOfKernelDevice(Host& host, uint64_t pointer) {
    if ((pointer & kKernelDeviceMask) != kKernelDeviceTag) {
        return nullptr;
    }
    // The pointer is not decoded but compared with the one built for each function, so stray bits
    // or an absent device give null.
    for (Function* f : host.functions()) {
        if (KernelDevicePointer(f->description().location) == pointer) {
            return f;
        }
    }
    return nullptr;
}

Function* FunctionAtPhysical(Host& host, uint64_t physical, uint32_t* offset) {
    for (Function* f : host.functions()) {
        const FunctionDescription& d = f->description();
        // Skipped first because the unsigned subtraction below would wrap.
        if (physical < d.bar0Address) {
            continue;
        }
        // A window some models place behind BAR0 is reached the same way; none reaches past
        // sixteen BAR0 lengths (the gigabit flash window), so only an address that close asks
        // the model.
        const uint64_t at = physical - d.bar0Address;
        // With a BAR0 of 0x1000000 bytes, offset 0xFFFFFF matches at once, while 0x1200000 matches
        // only if the model's window is longer than 0x200000.
        if (at < d.bar0Size || (at < 16ull * d.bar0Size && at < (uint64_t)d.bar0Size + f->model().windowBeyondBar0())) {
            if (offset != nullptr) {
                *offset = (uint32_t)at;
            }
            return f;
        }
    }
    return nullptr;
}

std::shared_ptr<ToolDriverInterface> ToolDriverInterface::shared() {
    static std::shared_ptr<ToolDriverInterface> instance = std::make_shared<ToolDriverInterface>();
    return instance;
}

std::string ToolDriverInterface::name() const { return kToolInterfaceName; }
std::string ToolDriverInterface::vendor() const { return kToolVendor; }
uint32_t ToolDriverInterface::version() const { return kToolInterfaceVersion; }

std::vector<CallbackShape> ToolDriverInterface::callbacks() const {
    std::vector<CallbackShape> shapes;
    // These ids must stay in step with the cases of invoke; each takes one record of the same
    // size.
    for (uint64_t id = 16; id <= 19; ++id) {
        shapes.push_back({id, {kToolRequestSize}});
    }
    return shapes;
}

bool ToolDriverInterface::available() const { return SettingsNow().toolDriverLoaded; }

int ToolDriverInterface::connect(uint64_t connection) {
    Host* host = activeHost();
    if (host == nullptr) {
        return ENOENT;
    }
    // Refused before a marker or map entry is made, so a failed connect leaves nothing to undo.
    if (host->consumeFault("tool_connect_fail")) {
        return ECONNREFUSED;
    }
    AddToolUser(host->dir(), connection);
    host->setPhysicalMemory(&memory_);
    std::lock_guard<std::mutex> lock(mutex_);
    // The folder is kept because disconnect does not ask for the active host: the marker has to be
    // removed from the folder it was written to.
    connections_[connection] = host->dir();
    return 0;
}

void ToolDriverInterface::disconnect(uint64_t connection) {
    std::string dir;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = connections_.find(connection);
        // An unknown or already closed connection ends here with nothing done.
        if (it == connections_.end()) {
            return;
        }
        dir = it->second;
        connections_.erase(it);
        // erase gives back the following entry, so the loop steps forward by itself only when an
        // entry stays.
        for (auto h = hooks_.begin(); h != hooks_.end();) {
            h = h->second == connection ? hooks_.erase(h) : std::next(h);
        }
    }
    RemoveToolUser(dir, connection);
    // Comes after the hooks are dropped, so that a later raiseInterrupt does not gather contexts
    // of the released memory.
    memory_.releaseOwner(connection);
}

int ToolDriverInterface::invoke(uint64_t connection, uint64_t callbackId, void* const* parameters,
                                uint32_t /*parameterCount*/) {
    Host* host = activeHost();
    if (host == nullptr) {
        return ENODEV;
    }
    static const std::string kFailCallback = "tool_fail_callback";  // made once: every call asks
    if (CurrentFault(*host, kFailCallback) == (int64_t)callbackId) {
        return EIO;
    }
    // Device models reach DMA memory through the host this process works on now.
    host->setPhysicalMemory(&memory_);
    // The caller must pass the one record that callbacks() declares; the handlers change it in
    // place.
    auto& request = *static_cast<ToolRequest*>(parameters[0]);
    switch (callbackId) {
    // 0 means only that the request was delivered; a failure inside the handler shows in the
    // record's own fields.
    case 16: serveGeneral(*host, connection, request); return 0;
    case 17: servePci(*host, request); return 0;
    case 18: serveInterrupts(request, connection); return 0;
    case 19: serveDevice(*host, connection, request); return 0;
    default: return EINVAL;
    }
}

int ToolDriverInterface::raiseInterrupt(const PciLocation& location) {
    Host* host = activeHost();
    if (host == nullptr) {
        return 0;
    }
    std::vector<uint64_t> contexts;
    {
        // The addresses are copied out so that the lock is not held while memory and functions are
        // looked up.
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& [address, connection] : hooks_) {
            contexts.push_back(address);
        }
    }
    int marked = 0;
    for (uint64_t address : contexts) {
        uint8_t* p = memory_.resolve(address, sizeof(KernelModeContext));
        // A context address that no longer resolves is passed over and not counted.
        if (p == nullptr) {
            continue;
        }
        KernelModeContext context{};
        memcpy(&context, p, sizeof(context));
        // RegisterBase is translated first, as the lookup compares physical addresses; the offset
        // is not needed, hence the null.
        Function* f = FunctionAtPhysical(*host, memory_.translate(context.RegisterBase), nullptr);
        if (f != nullptr && f->description().location == location) {
            // Written through p because context is only a copy; the flag has to land in the hooked
            // memory itself.
            p[offsetof(KernelModeContext, InterruptSeen)] = 1;
            ++marked;
        }
    }
    return marked;
}

void ToolDriverInterface::serveInterrupts(ToolRequest& r, uint64_t connection) {
    constexpr uint32_t kStatus = 16;
    constexpr uint32_t kContext = 24;
    // Function 1 hooks a context and 3 unhooks it; the 16 bytes cover the status and the context
    // address.
    if (!ToolHasData(r, 16) || (r.Function != 1 && r.Function != 3)) {
        return;
    }
    const uint64_t context = ToolGet64(r, kContext);
    // Checked before the map is touched, so an address is hooked only if it resolves to a whole
    // context at that moment.
    if (memory_.resolve(context, sizeof(KernelModeContext)) == nullptr) {
        ToolPut32(r, kStatus, kToolStatusBadParameter);
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (r.Function == 1) {
        // Hooking the same address again replaces the entry, which then goes away with the latest
        // connection.
        hooks_[context] = connection;
        ToolPut32(r, kStatus, kToolStatusOk);
    } else {
        // erase answers 0 for an address that was not hooked, which is reported as a failure.
        ToolPut32(r, kStatus, hooks_.erase(context) != 0 ? kToolStatusOk : kToolStatusFailed);
    }
}

}  // namespace hostsim::kernel
