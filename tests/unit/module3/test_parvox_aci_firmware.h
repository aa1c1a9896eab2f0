// A scripted firmware behind the admin command interface registers, for the 10-gigabit ACI
// tests: it sits in the test adapter's register slots, answers each command through a
// handler of the test (or echoes it), and can answer late, never, or without a response bit,
// so that each path of the transport is reached exactly. Registers it does not model are
// plain storage.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "shared/parvox_aci.h"
#include "test_parvox_fixture.h"

namespace parvoxtest {

enum class Answer {
    Sync,    // bit 2 and bit 1 cleared at once
    Async,   // bits 1 and 2 for `asyncPolls` reads, then bit 3 with the event window
    Never,   // bit 1 stays set
    NoBits,  // bit 1 cleared, no response bit
};

// One command as the firmware saw it and the answer the handler makes of it.
struct AciCommand {
    parvox_aci_desc sent = {};
    std::vector<uint8_t> window;  // the buffer window at the start (padded datalen bytes)
    parvox_aci_desc reply = {};   // starts as a copy of `sent`
    std::vector<uint8_t> data;    // written to the buffer window when not empty
    Answer answer = Answer::Sync;
};

class AciFirmware {
public:
    using Handler = std::function<void(AciCommand&)>;

    std::map<uint32_t, uint32_t> regs;
    std::map<uint16_t, Handler> handlers;  // by opcode; without one the command is echoed
    std::vector<AciCommand> log;
    std::map<uint32_t, uint32_t> selfClearing;  // register: the bits the hardware clears after a write
    uint32_t asyncPolls = 3;
    uint32_t busyReads = 0;
    uint32_t neverReads =
        0;  // a command left unanswered is dropped at this HICR read (0: never)  // the next HICR reads that find a command of someone else running
    uint64_t hicrReads = 0;
    uint64_t commandsRun = 0;
    uint64_t failAt = 0;  // the command with this number (from 1) answers error 5
    uint64_t failuresFired = 0;
    uint64_t bufferWrites = 0;
    // The adapter is gone from the bus (its power was cut): every register reads all ones and
    // writes are lost. A handler may set it to cut the power while a command runs.
    bool gone = false;

    uint32_t read(uint32_t offset);
    void write(uint32_t offset, uint32_t value);
    // The opcodes received, in order.
    std::vector<uint16_t> opcodes() const;

private:
    void run();
    uint32_t asyncLeft_ = 0;
    uint32_t neverLeft_ = 0;
    parvox_aci_desc pendingEvent_ = {};
};

// The shared-code fixture on a Tqk function whose register slots reach `fw` instead of
// the simulated function.
class ParvoxAciTest : public ParvoxTest {
protected:
    void SetUp() override;
    void TearDown() override;
    AciFirmware fw;
};

// Little-endian field helpers for handlers.
void Put16(std::vector<uint8_t>& data, uint32_t at, uint16_t value);
void Put32(std::vector<uint8_t>& data, uint32_t at, uint32_t value);

}  // namespace parvoxtest
