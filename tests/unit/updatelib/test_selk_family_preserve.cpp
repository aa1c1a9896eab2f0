// The 40-gigabit preserve routines over a device and an image in memory: the PF allocation
// and PHY capability sections with their fix-ups, the OUI words of the EMP global section,
// a blank ETrack id, the port MAC addresses placed by the PF-to-port tables, the
// feature-configuration area, the read-only words and the function-code table.
#include <array>

#include "families/selk/vem_selk_family.h"
#include "test_preserve_fixture.h"

namespace selk_preserve_test {

using Device = preserve_test::Device;
using Image = preserve_test::Image;
using preserve_test::Fill;
using preserve_test::PreserveTest;

constexpr KOR_MAC_TYPE kSelk = 0x50001;
// Size of the images in 16-bit words, 4096 of them. The section addresses used below, up to the
// selection word at 0x904, have to stay under it.
constexpr uint32_t kWords = 0x1000;

// A device and an image of the same size, each given its contents by Fill. The tests read their
// expected values back from the two and do not repeat Fill's pattern, so the pattern can change
// without touching them.
struct SelkPair {
    Device device{kSelk, kWords, 2 * kWords, VEM_EEPROM_TYPE_SHADOW_RAM};
    Image image{kWords, VEM_IMAGE_FLASH};
    SelkPair() { Fill(device, image); }
    // Sets one word alike on both sides, for pointers and section lengths that must agree before a
    // routine will copy what lies behind them.
    void both(uint32_t word, uint16_t value) {
        device.set(word, value);
        image.set(word, value);
    }
};

// Describes a place by its word offset with no pointer to follow. For the section routines the
// offset names the length word, and the routine finds the extent there, which is why a Size of 1
// is enough for a section of 33 words.
VEM_NVM_LOCATION Direct(uint32_t offset, uint32_t id, uint16_t mask = 0xFFFF) {
    VEM_NVM_LOCATION record = {};
    record.Type = VEM_LOCATION_DIRECT;
    record.Offset1 = offset;
    record.Size = 1;
    record.Mask = mask;
    record.Id = id;
    return record;
}

class SelkPreserveTest : public PreserveTest {};

// PF allocations: from image structure version 0x4000 every 11th word of the section keeps the
// image's low 12 bits; the rest, and everything below 0x4000, comes from the device.
struct PfCase {
    uint16_t imageVersion;
    // Counts the words that follow the length word and not the length word itself: a section of 33
    // at 0x100 runs to word 0x121.
    uint16_t length;
    std::vector<uint32_t> fixed;  // words of the section that keep the image's low 12 bits
};
TEST_F(SelkPreserveTest, PfAllocationFixUpsByVersionAndLength) {
    // A section of 33 has fixed words at 11, 22 and 33, the last being its final word. One of 22
    // loses the third, and one of 10 ends before the first, so it is copied whole even though its
    // version is high enough.
    const PfCase cases[] = {
        {0x3FFF, 33, {}},
        {0x4000, 33, {11, 22, 33}},
        {0x4000, 22, {11, 22}},
        {0x4001, 10, {}},
    };
    for (const PfCase& c : cases) {
        SelkPair p;
        p.both(0x100, c.length);
        // Word 0x2B carries the structure version. Here just the image's is set, as it is the
        // image's version that decides on the fix-up.
        p.image.set(0x2B, c.imageVersion);
        // The routine changes the image in place, so the image's old words must be copied first to
        // be available for the comparison.
        const Image before = p.image;
        VEM_NVM_LOCATION imageRecord = Direct(0x100, 93);
        VEM_NVM_LOCATION deviceRecord = imageRecord;
        VEM_NVM_SOURCE source = p.device.source();
        ASSERT_EQ(_VemSelkPreservePfAllocations(&source, p.image.h(), &imageRecord, &deviceRecord), 0u) << Log();
        for (uint32_t i = 1; i <= c.length; ++i) {
            const uint16_t device = p.device.eeprom[0x100 + i];
            const bool fixed = std::find(c.fixed.begin(), c.fixed.end(), i) != c.fixed.end();
            // The high 4 bits come from the device and the low 12 from the image: a device word
            // 0xA123 and an image word 0xB456 give 0xA456. Other words are the device's unchanged.
            const uint16_t expected = fixed ? (uint16_t)((device & 0xF000) | (before.get(0x100 + i) & 0x0FFF)) : device;
            EXPECT_EQ(p.image.get(0x100 + i), expected)
                << "version " << c.imageVersion << " length " << c.length << " word " << i;
        }
        EXPECT_EQ(p.image.get(0x100 + c.length + 1), before.get(0x100 + c.length + 1)) << "past the section";
    }
}

// Sections of different lengths are skipped (116); from version 0x4000 a location that is
// not set is a failure, not a skip.
TEST_F(SelkPreserveTest, PfAllocationLengthsThatDifferOrAreNotSet) {
    SelkPair p;
    p.device.set(0x100, 33);
    p.image.set(0x100, 30);
    p.image.set(0x2B, 0x4000);
    // Taken after the lengths and the version are set, so the comparison below shows that a
    // skipped section leaves the whole image as it was.
    const Image before = p.image;
    VEM_NVM_LOCATION imageRecord = Direct(0x100, 93);
    VEM_NVM_LOCATION deviceRecord = imageRecord;
    VEM_NVM_SOURCE source = p.device.source();
    EXPECT_EQ(_VemSelkPreservePfAllocations(&source, p.image.h(), &imageRecord, &deviceRecord),
              VEM_PRESERVE_SIZES_DIFFER);
    EXPECT_EQ(p.image.bytes, before.bytes);

    // The second half reaches the section through pointer word 0x48, which is 0 on both sides and
    // so leads nowhere. The image is still at version 0x4000, the case in which this status must
    // reach the caller.
    VEM_NVM_LOCATION pointerRecord = imageRecord;
    pointerRecord.Type = VEM_LOCATION_POINTER;
    pointerRecord.Offset1 = 0x48;
    p.both(0x48, 0);  // pointer not set
    VEM_NVM_LOCATION devicePointer = pointerRecord;
    EXPECT_EQ(_VemSelkPreservePfAllocations(&source, p.image.h(), &pointerRecord, &devicePointer),
              VEM_PRESERVE_NOT_USED);
}

// PHY capability: an entry comes back from the image when its threshold is 0 or the two
// structure versions lie on different sides of it.
struct PhyCase {
    uint16_t deviceVersion;
    uint16_t imageVersion;
    // Counts from the length word, so word 1 is the first of the section. The mask picks the bits
    // of one entry within that word.
    uint32_t word;
    uint16_t mask;
    bool fromImage;
};
TEST_F(SelkPreserveTest, PhyCapabilityThresholds) {
    // Take the threshold 0x3010. Versions 0x2001 and 0x3020 lie on both sides of it, so the
    // image's bits stay. With 0x300F both lie below and the device's bits are used. The image at
    // exactly 0x3010 already counts as above. Two versions of 0x4002 are on the same side of each
    // nonzero threshold, so there the device wins.
    const PhyCase cases[] = {
        {0x2001, 0x3020, 1, 0x0080, true},     // threshold 0
        {0x2001, 0x3020, 2, 0x0002, true},     // 0x2010
        {0x2001, 0x3020, 8, 0x0400, true},     // 0x3010
        {0x2001, 0x3020, 0xB, 0x0001, true},   // 0x3010
        {0x2001, 0x300F, 8, 0x0400, false},    // 0x3010: both below
        {0x2001, 0x3021, 0xC, 0xFFFF, false},  // 0x4000
        {0x2001, 0x3020, 7, 0x0C00, false},    // 0x4001
        {0x2001, 0x3010, 8, 0x0400, true},     // 0x3010: the image just reaches it
        {0x4002, 0x4002, 1, 0x0080, true},    {0x4002, 0x4002, 2, 0x0002, false},
        {0x4002, 0x4002, 0xC, 0xFFFF, false}, {0x3FFF, 0x4002, 0xC, 0xFFFF, true},
    };
    for (const PhyCase& c : cases) {
        SelkPair p;
        // The length of 12 makes 0xC the last word of the section, so the highest entry in the
        // table is still inside it.
        p.both(0x200, 12);
        p.device.set(0x2B, c.deviceVersion);
        p.image.set(0x2B, c.imageVersion);
        const Image before = p.image;
        VEM_NVM_LOCATION imageRecord = Direct(0x200, 113);
        VEM_NVM_LOCATION deviceRecord = imageRecord;
        VEM_NVM_SOURCE source = p.device.source();
        ASSERT_EQ(_VemSelkPreservePhyCapability(&source, p.image.h(), &imageRecord, &deviceRecord), 0u) << Log();
        // The comparison is limited to the entry's bits, because the other bits of the same word
        // may come from the other side.
        const uint16_t bits = p.image.get(0x200 + c.word) & c.mask;
        const uint16_t expected = (c.fromImage ? before.get(0x200 + c.word) : p.device.eeprom[0x200 + c.word]) & c.mask;
        EXPECT_EQ(bits, expected) << std::hex << c.deviceVersion << "/" << c.imageVersion << " word " << c.word
                                  << " mask " << c.mask;
    }
}

TEST_F(SelkPreserveTest, PhyCapabilityAndMappingUnderOemD) {
    SelkPair p;
    p.both(0x200, 12);
    const Image before = p.image;
    VEM_NVM_LOCATION imageRecord = Direct(0x200, 113);
    VEM_NVM_LOCATION deviceRecord = imageRecord;
    VEM_NVM_SOURCE source = p.device.source();
    VemSetOptionFlags(VEM_OPTION_OEM_D);
    // Both variants answer 0 and not a skip status, so the caller cannot tell from the result that
    // the image's section was left alone. The byte comparison is what shows it.
    EXPECT_EQ(_VemSelkPreservePhyCapability(&source, p.image.h(), &imageRecord, &deviceRecord), 0u);
    EXPECT_EQ(_VemQrnPreservePhyCapability(&source, p.image.h(), &imageRecord, &deviceRecord), 0u);
    EXPECT_EQ(p.image.bytes, before.bytes) << "the OEM keeps the image's PHY capability";
    // The mapping has no such exception: word 3 comes from the device.
    EXPECT_EQ(_VemSelkPreservePhyMapping(&source, p.image.h(), &imageRecord, &deviceRecord), 0u);
    EXPECT_EQ(p.image.get(0x203), p.device.eeprom[0x203]);
}

// The OUI words of the EMP global section: both lengths must be above 192 words.
struct OuiCase {
    uint16_t imageLength;
    uint16_t deviceLength;
    VEM_STATUS status;
    const char* warning;
};
TEST_F(SelkPreserveTest, ModuleOuiBytesBySectionLength) {
    // 192 is the last length refused and 193 the first accepted, on either side. The last row
    // shows that the two lengths need not be equal, unlike in the PF allocation section, as long
    // as both are long enough for the area.
    const OuiCase cases[] = {
        {192, 193, VEM_PRESERVE_SIZES_DIFFER,
         "EMP Global Module Section length in image is incorrect (length: image=0xC0)"},
        {193, 192, VEM_PRESERVE_SIZES_DIFFER,
         "EMP Global Module Section length on device is incorrect (length: image=0xC0)"},
        {193, 193, 0, nullptr},
        {0x200, 0x1F0, 0, nullptr},
    };
    for (const OuiCase& c : cases) {
        SelkPair p;
        p.image.set(0x300, c.imageLength);
        p.device.set(0x300, c.deviceLength);
        const Image before = p.image;
        // The mask 0x00FF limits the copy to the low byte of each chosen word, and the high byte
        // stays the image's.
        VEM_NVM_LOCATION imageRecord = Direct(0x300, 140, 0x00FF);
        VEM_NVM_LOCATION deviceRecord = imageRecord;
        VEM_NVM_SOURCE source = p.device.source();
        EXPECT_EQ(_VemSelkPreserveModuleOuiBytes(&source, p.image.h(), &imageRecord, &deviceRecord), c.status);
        const std::string log = Log();
        if (c.warning != nullptr) {
            EXPECT_NE(log.find(c.warning), std::string::npos) << log;
            EXPECT_EQ(p.image.bytes, before.bytes);
            continue;
        }
        // The area starts two words after the length word at 0x300 and spans 0x302 to 0x3C1. A
        // section of 193 words ends at exactly 0x3C1, which is why a shorter one is refused.
        for (uint32_t i = 0; i < 192; ++i) {
            const uint32_t word = 0x302 + i;
            // The 192 words form 16 groups of 12, and the first two of each group are carried
            // over. For i = 12 and 13 those are words 0x30E and 0x30F; the next ten stay as the
            // image has them.
            const bool kept = i % 12 < 2;
            const uint16_t expected =
                kept ? (uint16_t)((p.device.eeprom[word] & 0x00FF) | (before.get(word) & 0xFF00)) : before.get(word);
            ASSERT_EQ(p.image.get(word), expected) << "area word " << i;
        }
        EXPECT_EQ(p.image.get(0x302 + 192), before.get(0x302 + 192));
    }
}

TEST_F(SelkPreserveTest, ModuleOuiBytesParameterModeAndSkips) {
    SelkPair p;
    p.both(0x300, 0x100);
    VEM_NVM_LOCATION imageRecord = Direct(0x300, 140, 0x00FF);
    // With this attribute the routine resolves the place and writes it into the records, and
    // copies nothing. Offset1 moves from the length word 0x300 to the area at 0x302, and Size
    // becomes its 192 words.
    imageRecord.Attribute = VEM_PRESERVE_ATTR_GET_PARAMETERS;
    VEM_NVM_LOCATION deviceRecord = imageRecord;
    VEM_NVM_SOURCE source = p.device.source();
    const Image before = p.image;
    ASSERT_EQ(_VemSelkPreserveModuleOuiBytes(&source, p.image.h(), &imageRecord, &deviceRecord), 0u);
    EXPECT_EQ(imageRecord.Offset1, 0x302u);
    EXPECT_EQ(imageRecord.Size, 192u);
    EXPECT_EQ(deviceRecord.Offset1, 0x302u);
    EXPECT_EQ(p.image.bytes, before.bytes);

    VEM_NVM_LOCATION pointer = Direct(0x300, 140);
    pointer.Type = VEM_LOCATION_POINTER;
    pointer.Offset1 = 9;
    // Only the image's pointer is made unset, which is enough to skip the section. Here the skip
    // is answered with 0, where the PF allocation routine returns VEM_PRESERVE_NOT_USED.
    p.image.set(9, 0x7FFF);
    const Image unset = p.image;
    VEM_NVM_LOCATION devicePointer = pointer;
    EXPECT_EQ(_VemSelkPreserveModuleOuiBytes(&source, p.image.h(), &pointer, &devicePointer), 0u) << "not used";
    EXPECT_EQ(p.image.bytes, unset.bytes);
}

// The ETrack id: a blank pair on the device (all zeros, all ones) comes from the firmware.
struct ETrackCase {
    uint16_t low;
    uint16_t high;
    uint16_t expectedLow;
    uint16_t expectedHigh;
};
TEST_F(SelkPreserveTest, ETrackIdBlankPairComesFromTheFirmware) {
    // A pair counts as blank when both words are 0 or both are 0xFFFF. The third row mixes the
    // two, so it is taken from the device as it stands.
    const ETrackCase cases[] = {
        {0xFFFF, 0xFFFF, 0x0200, 0x8000},
        {0x0000, 0x0000, 0x0200, 0x8000},
        {0x0000, 0xFFFF, 0x0000, 0xFFFF},
        {0x1234, 0x8001, 0x1234, 0x8001},
    };
    for (const ETrackCase& c : cases) {
        SelkPair p;
        // The firmware's id is split with the low half first: 0x80000200 gives 0x0200 for word
        // 0x34 and 0x8000 for word 0x35.
        p.device.memory.ETrackId = 0x80000200;
        p.device.set(0x34, c.low);
        p.device.set(0x35, c.high);
        VEM_NVM_LOCATION imageRecord = Direct(0x34, 70);
        imageRecord.Size = 2;
        VEM_NVM_LOCATION deviceRecord = imageRecord;
        VEM_NVM_SOURCE source = p.device.source();
        ASSERT_EQ(_VemSelkPreserveETrackId(&source, p.image.h(), &imageRecord, &deviceRecord), 0u);
        EXPECT_EQ(p.image.get(0x34), c.expectedLow);
        EXPECT_EQ(p.image.get(0x35), c.expectedHigh);
    }
}

// Port MAC addresses. The tables: module pointer 7 at 0x400; the PF-to-port table behind
// 0x400 + 0x15, the port MAC words behind 0x400 + 0xB and their third words behind 0x400 + 0xD.
struct MacSource {
    // The reader is a plain function that ignores its context argument, so its data has to be
    // static. PortMacLayout's constructor sets these fields anew, so a test changes them after
    // building its layout.
    static inline std::array<std::array<uint8_t, 6>, 4> ports{};
    static inline std::array<std::array<uint8_t, 6>, 16> pfs{};
    // Number of the read that fails, counted from 1. The counter is raised before the comparison,
    // so 0 lets the reads of these tests succeed.
    static inline uint32_t failAt = 0;
    static inline uint32_t reads = 0;
    static KOR_STATUS Read(void*, uint32_t kind, uint32_t index, uint8_t* mac) {
        if (++reads == failAt) {
            return 0xC86A2000;
        }
        // The two arrays hold 4 ports and 16 PFs, and at() throws on an index beyond them, so a
        // routine that asks for too many fails the test and does not read stray memory.
        const auto& from = kind == VEM_SELK_MAC_KIND_PORT ? ports.at(index) : pfs.at(index);
        memcpy(mac, from.data(), 6);
        return KOR_SUCCESS;
    }
};

// The addresses differ in the last byte alone. Ports get 0xA0 to 0xA3 and PFs 0xC0 to 0xCF, so an
// address found in the image tells which source it came from.
std::array<uint8_t, 6> Mac(uint8_t last) { return {0x02, 0x00, 0x5E, 0x00, 0x10, last}; }

struct PortMacLayout : SelkPair {
    // A copy of the memory source's operations, so that the MAC reader can be added without
    // changing the shared table. The source from src() points at this member, so the layout must
    // outlive it.
    VEM_NVM_SOURCE_OPS ops = VemMemoryNvmSourceOps;
    PortMacLayout(const std::array<uint32_t, 16>& devicePorts, const std::array<uint32_t, 16>& imagePorts) {
        both(7, 0x400);
        // 0x4F0 and 0x10 add up to 0x500, where the loop below writes the table. Splitting the
        // address makes a routine that reads just one of the two words miss it.
        both(0x400 + 0x15, 0x4F0);  // the table lies at the sum of the two words
        both(0x400 + 0x16, 0x10);
        both(0x400 + 0xB, 0x600);
        both(0x400 + 0xC, 0);
        both(0x400 + 0xD, 0x700);
        both(0x400 + 0xE, 0);
        // Each PF takes two words, low half first. An entry of 0x10005 for PF 3 is stored as
        // 0x0005 at 0x506 and 0x0001 at 0x507.
        for (uint32_t pf = 0; pf < 16; ++pf) {
            device.set(0x500 + 2 * pf, (uint16_t)devicePorts[pf]);
            device.set(0x500 + 2 * pf + 1, (uint16_t)(devicePorts[pf] >> 16));
            image.set(0x500 + 2 * pf, (uint16_t)imagePorts[pf]);
            image.set(0x500 + 2 * pf + 1, (uint16_t)(imagePorts[pf] >> 16));
        }
        ops.ReadMacAddressByIndex = MacSource::Read;
        for (uint8_t i = 0; i < 4; ++i) {
            MacSource::ports[i] = Mac((uint8_t)(0xA0 + i));
        }
        for (uint8_t i = 0; i < 16; ++i) {
            MacSource::pfs[i] = Mac((uint8_t)(0xC0 + i));
        }
        MacSource::failAt = 0;
        MacSource::reads = 0;
    }
    VEM_NVM_SOURCE src() {
        VEM_NVM_SOURCE s = device.source();
        s.Ops = &ops;
        return s;
    }
    // Gathers a port's address from its two tables. Port 1 has its first four bytes in words 0x602
    // and 0x603 and the last two in 0x702, with the low byte of each word first.
    std::array<uint8_t, 6> imagePort(uint32_t q) {
        const uint16_t w[3] = {image.get(0x600 + 2 * q), image.get(0x600 + 2 * q + 1), image.get(0x700 + 2 * q)};
        return {(uint8_t)w[0],        (uint8_t)(w[0] >> 8), (uint8_t)w[1],
                (uint8_t)(w[1] >> 8), (uint8_t)w[2],        (uint8_t)(w[2] >> 8)};
    }
};

// Names the place through module pointer 7 and the word 0xB inside that module, where the layout
// put the address of the port MAC words. Size 4 matches the 4 ports.
VEM_NVM_LOCATION PortMacRecord() {
    VEM_NVM_LOCATION record = Direct(0, 41);
    record.Type = VEM_LOCATION_MODULE;
    record.Offset1 = 7;
    record.Offset2 = 0xB;
    record.Size = 4;
    return record;
}

constexpr uint32_t kNoPort = 0x10005;

TEST_F(SelkPreserveTest, PortMacAddressFollowsThePfToPortTables) {
    // PF 0 and PF 1 on device port 0; the image puts PF 0 on port 1; PF 3 carries port 0's
    // address as its own, so port 0's place gets PF 0's own address.
    std::array<uint32_t, 16> devicePorts;
    std::array<uint32_t, 16> imagePorts;
    devicePorts.fill(kNoPort);
    imagePorts.fill(kNoPort);
    // The index is the PF and the value its port. PF 2 sits on device port 1 and image port 0, so
    // the address of device port 1 must end up at image port 0.
    const uint32_t d[] = {0, 0, 1, 2, 3};
    const uint32_t i[] = {1, 1, 0, 2, 3};
    for (uint32_t pf = 0; pf < 5; ++pf) {
        devicePorts[pf] = d[pf];
        imagePorts[pf] = i[pf];
    }
    PortMacLayout p(devicePorts, imagePorts);
    // Done after the layout is built, since its constructor refills both arrays. Image port 1
    // would otherwise receive the address of device port 0; with PF 3 already using that one, it
    // receives PF 0's own address.
    MacSource::pfs[3] = MacSource::ports[0];
    VEM_NVM_LOCATION imageRecord = PortMacRecord();
    VEM_NVM_LOCATION deviceRecord = imageRecord;
    VEM_NVM_SOURCE source = p.src();
    ASSERT_EQ(_VemSelkPreservePortMacAddress(&source, p.image.h(), &imageRecord, &deviceRecord), 0u) << Log();
    EXPECT_EQ(p.imagePort(1), MacSource::pfs[0]);
    EXPECT_EQ(p.imagePort(0), MacSource::ports[1]);
    EXPECT_EQ(p.imagePort(2), MacSource::ports[2]);
    EXPECT_EQ(p.imagePort(3), MacSource::ports[3]);
}

TEST_F(SelkPreserveTest, PortMacAddressOfAPortWithoutPfTakesTheFirstFreeImagePort) {
    std::array<uint32_t, 16> devicePorts;
    std::array<uint32_t, 16> imagePorts;
    devicePorts.fill(kNoPort);
    imagePorts.fill(kNoPort);
    // Device port 0 has no PF; ports 1..3 go to image ports 0, 2 and 3.
    devicePorts[0] = 1;
    devicePorts[1] = 2;
    devicePorts[2] = 3;
    // The image's PFs use ports 0, 2 and 3, so port 1 is the one left over. Device port 0, which
    // no PF leads to, hands its address to that place once the ports with a PF are settled.
    imagePorts[0] = 0;
    imagePorts[1] = 2;
    imagePorts[2] = 3;
    PortMacLayout p(devicePorts, imagePorts);
    VEM_NVM_LOCATION imageRecord = PortMacRecord();
    VEM_NVM_LOCATION deviceRecord = imageRecord;
    VEM_NVM_SOURCE source = p.src();
    ASSERT_EQ(_VemSelkPreservePortMacAddress(&source, p.image.h(), &imageRecord, &deviceRecord), 0u) << Log();
    EXPECT_EQ(p.imagePort(0), MacSource::ports[1]);
    EXPECT_EQ(p.imagePort(2), MacSource::ports[2]);
    EXPECT_EQ(p.imagePort(3), MacSource::ports[3]);
    EXPECT_EQ(p.imagePort(1), MacSource::ports[0]) << "second pass: the first image port not taken";
}

TEST_F(SelkPreserveTest, PortMacAddressReadFailureWritesNothing) {
    std::array<uint32_t, 16> ports;
    ports.fill(0);
    // The 4 port addresses and 16 PF addresses make 20 reads. The values therefore cover the first
    // read, the two around the fourth, and the last. Even a failure on the last read must leave
    // the image untouched, so the reads have to be finished before the first word is written.
    for (uint32_t failAt : {1u, 4u, 5u, 20u}) {
        PortMacLayout p(ports, ports);
        MacSource::failAt = failAt;
        const Image before = p.image;
        VEM_NVM_LOCATION imageRecord = PortMacRecord();
        VEM_NVM_LOCATION deviceRecord = imageRecord;
        VEM_NVM_SOURCE source = p.src();
        EXPECT_EQ(_VemSelkPreservePortMacAddress(&source, p.image.h(), &imageRecord, &deviceRecord),
                  VEM_PRESERVE_DEVICE_ERROR)
            << failAt;
        EXPECT_EQ(p.image.bytes, before.bytes);
    }
    // A source without the MAC reader cannot carry the addresses.
    PortMacLayout p(ports, ports);
    VEM_NVM_LOCATION imageRecord = PortMacRecord();
    VEM_NVM_LOCATION deviceRecord = imageRecord;
    // This source keeps the operations it came with and not the layout's copy, so it lacks the
    // reader that src() adds.
    VEM_NVM_SOURCE plain = p.device.source();
    EXPECT_EQ(_VemSelkPreservePortMacAddress(&plain, p.image.h(), &imageRecord, &deviceRecord),
              VEM_PRESERVE_DEVICE_ERROR);
}

TEST_F(SelkPreserveTest, PortMacAddressParameterMode) {
    std::array<uint32_t, 16> ports;
    ports.fill(0);
    PortMacLayout p(ports, ports);
    p.device.set(0x400 + 0xB, 0x640);  // the device's table lies elsewhere
    VEM_NVM_LOCATION imageRecord = PortMacRecord();
    imageRecord.Attribute = VEM_PRESERVE_ATTR_GET_PARAMETERS;
    VEM_NVM_LOCATION deviceRecord = imageRecord;
    VEM_NVM_SOURCE source = p.src();
    ASSERT_EQ(_VemSelkPreservePortMacAddress(&source, p.image.h(), &imageRecord, &deviceRecord), 0u);
    // The module reference has been resolved: each record now gives a direct offset taken from its
    // own side, 0x600 for the image and 0x640 for the device, so later steps need not follow the
    // pointers again.
    EXPECT_EQ(imageRecord.Type, VEM_LOCATION_DIRECT);
    EXPECT_EQ(imageRecord.Offset1, 0x600u);
    EXPECT_EQ(deviceRecord.Offset1, 0x640u);
    EXPECT_EQ(imageRecord.Size, 19u);
    EXPECT_EQ(deviceRecord.Size, 19u);
}

// The feature-configuration area named by word 0x49, from an image or from the device.
struct FeatureCase {
    uint16_t pointer;
    uint32_t imageWords;
    VEM_STATUS status;
    // When there is an area, this is also where the test puts its length word, 0x42, which must
    // come back as the record's Size.
    uint32_t offset;  // 0: the record keeps its Offset1 (no area)
};
TEST_F(SelkPreserveTest, FeatureConfigParameters) {
    // A value with the top bit clear is a word offset: 0x0123 gives 0x123. With the top bit set,
    // the rest counts units of 0x800 words: 0x8001 gives 0x800 and 0x8020 gives 0x20 * 0x800 =
    // 0x10000. Both 0x7FFF and 0xFFFF mean no area, so the latter must be tested before the unit
    // rule is applied. An image of 0x800 words ends at 0x7FF, so an area at 0x800 is out of range.
    const FeatureCase cases[] = {
        {0x7FFF, kWords, 0, 0},
        {0xFFFF, kWords, 0, 0},
        {0x0123, kWords, 0, 0x123},
        {0x8001, kWords, 0, 0x800},
        {0x8001, 0x800, VEM_STATUS_OUT_OF_RANGE, 0},  // the area would start past the image
        {0x8020, 0x10010, 0, 0x10000},                // beyond 16 bits
    };
    for (const FeatureCase& c : cases) {
        Device device(kSelk, kWords, 2 * kWords, VEM_EEPROM_TYPE_SHADOW_RAM);
        Image image(c.imageWords, VEM_IMAGE_FLASH);
        image.set(0x49, c.pointer);
        if (c.offset != 0) {
            image.set(c.offset, 0x42);
        }
        // 0x7777 is none of the expected offsets, so finding it afterwards shows that the record
        // was left alone when there is no area.
        VEM_NVM_LOCATION record = Direct(0x7777, 130);
        record.Type = VEM_LOCATION_POINTER;
        VEM_NVM_SOURCE source = device.source();
        EXPECT_EQ(_VemSelkGetFeatureConfigParameters(&source, image.h(), &record), c.status) << std::hex << c.pointer;
        // Checked before the status is looked at: the record stops being a pointer also when there
        // is no area or the area is out of range.
        EXPECT_EQ(record.Type, VEM_LOCATION_DIRECT);
        if (c.status == 0) {
            EXPECT_EQ(record.Offset1, c.offset != 0 ? c.offset : 0x7777u) << std::hex << c.pointer;
            EXPECT_EQ(record.Size, c.offset != 0 ? 0x42u : 1u);
        }
    }
    // The device's form reads the same words on the device.
    Device device(kSelk, kWords, 2 * kWords, VEM_EEPROM_TYPE_SHADOW_RAM);
    device.set(0x49, 0x0123);
    device.set(0x123, 0x17);
    VEM_NVM_LOCATION record = Direct(0, 130);
    VEM_NVM_SOURCE source = device.source();
    // A null image selects the device as the place to read from. The source is needed in either
    // form, so a null source is refused.
    ASSERT_EQ(_VemSelkGetFeatureConfigParameters(&source, nullptr, &record), 0u);
    EXPECT_EQ(record.Offset1, 0x123u);
    EXPECT_EQ(record.Size, 0x17u);
    EXPECT_EQ(_VemSelkGetFeatureConfigParameters(nullptr, nullptr, &record), VEM_STATUS_BAD_PARAMETER);
}

// Read-only words: the selective set only when the word at pointer 0x48 + 4 has bit 0x2000
// and the security check is disabled. The full set also keeps word 0x2F; both keep words 0-2.
struct ReadOnlyCase {
    uint16_t word;
    bool securityDisabled;
    bool selective;
};
TEST_F(SelkPreserveTest, ReadOnlyWordsSelectiveOrFull) {
    // Bit 0x2000 and the disabled check are needed together. The second row lacks the disabled
    // check and the third lacks the bit. The last sets the other 15 bits, so a test for a nonzero
    // word would wrongly choose the selective set.
    const ReadOnlyCase cases[] = {
        {0x2000, true, true},
        {0x2000, false, false},
        {0x0000, true, false},
        {0xDFFF, true, false},
    };
    for (const ReadOnlyCase& c : cases) {
        SelkPair p;
        // Word 0x48 leads to 0x900, and the word 4 places on, 0x904, is the one whose bit 0x2000
        // is examined. It is read from the device, so the image needs no such word.
        p.device.set(0x48, 0x900);
        p.device.set(0x904, c.word);
        for (uint32_t pointer : {0x06u, 0x0Au, 0x0Du, 0x3Au, 0x3Eu}) {
            p.both(pointer, 0);  // no sections behind the pointers
        }
        const Image before = p.image;
        VEM_NVM_SOURCE source = p.device.source();
        ASSERT_EQ(_VemSelkPreserveReadOnlyWordsFrom(&source, p.image.h(), c.securityDisabled), 0u) << Log();
        for (uint32_t w : {0u, 1u, 2u}) {
            EXPECT_EQ(p.image.get(w), p.device.eeprom[w]);
        }
        // Word 0x2F is what tells the two sets apart here: the selective set leaves the image's
        // value and the full set brings the device's.
        EXPECT_EQ(p.image.get(0x2F), c.selective ? before.get(0x2F) : p.device.eeprom[0x2F]);
        EXPECT_EQ(p.image.get(0x3), before.get(0x3)) << "not a read-only word";
    }
}

TEST_F(SelkPreserveTest, ReadOnlyWordsSectionBehindAPointer) {
    SelkPair p;
    p.device.set(0x48, 0x900);
    p.device.set(0x904, 0x2000);
    // The section lies at different places, 0x500 on the device and 0x520 in the image, so that a
    // copy to the device's address would show.
    p.device.set(0x3E, 0x500);
    p.image.set(0x3E, 0x520);
    p.device.set(0x500, 4);
    p.image.set(0x520, 4);
    const Image before = p.image;
    VEM_NVM_SOURCE source = p.device.source();
    ASSERT_EQ(_VemSelkPreserveReadOnlyWordsFrom(&source, p.image.h(), true), 0u) << Log();
    // A length of 4 means five words to compare, as the length word is copied along with the
    // contents.
    for (uint32_t i = 0; i <= 4; ++i) {
        EXPECT_EQ(p.image.get(0x520 + i), p.device.eeprom[0x500 + i]) << "section word " << i;
    }
    EXPECT_EQ(p.image.get(0x525), before.get(0x525));
    // The section landed at 0x520, the place the image's pointer named before the call, yet the
    // pointer word now holds 0x500. So the image's pointer must be followed before its word is
    // overwritten.
    EXPECT_EQ(p.image.get(0x3E), 0x500u) << "the pointer word is kept too";
}

// An erased section (length word 0xFFFF on either side) holds nothing to keep: it is skipped
// and the rest of the read-only words still go in.
TEST_F(SelkPreserveTest, ReadOnlyWordsSkipAnErasedSection) {
    for (bool erasedOnDevice : {true, false}) {
        SelkPair p;
        p.device.set(0x48, 0x900);
        p.device.set(0x904, 0x2000);
        p.device.set(0x3E, 0x500);
        p.image.set(0x3E, 0x520);
        // One side has a length of 4 and the other is erased. Taken as a length, 0xFFFF would run
        // far beyond the 0x1000 words in use, so it must be recognised before the copy starts.
        p.device.set(0x500, erasedOnDevice ? 0xFFFF : 4);
        p.image.set(0x520, erasedOnDevice ? 4 : 0xFFFF);
        const Image before = p.image;
        VEM_NVM_SOURCE source = p.device.source();
        ASSERT_EQ(_VemSelkPreserveReadOnlyWordsFrom(&source, p.image.h(), true), 0u) << Log();
        for (uint32_t i = 0; i <= 4; ++i) {
            EXPECT_EQ(p.image.get(0x520 + i), before.get(0x520 + i)) << "section word " << i;
        }
        EXPECT_EQ(p.image.get(0), p.device.eeprom[0]);
        EXPECT_EQ(p.image.get(0x3E), 0x500u);
    }
}

TEST_F(SelkPreserveTest, ReadOnlyWordsRefuseBadArgumentsAndAFailedRead) {
    SelkPair p;
    VEM_NVM_SOURCE source = p.device.source();
    // A zeroed handle has no buffer behind it, which is refused like a null argument and before
    // the device is read.
    VEM_IMAGE_HANDLE empty = {};
    EXPECT_EQ(_VemSelkPreserveReadOnlyWordsFrom(&source, &empty, true), VEM_STATUS_BAD_PARAMETER);
    EXPECT_EQ(_VemSelkPreserveReadOnlyWordsFrom(nullptr, p.image.h(), true), VEM_STATUS_BAD_PARAMETER);
    EXPECT_EQ(_VemSelkPreserveReadOnlyWords(nullptr, p.image.h()), VEM_STATUS_BAD_PARAMETER);
    // With word 0x48 at 0 there is no way to the word that chooses between the two sets. The call
    // fails rather than assume one of them, and the image stays unchanged.
    p.device.set(0x48, 0);  // the selection word cannot be found
    const Image before = p.image;
    EXPECT_EQ(_VemSelkPreserveReadOnlyWordsFrom(&source, p.image.h(), true), VEM_PRESERVE_DEVICE_ERROR);
    EXPECT_EQ(p.image.bytes, before.bytes);
}

TEST_F(SelkPreserveTest, FunctionCodeTable) {
    const std::pair<uint32_t, VEM_NVM_PRESERVE_FUNCTION> codes[] = {
        {0, nullptr},
        {1, _VemPreserveModule2DataLow},
        {2, _VemSelkPreservePortMacAddress},
        {6, _VemPreserveSection},
        {9, _VemPreserveVPD},
        {11, _VemSelkPreservePfAllocations},
        {15, _VemSelkPreserveFeatureConfig},
        {16, _VemQrnPreservePhyCapability},
        {17, nullptr},
        {0xFFFF, nullptr},
    };
    for (const auto& [code, routine] : codes) {
        // Starts from a routine and not from null, so the rows that expect null show that the
        // lookup writes its answer also for a code that has no routine.
        VEM_NVM_PRESERVE_FUNCTION found = _VemPreserveSection;
        _VemSelkGetPreserveFunction(code, &found);
        EXPECT_EQ(found, routine) << code;
    }
}

TEST_F(SelkPreserveTest, UnlessOemDAndCustom3AreOpposites) {
    for (bool oemD : {false, true}) {
        SelkPair p;
        // The option is shared by the process, so each round starts by clearing it and the result
        // does not depend on what an earlier test left set.
        VemClearOptionFlags(VEM_OPTION_OEM_D);
        if (oemD) {
            VemSetOptionFlags(VEM_OPTION_OEM_D);
        }
        VEM_NVM_LOCATION first = Direct(0x10, 139);
        VEM_NVM_LOCATION second = Direct(0x11, 117);
        VEM_NVM_SOURCE source = p.device.source();
        const Image before = p.image;
        // One record serves for both sides, since the word lies at the same offset on the device
        // and in the image.
        ASSERT_EQ(_VemSelkPreserveUnlessOemD(&source, p.image.h(), &first, &first), 0u);
        ASSERT_EQ(_VemSelkPreserveCustom3(&source, p.image.h(), &second, &second), 0u);
        // The two words move in opposite directions. With the option clear, 0x10 comes from the
        // device and 0x11 stays the image's; with it set, 0x10 stays and 0x11 comes from the
        // device.
        EXPECT_EQ(p.image.get(0x10), oemD ? before.get(0x10) : p.device.eeprom[0x10]);
        EXPECT_EQ(p.image.get(0x11), oemD ? p.device.eeprom[0x11] : before.get(0x11));
    }
}

}  // namespace selk_preserve_test
