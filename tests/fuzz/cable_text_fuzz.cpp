// Arbitrary bytes as the text of a port's cable record. The parser must never read outside
// the text; a text it refuses leaves the record as it was; a record it takes keeps its pairs
// in range and its faults on pairs the cable carries and within its length, and its text form
// reads back to the same record.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "wire/cable_record.h"

using hostsim::wire::CableRecord;
using hostsim::wire::PairFault;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CableRecord record;
    record.lengthMetres = 777;
    const CableRecord before = record;
    if (!hostsim::wire::parseCableText(text, &record).empty()) {
        if (!(record == before)) {
            abort();
        }
        return 0;
    }
    if (record.pairs < 1 || record.pairs > hostsim::wire::kCablePairs ||
        record.lengthMetres > hostsim::wire::kCableMaxMetres) {
        abort();
    }
    for (uint32_t p = 0; p < hostsim::wire::kCablePairs; p++) {
        const auto& pair = record.pair[p];
        if (pair.fault == PairFault::None) {
            continue;
        }
        if (p >= record.pairs || (record.lengthMetres != 0 && pair.atMetres > record.lengthMetres)) {
            abort();
        }
    }
    CableRecord again;
    if (!hostsim::wire::parseCableText(hostsim::wire::cableText(record), &again).empty() || !(again == record)) {
        abort();
    }
    return 0;
}
