// Accessors of the adapter record: MAC type, flags, module context, identity, location,
// extended flag and access mode.
#include "kor_adapter.h"

KOR_MAC_TYPE KorGetMacType(KOR_ADAPTER_HANDLE handle) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_MAC_TYPE_NONE;
    }
    return _KorGetAdapterFromHandle(handle)->MacType;
}

KOR_STATUS KorGetInitFlags(KOR_ADAPTER_HANDLE handle, uint32_t* flags) {
    if (!KorIsAdapterHandleValid(handle) || flags == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *flags = _KorGetAdapterFromHandle(handle)->InitFlags;
    return KOR_SUCCESS;
}

void* KorGetAdapterInterface(KOR_ADAPTER_HANDLE handle) {
    if (!KorIsAdapterHandleValid(handle)) {
        return nullptr;
    }
    return _KorGetAdapterFromHandle(handle)->ModuleContext;
}

KOR_STATUS KorGetVendorInformation(KOR_ADAPTER_HANDLE handle, KOR_VENDOR_INFORMATION* information) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (information == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *information = _KorGetAdapterFromHandle(handle)->VendorInformation;
    return KOR_SUCCESS;
}

KOR_STATUS KorGetAdapterLocation(KOR_ADAPTER_HANDLE handle, KOR_DEVICE_LOCATION* location) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (location == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *location = _KorGetAdapterFromHandle(handle)->Location;
    return KOR_SUCCESS;
}

bool _KorGetAdapterExtendedFlag(KOR_ADAPTER_HANDLE handle) {
    if (!KorIsAdapterHandleValid(handle)) {
        return false;
    }
    return _KorGetAdapterFromHandle(handle)->ExtendedFlag != 0;
}

KOR_STATUS KorGetAdapterAccessMode(KorAdapter* adapter, uint32_t* mode) {
    if (!KorIsAdapterHandleValidEx(adapter, __FILE__, __LINE__)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (mode == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *mode = adapter->ConnectionKind;
    return KOR_SUCCESS;
}

KOR_STATUS KorSetAdapterAccessMode(KorAdapter* adapter, uint32_t mode) {
    if (!KorIsAdapterHandleValidEx(adapter, __FILE__, __LINE__)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (mode != 0 && mode != 1 && mode != 3) {
        return KOR_INVALID_PARAMETER;
    }
    adapter->ConnectionKind = mode;
    return KOR_SUCCESS;
}
