// What the gigabit benchmarks share: the description of one simulated gigabit function (gqai,
// device 0x1521) on a bus, with the fault knobs a benchmark gives it, and the CPU time of a
// plain memcpy of a number of frames into a ring of buffers, the reference their traffic
// figures are set against.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_open_release.h"
#include "brun.h"
#include "tremix_i.h"

namespace bench {

inline nlohmann::json GigabitFunction(uint8_t bus, const nlohmann::json& faults = nlohmann::json::object()) {
    char location[16];
    snprintf(location, sizeof(location), "0000:%02x:00.0", bus);
    char mac[24];
    snprintf(mac, sizeof(mac), "02:00:%02x:00:00:00", bus);
    nlohmann::json function = {{"location", location},
                               {"family", "gigabit"},
                               {"device_id", "0x1521"},
                               {"driver", "voskn"},
                               {"interface", "vmnic" + std::to_string(bus)},
                               {"mac_address", mac}};
    if (!faults.empty()) {
        function["faults"] = faults;
    }
    return function;
}

// The CPU seconds of copying `frames` frames of `bytes` bytes, one at a time into a ring of 64
// buffers, and a checksum of the copies so that none is left out.
inline double MemcpySeconds(uint64_t frames, uint32_t bytes, uint64_t* checksum) {
    std::vector<uint8_t> source(bytes);
    for (uint32_t i = 0; i < bytes; i++) {
        source[i] = (uint8_t)(i * 7 + 1);
    }
    std::vector<uint8_t> ring(64 * (size_t)bytes);
    const double start = Now(CLOCK_PROCESS_CPUTIME_ID);
    uint64_t sum = 0;
    for (uint64_t n = 0; n < frames; n++) {
        uint8_t* to = ring.data() + (n % 64) * bytes;
        source[0] = (uint8_t)n;
        memcpy(to, source.data(), bytes);
        sum += to[n % bytes];
    }
    const double seconds = Now(CLOCK_PROCESS_CPUTIME_ID) - start;
    *checksum = sum;
    return seconds;
}

// Starts a host of one such function in `root`/host (virtual time, the tool kernel driver) and
// opens its node for transmit/receive work: the node, or NULL with the cause on stderr. The
// list, when made, is the caller's to free; StopHost ends the host.
inline BRUN_ADAPTER_NODE* OpenGigabitNode(const std::string& root,
                                          const std::function<nlohmann::json(uint8_t)>& function,
                                          BRUN_ADAPTER_LIST* list) {
    constexpr uint32_t nvmFlags = 0x60000000;
    if (!StartHost(root + "/host", 1, function, true, kOsFlagsToolDriver, KorTremixRegisterModule)) {
        fprintf(stderr, "the simulated host did not start\n");
        return nullptr;
    }
    BRUN_ADAPTER_NODE* node = nullptr;
    if (BrunGenerateAdapterList(BRUN_SCAN_SUPPORTED_ADAPTERS, false, list) == KOR_SUCCESS) {
        node = BrunGetNthAdapter(*list, 0);
    }
    if (node == nullptr || BrunInitializeAdapter(BRUN_INIT_FLAG_TX_RX | nvmFlags, node) != KOR_SUCCESS) {
        fprintf(stderr, "the adapter did not open for traffic\n");
        return nullptr;
    }
    return node;
}

}  // namespace bench
