// Image files read once: during a run every reader and device record takes one read of a file
// and its bytes stay shared and unchanged, whatever happens to the file meanwhile; copies of
// the device records (the availability check's) share them too; a handle that is edited gets
// a copy of its own; and every block goes at the end of the run, on error paths as well.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "devices/vem_device.h"
#include "fault_sweep.h"
#include "host_fixture.h"
#include "images/vem_images.h"
#include "kor_os.h"
#include "match/vem_match.h"
#include "support.h"

namespace {

// A binary image that no reader takes for text or an FLB file.
std::string ImageBytes(size_t size, uint8_t seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = (char)(0x80 | ((i * 7 + seed) & 0x3F));
    }
    return bytes;
}

#if defined(KOR_TRACK_ALLOCATIONS)
// Outstanding blocks of at least `size` bytes taken since `fromSerial`.
uint32_t BlocksOfAtLeast(uint64_t fromSerial, uint32_t size) {
    struct Count {
        uint32_t Size;
        uint32_t Found;
    } count{size, 0};
    KorListOutstandingAllocations(
        fromSerial,
        [](const KOR_ALLOCATION_RECORD* record, void* context) {
            auto* c = static_cast<Count*>(context);
            if (record->Size >= c->Size) {
                c->Found++;
            }
        },
        &count);
    return count.Found;
}
#endif

// Device records as the run keeps them: functions and PHY lists, and the NVM image handle.
struct Record {
    VEM_DEVICE Device{};
    Record() {
        VemListInitialize(&Device.Functions);
        VemListInitialize(&Device.Phys);
        VemListInitialize(&Device.OromModule.Components);
    }
    ~Record() { _VemFreeDeviceStruct(&Device, false); }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
};

class ImageFilesReadOnce : public ::testing::Test {
protected:
    void SetUp() override {
        before_ = lumora_test::OutstandingAllocations();
        path_ = dir_.write("package.bin", ImageBytes(kSize, 1));
    }
    void TearDown() override {
        VemEndImageFileRun();
        EXPECT_EQ(lumora_test::OutstandingAllocations(), before_);
    }
    static constexpr uint32_t kSize = 256 * 1024;
    lumora_test::TempDir dir_;
    std::string path_;
    int64_t before_ = 0;
};

TEST_F(ImageFilesReadOnce, EveryReaderOfARunTakesOneReadAndItsFirstBytes) {
    lumora_test::FileOpenCounter opens(dir_.str());
    ASSERT_TRUE(opens.ok());
    opens.take();
    const uint64_t reads = VemImageFileReads();
    const std::string first = ImageBytes(kSize, 1);
    VemBeginImageFileRun();
    std::vector<Record> records(4);
    ASSERT_EQ(_VemCreateImage(nullptr, path_.c_str(), VEM_IMAGE_KIND_BINARY, &records[0].Device.NvmModule.Image), 0u);
    // The file is replaced after the first read: the rest of the run still takes what the
    // first reader took, so every device checks and writes the same image.
    dir_.write("package.bin", ImageBytes(kSize, 2));
    for (size_t i = 1; i < records.size(); ++i) {
        ASSERT_EQ(_VemCreateImage(nullptr, path_.c_str(), VEM_IMAGE_KIND_BINARY, &records[i].Device.NvmModule.Image),
                  0u);
    }
    // The readers a run goes through besides the handles: the type probe, the readability
    // check, the size query and a copy out.
    EXPECT_EQ(VemDetermineFileType(path_.c_str()), VEM_FILE_TYPE_BINARY);
    EXPECT_TRUE(_VemIsFileReadable(path_.c_str()));
    uint32_t size = 0;
    ASSERT_EQ(_VemReadImageFromFile(nullptr, path_.c_str(), VEM_IMAGE_KIND_BINARY, nullptr, &size), 0u);
    EXPECT_EQ(size, kSize);
    std::string copy(16, '\0');
    size = 16;
    ASSERT_EQ(_VemReadImageFromBin(path_.c_str(), (uint8_t*)copy.data(), &size), 0u);
    EXPECT_EQ(copy, first.substr(0, 16));
    for (const Record& r : records) {
        const VEM_IMAGE_HANDLE& image = r.Device.NvmModule.Image;
        ASSERT_EQ(image.PayloadSize, kSize);
        EXPECT_EQ(image.Buffer, records[0].Device.NvmModule.Image.Buffer);
        EXPECT_EQ(memcmp(image.Payload, first.data(), kSize), 0);
    }
    EXPECT_EQ(VemImageFileReads() - reads, 1u);
    EXPECT_EQ(opens.take()["package.bin"], 1);
    // Once the run is over the file is read anew.
    records.clear();
    VemEndImageFileRun();
    VEM_IMAGE_HANDLE later{};
    ASSERT_EQ(_VemCreateImage(nullptr, path_.c_str(), VEM_IMAGE_KIND_BINARY, &later), 0u);
    EXPECT_EQ(memcmp(later.Payload, ImageBytes(kSize, 2).data(), kSize), 0);
    _VemReleaseImageHandle(&later);
}

TEST_F(ImageFilesReadOnce, HoldersOutsideARunAndFilesTheToolWrites) {
    struct Case {
        const char* Name;
        bool InRun;
        bool HeldMeanwhile;  // a first handle is still held when the file changes
        bool SavedByTool;    // the change is written through the tool's own save
        uint8_t Expected;    // seed of the bytes the second handle sees
    };
    const Case cases[] = {
        {"outside a run, nobody holds it: read anew", false, false, false, 2},
        {"outside a run, still held: the held bytes", false, true, false, 1},
        {"in a run, nobody holds it: the run's bytes", true, false, false, 1},
        {"in a run, saved by the tool: read anew", true, false, true, 2},
        {"in a run, saved by the tool while held: read anew", true, true, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        dir_.write("package.bin", ImageBytes(kSize, 1));
        if (c.InRun) {
            VemBeginImageFileRun();
        }
        VEM_IMAGE_HANDLE first{};
        ASSERT_EQ(_VemCreateImage(nullptr, path_.c_str(), VEM_IMAGE_KIND_BINARY, &first), 0u);
        if (!c.HeldMeanwhile) {
            _VemReleaseImageHandle(&first);
        }
        const std::string next = ImageBytes(kSize, 2);
        if (c.SavedByTool) {
            ASSERT_EQ(chmod(path_.c_str(), 0600), 0);
            ASSERT_EQ(_VemSaveImage(path_.c_str(), next.data(), kSize), 0u);
        } else {
            dir_.write("package.bin", next);
        }
        VEM_IMAGE_HANDLE second{};
        ASSERT_EQ(_VemCreateImage(nullptr, path_.c_str(), VEM_IMAGE_KIND_BINARY, &second), 0u);
        EXPECT_EQ(memcmp(second.Payload, ImageBytes(kSize, c.Expected).data(), kSize), 0);
        if (c.HeldMeanwhile) {
            // A holder keeps the bytes it took.
            EXPECT_EQ(memcmp(first.Payload, ImageBytes(kSize, 1).data(), kSize), 0);
        }
        _VemReleaseImageHandle(&first);
        _VemReleaseImageHandle(&second);
        VemEndImageFileRun();
        ASSERT_EQ(chmod(path_.c_str(), 0600), 0);
        EXPECT_EQ(lumora_test::OutstandingAllocations(), before_);
    }
}

TEST_F(ImageFilesReadOnce, AnEditedHandleGetsItsOwnCopyAndTheOthersKeepTheFile) {
    VemBeginImageFileRun();
    VEM_IMAGE_HANDLE edited{};
    VEM_IMAGE_HANDLE other{};
    ASSERT_EQ(_VemCreateImage(nullptr, path_.c_str(), VEM_IMAGE_KIND_BINARY, &edited), 0u);
    ASSERT_EQ(_VemCreateImage(nullptr, path_.c_str(), VEM_IMAGE_KIND_BINARY, &other), 0u);
    ASSERT_EQ(edited.ImageType, VEM_IMAGE_FLASH);
    // Writes straight into the shared bytes are refused, by word and by byte.
    EXPECT_EQ(_VemSetImageValue16(&edited, 4, 0x1234), VEM_STATUS_BAD_PARAMETER);
    EXPECT_EQ(_VemSetImageValue8(&edited, VEM_NVM_OFFSET{VEM_OFFSET_BYTE, 9}, 0x56), VEM_STATUS_BAD_PARAMETER);
    // A view into the middle of the shared bytes is refused as well.
    VEM_IMAGE_HANDLE view = edited;
    view.Buffer = nullptr;
    view.Payload = edited.Payload + 100;
    view.PayloadSize = 100;
    EXPECT_EQ(_VemSetImageValue16(&view, 0, 0x1234), VEM_STATUS_BAD_PARAMETER);

    // A handle with a header stripped in front: the pointers move with the copy.
    edited.Payload += 64;
    edited.PayloadSize -= 64;
    edited.PldmHeader = edited.Buffer;
    edited.PldmHeaderSize = 64;
    ASSERT_EQ(_VemMakeImageHandleWritable(&edited), 0u);
    ASSERT_NE(edited.Buffer, other.Buffer);
    EXPECT_EQ(edited.Payload, edited.Buffer + 64);
    EXPECT_EQ(edited.PldmHeader, edited.Buffer);
    EXPECT_EQ(edited.BufferSize, kSize);
    EXPECT_EQ(_VemSetImageValue16(&edited, 4, 0x1234), 0u);
    EXPECT_EQ(_VemSetImageValue8(&edited, VEM_NVM_OFFSET{VEM_OFFSET_BYTE, 9}, 0x56), 0u);
    EXPECT_EQ(edited.Payload[8], 0x34);
    EXPECT_EQ(edited.Payload[9], 0x56);
    // The other holder and a later reader still see the file's bytes.
    const std::string file = ImageBytes(kSize, 1);
    EXPECT_EQ(memcmp(other.Buffer, file.data(), kSize), 0);
    VEM_IMAGE_HANDLE later{};
    ASSERT_EQ(_VemCreateImage(nullptr, path_.c_str(), VEM_IMAGE_KIND_BINARY, &later), 0u);
    EXPECT_EQ(later.Buffer, other.Buffer);
    // A handle with its own buffer is left as it is.
    uint8_t* own = edited.Buffer;
    ASSERT_EQ(_VemMakeImageHandleWritable(&edited), 0u);
    EXPECT_EQ(edited.Buffer, own);
    _VemReleaseImageHandle(&edited);
    _VemReleaseImageHandle(&other);
    _VemReleaseImageHandle(&later);
}

// An image built into a block of its own (one preserved for its device) is shared once
// built: the availability check's copies of the record refer to it, an edit gets a copy, and
// the block goes with its last holder, in a run or outside one.
TEST_F(ImageFilesReadOnce, ABuiltImageSharedIsCopiedOnlyWhenEdited) {
    for (const bool inRun : {true, false}) {
        SCOPED_TRACE(inRun ? "in a run" : "outside a run");
        if (inRun) {
            VemBeginImageFileRun();
        }
        const std::string bytes = ImageBytes(kSize, 2);
        auto* block = static_cast<uint8_t*>(KOR_ALLOCATE(kSize));
        ASSERT_NE(block, nullptr);
        memcpy(block, bytes.data(), kSize);
        Record record;
        ASSERT_EQ(_VemInitializeImageHandle(nullptr, VEM_IMAGE_FLASH, block, kSize, &record.Device.NvmModule.Image),
                  0u);
        EXPECT_FALSE(_VemIsSharedImageFile(block));
        ASSERT_EQ(_VemShareImageBytes(block, kSize), 0u);
        ASSERT_TRUE(_VemIsSharedImageFile(block));
        ASSERT_EQ(_VemShareImageBytes(block, kSize), 0u);  // shared once only
        {
            Record copy;
            ASSERT_EQ(_VemCopyDeviceInformation(&copy.Device, &record.Device, true), 0u);
            EXPECT_EQ(copy.Device.NvmModule.Image.Buffer, block);
            EXPECT_EQ(_VemSetImageValue8(&copy.Device.NvmModule.Image, VEM_NVM_OFFSET{VEM_OFFSET_BYTE, 3}, 0x11),
                      VEM_STATUS_BAD_PARAMETER);
            ASSERT_EQ(_VemMakeImageHandleWritable(&copy.Device.NvmModule.Image), 0u);
            EXPECT_NE(copy.Device.NvmModule.Image.Buffer, block);
            EXPECT_EQ(_VemSetImageValue8(&copy.Device.NvmModule.Image, VEM_NVM_OFFSET{VEM_OFFSET_BYTE, 3}, 0x11), 0u);
        }
        // The record's image is as built, still shared, and no file reader is handed it.
        EXPECT_EQ(memcmp(record.Device.NvmModule.Image.Buffer, bytes.data(), kSize), 0);
        EXPECT_TRUE(_VemIsSharedImageFile(block));
        EXPECT_FALSE(_VemIsImageFileKept(path_.c_str()));
        if (inRun) {
            VemEndImageFileRun();
        }
        // The record's release (at the end of its scope) frees the block: TearDown counts.
    }
    EXPECT_EQ(_VemShareImageBytes(nullptr, 4), VEM_STATUS_BAD_PARAMETER);
}

#if defined(KOR_TRACK_ALLOCATIONS)
TEST_F(ImageFilesReadOnce, SixteenDevicesAndTheirCopiesHoldOneImage) {
    const uint64_t from = KorGetAllocationSerial();
    VemBeginImageFileRun();
    std::vector<Record> records(16);
    std::vector<Record> copies(16);
    uint32_t peak = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        // The inventory's image of each device, the GFID check's while it runs, and the
        // availability check's deep copy of the record.
        ASSERT_EQ(_VemCreateImage(nullptr, path_.c_str(), VEM_IMAGE_KIND_BINARY, &records[i].Device.NvmModule.Image),
                  0u);
        VEM_IMAGE_HANDLE gfid{};
        ASSERT_EQ(_VemCreateImage(nullptr, path_.c_str(), VEM_IMAGE_KIND_BINARY, &gfid), 0u);
        peak = std::max(peak, BlocksOfAtLeast(from, kSize));
        _VemReleaseImageHandle(&gfid);
        ASSERT_EQ(_VemCopyDeviceInformation(&copies[i].Device, &records[i].Device, true), 0u);
        EXPECT_EQ(copies[i].Device.NvmModule.Image.Buffer, records[i].Device.NvmModule.Image.Buffer);
        peak = std::max(peak, BlocksOfAtLeast(from, kSize));
    }
    EXPECT_EQ(peak, 1u);
    // The device being written owns what it edits: one more image while it does.
    ASSERT_EQ(_VemMakeImageHandleWritable(&records[3].Device.NvmModule.Image), 0u);
    EXPECT_EQ(BlocksOfAtLeast(from, kSize), 2u);
    // The copies go first (as the availability check's do), then the records; the file's
    // bytes stay with the run until it ends.
    copies.clear();
    records.clear();
    EXPECT_EQ(BlocksOfAtLeast(from, kSize), 1u);
    VemEndImageFileRun();
    EXPECT_EQ(BlocksOfAtLeast(from, kSize), 0u);
}

TEST_F(ImageFilesReadOnce, EveryFailedAllocationFailsTheReadAndLeavesNothing) {
    lumora_test::SweepScenario scenario;
    scenario.run = [&]() -> KOR_STATUS {
        VemBeginImageFileRun();
        VEM_STATUS status = 0;
        {
            Record first;
            Record copy;
            status = _VemCreateImage(nullptr, path_.c_str(), VEM_IMAGE_KIND_BINARY, &first.Device.NvmModule.Image);
            if (status == 0) {
                status = _VemCopyDeviceInformation(&copy.Device, &first.Device, true);
            }
            if (status == 0) {
                status = _VemMakeImageHandleWritable(&first.Device.NvmModule.Image);
            }
            if (status == 0 &&
                memcmp(copy.Device.NvmModule.Image.Payload, first.Device.NvmModule.Image.Payload, kSize) != 0) {
                status = 1;
            }
            // A read that failed for memory says so; it is never taken for a missing file.
            EXPECT_TRUE(status == 0 || status == VEM_STATUS_NO_MEMORY) << status;
        }
        VemEndImageFileRun();
        return status;
    };
    for (const bool persistent : {false, true}) {
        lumora_test::AllocationFault fault(persistent);
        const lumora_test::SweepReport report = lumora_test::SweepFaults(fault, scenario);
        // The file's entry, its path, its bytes and the edited copy: every one of them fails the
        // run for memory.
        EXPECT_GE(report.chances, 4u);
        const auto noMemory = report.statuses.find(VEM_STATUS_NO_MEMORY);
        EXPECT_EQ(noMemory != report.statuses.end() ? noMemory->second : 0u, report.chances);
    }
}
#endif

}  // namespace
