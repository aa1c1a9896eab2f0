// The port of a simulated function on the wire: what its MAC sends goes through the port's
// knobs (wire_knobs.h) and comes back to the same port at a loopback point inside the adapter
// or at a loopback plug, goes over a cable to the port of another function of the host
// (`hostsim connect`), or leaves for the link partner at the far end of an uncabled port,
// where it ends. Every family's model owns one port per function and hands it its frames.
//
// The port's counters (frames and bytes sent and received, frames dropped and corrupted by
// the knobs) are kept in memory/wire_counters.bin in the function's folder, mapped into the
// process on first use, so that `hostsim show` prints what a run did and no frame costs a
// system call. A cable is part of the function's description (function.json "cable"), so every
// process sees it.
//
// Frames reach ports of this process: a cable to a function that no model of this process
// serves carries the frame to the far end, where it is lost (the far end's process has the
// other end's rings). A frame with a delay waits in the process until its time has passed on
// the host's clock: it is delivered when the clock next moves (the virtual clock's advance
// hook) or when any port next sends or is looked at. A model that holds frames back (a transmit
// scheduler pacing a queue) asks its port to wake it at a time; the wake-up runs in the same way.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "host/pci_location.h"
#include "wire/wire_frame.h"
#include "wire/wire_knobs.h"

namespace hostsim {
class Function;
class Host;
}  // namespace hostsim

namespace hostsim::wire {

// Where inside the adapter a frame turns back (None: it goes out through the port).
enum class Loopback { None, Mac, Phy, PcsPma, Transceiver };
const char* loopbackName(Loopback loopback);

struct PortCounters {
    uint64_t offered = 0;  // frames the MAC handed to the port (the *_every knobs count these)
    uint64_t sentFrames = 0;
    uint64_t sentBytes = 0;
    uint64_t receivedFrames = 0;
    uint64_t receivedBytes = 0;
    uint64_t dropped = 0;    // lost to drop_every or a line that is down
    uint64_t corrupted = 0;  // changed by corrupt_every or bad_fcs_every
};

// The counters of a function's port as its folder keeps them (zeros when none were kept).
PortCounters readPortCounters(const Function& function);
// What `hostsim show` prints of a function's wire: cable, knobs and counters.
nlohmann::json wireState(Function& function);

class Port {
public:
    using Receiver = std::function<void(const Frame&)>;
    using Clock = std::function<uint64_t()>;
    // Registers the port of `function` in this process; frames for it go to `receiver`.
    Port(Function& function, Receiver receiver, Clock clock);
    ~Port();
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    // Sends one frame (bytes and FCS) that turns back at `loopback` or leaves the port.
    void transmit(Frame frame, Loopback loopback);
    PortCounters counters();
    Function& function() { return function_; }
    // Runs `wake` once when the port's clock has reached `dueNs` (as the delayed frames are
    // delivered); a later call replaces an earlier one that has not run. The port's end drops it.
    void wakeAt(uint64_t dueNs, std::function<void()> wake);

private:
    friend void deliverDueFrames();
    void deliver(const Frame& frame);
    uint64_t* counterWords();

    Function& function_;
    Receiver receiver_;
    Clock clock_;
    std::string key_;
    uint64_t wakeNs_ = 0;
    std::function<void()> wake_;
    void* mapped_ = nullptr;
    uint64_t unmapped_[8] = {};  // the counters while the file cannot be mapped
};

// Delivers the delayed frames whose time has passed (the ports' clocks say when).
void deliverDueFrames();

// `hostsim connect DIR LOC1 LOC2 [METRES]`: a cable between two functions' ports (refused for
// a port already cabled, one port to itself or an unknown location).
void connectPorts(Host& host, const PciLocation& a, const PciLocation& b, uint32_t metres);
// `hostsim disconnect DIR LOC`: takes the cable out of both ends (refused when there is none).
void disconnectPort(Host& host, const PciLocation& location);

}  // namespace hostsim::wire
