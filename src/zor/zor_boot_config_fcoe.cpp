// The entries of a port's FCoE boot target table: target WWPN, value, identifier and boot
// order, each set by reading the table, changing the entry and writing the table back.
//
// Table bytes (word n holds bytes 2n low, 2n + 1 high): an 8-byte header, then entries 1-4 of
// 16 bytes: the WWPN (8 bytes), a 16-bit value, a 16-bit identifier, the order byte and three
// bytes left as they are.
#include <cstring>

#include "kor_adapter.h"
#include "kor_os.h"
#include "zor_boot_config.h"
#include "zor_value_text.h"

namespace {

constexpr uint32_t kBcfFcoeHeaderBytes = 8;
constexpr uint32_t kBcfFcoeEntryBytes = 16;
constexpr uint32_t kBcfFcoeWwpn = 0;
constexpr uint32_t kBcfFcoeValue = 8;
constexpr uint32_t kBcfFcoeId = 10;
constexpr uint32_t kBcfFcoeOrder = 12;
constexpr uint32_t kBcfWwnTextRoom = 24;
constexpr uint32_t kBcfMaxAdapters = 128;

struct BcfFcoeTable {
    uint16_t Words[BCF_FCOE_TABLE_WORDS];
};

uint8_t _BcfTableByte(const BcfFcoeTable* table, uint32_t at) {
    const uint16_t word = table->Words[at / 2];
    return (uint8_t)(at % 2 == 0 ? word : word >> 8);
}

void _BcfSetTableByte(BcfFcoeTable* table, uint32_t at, uint8_t value) {
    uint16_t& word = table->Words[at / 2];
    word = at % 2 == 0 ? (uint16_t)((word & 0xFF00) | value) : (uint16_t)((word & 0x00FF) | value << 8);
}

uint32_t _BcfEntryAt(uint32_t index, uint32_t field) {
    return kBcfFcoeHeaderBytes + (index - 1) * kBcfFcoeEntryBytes + field;
}

uint16_t _BcfTableHalf(const BcfFcoeTable* table, uint32_t at) {
    return (uint16_t)(_BcfTableByte(table, at) | _BcfTableByte(table, at + 1) << 8);
}

void _BcfSetTableHalf(BcfFcoeTable* table, uint32_t at, uint16_t value) {
    _BcfSetTableByte(table, at, (uint8_t)value);
    _BcfSetTableByte(table, at + 1, (uint8_t)(value >> 8));
}

bool _BcfIsEntryIndex(uint32_t index) { return index >= 1 && index <= BCF_FCOE_ENTRIES; }

// The table of the handle's port when the index names an entry.
BCF_STATUS _BcfReadTable(const BCF_HANDLE* handle, uint32_t index, BcfFcoeTable* table) {
    if (handle == nullptr || !_BcfIsEntryIndex(index)) {
        return BCF_BAD_ARGUMENT;
    }
    return BcfReadFcoeTargetTable(handle, table->Words);
}

BCF_STATUS _BcfGetHalf(const BCF_HANDLE* handle, uint32_t index, uint32_t field, uint16_t* value) {
    if (value == nullptr) {
        return BCF_BAD_ARGUMENT;
    }
    BcfFcoeTable table = {};
    const BCF_STATUS status = _BcfReadTable(handle, index, &table);
    if (status == BCF_SUCCESS) {
        *value = _BcfTableHalf(&table, _BcfEntryAt(index, field));
    }
    return status;
}

BCF_STATUS _BcfSetHalf(const BCF_HANDLE* handle, uint32_t index, uint32_t field, uint16_t value) {
    BcfFcoeTable table = {};
    const BCF_STATUS status = _BcfReadTable(handle, index, &table);
    if (status != BCF_SUCCESS) {
        return status;
    }
    _BcfSetTableHalf(&table, _BcfEntryAt(index, field), value);
    return BcfWriteFcoeTargetTable(handle, table.Words);
}

bool _BcfIsFcoeCapable(const BCF_HANDLE* handle) {
    uint16_t capabilities = 0;
    return BcfReadWord(handle, BCF_WORD_BOOT_CAPABILITIES, &capabilities) == BCF_SUCCESS &&
           (capabilities & BCF_CAP_FCOE) == BCF_CAP_FCOE;
}

// Sets order 0 on every entry whose order is one of `orders` (0 entries stand for none);
// true when an entry changed.
bool _BcfClearOrders(BcfFcoeTable* table, const uint8_t orders[BCF_FCOE_ENTRIES], uint32_t keep) {
    bool changed = false;
    for (uint32_t i = 1; i <= BCF_FCOE_ENTRIES; ++i) {
        const uint8_t order = _BcfTableByte(table, _BcfEntryAt(i, kBcfFcoeOrder));
        if (i == keep || order == 0) {
            continue;
        }
        for (uint32_t j = 0; j < BCF_FCOE_ENTRIES; ++j) {
            if (orders[j] == order) {
                _BcfSetTableByte(table, _BcfEntryAt(i, kBcfFcoeOrder), 0);
                changed = true;
                break;
            }
        }
    }
    return changed;
}

// The other FCoE-capable ports of the system give up the orders the changed table holds.
BCF_STATUS _BcfClearOrdersElsewhere(const BCF_HANDLE* handle, const BcfFcoeTable* changed) {
    uint8_t orders[BCF_FCOE_ENTRIES] = {};
    for (uint32_t i = 1; i <= BCF_FCOE_ENTRIES; ++i) {
        orders[i - 1] = _BcfTableByte(changed, _BcfEntryAt(i, kBcfFcoeOrder));
    }
    BCF_HANDLE* handles = (BCF_HANDLE*)KOR_ALLOCATE(sizeof(BCF_HANDLE) * kBcfMaxAdapters);
    if (handles == nullptr) {
        return BCF_ACCESS_FAILED;
    }
    memset(handles, 0, sizeof(BCF_HANDLE) * kBcfMaxAdapters);
    uint32_t count = 0;
    BCF_STATUS status = BcfEnumerateAdapters(kBcfMaxAdapters, handles, &count);
    if (status == BCF_SUCCESS) {
        KOR_DEVICE_LOCATION own = {};
        const bool located = KorGetAdapterLocation(handle->Adapter, &own) == KOR_SUCCESS;
        for (uint32_t i = 0; i < count && status == BCF_SUCCESS; ++i) {
            KOR_DEVICE_LOCATION location = {};
            const bool same = located && KorGetAdapterLocation(handles[i].Adapter, &location) == KOR_SUCCESS &&
                              memcmp(&location, &own, sizeof own) == 0 && handles[i].Port == handle->Port;
            if (same || !_BcfIsFcoeCapable(&handles[i])) {
                continue;  // the changed table is written afterwards
            }
            BcfFcoeTable table = {};
            status = BcfReadFcoeTargetTable(&handles[i], table.Words);
            if (status == BCF_SUCCESS && _BcfClearOrders(&table, orders, 0)) {
                status = BcfWriteFcoeTargetTable(&handles[i], table.Words);
            }
        }
        BcfReleaseAdapters(count, handles);
    }
    KOR_FREE(handles);
    return status;
}

}  // namespace

BCF_STATUS BcfSetFcoeTargetWwpn(const BCF_HANDLE* handle, uint32_t index, const char* text) {
    uint8_t wwpn[8] = {};
    if (text == nullptr || _ZorParseWwn(text, wwpn) != ZOR_SUCCESS) {
        return BCF_BAD_ARGUMENT;  // the table stays as it is
    }
    BcfFcoeTable table = {};
    const BCF_STATUS status = _BcfReadTable(handle, index, &table);
    if (status != BCF_SUCCESS) {
        return status;
    }
    for (uint32_t i = 0; i < sizeof wwpn; ++i) {
        _BcfSetTableByte(&table, _BcfEntryAt(index, kBcfFcoeWwpn + i), wwpn[i]);
    }
    return BcfWriteFcoeTargetTable(handle, table.Words);
}

BCF_STATUS BcfGetFcoeTargetWwpn(const BCF_HANDLE* handle, uint32_t index, uint32_t size, char* text) {
    if (text == nullptr) {
        return BCF_BAD_ARGUMENT;
    }
    if (size < kBcfWwnTextRoom) {
        return BCF_ACCESS_FAILED;
    }
    BcfFcoeTable table = {};
    const BCF_STATUS status = _BcfReadTable(handle, index, &table);
    if (status != BCF_SUCCESS) {
        return status;
    }
    uint8_t wwpn[8] = {};
    for (uint32_t i = 0; i < sizeof wwpn; ++i) {
        wwpn[i] = _BcfTableByte(&table, _BcfEntryAt(index, kBcfFcoeWwpn + i));
    }
    return _ZorFormatWwn(wwpn, text) == ZOR_SUCCESS ? BCF_SUCCESS : BCF_ACCESS_FAILED;
}

BCF_STATUS BcfSetFcoeTargetValue(const BCF_HANDLE* handle, uint32_t index, uint16_t value) {
    return _BcfSetHalf(handle, index, kBcfFcoeValue, value);
}

BCF_STATUS BcfGetFcoeTargetValue(const BCF_HANDLE* handle, uint32_t index, uint16_t* value) {
    return _BcfGetHalf(handle, index, kBcfFcoeValue, value);
}

BCF_STATUS BcfSetFcoeTargetId(const BCF_HANDLE* handle, uint32_t index, uint16_t id) {
    if (!_BcfIsValidFcoeTargetId(id)) {
        return BCF_BAD_ARGUMENT;
    }
    return _BcfSetHalf(handle, index, kBcfFcoeId, id);
}

BCF_STATUS BcfGetFcoeTargetId(const BCF_HANDLE* handle, uint32_t index, uint16_t* id) {
    return _BcfGetHalf(handle, index, kBcfFcoeId, id);
}

BCF_STATUS BcfGetFcoeTargetOrder(const BCF_HANDLE* handle, uint32_t index, uint8_t* order) {
    if (order == nullptr) {
        return BCF_BAD_ARGUMENT;
    }
    BcfFcoeTable table = {};
    const BCF_STATUS status = _BcfReadTable(handle, index, &table);
    if (status == BCF_SUCCESS) {
        *order = _BcfTableByte(&table, _BcfEntryAt(index, kBcfFcoeOrder));
    }
    return status;
}

BCF_STATUS BcfSetFcoeTargetOrder(const BCF_HANDLE* handle, uint32_t index, uint8_t order) {
    if (!_BcfIsValidFcoeOrder(order)) {
        return BCF_BAD_ARGUMENT;
    }
    BcfFcoeTable table = {};
    BCF_STATUS status = _BcfReadTable(handle, index, &table);
    if (status != BCF_SUCCESS) {
        return status;
    }
    _BcfSetTableByte(&table, _BcfEntryAt(index, kBcfFcoeOrder), order);
    const uint8_t same[BCF_FCOE_ENTRIES] = {order};
    if (order != 0) {
        _BcfClearOrders(&table, same, index);
    }
    status = _BcfClearOrdersElsewhere(handle, &table);
    return status == BCF_SUCCESS ? BcfWriteFcoeTargetTable(handle, table.Words) : status;
}
