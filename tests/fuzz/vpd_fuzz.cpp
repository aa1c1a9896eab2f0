// Feeds arbitrary bytes as the words of a VPD area to the VPD parser, then changes a field
// named by the input. A parsed VPD must keep every field inside its used length, and the
// length query must agree with it; a change that succeeds must leave a VPD that parses again
// from its saved words with a right RV checksum, and a change that fails must leave the words
// as they were.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "zor.h"

namespace {

void _Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

void _CheckParsed(const VPD_BUFFER* vpd) {
    _Check(vpd->UsedLength <= vpd->MaxSize && vpd->MaxSize <= VPD_MAX_BYTES);
    for (uint32_t i = 0; i < vpd->FieldCount; ++i) {
        const VPD_FIELD_ENTRY& field = vpd->Fields[i];
        _Check(field.Type >= VPD_FIELD_STRING && field.Type <= VPD_FIELD_END);
        _Check((uint32_t)field.Offset + field.Length <= vpd->UsedLength);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    // The first byte chooses the change; the rest are the words.
    const uint8_t control = data[0];
    std::vector<uint16_t> words((size - 1) / 2 < VPD_MAX_WORDS ? (size - 1) / 2 : VPD_MAX_WORDS);
    if (words.empty()) {
        return 0;
    }
    memcpy(words.data(), data + 1, words.size() * 2);
    auto vpd = std::make_unique<VPD_BUFFER>();
    const VPD_STATUS loaded = LoadVPDFromBuffer(words.data(), (uint32_t)words.size(), vpd.get());
    uint32_t used = 0;
    const VPD_STATUS measured = GetVPDUsedLengthFromWords(words.data(), (uint32_t)words.size(), &used);
    _Check(loaded == measured);
    if (loaded != VPD_SUCCESS) {
        return 0;
    }
    _Check(used == vpd->UsedLength);
    _CheckParsed(vpd.get());

    auto field = std::make_unique<VPD_FIELD>();
    for (VPD_STATUS s = GetFirstVPDField(vpd.get(), field.get()); s == VPD_SUCCESS;
         s = GetNextVPDField(vpd.get(), field.get())) {
        _Check(field->Length < VPD_MAX_BYTES && field->Data[field->Length] == 0);
    }

    SetVPDFieldAlignment((control & 0x80) != 0);
    static const uint32_t kTypes[] = {VPD_FIELD_STRING, VPD_FIELD_READ_ONLY, VPD_FIELD_READ_WRITE};
    memset(field.get(), 0, sizeof *field);
    field->Type = kTypes[(control >> 2) % 3];
    field->Keyword[0] = (control & 0x40) ? 'V' : 'P';
    field->Keyword[1] = (control & 0x40) ? '1' : 'N';
    field->Length = (uint16_t)((control & 0x3F) * 5);
    memset(field->Data, 'x', field->Length);
    const std::vector<uint16_t> before(vpd->Raw, vpd->Raw + VPD_MAX_WORDS);
    VPD_STATUS changed = VPD_SUCCESS;
    switch (control & 0x3) {
    case 0: changed = ModifyVPDField(vpd.get(), field.get()); break;
    case 1: changed = CreateVPDField(vpd.get(), field.get()); break;
    case 2: changed = DeleteVPDField(vpd.get(), field.get()); break;
    default: break;
    }
    _CheckParsed(vpd.get());
    if (changed != VPD_SUCCESS) {
        // Only a resource made for a new field may stay behind.
        if ((control & 0x3) != 1) {
            _Check(std::vector<uint16_t>(vpd->Raw, vpd->Raw + VPD_MAX_WORDS) == before);
        }
        SetVPDFieldAlignment(false);
        return 0;
    }
    std::vector<uint16_t> saved(VPD_MAX_WORDS);
    uint32_t count = (uint32_t)saved.size();
    const VPD_STATUS stored = SaveVPDToArray(vpd.get(), saved.data(), &count);
    SetVPDFieldAlignment(false);
    if (stored != VPD_SUCCESS) {
        return 0;
    }
    auto again = std::make_unique<VPD_BUFFER>();
    _Check(LoadVPDFromBuffer(saved.data(), count, again.get()) == VPD_SUCCESS);
    _CheckParsed(again.get());
    if ((control & 0x3) != 3) {
        _Check(CheckVPDChecksum(again.get()) == VPD_SUCCESS);
    }
    return 0;
}
