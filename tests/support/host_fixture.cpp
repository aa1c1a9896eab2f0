/*
 * Points the host root at a simulated host for one test and puts the earlier root back afterwards.
 * SetUp records the root and the allocation count, MakeHost or SelectRoot switches the root, and
 * TearDown stops the OS layer before it restores the root and compares the counts.
 */
#include "host_fixture.h"

#include <stdexcept>

#include "fault_sweep.h"
#include "host/active_host.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "seam/host_paths.h"

namespace lumora_test {

int64_t OutstandingAllocations() {
#if defined(KOR_TRACK_ALLOCATIONS)
    return KorGetOutstandingAllocations();
#else
    return 0;
#endif
}

void SimulatedHostTest::SetUp() {
    savedRoot_ = KorSeamHostRoot();
    allocationsAtSetUp_ = OutstandingAllocations();
#if defined(KOR_TRACK_ALLOCATIONS)
    serialAtSetUp_ = KorGetAllocationSerial();
#endif
}

void SimulatedHostTest::TearDown() {
    StopOs();
    // KorSeamHostRoot gives an empty string for the plain root, so that case is turned back into
    // "/" here.
    KorSeamSetHostRoot(savedRoot_.empty() ? "/" : savedRoot_.c_str());
    if (checkAllocations_) {
        EXPECT_EQ(OutstandingAllocations(), allocationsAtSetUp_) << "blocks taken during the test and not given back:\n"
                                                                 << DescribeOutstandingBlocks(serialAtSetUp_);
    }
}

void SimulatedHostTest::MakeHost(const nlohmann::json& description, const std::string& name) {
    dir_ = tmp_.str() + "/" + name;
    nlohmann::json made = description;
    // Only a missing "time_mode" is filled in; a missing "settings" object is created by the
    // assignment.
    if (!made.contains("settings") || !made["settings"].contains("time_mode")) {
        made["settings"]["time_mode"] = "virtual";
    }
    hostsim::Host::create(dir_, made);
    KorSeamSetHostRoot(dir_.c_str());
}

void SimulatedHostTest::SelectRoot(const std::string& root) {
    dir_ = root;
    KorSeamSetHostRoot(dir_.c_str());
}

void SimulatedHostTest::StartOs(const nlohmann::json& description, uint32_t flags) {
    MakeHost(description);
    // A failed start leaves started_ false, so StopOs does not call KorExitOs for a layer that
    // never came up.
    ASSERT_EQ(KorInitializeOsEx(flags), KOR_SUCCESS);
    started_ = true;
}

void SimulatedHostTest::StopOs() {
    if (started_) {
        KorExitOs();
        started_ = false;
    }
}

std::string SimulatedHostTest::SelectedRoot() { return KorSeamHostRoot(); }

hostsim::Host& SimulatedHostTest::host() {
    hostsim::Host* host = hostsim::activeHost();
    if (host == nullptr) {
        throw std::runtime_error("no simulated host is selected");
    }
    return *host;
}

}  // namespace lumora_test
