// Feeds arbitrary bytes as an LLDP MIB read from the 100-gigabit firmware (its Ethernet header
// first): the parse reads only the bytes given, keeps the APP table within its 64 entries, and
// whatever it parsed builds back into a MIB within the LLDPDU limit that parses again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "shared/vexa_dcb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4 * VEXA_LLDPDU_MAX) {
        return 0;
    }
    // An exact-size copy, so that a read past the bytes is caught.
    std::vector<uint8_t> mib(data, data + size);
    vexa_dcbx_cfg cfg = {};
    if (vexa_parse_lldp_mib(mib.data(), (uint32_t)mib.size(), &cfg) != VEXA_SUCCESS) {
        return 0;
    }
    if (cfg.numapps > VEXA_DCB_MAX_APPS) {
        __builtin_trap();
    }
    for (uint8_t variant = 0; variant < 3; ++variant) {
        std::vector<uint8_t> built(VEXA_LLDP_ETH_HEADER + VEXA_LLDPDU_MAX, 0);
        uint16_t length = 0;
        if (vexa_build_lldp_mib(&cfg, variant, built.data() + VEXA_LLDP_ETH_HEADER, VEXA_LLDPDU_MAX, &length) !=
                VEXA_SUCCESS ||
            length > VEXA_LLDPDU_MAX) {
            __builtin_trap();
        }
        built.resize(VEXA_LLDP_ETH_HEADER + length);
        vexa_dcbx_cfg again = {};
        if (vexa_parse_lldp_mib(built.data(), (uint32_t)built.size(), &again) != VEXA_SUCCESS ||
            (variant == 0 && again.numapps != cfg.numapps)) {
            __builtin_trap();
        }
    }
    return 0;
}
