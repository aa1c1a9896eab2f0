// The plain public operations, generated from the slot list: each validates the handle,
// checks its required arguments, and calls its slot with the caller's arguments unchanged,
// or gives its empty-slot answer. Also the slot name table and the few hand-written
// operations that follow the same frame under other rules.
#include <cstring>

#include "kor_adapter.h"

// A required argument of the list is a pointer that must not be null or a size or count that
// must not be zero; the list writes them as plain truth tests (a1 && a2).
#define KOR_OP(pos, name, ret, params, args, invalid, check, argAnswer, empty) \
    ret Kor##name params {                                                     \
        if (!KorIsAdapterHandleValid(h)) {                                     \
            return (ret)(invalid);                                             \
        }                                                                      \
        if (!(check)) {                                                        \
            return (ret)(argAnswer);                                           \
        }                                                                      \
        KorAdapter* adapter = _KorGetAdapterFromHandle(h);                     \
        if (adapter->Operations.name == nullptr) {                             \
            return (ret)(empty);                                               \
        }                                                                      \
        return adapter->Operations.name args;                                  \
    }
#define KOR_OP_OWN(pos, name, ret, params)
#define KOR_OP_RESERVED(pos)
#include "kor_operations.def"
#undef KOR_OP
#undef KOR_OP_OWN
#undef KOR_OP_RESERVED

namespace {

struct KOR_OPERATION_NAME {
    const char* Name;
    bool Reserved;
};

constexpr KOR_OPERATION_NAME KOR_OPERATION_NAMES[] = {
#define KOR_OP(pos, name, ret, params, args, invalid, check, argAnswer, empty) {#name, false},
#define KOR_OP_OWN(pos, name, ret, params) {#name, false},
#define KOR_OP_RESERVED(pos) {"Reserved" #pos, true},
#include "kor_operations.def"
#undef KOR_OP
#undef KOR_OP_OWN
#undef KOR_OP_RESERVED
};
static_assert(sizeof(KOR_OPERATION_NAMES) / sizeof(KOR_OPERATION_NAMES[0]) == KOR_ADAPTER_OPERATION_COUNT,
              "one name per position");

}  // namespace

void* _KorGetOperationSlot(const KOR_ADAPTER_OPERATIONS* operations, uint32_t position) {
    if (operations == nullptr || position >= KOR_ADAPTER_OPERATION_COUNT) {
        return nullptr;
    }
    void* slot = nullptr;
    memcpy(&slot, reinterpret_cast<const uint8_t*>(operations) + position * sizeof(void*), sizeof(slot));
    return slot;
}

const char* KorGetOperationName(uint32_t position) {
    return position < KOR_ADAPTER_OPERATION_COUNT ? KOR_OPERATION_NAMES[position].Name : nullptr;
}

bool KorIsReservedOperation(uint32_t position) {
    return position < KOR_ADAPTER_OPERATION_COUNT && KOR_OPERATION_NAMES[position].Reserved;
}

KOR_STATUS _KorCallReservedOperation(KOR_ADAPTER_HANDLE handle, uint32_t position, void* argument) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (!KorIsReservedOperation(position)) {
        return KOR_INVALID_PARAMETER;
    }
    void* slot = _KorGetOperationSlot(&_KorGetAdapterFromHandle(handle)->Operations, position);
    if (slot == nullptr) {
        return KOR_NOT_IMPLEMENTED;
    }
    KOR_RESERVED_OPERATION operation = nullptr;
    memcpy(&operation, &slot, sizeof(operation));
    return operation(handle, argument);
}

bool KorIsPciCsrAccessSupported(KOR_ADAPTER_HANDLE h) {
    KorAdapter* adapter = _KorGetAdapterFromHandle(h);
    if (adapter->Operations.IsPciCsrAccessSupported == nullptr) {
        return false;
    }
    return adapter->Operations.IsPciCsrAccessSupported(h);
}

KOR_STATUS KorGetInvmVersion(KOR_ADAPTER_HANDLE h, void* version) {
    KorAdapter* adapter = _KorGetAdapterFromHandle(h);
    if (adapter->Operations.GetInvmVersion == nullptr) {
        return KOR_NOT_IMPLEMENTED;
    }
    return adapter->Operations.GetInvmVersion(h, version);
}

KOR_STATUS _KorForceAccessToFlashByRegisters(KOR_ADAPTER_HANDLE h, bool force) {
    if (!KorIsAdapterHandleValid(h)) {
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(h);
    if (adapter->Operations.ForceAccessToFlashByRegisters == nullptr) {
        return KOR_NOT_IMPLEMENTED;
    }
    return adapter->Operations.ForceAccessToFlashByRegisters(h, force);
}
