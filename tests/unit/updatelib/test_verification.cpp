// Verification of written images on a 100-gigabit device record over a flash in memory: the
// whole-flash comparison and the difference lines, the option ROM left out when it is kept,
// the excluded words of a versioned NVM, the shadow-RAM module, the ID EEPROM, one flash
// module, and the signature-header comparison behind the double reboot. The access layer's
// comparisons are fakes that record what they were given.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "adapters/vem_kfo.h"
#include "core/vem_options.h"
#include "fault_sweep.h"
#include "inventory/vem_inventory.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "modules/vem_module_state.h"
#include "modules/vem_orom.h"
#include "steps/vem_verification.h"
#include "test_netlist_flash_fixture.h"

namespace {

using namespace netlisttest;

// One record holds both what the fakes answer and what they were called with. SetUp assigns a
// fresh one before each test, so a test sets only the fields in which it departs from these
// defaults.
struct VerifyFakes {
    KOR_STATUS answer = KOR_SUCCESS;  // of VerifyFlash / VerifyNvm
    uint32_t offset = 0;
    uint32_t module = 0;
    // A copy rather than a pointer, so a test can still inspect it after the verification has
    // returned.
    std::vector<uint8_t> compared;  // the buffer the comparison was given
    int flashCompares = 0;
    int nvmCompares = 0;
    bool oromSupported = false;
    uint32_t oromOffset = 0;
    // Shadow RAM.
    bool findShadowRam = true;
    VEM_STATUS eepromAnswer = 0;
    VEM_IMAGE_HANDLE eepromImage = {};
    int eepromCalls = 0;
    // ID EEPROM.
    std::vector<uint8_t> idEeprom;
    KOR_STATUS idRead = KOR_SUCCESS;
    // Registers and reads.
    uint32_t eepromWords = 0x8000;  // the shadow RAM's words
    std::vector<std::pair<uint32_t, uint32_t>> registerWrites;
    int flashByteReads = 0;
    int eepromSizeQueries = 0;
};
// Global because the fakes are installed as plain function pointers and get no context argument
// through which to reach the test object.
VerifyFakes gV;
std::vector<uint32_t> gProgress;

// Stores the offset whatever the answer is, unlike FakeVerifyNvm, which fills its outputs only on
// a failure.
KOR_STATUS FakeVerifyFlash(KOR_ADAPTER_HANDLE, uint32_t start, const uint8_t* image, uint32_t size, uint32_t* offset,
                           KOR_PROGRESS_CALLBACK progress) {
    EXPECT_EQ(start, 0u);
    gV.flashCompares++;
    gV.compared.assign(image, image + size);
    *offset = gV.offset;
    // Called without a null check, so _VemVerifyFlash has to hand over a callable even when its
    // own caller passed nullptr, as the kept-option-ROM test does.
    progress(100);
    return gV.answer;
}
KOR_STATUS FakeVerifyNvm(KOR_ADAPTER_HANDLE, const uint8_t* image, uint32_t size, uint32_t* module, uint32_t* offset,
                         KOR_PROGRESS_CALLBACK) {
    gV.nvmCompares++;
    gV.compared.assign(image, image + size);
    // The caller must preset the module to 0xFFFF, because a successful comparison leaves both
    // outputs untouched.
    EXPECT_EQ(*module, 0xFFFFu) << "no module named before the comparison";
    if (gV.answer != KOR_SUCCESS) {
        *module = gV.module;
        *offset = gV.offset;
    }
    return gV.answer;
}
VEM_STATUS FlashSupported(VEM_DEVICE*, bool* supported) {
    *supported = true;
    return 0;
}
VEM_STATUS OromSupported(VEM_DEVICE*, bool* supported) {
    *supported = gV.oromSupported;
    return 0;
}
VEM_STATUS OromOffset(VEM_DEVICE*, VEM_IMAGE_HANDLE*, uint32_t* offset) {
    *offset = gV.oromOffset;
    return 0;
}
// Finds module 0 only, and only in an image of at least 0x1000 bytes. That floor keeps the range
// it returns, bytes 0x100 to 0x8FF, inside the image. The start points into the caller's image, so
// there is nothing to free.
KOR_STATUS FindModule(KOR_ADAPTER_HANDLE, KOR_FLASH_MODULE_ID module, uint8_t* image, uint32_t size, uint8_t** start,
                      uint32_t* length) {
    if (!gV.findShadowRam || module != 0 || size < 0x1000) {
        return KOR_FLASH_REGION_EMPTY;
    }
    *start = image + 0x100;
    *length = 0x800;
    return KOR_SUCCESS;
}
// Keeps the handle by value, but its Payload still points into the test's own bytes and is valid
// only as long as they live.
VEM_STATUS FakeVerifyEeprom(VEM_DEVICE*, VEM_LIST*, VEM_IMAGE_HANDLE image) {
    gV.eepromCalls++;
    gV.eepromImage = image;
    return gV.eepromAnswer;
}
// A configured failure returns before the buffer is touched, so the caller gets no data along with
// the error.
KOR_STATUS ReadIdEeprom(KOR_ADAPTER_HANDLE, uint8_t* buffer, uint32_t size, KOR_PROGRESS_CALLBACK) {
    if (gV.idRead != KOR_SUCCESS) {
        return gV.idRead;
    }
    EXPECT_EQ(size, gV.idEeprom.size()) << "the whole ID EEPROM is read";
    memcpy(buffer, gV.idEeprom.data(), size);
    return KOR_SUCCESS;
}
KOR_STATUS EepromSize(KOR_ADAPTER_HANDLE, uint32_t* words) {
    gV.eepromSizeQueries++;
    *words = gV.eepromWords;
    return KOR_SUCCESS;
}
KOR_STATUS FlashSize(KOR_ADAPTER_HANDLE, uint32_t* bytes) {
    *bytes = (uint32_t)adapter().flash.size();
    return KOR_SUCCESS;
}
KOR_STATUS WriteRegister(KOR_ADAPTER_HANDLE, uint32_t offset, uint32_t value) {
    gV.registerWrites.push_back({offset, value});
    return KOR_SUCCESS;
}
// The fixture's own byte read, saved by SetUp before the counting wrapper takes its slot.
KOR_STATUS (*gFixtureReadFlash8)(KOR_ADAPTER_HANDLE, uint32_t, uint8_t*) = nullptr;
KOR_STATUS CountingReadFlash8(KOR_ADAPTER_HANDLE h, uint32_t offset, uint8_t* value) {
    gV.flashByteReads++;
    return gFixtureReadFlash8(h, offset, value);
}
void RecordProgress(uint32_t percent) { gProgress.push_back(percent); }

// Opens the fixture's adapter, then replaces the comparison, size and register operations on its
// record and the capability slots on its device. Flash reads still reach the fixture's in-memory
// flash, with byte reads counted on the way.
class Verification : public NetlistFlashTest {
protected:
    void SetUp() override {
        NetlistFlashTest::SetUp();
        gV = VerifyFakes{};
        gProgress.clear();
        // A fatal assertion inside Open only leaves Open. Without this wrapper SetUp would carry
        // on and take a record from a handle that was never opened.
        ASSERT_NO_FATAL_FAILURE(Open());
        record_ = _KorGetAdapterFromHandle(node_.AdapterHandle);
        KOR_ADAPTER_OPERATIONS& ops = record_->Operations;
        ops.VerifyFlash = FakeVerifyFlash;
        ops.VerifyNvm = FakeVerifyNvm;
        ops.GetModuleFromComboImage = FindModule;
        ops.ReadPhyIdNvmImage = ReadIdEeprom;
        ops.GetEepromSize = EepromSize;
        ops.GetFlashSize = FlashSize;
        ops.WriteMacRegister32 = WriteRegister;
        // Must come before the next assignment: saved afterwards, the pointer would name the
        // wrapper itself and each byte read would recurse without end.
        gFixtureReadFlash8 = ops.ReadFlash8;
        ops.ReadFlash8 = CountingReadFlash8;
        VEM_KFO_FUNCTIONS& t = device()->KfoFunctions;
        t.VemFuncIsFlashSupported = FlashSupported;
        t.VemFuncIsOromSupported = OromSupported;
        t.VemFuncGetOromOffset = OromOffset;
        // These bytes only make the ID EEPROM present. The contents that get compared come from
        // gV.idEeprom through ReadIdEeprom.
        adapter().phyIdNvm.assign(16, 0);  // an ID EEPROM is present
        // Log() returns the text since the previous call, so this drops what opening the adapter
        // logged and lets a test compare its own lines exactly.
        Log();
    }
    void TearDown() override {
        // The verifier is installed library-wide, not per device. Left in place, it would break
        // the shadow-RAM test's first check, which expects none to be installed.
        _VemSetEepromVerifier(nullptr);
        NetlistFlashTest::TearDown();
    }
    // A flash image over `bytes` (the handle does not own them).
    static VEM_IMAGE_HANDLE Image(std::vector<uint8_t>& bytes, uint32_t type = VEM_IMAGE_FLASH) {
        // Payload equals Buffer, so the image has no header before its contents. The vector must
        // outlive the handle and must not be resized while the handle is in use, or the pointers
        // dangle.
        VEM_IMAGE_HANDLE image = {};
        image.ImageType = type;
        image.Buffer = bytes.data();
        image.BufferSize = (uint32_t)bytes.size();
        image.Payload = bytes.data();
        image.PayloadSize = (uint32_t)bytes.size();
        return image;
    }
    // 13 shares no factor with 256, so any 256 consecutive bytes are all different and data
    // shifted by a few bytes cannot compare equal. Seed 1 gives 1, 14, 27 and so on.
    static std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i) {
            bytes[i] = (uint8_t)(i * 13 + seed);
        }
        return bytes;
    }
    KorAdapter* record_ = nullptr;
};

TEST_F(Verification, TheFlashComparisonReportsTheFirstDifference) {
    std::vector<uint8_t> bytes = Pattern(0x2000, 1);
    struct Case {
        KOR_STATUS answer;
        uint32_t offset;
        VEM_STATUS expected;
        const char* line;
    } cases[] = {
        {KOR_SUCCESS, 0, 0, ""},
        {KOR_FLASH_IMAGE_BAD, 0x40, 115, "Difference found at offset 0x40 - update required.\n"},
        {KOR_FLASH_IMAGE_BAD, 0, 115, ""},  // a difference at offset 0 names no place
    };
    for (const Case& c : cases) {
        gV.answer = c.answer;
        gV.offset = c.offset;
        // Cleared for each case, so that front() below is this case's first report and not one
        // left by the case before.
        gProgress.clear();
        EXPECT_EQ(_VemVerifyFlash(device(), nullptr, 0, RecordProgress, Image(bytes)), c.expected) << c.offset;
        EXPECT_EQ(Log(), std::string("\tFlash verification started.\n") + c.line + "\tFlash verification finished.\n");
        EXPECT_EQ(gV.compared, bytes) << "the image as it is";
        // Has to be fatal, since front() and back() on an empty vector are undefined.
        ASSERT_FALSE(gProgress.empty());
        EXPECT_EQ(gProgress.front(), 0u);
        EXPECT_EQ(gProgress.back(), 100u) << "the comparison's progress reaches the caller";
    }
    // With the MAC type the fixture opens with, the comparison goes through VerifyFlash alone. The
    // next test switches the type to take the other path.
    EXPECT_EQ(gV.nvmCompares, 0);
}

TEST_F(Verification, ModuleAwareFamiliesNameTheModuleThatDiffers) {
    std::vector<uint8_t> bytes = Pattern(0x2000, 2);
    // This MAC type sends _VemVerifyFlash to VerifyNvm, which reports a module together with an
    // offset inside it.
    record_->MacType = 0x30003;
    gV.answer = KOR_FLASH_IMAGE_BAD;
    gV.module = 7;
    gV.offset = 0x10;
    EXPECT_EQ(_VemVerifyFlash(device(), nullptr, 0, nullptr, Image(bytes)), 115u);
    // The name is taken from the library's own lookup, so this pins the wording of the line and
    // not the name of module 7.
    EXPECT_EQ(Log(), std::string("\tFlash verification started.\nDifference found in module ") +
                         _VemGetFlashModuleName(7) +
                         " at offset 0x10 - update required.\n\tFlash verification finished.\n");
    EXPECT_EQ(gV.flashCompares, 0);
    gV.answer = KOR_SUCCESS;
    EXPECT_EQ(_VemVerifyFlash(device(), nullptr, 0, nullptr, Image(bytes)), 0u);
}

// The option ROM that an update keeps (-P, SKIP OROM) or writes from its own file is compared as
// the device holds it; every other byte is compared with the image. The parts whose option ROM
// shares the flash in a way the other families do not still have the rest of their flash checked.
TEST_F(Verification, AKeptOptionRomIsLeftOutButTheRestOfTheFlashIsStillCompared) {
    std::vector<uint8_t> bytes = Pattern(0x4000, 3);
    gV.oromSupported = true;
    gV.oromOffset = 0x1000;
    struct Case {
        const char* name;
        bool keepOption;
        uint8_t skipOrom;
        bool oromFile;
        bool kept;
    } cases[] = {
        {"-P", true, 0, false, true},
        {"SKIP OROM", false, 1, false, true},
        {"option-ROM file", false, 0, true, true},
        {"none of them", false, 0, false, false},
    };
    uint8_t* running = nullptr;
    uint32_t oromSize = 0;
    // Reads what the device holds now, as the reference for the kept cases. The library allocates
    // the buffer, so it is copied into a vector and given back with KOR_FREE.
    ASSERT_EQ(_VemReadOromImage(node_.AdapterHandle, &running, &oromSize), 0u);
    const std::vector<uint8_t> deviceBytes(running, running + oromSize);
    KOR_FREE(running);
    // With no option-ROM bytes the kept cases would expect the plain image and could not tell a
    // kept option ROM from an ignored one.
    ASSERT_GT(oromSize, 0u);
    for (const Case& c : cases) {
        // Option flags are global, so the flag set by the "-P" case has to be removed before the
        // cases that test the other reasons on their own.
        VemClearOptionFlags(VEM_OPTION_KEEP_OROM);
        if (c.keepOption) {
            VemSetOptionFlags(VEM_OPTION_KEEP_OROM);
        }
        device()->OromModule.Skip = c.skipOrom;
        // A configured path is enough to count as an option-ROM file; the test creates no file of
        // that name. An empty string clears the path of the previous case.
        snprintf(device()->OromModule.ImagePath, VEM_PATH_SIZE, "%s", c.oromFile ? "orom.flb" : "");
        const std::vector<uint8_t> before = bytes;
        gV.answer = KOR_SUCCESS;
        EXPECT_EQ(_VemVerifyFlash(device(), nullptr, 0, nullptr, Image(bytes)), 0u) << c.name;
        EXPECT_EQ(bytes, before) << c.name << ": the caller's image is never changed";
        std::vector<uint8_t> expected = bytes;
        if (c.kept) {
            // The overlay stops at the end of the image: with 0x4000 bytes and the option ROM at
            // 0x1000, at most 0x3000 device bytes are laid over it.
            const size_t count = std::min<size_t>(oromSize, expected.size() - gV.oromOffset);
            std::copy(deviceBytes.begin(), deviceBytes.begin() + count, expected.begin() + gV.oromOffset);
        }
        EXPECT_EQ(gV.compared, expected) << c.name;
    }

    // On the parts that used to skip the whole comparison with a kept option ROM, a flash that
    // differs outside the option ROM fails the verification.
    VemSetOptionFlags(VEM_OPTION_KEEP_OROM);
    for (KOR_MAC_TYPE macType : {0x30002u, 64u, 66u, 67u}) {
        record_->MacType = macType;
        gV.oromSupported = false;
        // The cases above already counted comparisons, so the count starts again for each MAC
        // type. Exactly one then proves that the comparison was neither skipped nor repeated.
        gV.flashCompares = 0;
        gV.answer = KOR_FLASH_IMAGE_BAD;
        gV.offset = 0x20;
        EXPECT_EQ(_VemVerifyFlash(device(), nullptr, 0, nullptr, Image(bytes)), 115u) << macType;
        EXPECT_EQ(gV.flashCompares, 1) << macType;
    }
}

TEST_F(Verification, ExcludedWordsOfAVersionedNvmCompareAsTheDeviceHoldsThem) {
    record_->MacType = 0x50001;
    // Counted in 16-bit words and used here as the end of the EEPROM words: word 0x10 lies below
    // 0x100, word 0x1800 above it.
    record_->EepromInfo.Size = 0x100;
    record_->EepromInfo.Type = 2;
    // Starting from the device's own flash leaves the two words flipped below as the only
    // differences.
    std::vector<uint8_t> bytes = adapter().flash;
    bytes.resize(0x4000);
    // The image differs from the device in a word within the EEPROM words and in one past them.
    bytes[2 * 0x10] ^= 0xFF;
    // Word 0x1800 is byte 0x3000, which still lies inside the 0x4000 bytes kept of the image.
    bytes[2 * 0x1800] ^= 0xFF;
    VEM_NVM_LOCATION excluded[2] = {};
    excluded[0].Type = VEM_NVM_LOCATION_DIRECT;
    excluded[0].Offset1 = 0x10;
    excluded[0].Size = 1;
    // A full mask excludes all 16 bits of the word.
    excluded[0].Mask = 0xFFFF;
    excluded[1].Type = VEM_NVM_LOCATION_DIRECT;
    excluded[1].Offset1 = 0x1800;
    excluded[1].Size = 1;
    excluded[1].Mask = 0xFFFF;
    // The fake answers success whatever it is given, so this 0 proves little. The evidence is the
    // buffer it recorded, checked below.
    EXPECT_EQ(_VemVerifyFlash(device(), excluded, 2, nullptr, Image(bytes)), 0u);
    ASSERT_EQ(gV.nvmCompares, 1);
    // The word past the EEPROM words was taken from the device; the one within them was not.
    EXPECT_EQ(gV.compared[2 * 0x1800], adapter().flash[2 * 0x1800]);
    EXPECT_EQ(gV.compared[2 * 0x10], bytes[2 * 0x10]);
}

TEST_F(Verification, AShadowRamThatDiffersFailsTheVerification) {
    std::vector<uint8_t> bytes = Pattern(0x2000, 4);
    VEM_LIST map = {};
    VemListInitialize(&map);
    // Has to run before the verifier is installed, as it checks the answer given when there is
    // none.
    EXPECT_EQ(_VemVerifyShadowRam(device(), &map, Image(bytes)), 100u) << "no EEPROM module installed";
    _VemSetEepromVerifier(FakeVerifyEeprom);
    struct Case {
        VEM_STATUS eeprom;
        VEM_STATUS expected;
    } cases[] = {{0, 0}, {115, 115}, {8, 8}};
    // The verifier's answer comes back unchanged, whether it is a difference (115) or a device
    // failure (8).
    for (const Case& c : cases) {
        gV.eepromAnswer = c.eeprom;
        EXPECT_EQ(_VemVerifyShadowRam(device(), &map, Image(bytes)), c.expected) << c.eeprom;
    }
    // The comparison saw the shadow-RAM module of the image, as a module image.
    EXPECT_EQ(gV.eepromImage.ImageType, VEM_IMAGE_SR_MODULE);
    // FindModule's range reaches the verifier as a pointer into the caller's image and not as a
    // copy, hence the comparison of addresses.
    EXPECT_EQ(gV.eepromImage.Payload, bytes.data() + 0x100);
    EXPECT_EQ(gV.eepromImage.PayloadSize, 0x800u);

    gV.findShadowRam = false;
    gV.eepromCalls = 0;
    EXPECT_EQ(_VemVerifyShadowRam(device(), &map, Image(bytes)), 3u);
    EXPECT_EQ(gV.eepromCalls, 0);
    // The shadow RAM still cannot be found at this point, which alone would give 3. Getting 101
    // here, and 8 for the missing handle below, shows that both are checked before the module is
    // looked for.
    EXPECT_EQ(_VemVerifyShadowRam(device(), nullptr, Image(bytes)), 101u);
    KOR_ADAPTER_HANDLE handle = node_.AdapterHandle;
    node_.AdapterHandle = nullptr;
    EXPECT_EQ(_VemVerifyShadowRam(device(), &map, Image(bytes)), 8u);
    // The node belongs to the fixture, so its handle is put back before TearDown runs.
    node_.AdapterHandle = handle;
}

TEST_F(Verification, TheIdEepromIsComparedOverTheImagesLength) {
    // Matches the size of gV.idEeprom, because ReadIdEeprom expects a read of the whole part even
    // when the image is shorter.
    record_->PhyIdNvmSize = 64;
    gV.idEeprom = Pattern(64, 5);
    struct Case {
        const char* name;
        size_t length;
        int flip;  // byte of the image changed, or -1
        KOR_STATUS read;
        VEM_STATUS expected;
    } cases[] = {
        {"equal, shorter than the ID EEPROM", 40, -1, KOR_SUCCESS, 0},
        {"equal, whole", 64, -1, KOR_SUCCESS, 0},
        {"last byte differs", 40, 39, KOR_SUCCESS, 115},
        {"first byte differs", 64, 0, KOR_SUCCESS, 115},
        {"longer than the ID EEPROM", 65, -1, KOR_SUCCESS, 116},
        {"read fails", 40, -1, KOR_FLASH_READ_FAILED, 8},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image(gV.idEeprom.begin(), gV.idEeprom.begin() + std::min<size_t>(c.length, 64));
        // For the 65-byte case only 64 bytes exist to copy, and resize adds a zero as the last
        // one. The image is then too long although its first 64 bytes agree, so the answer is 116
        // and not 115.
        image.resize(c.length, 0);
        if (c.flip >= 0) {
            // Flipping byte 39 of a 40-byte image changes the last byte compared, so a comparison
            // that stops one byte early would miss it.
            image[c.flip] ^= 0x80;
        }
        gV.idRead = c.read;
        EXPECT_EQ(_VemVerifyIdeeprom(device(), Image(image, VEM_IMAGE_ID_EEPROM)), c.expected) << c.name;
    }
    // An adapter without an ID EEPROM cannot hold the image.
    std::vector<uint8_t> image(gV.idEeprom.begin(), gV.idEeprom.begin() + 40);
    // Takes away the presence that SetUp gave. The image itself matches, so the 8 comes from the
    // missing part and not from its contents.
    adapter().phyIdNvm.clear();
    EXPECT_EQ(_VemVerifyIdeeprom(device(), Image(image, VEM_IMAGE_ID_EEPROM)), 8u);
    VEM_IMAGE_HANDLE empty = {};
    EXPECT_EQ(_VemVerifyIdeeprom(device(), empty), 101u);
    EXPECT_EQ(_VemVerifyIdeeprom(nullptr, empty), 101u);
}

TEST_F(Verification, OneFlashModuleAgainstABuffer) {
    uint32_t size = 0;
    ASSERT_EQ(KorGetFlashModuleSize(node_.AdapterHandle, 13, &size), KOR_SUCCESS);
    std::vector<uint8_t> module(size);
    // The buffer starts as the device's own contents, so the first verification has to succeed
    // before a byte is changed.
    ASSERT_EQ(KorReadFlashModule(node_.AdapterHandle, 13, 0, module.data(), size), KOR_SUCCESS);
    uint32_t offset = 0xFFFFFFFF;
    EXPECT_EQ(_VemVerifyModule(node_.AdapterHandle, module.data(), size, 13, &offset, RecordProgress), 0u);
    EXPECT_EQ(gProgress.front(), 0u);
    EXPECT_EQ(gProgress.back(), 100u);
    // A single bit, three bytes before the end, checks that the tail is compared and that the
    // offset reported is exact to the byte.
    module[size - 3] ^= 1;
    EXPECT_EQ(_VemVerifyModule(node_.AdapterHandle, module.data(), size, 13, &offset, nullptr), 115u);
    EXPECT_EQ(offset, size - 3);
    // The buffer must have exactly the module's size. One byte less is refused with 116, not
    // compared as a prefix the way a short ID EEPROM image is.
    EXPECT_EQ(_VemVerifyModule(node_.AdapterHandle, module.data(), size - 1, 13, &offset, nullptr), 116u);
    EXPECT_EQ(_VemVerifyModule(node_.AdapterHandle, module.data(), size, 99, &offset, nullptr), 8u);
    EXPECT_EQ(_VemVerifyModule(node_.AdapterHandle, nullptr, size, 13, &offset, nullptr), 101u);
    EXPECT_EQ(_VemVerifyModule(node_.AdapterHandle, module.data(), 0, 13, &offset, nullptr), 101u);
}

// A flash whose NVM words 3 and 4 point at two modules; each module's first word points at
// the part before its signature header.
class DoubleReboot : public Verification {
protected:
    void SetUp() override {
        Verification::SetUp();
        // The default of 0x8000 words would cover both modules, and modules that the EEPROM words
        // reach are not compared.
        gV.eepromWords = 0x40;  // the modules lie past the EEPROM words
        std::vector<uint8_t>& flash = adapter().flash;
        std::fill(flash.begin(), flash.begin() + 0x1000, 0);
        PutWord(flash, 2 * 3, kFirst);
        PutWord(flash, 2 * 4, kSecond);
        PutWord(flash, 2 * kFirst, 0x10);
        PutWord(flash, 2 * kSecond, 0x20);
        // A header starts 195 words after the part its module points at: word 0x100 + 0x10 + 195 =
        // 467 for the first module and 0x300 + 0x20 + 195 = 995 for the second. Each of the 256
        // words has its own value, so a shifted read or a mix-up of the two modules shows as a
        // difference.
        for (uint32_t i = 0; i < 128; ++i) {
            PutWord(flash, 2 * (kFirst + 0x10 + 195 + i), (uint16_t)(0x1000 + i));
            PutWord(flash, 2 * (kSecond + 0x20 + 195 + i), (uint16_t)(0x2000 + i));
        }
        // Taken after the flash is filled in, so the image equals the device until a test changes
        // a word. The last header word, 995 + 127 = 1122, ends at byte 2246, well inside the
        // 0x1000 bytes copied.
        image_.assign(flash.begin(), flash.begin() + 0x1000);
    }
    // Word addresses, as the NVM pointers hold them, hence the factor 2 wherever a byte offset is
    // needed.
    static constexpr uint16_t kFirst = 0x100;
    static constexpr uint16_t kSecond = 0x300;
    std::vector<uint8_t> image_;
};

TEST_F(DoubleReboot, ADifferingHeaderDrivesTheGpioAndAsksForADoubleReboot) {
    struct Case {
        const char* name;
        uint32_t features;
        uint32_t actions;
        // 0 and 127 are the first and last of the 128 header words, so both ends of the compared
        // range are covered.
        int changedWord;  // header word changed in the image's second module, or -1
        uint32_t gpio;    // register written, 0 for none
        // A difference adds 0x10 to the actions already there, so 0x8 becomes 0x18. When 0x20 is
        // already set nothing is added, yet the register is still written.
        uint32_t actionsAfter;
    } cases[] = {
        {"same headers", 0x08, 0, -1, 0, 0},
        {"GPIO3, second module differs", 0x08, 0x8, 127, 0x8810C, 0x18},
        {"lowest bit decides", 0x28, 0, 0, 0x8810C, 0x10},
        {"GPIO0", 0x01, 0, 5, 0x88100, 0x10},
        {"power cycle already due", 0x20, 0x20, 5, 0x88154, 0x20},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image = image_;
        if (c.changedWord >= 0) {
            image[2 * (kSecond + 0x20 + 195 + c.changedWord)] ^= 0x01;
        }
        gV.registerWrites.clear();
        device()->Features = c.features;
        device()->RequiredActions = c.actions;
        // Differing headers are no error: the status stays 0, and the outcome shows only in the
        // register write and in RequiredActions.
        EXPECT_EQ(_VemPrepareFlashUpdate(device(), Image(image)), 0u) << c.name;
        if (c.gpio == 0) {
            EXPECT_TRUE(gV.registerWrites.empty()) << c.name;
        } else {
            // Fatal, because the lines below index the first write.
            ASSERT_EQ(gV.registerWrites.size(), 1u) << c.name;
            EXPECT_EQ(gV.registerWrites[0].first, c.gpio) << c.name;
            EXPECT_EQ(gV.registerWrites[0].second, 0x80078u) << c.name;
        }
        EXPECT_EQ(device()->RequiredActions, c.actionsAfter) << c.name;
    }
}

TEST_F(DoubleReboot, WithoutAFeatureBitNothingIsRead) {
    std::vector<uint8_t> image = image_;
    // The first module's header does differ, so an empty result can only come from the feature
    // bits and not from equal headers.
    image[2 * (kFirst + 0x10 + 195)] ^= 0x01;
    device()->Features = 0x40;  // not a double-reboot bit
    gV.flashByteReads = 0;
    EXPECT_EQ(_VemPrepareFlashUpdate(device(), Image(image)), 0u);
    EXPECT_EQ(gV.flashByteReads, 0);
    EXPECT_EQ(gV.eepromSizeQueries, 0);
    EXPECT_TRUE(gV.registerWrites.empty());
    EXPECT_EQ(device()->RequiredActions, 0u);
}

TEST_F(DoubleReboot, HeadersAreComparedWordByWordUntilTheyReachTheEepromWords) {
    std::vector<uint8_t> image = image_;
    image[2 * (kFirst + 0x10 + 195 + 64)] ^= 0x01;
    VEM_NVM_LOCATION first = {};
    first.Type = VEM_NVM_LOCATION_POINTER;
    // Word 3 holds the module's address, 0x100; the location names the pointer, not the module.
    first.Offset1 = 3;
    EXPECT_EQ(_VemCompareModuleCss(node_.AdapterHandle, Image(image), &first), 117u);
    // A module the EEPROM words reach is not compared.
    gV.eepromWords = 0x400;
    // 0x400 words reach past the module's start at word 0x100. The changed header word is still in
    // the image, so 0 means that the comparison was left out.
    EXPECT_EQ(_VemCompareModuleCss(node_.AdapterHandle, Image(image), &first), 0u);
    // A header the flash cannot read is a device failure.
    gV.eepromWords = 0x40;
    // Header word 10 comes before the changed word 64, so the failing read is met first and the
    // answer is 8 instead of 117.
    adapter().failReadsAt = 2 * (kFirst + 0x10 + 195 + 10);
    EXPECT_EQ(_VemCompareModuleCss(node_.AdapterHandle, Image(image), &first), 8u);
}

#if defined(KOR_TRACK_ALLOCATIONS)
// Every allocation of the verifications failing in turn (once, and from then on), on a device
// whose flash keeps its option ROM and whose ID EEPROM differs from the image: each gives back
// what it took and none reports a device that differs as verified.
class VerificationSweep : public Verification, public ::testing::WithParamInterface<bool> {};

TEST_P(VerificationSweep, EveryAllocationFailingInTurn) {
    std::vector<uint8_t> bytes = Pattern(0x4000, 6);
    gV.oromSupported = true;
    gV.oromOffset = 0x1000;
    // With the option ROM kept, the device's bytes have to be laid over a copy of the image, which
    // brings those allocations into the sweep.
    VemSetOptionFlags(VEM_OPTION_KEEP_OROM);
    record_->PhyIdNvmSize = 64;
    gV.idEeprom = Pattern(64, 7);
    std::vector<uint8_t> id = gV.idEeprom;
    id[10] ^= 1;
    uint32_t size = 0;
    ASSERT_EQ(KorGetFlashModuleSize(node_.AdapterHandle, 13, &size), KOR_SUCCESS);
    std::vector<uint8_t> module(size);
    ASSERT_EQ(KorReadFlashModule(node_.AdapterHandle, 13, 0, module.data(), size), KOR_SUCCESS);
    module[5] ^= 1;
    lumora_test::SweepScenario scenario;
    // The sweep calls this repeatedly with a different allocation failing, so it changes none of
    // the prepared images. Each of the three verifications runs even after an earlier one has
    // failed.
    scenario.run = [&]() -> KOR_STATUS {
        gV.answer = KOR_FLASH_IMAGE_BAD;
        const VEM_STATUS flash = _VemVerifyFlash(device(), nullptr, 0, nullptr, Image(bytes));
        EXPECT_NE(flash, 0u);
        const VEM_STATUS idEeprom = _VemVerifyIdeeprom(device(), Image(id, VEM_IMAGE_ID_EEPROM));
        EXPECT_NE(idEeprom, 0u);
        uint32_t offset = 0;
        const VEM_STATUS flashModule = _VemVerifyModule(node_.AdapterHandle, module.data(), size, 13, &offset, nullptr);
        EXPECT_NE(flashModule, 0u);
        // The run's status: 0 when each found the difference, else the first other answer.
        for (VEM_STATUS s : {flash, idEeprom, flashModule}) {
            // A difference is the expected outcome here and is passed over. If the flash check
            // cannot allocate and answers 103 while the other two find their differences, the run
            // reports 103.
            if (s != VEM_VERIFY_CONTENTS_DIFFER) {
                return s;
            }
        }
        return KOR_SUCCESS;
    };
    // The fault object is a temporary that lives until the end of this statement, which covers the
    // whole sweep; only the report is kept.
    const lumora_test::SweepReport report =
        lumora_test::SweepFaults(*std::make_unique<lumora_test::AllocationFault>(GetParam()), scenario);
    // Also guards against an idle sweep: if no injected failure ever reached a verification, 103
    // would not appear among the statuses.
    EXPECT_GT(report.statuses.count(103u), 0u) << "a verification that cannot allocate says so";
}

// The parameter picks the kind of fault: false fails a single allocation, true fails that one and
// those after it.
INSTANTIATE_TEST_SUITE_P(Faults, VerificationSweep, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "FromThenOn" : "Once");
});
#endif

}  // namespace
