// The physical-function/virtual-function mailbox of the simulated 10-gigabit parts from tqb on,
// as the physical function's register space holds it for each of 64 virtual functions v:
//   0x4B00 + 4v  the physical function's control: bit 0 (write) sends the buffer's message to v,
//                bit 1 (write) acknowledges v's message, bit 2 (read) v owns the buffer, bit 3
//                the physical function owns it (taken when v does not, given back by a write
//                without it);
//   0x4C00 + 4v  v's own control (v's register 0x2FC, as the physical function's space maps
//                it): bit 0 (write) requests, bit 1 (write) acknowledges, bit 2 v owns the
//                buffer, bit 3 (read) the physical function owns it, bit 4 a message from the
//                physical function, bit 5 its acknowledge, bit 6 a reset under way, bit 7 the
//                reset done; bits 4, 5 and 7 clear when read;
//   0x13000 + 64v  the 16-word buffer both sides read and write;
//   0x0710 + 4(v / 16)  bit v % 16 a request from v, bit 16 + v % 16 its acknowledge (write 1
//                to clear);
//   function-level-reset events: bit v % 32 of 0x600 (v below 32) and 0x1C0 on tqb, of
//                0x700 + 4(v / 32) on the later parts; a 1 written to 0x700 + 4(v / 32) clears it;
//   0x300 + 4v   v's control register: bit 26 resets v, which its control shows under way (bit
//                6) for kVfResetNs and then done (bit 7, once), and raises v's reset event.
// The physical function's base driver answers v's reset message (type 1) at once, as it would:
// it takes the request, writes 0x80000001, v's MAC address (the function's with v + 1 added to
// its last byte) and the multicast filter type 0 into the buffer, acknowledges and sends it.
// It accepts a set-address (type 2) or multicast (3) message the same way: it takes the
// request and sends the words back with bit 31 set and the acknowledge; a VLAN message (4) too,
// refused (bit 30) when word 1 is not a VLAN id (above 4095). Other messages stay for whoever
// drives the physical function. A reset of the physical function shows on every virtual
// function's control as a reset under way (bit 6) for kVfResetNs, then done (bit 7, once).
// Knob of the physical function:
// pf_driver_silent (flag: the driver answers nothing).
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include <nlohmann/json_fwd.hpp>

namespace hostsim::parvox {

constexpr uint32_t kMailboxVfs = 64;
constexpr uint32_t kMailboxWords = 16;
constexpr uint64_t kVfResetNs = 50'000;

class PfVfMailbox {
public:
    struct Surroundings {
        std::function<uint64_t()> nowNs;
        std::function<std::array<uint8_t, 6>()> pfMac;  // the physical function's address
        std::function<bool()> driverSilent;
        bool tqbEvents = false;  // tqb's reset-event registers
    };
    explicit PfVfMailbox(Surroundings surroundings);

    // True when the register is the mailbox's (the value read or written then).
    bool read(uint32_t offset, uint32_t* value);
    bool write(uint32_t offset, uint32_t value);
    void addToShow(nlohmann::json& state) const;
    // The physical function's device reset, which each virtual function sees.
    void physicalFunctionReset();

private:
    struct Box {
        std::array<uint32_t, kMailboxWords> buffer{};
        bool pfOwns = false;
        bool vfOwns = false;
        bool fromPf = false;     // bit 4 of v's control
        bool pfAcked = false;    // bit 5
        bool resetDone = false;  // bit 7
        uint64_t resetUntil = 0;
        uint32_t sentByVf = 0;
        uint32_t sentByPf = 0;
        uint32_t accepted = 0;  // requests the driver accepted
    };
    uint32_t vfControl(uint32_t vf);
    void vfWrite(uint32_t vf, uint32_t value);
    void pfWrite(uint32_t vf, uint32_t value);
    void driverAnswer(uint32_t vf);
    void driverAccepts(uint32_t vf, bool refuse = false);
    uint32_t& cause(uint32_t vf) { return cause_[vf / 16]; }

    Surroundings s_;
    std::array<Box, kMailboxVfs> boxes_{};
    std::array<uint32_t, kMailboxVfs / 16> cause_{};
    std::array<uint32_t, kMailboxVfs / 32> resetEvents_{};
};

}  // namespace hostsim::parvox
