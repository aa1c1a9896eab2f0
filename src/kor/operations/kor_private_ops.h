// The private operation table of an adapter: operations outside the public adapter API
// (single-queue enable and disable, the virtual-function adapter a physical function opens
// on one of its virtual functions with the PF-VF mailbox, two NVM services of the update
// library, and the one-page write of an external PHY's flash).
//
// The table is allocated zero-filled together with the adapter record and filled by the
// family module at adapter initialisation. Each slot has one dispatcher `_Kor<Slot>`; an
// empty slot answers 0xC86A0003 "Not Implemented".
#pragma once

#include <cstdint>

#include "kor_adapter.h"

// Stands for one open virtual-function adapter. A module may hand out a larger record of
// its own whose first two fields have this meaning; every VF operation reaches the private
// table of the parent through the second field.
struct KOR_VF_OBJECT {
    void* ModuleData;           // the family module's VF data, null until the module fills it
    KOR_ADAPTER_HANDLE Parent;  // adapter handle of the parent physical function
};

// Queue kinds of the queue enable/disable slots.
constexpr uint32_t KOR_QUEUE_KIND_TRANSMIT = 0;
constexpr uint32_t KOR_QUEUE_KIND_RECEIVE = 1;

typedef KOR_STATUS (*KOR_PRIV_QUEUE_OP)(KOR_ADAPTER_HANDLE adapter, uint32_t queue, uint32_t kind);
typedef KOR_STATUS (*KOR_PRIV_VF_INITIALIZE)(KOR_ADAPTER_HANDLE parent, uint32_t vfNumber, KOR_VF_OBJECT** vf,
                                             uint32_t initFlags);
typedef KOR_STATUS (*KOR_PRIV_VF_PLAIN)(KOR_VF_OBJECT* vf);
typedef KOR_STATUS (*KOR_PRIV_VF_ADMINQ_INIT)(KOR_VF_OBJECT* vf, uint32_t queueLength);
typedef KOR_STATUS (*KOR_PRIV_VF_RESERVED)(KOR_VF_OBJECT* vf, uint64_t a, uint64_t b, uint64_t c, uint64_t d,
                                           uint64_t e);
typedef KOR_STATUS (*KOR_PRIV_VF_SEND)(KOR_VF_OBJECT* vf, const void* message, uint16_t length);
typedef KOR_STATUS (*KOR_PRIV_PF_RECEIVE)(KOR_ADAPTER_HANDLE adapter, void* message, uint16_t* length);
typedef KOR_STATUS (*KOR_PRIV_PF_SEND)(KOR_ADAPTER_HANDLE adapter, uint32_t vfNumber, const void* message,
                                       uint16_t length);
typedef KOR_STATUS (*KOR_PRIV_VF_RECEIVE)(KOR_VF_OBJECT* vf, void* message, uint16_t* length);
typedef KOR_STATUS (*KOR_PRIV_VF_GET_QUEUE)(KOR_VF_OBJECT* vf, uint32_t* queue);
typedef KOR_STATUS (*KOR_PRIV_VF_QUEUE_OP)(KOR_VF_OBJECT* vf, uint32_t queue, uint32_t kind);
typedef KOR_STATUS (*KOR_PRIV_VF_ALLOCATE)(KOR_VF_OBJECT* vf, uint32_t count, uint32_t bufferSize);
typedef KOR_STATUS (*KOR_PRIV_VF_ALLOCATE_QUEUE)(KOR_VF_OBJECT* vf, uint32_t queue, uint32_t count,
                                                 uint32_t bufferSize);
typedef KOR_STATUS (*KOR_PRIV_VF_FREE_QUEUE)(KOR_VF_OBJECT* vf, uint32_t queue);
typedef KOR_STATUS (*KOR_PRIV_GET_VALUE)(uint32_t* value);
typedef KOR_STATUS (*KOR_PRIV_PRESERVE_FEATURE_CONFIG)(KOR_ADAPTER_HANDLE adapter, uint16_t* image, uint32_t wordCount,
                                                       void* preserved);
typedef KOR_STATUS (*KOR_PRIV_WRITE_PHY_FLASH_PAGE)(KOR_ADAPTER_HANDLE adapter, const uint8_t* page,
                                                    uint32_t endAddress, uint32_t startAddress);

// The 29 slots, in their fixed order.
struct KOR_PRIVATE_OPERATIONS {
    KOR_PRIV_QUEUE_OP EnableQueue;                                   // 0
    KOR_PRIV_QUEUE_OP DisableQueue;                                  // 1
    KOR_PRIV_VF_INITIALIZE VfInitializeAdapter;                      // 2
    KOR_PRIV_VF_PLAIN VfReleaseAdapter;                              // 3
    KOR_PRIV_VF_ADMINQ_INIT VfInitializeAdminQ;                      // 4
    KOR_PRIV_VF_PLAIN VfShutdownAdminQ;                              // 5
    KOR_PRIV_VF_RESERVED Reserved6;                                  // 6
    KOR_PRIV_VF_RESERVED Reserved7;                                  // 7
    KOR_PRIV_VF_SEND VfSendMessageToPf;                              // 8
    KOR_PRIV_PF_RECEIVE PfReceiveMessageFromVf;                      // 9
    KOR_PRIV_PF_SEND PfSendMessageToVf;                              // 10
    KOR_PRIV_VF_RECEIVE VfReceiveMessageFromPf;                      // 11
    KOR_PRIV_VF_GET_QUEUE VfGetCurrentTxQueue;                       // 12
    KOR_PRIV_VF_GET_QUEUE VfGetCurrentRxQueue;                       // 13
    KOR_PRIV_VF_RESERVED Reserved14;                                 // 14
    KOR_PRIV_VF_RESERVED Reserved15;                                 // 15
    KOR_PRIV_VF_QUEUE_OP VfEnableQueue;                              // 16
    KOR_PRIV_VF_QUEUE_OP VfDisableQueue;                             // 17
    KOR_PRIV_VF_ALLOCATE VfAllocateTransmitResources;                // 18
    KOR_PRIV_VF_ALLOCATE_QUEUE VfAllocateTransmitResourcesPerQueue;  // 19
    KOR_PRIV_VF_ALLOCATE VfAllocateReceiveResources;                 // 20
    KOR_PRIV_VF_ALLOCATE_QUEUE VfAllocateReceiveResourcesPerQueue;   // 21
    KOR_PRIV_VF_PLAIN VfFreeTransmitResources;                       // 22
    KOR_PRIV_VF_FREE_QUEUE VfFreeTransmitResourcesPerQueue;          // 23
    KOR_PRIV_VF_PLAIN VfFreeReceiveResources;                        // 24
    KOR_PRIV_VF_FREE_QUEUE VfFreeReceiveResourcesPerQueue;           // 25
    KOR_PRIV_GET_VALUE GetPrivateValue;                              // 26
    KOR_PRIV_PRESERVE_FEATURE_CONFIG PreserveFeatureConfig;          // 27
    KOR_PRIV_WRITE_PHY_FLASH_PAGE WriteExternalPhyFlashPage;         // 28
};
static_assert(sizeof(KOR_PRIVATE_OPERATIONS) == KOR_PRIVATE_OPERATIONS_SIZE,
              "the private table is 29 function pointers");

// ---- Dispatchers --------------------------------------------------------------------
// Adapter-handle slots (0, 1, 9, 10): 0xC86A2001 for an invalid handle (9 and 10 also for a
// null message buffer), 0xC86A0003 for an empty slot, else the slot's status.
KOR_STATUS _KorEnableQueue(KOR_ADAPTER_HANDLE adapter, uint32_t queue, uint32_t kind);
KOR_STATUS _KorDisableQueue(KOR_ADAPTER_HANDLE adapter, uint32_t queue, uint32_t kind);
KOR_STATUS _KorPfReceiveMessageFromVf(KOR_ADAPTER_HANDLE adapter, void* message, uint16_t* length);
KOR_STATUS _KorPfSendMessageToVf(KOR_ADAPTER_HANDLE adapter, uint32_t vfNumber, const void* message, uint16_t length);

// Allocates a zero-filled VF object, gives it out at once (null when allocation fails) and
// records the parent in it; then the module's slot may replace it by its own record. The
// object given out stays with the caller also on failure (0xC86A2001 for an allocation
// failure or an invalid parent, 0xC86A0003 for an empty slot). A VF object that the module
// did not take over is freed with _KorFreeVfObject.
KOR_STATUS _KorVfInitializeAdapter(KOR_ADAPTER_HANDLE parent, uint32_t vfNumber, KOR_VF_OBJECT** vf,
                                   uint32_t initFlags);
void _KorFreeVfObject(KOR_VF_OBJECT* vf);

// VF-object slots (3 to 8, 11 to 25): 0xC86A2001 for a null object (8 and 11 also for a
// null buffer); the parent is taken from the object without a further validity check.
KOR_STATUS _KorVfReleaseAdapter(KOR_VF_OBJECT* vf);
KOR_STATUS _KorVfInitializeAdminQ(KOR_VF_OBJECT* vf, uint32_t queueLength);
KOR_STATUS _KorVfShutdownAdminQ(KOR_VF_OBJECT* vf);
KOR_STATUS _KorReserved6(KOR_VF_OBJECT* vf, uint64_t a, uint64_t b, uint64_t c, uint64_t d, uint64_t e);
KOR_STATUS _KorReserved7(KOR_VF_OBJECT* vf, uint64_t a, uint64_t b, uint64_t c, uint64_t d, uint64_t e);
KOR_STATUS _KorVfSendMessageToPf(KOR_VF_OBJECT* vf, const void* message, uint16_t length);
KOR_STATUS _KorVfReceiveMessageFromPf(KOR_VF_OBJECT* vf, void* message, uint16_t* length);
KOR_STATUS _KorVfGetCurrentTxQueue(KOR_VF_OBJECT* vf, uint32_t* queue);
KOR_STATUS _KorVfGetCurrentRxQueue(KOR_VF_OBJECT* vf, uint32_t* queue);
KOR_STATUS _KorReserved14(KOR_VF_OBJECT* vf, uint64_t a, uint64_t b, uint64_t c, uint64_t d, uint64_t e);
KOR_STATUS _KorReserved15(KOR_VF_OBJECT* vf, uint64_t a, uint64_t b, uint64_t c, uint64_t d, uint64_t e);
KOR_STATUS _KorVfEnableQueue(KOR_VF_OBJECT* vf, uint32_t queue, uint32_t kind);
KOR_STATUS _KorVfDisableQueue(KOR_VF_OBJECT* vf, uint32_t queue, uint32_t kind);
KOR_STATUS _KorVfAllocateTransmitResources(KOR_VF_OBJECT* vf, uint32_t count, uint32_t bufferSize);
KOR_STATUS _KorVfAllocateTransmitResourcesPerQueue(KOR_VF_OBJECT* vf, uint32_t queue, uint32_t count,
                                                   uint32_t bufferSize);
KOR_STATUS _KorVfAllocateReceiveResources(KOR_VF_OBJECT* vf, uint32_t count, uint32_t bufferSize);
KOR_STATUS _KorVfAllocateReceiveResourcesPerQueue(KOR_VF_OBJECT* vf, uint32_t queue, uint32_t count,
                                                  uint32_t bufferSize);
KOR_STATUS _KorVfFreeTransmitResources(KOR_VF_OBJECT* vf);
KOR_STATUS _KorVfFreeTransmitResourcesPerQueue(KOR_VF_OBJECT* vf, uint32_t queue);
KOR_STATUS _KorVfFreeReceiveResources(KOR_VF_OBJECT* vf);
KOR_STATUS _KorVfFreeReceiveResourcesPerQueue(KOR_VF_OBJECT* vf, uint32_t queue);

// Slots 26 and 27 read the table without a validity check (a null record gives 0xC86A2001
// rather than a crash); 26 is called with the out value alone.
KOR_STATUS _KorGetPrivateValue(KOR_ADAPTER_HANDLE adapter, uint32_t* value);
KOR_STATUS _KorPreserveFeatureConfig(KOR_ADAPTER_HANDLE adapter, uint16_t* image, uint32_t wordCount, void* preserved);

// Slot 28: the module's page write; when the slot is empty or answers 0xC86A0003 the generic
// external-PHY page writer installed with _KorSetGenericPhyFlashPageWriter is used (none
// installed: 0xC86A0003).
KOR_STATUS _KorWriteExternalPhyFlashPage(KOR_ADAPTER_HANDLE adapter, const uint8_t* page, uint32_t endAddress,
                                         uint32_t startAddress);
void _KorSetGenericPhyFlashPageWriter(KOR_PRIV_WRITE_PHY_FLASH_PAGE writer);
