// The NVM settings file carried in a firmware package: a package from the simulator's writer is
// rewritten with the settings as package-data TLVs (its header still reads, the components
// moved with the header, the CRC valid, the SPI block and the image kept), refused when a
// change does not fit the device's PFA, and, once written and activated, the simulated
// firmware holds the settings in its PFA.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "images/pldm_package.h"
#include "images/vem_images.h"
#include "kor_os.h"
#include "model/vexa/vexa_flash_layout.h"
#include "model/vexa/vexa_package_settings.h"
#include "model/vexa/vexa_port_settings.h"
#include "modules/vem_dual_bank_nvm.h"
#include "fault_sweep.h"
#include "test_package_host.h"
#include "test_package_support.h"

namespace {

namespace sim = hostsim::vexa;
using package_test::Bytes;

// The deserialised header of a package file, freed with the object.
struct Header {
    explicit Header(const uint8_t* bytes, uint32_t length) {
        pldm_handle_init(&handle);
        pldm_package_data_init(&data);
        status = pldm_handle_deserialize_header(bytes, length, &handle);
        if (status == 0 && handle.fw_dev_id_area.record_count == 1) {
            const pldm_fw_dev_id_record& r = handle.fw_dev_id_area.records[0];
            status = pldm_package_data_deserialize_data(r.package_data, r.package_data_length, &data);
        }
    }
    ~Header() {
        pldm_package_data_free(&data);
        pldm_handle_free(&handle);
    }
    std::vector<const pldm_package_data_tlv*> Tlvs() const {
        std::vector<const pldm_package_data_tlv*> out;
        for (const pldm_package_data_tlv* t = data.head; t != nullptr; t = t->next) {
            out.push_back(t);
        }
        return out;
    }
    const pldm_component_image_info* Component(uint16_t id) const {
        for (uint16_t i = 0; i < handle.component_area.count; ++i) {
            if (handle.component_area.components[i].identifier == id) {
                return &handle.component_area.components[i];
            }
        }
        return nullptr;
    }
    pldm_handle handle;
    pldm_package_data data;
    PLDM_STATUS status = 0;
};

Bytes Words(std::initializer_list<uint16_t> words) {
    Bytes b;
    for (uint16_t w : words) {
        b.push_back((uint8_t)w);
        b.push_back((uint8_t)(w >> 8));
    }
    return b;
}

class PackageSettings : public packagehost::PackageHost {
protected:
    // A package for the adapter with a newer NVM.
    Bytes Package(bool spiBlock = false, uint8_t records = 1) {
        sim::UpdateImageOptions options = Options();
        options.image.versions.etrack += 1;
        options.spiBlock = spiBlock;
        options.deviceRecords = records;
        return sim::buildUpdateImage(options);
    }
    // The running firmware's shadow RAM.
    std::vector<uint16_t> View() {
        std::vector<uint16_t> words(sim::kShadowRamWords);
        for (uint32_t i = 0; i < sim::kShadowRamWords; ++i) {
            words[i] = Model().firmware().nvm().viewWord(i);
        }
        return words;
    }
    // The value words of a PFA TLV as the firmware runs it.
    std::vector<uint16_t> Tlv(uint16_t type) {
        const std::vector<uint16_t> view = View();
        uint32_t lengthWord = 0;
        uint16_t length = 0;
        EXPECT_TRUE(sim::findPfaTlv(view.data(), (uint32_t)view.size(), type, &lengthWord, &length)) << type;
        return std::vector<uint16_t>(view.begin() + lengthWord + 1, view.begin() + lengthWord + 1 + length);
    }
};

// The settings go behind the package data's own TLVs, in file order; a masked change carries
// the device's word with the mask's bits replaced. The header grows by the new TLVs, every
// component keeps its distance from the header's end, the checksum is right, and the SPI block
// and the image follow the new header unchanged.
TEST_F(PackageSettings, SettingsBecomePackageDataTlvsOfARebuiltHeader) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const uint16_t cageWord = Tlv(sim::kTlvCagePowerOverride)[1];
    UseSettings("0x14B 0 : 0x0010\n0x153 1 0x00F0 : 0x1234\n");
    for (bool spi : {false, true}) {
        SCOPED_TRACE(spi ? "with an SPI block" : "without an SPI block");
        const Bytes file = Package(spi);
        UsePackage(file);
        const Header before(file.data(), (uint32_t)file.size());
        ASSERT_EQ(before.status, 0);
        const uint32_t oldSize = before.handle.header_size;

        VEM_IMAGE_HANDLE image = {};
        ASSERT_EQ(_VemGetNvmImage(device_, &image), 0u) << Log();
        ASSERT_TRUE(_VemIsPldmImage(&image));
        const uint32_t grown = 2 * (4 + 6 + 2);  // two TLVs of one word
        ASSERT_EQ(image.PldmHeaderSize, oldSize + grown);
        EXPECT_EQ(pldm_validate_header(image.PldmHeader, image.PldmHeaderSize), 0) << "size and CRC";
        const Header after(image.PldmHeader, image.PldmHeaderSize);
        ASSERT_EQ(after.status, 0);
        EXPECT_EQ(after.handle.header_size, oldSize + grown);

        const auto tlvs = after.Tlvs();
        const auto old = before.Tlvs();
        ASSERT_EQ(tlvs.size(), old.size() + 2);
        for (size_t i = 0; i < old.size(); ++i) {
            EXPECT_EQ(tlvs[i]->type, old[i]->type);
            EXPECT_EQ(tlvs[i]->length, old[i]->length);
        }
        const pldm_package_data_tlv* first = tlvs[old.size()];
        const pldm_package_data_tlv* second = tlvs[old.size() + 1];
        EXPECT_EQ(first->type, 16);
        EXPECT_EQ(first->length, 4);
        EXPECT_EQ(first->nvm_tlv_type, 0x14B);
        EXPECT_EQ(first->nvm_offset, 0);
        ASSERT_EQ(first->nvm_count, 1);
        EXPECT_EQ(Bytes(first->data, first->data + 2), Words({0x0010}));
        EXPECT_EQ(second->nvm_tlv_type, 0x153);
        EXPECT_EQ(second->nvm_offset, 1);
        ASSERT_EQ(second->nvm_count, 1);
        EXPECT_EQ(Bytes(second->data, second->data + 2), Words({(uint16_t)((cageWord & ~0x00F0) | 0x0030)}));

        for (uint16_t id : {PLDM_COMPONENT_ID_NVM, PLDM_COMPONENT_ID_OROM, PLDM_COMPONENT_ID_NETLIST}) {
            SCOPED_TRACE(id);
            const pldm_component_image_info* was = before.Component(id);
            const pldm_component_image_info* now = after.Component(id);
            ASSERT_NE(was, nullptr);
            ASSERT_NE(now, nullptr);
            EXPECT_EQ(now->location_offset, was->location_offset + grown);
            EXPECT_EQ(now->size, was->size);
            // The new file holds at the new offset what the old one held at the old.
            ASSERT_LE((uint64_t)now->location_offset + 4096, image.BufferSize);
            EXPECT_EQ(memcmp(image.Buffer + now->location_offset, file.data() + was->location_offset, 4096), 0);
        }
        const uint32_t spiBytes = spi ? sim::kSpiBlockBytes : 0;
        EXPECT_EQ(image.SpiHeaderSize, spiBytes);
        if (spi) {
            ASSERT_NE(image.SpiHeader, nullptr);
            EXPECT_EQ(image.SpiHeader, image.Buffer + image.PldmHeaderSize);
            EXPECT_EQ(memcmp(image.SpiHeader, file.data() + oldSize, spiBytes), 0);
        }
        ASSERT_EQ(image.PayloadSize, file.size() - oldSize - spiBytes);
        EXPECT_EQ(memcmp(image.Payload, file.data() + oldSize + spiBytes, image.PayloadSize), 0);
        EXPECT_EQ(image.BufferSize, file.size() + grown);
        // The package reader takes the new header as it took the old.
        uint32_t stamp = 0;
        EXPECT_EQ(pldm_get_component_comparison_stamp(image.PldmHeader, image.PldmHeaderSize, &stamp, 6), 0);
        EXPECT_EQ(stamp, before.Component(6)->comparison_stamp);
    }
}

TEST_F(PackageSettings, WithoutASettingsFileTheImageStaysAsLoaded) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const Bytes file = Package(true);
    UsePackage(file);
    VEM_IMAGE_HANDLE image = {};
    ASSERT_EQ(_VemGetNvmImage(device_, &image), 0u);
    EXPECT_EQ(Bytes(image.Buffer, image.Buffer + image.BufferSize), file);
}

// A change the device's PFA cannot take, a settings file that cannot be read, a header that
// would pass 1 KB and a package the rewrite cannot read refuse the image: none is kept.
TEST_F(PackageSettings, RefusedSettingsKeepNoImage) {
    ASSERT_NO_FATAL_FAILURE(Start());
    std::string tooMany;
    for (int i = 0; i < 40; ++i) {
        tooMany += "0x153 0 : 1 2 3 4 5 6 7 8\n";
    }
    struct Case {
        const char* what;
        std::string records;
        uint8_t deviceRecords;
        VEM_STATUS status;
        const char* message;
    };
    const Case cases[] = {
        {"a TLV the PFA lacks", "0x7777 0 : 1\n", 1, 43, "TLV type out of scope."},
        {"an offset past the TLV", "0x14B 2 : 1\n", 1, 43, "Offset out of TLV range."},
        {"a word just past the TLV", "0x14B 1 : 1\n", 1, 43, "Buffer length out of TLV range."},
        {"a run past the TLV", "0x153 7 : 1 2\n", 1, 43, "Buffer length out of TLV range."},
        {"a header past 1 KB", tooMany, 1, 43, "Buffer length exceeds 1KByte."},
        {"a bad record line", "0x14B 0 : 0x12 0x5678\n", 1, 43, "Buffer is not word aligned."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UsePackage(Package(false, c.deviceRecords));
        UseSettings(c.records);
        Log();
        VEM_IMAGE_HANDLE image = {};
        EXPECT_EQ(_VemGetNvmImage(device_, &image), c.status);
        EXPECT_EQ(device_->NvmModule.Image.Buffer, nullptr);
        const std::string log = Log();
        if (c.message != nullptr) {
            EXPECT_NE(log.find(std::string("Error:   Failed to update NVM settings. ") + c.message + "\n"),
                      std::string::npos)
                << log;
        }
    }
    UsePackage(Package());
    snprintf(device_->NvmSettingsFilePath, VEM_PATH_SIZE, "%s", (tmp_.str() + "/none.txt").c_str());
    VEM_IMAGE_HANDLE image = {};
    EXPECT_EQ(_VemGetNvmImage(device_, &image), 104u);
    EXPECT_NE(Log().find("Can't open NVM settings file"), std::string::npos);
}

// The edges of a change against its TLV, and the other kinds of record.
TEST_F(PackageSettings, OneTlvAgainstTheDevicesPfa) {
    ASSERT_NO_FATAL_FAILURE(Start());
    pldm_package_data data;
    pldm_package_data_init(&data);
    uint16_t values[2] = {0x1234, 0x5678};
    struct Case {
        uint32_t cmd;
        uint16_t type, offset, mask, count;
        VEM_STATUS status;
    };
    const Case cases[] = {
        {VEM_NVM_SETTINGS_WRITE, 0x14B, 1, 0, 0, 0},   // offset = length, nothing written: accepted
        {VEM_NVM_SETTINGS_WRITE, 0x14B, 1, 0, 1, 43},  // offset = length, one word: refused
        {VEM_NVM_SETTINGS_WRITE, 0x153, 6, 0, 2, 0},   // the last two words
        {VEM_NVM_SETTINGS_MODIFY, 0x153, 7, 0xFF00, 1, 0}, {7, 0x14B, 0, 0, 1, 101},  // another kind of record
    };
    size_t added = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        const VEM_NVM_SETTINGS_TLV record = {c.cmd, c.type, c.offset, c.mask, c.count, values};
        EXPECT_EQ(_VemAddPackageDataTlv(device_, &data, &record), c.status);
        added += c.status == 0 ? 1 : 0;
        size_t count = 0;
        for (const pldm_package_data_tlv* t = data.head; t != nullptr; t = t->next) {
            count++;
        }
        EXPECT_EQ(count, added);
    }
    EXPECT_EQ(_VemAddPackageDataTlv(nullptr, &data, nullptr), 101u);
    pldm_package_data_free(&data);
}

// Only a package of one device record, with package data that reads, is rewritten.
TEST_F(PackageSettings, ThePackageMustRead) {
    ASSERT_NO_FATAL_FAILURE(Start());
    struct Case {
        const char* what;
        Bytes file;
        VEM_STATUS status;
    };
    const Case cases[] = {
        {"one record", Package(), 0},
        {"two device records", Package(false, 2), 113},
        {"no package", Bytes(4096, 0xFF), 113},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pldm_handle handle;
        pldm_handle_init(&handle);
        pldm_package_data data;
        pldm_package_data_init(&data);
        EXPECT_EQ(_VemDeserializePldmPackageData(c.file.data(), (uint32_t)c.file.size(), &handle, &data), c.status);
        pldm_package_data_free(&data);
        pldm_handle_free(&handle);
    }
    // A raw image carries no package to take the settings.
    UseSettings("0x14B 0 : 1\n");
    sim::UpdateImageOptions raw = Options();
    raw.raw = true;
    UsePackage(sim::buildUpdateImage(raw));
    VEM_IMAGE_HANDLE image = {};
    EXPECT_EQ(_VemGetNvmImage(device_, &image), 113u);
}

// Components other than the NVM, option ROM and netlist cannot be placed.
TEST_F(PackageSettings, ComponentOffsetsFollowTheHeader) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const Bytes file = Package();
    Header header(file.data(), (uint32_t)file.size());
    ASSERT_EQ(header.status, 0);
    uint32_t nvm = 0, orom = 0, netlist = 0;
    ASSERT_EQ(_VemGetModulesOffset(&header.handle, &nvm, &orom, &netlist), 0u);
    EXPECT_EQ(nvm, header.Component(6)->location_offset - header.handle.header_size);
    EXPECT_EQ(orom, header.Component(5)->location_offset - header.handle.header_size);
    EXPECT_EQ(netlist, header.Component(8)->location_offset - header.handle.header_size);
    ASSERT_EQ(_VemSetModulesOffset(&header.handle, 1, 2, 3), 0u);
    uint16_t length = 0;
    ASSERT_EQ(pldm_handle_count_header_length(&header.handle, &length), 0);
    EXPECT_EQ(header.Component(6)->location_offset, length + 1u);
    EXPECT_EQ(header.Component(5)->location_offset, length + 2u);
    EXPECT_EQ(header.Component(8)->location_offset, length + 3u);

    pldm_component_image_info* other = const_cast<pldm_component_image_info*>(header.Component(5));
    other->identifier = 7;
    EXPECT_EQ(_VemGetModulesOffset(&header.handle, &nvm, &orom, &netlist), 101u);
    EXPECT_EQ(nvm, 1u) << "the other entries are still read";
    other->identifier = 5;
    other->location_offset = 4;
    EXPECT_EQ(_VemGetModulesOffset(&header.handle, &nvm, &orom, &netlist), 113u) << "inside the header";
}

// The whole road: the rewritten package is offered, written into the free bank and activated;
// the firmware then runs with the settings in its PFA, the other words as they were.
TEST_F(PackageSettings, TheSettingsReachTheDeviceWhenTheNewNvmIsActivated) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::vector<uint16_t> cages = Tlv(sim::kTlvCagePowerOverride);
    ASSERT_EQ(cages.size(), 8u);
    ASSERT_EQ(Tlv(sim::kTlvTxBalancing), std::vector<uint16_t>{sim::kFactoryTxBalancingWord});
    UseSettings("0x14B 0 0x0010 : 0x0010\n0x153 1 : 0x0114 0x0114\n");
    UsePackage(Package());
    ASSERT_EQ(_VemDoubleBankDeviceUpdateFlash(device_), 0u) << Log();
    EXPECT_EQ(sim::keptPackageSettings(Fn()).size(), 2u);
    EXPECT_EQ(Tlv(sim::kTlvTxBalancing), std::vector<uint16_t>{sim::kFactoryTxBalancingWord}) << "not before";

    ASSERT_EQ(KorWriteActivate(handle_, 0x80 | 0x1000), KOR_SUCCESS);
    ASSERT_EQ(KorActivateNewFirmware(handle_), KOR_SUCCESS);
    std::vector<uint16_t> expected = cages;
    expected[1] = expected[2] = 0x0114;
    EXPECT_EQ(Tlv(sim::kTlvCagePowerOverride), expected);
    EXPECT_EQ(Tlv(sim::kTlvTxBalancing), std::vector<uint16_t>{0x0010});
    const std::vector<uint16_t> view = View();
    EXPECT_EQ(sim::shadowRamChecksum(view.data(), (uint32_t)view.size()), view[sim::kSrChecksum]);
    EXPECT_TRUE(sim::keptPackageSettings(Fn()).empty()) << "applied once";
}

#if defined(KOR_TRACK_ALLOCATIONS)
// A package of the adapter's header whose components lie in a small image behind it, so that
// a sweep can copy and rewrite it many times.
Bytes SmallPackage(const Bytes& file) {
    pldm_handle handle;
    pldm_handle_init(&handle);
    EXPECT_EQ(pldm_handle_deserialize_header(file.data(), (uint32_t)file.size(), &handle), 0);
    for (uint16_t i = 0; i < handle.component_area.count; ++i) {
        handle.component_area.components[i].location_offset = handle.header_size + 256u * i;
        handle.component_area.components[i].size = 256;
    }
    uint16_t length = 0;
    EXPECT_EQ(pldm_handle_count_header_length(&handle, &length), 0);
    Bytes small(length);
    EXPECT_EQ(pldm_handle_serialize_header(&handle, small.data(), length), 0);
    pldm_handle_free(&handle);
    for (uint32_t i = 0; i < 4096; ++i) {
        small.push_back((uint8_t)i);
    }
    return small;
}

// Running out of memory anywhere in the rebuild of the header and the image loses nothing:
// the handle keeps the image as loaded, or holds the whole rewritten one.
TEST_F(PackageSettings, AllocationFailuresKeepTheImageWhole) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const Bytes file = SmallPackage(Package());
    const Bytes words = Words({0x0010});
    lumora_test::AllocationFault fault(false);
    lumora_test::SweepScenario scenario;
    scenario.run = [&]() -> KOR_STATUS {
        auto* buffer = (uint8_t*)KOR_ALLOCATE(file.size());
        if (buffer == nullptr) {
            return VEM_STATUS_NO_MEMORY;
        }
        memcpy(buffer, file.data(), file.size());
        VEM_IMAGE_HANDLE image = {};
        VEM_STATUS status = _VemInitializeImageHandle(device_, VEM_IMAGE_FLASH, buffer, (uint32_t)file.size(), &image);
        pldm_handle handle;
        pldm_handle_init(&handle);
        pldm_package_data data;
        pldm_package_data_init(&data);
        uint8_t* header = nullptr;
        uint16_t length = 0;
        if (status == 0) {
            status = _VemDeserializePldmPackageData(image.PldmHeader, image.BufferSize, &handle, &data);
        }
        if (status == 0) {
            pldm_package_data_tlv tlv = {};
            tlv.type = 16;
            tlv.length = 4;
            tlv.nvm_tlv_type = 0x14B;
            tlv.nvm_count = 1;
            tlv.data = const_cast<uint8_t*>(words.data());
            status = pldm_package_data_add_tlv(&data, &tlv) == 0 ? 0 : VEM_STATUS_NO_MEMORY;
        }
        if (status == 0) {
            status = _VemGetSerializedPldmHeaderBuffer(&handle, &data, &header, &length);
        }
        if (status == 0) {
            status = _VemReplacePldmHeaderInNvmImage(device_, &image, header, length);
        }
        if (status == 0) {
            EXPECT_EQ(image.BufferSize, file.size() + 12);
            EXPECT_EQ(pldm_validate_header(image.PldmHeader, image.PldmHeaderSize), 0);
            EXPECT_EQ(memcmp(image.Payload, file.data() + file.size() - 4096, 4096), 0);
            EXPECT_EQ(image.PayloadSize, 256u) << "the NVM component";
        } else if (image.Buffer != nullptr) {
            EXPECT_EQ(Bytes(image.Buffer, image.Buffer + image.BufferSize), file) << status;
        }
        KOR_FREE(header);
        pldm_package_data_free(&data);
        pldm_handle_free(&handle);
        _VemReleaseImageHandle(&image);
        return status;
    };
    const lumora_test::SweepReport report = lumora_test::SweepFaults(fault, scenario);
    EXPECT_GT(report.chances, 5u);
}
#endif

}  // namespace
