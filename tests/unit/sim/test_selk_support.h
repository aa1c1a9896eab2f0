// A host with simulated 40-gigabit functions, and the host's side of their DMA admin rings
// as the family module drives them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "host/virtual_clock.h"
#include "model/function.h"
#include "model/selk/selk_identity.h"
#include "model/selk/selk_model.h"
#include "test_host_fixture.h"

namespace selktest {

using hostsim::selk::Descriptor;

// The default preset's 40-gigabit function, a second PF beside it and a MAC type 3 part.
inline nlohmann::json selkHostDescription() {
    nlohmann::json d = hostsim::Host::preset("default");
    d["settings"]["time_mode"] = "virtual";
    d["functions"].push_back(hostsim::toJson(
        hostsim::selk::makeFunctionDescription(hostsim::PciLocation{0, 0x5e, 0, 1}, 0x1572, "00:11:22:33:44:61")));
    d["functions"].push_back(hostsim::toJson(
        hostsim::selk::makeFunctionDescription(hostsim::PciLocation{0, 0x60, 0, 0}, 0x37D0, "00:11:22:33:44:70")));
    return d;
}

// Physical memory handed to the model the way the tool driver hands its DMA blocks.
class FakeDma : public hostsim::PhysicalMemory {
public:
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
    std::map<uint64_t, uint8_t> bytes_;
};

struct SelkHost : ::testing::Test {
    simtest::TempHost host{selkHostDescription()};
    FakeDma dma;

    void SetUp() override {
        hostsim::selk::registerSelkModel();
        host.host->setPhysicalMemory(&dma);
    }

    hostsim::Function& fn(const char* location = "0000:5e:00.0") {
        return *host.host->function(*hostsim::PciLocation::parse(location));
    }
    hostsim::selk::SelkModel& model(hostsim::Function& f) { return dynamic_cast<hostsim::selk::SelkModel&>(f.model()); }
    uint32_t rd(hostsim::Function& f, uint32_t offset) {
        uint32_t v = 0xDEADBEEF;
        EXPECT_TRUE(f.readRegister(offset, &v)) << std::hex << offset;
        return v;
    }
    void wr(hostsim::Function& f, uint32_t offset, uint32_t value) {
        EXPECT_TRUE(f.writeRegister(offset, value)) << std::hex << offset;
    }
    void setFault(hostsim::Function& f, const std::string& knob, int64_t value) {
        f.update([&](hostsim::FunctionDescription& d) { d.faults[knob] = value; });
    }
    void advanceMs(uint64_t ms) { hostsim::VirtualClock(host.dir).advance(ms * 1000000ull); }
};

inline Descriptor command(uint16_t opcode) {
    Descriptor d;
    d.set16(0, 0x2000);
    d.set16(2, opcode);
    return d;
}

// Runs one command on the firmware directly (the transports' common engine).
inline Descriptor run(hostsim::selk::SelkModel& m, Descriptor d, std::vector<uint8_t>* buffer = nullptr) {
    std::vector<uint8_t> none;
    std::vector<uint8_t>& b = buffer != nullptr ? *buffer : none;
    if (buffer != nullptr) {
        d.set16(0, d.flags() | 0x1000);
        d.set16(4, (uint16_t)buffer->size());
    }
    m.firmware().execute(d, b, hostsim::selk::EventRoute::PfQueue);
    return d;
}

// One NVM command (0x0702 erases a whole area; 0x0703 takes `data`) on module `pointer`; the
// firmware's return value.
inline uint16_t nvmCommand(hostsim::selk::SelkModel& m, uint16_t opcode, uint8_t pointer, uint32_t offset,
                           std::vector<uint8_t> data, uint8_t flags = 0) {
    Descriptor d = command(opcode);
    d.set8(16, flags);
    d.set8(17, pointer);
    d.set16(18, (uint16_t)(opcode == 0x0702 ? 0xFFFF : data.size()));
    d.set32(20, offset);
    return run(m, d, data.empty() ? nullptr : &data).retval();
}

constexpr uint64_t kSendRing = 0x100000;
constexpr uint64_t kReceiveRing = 0x200000;
constexpr uint64_t kSendBuffers = 0x300000;
constexpr uint64_t kReceiveBuffers = 0x400000;
constexpr uint32_t kSlotSize = 4096;

// The host's side of one queue, programmed the way the shared code brings a queue up.
struct Rings {
    SelkHost& t;
    hostsim::Function& f;
    uint32_t set;  // 0x80000 PF set, 0x80040 tools set
    uint32_t entries = 4;
    uint32_t next = 0;
    uint32_t receiveNext = 0;

    void arm(uint32_t i) {
        Descriptor armed;
        armed.set16(0, 0x1200);
        armed.set16(4, kSlotSize);
        const uint64_t address = kReceiveBuffers + i * kSlotSize;
        armed.set32(24, (uint32_t)(address >> 32));
        armed.set32(28, (uint32_t)address);
        t.dma.write(kReceiveRing + i * 32, armed.bytes.data(), 32);
    }
    void up(uint32_t receiveTail = UINT32_MAX) {
        for (uint32_t i = 0; i < entries; ++i) {
            arm(i);
        }
        program(set, kSendRing);
        program(set + 0x80, kReceiveRing);
        t.wr(f, set + 0x80 + 0x400, receiveTail == UINT32_MAX ? entries - 1 : receiveTail);
    }
    void program(uint32_t base, uint64_t ring) {
        t.wr(f, base + 0x200, 0);
        t.wr(f, base + 0x100, 0);
        t.wr(f, base, 0);
        t.wr(f, base + 0x300, 0);
        t.wr(f, base + 0x400, 0);
        t.wr(f, base, (uint32_t)ring);
        t.wr(f, base + 0x100, (uint32_t)(ring >> 32));
        t.wr(f, base + 0x200, 0x80000000u | entries);
    }
    // Posts one command; true when the firmware moved the head past it.
    bool send(Descriptor& d, std::vector<uint8_t>* buffer = nullptr, bool toFirmware = false) {
        const uint64_t address = kSendBuffers + next * kSlotSize;
        if (buffer != nullptr) {
            d.set16(0, d.flags() | 0x1000 | (toFirmware ? 0x0400 : 0) | (buffer->size() > 512 ? 0x0200 : 0));
            d.set16(4, (uint16_t)buffer->size());
            d.set32(24, (uint32_t)(address >> 32));
            d.set32(28, (uint32_t)address);
            t.dma.write(address, buffer->data(), buffer->size());
        }
        const uint64_t slot = kSendRing + next * 32;
        t.dma.write(slot, d.bytes.data(), 32);
        next = (next + 1) % entries;
        t.wr(f, set + 0x400, next);
        t.dma.read(slot, d.bytes.data(), 32);
        if (buffer != nullptr) {
            t.dma.read(address, buffer->data(), std::min<size_t>(buffer->size(), d.dataLength()));
        }
        return t.rd(f, set + 0x300) == next;
    }
    uint32_t receiveHead() { return t.rd(f, set + 0x80 + 0x300) & 0x3FF; }
    Descriptor receiveSlot(uint32_t i) {
        Descriptor d;
        t.dma.read(kReceiveRing + i * 32, d.bytes.data(), 32);
        return d;
    }
};

}  // namespace selktest
