// The cable test (time-domain reflectometry) of the simulated 10-gigabit copper PHY of type
// TNX (identifier 0x00A19410): it answers what the port's cable (wire/cable_record.h) gives.
// - 30.0 written with bit 12 starts a measurement; bit 12 reads set until it has taken
//   kParvoxTdrMeasureMs of the host's clock (for ever with the function knob `tdr_stuck`).
// - 30.17 the verdicts, a nibble a pair (pair i in bits 4i+3..4i): bit 1 a fault, bit 0 set
//   a short (clear an open).
// - 30.18 + i pair i's reflection distance in decimetres: the fault's, or the cable's end
//   for a pair without a fault.
// A crossed pair reads as a short, a mismatch as good (the PHY has no verdict for it), a
// pair the cable does not carry as an open at 0 m. Until the first measurement ends the
// result registers read 0.
#pragma once

#include <array>
#include <cstdint>

#include "model/admin_descriptor.h"
#include "wire/cable_record.h"

namespace hostsim::parvox {

// Placeholder: the part's measurement time is not given.
constexpr uint64_t kParvoxTdrMeasureMs = 1500;

// What the cable test needs of the function at each access.
struct CableView {
    wire::CableRecord cable;
    uint64_t nowNs = 0;
    bool stuck = false;
    uint32_t untestedPairs = 0;  // pairs (bit i pair i) a PHY reports it could not test
};

class PhyCableTest {
public:
    virtual ~PhyCableTest() = default;
    // True when the PHY is of the type with this cable test.
    static bool servesPhy(uint32_t phyId);
    // A write the PHY takes (seen before it stores the value).
    virtual void observe(uint32_t device, uint32_t reg, uint16_t value, const CableView& view);
    // The value a read gives, from what the PHY holds (`stored`).
    virtual uint16_t answer(uint32_t device, uint32_t reg, uint16_t stored, const CableView& view);
    // True for the registers of the test itself (they answer before any other block of the PHY).
    virtual bool owns(uint32_t /*device*/, uint32_t /*reg*/) const { return false; }

protected:
    // What a measurement finds on a pair: its fault (a crossed pair reads as a short, a
    // mismatch as none, a pair the cable does not carry as an open at 0 m) and the distance of
    // the reflection in metres (the fault's, or the cable's end).
    enum class Echo : uint8_t { None, Open, Short };
    struct PairEcho {
        Echo echo;
        uint32_t metres;
    };
    static PairEcho echoOf(const wire::CableRecord& cable, uint32_t pair);
    // A measurement starts now: busy for kParvoxTdrMeasureMs (for ever when the view is stuck).
    void begin(const CableView& view);
    bool busy(const CableView& view) const { return running_ && (stuck_ || view.nowNs < doneNs_); }
    bool done(const CableView& view) const { return running_ && !busy(view); }

private:
    void measure(const wire::CableRecord& cable);

    bool running_ = false;
    bool stuck_ = false;
    uint64_t doneNs_ = 0;
    uint16_t verdicts_ = 0;
    std::array<uint16_t, wire::kCablePairs> decimetres_{};
};

// The firmware's cable test of Tqk and Vqh: command 0x0624 starts it on the port's cable
// record; command 0x0625 answers in byte 16 the state (2 not started, 3 running, 1 done: for
// kFirmwareTdrBusyQueries queries after a start it runs, for ever with the knob `tdr_stuck`),
// once done bytes 17-20 the termination codes of pairs A-D (1 okay, 2 open, 3 intra-pair
// short, 4 inter-pair short: a crossed pair) and bytes 21-24 their lengths in metres (the
// fault's, or the cable's end). A mismatch reads okay, a pair the cable does not carry open at
// 0 m.
constexpr uint32_t kFirmwareTdrBusyQueries = 2;

class FirmwareCableTest {
public:
    static bool handles(uint16_t opcode);
    uint16_t execute(admin::Descriptor& d, const wire::CableRecord& cable, bool stuck);

private:
    bool started_ = false;
    uint32_t busyQueries_ = 0;
    std::array<uint8_t, wire::kCablePairs> codes_{};
    std::array<uint8_t, wire::kCablePairs> metres_{};
};

}  // namespace hostsim::parvox
