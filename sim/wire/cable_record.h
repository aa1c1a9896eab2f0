// The twisted-pair cable in a function's port as the PHYs' cable tests see it: its length, the
// number of pairs it carries and per pair a fault at a distance (an open, a short, a pair
// crossed with another, an impedance mismatch).
//
// It is set as one text, `hostsim set DIR LOCATION wire.cable TEXT`, a comma-separated list of
//   length=N        the cable's length in metres (1 .. kCableMaxMetres; 0 or absent: the
//                   length the model takes for its cable otherwise)
//   pairs=N         the pairs it carries (1 .. 4; absent: 4)
//   pairK=KIND@M    pair K (0 .. 3, as the PHYs number them) has KIND at M metres, KIND one of
//                   open, short, crossed, mismatch; `pairK=good` takes a fault away
// ("" or "none" takes the whole record away). The record is kept as wire knobs of the function
// (wire.cable_length, wire.cable_pairs, wire.cable_pair0 .. wire.cable_pair3, the last ones as
// kind << 16 | metres), so every process of the host sees it. The older knobs
// wire.open_at_m and wire.short_at_m stay: they put an open or a short on pair 0 when the
// record gives that pair no fault of its own. An open or a short on a pair the cable carries
// takes the line down; a crossed pair and a mismatch leave it up.
//
// The parser takes no device I/O; it refuses unknown keys, numbers out of range, faults past
// the cable's end or on a pair the cable does not carry, and keys given twice.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace hostsim {
class Function;
}

namespace hostsim::wire {

constexpr uint32_t kCablePairs = 4;
constexpr uint32_t kCableMaxMetres = 1000;
constexpr char kCableKnob[] = "wire.cable";
constexpr char kCableLengthKnob[] = "wire.cable_length";
constexpr char kCablePairsKnob[] = "wire.cable_pairs";
constexpr char kCablePairKnobPrefix[] = "wire.cable_pair";  // + the pair's digit
constexpr uint32_t kCablePairKindShift = 16;

enum class PairFault : uint8_t { None = 0, Open = 1, Short = 2, Crossed = 3, Mismatch = 4 };
const char* pairFaultName(PairFault fault);

struct CablePair {
    PairFault fault = PairFault::None;
    uint32_t atMetres = 0;
    bool operator==(const CablePair&) const = default;
};

struct CableRecord {
    uint32_t lengthMetres = 0;  // 0: not given
    uint32_t pairs = kCablePairs;
    std::array<CablePair, kCablePairs> pair{};

    // An open or a short on a pair the cable carries.
    bool breaksLine() const;
    bool operator==(const CableRecord&) const = default;
};

// Parses the text form into `out`; "" on success, else what is wrong (out is then unchanged).
std::string parseCableText(std::string_view text, CableRecord* out);
// The text form of a record (what parseCableText reads back to the same record).
std::string cableText(const CableRecord& record);
// The record as knobs: replaces every cable knob of `faults` with the record's.
void storeCableKnobs(const CableRecord& record, std::map<std::string, int64_t>& faults);
// The record a function's knobs give now, with the older open/short knobs on pair 0.
CableRecord cableRecordOf(Function& function);

}  // namespace hostsim::wire
