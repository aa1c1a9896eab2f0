// The plumbing of the update library's tests that run over an adapter held in memory: a host
// with one function of the base driver, a small adapter module registered in a family's slot
// (the module there before is put back at the end) that claims that function, gives its
// adapter the MAC type the test sets and installs the test's operation slots when the adapter
// is opened, the adapter opened into a device record, and the user log captured. The
// fixtures of the generic adapter and of the netlist flash derive from it and say what their
// adapter holds.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "devices/vem_device.h"
#include "host_fixture.h"
#include "kor_adapter.h"

namespace fakeadapter {

// What one fake adapter module is.
struct FakeModule {
    KOR_MODULE_ID slot;  // the family slot it is registered in
    uint8_t bus;         // the bus of the one function it claims
    // The MAC type it gives (asked when the devices are told apart and when the adapter opens).
    KOR_MAC_TYPE (*macType)();
    // Sets the opened adapter's EEPROM information and operation slots.
    void (*installSlots)(KorAdapter* adapter);
};

class FakeAdapterTest : public lumora_test::SimulatedHostTest {
protected:
    // Starts the OS layer on the host of the module's function, registers the module and
    // opens the user log; derived fixtures call it from their SetUp.
    void StartFake(const FakeModule& module);
    void TearDown() override;
    // Opens the adapter of the module's function and makes the (empty) device record for it.
    void OpenAdapter();

    // The user log since the last call.
    std::string Log();

    VEM_DEVICE* device() { return device_; }
    KOR_ADAPTER_HANDLE handle() { return handle_; }

    std::unique_ptr<VEM_DEVICE> record_;
    VEM_DEVICE* device_ = nullptr;
    BRUN_ADAPTER_NODE node_ = {};

private:
    const KOR_MODULE_INTERFACE* saved_ = nullptr;
    KOR_MODULE_ID slot_ = 0;
    bool registered_ = false;
    KOR_ADAPTER_HANDLE handle_ = nullptr;
    std::string logPath_;
};

}  // namespace fakeadapter
