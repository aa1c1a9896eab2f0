// One PCI function: configuration space, BAR0 registers and persistent memories.
#include "model/function.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "host/host_changes.h"
#include "host/host_files.h"
#include "host/pci_slots.h"
#include "model/device_model.h"

namespace hostsim {

namespace {

// pread/pwrite of a whole range; false on a short transfer.
bool transfer(const std::string& path, bool write, uint32_t offset, void* data, uint32_t length) {
    int fd = ::open(path.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    uint32_t done = 0;
    while (done < length) {
        ssize_t n = write ? pwrite(fd, (const uint8_t*)data + done, length - done, offset + done)
                          : pread(fd, (uint8_t*)data + done, length - done, offset + done);
        if (n <= 0) {
            break;
        }
        done += (uint32_t)n;
    }
    ::close(fd);
    return done == length;
}

bool inside(uint32_t offset, uint32_t length, uint32_t size) { return offset <= size && length <= size - offset; }

std::atomic<uint64_t> g_functionsMade{0};

// Knob names, each given a number once per process: a function's knob copy is a table of
// values by that number. The strings live as long as the process and never change, so a
// thread may compare against them without the lock.
struct KnobNames {
    std::mutex mutex;
    std::unordered_map<std::string, uint32_t> numbers;
    std::vector<const std::string*> names;
};
KnobNames& knobNames() {
    static KnobNames* names = new KnobNames;  // used by thread-local caches until exit
    return *names;
}

struct KnobName {
    const std::string* name;
    uint32_t number;
};

KnobName internKnob(std::string_view knob) {
    KnobNames& n = knobNames();
    std::lock_guard<std::mutex> guard(n.mutex);
    auto [it, made] = n.numbers.try_emplace(std::string(knob), (uint32_t)n.names.size());
    if (made) {
        n.names.push_back(&it->first);
    }
    return {&it->first, it->second};
}

uint32_t knobCount() {
    KnobNames& n = knobNames();
    std::lock_guard<std::mutex> guard(n.mutex);
    return (uint32_t)n.names.size();
}

// A knob's number by its text, from this thread's table of the names it has asked for: a name
// built anew for every read (a knob of a numbered pair, a port) lands at the same place with
// other texts in turn, and is found here without the names' lock or a string made for it.
KnobName knownByText(std::string_view knob) {
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    thread_local std::unordered_map<std::string, KnobName, TextHash, std::equal_to<>> t_byText;
    if (auto it = t_byText.find(knob); it != t_byText.end()) {
        return it->second;
    }
    const KnobName known = internKnob(knob);
    t_byText.emplace(std::string(knob), known);
    return known;
}

// The number of a knob name as a model asks for it: the models pass the same literal each
// time, so a small table of this thread's, by the text's address, answers without a lookup by
// name; the stored name is compared, so that a text at a reused address is never mistaken.
uint32_t knobNumber(std::string_view knob) {
    struct Slot {
        const char* data = nullptr;
        size_t size = 0;
        KnobName known{nullptr, 0};
    };
    // Enough slots, spread by a multiplicative hash of the address, that the few dozen names a
    // model asks for on one access seldom share one (two that do would push each other out).
    constexpr unsigned kSlotBits = 10;
    thread_local Slot t_slots[size_t{1} << kSlotBits];
    const uint64_t key = (uint64_t)(uintptr_t)knob.data() ^ knob.size();
    Slot& slot = t_slots[(key * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits)];
    const bool same = slot.data == knob.data() && slot.size == knob.size() && slot.known.name != nullptr &&
                      std::string_view(*slot.known.name) == knob;
    if (!same) {
        slot.known = knownByText(knob);
        slot.data = knob.data();
        slot.size = knob.size();
    }
    return slot.known.number;
}

// The knobs of a function as one thread last read them, with what they were read under: a
// device model asks for knobs several times on every register access, and a copy that still
// stands answers without the function's lock, its value by the knob's number. A few
// functions at once, for the models that look at a peer.
struct KnobCopy {
    const Function* function = nullptr;
    uint64_t serial = 0;
    uint64_t loadVersion = 0;
    uint64_t change = 0;
    std::vector<int64_t> values;  // by knob number; numbers past its end were not known (unset)
    bool anySet = false;          // a knob is set: without one every knob reads 0 at once
    // The knobs set, by name, while they are few: a read compares the name with each of them
    // (most differ in length at once) instead of finding its number.
    std::vector<std::pair<std::string, int64_t>> few;
};
constexpr size_t kFewKnobs = 4;
constexpr size_t kKnobCopies = 4;
thread_local KnobCopy t_knobCopies[kKnobCopies];
thread_local size_t t_nextKnobCopy = 0;
// The copy this thread answered from last, looked at first: most accesses ask one function for
// several knobs in a row. Set only to a slot of t_knobCopies, whenever a slot is filled or hit.
thread_local const KnobCopy* t_lastKnobCopy = nullptr;

// A knob's value in a copy: a number the copy was filled before is not set in it.
int64_t knobIn(const KnobCopy& copy, std::string_view knob) {
    if (!copy.anySet) {
        return 0;
    }
    if (!copy.few.empty()) {
        // Walked by pointer: the sanitizer build keeps iterator calls out of line, and this
        // runs on every knob a model asks for.
        const std::pair<std::string, int64_t>* p = copy.few.data();
        const std::pair<std::string, int64_t>* const end = p + copy.few.size();
        for (; p != end; ++p) {
            if (p->first.size() == knob.size() && std::memcmp(p->first.data(), knob.data(), knob.size()) == 0) {
                return p->second;
            }
        }
        return 0;
    }
    const uint32_t number = knobNumber(knob);
    return number < copy.values.size() ? copy.values[number] : 0;
}

// Fills a copy's values from a set of knobs: every knob known now has its place.
void fillValues(KnobCopy& copy, const std::map<std::string, int64_t>& faults) {
    copy.anySet = !faults.empty();
    copy.few.clear();
    if (faults.size() <= kFewKnobs) {
        copy.few.assign(faults.begin(), faults.end());
    }
    copy.values.assign(knobCount(), 0);
    for (const auto& [name, value] : faults) {
        const uint32_t number = internKnob(name).number;
        if (number >= copy.values.size()) {
            copy.values.resize(number + 1, 0);
        }
        copy.values[number] = value;
    }
}

}  // namespace

Function::Function(Host& host, FunctionDescription description)
    : host_(host),
      description_(std::move(description)),
      serial_(g_functionsMade.fetch_add(1) + 1) {}
Function::~Function() = default;

std::string Function::folder() const { return host_.dir() + "/functions/" + description_.location.text(); }

HostChanges* Function::changesLocked() {
    if (changes_ == nullptr) {
        changes_ = HostChanges::of(host_.dir());
        knownChanges_.store(changes_, std::memory_order_release);
    }
    return changes_;
}

void Function::reload() {
    HostChanges* changes = nullptr;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        changes = changesLocked();
    }
    // The counter is taken before the file is read: a change made meanwhile is read again.
    const uint64_t seen = changes != nullptr ? changes->value() : 0;
    FunctionDescription d = functionFromJson(files::readJson(folder() + "/function.json"));
    std::lock_guard<std::mutex> guard(mutex_);
    description_ = std::move(d);
    loadedChange_ = seen;
    loadVersion_.fetch_add(1, std::memory_order_acq_rel);
    loaded_ = changes != nullptr;
    noteBareLocked();
}

void Function::noteBareLocked() {
    bareAt_.store(loaded_ && description_.faults.empty() ? loadedChange_ : kNotBare, std::memory_order_release);
}

void Function::refresh() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        HostChanges* changes = changesLocked();
        if (loaded_ && changes != nullptr && changes->value() == loadedChange_) {
            return;
        }
    }
    reload();
}

void Function::noteLoaded(uint64_t change) {
    std::lock_guard<std::mutex> guard(mutex_);
    HostChanges* changes = changesLocked();
    loadedChange_ = change;
    loadVersion_.fetch_add(1, std::memory_order_acq_rel);
    loaded_ = changes != nullptr;
    noteBareLocked();
}

int64_t Function::faultFromCopy(std::string_view knob) {
    // A copy of this thread's stands while the description it was taken from is the fresh one:
    // nothing was loaded since and the host's counter still stands where that load saw it.
    const HostChanges* known = knownChanges_.load(std::memory_order_acquire);
    if (known != nullptr) {
        const uint64_t version = loadVersion_.load(std::memory_order_acquire);
        const uint64_t now = known->value();
        const KnobCopy* last = t_lastKnobCopy;
        if (last != nullptr && last->function == this && last->serial == serial_ && last->loadVersion == version &&
            last->change == now) {
            return knobIn(*last, knob);
        }
        for (const KnobCopy& c : t_knobCopies) {
            if (c.function == this && c.serial == serial_ && c.loadVersion == version && c.change == now) {
                t_lastKnobCopy = &c;
                return knobIn(c, knob);
            }
        }
    }
    return faultFromDescription(knob);
}

int64_t Function::faultFromDescription(std::string_view knob) {
    bool fresh = false;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        HostChanges* changes = changesLocked();
        fresh = loaded_ && changes != nullptr && changes->value() == loadedChange_;
    }
    if (!fresh) {
        reload();
    }
    std::lock_guard<std::mutex> guard(mutex_);
    if (loaded_ && changes_ != nullptr) {
        KnobCopy* copy = nullptr;
        for (KnobCopy& c : t_knobCopies) {
            if (c.function == this && c.serial == serial_) {
                copy = &c;
            }
        }
        if (copy == nullptr) {
            copy = &t_knobCopies[t_nextKnobCopy];
            t_nextKnobCopy = (t_nextKnobCopy + 1) % kKnobCopies;
        }
        copy->function = this;
        copy->serial = serial_;
        copy->loadVersion = loadVersion_.load(std::memory_order_relaxed);
        copy->change = loadedChange_;
        fillValues(*copy, description_.faults);
        t_lastKnobCopy = copy;
    }
    return KnobValue(description_.faults, knob);
}

bool Function::poweredNow() {
    refresh();
    std::lock_guard<std::mutex> guard(mutex_);
    poweredSeen_.store(!description_.slotPowerOff, std::memory_order_release);
    poweredAt_.store(loadedChange_, std::memory_order_release);
    return !description_.slotPowerOff;
}

void Function::update(const std::function<void(FunctionDescription&)>& change) {
    host_.withLock([&] {
        FunctionDescription d = functionFromJson(files::readJson(folder() + "/function.json"));
        const PciLocation location = d.location;
        const auto memories = d.memories;
        change(d);
        if (d.location != location || d.memories != memories) {
            throw HostError("a function's location and memories cannot change");
        }
        d = functionFromJson(toJson(d));
        files::writeJson(folder() + "/function.json", toJson(d));
        noteHostChange(host_.dir());
    });
    host_.refreshTree();
}

namespace {

ConfigDwordKind kindAt(const std::vector<ConfigDword>& dwords, uint32_t offset, const FunctionDescription& f) {
    for (const ConfigDword& d : dwords) {
        if (d.offset == offset && (d.applies == nullptr || d.applies(f))) {
            return d.kind;
        }
    }
    return ConfigDwordKind::None;
}

// Every dword of [offset, offset+length) is one the model owns (no file access).
bool ownedOnly(const std::vector<ConfigDword>& dwords, uint32_t offset, uint32_t length, const FunctionDescription& f) {
    if (dwords.empty() || (offset & 3) != 0 || (length & 3) != 0 || length == 0) {
        return false;
    }
    for (uint32_t at = offset; at < offset + length; at += 4) {
        if (kindAt(dwords, at, f) != ConfigDwordKind::Owned) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool Function::readConfig(uint32_t offset, void* data, uint32_t length) const {
    if (data == nullptr || !inside(offset, length, kConfigSpaceSize)) {
        return false;
    }
    auto* self = const_cast<Function*>(this);
    if (!self->powered() || self->modelPowerLost()) {
        memset(data, 0xFF, length);  // nothing answers below a slot without power, nor a cut device
        return true;
    }
    // Dwords the family's model serves itself (a register window, say) come from the model;
    // an access of owned dwords alone needs no file.
    const std::vector<ConfigDword> served = modelConfigDwords(description_.family);
    if (!ownedOnly(served, offset, length, description_) &&
        !transfer(folder() + "/config.bin", false, offset, data, length)) {
        return false;
    }
    showSlotCapabilities(*self, offset, length, data);
    if (served.empty()) {
        return true;
    }
    for (uint32_t at = (offset + 3) & ~3u; at + 4 <= offset + length; at += 4) {
        if (kindAt(served, at, description_) != ConfigDwordKind::None) {
            uint32_t v = 0;
            memcpy(&v, static_cast<uint8_t*>(data) + (at - offset), 4);
            v = self->model().readConfigDword(at, v);
            memcpy(static_cast<uint8_t*>(data) + (at - offset), &v, 4);
        }
    }
    return true;
}

bool Function::writeConfig(uint32_t offset, const void* data, uint32_t length) {
    if (data == nullptr || !inside(offset, length, kConfigSpaceSize)) {
        return false;
    }
    if (!powered() || modelPowerLost()) {
        return true;  // lost: nothing answers below a slot without power, nor a cut device
    }
    const std::vector<ConfigDword> served = modelConfigDwords(description_.family);
    // An owned dword's write goes to the model; a filtered one is kept in the file alone.
    for (uint32_t at = (offset + 3) & ~3u; !served.empty() && at + 4 <= offset + length; at += 4) {
        if (kindAt(served, at, description_) == ConfigDwordKind::Owned) {
            uint32_t v = 0;
            memcpy(&v, static_cast<const uint8_t*>(data) + (at - offset), 4);
            model().writeConfigDword(at, v);
        }
    }
    if (ownedOnly(served, offset, length, description_)) {
        return true;
    }
    SlotControlWrite slot(*this, offset, length);  // a bridge's slot control before the write
    bool ok = false;
    host_.withLock([&] {
        ok = transfer(folder() + "/config.bin", true, offset, const_cast<void*>(data), length);
        // Keep the /proc/bus/pci copy (the first 256 bytes) in step.
        if (ok && description_.inProc && offset < kProcConfigSize) {
            char path[64];
            snprintf(path, sizeof(path), "/proc/bus/pci/%02x/%02x.%x", description_.location.bus,
                     description_.location.device, description_.location.function);
            uint32_t n = std::min(length, kProcConfigSize - offset);
            transfer(host_.dir() + path, true, offset, const_cast<void*>(data), n);
        }
    });
    if (ok) {
        slot.finish();  // outside the host's lock: a slot's power changes the functions below it
    }
    return ok;
}

uint32_t Function::readConfig32(uint32_t offset) const {
    uint32_t v = 0;
    return readConfig(offset, &v, 4) ? v : 0xFFFFFFFFu;
}

bool Function::writeConfig32(uint32_t offset, uint32_t value) { return writeConfig(offset, &value, 4); }

bool Function::readRegister(uint32_t offset, uint32_t* value) {
    if (value == nullptr || (offset & 3) != 0) {
        return false;
    }
    DeviceModel& m = model();
    // The window beyond BAR0 (the model's, asked through a virtual call) only for an offset
    // past BAR0.
    if ((offset >= description_.bar0Size && offset >= description_.bar0Size + m.windowBeyondBar0()) || !powered()) {
        return false;
    }
    if (m.powerLost()) {
        *value = 0xFFFFFFFFu;
        return true;
    }
    return m.readRegister(offset, value);
}

bool Function::writeRegister(uint32_t offset, uint32_t value) {
    if ((offset & 3) != 0) {
        return false;
    }
    DeviceModel& m = model();
    // The window beyond BAR0 (the model's, asked through a virtual call) only for an offset
    // past BAR0.
    if ((offset >= description_.bar0Size && offset >= description_.bar0Size + m.windowBeyondBar0()) || !powered()) {
        return false;
    }
    if (m.powerLost()) {
        return true;
    }
    return m.writeRegister(offset, value);
}

bool Function::readRegisterSized(uint32_t offset, uint32_t width, uint32_t* value, bool* served) {
    *served = false;
    DeviceModel& m = model();
    const uint64_t end = (uint64_t)description_.bar0Size + m.windowBeyondBar0();
    if (value == nullptr || (uint64_t)offset + width > end || !m.takesWidth(offset)) {
        return false;
    }
    *served = true;
    const bool on = powered();
    if (on && m.powerLost()) {
        *value = width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
        return true;
    }
    return on && m.readSized(offset, width, value);
}

bool Function::writeRegisterSized(uint32_t offset, uint32_t width, uint32_t value, bool* served) {
    *served = false;
    DeviceModel& m = model();
    const uint64_t end = (uint64_t)description_.bar0Size + m.windowBeyondBar0();
    if ((uint64_t)offset + width > end || !m.takesWidth(offset)) {
        return false;
    }
    *served = true;
    return powered() && (m.powerLost() || m.writeSized(offset, width, value));
}

bool Function::readSpanningDword(uint32_t offset, uint32_t* value, bool* served) {
    *served = false;
    DeviceModel& m = model();
    // Both dwords inside BAR0 need not ask the model for the window beyond it.
    const uint64_t last = (uint64_t)(offset & ~3u) + 8;
    if (value == nullptr || (offset & 3) == 0 ||
        (last > description_.bar0Size && last > description_.bar0Size + (uint64_t)m.windowBeyondBar0()) || !powered() ||
        m.powerLost()) {
        return false;
    }
    return m.readSpanningDword(offset, value, served);
}

bool Function::writeSpanningDword(uint32_t offset, uint32_t value, bool* served) {
    *served = false;
    DeviceModel& m = model();
    // Both dwords inside BAR0 need not ask the model for the window beyond it.
    const uint64_t last = (uint64_t)(offset & ~3u) + 8;
    if ((offset & 3) == 0 ||
        (last > description_.bar0Size && last > description_.bar0Size + (uint64_t)m.windowBeyondBar0()) || !powered() ||
        m.powerLost()) {
        return false;
    }
    return m.writeSpanningDword(offset, value, served);
}

std::string Function::memoryPath(const std::string& name) const { return folder() + "/memory/" + name + ".bin"; }

bool Function::hasMemory(const std::string& name) const { return description_.memories.count(name) != 0; }

uint32_t Function::memorySize(const std::string& name) const {
    auto it = description_.memories.find(name);
    return it == description_.memories.end() ? 0 : it->second;
}

bool Function::readMemory(const std::string& name, uint32_t offset, void* data, uint32_t length) const {
    if (!hasMemory(name) || data == nullptr || !inside(offset, length, memorySize(name))) {
        return false;
    }
    return length == 0 || transfer(memoryPath(name), false, offset, data, length);
}

bool Function::writeMemory(const std::string& name, uint32_t offset, const void* data, uint32_t length) {
    if (!hasMemory(name) || data == nullptr || !inside(offset, length, memorySize(name))) {
        return false;
    }
    return length == 0 || transfer(memoryPath(name), true, offset, const_cast<void*>(data), length);
}

bool Function::eraseMemory(const std::string& name, uint32_t offset, uint32_t length) {
    if (!hasMemory(name) || !inside(offset, length, memorySize(name))) {
        return false;
    }
    std::vector<uint8_t> erased(length, 0xFF);
    return length == 0 || transfer(memoryPath(name), true, offset, erased.data(), length);
}

bool Function::modelPowerLost() {
    // A model not made yet in this process has not been asked about its power: configuration
    // reads alone do not make one.
    DeviceModel* made = modelMade_.load(std::memory_order_acquire);
    return made != nullptr && made->powerLost();
}

DeviceModel& Function::makeModel() {
    std::lock_guard<std::mutex> guard(modelMutex_);
    if (!model_) {
        model_ = makeDeviceModel(*this);
    }
    modelMade_.store(model_.get(), std::memory_order_release);
    return *model_;
}

}  // namespace hostsim
