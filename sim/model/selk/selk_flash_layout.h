// The NVM layout of a simulated 40-gigabit adapter: the flash chip's size, the two shadow-RAM
// basic banks, the shadow-RAM words and blocks, the modules behind their pointer words with
// their free areas (FPAs), and the factory image a new chip is made with.
//
// The structured factory image puts basic bank 0 (valid) at 0 and bank 1 at 0x10000, then
// every module the device supports with its pointer and size words and the free areas they
// are staged in; signed modules end with their 660-byte header (module 21 starts with it)
// and module 21 carries the firmware version and admin API the firmware boots with. The
// shadow RAM holds the part-number, boot-configuration, VPD and alternate auto-load blocks,
// the NVM, map and structure versions, the ETrack id, MAC addresses of every kind (PF, port,
// SAN, manageability, PCIe serial, the four 40-gigabit areas), the PF-to-port map, the PF
// allocation area with its OEM field, the protected blocks, the feature configuration and the
// immediate fields (adaptive-NVM parts), the secure section and sub-id area, the minimal
// security revisions, and a valid software checksum.
//
// The flat factory image (MAC type 0x50003 made with `nvm_layout` 1) is one flat NVM module
// (id 14) from byte 0, holding both basic banks, with room for its second copy behind it, and
// the option ROM (id 7); its settings live in the PFA, a TLV area of the shadow RAM behind
// word 0x40.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/flash_store.h"

namespace hostsim::selk {

// The flash chip (`flash_mib` 2, 4 or 8 when it is made; 8 when unset).
constexpr uint32_t kFlashSize = kFlashSize8M;
constexpr uint32_t kMinImageSize = 0x400000;  // an update image is at least this long

// Shadow-RAM basic banks: 64 KB each at the start of the flash. A bank is valid when bits
// 7:6 of its first word (the NVM control word) hold 01.
constexpr uint32_t kShadowRamWords = 0x8000;
constexpr uint32_t kShadowRamBytes = kShadowRamWords * 2;
constexpr uint32_t kShadowRamBank0 = 0;
constexpr uint32_t kShadowRamBank1 = 0x10000;
constexpr uint16_t kBankValidMask = 0xC0;
constexpr uint16_t kBankValid = 0x40;

// Shadow-RAM words (word offsets).
constexpr uint32_t kWordControl = 0x00;  // bank valid bits 7:6, bit 5 second flat copy, bit 12 flat
constexpr uint16_t kControlSecondCopy = 1u << 5;
constexpr uint16_t kControlFlat = 1u << 12;
constexpr uint32_t kWordAutoGenPointers = 0x07;    // the auto-generated pointers area
constexpr uint32_t kWordPbaFlag = 0x15;            // 0xFAFA when the part-number block is present
constexpr uint32_t kWordPbaPointer = 0x16;         // the part-number block
constexpr uint32_t kWordBootConfigPointer = 0x17;  // the boot-configuration block (protected, kind 0x80)
constexpr uint32_t kWordNvmVersion = 0x18;         // major bits 15:12, minor bits 7:0
constexpr uint32_t kWordMapMinorExtended = 0x21;
constexpr uint32_t kWordMapMajorExtended = 0x22;
constexpr uint32_t kWordSanMacPointer = 0x28;  // the SAN table: length word, MAC i at + 1 + 3i
constexpr uint32_t kWordMapVersion = 0x29;     // major bits 15:12, minor bits 7:0
constexpr uint32_t kWordStructureVersion = 0x2B;
constexpr uint32_t kWordEtrackLow = 0x2D;
constexpr uint32_t kWordEtrackHigh = 0x2E;
constexpr uint32_t kWordVpdPointer = 0x2F;   // 512 words from it stay out of the checksum
constexpr uint32_t kWordProtected30 = 0x30;  // protected blocks (kind 0x40: length word at the block)
constexpr uint32_t kWordProtected31 = 0x31;
constexpr uint32_t kWordPxeVersion = 0x32;
constexpr uint32_t kWordBootAgentCaps = 0x33;       // a protected word of its own
constexpr uint32_t kWordProtected37 = 0x37;         // protected block of kind 0x1000
constexpr uint32_t kWordAltAutoloadPointer = 0x3E;  // 512 words from it stay out of the checksum
constexpr uint32_t kWordChecksum = 0x3F;            // 0xBABA minus the sum of the other words
constexpr uint32_t kWordPfAllocationArea = 0x48;    // PF allocations, OEM field, LAN and BMC tables
constexpr uint32_t kWordFeatureConfig = 0x49;       // feature configuration area
constexpr uint32_t kWordImmediateFields = 0x4E;     // immediate field module
constexpr uint32_t kWordSecureSection = 0x59;
constexpr uint32_t kWordSubIdArea = 0x5A;
constexpr uint32_t kWordMinSrevFirst = 0x60;  // 0x60-0x6F: minimal security revisions (low, high)
constexpr uint32_t kWordMinSrevLast = 0x6F;
// The signed modules that have a minimal security revision, its low word (the high one
// follows; modules 2 and 8 share theirs) and the MAC type whose modules they are (0: both). The
// firmware keeps the words of its MAC type's modules itself: a shadow-RAM write leaves them as
// they are, only the command that raises them changes them.
struct MinimumRevisionWord {
    uint8_t moduleId;
    uint16_t lowWord;
    uint32_t macType;
};
constexpr MinimumRevisionWord kMinimumRevisionWords[] = {{1, 0x60, 0x50001},  {2, 0x62, 0x50001},  {7, 0x64, 0},
                                                         {8, 0x62, 0x50003},  {16, 0x68, 0x50003}, {17, 0x6A, 0x50003},
                                                         {18, 0x6C, 0x50003}, {19, 0x6E, 0x50003}, {21, 0x66, 0}};
// The minimal revision's low word of a module (0: it has none).
uint16_t minimumRevisionWord(uint8_t moduleId);
constexpr uint32_t kWordPfaFlat = 0x40;  // flat layout: the PFA's word offset
constexpr uint16_t kChecksumBase = 0xBABA;
constexpr uint32_t kChecksumSkippedArea = 512;
// In the boot-configuration (iSCSI boot) block: its signature, its length in bytes, then the
// OEM version (high, low).
constexpr uint16_t kBootConfigSignature = 0x5369;
constexpr uint32_t kBootConfigLengthBytes = 1;
constexpr uint32_t kBootConfigOemHigh = 0x83;
constexpr uint32_t kBootConfigOemLow = 0x84;
// In the PF allocation area: the OEM field, the distance to the PF allocation block, and the
// words from which the manageability and LAN MAC tables are found.
constexpr uint32_t kPfAreaOem = 4;
constexpr uint32_t kPfAreaAllocationDistance = 5;
constexpr uint32_t kPfAreaBmcBase = 23;
constexpr uint32_t kPfAreaLanBase = 24;
// In the auto-generated pointers area (word offsets from it, each a pair that adds up).
constexpr uint32_t kAutoGenSerialMac = 7;
constexpr uint32_t kAutoGenPortMacA = 11;
constexpr uint32_t kAutoGenPortMacB = 13;
constexpr uint32_t kAutoGenPfToPort = 21;  // the pair 21/22
constexpr std::array<uint32_t, 4> kAutoGen40gMacAreas = {0x2F, 0x31, 0x33, 0x35};
constexpr uint32_t kAutoGenWords = 0x50;  // the pairs the area holds (what is unused is 0)
// Pairs of the auto-generated area that point at the data of an attributed block: the
// attribute word (entries in bits 15:5, the entry unit code in bits 2:0: 0 two words, 1 four)
// sits just before the data, two words of header before it.
constexpr uint32_t kAutoGenPortFlags = 0x01;
constexpr uint32_t kAutoGenPortLinkConfig = 0x1B;
constexpr uint32_t kAutoGenPortPhyConfig = 0x1D;
constexpr uint32_t kAutoGenSubsystemVendorIds = 0x25;  // one pair {id, 0}
constexpr uint32_t kAutoGenSubsystemIds = 0x27;        // a pair {id, 0} per PF
// The port blocks and the port count sit higher on MAC type 0x50001, whose pairs 0x2F-0x35
// point at its 40-gigabit MAC areas; MAC type 0x50003 has no such areas and keeps them there.
struct AutoGenPortPlaces {
    uint32_t ledConfig;
    uint32_t portCount;  // a pair that points at two plain words
    uint32_t modes;
    uint32_t speeds;
    uint32_t power;
};
constexpr AutoGenPortPlaces kAutoGenPorts50001 = {0x39, 0x3B, 0x3D, 0x3F, 0x41};
constexpr AutoGenPortPlaces kAutoGenPorts50003 = {0x33, 0x35, 0x37, 0x39, 0x3B};
// A pair that points at two plain words.
constexpr uint32_t kAutoGenSerialNumber = 0x09;
// The EMP settings modules (3, 5 and 6) are sections: a length word, relative pointers (a
// pointer at word w names the section at w plus its value), sections of their own length
// word, each followed by its CRC word (CRC-8, polynomial 0x07, in the low byte).
constexpr uint32_t kEmpGlobalModuleLength = 0xC8;  // module 3: 16 OUI entries of 12 words from word 2

// Flag word of a present part-number block.
constexpr uint16_t kPbaPresent = 0xFAFA;

// Module pointer words: 0xFFFF and 0x7FFF name no module; bit 15 counts 4 KB sectors, else words.
constexpr uint16_t kNoPointer = 0xFFFF;
constexpr uint16_t kNoPointerAlt = 0x7FFF;
constexpr uint16_t kPointerSectors = 0x8000;
// Signed module header: 660 bytes at the module's end (module 21: at its start).
constexpr uint32_t kSignedHeaderSize = 660;
constexpr uint32_t kHeaderModuleSize = 24;
constexpr uint32_t kHeaderSrev = 40;
constexpr uint32_t kHeaderLadId = 60;
constexpr uint32_t kHeaderKey = 128;
constexpr uint32_t kHeaderKeySize = 260;
constexpr uint32_t kHeaderDeviceId = 644;
// The integrity word of an EMP image (module 21; the flat layout's module 14), in the header's
// signature area behind the key: FNV-1a over the module's bytes outside its header (on the
// flat module, behind the two basic banks as well). The boot check compares it.
constexpr uint32_t kHeaderIntegrity = 392;
// In module 21: the firmware version (32 bits, halves swapped) and the admin API (two words).
constexpr uint32_t kEmpFirmwareVersion = 0x3C8;
constexpr uint32_t kEmpApiMajor = 0x3CC;
constexpr uint32_t kEmpApiMinor = 0x3CE;
// A module-21 image that is a transition firmware carries this mark (a simulator choice:
// the firmware recognises its own transition build by it).
constexpr uint32_t kEmpTransitionMark = 0x3C0;
constexpr uint32_t kTransitionMarkValue = 0x31574654;  // "TFW1"
constexpr uint32_t kEmpLanModuleId = 1;                // the LAD id of the EMP image

// One module the firmware knows: its id, pointer and size words, its size when fixed, the
// free area it is staged in (an FPA's pointer word; its own on the flat layout) and whether
// it ends with a signed header.
struct ModuleSlot {
    uint8_t id;
    uint16_t pointerWord;
    uint16_t sizeWord;  // 0: fixed size
    uint32_t size;      // bytes (fixed size)
    uint16_t fpaWord;   // the free area it is staged in; == pointerWord: written in place
    bool isSigned;
};

// Below the ETrack ids of the update images an operator makes (0x80000200, say), which the
// update tool compares with the device's as plain 32-bit numbers.
constexpr uint32_t kFactoryEtrack = 0x80000150;

// What a device's NVM is made from.
struct FactorySpec {
    uint16_t deviceId = 0x1572;
    uint32_t macType = 0x50001;
    uint32_t pf = 0;
    std::array<uint8_t, 6> mac{};  // the function's own (PF pf) LAN address
    uint32_t flashSize = kFlashSize;
    bool flat = false;
    uint16_t structureVersion = 0x4002;
    uint32_t etrack = kFactoryEtrack;
    uint16_t nvmVersion = 0x8050;  // 8.50
    uint16_t mapVersion = 0x2048;  // 2.48
    uint16_t firmwareMajor = 8;
    uint16_t firmwareMinor = 30;
    uint16_t apiMajor = 1;
    uint16_t apiMinor = 15;
    uint8_t revision = 2;            // PCI revision id
    uint32_t srev = 1;               // security revision of every signed module
    uint16_t subsystemVendorId = 0;  // the PCI subsystem ids the NVM gives every PF
    uint16_t subsystemId = 0;
    bool transitionFirmware = false;   // module 21 is a transition firmware
    std::optional<uint32_t> empSrev;   // module 21's security revision instead of srev
    std::optional<uint32_t> oromSrev;  // module 7's instead of srev
    uint16_t headerDeviceId = 0;       // the device id the signed headers name (0: deviceId)
    bool rules = true;                 // module 20 above the structure version that brings it
    bool metadata = true;              // module 12 on the parts that carry it
};

// Where the factory image puts its blocks, and what they hold.
constexpr uint16_t kFactoryControl = kBankValid;  // structured layout, bank valid
constexpr uint16_t kFactoryPbaBlock = 0x0120;
constexpr char kFactoryPartNumber[] = "H54321-002";
constexpr uint16_t kFactoryBootConfigBlock = 0x0200;
constexpr uint16_t kFactoryBootConfigBytes = 0x200;
constexpr uint32_t kFactoryOemVersion = 0x01020003;
constexpr uint16_t kFactoryNvmVersion = 0x8050;  // 8.50
constexpr uint16_t kFactoryVpdBlock = 0x0600;
constexpr uint16_t kFactoryAltAutoloadBlock = 0x0800;
constexpr uint16_t kFactoryPfArea = 0x1000;
constexpr uint16_t kFactoryOemField = 0x0001;
constexpr uint16_t kFactoryAutoGen = 0x1100;
constexpr uint16_t kFactoryMacArea = 0x1200;  // serial, port (A and B), PF-to-port, 40G areas
constexpr uint16_t kFactoryProtectedBlocks = 0x1300;
constexpr uint16_t kFactoryFeatureConfig = 0x1400;
constexpr uint16_t kFactoryImmediateFields = 0x1500;
constexpr uint16_t kFactorySanTable = 0x1800;
constexpr uint16_t kFactorySettingsBlocks = 0x1900;  // behind the auto-generated area's pairs
constexpr uint16_t kFactoryPfa = 0x6800;             // flat layout
constexpr uint16_t kFactoryPxeVersion = 0x0110;
constexpr uint16_t kFactoryBootAgentCaps = 0x0001;
// The feature configuration's records (id, value); 0xFFF1 is the adaptive-NVM marker record.
constexpr std::array<std::array<uint16_t, 2>, 3> kFactoryFeatures = {
    {{0x0001, 0x0003}, {0x0007, 0x0100}, {0xFFF1, 0x0001}}};
// Immediate field ids: port MAC (base 0x3C) and PCIe serial MAC (base 0x46), word w at base + 16w,
// the PXE version and the boot-agent capabilities.
constexpr uint16_t kImmediatePortMacBase = 0x3C;
constexpr uint16_t kImmediateSerialMacBase = 0x46;
constexpr uint16_t kImmediatePxeVersion = 0x4846;
constexpr uint16_t kImmediateBootAgentCaps = 0x5246;
// PFA TLV types of the flat layout.
constexpr uint16_t kTlvFeatureConfig = 0;
constexpr uint16_t kTlvImmediateFields = 1;
constexpr uint16_t kTlvPfMacs = 15;
constexpr uint16_t kTlvBmcMacs = 16;
constexpr uint16_t kTlvSanMacs = 17;
constexpr uint16_t kTlvEnd = 0xFFFF;

constexpr uint32_t kMacsPerKind = 16;  // PF, SAN and manageability tables
constexpr uint32_t kPortMacs = 4;

// Manufacturing data: two sectors the factory writes once, outside every module and free
// area, that no update command erases or programs (the firmware refuses changes to words
// 0x59 and 0x5A, which point at them in 4 KB units). They lie at the end of the first 4 MB
// (of the chip when it is smaller).
//
// The secure section (word 0x59), in words: 0 its length, 1 the header bits, 2/3 the ETrack
// id (low, high), 4-8 the part number (new format: two characters a word, high byte first),
// 9 the count word (port MACs in bits 7:0, management MACs in bits 15:8), 10 + 3n the MAC of
// PCI function n (n = 8 x device + function), 22 + 3m management MAC m.
// The sub-id area (word 0x5A): 0 its length, then at 9 the subsystem vendor id's record and
// at 0xD the subsystem id's, each {kind, 2, id, 0} (the id as a pair at +2/+3).
constexpr uint32_t kManufacturingSectors = 2;
constexpr uint16_t kSecureHeaderDeviceId = 0x01;
constexpr uint16_t kSecureHeaderImageVersion = 0x02;
constexpr uint16_t kSecureHeaderPba = 0x04;
constexpr uint16_t kSecureHeaderMacs = 0x08;
constexpr uint16_t kSecureHeaderMngMacs = 0x10;
constexpr uint16_t kSecureHeaderAll = 0x1F;
constexpr uint32_t kSecureHeader = 1;
constexpr uint32_t kSecureEtrack = 2;
constexpr uint32_t kSecurePba = 4;
constexpr uint32_t kSecurePbaWords = 5;
constexpr uint32_t kSecureCount = 9;
constexpr uint32_t kSecureMacs = 10;
constexpr uint32_t kSecureMngMacs = 22;  // 13 words after the count word
constexpr uint32_t kSecureMngMacCount = 2;
constexpr uint32_t kSubIdVendorRecord = 9;
constexpr uint32_t kSubIdDeviceRecord = 0xD;
constexpr uint32_t kSubIdRecordValue = 2;  // the id's pair within a record
constexpr uint32_t kSubIdAreaWords = 0x10;

// Byte offset of the secure section (the sub-id area's sector follows it).
uint32_t manufacturingOffset(const FactorySpec& spec);
// The two sectors the factory writes there.
std::vector<uint8_t> buildManufacturingData(const FactorySpec& spec);

// The QSFP link modes of the adaptive-NVM parts: the feature record 0xFFF1 holds the current
// one (taken by the firmware when it boots); module 12 (configuration metadata) describes the
// possible ones as the options of its super-feature 0xFFF1. Metadata words, from the module's
// start MP: +1 the super-feature module's offset SFO, +2 the immediate-fields module's offset
// IFO, +4 the number of features; at SFO the number of super-features, then 6 words each (0
// id, 3 option count, 5 options offset); an option is 3 words (0 value, 1 name offset); a name
// is its length in words, then two characters a word, low byte first. Offsets count from MP.
constexpr uint16_t kQsfpFeatureId = 0xFFF1;
struct QsfpMode {
    uint16_t value;
    const char* name;
};
constexpr QsfpMode kQsfpModes[] = {{0x0101, "1x40"}, {0x0201, "2x40"}, {0x0103, "4x10 (breakout)"}, {0x0202, "2x2x10"}};
constexpr uint16_t kFactoryQsfpMode = 0x0101;
constexpr uint32_t kMetadataSuperFeatures = 0x10;
constexpr uint32_t kMetadataImmediateFields = 0x08;
constexpr uint32_t kMetadataOptions = 0x30;
constexpr uint32_t kMetadataNames = 0x50;
// The QSFP mode a value names ("" when none).
const char* qsfpModeName(uint16_t value);

// The parts whose NVM carries the adaptive-NVM modules on MAC type 0x50001 (QSFP parts).
bool isAdaptiveNvmPart(uint16_t deviceId, uint32_t macType);

// The modules the firmware of a device knows on its layout (structured or flat), in id order.
std::vector<ModuleSlot> moduleSlots(const FactorySpec& spec);

// The spec of a function's NVM: its identity, MAC and the knobs that shape a new chip.
// `knob` answers a function knob (0 when unset).
template <typename Knob>
FactorySpec factorySpecFrom(uint16_t deviceId, uint32_t macType, uint32_t pf, const std::array<uint8_t, 6>& mac,
                            uint8_t revision, Knob knob);

// The factory image of a device: spec.flashSize bytes at most (the image's length is the end
// of its last area, rounded up to 64 KB, and at least kMinImageSize when the chip holds it).
std::vector<uint8_t> buildFactoryImage(const FactorySpec& spec);
// The shadow RAM words of the factory image (what basic bank 0 holds).
std::vector<uint16_t> buildFactoryShadowRam(const FactorySpec& spec);
std::vector<uint16_t> buildFactoryShadowRam();

// The software checksum the words give (word 0x3F and the two skipped areas left out).
uint16_t shadowRamChecksum(const std::vector<uint16_t>& words);
uint16_t shadowRamChecksum(const uint16_t* words, uint32_t count);

// The integrity word of an EMP image of `size` bytes (module 21 or the flat module 14).
uint32_t empImageIntegrity(const uint8_t* module, uint32_t size, bool flatModule);
// The same word computed a piece at a time: the bytes of [from, to) of the module count, fed in
// order to empIntegrityStep from the start value (an image below the header's size has none:
// empImageIntegrity gives 0 for it).
struct EmpIntegritySpan {
    uint32_t from = 0;
    uint32_t to = 0;
};
constexpr uint32_t kEmpIntegrityStart = 2166136261u;
EmpIntegritySpan empIntegritySpan(uint32_t size, bool flatModule);
uint32_t empIntegrityStep(uint32_t hash, const uint8_t* bytes, uint32_t length);
// Where the signed header of an EMP image lies in it.
uint32_t empHeaderOffset(uint32_t size, bool flatModule);

// Byte offset a pointer word names (false for none).
bool pointerToBytes(uint16_t pointer, uint32_t* bytes);
// The MAC address `base` + n (48-bit arithmetic; n may be negative).
std::array<uint8_t, 6> macPlus(const std::array<uint8_t, 6>& base, int64_t n);

template <typename Knob>
FactorySpec factorySpecFrom(uint16_t deviceId, uint32_t macType, uint32_t pf, const std::array<uint8_t, 6>& mac,
                            uint8_t revision, Knob knob) {
    FactorySpec s;
    s.revision = revision;
    s.deviceId = deviceId;
    s.macType = macType;
    s.pf = pf;
    s.mac = mac;
    const int64_t mib = knob("flash_mib");
    s.flashSize = mib == 2 || mib == 4 ? (uint32_t)mib << 20 : kFlashSize;
    s.flat = macType == 0x50003 && knob("nvm_layout") == 1;
    if (macType != 0x50001) {
        s.structureVersion = 0x1004;
        s.apiMinor = 12;
    }
    const int64_t fw = knob("fw_version");
    if (fw != 0) {
        s.firmwareMajor = (uint16_t)(fw >> 16);
        s.firmwareMinor = (uint16_t)fw;
    }
    const int64_t api = knob("api_version");
    if (api != 0) {
        s.apiMajor = (uint16_t)(api >> 16);
        s.apiMinor = (uint16_t)((api >> 8) & 0xFF);
    }
    return s;
}

}  // namespace hostsim::selk
