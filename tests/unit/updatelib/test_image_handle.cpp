// Image handles: what is stripped in front of an NVM image (a firmware package header, an SPI
// header), which shadow-RAM bank is the active one, and the word and byte accessors.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "vosk_mac_types.h"
#include "devices/vem_device.h"
#include "host/host.h"
#include "hostsim/cli.h"
#include "host_fixture.h"
#include "images/vem_images.h"
#include "kor_adapter.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "model/vexa/vexa_update_package.h"
#include "support.h"
#include "test_package_support.h"

namespace {

using namespace package_test;
namespace vexa = hostsim::vexa;

// A module that claims every location with the MAC type the test sets.
KOR_MAC_TYPE g_macType = 0;
bool ClaimsAll(KOR_DEVICE_LOCATION) { return true; }
bool ClaimsAllIds(KOR_VENDOR_INFORMATION) { return true; }
KOR_STATUS MacType(KOR_DEVICE_LOCATION, KOR_MAC_TYPE* macType) {
    *macType = g_macType;
    return KOR_SUCCESS;
}
bool Present() { return true; }
uint32_t InterfaceVersion() { return KorModuleInterfaceVersions[KOR_TREMIX_MODULE_ID]; }
const KOR_MODULE_INTERFACE kMacTypeModule = {ClaimsAll, ClaimsAllIds, MacType,          nullptr, nullptr,
                                             nullptr,   Present,      InterfaceVersion, nullptr, nullptr};

// A buffer owned by the OS layer's allocator, as handles own theirs.
uint8_t* Owned(const Bytes& bytes) {
    auto* p = static_cast<uint8_t*>(KOR_ALLOCATE(bytes.size()));
    memcpy(p, bytes.data(), bytes.size());
    return p;
}

Bytes SpiBlockStart(size_t size) {
    Bytes b(size, 0xFF);
    std::fill(b.begin(), b.begin() + 16, 0);
    SetLe32(b, 16, 0x0FF0A55A);
    return b;
}

class ImageHandle : public ::testing::Test {
protected:
    void SetUp() override {
        baseline = lumora_test::OutstandingAllocations();
        VemSetLogPrefixes("", "Error:   ", "Warning: ", "");
        VemSetLogFlags(VEM_LOG_FLAG_OPEN_WRITE);
        ASSERT_EQ(VemOpenLogFile((dir.str() + "/user.log").c_str()), 0u);
        saved = _KorGetRegisteredModule(KOR_TREMIX_MODULE_ID);
        ASSERT_EQ(_KorRegisterModule(KOR_TREMIX_MODULE_ID, &kMacTypeModule), KOR_SUCCESS);
        function.Node = &node;
        device->CurrentFunction = &function;
    }
    void TearDown() override {
        _KorRegisterModule(KOR_TREMIX_MODULE_ID, saved);
        VemCloseLogFile();
        EXPECT_EQ(lumora_test::OutstandingAllocations(), baseline);
    }
    std::string TakeLog() {
        VemCloseLogFile();
        std::string log = lumora_test::readFile(dir.str() + "/user.log");
        VemSetLogFlags(VEM_LOG_FLAG_OPEN_WRITE);
        EXPECT_EQ(VemOpenLogFile((dir.str() + "/user.log").c_str()), 0u);
        return log;
    }
    // Initialises a handle over a copy of the bytes.
    VEM_STATUS Init(uint32_t type, const Bytes& bytes, VEM_IMAGE_HANDLE* handle, const VEM_DEVICE* with = nullptr) {
        *handle = {};
        return _VemInitializeImageHandle(with, type, Owned(bytes), (uint32_t)bytes.size(), handle);
    }

    int64_t baseline = 0;
    lumora_test::TempDir dir;
    const KOR_MODULE_INTERFACE* saved = nullptr;
    BRUN_ADAPTER_NODE node{};
    VEM_FUNCTION function{};
    std::unique_ptr<VEM_DEVICE> device = std::make_unique<VEM_DEVICE>();
};

TEST_F(ImageHandle, SpiHeaderIsStrippedWhenItsMarkerAndSizeAreThere) {
    struct Case {
        const char* name;
        Bytes bytes;
        VEM_STATUS status;
        uint32_t spiSize;
    };
    Bytes noMarker(20, 0);
    noMarker[16] = 0x5A;
    const Case cases[] = {
        {"exactly the SPI header", SpiBlockStart(4096), 0, 4096},
        {"SPI header and image", SpiBlockStart(4096 + 64), 0, 4096},
        {"marker in a buffer shorter than the header", SpiBlockStart(4095), VEM_FLASH_BAD_IMAGE, 0},
        {"marker alone", SpiBlockStart(20), VEM_FLASH_BAD_IMAGE, 0},
        {"20 bytes without the marker", noMarker, 0, 0},
        {"19 bytes", Bytes(19, 0), VEM_STATUS_BAD_PARAMETER, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VEM_IMAGE_HANDLE h;
        EXPECT_EQ(Init(VEM_IMAGE_FLASH, c.bytes, &h), c.status);
        EXPECT_EQ(h.SpiHeaderSize, c.spiSize);
        if (c.status == 0) {
            EXPECT_EQ(h.SpiHeader, c.spiSize ? h.Buffer : nullptr);
            EXPECT_EQ(h.Payload, h.Buffer + c.spiSize);
            EXPECT_EQ(h.PayloadSize, c.bytes.size() - c.spiSize);
            EXPECT_FALSE(_VemIsPldmImage(&h));
        }
        _VemReleaseImageHandle(&h);
        EXPECT_EQ(h.Buffer, nullptr);
        _VemReleaseImageHandle(&h);  // a released handle releases nothing again
    }
    VEM_IMAGE_HANDLE empty;
    EXPECT_EQ(_VemInitializeImageHandle(nullptr, VEM_IMAGE_FLASH, nullptr, 100, &empty), 0u);
    EXPECT_EQ(empty.Payload, nullptr);
    EXPECT_EQ(_VemInitializeImageHandle(nullptr, VEM_IMAGE_FLASH, nullptr, 0, nullptr), VEM_STATUS_BAD_PARAMETER);
}

// A package from the simulator's writer: header (and SPI block) stripped, the flash image
// readable through the handle.
TEST_F(ImageHandle, PackageAndSpiHeadersAreBothStripped) {
    for (bool spi : {false, true}) {
        SCOPED_TRACE(spi ? "package, SPI block, image" : "package, image");
        vexa::UpdateImageOptions options = PackageOptions();
        options.spiBlock = spi;
        const Bytes file = vexa::buildUpdateImage(options);
        const uint16_t headerSize = Le16(file, 17);
        VEM_IMAGE_HANDLE h;
        ASSERT_EQ(Init(VEM_IMAGE_FLASH, file, &h), 0u) << TakeLog();
        EXPECT_TRUE(_VemIsPldmImage(&h));
        EXPECT_EQ(h.PldmHeader, h.Buffer);
        EXPECT_EQ(h.PldmHeaderSize, headerSize);
        EXPECT_EQ(h.PldmImageSize, file.size());
        EXPECT_EQ(h.SpiHeader, spi ? h.Buffer + headerSize : nullptr);
        EXPECT_EQ(h.SpiHeaderSize, spi ? 4096u : 0u);
        EXPECT_EQ(h.Payload, h.Buffer + headerSize + h.SpiHeaderSize);
        EXPECT_EQ(h.PayloadSize, options.image.flashSize);
        uint16_t etrack[2] = {};
        ASSERT_EQ(_VemGetImageBuffer16(&h, 0x2D, 2, etrack), 0u);
        EXPECT_EQ((uint32_t)etrack[1] << 16 | etrack[0], 0x80001234u);
        uint16_t version = 0;
        ASSERT_EQ(_VemGetImageValue16(&h, 0x18, &version), 0u);
        EXPECT_EQ(version, 0x4050);
        _VemReleaseImageHandle(&h);
    }
    EXPECT_EQ(TakeLog(), "");
}

// The file a user gets from hostsim image, read the way the update reads an NVM image file.
TEST_F(ImageHandle, PackageFileFromHostsimLoadsAsAnImage) {
    const std::string host = dir.str() + "/host";
    hostsim::Host::create(host, hostsim::Host::preset("default"));
    const std::string path = dir.str() + "/new.bin";
    std::ostringstream out, err;
    ASSERT_EQ(hostsim::hostsimMain({"image", host, "0000:af:00.0", "--etrack", "0x80001234", "--nvm-version", "4.50",
                                    "--spi", "-o", path},
                                   out, err),
              0)
        << err.str();
    VEM_IMAGE_HANDLE h = {};
    ASSERT_EQ(_VemCreateImage(nullptr, path.c_str(), VEM_IMAGE_KIND_BINARY, &h), 0u) << TakeLog();
    ASSERT_TRUE(_VemIsPldmImage(&h));
    EXPECT_EQ(h.SpiHeaderSize, 4096u);
    EXPECT_EQ(h.PayloadSize, 16u << 20);
    uint16_t etrack[2] = {};
    ASSERT_EQ(_VemGetImageBuffer16(&h, 0x2D, 2, etrack), 0u);
    EXPECT_EQ((uint32_t)etrack[1] << 16 | etrack[0], 0x80001234u);
    // The stripped header answers the update's questions on its own.
    uint32_t stamp = 0;
    ASSERT_EQ(pldm_get_component_comparison_stamp(h.PldmHeader, h.PldmHeaderSize, &stamp, PLDM_COMPONENT_ID_NVM), 0);
    EXPECT_EQ(stamp, 0x80001234u);
    uint8_t version[16] = {};
    uint8_t length = sizeof(version);
    ASSERT_EQ(
        pldm_get_component_version_string(h.PldmHeader, h.PldmHeaderSize, version, &length, PLDM_COMPONENT_ID_NVM), 0);
    EXPECT_EQ(std::string((const char*)version, length), "4.50");
    _VemReleaseImageHandle(&h);
}

// Damaged packages are refused before the image is used; the size of what is read is always
// checked against the buffer first, and the buffers here are exactly as long as the file.
TEST_F(ImageHandle, DamagedPackagesAreRefused) {
    const Bytes good = vexa::buildUpdateImage(PackageOptions());
    const uint16_t headerSize = Le16(good, 17);
    auto refix = [&](Bytes& b) { SetLe32(b, headerSize - 4u, pldm_crc32(b.data(), headerSize - 4u)); };
    // Where the first component entry's offset and size lie (the NVM component).
    const size_t entries = headerSize - 4u - 3u * 22u - (4u + 5u + 7u);  // texts "4.50", "2.0.6", "1.5.2.9"
    ASSERT_EQ(Le16(good, entries + 2), PLDM_COMPONENT_ID_NVM) << "entry layout changed";
    // Each refusal logs why: the header's own error line first where the header itself is at
    // fault, then the cause.
    const std::string header = "Error:   Incorrect PLDM header.\n";
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        std::string log;
    };
    const Case cases[] = {
        {"corrupt checksum", [&](Bytes& b) { b[headerSize - 2] ^= 0x40; },
         header + "Error:   The package header's checksum does not match its bytes.\n"},
        {"two device records",
         [](Bytes& b) {
             vexa::UpdateImageOptions o = PackageOptions();
             o.deviceRecords = 2;
             b = vexa::buildUpdateImage(o);
         },
         header + "Error:   The package has 2 device records; 1 is supported.\n"},
        {"truncated header", [&](Bytes& b) { b.resize(headerSize - 1); },
         "Error:   PLDM header size (" + std::to_string(headerSize) + ") exceeds image size (" +
             std::to_string(headerSize - 1) + ").\n"},
        {"header size beyond the file", [&](Bytes& b) { b.resize(200), b[17] = 0xFF, b[18] = 0xFF; },
         "Error:   PLDM header size (65535) exceeds image size (200).\n"},
        {"identifier without the size field", [](Bytes& b) { b.resize(18); },
         "Error:   The package (18 bytes) is too short to hold its header size.\n"},
        {"header too small for its own fields",
         [](Bytes& b) {
             b[17] = 30;
             b[18] = 0;
         },
         header + "Error:   The package header (30 bytes) is too short for its fields.\n"},
        {"another header format revision",
         [&](Bytes& b) {
             b[16] = 2;
             refix(b);
         },
         header + "Error:   The package header has format revision 2; revision 1 is supported.\n"},
        {"no package data",
         [&](Bytes& b) {
             // FirmwareDevicePackageDataLength of the one record, at 36 + version text + 1 + 9,
             // set to 0: the record's last bytes then lie beyond its described fields.
             const size_t record = 36u + b[35] + 1u;
             b[record + 9] = 0;
             b[record + 10] = 0;
             refix(b);
         },
         header + "Error:   The package carries no package data.\n"},
        {"no NVM component",
         [&](Bytes& b) {
             b[entries + 2] = 7;
             refix(b);
         },
         header + "Error:   The package has no NVM component (id 6).\n"},
        {"component past the end",
         [&](Bytes& b) {
             SetLe32(b, entries + 16, (uint32_t)(b.size() - headerSize + 1));
             refix(b);
         },
         header + "Error:   The package's component 1 (id 6, offset " + std::to_string(headerSize) + ", size " +
             std::to_string(good.size() - headerSize + 1) + ") does not fit the package (" +
             std::to_string(good.size()) + " bytes, header " + std::to_string(headerSize) + ").\n"},
        {"component inside the header",
         [&](Bytes& b) {
             SetLe32(b, entries + 12, 0);
             refix(b);
         },
         header + "Error:   The package's component 1 (id 6, offset 0, size " + std::to_string(8u << 20) +
             ") does not fit the package (" + std::to_string(good.size()) + " bytes, header " +
             std::to_string(headerSize) + ").\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = good;
        c.damage(b);
        VEM_IMAGE_HANDLE h;
        EXPECT_EQ(Init(VEM_IMAGE_FLASH, b, &h), VEM_FLASH_BAD_IMAGE);
        EXPECT_FALSE(_VemIsPldmImage(&h));
        EXPECT_EQ(h.Payload, h.Buffer) << "nothing is stripped";
        EXPECT_EQ(TakeLog(), c.log);
        _VemReleaseImageHandle(&h);
    }
    // While refusals are quiet (an image only probed) the same causes reach the trace alone.
    {
        Bytes b = good;
        b[16] = 2;
        refix(b);
        _VemSetImageRefusalsQuiet(true);
        VEM_IMAGE_HANDLE h;
        EXPECT_EQ(Init(VEM_IMAGE_FLASH, b, &h), VEM_FLASH_BAD_IMAGE);
        _VemSetImageRefusalsQuiet(false);
        EXPECT_EQ(TakeLog(), "");
        _VemReleaseImageHandle(&h);
    }
    // A wrong identifier is no package at all: the file is the image.
    Bytes b = good;
    b[0] ^= 1;
    VEM_IMAGE_HANDLE h;
    EXPECT_EQ(Init(VEM_IMAGE_FLASH, b, &h), 0u);
    EXPECT_FALSE(_VemIsPldmImage(&h));
    EXPECT_EQ(h.PayloadSize, b.size());
    _VemReleaseImageHandle(&h);
}

// The NVM image of a package is its NVM component, taken at the component's own offset and
// size: bytes the component does not declare (a gap before it, bytes after it) are not part
// of the image. A component that is empty or begins before the image is refused.
TEST_F(ImageHandle, TheNvmImageIsTheNvmComponentAtItsOffsetAndSize) {
    const uint32_t flash = 8u << 20;
    const Bytes plain = vexa::buildUpdateImage(PackageOptions());
    const uint32_t headerSize = Le16(plain, 17);
    // The component entries: NVM, Option ROM, netlist (texts "4.50", "2.0.6", "1.5.2.9").
    const size_t nvm = headerSize - 4u - 3u * 22u - (4u + 5u + 7u);
    const size_t entry[] = {nvm, nvm + 22 + 4, nvm + 22 + 4 + 22 + 5};
    ASSERT_EQ(Le16(plain, nvm + 2), PLDM_COMPONENT_ID_NVM) << "entry layout changed";
    auto le32 = [](const Bytes& b, size_t at) { return (uint32_t)Le16(b, at) | (uint32_t)Le16(b, at + 2) << 16; };
    auto refix = [&](Bytes& b) { SetLe32(b, headerSize - 4u, pldm_crc32(b.data(), headerSize - 4u)); };
    struct Case {
        const char* name;
        bool spi;
        std::function<void(Bytes&)> edit;
        VEM_STATUS status;
        uint32_t payloadOffset;  // from the start of the file
        uint32_t payloadSize;
        std::string log;
    };
    const Case cases[] = {
        {"exactly what follows the header", false, [](Bytes&) {}, 0, headerSize, flash, ""},
        {"bytes after the component", false, [](Bytes& b) { b.insert(b.end(), 100, 0xA5); }, 0, headerSize, flash, ""},
        {"a gap before the component", false,
         [&](Bytes& b) {
             b.insert(b.begin() + headerSize, 4096, 0xEE);
             for (size_t e : entry) {
                 SetLe32(b, e + 12, le32(b, e + 12) + 4096);
             }
             refix(b);
         },
         0, headerSize + 4096, flash, ""},
        {"a component shorter than what follows", false,
         [&](Bytes& b) {
             SetLe32(b, nvm + 16, flash / 2);
             refix(b);
         },
         0, headerSize, flash / 2, ""},
        {"an SPI block before the component", true, [](Bytes&) {}, 0, headerSize + 4096, flash, ""},
        {"a component that carries the SPI block", true,
         [&](Bytes& b) {
             SetLe32(b, nvm + 12, headerSize);
             SetLe32(b, nvm + 16, flash + 4096);
             refix(b);
         },
         0, headerSize + 4096, flash, ""},
        {"an empty component", false,
         [&](Bytes& b) {
             SetLe32(b, nvm + 16, 0);
             refix(b);
         },
         VEM_FLASH_BAD_IMAGE, 0, 0,
         "Error:   The NVM component (offset " + std::to_string(headerSize) + ", size 0) holds no image.\n"},
        {"a component that begins inside the SPI block", true,
         [&](Bytes& b) {
             SetLe32(b, nvm + 12, headerSize + 100);
             refix(b);
         },
         VEM_FLASH_BAD_IMAGE, 0, 0,
         "Error:   The NVM component (offset " + std::to_string(headerSize + 100) +
             ") begins before the image, which follows the package's header at " + std::to_string(headerSize + 4096) +
             ".\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vexa::UpdateImageOptions options = PackageOptions();
        options.spiBlock = c.spi;
        Bytes b = vexa::buildUpdateImage(options);
        c.edit(b);
        VEM_IMAGE_HANDLE h;
        ASSERT_EQ(Init(VEM_IMAGE_FLASH, b, &h), c.status);
        EXPECT_EQ(TakeLog(), c.log);
        if (c.status == 0) {
            EXPECT_EQ((uint32_t)(h.Payload - h.Buffer), c.payloadOffset);
            EXPECT_EQ(h.PayloadSize, c.payloadSize);
            EXPECT_EQ(h.SpiHeaderSize, c.spi ? 4096u : 0u);
            EXPECT_EQ(h.PldmImageSize, b.size());
            // The image's own words: the right bytes were taken.
            uint16_t etrack[2] = {};
            ASSERT_EQ(_VemGetImageBuffer16(&h, 0x2D, 2, etrack), 0u);
            EXPECT_EQ((uint32_t)etrack[1] << 16 | etrack[0], 0x80001234u);
        }
        _VemReleaseImageHandle(&h);
    }
}

TEST_F(ImageHandle, ActiveBankByMacTypeAndSignature) {
    struct Case {
        const char* name;
        KOR_MAC_TYPE macType;
        uint32_t size;
        uint32_t firstSignature, secondSignature;  // byte offsets
        uint8_t first, second;
        VEM_STATUS status;
        uint32_t offset;
    };
    const Case cases[] = {
        {"second bank valid", 0x50001, 0x30000, 0, 0x10000, 0xFF, 0x40, 0, 0x10000},
        {"first bank wins", 0x70002, 0x30000, 0, 0x10000, 0x40, 0x40, 0, 0},
        {"first bank valid, second not", 0x30007, 0x30000, 0, 0x10000, 0x7F, 0xFF, 0, 0},
        {"4 KB banks, signature at 0x25", 72, 0x3000, 0x25, 0x1025, 0x80, 0x7F, 0, 0x1000},
        {"16 KB banks", 0x30005, 0x9000, 0, 0x4000, 0x00, 0x41, 0, 0x4000},
        {"neither bank valid", 0x70001, 0x30000, 0, 0x10000, 0xFF, 0xC0, VEM_STATUS_IMAGE_NOT_FOUND, 0},
        {"image ends inside the first bank", 0x70001, 0x8000, 0, 0x10000, 0xFF, 0xFF, VEM_STATUS_IMAGE_NOT_FOUND, 0},
        {"MAC type without a bank layout", 0x70004, 0x30000, 0, 0x10000, 0x40, 0x40, VEM_STATUS_BAD_PARAMETER, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_macType = c.macType;
        Bytes image(c.size, 0x00);
        image[c.firstSignature] = c.first;
        if (c.secondSignature < c.size) {
            image[c.secondSignature] = c.second;
        }
        VEM_IMAGE_HANDLE h;
        EXPECT_EQ(Init(VEM_IMAGE_SR_BANKS, image, &h, device.get()), c.status);
        EXPECT_EQ(h.ActiveBankOffset, c.offset);
        _VemReleaseImageHandle(&h);
    }
    // Over devlink the firmware chooses; the handle reads the image from its start.
    g_macType = 0x70004;
    function.UsesDevlink = 1;
    VEM_IMAGE_HANDLE h;
    EXPECT_EQ(Init(VEM_IMAGE_SR_BANKS, Bytes(0x100, 0xFF), &h, device.get()), 0u);
    EXPECT_EQ(h.ActiveBankOffset, 0u);
    _VemReleaseImageHandle(&h);
    EXPECT_EQ(Init(VEM_IMAGE_SR_BANKS, Bytes(0x100, 0xFF), &h, nullptr), VEM_STATUS_BAD_PARAMETER);
    _VemReleaseImageHandle(&h);
}

// With the second bank active, the first 0x8000 words are that bank, the next 0x8000 the
// other bank, and what follows both reads in place. No index reaches the active bank twice.
TEST_F(ImageHandle, BankedWordsMapEachIndexToOneBankWord) {
    g_macType = 0x50001;
    Bytes image(0x30000, 0);
    image[0] = 0xFF;
    image[0x10000] = 0x40;
    for (uint32_t at : {0x6u, 0x10006u, 0x20000u}) {
        image[at] = (uint8_t)(at >> 8);
        image[at + 1] = (uint8_t)(at >> 16 | 0xA0);
    }
    VEM_IMAGE_HANDLE h;
    ASSERT_EQ(Init(VEM_IMAGE_SR_BANKS, image, &h, device.get()), 0u);
    ASSERT_EQ(h.ActiveBankOffset, 0x10000u);
    struct Read {
        uint32_t index;
        uint32_t byte;
    };
    for (const Read& r : {Read{3, 0x10006}, Read{0x8003, 0x6}, Read{0x8000, 0x0}, Read{0x10000, 0x20000}}) {
        uint16_t value = 0;
        ASSERT_EQ(_VemGetImageValue16(&h, r.index, &value), 0u) << std::hex << r.index;
        EXPECT_EQ(value, Le16(image, r.byte)) << std::hex << r.index;
    }
    // A write to the other bank's word 0 leaves the active bank's signature alone.
    ASSERT_EQ(_VemSetImageValue16(&h, 0x8000, 0x1234), 0u);
    EXPECT_EQ(h.Payload[0x10000], 0x40);
    EXPECT_EQ(h.Payload[0], 0x34);
    uint16_t value = 0;
    EXPECT_EQ(_VemGetImageValue16(&h, 0x18000, &value), VEM_STATUS_OUT_OF_RANGE);
    _VemReleaseImageHandle(&h);
}

TEST_F(ImageHandle, AccessorsCheckTypeAndBounds) {
    Bytes words(200);
    for (size_t i = 0; i < words.size(); ++i) {
        words[i] = (uint8_t)i;
    }
    auto handle = [&](uint32_t type, uint32_t size) {
        VEM_IMAGE_HANDLE h = {};
        h.ImageType = type;
        h.Buffer = h.Payload = words.data();
        h.BufferSize = h.PayloadSize = size;
        return h;
    };
    struct Case {
        const char* name;
        uint32_t type, size, index;
        VEM_STATUS get, set;
    };
    const Case cases[] = {
        {"EEPROM words, last", VEM_IMAGE_EEPROM, 100, 99, 0, 0},
        {"EEPROM words, past the end", VEM_IMAGE_EEPROM, 100, 100, VEM_STATUS_OUT_OF_RANGE, VEM_STATUS_OUT_OF_RANGE},
        {"flash bytes, last word", VEM_IMAGE_FLASH, 100, 49, 0, 0},
        {"flash bytes, word 50", VEM_IMAGE_FLASH, 100, 50, VEM_STATUS_OUT_OF_RANGE, VEM_STATUS_OUT_OF_RANGE},
        {"odd byte count", VEM_IMAGE_SR_MODULE, 99, 49, VEM_STATUS_OUT_OF_RANGE, VEM_STATUS_OUT_OF_RANGE},
        {"word image is read-only", VEM_IMAGE_WORDS, 100, 5, 0, VEM_STATUS_BAD_PARAMETER},
        {"option-ROM combo is write-only", VEM_IMAGE_OROM_COMBO, 100, 5, VEM_STATUS_BAD_PARAMETER, 0},
        {"no such type", 11, 100, 0, VEM_STATUS_BAD_PARAMETER, VEM_STATUS_BAD_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VEM_IMAGE_HANDLE h = handle(c.type, c.size);
        uint16_t value = 0;
        EXPECT_EQ(_VemGetImageValue16(&h, c.index, &value), c.get);
        EXPECT_EQ(_VemSetImageValue16(&h, c.index, value), c.set);
    }
    VEM_IMAGE_HANDLE idEeprom = handle(VEM_IMAGE_ID_EEPROM, 100);
    VEM_IMAGE_HANDLE flash = handle(VEM_IMAGE_FLASH, 100);
    uint8_t byte = 0;
    EXPECT_EQ(_VemGetImageValue8(&idEeprom, {VEM_OFFSET_BYTE, 7}, &byte), 0u);
    EXPECT_EQ(byte, 7);
    EXPECT_EQ(_VemSetImageValue8(&idEeprom, {VEM_OFFSET_BYTE, 7}, 1), VEM_STATUS_BAD_PARAMETER);
    EXPECT_EQ(_VemGetImageValue8(&flash, {VEM_OFFSET_WORD, 1}, &byte), VEM_STATUS_OUT_OF_RANGE);
    EXPECT_EQ(_VemGetImageValue8(&flash, {VEM_OFFSET_BYTE, 100}, &byte), VEM_STATUS_OUT_OF_RANGE);
    uint32_t value24 = 0;
    EXPECT_EQ(_VemGetImageValue24(&flash, {VEM_OFFSET_BYTE, 97}, &value24), 0u);
    EXPECT_EQ(value24, 0x616263u);
    EXPECT_EQ(_VemGetImageValue24(&flash, {VEM_OFFSET_BYTE, 98}, &value24), VEM_STATUS_OUT_OF_RANGE);
    Bytes read(3);
    EXPECT_EQ(_VemGetImageBuffer8(&flash, 98, 3, read.data()), VEM_STATUS_OUT_OF_RANGE);
    EXPECT_EQ(_VemGetImageBuffer8(&flash, 97, 3, read.data()), 0u);
    EXPECT_EQ(read, (Bytes{97, 98, 99}));
    EXPECT_EQ(_VemGetImageBuffer8(&flash, 0, 0, read.data()), VEM_STATUS_BAD_PARAMETER);

    // Word order, in place.
    uint8_t le[4] = {0x34, 0x12, 0x78, 0x56};
    _VemConvertLittleEndianToWords(le, 2);
    uint16_t host[2];
    memcpy(host, le, 4);
    EXPECT_EQ(host[0], 0x1234);
    EXPECT_EQ(host[1], 0x5678);
    _VemConvertWordsToLittleEndian(le, 2);
    EXPECT_EQ(le[0], 0x34);
    EXPECT_EQ(le[3], 0x56);
}

}  // namespace
