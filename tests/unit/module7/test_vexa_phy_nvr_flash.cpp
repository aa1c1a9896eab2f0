// The flash of the external PHY of part 0x32 on a simulated host: the slots the installer gives
// it, detection of the flash part through the public PHY flash information, byte, word, dword and
// image access with erase, the page-buffer part's page size, busy waits and their timeouts, the
// PHY's firmware version, and ownership given back on every path.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kor_ops_logic.h"
#include "kor_phy_firmware_version.h"
#include "kor_phy_nvr_flash.h"
#include "model/function.h"
#include "model/vexa/vexa_model.h"
#include "model/phy_nvr_flash.h"
#include "model/vexa/vexa_external_phy.h"
#include "private/vexa_i_internal.h"
#include "private/vexa_i_phy.h"
#include "private/vexa_i_phy_flash.h"
#include "test_vexa_bringup_fixture.h"

namespace {

namespace sim = hostsim::vexa;

// Progress callbacks take a bare function pointer with only the percentage, so there is no way to
// hand in a container and the values land in this global. SetUp empties it for each test; a test
// that records two operations clears it in between.
std::vector<uint8_t> gProgress;
void RecordProgress(uint8_t percent) { gProgress.push_back(percent); }

// Byte i is i * 13 + seed, cut to eight bits: seed 7 gives 7, 20, 33 and so on. As 13 is odd, the
// 256 offsets of a page all get different values, so a byte that lands at a wrong place within its
// page shows up. The pattern repeats after 256 bytes.
std::vector<uint8_t> Pattern(uint32_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (uint32_t i = 0; i < size; ++i) {
        bytes[i] = (uint8_t)(i * 13 + seed);
    }
    return bytes;
}

class VexaNvrPhy : public vexatest::VexaHost {
protected:
    void SetUp() override {
        VexaHost::SetUp();
        gProgress.clear();
    }
    static nlohmann::json Phy(uint8_t bus, std::map<std::string, int64_t> faults = {}) {
        // Set after the caller's knobs are copied in, so the part number here wins over one the
        // caller passes.
        faults["netlist_phy_part"] = sim::kPartNvrPhy;
        return vexatest::VexaFunction(bus, 0, 0x1592, faults);
    }
    KOR_ADAPTER_HANDLE Open(uint8_t bus) {
        KOR_ADAPTER_HANDLE handle = nullptr;
        // A helper that returns a value cannot use ASSERT, so a failed open is recorded and null
        // may be returned. Callers check the handle with ASSERT_NE before using it.
        EXPECT_EQ(KorInitializeAdapter(vexatest::Location(bus, 0), nullptr, &handle, vexatest::kUpdateFlags),
                  KOR_SUCCESS);
        opened_.push_back(handle);
        return handle;
    }
    void TearDown() override {
        // Adapters go before the host they run on. A test that releases a handle itself has to
        // empty opened_ as well, or the handle would be released a second time here; null entries
        // from failed opens are skipped.
        for (KOR_ADAPTER_HANDLE handle : opened_) {
            if (handle != nullptr) {
                EXPECT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
            }
        }
        VexaHost::TearDown();
    }
    hostsim::Function& Function(uint8_t bus) {
        hostsim::PciLocation location;
        location.bus = bus;
        hostsim::Function* f = host().function(location);
        EXPECT_NE(f, nullptr);
        return *f;
    }
    hostsim::PhyNvrFlash& Model(uint8_t bus) {
        // The reference form of dynamic_cast throws std::bad_cast when the function has another
        // kind of model, so a wrong bus number ends the test there and does not read a foreign
        // object.
        return *dynamic_cast<sim::VexaModel&>(Function(bus).model()).firmware().phyNvrFlash();
    }
    void SetKnob(uint8_t bus, const std::string& knob, int64_t value) {
        // Changes the fault settings of a function that is already running. Tests use it after the
        // adapter is open, so that opening and detection still succeed and only the operations
        // that follow meet the fault.
        Function(bus).update([&](hostsim::FunctionDescription& d) { d.faults[knob] = value; });
    }
    // Opens the adapter of a PHY with the flash knobs given and detects its flash.
    KOR_ADAPTER_HANDLE OpenDetected(std::map<std::string, int64_t> faults = {}) {
        // Starts a host of its own with a single PHY on bus 0xA0. A test that calls this more than
        // once has to release the adapter and stop the OS layer between the calls, as the
        // busy-wait test does.
        StartHost({Phy(0xA0, std::move(faults))});
        KOR_ADAPTER_HANDLE handle = Open(0xA0);
        KOR_PHY_FLASH_INFO info = {};
        EXPECT_EQ(KorGetPhyFlashInfo(handle, &info), KOR_SUCCESS);
        return handle;
    }
    static bool Held(KOR_ADAPTER_HANDLE handle) {
        // The library's view of ownership. The simulated PHY keeps its own in toolHoldsFlash(),
        // and tests look at both where an operation might give back one and leave the other.
        return _KorGetAdapterFromHandle(handle)->PhyFlashInfo.OwnershipHeld != 0;
    }

    // Handles for TearDown to release, in the order they were opened; entries may be null.
    std::vector<KOR_ADAPTER_HANDLE> opened_;
};

// Two functions with the same device id differ only in the PHY part their netlist names, 0x32 and
// 0x31, so a difference in their slots can come only from the part. Byte, image and erase slots
// hold the functions specific to this interface, while the 16-bit and 32-bit slots hold the
// general ones.
TEST_F(VexaNvrPhy, ThePhyOfPart0x32GetsTheFlashOperationsThroughItsNvrInterface) {
    StartHost({Phy(0xA0), vexatest::VexaFunction(0xA1, 0, 0x1592, {{"netlist_phy_part", 0x31}})});
    KOR_ADAPTER_HANDLE handle = Open(0xA0);
    KOR_ADAPTER_HANDLE other = Open(0xA1);
    ASSERT_NE(handle, nullptr);
    ASSERT_NE(other, nullptr);
    const KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    const KOR_ADAPTER_OPERATIONS& ops = adapter->Operations;
    EXPECT_EQ(adapter->ExternalPhyKind, 2u);
    EXPECT_EQ(ops.GetPhyFirmwareVersion, &_KorNvrGetExternalPhyFirmwareVersion);
    EXPECT_EQ(ops.WritePhyFlash8, &_KorNvrWritePhyFlash8);
    EXPECT_EQ(ops.WritePhyFlash16, &_KorWritePhyFlash16);
    EXPECT_EQ(ops.WritePhyFlash32, &_KorWritePhyFlash32);
    EXPECT_EQ(ops.WritePhyFlashImage, &_KorNvrWritePhyFlashImage);
    EXPECT_EQ(ops.ReadPhyFlash8, &_KorNvrReadPhyFlash8);
    EXPECT_EQ(ops.ReadPhyFlash16, &_KorReadPhyFlash16);
    EXPECT_EQ(ops.ReadPhyFlash32, &_KorReadPhyFlash32);
    EXPECT_EQ(ops.ReadPhyFlashImage, &_KorNvrReadPhyFlashImage);
    EXPECT_EQ(ops.ErasePhyFlash, &_KorNvrErasePhyFlash);
    // The information slot is the detection itself, which is why the other tests detect the flash
    // by calling KorGetPhyFlashInfo.
    EXPECT_EQ(ops.GetPhyFlashInfo, &_KorVexaDiscoverPhyNvmHandle);
    // The module keeps its own flash ownership for this PHY, and the topology set stays.
    EXPECT_EQ(ops.AcquirePhyFlashOwnership, &_KorVexaAcquirePhyFlashOwnership);
    EXPECT_NE(ops.ProgramTopologyDeviceNvm, nullptr);
    // Part 0x31 leaves these slots empty, so filling them depends on the part and not on the
    // module.
    const KOR_ADAPTER_OPERATIONS& o = _KorGetAdapterFromHandle(other)->Operations;
    EXPECT_EQ(o.WritePhyFlash8, nullptr);
    EXPECT_EQ(o.GetPhyFlashInfo, nullptr);

    uint16_t version = 0;
    EXPECT_EQ(KorGetPhyFirmwareVersion(handle, &version), KOR_SUCCESS);
    EXPECT_EQ(version, hostsim::kNvrPhyFirmwareVersion);
    // The extended version from its three registers on device 0x1E.
    char text[32] = {};
    uint32_t size = sizeof(text);
    ASSERT_EQ(_KorPart32PhyGetFirmwareVersionExString(handle, 0, text, &size), KOR_SUCCESS);
    EXPECT_STREQ(text, "3.5.1.2.7");
}

// The identification splits into maker and id: 0xEF4018 is maker 0xEF and id 0x4018. In that row
// the size is 1 << 0x18 = 0x1000000. In the two page-buffer rows it is 1 << (15 + density):
// density 4 gives 0x80000 and density 6 gives 0x200000.
TEST_F(VexaNvrPhy, DetectionStoresMakerIdAndSizeOfTheFlashPart) {
    struct Case {
        uint32_t jedec;
        KOR_STATUS status;
        uint32_t maker;
        uint32_t id;
        uint32_t size;
    };
    const Case cases[] = {
        {0xEF4018, KOR_SUCCESS, 0xEF, 0x4018, 0x1000000},
        {0x1F2400, KOR_SUCCESS, 0x1F, 0x2400, 0x80000},  // page-buffer part, density 4
        {0x1F2600, KOR_SUCCESS, 0x1F, 0x2600, 0x200000},
        {0xC22539, KOR_SUCCESS, 0xC2, 0x2539, 0x2000000},
        {0x20BA1C, KOR_FLASH_DOES_NOT_EXIST, 0x20, 0xBA1C, 0},  // 0x1C is known only for maker 0xC2
        {0x20BAFF, KOR_SUCCESS, 0x20, 0xBAFF, 0x200000},
        {0xBF2541, KOR_FLASH_DOES_NOT_EXIST, 0xBF, 0x2541, 0},  // unknown maker
        {hostsim::kNvrPhyNoFlash, KOR_FLASH_DOES_NOT_EXIST, 0xFF, 0xFFFF, 0},
    };
    std::vector<nlohmann::json> functions;
    // One function per row on consecutive buses from 0xA0, all within one host, so that the host
    // starts once. The second loop finds row i again at bus 0xA0 + i, so the two loops have to use
    // the same numbering.
    for (size_t i = 0; i < std::size(cases); ++i) {
        functions.push_back(Phy((uint8_t)(0xA0 + i), {{"phy_flash_jedec", cases[i].jedec}}));
    }
    StartHost(functions);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << std::hex << c.jedec);
        KOR_ADAPTER_HANDLE handle = Open((uint8_t)(0xA0 + i));
        ASSERT_NE(handle, nullptr);
        KOR_PHY_FLASH_INFO info = {};
        EXPECT_EQ(KorGetPhyFlashInfo(handle, &info), c.status);
        const KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
        // Maker and id are stored even when the part is refused; only the size stays 0 and the
        // valid and found flags stay clear. A caller therefore has to go by the flags, not by a
        // nonzero id.
        EXPECT_EQ(adapter->PhyFlashMaker, c.maker);
        EXPECT_EQ(info.Type, c.id);
        EXPECT_EQ(info.Size, c.size);
        EXPECT_EQ(info.Valid, c.status == KOR_SUCCESS ? 1 : 0);
        EXPECT_EQ(adapter->PhyFlashFound, c.status == KOR_SUCCESS ? 1 : 0);
        // Checked for the refused rows too: detection takes the flash to identify it and must
        // return it on the failure path, in the library's record as well as in the PHY.
        EXPECT_FALSE(Held(handle));
        EXPECT_FALSE(Model((uint8_t)(0xA0 + i)).toolHoldsFlash());
    }
}

TEST_F(VexaNvrPhy, DetectionFailsWhenTheInterfaceNeverAnswersOrCannotBeReached) {
    StartHost({Phy(0xA0, {{"phy_nvr_stuck", 1}}), Phy(0xA1)});
    // Opening succeeds although the flash interface of this PHY is stuck, because the flash is
    // looked for only when its information is asked for.
    KOR_ADAPTER_HANDLE stuck = Open(0xA0);
    KOR_ADAPTER_HANDLE broken = Open(0xA1);
    ASSERT_NE(stuck, nullptr);
    ASSERT_NE(broken, nullptr);
    KOR_PHY_FLASH_INFO info = {};
    // Time stamps count nanoseconds; dividing by 1000000 gives the milliseconds in which the poll
    // bounds are expressed.
    const uint64_t before = KorGetTimeStamp();
    EXPECT_EQ(KorGetPhyFlashInfo(stuck, &info), KOR_FLASH_DOES_NOT_EXIST);
    // 500 polls 1 ms apart before the interface is given up.
    EXPECT_GE((KorGetTimeStamp() - before) / 1000000, 500u);
    EXPECT_EQ(info.Valid, 0);
    EXPECT_FALSE(Held(stuck));
    // Taking the flash waits 300 polls 10 ms apart for the interface, then gives up untouched.
    const uint64_t waitStart = KorGetTimeStamp();
    EXPECT_EQ(_KorNvrPreparePhyFlash(stuck), KOR_TIMEOUT_ERROR);
    const uint64_t waited = (KorGetTimeStamp() - waitStart) / 1000000;
    // The full wait is 300 * 10 = 3000 ms. With the 20 added, the check passes from 2970 ms on,
    // which leaves 30 ms for rounding of the sleeps while still ruling out a loop that gives up
    // early.
    EXPECT_GE(waited + 20, 2990u);
    EXPECT_FALSE(Model(0xA0).toolHoldsFlash());

    // The MDIO read of the firmware fails: the register operation's failure, not a missing flash.
    SetKnob(0xA1, "fw_fail_opcode", 0x06E4);
    // Set only now, after the adapter is open, so the failing command hits the detection and not
    // the bring-up.
    SetKnob(0xA1, "fw_fail_retval", 5);
    const KOR_STATUS status = KorGetPhyFlashInfo(broken, &info);
    // The exact code is left open. What matters is that a caller can tell a PHY that could not be
    // reached from one that has no flash.
    EXPECT_NE(status, KOR_SUCCESS);
    EXPECT_NE(status, KOR_FLASH_DOES_NOT_EXIST);
    EXPECT_EQ(info.Valid, 0);
    EXPECT_FALSE(Held(broken));
    // Once the PHY answers again the flash is found.
    SetKnob(0xA1, "fw_fail_opcode", 0);
    // A failed detection leaves Valid at 0, so it is not remembered and this request detects
    // again.
    EXPECT_EQ(KorGetPhyFlashInfo(broken, &info), KOR_SUCCESS);
    EXPECT_EQ(info.Size, hostsim::PhyNvrFlash::sizeOf(hostsim::kNvrPhyDefaultJedec));
}

TEST_F(VexaNvrPhy, BytesWordsAndDwordsAreWrittenAndReadMostSignificantFirst) {
    KOR_ADAPTER_HANDLE handle = OpenDetected();
    ASSERT_NE(handle, nullptr);
    hostsim::PhyNvrFlash& model = Model(0xA0);
    // Fresh simulated flash already reads 0xFF, so known content goes in first; otherwise the
    // check after the erase would pass without one.
    ASSERT_TRUE(model.store(0, Pattern(0x80, 1)));
    ASSERT_EQ(KorErasePhyFlash(handle), KOR_SUCCESS);
    EXPECT_EQ(model.flash(0, 0x80), std::vector<uint8_t>(0x80, 0xFF));

    EXPECT_EQ(KorWritePhyFlash8(handle, 0x10, 0xA5), KOR_SUCCESS);
    // The high byte goes to the lower address: 0x1234 at 0x20 puts 0x12 at 0x20 and 0x34 at 0x21.
    EXPECT_EQ(KorWritePhyFlash16(handle, 0x20, 0x1234), KOR_SUCCESS);
    // The odd offset is deliberate: the dword covers 0x41 to 0x44 and so crosses a four-byte
    // boundary, where code that programs whole groups would misplace bytes.
    EXPECT_EQ(KorWritePhyFlash32(handle, 0x41, 0xDEADBEEF), KOR_SUCCESS);
    EXPECT_EQ(model.flash(0x10, 1), std::vector<uint8_t>({0xA5}));
    EXPECT_EQ(model.flash(0x20, 2), std::vector<uint8_t>({0x12, 0x34}));
    EXPECT_EQ(model.flash(0x41, 4), std::vector<uint8_t>({0xDE, 0xAD, 0xBE, 0xEF}));
    EXPECT_EQ(model.flash(0x11, 0xF), std::vector<uint8_t>(0xF, 0xFF));  // nothing else was programmed

    uint8_t byte = 0;
    uint16_t word = 0;
    uint32_t dword = 0;
    EXPECT_EQ(KorReadPhyFlash8(handle, 0x10, &byte), KOR_SUCCESS);
    EXPECT_EQ(byte, 0xA5);
    // Only the byte at 0x10 was written, so the word pairs 0xA5 with the erased 0xFF of 0x11. A
    // swapped byte order would read 0xFFA5.
    EXPECT_EQ(KorReadPhyFlash16(handle, 0x10, &word), KOR_SUCCESS);
    EXPECT_EQ(word, 0xA5FF);  // flash byte 0x10 in bits 15..8
    EXPECT_EQ(KorReadPhyFlash16(handle, 0x20, &word), KOR_SUCCESS);
    EXPECT_EQ(word, 0x1234);
    EXPECT_EQ(KorReadPhyFlash32(handle, 0x41, &dword), KOR_SUCCESS);
    EXPECT_EQ(dword, 0xDEADBEEFu);
    EXPECT_FALSE(Held(handle));
    EXPECT_FALSE(model.toolHoldsFlash());

    // Offsets at the end of the flash: refused before the flash is touched.
    const uint32_t size = model.flashSize();
    EXPECT_EQ(KorWritePhyFlash8(handle, size, 0), KOR_INVALID_PARAMETER);
    const uint32_t programs = model.pagePrograms();
    // The public function refuses the offset before the slot is reached, so the slot's function is
    // called directly to check its own bound. The unchanged program count shows that nothing was
    // sent to the flash.
    EXPECT_EQ(_KorNvrWritePhyFlash8(handle, size, 0), KOR_INVALID_PARAMETER);
    EXPECT_EQ(model.pagePrograms(), programs);
    EXPECT_FALSE(Held(handle));
    // The last valid offset, one below the refused one, pins the bound from the other side.
    EXPECT_EQ(_KorNvrWritePhyFlash8(handle, size - 1, 0x5A), KOR_SUCCESS);
    EXPECT_EQ(model.flash(size - 1, 1), std::vector<uint8_t>({0x5A}));
}

TEST_F(VexaNvrPhy, AnOwnershipTheCallerHoldsIsKeptAcrossOperations) {
    KOR_ADAPTER_HANDLE handle = OpenDetected();
    ASSERT_NE(handle, nullptr);
    _KorGetAdapterFromHandle(handle)->PhyFlashInfo.Valid = 0;  // the next information request detects again
    // From here on the caller owns the flash. Detection, write and read each find it held, so they
    // must neither fail for that reason nor release it at their end; only the explicit release
    // below ends the ownership.
    ASSERT_EQ(KorAcquirePhyFlashOwnership(handle), KOR_SUCCESS);
    KOR_PHY_FLASH_INFO info = {};
    EXPECT_EQ(KorGetPhyFlashInfo(handle, &info), KOR_SUCCESS);
    EXPECT_TRUE(Held(handle));
    uint8_t byte = 0;
    EXPECT_EQ(KorWritePhyFlash8(handle, 3, 0x3C), KOR_SUCCESS);
    EXPECT_EQ(KorReadPhyFlash8(handle, 3, &byte), KOR_SUCCESS);
    EXPECT_EQ(byte, 0x3C);
    EXPECT_TRUE(Held(handle));
    EXPECT_EQ(KorReleasePhyFlashOwnership(handle), KOR_SUCCESS);
    EXPECT_FALSE(Held(handle));
}

TEST_F(VexaNvrPhy, AnImageIsWrittenPageByPageAndReadBack) {
    KOR_ADAPTER_HANDLE handle = OpenDetected();
    ASSERT_NE(handle, nullptr);
    hostsim::PhyNvrFlash& model = Model(0xA0);
    // Zeros are the worst content to program over, since no bit can return to 1 without an erase.
    // They reach to 0x400, beyond the 300 bytes of the image, so the bytes behind it are tested as
    // well.
    ASSERT_TRUE(model.store(0, std::vector<uint8_t>(0x400, 0x00)));
    const std::vector<uint8_t> image = Pattern(300, 7);

    // Without the erase the programmed zeros stay: programming only clears bits.
    EXPECT_EQ(_KorNvrWritePhyFlashImage(handle, image.data(), 300, 0, nullptr), KOR_SUCCESS);
    EXPECT_EQ(model.flash(0, 300), std::vector<uint8_t>(300, 0x00));

    const uint32_t programs = model.pagePrograms();
    EXPECT_EQ(KorWritePhyFlashImage(handle, image.data(), 300, 1, RecordProgress), KOR_SUCCESS);
    // One page program per 256-byte page; the second page's groups past byte 300 carry 0xFF.
    EXPECT_EQ(model.pagePrograms() - programs, 2u);
    EXPECT_EQ(model.flash(0, 300), image);
    // Bytes 300 to 555 cover the rest of the second page, up to 511, and the start of the third.
    // They held zeros before, so 0xFF proves both the erase and the padding.
    EXPECT_EQ(model.flash(300, 0x100), std::vector<uint8_t>(0x100, 0xFF));
    ASSERT_FALSE(gProgress.empty());
    EXPECT_EQ(gProgress.back(), 100);
    EXPECT_FALSE(Held(handle));
    EXPECT_FALSE(model.toolHoldsFlash());

    gProgress.clear();
    // Reads go in groups of four, and 299 = 74 * 4 + 3, so the last group has one byte too many.
    // The buffer is larger than the count to make a store past it visible at index 299.
    std::vector<uint8_t> back(301, 0);
    EXPECT_EQ(_KorNvrReadPhyFlashImage(handle, back.data(), 299, RecordProgress), KOR_SUCCESS);
    EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + 299),
              std::vector<uint8_t>(image.begin(), image.begin() + 299));
    EXPECT_EQ(back[299], 0);  // a group past the count stores only the bytes within it
    // One report at the start, one after the first 256 bytes, and one at the end: 256 * 100 / 299
    // is 85 after rounding down.
    EXPECT_EQ(gProgress, std::vector<uint8_t>({0, 85, 100}));
    EXPECT_FALSE(Held(handle));
}

TEST_F(VexaNvrPhy, ThePublicImageReadTakesAsManyBytesAsTheFlashInformationGives) {
    KOR_ADAPTER_HANDLE handle = OpenDetected();
    ASSERT_NE(handle, nullptr);
    hostsim::PhyNvrFlash& model = Model(0xA0);
    const std::vector<uint8_t> content = Pattern(0x1000, 3);
    ASSERT_TRUE(model.store(0, content));
    // A reading of the whole flash costs four MDIO commands per four bytes: the record is made to
    // describe a 4 KB flash so that the public path runs through at a test's pace.
    _KorGetAdapterFromHandle(handle)->PhyFlashInfo.Size = 0x1000;
    std::vector<uint8_t> back(0x1000, 0);
    // One byte less than the recorded size is refused before anything is stored, which the
    // untouched buffer confirms. The internal function has no such rule and took 299 bytes in the
    // test above.
    EXPECT_EQ(KorReadPhyFlashImage(handle, back.data(), 0xFFF, nullptr), KOR_INVALID_PARAMETER);
    EXPECT_EQ(back, std::vector<uint8_t>(0x1000, 0));
    EXPECT_EQ(KorReadPhyFlashImage(handle, back.data(), 0x1000, RecordProgress), KOR_SUCCESS);
    EXPECT_EQ(back, content);
    ASSERT_FALSE(gProgress.empty());
    EXPECT_EQ(gProgress.back(), 100);
    EXPECT_FALSE(Held(handle));
}

TEST_F(VexaNvrPhy, ThePageBufferPartIsProgrammedWithItsOwnCommands) {
    KOR_ADAPTER_HANDLE handle = OpenDetected({{"phy_flash_jedec", hostsim::kNvrPhyPageBufferJedec}});
    ASSERT_NE(handle, nullptr);
    hostsim::PhyNvrFlash& model = Model(0xA0);
    ASSERT_TRUE(model.store(0, std::vector<uint8_t>(0x300, 0x00)));
    // Taken and released by hand, without an operation in between, to show that preparing this
    // part hands its flash to the tool and releasing returns it to the PHY.
    EXPECT_EQ(_KorNvrPreparePhyFlash(handle), KOR_SUCCESS);
    EXPECT_TRUE(model.toolHoldsFlash());
    EXPECT_EQ(_KorNvrReleasePhyFlash(handle), KOR_SUCCESS);
    EXPECT_FALSE(model.toolHoldsFlash());

    const std::vector<uint8_t> image = Pattern(600, 9);
    EXPECT_EQ(KorWritePhyFlashImage(handle, image.data(), 600, 1, nullptr), KOR_SUCCESS);
    EXPECT_EQ(model.flash(0, 600), image);
    EXPECT_EQ(model.flash(600, 0x100), std::vector<uint8_t>(0x100, 0xFF));
    // 600 bytes need three pages, and each is loaded in full as 64 groups of four bytes: 3 * 64 =
    // 192 operations. The last page holds only 88 image bytes and the rest is padding.
    EXPECT_EQ(model.operations(0x82), 3u * 64);
    EXPECT_EQ(model.operations(0x06), 0u);  // no write latch on this part
    // Offset 0x400 lies outside the image and was not filled with zeros above, so the word can be
    // written without an erase.
    EXPECT_EQ(KorWritePhyFlash16(handle, 0x400, 0xC3A5), KOR_SUCCESS);
    uint16_t word = 0;
    EXPECT_EQ(KorReadPhyFlash16(handle, 0x400, &word), KOR_SUCCESS);
    EXPECT_EQ(word, 0xC3A5);
    EXPECT_EQ(model.flash(0, 600), image);  // the byte writes erased no page
    // The range checked next reaches to 0x500 so that it takes in both the image and the word at
    // 0x400.
    EXPECT_EQ(KorErasePhyFlash(handle), KOR_SUCCESS);
    EXPECT_EQ(model.flash(0, 0x500), std::vector<uint8_t>(0x500, 0xFF));
}

TEST_F(VexaNvrPhy, APageBufferPartWithoutPowerOfTwoPagesIsSwitchedAndAsksForAPowerOnReset) {
    KOR_ADAPTER_HANDLE handle =
        OpenDetected({{"phy_flash_jedec", hostsim::kNvrPhyPageBufferJedec}, {"phy_flash_odd_pages", 1}});
    ASSERT_NE(handle, nullptr);
    hostsim::PhyNvrFlash& model = Model(0xA0);
    // Detection has already run at this point and has changed nothing; the switch of the page size
    // happens only when the flash is prepared for use.
    EXPECT_FALSE(model.binaryPagesActive());
    EXPECT_FALSE(model.binaryPagesConfigured());
    // The setting is written, yet the call fails on purpose: the part keeps its old page size
    // until it is powered on again, and programming with power-of-two addresses before that would
    // hit wrong bytes.
    EXPECT_EQ(_KorNvrPreparePhyFlash(handle), KOR_FLASH_WRITE_FAILED);
    EXPECT_TRUE(model.binaryPagesConfigured());
    EXPECT_FALSE(model.binaryPagesActive());  // until the next power-on
    EXPECT_FALSE(model.toolHoldsFlash());     // the failure gave the flash back to the PHY
}

TEST_F(VexaNvrPhy, BusyInterfaceAndBusyFlashAreWaitedForUntilTheirBounds) {
    struct Case {
        const char* knob;
        int64_t value;
        KOR_STATUS erase;
        KOR_STATUS page;
        KOR_STATUS read;
    };
    // An erase waits up to 150 polls and a page program up to 60. So 40 busy reads pass both, 100
    // pass the erase but not the page, and 1000 exceed both. A busy flash does not fail the read
    // in these rows; only the stuck interface does.
    const Case cases[] = {
        {"phy_nvr_busy_reads", 5, KOR_SUCCESS, KOR_SUCCESS, KOR_SUCCESS},
        {"phy_flash_busy_reads", 40, KOR_SUCCESS, KOR_SUCCESS, KOR_SUCCESS},  // inside 150 and 60 polls
        {"phy_flash_busy_reads", 100, KOR_SUCCESS, KOR_TIMEOUT_ERROR, KOR_SUCCESS},
        {"phy_flash_busy_reads", 1000, KOR_TIMEOUT_ERROR, KOR_TIMEOUT_ERROR, KOR_SUCCESS},
        {"phy_nvr_stuck", 1, KOR_TIMEOUT_ERROR, KOR_TIMEOUT_ERROR, KOR_TIMEOUT_ERROR},
        {"phy_flash_erase_error", 1, KOR_FLASH_ERASE_FAILED, KOR_SUCCESS, KOR_SUCCESS},
    };
    // Each row gets a fresh host, as a flash left busy or an interface left stuck would otherwise
    // spoil the next row.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.knob << "=" << c.value);
        KOR_ADAPTER_HANDLE handle = OpenDetected();
        ASSERT_NE(handle, nullptr);
        SetKnob(0xA0, c.knob, c.value);
        EXPECT_EQ(KorErasePhyFlash(handle), c.erase);
        // Each poll uses up one of the remaining busy reads, so at most value + 1 polls are
        // needed. Without this the page write could time out on the erase's leftovers instead of
        // its own wait. The row with 1000 is left busy.
        if (c.value < 1000 && std::string(c.knob) == "phy_flash_busy_reads") {
            // Let the flash finish what the erase left running.
            for (int64_t i = 0; i <= c.value && _KorNvrIsPhyFlashBusy(handle); ++i) {
            }
        }
        const std::vector<uint8_t> page = Pattern(256, 1);
        // Written without an erase, which works even after the failed erase because the fresh
        // flash is still blank.
        EXPECT_EQ(KorWritePhyFlashImage(handle, page.data(), 256, 0, nullptr), c.page);
        uint8_t byte = 0;
        EXPECT_EQ(KorReadPhyFlash8(handle, 0, &byte), c.read);
        // Content is compared only where the page was written; after a timeout the flash may hold
        // anything.
        if (c.page == KOR_SUCCESS && c.read == KOR_SUCCESS) {
            EXPECT_EQ(byte, page[0]);
        }
        EXPECT_FALSE(Held(handle));
        // Order matters: the adapter is released while its host still runs, opened_ is emptied so
        // that TearDown does not release the handle again, and the OS layer stops last so that the
        // next row can start anew.
        EXPECT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
        opened_.clear();
        StopOs();
    }
}

TEST_F(VexaNvrPhy, AWriteLatchThatDoesNotFollowStopsTheWrite) {
    KOR_ADAPTER_HANDLE handle = OpenDetected({{"phy_flash_latch_stuck", 1}});
    ASSERT_NE(handle, nullptr);
    hostsim::PhyNvrFlash& model = Model(0xA0);
    // Setting the latch is checked by reading it back, and the stuck latch stays clear, so
    // enabling fails. Disabling succeeds because the latch already has the state asked for.
    EXPECT_EQ(_KorNvrEnablePhyFlashWrite(handle, 1), KOR_CONFIGURATION_FAILED);
    EXPECT_EQ(_KorNvrEnablePhyFlashWrite(handle, 0), KOR_SUCCESS);
    const std::vector<uint8_t> image = Pattern(64, 2);
    EXPECT_EQ(KorWritePhyFlashImage(handle, image.data(), 64, 0, nullptr), KOR_CONFIGURATION_FAILED);
    EXPECT_EQ(KorWritePhyFlash8(handle, 0, 0), KOR_CONFIGURATION_FAILED);
    EXPECT_EQ(KorErasePhyFlash(handle), KOR_CONFIGURATION_FAILED);
    // Image write, byte write and erase all stop at the latch, before a program command goes out,
    // so the flash is still blank.
    EXPECT_EQ(model.pagePrograms(), 0u);
    EXPECT_EQ(model.flash(0, 64), std::vector<uint8_t>(64, 0xFF));
    EXPECT_FALSE(Held(handle));
    EXPECT_FALSE(model.toolHoldsFlash());
}

}  // namespace
