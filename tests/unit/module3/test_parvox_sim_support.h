// Simulated Tqk and Vqh functions for the tests of their firmware model: a virtual-time host
// with one 10-gigabit function, register access beside any product code, knobs, and a
// driver of the two command windows at the register level, as the hardware sees a host.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/host_changes.h"
#include "host/host_files.h"
#include "host/virtual_clock.h"
#include "host_fixture.h"
#include "model/admin_descriptor.h"
#include "model/function.h"
#include "model/parvox/parvox_aci_registers.h"
#include "model/parvox/parvox_model.h"

namespace parvoxsim {

using hostsim::admin::Descriptor;
using hostsim::parvox::CommandWindowLayout;
using hostsim::parvox::kNormalWindow;
using hostsim::parvox::kToolsWindow;

constexpr const char* kLocation = "0000:41:00.0";

// What a command left in the window.
struct Reply {
    uint32_t control = 0;         // the control register when the command ended
    Descriptor answer;            // read from the area the control bits name
    std::vector<uint8_t> buffer;  // the buffer registers, datalen bytes rounded up to dwords
};

class ParvoxSimTest : public lumora_test::SimulatedHostTest {
public:
    // A descriptor as the host builds one: flag 0x2000, the opcode, and for a buffer flag
    // 0x1000 (0x0400 too when it carries data) with datalen.
    static Descriptor Command(uint16_t opcode, uint16_t bufferSize = 0, bool toFirmware = false) {
        Descriptor d;
        uint16_t flags = 0x2000;
        if (bufferSize != 0) {
            flags |= hostsim::admin::kFlagBuffer | (toFirmware ? hostsim::admin::kFlagToFirmware : 0);
            flags |= bufferSize > 512 ? hostsim::admin::kFlagLargeBuffer : 0;
            d.set16(4, bufferSize);
        }
        d.set16(0, flags);
        d.set16(2, opcode);
        return d;
    }

protected:
    // A host with one function of `deviceId` (Tqk by default) and the knobs it starts with.
    hostsim::Function& Make(const std::string& deviceId = "0x57B0",
                            const nlohmann::json& faults = nlohmann::json::object()) {
        nlohmann::json d = hostsim::Host::preset("empty");
        d["functions"].push_back(
            {{"location", kLocation}, {"family", "10g"}, {"device_id", deviceId}, {"faults", faults}});
        MakeHost(d, "host" + std::to_string(++hosts_));
        function_ = host().function(*hostsim::PciLocation::parse(kLocation));
        EXPECT_NE(function_, nullptr);
        return *function_;
    }
    hostsim::Function& f() { return *function_; }
    hostsim::parvox::ParvoxModel& model() { return dynamic_cast<hostsim::parvox::ParvoxModel&>(f().model()); }

    uint32_t Rd(uint32_t offset) {
        uint32_t v = 0;
        EXPECT_TRUE(f().readRegister(offset, &v)) << std::hex << offset;
        return v;
    }
    void Wr(uint32_t offset, uint32_t value) { EXPECT_TRUE(f().writeRegister(offset, value)) << std::hex << offset; }

    // Sets a knob as a change of function.json does (the change counter moves).
    void Knob(const std::string& knob, int64_t value) {
        f().host().withLock([&] {
            const std::string path = f().folder() + "/function.json";
            nlohmann::json j = hostsim::files::readJson(path);
            j["faults"][knob] = value;
            hostsim::files::writeJson(path, j);
            hostsim::noteHostChange(f().host().dir());
        });
    }
    void AdvanceMs(uint64_t ms) { AdvanceNs(ms * 1000000ull); }
    void AdvanceNs(uint64_t ns) { hostsim::VirtualClock(dir()).advance(ns); }
    // Holds the host's clock: its time then moves only by what is advanced, so that an
    // operation of a finite duration still runs when a loaded machine gets to read it back.
    void HoldClock() { hostsim::VirtualClock(dir()).hold(true); }

    // Writes a command into the window and starts it: the descriptor (the tools window's
    // dword 3 left alone, as its owner keeps it), the buffer when the command carries data
    // to the firmware, then control bit 1. Answers what the window shows right after.
    Reply Start(const CommandWindowLayout& w, Descriptor d, const std::vector<uint8_t>& data = {}) {
        const bool tools = w.control == kToolsWindow.control;
        std::vector<uint8_t> padded(data);
        padded.resize((data.size() + 3) & ~size_t{3}, 0xFF);
        for (size_t i = 0; i < padded.size(); i += 4) {
            uint32_t v = 0;
            memcpy(&v, &padded[i], 4);
            Wr(w.buffer + (uint32_t)i, v);
        }
        for (uint32_t i = 0; i < 8; ++i) {
            if (!(tools && i == hostsim::parvox::kOwnerStampDword)) {
                Wr(w.descriptor + 4 * i, d.u32(4 * i));
            }
        }
        Wr(w.control, (Rd(w.control) & ~0xCu) | hostsim::parvox::kControlPending);
        return Collect(w, d.dataLength());
    }
    // The window's state now: the answer from the second area when bit 3 is set and bit 1
    // clear, else from the first.
    Reply Collect(const CommandWindowLayout& w, uint32_t dataLength) {
        Reply r;
        r.control = Rd(w.control);
        const bool second = (r.control & hostsim::parvox::kControlSecondArea) != 0 &&
                            (r.control & hostsim::parvox::kControlPending) == 0;
        const uint32_t base = second ? w.secondArea : w.descriptor;
        for (uint32_t i = 0; i < 8; ++i) {
            r.answer.set32(4 * i, Rd(base + 4 * i));
        }
        r.buffer.resize((dataLength + 3) & ~3u);
        for (size_t i = 0; i < r.buffer.size(); i += 4) {
            const uint32_t v = Rd(w.buffer + (uint32_t)i);
            memcpy(&r.buffer[i], &v, 4);
        }
        return r;
    }

    // An NVM read (0x0701) of `length` bytes of `module` at `offset`, with byte 19's flags.
    static Descriptor ReadNvm(uint16_t module, uint32_t offset, uint16_t length, uint8_t flags = 0x01) {
        Descriptor d = Command(0x0701, length);
        d.set16(16, (uint16_t)offset);
        d.set8(18, (uint8_t)(offset >> 16));
        d.set8(19, flags);
        d.set16(20, module);
        d.set16(22, length);
        return d;
    }

    hostsim::Function* function_ = nullptr;
    int hosts_ = 0;
};

inline uint16_t Word(const std::vector<uint8_t>& b, size_t at) { return (uint16_t)(b[at] | b[at + 1] << 8); }

}  // namespace parvoxsim
