// Feeds arbitrary bytes as an image file to the firmware-package reader: the image handle
// (package and SPI headers stripped only when they are whole and correct), the in-place
// readers (the header format by identifier, the field ranges), and a header read, written back
// and read again. Whatever the readers report must
// lie inside the input; a header that was written back must check out.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "images/pldm_package.h"
#include "images/vem_images.h"
#include "kor_os.h"

namespace {

// Runs each input through four passes that hand nothing to one another: building an image handle,
// calling the in-place readers, rebuilding the header, and reading the bytes as package data. A
// refusal by a reader is normally an accepted outcome; what traps is a success whose results
// contradict each other or the input's size. The handle pass works on its own allocated copy,
// while the others read the entry point's buffer directly.
void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// Takes a private copy because the handle is given a writable buffer. The handle starts zeroed
// since its release runs after a failed initialization too.
void ImageHandle(const uint8_t* data, uint32_t size) {
    auto* buffer = static_cast<uint8_t*>(KOR_ALLOCATE(size));
    if (buffer == nullptr) {
        return;
    }
    memcpy(buffer, data, size);
    VEM_IMAGE_HANDLE handle = {};
    if (_VemInitializeImageHandle(nullptr, VEM_IMAGE_FLASH, buffer, size, &handle) == VEM_STATUS_SUCCESS) {
        // Widened to 64 bits before adding, so the sum cannot wrap and slip past the comparisons
        // below.
        const uint64_t stripped = (uint64_t)handle.PldmHeaderSize + handle.SpiHeaderSize;
        if (_VemIsPldmImage(&handle)) {
            // A package's image is its NVM component: past the stripped headers, inside the file;
            // its header is of the format read, with every field in range.
            Check(pldm_validate_header(buffer, size) == PLDM_STATUS_SUCCESS);
            pldm_field_fault fault = {};
            Check(pldm_check_field_ranges(buffer, handle.PldmHeaderSize, &fault) == PLDM_STATUS_SUCCESS);
            Check(buffer[PLDM_FORMAT_REVISION_FIELD] == PLDM_FORMAT_REVISION);
            // The component may start anywhere after the headers. In a 1000-byte file with 200
            // bytes stripped, a payload at 300 may hold at most 700 bytes.
            Check(handle.Payload >= buffer + stripped && handle.PayloadSize != 0 &&
                  (uint64_t)(handle.Payload - buffer) + handle.PayloadSize <= size);
        } else {
            // Without a package every byte must be accounted for: stripped headers plus payload
            // equal the file, and an empty payload is allowed here.
            Check(handle.Payload == buffer + stripped && stripped + handle.PayloadSize == size);
        }
        uint16_t word = 0;
        // Reads up to 64 words just to exercise the accessor; a shorter image ends the loop by its
        // first failed read.
        for (uint32_t i = 0; i < 64 && _VemGetImageValue16(&handle, i, &word) == VEM_STATUS_SUCCESS; ++i) {
        }
    }
    _VemReleaseImageHandle(&handle);
}

void InPlaceReaders(const uint8_t* data, uint32_t size) {
    (void)pldm_validate_header(data, size);
    // The format lookup takes no length, so the caller must ensure that a whole identifier is
    // present.
    if (size >= PLDM_IDENTIFIER_SIZE) {
        const pldm_header_format* format = nullptr;
        if (pldm_get_header_format(data, &format) == PLDM_STATUS_SUCCESS) {
            Check(memcmp(data, format->identifier, PLDM_IDENTIFIER_SIZE) == 0);
        }
    }
    pldm_field_fault fault = {};
    // Only an out-of-range result must name the field, area and rule; other statuses promise
    // nothing about the fault record.
    if (pldm_check_field_ranges(data, size, &fault) == PLDM_STATUS_OUT_OF_RANGE) {
        Check(fault.field != nullptr && fault.area != nullptr && fault.rule != nullptr);
    }
    if (size >= PLDM_HEADER_SIZE_END) {
        uint16_t headerSize = 0;
        pldm_get_header_size(data, &headerSize);
        bool flag = false;
        // The header size comes from the input and can claim up to 65535 bytes, so it is compared
        // with the real size before a call that receives no length.
        if (headerSize <= size) {
            (void)pldm_is_correct_image(data, &flag);  // its caller vouches for the header's bytes
        }
        uint32_t offset = 0;
        if (pldm_get_image_offset(data, size, &offset) == PLDM_STATUS_SUCCESS) {
            Check(offset == headerSize || offset == headerSize + PLDM_SPI_HEADER_SIZE);
        }
    }
    uint16_t count = 0;
    if (pldm_get_component_count(data, size, &count) == PLDM_STATUS_SUCCESS) {
        // Components are numbered from 1. The cap of 256 bounds the work and also ends the loop
        // when the count is 65535, which a 16-bit counter could never exceed.
        for (uint16_t n = 1; n <= count && n <= 256; ++n) {
            uint32_t offset = 0;
            uint32_t length = 0;
            uint16_t id = 0;
            if (pldm_get_component_location(data, size, n, &offset, &length, &id) != PLDM_STATUS_SUCCESS) {
                break;
            }
        }
    }
    for (uint8_t id : {PLDM_COMPONENT_ID_OROM, PLDM_COMPONENT_ID_NVM, PLDM_COMPONENT_ID_NETLIST}) {
        uint32_t stamp = 0;
        (void)pldm_get_component_comparison_stamp(data, size, &stamp, id);
        uint8_t text[255];
        // Carries the buffer's capacity into the call, so it is set afresh for each identifier.
        uint8_t length = sizeof(text);
        if (pldm_get_component_version_string(data, size, text, &length, id) == PLDM_STATUS_SUCCESS) {
            Check(length <= sizeof(text));
        }
    }
    uint8_t text[255];
    uint8_t length = sizeof(text);
    (void)pldm_get_component_image_set_version_string(data, size, text, &length);
    uint16_t dataLength = 0;
    // The null buffer asks for the length only; the second call must then succeed with a buffer of
    // exactly that length.
    if (pldm_get_fw_dev_package_data(data, size, nullptr, &dataLength) == PLDM_STATUS_SUCCESS) {
        std::vector<uint8_t> copy(dataLength);
        Check(pldm_get_fw_dev_package_data(data, size, copy.data(), &dataLength) == PLDM_STATUS_SUCCESS);
    }
}

// Serves both the whole input and the package data of each device record. The list is initialized
// first because it is freed on every path, even when nothing was parsed.
void PackageData(const uint8_t* data, uint16_t length) {
    pldm_package_data list;
    pldm_package_data_init(&list);
    if (length != 0 && pldm_package_data_deserialize_data(data, length, &list) == PLDM_STATUS_SUCCESS) {
        uint32_t counted = 0;
        // The recount must match the bytes consumed: 20 bytes accepted must count as 20, so
        // nothing is dropped or invented.
        Check(pldm_package_data_count_length(&list, &counted) == PLDM_STATUS_SUCCESS && counted == length);
        std::vector<uint8_t> out(counted);
        Check(pldm_package_data_serialize_data(&list, out.data(), counted) == PLDM_STATUS_SUCCESS);
    }
    pldm_package_data_free(&list);
}

void HeaderRebuild(const uint8_t* data, uint32_t size) {
    pldm_handle handle;
    pldm_handle_init(&handle);
    if (pldm_handle_deserialize_header(data, size, &handle) == PLDM_STATUS_SUCCESS) {
        // The records belong to the parsed handle, so they are visited before it is freed.
        for (uint32_t i = 0; i < handle.fw_dev_id_area.record_count; ++i) {
            const pldm_fw_dev_id_record& r = handle.fw_dev_id_area.records[i];
            PackageData(r.package_data, r.package_data_length);
        }
        uint16_t length = 0;
        if (pldm_handle_count_header_length(&handle, &length) == PLDM_STATUS_SUCCESS) {
            std::vector<uint8_t> header(length);
            if (pldm_handle_serialize_header(&handle, header.data(), length) == PLDM_STATUS_SUCCESS) {
                // Validation may fail only for a header carrying a different identifier from this
                // one.
                Check(pldm_validate_header(header.data(), length) == PLDM_STATUS_SUCCESS ||
                      memcmp(header.data(), PLDM_PACKAGE_HEADER_IDENTIFIER, PLDM_IDENTIFIER_SIZE) != 0);
                pldm_handle again;
                pldm_handle_init(&again);
                // What was written must be readable again and count to the same length; the bytes
                // themselves are not compared with the input.
                Check(pldm_handle_deserialize_header(header.data(), length, &again) == PLDM_STATUS_SUCCESS);
                uint16_t recounted = 0;
                Check(pldm_handle_count_header_length(&again, &recounted) == PLDM_STATUS_SUCCESS &&
                      recounted == length);
                pldm_handle_free(&again);
            }
        }
    }
    pldm_handle_free(&handle);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The 1 MiB limit also keeps the narrowing to 32 bits lossless.
    if (size == 0 || size > (1u << 20)) {
        return 0;
    }
    // Exactly as long as the input, so that any read past it is seen.
    std::vector<uint8_t> input(data, data + size);
    const auto length = (uint32_t)size;
    ImageHandle(input.data(), length);
    InPlaceReaders(input.data(), length);
    HeaderRebuild(input.data(), length);
    // Clamped rather than merely cast: 70000 bytes are passed as 65535, where a bare cast would
    // give 4464.
    PackageData(input.data(), (uint16_t)(size > 0xFFFF ? 0xFFFF : size));
    return 0;
}
