// The messages between a 40-gigabit PF and its VFs through the adapter's PF/VF mailbox
// (selk_i_vf.h): one slot per VF number with a message window and a length register in each
// direction, both ends reached through the PF's register window.
#include <cstring>

#include "kor_debug.h"
#include "kor_os.h"
#include "selk_i.h"
#include "selk_i_internal.h"
#include "selk_i_vf.h"
#include "shared/pe/selkiw_vchnl_mailbox.h"

namespace {

constexpr uint32_t kTraceVf = 0x200;
constexpr uint32_t kDwordBytes = 4;
// A sender waits this often, this far apart, for its slot to be taken.
constexpr uint32_t kSlotPolls = 10;
constexpr uint32_t kSlotPollMs = 1;

struct Slot {
    uint32_t Window;
    uint32_t Length;
};

Slot _KorSelkSlot(uint32_t n, bool toPf) {
    if (toPf) {
        return {SELKIW_REG_MBX_TO_PF_WINDOW + n * SELKIW_MBX_SLOT_STRIDE,
                SELKIW_REG_MBX_TO_PF_LENGTH + kDwordBytes * n};
    }
    return {SELKIW_REG_MBX_TO_VF_WINDOW + n * SELKIW_MBX_SLOT_STRIDE, SELKIW_REG_MBX_TO_VF_LENGTH + kDwordBytes * n};
}

void _KorSelkPut32(uint8_t* at, uint32_t value) {
    for (uint32_t b = 0; b < kDwordBytes; ++b) {
        at[b] = (uint8_t)(value >> (8 * b));
    }
}

uint32_t _KorSelkGet32(const uint8_t* at) {
    return (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24;
}

KOR_STATUS _KorSelkPutMessage(KorAdapter* pf, uint32_t n, bool toPf, const void* payload, uint16_t length) {
    if (n >= KOR_SELK_MAX_VFS || length > KOR_SELK_VF_MSG_MAX_PAYLOAD) {
        return KOR_INVALID_PARAMETER;
    }
    const Slot slot = _KorSelkSlot(n, toPf);
    uint32_t polls = 0;
    while (_KorSelkReadOr(pf, slot.Length, 1) != 0) {
        if (++polls > kSlotPolls) {
            return KOR_TIMEOUT_ERROR;
        }
        KorDelayMilliseconds(kSlotPollMs);
    }
    uint8_t bytes[KOR_SELK_VF_MSG_MAX_BYTES] = {};
    _KorSelkPut32(bytes, toPf ? KOR_SELK_VF_MSG_TO_PF : KOR_SELK_VF_MSG_TO_VF);
    _KorSelkPut32(bytes + 4, length);
    _KorSelkPut32(bytes + 8, KOR_SELK_VF_MSG_KIND);
    _KorSelkPut32(bytes + 12, n);
    memcpy(bytes + KOR_SELK_VF_MSG_HEADER_BYTES, payload, length);
    const uint32_t total = KOR_SELK_VF_MSG_HEADER_BYTES + length;
    for (uint32_t at = 0; at < total; at += kDwordBytes) {
        _KorSelkWrite(pf, slot.Window + at, _KorSelkGet32(bytes + at));
    }
    return _KorSelkWrite(pf, slot.Length, total);
}

// The message standing in slot n toward `toPf`'s end, when it is one of these messages: checked
// before anything of it is handed on, then the slot freed. A message of another owner (the
// protocol engine's) is left where it stands.
bool _KorSelkTakeMessage(KorAdapter* pf, uint32_t n, bool toPf, void* buffer, uint16_t capacity, uint16_t* length,
                         KOR_STATUS* status) {
    const Slot slot = _KorSelkSlot(n, toPf);
    const uint32_t total = _KorSelkReadOr(pf, slot.Length, 0);
    if (total == 0) {
        return false;
    }
    uint8_t header[KOR_SELK_VF_MSG_HEADER_BYTES];
    for (uint32_t at = 0; at < sizeof(header); at += kDwordBytes) {
        _KorSelkPut32(header + at, _KorSelkReadOr(pf, slot.Window + at, 0));
    }
    uint32_t payload = 0;
    switch (_KorSelkCheckVfMessage(header, total, toPf, n, capacity, &payload)) {
    case KOR_SELK_VF_MSG_VERDICT::Foreign: return false;
    case KOR_SELK_VF_MSG_VERDICT::Refused:
        KorDebugPrint(kTraceVf, "_KorSelkTakeMessage: refused a message of %u bytes in slot %u\n", total, n);
        *status = KOR_INVALID_PARAMETER;
        break;
    case KOR_SELK_VF_MSG_VERDICT::TooLong:
        KorDebugPrint(kTraceVf, "_KorSelkTakeMessage: a message of %u bytes does not fit the buffer of %u\n",
                      total - KOR_SELK_VF_MSG_HEADER_BYTES, capacity);
        *status = KOR_NOT_ENOUGH_SPACE;
        break;
    case KOR_SELK_VF_MSG_VERDICT::Good: {
        uint8_t bytes[KOR_SELK_VF_MSG_MAX_PAYLOAD + kDwordBytes] = {};
        for (uint32_t at = 0; at < payload; at += kDwordBytes) {
            _KorSelkPut32(bytes + at, _KorSelkReadOr(pf, slot.Window + KOR_SELK_VF_MSG_HEADER_BYTES + at, 0));
        }
        memcpy(buffer, bytes, payload);
        *length = (uint16_t)payload;
        *status = KOR_SUCCESS;
        break;
    }
    }
    _KorSelkWrite(pf, slot.Length, 0);
    return true;
}

// The receive frame: up to KOR_SELK_VF_MSG_TRIES looks KOR_SELK_VF_MSG_TRY_MS apart at the
// slots from `first` to `last`; the first message taken ends it.
KOR_STATUS _KorSelkReceive(KorAdapter* pf, uint32_t first, uint32_t last, bool toPf, void* buffer, uint16_t* length) {
    if (length == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const uint16_t capacity = *length;
    for (uint32_t attempt = 0; attempt < KOR_SELK_VF_MSG_TRIES; ++attempt) {
        if (attempt != 0) {
            KorDelayMilliseconds(KOR_SELK_VF_MSG_TRY_MS);
        }
        const uint32_t pending = toPf ? _KorSelkReadOr(pf, SELKIW_REG_MBX_PENDING, 0) : ~0u;
        for (uint32_t n = first; n <= last; ++n) {
            KOR_STATUS status = KOR_SUCCESS;
            if ((pending & (1u << n)) != 0 && _KorSelkTakeMessage(pf, n, toPf, buffer, capacity, length, &status)) {
                return status;
            }
        }
    }
    return KOR_TIMEOUT_ERROR;
}

KOR_SELK_VF* _KorSelkVfOf(KOR_VF_OBJECT* vf) { return static_cast<KOR_SELK_VF*>(vf->ModuleData); }

}  // namespace

KOR_SELK_VF_MSG_VERDICT _KorSelkCheckVfMessage(const uint8_t* header, uint32_t total, bool toPf, uint32_t n,
                                               uint16_t capacity, uint32_t* payload) {
    if (header == nullptr || total < KOR_SELK_VF_MSG_HEADER_BYTES ||
        _KorSelkGet32(header) != (toPf ? KOR_SELK_VF_MSG_TO_PF : KOR_SELK_VF_MSG_TO_VF) ||
        _KorSelkGet32(header + 8) != KOR_SELK_VF_MSG_KIND) {
        return KOR_SELK_VF_MSG_VERDICT::Foreign;
    }
    const uint32_t length = _KorSelkGet32(header + 4);
    if (total > KOR_SELK_VF_MSG_MAX_BYTES || length != total - KOR_SELK_VF_MSG_HEADER_BYTES ||
        _KorSelkGet32(header + 12) != n) {
        return KOR_SELK_VF_MSG_VERDICT::Refused;
    }
    if (length > capacity) {
        return KOR_SELK_VF_MSG_VERDICT::TooLong;
    }
    *payload = length;
    return KOR_SELK_VF_MSG_VERDICT::Good;
}

KOR_STATUS _KorSelkVfSendMessageToPf(KOR_VF_OBJECT* vf, const void* message, uint16_t length) {
    KOR_SELK_VF* v = vf != nullptr ? _KorSelkVfOf(vf) : nullptr;
    if (v == nullptr || message == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return _KorSelkPutMessage(v->Pf, v->Hw->VfNumber, true, message, length);
}

KOR_STATUS _KorSelkPfReceiveMessageFromVf(KOR_ADAPTER_HANDLE handle, void* message, uint16_t* length) {
    KorAdapter* pf = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &pf, &context) || message == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return _KorSelkReceive(pf, 0, KOR_SELK_MAX_VFS - 1, true, message, length);
}

KOR_STATUS _KorSelkPfSendMessageToVf(KOR_ADAPTER_HANDLE handle, uint32_t n, const void* message, uint16_t length) {
    KorAdapter* pf = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &pf, &context) || message == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return _KorSelkPutMessage(pf, n, false, message, length);
}

KOR_STATUS _KorSelkVfReceiveMessageFromPf(KOR_VF_OBJECT* vf, void* message, uint16_t* length) {
    KOR_SELK_VF* v = vf != nullptr ? _KorSelkVfOf(vf) : nullptr;
    if (v == nullptr || message == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return _KorSelkReceive(v->Pf, v->Hw->VfNumber, v->Hw->VfNumber, false, message, length);
}
