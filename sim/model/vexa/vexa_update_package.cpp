// Raw NVM images and firmware update packages for a simulated 100-gigabit function.
#include "model/vexa/vexa_update_package.h"

#include <cstdio>
#include <filesystem>

#include "model/function.h"
#include "model/flash_store.h"
#include "model/vexa/vexa_identity.h"

namespace hostsim::vexa {

namespace {

// The release time written into every package: 13 bytes (UTC offset, microseconds, seconds,
// minutes, hours, day, month, year, resolution), here 2026-01-01 00:00:00.
constexpr uint8_t kReleaseDateTime[13] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0xEA, 0x07, 0x0F};
// Eight components fit the bitmap; the record applies to the ones the package holds.
constexpr uint16_t kComponentBitmapBits = 8;
constexpr uint8_t kPackageDataLeading[2] = {0x01, 0x00};

void put8(std::vector<uint8_t>& b, uint8_t v) { b.push_back(v); }
void put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b.push_back((uint8_t)(v >> (8 * i)));
    }
}
void putText(std::vector<uint8_t>& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

// Version lengths are written as one byte, so longer text is cut to keep the length and the text
// in step.
std::string clip(const std::string& s) { return s.size() > 255 ? s.substr(0, 255) : s; }

// The header, the device records and the package data all take their text from here, so they name
// the same version. Without a given text, NVM version 0x4030 becomes "NVM 4.30".
std::string packageVersionOf(const UpdateImageOptions& options) {
    return clip(options.packageVersion.empty() ? "NVM " + nvmVersionText(options.image.versions.nvmVersion)
                                               : options.packageVersion);
}

// The parts of variable length are built first, because the record opens with its total length and
// the lengths of its parts.
std::vector<uint8_t> deviceRecord(const UpdateImageOptions& options, size_t components) {
    const std::string version = packageVersionOf(options);
    const std::vector<uint8_t> data = packageData(options);
    std::vector<uint8_t> descriptors;
    const PackageIds& ids = options.ids;
    const struct {
        uint16_t type;
        uint32_t value;
        uint16_t bytes;
    } list[] = {{kDescriptorPciVendor, ids.vendorId, 2},
                {kDescriptorPciDevice, ids.deviceId, 2},
                {kDescriptorPciSubVendor, ids.subsystemVendorId, 2},
                {kDescriptorPciSubDevice, ids.subsystemId, 2},
                {kDescriptorPciRevision, ids.revision, 1}};
    for (const auto& d : list) {
        put16(descriptors, d.type);
        put16(descriptors, d.bytes);
        for (uint16_t i = 0; i < d.bytes; ++i) {
            // Low byte first, as many bytes as the descriptor says: 0x8086 goes out as 86 80. With
            // 4 bytes of type and length each, the five descriptors take 29 bytes.
            put8(descriptors, (uint8_t)(d.value >> (8 * i)));
        }
    }
    const size_t bitmapBytes = (kComponentBitmapBits + 7) / 8;
    std::vector<uint8_t> r;
    // The 11 covers the fixed fields: record length 2, descriptor count 1, flags 4, string type 1,
    // version length 1, data length 2. An 8-character version gives 11 + 1 + 8 + 29 + 18 = 67. A
    // new field must be counted here too.
    put16(r, (uint16_t)(11 + bitmapBytes + version.size() + descriptors.size() + data.size()));
    put8(r, (uint8_t)(sizeof(list) / sizeof(list[0])));
    put32(r, 0);  // DeviceUpdateOptionFlags
    put8(r, kStringTypeAscii);
    put8(r, (uint8_t)version.size());
    put16(r, (uint16_t)data.size());
    // One bit for each component from bit 0 up: three components give 0x07. The single byte
    // written here must agree with bitmapBytes, which the length above counts.
    put8(r, (uint8_t)((1u << components) - 1));  // ApplicableComponents: every component
    putText(r, version);
    r.insert(r.end(), descriptors.begin(), descriptors.end());
    r.insert(r.end(), data.begin(), data.end());
    return r;
}

// The header for `components`, whose offsets count from the image, placed at `imageOffset`.
std::vector<uint8_t> packageHeader(const UpdateImageOptions& options, std::vector<PackageComponent> components,
                                   uint32_t imageOffset) {
    const std::string version = packageVersionOf(options);
    for (PackageComponent& c : components) {
        // The list was taken by value, so this shifts a copy. The caller's offsets stay relative
        // to the image, which lets packageAround lay out the header twice from the same list.
        c.offset += imageOffset;
    }
    std::vector<uint8_t> h(std::begin(kPackageIdentifier), std::end(kPackageIdentifier));
    put8(h, kPackageFormatRevision);
    put16(h, 0);  // PackageHeaderSize, set below
    h.insert(h.end(), std::begin(kReleaseDateTime), std::end(kReleaseDateTime));
    put16(h, kComponentBitmapBits);
    put8(h, kStringTypeAscii);
    put8(h, (uint8_t)version.size());
    putText(h, version);
    put8(h, options.deviceRecords);
    const std::vector<uint8_t> record = deviceRecord(options, components.size());
    for (uint8_t i = 0; i < options.deviceRecords; ++i) {
        h.insert(h.end(), record.begin(), record.end());
    }
    put16(h, (uint16_t)components.size());
    for (const PackageComponent& c : components) {
        put16(h, kComponentClassFirmware);
        put16(h, c.identifier);
        put32(h, c.comparisonStamp);
        put16(h, kComponentOptionUseStamp);  // ComponentOptions
        put16(h, 0);                         // RequestedComponentActivationMethod
        put32(h, c.offset);
        put32(h, c.size);
        put8(h, kStringTypeAscii);
        put8(h, (uint8_t)clip(c.version).size());
        putText(h, clip(c.version));
    }
    // The 4 counts the checksum that is appended last.
    const auto size = (uint16_t)(h.size() + 4);
    // Bytes 17 and 18 are the size field left at zero above, behind the 16-byte identifier and the
    // revision byte. A field put in front of it would move these positions.
    h[17] = (uint8_t)size;
    h[18] = (uint8_t)(size >> 8);
    // Covers everything before it, the size field included, so the size has to be filled in first.
    put32(h, packageCrc32(h.data(), h.size()));
    return h;
}

}  // namespace

// The common reflected CRC-32, worked bit by bit without a table: the text "123456789" gives
// 0xCBF43926, and a length of zero gives 0.
uint32_t packageCrc32(const uint8_t* data, size_t length) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) {
            crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
        }
    }
    return ~crc;
}

std::string nvmVersionText(uint16_t nvmVersion) {
    char text[16];
    // The top four bits are the major number and the low byte the minor, both in hex: 0x4030 reads
    // "4.30". Bits 8 to 11 do not show in the text.
    snprintf(text, sizeof text, "%x.%02x", nvmVersion >> 12 & 0xF, nvmVersion & 0xFF);
    return text;
}

std::string oromVersionText(uint32_t oromVersion) {
    char text[32];
    // Split 8, 16 and 8 bits wide and printed in decimal: 0x01001205 reads "1.18.5".
    snprintf(text, sizeof text, "%u.%u.%u", oromVersion >> 24, (oromVersion >> 8) & 0xFFFF, oromVersion & 0xFF);
    return text;
}

std::string netlistVersionText(const std::array<uint32_t, 4>& version) {
    char text[64];
    // Four numbers of up to ten digits and three dots need 43 characters, so the text is not cut.
    snprintf(text, sizeof text, "%u.%u.%u.%u", version[0], version[1], version[2], version[3]);
    return text;
}

std::vector<uint8_t> packageData(const UpdateImageOptions& options) {
    const std::string version = packageVersionOf(options);
    std::vector<uint8_t> d(std::begin(kPackageDataLeading), std::end(kPackageDataLeading));
    // The value's length is given in 16-bit words, so an odd version is padded. Seven characters
    // make 4 + 7 + 1 = 12 bytes, or 6 words, while the version's own length field still says 7.
    const size_t valueBytes = 4 + version.size() + (version.size() % 2);
    put16(d, kPackageDataBytesTlv);
    put16(d, (uint16_t)(valueBytes / 2));
    put16(d, 0);  // the carried field
    put16(d, (uint16_t)version.size());
    putText(d, version);
    if (version.size() % 2 != 0) {
        put8(d, 0);
    }
    return d;
}

// The components overlap: the NVM one spans the whole flash image, and the option ROM and netlist
// entries name the first banks of their modules inside that same image. No data is stored twice
// for them.
std::vector<PackageComponent> packageComponents(const UpdateImageOptions& options, uint32_t imageOffset) {
    const ImageVersions& v = options.image.versions;
    std::vector<PackageComponent> list;
    list.push_back({kComponentNvm, v.etrack, imageOffset, options.image.flashSize, nvmVersionText(v.nvmVersion)});
    for (const ModuleGeometry& m : kFactoryModules) {
        // Without an option ROM this module falls through to the netlist test, fails it and is
        // left out of the list.
        if (m.pointerWord == kModuleOrom && options.image.optionRom) {
            list.push_back(
                {kComponentOrom, v.oromVersion, imageOffset + m.firstBank, m.bankSize, oromVersionText(v.oromVersion)});
        } else if (m.pointerWord == kModuleNetlist) {
            list.push_back({kComponentNetlist, v.netlistVersion[3], imageOffset + m.firstBank, m.bankSize,
                            netlistVersionText(v.netlistVersion)});
        }
    }
    return list;
}

UpdateImageOptions updateImageOptionsFor(Function& function) {
    // Reloaded before the reference to the description is taken, so the options follow the
    // function's present settings.
    function.reload();
    const FunctionDescription& d = function.description();
    UpdateImageOptions o;
    const DeviceIdentity identity = identifyDevice(d.deviceId);
    o.image.deviceId = d.deviceId;
    o.image.sharedMacType = identity.sharedMacType;
    o.image.optionRom = !identity.switchMode || identity.qrkmMode;
    unsigned m[6] = {0, 0, 0, 0, 0, 0};
    // The address is taken only when all six bytes parse; otherwise the options keep the MAC they
    // start with.
    if (sscanf(d.macAddress.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x", &m[0], &m[1], &m[2], &m[3], &m[4], &m[5]) == 6) {
        for (int i = 0; i < 6; ++i) {
            o.image.mac[i] = (uint8_t)m[i];
        }
    }
    std::error_code ec;
    // The error code overload does not throw when the flash file is missing. The size is looked at
    // only after that code has been tested.
    const auto chip = std::filesystem::file_size(function.folder() + "/memory/flash.bin", ec);
    if (!ec && (chip == kFlashSize8M || chip == kFlashSize16M)) {
        o.image.flashSize = (uint32_t)chip;
    } else {
        // Without a chip file of a known size the setting decides: 8 picks the 8 MB flash, any
        // other value the 16 MB one.
        o.image.flashSize = function.fault("flash_mib") == 8 ? kFlashSize8M : kFlashSize16M;
    }
    o.ids = {d.vendorId, d.deviceId, d.subsystemVendorId, d.subsystemId, d.revision};
    return o;
}

std::vector<uint8_t> buildUpdateImage(const UpdateImageOptions& options) {
    const std::vector<uint8_t> image = flattenImage(buildFactoryImage(options.image), options.image.flashSize);
    // The components are laid out from offset 0, the image's start; packageAround adds the room
    // taken by what goes in front of it.
    return packageAround(options, packageComponents(options, 0), image);
}

// Joins the header, the SPI block and the image in that order, the first two only when the options
// ask for them. A raw image has no header but may still carry the SPI block.
std::vector<uint8_t> packageAround(const UpdateImageOptions& options, const std::vector<PackageComponent>& components,
                                   const std::vector<uint8_t>& image) {
    std::vector<uint8_t> spi;
    if (options.spiBlock) {
        spi.assign(kSpiBlockBytes, 0xFF);
        // The block is erased bytes except for 16 zeros at its start and the signature behind
        // them, low byte first, in bytes 16 to 19.
        std::fill(spi.begin(), spi.begin() + 16, 0);
        for (int i = 0; i < 4; ++i) {
            spi[16 + i] = (uint8_t)(kSpiSignature >> (8 * i));
        }
    }
    std::vector<uint8_t> out;
    if (!options.raw) {
        // The header's length does not depend on where the components lie: lay it out once to
        // learn it, then again with the real offsets.
        const size_t headerSize = packageHeader(options, components, 0).size();
        // Offsets count from the start of the package, so the SPI block between header and image
        // is added in. After a 300-byte header the image starts at 300 plus the block's size.
        out = packageHeader(options, components, (uint32_t)(headerSize + spi.size()));
    }
    out.reserve(out.size() + spi.size() + image.size());
    out.insert(out.end(), spi.begin(), spi.end());
    out.insert(out.end(), image.begin(), image.end());
    return out;
}

}  // namespace hostsim::vexa
