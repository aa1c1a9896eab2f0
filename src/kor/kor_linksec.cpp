// The adapter's LinkSec configuration record and the caller's keys (kor_linksec.h).
#include "kor_linksec.h"

#include <cstring>

#include "kor_adapter.h"

namespace {

KorAdapter* _KorLinkSecAdapter(KOR_ADAPTER_HANDLE handle) {
    return KorIsAdapterHandleValid(handle) ? _KorGetAdapterFromHandle(handle) : nullptr;
}

}  // namespace

KOR_STATUS KorSetLinkSecKeys(KOR_ADAPTER_HANDLE handle, const uint8_t* transmitKey, const uint8_t* receiveKey) {
    KorAdapter* adapter = _KorLinkSecAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (transmitKey == nullptr || receiveKey == nullptr) {
        return 1;
    }
    memcpy(adapter->LinkSec.TransmitKey, transmitKey, KOR_LINKSEC_KEY_BYTES);
    memcpy(adapter->LinkSec.ReceiveKey, receiveKey, KOR_LINKSEC_KEY_BYTES);
    adapter->LinkSec.KeysSupplied = 1;
    adapter->LinkSec.Initialized = 0;
    return KOR_SUCCESS;
}

KOR_STATUS KorClearLinkSecConfiguration(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = _KorLinkSecAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_LINKSEC_CONFIGURATION cleared = {};
    if (adapter->LinkSec.KeysSupplied != 0) {
        memcpy(cleared.TransmitKey, adapter->LinkSec.TransmitKey, KOR_LINKSEC_KEY_BYTES);
        memcpy(cleared.ReceiveKey, adapter->LinkSec.ReceiveKey, KOR_LINKSEC_KEY_BYTES);
        cleared.KeysSupplied = 1;
    }
    adapter->LinkSec = cleared;
    return KOR_SUCCESS;
}

KOR_STATUS KorGetLinkSecConfiguration(KOR_ADAPTER_HANDLE handle, KOR_LINKSEC_CONFIGURATION* configuration) {
    KorAdapter* adapter = _KorLinkSecAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (configuration == nullptr) {
        return 1;
    }
    *configuration = adapter->LinkSec;
    return KOR_SUCCESS;
}
