// Builders for the rows of keyword tables in tests and fuzz targets: every row is supported
// from version 0.0.0 to 999.999.999 and required nowhere unless a test says otherwise.
#pragma once

#include "textfiles/vem_markup.h"

namespace markup_rows {

constexpr VEM_MARKUP_VERSION V0 = {0, 0, 0};
constexpr VEM_MARKUP_VERSION VMAX = {999, 999, 999};

inline VEM_MARKUP_ENTRY Row(uint32_t kind, const void* keyword, uint32_t type, void* value = nullptr, uint32_t size = 0,
                            VEM_MARKUP_HANDLER handler = nullptr) {
    VEM_MARKUP_ENTRY row{};
    row.Kind = kind;
    row.Keyword = keyword;
    row.RequiredFrom = V0;
    row.RequiredTo = V0;
    row.SupportedFrom = V0;
    row.SupportedTo = VMAX;
    row.ValueType = type;
    row.Value = value;
    row.ValueSize = size;
    row.Handler = handler;
    return row;
}

// A keyword row.
inline VEM_MARKUP_ENTRY Key(const char* keyword, uint32_t type, void* value = nullptr, uint32_t size = 0,
                            VEM_MARKUP_HANDLER handler = nullptr) {
    return Row(VEM_MARKUP_KEYWORD, keyword, type, value, size, handler);
}

// The same row, required in every version.
inline VEM_MARKUP_ENTRY Required(VEM_MARKUP_ENTRY row) {
    row.RequiredTo = VMAX;
    return row;
}

inline VEM_MARKUP_ENTRY End() { return Row(VEM_MARKUP_END, nullptr, VEM_VALUE_END); }

}  // namespace markup_rows
