// The firmware debug dump: a caller picks a cluster (a firmware component) and then fetches
// chunk after chunk of its tables until the firmware reports the end. Each answer names the
// table and index to continue with; those come from the firmware and are checked before use.
#include "selk_i.h"
#include "selk_i_internal.h"
#include "shared/selk_commands.h"

namespace {

constexpr uint8_t kLastTable = 0xFF;
constexpr uint32_t kLastIndex = 0xFFFFFFFF;

bool _KorSelkClusterTypeInRange(uint32_t type) {
    if (type > KOR_SELK_DEBUG_DUMP_LAST_TYPE) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Cluster parameter value out of range\n");
        return false;
    }
    return true;
}

}  // namespace

KOR_STATUS _KorSelkIsFwDebugDumpClusterAvailable(KOR_ADAPTER_HANDLE handle, uint32_t type, bool* available) {
    KorDebugPrint(KOR_SELK_TRACE_ERROR, "Entering: %s\n", __func__);
    if (available == nullptr || _KorSelkGetContext(handle) == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (!_KorSelkClusterTypeInRange(type)) {
        return KOR_INVALID_PARAMETER;
    }
    *available = type <= KOR_SELK_DEBUG_DUMP_LAST_CLUSTER;
    if (*available) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Found the matching cluster ID %u for the cluster type %u\n", type, type);
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkInitializeFwDebugDump(KOR_ADAPTER_HANDLE handle, uint32_t type) {
    KOR_SELK_ADAPTER_INTERFACE* context = _KorSelkGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (!_KorSelkClusterTypeInRange(type)) {
        return KOR_INVALID_PARAMETER;
    }
    if (type > KOR_SELK_DEBUG_DUMP_LAST_CLUSTER) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Couldn't find matching cluster ID for the cluster type %u\n", type);
        return KOR_NOT_IMPLEMENTED;
    }
    KorDebugPrint(KOR_SELK_TRACE_ERROR, "Found the matching cluster ID %u for the cluster type %u\n", type, type);
    context->DebugDump.ClusterId = (uint8_t)type;
    context->DebugDump.TableId = 0;
    context->DebugDump.Index = 0;
    context->DebugDump.Initialized = 1;
    KorDebugPrint(KOR_SELK_TRACE_ERROR, "Initialized debug dump for cluster id: %d\n", (int)type);
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkAcquireFwDebugDump(KOR_ADAPTER_HANDLE handle, void* buffer, uint16_t* length, bool* more,
                                      uint8_t* nextTable, uint32_t* nextIndex) {
    KorDebugPrint(KOR_SELK_TRACE_ERROR, "Entering: %s\n", __func__);
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (buffer == nullptr || length == nullptr || more == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_SELK_DEBUG_DUMP_STATE& dump = context->DebugDump;
    if (dump.Initialized == 0) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: FW debug dump disabled (initialization required)\n");
        return KOR_FEATURE_NOT_ENABLED;
    }
    const KOR_STATUS owned = _KorSelkAcquireToolsAq(adapter, true);
    if (owned != KOR_SUCCESS) {
        dump.Initialized = 0;
        return owned;
    }
    *more = false;
    uint16_t filled = 0;
    uint8_t table = 0;
    uint32_t index = 0;
    KOR_STATUS result = KOR_SUCCESS;
    if (selk_aq_debug_dump(&context->Hw, dump.ClusterId, dump.TableId, dump.Index, *length, buffer, &filled, &table,
                           &index, nullptr) != SELK_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Debug dump AQ error: %X\n", context->Hw.aq.asq_last_status);
        result = KOR_AQ_COMMAND_FAILED;
    } else if (table == dump.TableId && index == dump.Index) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Neither NextTableId nor NextIndex was incremented\n");
        result = KOR_AQ_COMMAND_FAILED;
    } else if (table == kLastTable && index == kLastIndex) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Completed FW debug dump\n");
    } else if (index == kLastIndex && table == dump.TableId) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: NextTableId was not incremented\n");
        result = KOR_AQ_COMMAND_FAILED;
    } else {
        *more = true;
    }
    if (result == KOR_SUCCESS) {
        *length = filled;
        // A table that ends starts its successor at index 0.
        dump.TableId = table;
        dump.Index = index == kLastIndex ? 0 : index;
        if (nextTable != nullptr) {
            *nextTable = table;
        }
        if (nextIndex != nullptr) {
            *nextIndex = index;
        }
    }
    if (!*more) {
        dump.Initialized = 0;
    }
    _KorSelkReleaseToolsAq(adapter);
    return result;
}
