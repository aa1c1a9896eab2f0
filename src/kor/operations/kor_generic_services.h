// Generic implementations that the adapter modules install into their operation slots or
// call from their own operations: register access through a window in PCI configuration
// space, the pool of DMA transmit buffers with descriptor copies, device DMA memory, the
// IPsec SA table default, the shadow-RAM image copy, the generic OTP operations and the
// PCI Express device serial number. (The generic flash verifications are in
// kor_flash_verify.h.)
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "kor_ops_logic.h"

// ---- Transmit-buffer pool -----------------------------------------------------------------
// One buffer of the pool (24 bytes).
struct KOR_TRANSMIT_BUFFER_ITEM {
    uint64_t PhysicalAddress;
    void* Mapping;  // process address of the buffer
    uint32_t UseCount;
    uint32_t Owner;  // transmit queue + 1; 0 when free
};
static_assert(sizeof(KOR_TRANSMIT_BUFFER_ITEM) == 24, "transmit-buffer items are 24 bytes");

constexpr uint32_t KOR_NO_TRANSMIT_BUFFER = 0xFFFFFFFF;
// A partly failed allocation keeps its buffers only when more than this many were made.
constexpr uint32_t KOR_TRANSMIT_BUFFERS_KEPT_MINIMUM = 8;

// 0; 0xC86A202E when at least 8 but fewer than `count` buffers could be allocated (the
// count becomes the number made); 0xC86A2013 otherwise (nothing kept).
KOR_STATUS _KorAllocateTransmitBuffers(KorAdapter* adapter, uint32_t count, uint32_t size, uint32_t alignment);
// Frees every buffer, the item array and the transmit-blast record; 1 for a null adapter.
KOR_STATUS _KorFreeTransmitBuffers(KorAdapter* adapter);
// Takes the first free item from the next-search index on (wrapping); 0xFFFFFFFF when none.
uint32_t KorGetFreeTransmitBuffer(KorAdapter* adapter, uint32_t queue);
// Drops one use of an item owned by the queue and sets the caller's index to 0xFFFFFFFF;
// an item of another queue is left alone. 1 for an index not below the count.
KOR_STATUS KorReleaseTransmitBuffer(KorAdapter* adapter, uint32_t* index, uint32_t queue);
// Adds one use to an item owned by the queue; 1 when out of range or owned by another.
KOR_STATUS KorAddTransmitBufferReference(KorAdapter* adapter, uint32_t index, uint32_t queue);
// Frees every item (use counts and owners 0); 0xC86A2003 when the pool has no items.
KOR_STATUS KorResetTransmitBuffers(KorAdapter* adapter);
uint32_t _KorCountFreeTransmitBuffers(KorAdapter* adapter);
// The smaller of the free buffers and the queue's descriptor count.
KOR_STATUS KorGetTransmitResourceCountLimited(KOR_ADAPTER_HANDLE handle, uint32_t queue, uint32_t* count);

// ---- Descriptors and packets --------------------------------------------------------------
// Bytes of a descriptor of the given type: 16 for types 0-3, 32 above.
uint32_t _KorDescriptorSize(uint32_t type);
void* KorCopyRxBufferToUser(void* deviceMemory, void* buffer, uint32_t type, bool direct);
void* KorCopyUserToTxBuffer(void* deviceMemory, const void* data, uint32_t type, bool direct);
void* _KorIdentityBuffer(void* buffer, uint32_t size);
void KorDumpDescriptor(const void* descriptor, uint32_t type);
// Copies the 6-byte header and adds the length to its third byte; 1 for a length above 254
// or a null argument.
KOR_STATUS KorCopyPacketData(const uint8_t* header, uint32_t length, uint8_t* destination);

// ---- Device DMA memory -----------------------------------------------------------------------
void* _KorAllocateDeviceDmaMemory(KOR_ADAPTER_HANDLE handle, uint32_t size, uint32_t alignment,
                                  uint64_t* physicalAddress, const char* file, int line);
void _KorFreeDeviceDmaMemory(KOR_ADAPTER_HANDLE handle, void* address, const char* file, int line);

// ---- Register access through PCI configuration space (CSR window) ----------------------------------
KOR_STATUS _KorReadMacRegisterViaPciConfig(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint32_t* value);
KOR_STATUS _KorWriteMacRegisterViaPciConfig(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint32_t value);

// ---- Small register and configuration helpers of the shared hardware code ---------------------------
// The register's value, 0 when it cannot be read. In line: the shared code reads every
// register through it.
inline uint32_t KorReadMacRegister32Value(KOR_ADAPTER_HANDLE handle, uint32_t offset) {
    uint32_t value = 0;
    if (KorReadMacRegister32(handle, offset, &value) != KOR_SUCCESS) {
        return 0;
    }
    return value;
}
uint64_t KorReadMacRegister64(KOR_ADAPTER_HANDLE handle, uint32_t offset);
uint16_t KorReadPciConfigWordOfAdapter(KOR_ADAPTER_HANDLE handle, uint32_t offset);
KOR_STATUS KorWritePciConfigWordOfAdapter(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t value);

// ---- Shadow RAM, serial number ---------------------------------------------------------------------
// Copies min(image, buffer) words of the image into the buffer after updating the image's
// size word; without `overwrite` the buffer keeps its first three words (the MAC address).
KOR_STATUS _KorGenericWriteShadowRamImageToBuffer(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t imageWords,
                                                  bool overwrite, uint16_t* buffer, uint32_t bufferWords);
// The PCI Express device serial number at configuration offset 0x140 (capability id 3).
KOR_STATUS KorReadPcieSerialNumber(KOR_ADAPTER_HANDLE handle, uint64_t* serial);

// ---- Generic OTP operations (word size 4) ----------------------------------------------------------
KOR_STATUS _KorGetOtpSize(KOR_ADAPTER_HANDLE handle, uint32_t* size);
KOR_STATUS _KorReadOtp(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t* size, uint8_t* lockBuffer,
                       uint32_t* lockCount);
KOR_STATUS _KorWriteOtp(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t* size, const uint8_t* lockData,
                        uint32_t* lockCount);
KOR_STATUS _KorGetAvailableOtpSize(KOR_ADAPTER_HANDLE handle, uint32_t* size);

// ---- Diagnostics defaults --------------------------------------------------------------------------
constexpr uint32_t KOR_IPSEC_SA_ENTRY_SIZE = 56;
KOR_STATUS KorAllocateIpSecSaTable(KOR_ADAPTER_HANDLE handle);
constexpr uint32_t KOR_DEFAULT_OFFLOAD_CONFIGURATION = 0x230;
KOR_STATUS KorSetDefaultOffloadConfiguration(KOR_ADAPTER_HANDLE handle);
KOR_STATUS KorGetAdapterSettingsRecord(KOR_ADAPTER_HANDLE handle, void* record);
