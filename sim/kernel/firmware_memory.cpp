// The ACPI root pointer and tables of the simulated host's firmware memory.
#include "kernel/firmware_memory.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "kernel/config_window.h"
#include "kernel/mgmt_library.h"

namespace hostsim::kernel {

namespace {

constexpr uint32_t kHeaderSize = 36;
constexpr uint32_t kChecksumOffset = 9;
constexpr uint32_t kRsdpSize = 20;  // the first revision's root pointer
constexpr uint32_t kRsdpChecksumOffset = 8;
// Identity texts of the simulated host's firmware (placeholders: any six and eight characters).
constexpr char kOemId[] = "HSTSIM";
constexpr char kOemTableId[] = "SIMHOST ";
constexpr uint32_t kApicLocalAddress = 0xFEE00000;

// One table or the root pointer at its physical address.
struct Piece {
    uint64_t address = 0;
    std::vector<uint8_t> bytes;
};

void put(std::vector<uint8_t>& b, uint32_t at, const void* data, size_t length) {
    if (b.size() < at + length) {
        b.resize(at + length, 0);
    }
    memcpy(b.data() + at, data, length);
}
void put32(std::vector<uint8_t>& b, uint32_t at, uint32_t v) { put(b, at, &v, sizeof(v)); }
void put64(std::vector<uint8_t>& b, uint32_t at, uint64_t v) { put(b, at, &v, sizeof(v)); }

// The byte that makes the sum of [0, count) zero, written at `at`.
void checksum(std::vector<uint8_t>& b, uint32_t at, size_t count) {
    b[at] = 0;
    uint8_t sum = 0;
    for (size_t i = 0; i < count; ++i) {
        sum = (uint8_t)(sum + b[i]);
    }
    b[at] = (uint8_t)(0x100 - sum);
}

// A table: its header (signature, length, revision 1, OEM texts) with `body` after it.
Piece table(uint64_t address, std::string_view signature, const std::vector<uint8_t>& body) {
    Piece p;
    p.address = address;
    p.bytes.assign(kHeaderSize, 0);
    put(p.bytes, 0, signature.data(), 4);
    put32(p.bytes, 4, (uint32_t)(kHeaderSize + body.size()));
    p.bytes[8] = 1;
    put(p.bytes, 10, kOemId, 6);
    put(p.bytes, 16, kOemTableId, 8);
    put32(p.bytes, 24, 1);        // OEM revision
    put(p.bytes, 28, kOemId, 4);  // creator
    put32(p.bytes, 32, 1);        // creator revision
    p.bytes.insert(p.bytes.end(), body.begin(), body.end());
    checksum(p.bytes, kChecksumOffset, p.bytes.size());
    return p;
}

std::vector<Piece> makeTables(bool withMcfg) {
    std::vector<Piece> pieces;
    Piece rsdp;
    rsdp.address = kRsdpAddress;
    put(rsdp.bytes, 0, "RSD PTR ", 8);
    put(rsdp.bytes, 9, kOemId, 6);
    put32(rsdp.bytes, 16, (uint32_t)kRsdtAddress);
    checksum(rsdp.bytes, kRsdpChecksumOffset, kRsdpSize);
    pieces.push_back(rsdp);

    std::vector<uint8_t> entries;
    put32(entries, 0, (uint32_t)kApicTableAddress);
    if (withMcfg) {
        put32(entries, 4, (uint32_t)kMcfgAddress);
    }
    pieces.push_back(table(kRsdtAddress, "RSDT", entries));

    std::vector<uint8_t> apic;
    put32(apic, 0, kApicLocalAddress);
    put32(apic, 4, 0);  // flags
    pieces.push_back(table(kApicTableAddress, "APIC", apic));

    // Eight reserved bytes, then one allocation: base, segment 0, buses 0 to the last.
    std::vector<uint8_t> mcfg(8, 0);
    put64(mcfg, 8, kConfigWindowBase);
    const uint8_t buses[2] = {0, (uint8_t)kConfigWindowLastBus};
    put(mcfg, 18, buses, sizeof(buses));
    put32(mcfg, 20, 0);
    pieces.push_back(table(kMcfgAddress, "MCFG", mcfg));
    return pieces;
}

const std::vector<Piece>& tables(bool withMcfg) {
    static const std::vector<Piece> with = makeTables(true);
    static const std::vector<Piece> without = makeTables(false);
    return withMcfg ? with : without;
}

}  // namespace

uint64_t FirmwareRegionEnd(uint64_t physical) {
    if (physical >= kLowMemoryStart && physical < kLowMemoryEnd) {
        return kLowMemoryEnd;
    }
    if (physical >= kAcpiTablesStart && physical < kAcpiTablesEnd) {
        return kAcpiTablesEnd;
    }
    return 0;
}

bool ReadFirmwareMemory(Host& host, uint64_t physical, void* data, size_t length) {
    const uint64_t end = FirmwareRegionEnd(physical);
    if (data == nullptr || end == 0 || length > end - physical) {
        return false;
    }
    auto* bytes = static_cast<uint8_t*>(data);
    memset(bytes, 0, length);
    for (const Piece& p : tables(CurrentFault(host, kNoMcfgKnob) == 0)) {
        const uint64_t from = std::max(physical, p.address);
        const uint64_t to = std::min(physical + length, p.address + p.bytes.size());
        if (from < to) {
            memcpy(bytes + (from - physical), p.bytes.data() + (from - p.address), (size_t)(to - from));
        }
    }
    return true;
}

}  // namespace hostsim::kernel
