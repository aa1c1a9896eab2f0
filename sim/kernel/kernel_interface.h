// A management interface that a simulated kernel module registers: its name, vendor text
// and version, the shape of each callback, and the callbacks themselves. The management
// library (mgmt_library.h) matches a caller's signature against these and routes invokes.
#pragma once

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace hostsim::kernel {

struct CallbackShape {
    uint64_t id = 0;
    std::vector<uint32_t> parameterSizes;  // one entry per parameter
};

class KernelInterface {
public:
    virtual ~KernelInterface() = default;

    virtual std::string name() const = 0;
    virtual std::string vendor() const = 0;
    virtual uint32_t version() const = 0;
    virtual std::vector<CallbackShape> callbacks() const = 0;

    // Whether the module behind the interface is still loaded on the host. A connection to
    // an interface whose module went away can no longer deliver invokes.
    virtual bool available() const = 0;

    // Called once per connection and when it closes. `connection` is the handle.
    virtual int connect(uint64_t /*connection*/) { return 0; }
    virtual void disconnect(uint64_t /*connection*/) {}

    // Runs a callback whose parameters have already been checked against its shape.
    // Answers 0 when delivered (the callback's own answer is in the records), or an error
    // number when it could not be delivered.
    virtual int invoke(uint64_t connection, uint64_t callbackId, void* const* parameters, uint32_t parameterCount) = 0;

    // What the management library does with a checked invoke: ENODEV when the module is no
    // longer loaded, else the callback. An interface may answer a run of requests it already
    // checked without asking both again, as long as it answers what these two would.
    virtual int deliver(uint64_t connection, uint64_t callbackId, void* const* parameters, uint32_t parameterCount) {
        if (!available()) {
            return ENODEV;
        }
        return invoke(connection, callbackId, parameters, parameterCount);
    }
};

}  // namespace hostsim::kernel
