// The device views of "-devices" and the option tables of "-get". Within a device every
// group of functions gets its row; doubtful data shows as "N/A". A device whose result is
// not 0 ends the view after its own rows, and its result becomes the view's.
#include <cstdio>
#include <cstring>

#include "family/orva_family.h"
#include "features/orva_features.h"
#include "kor_names.h"
#include "log/orva_log.h"
#include "views/orva_table_printer.h"
#include "views/orva_views.h"

namespace {

constexpr uint32_t ORVA_ADAPTER_NAME_SIZE = 80;  // 79 characters
constexpr const char* ORVA_NOT_AVAILABLE = "N/A";
constexpr const char* ORVA_SPEED_UNIT = "Gbps";
constexpr const char* ORVA_NO_UNIT = "    ";

const char* const ORVA_DEFAULT_FORMATS[4] = {
    "%2d) %03d:%03d:%02d%!02d    %04x-%04X %-9s %-5d %-3s %-4s %-6s %s\n",
    "%2d) %03d:%03d:%02d-%02d %04x-%04X %-9s %-5d %-3s %-4s %-6s %s\n",
    "%!2d    %03d:%03d:%02d%!02d    %04x-%04X %-9s %-5d %-3s %-4s %-6s %s\n",
    "%!2d    %03d:%03d:%02d-%02d %04x-%04X %-9s %-5d %-3s %-4s %-6s %s\n",
};
const char* const ORVA_BRANDING_FORMATS[4] = {
    "%2d) %03d:%03d:%02d%!02d    %04x-%04X %#11@-,@s %#39@ @s\n",
    "%2d) %03d:%03d:%02d-%02d %04x-%04X %#11@-,@s %#39@ @s\n",
    "%!2d    %03d:%03d:%02d%!02d    %04x-%04X %#11@-,@s %#39@ @s\n",
    "%!2d    %03d:%03d:%02d-%02d %04x-%04X %#11@-,@s %#39@ @s\n",
};

ORVA_STATUS _OrvaPickFormat(const char* const formats[4], const char** format, uint32_t first, uint32_t last) {
    if (format == nullptr || last < first) {
        return ORVA_INVALID_PARAMETER;
    }
    *format = formats[(first == 0 ? 0 : 2) + (first == last ? 0 : 1)];
    return ORVA_SUCCESS;
}

// The ids of a port (0 on failure, which becomes the result).
uint16_t _OrvaPortDeviceId(ORVA_DEVICE* device, uint32_t port, uint16_t* vendor, ORVA_STATUS* result) {
    uint16_t id = 0;
    ORVA_STATUS status = OrvaGetDeviceId(device, port, vendor, &id, nullptr, nullptr);
    if (status != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_ENTRY, "OrvaGetDeviceId status", status);
        *result = status;
    }
    return id;
}

// The locations of a group's first and last port.
void _OrvaGroupLocations(ORVA_DEVICE* device, uint32_t first, uint32_t last, KOR_DEVICE_LOCATION* a,
                         KOR_DEVICE_LOCATION* b, ORVA_STATUS* result) {
    ORVA_STATUS status = OrvaGetPciLocation(device, first, a);
    if (status == ORVA_SUCCESS) {
        status = OrvaGetPciLocation(device, last, b);
    }
    if (status != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_ENTRY, "OrvaGetPciLocation status", status);
        *result = status;
    }
}

ORVA_STATUS _OrvaPrintDeviceDefaultViewInfo(ORVA_DEVICE* device, uint32_t number) {
    const uint32_t ports = OrvaGetPortCount(device);
    if (ports == 0) {
        ORVA_LOG_MESSAGE(ORVA_SOURCE_ENTRY, "OrvaListGetSize error");
        return ORVA_CORRUPTED_PORT_CONFIG;
    }
    ORVA_STATUS result = ORVA_SUCCESS;
    uint32_t start = 0;
    while (start < ports) {
        const char* connector = OrvaGetConnectorType(device, start);
        const char* speed = OrvaGetPortSpeed(device, start);
        const char* lanes = OrvaGetLanesPerPfCount(device, start);
        uint16_t vendor = 0;
        const uint16_t id = _OrvaPortDeviceId(device, start, &vendor, &result);
        uint32_t end = start;
        while (end + 1 < ports) {
            ORVA_STATUS ignored = ORVA_SUCCESS;
            if (strcmp(OrvaGetConnectorType(device, end + 1), connector) != 0 ||
                strcmp(OrvaGetPortSpeed(device, end + 1), speed) != 0 ||
                _OrvaPortDeviceId(device, end + 1, nullptr, &ignored) != id) {
                break;
            }
            end++;
        }
        const char* format = nullptr;
        ORVA_STATUS status = OrvaGetDeviceFormatString(&format, start, end);
        if (status != ORVA_SUCCESS) {
            ORVA_LOG_STATUS(ORVA_SOURCE_ENTRY, "OrvaGetDeviceFormatString status", status);
            return status;
        }
        KOR_DEVICE_LOCATION a = {};
        KOR_DEVICE_LOCATION b = {};
        _OrvaGroupLocations(device, start, end, &a, &b, &result);
        const char* quads = OrvaGetQuads(device);
        const char* unit = strcmp(speed, ORVA_NOT_AVAILABLE) == 0 ? ORVA_NO_UNIT : ORVA_SPEED_UNIT;
        if (!OrvaIsActiveOptionValid(device)) {
            result = ORVA_CORRUPTED_PORT_CONFIG;
            speed = quads = lanes = ORVA_NOT_AVAILABLE;
            unit = ORVA_NO_UNIT;
            if (device->Status != ORVA_DEVICE_ALL_PORTS_READY) {
                connector = ORVA_NOT_AVAILABLE;
            }
        } else if ((result != ORVA_SUCCESS && result != ORVA_CORRUPTED_PORT_CONFIG) ||
                   device->Status != ORVA_DEVICE_ALL_PORTS_READY) {
            connector = speed = quads = lanes = ORVA_NOT_AVAILABLE;
            unit = ORVA_NO_UNIT;
        }
        OrvaPrintTableToStdout(format, (int)number, a.Segment, a.Bus, (int)KorLocationFunction(a),
                               (int)KorLocationFunction(b), vendor, id, connector, (int)(end - start + 1), speed, unit,
                               quads, lanes);
        start = end + 1;
    }
    return result;
}

ORVA_STATUS _OrvaPrintDeviceBrandingViewInfo(ORVA_DEVICE* device, uint32_t number) {
    if (device == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    const uint32_t ports = OrvaGetPortCount(device);
    if (ports == 0) {
        ORVA_LOG_MESSAGE(ORVA_SOURCE_ENTRY, "OrvaListGetSize error");
        return ORVA_CORRUPTED_PORT_CONFIG;
    }
    ORVA_STATUS result = ORVA_SUCCESS;
    uint32_t start = 0;
    while (start < ports) {
        uint16_t vendor = 0;
        const uint16_t id = _OrvaPortDeviceId(device, start, &vendor, &result);
        uint32_t end = start;
        while (end + 1 < ports) {
            ORVA_STATUS ignored = ORVA_SUCCESS;
            if (_OrvaPortDeviceId(device, end + 1, nullptr, &ignored) != id) {
                break;
            }
            end++;
        }
        const char* format = nullptr;
        ORVA_STATUS status = OrvaGetDeviceBrandingFormatString(&format, start, end);
        if (status != ORVA_SUCCESS) {
            ORVA_LOG_STATUS(ORVA_SOURCE_ENTRY, "OrvaGetDeviceFormatString status", status);
            return status;
        }
        KOR_DEVICE_LOCATION a = {};
        KOR_DEVICE_LOCATION b = {};
        _OrvaGroupLocations(device, start, end, &a, &b, &result);
        char name[ORVA_ADAPTER_NAME_SIZE] = {};
        uint32_t length = sizeof name - 1;
        KorGetDeviceBrandingString(a, name, &length);
        const char* mode = device->Description;
        if (!OrvaIsActiveOptionValid(device)) {
            snprintf(device->Description, sizeof device->Description, "%s", ORVA_NOT_AVAILABLE);
            result = ORVA_CORRUPTED_PORT_CONFIG;
        } else if (result != ORVA_SUCCESS && result != ORVA_CORRUPTED_PORT_CONFIG) {
            mode = ORVA_NOT_AVAILABLE;
        }
        if (mode[0] == '\0') {
            mode = ORVA_NOT_AVAILABLE;
        }
        OrvaPrintTableToStdout(format, (int)number, a.Segment, a.Bus, (int)KorLocationFunction(a),
                               (int)KorLocationFunction(b), vendor, id, mode, name);
        start = end + 1;
    }
    return result;
}

// A device list view: its two heading lines, then each device's rows, numbered from 1. A
// device whose rows fail ends the view with its status (logged under `failure` when given).
ORVA_STATUS _OrvaPrintDeviceRows(ORVA_LIST* list, const char* heading, const char* rule,
                                 ORVA_STATUS (*printDevice)(ORVA_DEVICE* device, uint32_t number),
                                 const char* failure) {
    if (list == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    printf("%s", heading);
    printf("%s", rule);
    uint32_t number = 1;
    for (ORVA_LIST_ITEM* item = VemListGetHead(list); item != nullptr; item = VemListGetNextItem(item), number++) {
        auto* device = (ORVA_DEVICE*)VemListGetItemData(item);
        if (device == nullptr) {
            ORVA_LOG_MESSAGE(ORVA_SOURCE_ENTRY, "OrvaListGetItemData error");
            return ORVA_INVALID_PARAMETER;
        }
        ORVA_STATUS status = printDevice(device, number);
        if (status != ORVA_SUCCESS) {
            if (failure != nullptr) {
                ORVA_LOG_STATUS(ORVA_SOURCE_ENTRY, failure, status);
            }
            return status;
        }
    }
    return ORVA_SUCCESS;
}

}  // namespace

ORVA_STATUS OrvaGetDeviceFormatString(const char** format, uint32_t first, uint32_t last) {
    return _OrvaPickFormat(ORVA_DEFAULT_FORMATS, format, first, last);
}

ORVA_STATUS OrvaGetDeviceBrandingFormatString(const char** format, uint32_t first, uint32_t last) {
    return _OrvaPickFormat(ORVA_BRANDING_FORMATS, format, first, last);
}

ORVA_STATUS OrvaReportInvalidActivePortOption(ORVA_LIST* list) {
    ORVA_TRACE_ENTRY();
    bool reported = false;
    for (ORVA_LIST_ITEM* item = VemListGetHead(list); item != nullptr; item = VemListGetNextItem(item)) {
        auto* device = (ORVA_DEVICE*)VemListGetItemData(item);
        if (device == nullptr || OrvaIsActiveOptionValid(device)) {
            continue;
        }
        KOR_DEVICE_LOCATION location = {};
        ORVA_STATUS status = OrvaGetPciLocation(device, 0, &location);
        if (status != ORVA_SUCCESS) {
            ORVA_LOG_STATUS(ORVA_SOURCE_ENTRY, "OrvaGetPciLocation status", status);
            return status;
        }
        char name[ORVA_ADAPTER_NAME_SIZE] = {};
        uint32_t length = sizeof name - 1;
        KorGetDeviceBrandingString(location, name, &length);
        printf("An invalid port option is set for [%02u.%03u.%03u.%02u-%02u] %s.\n", location.Segment, location.Bus,
               KorLocationDevice(location), KorLocationFunction(location), OrvaGetPortCount(device) - 1, name);
        reported = true;
    }
    if (reported) {
        printf("\n");
    }
    return ORVA_SUCCESS;
}

ORVA_STATUS OrvaPrintDevicesListDefaultView(ORVA_LIST* list) {
    return _OrvaPrintDeviceRows(list, "NIC Seg:Bus:Fun   Ven-Dev   Connector Ports Speed    Quads  Lanes per PF\n",
                                "=== ============= ========= ========= ===== ======== ====== ============\n",
                                _OrvaPrintDeviceDefaultViewInfo, nullptr);
}

ORVA_STATUS OrvaPrintDevicesListBrandingView(ORVA_LIST* list) {
    return _OrvaPrintDeviceRows(list, "NIC Seg:Bus:Fun   Ven-Dev   Mode        Adapter Name\n",
                                "=== ============= ========= =========== =======================================\n",
                                _OrvaPrintDeviceBrandingViewInfo, "_OrvaPrintDeviceListBrandingViewInfo status");
}

ORVA_STATUS OrvaPrintDevicesListView(ORVA_LIST* list, const char* value) {
    ORVA_TRACE_ENTRY();
    ORVA_STATUS status = OrvaReportInvalidActivePortOption(list);
    if (status != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_ENTRY, "OrvaReportInvalidActiveOption status", status);
        return status;
    }
    if (value == nullptr || value[0] == '\0') {
        return OrvaPrintDevicesListDefaultView(list);
    }
    if (strcmp(value, "branding") == 0) {
        return OrvaPrintDevicesListBrandingView(list);
    }
    if (strcmp(value, "tx_balancing") == 0) {
        return OrvaPrintDeviceFeatureStatus(list, false, ORVA_FEATURE_TX_BALANCING);
    }
    if (strcmp(value, "siov") == 0) {
        return OrvaPrintDeviceFeatureStatus(list, false, ORVA_FEATURE_SIOV);
    }
    if (strcmp(value, "max_pwr") == 0) {
        return OrvaPrintDevicesListMaxPowerStatus(list, false);
    }
    return ORVA_INVALID_PARAMETER;
}

ORVA_STATUS OrvaPrintDevicesOptions(ORVA_LIST* list) {
    ORVA_TRACE_ENTRY();
    for (ORVA_LIST_ITEM* item = VemListGetHead(list); item != nullptr; item = VemListGetNextItem(item)) {
        ORVA_STATUS status = OrvaPrintPortOptions((ORVA_DEVICE*)VemListGetItemData(item));
        if (status != ORVA_SUCCESS) {
            ORVA_LOG_STATUS(ORVA_SOURCE_ENTRY, "OrvaPrintPortOptions status", status);
            return status;
        }
    }
    return ORVA_SUCCESS;
}

ORVA_STATUS OrvaPrintDevicesData(ORVA_LIST* list, const char* value) {
    if (list == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    ORVA_STATUS status = ORVA_INVALID_PARAMETER;
    const char* step = "OrvaPrintDevicesData";
    if (value == nullptr || value[0] == '\0') {
        status = OrvaPrintDevicesOptions(list);
        step = "OrvaPrintDevicesOptions status";
    } else if (strcmp(value, "tx_balancing") == 0) {
        status = OrvaPrintDeviceFeatureStatus(list, true, ORVA_FEATURE_TX_BALANCING);
        step = "OrvaPrintDeviceFeatureStatus status";
    } else if (strcmp(value, "siov") == 0) {
        status = OrvaPrintDeviceFeatureStatus(list, true, ORVA_FEATURE_SIOV);
        step = "OrvaPrintDeviceFeatureStatus status";
    } else if (strcmp(value, "max_pwr") == 0) {
        status = OrvaPrintDevicesListMaxPowerStatus(list, true);
        step = "OrvaPrintDevicesListMaxPowerStatus status";
    }
    if (status != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_ENTRY, step, status);
    }
    return status;
}
