// Update images for a simulated 100-gigabit function, built from the same flash layout as its
// factory image: a raw NVM image (the whole flash image), or a firmware update package that
// holds it. The package is a package header of format 1.0 (identifier, release time, one
// firmware device ID record with the function's PCI ids and the package data, one component
// entry each for the NVM, the Option ROM and the netlist), its CRC-32, an optional 4096-byte
// SPI block and then the flash image. The component entries point into that image: the NVM
// component is the whole image, the Option ROM and netlist components their first banks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"
#include "model/vexa/vexa_flash_layout.h"

namespace hostsim::vexa {

// Package header fields the writer uses.
constexpr uint8_t kPackageIdentifier[16] = {0xF0, 0x18, 0x87, 0x8C, 0xCB, 0x7D, 0x49, 0x43,
                                            0x98, 0x00, 0xA0, 0x2F, 0x05, 0x9A, 0xCA, 0x02};
constexpr uint8_t kPackageFormatRevision = 1;
constexpr uint8_t kStringTypeAscii = 1;
constexpr uint16_t kComponentClassFirmware = 0x000A;
constexpr uint16_t kComponentNvm = 6;
constexpr uint16_t kComponentOrom = 5;
constexpr uint16_t kComponentNetlist = 8;
// ComponentOptions bit 1: the component's comparison stamp is meant to be compared (every
// component the writer lays out carries one).
constexpr uint16_t kComponentOptionUseStamp = 0x0002;
// Record descriptor types: the PCI ids.
constexpr uint16_t kDescriptorPciVendor = 0x0000;
constexpr uint16_t kDescriptorPciDevice = 0x0100;
constexpr uint16_t kDescriptorPciSubVendor = 0x0101;
constexpr uint16_t kDescriptorPciSubDevice = 0x0102;
constexpr uint16_t kDescriptorPciRevision = 0x0103;
// Package-data TLV type that carries a run of bytes (here: the package version text).
constexpr uint16_t kPackageDataBytesTlv = 17;
// The block that may follow the header: 16 zero bytes, the signature, 4096 bytes in all.
constexpr uint32_t kSpiBlockBytes = 4096;
constexpr uint32_t kSpiSignature = 0x0FF0A55Au;

struct PackageIds {
    uint16_t vendorId = 0;
    uint16_t deviceId = 0;
    uint16_t subsystemVendorId = 0;
    uint16_t subsystemId = 0;
    uint8_t revision = 0;
};

struct UpdateImageOptions {
    FactoryImageOptions image;  // device id, MAC type, MAC address, flash size, versions
    PackageIds ids;
    bool raw = false;            // the flash image alone, no package
    bool spiBlock = false;       // the 4096-byte SPI block in front of the flash image
    std::string packageVersion;  // the component-image-set version text; empty: "NVM x.yy"
    uint8_t deviceRecords = 1;   // copies of the device ID record (only 1 is a valid package)
};

// The factory-image options and PCI ids of the function, as its model makes its flash: the
// device id's MAC type, the function's MAC address, the chip's size (the flash file's when it
// exists, else the `flash_mib` knob's) and whether the part carries an Option ROM.
UpdateImageOptions updateImageOptionsFor(Function& function);

// One component entry as the writer lays it out.
struct PackageComponent {
    uint16_t identifier;
    uint32_t comparisonStamp;
    uint32_t offset;  // from the start of the file
    uint32_t size;
    std::string version;
};
std::vector<PackageComponent> packageComponents(const UpdateImageOptions& options, uint32_t imageOffset);

// The version texts written into the component entries.
std::string nvmVersionText(uint16_t nvmVersion);
std::string oromVersionText(uint32_t oromVersion);
std::string netlistVersionText(const std::array<uint32_t, 4>& version);

// The package data of the record: two leading bytes, then one byte-run TLV with the package
// version text.
std::vector<uint8_t> packageData(const UpdateImageOptions& options);

// The whole file: raw image, or package header, optional SPI block, image.
std::vector<uint8_t> buildUpdateImage(const UpdateImageOptions& options);
// The same around a flash image another family made, with its components (offsets from
// the image's start); `options` gives the ids, the version text, raw and the SPI block.
std::vector<uint8_t> packageAround(const UpdateImageOptions& options, const std::vector<PackageComponent>& components,
                                   const std::vector<uint8_t>& image);

// CRC-32 of IEEE 802.3 (reflected 0xEDB88320, initial and final complement).
uint32_t packageCrc32(const uint8_t* data, size_t length);

}  // namespace hostsim::vexa
