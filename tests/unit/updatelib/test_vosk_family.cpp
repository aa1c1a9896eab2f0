// The server gigabit family's fill rules by MAC type and access mode, and its own operations:
// the ETrack id of an image's words 66/67, the resets it takes, the reset a rollback asks for
// and the option ROM's fixed offset.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "vosk_mac_types.h"
#include "adapters/kfo_fill_internal.h"
#include "adapters/vem_gen_update.h"
#include "adapters/vem_nvm_operations.h"
#include "families/vosk/vem_vosk_operations.h"
#include "modules/vem_module_state.h"

namespace {

// Reads a table entry by its slot number as an untyped pointer, so operations with different
// signatures can be compared in one loop.
void* Slot(const VEM_DEVICE& device, uint32_t slot) { return _VemGetKfoSlot(&device.KfoFunctions, slot); }
// Turns a function pointer of any signature into the form Slot() returns. C++ leaves this
// conversion to the platform, and POSIX systems support it.
template <typename F>
void* Op(F* function) {
    return reinterpret_cast<void*>(function);
}

// A case names just the slots it is about; the other slots of that MAC type are not checked. A
// null operation states that the slot must stay empty.
struct FillCase {
    KOR_MAC_TYPE macType;
    uint32_t accessMode;
    std::vector<std::pair<uint32_t, void*>> slots;  // slot -> operation (NULL: empty)
};

TEST(VoskFill, SlotsByMacTypeAndAccessMode) {
    // The rows are chosen in contrasts. Types 67 and 66 share the image version reader but differ
    // in the device one, and 64 has no image reader. Type 67 appears twice because access mode 2
    // fills the verify slot that mode 0 leaves empty.
    const FillCase cases[] = {
        {67,
         0,
         {{VEM_KFO_SLOT_InventoryEeprom, Op(_VemGenInventoryEeprom)},
          {VEM_KFO_SLOT_GetNvmVersion, Op(_VemGenGetNvmVersion)},
          {VEM_KFO_SLOT_GetNvmVersionFromImage, Op(_VemVoskGetNvmVersionFromImage)},
          {VEM_KFO_SLOT_GetETrackIdFromBuffer, Op(_VemVoskGetETrackIdFromBuffer)},
          {VEM_KFO_SLOT_ReadPbaFromDevice, Op(_VemVoskReadPbaFromDevice)},
          {VEM_KFO_SLOT_GetRollbackRequiredReset, Op(_VemVoskGetRollbackRequiredReset)},
          {VEM_KFO_SLOT_IsResetSupported, Op(_VemVoskIsResetSupported)},
          {VEM_KFO_SLOT_VerifyNvm, nullptr}}},
        {66,
         0,
         {{VEM_KFO_SLOT_GetNvmVersion, Op(_VemVoskGetNvmVersion)},
          {VEM_KFO_SLOT_GetNvmVersionFromImage, Op(_VemVoskGetNvmVersionFromImage)}}},
        {64,
         0,
         {{VEM_KFO_SLOT_GetNvmVersion, Op(_VemVoskGetNvmVersion)}, {VEM_KFO_SLOT_GetNvmVersionFromImage, nullptr}}},
        {20,
         0,
         {{VEM_KFO_SLOT_GetNvmVersion, Op(_VemGenGetNvmVersion)}, {VEM_KFO_SLOT_GetNvmVersionFromImage, nullptr}}},
        // Flash-based types take no EEPROM inventory.
        {70,
         0,
         {{VEM_KFO_SLOT_InventoryEeprom, nullptr},
          {VEM_KFO_SLOT_ReadETrackId, Op(_VemGenReadETrackId)},
          {VEM_KFO_SLOT_InventoryFlash, Op(_VemGenInventoryNvm)},
          {VEM_KFO_SLOT_UpdateNvmImage, Op(_VemGenUpdateNvmImage)},
          {VEM_KFO_SLOT_VerifyNvm, Op(_VemGenVerifyNvm)},
          {VEM_KFO_SLOT_GetNvmVersion, Op(_VemGenGetNvmVersion)}}},
        // The chipset hubs' words live in the platform flash: the flash inventory reads them.
        {55, 0, {{VEM_KFO_SLOT_InventoryFlash, Op(_VemGenInventoryNvm)}, {VEM_KFO_SLOT_UpdateNvmImage, nullptr}}},
        {63, 0, {{VEM_KFO_SLOT_InventoryFlash, nullptr}}},
        {67, 2, {{VEM_KFO_SLOT_VerifyNvm, Op(_VemGenLimitedVerifyNvm)}}},
    };
    for (const FillCase& c : cases) {
        // A zeroed record for each case makes a slot that no rule fills read as null, and keeps
        // operations of the previous case out.
        VEM_DEVICE device = {};
        VEM_KFO_FILL_CONTEXT context = {};
        context.Device = &device;
        context.MacType = c.macType;
        context.AccessMode = c.accessMode;
        _VemApplyKfoRules(&context, _VemGetKfoFamilyTable(KOR_TREMIX_MODULE_ID));
        for (const auto& [slot, operation] : c.slots) {
            EXPECT_EQ(Slot(device, slot), operation)
                << "MAC type " << c.macType << " access " << c.accessMode << " slot " << slot;
        }
    }
}

TEST(VoskOperations, ETrackIdOfTheImageWords) {
    // The high word decides the order of the halves. 0x8001 has its top bit set, so it goes on top
    // and gives 0x80011234. 0x0123 has it clear, so the low word 0x1234 goes on top and gives
    // 0x12340123. The top bit alone is not enough, as 0x9000 is refused.
    struct Row {
        uint16_t low;   // word 66
        uint16_t high;  // word 67
        VEM_STATUS status;
        uint32_t etrack;
    };
    const Row rows[] = {
        {0x1234, 0x8001, VEM_SUCCESS, 0x80011234},
        {0x1234, 0x0123, VEM_SUCCESS, 0x12340123},
        {0x1234, 0x9000, VEM_VOSK_NO_ETRACK, 0},
    };
    for (const Row& r : rows) {
        // 128 words are enough to hold words 66 and 67. The vector owns the memory and the image
        // handle only points into it, so it must live as long as the handle is used.
        std::vector<uint16_t> words(0x80, 0);
        words[VEM_VOSK_ETRACK_LOW_WORD] = r.low;
        words[VEM_VOSK_ETRACK_HIGH_WORD] = r.high;
        VEM_IMAGE_HANDLE image = {};
        image.ImageType = VEM_IMAGE_EEPROM;
        image.Buffer = reinterpret_cast<uint8_t*>(words.data());
        // The two sizes use different units: BufferSize is in bytes, 256 here, and PayloadSize is
        // in words, 128.
        image.BufferSize = (uint32_t)(words.size() * 2);
        image.Payload = image.Buffer;
        image.PayloadSize = (uint32_t)words.size();
        // Cleared for each row, so the 0 expected of the refused row cannot be a value from the
        // row before.
        uint32_t etrack = 0;
        EXPECT_EQ(_VemVoskGetETrackIdFromBuffer(&image, &etrack), r.status) << std::hex << r.high;
        EXPECT_EQ(etrack, r.etrack) << std::hex << r.high;
    }
    uint32_t etrack = 0;
    EXPECT_EQ(_VemVoskGetETrackIdFromBuffer(nullptr, &etrack), VEM_STATUS_BAD_PARAMETER);
}

TEST(VoskOperations, ResetsTakenAndTheResetARollbackAsksFor) {
    // The answer needs no device, hence the null. It is not a plain test of single bits either:
    // 0x1 is refused and 0x20 is taken, yet 0x21 is taken while 0x11 is not.
    EXPECT_FALSE(_VemVoskIsResetSupported(nullptr, 0x1));
    EXPECT_FALSE(_VemVoskIsResetSupported(nullptr, 0x10));
    EXPECT_FALSE(_VemVoskIsResetSupported(nullptr, 0x11));
    for (uint32_t kind : {0x2u, 0x4u, 0x8u, 0x20u, 0x21u}) {
        EXPECT_TRUE(_VemVoskIsResetSupported(nullptr, kind)) << kind;
    }
    VEM_DEVICE device = {};
    // Starts at a value other than 0, so that reading 0 afterwards proves the function wrote it.
    uint32_t flags = 0xFF;
    ASSERT_EQ(_VemVoskGetRollbackRequiredReset(&device, &flags), VEM_SUCCESS);
    EXPECT_EQ(flags, 0u) << "nothing written, or only the option ROM: no reset";
    // Result is still 0 from the zeroed record, so this stands for a write that finished well. A
    // reset is asked for only with that pair of done and 0.
    device.EepromModule.ModuleState.State = VEM_MODULE_DONE;
    ASSERT_EQ(_VemVoskGetRollbackRequiredReset(&device, &flags), VEM_SUCCESS);
    EXPECT_EQ(flags, VEM_ACTION_POWER_CYCLE);
    device.EepromModule.ModuleState.Result = 8;
    ASSERT_EQ(_VemVoskGetRollbackRequiredReset(&device, &flags), VEM_SUCCESS);
    EXPECT_EQ(flags, 0u) << "a failed write asks for nothing";
    EXPECT_EQ(_VemVoskGetRollbackRequiredReset(nullptr, &flags), VEM_STATUS_BAD_PARAMETER);

    uint32_t offset = 0;
    // The null second argument is accepted because the offset is fixed; only the pointer that
    // receives it is required.
    ASSERT_EQ(_VemVoskGetOromOffset(&device, nullptr, &offset), VEM_SUCCESS);
    EXPECT_EQ(offset, 8192u);
    EXPECT_EQ(_VemVoskGetOromOffset(&device, nullptr, nullptr), VEM_STATUS_BAD_PARAMETER);
}

}  // namespace
