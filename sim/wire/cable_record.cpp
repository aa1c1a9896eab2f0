// The cable record of a function's port: its text form, its parser and its knobs.
#include "wire/cable_record.h"

#include <array>
#include <charconv>

#include "model/function.h"
#include "model/knob_memo.h"

namespace hostsim::wire {

namespace {

// Converts a cable description between comma-separated text, a CableRecord and integer knobs. The
// parser fills a record of its own and hands it out only after the whole text has passed. Storing
// a record as knobs erases the ones that hold defaults, so an absent knob means the default.
// Reading a function's knobs reverses this and also takes in the older open and short knobs for
// pair 0. This table holds the faults the text can name; None is missing, so the parser handles
// "good" itself.
constexpr PairFault kFaults[] = {PairFault::Open, PairFault::Short, PairFault::Crossed, PairFault::Mismatch};

// The pairs' knob names, made once: a model reads them on every link check, and a name kept
// in one place is found by the knob reads without a lookup by its text.
const std::string& pairKnob(uint32_t pair) {
    static const std::array<std::string, kCablePairs> names = [] {
        std::array<std::string, kCablePairs> made;
        for (uint32_t p = 0; p < kCablePairs; p++) {
            made[p] = std::string(kCablePairKnobPrefix) + char('0' + p);
        }
        return made;
    }();
    return names[pair];
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

// A decimal number of at most `maximum`; false when the text is not one.
bool number(std::string_view s, uint32_t maximum, uint32_t* out) {
    // Ten digits cannot overflow the 64-bit v, so the comparison with the maximum sees the true
    // number. For an unsigned value from_chars takes no sign and no blank, and the end check
    // refuses a tail such as the m in 30m.
    if (s.empty() || s.size() > 10) {
        return false;
    }
    uint64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || v > maximum) {
        return false;
    }
    *out = (uint32_t)v;
    return true;
}

bool faultByName(std::string_view name, PairFault* out) {
    for (PairFault f : kFaults) {
        if (name == pairFaultName(f)) {
            *out = f;
            return true;
        }
    }
    return false;
}

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

}  // namespace

const char* pairFaultName(PairFault fault) {
    switch (fault) {
    case PairFault::None: return "good";
    case PairFault::Open: return "open";
    case PairFault::Short: return "short";
    case PairFault::Crossed: return "crossed";
    case PairFault::Mismatch: return "mismatch";
    }
    return "good";
}

bool CableRecord::breaksLine() const {
    // Both bounds matter: pairs skips faults on pairs the cable does not carry, and kCablePairs
    // keeps the index inside the array if a caller has set pairs higher.
    for (uint32_t p = 0; p < pairs && p < kCablePairs; p++) {
        if (pair[p].fault == PairFault::Open || pair[p].fault == PairFault::Short) {
            return true;
        }
    }
    return false;
}

// Works on a local record, so every error return leaves out untouched. Items may come in any
// order; a check that needs two of them therefore waits until the loop has ended.
std::string parseCableText(std::string_view text, CableRecord* out) {
    CableRecord r;
    text = trimmed(text);
    if (text.empty() || text == "none") {
        *out = r;
        return "";
    }
    bool seenLength = false;
    bool seenPairs = false;
    std::array<bool, kCablePairs> seenPair{};
    std::array<bool, kCablePairs> placed{};  // the fault had a distance
    while (!text.empty()) {
        const size_t comma = text.find(',');
        const std::string_view item = trimmed(text.substr(0, comma));
        // Without a comma the item was the whole rest. npos + 1 would wrap to 0 and give the same
        // text again without end, so the rest is emptied instead.
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        const size_t equals = item.find('=');
        if (equals == std::string_view::npos) {
            return "cable item " + quoted(item) + " is not KEY=VALUE";
        }
        const std::string_view key = trimmed(item.substr(0, equals));
        const std::string_view value = trimmed(item.substr(equals + 1));
        if (key == "length") {
            if (seenLength || !number(value, kCableMaxMetres, &r.lengthMetres)) {
                return "cable length " + quoted(value) + " is not a single number of metres up to " +
                       std::to_string(kCableMaxMetres);
            }
            seenLength = true;
        } else if (key == "pairs") {
            if (seenPairs || !number(value, kCablePairs, &r.pairs) || r.pairs == 0) {
                return "cable pairs " + quoted(value) + " is not a single count of 1 to 4";
            }
            seenPairs = true;
        } else if (key.size() == 5 && key.substr(0, 4) == "pair" && key[4] >= '0' &&
                   key[4] < (char)('0' + kCablePairs)) {
            const uint32_t p = (uint32_t)(key[4] - '0');
            if (seenPair[p]) {
                return "cable " + std::string(key) + " is given twice";
            }
            seenPair[p] = true;
            const size_t at = value.find('@');
            const std::string_view kind = trimmed(value.substr(0, at));
            // The pair is already None, so nothing is stored. With a distance, as in good@5, the
            // word goes on to faultByName, which refuses it.
            if (kind == "good" && at == std::string_view::npos) {
                continue;
            }
            if (!faultByName(kind, &r.pair[p].fault)) {
                return "cable " + std::string(key) + " " + quoted(value) +
                       " is not good, open@M, short@M, crossed@M or mismatch@M";
            }
            if (at == std::string_view::npos ||
                !number(trimmed(value.substr(at + 1)), kCableMaxMetres, &r.pair[p].atMetres)) {
                return "cable " + std::string(key) + " " + quoted(value) + " needs a distance in metres (KIND@M)";
            }
            placed[p] = true;
        } else {
            return "unknown cable key " + quoted(key) + " (length, pairs, pair0 .. pair3)";
        }
    }
    // Only here is the pair count final: pair3=open@5,pairs=2 is refused just as it is with the
    // two items swapped.
    for (uint32_t p = 0; p < kCablePairs; p++) {
        if (r.pair[p].fault == PairFault::None) {
            continue;
        }
        if (p >= r.pairs) {
            return "cable pair" + std::to_string(p) + " has a fault but the cable carries " + std::to_string(r.pairs) +
                   " pairs";
        }
        // With a length of 0 (not given) there is no end to compare with. A fault exactly at the
        // cable's end is accepted.
        if (placed[p] && r.lengthMetres != 0 && r.pair[p].atMetres > r.lengthMetres) {
            return "cable pair" + std::to_string(p) + "'s fault at " + std::to_string(r.pair[p].atMetres) +
                   " m lies past the cable's end at " + std::to_string(r.lengthMetres) + " m";
        }
    }
    *out = r;
    return "";
}

// Defaults are left out. A length of 30, two pairs and a short on pair 1 at 12 m give
// length=30,pairs=2,pair1=short@12.
std::string cableText(const CableRecord& record) {
    std::string text;
    auto add = [&](const std::string& item) { text += (text.empty() ? "" : ",") + item; };
    if (record.lengthMetres != 0) {
        add("length=" + std::to_string(record.lengthMetres));
    }
    if (record.pairs != kCablePairs) {
        add("pairs=" + std::to_string(record.pairs));
    }
    for (uint32_t p = 0; p < kCablePairs; p++) {
        const CablePair& c = record.pair[p];
        if (c.fault != PairFault::None) {
            add("pair" + std::to_string(p) + "=" + pairFaultName(c.fault) + "@" + std::to_string(c.atMetres));
        }
    }
    return text.empty() ? "none" : text;
}

void storeCableKnobs(const CableRecord& record, std::map<std::string, int64_t>& faults) {
    auto put = [&](const std::string& knob, int64_t value) {
        if (value == 0) {
            faults.erase(knob);
        } else {
            faults[knob] = value;
        }
    };
    put(kCableLengthKnob, record.lengthMetres);
    put(kCablePairsKnob, record.pairs == kCablePairs ? 0 : record.pairs);
    for (uint32_t p = 0; p < kCablePairs; p++) {
        const CablePair& c = record.pair[p];
        // A fault's kind is at least 1, so even an open at 0 m gives 65536 and its knob is not
        // erased. A short at 30 m gives 2 << 16 | 30 = 131102. The distance must stay below 65536,
        // or it would run into the kind.
        put(pairKnob(p), c.fault == PairFault::None ? 0 : (int64_t)c.fault << kCablePairKindShift | c.atMetres);
    }
}

namespace {

CableRecord readCableRecord(Function& function) {
    CableRecord r;
    r.lengthMetres = (uint32_t)function.fault(kCableLengthKnob);
    const int64_t pairs = function.fault(kCablePairsKnob);
    if (pairs > 0 && pairs <= (int64_t)kCablePairs) {
        r.pairs = (uint32_t)pairs;
    }
    for (uint32_t p = 0; p < kCablePairs; p++) {
        const int64_t v = function.fault(pairKnob(p));
        // Undoes the packing of storeCableKnobs: 131102 gives kind 2 and distance 30. A kind
        // outside 1 to 4 leaves the pair good.
        const int64_t kind = v >> kCablePairKindShift;
        if (kind >= (int64_t)PairFault::Open && kind <= (int64_t)PairFault::Mismatch) {
            r.pair[p] = {(PairFault)kind, (uint32_t)(v & 0xFFFF)};
        }
    }
    // The record's own fault on pair 0 wins, then the open knob, then the short one. Zero means
    // unset for both older knobs, so neither can place a fault at 0 m.
    if (r.pair[0].fault == PairFault::None) {
        if (const int64_t open = function.fault("wire.open_at_m"); open != 0) {
            r.pair[0] = {PairFault::Open, (uint32_t)open};
        } else if (const int64_t shorted = function.fault("wire.short_at_m"); shorted != 0) {
            r.pair[0] = {PairFault::Short, (uint32_t)shorted};
        }
    }
    return r;
}

}  // namespace

CableRecord cableRecordOf(Function& function) {
    thread_local KnobMemo<CableRecord> memo;
    return memo.get(function, readCableRecord);
}

}  // namespace hostsim::wire
