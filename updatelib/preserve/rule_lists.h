// The form the built-in rule arrays are written in: a fixed-capacity list of records built
// at compile time, either row by row or as an edit of an older list (records left out,
// records added after a given id, fields changed, records moved). Every list's length is
// checked against the count its table row states.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "preserve/preserve_internal.h"

namespace vem_rules {

constexpr uint32_t kCapacity = 96;

struct RuleList {
    VEM_NVM_LOCATION Rows[kCapacity];
    uint32_t Count;
};

constexpr VEM_NVM_LOCATION R(uint32_t type, uint32_t offset1, uint32_t offset2, uint32_t offset3, uint32_t size,
                             uint16_t mask, uint32_t id, uint32_t attribute = 0,
                             VEM_NVM_PRESERVE_FUNCTION function = nullptr) {
    VEM_NVM_LOCATION r = {};
    r.Type = type;
    r.Offset1 = offset1;
    r.Offset2 = offset2;
    r.Offset3 = offset3;
    r.Size = size;
    r.Mask = mask;
    r.Id = id;
    r.Attribute = attribute;
    r.PreserveFunction = function;
    return r;
}

// A plain single word: Type 0, Size 1, Mask 0xFFFF, no routine.
constexpr VEM_NVM_LOCATION W(uint32_t offset, uint32_t id = 0) {
    return R(VEM_LOCATION_DIRECT, offset, 0, 0, 1, 0xFFFF, id);
}

constexpr RuleList Rules(std::initializer_list<VEM_NVM_LOCATION> rows) {
    RuleList list = {};
    for (const VEM_NVM_LOCATION& row : rows) {
        list.Rows[list.Count++] = row;
    }
    return list;
}

// Two lists one after the other (plain words, then the other records).
constexpr RuleList Join(const RuleList& first, const RuleList& second) {
    RuleList list = first;
    for (uint32_t i = 0; i < second.Count; ++i) {
        list.Rows[list.Count++] = second.Rows[i];
    }
    return list;
}

// Called where an edit names an id its list lacks: not constexpr, so such an edit does not
// compile.
inline void IdMissingFromList() {}

constexpr bool Contains(std::initializer_list<uint32_t> ids, uint32_t id) {
    for (uint32_t each : ids) {
        if (each == id) {
            return true;
        }
    }
    return false;
}

constexpr RuleList Without(const RuleList& from, std::initializer_list<uint32_t> ids) {
    RuleList list = {};
    for (uint32_t i = 0; i < from.Count; ++i) {
        if (!Contains(ids, from.Rows[i].Id)) {
            list.Rows[list.Count++] = from.Rows[i];
        }
    }
    return list;
}

constexpr uint32_t IndexOf(const RuleList& list, uint32_t id) {
    for (uint32_t i = 0; i < list.Count; ++i) {
        if (list.Rows[i].Id == id) {
            return i;
        }
    }
    IdMissingFromList();
    return 0;
}

// The record goes right after the first record of `afterId`.
constexpr RuleList InsertAfter(const RuleList& from, uint32_t afterId, const VEM_NVM_LOCATION& record) {
    const uint32_t at = IndexOf(from, afterId) + 1;
    RuleList list = {};
    for (uint32_t i = 0; i < from.Count; ++i) {
        list.Rows[list.Count++] = from.Rows[i];
        if (i + 1 == at) {
            list.Rows[list.Count++] = record;
        }
    }
    return list;
}

// The record of `id` moves right after the record of `afterId`.
constexpr RuleList MoveAfter(const RuleList& from, uint32_t id, uint32_t afterId) {
    const VEM_NVM_LOCATION record = from.Rows[IndexOf(from, id)];
    return InsertAfter(Without(from, {id}), afterId, record);
}

// The first record of `id` takes the changed copy.
template <typename Change>
constexpr RuleList Modify(const RuleList& from, uint32_t id, Change change) {
    RuleList list = from;
    VEM_NVM_LOCATION& record = list.Rows[IndexOf(list, id)];
    change(record);
    return list;
}

// Every record whose id is in the list takes the change.
template <typename Change>
constexpr RuleList ModifyAll(const RuleList& from, std::initializer_list<uint32_t> ids, Change change) {
    RuleList list = from;
    for (uint32_t i = 0; i < list.Count; ++i) {
        if (Contains(ids, list.Rows[i].Id)) {
            change(list.Rows[i]);
        }
    }
    return list;
}

// The length of a list of minimal ids.
template <uint32_t N>
constexpr uint32_t CountOf(const uint32_t (&)[N]) {
    return N;
}

// One row of a rule set: the preserve and exclude arrays, the CRC array (NULL: none) and the
// minimal ids (none by default).
constexpr VEM_DEVICE_CONFIG ConfigRow(KOR_PRESERVE_RULE_SET set, uint32_t version, const RuleList& preserve,
                                      const RuleList& exclude, const RuleList* crc, const uint32_t* minimal = nullptr,
                                      uint32_t minimalCount = 0) {
    return VEM_DEVICE_CONFIG{set,
                             version,
                             preserve.Rows,
                             preserve.Count,
                             exclude.Rows,
                             exclude.Count,
                             crc != nullptr ? crc->Rows : nullptr,
                             crc != nullptr ? crc->Count : 0,
                             minimal,
                             minimalCount};
}

}  // namespace vem_rules
