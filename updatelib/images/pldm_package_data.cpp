// The package data of a firmware device ID record: two leading bytes, then TLVs of types 1
// (two 36-byte blocks), 16 (an NVM settings change) and 17 (a counted run of bytes), kept as
// a singly linked list in package order.
#include <cstring>

#include "images/pldm_package.h"
#include "images/pldm_package_internal.h"
#include "kor_os.h"

namespace {

void _PldmFreeTlv(pldm_package_data_tlv* node) {
    KOR_FREE(node->block);
    KOR_FREE(node->data);
    KOR_FREE(node);
}

// An owned copy of `count` bytes (NULL for 0). False without memory.
bool _PldmCopyBytes(const uint8_t* source, uint32_t count, uint8_t** copy) {
    *copy = nullptr;
    if (count == 0) {
        return true;
    }
    *copy = static_cast<uint8_t*>(KOR_ALLOCATE(count));
    if (*copy == nullptr) {
        return false;
    }
    memcpy(*copy, source, count);
    return true;
}

// The bytes of a node's data buffer by its type.
uint32_t _PldmDataBytes(const pldm_package_data_tlv* tlv) {
    switch (tlv->type) {
    case PLDM_TLV_TYPE_BLOCKS: return PLDM_TLV_BLOCK_SIZE;
    case PLDM_TLV_TYPE_NVM_SETTING: return 2u * tlv->nvm_count;
    case PLDM_TLV_TYPE_BYTES: return tlv->byte_count;
    default: return 0;
    }
}

// The bytes a node's value holds before its data buffer (its per-type fields).
uint32_t _PldmFieldBytes(const pldm_package_data_tlv* tlv) {
    switch (tlv->type) {
    case PLDM_TLV_TYPE_BLOCKS: return PLDM_TLV_BLOCK_SIZE;
    case PLDM_TLV_TYPE_NVM_SETTING: return 6;
    case PLDM_TLV_TYPE_BYTES: return 4;
    default: return 0;
    }
}

void _PldmAppend(pldm_package_data* list, pldm_package_data_tlv* node) {
    pldm_package_data_tlv** tail = &list->head;
    while (*tail != nullptr) {
        tail = &(*tail)->next;
    }
    *tail = node;
}

}  // namespace

void pldm_package_data_init(pldm_package_data* list) {
    if (list != nullptr) {
        memset(list, 0, sizeof(*list));
    }
}

PLDM_STATUS pldm_package_data_deserialize_data(const uint8_t* data, uint16_t length, pldm_package_data* list) {
    if (data == nullptr || list == nullptr || length == 0) {
        return PLDM_STATUS_BAD_ARGUMENT;
    }
    if (length < PLDM_PACKAGE_DATA_LEADING) {
        return PLDM_STATUS_PAST_END;
    }
    memcpy(list->leading, data, PLDM_PACKAGE_DATA_LEADING);
    pldm_package_data_tlv** tail = &list->head;
    while (*tail != nullptr) {
        tail = &(*tail)->next;
    }
    uint32_t at = PLDM_PACKAGE_DATA_LEADING;
    while (at < length) {
        auto* node = static_cast<pldm_package_data_tlv*>(KOR_ALLOCATE(sizeof(pldm_package_data_tlv)));
        if (node == nullptr) {
            return PLDM_STATUS_NO_MEMORY;
        }
        *tail = node;
        tail = &node->next;
        if (at + PLDM_TLV_HEADER_SIZE > length) {
            return PLDM_STATUS_PAST_END;
        }
        node->type = _PldmRead16(data + at);
        node->length = _PldmRead16(data + at + 2);
        const uint32_t value = at + PLDM_TLV_HEADER_SIZE;
        const uint32_t end = value + 2u * node->length;
        if (end > length) {
            return PLDM_STATUS_PAST_END;
        }
        const uint8_t* v = data + value;
        if (node->type == PLDM_TLV_TYPE_BLOCKS) {
            if (node->length != PLDM_TLV_BLOCK_SIZE) {
                return PLDM_STATUS_MALFORMED;
            }
        } else if (node->type == PLDM_TLV_TYPE_NVM_SETTING || node->type == PLDM_TLV_TYPE_BYTES) {
            // The count the value gives must stay inside the value, which lies inside the data.
            if (2u * node->length < _PldmFieldBytes(node)) {
                return PLDM_STATUS_PAST_END;
            }
            if (node->type == PLDM_TLV_TYPE_NVM_SETTING) {
                node->nvm_tlv_type = _PldmRead16(v);
                node->nvm_offset = _PldmRead16(v + 2);
                node->nvm_count = _PldmRead16(v + 4);
            } else {
                node->carried = _PldmRead16(v);
                node->byte_count = _PldmRead16(v + 2);
            }
            if (_PldmFieldBytes(node) + _PldmDataBytes(node) > 2u * node->length) {
                return PLDM_STATUS_PAST_END;
            }
        } else {
            return PLDM_STATUS_MALFORMED;
        }
        if (node->type == PLDM_TLV_TYPE_BLOCKS && !_PldmCopyBytes(v, PLDM_TLV_BLOCK_SIZE, &node->block)) {
            return PLDM_STATUS_NO_MEMORY;
        }
        if (!_PldmCopyBytes(v + _PldmFieldBytes(node), _PldmDataBytes(node), &node->data)) {
            return PLDM_STATUS_NO_MEMORY;
        }
        at = end;
    }
    return PLDM_STATUS_SUCCESS;
}

PLDM_STATUS pldm_package_data_add_tlv(pldm_package_data* list, const pldm_package_data_tlv* tlv) {
    if (list == nullptr || tlv == nullptr) {
        return PLDM_STATUS_BAD_ARGUMENT;
    }
    // Only the three types the package data holds; their buffers must be there.
    if (tlv->type != PLDM_TLV_TYPE_BLOCKS && tlv->type != PLDM_TLV_TYPE_NVM_SETTING &&
        tlv->type != PLDM_TLV_TYPE_BYTES) {
        return PLDM_STATUS_MALFORMED;
    }
    if ((tlv->type == PLDM_TLV_TYPE_BLOCKS && tlv->block == nullptr) ||
        (_PldmDataBytes(tlv) != 0 && tlv->data == nullptr)) {
        return PLDM_STATUS_BAD_ARGUMENT;
    }
    auto* node = static_cast<pldm_package_data_tlv*>(KOR_ALLOCATE(sizeof(pldm_package_data_tlv)));
    if (node == nullptr) {
        return PLDM_STATUS_NO_MEMORY;
    }
    *node = *tlv;
    node->block = nullptr;
    node->data = nullptr;
    node->next = nullptr;
    if ((tlv->type == PLDM_TLV_TYPE_BLOCKS && !_PldmCopyBytes(tlv->block, PLDM_TLV_BLOCK_SIZE, &node->block)) ||
        !_PldmCopyBytes(tlv->data, _PldmDataBytes(tlv), &node->data)) {
        _PldmFreeTlv(node);
        return PLDM_STATUS_NO_MEMORY;
    }
    _PldmAppend(list, node);
    return PLDM_STATUS_SUCCESS;
}

PLDM_STATUS pldm_package_data_count_length(const pldm_package_data* list, uint32_t* length) {
    if (list == nullptr || length == nullptr) {
        return PLDM_STATUS_BAD_ARGUMENT;
    }
    uint32_t total = PLDM_PACKAGE_DATA_LEADING;
    for (const pldm_package_data_tlv* node = list->head; node != nullptr; node = node->next) {
        total += PLDM_TLV_HEADER_SIZE + 2u * node->length;
    }
    *length = total;
    return PLDM_STATUS_SUCCESS;
}

PLDM_STATUS pldm_package_data_serialize_data(const pldm_package_data* list, uint8_t* buffer, uint32_t length) {
    if (list == nullptr || buffer == nullptr || length == 0) {
        return PLDM_STATUS_BAD_ARGUMENT;
    }
    if (length < PLDM_PACKAGE_DATA_LEADING) {
        return PLDM_STATUS_PAST_END;
    }
    memcpy(buffer, list->leading, PLDM_PACKAGE_DATA_LEADING);
    uint64_t at = PLDM_PACKAGE_DATA_LEADING;
    for (const pldm_package_data_tlv* node = list->head; node != nullptr; node = node->next) {
        const uint64_t valueBytes = 2ull * node->length;
        if (at + PLDM_TLV_HEADER_SIZE + valueBytes > length) {
            return PLDM_STATUS_PAST_END;
        }
        // The value is exactly 2 x length bytes: its fields and data, zero-padded. A node whose
        // fields and data do not fit its own length is not written.
        const uint32_t fields = _PldmFieldBytes(node);
        const uint32_t dataBytes = _PldmDataBytes(node);
        if (fields + dataBytes > valueBytes) {
            return PLDM_STATUS_PAST_END;
        }
        uint8_t* p = buffer + at;
        _PldmWrite16(p, node->type);
        _PldmWrite16(p + 2, node->length);
        uint8_t* v = p + PLDM_TLV_HEADER_SIZE;
        memset(v, 0, valueBytes);
        if (node->type == PLDM_TLV_TYPE_BLOCKS) {
            if (node->block != nullptr) {
                memcpy(v, node->block, PLDM_TLV_BLOCK_SIZE);
            }
        } else if (node->type == PLDM_TLV_TYPE_NVM_SETTING) {
            _PldmWrite16(v, node->nvm_tlv_type);
            _PldmWrite16(v + 2, node->nvm_offset);
            _PldmWrite16(v + 4, node->nvm_count);
        } else if (node->type == PLDM_TLV_TYPE_BYTES) {
            _PldmWrite16(v, node->carried);
            _PldmWrite16(v + 2, node->byte_count);
        }
        if (dataBytes != 0 && node->data != nullptr) {
            memcpy(v + fields, node->data, dataBytes);
        }
        at += PLDM_TLV_HEADER_SIZE + valueBytes;
    }
    return PLDM_STATUS_SUCCESS;
}

void pldm_package_data_free(pldm_package_data* list) {
    if (list == nullptr) {
        return;
    }
    while (list->head != nullptr) {
        pldm_package_data_tlv* node = list->head;
        list->head = node->next;
        _PldmFreeTlv(node);
    }
}
