// Kernel memory through the tool driver: fills and copies between user and kernel memory,
// and DMA (non-paged) memory, each allocation kept in the process's DMA table.
#include <cstring>

#include "esxin_tooldriver.h"
#include "kor_debug.h"
#include "kor_os.h"
#include "kor_os_pci.h"

namespace {

constexpr uint64_t KOR_ZT_KMEMSET = 48;
constexpr uint64_t KOR_ZT_KTOU = 49;
constexpr uint64_t KOR_ZT_KTOK = 50;
constexpr uint64_t KOR_ZT_UTOK = 51;
constexpr uint64_t KOR_ZT_NONPAGED_ALLOCATE = 38;
constexpr uint64_t KOR_ZT_NONPAGED_RELEASE = 39;
constexpr uint64_t KOR_ZT_DMA_ALLOCATE = 10;
constexpr uint64_t KOR_ZT_DMA_RELEASE = 11;

struct KOR_DMA_ALLOCATION {
    uint32_t InUse;
    void* UserAddress;
    void* FreeAddress;  // the address handed to the release request
    uint64_t PhysicalAddress;
    uint32_t Size;
};

KOR_DMA_ALLOCATION KorDmaAllocations[KOR_DMA_ALLOCATION_ENTRIES];
// The entries from this index on have not been handed out since the table was last cleared,
// so they are all zero: the walks and the clear stop here instead of at the table's end.
uint32_t KorDmaAllocationsTouched = 0;

void* _KorAsPointer(uint64_t address) { return reinterpret_cast<void*>((uintptr_t)address); }
uint64_t _KorAsAddress(const void* pointer) { return (uint64_t)(uintptr_t)pointer; }

// The first free entry.
KOR_DMA_ALLOCATION* _KorFreeDmaEntry() {
    for (uint32_t i = 0; i < KorDmaAllocationsTouched; ++i) {
        if (KorDmaAllocations[i].InUse == 0) {
            return &KorDmaAllocations[i];
        }
    }
    if (KorDmaAllocationsTouched == KOR_DMA_ALLOCATION_ENTRIES) {
        return nullptr;
    }
    return &KorDmaAllocations[KorDmaAllocationsTouched++];
}

KOR_DMA_ALLOCATION* _KorDmaEntryOf(const void* userAddress) {
    for (uint32_t i = 0; i < KorDmaAllocationsTouched; ++i) {
        KOR_DMA_ALLOCATION& entry = KorDmaAllocations[i];
        if (entry.InUse != 0 && entry.UserAddress == userAddress) {
            return &entry;
        }
    }
    return nullptr;
}

// One copy or fill (functions 48-51): the driver clears the destination field when it
// refuses, so the field read back is the result.
void* _KorZtMemoryRequest(uint64_t function, uint64_t first, uint64_t destination, uint64_t length) {
    KOR_ZT_DRIVER_REQUEST request;
    KorZtRequestInit(&request, function, 24);
    KorZtPut<uint64_t>(&request, 16, first);
    KorZtPut<uint64_t>(&request, 24, destination);
    KorZtPut<uint64_t>(&request, 32, length);
    if (_KorZtInvoke(KOR_ZT_CALLBACK_GENERAL, &request) != KOR_SUCCESS) {
        return nullptr;
    }
    return _KorAsPointer(KorZtGet<uint64_t>(&request, 24));
}

}  // namespace

void _KorOsSpecClearDmaAllocations() {
    memset(KorDmaAllocations, 0, KorDmaAllocationsTouched * sizeof(KorDmaAllocations[0]));
    KorDmaAllocationsTouched = 0;
}

uint32_t _KorOsSpecDmaAllocationsInUse() {
    uint32_t n = 0;
    for (uint32_t i = 0; i < KorDmaAllocationsTouched; ++i) {
        n += KorDmaAllocations[i].InUse != 0 ? 1 : 0;
    }
    return n;
}

// ---- Kernel memory ----------------------------------------------------------------------------
void* KorKMemset(void* kernelAddress, uint8_t fill, uint64_t length) {
    if (!_KorOsSpecIsZtDriverConnected()) {
        KorDebugPrint(KOR_ZT_DEBUG_ERROR, "KorKMemset: ZT driver is not connected\n");
        return nullptr;
    }
    return _KorZtMemoryRequest(KOR_ZT_KMEMSET, fill, _KorAsAddress(kernelAddress), length);
}

void* KorKtoUMemcpy(void* userDestination, const void* kernelSource, uint64_t length) {
    if (!_KorOsSpecIsZtDriverConnected()) {
        KorDebugPrint(KOR_ZT_DEBUG_ERROR, "KorKtoUMemcpy: ZT driver is not connected\n");
        return nullptr;
    }
    return _KorZtMemoryRequest(KOR_ZT_KTOU, _KorAsAddress(kernelSource), _KorAsAddress(userDestination), length);
}

void* KorKtoKMemcpy(void* kernelDestination, const void* kernelSource, uint64_t length) {
    if (!_KorOsSpecIsZtDriverConnected()) {
        KorDebugPrint(KOR_ZT_DEBUG_ERROR, "KorKtoKMemcpy: ZT driver is not connected\n");
        return nullptr;
    }
    return _KorZtMemoryRequest(KOR_ZT_KTOK, _KorAsAddress(kernelSource), _KorAsAddress(kernelDestination), length);
}

void* KorUtoKMemcpy(void* kernelDestination, const void* userSource, uint64_t length) {
    if (!_KorOsSpecIsZtDriverConnected()) {
        KorDebugPrint(KOR_ZT_DEBUG_ERROR, "KorUtoKMemcpy: ZT driver is not connected \n");
        return nullptr;
    }
    return _KorZtMemoryRequest(KOR_ZT_UTOK, _KorAsAddress(userSource), _KorAsAddress(kernelDestination), length);
}

// ---- DMA memory -----------------------------------------------------------------------------------
void* _KorAllocateMemoryNonPagedPci(uint64_t kernelDevice, uint32_t size, uint32_t alignment, uint64_t* physicalAddress,
                                    const char* /*file*/, int /*line*/) {
    if (!_KorOsSpecIsZtDriverConnected()) {
        KorDebugPrint(KOR_ZT_DEBUG_ERROR,
                      "_KorAllocateMemoryNonPagedPci: Allocation memory without ZT driver is not possible\n");
        return nullptr;
    }
    if (size > KOR_MAX_DMA_ALLOCATION) {
        return nullptr;
    }
    KOR_DMA_ALLOCATION* entry = _KorFreeDmaEntry();
    if (entry == nullptr) {
        return nullptr;
    }
    KorDebugPrint(KOR_ZT_DEBUG_RESOURCE, "_KorAllocateMemoryNonPagedPci: PDev = %p\n", _KorAsPointer(kernelDevice));
    KOR_ZT_DRIVER_REQUEST request;
    KorZtRequestInit(&request, KOR_ZT_DMA_ALLOCATE, 40);
    KorZtPut<uint64_t>(&request, 16, kernelDevice);
    KorZtPut<uint32_t>(&request, 32, size);
    KorZtPut<uint32_t>(&request, 36, alignment);
    if (_KorZtInvoke(KOR_ZT_CALLBACK_DEVICE, &request) != KOR_SUCCESS) {
        return nullptr;
    }
    void* user = _KorAsPointer(KorZtGet<uint64_t>(&request, 24));
    if (user == nullptr) {
        return nullptr;
    }
    entry->InUse = 1;
    entry->UserAddress = user;
    entry->FreeAddress = user;
    entry->PhysicalAddress = KorZtGet<uint64_t>(&request, 40);
    entry->Size = size;
    if (physicalAddress != nullptr) {
        *physicalAddress = entry->PhysicalAddress;
    }
    return user;
}

void _KorFreeMemoryNonPagedPci(uint64_t kernelDevice, void* userAddress) {
    if (!_KorOsSpecIsZtDriverConnected()) {
        KorDebugPrint(KOR_ZT_DEBUG_ERROR,
                      "_KorFreeMemoryNonPagedPci: Release memory without ZT driver is not possible\n");
        return;
    }
    KOR_DMA_ALLOCATION* entry = userAddress != nullptr ? _KorDmaEntryOf(userAddress) : nullptr;
    if (entry == nullptr) {
        return;
    }
    KorUnmapAddress(entry->UserAddress, 0, 0);
    KOR_ZT_DRIVER_REQUEST request;
    KorZtRequestInit(&request, KOR_ZT_DMA_RELEASE, 32);
    KorZtPut<uint64_t>(&request, 16, kernelDevice);
    KorZtPut<uint64_t>(&request, 24, _KorAsAddress(entry->FreeAddress));
    KorZtPut<uint64_t>(&request, 32, entry->PhysicalAddress);
    KorZtPut<uint32_t>(&request, 40, entry->Size);
    _KorZtInvoke(KOR_ZT_CALLBACK_DEVICE, &request);
    memset(entry, 0, sizeof(*entry));
}

void* _KorOsSpecAllocateDeviceDmaMemory(KorOsAdapter* adapter, uint32_t size, uint32_t alignment,
                                        uint64_t* physicalAddress) {
    if (adapter == nullptr || adapter->OsContext == nullptr) {
        return nullptr;
    }
    return _KorAllocateMemoryNonPagedPci(adapter->OsContext->KernelDevice, size, alignment, physicalAddress, __FILE__,
                                         __LINE__);
}

void _KorOsSpecFreeDeviceDmaMemory(KorOsAdapter* adapter, void* userAddress) {
    if (adapter == nullptr || adapter->OsContext == nullptr) {
        return;
    }
    _KorFreeMemoryNonPagedPci(adapter->OsContext->KernelDevice, userAddress);
}

void* _KorAllocateMemoryNonPaged(uint32_t size, uint32_t alignment, uint64_t* physicalAddress) {
    if (!_KorOsSpecIsZtDriverConnected()) {
        KorDebugPrint(KOR_ZT_DEBUG_ERROR,
                      "_KorAllocateMemoryNonPaged: Allocation non paged memory is not possible without ZT driver\n");
        return nullptr;
    }
    if (size > KOR_MAX_DMA_ALLOCATION) {
        return nullptr;
    }
    KOR_ZT_DRIVER_REQUEST request;
    KorZtRequestInit(&request, KOR_ZT_NONPAGED_ALLOCATE, 32);
    KorZtPut<uint32_t>(&request, 24, size);
    KorZtPut<uint32_t>(&request, 28, alignment);
    if (_KorZtInvoke(KOR_ZT_CALLBACK_GENERAL, &request) != KOR_SUCCESS) {
        return nullptr;
    }
    void* user = _KorAsPointer(KorZtGet<uint64_t>(&request, 16));
    if (user != nullptr && physicalAddress != nullptr) {
        *physicalAddress = KorZtGet<uint64_t>(&request, 32);
    }
    return user;
}

void _KorFreeMemoryNonPaged(void* userAddress) {
    if (userAddress == nullptr) {
        return;
    }
    if (!_KorOsSpecIsZtDriverConnected()) {
        KorDebugPrint(KOR_ZT_DEBUG_ERROR,
                      "_KorFreeMemoryNonPaged: Release non paged memory is not possible without ZT driver\n");
        return;
    }
    KOR_ZT_DRIVER_REQUEST request;
    KorZtRequestInit(&request, KOR_ZT_NONPAGED_RELEASE, 16);
    KorZtPut<uint64_t>(&request, 16, _KorAsAddress(userAddress));
    _KorZtInvoke(KOR_ZT_CALLBACK_GENERAL, &request);
}
