// The firmware debug dump of Tqk and Vqh: which cluster types the firmware has, the walk the
// module keeps (cluster, next table, next line) and the walk whose position the caller keeps.
// The answers are outside input: a position that does not advance ends the walk.
#include "parvox_i_internal.h"
#include "parvox_i_tqk_diag.h"
#include "shared/parvox_aci.h"
#include "shared/parvox_aci_debug_dump.h"

namespace {

constexpr uint32_t kTraceDump = 0x200;
// The caller's cluster types that the firmware knows, and its cluster ids for them.
struct ClusterRow {
    uint32_t type;
    uint8_t cluster;
};
constexpr ClusterRow kClusters[] = {{13, 0}, {16, 1}};

bool _KorTqkClusterOfType(uint32_t type, uint8_t* cluster) {
    for (const ClusterRow& row : kClusters) {
        if (row.type == type) {
            *cluster = row.cluster;
            return true;
        }
    }
    return false;
}

// What one command may carry.
uint16_t _KorTqkDumpChunkSize(uint32_t size) {
    return (uint16_t)(size < PARVOX_ACI_MAX_BUFFER ? size : PARVOX_ACI_MAX_BUFFER);
}

}  // namespace

KOR_STATUS _KorTqkIsFwDebugDumpClusterAvailable(KOR_ADAPTER_HANDLE handle, uint32_t clusterType, uint8_t* available) {
    if (_KorParvoxGetContext(handle) == nullptr || available == nullptr) {
        KorDebugPrint(kTraceDump, "Error: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    if (clusterType > KOR_PARVOX_DUMP_CLUSTER_TYPE_MAX) {
        KorDebugPrint(kTraceDump, "Error: Cluster parameter value out of range\n");
        return KOR_INVALID_PARAMETER;
    }
    uint8_t cluster = 0;
    *available = _KorTqkClusterOfType(clusterType, &cluster) ? 1 : 0;
    if (*available != 0) {
        KorDebugPrint(kTraceDump, "Found the matching cluster ID %u for the cluster type %u\n", cluster, clusterType);
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkInitializeFwDebugDump(KOR_ADAPTER_HANDLE handle, uint32_t clusterType) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        KorDebugPrint(kTraceDump, "Error: Invalid handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (clusterType > KOR_PARVOX_DUMP_CLUSTER_TYPE_MAX) {
        return KOR_INVALID_PARAMETER;
    }
    uint8_t cluster = 0;
    if (!_KorTqkClusterOfType(clusterType, &cluster)) {
        KorDebugPrint(kTraceDump, "Error: Couldn't find matching cluster ID for the cluster type %u\n", clusterType);
        return KOR_NOT_IMPLEMENTED;
    }
    KorDebugPrint(kTraceDump, "Found the matching cluster ID %u for the cluster type %u\n", cluster, clusterType);
    context->DebugDumpClusterId = cluster;
    context->DebugDumpTableId = 0;
    context->DebugDumpIndex = 0;
    context->DebugDumpInitialized = 1;
    KorDebugPrint(kTraceDump, "Initialized debug dump for cluster id: %d\n", cluster);
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkAcquireFwDebugDump(KOR_ADAPTER_HANDLE handle, void* buffer, uint32_t* size, uint8_t* moreData,
                                     uint16_t* nextTable, uint32_t* nextIndex) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr || buffer == nullptr || size == nullptr || moreData == nullptr) {
        KorDebugPrint(kTraceDump, "Error: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    if (context->DebugDumpInitialized == 0) {
        KorDebugPrint(kTraceDump, "Error: FW debug dump disabled (initialization required)\n");
        return KOR_FEATURE_NOT_ENABLED;
    }
    ToolsAciHold tools(handle);
    if (tools.Status() != KOR_SUCCESS) {
        context->DebugDumpInitialized = 0;
        return KOR_FEATURE_NOT_ENABLED;
    }
    const uint16_t table = context->DebugDumpTableId;
    const uint32_t index = context->DebugDumpIndex;
    uint16_t returned = 0, answeredTable = 0;
    uint32_t answeredIndex = 0;
    *moreData = 0;
    const int status =
        parvox_aci_get_debug_dump(&context->Hw, context->DebugDumpClusterId, table, index, buffer,
                                  _KorTqkDumpChunkSize(*size), &returned, nullptr, &answeredTable, &answeredIndex);
    KOR_STATUS result = KOR_SUCCESS;
    bool complete = false;
    if (status != PARVOX_SUCCESS) {
        KorDebugPrint(kTraceDump, "Debug dump ACI error: %X\n", context->Hw.aci.last_status);
        result = KOR_AQ_COMMAND_FAILED;
    } else if (answeredTable == table && answeredIndex == index) {
        KorDebugPrint(kTraceDump, "Error: Neither NextTableId nor NextIndex was incremented\n");
        result = KOR_AQ_COMMAND_FAILED;
    } else {
        complete = answeredIndex == PARVOX_DEBUG_DUMP_END_INDEX && answeredTable == PARVOX_DEBUG_DUMP_END_TABLE;
        if (answeredIndex == PARVOX_DEBUG_DUMP_END_INDEX && answeredTable == table) {
            KorDebugPrint(kTraceDump, "Error: NextTableId was not incremented\n");
            result = KOR_AQ_COMMAND_FAILED;
        }
    }
    if (result != KOR_SUCCESS) {
        context->DebugDumpInitialized = 0;
        return result;
    }
    context->DebugDumpTableId = answeredTable;
    context->DebugDumpIndex = answeredIndex != PARVOX_DEBUG_DUMP_END_INDEX || complete ? answeredIndex : 0;
    if (complete) {
        KorDebugPrint(kTraceDump, "Completed FW debug dump\n");
    }
    *moreData = complete ? 0 : 1;
    *size = returned;
    if (nextTable != nullptr) {
        *nextTable = context->DebugDumpTableId;
    }
    if (nextIndex != nullptr) {
        *nextIndex = context->DebugDumpIndex;
    }
    if (*moreData == 0) {
        context->DebugDumpInitialized = 0;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkAcquireFullFwDebugDump(KOR_ADAPTER_HANDLE handle, void* buffer, uint32_t* size, uint8_t* moreData,
                                         uint16_t* clusterId, uint16_t* tableId, uint32_t* index) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        KorDebugPrint(kTraceDump, "ERROR: Invalid adapter handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (buffer == nullptr || size == nullptr || moreData == nullptr || clusterId == nullptr || tableId == nullptr ||
        index == nullptr) {
        KorDebugPrint(kTraceDump, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    *moreData = 0;
    ToolsAciHold tools(handle);
    if (tools.Status() != KOR_SUCCESS) {
        return tools.Status();
    }
    uint16_t returned = 0, nextCluster = 0, nextTable = 0;
    uint32_t nextIndex = 0;
    const int status =
        parvox_aci_get_debug_dump(&context->Hw, *clusterId, *tableId, *index, buffer, _KorTqkDumpChunkSize(*size),
                                  &returned, &nextCluster, &nextTable, &nextIndex);
    if (status != PARVOX_SUCCESS) {
        KorDebugPrint(kTraceDump, "ERROR: Debug dump admin command failed with error: %X\n",
                      context->Hw.aci.last_status);
        return KOR_AQ_COMMAND_FAILED;
    }
    if (nextCluster == *clusterId && nextTable == *tableId && nextIndex == *index) {
        KorDebugPrint(kTraceDump, "ERROR: Neither NextClusterId, NextTableId nor NextLineIndex was incremented\n");
        return KOR_AQ_COMMAND_FAILED;
    }
    const bool complete = nextIndex == PARVOX_DEBUG_DUMP_END_INDEX && nextCluster == PARVOX_DEBUG_DUMP_END_CLUSTER &&
                          nextTable == PARVOX_DEBUG_DUMP_END_TABLE;
    uint32_t newIndex = nextIndex;
    uint16_t newTable = nextTable;
    uint16_t newCluster = nextCluster;
    if (nextIndex == PARVOX_DEBUG_DUMP_END_INDEX) {
        newIndex = 0;
        if (nextTable == *tableId) {
            KorDebugPrint(kTraceDump, "ERROR: NextTableId was not incremented\n");
            return KOR_AQ_COMMAND_FAILED;
        }
    }
    if (nextTable == PARVOX_DEBUG_DUMP_END_TABLE) {
        newTable = 0;
        if (nextCluster == *clusterId) {
            KorDebugPrint(kTraceDump, "ERROR: NextClusterId was not incremented\n");
            return KOR_AQ_COMMAND_FAILED;
        }
    }
    if (nextCluster == PARVOX_DEBUG_DUMP_END_CLUSTER) {
        newCluster = 0;
    }
    if (complete) {
        KorDebugPrint(kTraceDump, "Completed FW debug dump\n");
    }
    *clusterId = newCluster;
    *tableId = newTable;
    *index = newIndex;
    *size = returned;
    *moreData = complete ? 0 : 1;
    return KOR_SUCCESS;
}
