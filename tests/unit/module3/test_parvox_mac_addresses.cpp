// The addresses, port number and version string of the register-access generations, on a
// Tqe whose EEPROM word slots are replaced by a small word array the test controls, so that
// each case lays out exactly the pointers and sections it needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "private/parvox_i_mac_addresses.h"
#include "test_parvox_i_fixture.h"

namespace {

using namespace parvoxitest;

// The words the fake slots serve and what was written through them.
struct FakeNvm {
    std::vector<uint16_t> words;
    std::vector<uint32_t> written;  // word offsets in write order
    uint32_t failWriteAt = UINT32_MAX;
};
FakeNvm* g_nvm = nullptr;

KOR_STATUS FakeSize(KOR_ADAPTER_HANDLE, uint32_t* size) {
    *size = (uint32_t)g_nvm->words.size();
    return KOR_SUCCESS;
}
KOR_STATUS FakeRead(KOR_ADAPTER_HANDLE, uint32_t word, uint16_t* value) {
    if (word >= g_nvm->words.size()) {
        return KOR_EEPROM_INDEX_BAD;
    }
    *value = g_nvm->words[word];
    return KOR_SUCCESS;
}
KOR_STATUS FakeWrite(KOR_ADAPTER_HANDLE, uint32_t word, uint16_t value) {
    if (word >= g_nvm->words.size() || word == g_nvm->failWriteAt) {
        return KOR_EEPROM_WRITE_FAILURE;
    }
    g_nvm->words[word] = value;
    g_nvm->written.push_back(word);
    return KOR_SUCCESS;
}

constexpr uint16_t kPci = 0x100;   // PCI configuration section
constexpr uint16_t kLan0 = 0x120;  // LAN sections
constexpr uint16_t kLan1 = 0x130;
constexpr uint16_t kAlt = 0x140;  // alternate address block
const uint8_t kAddress[6] = {0x00, 0x1B, 0x21, 0xAA, 0xBB, 0xCC};

class ParvoxMacAddresses : public ParvoxHost {
protected:
    void SetUp() override {
        ParvoxHost::SetUp();
        ASSERT_NO_FATAL_FAILURE(Start({ParvoxFunction(kTqe)}));
        ASSERT_EQ(Open(kNvmFlags, &handle_), KOR_SUCCESS);
        KOR_ADAPTER_OPERATIONS& ops = Adapter(handle_)->Operations;
        ops.GetEepromSize = FakeSize;
        ops.ReadEeprom16 = FakeRead;
        ops.WriteEeprom16 = FakeWrite;
        nvm_.words.assign(0x200, 0xFFFF);
        nvm_.words[KOR_PARVOX_WORD_PCI_SECTION] = kPci;
        nvm_.words[KOR_PARVOX_WORD_LAN0_SECTION] = kLan0;
        nvm_.words[KOR_PARVOX_WORD_LAN1_SECTION] = kLan1;
        nvm_.words[KOR_PARVOX_WORD_CONTROL] = 0;
        nvm_.words[kPci + KOR_PARVOX_PCI_SECTION_SWAP_WORD] = 0;
        g_nvm = &nvm_;
    }
    void TearDown() override {
        g_nvm = nullptr;
        ParvoxHost::TearDown();
    }
    // Makes the open function stand for another generation, device or PCI function.
    void As(KOR_MAC_TYPE macType, uint16_t deviceId, uint32_t function) {
        KorAdapter* adapter = Adapter(handle_);
        adapter->MacType = macType;
        adapter->VendorInformation.DeviceId = deviceId;
        adapter->Location.DeviceFunction = (uint8_t)(function << 5);
    }
    std::vector<uint16_t> Words(uint32_t first, uint32_t count) {
        return std::vector<uint16_t>(nvm_.words.begin() + first, nvm_.words.begin() + first + count);
    }

    KOR_ADAPTER_HANDLE handle_ = nullptr;
    FakeNvm nvm_;
};

const std::vector<uint16_t> kAddressWords = {0x1B00, 0xAA21, 0xCCBB};

TEST_F(ParvoxMacAddresses, SerialLocationFollowsTheGenerationAndRejectsBadPointers) {
    const struct {
        const char* name;
        KOR_MAC_TYPE macType;
        uint16_t pointer;
        KOR_STATUS status;
        uint32_t location;
    } cases[] = {
        {"Tqe: 4 words after the PCI section", KOR_MAC_TYPE_PARVOX_TQE, kPci, KOR_SUCCESS, kPci + 4u},
        {"tqb: 17 words after it", KOR_MAC_TYPE_PARVOX_TQB, kPci, KOR_SUCCESS, kPci + 17u},
        {"Tqd: 17 words after it", KOR_MAC_TYPE_PARVOX_TQD, kPci, KOR_SUCCESS, kPci + 17u},
        {"tqa has none", KOR_MAC_TYPE_PARVOX_TQA, kPci, KOR_FEATURE_UNSUPPORTED_BY_ADAPTER, 0},
        {"TQF_x has none", KOR_MAC_TYPE_PARVOX_TQF_X, kPci, KOR_FEATURE_UNSUPPORTED_BY_ADAPTER, 0},
        {"blank pointer", KOR_MAC_TYPE_PARVOX_TQE, 0xFFFF, KOR_EEPROM_INDEX_BAD, 0},
        {"zero pointer", KOR_MAC_TYPE_PARVOX_TQE, 0, KOR_EEPROM_INDEX_BAD, 0},
        {"address would end past the NVM", KOR_MAC_TYPE_PARVOX_TQE, 0x1FA, KOR_EEPROM_INDEX_BAD, 0},
        {"address ends on the last word", KOR_MAC_TYPE_PARVOX_TQE, 0x1F9, KOR_SUCCESS, 0x1FDu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        As(c.macType, kTqe, 0);
        nvm_.words[KOR_PARVOX_WORD_PCI_SECTION] = c.pointer;
        uint32_t location = 0xDEAD;
        EXPECT_EQ(_KorParvoxGetSerialMacLocation(handle_, nullptr, 0, &location), c.status);
        if (c.status == KOR_SUCCESS) {
            EXPECT_EQ(location, c.location);
        }
    }
    // From an image: its own pointer word and size rule, never the device's.
    As(KOR_MAC_TYPE_PARVOX_TQE, kTqe, 0);
    std::vector<uint16_t> image(0x40, 0xFFFF);
    image[KOR_PARVOX_WORD_PCI_SECTION] = 0x20;
    uint32_t location = 0;
    EXPECT_EQ(_KorParvoxGetSerialMacLocation(handle_, image.data(), (uint32_t)image.size(), &location), KOR_SUCCESS);
    EXPECT_EQ(location, 0x24u);
    image[KOR_PARVOX_WORD_PCI_SECTION] = 0x3E;
    EXPECT_EQ(_KorParvoxGetSerialMacLocation(handle_, image.data(), (uint32_t)image.size(), &location),
              KOR_EEPROM_INDEX_BAD)
        << "a pointer inside the image whose address is not";
    EXPECT_EQ(_KorParvoxGetSerialMacLocation(handle_, image.data(), 6, &location), KOR_CONFIGURATION_FAILED);
}

TEST_F(ParvoxMacAddresses, SerialAddressReadAndWriteOnDeviceAndImage) {
    As(KOR_MAC_TYPE_PARVOX_TQE, kTqe, 0);
    ASSERT_EQ(KorWriteMacAddressToEeprom(handle_, KOR_PARVOX_ADDRESS_SERIAL, kAddress), KOR_SUCCESS);
    EXPECT_EQ(Words(kPci + 4, 3), kAddressWords);
    uint16_t words[3] = {};
    ASSERT_EQ(_KorIParvoxReadSerialMacAddress(handle_, words), KOR_SUCCESS);
    EXPECT_EQ(std::vector<uint16_t>(words, words + 3), kAddressWords);
    // Any index gives the serial address; other kinds have no indexed form.
    uint8_t address[6] = {};
    for (uint32_t index : {0u, 1u, 7u}) {
        ASSERT_EQ(KorReadMacAddressFromEepromByIndex(handle_, KOR_PARVOX_ADDRESS_SERIAL, address, index), KOR_SUCCESS);
        EXPECT_EQ(memcmp(address, kAddress, 6), 0) << index;
    }
    EXPECT_EQ(KorReadMacAddressFromEepromByIndex(handle_, KOR_PARVOX_ADDRESS_LAN, address, 0),
              KOR_FEATURE_UNSUPPORTED_BY_ADAPTER);

    // Into an image: the device is not touched.
    nvm_.written.clear();
    std::vector<uint16_t> image(0x40, 0xFFFF);
    image[KOR_PARVOX_WORD_PCI_SECTION] = 0x10;
    ASSERT_EQ(_KorParvoxWriteSerialMacAddress(handle_, image.data(), (uint32_t)image.size(), kAddress), KOR_SUCCESS);
    EXPECT_EQ(std::vector<uint16_t>(image.begin() + 0x14, image.begin() + 0x17), kAddressWords);
    EXPECT_TRUE(nvm_.written.empty());

    // A blank pointer: the read fails with the location's status and nothing is written.
    nvm_.words[KOR_PARVOX_WORD_PCI_SECTION] = 0xFFFF;
    EXPECT_EQ(_KorIParvoxReadSerialMacAddress(handle_, words), KOR_EEPROM_INDEX_BAD);
    EXPECT_EQ(KorWriteMacAddressToEeprom(handle_, KOR_PARVOX_ADDRESS_SERIAL, kAddress), KOR_EEPROM_INDEX_BAD);
    EXPECT_TRUE(nvm_.written.empty());

    // A failed word stops the write there with its status.
    nvm_.words[KOR_PARVOX_WORD_PCI_SECTION] = kPci;
    nvm_.failWriteAt = kPci + 5;
    EXPECT_EQ(KorWriteMacAddressToEeprom(handle_, KOR_PARVOX_ADDRESS_SERIAL, kAddress), KOR_EEPROM_WRITE_FAILURE);
    EXPECT_EQ(nvm_.written, std::vector<uint32_t>({kPci + 4u}));
}

TEST_F(ParvoxMacAddresses, PortNumberBySwapBitsAndDevice) {
    const struct {
        const char* name;
        KOR_MAC_TYPE macType;
        uint16_t deviceId;
        uint32_t function;
        uint16_t word1;
        uint16_t pciWord5;
        uint32_t port;
    } cases[] = {
        {"Tqe plain", KOR_MAC_TYPE_PARVOX_TQE, kTqe, 1, 0, 0, 1},
        {"Tqe swapped, function 0", KOR_MAC_TYPE_PARVOX_TQE, kTqe, 0, 0x8000, 0, 1},
        {"Tqe swapped, function 1", KOR_MAC_TYPE_PARVOX_TQE, kTqe, 1, 0x8000, 0, 0},
        {"Tqe ignores the PCI section bits", KOR_MAC_TYPE_PARVOX_TQE, kTqe, 0, 0, 0x0408, 0},
        {"tqb swapped by PCI word 5 bit 3", KOR_MAC_TYPE_PARVOX_TQB, kTqb, 0, 0x8000, 0x0008, 1},
        {"tqb ignores word 1", KOR_MAC_TYPE_PARVOX_TQB, kTqb, 0, 0x8000, 0, 0},
        {"Tqd swapped by PCI word 5 bit 3", KOR_MAC_TYPE_PARVOX_TQD, 0x1528, 1, 0, 0x0008, 0},
        {"tqa 0x10C8 swapped keeps the function", KOR_MAC_TYPE_PARVOX_TQA, 0x10C8, 0, 0, 0x0400, 0},
        {"tqa other device swapped", KOR_MAC_TYPE_PARVOX_TQA, 0x10B6, 0, 0, 0x0400, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        As(c.macType, c.deviceId, c.function);
        nvm_.words[KOR_PARVOX_WORD_CONTROL] = c.word1;
        nvm_.words[kPci + KOR_PARVOX_PCI_SECTION_SWAP_WORD] = c.pciWord5;
        EXPECT_EQ(KorGetPortNumber(handle_), c.port);
    }
}

TEST_F(ParvoxMacAddresses, LanAddressGoesToThePortsSectionAndTheAlternateBlock) {
    const struct {
        const char* name;
        KOR_MAC_TYPE macType;
        uint32_t function;
        uint16_t word1;
        uint16_t section;
        int alternateSlot;  // -1: the block is not written
        bool serialToo;
    } cases[] = {
        {"Tqe port 0", KOR_MAC_TYPE_PARVOX_TQE, 0, 0, kLan0, 0, false},
        {"Tqe port 1", KOR_MAC_TYPE_PARVOX_TQE, 1, 0, kLan1, 1, false},
        {"Tqe swapped: function 0 is port 1", KOR_MAC_TYPE_PARVOX_TQE, 0, 0x8000, kLan1, 0, false},
        {"Tqe swapped: function 1 is port 0", KOR_MAC_TYPE_PARVOX_TQE, 1, 0x8000, kLan0, 1, false},
        {"tqb port 0 also writes the serial address", KOR_MAC_TYPE_PARVOX_TQB, 0, 0, kLan0, 0, true},
        {"tqa has no alternate block", KOR_MAC_TYPE_PARVOX_TQA, 0, 0, kLan0, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        As(c.macType, c.macType == KOR_MAC_TYPE_PARVOX_TQA ? kTqa : kTqe, c.function);
        nvm_.words.assign(0x200, 0xFFFF);
        nvm_.words[KOR_PARVOX_WORD_CONTROL] = c.word1;
        nvm_.words[KOR_PARVOX_WORD_PCI_SECTION] = kPci;
        nvm_.words[kPci + KOR_PARVOX_PCI_SECTION_SWAP_WORD] = 0;
        nvm_.words[KOR_PARVOX_WORD_LAN0_SECTION] = kLan0;
        nvm_.words[KOR_PARVOX_WORD_LAN1_SECTION] = kLan1;
        nvm_.words[KOR_PARVOX_WORD_ALTERNATE_BLOCK] = kAlt;
        const std::vector<uint16_t> blank = nvm_.words;
        ASSERT_EQ(KorWriteMacAddressToEeprom(handle_, KOR_PARVOX_ADDRESS_LAN, kAddress), KOR_SUCCESS);
        EXPECT_EQ(Words(c.section + 1, 3), kAddressWords);
        uint8_t address[6] = {};
        ASSERT_EQ(KorReadMacAddressFromEeprom(handle_, KOR_PARVOX_ADDRESS_LAN, address), KOR_SUCCESS);
        EXPECT_EQ(memcmp(address, kAddress, 6), 0);
        // Only the words named change.
        std::vector<uint32_t> expected = {c.section + 1u, c.section + 2u, c.section + 3u};
        if (c.serialToo) {
            for (uint32_t i = 0; i < 3; i++) {
                expected.push_back(kPci + 0x11 + i);
            }
        }
        if (c.alternateSlot >= 0) {
            for (uint32_t i = 0; i < 3; i++) {
                expected.push_back(kAlt + 3 * c.alternateSlot + i);
            }
        }
        std::vector<uint32_t> changed;
        for (uint32_t w = 0; w < blank.size(); w++) {
            if (blank[w] != nvm_.words[w]) {
                changed.push_back(w);
            }
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(changed, expected);
        nvm_.written.clear();
    }

    // A failed word fails the write and leaves the mirrors alone.
    As(KOR_MAC_TYPE_PARVOX_TQE, kTqe, 0);
    nvm_.words[KOR_PARVOX_WORD_CONTROL] = 0;
    nvm_.failWriteAt = kLan0 + 2;
    EXPECT_EQ(KorWriteMacAddressToEeprom(handle_, KOR_PARVOX_ADDRESS_LAN, kAddress), KOR_EEPROM_WRITE_FAILURE);
    EXPECT_EQ(nvm_.written, std::vector<uint32_t>({kLan0 + 1u}));
}

TEST_F(ParvoxMacAddresses, AlternateAddressByFunctionAndUnknownKinds) {
    nvm_.words[KOR_PARVOX_WORD_ALTERNATE_BLOCK] = kAlt;
    for (uint32_t i = 0; i < 6; i++) {
        nvm_.words[kAlt + i] = (uint16_t)(0x1110 * (i + 1));
    }
    uint8_t address[6] = {};
    for (uint32_t function : {0u, 1u, 2u}) {
        As(KOR_MAC_TYPE_PARVOX_TQE, kTqe, function);
        ASSERT_EQ(KorReadMacAddressFromEeprom(handle_, KOR_PARVOX_ADDRESS_ALTERNATE, address), KOR_SUCCESS);
        const uint16_t first = function == 0 ? 0x1110 : 0x4440;
        EXPECT_EQ(address[0] | (address[1] << 8), first) << function;
    }
    // A block past the NVM passes the word read's failure on.
    nvm_.words[KOR_PARVOX_WORD_ALTERNATE_BLOCK] = 0x1FF;
    EXPECT_EQ(KorReadMacAddressFromEeprom(handle_, KOR_PARVOX_ADDRESS_ALTERNATE, address), KOR_EEPROM_INDEX_BAD);
    // A blank pointer names no block: the words at 0 are never taken for an address.
    for (uint16_t blank : {(uint16_t)0, (uint16_t)0xFFFF}) {
        nvm_.words[KOR_PARVOX_WORD_ALTERNATE_BLOCK] = blank;
        EXPECT_EQ(KorReadMacAddressFromEeprom(handle_, KOR_PARVOX_ADDRESS_ALTERNATE, address),
                  KOR_FEATURE_UNSUPPORTED_BY_ADAPTER)
            << blank;
    }
    EXPECT_EQ(KorReadMacAddressFromEeprom(handle_, 3, address), KOR_FEATURE_UNSUPPORTED_BY_ADAPTER);
    EXPECT_EQ(KorWriteMacAddressToEeprom(handle_, KOR_PARVOX_ADDRESS_ALTERNATE, kAddress),
              KOR_FEATURE_UNSUPPORTED_BY_ADAPTER);
}

TEST_F(ParvoxMacAddresses, NvmVersionStringByGeneration) {
    nvm_.words[0x29] = 0x0A0B;
    nvm_.words[0x2A] = 0x00C1;
    nvm_.words[KOR_PARVOX_WORD_NVM_VERSION] = 0x4A35;
    const struct {
        KOR_MAC_TYPE macType;
        const char* text;
    } cases[] = {
        {KOR_MAC_TYPE_PARVOX_TQA, "0A0B.00C1"}, {KOR_MAC_TYPE_PARVOX_TQB, "0A0B.00C1"},
        {KOR_MAC_TYPE_PARVOX_TQD, "4.A3.5"},    {KOR_MAC_TYPE_PARVOX_TQE, "4.35"},
        {KOR_MAC_TYPE_PARVOX_TQF_A, "4.35"},
    };
    for (const auto& c : cases) {
        As(c.macType, kTqe, 0);
        char text[KOR_PARVOX_NVM_VERSION_TEXT] = {};
        ASSERT_EQ(KorGetNvmVersion(handle_, text), KOR_SUCCESS);
        EXPECT_STREQ(text, c.text);
    }
    // The version words are read first on every generation; their failure is returned.
    As(KOR_MAC_TYPE_PARVOX_TQE, kTqe, 0);
    nvm_.words.resize(0x2A);
    char text[KOR_PARVOX_NVM_VERSION_TEXT] = {};
    EXPECT_EQ(KorGetNvmVersion(handle_, text), KOR_EEPROM_INDEX_BAD);
}

}  // namespace
