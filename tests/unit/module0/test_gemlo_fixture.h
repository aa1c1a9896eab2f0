// The fixture of the gigabit shared-code tests: a virtual-time simulated host with one
// gigabit function, a small adapter module of the test's own registered in the family's slot
// that claims it and whose register slots reach the simulated function (through the base
// driver, or through the tool driver in tool-driver mode), and a hardware record on that
// adapter with the shared MAC type and the generic tables. A test may put a small MDIO bus of
// its own in front of MDIC, to see what each paged scheme puts on the wire.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host_fixture.h"
#include "kor_adapter.h"
#include "model/function.h"
#include "model/vosk/vosk_model.h"
#include "shared/gemlo_type.h"

namespace gemlotest {

constexpr uint8_t kBus = 0x18;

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

// One MDIO transaction as the test's bus saw it.
struct MdioTransaction {
    uint32_t address;
    uint32_t reg;
    bool write;
    uint16_t value;
    bool operator==(const MdioTransaction&) const = default;
};

// A PHY bus in front of MDIC that answers at every address, records each transaction and
// fails the transactions whose numbers (from 1) are in `failAt` with the error bit. A read is
// logged with the value 0, whatever it returned.
struct MdioBus {
    bool enabled = false;
    std::vector<MdioTransaction> log;
    std::vector<uint32_t> failAt;
    std::map<uint32_t, uint16_t> registers;  // address << 16 | register
    uint32_t mdic = 0;
};

// Registers a test answers itself in front of the simulated function (true: answered).
struct RegisterHooks {
    std::function<bool(uint32_t offset, uint32_t* value)> read;
    std::function<bool(uint32_t offset, uint32_t value)> write;
};

struct FunctionSpec {
    uint16_t deviceId = 0x1521;
    nlohmann::json faults = nlohmann::json::object();
    // The device number of the function under test on its bus (a virtual function sits
    // beside its physical function), and other functions the host has.
    uint8_t device = 0;
    std::vector<nlohmann::json> companions = {};
};

class GemloTest : public lumora_test::SimulatedHostTest {
protected:
    void TearDown() override;

    // Makes the host with the function, starts the OS layer (in tool-driver mode when asked),
    // registers the test module, opens the adapter and fills `hw` with the function's identity
    // and register base, then sets up the tables (no initialiser run).
    void Start(const FunctionSpec& spec = {}, bool toolDriver = false);
    void Stop();

    hostsim::Function& function();
    hostsim::vosk::VoskModel& model();
    // Register access beside the code under test (not counted).
    uint32_t Reg(uint32_t offset);
    void SetReg(uint32_t offset, uint32_t value);
    uint16_t EepromWord(uint32_t word);
    void SetEepromWord(uint32_t word, uint16_t value);
    void SetKnob(const std::string& knob, int64_t value);
    // The host's clock in microseconds: real time plus the virtual waits. Lower bounds on a
    // wait are checked on it.
    uint64_t NowUs();
    // The virtual waits alone: exactly the delays the code under test asked for, whatever
    // real time a loaded machine adds. Upper bounds on a wait are checked on it.
    uint64_t VirtualUs();

    // The NVM parameters of the function's EEPROM as its generation's initialiser sets them,
    // with the transport chosen by the test.
    void UseSpi(uint16_t words, uint16_t addressBits, uint16_t pageBytes);
    void UseEerd(uint16_t words);
    void UseMicrowire(uint16_t words, uint16_t addressBits);

    RegisterCounts& counts();
    void ResetCounts();
    MdioBus& bus();
    RegisterHooks& hooks();

    KOR_ADAPTER_HANDLE handle_ = nullptr;
    gemlo_hw hw = {};

private:
    bool registered_ = false;
    bool toolDriver_ = false;
    uint8_t device_ = 0;
};

}  // namespace gemlotest
