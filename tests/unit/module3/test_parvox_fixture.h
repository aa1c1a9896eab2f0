// The fixture of the 10-gigabit shared-code tests: a virtual-time simulated host with one
// 10-gigabit function, a small adapter module of the test's own registered in the family's
// slot that claims it and whose register slots reach the simulated function (through the
// base driver, or through the tool driver in tool-driver mode), and a hardware record on
// that adapter set up by the generic initialisers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host_fixture.h"
#include "kor_adapter.h"
#include "model/function.h"
#include "model/parvox/parvox_eeprom_store.h"
#include "shared/parvox_type.h"

namespace parvoxtest {

constexpr uint8_t kBus = 0x3C;

// What the test adapter's register slots saw.
struct RegisterCounts {
    uint64_t reads = 0;
    uint64_t writes = 0;
    std::map<uint32_t, uint64_t> readsOf;
    std::map<uint32_t, uint64_t> writesOf;
    uint64_t calls() const { return reads + writes; }
    // The values written to one register, in order, when `logged` names it.
    uint32_t logged = 0xFFFFFFFF;
    std::vector<uint32_t> log;
};

// The function on the host: its device id and what else the test puts in its description.
struct FunctionSpec {
    uint16_t deviceId = 0x10FB;
    uint32_t macType = 2;
    nlohmann::json extra = nlohmann::json::object();
};

class ParvoxTest : public lumora_test::SimulatedHostTest {
protected:
    void TearDown() override;

    // Makes the host with the function, starts the OS layer (in tool-driver mode when asked),
    // registers the test module, opens the adapter and fills `hw` with the function's
    // identity, the MAC type and map, and the generic tables.
    void Start(const FunctionSpec& spec = {}, bool toolDriver = false);
    // Closes the adapter and stops the OS layer, so that the next Start makes a new host.
    void Stop();

    hostsim::Function& function();
    // Register access beside the code under test (not counted).
    uint32_t Reg(uint32_t offset);
    // The EEPROM file's words, and a change of them beside the code under test.
    uint16_t EepromWord(uint32_t word);
    void SetEepromWord(uint32_t word, uint16_t value);
    hostsim::parvox::EepromStore& Chip();
    // The host's clock in microseconds: real time plus the virtual waits. Lower bounds on a
    // wait are checked on it.
    uint64_t NowUs();
    // The virtual waits alone: exactly the delays the code under test asked for, whatever
    // real time a loaded machine adds. Upper bounds on a wait are checked on it.
    uint64_t VirtualUs();
    void SetReg(uint32_t offset, uint32_t value);
    // The software semaphore register as another agent finds it; a read that finds SMBI
    // clear takes it, so what the look took is given back.
    uint32_t PeekSoftwareSemaphore();
    void SetKnob(const std::string& knob, int64_t value);

    RegisterCounts& counts();
    void ResetCounts();

    KOR_ADAPTER_HANDLE handle_ = nullptr;
    parvox_hw hw = {};

private:
    bool registered_ = false;
    bool toolDriver_ = false;
};

}  // namespace parvoxtest
