// Update images of a simulated Tqk or Vqh function, and the raw NVM images of Tqd, Tqe and TQF.
#include "model/parvox/parvox_update_image.h"

#include <cstring>
#include <filesystem>

#include "host/host.h"
#include "model/flash_store.h"
#include "model/function.h"
#include "model/parvox/parvox_eeprom_image.h"
#include "model/parvox/parvox_firmware.h"
#include "model/parvox/parvox_flash_layout.h"
#include "model/parvox/parvox_eeprom_image.h"
#include "model/parvox/parvox_identity.h"
#include "model/parvox/parvox_direct_flash.h"
#include "model/parvox/parvox_tqd_nvm.h"
#include "model/parvox/parvox_tqe_nvm.h"
#include "model/vexa/vexa_update_package.h"

namespace hostsim::parvox {

namespace {

constexpr uint32_t kMib8 = 8;

// Shows bits 15:12 and the low byte in hex and leaves out bits 11:8: 0x1234 becomes "1.34".
std::string nvmText(uint16_t v) {
    char text[16];
    snprintf(text, sizeof text, "%x.%02x", v >> 12 & 0xF, v & 0xFF);
    return text;
}

}  // namespace

// Picks the image form by generation: EEPROM text for Tqa and Tqb, a bare flash image for the Tqe
// family and Tqd, and a bare image or a package for Tqk and Vqh. Each branch returns or throws, so
// the code from ImageVersions on runs for Tqk and Vqh alone.
std::vector<uint8_t> buildUpdateImage(Function& function, const FactoryImageVersions& versions) {
    function.reload();
    const FunctionDescription& d = function.description();
    const auto identity = identifyDevice(d.deviceId);
    // An unidentified device counts as Tqa and leaves by the next branch. The later branches
    // dereference identity without a test because their generation can only have come from it.
    const Generation generation = identity ? identity->generation->generation : Generation::Tqa;
    if (generation == Generation::Tqa || generation == Generation::Tqb) {
        return buildEepromTextImage(function, versions);
    }
    if (generation == Generation::Tqe || generation == Generation::TqfX || generation == Generation::TqfA) {
        // The whole flash as the factory lays it out, with the versions asked for.
        TqeNvmIds ids;
        // 0 means "keep the shadow RAM's own" to addTqeDirectory, so asking for 0 equals not
        // asking. The security revision differs: its default is 1, and a requested 0 is used as
        // such.
        ids.etrack = versions.etrack.value_or(0);
        ids.nvmVersion = versions.nvmVersion.value_or(0);
        ids.srev = versions.nvmSrev.value_or(ids.srev);
        // The request holds major << 16 | minor, the image one byte for each: 1.5 arrives as
        // 0x00010005 and becomes 0x0105. A part above 255 would spill into the other or be lost,
        // hence the throw.
        if (versions.firmwareVersion) {
            const uint32_t major = *versions.firmwareVersion >> 16;
            const uint32_t minor = *versions.firmwareVersion & 0xFFFF;
            if (major > 0xFF || minor > 0xFF) {
                throw HostError("--fw-version takes MAJOR.MINOR, each up to 255, for this generation");
            }
            ids.firmwareVersion = (uint16_t)(major << 8 | minor);
        }
        std::vector<uint16_t> words = buildFactoryEeprom(d, identity->generation->eepromWords);
        addTqeDirectory(words, generation, ids);
        // Reports through the const reference, which works only because the member is mutable,
        // that a bare image was made whatever versions.raw says.
        versions.madeRaw = true;
        return buildTqeFlash(words, d.deviceId, generation, ids);
    }
    if (generation == Generation::Tqd) {
        // The whole flash: the shadow RAM in bank 0 with the versions asked for, the modules.
        std::vector<uint16_t> words = buildFactoryEeprom(d, identity->generation->eepromWords);
        addTqdWords(words, versions.etrack.value_or(0), versions.nvmVersion.value_or(0));
        versions.madeRaw = true;
        // Read back from the words, after addTqdWords has settled them, rather than taken from the
        // request.
        const uint32_t etrack = (uint32_t)words[kWordEtrackHigh] << 16 | words[kWordEtrackLow];
        // Modules marked with the ETrack id asked for; without one, the factory's own bytes.
        const uint8_t seed = versions.etrack ? (uint8_t)(etrack ^ etrack >> 16) : 0;
        return buildTqdFlash(words, directFlashGeometry(generation)->chipBytes, seed);
    }
    if (generation != Generation::Tqk && generation != Generation::Vqh) {
        throw HostError("this 10-gigabit generation keeps no firmware flash image");
    }
    ImageVersions v;
    v.etrack = versions.etrack;
    v.nvmVersion = versions.nvmVersion;
    v.mapVersion = versions.mapVersion;
    v.nvmSrev = versions.nvmSrev;
    v.oromSrev = versions.oromSrev;
    v.netlistSrev = versions.netlistSrev;
    v.oromVersion = versions.oromVersion;
    v.netlistVersion = versions.netlistVersion;
    v.pxeVersion = versions.pxeVersion;
    v.uefiVersion = versions.uefiVersion;
    // The chip's size: the flash file's when it exists, else the knob's for a new one.
    std::error_code ec;
    // The error_code overload reports a missing file in ec instead of throwing. A file of any size
    // but the two known ones is passed over as well, and every knob value other than 8 gives the
    // 16M size.
    const auto chip = std::filesystem::file_size(function.folder() + "/memory/flash.bin", ec);
    const uint32_t size = !ec && (chip == kFlashSize8M || chip == kFlashSize16M) ? (uint32_t)chip
                          : function.fault("flash_mib") == kMib8                 ? kFlashSize8M
                                                                                 : kFlashSize16M;
    std::vector<uint8_t> image(size, 0xFF);
    writeFactoryImage(
        [&](uint32_t at, const void* data, uint32_t length) {
            // Comparing length with the room left avoids the wrap that at + length could have in
            // 32 bits. A piece that does not fit is dropped whole, not cut: with 16 bytes left, a
            // 32-byte write changes nothing.
            if (at <= image.size() && length <= image.size() - at) {
                memcpy(&image[at], data, length);
            }
        },
        d, generation == Generation::Vqh, v);
    if (versions.raw) {
        return image;
    }
    // The stamps the firmware compares, read back from the image as it compares them.
    uint16_t sr[kShadowRamWords];
    // The shadow RAM lies at the start of the image, and its words are taken in the host's byte
    // order. Reading them here gives the stamps the values actually written, also where the
    // request named none.
    memcpy(sr, image.data(), sizeof sr);
    const uint32_t etrack = (uint32_t)sr[kWordEtrackHigh] << 16 | sr[kWordEtrackLow];
    // This revision and the netlist version below come from the request or the factory defaults,
    // not from the image bytes. The defaults must stay the same as those writeFactoryImage
    // applies, or stamp and content would disagree.
    const uint32_t oromSrev = versions.oromSrev.value_or(kFactorySrev);
    const std::array<uint16_t, 4> netlist = factoryNetlistOr(versions.netlistVersion);
    const uint32_t netlistStamp = netlist[0];
    vexa::UpdateImageOptions options;
    options.ids = {d.vendorId, d.deviceId, d.subsystemVendorId, d.subsystemId, d.revision};
    options.packageVersion =
        versions.packageVersion.empty() ? "NVM " + nvmText(sr[kWordNvmVersion]) : versions.packageVersion;
    char netlistText[48];
    snprintf(netlistText, sizeof netlistText, "%u.%u.%u.%u", netlist[0], netlist[1], netlist[2], netlist[3]);
    // Each entry gives id, stamp, offset, length and version text. The offsets all refer to the
    // one image, which the first entry spans from 0 to size.
    const std::vector<vexa::PackageComponent> components = {
        {kComponentNvm, etrack, 0, size, nvmText(sr[kWordNvmVersion])},
        {kComponentOrom, oromSrev, kOromModuleAt, kOromModuleSize, std::to_string(oromSrev)},
        {kComponentNetlist, netlistStamp, kNetlistModuleAt, kNetlistModuleSize, netlistText},
    };
    return vexa::packageAround(options, components, image);
}

}  // namespace hostsim::parvox
