// The tool kernel driver's request record and the helpers the OS layer's tool-driver code
// shares: one 4104-byte record per call, its fields addressed by their byte offset from
// the start of the record (little-endian), and the management connection it travels on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "esxin_adapter_os.h"
#include "esxin_os_status.h"
#include "kor_types.h"

// Callback groups of the tool driver's management interface.
constexpr uint64_t KOR_ZT_CALLBACK_GENERAL = 16;
constexpr uint64_t KOR_ZT_CALLBACK_PCI = 17;
constexpr uint64_t KOR_ZT_CALLBACK_INTERRUPT = 18;
constexpr uint64_t KOR_ZT_CALLBACK_DEVICE = 19;

constexpr uint32_t KOR_ZT_REQUEST_SIZE = 4104;
constexpr uint32_t KOR_ZT_DATA_OFFSET = 16;

struct KOR_ZT_DRIVER_REQUEST {
    uint64_t FunctionCode;
    uint32_t DataSize;  // bytes from offset 16 that the function uses
    uint32_t Reserved;
    uint8_t Data[KOR_ZT_REQUEST_SIZE - KOR_ZT_DATA_OFFSET];
};
static_assert(sizeof(KOR_ZT_DRIVER_REQUEST) == KOR_ZT_REQUEST_SIZE, "tool-driver request is 4104 bytes");
static_assert(offsetof(KOR_ZT_DRIVER_REQUEST, DataSize) == 8, "data size at 8");
static_assert(offsetof(KOR_ZT_DRIVER_REQUEST, Data) == KOR_ZT_DATA_OFFSET, "data at 16");

// One management connection to the tool driver: the handle (0: not connected) and cookie.
struct KOR_ZT_DRIVER_CONNECTION {
    uint64_t Handle;
    uint64_t Cookie;
};

// Debug classes of the tool-driver and mapping code.
constexpr uint32_t KOR_ZT_DEBUG_ERROR = 0x4000;
constexpr uint32_t KOR_ZT_DEBUG_MAPPING = 0x200000;
constexpr uint32_t KOR_ZT_DEBUG_RESOURCE = 0x800200;

// ---- Request fields ---------------------------------------------------------------------
// A zeroed request for `function` using `dataSize` bytes of data.
inline void KorZtRequestInit(KOR_ZT_DRIVER_REQUEST* r, uint64_t function, uint32_t dataSize) {
    memset(r, 0, sizeof(*r));
    r->FunctionCode = function;
    r->DataSize = dataSize;
}

// The same for a request whose fields and answer all lie inside its declared data: only the
// header and those bytes are cleared. A register access sends one such request, thousands a
// flash page, and clearing the whole 4104 bytes each time cost more than the call itself.
inline void KorZtRequestInitData(KOR_ZT_DRIVER_REQUEST* r, uint64_t function, uint32_t dataSize) {
    const uint32_t used = dataSize < sizeof(r->Data) ? dataSize : (uint32_t)sizeof(r->Data);
    memset(r, 0, KOR_ZT_DATA_OFFSET + used);
    r->FunctionCode = function;
    r->DataSize = dataSize;
}

template <typename T>
inline T KorZtGet(const KOR_ZT_DRIVER_REQUEST* r, uint32_t offset) {
    static_assert(sizeof(T) <= 8, "fields are at most 8 bytes");
    T v{};
    if (offset >= KOR_ZT_DATA_OFFSET && offset + sizeof(T) <= KOR_ZT_REQUEST_SIZE) {
        memcpy(&v, reinterpret_cast<const uint8_t*>(r) + offset, sizeof(T));
    }
    return v;
}

template <typename T>
inline void KorZtPut(KOR_ZT_DRIVER_REQUEST* r, uint32_t offset, T v) {
    static_assert(sizeof(T) <= 8, "fields are at most 8 bytes");
    if (offset >= KOR_ZT_DATA_OFFSET && offset + sizeof(T) <= KOR_ZT_REQUEST_SIZE) {
        memcpy(reinterpret_cast<uint8_t*>(r) + offset, &v, sizeof(T));
    }
}

// Copies `length` bytes to or from the record at `offset`, bounded by the record.
inline void KorZtPutBytes(KOR_ZT_DRIVER_REQUEST* r, uint32_t offset, const void* data, size_t length) {
    if (offset >= KOR_ZT_DATA_OFFSET && offset <= KOR_ZT_REQUEST_SIZE && length <= KOR_ZT_REQUEST_SIZE - offset) {
        memcpy(reinterpret_cast<uint8_t*>(r) + offset, data, length);
    }
}
inline void KorZtGetBytes(const KOR_ZT_DRIVER_REQUEST* r, uint32_t offset, void* data, size_t length) {
    if (offset >= KOR_ZT_DATA_OFFSET && offset <= KOR_ZT_REQUEST_SIZE && length <= KOR_ZT_REQUEST_SIZE - offset) {
        memcpy(data, reinterpret_cast<const uint8_t*>(r) + offset, length);
    }
}

inline void KorZtPutLocation(KOR_ZT_DRIVER_REQUEST* r, uint32_t offset, const KOR_DEVICE_LOCATION& location) {
    KorZtPutBytes(r, offset, &location, sizeof(location));
}

// ---- Calls ----------------------------------------------------------------------------------
// Sends one request over `connection`. 1 for an unknown callback id or a NULL request,
// 0xC86A8022 when the connection is not open, 0xC86A2017 when the invoke fails, else 0.
KOR_STATUS _KorOsSpecInvokeMgmtZtDriverMethod(const KOR_ZT_DRIVER_CONNECTION* connection, uint64_t callbackId,
                                              KOR_ZT_DRIVER_REQUEST* request);
// The same over the process's own connection.
KOR_STATUS _KorZtInvoke(uint64_t callbackId, KOR_ZT_DRIVER_REQUEST* request);
// The process's connection record (its handle lives in the OS-layer state).
KOR_ZT_DRIVER_CONNECTION _KorZtProcessConnection();
