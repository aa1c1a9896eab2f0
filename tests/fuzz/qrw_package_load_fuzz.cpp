// Feeds arbitrary bytes as a packet-processing package file to the shared code's reading of
// it without the firmware: the structure check, the segment lookup, the enumeration of every
// section and entry, the tables and tunnels filled from the segment. Nothing may read outside
// the file, and an entry handed out must lie inside it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "shared/vexa_ddp.h"
#include "shared/vexa_ddp_tables.h"

namespace {

void CheckInside(const std::vector<uint8_t>& file, const uint8_t* p, size_t size) {
    if (p != nullptr && (p < file.data() || p + size > file.data() + file.size())) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so that any read past the end is caught.
    std::vector<uint8_t> file(data, data + size);
    const uint8_t* pkg = file.empty() ? nullptr : file.data();
    if (vexa_verify_pkg(pkg, (uint32_t)file.size()) != VEXA_SUCCESS) {
        return 0;
    }
    vexa_hw hw = {};
    const uint8_t* seg = vexa_find_pkg_segment(&hw, vexa_get_pkg_segment_type(0), pkg);
    if (seg == nullptr) {
        return 0;
    }
    vexa_pkg_iter it;
    uint32_t sections = 0;
    for (bool more = vexa_pkg_iter_section(seg, &it); more && sections < 100000;
         more = vexa_pkg_iter_section(nullptr, &it)) {
        ++sections;
    }
    const vexa_pkg_entry_handler handlers[] = {vexa_label_entry_at, vexa_fv_entry_at, vexa_boost_entry_at};
    const uint32_t types[] = {VEXA_SECT_LABEL_TUNNEL, VEXA_SECT_SW_FV, VEXA_SECT_BOOST_TCAM};
    const size_t sizes[] = {VEXA_LABEL_SIZE, VEXA_FV_SIZE, VEXA_BOOST_ENTRY_SIZE};
    for (size_t h = 0; h < 3; ++h) {
        uint32_t index = 0;
        for (const uint8_t* e = vexa_pkg_iter_entries(seg, &it, types[h], &index, handlers[h]); e != nullptr;
             e = vexa_pkg_iter_entries(nullptr, &it, types[h], &index, handlers[h])) {
            CheckInside(file, e, sizes[h]);
        }
    }
    uint16_t value = 0;
    (void)vexa_find_label_by_name(seg, "TNL_VXLAN_PF0", VEXA_SECT_LABEL_TUNNEL, &value);
    // The tables and tunnels the load fills from the segment.
    vexa_ddp_state* st = vexa_ddp_state_of(&hw);
    if (st != nullptr) {
        st->seg = seg;
        vexa_fill_hw_tables(&hw);
        vexa_scan_pkg_tunnels(&hw, seg);
        if (st->tables != nullptr) {
            for (const vexa_tunnel_entry& t : st->tables->tunnels) {
                CheckInside(file, t.boost_entry, VEXA_BOOST_ENTRY_SIZE);
            }
        }
        st->seg = nullptr;
    }
    vexa_ddp_teardown(&hw);
    return 0;
}
