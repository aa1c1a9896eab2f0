// The plain device model and the registry of family models.
#include "model/device_model.h"

#include <cerrno>
#include <map>
#include <mutex>

#include "model/function.h"
#include "registry/family_models.h"

namespace hostsim {

namespace {

// Answers register and NVM accesses for functions without a family model, and keeps the tables
// through which families plug in models, hooks, configuration dwords and virtual functions. One
// mutex guards every table. A lookup first makes sure the built-in families are registered, then
// copies the entry under the lock; factories, hooks and makers run from that copy after the lock
// is released. Where a family has no entry, the lookup falls back to a plain model, a default
// value or an empty result, except that asking for virtual functions throws.
std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}

std::map<std::string, DeviceModelFactory>& registry() {
    static std::map<std::string, DeviceModelFactory> r;
    return r;
}

std::map<std::string, FamilyHooks>& hookRegistry() {
    static std::map<std::string, FamilyHooks> r;
    return r;
}

std::map<std::string, VirtualFunctionMaker>& virtualFunctionMakers() {
    static std::map<std::string, VirtualFunctionMaker> r;
    return r;
}

std::map<std::string, std::vector<ConfigDword>>& configDwords() {
    static std::map<std::string, std::vector<ConfigDword>> r;
    return r;
}

// Per thread, so only the thread that is running the built-in registration skips it; other threads
// still go to call_once and wait there for the tables to be filled.
thread_local bool t_registeringBuiltIns = false;

void registerBuiltInModels() {
    // The family models of this library register here first: a static library drops an
    // object file that nothing references, with its self-registration. A registration made
    // later (a test's own model) then stands.
    static std::once_flag once;
    // A registerDeviceModel call made from registerFamilyModels comes back here while call_once is
    // still running. Entering call_once again on the same flag from inside it would deadlock.
    if (t_registeringBuiltIns) {
        return;
    }
    std::call_once(once, [] {
        t_registeringBuiltIns = true;
        registerFamilyModels();
        t_registeringBuiltIns = false;
    });
}

// Hands out a copy, so a hook runs without the lock and a later registration cannot change it
// midway. An unknown family yields a default FamilyHooks, whose empty functions and zero sizes
// tell the callers to use their own defaults.
FamilyHooks hooksOf(const std::string& family) {
    registerBuiltInModels();
    // Taken only after registerBuiltInModels returns: the registrations lock this same mutex, and
    // std::mutex is not recursive.
    std::lock_guard<std::mutex> guard(registryMutex());
    auto it = hookRegistry().find(family);
    return it == hookRegistry().end() ? FamilyHooks{} : it->second;
}

}  // namespace

// Looks the layout up on first use and remembers the outcome. hicrKnown_ also records a lookup
// that found nothing, so a function without these registers is not asked again on each access.
HicrRegisters* DeviceModel::hicr() {
    if (!hicrKnown_) {
        hicrKnown_ = true;
        if (auto layout = hicrLayout(function_.description())) {
            hicr_.emplace(*layout);
        }
    }
    return hicr_ ? &*hicr_ : nullptr;
}

bool DeviceModel::readRegister(uint32_t offset, uint32_t* value) {
    if (function_.fault("register_fail") != 0) {
        return false;
    }
    // The restart registers get the first try; when there are none, or read answers false for this
    // offset, the value comes from the register file.
    if (HicrRegisters* registers = hicr(); registers != nullptr && registers->read(function_, offset, value)) {
        return true;
    }
    *value = function_.storedRegister(offset);
    return true;
}

bool DeviceModel::writeRegister(uint32_t offset, uint32_t value) {
    if (function_.fault("register_fail") != 0) {
        return false;
    }
    // A write the restart registers accept ends here and is not put in the register file by this
    // method.
    if (HicrRegisters* registers = hicr(); registers != nullptr && registers->write(function_, offset, value)) {
        return true;
    }
    function_.storeRegister(offset, value);
    return true;
}

// The faults are tried before the request is looked at, so a busy or failing answer comes even for
// an unknown command. After them the order is admin queue, events, erase, then flat memory.
int DeviceModel::nvmAccess(NvmRequest& request) {
    const PciLocation loc = function_.description().location;
    if (function_.host().consumeFault("nvm_busy", &loc)) {
        return kNvmBusy;
    }
    // Only a positive knob counts: 16 makes the transfer answer -16, while zero or a negative
    // value lets it go on.
    if (int64_t e = function_.fault("nvm_errno"); e > 0) {
        return -(int)e;
    }
    if (request.command != 11 && request.command != 12) {
        return -EINVAL;
    }
    // Only bits 8 to 11 are the code. A config of 0x3F00 gives module 0 and transaction 0xF00, the
    // admin-queue command; the 3 above them plays no part.
    const uint32_t code = request.transaction();
    const auto length = (uint32_t)request.data.size();
    if (request.module() == 0 && code == kNvmAqExecute) {
        // An admin-queue command: written, it becomes the last result; read, the last
        // result comes back (cut or padded to the asked length).
        if (request.command == 12) {
            lastAqResult_ = request.data;
        } else {
            std::vector<uint8_t> out(length, 0);
            std::copy_n(lastAqResult_.begin(), std::min<size_t>(length, lastAqResult_.size()), out.begin());
            request.data = std::move(out);
        }
        return 0;
    }
    if (request.module() == 0 && code == kNvmAqEvent) {
        if (events_.empty()) {
            return -ENOENT;
        }
        // The event is copied before pop_front destroys it. It leaves the queue whole even when
        // cut: a 10-byte read of a 16-byte event loses the last 6 bytes, and a 20-byte read gets 4
        // zero bytes at the end.
        std::vector<uint8_t> out(length, 0);
        std::copy_n(events_.front().begin(), std::min<size_t>(length, events_.front().size()), out.begin());
        events_.pop_front();
        request.data = std::move(out);
        return 0;
    }
    // Tested before the read and write cases, so the code decides and not the command. The size of
    // data says how many bytes to erase; its contents are not used.
    if (code == kNvmErase) {
        return function_.eraseMemory("nvm", request.offset, length) ? 0 : -EFAULT;
    }
    if (request.command == 11) {
        return function_.readMemory("nvm", request.offset, request.data.data(), length) ? 0 : -EFAULT;
    }
    // Only command 12 gets this far, since 11 returned above and other values were refused at the
    // start.
    return function_.writeMemory("nvm", request.offset, request.data.data(), length) ? 0 : -EFAULT;
}

void registerDeviceModel(const std::string& family, DeviceModelFactory factory) {
    registerBuiltInModels();
    std::lock_guard<std::mutex> guard(registryMutex());
    registry()[family] = std::move(factory);
}

void registerConfigDwords(const std::string& family, std::vector<ConfigDword> dwords) {
    registerBuiltInModels();
    std::lock_guard<std::mutex> guard(registryMutex());
    configDwords()[family] = std::move(dwords);
}

std::vector<ConfigDword> modelConfigDwords(const std::string& family) {
    registerBuiltInModels();
    std::lock_guard<std::mutex> guard(registryMutex());
    auto it = configDwords().find(family);
    return it == configDwords().end() ? std::vector<ConfigDword>{} : it->second;
}

// The factory is copied out and called with the mutex free, so it may use the registry functions
// itself without deadlocking.
std::unique_ptr<DeviceModel> makeDeviceModel(Function& function) {
    registerBuiltInModels();
    DeviceModelFactory factory;
    {
        std::lock_guard<std::mutex> guard(registryMutex());
        auto it = registry().find(function.description().family);
        if (it != registry().end()) {
            factory = it->second;
        }
    }
    if (factory) {
        // A factory may answer null for a function it does not model; that function then gets the
        // plain model.
        if (auto model = factory(function)) {
            return model;
        }
    }
    return std::make_unique<DeviceModel>(function);
}

void registerFamilyHooks(const std::string& family, FamilyHooks hooks) {
    std::lock_guard<std::mutex> guard(registryMutex());
    hookRegistry()[family] = std::move(hooks);
}

void completeFamilyDescription(FunctionDescription& description) {
    // The hooks copy is declared in the if so that it outlives the call made through it.
    if (auto hooks = hooksOf(description.family); hooks.completeDescription) {
        hooks.completeDescription(description);
    }
}

void adjustFamilyConfigSpace(const FunctionDescription& description, std::vector<uint8_t>& config) {
    if (auto hooks = hooksOf(description.family); hooks.adjustConfigSpace) {
        hooks.adjustConfigSpace(description, config);
    }
}

std::optional<uint32_t> familySerialNumberOffset(const FunctionDescription& description) {
    if (auto hooks = hooksOf(description.family); hooks.serialNumberOffset) {
        return hooks.serialNumberOffset(description);
    }
    return std::nullopt;
}

std::optional<HicrLayout> familyHicrLayout(const FunctionDescription& description) {
    if (auto hooks = hooksOf(description.family); hooks.hicrLayout) {
        return hooks.hicrLayout(description);
    }
    return std::nullopt;
}

uint32_t familyLinkSpeedMbps(const FunctionDescription& description) {
    const uint32_t speed = hooksOf(description.family).linkSpeedMbps;
    // Zero stands for "not given", so a family cannot ask for a speed of 0.
    return speed != 0 ? speed : 1000;
}

uint32_t familyNvmMemorySize(const FunctionDescription& description) {
    const uint32_t size = hooksOf(description.family).nvmMemorySize;
    return size != 0 ? size : 0x100000;
}

void registerFamilyVirtualFunctions(const std::string& family, VirtualFunctionMaker maker) {
    std::lock_guard<std::mutex> guard(registryMutex());
    virtualFunctionMakers()[family] = std::move(maker);
}

std::vector<FunctionDescription> familyVirtualFunctions(const FunctionDescription& description) {
    // Leaves before the maker is looked up, so a family without one is an error only when virtual
    // functions are asked for.
    if (description.sriovVfs == 0) {
        return {};
    }
    registerBuiltInModels();
    VirtualFunctionMaker maker;
    {
        std::lock_guard<std::mutex> guard(registryMutex());
        auto it = virtualFunctionMakers().find(description.family);
        if (it != virtualFunctionMakers().end()) {
            maker = it->second;
        }
    }
    if (!maker) {
        throw HostError(description.location.text() + ": the " + description.family +
                        " family has no virtual functions (sriov_vfs)");
    }
    return maker(description);
}

// May return an empty ImageMaker; the caller has to test it, as calling an empty std::function
// throws.
ImageMaker familyImageMaker(const FunctionDescription& description) { return hooksOf(description.family).makeImage; }

ImageMaker familyPackageMaker(const FunctionDescription& description) {
    return hooksOf(description.family).makePackage;
}

}  // namespace hostsim
