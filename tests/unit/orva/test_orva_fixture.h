// Virtual-time simulated hosts with 100-gigabit functions for the port tool's tests: the OS
// layer started on the host with the family module registered, the tool's device list
// built and initialised, and the console captured.
//
// Tests of the set path that want to choose the pending-update flags or count and fail the
// shadow-RAM checksum commit install test doubles in those two slots of each opened
// adapter: the double for the pending query reports the flags the test chooses, the double
// for the commit counts its calls and can be told to fail. Everything else runs against the
// simulated firmware.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cmdline/orva_cmdline.h"
#include "devices/orva_device.h"
#include "family/orva_family.h"
#include "host/host.h"
#include "host_fixture.h"
#include "kor_adapter.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "log/orva_log.h"
#include "model/vexa/vexa_identity.h"
#include "run/orva_run.h"
#include "seam/host_paths.h"
#include "support.h"
#include "vexa_i.h"

namespace orvatest {

constexpr uint32_t kPendingNvmUpdate = 0x200000;

using lumora_test::OutstandingAllocations;

// One 100-gigabit function owned by the family's base driver.
inline nlohmann::json VexaFunction(uint8_t bus, uint8_t function, uint16_t deviceId,
                                   const std::map<std::string, int64_t>& faults = {}) {
    hostsim::PciLocation location;
    location.bus = bus;
    location.function = function;
    hostsim::FunctionDescription d = hostsim::vexa::makeFunctionDescription(
        location, deviceId, "00:1e:6c:00:0" + std::to_string(bus % 10) + ":0" + std::to_string(function), 2);
    d.driver = "vexan";
    d.interfaceName = "vmnic" + std::to_string(bus * 8 + function);
    d.faults = faults;
    return hostsim::toJson(d);
}

// Doubles of the module's pending-update query and shadow-RAM commit.
struct NvmSlotDoubles {
    static inline uint32_t pendingFlags = 0;
    static inline KOR_STATUS commitAnswer = KOR_SUCCESS;
    static inline int commits = 0;
    static KOR_STATUS IsPendingUpdate(KOR_ADAPTER_HANDLE, uint32_t* flags) {
        *flags |= pendingFlags;
        return KOR_SUCCESS;
    }
    static KOR_STATUS UpdateEepromChecksum(KOR_ADAPTER_HANDLE) {
        commits++;
        return commitAnswer;
    }
};

class OrvaHost : public ::testing::Test {
protected:
    void SetUp() override {
        savedRoot_ = KorSeamHostRoot();
        NvmSlotDoubles::pendingFlags = 0;
        NvmSlotDoubles::commitAnswer = KOR_SUCCESS;
        NvmSlotDoubles::commits = 0;
        OrvaSetInitFlags(ORVA_INIT_FLAGS_BASE);
    }
    void TearDown() override {
        StopHost();
        KorSeamSetHostRoot(savedRoot_.empty() ? "/" : savedRoot_.c_str());
    }

    // Releases everything and stops the OS layer; a test may start another host after it.
    void StopHost() {
        OrvaReleaseDevicesList(&list_);
        if (started_) {
            EXPECT_EQ(OutstandingAllocations(), allocations_) << "every block the tool took is given back";
        }
        BrunRegisterFamilySlotFiller(KOR_VEXA_MODULE_ID, nullptr);
        _KorRegisterModule(KOR_VEXA_MODULE_ID, nullptr);
        if (started_) {
            KorExitOs();
            started_ = false;
        }
        host_.reset();
        NvmSlotDoubles::pendingFlags = 0;
        NvmSlotDoubles::commitAnswer = KOR_SUCCESS;
        NvmSlotDoubles::commits = 0;
        OrvaSetInitFlags(ORVA_INIT_FLAGS_BASE);
    }

    void StartHost(const std::vector<nlohmann::json>& functions) {
        nlohmann::json description = hostsim::Host::preset("default");
        description["settings"]["time_mode"] = "virtual";
        description["functions"] = functions;
        dir_ = tmp_.str() + "/host" + std::to_string(hosts_++);
        hostsim::Host::create(dir_, description);
        KorSeamSetHostRoot(dir_.c_str());
        ASSERT_EQ(KorInitializeOsEx(0x01000001), KOR_SUCCESS);
        started_ = true;
        ASSERT_EQ(OrvaRegisterAdapterModules(), KOR_SUCCESS);
        allocations_ = OutstandingAllocations();
    }

    // Parses a command line of the tool (so that option queries answer as in a run).
    ORVA_STATUS Parse(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "orvan64e");
        std::vector<char*> argv;
        for (std::string& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        return OrvaParseCommandLine((int)arguments.size(), argv.data());
    }

    // Builds the device list and initialises every device (or the one given).
    ORVA_STATUS OpenDevices(uint32_t index = 0) {
        ORVA_STATUS status = OrvaGetDevicesList(&list_);
        if (status != ORVA_SUCCESS)
            return status;
        return OrvaInitializeDevicesList(&list_, index);
    }

    // Installs the doubles in every opened adapter of the list.
    void InstallNvmSlotDoubles() {
        for (ORVA_LIST_ITEM* d = VemListGetHead(&list_); d != nullptr; d = VemListGetNextItem(d)) {
            auto* device = (ORVA_DEVICE*)VemListGetItemData(d);
            for (ORVA_LIST_ITEM* p = VemListGetHead(&device->Ports); p != nullptr; p = VemListGetNextItem(p)) {
                auto* port = (ORVA_PORT*)VemListGetItemData(p);
                if (port->Node->AdapterHandle != nullptr) {
                    KorAdapter* adapter = _KorGetAdapterFromHandle(port->Node->AdapterHandle);
                    adapter->Operations.IsPendingUpdate = NvmSlotDoubles::IsPendingUpdate;
                    adapter->Operations.UpdateEepromChecksum = NvmSlotDoubles::UpdateEepromChecksum;
                }
            }
        }
    }

    ORVA_DEVICE* Device(uint32_t index = 0) { return OrvaGetDeviceAt(&list_, index); }

    // A persistent memory of a function as its next reader sees it.
    hostsim::Function* HostFunction(uint8_t bus, uint8_t function) {
        if (!host_)
            host_ = hostsim::Host::open(dir_);
        hostsim::PciLocation l;
        l.bus = bus;
        l.function = function;
        return host_->function(l);
    }

    lumora_test::TempDir tmp_;
    std::string dir_;
    std::string savedRoot_;
    bool started_ = false;
    int hosts_ = 0;
    int64_t allocations_ = 0;
    ORVA_LIST list_ = {};
    std::unique_ptr<hostsim::Host> host_;
};

}  // namespace orvatest
