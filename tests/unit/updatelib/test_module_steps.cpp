// The module steps of an update on a 100-gigabit device record over a flash in memory: the
// step lines of the tool log and the lines of the system log, the module mask rebuilt after a
// failure, the ID EEPROM and RO writes with their module states, the debugging copy of an NVM
// write, the option-ROM step and the shadow-RAM question. The family's writes are fakes
// installed straight into the operation table.
#include <gtest/gtest.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "adapters/vem_kfo.h"
#include "core/vem_options.h"
#include "fault_sweep.h"
#include "kor_ops_logic.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_ideeprom_image.h"
#include "modules/vem_orom.h"
#include "steps/vem_module_steps.h"
#include "test_netlist_flash_fixture.h"

namespace {

using namespace netlisttest;

// What the fake family operations answer, and what they were asked.
struct FamilyFakes {
    // Zero is success and the fakes return these values unchanged, so a test makes a step fail by
    // storing the exit code it expects back.
    VEM_STATUS flash = 0, netlist = 0, phy = 0, orom = 0, nvmImage = 0;
    bool flashSupported = true, netlistSupported = true, phySupported = true, oromSupported = true;
    bool ideepromSupported = true, roSupported = true;
    // Counted before the answer is returned, so a failed write still shows that the call was
    // reached.
    int nvmImageWrites = 0;
    KOR_STATUS idWrite = KOR_SUCCESS;  // of the ID EEPROM image write
    bool idWriteCorrupts = false;      // the write stores one byte wrong
    KOR_STATUS idRead = KOR_SUCCESS;
    int idReads = 0;
    // This must be sized before a write: the fake copies into it from the start and never grows
    // it. Assigning a fresh FamilyFakes empties it, so it has to be filled again afterwards.
    std::vector<uint8_t> idEeprom;  // what the ID EEPROM holds
    KOR_STATUS roWrite = KOR_SUCCESS;
    uint32_t roModule = 0;
    std::vector<uint8_t> roWritten;
};
// The operation tables hold plain function pointers, which cannot carry state, so the fakes share
// this one object. It outlives a test, and SetUp() resets it.
FamilyFakes gFake;

VEM_STATUS Flash(VEM_DEVICE*) { return gFake.flash; }
VEM_STATUS Netlist(VEM_DEVICE*) { return gFake.netlist; }
VEM_STATUS Phy(VEM_FUNCTION*) { return gFake.phy; }
VEM_STATUS Orom(VEM_DEVICE*) { return gFake.orom; }
VEM_STATUS NvmImage(VEM_DEVICE*, VEM_PROGRESS_CALLBACK, VEM_IMAGE_HANDLE) {
    gFake.nvmImageWrites++;
    return gFake.nvmImage;
}
VEM_STATUS FlashSupported(VEM_DEVICE*, bool* supported) {
    *supported = gFake.flashSupported;
    return 0;
}
VEM_STATUS OromSupported(VEM_DEVICE*, bool* supported) {
    *supported = gFake.oromSupported;
    return 0;
}
bool NetlistSupported(VEM_DEVICE*) { return gFake.netlistSupported; }
bool PhySupported(VEM_FUNCTION*) { return gFake.phySupported; }
bool IdeepromSupported(VEM_DEVICE*) { return gFake.ideepromSupported; }
bool RoSupported(VEM_DEVICE*) { return gFake.roSupported; }

// A refused write returns before the copy and leaves the old contents in place. The image may not
// be longer than gFake.idEeprom.
KOR_STATUS WriteIdEeprom(KOR_ADAPTER_HANDLE, const uint8_t* image, uint32_t size, KOR_PROGRESS_CALLBACK progress) {
    if (gFake.idWrite != KOR_SUCCESS) {
        return gFake.idWrite;
    }
    std::copy(image, image + size, gFake.idEeprom.begin());
    if (gFake.idWriteCorrupts) {
        // One bit flips in the middle of the image while the write still reports success. For 48
        // bytes of 0x3C, byte 24 becomes 0x3D, which only reading back can reveal.
        gFake.idEeprom[size / 2] ^= 0x01;
    }
    if (progress != nullptr) {
        progress(100);
    }
    return KOR_SUCCESS;
}
KOR_STATUS ReadIdEeprom(KOR_ADAPTER_HANDLE, uint8_t* buffer, uint32_t size, KOR_PROGRESS_CALLBACK) {
    // Counted ahead of the failure answer, so a failed read is a read too.
    gFake.idReads++;
    if (gFake.idRead != KOR_SUCCESS) {
        return gFake.idRead;
    }
    memcpy(buffer, gFake.idEeprom.data(), std::min<size_t>(size, gFake.idEeprom.size()));
    return KOR_SUCCESS;
}
// The request is recorded before the answer is given, so the bytes of a refused write are kept as
// well. A test that wants to prove that nothing was written has to clear roWritten first.
KOR_STATUS WriteModule(KOR_ADAPTER_HANDLE, KOR_FLASH_MODULE_ID module, uint32_t, const uint8_t* data, uint32_t size) {
    gFake.roModule = module;
    gFake.roWritten.assign(data, data + size);
    return gFake.roWrite;
}

// The system log as the steps write it: the channel is opened with a copy of every line to
// the standard error, which the test captures. Only lines of the given level and above pass.
class SystemLogCapture {
public:
    explicit SystemLogCapture(int upTo = LOG_DEBUG) {
        VemOpenSystemLog("steps");
        // This follows VemOpenSystemLog() so that LOG_PERROR is in force when the steps log.
        // Without it the lines would not reach the standard error and the capture would stay
        // empty.
        openlog("steps", LOG_PERROR, LOG_USER);
        setlogmask(LOG_UPTO(upTo));
        ::testing::internal::CaptureStderr();
    }
    // Call this once for each capture. The class has no destructor to end it, and gtest allows
    // only one capture of the standard error at a time. The level mask belongs to the whole
    // process, so it is opened up again for the next test.
    std::string Stop() {
        std::string text = ::testing::internal::GetCapturedStderr();
        VemCloseSystemLog();
        setlogmask(LOG_UPTO(LOG_DEBUG));
        return text;
    }
};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Puts the fakes into two tables of an opened device. The device's KfoFunctions take the family's
// module writes and support questions, while the adapter record's Operations take the ID EEPROM
// transfers and the flash module write beneath them.
class ModuleSteps : public NetlistFlashTest {
protected:
    void SetUp() override {
        NetlistFlashTest::SetUp();
        gFake = FamilyFakes{};
        // The device has to be open before the tables can be filled, and a fatal failure in Open()
        // ends SetUp() here.
        ASSERT_NO_FATAL_FAILURE(Open());
        VEM_KFO_FUNCTIONS& t = device()->KfoFunctions;
        t.VemFuncUpdateFlash = Flash;
        t.VemFuncUpdateNetlist = Netlist;
        t.VemFuncUpdatePhyNvm = Phy;
        t.VemFuncUpdateOrom = Orom;
        t.VemFuncUpdateNvmImage = NvmImage;
        t.VemFuncIsFlashSupported = FlashSupported;
        t.VemFuncIsOromSupported = OromSupported;
        t.VemFuncIsNetlistSupported = NetlistSupported;
        t.VemFuncIsPhyNvmSupported = PhySupported;
        t.VemFuncIsIdeepromSupported = IdeepromSupported;
        t.VemFuncIsRoModuleSupported = RoSupported;
        KorAdapter* record = _KorGetAdapterFromHandle(node_.AdapterHandle);
        record->Operations.WritePhyIdNvmImage = WriteIdEeprom;
        record->Operations.ReadPhyIdNvmImage = ReadIdEeprom;
        record->Operations.UpdateFlashModule = WriteModule;
        // The ID EEPROM is present (the access layer asks before every transfer).
        adapter().phyIdNvm.assign(16, 0);
        // The size matches the 64 bytes of the fake's store. The 48-byte images of the tests
        // therefore leave 16 bytes of 0xEE behind them, which show whether a write went too far.
        record->PhyIdNvmSize = 64;
        gFake.idEeprom.assign(64, 0xEE);
        function_.Phy = &phy_;
        // Log() hands over the lines gathered since its last call, so this drops those of the
        // set-up. The tests can then compare the whole text for equality.
        Log();
    }
    void TearDown() override {
        // Closes the channel also for a test that ended before it reached Stop().
        VemCloseSystemLog();
        NetlistFlashTest::TearDown();
    }
    // Every module of the device and the function's PHY due for an update.
    void AllModulesDue() {
        // Reason and result are cleared along with the state, so whatever a test finds there
        // afterwards was stored by the step it ran.
        for (VEM_MODULE_STATE* m :
             {&device()->EepromModule.ModuleState, &device()->NvmModule.ModuleState, &device()->OromModule.ModuleState,
              &device()->NetlistModule.ModuleState, &device()->IdeepromModule.ModuleState,
              &device()->RoModule.ModuleState, &phy_.ModuleState}) {
            *m = VEM_MODULE_STATE{VEM_MODULE_UPDATE_REQUIRED, 0, 0};
        }
    }
    // Writes an image of one repeated byte and names it in the device record, from where the step
    // takes the path.
    std::string IdeepromImage(size_t size, uint8_t fill) {
        const std::string path = WriteFile("id.bin", std::vector<uint8_t>(size, fill));
        snprintf(device()->IdeepromModule.ImagePath, VEM_PATH_SIZE, "%s", path.c_str());
        return path;
    }
    // A member of the fixture, so the pointer stored in function_.Phy stays valid for the whole
    // test.
    VEM_PHY phy_ = {};
};

// The location text every system-log line of this device carries (0000:af:00.0, no branding).
const std::string kWhere = "for [00:175:00:00] - ";

TEST_F(ModuleSteps, SuccessfulStepsLogTheirLinesAndTheVersionsBeforeAndAfter) {
    // ETrack values appear in the log in hexadecimal without a prefix: 0x80001000 becomes
    // 80001000.
    device()->EepromModule.ETrackId = 0x80001000;
    device()->EepromModule.ImageETrackId = 0x80002345;
    device()->NetlistModule.NetlistId = {1, 2, 3, 4, 0, 0, 0};
    device()->NetlistModule.ImageNetlistId = {1, 3, 0, 7, 0, 0, 0};
    device()->RoModule.Version.Parts[0] = 0x1234;
    const std::string ro = WriteFile("ro.bin", std::vector<uint8_t>(64, 0x5A));
    snprintf(device()->RoModule.ImagePath, VEM_PATH_SIZE, "%s", ro.c_str());
    uint32_t mask = 0x2;

    // The steps take different arguments, so each case wraps its call in a closure and one loop
    // can check them all.
    struct Case {
        const char* name;
        std::function<VEM_STATUS()> step;
        const char* stepName;
        std::vector<std::string> systemLines;
    } cases[] = {
        {"flash",
         [&] { return _VemUpdateFlashModule(device(), &mask); },
         "Flash",
         {"Flash update successful " + kWhere, "  Updated from 80001000 to 80002345"}},
        {"netlist",
         [&] { return _VemUpdateNetlistModule(device(), &mask); },
         "Netlist",
         {"Netlist update successful " + kWhere, "  Updated from 1.2.3.4 to 1.3.0.7"}},
        {"phy",
         [&] { return _VemUpdatePhyNvmModule(&function_, &mask); },
         "PHY NVM",
         {"PHY NVM update successful " + kWhere}},
        {"ro",
         [&] { return _VemUpdateRoModule(device(), &mask); },
         "RO module",
         {"RO Module update successful " + kWhere, "  Updated to 0x1234"}},
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps the lines of one step from satisfying the checks of
        // the next.
        SystemLogCapture system;
        EXPECT_EQ(c.step(), 0u) << c.name;
        const std::string systemLog = system.Stop();
        // The whole text is compared, which also shows that the version lines go to the system log
        // and not to the tool log.
        EXPECT_EQ(Log(), std::string("\t") + c.stepName + " update started.\n\t" + c.stepName + " update successful.\n")
            << c.name;
        for (const std::string& line : c.systemLines) {
            EXPECT_TRUE(Contains(systemLog, line + "\n")) << c.name << ": " << systemLog;
        }
        EXPECT_FALSE(Contains(systemLog, "failed")) << c.name;
        EXPECT_EQ(mask, 0x2u) << c.name << ": a success leaves the mask alone";
    }
    EXPECT_EQ(gFake.roModule, VEM_RO_FLASH_MODULE);
    EXPECT_EQ(gFake.roWritten, std::vector<uint8_t>(64, 0x5A));
    // The state is the same after a failed write, so only the result word tells success from
    // failure.
    EXPECT_EQ(device()->RoModule.ModuleState.State, VEM_MODULE_DONE);
    EXPECT_EQ(device()->RoModule.ModuleState.Result, 0u);
}

// A code other than zero is not a failure here: the success lines are logged, the mask keeps all
// three bits and the other modules stay due, yet the caller still receives the code.
TEST_F(ModuleSteps, AFlashWriteWhoseVpdIntegrityChangedIsASuccessThatReturnsItsCode) {
    gFake.flash = VEM_VPD_INTEGRITY_CHANGED;
    AllModulesDue();
    uint32_t mask = 0x2 | 0x4 | 0x40;
    SystemLogCapture system;
    EXPECT_EQ(_VemUpdateFlashModule(device(), &mask), VEM_VPD_INTEGRITY_CHANGED);
    EXPECT_TRUE(Contains(system.Stop(), "Flash update successful " + kWhere));
    EXPECT_EQ(Log(), "\tFlash update started.\n\tFlash update successful.\n");
    EXPECT_EQ(mask, 0x2u | 0x4 | 0x40);
    EXPECT_EQ(device()->OromModule.ModuleState.State, VEM_MODULE_UPDATE_REQUIRED);
}

TEST_F(ModuleSteps, AFailedStepSkipsTheModulesStillDueButNotThePhy) {
    struct Case {
        const char* name;
        std::function<VEM_STATUS()> step;
        // Points into gFake. Assigning a fresh FamilyFakes replaces the contents but not the
        // object, so the pointer stays good across the cases.
        VEM_STATUS* answer;
        VEM_STATUS code;
        const char* stepName;
        const char* systemName;
        bool textLine;  // the exit-code text follows the failure line
        const char* textLead;
    };
    // Declared ahead of the table because the closures hold it by reference. Each case sets it
    // again before its step runs.
    uint32_t mask = 0;
    const Case cases[] = {
        {"flash", [&] { return _VemUpdateFlashModule(device(), &mask); }, &gFake.flash, 6, "Flash", "Flash", true,
         "  "},
        {"netlist", [&] { return _VemUpdateNetlistModule(device(), &mask); }, &gFake.netlist, 23, "Netlist", "Netlist",
         true, ""},
        {"phy", [&] { return _VemUpdatePhyNvmModule(&function_, &mask); }, &gFake.phy, 8, "PHY NVM", "PHY NVM", false,
         ""},
    };
    for (const Case& c : cases) {
        // Clears the answer of the previous case, which would otherwise make a second write fail.
        gFake = FamilyFakes{};
        gFake.idEeprom.assign(64, 0xEE);
        AllModulesDue();
        // Five bits go in, 0x256 together, and the rebuilt mask keeps only 0x10. Each case has to
        // start from the full set because the step overwrites the mask.
        mask = 0x2 | 0x4 | 0x10 | 0x40 | 0x200;
        *c.answer = c.code;
        SystemLogCapture system(LOG_ERR);  // only the error lines pass
        EXPECT_EQ(c.step(), c.code) << c.name << ": the write's own code";
        const std::string systemLog = system.Stop();
        // The error prefix stands in front of the tab and only on the failure line; the start line
        // has none.
        EXPECT_EQ(Log(),
                  std::string("\t") + c.stepName + " update started.\nError:   \t" + c.stepName + " update failed.\n")
            << c.name;
        EXPECT_TRUE(Contains(systemLog, std::string(c.systemName) + " update failed " + kWhere + "\n")) << systemLog;
        const std::string text = VemGetMessage(VEM_MESSAGES_EXIT_CODES, c.code);
        // With an empty text the search below would look for little more than a line end and match
        // almost any log.
        ASSERT_FALSE(text.empty());
        // One comparison covers both directions: the text must be there for flash and netlist and
        // must be absent for the PHY NVM.
        EXPECT_EQ(Contains(systemLog, c.textLead + text + "\n"), c.textLine) << c.name << ": " << systemLog;
        // The modules still due are skipped because another failed; the PHY NVM goes on.
        EXPECT_EQ(mask, 0x10u) << c.name;
        // The list also holds the module whose own write failed. The fake stores no state, so that
        // module is still due when the mask is rebuilt and is skipped with the rest.
        for (const VEM_MODULE_STATE* m : {&device()->NvmModule.ModuleState, &device()->OromModule.ModuleState,
                                          &device()->NetlistModule.ModuleState, &device()->IdeepromModule.ModuleState,
                                          &device()->EepromModule.ModuleState, &device()->RoModule.ModuleState}) {
            EXPECT_EQ(m->State, VEM_MODULE_SKIPPED) << c.name;
            EXPECT_EQ(m->Reason, VEM_SKIP_MODULE_FAILED) << c.name;
        }
        EXPECT_EQ(phy_.ModuleState.State, VEM_MODULE_UPDATE_REQUIRED) << c.name;
    }
}

// The support answer decides only whether the tool log gets step lines. The write is still called
// and its code 6 is returned.
TEST_F(ModuleSteps, AnUnsupportedModuleLogsNoStepLinesButStillReachesTheSystemLog) {
    gFake.flashSupported = false;
    gFake.flash = 6;
    uint32_t mask = 0x2;
    SystemLogCapture system;
    EXPECT_EQ(_VemUpdateFlashModule(device(), &mask), 6u);
    EXPECT_TRUE(Contains(system.Stop(), "Flash update failed " + kWhere));
    EXPECT_EQ(Log(), "");
}

// A null device, function or mask gives 101 before any use is made of it.
TEST_F(ModuleSteps, MissingRecordsAreRefused) {
    uint32_t mask = 0;
    EXPECT_EQ(_VemUpdatePhyNvmModule(nullptr, &mask), 101u);
    EXPECT_EQ(_VemUpdatePhyNvmModule(&function_, nullptr), 101u);
    EXPECT_EQ(_VemUpdateFlashModule(device(), nullptr), 101u);
    EXPECT_EQ(_VemUpdateNetlistModule(nullptr, &mask), 101u);
    EXPECT_EQ(_VemUpdateOromModule(nullptr, &mask), 101u);
}

TEST_F(ModuleSteps, TheIdEepromIsWrittenVerifiedAndItsStateKept) {
    IdeepromImage(48, 0x3C);
    device()->IdeepromModule.DeviceVersion = {{1, 0, 2, 0, 0}};
    device()->IdeepromModule.Version = {{1, 1, 0, 5, 0}};
    uint32_t mask = 0x200;
    SystemLogCapture system;
    EXPECT_EQ(_VemUpdateIdeepromModule(device(), &mask), 0u);
    const std::string systemLog = system.Stop();
    EXPECT_TRUE(Contains(systemLog, "ID EEPROM update successful " + kWhere)) << systemLog;
    EXPECT_TRUE(Contains(systemLog, "  Updated from 1.0.2.0 to 1.1.0.5")) << systemLog;
    // The image went in, and what follows it in the ID EEPROM was left as it was.
    EXPECT_EQ(std::vector<uint8_t>(gFake.idEeprom.begin(), gFake.idEeprom.begin() + 48),
              std::vector<uint8_t>(48, 0x3C));
    // Byte 48 is the first one behind the 48-byte image and still holds the fill value from
    // SetUp().
    EXPECT_EQ(gFake.idEeprom[48], 0xEE);
    EXPECT_EQ(gFake.idReads, 1) << "read back once to verify";
    EXPECT_EQ(device()->IdeepromModule.ModuleState.State, VEM_MODULE_DONE);
    EXPECT_EQ(device()->IdeepromModule.ModuleState.Result, 0u);
    EXPECT_EQ(device()->IdeepromModule.Image.Buffer, nullptr) << "the image lives for the step only";
}

// Whatever goes wrong, the step returns 6 and stores 6. In the last case the right bytes are in
// the ID EEPROM, but a write that could not be verified counts as failed.
TEST_F(ModuleSteps, AFailedIdEepromWriteOrVerificationEndsInState5WithResult6) {
    struct Case {
        const char* name;
        KOR_STATUS write;
        bool corrupts;
        KOR_STATUS read;
    } cases[] = {
        {"write refused", KOR_FLASH_WRITE_FAILED, false, KOR_SUCCESS},
        {"a byte written wrong", KOR_SUCCESS, true, KOR_SUCCESS},
        {"read back fails", KOR_SUCCESS, false, KOR_FLASH_READ_FAILED},
    };
    for (const Case& c : cases) {
        // All three answers are set in every case, so nothing carries over from the one before.
        gFake.idWrite = c.write;
        gFake.idWriteCorrupts = c.corrupts;
        gFake.idRead = c.read;
        IdeepromImage(48, 0x3C);
        // The previous case left the modules skipped with this very reason. Unless they were made
        // due again, the check on the NVM module could pass without the step having done anything.
        AllModulesDue();
        uint32_t mask = 0x200 | 0x2;
        EXPECT_EQ(_VemUpdateIdeepromModule(device(), &mask), 6u) << c.name;
        EXPECT_EQ(device()->IdeepromModule.ModuleState.State, VEM_MODULE_DONE) << c.name;
        EXPECT_EQ(device()->IdeepromModule.ModuleState.Result, 6u) << c.name;
        EXPECT_EQ(device()->NvmModule.ModuleState.Reason, VEM_SKIP_MODULE_FAILED) << c.name;
        EXPECT_TRUE(Contains(Log(), "Error:   \tID EEPROM update failed.\n")) << c.name;
    }
}

// Calls the write itself and not the step around it, so the log holds no started or successful
// lines.
TEST_F(ModuleSteps, IdEepromWithoutVerificationOrWithoutFamilySupport) {
    IdeepromImage(48, 0x3C);
    VemSetOptionFlags(VEM_OPTION_SKIP_VERIFICATION);
    gFake.idWriteCorrupts = true;  // not seen: nothing is read back
    EXPECT_EQ(_VemUpdateIdeeprom(device()), 0u);
    EXPECT_EQ(gFake.idReads, 0);
    EXPECT_EQ(Log(), "\tID EEPROM verification skipped.\n");
    // The option flags are global, so the flag is taken back before the second half.
    VemClearOptionFlags(VEM_OPTION_SKIP_VERIFICATION);

    // A family without an ID EEPROM: done at once, nothing written.
    gFake.ideepromSupported = false;
    // The first half stored an image here. Filling it again lets the last comparison prove that
    // nothing was written.
    gFake.idEeprom.assign(64, 0xEE);
    // The result starts at 7, so the 0 found afterwards must have been stored by the call.
    device()->IdeepromModule.ModuleState = {VEM_MODULE_UPDATE_REQUIRED, 0, 7};
    EXPECT_EQ(_VemUpdateIdeeprom(device()), 0u);
    EXPECT_EQ(device()->IdeepromModule.ModuleState.State, VEM_MODULE_DONE);
    EXPECT_EQ(device()->IdeepromModule.ModuleState.Result, 0u);
    EXPECT_EQ(gFake.idEeprom, std::vector<uint8_t>(64, 0xEE));
}

TEST_F(ModuleSteps, TheIdEepromImageIsTheWholeFileInBytes) {
    VEM_IMAGE_HANDLE image = {};
    EXPECT_EQ(_VemCreateIdeepromImage(nullptr, &image), 101u);
    // An odd length shows that the size is counted in bytes and not rounded to words; index 44 is
    // then the last byte.
    IdeepromImage(45, 0x11);
    ASSERT_EQ(_VemCreateIdeepromImage(device(), &image), 0u);
    EXPECT_EQ(image.ImageType, VEM_IMAGE_ID_EEPROM);
    EXPECT_EQ(image.PayloadSize, 45u);
    EXPECT_EQ(image.Payload[44], 0x11);
    // The handle is used again below, so its buffer has to be given back first.
    _VemReleaseImageHandle(&image);
    snprintf(device()->IdeepromModule.ImagePath, VEM_PATH_SIZE, "%s", (tmp_.str() + "/missing.bin").c_str());
    EXPECT_NE(_VemCreateIdeepromImage(device(), &image), 0u);
    // A failed call leaves no buffer behind, so there is nothing to release.
    EXPECT_EQ(image.Buffer, nullptr);
}

TEST_F(ModuleSteps, AFailedRoWriteEndsInState5WithResult6) {
    const std::string ro = WriteFile("ro.bin", std::vector<uint8_t>(64, 0x5A));
    snprintf(device()->RoModule.ImagePath, VEM_PATH_SIZE, "%s", ro.c_str());
    gFake.roWrite = KOR_FLASH_WRITE_FAILED;
    uint32_t mask = 0x20;
    SystemLogCapture system(LOG_ERR);
    EXPECT_EQ(_VemUpdateRoModule(device(), &mask), 6u);
    EXPECT_TRUE(Contains(system.Stop(), "RO Module update failed " + kWhere));
    EXPECT_EQ(device()->RoModule.ModuleState.State, VEM_MODULE_DONE);
    EXPECT_EQ(device()->RoModule.ModuleState.Result, 6u);

    // Without an adapter nothing is built or written.
    KOR_ADAPTER_HANDLE handle = node_.AdapterHandle;
    // Only the handle is taken away; the image path and the fake's answer stay as they were. The
    // code 8 therefore comes from the missing adapter, and it replaces the result 6 of the first
    // half.
    node_.AdapterHandle = nullptr;
    // The refused write above left its bytes in the fake, which would spoil the check for an empty
    // buffer.
    gFake.roWritten.clear();
    VEM_IMAGE_HANDLE image = {};
    EXPECT_EQ(_VemCreateRoImage(device(), &image), 8u);
    EXPECT_EQ(_VemUpdateRoTrailer(device()), 8u);
    EXPECT_EQ(device()->RoModule.ModuleState.Result, 8u);
    EXPECT_TRUE(gFake.roWritten.empty());
    node_.AdapterHandle = handle;
}

// Runs the test body in a fresh current folder, restoring the previous one afterwards.
class InFolder {
public:
    // The old folder is saved in the initialiser, before the body changes it. The current folder
    // belongs to the whole process, so the destructor has to put it back even when the test
    // returns early.
    explicit InFolder(const std::string& folder) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~InFolder() { std::filesystem::current_path(saved_); }

private:
    std::filesystem::path saved_;
};

TEST_F(ModuleSteps, ADebugCopyOfTheNvmImageIsLeftEvenWhenTheWriteFails) {
    std::vector<uint8_t> bytes(4096);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The pattern repeats only every 256 bytes, so a copy taken from the wrong offset differs.
        // Byte 16, where the payload starts, is 112.
        bytes[i] = (uint8_t)(i * 7);
    }
    VEM_IMAGE_HANDLE image = {};
    image.ImageType = VEM_IMAGE_FLASH;
    // The vector owns these bytes, so this handle is not passed to _VemReleaseImageHandle().
    image.Buffer = bytes.data();
    image.BufferSize = (uint32_t)bytes.size();
    image.Payload = bytes.data() + 16;  // a header in front is not part of the copy
    image.PayloadSize = (uint32_t)bytes.size() - 16;
    const std::string folder = tmp_.str() + "/run";
    std::filesystem::create_directory(folder);
    // The copy has a relative name and lands in the current folder, so the test moves into one of
    // its own.
    InFolder in(folder);

    gFake.nvmImage = 6;
    EXPECT_EQ(_VemUpdateNvmImage(device(), nullptr, image), 6u);
    EXPECT_FALSE(std::filesystem::exists("lumora_nvm.bin")) << "no copy without the option";

    VemSetOptionFlags(VEM_OPTION_DEBUG_SAVE_IMAGE);
    EXPECT_EQ(_VemUpdateNvmImage(device(), nullptr, image), 6u);
    // Both failing calls reached the family's write, with the option and without it.
    EXPECT_EQ(gFake.nvmImageWrites, 2);
    // The copy is the payload alone: 4080 of the 4096 bytes, from offset 16 on.
    EXPECT_EQ(lumora_test::readFile("lumora_nvm.bin"), std::string(bytes.begin() + 16, bytes.end()));

    // A family without the write: nothing written, no copy.
    std::filesystem::permissions("lumora_nvm.bin", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    std::filesystem::remove("lumora_nvm.bin");
    // The option is still set, so it is the empty table entry that prevents the copy. The call
    // answers 100.
    device()->KfoFunctions.VemFuncUpdateNvmImage = nullptr;
    EXPECT_EQ(_VemUpdateNvmImage(device(), nullptr, image), 100u);
    EXPECT_FALSE(std::filesystem::exists("lumora_nvm.bin"));
}

// Unlike the steps above, this one puts its result and version lines into the tool log as well, so
// no system log is captured.
TEST_F(ModuleSteps, TheOptionRomStepLogsItsLinesAndRebuildsTheMaskAfterAFailure) {
    // Printed in hexadecimal without leading zeros: 0x01030000 becomes 1030000.
    device()->OromModule.Civd = 0x01030000;
    device()->OromModule.ImageCivd = 0x01040010;
    uint32_t mask = 0x4;
    EXPECT_EQ(_VemUpdateOromModule(device(), &mask), 0u);
    EXPECT_EQ(Log(), "\tOROM update started.\n\tOROM update successful.\nOROM update successful for "
                     "[00:175:00:00] - \n  Updated from 1030000 to 1040010\n");
    EXPECT_EQ(mask, 0x4u);

    AllModulesDue();
    gFake.orom = 6;
    mask = 0x4 | 0x40 | 0x10;
    EXPECT_EQ(_VemUpdateOromModule(device(), &mask), 6u);
    EXPECT_EQ(Log(), std::string("\tOROM update started.\nError:   \tOROM update failed.\nError:   OROM update failed "
                                 "for [00:175:00:00] - \nError:   ") +
                         VemGetMessage(VEM_MESSAGES_EXIT_CODES, 6) + "\n");
    EXPECT_EQ(mask, 0x10u);
    EXPECT_EQ(device()->NetlistModule.ModuleState.Reason, VEM_SKIP_MODULE_FAILED);

    // A family without an option-ROM write answers 100; its step lines stay hidden when the
    // family has no option ROM at all.
    gFake.oromSupported = false;
    // With the entry empty the step answers 100. The failure line still appears, but neither step
    // lines nor an exit-code text go with it.
    device()->KfoFunctions.VemFuncUpdateOrom = nullptr;
    mask = 0x4;
    EXPECT_EQ(_VemUpdateOromModule(device(), &mask), 100u);
    EXPECT_EQ(Log(), "Error:   OROM update failed for [00:175:00:00] - \n");
}

TEST_F(ModuleSteps, ShadowRamIsSupportedOverDevlinkOrWhenTheEepromWordsLiveInFlash) {
    // Fetched once before the loop, because some cases clear the handle it is looked up by.
    KorAdapter* record = _KorGetAdapterFromHandle(node_.AdapterHandle);
    // Devlink is enough on its own, even with no adapter. Otherwise both an adapter and type 2 are
    // needed: types 0, 1 and 3 fail, and so does type 2 without an adapter.
    struct Case {
        uint8_t devlink;
        uint32_t eepromType;
        bool adapter;
        bool expected;
    } cases[] = {
        {0, 2, true, true}, {0, 1, true, false}, {0, 0, true, false},  {0, 3, true, false},
        {1, 1, true, true}, {1, 1, false, true}, {0, 2, false, false},
    };
    KOR_ADAPTER_HANDLE handle = node_.AdapterHandle;
    for (const Case& c : cases) {
        function_.UsesDevlink = c.devlink;
        record->EepromInfo.Type = c.eepromType;
        node_.AdapterHandle = c.adapter ? handle : nullptr;
        EXPECT_EQ(_VemIsShadowRamSupported(device()), c.expected)
            << (int)c.devlink << " " << c.eepromType << " " << c.adapter;
    }
    node_.AdapterHandle = handle;
    function_.UsesDevlink = 0;
    EXPECT_FALSE(_VemIsShadowRamSupported(nullptr));
}

#if defined(KOR_TRACK_ALLOCATIONS)
// Every allocation of the ID EEPROM and RO writes failing in turn (once, and from then on):
// each gives back what it took, never reports a failed or unverified write as a success, and
// a write that reports success has put the whole image in.
class ModuleStepSweep : public ModuleSteps, public ::testing::WithParamInterface<bool> {};

TEST_P(ModuleStepSweep, EveryAllocationFailingInTurn) {
    IdeepromImage(48, 0x3C);
    const std::string ro = WriteFile("ro.bin", std::vector<uint8_t>(64, 0x5A));
    snprintf(device()->RoModule.ImagePath, VEM_PATH_SIZE, "%s", ro.c_str());
    lumora_test::SweepScenario scenario;
    // Runs ahead of each attempt. Bytes left by an earlier good write would otherwise let a false
    // success pass the comparisons below.
    scenario.prepare = [&] {
        gFake.idEeprom.assign(64, 0xEE);
        gFake.roWritten.clear();
    };
    scenario.run = [&]() -> KOR_STATUS {
        uint32_t mask = 0x200 | 0x20;
        VEM_STATUS status = _VemUpdateIdeepromModule(device(), &mask);
        if (status == 0) {
            EXPECT_EQ(std::vector<uint8_t>(gFake.idEeprom.begin(), gFake.idEeprom.begin() + 48),
                      std::vector<uint8_t>(48, 0x3C));
        }
        // The stored result is 6 for any failure, even where the returned status is another code
        // such as 103.
        EXPECT_EQ(device()->IdeepromModule.ModuleState.Result, status == 0 ? 0u : 6u);
        // A failed ID EEPROM step rebuilds the mask, so the RO step gets a fresh one.
        mask = 0x20;
        // Runs whatever became of the first step, so its allocations are swept too. The first
        // failure is the one reported.
        const VEM_STATUS ro = _VemUpdateRoModule(device(), &mask);
        if (ro == 0) {
            EXPECT_EQ(gFake.roWritten, std::vector<uint8_t>(64, 0x5A));
        }
        return status != 0 ? status : ro;
    };
    const lumora_test::SweepReport report =
        lumora_test::SweepFaults(*std::make_unique<lumora_test::AllocationFault>(GetParam()), scenario);
    EXPECT_GT(report.statuses.count(103u), 0u) << "a write that cannot allocate says so";
}

INSTANTIATE_TEST_SUITE_P(Faults, ModuleStepSweep, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "FromThenOn" : "Once");
});
#endif

}  // namespace
