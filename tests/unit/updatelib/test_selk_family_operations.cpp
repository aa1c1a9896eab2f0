// The 40-gigabit family's filler by MAC type, firmware mode and access mode, and its update
// operations over an adapter held in memory: the safe module configuration of the 0x158A
// device under the access layer's module-support override, the NVM write on a copy of the
// image, the update-sequence bracket and the 0x50003 flash step's readiness rule.
#include <cstring>
#include <vector>

#include "selk_mac_types.h"
#include "adapters/kfo_fill_internal.h"
#include "adapters/vem_gen_update.h"
#include "adapters/vem_nvm_operations.h"
#include "families/selk/vem_selk_family.h"
#include "families/selk/vem_selk_operations.h"
#include "families/selk/vem_selk_recovery.h"
#include "core/vem_options.h"
#include "devices/vem_device_init.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "messages/vem_messages.h"
#include "modules/vem_orom.h"
#include "preserve/preserve_internal.h"
#include "recovery/vem_recovery.h"
#include "test_selk_family_fixture.h"

namespace selk_operations_test {

using selkfamily::adapter;
using selkfamily::SelkFamilyTest;

// Reads an operation by its slot number, so that the tables below can pair slot numbers with
// expected pointers and compare them as plain addresses. An empty slot reads as null.
void* Slot(const VEM_DEVICE& device, uint32_t slot) { return _VemGetKfoSlot(&device.KfoFunctions, slot); }
template <typename F>
void* Op(F* function) {
    // The operations have different signatures, so they are brought to one pointer type before
    // they can share a table column. C++ leaves function-to-object pointer casts to the
    // implementation, so this relies on a platform that supports them.
    return reinterpret_cast<void*>(function);
}

// The rules alone, on a device record of their own, by MAC type, mode flags and access mode.
struct FillCase {
    KOR_MAC_TYPE macType;
    uint32_t flags;
    uint32_t accessMode;
    // A row lists just the slots it is about, and a slot left out is not checked. A null operation
    // is a real expectation: the rules must leave that slot empty for this MAC type and mode.
    std::vector<std::pair<uint32_t, void*>> slots;  // slot -> operation (NULL: empty)
};
// Applies the family's rules straight to a context made from each row, with no adapter opened. The
// first two rows differ in MAC type alone, the third repeats 0x50001 in recovery mode, and the
// last two vary the access mode.
TEST(SelkFill, SlotsByMacTypeAndMode) {
    const FillCase cases[] = {
        {0x50001,
         0,
         0,
         {{VEM_KFO_SLOT_InventoryFlash, Op(_VemGenInventoryNvm)},
          {VEM_KFO_SLOT_UpdateNvmImage, Op(_VemSelkUpdateNvmImage)},
          {VEM_KFO_SLOT_UpdateFlash, Op(_VemSelkUpdateFlash)},
          {VEM_KFO_SLOT_PrepareModuleUpdate, Op(_VemSelkPrepareUpdateSequence)},
          {VEM_KFO_SLOT_CompleteModuleUpdate, Op(_VemSelkCompleteUpdateSequence)},
          {VEM_KFO_SLOT_IsRoModuleSupported, Op(_VemSelkIsRoModuleSupported)},
          {VEM_KFO_SLOT_GetMaskForExtendedSecurityModule, Op(_VemSelkGetMaskForExtendedSecurityModule)},
          {VEM_KFO_SLOT_VerifyNvm, Op(_VemSelkVerifyNvm)},
          {VEM_KFO_SLOT_ValidateBaseDriverVersion, Op(_VemSelkValidateBaseDriverVersion)},
          {VEM_KFO_SLOT_ValidateDeviceUpdateReadiness, Op(_VemSelkValidateDeviceUpdateReadiness)},
          {VEM_KFO_SLOT_ReadMinSrev, Op(_VemSelkReadMinSrev)},
          {VEM_KFO_SLOT_IsSamePhy, nullptr},
          {VEM_KFO_SLOT_CheckVpdIntegrity, nullptr},
          {VEM_KFO_SLOT_CheckImageFwApiVersion, nullptr},
          {VEM_KFO_SLOT_IsResetSupported, Op(_VemSelkIsResetSupported)}}},
        {0x50003,
         0,
         0,
         {{VEM_KFO_SLOT_InventoryFlash, Op(_VemQrnInventoryNvm)},
          {VEM_KFO_SLOT_UpdateNvmImage, Op(_VemGenUpdateNvmImage)},
          {VEM_KFO_SLOT_UpdateFlash, Op(_VemQrnUpdateFlash)},
          {VEM_KFO_SLOT_PrepareModuleUpdate, nullptr},
          {VEM_KFO_SLOT_CompleteModuleUpdate, nullptr},
          {VEM_KFO_SLOT_IsRoModuleSupported, Op(_VemGenIsRoModuleSupported)},
          {VEM_KFO_SLOT_GetMaskForExtendedSecurityModule, Op(_VemQrnGetMaskForExtendedSecurityModule)},
          {VEM_KFO_SLOT_IsSamePhy, Op(_VemSelkIsSamePhy)},
          {VEM_KFO_SLOT_VerifyNvm, Op(_VemSelkVerifyNvm)}}},
        {0x50001,
         VEM_INIT_FLAG_RECOVERY_MODE,
         0,
         {{VEM_KFO_SLOT_UpdateFlash, Op(_VemGenUpdateFlash)},
          {VEM_KFO_SLOT_ReadETrackId, Op(_VemGenReadETrackId)},
          {VEM_KFO_SLOT_GetVpdOffsetFromBuffer, Op(_VemGenGetVpdOffsetFromBuffer)},
          {VEM_KFO_SLOT_CreateNvmImage, Op(_VemGenRecoveryCreateNvmImage)},
          {VEM_KFO_SLOT_InventoryFlash, Op(_VemGenRecoveryInventoryNvm)},
          {VEM_KFO_SLOT_UpdateNvmImage, Op(_VemSelkRecoveryNvmImage)},
          {VEM_KFO_SLOT_ReadPbaFromDevice, Op(_VemSelkReadPbaFromSecureArea)},
          {VEM_KFO_SLOT_ReadMacAddressFromSecureArea, Op(_VemSelkReadMacAddressFromSecureArea)},
          {VEM_KFO_SLOT_ReadETrackIdFromSecureArea, Op(_VemSelkReadETrackIdFromSecureArea)},
          {VEM_KFO_SLOT_ValidateManufacturingData, Op(_VemSelkValidateManufacturingData)},
          {VEM_KFO_SLOT_ValidateImageSignature, Op(_VemGenRecoveryValidateImageSignature)},
          {VEM_KFO_SLOT_ValidateImageForUpdate, nullptr},
          {VEM_KFO_SLOT_PrepareModuleUpdate, nullptr},
          {VEM_KFO_SLOT_ValidateBaseDriverVersion, nullptr},
          {VEM_KFO_SLOT_VerifyNvm, nullptr},
          {VEM_KFO_SLOT_GetNParStatus, Op(_VemSelkGetNParStatus)},
          {VEM_KFO_SLOT_GetETrackIdFromBuffer, Op(_VemSelkGetETrackIdFromBuffer)}}},
        {0x50001,
         0,
         2,
         {{VEM_KFO_SLOT_InventoryDeviceOrom, Op(_VemGenInventoryOromOnDevice)},
          {VEM_KFO_SLOT_GetOromImageCombi, Op(_VemGenGetOromImageCombiLimitedFlashAccess)},
          {VEM_KFO_SLOT_CheckPhyAccessPossibility, nullptr}}},
        {0x50003,
         0,
         1,
         {{VEM_KFO_SLOT_InventoryDeviceOrom, Op(_VemGenInventoryOromCombo)},
          {VEM_KFO_SLOT_CheckPhyAccessPossibility, Op(_VemSelkCheckPhyAccessPossibility)},
          {VEM_KFO_SLOT_CheckImageFwApiVersion, Op(_VemSelkCheckFwApiVersion)}}},
    };
    for (const FillCase& c : cases) {
        // A new zeroed record for each row. With a shared one, an operation left by an earlier row
        // could satisfy a later row or make a slot that must be empty look filled.
        VEM_DEVICE device = {};
        VEM_KFO_FILL_CONTEXT context = {};
        context.Device = &device;
        context.MacType = c.macType;
        context.Flags = c.flags;
        context.AccessMode = c.accessMode;
        _VemApplyKfoRules(&context, _VemGetKfoFamilyTable(KOR_SELK_MODULE_ID));
        for (const auto& [slot, operation] : c.slots) {
            EXPECT_EQ(Slot(device, slot), operation) << std::hex << "MAC type 0x" << c.macType << " flags " << c.flags
                                                     << " access " << c.accessMode << std::dec << " slot " << slot;
        }
    }
}

// The VPD check is chosen when the table is filled: setting the option later changes nothing.
TEST(SelkFill, VpdIntegrityOnlyWhileTheOptionIsSetAtFillTime) {
    VEM_DEVICE device = {};
    VEM_KFO_FILL_CONTEXT context = {};
    context.Device = &device;
    context.MacType = 0x50001;
    // The option flags belong to the process and not to the device, so the test clears them itself
    // before the first fill and does not count on what ran before.
    VemClearOptionFlags(VEM_OPTION_CHECK_VPD_INTEGRITY);
    _VemApplyKfoRules(&context, _VemGetKfoFamilyTable(KOR_SELK_MODULE_ID));
    VemSetOptionFlags(VEM_OPTION_CHECK_VPD_INTEGRITY);
    EXPECT_EQ(Slot(device, VEM_KFO_SLOT_CheckVpdIntegrity), nullptr);
    // Filling the same device again picks the option up: the slot that was null after the first
    // fill now holds the check. Without this step the null above could also mean that the rule
    // never matches.
    _VemApplyKfoRules(&context, _VemGetKfoFamilyTable(KOR_SELK_MODULE_ID));
    EXPECT_EQ(Slot(device, VEM_KFO_SLOT_CheckVpdIntegrity), Op(_VemGenCheckVpdIntegrity));
    context.Flags = VEM_INIT_FLAG_RECOVERY_MODE;
    // The first device already holds the check from the second fill, so recovery mode needs a
    // record of its own to show an empty slot. The option is still set here, which leaves the mode
    // as the one reason for the null.
    VEM_DEVICE recovery = {};
    context.Device = &recovery;
    _VemApplyKfoRules(&context, _VemGetKfoFamilyTable(KOR_SELK_MODULE_ID));
    EXPECT_EQ(Slot(recovery, VEM_KFO_SLOT_CheckVpdIntegrity), nullptr) << "normal mode only";
    VemClearOptionFlags(VEM_OPTION_CHECK_VPD_INTEGRITY);
}

class SelkOperations : public SelkFamilyTest {};

// The filler over an opened adapter: the MAC type read from it, and the family's preserve
// routines installed in the engine; without an adapter only recovery mode fills.
TEST_F(SelkOperations, FillerReadsTheAdapterAndInstallsThePreserveRoutines) {
    // The test gives the filler no MAC type. Finding _VemQrnUpdateFlash in the slot below, and not
    // the 0x50001 operation, shows that the type came from the adapter.
    adapter().macType = 0x50003;
    ASSERT_NO_FATAL_FAILURE(Open());
    // The preserve routines are shared by the process. Clearing them first means that what is
    // found after the fill was installed by it and not left by another test.
    VemSetFamilyPreserveRoutines(nullptr);
    ASSERT_EQ(_VemInitializeKfoFunctions(device_, 0), 0u);
    EXPECT_EQ(Slot(*device_, VEM_KFO_SLOT_UpdateFlash), Op(_VemQrnUpdateFlash));
    // Code 11 stands for one routine out of the function-code table and PortMacAddress for the
    // separate entry. Both are read back through the engine, so this checks the installation and
    // not just the slots of the device.
    EXPECT_EQ(_VemFamilyRoutines().FunctionByCode[11], &_VemSelkPreservePfAllocations);
    EXPECT_EQ(_VemFamilyRoutines().PortMacAddress, &_VemSelkPreservePortMacAddress);
    VemSetFamilyPreserveRoutines(nullptr);

    // A record with no adapter behind it. The normal fill needs the MAC type, so it fails and must
    // leave the slots empty. The recovery fill then succeeds on the same record and installs the
    // generic flash step.
    VEM_DEVICE bare = {};
    EXPECT_EQ(_VemFillKfoFromFamilyTable(_VemGetKfoFamilyTable(KOR_SELK_MODULE_ID), &bare, 0), VEM_DEVICE_ERROR);
    EXPECT_EQ(Slot(bare, VEM_KFO_SLOT_UpdateFlash), nullptr);
    EXPECT_EQ(_VemFillKfoFromFamilyTable(_VemGetKfoFamilyTable(KOR_SELK_MODULE_ID), &bare, VEM_INIT_FLAG_RECOVERY_MODE),
              0u);
    EXPECT_EQ(Slot(bare, VEM_KFO_SLOT_UpdateFlash), Op(_VemGenUpdateFlash));
    EXPECT_EQ(_VemFillKfoFromFamilyTable(_VemGetKfoFamilyTable(KOR_SELK_MODULE_ID), nullptr, 0),
              VEM_STATUS_BAD_PARAMETER);
    // The fills above change state that outlives this test, so both the preserve and the recovery
    // routines are put back to none for the tests that follow.
    VemSetFamilyPreserveRoutines(nullptr);
    VemClearRecoveryRoutines();
}

// Device 0x158A: modules 9, 12 and 32 by their pointer words; 0x83B4 marks the module.
struct SafeCase {
    uint16_t pointer9;
    uint16_t pointer12;
    uint16_t pointer32;
    VEM_STATUS status;
    // Module ids in the order in which they must be rewritten. The comparison is between vectors,
    // so 9 then 12 passes and 12 then 9 does not.
    std::vector<uint32_t> rewrites;
};
TEST_F(SelkOperations, SafeModuleConfigurationByPointerWords) {
    // With the mark on all three pointer words there is nothing to rewrite. With 32 alone marked,
    // module 12 is rewritten. With 9 alone marked, 9 and then 12 are rewritten. With no mark at
    // all the layout is not recognised and the call fails before any rewrite.
    const SafeCase cases[] = {
        {0x83B4, 0x83B4, 0x83B4, 0, {}},
        {0x0100, 0x0200, 0x83B4, 0, {12}},
        {0x83B4, 0x0200, 0x0300, 0, {9, 12}},
        {0x0100, 0x0200, 0x0300, VEM_DEVICE_ERROR, {}},
    };
    ASSERT_NO_FATAL_FAILURE(Open(0x158A));
    for (const SafeCase& c : cases) {
        // The layout is set up anew for each row, because a rewrite may change what the adapter
        // holds. Module 9's pointer lies at word 0x1A, 12's at 0x1B and 32's at 0x1C, and the
        // row's values go into those words.
        adapter().modulePointers = {{9, 0x1A}, {12, 0x1B}, {32, 0x1C}};
        adapter().moduleSizes = {{9, 0x100}, {12, 0x80}, {32, 0x40}};
        adapter().words = {{0x1A, c.pointer9}, {0x1B, c.pointer12}, {0x1C, c.pointer32}};
        // With the adapter refusing these modules, the rewrites expected in the second and third
        // rows can succeed only while the override is on. The check at the end of the loop then
        // shows that it was taken off, also after the failing row.
        adapter().supportedModules = {};  // the adapter's own check refuses all three
        adapter().rewrites.clear();
        EXPECT_EQ(_VemSelkPrepareSafeModuleConfiguration(device_), c.status) << std::hex << c.pointer9;
        EXPECT_EQ(adapter().rewrites, c.rewrites) << std::hex << c.pointer9;
        EXPECT_FALSE(KorIsFlashModuleSupported(handle(), 12)) << "the override is off again";
    }
}

// A failure midway (module 9 rewritten, module 12 refused) leaves the adapter answering as
// before; another device id is not concerned at all.
TEST_F(SelkOperations, SafeModuleConfigurationFailureLeavesTheAdapterAsBefore) {
    ASSERT_NO_FATAL_FAILURE(Open(0x158A));
    adapter().modulePointers = {{9, 0x1A}, {12, 0x1B}, {32, 0x1C}};
    // Module 32 gets no size and just module 9's pointer word has a value, 0x83B4. That is the
    // layout in which 9 is rewritten first and 12 second, so the refusal of 12 falls in the middle
    // of the work.
    adapter().moduleSizes = {{9, 0x100}, {12, 0x80}};
    adapter().words = {{0x1A, 0x83B4}};
    // The adapter supports module 9 by its own check. After the call 9 must answer true and 12 and
    // 32 false, which tells the adapter's own answers apart from an override that says yes or no
    // to everything.
    adapter().supportedModules = {9};
    adapter().failRewriteOf = 12;
    adapter().rewriteAnswer = 0xC86A2000;
    // The operation pointer is kept from before the call, so that the test can require the very
    // same function back in place and not merely one that gives similar answers.
    const KOR_SLOT_IsFlashModuleSupported before =
        _KorGetAdapterFromHandle(handle())->Operations.IsFlashModuleSupported;
    // The adapter's own code 0xC86A2000 does not reach the caller: a refused rewrite is reported
    // as VEM_UPDATE_ERROR. The rewrite of module 9 had already gone through by then, so the list
    // holds 9 alone.
    EXPECT_EQ(_VemSelkPrepareSafeModuleConfiguration(device_), VEM_UPDATE_ERROR);
    EXPECT_EQ(adapter().rewrites, std::vector<uint32_t>{9});
    EXPECT_EQ(_KorGetAdapterFromHandle(handle())->Operations.IsFlashModuleSupported, before);
    EXPECT_TRUE(KorIsFlashModuleSupported(handle(), 9));
    EXPECT_FALSE(KorIsFlashModuleSupported(handle(), 12));
    EXPECT_FALSE(KorIsFlashModuleSupported(handle(), 32));

    // The device id is changed on the adapter that is already open, so the same call now takes the
    // path for other devices: it returns 0 without looking at the layout or rewriting a module.
    function()->Node->Device.DeviceId = 0x1583;
    adapter().rewrites.clear();
    adapter().words.clear();  // no layout at all: a concerned device would fail
    EXPECT_EQ(_VemSelkPrepareSafeModuleConfiguration(device_), 0u);
    EXPECT_TRUE(adapter().rewrites.empty());
}

// Without an adapter the setter reports the bad handle, while the query has no status to return
// and answers false, as it would for an unsupported module.
TEST_F(SelkOperations, OverrideIsRefusedForABadHandle) {
    EXPECT_EQ(KorSetFlashModuleSupportOverride(nullptr, true), KOR_INVALID_ADAPTER_HANDLE);
    EXPECT_FALSE(KorIsFlashModuleSupported(nullptr, 0));
}

// The adapter's read-only words for the NVM writes below, and a whole shadow RAM (0xAB words)
// with no section behind the image's pointers.
const std::map<uint32_t, uint16_t> kReadOnlyWordsOnTheAdapter = {
    {0, 0x1111}, {1, 0x2222}, {2, 0x3333}, {0x2F, 0x4444}, {0x48, 0x0900}};
// Builds 0x10000 bytes, which is 0x8000 words, that read 0xABAB apart from five pointer words.
// Those get 0x7FFF, the value for a pointer that is not set. Left at 0xABAB they would not read as
// unset, and the write would look for sections behind them.
std::vector<uint8_t> ShadowRamWithoutSections() {
    std::vector<uint8_t> bytes(0x10000, 0xAB);
    for (uint32_t pointer : {0x06u, 0x0Au, 0x0Du, 0x3Au, 0x3Eu}) {
        // Words are stored low byte first, so word 0x06 lies in bytes 12 and 13, and 0xFF followed
        // by 0x7F reads as 0x7FFF.
        bytes[2 * pointer] = 0xFF;
        bytes[2 * pointer + 1] = 0x7F;
    }
    return bytes;
}

// The NVM write works on a copy: the adapter's read-only words go into what is written, the
// caller's image stays as it was, and the write returns after the firmware's 10 seconds.
TEST_F(SelkOperations, NvmWriteKeepsReadOnlyWordsOnACopyAndWaits) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(_VemInitializeKfoFunctions(device_, 0), 0u);
    adapter().words = kReadOnlyWordsOnTheAdapter;
    std::vector<uint8_t> bytes = ShadowRamWithoutSections();
    VEM_IMAGE_HANDLE image = {};
    image.ImageType = VEM_IMAGE_FLASH;
    // The vector owns these bytes, so the handle only borrows them and is not released in this
    // test. Payload equals Buffer because no header precedes the shadow RAM.
    image.Buffer = bytes.data();
    image.BufferSize = (uint32_t)bytes.size();
    image.Payload = bytes.data();
    image.PayloadSize = (uint32_t)bytes.size();
    const std::vector<uint8_t> original = bytes;
    // Time stamps count nanoseconds, so 10,000,000,000 of them make the 10 seconds. The clock is
    // virtual, so the wait is measured without the test really sleeping.
    const uint64_t before = KorGetTimeStamp();
    ASSERT_EQ(_VemSelkUpdateNvmImage(device_, nullptr, image), 0u) << Log();
    EXPECT_GE(KorGetTimeStamp() - before, 10000000000ull) << "10 s on the virtual clock";
    EXPECT_EQ(bytes, original) << "the caller's image is not changed";
    ASSERT_EQ(adapter().writes, 1u);
    ASSERT_EQ(adapter().written.size(), bytes.size());
    // Puts a word of the written bytes together, low byte first. Word 0x2F comes from bytes 0x5E
    // and 0x5F.
    const auto word = [&](uint32_t w) {
        return (uint16_t)(adapter().written[2 * w] | adapter().written[2 * w + 1] << 8);
    };
    EXPECT_EQ(word(0), 0x1111u);
    EXPECT_EQ(word(2), 0x3333u);
    EXPECT_EQ(word(0x2F), 0x4444u) << "full set: the security check is on";
    // Word 3 is not a read-only word, so it must still carry the image's filler. This catches a
    // write that takes more from the adapter than it should.
    EXPECT_EQ(word(3), 0xABABu);
}

// The write of an image built for it puts the read-only words into that image, no copy: what
// was written is the image as the write left it, and a shared image gets a buffer of its own
// first, so that the file's bytes stay as they were.
TEST_F(SelkOperations, BuiltImageWriteKeepsReadOnlyWordsInTheImageItself) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(_VemInitializeKfoFunctions(device_, 0), 0u);
    adapter().words = kReadOnlyWordsOnTheAdapter;
    std::vector<uint8_t> bytes = ShadowRamWithoutSections();
    const std::vector<uint8_t> original = bytes;
    const auto word = [](const uint8_t* at, uint32_t w) { return (uint16_t)(at[2 * w] | at[2 * w + 1] << 8); };
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "a shared image" : "an image of its own");
        // The adapter is the same in both rounds, so its counter starts again; otherwise the
        // second round would see 2 writes.
        adapter().writes = 0;
        VEM_IMAGE_HANDLE image = {};
        image.ImageType = VEM_IMAGE_FLASH;
        // The handle owns this buffer, unlike the vector in the test above: the write may replace
        // it and _VemReleaseImageHandle gives it up at the end. It therefore has to come from the
        // library's allocator.
        image.Buffer = static_cast<uint8_t*>(KOR_ALLOCATE(original.size()));
        ASSERT_NE(image.Buffer, nullptr);
        memcpy(image.Buffer, original.data(), original.size());
        if (shared) {
            // One holder for the handle, one for the test, which reads the bytes after.
            ASSERT_EQ(_VemShareImageBytes(image.Buffer, (uint32_t)original.size()), 0u);
            _VemRetainImageFile(image.Buffer);
        }
        image.BufferSize = (uint32_t)original.size();
        image.Payload = image.Buffer;
        image.PayloadSize = (uint32_t)original.size();
        // The address is kept to tell a write in place from a write into a new buffer. In the
        // unshared round it is dead once the handle is released, so the bytes behind it are read
        // later in the shared round alone.
        const uint8_t* given = image.Buffer;
        ASSERT_EQ(_VemSelkWriteBuiltNvmImage(device_, nullptr, &image), 0u) << Log();
        EXPECT_EQ(image.Buffer != given, shared) << "only a shared image is copied";
        ASSERT_EQ(adapter().writes, 1u);
        ASSERT_EQ(adapter().written.size(), original.size());
        // Comparing through Payload and not through the old address also checks that Payload
        // follows Buffer when a shared image gets its own copy.
        EXPECT_TRUE(std::equal(adapter().written.begin(), adapter().written.end(), image.Payload))
            << "the image holds what was written";
        EXPECT_EQ(word(image.Payload, 0), 0x1111u);
        EXPECT_EQ(word(image.Payload, 2), 0x3333u);
        EXPECT_EQ(word(image.Payload, 0x2F), 0x4444u);
        EXPECT_EQ(word(image.Payload, 3), 0xABABu);
        _VemReleaseImageHandle(&image);
        if (shared) {
            EXPECT_EQ(word(given, 0), 0xABABu) << "the shared bytes are not changed";
            // Drops the test's own hold, taken by the retain above. Until here it kept the shared
            // bytes readable, although the handle had moved to its copy and was then released.
            _VemReleaseImageFile(given);
        }
    }
    EXPECT_EQ(_VemSelkWriteBuiltNvmImage(device_, nullptr, nullptr), VEM_STATUS_BAD_PARAMETER);
}

TEST_F(SelkOperations, NvmWriteStopsBeforeWritingWhenTheReadOnlyWordsFail) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // Makes the adapter's security query fail. That answer decides which read-only words to keep,
    // so the write cannot go on without it and must end before the adapter is touched.
    adapter().securityAnswer = 0xC86A2000;
    std::vector<uint8_t> bytes(0x200, 0xCD);
    VEM_IMAGE_HANDLE image = {};
    image.ImageType = VEM_IMAGE_FLASH;
    image.Buffer = bytes.data();
    image.BufferSize = (uint32_t)bytes.size();
    image.Payload = bytes.data();
    image.PayloadSize = (uint32_t)bytes.size();
    EXPECT_EQ(_VemSelkUpdateNvmImage(device_, nullptr, image), VEM_DEVICE_ERROR);
    EXPECT_EQ(adapter().writes, 0u);
    EXPECT_EQ(_VemSelkUpdateNvmImage(nullptr, nullptr, image), VEM_STATUS_BAD_PARAMETER);
}

struct SequenceCase {
    // One answer serves both the prepare and the complete call, so each row shows how the two
    // translate the same code.
    KOR_STATUS answer;
    VEM_STATUS prepare;
    VEM_STATUS complete;
    bool lockdown;
};
TEST_F(SelkOperations, UpdateSequenceBracket) {
    // The two calls do not mirror each other. 0xC86A2E00 is a lockdown for prepare but a plain
    // update error for complete, and 0xC86A2E01 fails prepare while complete takes it as success.
    const SequenceCase cases[] = {
        {0, 0, 0, false},
        {0xC86A2E00, VEM_LOCKDOWN, VEM_UPDATE_ERROR, true},
        {0xC86A2E01, VEM_UPDATE_ERROR, 0, false},
        {0xC86A2000, VEM_UPDATE_ERROR, VEM_UPDATE_ERROR, false},
    };
    ASSERT_NO_FATAL_FAILURE(Open());
    for (const SequenceCase& c : cases) {
        adapter().prepareAnswer = c.answer;
        adapter().completeAnswer = c.answer;
        // The lockdown row sets this flag on the shared device. Without the reset the next row,
        // which expects it clear, would see the old value.
        device_->LockdownActive = 0;
        EXPECT_EQ(_VemSelkPrepareUpdateSequence(device_), c.prepare) << std::hex << c.answer;
        EXPECT_EQ(device_->LockdownActive != 0, c.lockdown) << std::hex << c.answer;
        EXPECT_EQ(_VemSelkCompleteUpdateSequence(device_), c.complete) << std::hex << c.answer;
    }
    VEM_DEVICE bare = {};
    EXPECT_EQ(_VemSelkPrepareUpdateSequence(&bare), VEM_DEVICE_ERROR);
    EXPECT_EQ(_VemSelkCompleteUpdateSequence(&bare), VEM_DEVICE_ERROR);
}

// Readiness answering 100 fails the 0x50003 flash step, where the generic step goes on; the
// step's result becomes the function's update result.
VEM_STATUS NotSupportedReadiness(VEM_DEVICE*) { return VEM_STATUS_NOT_SUPPORTED; }
TEST_F(SelkOperations, FlatFlashStepRequiresReadiness) {
    adapter().macType = 0x50003;
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(_VemInitializeKfoFunctions(device_, 0), 0u);
    // Replaced after the fill, because filling the table writes the slots and could put the
    // family's own check back.
    device_->KfoFunctions.VemFuncValidateDeviceUpdateReadiness = NotSupportedReadiness;
    // Two results come out of one failure: the caller gets the readiness status unchanged, while
    // the module and the function record VEM_UPDATE_ERROR. The module also counts as done, so a
    // failed step is still a finished one.
    EXPECT_EQ(_VemQrnUpdateFlash(device_), VEM_STATUS_NOT_SUPPORTED);
    EXPECT_EQ(device_->NvmModule.ModuleState.State, VEM_MODULE_DONE);
    EXPECT_EQ(device_->NvmModule.ModuleState.Result, VEM_UPDATE_ERROR);
    EXPECT_EQ(function()->UpdateResult, VEM_UPDATE_ERROR);
    EXPECT_EQ(adapter().writes, 0u);
    VemSetFamilyPreserveRoutines(nullptr);
}

}  // namespace selk_operations_test
