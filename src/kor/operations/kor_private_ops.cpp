// Dispatchers of the private operation table (see kor_private_ops.h).
#include "kor_private_ops.h"

#include "kor_adapter.h"
#include "kor_os.h"

namespace {

// The generic page writer of the external-PHY flash code, used when the module has none.
KOR_PRIV_WRITE_PHY_FLASH_PAGE g_genericPhyFlashPageWriter = nullptr;

const KOR_PRIVATE_OPERATIONS* _KorPrivateTable(KOR_ADAPTER_HANDLE handle) {
    const KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    return adapter != nullptr ? adapter->PrivateOperations : nullptr;
}

// Private table of a VF object's parent (taken without a validity check).
const KOR_PRIVATE_OPERATIONS* _KorVfParentTable(const KOR_VF_OBJECT* vf) {
    return vf != nullptr ? _KorPrivateTable(vf->Parent) : nullptr;
}

}  // namespace

// Calls slot `SLOT` of the private table `table`, or answers Not Implemented.
#define KOR_PRIVATE_CALL(table, SLOT, ...)              \
    do {                                                \
        const KOR_PRIVATE_OPERATIONS* _ops = (table);   \
        if (_ops == nullptr || _ops->SLOT == nullptr) { \
            return KOR_NOT_IMPLEMENTED;                 \
        }                                               \
        return _ops->SLOT(__VA_ARGS__);                 \
    } while (0)

// ---- Adapter-handle slots ------------------------------------------------------------

KOR_STATUS _KorEnableQueue(KOR_ADAPTER_HANDLE adapter, uint32_t queue, uint32_t kind) {
    if (!KorIsAdapterHandleValid(adapter)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_PRIVATE_CALL(_KorPrivateTable(adapter), EnableQueue, adapter, queue, kind);
}

KOR_STATUS _KorDisableQueue(KOR_ADAPTER_HANDLE adapter, uint32_t queue, uint32_t kind) {
    if (!KorIsAdapterHandleValid(adapter)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_PRIVATE_CALL(_KorPrivateTable(adapter), DisableQueue, adapter, queue, kind);
}

KOR_STATUS _KorPfReceiveMessageFromVf(KOR_ADAPTER_HANDLE adapter, void* message, uint16_t* length) {
    if (!KorIsAdapterHandleValid(adapter) || message == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_PRIVATE_CALL(_KorPrivateTable(adapter), PfReceiveMessageFromVf, adapter, message, length);
}

KOR_STATUS _KorPfSendMessageToVf(KOR_ADAPTER_HANDLE adapter, uint32_t vfNumber, const void* message, uint16_t length) {
    if (!KorIsAdapterHandleValid(adapter) || message == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_PRIVATE_CALL(_KorPrivateTable(adapter), PfSendMessageToVf, adapter, vfNumber, message, length);
}

// ---- The VF adapter --------------------------------------------------------------------

KOR_STATUS _KorVfInitializeAdapter(KOR_ADAPTER_HANDLE parent, uint32_t vfNumber, KOR_VF_OBJECT** vf,
                                   uint32_t initFlags) {
    if (vf == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_VF_OBJECT* object = (KOR_VF_OBJECT*)KOR_ALLOCATE(sizeof(KOR_VF_OBJECT));
    *vf = object;
    if (object == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    object->Parent = parent;
    if (!KorIsAdapterHandleValid(parent)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_PRIVATE_CALL(_KorPrivateTable(parent), VfInitializeAdapter, parent, vfNumber, vf, initFlags);
}

void _KorFreeVfObject(KOR_VF_OBJECT* vf) { KOR_FREE(vf); }

KOR_STATUS _KorVfReleaseAdapter(KOR_VF_OBJECT* vf) {
    if (vf == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_PRIVATE_CALL(_KorVfParentTable(vf), VfReleaseAdapter, vf);
}

// ---- VF-object slots -------------------------------------------------------------------

#define KOR_VF_DISPATCH(SLOT, ...)         \
    if (vf == nullptr) {                   \
        return KOR_INVALID_ADAPTER_HANDLE; \
    }                                      \
    KOR_PRIVATE_CALL(_KorVfParentTable(vf), SLOT, vf, ##__VA_ARGS__)

KOR_STATUS _KorVfInitializeAdminQ(KOR_VF_OBJECT* vf, uint32_t queueLength) {
    KOR_VF_DISPATCH(VfInitializeAdminQ, queueLength);
}
KOR_STATUS _KorVfShutdownAdminQ(KOR_VF_OBJECT* vf) { KOR_VF_DISPATCH(VfShutdownAdminQ); }
KOR_STATUS _KorReserved6(KOR_VF_OBJECT* vf, uint64_t a, uint64_t b, uint64_t c, uint64_t d, uint64_t e) {
    KOR_VF_DISPATCH(Reserved6, a, b, c, d, e);
}
KOR_STATUS _KorReserved7(KOR_VF_OBJECT* vf, uint64_t a, uint64_t b, uint64_t c, uint64_t d, uint64_t e) {
    KOR_VF_DISPATCH(Reserved7, a, b, c, d, e);
}
KOR_STATUS _KorVfSendMessageToPf(KOR_VF_OBJECT* vf, const void* message, uint16_t length) {
    if (message == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_VF_DISPATCH(VfSendMessageToPf, message, length);
}
KOR_STATUS _KorVfReceiveMessageFromPf(KOR_VF_OBJECT* vf, void* message, uint16_t* length) {
    if (message == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_VF_DISPATCH(VfReceiveMessageFromPf, message, length);
}
KOR_STATUS _KorVfGetCurrentTxQueue(KOR_VF_OBJECT* vf, uint32_t* queue) { KOR_VF_DISPATCH(VfGetCurrentTxQueue, queue); }
KOR_STATUS _KorVfGetCurrentRxQueue(KOR_VF_OBJECT* vf, uint32_t* queue) { KOR_VF_DISPATCH(VfGetCurrentRxQueue, queue); }
KOR_STATUS _KorReserved14(KOR_VF_OBJECT* vf, uint64_t a, uint64_t b, uint64_t c, uint64_t d, uint64_t e) {
    KOR_VF_DISPATCH(Reserved14, a, b, c, d, e);
}
KOR_STATUS _KorReserved15(KOR_VF_OBJECT* vf, uint64_t a, uint64_t b, uint64_t c, uint64_t d, uint64_t e) {
    KOR_VF_DISPATCH(Reserved15, a, b, c, d, e);
}
KOR_STATUS _KorVfEnableQueue(KOR_VF_OBJECT* vf, uint32_t queue, uint32_t kind) {
    KOR_VF_DISPATCH(VfEnableQueue, queue, kind);
}
KOR_STATUS _KorVfDisableQueue(KOR_VF_OBJECT* vf, uint32_t queue, uint32_t kind) {
    KOR_VF_DISPATCH(VfDisableQueue, queue, kind);
}
KOR_STATUS _KorVfAllocateTransmitResources(KOR_VF_OBJECT* vf, uint32_t count, uint32_t bufferSize) {
    KOR_VF_DISPATCH(VfAllocateTransmitResources, count, bufferSize);
}
KOR_STATUS _KorVfAllocateTransmitResourcesPerQueue(KOR_VF_OBJECT* vf, uint32_t queue, uint32_t count,
                                                   uint32_t bufferSize) {
    KOR_VF_DISPATCH(VfAllocateTransmitResourcesPerQueue, queue, count, bufferSize);
}
KOR_STATUS _KorVfAllocateReceiveResources(KOR_VF_OBJECT* vf, uint32_t count, uint32_t bufferSize) {
    KOR_VF_DISPATCH(VfAllocateReceiveResources, count, bufferSize);
}
KOR_STATUS _KorVfAllocateReceiveResourcesPerQueue(KOR_VF_OBJECT* vf, uint32_t queue, uint32_t count,
                                                  uint32_t bufferSize) {
    KOR_VF_DISPATCH(VfAllocateReceiveResourcesPerQueue, queue, count, bufferSize);
}
KOR_STATUS _KorVfFreeTransmitResources(KOR_VF_OBJECT* vf) { KOR_VF_DISPATCH(VfFreeTransmitResources); }
KOR_STATUS _KorVfFreeTransmitResourcesPerQueue(KOR_VF_OBJECT* vf, uint32_t queue) {
    KOR_VF_DISPATCH(VfFreeTransmitResourcesPerQueue, queue);
}
KOR_STATUS _KorVfFreeReceiveResources(KOR_VF_OBJECT* vf) { KOR_VF_DISPATCH(VfFreeReceiveResources); }
KOR_STATUS _KorVfFreeReceiveResourcesPerQueue(KOR_VF_OBJECT* vf, uint32_t queue) {
    KOR_VF_DISPATCH(VfFreeReceiveResourcesPerQueue, queue);
}

// ---- Slots read without a validity check -------------------------------------------------

KOR_STATUS _KorGetPrivateValue(KOR_ADAPTER_HANDLE adapter, uint32_t* value) {
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_PRIVATE_CALL(_KorPrivateTable(adapter), GetPrivateValue, value);
}

KOR_STATUS _KorPreserveFeatureConfig(KOR_ADAPTER_HANDLE adapter, uint16_t* image, uint32_t wordCount, void* preserved) {
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_PRIVATE_CALL(_KorPrivateTable(adapter), PreserveFeatureConfig, adapter, image, wordCount, preserved);
}

// ---- External-PHY flash page ---------------------------------------------------------------

void _KorSetGenericPhyFlashPageWriter(KOR_PRIV_WRITE_PHY_FLASH_PAGE writer) { g_genericPhyFlashPageWriter = writer; }

KOR_STATUS _KorWriteExternalPhyFlashPage(KOR_ADAPTER_HANDLE adapter, const uint8_t* page, uint32_t endAddress,
                                         uint32_t startAddress) {
    const KOR_PRIVATE_OPERATIONS* ops = _KorPrivateTable(adapter);
    if (ops != nullptr && ops->WriteExternalPhyFlashPage != nullptr) {
        const KOR_STATUS status = ops->WriteExternalPhyFlashPage(adapter, page, endAddress, startAddress);
        if (status != KOR_NOT_IMPLEMENTED) {
            return status;
        }
    }
    if (g_genericPhyFlashPageWriter == nullptr) {
        return KOR_NOT_IMPLEMENTED;
    }
    return g_genericPhyFlashPageWriter(adapter, page, endAddress, startAddress);
}
