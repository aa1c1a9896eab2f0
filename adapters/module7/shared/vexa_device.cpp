// Device identification and platform detection.
#include "vexa_device.h"

#include "vexa_osdep.h"

namespace {
// Turns a PCI device id into a MAC type with its mode flags, and tells which firmware API versions
// are new enough for a feature. vexa_set_mac_type searches VEXA_DEVICES for hw->device_id and, for
// VEXA_MAC_3, also fills platform_type, normally from the register byte that
// vexa_get_platform_type reads. The version checks work on hw->api_version alone, except
// vexa_fw_api_ver_ok, which also needs the mac_type found earlier.
struct vexa_device_range {
    uint16_t first, last;
    uint8_t mac_type;
    uint8_t switch_mode, qrkm_mode, default_device;
};
// Both ends of a range are inclusive and no two ranges overlap, so the first match is the only
// one: 0x1592 lies in 0x1591..0x1593 and gets type 2.
constexpr vexa_device_range VEXA_DEVICES[] = {
    {0x0DBD, 0x0DBD, 5, 1, 0, 0}, {0x1248, 0x124A, 3, 0, 0, 0}, {0x1261, 0x1263, 3, 0, 0, 0},
    {0x1265, 0x1267, 3, 0, 0, 0}, {0x12D0, 0x12D3, 3, 0, 0, 0}, {0x12D5, 0x12D5, 3, 0, 0, 0},
    {0x12D8, 0x12D8, 3, 0, 0, 0}, {0x12DA, 0x12DA, 3, 0, 0, 0}, {0x12DC, 0x12DE, 3, 0, 0, 0},
    {0x124C, 0x124F, 4, 0, 0, 0}, {0x151D, 0x151D, 4, 0, 0, 0}, {0x188A, 0x188E, 4, 0, 0, 0},
    {0x1890, 0x1894, 4, 0, 0, 0}, {0x1897, 0x189A, 4, 0, 0, 0}, {0x188F, 0x188F, 4, 1, 1, 0},
    {0x1895, 0x1895, 4, 1, 1, 0}, {0x1896, 0x1896, 4, 1, 0, 0}, {0x1590, 0x1590, 1, 0, 0, 1},
    {0x1888, 0x1888, 1, 0, 0, 1}, {0x1591, 0x1593, 2, 0, 0, 0}, {0x1598, 0x159B, 2, 0, 0, 0},
    {0x579B, 0x579F, 6, 0, 0, 0},
};

bool _vexa_api_later_than(const vexa_hw* hw, uint8_t major, uint8_t minor, uint8_t patch) {
    const uint8_t* v = hw->api_version;  // branch, major, minor, patch
    if (v[1] != major)
        return v[1] > major;
    if (v[2] != minor)
        return v[2] > minor;
    return v[3] > patch;
}
}  // namespace

uint32_t vexa_get_platform_type(vexa_hw* hw) {
    static const char* const names[] = {"undefined\n", "silicon\n", "corvane\n", "fpga\n",
                                        "haps\n",      "zebu\n",    "veloce\n"};
    // Classification records have no adapter: nothing can be read then.
    const uint32_t kind = hw->adapter != nullptr ? (vexa_rd32(hw, VEXA_REG_PLATFORM) & 0xFF) : 0;
    vexa_trace(hw, "Recognized platform type: %s", kind <= 6 ? names[kind] : "n/a\n");
    return kind == 0 ? 6 : kind;
}

int vexa_set_mac_type(vexa_hw* hw) {
    vexa_trace(hw, "%s\n", __func__);
    if (hw->vendor_id != KOR_MAKER_VENDOR_ID) {
        return VEXA_ERR_DEVICE_NOT_SUPPORTED;
    }
    // An id outside the table keeps this value and the call still returns success, so callers must
    // look at mac_type.
    hw->mac_type = VEXA_MAC_UNKNOWN;
    for (const vexa_device_range& d : VEXA_DEVICES) {
        if (hw->device_id >= d.first && hw->device_id <= d.last) {
            hw->mac_type = d.mac_type;
            // The flags are only raised here; a 0 in the table leaves an earlier value in place.
            if (d.switch_mode)
                hw->switch_mode = 1;
            if (d.qrkm_mode)
                hw->qrkm_mode = 1;
            if (d.default_device)
                hw->default_device = 1;
            if (d.mac_type == VEXA_MAC_3) {
                hw->platform_type = hw->driverless ? 1 : vexa_get_platform_type(hw);
            }
            break;
        }
    }
    vexa_trace(hw, "mac_type: %d\n", hw->mac_type);
    return VEXA_SUCCESS;
}

bool vexa_fw_api_phy_caps_default_ok(const vexa_hw* hw) { return _vexa_api_later_than(hw, 1, 7, 2); }

bool vexa_fw_api_auto_drop_ok(const vexa_hw* hw) { return hw->api_version[1] != 0 && hw->api_version[2] >= 4; }

bool vexa_fw_api_ver_ok(const vexa_hw* hw) {
    if (hw->mac_type == VEXA_MAC_3) {
        return _vexa_api_later_than(hw, 1, 7, 10);
    }
    if (hw->mac_type == VEXA_MAC_2 || hw->mac_type == VEXA_MAC_4) {
        return _vexa_api_later_than(hw, 1, 7, 0);
    }
    return false;
}
