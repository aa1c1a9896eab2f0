// The 100-gigabit module's transmit and receive queues for test traffic: the queue records,
// their rings and buffers, the firmware's LAN queues behind the transmit rings, the receive
// contexts, and the packet paths on them.
#pragma once

#include <cstdint>

#include "kor_types.h"
#include "vexa_i.h"

// Ring sizes and buffers.
constexpr uint32_t KOR_VEXA_DEFAULT_TX_DESCRIPTORS = 128;
constexpr uint32_t KOR_VEXA_DEFAULT_RX_DESCRIPTORS = 64;
constexpr uint32_t KOR_VEXA_DESCRIPTOR_ROUNDING = 8;
constexpr uint32_t KOR_VEXA_DESCRIPTOR_UNIT = 16;
constexpr uint32_t KOR_VEXA_RING_ALIGNMENT = 4096;
constexpr uint32_t KOR_VEXA_HEAD_WRITE_BACK_ALIGNMENT = 16;
constexpr uint32_t KOR_VEXA_MAX_FRAME_SIZE = 9728;
constexpr uint32_t KOR_VEXA_MIN_TX_BUFFERS = 128;
constexpr uint32_t KOR_VEXA_NO_BUFFER = 0xFFFFFFFF;

// Registers of queue q (offset + 4q).
constexpr uint32_t KOR_VEXA_REG_RX_CONTROL = 0x120000;  // bit 0 enable request, bit 2 enabled
constexpr uint32_t KOR_VEXA_REG_RX_TAIL = 0x290000;
constexpr uint32_t KOR_VEXA_REG_RX_TAIL_SET = 0x292000;
constexpr uint32_t KOR_VEXA_REG_TX_HEAD = 0xE0000;
constexpr uint32_t KOR_VEXA_REG_TX_TAIL = 0x2C0000;
constexpr uint32_t KOR_VEXA_REG_TX_ENABLE_STATUS = 0xBC82C;  // bit 0
constexpr uint32_t KOR_VEXA_RX_ENABLE_REQUEST = 0x1;
constexpr uint32_t KOR_VEXA_RX_ENABLED = 0x4;

// Resource-calculation methods.
constexpr uint32_t KOR_VEXA_RESOURCE_DEFAULT = 0;
constexpr uint32_t KOR_VEXA_RESOURCE_DESCRIPTOR_WRITE_BACK = 1;
constexpr uint32_t KOR_VEXA_RESOURCE_HEAD_REGISTER = 4;
constexpr uint32_t KOR_VEXA_RESOURCE_COMPLETION_QUEUE = 8;

struct KOR_VEXA_TX_QUEUE {
    uint64_t RingPhysical;
    uint8_t* Ring;
    uint8_t* Shadow;  // a heap copy of the ring
    uint32_t DescriptorCount;
    uint32_t Cleared;
    uint32_t NextToUse;  // the tail last written
    uint32_t FreeCount;
    uint32_t Head;  // the head last seen
    uint32_t SecondIndex;
    uint32_t* BufferIndex;  // the transmit buffer of each descriptor, KOR_VEXA_NO_BUFFER for none
    // The transmit buffer each descriptor of a loaded batch holds (one reference a descriptor),
    // made by the first load; the batch's descriptors stay in the shadow ring to be sent again.
    uint32_t* BatchBuffer;
    uint64_t HeadWriteBackPhysical;
    uint32_t* HeadWriteBack;
    uint16_t QueueId;      // as the firmware knows the queue
    uint16_t QueueHandle;  // the queue's own handle (its index)
    uint32_t QueueTeid;    // the leaf the firmware made for it
    uint8_t InFirmware;    // added and not yet disabled
};

struct KOR_VEXA_RX_QUEUE {
    uint64_t RingPhysical;
    uint8_t* Ring;
    uint8_t* Shadow;
    uint32_t DescriptorCount;  // in 16-byte units
    uint32_t NextToClean;
    uint32_t ReadyCount;
    uint64_t* BufferPhysical;
    uint8_t** Buffer;
    uint32_t BufferCount;
    uint32_t TailValue;
    uint32_t DescriptorType;  // 0 16-byte, 1 32-byte descriptors
};

KOR_VEXA_TX_QUEUE* _KorVexaTxQueue(KOR_VEXA_ADAPTER_INTERFACE* context, uint32_t queue);
KOR_VEXA_RX_QUEUE* _KorVexaRxQueue(KOR_VEXA_ADAPTER_INTERFACE* context, uint32_t queue);
// Descriptors the receive ring holds (its 16-byte units, halved for 32-byte descriptors).
uint32_t _KorVexaRxDescriptors(const KOR_VEXA_RX_QUEUE* q);
uint32_t _KorVexaRoundDescriptors(uint32_t requested, uint32_t fallback);

// Queue side.
KOR_STATUS _KorVexaAllocateTransmitResources(KOR_ADAPTER_HANDLE handle, uint32_t count, uint32_t unused);
KOR_STATUS _KorVexaFreeTransmitResources(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorVexaAllocateReceiveResources(KOR_ADAPTER_HANDLE handle, uint32_t count, uint32_t unused);
KOR_STATUS _KorVexaAllocateReceiveResourcesPerQueue(KOR_ADAPTER_HANDLE handle, uint32_t count, uint32_t queue);
KOR_STATUS _KorVexaFreeReceiveResources(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorVexaFreeReceiveResourcesPerQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue);
KOR_STATUS _KorVexaDisableReceiveQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue);
KOR_STATUS _KorVexaEnableReceiveQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue);
KOR_STATUS _KorVexaSetupTransmitStructuresPerQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue);
KOR_STATUS _KorVexaSetupReceiveStructuresPerQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue);
KOR_STATUS _KorVexaSetupTxRxResources(KOR_ADAPTER_HANDLE handle);
// Start and stop of test traffic (the start and stop operations with the Tx/Rx flag).
KOR_STATUS _KorVexaStartTxRx(KOR_ADAPTER_HANDLE handle);
void _KorVexaStopTxRx(KOR_ADAPTER_HANDLE handle);
// The test traffic's VSI: the firmware's default VSI set up for it, and dropped again.
KOR_STATUS _KorVexaInitializeVsi(KOR_ADAPTER_HANDLE handle);
void _KorVexaDeinitializeVsi(KOR_ADAPTER_HANDLE handle);
// Bits 2 (multicast) and 1 (unicast) of the mode, or bit 0 alone; 0xC86A0A02 on a refusal.
KOR_STATUS _KorVexaSetPromiscuousMode(KOR_ADAPTER_HANDLE handle, uint32_t mode);
// The port's VLAN filter and the VSI's VLAN settings on or off (0xC86A0A02 on a refusal); with
// filtering on every VLAN id from 1 to 4095 counts as enabled.
KOR_STATUS _KorVexaSetupVlanFiltering(KOR_ADAPTER_HANDLE handle, bool enable);
bool _KorVexaGetVlanFilterSupport(KOR_ADAPTER_HANDLE handle, uint16_t vlan);

// Packet side.
KOR_STATUS _KorVexaTransmitDataAndDescriptorOnQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* data,
                                                    uint32_t size, uint32_t* unused, void* descriptor);
KOR_STATUS _KorVexaTransmitDataOnQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* data, uint32_t size,
                                       uint32_t* options);
KOR_STATUS _KorVexaTransmitDescriptorOnQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* descriptor);
KOR_STATUS _KorVexaTransmitDataAndConfirmOnQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* data, uint32_t size,
                                                 uint32_t wait, uint32_t* sent);
KOR_STATUS _KorVexaReceiveDataOnQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* data, uint32_t* length,
                                      uint32_t* status);
KOR_STATUS _KorVexaConfirmTransmit(KOR_ADAPTER_HANDLE handle, uint32_t queue, uint32_t polls);
KOR_STATUS _KorVexaReceiveDataAndDescriptorOnQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* data,
                                                   uint32_t* length, void* status, void* descriptor);
KOR_STATUS _KorVexaGetTransmitDescriptorCountOnQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, uint32_t* count);
KOR_STATUS _KorVexaGetReceiveResourceCountOnQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, uint32_t* count);
KOR_STATUS _KorVexaSetResourceCalculationMethod(KOR_ADAPTER_HANDLE handle, uint32_t method, bool transmit);
// Batches: one or more packets loaded into the shadow ring from next-to-use on (the ring and
// the tail stay as they are), then `*count` of those descriptors sent with one tail write.
KOR_STATUS _KorVexaLoadPackets(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* data, uint32_t total,
                               uint32_t packetSize, uint32_t* count);
KOR_STATUS _KorVexaTransmitPackets(KOR_ADAPTER_HANDLE handle, uint32_t queue, uint32_t unused1, uint32_t unused2,
                                   uint32_t unused3, uint32_t* count);

// Installs the transmit/receive slots.
void _KorVexaInstallTxRxOperations(KorAdapter* adapter);
