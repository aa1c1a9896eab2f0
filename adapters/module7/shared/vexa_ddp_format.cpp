// The package file: its structure check, the segment lookup, the enumeration of buffers,
// sections and entries, the label lookup and the build buffers of uploads and updates. A
// package file is outside input: every count, offset and size is checked against the file
// (and the segment's own size) before the bytes behind it are read.
#include <cstring>

#include "vexa_ddp.h"
#include "vexa_osdep.h"

namespace {

// Callers pass segments that vexa_verify_pkg has bounded: the size field bounds everything
// inside the segment.
uint32_t _vexa_seg_size(const uint8_t* seg) { return vexa_le32(seg + VEXA_PKG_SEG_SIZE_AT); }

// Both the start and the end are tested: a section that ends exactly at the buffer's end passes,
// one of size zero does not. The iterator sets its section pointer only when this holds.
bool _vexa_section_usable(uint16_t offset, uint16_t size) {
    return offset >= VEXA_PKG_MIN_SECT_OFFSET && offset < VEXA_PKG_BUF_SIZE && size >= 1 &&
           size <= VEXA_PKG_MAX_SECT_SIZE && (uint32_t)offset + size <= VEXA_PKG_BUF_SIZE;
}

// Section entry `i` of a usable buffer.
void _vexa_section_entry(const uint8_t* buf, uint32_t i, uint32_t* type, uint16_t* offset, uint16_t* size) {
    // An entry is a 4-byte type, a 2-byte offset counted from the start of the buffer and a 2-byte
    // size. The index is not checked here; it has to be below the buffer's section count, which
    // vexa_pkg_buf_usable has matched against the data end.
    const uint8_t* e = buf + VEXA_PKG_BUF_HDR + VEXA_PKG_SECT_ENTRY * i;
    *type = vexa_le32(e);
    *offset = vexa_le16(e + 4);
    *size = vexa_le16(e + 6);
}

// The section's size (entry index of the current section), for handlers that must stay in it.
uint16_t _vexa_currensize(const vexa_pkg_iter* it) {
    uint32_t type = 0;
    uint16_t offset = 0;
    uint16_t size = 0;
    // The size is read again from the entry table, so the iterator must stand on a buffer.
    // vexa_pkg_iter_entries calls this only after a section was found or after it has tested the
    // buffer pointer.
    _vexa_section_entry(it->buf, it->sect_idx, &type, &offset, &size);
    return size;
}

// Entry `index` of a section of `count` entries of `entry_size` bytes after `header` bytes,
// when the whole entry lies inside the section's `size`.
const uint8_t* _vexa_entry_in(const uint8_t* section, uint32_t size, uint32_t header, uint32_t entry_size,
                              uint32_t index) {
    // The end is computed in 64 bits and must not pass the section. With a header of 4, entries of
    // 10 bytes and index 2 the end is 34, so a section of 33 bytes gives null although its count
    // may claim the entry.
    const uint64_t end = header + (uint64_t)entry_size * (index + 1);
    return end <= size ? section + header + entry_size * index : nullptr;
}

}  // namespace

// Checks the outer frame: the header, the segment table and that each segment lies in the file.
// What is inside a segment is checked later, by vexa_get_seg_buf_table and the iterators, against
// the segment's own size. It has to succeed before vexa_find_pkg_segment, which tests no bounds
// itself.
int vexa_verify_pkg(const uint8_t* pkg, uint32_t len) {
    if (pkg == nullptr || len < VEXA_PKG_HEADER_MIN) {
        return VEXA_ERR_INVAL_SIZE;
    }
    // The four version bytes must read 1, 0, 0, 0; the first two are tested together as a
    // little-endian word.
    if (vexa_le16(pkg) != 1 || pkg[2] != 0 || pkg[3] != 0) {
        return VEXA_ERR_INVAL_SIZE;
    }
    const uint32_t count = vexa_le32(pkg + 4);
    // The table's size is taken in 64 bits: a count of 0x40000000 times 4 would be 0 in 32 bits
    // and pass. An empty table is refused too.
    if (count == 0 || (uint64_t)VEXA_PKG_SEG_TABLE + 4ull * count > len) {
        return VEXA_ERR_INVAL_SIZE;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t at = vexa_le32(pkg + VEXA_PKG_SEG_TABLE + 4 * i);
        // The segment's header must be inside the file before its size field is read below.
        if (at + VEXA_PKG_SEG_HEADER > len) {
            return VEXA_ERR_INVAL_SIZE;
        }
        // The sum is taken wide: a size near 4 GiB must not wrap below the length.
        if (at + vexa_le32(pkg + at + VEXA_PKG_SEG_SIZE_AT) > len) {
            return VEXA_ERR_INVAL_SIZE;
        }
        if (vexa_le32(pkg + at + VEXA_PKG_SEG_SIZE_AT) < VEXA_PKG_SEG_HEADER) {
            return VEXA_ERR_INVAL_SIZE;  // a segment smaller than its own header
        }
    }
    return VEXA_SUCCESS;
}

// Returns the first segment of the type as a pointer into the caller's package, so the result
// lives as long as the package bytes do; null when the type is absent.
const uint8_t* vexa_find_pkg_segment(vexa_hw* hw, uint32_t seg_type, const uint8_t* pkg) {
    vexa_trace(hw, "Package format version: %d.%d.%d.%d\n", pkg[0], pkg[1], pkg[2], pkg[3]);
    const uint32_t count = vexa_le32(pkg + 4);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* seg = pkg + vexa_le32(pkg + VEXA_PKG_SEG_TABLE + 4 * i);
        if (vexa_le32(seg) == seg_type) {
            return seg;
        }
    }
    return nullptr;
}

uint32_t vexa_get_pkg_segment_type(uint32_t mac_type) {
    return mac_type == VEXA_MAC_3 ? VEXA_SEG_VEXA_MAC3 : VEXA_SEG_VEXA;
}

uint32_t vexa_get_pkg_sign_type(uint32_t mac_type) {
    switch (mac_type) {
    case VEXA_MAC_3: return 3;
    case VEXA_MAC_5: return 2;
    case VEXA_MAC_6: return 5;
    default: return 1;
    }
}

// Walks over two variable tables to reach the buffer table, testing each count's four bytes before
// reading them. With 2 devices and 3 NVM entries the steps are 4 + 16 and 4 + 12, so the table
// starts 36 bytes after the segment header. The position is 64 bits wide, so a huge count fails
// the next test instead of wrapping. The result points at the buffer count; the first buffer
// follows 4 bytes later.
const uint8_t* vexa_get_seg_buf_table(const uint8_t* seg) {
    const uint64_t size = _vexa_seg_size(seg);
    uint64_t at = VEXA_PKG_SEG_HEADER;
    if (at + 4 > size) {
        return nullptr;
    }
    at += 4 + 8ull * vexa_le32(seg + at);  // device table
    if (at + 4 > size) {
        return nullptr;
    }
    at += 4 + 4ull * vexa_le32(seg + at);  // NVM table
    if (at + 4 > size) {
        return nullptr;
    }
    const uint64_t buffers = vexa_le32(seg + at);
    if (at + 4 + buffers * VEXA_PKG_BUF_SIZE > size) {
        return nullptr;  // the buffers claimed do not fit the segment
    }
    return seg + at;
}

// Besides the ranges, the whole entry table must end by the data end, so that any section index
// below the count can be read. A usable buffer has at least one section, which
// vexa_pkg_iter_section relies on when it enters a new buffer at index 0.
bool vexa_pkg_buf_usable(const uint8_t* buf) {
    const uint16_t count = vexa_le16(buf);
    const uint16_t data_end = vexa_le16(buf + 2);
    return count >= 1 && count <= VEXA_PKG_MAX_SECTIONS && data_end >= VEXA_PKG_MIN_DATA_END &&
           data_end <= VEXA_PKG_BUF_SIZE && VEXA_PKG_BUF_HDR + (uint32_t)VEXA_PKG_SECT_ENTRY * count <= data_end;
}

// Only the type of the first section is looked at; the count test comes first because an empty
// buffer has no entry to read.
bool vexa_pkg_is_metadata_buf(const uint8_t* buf) {
    return vexa_le16(buf) >= 1 && (vexa_le32(buf + VEXA_PKG_BUF_HDR) & VEXA_PKG_METADATA_BUF) != 0;
}

// A non-null segment starts the walk and clears the iterator; null moves to the next buffer. An
// unusable buffer ends the walk just as the end of the table does, it is not skipped.
const uint8_t* vexa_pkg_iter_buf(const uint8_t* seg, vexa_pkg_iter* it) {
    if (seg != nullptr) {
        const uint8_t* table = vexa_get_seg_buf_table(seg);
        memset(it, 0, sizeof(*it));
        if (table == nullptr) {
            return nullptr;
        }
        it->buf_table = table;
        it->buf_count = vexa_le32(table);
        it->buf_idx = 0;
    } else {
        // After a start that found no buffer table the iterator is all zero, so further calls keep
        // returning null.
        if (it->buf_table == nullptr) {
            return nullptr;
        }
        ++it->buf_idx;
    }
    if (it->buf_idx >= it->buf_count) {
        it->buf = nullptr;
        return nullptr;
    }
    const uint8_t* buf = it->buf_table + 4 + (uint64_t)VEXA_PKG_BUF_SIZE * it->buf_idx;
    it->buf = vexa_pkg_buf_usable(buf) ? buf : nullptr;
    return it->buf;
}

// True means that the iterator stands on a section entry, not that its data can be used: for an
// entry with a bad offset or size the type is set and the section pointer is null. The caller has
// to test that pointer.
bool vexa_pkg_iter_section(const uint8_t* seg, vexa_pkg_iter* it) {
    if (seg != nullptr) {
        if (vexa_pkg_iter_buf(seg, it) == nullptr) {
            return false;
        }
        it->sect_idx = 0;
    } else {
        if (it->buf == nullptr) {
            return false;
        }
        ++it->sect_idx;
        if (it->sect_idx >= vexa_le16(it->buf)) {
            if (vexa_pkg_iter_buf(nullptr, it) == nullptr) {
                return false;
            }
            it->sect_idx = 0;
        }
    }
    uint16_t offset = 0;
    uint16_t size = 0;
    _vexa_section_entry(it->buf, it->sect_idx, &it->sect_type, &offset, &size);
    it->sect = _vexa_section_usable(offset, size) ? it->buf + offset : nullptr;
    return true;
}

// The type is kept in the iterator at the start, and continuing calls compare with the kept one
// and ignore their argument.
const uint8_t* vexa_pkg_iter_find_section(const uint8_t* seg, vexa_pkg_iter* it, uint32_t type) {
    bool more = false;
    if (seg != nullptr) {
        more = vexa_pkg_iter_section(seg, it);
        // Stored after the first step, because starting the walk clears the whole iterator.
        it->type = type;
    } else {
        more = vexa_pkg_iter_section(nullptr, it);
    }
    while (more && it->sect_type != it->type) {
        more = vexa_pkg_iter_section(nullptr, it);
    }
    if (!more) {
        return nullptr;
    }
    if (it->sect == nullptr) {
        // Both pointers are cleared so that neither the section step nor the buffer step can
        // continue from here.
        it->buf = nullptr;  // an unusable section of the type ends the whole search
        it->buf_table = nullptr;
        return nullptr;
    }
    return it->sect;
}

// Flattens all sections of one type into a single run of entries. The handler tells where a
// section ends by returning null, and the run then goes on at entry 0 of the next section of the
// type. Continuing calls use the type and handler kept in the iterator, while the offset pointer
// is taken from each call.
const uint8_t* vexa_pkg_iter_entries(const uint8_t* seg, vexa_pkg_iter* it, uint32_t type, uint32_t* offset,
                                     vexa_pkg_entry_handler handler) {
    if (seg != nullptr) {
        if (handler == nullptr || vexa_pkg_iter_find_section(seg, it, type) == nullptr) {
            return nullptr;
        }
        it->handler = handler;
        it->entry_idx = 0;
    } else {
        if (it->handler == nullptr || it->sect == nullptr || it->buf == nullptr) {
            return nullptr;
        }
        ++it->entry_idx;
    }
    const uint8_t* entry = it->handler(it->sect_type, it->sect, _vexa_currensize(it), it->entry_idx, offset);
    if (entry != nullptr) {
        return entry;
    }
    if (vexa_pkg_iter_find_section(nullptr, it, it->type) == nullptr) {
        return nullptr;
    }
    it->entry_idx = 0;
    return it->handler(it->sect_type, it->sect, _vexa_currensize(it), 0, offset);
}

// Labels start after a 2-byte count; each is a 2-byte value followed by the name. The type is not
// looked at, so the caller's choice of section type decides what is read.
const uint8_t* vexa_label_entry_at(uint32_t, const uint8_t* section, uint32_t size, uint32_t index, uint32_t* offset) {
    if (section == nullptr || index > VEXA_LABEL_MAX_INDEX || size < 2 || index >= vexa_le16(section)) {
        return nullptr;
    }
    if (offset != nullptr) {
        *offset = 0;
    }
    return _vexa_entry_in(section, size, 2, VEXA_LABEL_SIZE, index);
}

const uint8_t* vexa_fv_entry_at(uint32_t type, const uint8_t* section, uint32_t size, uint32_t index,
                                uint32_t* offset) {
    if (section == nullptr || type != VEXA_SECT_SW_FV || size < 4 || index >= vexa_le16(section)) {
        return nullptr;
    }
    // The section carries the number of its first vector: with a base of 64, index 3 reports 67.
    // Callers use this as the profile number.
    if (offset != nullptr) {
        *offset = vexa_le16(section + 2) + index;
    }
    return _vexa_entry_in(section, size, 4, VEXA_FV_SIZE, index);
}

const uint8_t* vexa_boost_entry_at(uint32_t type, const uint8_t* section, uint32_t size, uint32_t index,
                                   uint32_t* offset) {
    if (section == nullptr || type != VEXA_SECT_BOOST_TCAM || index > VEXA_BOOST_MAX_INDEX || size < 4 ||
        index >= vexa_le16(section)) {
        return nullptr;
    }
    if (offset != nullptr) {
        *offset = 0;
    }
    return _vexa_entry_in(section, size, 4, VEXA_BOOST_ENTRY_SIZE, index);
}

int vexa_find_label_by_name(const uint8_t* seg, const char* name, uint32_t type, uint16_t* value) {
    if (seg == nullptr) {
        return VEXA_ERR_PARAM;
    }
    if (name == nullptr || value == nullptr ||
        (type != 0 && (type < VEXA_SECT_LABEL_FIRST || type > VEXA_SECT_LABEL_LAST))) {
        return VEXA_ERR_CFG;
    }
    vexa_pkg_iter it;
    const size_t length = strlen(name);
    for (const uint8_t* label = vexa_pkg_iter_entries(seg, &it, type, nullptr, vexa_label_entry_at); label != nullptr;
         label = vexa_pkg_iter_entries(nullptr, &it, type, nullptr, vexa_label_entry_at)) {
        const char* text = reinterpret_cast<const char*>(label + 2);
        // Since the name is shorter than the field, its terminator takes part in the comparison,
        // so a label that merely begins with the name does not match.
        if (length < VEXA_LABEL_NAME_SIZE && strncmp(text, name, VEXA_LABEL_NAME_SIZE) == 0) {
            *value = vexa_le16(label);
            return VEXA_SUCCESS;
        }
    }
    return VEXA_ERR_CFG;
}

// ---- Build buffers ------------------------------------------------------------------------
vexa_pkg_buf* vexa_pkg_buf_new(vexa_hw* hw) {
    vexa_pkg_buf* bld = static_cast<vexa_pkg_buf*>(vexa_heap_alloc(hw, sizeof(vexa_pkg_buf)));
    if (bld != nullptr) {
        memset(bld, 0, sizeof(*bld));
        vexa_put_le16(bld->buf + 2, VEXA_PKG_BUF_HDR);
    }
    return bld;
}

void vexa_pkg_buf_release(vexa_hw* hw, vexa_pkg_buf* bld) { vexa_heap_free(hw, bld); }

int vexa_pkg_buf_reserve(vexa_pkg_buf* bld, uint16_t count) {
    if (bld == nullptr) {
        return VEXA_ERR_PARAM;
    }
    // The entry table lies in front of the section data, so its room must be taken before the
    // first append; growing it later would run into data already placed.
    if (vexa_le16(bld->buf) != 0 || (uint32_t)bld->reserved + count > VEXA_PKG_MAX_SECTIONS) {
        return VEXA_ERR_CFG;
    }
    bld->reserved = (uint16_t)(bld->reserved + count);
    vexa_put_le16(bld->buf + 2, (uint16_t)(vexa_le16(bld->buf + 2) + VEXA_PKG_SECT_ENTRY * count));
    return VEXA_SUCCESS;
}

int vexa_pkg_buf_unreserve(vexa_pkg_buf* bld, uint16_t count) {
    if (bld == nullptr) {
        return VEXA_ERR_PARAM;
    }
    if (vexa_le16(bld->buf) != 0 || bld->reserved < count) {
        return VEXA_ERR_CFG;
    }
    bld->reserved = (uint16_t)(bld->reserved - count);
    vexa_put_le16(bld->buf + 2, (uint16_t)(vexa_le16(bld->buf + 2) - VEXA_PKG_SECT_ENTRY * count));
    return VEXA_SUCCESS;
}

// The data starts at the next multiple of 4: a data end of 21 puts it at 24. Null means the
// arguments, the space or the reserved entries did not allow it, and the buffer is then unchanged.
// Otherwise the caller fills the returned bytes.
uint8_t* vexa_pkg_buf_append_section(vexa_pkg_buf* bld, uint32_t type, uint16_t size) {
    if (bld == nullptr || type == 0 || size == 0) {
        return nullptr;
    }
    const uint16_t count = vexa_le16(bld->buf);
    const uint32_t start = ((uint32_t)vexa_le16(bld->buf + 2) + 3u) & ~3u;
    if (start + size > VEXA_PKG_BUF_SIZE || count >= bld->reserved) {
        return nullptr;
    }
    uint8_t* entry = bld->buf + VEXA_PKG_BUF_HDR + VEXA_PKG_SECT_ENTRY * count;
    vexa_put_le32(entry, type);
    vexa_put_le16(entry + 4, (uint16_t)start);
    vexa_put_le16(entry + 6, size);
    vexa_put_le16(bld->buf + 2, (uint16_t)(start + size));
    vexa_put_le16(bld->buf, (uint16_t)(count + 1));
    return bld->buf + start;
}

vexa_pkg_buf* vexa_pkg_buf_new_single(vexa_hw* hw, uint32_t type, uint16_t size, uint8_t** section) {
    vexa_pkg_buf* bld = vexa_pkg_buf_new(hw);
    if (bld == nullptr) {
        return nullptr;
    }
    uint8_t* data = nullptr;
    if (vexa_pkg_buf_reserve(bld, 1) == VEXA_SUCCESS) {
        data = vexa_pkg_buf_append_section(bld, type, size);
    }
    if (data == nullptr) {
        vexa_pkg_buf_release(hw, bld);
        return nullptr;
    }
    if (section != nullptr) {
        *section = data;
    }
    return bld;
}

// Counts from the raw data end and leaves out alignment: up to 3 of these bytes may go to padding
// before the next section.
uint16_t vexa_pkg_buf_space_left(const vexa_pkg_buf* bld) {
    return bld == nullptr ? 0 : (uint16_t)(VEXA_PKG_BUF_SIZE - vexa_le16(bld->buf + 2));
}

uint16_t vexa_pkg_buf_count_sections(const vexa_pkg_buf* bld) { return bld == nullptr ? 0 : vexa_le16(bld->buf); }
