// The firmware debug dump: cluster lookup per chip generation, the dump of one cluster piece by
// piece with its position in the module context, and the full dump whose position the caller
// keeps.
#include <cstring>

#include "shared/vexa_common.h"
#include "shared/vexa_fwlog.h"
#include "vexa_i_fw_diagnostics.h"
#include "vexa_i_internal.h"

namespace {

constexpr uint32_t kTrace = KOR_VEXA_TRACE_ENTRY;
constexpr uint32_t kError = KOR_VEXA_TRACE_ERROR;

struct ClusterEntry {
    uint32_t type;
    uint32_t id;
};
// Cluster type to the firmware's cluster id: MAC type 0x70003, and the other MAC types.
constexpr ClusterEntry kClustersVqf[] = {{1, 100}, {11, 101}, {2, 102},  {12, 103}, {13, 105},
                                         {8, 107}, {14, 108}, {15, 109}, {16, 121}};
constexpr ClusterEntry kClustersVqa[] = {{1, 0}, {11, 1}, {2, 2},  {12, 3},  {13, 5},
                                         {8, 7}, {14, 8}, {15, 9}, {16, 21}, {17, 22}};
constexpr uint32_t kClusterUnavailableType = 17;  // not on shared-code MAC type 6

bool _KorVexaIsVqfAdapter(KOR_ADAPTER_HANDLE handle) { return KorGetMacType(handle) == KOR_MAC_TYPE_VEXA_VQF; }

// The cluster id of a type in the adapter's generation table; false when it has none.
template <size_t N>
bool _KorVexaFindCluster(const ClusterEntry (&table)[N], uint32_t type, uint32_t* id) {
    for (const ClusterEntry& e : table) {
        if (e.type == type) {
            *id = e.id;
            return true;
        }
    }
    return false;
}

bool _KorVexaLookupCluster(KOR_ADAPTER_HANDLE handle, uint32_t type, uint32_t* id) {
    return _KorVexaIsVqfAdapter(handle) ? _KorVexaFindCluster(kClustersVqf, type, id)
                                        : _KorVexaFindCluster(kClustersVqa, type, id);
}

// Ends the single-cluster dump after a failure of its firmware exchange.
KOR_STATUS _KorVexaDumpFailed(KOR_ADAPTER_HANDLE handle, KOR_VEXA_ADAPTER_INTERFACE* context) {
    context->FwDumpEnabled = 0;
    _KorVexaReleaseToolsAq(handle);
    return KOR_AQ_COMMAND_FAILED;
}

}  // namespace

KOR_STATUS _KorVexaGetFwDebugDumpClusterId(KOR_ADAPTER_HANDLE handle, uint32_t clusterType, uint32_t* clusterId) {
    if (clusterId == nullptr || clusterType > KOR_VEXA_DUMP_CLUSTER_TYPE_MAX ||
        !_KorVexaLookupCluster(handle, clusterType, clusterId)) {
        return KOR_INVALID_PARAMETER;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaIsFwDebugDumpClusterAvailable(KOR_ADAPTER_HANDLE handle, uint32_t clusterType, bool* available) {
    KorDebugPrint(kTrace, "Entering %s\n", __func__);
    if (available == nullptr) {
        KorDebugPrint(kError, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    *available = false;
    const bool vqf = _KorVexaIsVqfAdapter(handle);
    if (clusterType > KOR_VEXA_DUMP_CLUSTER_TYPE_MAX) {
        KorDebugPrint(kError, vqf ? "Error: Cluster parameter value out of range\n"
                                  : "ERROR: Cluster parameter value out of range\n");
        return KOR_INVALID_PARAMETER;
    }
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (!vqf && clusterType == kClusterUnavailableType && context != nullptr && context->Hw.mac_type == VEXA_MAC_6) {
        return KOR_SUCCESS;
    }
    uint32_t id = 0;
    if (_KorVexaLookupCluster(handle, clusterType, &id)) {
        KorDebugPrint(kTrace, "Found the matching cluster ID %u for the cluster type %u\n", id, clusterType);
        *available = true;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaInitializeFwDebugDump(KOR_ADAPTER_HANDLE handle, uint32_t clusterType) {
    KorDebugPrint(kTrace, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        KorDebugPrint(kError, "ERROR: Invalid adapter handle.\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (clusterType > KOR_VEXA_DUMP_CLUSTER_TYPE_MAX) {
        KorDebugPrint(kError, "Error: Cluster parameter value out of range\n");
        return KOR_INVALID_PARAMETER;
    }
    uint32_t id = 0;
    if (!_KorVexaLookupCluster(handle, clusterType, &id)) {
        KorDebugPrint(kError, "Error: Couldn't find matching cluster ID for the cluster type %u\n", clusterType);
        return KOR_NOT_IMPLEMENTED;
    }
    KorDebugPrint(kTrace, "Found the matching cluster ID %u for the cluster type %u\n", id, clusterType);
    context->FwDumpClusterId = (uint8_t)id;
    context->FwDumpTableId = 0;
    context->FwDumpNextIndex = 0;
    context->FwDumpEnabled = 1;
    KorDebugPrint(kTrace, "Initialized debug dump for cluster id: %u\n", id);
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaAcquireFwDebugDump(KOR_ADAPTER_HANDLE handle, void* buffer, uint16_t* length, uint8_t* more,
                                      uint16_t* tableId, uint32_t* nextIndex) {
    KorDebugPrint(kTrace, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        KorDebugPrint(kError, "Error: Invalid handle.\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (buffer == nullptr || length == nullptr || more == nullptr) {
        KorDebugPrint(kError, "Error: Invalid parameter.\n");
        if (more != nullptr) {
            context->FwDumpEnabled = 0;
        }
        return KOR_INVALID_PARAMETER;
    }
    if (!context->FwDumpEnabled) {
        KorDebugPrint(kError, "Error: FW debug dump disabled (initialization required)\n");
        return KOR_FEATURE_NOT_ENABLED;
    }
    const KOR_STATUS acquired = _KorVexaAcquireToolsAq(handle);
    if (acquired != KOR_SUCCESS) {
        context->FwDumpEnabled = 0;
        return acquired;
    }
    vexa_hw* hw = &context->Hw;
    if (vexa_discover_dev_caps(hw) != VEXA_SUCCESS) {
        KorDebugPrint(kError, "Error: Failed to get device capabilities.\n");
        return _KorVexaDumpFailed(handle, context);
    }
    *more = 0;
    const uint16_t marker =
        hw->dev_caps.common_cap.next_cluster_id_support ? KOR_VEXA_DUMP_LAST_TABLE : KOR_VEXA_DUMP_LAST_TABLE_SHORT;
    const uint16_t table = context->FwDumpTableId;
    const uint32_t index = context->FwDumpNextIndex;
    uint16_t size = 0, nextCluster = 0, nextTable = 0;
    uint32_t next = 0;
    if (vexa_aq_debug_dump_internals(hw, context->FwDumpClusterId, table, index, buffer, *length, &size, &nextCluster,
                                     &nextTable, &next) != VEXA_SUCCESS) {
        KorDebugPrint(kError, "Debug dump AQ error: %X\n", hw->adminq.last_fw_status);
        return _KorVexaDumpFailed(handle, context);
    }
    if (nextTable == table && next == index) {
        KorDebugPrint(kError, "Error: Neither NextTableId nor NextIndex was incremented\n");
        return _KorVexaDumpFailed(handle, context);
    }
    if (nextTable == marker && next == KOR_VEXA_DUMP_TABLE_DONE) {
        KorDebugPrint(kTrace, "Completed FW debug dump\n");
    } else {
        *more = 1;
    }
    if (next == KOR_VEXA_DUMP_TABLE_DONE) {
        if (nextTable == table) {
            *more = 0;
            KorDebugPrint(kError, "Error: NextTableId was not incremented\n");
            return _KorVexaDumpFailed(handle, context);
        }
        if (nextTable != marker) {
            next = 0;  // a new table starts
        }
    }
    *length = size;
    context->FwDumpTableId = nextTable;
    context->FwDumpNextIndex = next;
    if (tableId != nullptr) {
        *tableId = nextTable;
    }
    if (nextIndex != nullptr) {
        *nextIndex = next;
    }
    if (*more == 0) {
        context->FwDumpEnabled = 0;
    }
    _KorVexaReleaseToolsAq(handle);
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaAcquireFullFwDebugDump(KOR_ADAPTER_HANDLE handle, void* buffer, uint32_t* length, uint8_t* more,
                                          uint16_t* clusterId, uint16_t* tableId, uint32_t* lineIndex) {
    KorDebugPrint(kTrace, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        KorDebugPrint(kError, "ERROR: Invalid adapter handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (buffer == nullptr || length == nullptr || more == nullptr || clusterId == nullptr || tableId == nullptr ||
        lineIndex == nullptr) {
        KorDebugPrint(kError, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    const KOR_STATUS acquired = _KorVexaAcquireToolsAq(handle);
    if (acquired != KOR_SUCCESS) {
        KorDebugPrint(kError, "ERROR: Could not acquire Tools Q\n");
        return acquired;
    }
    vexa_hw* hw = &context->Hw;
    KOR_STATUS status = KOR_SUCCESS;
    uint16_t size = 0, nextCluster = 0, nextTable = 0;
    uint32_t next = 0;
    const uint16_t room = (uint16_t)(*length > 0xFFFF ? 0xFFFF : *length);
    if (vexa_discover_dev_caps(hw) != VEXA_SUCCESS) {
        KorDebugPrint(kError, "ERROR: Failed to get device capabilities.\n");
        status = KOR_AQ_COMMAND_FAILED;
    } else if (!hw->dev_caps.common_cap.next_cluster_id_support) {
        KorDebugPrint(kError, "Full FW Debug Dump is not supported by the FW.\n");
        status = KOR_FEATURE_NOT_ENABLED;
    } else {
        *more = 0;
        if (vexa_aq_debug_dump_internals(hw, *clusterId, *tableId, *lineIndex, buffer, room, &size, &nextCluster,
                                         &nextTable, &next) != VEXA_SUCCESS) {
            KorDebugPrint(kError, "ERROR: Debug dump admin command failed with error: %X\n", hw->adminq.last_fw_status);
            status = KOR_AQ_COMMAND_FAILED;
        }
    }
    if (status == KOR_SUCCESS && nextCluster == *clusterId && nextTable == *tableId && next == *lineIndex) {
        KorDebugPrint(kError, "ERROR: Neither NextClusterId, NextTableId nor NextLineIndex was incremented\n");
        status = KOR_AQ_COMMAND_FAILED;
    }
    if (status == KOR_SUCCESS) {
        if (next == KOR_VEXA_DUMP_TABLE_DONE && nextCluster == KOR_VEXA_DUMP_LAST_TABLE &&
            nextTable == KOR_VEXA_DUMP_LAST_TABLE) {
            KorDebugPrint(kTrace, "Completed FW debug dump\n");
        } else {
            *more = 1;
        }
        if (next == KOR_VEXA_DUMP_TABLE_DONE) {
            next = 0;
            if (nextTable == *tableId) {
                *more = 0;
                KorDebugPrint(kError, "ERROR: NextTableId was not incremented\n");
                status = KOR_AQ_COMMAND_FAILED;
            }
        }
    }
    if (status == KOR_SUCCESS && nextTable == KOR_VEXA_DUMP_LAST_TABLE) {
        nextTable = 0;  // the next cluster starts
        if (nextCluster == *clusterId) {
            *more = 0;
            KorDebugPrint(kError, "ERROR: NextClusterId was not incremented\n");
            status = KOR_AQ_COMMAND_FAILED;
        }
        if (nextCluster == KOR_VEXA_DUMP_LAST_TABLE) {
            nextCluster = 0;
        }
    }
    if (status == KOR_SUCCESS) {
        *length = size;
        *clusterId = nextCluster;
        *tableId = nextTable;
        *lineIndex = next;
    }
    _KorVexaReleaseToolsAq(handle);
    return status;
}
