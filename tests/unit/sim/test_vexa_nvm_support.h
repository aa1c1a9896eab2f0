// NVM admin commands over the CSR mailbox of a simulated 100-gigabit function, as the
// family's shared code builds them.
#pragma once

#include "model/vexa/vexa_flash_layout.h"
#include "test_vexa_support.h"

namespace vexatest {

struct NvmHost : VexaHost {
    // 0x0701 read: module, byte offset (24 bits), flags (0x80 raw flash), length.
    uint16_t nvmRead(hostsim::Function& f, uint16_t module, uint32_t offset, uint16_t length, std::vector<uint8_t>& out,
                     bool raw = false) {
        Descriptor d = command(0x0701);
        d.set16(16, (uint16_t)offset);
        d.set8(18, (uint8_t)(offset >> 16));
        d.set8(19, (uint8_t)(0x01 | (raw ? 0x80 : 0)));
        d.set16(20, module);
        d.set16(22, length);
        out.assign(length, 0);
        csrSend(f, d, &out);
        return d.retval();
    }
    uint16_t word(hostsim::Function& f, uint32_t wordOffset) {
        std::vector<uint8_t> out;
        EXPECT_EQ(nvmRead(f, 0, 2 * wordOffset, 2, out), 0);
        return (uint16_t)(out[0] | out[1] << 8);
    }
    uint32_t rawDword(hostsim::Function& f, uint32_t offset) {
        std::vector<uint8_t> out;
        EXPECT_EQ(nvmRead(f, 0, offset, 4, out, true), 0) << std::hex << offset;
        return (uint32_t)(out[0] | out[1] << 8 | out[2] << 16 | (uint32_t)out[3] << 24);
    }
    // 0x0703 update: the data goes to the firmware.
    uint16_t programNvm(hostsim::Function& f, uint16_t module, uint32_t offset, std::vector<uint8_t> data,
                        uint8_t flags = 0) {
        Descriptor d = command(0x0703);
        d.set16(0, 0x2400);
        d.set16(16, (uint16_t)offset);
        d.set8(18, (uint8_t)(offset >> 16));
        d.set8(19, flags);
        d.set16(20, module);
        d.set16(22, (uint16_t)data.size());
        csrSend(f, d, &data);
        return d.retval();
    }
    uint16_t writeWord(hostsim::Function& f, uint32_t wordOffset, uint16_t value, uint8_t flags = 0) {
        return programNvm(f, 0, 2 * wordOffset, {(uint8_t)value, (uint8_t)(value >> 8)}, flags);
    }
    uint16_t nvmErase(hostsim::Function& f, uint16_t module) {
        Descriptor d = command(0x0702);
        d.set16(20, module);
        csrSend(f, d);
        return d.retval();
    }
    // 0x0707 with the 16-bit activation word; the answer's command-flags byte comes back.
    uint16_t activate(hostsim::Function& f, uint16_t word, uint8_t* answer = nullptr) {
        Descriptor d = command(0x0707);
        d.set8(18, (uint8_t)(word >> 8));
        d.set8(19, (uint8_t)word);
        csrSend(f, d);
        if (answer != nullptr) {
            *answer = d.u8(19);
        }
        return d.retval();
    }
    void empr(hostsim::Function& f) {
        Descriptor d = command(0x0709);
        csrSend(f, d);
    }
    // The device capability list (0x000B), id -> first, second, third value.
    std::map<uint16_t, std::array<uint32_t, 3>> deviceCaps(hostsim::Function& f) {
        Descriptor d = command(0x000B);
        std::vector<uint8_t> buffer(4096, 0);
        csrSend(f, d, &buffer);
        EXPECT_EQ(d.retval(), 0);
        std::map<uint16_t, std::array<uint32_t, 3>> caps;
        for (uint32_t i = 0; i < d.u32(20) && (i + 1) * 32 <= buffer.size(); ++i) {
            uint16_t id;
            std::array<uint32_t, 3> v{};
            memcpy(&id, &buffer[i * 32], 2);
            memcpy(v.data(), &buffer[i * 32 + 4], 12);
            caps[id] = v;
        }
        return caps;
    }
    // The whole shadow-RAM view, read in 4 KB pieces.
    std::vector<uint16_t> view(hostsim::Function& f) {
        std::vector<uint16_t> words(hostsim::vexa::kShadowRamWords);
        for (uint32_t at = 0; at < hostsim::vexa::kShadowRamBytes; at += 4096) {
            std::vector<uint8_t> piece;
            EXPECT_EQ(nvmRead(f, 0, at, 4096, piece), 0);
            memcpy(reinterpret_cast<uint8_t*>(words.data()) + at, piece.data(), 4096);
        }
        return words;
    }
};

}  // namespace vexatest
