// Feeds arbitrary bytes as the template records of a VPD_DATA image to the record reader and
// the template and location readers, as the VPD update walks them. Nothing beyond the bytes
// may be read, and a record that is read must lie inside them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "vpd/vem_vpd_template.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 16) {
        return 0;
    }
    const std::vector<uint8_t> bytes(data, data + size);
    const uint32_t length = (uint32_t)size;
    auto parsed = std::make_unique<VEM_VPD_TEMPLATE>();
    uint32_t offset = 0;
    while (offset < length) {
        VEM_VPD_TEMPLATE_RECORD record = {};
        if (_VemReadVpdTemplateRecord(bytes.data(), length, offset, &record) != 0) {
            break;
        }
        if (record.Length <= VEM_VPD_TEMPLATE_HEADER || offset + record.Length > length ||
            (const uint8_t*)record.Text + record.TextLength > bytes.data() + length) {
            __builtin_trap();
        }
        if (_VemParseVpdTemplate(record.Text, record.TextLength, parsed.get()) == 0) {
            if (parsed->Count > VEM_VPD_TEMPLATE_MAX_CONVERSIONS) {
                __builtin_trap();
            }
            for (uint32_t i = 0; i < parsed->Count; ++i) {
                const VEM_VPD_TEMPLATE_PIECE& piece = parsed->Pieces[i];
                if (strchr(piece.Conversion, 'n') != nullptr || strchr(piece.Conversion, '*') != nullptr) {
                    __builtin_trap();
                }
                char name[32];
                const char* rest = nullptr;
                _VemSplitVpdTemplateArgument(piece.Argument, name, sizeof name, &rest);
                uint32_t index = 0;
                if (_VemGetVpdTemplateComponentIndex(name, &index) == 0 && index >= VEM_FLB_VERSION_ENTRIES) {
                    __builtin_trap();
                }
                VEM_VPD_TEMPLATE_LOCATION location = {};
                _VemGetFlb3LocationData(rest, &location);
            }
        }
        offset += record.Length;
    }
    return 0;
}
