// Image files read once: the bytes of a file read whole, shared read-only by every reader and
// image handle that refers to them, counted by holder and, during a run, kept until the run
// ends.
#include <cstring>

#include "images_internal.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "readers/vem_readers.h"
#include "vem_images.h"

namespace {

struct VEM_IMAGE_FILE {
    VEM_IMAGE_FILE* Next;
    char* Path;      // NULL once forgotten: no later acquire finds the entry
    uint8_t* Bytes;  // the file's bytes (a block of at least one byte)
    uint32_t Length;
    uint32_t Holders;
};

VEM_IMAGE_FILE* gVemImageFiles;
bool gVemImageFileRun;
uint64_t gVemImageFileReads;

// An entry goes when nobody holds it and it is no longer kept: outside a run, or forgotten.
void _VemDropIfUnheld(VEM_IMAGE_FILE* entry) {
    if (entry->Holders != 0 || (gVemImageFileRun && entry->Path != nullptr)) {
        return;
    }
    for (VEM_IMAGE_FILE** at = &gVemImageFiles; *at != nullptr; at = &(*at)->Next) {
        if (*at == entry) {
            *at = entry->Next;
            break;
        }
    }
    KOR_FREE(entry->Path);
    KOR_FREE(entry->Bytes);
    KOR_FREE(entry);
}

VEM_IMAGE_FILE* _VemFindByBytes(const uint8_t* bytes) {
    for (VEM_IMAGE_FILE* entry = gVemImageFiles; entry != nullptr; entry = entry->Next) {
        if (entry->Bytes == bytes) {
            return entry;
        }
    }
    return nullptr;
}

// Puts the entry at the head of the list with its caller as the one holder.
void _VemAddEntry(VEM_IMAGE_FILE* entry, char* path, uint8_t* bytes, uint32_t length) {
    entry->Path = path;
    entry->Bytes = bytes;
    entry->Length = length;
    entry->Holders = 1;
    entry->Next = gVemImageFiles;
    gVemImageFiles = entry;
}

// Reads the open file whole into a new block (one byte at least, so that an empty file has
// bytes to point at). 0, 103, 104 for a file that cannot be positioned, or 107 when it reads
// short.
VEM_STATUS _VemReadOpenFile(FILE* file, uint8_t** bytes, uint32_t* length) {
    VEM_STATUS status = _VemGetOpenFileLength(file, length);
    if (status != VEM_STATUS_SUCCESS) {
        return status;
    }
    *bytes = static_cast<uint8_t*>(KOR_ALLOCATE(*length != 0 ? *length : 1));
    if (*bytes == nullptr) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
        return VEM_STATUS_NO_MEMORY;
    }
    const size_t count = *length != 0 ? fread(*bytes, 1, *length, file) : 0;
    if (count != *length) {
        VemLogMessage(VEM_LOG_ERROR, "Read [0x%llX] bytes, but FLB is [0x%X] bytes size.\n", (unsigned long long)count,
                      *length);
        KOR_FREE(*bytes);
        *bytes = nullptr;
        return VEM_STATUS_IMAGE_NOT_FOUND;
    }
    return VEM_STATUS_SUCCESS;
}

}  // namespace

VEM_STATUS _VemAcquireImageFile(const char* path, const uint8_t** bytes, uint32_t* length) {
    if (path == nullptr || path[0] == '\0' || bytes == nullptr || length == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    for (VEM_IMAGE_FILE* entry = gVemImageFiles; entry != nullptr; entry = entry->Next) {
        if (entry->Path != nullptr && strcmp(entry->Path, path) == 0) {
            entry->Holders++;
            *bytes = entry->Bytes;
            *length = entry->Length;
            return VEM_STATUS_SUCCESS;
        }
    }
    const size_t pathSize = strlen(path) + 1;
    auto* entry = static_cast<VEM_IMAGE_FILE*>(KOR_ALLOCATE(sizeof(VEM_IMAGE_FILE)));
    char* copy = static_cast<char*>(KOR_ALLOCATE(pathSize));
    if (entry == nullptr || copy == nullptr) {
        KOR_FREE(entry);
        KOR_FREE(copy);
        VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
        return VEM_STATUS_NO_MEMORY;
    }
    memcpy(copy, path, pathSize);
    FILE* file = _VemOpenInputFile(path, "rb", nullptr);
    if (file == nullptr) {
        KOR_FREE(entry);
        KOR_FREE(copy);
        VEM_TRACE_FAILURE("open error", VEM_STATUS_FILE_ERROR);
        return VEM_STATUS_FILE_ERROR;
    }
    gVemImageFileReads++;
    uint8_t* read = nullptr;
    uint32_t size = 0;
    const VEM_STATUS status = _VemReadOpenFile(file, &read, &size);
    KorCloseFile(file);
    if (status != VEM_STATUS_SUCCESS) {
        KOR_FREE(entry);
        KOR_FREE(copy);
        return status;
    }
    _VemAddEntry(entry, copy, read, size);
    *bytes = read;
    *length = size;
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemShareImageBytes(uint8_t* bytes, uint32_t length) {
    if (bytes == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (_VemFindByBytes(bytes) != nullptr) {
        return VEM_STATUS_SUCCESS;
    }
    auto* entry = static_cast<VEM_IMAGE_FILE*>(KOR_ALLOCATE(sizeof(VEM_IMAGE_FILE)));
    if (entry == nullptr) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
        return VEM_STATUS_NO_MEMORY;
    }
    // No path: no acquire finds the entry, and it goes with its last holder, in a run or not.
    _VemAddEntry(entry, nullptr, bytes, length);
    return VEM_STATUS_SUCCESS;
}

void _VemRetainImageFile(const uint8_t* bytes) {
    VEM_IMAGE_FILE* entry = _VemFindByBytes(bytes);
    if (entry != nullptr) {
        entry->Holders++;
    }
}

void _VemReleaseImageFile(const uint8_t* bytes) {
    VEM_IMAGE_FILE* entry = bytes != nullptr ? _VemFindByBytes(bytes) : nullptr;
    if (entry == nullptr || entry->Holders == 0) {
        return;
    }
    entry->Holders--;
    _VemDropIfUnheld(entry);
}

bool _VemIsSharedImageFile(const uint8_t* bytes) { return bytes != nullptr && _VemFindByBytes(bytes) != nullptr; }

bool _VemIsInSharedImageFile(const uint8_t* at) {
    if (at == nullptr) {
        return false;
    }
    for (const VEM_IMAGE_FILE* entry = gVemImageFiles; entry != nullptr; entry = entry->Next) {
        if (at >= entry->Bytes && at < entry->Bytes + (entry->Length != 0 ? entry->Length : 1)) {
            return true;
        }
    }
    return false;
}

bool _VemIsImageFileKept(const char* path) {
    for (const VEM_IMAGE_FILE* entry = gVemImageFiles; path != nullptr && entry != nullptr; entry = entry->Next) {
        if (entry->Path != nullptr && strcmp(entry->Path, path) == 0) {
            return true;
        }
    }
    return false;
}

void _VemForgetImageFile(const char* path) {
    if (path == nullptr) {
        return;
    }
    VEM_IMAGE_FILE* entry = gVemImageFiles;
    while (entry != nullptr) {
        VEM_IMAGE_FILE* next = entry->Next;
        if (entry->Path != nullptr && strcmp(entry->Path, path) == 0) {
            // Holders keep the bytes they have; the next reader reads the file anew.
            KOR_FREE(entry->Path);
            entry->Path = nullptr;
            _VemDropIfUnheld(entry);
        }
        entry = next;
    }
}

void VemBeginImageFileRun() { gVemImageFileRun = true; }

void VemEndImageFileRun() {
    gVemImageFileRun = false;
    VEM_IMAGE_FILE* entry = gVemImageFiles;
    while (entry != nullptr) {
        VEM_IMAGE_FILE* next = entry->Next;
        _VemDropIfUnheld(entry);
        entry = next;
    }
}

uint64_t VemImageFileReads() { return gVemImageFileReads; }
