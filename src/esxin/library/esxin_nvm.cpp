// NVM access through the base drivers: the NVM-access record, the process-wide transaction
// states, the chunked native transfer with its busy retries and the error-number mapping.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "esxin_basedriver_records.h"
#include "esxin_nvm_transaction.h"
#include "esxin_os_status.h"
#include "kor_debug.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "kor_status.h"

namespace {

constexpr uint32_t KOR_DEBUG_ERROR = 0x4000;
constexpr uint32_t KOR_DEBUG_NVM = 0x80000;
// A busy driver (post-reset reconfiguration) is asked this often, this far apart.
constexpr uint32_t KOR_NVM_BUSY_ATTEMPTS = 120;
constexpr uint32_t KOR_NVM_BUSY_DELAY_MS = 500;

uint8_t g_KorNvmReadState = 0;
uint8_t g_KorNvmWriteState = 0;

const char* _KorStatusText(KOR_STATUS status) {
    const char* text = KorGetStatusCodeDescription(status);
    return text != nullptr ? text : "";
}

enum class KorNvmDirection { Read, Write };

// The record of a request of at most one callback chunk, kept on the caller's stack.
constexpr uint32_t KOR_NVM_SMALL_DATA = KOR_BD_NVM_CHUNK;
struct KorNvmSmallRecord {
    KOR_NVM_ACCESS_RECORD Header;
    uint8_t Data[KOR_NVM_SMALL_DATA + KOR_NVM_ACCESS_EXTRA];
};
static_assert(offsetof(KorNvmSmallRecord, Data) == KOR_NVM_ACCESS_HEADER, "data follows the header");

void _KorNvmFreeRecord(KOR_NVM_ACCESS_RECORD* record, KorNvmSmallRecord* small) {
    if (record != &small->Header) {
        KOR_FREE(record);
    }
}

// The callback record of this thread, kept from call to call instead of made per request. Its
// data bytes from `dirty` on are zero, as in a fresh record; a request clears only what an
// earlier one left beyond its own chunk, so the driver reads the same bytes as from a record
// cleared whole.
struct KorBdNvmScratch {
    KOR_BD_NVM_RECORD Record;
    uint32_t Dirty;
};
thread_local KorBdNvmScratch t_KorBdNvmScratch;

// Copies and clears of a chunk's bytes. A register request carries 1, 2 or 4 bytes and a
// shadow-RAM word 2, a request each: those sizes are copied in line instead of through the C
// library's general copy, a register's dword tested first.
inline void _KorNvmCopyBytes(uint8_t* to, const uint8_t* from, uint32_t count) {
    if (__builtin_expect(count == 4, 1)) {
        memcpy(to, from, 4);
        return;
    }
    switch (count) {
    case 1: *to = *from; return;
    case 2: memcpy(to, from, 2); return;
    case 4: memcpy(to, from, 4); return;
    default: memcpy(to, from, count); return;
    }
}

inline void _KorNvmZeroBytes(uint8_t* to, uint32_t count) {
    if (__builtin_expect(count == 4, 1)) {
        memset(to, 0, 4);
        return;
    }
    switch (count) {
    case 1: *to = 0; return;
    case 2: memset(to, 0, 2); return;
    case 4: memset(to, 0, 4); return;
    default: memset(to, 0, count); return;
    }
}

// Fills the thread's record for one chunk: header, the chunk's bytes (zeros without `data`), a
// preset status. In line in every sender.
__attribute__((always_inline)) inline KOR_BD_NVM_RECORD*
_KorBdNvmFill(uint32_t command, uint32_t config, uint32_t offset, const uint8_t* data, uint32_t chunk) {
    KorBdNvmScratch& scratch = t_KorBdNvmScratch;
    KOR_BD_NVM_RECORD* request = &scratch.Record;
    if (scratch.Dirty > chunk) {
        memset(request->Data + chunk, 0, scratch.Dirty - chunk);
    }
    scratch.Dirty = chunk;
    request->Zero = 0;
    request->Command = command;
    request->Config = config;
    request->Offset = offset;
    request->Length = chunk;
    if (data != nullptr) {
        _KorNvmCopyBytes(request->Data, data, chunk);
    } else {
        _KorNvmZeroBytes(request->Data, chunk);
    }
    request->Status = KOR_BD_STATUS_PRESET;
    return request;
}

// After the driver answered: a driver that wrote past the chunk (it names a longer length)
// leaves that much to be cleared by the next request.
__attribute__((always_inline)) inline void _KorBdNvmAnswered(const KOR_BD_NVM_RECORD* request) {
    KorBdNvmScratch& scratch = t_KorBdNvmScratch;
    if (request->Length > scratch.Dirty) {
        scratch.Dirty = request->Length < sizeof(request->Data) ? request->Length : (uint32_t)sizeof(request->Data);
    }
}

KOR_STATUS _KorBdNvmTransfer(KOR_BASE_DRIVER_INTERFACE* entry, uint64_t deviceHandle, const KOR_NVM_ACCESS_RECORD* head,
                             const uint8_t* in, uint8_t* out);

// Sends one NVM-access record to the adapter's driver: native by management call, legacy by
// ioctl on its descriptor.
KOR_STATUS _KorNvmSend(KorOsAdapter* adapter, KOR_NVM_ACCESS_RECORD* record, KOR_STATUS legacyDefault) {
    if (adapter->Location.Native != 0) {
        KOR_OS_DEVICE_CONTEXT* context = adapter->OsContext;
        return _KorOsSpecInvokeNvmAccessBaseDriverMethod(context != nullptr ? context->BaseDriver : nullptr,
                                                         context != nullptr ? context->DeviceHandle : 0, record);
    }
    errno = 0;
    if (_KorOsSpecLegacyNvmIoctl(adapter->ConnectionMarker, record) < 0) {
        return _KorOsSpecMapErrnoToStatus(errno, legacyDefault);
    }
    return KOR_SUCCESS;
}

// The request's Config field: the device id, the module, the transaction code and, for a
// write, the preservation.
uint32_t _KorNvmConfig(KorNvmDirection direction, const KorOsAdapter* adapter, uint32_t module, int32_t code,
                       uint32_t preservation) {
    uint32_t config = ((uint32_t)adapter->PciDeviceId << 16) | (module & 0xFF) | (uint32_t)code;
    if (direction == KorNvmDirection::Write) {
        config |= (preservation << 12) & 0x3000;
    }
    return config;
}

// After a failed request: the transaction state it leaves, and the debug line.
void _KorNvmFailed(KorNvmDirection direction, uint8_t* state, int32_t code, KOR_STATUS status, uint32_t module,
                   uint32_t offset, uint32_t length) {
    if (code == 0x100) {
        *state = 0;
    } else if (direction == KorNvmDirection::Write && code == 0x200 && status == KOR_FLASH_BUSY) {
        // The closing transfer may be repeated.
        *state = 1;
    }
    KorDebugPrint(KOR_DEBUG_NVM,
                  direction == KorNvmDirection::Read
                      ? "Error %d: Cannot read from NVM via Base Driver, module %d, offset 0x%X, data length %d.\n"
                      : "Error %d: Cannot write NVM via Base Driver, module %d, offset 0x%X, data length %d.\n",
                  errno, (int)module, offset, (int)length);
}

KOR_STATUS _KorNvmNativeChunkOfEither(KorNvmDirection direction, KorOsAdapter* adapter, uint32_t kind,
                                      uint32_t preservation, uint32_t module, uint32_t offset, void* data,
                                      uint32_t length, bool copyIn);

// The common path of NVM reads and writes. `data` is copied in for writes and out for reads.
KOR_STATUS _KorNvmCommand(KorNvmDirection direction, KorOsAdapter* adapter, uint32_t kind, uint32_t preservation,
                          uint32_t module, uint32_t offset, void* data, uint32_t length, bool copyIn) {
    if (!_KorOsSpecIsAdapterValid(adapter, __FILE__, __LINE__)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (adapter->ConnectionMarker < 0) {
        KorDebugPrint(KOR_DEBUG_NVM, "Error: Invalid driver file descriptor.\n");
        return KOR_INVALID_DRIVER_HANDLE;
    }
    if ((direction == KorNvmDirection::Read && data == nullptr && length != 0) ||
        length > UINT32_MAX - KOR_NVM_ACCESS_HEADER - KOR_NVM_ACCESS_EXTRA) {
        return KOR_INVALID_PARAMETER;
    }
    if (adapter->Location.Native != 0 && length <= KOR_BD_NVM_CHUNK) {
        // A native request of one chunk (every register access, flash word and NVM page).
        return _KorNvmNativeChunkOfEither(direction, adapter, kind, preservation, module, offset, data, length, copyIn);
    }
    // A longer request or a legacy one builds its record: on the stack for at most one chunk,
    // allocated for more. Either way every byte of the record is set below.
    KorNvmSmallRecord small;
    KOR_NVM_ACCESS_RECORD* record = &small.Header;
    if (length > KOR_NVM_SMALL_DATA) {
        record = (KOR_NVM_ACCESS_RECORD*)KOR_ALLOCATE(length + KOR_NVM_ACCESS_HEADER + KOR_NVM_ACCESS_EXTRA);
        if (record == nullptr) {
            KorDebugPrint(KOR_DEBUG_NVM, "Error: Can not allocate memory for IOCTL call structure.\n");
            return KOR_RESOURCE_ALLOCATION_FAILED;
        }
    }
    uint8_t* state = direction == KorNvmDirection::Read ? &g_KorNvmReadState : &g_KorNvmWriteState;
    const int32_t code = _KorNvmTransactionBits(kind, state);
    if (code < 0) {
        KorDebugPrint(KOR_DEBUG_NVM, "Error: Wrong IOCTL transaction type for current state.\n");
        _KorNvmFreeRecord(record, &small);
        return KOR_INVALID_PARAMETER;
    }
    record->Command = direction == KorNvmDirection::Read ? KOR_NVM_COMMAND_READ : KOR_NVM_COMMAND_WRITE;
    record->Config = _KorNvmConfig(direction, adapter, module, code, preservation);
    record->Offset = offset;
    record->Length = length;
    // The data goes in, or zeros where there is none (a read, an erase); then the spare tail.
    if (copyIn && data != nullptr) {
        memcpy(KorNvmRecordData(record), data, length);
    } else {
        memset(KorNvmRecordData(record), 0, length);
    }
    memset(KorNvmRecordData(record) + length, 0, KOR_NVM_ACCESS_EXTRA);

    const KOR_STATUS status = _KorNvmSend(
        adapter, record, direction == KorNvmDirection::Read ? KOR_FLASH_READ_FAILED : KOR_FLASH_WRITE_FAILED);
    if (status == KOR_SUCCESS) {
        if (direction == KorNvmDirection::Read) {
            memcpy(data, KorNvmRecordData(record), length);
        }
    } else {
        _KorNvmFailed(direction, state, code, status, module, offset, length);
    }
    _KorNvmFreeRecord(record, &small);
    return status;
}

}  // namespace

uint8_t* _KorOsSpecNvmReadState() { return &g_KorNvmReadState; }
uint8_t* _KorOsSpecNvmWriteState() { return &g_KorNvmWriteState; }

KOR_STATUS _KorOsSpecMapErrnoToStatus(int errorNumber, KOR_STATUS defaultStatus) {
    switch (errorNumber) {
    case EPERM:
    case EACCES: return KOR_FLASH_PROTECTED;
    case ESRCH: return KOR_NOT_IMPLEMENTED;
    case EBADF:
    case ENOTTY: return KOR_INVALID_DRIVER_HANDLE;
    case EAGAIN:
    case EBUSY: return KOR_FLASH_BUSY;
    case ENOMEM: return KOR_NOT_ENOUGH_SPACE;
    case EFAULT: return defaultStatus;
    case EINVAL: return KOR_INVALID_PARAMETER;
    default: return KOR_IO_DRIVER_CALL_FAILED;
    }
}

namespace {

// KOR_SUCCESS when the driver's interface is open, else why not.
KOR_STATUS _KorBdNvmInterfaceOpen(const KOR_BASE_DRIVER_INTERFACE* entry) {
    if (entry == nullptr) {
        KorDebugPrint(KOR_DEBUG_ERROR,
                      "_KorOsSpecInvokeNvmAccessBaseDriverMethod: Interface is NULL (probably it wasn't opened)\n");
        return KOR_BASE_DRIVER_NOT_CONNECTED;
    }
    if (entry->Handle == 0) {
        KorDebugPrint(
            KOR_DEBUG_ERROR,
            "_KorOsSpecInvokeNvmAccessBaseDriverMethod: Interface->Handle is NULL (probably it wasn't opened)\n");
        return KOR_BASE_DRIVER_NOT_CONNECTED;
    }
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _KorOsSpecInvokeNvmAccessBaseDriverMethod(KOR_BASE_DRIVER_INTERFACE* entry, uint64_t deviceHandle,
                                                     KOR_NVM_ACCESS_RECORD* record) {
    if (const KOR_STATUS open = _KorBdNvmInterfaceOpen(entry); open != KOR_SUCCESS) {
        return open;
    }
    if (record == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _KorBdNvmTransfer(entry, deviceHandle, record, KorNvmRecordData(record), KorNvmRecordData(record));
}

namespace {

// A chunk the driver did not answer with success: logs why and gives the status, or, for a busy
// driver with attempts left, waits and sets `again`.
KOR_STATUS _KorBdNvmChunkRefused(int result, const KOR_BD_NVM_RECORD* request, uint32_t command, uint32_t config,
                                 uint32_t offset, uint32_t done, uint32_t length, uint32_t chunk, uint32_t attempt,
                                 bool* again) {
    *again = false;
    if (result != 0 || request->Length == 0) {
        const KOR_STATUS status = KOR_IOCTL_FAILED;
        KorDebugPrint(KOR_DEBUG_NVM,
                      "_KorOsSpecInvokeNvmAccessBaseDriverMethod: Error while invoking NVM access method\n"
                      "Result = %d, CMD = 0x%X, CONFIG = 0x%X, OFFSET = 0x%X (0x%X + 0x%X)\n"
                      "LENGTH = %d (%d - %d), status = %d, KorStatus = %s\n",
                      result, command, config, offset + done, offset, done, (int)chunk, (int)length, (int)done,
                      (int)request->Status, _KorStatusText(status));
        return status;
    }
    if (request->Status == KOR_BD_STATUS_BUSY) {
        KorDebugPrint(KOR_DEBUG_NVM, "OS driver post-reset reconfiguration is in progress\n");
        if (attempt >= KOR_NVM_BUSY_ATTEMPTS) {
            KorDebugPrint(KOR_DEBUG_NVM, "OS driver has not completed post-reset reconfiguration process\n");
            return KOR_BASE_DRIVER_RECONFIGURING;
        }
        KorDelayMilliseconds(KOR_NVM_BUSY_DELAY_MS);
        *again = true;
        return KOR_FLASH_BUSY;
    }
    // Any other answer is a negated error number. One that is none (a positive value, or
    // 0x80000000, whose negation does not fit) maps as an unknown error.
    const int32_t answer = (int32_t)request->Status;
    const int errorNumber = answer < 0 && answer != INT32_MIN ? -answer : 0;
    const KOR_STATUS status = _KorOsSpecMapErrnoToStatus(errorNumber, KOR_IOCTL_FAILED);
    KorDebugPrint(KOR_DEBUG_NVM,
                  "_KorOsSpecInvokeNvmAccessBaseDriverMethod: NVM access failed, errno = %d, KorStatus = %s\n",
                  errorNumber, _KorStatusText(status));
    return status;
}

// One chunk of a transfer with its busy retries: `chunk` bytes at `offset + done` of a request of
// `length` bytes; `in` (zeros without it) goes out and the answered chunk comes back into
// `out` (dropped without it). In line in its two callers: a register request is one chunk.
__attribute__((always_inline)) inline KOR_STATUS _KorBdNvmSendChunk(KOR_BASE_DRIVER_INTERFACE* entry,
                                                                    uint64_t deviceHandle, uint32_t command,
                                                                    uint32_t config, uint32_t offset, uint32_t done,
                                                                    uint32_t length, const uint8_t* in, uint8_t* out,
                                                                    uint32_t chunk, uint32_t firstAttempt = 1) {
    for (uint32_t attempt = firstAttempt;; ++attempt) {
        KOR_BD_NVM_RECORD* request = _KorBdNvmFill(command, config, offset + done, in, chunk);
        const int result =
            _KorOsSpecInvokeBaseDriverCallback(entry->Handle, KOR_BD_CALLBACK_NVM, deviceHandle, request);
        _KorBdNvmAnswered(request);
        if (result == 0 && request->Length != 0 && request->Status == 0) {
            if (out != nullptr) {
                _KorNvmCopyBytes(out, request->Data, chunk);
            }
            return KOR_SUCCESS;
        }
        bool again = false;
        const KOR_STATUS status =
            _KorBdNvmChunkRefused(result, request, command, config, offset, done, length, chunk, attempt, &again);
        if (!again) {
            return status;
        }
    }
}

// The refusals of a native one-chunk request, out of the request's way. Each answers and logs as
// the whole path does.

// The transaction kind does not fit the direction's state.
__attribute__((noinline, cold)) KOR_STATUS _KorNvmWrongTransaction() {
    KorDebugPrint(KOR_DEBUG_NVM, "Error: Wrong IOCTL transaction type for current state.\n");
    return KOR_INVALID_PARAMETER;
}

// The adapter's driver interface is not open.
__attribute__((noinline, cold)) KOR_STATUS _KorNvmNativeNotOpen(KorNvmDirection direction,
                                                                const KOR_BASE_DRIVER_INTERFACE* entry, uint8_t* state,
                                                                int32_t code, uint32_t module, uint32_t offset,
                                                                uint32_t length) {
    const KOR_STATUS status = _KorBdNvmInterfaceOpen(entry);
    _KorNvmFailed(direction, state, code, status, module, offset, length);
    return status;
}

// The driver's first answer to the chunk in the thread's record was no success: a failed
// delivery or an error is logged and given, a busy driver is waited for and asked again.
__attribute__((noinline)) KOR_STATUS
_KorNvmNativeChunkRefused(KorNvmDirection direction, KOR_BASE_DRIVER_INTERFACE* entry, uint64_t deviceHandle,
                          int result, uint32_t command, uint32_t config, int32_t code, uint8_t* state, uint32_t module,
                          uint32_t offset, void* data, uint32_t length, const uint8_t* in) {
    uint8_t* out = direction == KorNvmDirection::Read ? static_cast<uint8_t*>(data) : nullptr;
    bool again = false;
    KOR_STATUS status =
        _KorBdNvmChunkRefused(result, &t_KorBdNvmScratch.Record, command, config, offset, 0, length, length, 1, &again);
    if (again) {
        // The whole path's loop from its second attempt on.
        status = _KorBdNvmSendChunk(entry, deviceHandle, command, config, offset, 0, length, in, out, length, 2);
        if (status == KOR_SUCCESS) {
            return KOR_SUCCESS;
        }
    }
    _KorNvmFailed(direction, state, code, status, module, offset, length);
    return status;
}

// _KorNvmCommand for a native request of at most one chunk, its adapter and parameters checked:
// the driver's record is filled from the caller's bytes (zeros where there are none) and a
// read's answer goes back to the caller, without the NVM-access record in between. In line in
// the read and write entries, so that a register request is one call into the OS layer.
template <KorNvmDirection Direction>
__attribute__((always_inline)) inline KOR_STATUS
_KorNvmNativeChunk(KorOsAdapter* adapter, uint32_t kind, uint32_t preservation, uint32_t module, uint32_t offset,
                   void* data, uint32_t length, bool copyIn) {
    uint8_t* state = Direction == KorNvmDirection::Read ? &g_KorNvmReadState : &g_KorNvmWriteState;
    const int32_t code = _KorNvmTransactionBits(kind, state);
    if (code < 0) {
        return _KorNvmWrongTransaction();
    }
    KOR_OS_DEVICE_CONTEXT* context = adapter->OsContext;
    KOR_BASE_DRIVER_INTERFACE* entry = context != nullptr ? context->BaseDriver : nullptr;
    if (entry == nullptr || entry->Handle == 0) {
        return _KorNvmNativeNotOpen(Direction, entry, state, code, module, offset, length);
    }
    if (length == 0) {
        return KOR_SUCCESS;
    }
    const uint32_t command = Direction == KorNvmDirection::Read ? KOR_NVM_COMMAND_READ : KOR_NVM_COMMAND_WRITE;
    const uint32_t config = _KorNvmConfig(Direction, adapter, module, code, preservation);
    const uint8_t* in = copyIn ? static_cast<const uint8_t*>(data) : nullptr;
    KOR_BD_NVM_RECORD* request = _KorBdNvmFill(command, config, offset, in, length);
    const int result =
        _KorOsSpecInvokeBaseDriverCallback(entry->Handle, KOR_BD_CALLBACK_NVM, context->DeviceHandle, request);
    _KorBdNvmAnswered(request);
    if (result == 0 && request->Length != 0 && request->Status == 0) {
        if (Direction == KorNvmDirection::Read) {
            _KorNvmCopyBytes(static_cast<uint8_t*>(data), request->Data, length);
        }
        return KOR_SUCCESS;
    }
    return _KorNvmNativeChunkRefused(Direction, entry, context->DeviceHandle, result, command, config, code, state,
                                     module, offset, data, length, in);
}

KOR_STATUS _KorNvmNativeChunkOfEither(KorNvmDirection direction, KorOsAdapter* adapter, uint32_t kind,
                                      uint32_t preservation, uint32_t module, uint32_t offset, void* data,
                                      uint32_t length, bool copyIn) {
    if (direction == KorNvmDirection::Read) {
        return _KorNvmNativeChunk<KorNvmDirection::Read>(adapter, kind, preservation, module, offset, data, length,
                                                         copyIn);
    }
    return _KorNvmNativeChunk<KorNvmDirection::Write>(adapter, kind, preservation, module, offset, data, length,
                                                      copyIn);
}

// True when _KorNvmCommand would take a request as one native chunk: the adapter's record
// stands, its driver connection is native and open, a read has a buffer and the request fits
// one chunk. Every other request goes the whole way, which answers and logs each refusal.
inline bool _KorNvmIsNativeChunk(KorNvmDirection direction, const KorOsAdapter* adapter, const void* data,
                                 uint32_t length) {
    return adapter != nullptr && adapter->ValidStamp == KorOsAdapterStamp(adapter) && adapter->ConnectionMarker >= 0 &&
           adapter->Location.Native != 0 && length <= KOR_BD_NVM_CHUNK &&
           (direction != KorNvmDirection::Read || data != nullptr || length == 0);
}

// The record's transfer in chunks of the driver's record, each with its busy retries: `in`
// (zeros without it) goes out, and every answered chunk comes back into `out` (dropped without
// it).
KOR_STATUS _KorBdNvmTransfer(KOR_BASE_DRIVER_INTERFACE* entry, uint64_t deviceHandle, const KOR_NVM_ACCESS_RECORD* head,
                             const uint8_t* in, uint8_t* out) {
    if (const KOR_STATUS open = _KorBdNvmInterfaceOpen(entry); open != KOR_SUCCESS) {
        return open;
    }
    KOR_STATUS status = KOR_SUCCESS;
    for (uint32_t done = 0; status == KOR_SUCCESS && done < head->Length;) {
        const uint32_t chunk = head->Length - done < KOR_BD_NVM_CHUNK ? head->Length - done : KOR_BD_NVM_CHUNK;
        status = _KorBdNvmSendChunk(entry, deviceHandle, head->Command, head->Config, head->Offset, done, head->Length,
                                    in != nullptr ? in + done : nullptr, out != nullptr ? out + done : nullptr, chunk);
        done += chunk;
    }
    return status;
}

}  // namespace

KOR_STATUS _KorBaseDriverNvmReadCommand(KorOsAdapter* adapter, uint32_t kind, uint32_t module, uint32_t offset,
                                        void* buffer, uint32_t length) {
    if (_KorNvmIsNativeChunk(KorNvmDirection::Read, adapter, buffer, length)) {
        return _KorNvmNativeChunk<KorNvmDirection::Read>(adapter, kind, 0, module, offset, buffer, length, false);
    }
    return _KorNvmCommand(KorNvmDirection::Read, adapter, kind, 0, module, offset, buffer, length, false);
}

KOR_STATUS _KorBaseDriverNvmWriteCommand(KorOsAdapter* adapter, uint32_t kind, uint32_t preservation, uint32_t module,
                                         uint32_t offset, const void* data, uint32_t length) {
    // An erase carries a length but no data.
    const bool copyIn = kind != 5 && data != nullptr;
    if (_KorNvmIsNativeChunk(KorNvmDirection::Write, adapter, data, length)) {
        return _KorNvmNativeChunk<KorNvmDirection::Write>(adapter, kind, preservation, module, offset,
                                                          const_cast<void*>(data), length, copyIn);
    }
    return _KorNvmCommand(KorNvmDirection::Write, adapter, kind, preservation, module, offset, const_cast<void*>(data),
                          length, copyIn);
}

KOR_STATUS _KorBaseDriverReadNvm(KorOsAdapter* adapter, uint32_t module, uint32_t offset, void* buffer,
                                 uint32_t length) {
    return _KorBaseDriverNvmReadCommand(adapter, 3, module, offset, buffer, length);
}

KOR_STATUS _KorBaseDriverReadEeprom16(KorOsAdapter* adapter, uint32_t wordIndex, uint16_t* word) {
    if (word == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _KorBaseDriverNvmReadCommand(adapter, 3, 0, 2 * wordIndex, word, sizeof(*word));
}

KOR_STATUS _KorBaseDriverWriteEeprom16(KorOsAdapter* adapter, uint32_t kind, uint32_t wordIndex, const uint16_t* word) {
    // Without a word only the transaction marker goes out, as one byte.
    return _KorBaseDriverNvmWriteCommand(adapter, kind, 0, 0, 2 * wordIndex, word, word != nullptr ? 2 : 1);
}

KOR_STATUS _KorBaseDriverEraseNvmModule(KorOsAdapter* adapter, uint32_t module, uint32_t length) {
    return _KorBaseDriverNvmWriteCommand(adapter, 5, 0, module, 0, nullptr, length);
}

KOR_STATUS _KorBaseDriverSendAqCommand(KorOsAdapter* adapter, uint16_t offset, const void* buffer, uint32_t length) {
    return _KorBaseDriverNvmWriteCommand(adapter, 7, 0, 0, offset, buffer, length);
}

KOR_STATUS _KorBaseDriverReadAqDescriptor(KorOsAdapter* adapter, uint16_t opcode, void* buffer, uint32_t length) {
    return _KorBaseDriverNvmReadCommand(adapter, opcode == 0 ? 7 : 6, 0, opcode, buffer, length);
}
