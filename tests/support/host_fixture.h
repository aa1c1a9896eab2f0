// The fixture of tests that run on a simulated host: a host made in a temporary folder and
// selected as the host root for the test, the previous selection restored after it, the OS
// layer started on request and stopped at the end, and the blocks outstanding at the end
// checked against those at the start.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "host/host.h"
#include "support.h"

namespace lumora_test {

// Blocks still allocated; the counting build keeps the number, elsewhere it stays 0 and
// the leak checks compare equal values.
int64_t OutstandingAllocations();

// The OS layer's start flags most tests use (quiet, no tool driver).
constexpr uint32_t kTestOsFlags = 0x01000001;

class SimulatedHostTest : public ::testing::Test {
protected:
    // Derived fixtures that override these call them: SetUp first, TearDown last.
    void SetUp() override;
    void TearDown() override;

    // Makes the host from `description` in the folder `name` below the temporary folder
    // (anew on every call) and selects it. The host keeps virtual time unless the
    // description's settings name a "time_mode": waits and timeouts then cost the test
    // nothing. Only tests of the real clock ask for "real".
    void MakeHost(const nlohmann::json& description, const std::string& name = "host");
    // Selects a folder that holds no made host (a bare host root) instead.
    void SelectRoot(const std::string& root);
    // MakeHost, then starts the OS layer with `flags`; it is stopped at the end of the test
    // (or by StopOs).
    void StartOs(const nlohmann::json& description, uint32_t flags = kTestOsFlags);
    void StopOs();

    // The host root selected now ("" for "/").
    static std::string SelectedRoot();
    // The selected host, opened by the simulator for this process.
    hostsim::Host& host();
    const std::string& dir() const { return dir_; }

    TempDir tmp_;
    std::string dir_;        // the host folder (below tmp_)
    std::string savedRoot_;  // the host root selected before the test
    bool started_ = false;   // the OS layer runs
    // Whether TearDown compares the blocks outstanding with those at SetUp.
    bool checkAllocations_ = true;

private:
    int64_t allocationsAtSetUp_ = 0;
    uint64_t serialAtSetUp_ = 0;
};

}  // namespace lumora_test
