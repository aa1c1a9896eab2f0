// The 40-gigabit recovery routines over a device held in memory: subsystem ids, part number,
// port and management MAC addresses of the secure section restored into an image; and the
// secure-section slots over an adapter held in memory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "families/selk/vem_selk_recovery.h"
#include "kor_os.h"
#include "recovery/vem_recovery.h"
#include "test_generic_adapter_fixture.h"
#include "test_preserve_fixture.h"

namespace {

using preserve_test::Device;
using preserve_test::Image;

constexpr KOR_MAC_TYPE kSelk = 0x50001;
constexpr KOR_MAC_TYPE kSelkSqd = 0x50003;
constexpr uint32_t kSecure = 0x400;  // secure section (word 0x59)
constexpr uint32_t kSubIds = 0x500;  // sub-id area (word 0x5A)
constexpr uint16_t kSubVendor = 0x1E6C;
constexpr uint16_t kSubId = 0x00A1;
constexpr uint16_t kImageFill = 0xEEEE;

// The image's places: the auto-generated pointers at 0x100, the PF MAC table's count word at
// 0x1B8 (entries from 0x1B9), the management table's entries at 0x1D8 (its length word
// before them), the sub-id pairs at 0x300 and 0x340, the PF-to-port table at 0x3A0 and the port
// MAC tables at 0x3C0 (words 0 and 1) and 0x3D0 (words 2).
constexpr uint32_t kPfMacs = 0x1B9;
constexpr uint32_t kMngMacs = 0x1D8;
constexpr uint32_t kSubIdPairs = 0x300;
constexpr uint32_t kSubVendorPair = 0x340;
constexpr uint32_t kPfToPort = 0x3A0;
constexpr uint32_t kPortMacs = 0x3C0;
constexpr uint32_t kPortThirdWords = 0x3D0;

uint16_t MacWord(uint32_t entry, uint32_t k) { return (uint16_t)(0x1000 * (entry + 1) + k); }
uint16_t MngWord(uint32_t entry, uint32_t k) { return (uint16_t)(0xA000 + 0x100 * entry + k); }

class SelkRecovery : public preserve_test::PreserveTest {
protected:
    Device device{kSelk, 0x800};
    Image image{0x800};
    void SetUp() override {
        PreserveTest::SetUp();
        Layout(&device, 0x0204);
        for (uint32_t i = 0; i < image.words(); ++i) {
            image.set(i, kImageFill);
        }
        image.set(7, 0x100);
        image.set(0x100 + 0x25, kSubVendorPair);  // the record's offset is 3 before the pairs
        image.set(0x100 + 0x26, 0);
        image.set(0x100 + 0x27, kSubIdPairs);
        image.set(0x100 + 0x28, 0);
        image.set(0x100 + 0x15, kPfToPort);
        image.set(0x100 + 0x16, 0);
        image.set(0x100 + 0x0B, kPortMacs);
        image.set(0x100 + 0x0C, 0);
        image.set(0x100 + 0x0D, kPortThirdWords);
        image.set(0x100 + 0x0E, 0);
        image.set(0x48, 0x180);
        image.set(0x180 + 0x18, kPfMacs - 1 - (0x180 + 0x18));  // a + P(a) is the count word
        image.set(kPfMacs - 1, 16);                             // four entries of four words
        image.set(0x180 + 0x17, kMngMacs - 1 - (0x180 + 0x17));
        image.set(kMngMacs - 1, 48);  // sixteen entries of three words
        const uint16_t ports[] = {0, 1, 2, 3, 0, 1, 2, 3};
        for (uint32_t n = 0; n < 8; ++n) {
            image.set(kPfToPort + 2 * n, ports[n]);
            image.set(kPfToPort + 2 * n + 1, 0);
        }
    }
    // The secure section and the sub-id area of a device.
    static void Layout(Device* d, uint16_t countWord, uint16_t header = 0x1F) {
        d->set(0x59, kSecure);
        d->set(0x5A, kSubIds);
        d->set(kSecure + 1, header);
        d->set(kSecure + 9, countWord);
        for (uint32_t n = 0; n < 4; ++n) {
            for (uint32_t k = 0; k < 3; ++k) {
                d->set(kSecure + 10 + 3 * n + k, MacWord(n, k));
            }
        }
        for (uint32_t m = 0; m < 3; ++m) {
            for (uint32_t k = 0; k < 3; ++k) {
                d->set(kSecure + 9 + 13 + 3 * m + k, MngWord(m, k));
            }
        }
        d->set(kSubIds + 0xD + 2, kSubVendor);
        d->set(kSubIds + 0xD + 3, kSubId);
        d->set(kSubIds + 9 + 2, kSubVendor);
        d->set(kSubIds + 9 + 3, kSubId);
    }
    // The record pair of an id from the recovery rows of the MAC type.
    static void Records(KOR_MAC_TYPE macType, uint32_t id, VEM_NVM_LOCATION* imageRecord,
                        VEM_NVM_LOCATION* deviceRecord) {
        const VEM_DEVICE_CONFIG* target = nullptr;
        const VEM_DEVICE_CONFIG* source = nullptr;
        ASSERT_EQ(_VemFindRecoveryDeviceConfigRecord(macType, VEM_RECOVERY_TARGET_VERSION, &target), 0u);
        ASSERT_EQ(_VemFindRecoveryDeviceConfigRecord(macType, VEM_RECOVERY_SOURCE_VERSION, &source), 0u);
        bool found = false;
        for (uint32_t i = 0; i < target->PreserveArraySize; ++i) {
            if (target->PreserveArray[i].Id == id) {
                *imageRecord = target->PreserveArray[i];
                *deviceRecord = source->PreserveArray[i];
                found = true;
            }
        }
        ASSERT_TRUE(found) << id;
        ASSERT_EQ(deviceRecord->Id, id);
    }
    VEM_STATUS Run(VEM_NVM_PRESERVE_FUNCTION routine, uint32_t id, Device* d = nullptr, uint32_t attribute = 0) {
        Device& on = d != nullptr ? *d : device;
        VEM_NVM_LOCATION imageRecord{};
        VEM_NVM_LOCATION deviceRecord{};
        Records(on.memory.MacType, id, &imageRecord, &deviceRecord);
        imageRecord.Attribute |= attribute;
        deviceRecord.Attribute |= attribute;
        VEM_NVM_SOURCE source = on.source();
        const VEM_STATUS status = routine(&source, image.h(), &imageRecord, &deviceRecord);
        lastImageRecord = imageRecord;
        return status;
    }
    VEM_NVM_LOCATION lastImageRecord{};
};

TEST_F(SelkRecovery, SubsystemIdsGoToEveryPfAndTheVendorIdToTheFirst) {
    struct Case {
        KOR_MAC_TYPE macType;
        uint32_t pfs;
    };
    for (const Case& c : {Case{kSelk, 16}, Case{kSelkSqd, 4}, Case{0x5FFFF, 8}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.macType);
        Device d(c.macType, 0x800);
        Layout(&d, 0x0204);
        VEM_NVM_SOURCE source = d.source();
        uint32_t pfs = 0;
        ASSERT_EQ(_VemSelkDetermineNumberOfPfs(&source, &pfs), 0u);
        EXPECT_EQ(pfs, c.pfs);
        if (c.macType == 0x5FFFF) {
            continue;  // no recovery rows
        }
        for (uint32_t i = 0; i < 2 * 16 + 2; ++i) {
            image.set(kSubIdPairs + i, kImageFill);
        }
        ASSERT_EQ(Run(_VemSelkRecoverySubIds, VEM_RECOVERY_ITEM_SUBSYSTEM_ID, &d), 0u);
        for (uint32_t k = 0; k < 16; ++k) {
            EXPECT_EQ(image.get(kSubIdPairs + 2 * k), k < c.pfs ? kSubVendor : kImageFill) << k;
            EXPECT_EQ(image.get(kSubIdPairs + 2 * k + 1), k < c.pfs ? kSubId : kImageFill) << k;
        }
        ASSERT_EQ(Run(_VemSelkRecoverySubIds, VEM_RECOVERY_ITEM_SUBSYSTEM_VENDOR_ID, &d), 0u);
        EXPECT_EQ(image.get(kSubVendorPair), kSubVendor);
        EXPECT_EQ(image.get(kSubVendorPair + 1), kSubId);
        EXPECT_EQ(image.get(kSubVendorPair + 2), kImageFill) << "one pair only";
    }
    EXPECT_EQ(_VemSelkDetermineNumberOfPfs(nullptr, nullptr), 101u);
}

TEST_F(SelkRecovery, SubsystemIdsInParameterModeNameTheirArea) {
    ASSERT_EQ(Run(_VemSelkRecoverySubIds, VEM_RECOVERY_ITEM_SUBSYSTEM_ID, nullptr, VEM_PRESERVE_ATTR_GET_PARAMETERS),
              0u);
    EXPECT_EQ(lastImageRecord.Type, VEM_LOCATION_DIRECT);
    EXPECT_EQ(lastImageRecord.Offset1, kSubIdPairs - 3);
    EXPECT_EQ(lastImageRecord.Size, 35u);
}

TEST_F(SelkRecovery, SubsystemIdsOfAnUnsetOrTooSmallImage) {
    image.set(7, 0);  // no auto-generated pointers: the image keeps its ids
    const std::vector<uint8_t> before = image.bytes;
    EXPECT_EQ(Run(_VemSelkRecoverySubIds, VEM_RECOVERY_ITEM_SUBSYSTEM_ID), 0u);
    EXPECT_EQ(image.bytes, before);
    image.set(7, 0x100);
    image.set(0x100 + 0x27, 0x7F0);  // the pairs run past the image's last word
    EXPECT_EQ(Run(_VemSelkRecoverySubIds, VEM_RECOVERY_ITEM_SUBSYSTEM_ID), VEM_RECOVERY_ERROR);
}

TEST_F(SelkRecovery, ThePartNumberNeedsItsHeaderBit) {
    image.set(0x15, 0x1111);
    image.set(0x16, 0x2222);
    device.set(kSecure + 4, 0x1234);
    device.set(kSecure + 5, 0x5678);
    Device invalid(kSelk, 0x800);
    Layout(&invalid, 0x0204, 0x1B);  // no 0x4
    invalid.set(kSecure + 4, 0x1234);
    EXPECT_EQ(Run(_VemSelkRecoveryPba, VEM_ITEM_PBA, &invalid), VEM_RECOVERY_ERROR);
    EXPECT_EQ(image.get(0x15), 0x1111u);
    ASSERT_EQ(Run(_VemSelkRecoveryPba, VEM_ITEM_PBA), 0u);
    EXPECT_EQ(image.get(0x15), 0x1234u);
    EXPECT_EQ(image.get(0x16), 0x5678u);
}

TEST_F(SelkRecovery, PortMacAddressesFillTheMacTableAndThePortTable) {
    ASSERT_EQ(Run(_VemSelkRecoveryMacAddresses, VEM_RECOVERY_ITEM_MAC_ADDRESSES), 0u);
    for (uint32_t n = 0; n < 4; ++n) {
        for (uint32_t k = 0; k < 3; ++k) {
            EXPECT_EQ(image.get(kPfMacs + 4 * n + k), MacWord(n, k)) << n << k;
        }
        EXPECT_EQ(image.get(kPfMacs + 4 * n + 3), kImageFill) << "the fourth word is the image's";
        // PF n is on port n: words 0 and 1 in the port's pair, word 2 in the third-word table.
        EXPECT_EQ(image.get(kPortMacs + 2 * n), MacWord(n, 0));
        EXPECT_EQ(image.get(kPortMacs + 2 * n + 1), MacWord(n, 1));
        EXPECT_EQ(image.get(kPortThirdWords + 2 * n), MacWord(n, 2));
    }
    EXPECT_EQ(image.get(kPortMacs + 2 * 3 + 11), kImageFill) << "nothing at the table's own +11";
}

TEST_F(SelkRecovery, ThePortWalkEndsWhereThePortsRepeatAndSkipsForeignPorts) {
    // PFs 0 and 1 on ports 2 and 9 (no such port), then port 2 again.
    image.set(kPfToPort, 2);
    image.set(kPfToPort + 2, 9);
    image.set(kPfToPort + 4, 2);
    ASSERT_EQ(Run(_VemSelkRecoveryMacAddresses, VEM_RECOVERY_ITEM_MAC_ADDRESSES), 0u);
    EXPECT_EQ(image.get(kPortMacs + 4), MacWord(0, 0));
    EXPECT_EQ(image.get(kPortThirdWords + 4), MacWord(0, 2));
    for (uint32_t p : {0u, 1u, 3u}) {
        EXPECT_EQ(image.get(kPortMacs + 2 * p), kImageFill) << p;
    }
}

TEST_F(SelkRecovery, OnlyTheAddressesTheImagesTableHoldsAreCopied) {
    struct Case {
        uint16_t countWord;  // adapter: port MACs in the low byte
        uint16_t imageWords;
        uint32_t copied;
        bool reported;
    };
    // A shortfall is a trace line, never a warning of the tool log.
    const uint32_t mask = VemGetDebugMask();
    VemSetDebugMask(mask | VEM_DEBUG_TRACE);
    const Case cases[] = {{0x0204, 16, 4, false},
                          {0x0202, 16, 2, false},
                          {0x0204, 8, 2, true},
                          {0x02FF, 16, 4, true},
                          {0x0204, 3, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.countWord << " " << c.imageWords);
        for (uint32_t i = 0; i < 20; ++i) {
            image.set(kPfMacs + i, kImageFill);
        }
        image.set(kPfMacs - 1, c.imageWords);
        device.set(kSecure + 9, c.countWord);
        ASSERT_EQ(Run(_VemSelkRecoveryMacAddresses, VEM_RECOVERY_ITEM_MAC_ADDRESSES), 0u);
        for (uint32_t n = 0; n < 5; ++n) {
            EXPECT_EQ(image.get(kPfMacs + 4 * n), n < c.copied ? MacWord(n, 0) : kImageFill) << n;
        }
        const std::string log = Log();
        EXPECT_EQ(log.find("not restored") != std::string::npos, c.reported) << log;
        EXPECT_EQ(log.find("Warning"), std::string::npos) << log;
    }
    VemSetDebugMask(mask);
}

TEST_F(SelkRecovery, PortMacAddressesWithoutValidOrUsedLocations) {
    Device invalid(kSelk, 0x800);
    Layout(&invalid, 0x0204, 0x17);  // no 0x8
    EXPECT_EQ(Run(_VemSelkRecoveryMacAddresses, VEM_RECOVERY_ITEM_MAC_ADDRESSES, &invalid), VEM_RECOVERY_ERROR);
    image.set(0x48, 0);  // the image has no MAC table: it keeps its own
    const std::vector<uint8_t> before = image.bytes;
    EXPECT_EQ(Run(_VemSelkRecoveryMacAddresses, VEM_RECOVERY_ITEM_MAC_ADDRESSES), 0u);
    EXPECT_EQ(image.bytes, before);
    image.set(0x48, 0x180);
    image.set(7, 0);  // no EMP settings tables: the port table cannot be written
    EXPECT_EQ(Run(_VemSelkRecoveryMacAddresses, VEM_RECOVERY_ITEM_MAC_ADDRESSES), VEM_RECOVERY_ERROR);
}

TEST_F(SelkRecovery, PortMacAddressesInParameterMode) {
    ASSERT_EQ(
        Run(_VemSelkRecoveryMacAddresses, VEM_RECOVERY_ITEM_MAC_ADDRESSES, nullptr, VEM_PRESERVE_ATTR_GET_PARAMETERS),
        0u);
    EXPECT_EQ(lastImageRecord.Type, VEM_LOCATION_DIRECT);
    EXPECT_EQ(lastImageRecord.Offset1, kPfMacs);
    EXPECT_EQ(lastImageRecord.Size, 16u);
}

TEST_F(SelkRecovery, ManagementMacAddressesByTheirCountAndHeaderBit) {
    struct Case {
        const char* name;
        uint16_t countWord;
        uint16_t header;
        uint16_t imageWords;
        bool oemD;
        VEM_STATUS result;
        uint32_t copied;
    };
    // Management address m goes to entry m of the image's manageability table, three words an
    // entry, where the adapter reads it.
    const Case cases[] = {
        {"two", 0x0204, 0x1F, 48, false, 0, 2},
        {"none", 0x0004, 0x1F, 48, false, 0, 0},
        {"foreign count word", 0x0205, 0x1F, 48, false, 0, 0},
        {"not valid", 0x0204, 0x0F, 48, false, VEM_RECOVERY_ERROR, 0},
        {"oem d", 0x0204, 0x1F, 48, true, 0, 0},
        {"room for one", 0x0304, 0x1F, 3, false, 0, 1},
        {"room for two of three", 0x0304, 0x1F, 8, false, 0, 2},
        {"the third just fits", 0x0304, 0x1F, 9, false, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t i = 0; i < 48; ++i) {
            image.set(kMngMacs + i, kImageFill);
        }
        image.set(kMngMacs - 1, c.imageWords);
        Device d(kSelk, 0x800);
        Layout(&d, c.countWord, c.header);
        if (c.oemD) {
            VemSetOptionFlags(VEM_OPTION_OEM_D);
        }
        EXPECT_EQ(Run(_VemSelkRecoveryMngMacAddresses, VEM_RECOVERY_ITEM_MNG_MAC_ADDRESSES, &d), c.result);
        VemClearOptionFlags(VEM_OPTION_OEM_D);
        for (uint32_t i = 0; i < 48; ++i) {
            const uint32_t m = i / 3;
            const uint32_t k = i % 3;
            const bool copied = m < c.copied;
            EXPECT_EQ(image.get(kMngMacs + i), copied ? MngWord(m, k) : kImageFill) << m << " " << k;
        }
    }
}

TEST_F(SelkRecovery, TheHeaderBitCheck) {
    VEM_NVM_SOURCE source = device.source();
    bool set = false;
    ASSERT_EQ(_VemSelkCheckSecureSectionHeaderBit(&source, 0x18, &set), 0u);
    EXPECT_TRUE(set);
    device.set(kSecure + 1, 0x08);
    source = device.source();
    ASSERT_EQ(_VemSelkCheckSecureSectionHeaderBit(&source, 0x18, &set), 0u);
    EXPECT_FALSE(set) << "every bit of the mask";
    device.set(0x59, 0);
    source = device.source();
    set = true;
    EXPECT_EQ(_VemSelkCheckSecureSectionHeaderBit(&source, 0x8, &set), VEM_PRESERVE_NOT_USED);
    EXPECT_TRUE(set) << "untouched";
}

// ---- The slots over an adapter -----------------------------------------------------------------

using generictest::adapter;

void PutWord(std::vector<uint8_t>& bytes, uint32_t word, uint16_t value) {
    bytes[2 * word] = (uint8_t)(value & 0xFF);
    bytes[2 * word + 1] = (uint8_t)(value >> 8);
}

class SelkRecoverySlots : public generictest::GenericAdapterTest {
protected:
    void SetUp() override {
        GenericAdapterTest::SetUp();
        adapter().macType = kSelk;
        adapter().eepromType = 2;
        adapter().flash.assign(0x2000, 0);
        Put(0x59, kSecure);
        Put(kSecure + 1, 0x1F);
        Put(kSecure + 2, 0x0200);
        Put(kSecure + 3, 0x8000);
        for (uint32_t i = 0; i < 30; ++i) {
            Put(kSecure + 10 + i, (uint16_t)(0x0100 * i + i));
        }
        adapter().eeprom.assign(0x800, 0);
        adapter().shadowRamBytes = 0x1000;
    }
    void TearDown() override {
        VemClearRecoveryRoutines();
        GenericAdapterTest::TearDown();
    }
    void Put(uint32_t word, uint16_t value) { PutWord(adapter().flash, word, value); }
};

TEST_F(SelkRecoverySlots, TheMacAddressOfAFunctionIsItsEntry) {
    ASSERT_NO_FATAL_FAILURE(Open());
    VEM_FUNCTION* function = device()->CurrentFunction;
    struct Case {
        uint32_t device;
        uint32_t function;
        uint32_t offset;  // in the secure section
    };
    for (const Case& c : {Case{0, 0, 10}, Case{0, 2, 16}, Case{1, 0, 34}}) {
        function->Node->Location.DeviceFunction = KorMakeDeviceFunction(c.device, c.function);
        ASSERT_EQ(_VemSelkReadMacAddressFromSecureArea(function), 0u);
        const uint32_t i = c.offset - 10;
        const uint8_t expected[6] = {(uint8_t)i,       (uint8_t)i,       (uint8_t)(i + 1),
                                     (uint8_t)(i + 1), (uint8_t)(i + 2), (uint8_t)(i + 2)};
        EXPECT_EQ(memcmp(function->LanMac, expected, 6), 0) << c.offset;
    }
    EXPECT_EQ(_VemSelkReadETrackIdFromSecureArea(device()), 0u);
    EXPECT_EQ(device()->EepromModule.ETrackId, 0x80000200u);
}

TEST_F(SelkRecoverySlots, ManufacturingDataNeedsTheIdentificationAndVersionBits) {
    struct Case {
        uint16_t header;
        VEM_STATUS result;
        const char* message;
    };
    const Case cases[] = {{0x0003, 0, nullptr},
                          {0x001F, 0, nullptr},
                          {0x0001, 124, "image version"},
                          {0x0002, 124, "device identification"}};
    ASSERT_NO_FATAL_FAILURE(Open());
    for (const Case& c : cases) {
        Put(kSecure + 1, c.header);
        adapter().eeprom[kSecure + 1] = c.header;
        EXPECT_EQ(_VemSelkValidateManufacturingData(device(), nullptr, nullptr, nullptr), c.result) << c.header;
    }
    adapter().eeprom[0x59] = 0;  // no secure section
    EXPECT_EQ(_VemSelkValidateManufacturingData(device(), nullptr, nullptr, nullptr), 124u);
    adapter().eeprom[0x59] = kSecure;
    EXPECT_EQ(_VemSelkValidateManufacturingData(nullptr, nullptr, nullptr, nullptr), 124u);
    adapter().eeprom[0x59] = 0;
    EXPECT_EQ(_VemSelkReadETrackIdFromSecureArea(device()), 8u) << "every failure is 8";
}

TEST_F(SelkRecoverySlots, ThePartNumberInBothFormsOrNone) {
    struct Case {
        std::vector<uint16_t> words;
        uint16_t header;
        VEM_STATUS result;
        const char* pba;
    };
    const Case cases[] = {
        {{0x1234, 0x5678, 0, 0, 0}, 0x1F, 0, "123456-078"},
        {{0x4A31, 0x3233, 0x3435, 0x2D30, 0x3031}, 0x1F, 0, "J12345-001"},
        {{0, 0, 0, 0, 0}, 0x1F, 102, ""},
        {{0x1234, 0x5678, 0, 0, 0}, 0x1B, 102, ""},
    };
    ASSERT_NO_FATAL_FAILURE(Open());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pba);
        adapter().eeprom[kSecure + 1] = c.header;
        for (uint32_t i = 0; i < c.words.size(); ++i) {
            adapter().eeprom[kSecure + 4 + i] = c.words[i];
        }
        device()->Pba[0] = '\0';
        EXPECT_EQ(_VemSelkReadPbaFromSecureArea(device()), c.result);
        EXPECT_STREQ(device()->Pba, c.pba);
    }
    EXPECT_EQ(_VemSelkReadPbaFromSecureArea(nullptr), 101u);
}

TEST_F(SelkRecoverySlots, ASecureSectionBeyondTheShadowRamIsReadFromTheFlash) {
    constexpr uint32_t kFar = 0xC00;  // past the 0x800 words of the shadow RAM
    Put(0x59, kFar);
    Put(kFar + 1, 0x1F);
    Put(kFar + 2, 0x0300);
    Put(kFar + 3, 0x8000);
    const uint16_t pba[5] = {0x4A31, 0x3233, 0x3435, 0x2D30, 0x3031};
    for (uint32_t i = 0; i < 5; ++i) {
        Put(kFar + 4 + i, pba[i]);
    }
    Put(kFar + 10, 0x0201);
    Put(kFar + 11, 0x0403);
    Put(kFar + 12, 0x0605);
    ASSERT_NO_FATAL_FAILURE(Open());
    device()->KfoFunctions.VemFuncReadEeprom16 = nullptr;  // the shadow-RAM reads are not used
    ASSERT_EQ(_VemSelkReadETrackIdFromSecureArea(device()), 0u);
    EXPECT_EQ(device()->EepromModule.ETrackId, 0x80000300u);
    ASSERT_EQ(_VemSelkReadPbaFromSecureArea(device()), 0u);
    EXPECT_STREQ(device()->Pba, "J12345-001");
    VEM_FUNCTION* function = device()->CurrentFunction;
    function->Node->Location.DeviceFunction = KorMakeDeviceFunction(0, 0);
    ASSERT_EQ(_VemSelkReadMacAddressFromSecureArea(function), 0u);
    const uint8_t expected[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(memcmp(function->LanMac, expected, 6), 0);
    EXPECT_EQ(_VemSelkValidateManufacturingData(device(), nullptr, nullptr, nullptr), 0u);
}

TEST_F(SelkRecoverySlots, TheRecoveryWriteWaitsForTheAdapter) {
    ASSERT_NO_FATAL_FAILURE(Open());
    std::vector<uint8_t> bytes(0x2000, 0x5A);
    VEM_IMAGE_HANDLE image{};
    image.ImageType = VEM_IMAGE_FLASH;
    image.Buffer = bytes.data();
    image.BufferSize = (uint32_t)bytes.size();
    image.Payload = bytes.data();
    image.PayloadSize = (uint32_t)bytes.size();
    const uint64_t before = KorGetTimeStamp();
    ASSERT_EQ(_VemSelkRecoveryNvmImage(device(), nullptr, image), 0u);
    EXPECT_GE((KorGetTimeStamp() - before) / 1000000, VEM_SELK_RECOVERY_WRITE_WAIT_MS);
    EXPECT_EQ(adapter().flashWrites, 1u);
    // The normal write's flags: the module itself leaves the settings to the image when the
    // adapter is in recovery.
    EXPECT_EQ(adapter().flashWriteFlags, 0x8000000Au);
    EXPECT_EQ(adapter().flash[0x100], 0x5A);
    adapter().writeFlashAnswer = 0xC86A2000;
    EXPECT_NE(_VemSelkRecoveryNvmImage(device(), nullptr, image), 0u);
}

TEST_F(SelkRecoverySlots, TheRecoveryImageTakesTheSecureSectionsIdentity) {
    // The adapter: a secure section with every header bit, two port MACs, one management MAC,
    // a legacy part number, and the sub-id area.
    Put(0x5A, kSubIds);
    Put(kSecure + 4, 0x1234);
    Put(kSecure + 5, 0x5678);
    Put(kSecure + 9, 0x0102);
    Put(kSubIds + 0xD + 2, kSubVendor);
    Put(kSubIds + 0xD + 3, kSubId);
    Put(kSubIds + 9 + 2, kSubVendor);
    Put(kSubIds + 9 + 3, kSubId);
    ASSERT_NO_FATAL_FAILURE(Open());
    device()->KfoFunctions.VemFuncValidateManufacturingData = _VemSelkValidateManufacturingData;
    VemSelkInstallRecoveryRoutines();
    // The image, laid out as the memory tests' image.
    std::vector<uint8_t> bytes(0x2000, 0xEE);
    PutWord(bytes, 0, 0x0040);  // a valid first shadow-RAM bank
    for (uint32_t word : {0x09u, 0x0Eu, 0x0Fu}) {
        PutWord(bytes, word, 0);  // no module CRCs
    }
    PutWord(bytes, 0x15, 0x1111);
    PutWord(bytes, 0x16, 0x2222);
    PutWord(bytes, 7, 0x100);
    const std::pair<uint32_t, uint16_t> words[] = {
        {0x125, kSubVendorPair},
        {0x126, 0},
        {0x127, kSubIdPairs},
        {0x128, 0},
        {0x115, kPfToPort},
        {0x116, 0},
        {0x10B, kPortMacs},
        {0x10C, 0},
        {0x10D, kPortThirdWords},
        {0x10E, 0},
        {0x48, 0x180},
        {0x198, (uint16_t)(kPfMacs - 1 - 0x198)},
        {kPfMacs - 1, 16},
        {0x197, (uint16_t)(kMngMacs - 1 - 0x197)},
        {kMngMacs - 1, 24},
        {kPfToPort, 0},
        {kPfToPort + 1, 0},
        {kPfToPort + 2, 1},
        {kPfToPort + 3, 0},
        {kPfToPort + 4, 0},
    };
    for (const auto& [word, value] : words) {
        PutWord(bytes, word, value);
    }
    const std::string path = tmp_.write("recovery.bin", std::string(bytes.begin(), bytes.end()));
    snprintf(device()->NvmModule.ImagePath, VEM_PATH_SIZE, "%s", path.c_str());
    VEM_IMAGE_HANDLE image{};
    EXPECT_EQ(_VemGenRecoveryCreateNvmImage(device(), nullptr, &image), 0u);
    auto word = [&](uint32_t at) {
        uint16_t value = 0;
        EXPECT_EQ(_VemGetImageValue16(&image, at, &value), 0u);
        return value;
    };
    EXPECT_EQ(word(0x15), 0x1234u);
    EXPECT_EQ(word(0x16), 0x5678u);
    EXPECT_EQ(word(kSubVendorPair), kSubVendor);
    EXPECT_EQ(word(kSubIdPairs + 2 * 15 + 1), kSubId) << "sixteen PFs";
    for (uint32_t n = 0; n < 2; ++n) {
        for (uint32_t k = 0; k < 3; ++k) {
            const uint16_t expected = (uint16_t)(0x0101 * (3 * n + k));
            EXPECT_EQ(word(kPfMacs + 4 * n + k), expected) << n << k;
        }
        EXPECT_EQ(word(kPortMacs + 2 * n), (uint16_t)(0x0101 * (3 * n)));
        EXPECT_EQ(word(kPortThirdWords + 2 * n), (uint16_t)(0x0101 * (3 * n + 2)));
    }
    EXPECT_EQ(word(kPfMacs + 8), 0xEEEEu) << "two port MACs only";
    EXPECT_EQ(word(kMngMacs), (uint16_t)(0x0101 * 12)) << "count word + 13 is entry 4 of the section";
    EXPECT_EQ(word(kMngMacs + 3), 0xEEEEu);
    EXPECT_NE(Log().find("Manufacturing data was restored successfully."), std::string::npos);
    _VemReleaseImageHandle(&image);
}

}  // namespace
