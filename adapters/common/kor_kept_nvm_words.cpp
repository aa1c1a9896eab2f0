// The record of NVM words still to be put back: a fixed table keyed by PCI location and word,
// under one lock.
#include "kor_kept_nvm_words.h"

#include <pthread.h>

namespace {

struct KOR_KEPT_NVM_WORD {
    bool Used;
    KOR_DEVICE_LOCATION Location;
    uint32_t Word;
    uint16_t Value;
};

KOR_KEPT_NVM_WORD gKept[KOR_KEPT_NVM_WORD_RECORDS];
pthread_mutex_t gKeptLock = PTHREAD_MUTEX_INITIALIZER;

bool _KorKeptSameLocation(const KOR_DEVICE_LOCATION& a, const KOR_DEVICE_LOCATION& b) {
    return a.Segment == b.Segment && a.Bus == b.Bus && a.DeviceFunction == b.DeviceFunction &&
           a.VirtualFunction == b.VirtualFunction;
}

bool _KorKeptLocation(KOR_ADAPTER_HANDLE handle, KOR_DEVICE_LOCATION* location) {
    *location = {};
    return KorGetAdapterLocation(handle, location) == KOR_SUCCESS;
}

bool _KorKeptMatches(const KOR_KEPT_NVM_WORD& record, const KOR_DEVICE_LOCATION& location, uint32_t word) {
    return record.Used && record.Word == word && _KorKeptSameLocation(record.Location, location);
}

}  // namespace

bool KorKeepNvmWord(KOR_ADAPTER_HANDLE handle, uint32_t word, uint16_t value) {
    KOR_DEVICE_LOCATION location;
    if (!_KorKeptLocation(handle, &location)) {
        return false;
    }
    pthread_mutex_lock(&gKeptLock);
    KOR_KEPT_NVM_WORD* free = nullptr;
    bool kept = false;
    for (KOR_KEPT_NVM_WORD& record : gKept) {
        if (_KorKeptMatches(record, location, word)) {
            kept = true;  // the older record holds the value from before the first change
            break;
        }
        if (!record.Used && free == nullptr) {
            free = &record;
        }
    }
    if (!kept && free != nullptr) {
        *free = KOR_KEPT_NVM_WORD{true, location, word, value};
        kept = true;
    }
    pthread_mutex_unlock(&gKeptLock);
    return kept;
}

bool KorGetKeptNvmWord(KOR_ADAPTER_HANDLE handle, uint32_t word, uint16_t* value) {
    KOR_DEVICE_LOCATION location;
    if (value == nullptr || !_KorKeptLocation(handle, &location)) {
        return false;
    }
    bool found = false;
    pthread_mutex_lock(&gKeptLock);
    for (const KOR_KEPT_NVM_WORD& record : gKept) {
        if (_KorKeptMatches(record, location, word)) {
            *value = record.Value;
            found = true;
            break;
        }
    }
    pthread_mutex_unlock(&gKeptLock);
    return found;
}

void KorForgetNvmWord(KOR_ADAPTER_HANDLE handle, uint32_t word) {
    KOR_DEVICE_LOCATION location;
    if (!_KorKeptLocation(handle, &location)) {
        return;
    }
    pthread_mutex_lock(&gKeptLock);
    for (KOR_KEPT_NVM_WORD& record : gKept) {
        if (_KorKeptMatches(record, location, word)) {
            record.Used = false;
        }
    }
    pthread_mutex_unlock(&gKeptLock);
}

uint32_t KorListKeptNvmWords(KOR_ADAPTER_HANDLE handle, uint32_t* words, uint32_t capacity) {
    KOR_DEVICE_LOCATION location;
    if (!_KorKeptLocation(handle, &location)) {
        return 0;
    }
    uint32_t count = 0;
    pthread_mutex_lock(&gKeptLock);
    for (const KOR_KEPT_NVM_WORD& record : gKept) {
        if (record.Used && _KorKeptSameLocation(record.Location, location)) {
            if (words != nullptr && count < capacity) {
                words[count] = record.Word;
            }
            count++;
        }
    }
    pthread_mutex_unlock(&gKeptLock);
    return count;
}
