// A host with simulated 100-gigabit functions, and the host's side of the tools-queue
// mailbox and of the DMA rings, as the family module drives them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "host/virtual_clock.h"
#include "model/function.h"
#include "model/vexa/vexa_model.h"
#include "test_host_fixture.h"

namespace vexatest {

using hostsim::vexa::Descriptor;

// Builds a host with five simulated functions in a temporary folder and gives tests both ways to
// reach the firmware: registers, and fake physical memory for the DMA rings. The fixture attaches
// that memory in SetUp, then tests look up a function and work through rd and wr or send a
// descriptor with csrSend. A descriptor is request and answer in one, overwritten when the
// firmware has completed the command. Faults and time are set from the test, so delays need no
// real waiting.
inline nlohmann::json vexaHostDescription() {
    nlohmann::json functions = nlohmann::json::array();
    // The position decides the bus: entry 0 is on bus A0 and entry 3 on A3, with the MAC address
    // ending in the same digit.
    const uint16_t ids[] = {0x188A, 0x1592, 0x12D3, 0x188F};
    for (int i = 0; i < 4; ++i) {
        hostsim::PciLocation loc{0, (uint8_t)(0xA0 + i), 0, 0};
        functions.push_back(hostsim::toJson(
            hostsim::vexa::makeFunctionDescription(loc, ids[i], "00:11:22:33:44:5" + std::to_string(i))));
    }
    // This replaces 0000:a1:00.0, so tests must ask for a1 with function number 1.
    functions[1]["location"] = "0000:a1:00.1";  // a PF 1
    // A switch-mode part without an Option ROM.
    functions.push_back(hostsim::toJson(
        hostsim::vexa::makeFunctionDescription(hostsim::PciLocation{0, 0xA4, 0, 0}, 0x1896, "00:11:22:33:44:54")));
    return {{"settings", {{"time_mode", "virtual"}}}, {"functions", functions}};
}

// Physical memory handed to the model the way the tool driver hands its DMA blocks.
class FakeDma : public hostsim::PhysicalMemory {
public:
    // Bytes nobody wrote read as zero, so an untouched ring slot looks like an all-zero
    // descriptor. No address fails.
    bool read(uint64_t address, void* data, size_t length) override {
        for (size_t i = 0; i < length; ++i) {
            auto it = bytes_.find(address + i);
            static_cast<uint8_t*>(data)[i] = it == bytes_.end() ? 0 : it->second;
        }
        return true;
    }
    bool write(uint64_t address, const void* data, size_t length) override {
        for (size_t i = 0; i < length; ++i) {
            bytes_[address + i] = static_cast<const uint8_t*>(data)[i];
        }
        return true;
    }

private:
    // Keyed by single byte address, so widely spaced rings and buffers cost just the bytes
    // written.
    std::map<uint64_t, uint8_t> bytes_;
};

struct VexaHost : ::testing::Test {
    simtest::TempHost host{vexaHostDescription()};
    FakeDma dma;

    void SetUp() override {
        hostsim::vexa::registerVexaModel();
        // The host gets a pointer to the fixture's own member, so ring memory is shared by the
        // test and the model.
        host.host->setPhysicalMemory(&dma);
    }

    // The location must be one from vexaHostDescription(): neither the parse nor the lookup result
    // is checked before use.
    hostsim::Function& fn(const char* location) { return *host.host->function(*hostsim::PciLocation::parse(location)); }
    // The reference cast throws std::bad_cast if the function runs another model.
    hostsim::vexa::VexaModel& model(hostsim::Function& f) { return dynamic_cast<hostsim::vexa::VexaModel&>(f.model()); }
    uint32_t rd(hostsim::Function& f, uint32_t offset) {
        // A recognisable start value; a failed read is recorded but does not stop the test.
        uint32_t v = 0xDEADBEEF;
        EXPECT_TRUE(f.readRegister(offset, &v)) << std::hex << offset;
        return v;
    }
    void wr(hostsim::Function& f, uint32_t offset, uint32_t value) {
        EXPECT_TRUE(f.writeRegister(offset, value)) << std::hex << offset;
    }
    void setFault(hostsim::Function& f, const std::string& knob, int64_t value) {
        // The knob is stored in the function's description and stays there for later commands
        // until it is set again or used up.
        f.update([&](hostsim::FunctionDescription& d) { d.faults[knob] = value; });
    }
    void advance(uint64_t seconds) { hostsim::VirtualClock(host.dir).advance(seconds * 1000000000ull); }

    // One command over the CSR mailbox, as the module sends it: buffer first when it goes
    // to the firmware, dwords 0-2 and 4-7, then the pending bit; answer read back.
    uint32_t csrSend(hostsim::Function& f, Descriptor& d, std::vector<uint8_t>* buffer = nullptr) {
        if (buffer != nullptr) {
            d.set16(0, d.flags() | 0x1000);
            d.set16(4, (uint16_t)buffer->size());
            // The mailbox takes whole dwords, so 38 bytes become 40 with 0xFF padding, while the
            // descriptor still says 38.
            std::vector<uint8_t> padded((buffer->size() + 3) & ~size_t{3}, 0xFF);
            std::copy(buffer->begin(), buffer->end(), padded.begin());
            // A buffer that is to be filled by the firmware is not written out first.
            if (d.flags() & 0x0400) {
                for (size_t i = 0; i < padded.size(); i += 4) {
                    uint32_t v;
                    memcpy(&v, &padded[i], 4);
                    wr(f, 0x81000 + (uint32_t)i, v);
                }
            }
        }
        for (uint32_t i = 0; i < 8; ++i) {
            if (i != 3) {
                wr(f, 0x82000 + 4 * i, d.u32(4 * i));
            }
        }
        // Clears bits 2 and 3 of the previous command while setting the pending bit; a leftover
        // 0x4 would pass for an answer below.
        wr(f, 0x82040, (rd(f, 0x82040) & ~0xCu) | 0x2);
        const uint32_t control = rd(f, 0x82040);
        // Without the done bit the descriptor and buffer stay as they were, and the caller can
        // tell from the returned control value.
        if (control & 0x4) {
            for (uint32_t i = 0; i < 8; ++i) {
                d.set32(4 * i, rd(f, 0x82000 + 4 * i));
            }
            // The flags now come from the answer, so data is copied back just when the firmware
            // kept the buffer flag.
            if (buffer != nullptr && (d.flags() & 0x1000)) {
                std::vector<uint8_t> back((buffer->size() + 3) & ~size_t{3});
                for (size_t i = 0; i < back.size(); i += 4) {
                    const uint32_t v = rd(f, 0x81000 + (uint32_t)i);
                    memcpy(&back[i], &v, 4);
                }
                // Drops the padding again: 40 bytes were read for a 38-byte buffer.
                std::copy_n(back.begin(), buffer->size(), buffer->begin());
            }
        }
        return control;
    }
};

// Starts a descriptor with flag 0x2000 and its opcode. Callers that send data overwrite the flags
// with 0x2400, which keeps 0x2000 and adds the direction.
inline Descriptor command(uint16_t opcode) {
    Descriptor d;
    d.set16(0, 0x2000);
    d.set16(2, opcode);
    return d;
}

}  // namespace vexatest
