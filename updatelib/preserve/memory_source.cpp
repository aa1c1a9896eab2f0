// An NVM source over a device held in memory. Every read is checked against the memory it
// reads; flash reads are refused outside flash ownership, as an adapter's would be.
#include <cstring>

#include "preserve/vem_preserve.h"

namespace {

// A read outside the memory answers as an adapter whose EEPROM or image cannot be read.
constexpr KOR_STATUS VEM_MEMORY_READ_FAILED = KOR_EEPROM_READ_FAILED;

VEM_MEMORY_NVM* _VemMemory(void* context) { return static_cast<VEM_MEMORY_NVM*>(context); }

KOR_MAC_TYPE _VemMemoryMacType(void* context) { return _VemMemory(context)->MacType; }

KOR_STATUS _VemMemoryEepromInfo(void* context, uint32_t* type, uint32_t* words) {
    *type = _VemMemory(context)->EepromType;
    *words = _VemMemory(context)->EepromWords;
    return KOR_SUCCESS;
}

KOR_STATUS _VemMemoryFlashSize(void* context, uint32_t* bytes) {
    *bytes = _VemMemory(context)->FlashBytes;
    return KOR_SUCCESS;
}

KOR_STATUS _VemMemoryReadEeprom16(void* context, uint32_t word, uint16_t* value) {
    VEM_MEMORY_NVM* m = _VemMemory(context);
    if (m->Eeprom == nullptr || word >= m->EepromWords) {
        ++m->ReadsOutside;
        return VEM_MEMORY_READ_FAILED;
    }
    *value = m->Eeprom[word];
    return KOR_SUCCESS;
}

KOR_STATUS _VemMemoryReadEepromBuffer16(void* context, uint32_t word, uint32_t count, uint16_t* words) {
    VEM_MEMORY_NVM* m = _VemMemory(context);
    if (m->Eeprom == nullptr || (uint64_t)word + count > m->EepromWords) {
        ++m->ReadsOutside;
        return VEM_MEMORY_READ_FAILED;
    }
    memcpy(words, m->Eeprom + word, (size_t)count * 2);
    return KOR_SUCCESS;
}

KOR_STATUS _VemMemoryAcquire(void* context) {
    ++_VemMemory(context)->OwnershipDepth;
    return KOR_SUCCESS;
}

KOR_STATUS _VemMemoryRelease(void* context) {
    VEM_MEMORY_NVM* m = _VemMemory(context);
    if (m->OwnershipDepth != 0) {
        --m->OwnershipDepth;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _VemMemoryReadFlash8(void* context, uint32_t byte, uint8_t* value) {
    VEM_MEMORY_NVM* m = _VemMemory(context);
    if (m->OwnershipDepth == 0) {
        ++m->ReadsWithoutOwnership;
        return VEM_MEMORY_READ_FAILED;
    }
    if (m->Flash == nullptr || byte >= m->FlashBytes) {
        ++m->ReadsOutside;
        return VEM_MEMORY_READ_FAILED;
    }
    *value = m->Flash[byte];
    return KOR_SUCCESS;
}

KOR_STATUS _VemMemoryVendorInformation(void* context, KOR_VENDOR_INFORMATION* information) {
    *information = _VemMemory(context)->Identity;
    return KOR_SUCCESS;
}

KOR_STATUS _VemMemoryETrackId(void* context, uint32_t* eTrackId) {
    *eTrackId = _VemMemory(context)->ETrackId;
    return KOR_SUCCESS;
}

KOR_STATUS _VemMemoryCheckVpd(void* context) {
    return _VemMemory(context)->VpdUnreadable ? VEM_MEMORY_READ_FAILED : KOR_SUCCESS;
}

const VEM_MEMORY_NVM_MODULE* _VemFindModule(const VEM_MEMORY_NVM_MODULE* modules, uint32_t id) {
    for (uint32_t i = 0; i < VEM_MEMORY_NVM_MODULES; ++i) {
        if (modules[i].Id == id && modules[i].Size != 0) {
            return &modules[i];
        }
    }
    return nullptr;
}

KOR_STATUS _VemMemoryModuleSize(void* context, uint32_t module, uint32_t* bytes) {
    const VEM_MEMORY_NVM_MODULE* found = _VemFindModule(_VemMemory(context)->DeviceModules, module);
    if (found == nullptr) {
        return VEM_KOR_NOT_IMPLEMENTED;
    }
    *bytes = found->Size;
    return KOR_SUCCESS;
}

KOR_STATUS _VemMemoryReadModule(void* context, uint32_t module, uint32_t offset, uint8_t* buffer, uint32_t bytes) {
    VEM_MEMORY_NVM* m = _VemMemory(context);
    const VEM_MEMORY_NVM_MODULE* found = _VemFindModule(m->DeviceModules, module);
    if (found == nullptr) {
        return VEM_KOR_NOT_IMPLEMENTED;
    }
    const uint64_t start = (uint64_t)found->Offset + offset;
    if ((uint64_t)offset + bytes > found->Size || m->Flash == nullptr || start + bytes > m->FlashBytes) {
        ++m->ReadsOutside;
        return VEM_MEMORY_READ_FAILED;
    }
    memcpy(buffer, m->Flash + start, bytes);
    return KOR_SUCCESS;
}

KOR_STATUS _VemMemoryImageModule(void* context, uint32_t module, uint8_t* image, uint32_t size, uint8_t** start,
                                 uint32_t* bytes) {
    const VEM_MEMORY_NVM_MODULE* found = _VemFindModule(_VemMemory(context)->ImageModules, module);
    if (found == nullptr || image == nullptr || (uint64_t)found->Offset + found->Size > size) {
        return VEM_KOR_NOT_IMPLEMENTED;
    }
    *start = image + found->Offset;
    *bytes = found->Size;
    return KOR_SUCCESS;
}

}  // namespace

const VEM_NVM_SOURCE_OPS VemMemoryNvmSourceOps = {
    _VemMemoryMacType,
    _VemMemoryEepromInfo,
    _VemMemoryFlashSize,
    _VemMemoryReadEeprom16,
    _VemMemoryReadEepromBuffer16,
    _VemMemoryAcquire,
    _VemMemoryRelease,
    _VemMemoryReadFlash8,
    _VemMemoryVendorInformation,
    _VemMemoryETrackId,
    _VemMemoryCheckVpd,
    nullptr,
    _VemMemoryModuleSize,
    _VemMemoryReadModule,
    _VemMemoryImageModule,
    nullptr,
};

VEM_NVM_SOURCE VemMakeMemoryNvmSource(VEM_MEMORY_NVM* memory) {
    VEM_NVM_SOURCE source = {};
    source.Ops = &VemMemoryNvmSourceOps;
    source.Context = memory;
    return source;
}
