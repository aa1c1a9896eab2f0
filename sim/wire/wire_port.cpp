// The wire ports of this process, their routing, delays, counters and cables.
#include "wire/wire_port.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

#include "host/fault_knobs.h"
#include "host/host.h"
#include "host/virtual_clock.h"
#include "wire/cable_record.h"
#include "model/function.h"

namespace hostsim::wire {

namespace {

// Carries frames between the ports of one process and counts them in a file mapped per function.
// Port::transmit applies the knobs, picks the receiving port's key (its own for a loopback, else
// the cable peer's) and delivers the frame at once or queues it. Queued frames and wake-ups wait
// in one registry until deliverDueFrames runs them, called by the clock's advance hook and at the
// start of each transmit. The registry's mutex guards the port lists, the queue and the wake-up
// fields, and is released before receivers and wake-ups are called. connectPorts and
// disconnectPort edit the descriptions that the routing reads.
constexpr size_t kCounterWords = 8;  // PortCounters' words, in its order, and room to grow
constexpr size_t kCounterBytes = kCounterWords * sizeof(uint64_t);
// These are word positions in the counter file, so reordering them would misread files already
// written.
enum CounterWord { kOffered, kSentFrames, kSentBytes, kReceivedFrames, kReceivedBytes, kDropped, kCorrupted };

std::string countersPath(const Function& function) { return function.folder() + "/memory/wire_counters.bin"; }

// Holds the key and not a Port pointer, because the receiving port may be destroyed while the
// frame waits.
struct Delayed {
    std::string key;  // the receiving port
    uint64_t dueNs = 0;
    Frame frame;
};

struct Registry {
    std::recursive_mutex mutex;
    // The ports of each function's key, the latest last: a process that opens a host twice has
    // two models of a function, and the frames go to the one made last while it lives.
    std::map<std::string, std::vector<Port*>> ports;
    std::vector<Delayed> delayed;
    bool waking = false;  // a port has a wake-up to run
    // Set (under the mutex) while a wake-up or a delayed frame waits, so that an advance of
    // the clock with neither, as nearly every one is, returns at once without the lock.
    std::atomic<bool> pending{false};
    // Call it with the mutex held after changing `waking` or `delayed`. The release store pairs
    // with the acquire load in deliverDueFrames.
    void notePending() { pending.store(waking || !delayed.empty(), std::memory_order_release); }
};

Registry& registry() {
    static Registry* r = new Registry;  // lives to the end of the process, after every port
    return *r;
}

// Two models of one function under the same host directory share a key; the same location under
// another directory gets a different one.
std::string keyOf(const Host& host, const PciLocation& location) { return host.dir() + "|" + location.text(); }

void hookClock() {
    static std::once_flag once;
    std::call_once(once, [] { VirtualClock::setAdvanceHook(&deliverDueFrames); });
}

}  // namespace

const char* loopbackName(Loopback loopback) {
    switch (loopback) {
    case Loopback::Mac: return "mac";
    case Loopback::Phy: return "phy";
    case Loopback::PcsPma: return "pcs_pma";
    case Loopback::Transceiver: return "transceiver";
    case Loopback::None: break;
    }
    return "none";
}

Port::Port(Function& function, Receiver receiver, Clock clock)
    : function_(function),
      receiver_(std::move(receiver)),
      clock_(std::move(clock)),
      key_(keyOf(function.host(), function.description().location)) {
    hookClock();
    Registry& r = registry();
    std::lock_guard<std::recursive_mutex> guard(r.mutex);
    r.ports[key_].push_back(this);
}

Port::~Port() {
    Registry& r = registry();
    std::lock_guard<std::recursive_mutex> guard(r.mutex);
    auto it = r.ports.find(key_);
    if (it != r.ports.end()) {
        std::erase(it->second, this);
        // An empty list must not stay in the map: transmit and deliverDueFrames call back() on
        // whatever list they find, which is undefined for an empty vector.
        if (it->second.empty()) {
            r.ports.erase(it);
        }
    }
    if (mapped_ != nullptr) {
        munmap(mapped_, kCounterBytes);
    }
}

// Maps the file on first use. On a failure it returns the port's own array, whose counts stay in
// this object and do not reach the file; mapped_ stays null, so the next call tries again.
uint64_t* Port::counterWords() {
    if (mapped_ == nullptr) {
        static_assert(sizeof(unmapped_) == kCounterBytes);
        std::error_code ec;
        std::filesystem::create_directories(function_.folder() + "/memory", ec);
        const int fd = open(countersPath(function_).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            return unmapped_;
        }
        // A new file has size 0 and is extended to 64 bytes that read as zero, so its counters
        // start at 0.
        struct stat st {};
        // Allocated before it is mapped, so that no counter access can fault on a full disk.
        if (fstat(fd, &st) != 0 || ((size_t)st.st_size < kCounterBytes && posix_fallocate(fd, 0, kCounterBytes) != 0)) {
            close(fd);
            return unmapped_;
        }
        void* p = mmap(nullptr, kCounterBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        // The mapping stays valid after its descriptor is closed.
        close(fd);
        if (p == MAP_FAILED) {
            return unmapped_;
        }
        mapped_ = p;
    }
    return static_cast<uint64_t*>(mapped_);
}

PortCounters Port::counters() {
    uint64_t* w = counterWords();
    // Other processes may add to the shared words meanwhile. Each word is read whole, but the set
    // is no snapshot of one moment.
    auto at = [&](int i) { return __atomic_load_n(&w[i], __ATOMIC_RELAXED); };
    return {at(kOffered),       at(kSentFrames), at(kSentBytes), at(kReceivedFrames),
            at(kReceivedBytes), at(kDropped),    at(kCorrupted)};
}

void Port::transmit(Frame frame, Loopback loopback) {
    // Frames already due go out first, so that this one does not overtake them.
    deliverDueFrames();
    uint64_t* w = counterWords();
    auto add = [&](int i, uint64_t n) { return __atomic_add_fetch(&w[i], n, __ATOMIC_RELAXED); };
    const WireKnobs knobs = wireKnobsOf(function_);
    const uint64_t now = clock_();
    // The count starts at 1 and includes frames that are then lost. With dropEvery 2 and
    // corruptEvery 4, frame 4 is dropped and never reaches the corruption step.
    const uint64_t n = add(kOffered, 1);
    if (knobs.lineDown(now) || (knobs.dropEvery != 0 && n % knobs.dropEvery == 0)) {
        add(kDropped, 1);
        return;
    }
    if (knobs.corruptEvery != 0 && n % knobs.corruptEvery == 0 && frame.dataLength() > 0) {
        // A corruptByte of 100 in a frame with 60 data bytes hits byte 59. The check for data
        // above keeps the subtraction from wrapping.
        const size_t at = std::min<size_t>(knobs.corruptByte, frame.dataLength() - 1);
        frame.bytes[at] ^= 0xFF;
        frame.refreshFcs();
        add(kCorrupted, 1);
    }
    if (knobs.badFcsEvery != 0 && n % knobs.badFcsEvery == 0 && frame.bytes.size() >= kFcsBytes) {
        // This must follow the corruption step, whose refreshFcs would repair the FCS again. A
        // frame hit by both knobs adds two to the corrupted count.
        frame.bytes[frame.bytes.size() - 1] ^= 0xA5;
        add(kCorrupted, 1);
    }
    // The frame counts as sent from here on, even when no cable or no port of this process takes
    // it; such a frame does not raise the dropped count.
    add(kSentFrames, 1);
    add(kSentBytes, frame.bytes.size());

    std::string to;
    if (loopback != Loopback::None || knobs.loopbackPlug) {
        to = key_;
    } else {
        function_.refresh();
        const std::string& peer = function_.description().cablePeer;
        if (peer.empty()) {
            return;  // to the link partner at the far end, where it ends
        }
        auto location = PciLocation::parse(peer);
        if (!location) {
            return;
        }
        to = keyOf(function_.host(), *location);
    }
    Registry& r = registry();
    if (knobs.delayUs != 0) {
        std::lock_guard<std::recursive_mutex> guard(r.mutex);
        // The due time comes from the sender's clock but is compared with the receiver's, so both
        // must share a time base. A delay of 50 us at 1,000,000 ns is due at 1,050,000 ns.
        r.delayed.push_back({to, now + (uint64_t)knobs.delayUs * 1000ull, std::move(frame)});
        r.notePending();
        return;
    }
    Port* target = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(r.mutex);
        auto it = r.ports.find(to);
        target = it != r.ports.end() ? it->second.back() : nullptr;
    }
    if (target != nullptr) {
        target->deliver(frame);
    }
}

void Port::deliver(const Frame& frame) {
    uint64_t* w = counterWords();
    // Counted on the receiving port and before the receiver runs, so a receiver that reads the
    // counters finds this frame included.
    __atomic_add_fetch(&w[kReceivedFrames], 1, __ATOMIC_RELAXED);
    __atomic_add_fetch(&w[kReceivedBytes], frame.bytes.size(), __ATOMIC_RELAXED);
    receiver_(frame);
}

// A port holds one wake-up, and a new call replaces one that has not run. Even a time already past
// only runs at the next deliverDueFrames, and `dueNs` is measured on the port's own clock.
void Port::wakeAt(uint64_t dueNs, std::function<void()> wake) {
    Registry& r = registry();
    std::lock_guard<std::recursive_mutex> guard(r.mutex);
    wakeNs_ = dueNs;
    wake_ = std::move(wake);
    r.waking = true;
    r.notePending();
}

void deliverDueFrames() {
    Registry& r = registry();
    if (!r.pending.load(std::memory_order_acquire)) {
        return;
    }
    std::vector<std::pair<Port*, Frame>> due;
    std::vector<std::function<void()>> wakes;
    {
        std::lock_guard<std::recursive_mutex> guard(r.mutex);
        if (r.waking) {
            // Cleared for the scan and raised again by any port whose wake-up still lies ahead.
            r.waking = false;
            for (auto& [key, ports] : r.ports) {
                for (Port* port : ports) {
                    if (!port->wake_) {
                        continue;
                    }
                    if (port->clock_() >= port->wakeNs_) {
                        wakes.push_back(std::move(port->wake_));
                        // A moved-from std::function has an unspecified state, so it is emptied
                        // explicitly to keep the wake-up from running twice.
                        port->wake_ = nullptr;
                    } else {
                        r.waking = true;
                    }
                }
            }
        }
    }
    // A wake-up may call wakeAt for its next turn, or transmit, which re-enters this function; its
    // own entry is already cleared by then.
    for (auto& wake : wakes) {
        wake();
    }
    {
        std::lock_guard<std::recursive_mutex> guard(r.mutex);
        if (r.delayed.empty()) {
            // The scan above may have cleared `waking`; without this update the flag would stay
            // set and later calls would take the lock for nothing.
            r.notePending();
            return;
        }
        std::vector<Delayed> waiting;
        // Frames found due in one pass are delivered in the order they were queued, not sorted by
        // due time.
        for (Delayed& d : r.delayed) {
            auto it = r.ports.find(d.key);
            if (it == r.ports.end()) {
                continue;  // its port went: the frame is lost
            }
            if (it->second.back()->clock_() >= d.dueNs) {
                due.emplace_back(it->second.back(), std::move(d.frame));
            } else {
                waiting.push_back(std::move(d));
            }
        }
        // The queue is replaced before any delivery, so a receiver that transmits and re-enters
        // this function does not find the same frames again.
        r.delayed = std::move(waiting);
        r.notePending();
    }
    for (auto& [port, frame] : due) {
        port->deliver(frame);
    }
}

PortCounters readPortCounters(const Function& function) {
    // A missing file leaves the words at zero, so a port that never counted reads as all zeros.
    std::array<uint64_t, kCounterWords> w{};
    std::ifstream in(countersPath(function), std::ios::binary);
    in.read(reinterpret_cast<char*>(w.data()), kCounterBytes);
    return {w[kOffered],       w[kSentFrames], w[kSentBytes], w[kReceivedFrames],
            w[kReceivedBytes], w[kDropped],    w[kCorrupted]};
}

nlohmann::json wireState(Function& function) {
    nlohmann::json j;
    const FunctionDescription& d = function.description();
    if (d.cablePeer.empty()) {
        j["cable"] = nullptr;
    } else {
        j["cable"] = {{"to", d.cablePeer}, {"metres", d.cableMetres}};
    }
    nlohmann::json knobs = nlohmann::json::object();
    for (const FaultKnob* k : faultKnobs(KnobPlace::Function)) {
        const std::string name = k->name;
        // Matches only names that begin with the prefix. The sizeof below includes the terminating
        // null, hence the minus one: "wire.drop_every" is listed as "drop_every". Knobs at 0 are
        // left out.
        if (name.rfind(kWireKnobPrefix, 0) == 0) {
            if (const int64_t v = function.fault(name); v != 0) {
                knobs[name.substr(sizeof(kWireKnobPrefix) - 1)] = v;
            }
        }
    }
    j["knobs"] = knobs;
    j["cable_record"] = cableText(cableRecordOf(function));
    const PortCounters c = readPortCounters(function);
    j["counters"] = {
        {"sent_frames", c.sentFrames},       {"sent_bytes", c.sentBytes}, {"received_frames", c.receivedFrames},
        {"received_bytes", c.receivedBytes}, {"dropped", c.dropped},      {"corrupted", c.corrupted}};
    return j;
}

void connectPorts(Host& host, const PciLocation& a, const PciLocation& b, uint32_t metres) {
    Function* fa = host.function(a);
    Function* fb = host.function(b);
    if (fa == nullptr || fb == nullptr) {
        throw HostError("no function at " + (fa == nullptr ? a : b).text());
    }
    if (fa == fb) {
        throw HostError("a cable needs two ports; for a port looped to itself set wire.loopback_plug 1");
    }
    // Both ends are checked before either is written, so a refused cable changes neither
    // description.
    for (Function* f : {fa, fb}) {
        f->reload();
        if (!f->description().cablePeer.empty()) {
            throw HostError(f->description().location.text() + " is already connected to " +
                            f->description().cablePeer + " (disconnect it first)");
        }
    }
    fa->update([&](FunctionDescription& d) {
        d.cablePeer = b.text();
        d.cableMetres = metres;
    });
    fb->update([&](FunctionDescription& d) {
        d.cablePeer = a.text();
        d.cableMetres = metres;
    });
}

void disconnectPort(Host& host, const PciLocation& location) {
    Function* f = host.function(location);
    if (f == nullptr) {
        throw HostError("no function at " + location.text());
    }
    f->reload();
    // A copy is needed: the update below clears cablePeer, and the far end is looked up from this
    // text afterwards.
    const std::string peer = f->description().cablePeer;
    if (peer.empty()) {
        throw HostError(location.text() + " has no cable");
    }
    f->update([](FunctionDescription& d) {
        d.cablePeer.clear();
        d.cableMetres = 0;
    });
    auto other = PciLocation::parse(peer);
    if (Function* g = other ? host.function(*other) : nullptr) {
        g->reload();
        // The far end is cleared only if it still names this port; a cable it has to another port
        // stays.
        if (g->description().cablePeer == location.text()) {
            g->update([](FunctionDescription& d) {
                d.cablePeer.clear();
                d.cableMetres = 0;
            });
        }
    }
}

}  // namespace hostsim::wire
