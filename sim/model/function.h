// One PCI function of the simulated host: its 4 KB configuration space (persistent, kept in
// step with its /proc/bus/pci file), its BAR0 register space (per process; a device model
// may hook it) and its named persistent memories (files in the function's folder).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/host.h"
#include "host/host_changes.h"
#include "model/register_file.h"

namespace hostsim {

constexpr uint32_t kConfigSpaceSize = 4096;
constexpr uint32_t kProcConfigSize = 256;

class HostChanges;

class Function {
public:
    Function(Host& host, FunctionDescription description);
    ~Function();
    Function(const Function&) = delete;
    Function& operator=(const Function&) = delete;

    Host& host() { return host_; }
    // Identity and binding as last read from function.json (call reload() to refresh).
    const FunctionDescription& description() const { return description_; }
    void reload();
    // Reloads function.json only when the host's change counter moved since the last load
    // (no filesystem call otherwise).
    void refresh();
    // Tells the function that its description was read from function.json when the host's
    // change counter stood at `change` (the host reads every function when it opens), so
    // that refresh() reads it again only after a later change.
    void noteLoaded(uint64_t change);
    // A fault knob of this function (0 when unset), from a fresh description. Models ask for
    // knobs on every register access: while the fresh description sets none, every knob reads
    // 0 at once.
    __attribute__((always_inline)) int64_t fault(std::string_view knob) {
        if (knobsClear()) {
            return 0;
        }
        return faultFromCopy(knob);
    }
    // What the function's knobs are read under now, for a value worked out from several knobs
    // and kept (model/knob_memo.h): while the stamp stays the same no knob can have changed (a
    // load of the description and any change of the host each give another). A stamp taken
    // before the host's change counter is known is not valid and matches no other.
    struct KnobStamp {
        uint64_t serial = 0;
        uint64_t loadVersion = 0;
        uint64_t change = 0;
        bool valid = false;
        bool operator==(const KnobStamp& other) const {
            return valid && other.valid && serial == other.serial && loadVersion == other.loadVersion &&
                   change == other.change;
        }
        bool operator!=(const KnobStamp& other) const { return !(*this == other); }
    };
    KnobStamp knobStamp() const {
        const HostChanges* known = knownChanges_.load(std::memory_order_acquire);
        if (known == nullptr) {
            return {};
        }
        KnobStamp stamp;
        stamp.serial = serial_;
        stamp.loadVersion = loadVersion_.load(std::memory_order_acquire);
        stamp.change = known->value();
        stamp.valid = true;
        return stamp;
    }
    // True while the fresh description sets no knob at all (each fault() reads 0 at once), so
    // that a model can skip asking whether a knob is present; false may also mean "not known".
    __attribute__((always_inline)) bool knobsClear() const {
        const HostChanges* known = knownChanges_.load(std::memory_order_acquire);
        return known != nullptr && known->value() == bareAt_.load(std::memory_order_acquire);
    }
    // False while the PCI Express slot above the function has its power off (host/pci_slots.h):
    // its configuration space reads all ones and its registers fail.
    bool powered() {
        // Answered in line while the host's change counter stands where it was last read.
        const HostChanges* known = knownChanges_.load(std::memory_order_acquire);
        if (known != nullptr && known->value() == poweredAt_.load(std::memory_order_acquire)) {
            return poweredSeen_.load(std::memory_order_acquire);
        }
        return poweredNow();
    }
    // Changes function.json under the host's lock and refreshes the host's tree.
    void update(const std::function<void(FunctionDescription&)>& change);
    std::string folder() const;  // DIR/functions/SSSS:BB:DD.F

    // ---- Configuration space (byte offsets 0-4095) ----------------------------------
    // false when [offset, offset+length) leaves the 4 KB space.
    bool readConfig(uint32_t offset, void* data, uint32_t length) const;
    bool writeConfig(uint32_t offset, const void* data, uint32_t length);
    uint32_t readConfig32(uint32_t offset) const;  // 0xFFFFFFFF outside the space
    bool writeConfig32(uint32_t offset, uint32_t value);

    // ---- BAR0 register space ----------------------------------------------------------
    // Offsets from the start of BAR0. Reads and writes go through the function's device
    // model (plain register file unless a family model is registered). false when the
    // offset is outside BAR0 or not 4-byte aligned, or the model refuses it.
    bool readRegister(uint32_t offset, uint32_t* value);
    bool writeRegister(uint32_t offset, uint32_t value);
    // An access of `width` bytes (1, 2 or 4) at any byte offset that the model serves with its
    // width (DeviceModel::takesWidth); false when the model does not take the width there (the
    // caller then works on dwords), when the access leaves the register space, or the model
    // refuses it. *served tells the two apart.
    bool readRegisterSized(uint32_t offset, uint32_t width, uint32_t* value, bool* served);
    bool writeRegisterSized(uint32_t offset, uint32_t width, uint32_t value, bool* served);
    // A dword at an offset that is not a multiple of 4, answered whole where the model serves it
    // so (DeviceModel::readSpanningDword); *served false when it does not (the caller then
    // reads or writes the two dwords), and always when the two dwords leave the register space
    // or the function has no power: the dword cycles answer those.
    bool readSpanningDword(uint32_t offset, uint32_t* value, bool* served);
    bool writeSpanningDword(uint32_t offset, uint32_t value, bool* served);
    // The register file behind the model (models use it for plain registers).
    __attribute__((always_inline)) uint32_t storedRegister(uint32_t offset) const { return registers_.load(offset); }
    __attribute__((always_inline)) void storeRegister(uint32_t offset, uint32_t value) {
        registers_.store(offset, value);
    }

    // ---- Persistent memories ------------------------------------------------------------
    // Named memories declared in the description ("nvm", ...), each a file of fixed size,
    // erased (0xFF) when made. false for an unknown name or a range outside the memory.
    bool hasMemory(const std::string& name) const;
    uint32_t memorySize(const std::string& name) const;  // 0 when unknown
    bool readMemory(const std::string& name, uint32_t offset, void* data, uint32_t length) const;
    bool writeMemory(const std::string& name, uint32_t offset, const void* data, uint32_t length);
    bool eraseMemory(const std::string& name, uint32_t offset, uint32_t length);

    // The device model serving this function (made on first use from the model registry).
    DeviceModel& model() {
        DeviceModel* made = modelMade_.load(std::memory_order_acquire);
        return made != nullptr ? *made : makeModel();
    }
    // The function's model is made and reports its power cut (DeviceModel::powerLost).
    bool modelPowerLost();

private:
    // fault() when a knob may be set: from this thread's copy of the knobs when it stands.
    int64_t faultFromCopy(std::string_view knob);
    // Keeps bareAt_ in step with description_ and loadedChange_. Caller holds mutex_.
    void noteBareLocked();
    // fault() when no copy of this thread's stands: from the description, read anew if needed.
    int64_t faultFromDescription(std::string_view knob);
    // powered() when the counter moved: the description read again.
    bool poweredNow();
    // Makes the model on the first use of model().
    DeviceModel& makeModel();
    std::string memoryPath(const std::string& name) const;
    // The host's change counter, mapped on first use (nullptr when it cannot be mapped).
    // Caller holds mutex_.
    HostChanges* changesLocked();

    Host& host_;
    FunctionDescription description_;
    mutable std::mutex mutex_;  // description
    std::mutex modelMutex_;     // making the model (its factory may touch registers)
    RegisterFile registers_;
    std::unique_ptr<DeviceModel> model_;
    std::atomic<DeviceModel*> modelMade_{nullptr};  // model_ once made (it lives as long as the function)
    uint64_t loadedChange_ = 0;                     // the host's change counter when function.json was last read
    bool loaded_ = false;
    HostChanges* changes_ = nullptr;
    // For the knob copies fault() keeps per thread: a number no other Function object of the
    // process has had, and one raised (under mutex_) whenever description_ or loadedChange_
    // is set, so that a copy taken before stands only while neither moved.
    const uint64_t serial_;
    std::atomic<uint64_t> loadVersion_{0};
    std::atomic<HostChanges*> knownChanges_{nullptr};  // changes_ once looked up
    // The host's change counter at which description_ was loaded when it sets no knob, else a
    // value the counter never takes: while the counter stands there, no knob is set.
    static constexpr uint64_t kNotBare = UINT64_MAX;
    std::atomic<uint64_t> bareAt_{kNotBare};
    // powered() as last answered, and the host's change counter it was answered at.
    std::atomic<bool> poweredSeen_{true};
    std::atomic<uint64_t> poweredAt_{UINT64_MAX};
};

// Builds the initial 4 KB configuration space of a function from its identity: ids,
// class, revision, BAR0 (64-bit memory) and BAR3, interrupt line, and a capability list
// with power management (0x40), MSI (0x50), MSI-X (0x70) and PCI Express (0xA0) in the
// first 256 bytes, and in the extended space advanced error reporting at 0x100 followed by
// the device serial number (serial derived from the MAC address) at serialNumberOffset().
std::vector<uint8_t> buildConfigSpace(const FunctionDescription& description);
uint32_t serialNumberOffset(const FunctionDescription& description);

}  // namespace hostsim
