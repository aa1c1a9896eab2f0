// Generic adapter services the modules install into their slots (see kor_generic_services.h).
#include "kor_generic_services.h"

#include <cstring>

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_os_pci.h"
#include "kor_pci.h"
#include "kor_status.h"

namespace {

constexpr uint32_t KOR_DEBUG_CLASS_DESCRIPTOR = 0x20;
constexpr uint32_t KOR_DEBUG_CLASS_CSR_READ = 0x2;
constexpr uint32_t KOR_DEBUG_CLASS_CSR_WRITE = 0x4;
constexpr uint32_t KOR_DEBUG_CLASS_DMA = 0x200000;
constexpr uint32_t KOR_DEBUG_CLASS_PCI_EXPRESS = 0x800000;

// The device serial number extended capability sits at a fixed place.
constexpr uint32_t KOR_SERIAL_CAPABILITY_DWORD = 80;  // byte offset 0x140
constexpr uint32_t KOR_SERIAL_CAPABILITY_ID = 3;

constexpr uint32_t KOR_PACKET_HEADER_SIZE = 6;
constexpr uint32_t KOR_PACKET_MAX_ADDED_LENGTH = 254;

KOR_TRANSMIT_BUFFER_ITEM* _KorPoolItems(KorAdapter* adapter) {
    return (KOR_TRANSMIT_BUFFER_ITEM*)adapter->TransmitPool.Items;
}

}  // namespace

// ---- Transmit-buffer pool -----------------------------------------------------------------------

KOR_STATUS _KorAllocateTransmitBuffers(KorAdapter* adapter, uint32_t count, uint32_t size, uint32_t alignment) {
    if (adapter == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_TRANSMIT_BUFFER_POOL& pool = adapter->TransmitPool;
    if ((uint64_t)count * sizeof(KOR_TRANSMIT_BUFFER_ITEM) > UINT32_MAX) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    if (pool.Items != nullptr && count > pool.ItemCount) {
        // An item array from an earlier allocation is reused only when it is large enough.
        return KOR_INVALID_PARAMETER;
    }
    if (pool.Items == nullptr) {
        pool.Items = KOR_ALLOCATE((uint64_t)count * sizeof(KOR_TRANSMIT_BUFFER_ITEM));
        if (pool.Items == nullptr) {
            return KOR_RESOURCE_ALLOCATION_FAILED;
        }
    }
    KOR_TRANSMIT_BUFFER_ITEM* items = _KorPoolItems(adapter);
    memset(items, 0, (size_t)count * sizeof(KOR_TRANSMIT_BUFFER_ITEM));
    pool.ItemCount = count;
    for (uint32_t i = 0; i < count; ++i) {
        items[i].Mapping = _KorAllocateDeviceDmaMemory(adapter, size, alignment, &items[i].PhysicalAddress, KOR_HERE);
        if (items[i].Mapping == nullptr) {
            KorDebugPrint(KOR_DEBUG_CLASS_DMA, "_KorAllocateTransmitBuffers: Buffer allocation Failed\n");
            if (i >= KOR_TRANSMIT_BUFFERS_KEPT_MINIMUM) {
                KorDebugPrint(KOR_DEBUG_CLASS_DMA,
                              "_KorAllocateTransmitBuffers: Buffer allocation partially failed. Only allocated %d "
                              "buffers\n",
                              i);
                pool.ItemCount = i;
                pool.BufferSize = size;
                pool.NextIndex = 0;
                return KOR_PARTIAL_ALLOCATION;
            }
            pool.ItemCount = i;
            _KorFreeTransmitBuffers(adapter);
            return KOR_RESOURCE_ALLOCATION_FAILED;
        }
        KorKMemset(items[i].Mapping, 0, size);
    }
    pool.BufferSize = size;
    pool.NextIndex = 0;
    return KOR_SUCCESS;
}

KOR_STATUS _KorFreeTransmitBuffers(KorAdapter* adapter) {
    if (adapter == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorDebugPrint(KOR_DEBUG_CLASS_DMA, "_KorFreeTransmitBuffers Freeing TX buffers.\n");
    KOR_TRANSMIT_BUFFER_POOL& pool = adapter->TransmitPool;
    KOR_TRANSMIT_BUFFER_ITEM* items = _KorPoolItems(adapter);
    if (items != nullptr) {
        for (uint32_t i = 0; i < pool.ItemCount; ++i) {
            if (items[i].Mapping != nullptr) {
                _KorFreeDeviceDmaMemory(adapter, items[i].Mapping, KOR_HERE);
            }
        }
    }
    KOR_FREE(pool.Items);
    KOR_FREE(pool.Blast);
    pool.Items = nullptr;
    pool.Blast = nullptr;
    pool.BlastBuffer = 0;
    pool.ItemCount = 0;
    pool.NextIndex = 0;
    return KOR_SUCCESS;
}

uint32_t KorGetFreeTransmitBuffer(KorAdapter* adapter, uint32_t queue) {
    if (adapter == nullptr || KorAcquireMutex(&adapter->TransmitPool.Mutex) != KOR_SUCCESS) {
        return KOR_NO_TRANSMIT_BUFFER;
    }
    KOR_TRANSMIT_BUFFER_POOL& pool = adapter->TransmitPool;
    KOR_TRANSMIT_BUFFER_ITEM* items = _KorPoolItems(adapter);
    uint32_t found = KOR_NO_TRANSMIT_BUFFER;
    if (items != nullptr && pool.ItemCount != 0) {
        uint32_t index = pool.NextIndex % pool.ItemCount;
        for (uint32_t looked = 0; looked < pool.ItemCount; ++looked) {
            if (items[index].UseCount == 0) {
                items[index].Owner = queue + 1;
                items[index].UseCount = 1;
                found = index;
                break;
            }
            index = (index + 1) % pool.ItemCount;
        }
        // The search start moves on by one whatever was taken.
        pool.NextIndex = (pool.NextIndex + 1) % pool.ItemCount;
    }
    KorReleaseMutex(&pool.Mutex);
    return found;
}

KOR_STATUS KorReleaseTransmitBuffer(KorAdapter* adapter, uint32_t* index, uint32_t queue) {
    if (adapter == nullptr || index == nullptr || *index >= adapter->TransmitPool.ItemCount) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = KorAcquireMutex(&adapter->TransmitPool.Mutex);
    if (status != KOR_SUCCESS) {
        return status;
    }
    KOR_TRANSMIT_BUFFER_ITEM& item = _KorPoolItems(adapter)[*index];
    if (item.Owner == queue + 1 && item.UseCount > 0) {
        if (--item.UseCount == 0) {
            item.Owner = 0;
        }
        *index = KOR_NO_TRANSMIT_BUFFER;
    }
    KorReleaseMutex(&adapter->TransmitPool.Mutex);
    return KOR_SUCCESS;
}

KOR_STATUS KorAddTransmitBufferReference(KorAdapter* adapter, uint32_t index, uint32_t queue) {
    if (adapter == nullptr || index >= adapter->TransmitPool.ItemCount) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = KorAcquireMutex(&adapter->TransmitPool.Mutex);
    if (status != KOR_SUCCESS) {
        return status;
    }
    KOR_TRANSMIT_BUFFER_ITEM& item = _KorPoolItems(adapter)[index];
    if (item.Owner == queue + 1) {
        ++item.UseCount;
    } else {
        status = KOR_INVALID_PARAMETER;
    }
    KorReleaseMutex(&adapter->TransmitPool.Mutex);
    return status;
}

KOR_STATUS KorResetTransmitBuffers(KorAdapter* adapter) {
    if (adapter == nullptr || adapter->TransmitPool.Items == nullptr) {
        return KOR_ADAPTER_START_REQUIRED;
    }
    KOR_TRANSMIT_BUFFER_ITEM* items = _KorPoolItems(adapter);
    for (uint32_t i = 0; i < adapter->TransmitPool.ItemCount; ++i) {
        items[i].UseCount = 0;
        items[i].Owner = 0;
    }
    adapter->TransmitPool.NextIndex = 0;
    return KOR_SUCCESS;
}

uint32_t _KorCountFreeTransmitBuffers(KorAdapter* adapter) {
    if (adapter == nullptr || adapter->TransmitPool.Items == nullptr) {
        return 0;
    }
    uint32_t free = 0;
    const KOR_TRANSMIT_BUFFER_ITEM* items = _KorPoolItems(adapter);
    for (uint32_t i = 0; i < adapter->TransmitPool.ItemCount; ++i) {
        free += items[i].UseCount == 0 ? 1 : 0;
    }
    return free;
}

KOR_STATUS KorGetTransmitResourceCountLimited(KOR_ADAPTER_HANDLE handle, uint32_t queue, uint32_t* count) {
    if (count == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t descriptors = 0;
    KOR_STATUS status = KorGetTransmitDescriptorCountOnQueue(handle, queue, &descriptors);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const uint32_t free = _KorCountFreeTransmitBuffers(_KorGetAdapterFromHandle(handle));
    *count = free < descriptors ? free : descriptors;
    return KOR_SUCCESS;
}

// ---- Descriptors and packets -------------------------------------------------------------------------

uint32_t _KorDescriptorSize(uint32_t type) { return type <= 3 ? 16 : 32; }

void* KorCopyRxBufferToUser(void* deviceMemory, void* buffer, uint32_t type, bool direct) {
    if (direct && KorIsUserSpaceMappingEnabled()) {
        return deviceMemory;
    }
    KorKtoUMemcpy(buffer, deviceMemory, _KorDescriptorSize(type));
    return buffer;
}

void* KorCopyUserToTxBuffer(void* deviceMemory, const void* data, uint32_t type, bool direct) {
    if (direct && KorIsUserSpaceMappingEnabled()) {
        return deviceMemory;
    }
    KorUtoKMemcpy(deviceMemory, data, _KorDescriptorSize(type));
    return deviceMemory;
}

void* _KorIdentityBuffer(void* buffer, uint32_t size) {
    (void)size;
    return buffer;
}

void KorDumpDescriptor(const void* descriptor, uint32_t type) {
    if (descriptor == nullptr) {
        return;
    }
    uint32_t words[8] = {};
    memcpy(words, descriptor, _KorDescriptorSize(type));
    if (type <= 3) {
        KorDebugPrint(KOR_DEBUG_CLASS_DESCRIPTOR, " LowPart.LowDword:\t%08X LowPart.HighDword:\t%08X\n", words[0],
                      words[1]);
        KorDebugPrint(KOR_DEBUG_CLASS_DESCRIPTOR, " HighPart.LowDword:\t%08X HighPart.HighDword:\t%08X\n", words[2],
                      words[3]);
        return;
    }
    for (uint32_t part = 0; part < 4; ++part) {
        KorDebugPrint(KOR_DEBUG_CLASS_DESCRIPTOR, " Part%u.LowDword:\t%08X Part%u.HighDword:\t%08X\n", part,
                      words[2 * part], part, words[2 * part + 1]);
    }
}

KOR_STATUS KorCopyPacketData(const uint8_t* header, uint32_t length, uint8_t* destination) {
    if (length > KOR_PACKET_MAX_ADDED_LENGTH || destination == nullptr || header == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    memcpy(destination, header, KOR_PACKET_HEADER_SIZE);
    destination[2] = (uint8_t)(destination[2] + length);
    return KOR_SUCCESS;
}

// ---- Device DMA memory -----------------------------------------------------------------------------

namespace {
int g_lastDmaCallerLine = -1;
}

void* _KorAllocateDeviceDmaMemory(KOR_ADAPTER_HANDLE handle, uint32_t size, uint32_t alignment,
                                  uint64_t* physicalAddress, const char* file, int line) {
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    if (adapter == nullptr) {
        return nullptr;
    }
    if (line != g_lastDmaCallerLine) {
        KorDebugPrint(KOR_DEBUG_CLASS_DMA, "Device DMA memory allocation called from file %s line %d\n",
                      file != nullptr ? file : "?", line);
        g_lastDmaCallerLine = line;
    }
    uint64_t scratch = 0;
    uint64_t* physical = physicalAddress != nullptr ? physicalAddress : &scratch;
    void* address = _KorOsSpecAllocateDeviceDmaMemory(adapter, size, alignment, physical);
    if (address != nullptr) {
        KorDebugPrint(KOR_DEBUG_CLASS_DMA, "Physical: 0x%08x'%08x, Virtual: 0x%p, bytes: %d, Alignment: %d\n",
                      (uint32_t)(*physical >> 32), (uint32_t)*physical, address, (int)size, (int)alignment);
    } else {
        KorDebugPrint(KOR_DEBUG_CLASS_DMA, "Allocation failed\n");
    }
    return address;
}

void _KorFreeDeviceDmaMemory(KOR_ADAPTER_HANDLE handle, void* address, const char* file, int line) {
    const char* caller = file != nullptr ? file : "?";
    if (address == nullptr) {
        KorDebugPrint(KOR_DEBUG_CLASS_DMA, "%s called from %s:%u - ERROR: Address is NULL\n", "_KorFreeDeviceDmaMemory",
                      caller, (unsigned)line);
        return;
    }
    if (!KorIsAdapterHandleValid(handle)) {
        KorDebugPrint(KOR_DEBUG_CLASS_DMA, "%s called from %s:%u - ERROR: Invalid adapter handle\n",
                      "_KorFreeDeviceDmaMemory", caller, (unsigned)line);
        return;
    }
    KorDebugPrint(KOR_DEBUG_CLASS_DMA, "%s called from %s:%u, Freeing virtual address %p\n", "_KorFreeDeviceDmaMemory",
                  caller, (unsigned)line, address);
    _KorOsSpecFreeDeviceDmaMemory(_KorGetAdapterFromHandle(handle), address);
}

// ---- CSR window ----------------------------------------------------------------------------------------

namespace {

KOR_STATUS _KorCsrAccess(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint32_t* value, bool write) {
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    if (adapter == nullptr || value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t debugClass = write ? KOR_DEBUG_CLASS_CSR_WRITE : KOR_DEBUG_CLASS_CSR_READ;
    KOR_CSR_WINDOW& window = adapter->CsrWindow;
    if (window.AddressDword == 0 || window.DataDword == 0 || window.EnableMask == 0) {
        KorDebugPrint(debugClass, "Improper PCI I/O registers configuration\n");
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = KorAcquireMutex(&window.Mutex);
    if (status != KOR_SUCCESS) {
        return status;
    }
    status = _KorWritePciConfigDwordChecked(adapter->Location, window.AddressDword, reg | window.EnableMask);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(debugClass, "Setting address for the CSR register #%08X failed (#%08X)\n", reg, status);
    } else {
        if (write) {
            status = _KorWritePciConfigDwordChecked(adapter->Location, window.DataDword, *value);
            if (status != KOR_SUCCESS) {
                KorDebugPrint(debugClass, "Setting new value for the CSR register #%08X failed (#%08X)\n", reg, status);
            }
        } else {
            status = _KorReadPciConfigDwordChecked(adapter->Location, window.DataDword, value);
            if (status != KOR_SUCCESS) {
                KorDebugPrint(debugClass, "Reading the CSR register #%08X value failed (#%08X)\n", reg, status);
            }
        }
        // The enable flag is cleared even after a failed data access.
        const KOR_STATUS clear = _KorWritePciConfigDwordChecked(adapter->Location, window.AddressDword, reg);
        if (clear != KOR_SUCCESS) {
            KorDebugPrint(debugClass,
                          write ? "Clearing PCI I/O enable flag flaied (#%08X)\n"
                                : "Clearing PCI I/O enable flag "
                                  "failed (#%08X)\n",
                          clear);
            if (status == KOR_SUCCESS) {
                status = clear;
            }
        }
    }
    KorReleaseMutex(&window.Mutex);
    return status;
}

}  // namespace

KOR_STATUS _KorReadMacRegisterViaPciConfig(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint32_t* value) {
    return _KorCsrAccess(handle, reg, value, false);
}

KOR_STATUS _KorWriteMacRegisterViaPciConfig(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint32_t value) {
    return _KorCsrAccess(handle, reg, &value, true);
}

// ---- Register and configuration helpers ----------------------------------------------------------------

uint64_t KorReadMacRegister64(KOR_ADAPTER_HANDLE handle, uint32_t offset) {
    const uint64_t low = KorReadMacRegister32Value(handle, offset);
    const uint64_t high = KorReadMacRegister32Value(handle, offset + 4);
    return low | (high << 32);
}

uint16_t KorReadPciConfigWordOfAdapter(KOR_ADAPTER_HANDLE handle, uint32_t offset) {
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    uint8_t bytes[2] = {};
    if (adapter == nullptr || _KorReadPciExConfigBlock(adapter->Location, offset, 2, bytes) != KOR_SUCCESS) {
        return 0;
    }
    return (uint16_t)(bytes[0] | (bytes[1] << 8));
}

KOR_STATUS KorWritePciConfigWordOfAdapter(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t value) {
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _KorWritePciExConfig16(adapter->Location, offset, value);
}

// ---- Shadow RAM and serial number ----------------------------------------------------------------------

KOR_STATUS _KorGenericWriteShadowRamImageToBuffer(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t imageWords,
                                                  bool overwrite, uint16_t* buffer, uint32_t bufferWords) {
    if (handle == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (image == nullptr || buffer == nullptr) {
        return KOR_EEPROM_IMAGE_BAD;
    }
    const uint32_t words = imageWords < bufferWords ? imageWords : bufferWords;
    KorUpdateEepromSizeWord(handle, image, words, 0);
    // Without overwrite the buffer keeps its MAC address (words 0-2).
    for (uint32_t i = overwrite ? 0 : 3; i < words; ++i) {
        buffer[i] = image[i];
    }
    return KOR_SUCCESS;
}

KOR_STATUS KorReadPcieSerialNumber(KOR_ADAPTER_HANDLE handle, uint64_t* serial) {
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    if (adapter == nullptr || serial == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t header = 0;
    KOR_STATUS status = KorReadPciConfig32(adapter->Location, KOR_SERIAL_CAPABILITY_DWORD, &header);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if ((header & 0xFFFF) != KOR_SERIAL_CAPABILITY_ID) {
        KorDebugPrint(KOR_DEBUG_CLASS_PCI_EXPRESS, "Incorrect capability ID for Serial Number\n");
        return KOR_PCI_CAPABILITY_NOT_FOUND;
    }
    uint32_t low = 0;
    uint32_t high = 0;
    status = KorReadPciConfig32(adapter->Location, KOR_SERIAL_CAPABILITY_DWORD + 1, &low);
    if (status == KOR_SUCCESS) {
        status = KorReadPciConfig32(adapter->Location, KOR_SERIAL_CAPABILITY_DWORD + 2, &high);
    }
    if (status != KOR_SUCCESS) {
        return status;
    }
    *serial = ((uint64_t)high << 32) | low;
    return KOR_SUCCESS;
}

// ---- Diagnostics defaults ------------------------------------------------------------------------------

namespace {
// Fixed test values of the default SA entry (key and SPI patterns, flag bytes).
constexpr uint8_t KOR_IPSEC_TEST_KEY_BYTE = 0x5A;
constexpr uint32_t KOR_IPSEC_TEST_SPI = 0x00001000;
}  // namespace

KOR_STATUS KorAllocateIpSecSaTable(KOR_ADAPTER_HANDLE handle) {
    const uint32_t entries = KorGetIpSecSaTableSize(handle);
    if ((uint64_t)KOR_IPSEC_SA_ENTRY_SIZE * entries > UINT32_MAX) {
        return 0;
    }
    uint8_t* table = (uint8_t*)KOR_ALLOCATE((uint64_t)KOR_IPSEC_SA_ENTRY_SIZE * (entries != 0 ? entries : 1));
    if (table == nullptr) {
        return 0;
    }
    // Entry 0: a test key, an SPI and the valid/direction flag bytes.
    memset(table, KOR_IPSEC_TEST_KEY_BYTE, 16);
    memcpy(table + 16, &KOR_IPSEC_TEST_SPI, sizeof(KOR_IPSEC_TEST_SPI));
    table[48] = 1;
    table[49] = 1;
    KOR_IPSEC_SA_DESCRIPTOR descriptor = {};
    descriptor.Table = table;
    descriptor.Count = 1;
    descriptor.Flag0 = 1;
    descriptor.Flag1 = 1;
    const KOR_STATUS status = KorIpSecLoadSaTable(handle, &descriptor);
    KOR_FREE(table);
    return status;
}

KOR_STATUS KorSetDefaultOffloadConfiguration(KOR_ADAPTER_HANDLE handle) {
    return KorSetOffloadConfiguration(handle, KOR_DEFAULT_OFFLOAD_CONFIGURATION);
}

KOR_STATUS KorGetAdapterSettingsRecord(KOR_ADAPTER_HANDLE handle, void* record) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (record != nullptr) {
        memcpy(record, _KorGetAdapterFromHandle(handle)->AdapterSettings, sizeof(KorAdapter::AdapterSettings));
    }
    return KOR_SUCCESS;
}
