// A small adapter module for the access-layer tests, and a simulated host it runs on.
//
// The module claims the functions of one device id, sets a MAC type, allocates a module
// context and fills a few slots (stop, start, reset, module id, release); every call to a
// slot is counted. It is registered under one of the present module ids for the life of the
// fixture only.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "selk_mac_types.h"
#include "kor_adapter.h"
#include "kor_os.h"
#include "host_fixture.h"

namespace kortest {

// What the test module saw and what it answers.
struct TestModuleState {
    uint16_t DeviceId = 0x1572;       // the device id it claims
    KOR_STATUS InitializeResult = 0;  // what its initialiser answers
    KOR_STATUS SlotResult = 0;        // what its Stop/Start/Reset slots answer
    uint32_t InterfaceVersion = 0;    // 0: the core's entry for its id
    bool FillSlots = true;
    int StopCalls = 0;
    int StartCalls = 0;
    int ResetCalls = 0;
    int ReleaseCalls = 0;
    uint32_t LastFlags = 0;
};

constexpr KOR_MODULE_ID kTestModuleId = KOR_SELK_MODULE_ID;
constexpr KOR_MAC_TYPE kTestMacType = 0x50001;
constexpr uint32_t kTestModuleNumber = 0x5A5A;  // what GetModuleId answers

TestModuleState& testModule();
const KOR_MODULE_INTERFACE* testModuleInterface();

// Blocks not yet freed; allocations are only counted in the test build (elsewhere 0).
inline int64_t Outstanding() { return lumora_test::OutstandingAllocations(); }

// A location of the simulated host (segment 0).
KOR_DEVICE_LOCATION Location(uint8_t bus, uint8_t device, uint8_t function);

// Makes the default simulated host in a temporary folder, starts the OS layer on it in
// driverless mode and registers the test module; undoes all of it afterwards.
class AdapterHost : public lumora_test::SimulatedHostTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The 40-gigabit function of the default host, which the test module claims.
    static KOR_DEVICE_LOCATION Claimed() { return Location(0x5e, 0, 0); }
    // The gigabit function, which nothing claims while only the test module is registered.
    static KOR_DEVICE_LOCATION Unclaimed() { return Location(0x18, 0, 0); }

    const KOR_MODULE_INTERFACE* savedModule_ = nullptr;
};

}  // namespace kortest
