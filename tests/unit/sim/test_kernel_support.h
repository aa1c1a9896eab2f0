// Shared fixture of the kernel-side tests: a temporary host made active for the process,
// and the signatures the programs declare for the base drivers and the tool driver.
#pragma once

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "host/active_host.h"
#include "kernel/records.h"
#include "model/function.h"
#include "seam/host_paths.h"
#include "seam/vmk_mgmt.h"
#include "test_host_fixture.h"

namespace simtest {

// One callback description per id, with the base drivers' or the tool driver's records.
struct TestSignature {
    VMK_MGMT_CALLBACK_INFO callbacks[4] = {};
    VMK_MGMT_SIGNATURE signature = {};

    TestSignature(const char* name, const char* vendor, bool tool) {
        signature.Version =
            tool ? hostsim::kernel::kToolInterfaceVersion : hostsim::kernel::kBaseDriverInterfaceVersion;
        // Zero-padded fields, as the programs fill them.
        memcpy(signature.Name, name, std::min(strlen(name), sizeof(signature.Name)));
        memcpy(signature.Vendor, vendor, std::min(strlen(vendor), sizeof(signature.Vendor)));
        const uint32_t sizes[4] = {108, 508, 3008, 5008};
        for (uint32_t i = 0; i < 4; ++i) {
            VMK_MGMT_CALLBACK_INFO& c = callbacks[i];
            c.Location = VMK_MGMT_CALLBACK_IN_KERNEL;
            c.Flag = 1;
            c.CallbackId = 16 + i;
            if (tool) {
                c.ParameterCount = 1;
                c.ParameterSizes[0] = hostsim::kernel::kToolRequestSize;
                c.ParameterTypes[0] = VMK_MGMT_PARAMETER_IN_OUT;
            } else {
                c.ParameterCount = 2;
                c.ParameterSizes[0] = 8;
                c.ParameterSizes[1] = sizes[i];
                c.ParameterTypes[0] = VMK_MGMT_PARAMETER_IN;
                c.ParameterTypes[1] = VMK_MGMT_PARAMETER_IN_OUT;
            }
        }
        signature.CallbackCount = 4;
        signature.Callbacks = callbacks;
    }
    TestSignature(const TestSignature&) = delete;
};

// A host made active for the test, restored to no host afterwards.
class KernelHostTest : public ::testing::Test {
protected:
    void makeHost(const nlohmann::json& description) {
        temp_ = std::make_unique<TempHost>(description);
        KorSeamSetHostRoot(temp_->dir.c_str());
    }
    void TearDown() override { KorSeamSetHostRoot(""); }

    const std::string& dir() const { return temp_->dir; }
    // The process's own view of a function (the one the kernel side serves).
    hostsim::Function& active(const char* location) {
        auto loc = hostsim::PciLocation::parse(location);
        hostsim::Function* f = hostsim::activeHost()->function(*loc);
        if (f == nullptr) {
            throw std::runtime_error(std::string("no function ") + location);
        }
        return *f;
    }
    void changeSettings(const std::function<void(hostsim::HostSettings&)>& change) {
        hostsim::activeHost()->updateSettings(change);
    }
    void setFunctionFault(const char* location, const std::string& knob, int64_t value) {
        active(location).update([&](hostsim::FunctionDescription& d) { d.faults[knob] = value; });
    }

    std::unique_ptr<TempHost> temp_;
};

}  // namespace simtest
