// Reads a whole serial flash (4 MiB unless an argument gives the KiB) through each of the access
// layer's flash methods, with the registers reached through the base driver and through the tool
// kernel driver: the mapped window a byte at a time, the bit-banged SPI bus, and the FLSW
// registers in bursts. For each it prints the register or window accesses per KiB (the
// management calls the method makes; each access is one) beside the method's floor, and the
// ratio of the two; then it writes the whole flash over the bit-banged bus with the image writer
// (erase and page programming) and prints the virtual time that takes.
//
// The adapter is the benchmark's own: a function whose model puts one serial NOR chip behind
// bit-banged pins at 0x1C, FLSW registers at 0x12048/0x1204C/0x12050 and a read window in
// BAR0 from 4 MiB; the benchmarks' counting module opens it.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vosk_mac_types.h"
#include "bench_counting_module.h"
#include "host/active_host.h"
#include "host/host.h"
#include "kernel/mgmt_library.h"
#include "kernel/tool_driver.h"
#include "kor_flash_parts.h"
#include "kor_flash_window.h"
#include "kor_flsw_flash.h"
#include "kor_serial_flash.h"
#include "model/device_model.h"
#include "model/flash_store.h"
#include "model/flsw_registers.h"
#include "model/function.h"
#include "model/serial_nor_chip.h"

namespace {

constexpr uint8_t kBus = 0x40;
constexpr const char* kFamily = "flash_bench";
constexpr uint32_t kBar0Size = 0x800000;
constexpr uint32_t kWindowAt = 0x400000;  // the window fills the upper half of BAR0
constexpr uint32_t kMaxFlash = kBar0Size - kWindowAt;
constexpr uint32_t kPinRegister = 0x1C;
constexpr hostsim::FlswOffsets kFlsw = {0x12048, 0x1204C, 0x12050};
// Clock, chip select, data out and in; no request line (the access hooks stay empty).
constexpr hostsim::SerialNorPinMasks kPins = {0x1, 0x2, 0x4, 0x8, 0, 0};
// A page-programmed part of the access layer's table with 4 KB sectors and 64 KB blocks.
constexpr uint16_t kPartId = 0x20BA;
// The chip's own times (virtual): a page program, and an erase per KiB (a 64 KB block in 0.5 s).
constexpr uint64_t kPageProgramNs = 700'000;
constexpr uint64_t kEraseNsPerKiB = 8'000'000;

// Floors, in accesses per KiB. The window: one access a byte. Bit-banging: a bit received is
// two read-modify-write cycles of the clock (four accesses) and one read of the data line, a
// bit sent three read-modify-write cycles (data, clock up, clock down). FLSW: a dword is one
// cycle poll and one data read, a burst the byte count and the command.
constexpr double kWindowFloor = 1024;
constexpr double kBitBangReadFloor = 1024.0 * 8 * 5;
constexpr double kBitBangWriteFloor = 1024.0 * 8 * 6;
constexpr double kFlswBurstBytes = KOR_FLSW_READ_BURST_DWORDS * 4;
constexpr double kFlswFloor = 1024.0 / 4 * 2 + 1024.0 / kFlswBurstBytes * 2;

// The benchmark's adapter: the chip behind the pins, the FLSW block and the window.
class FlashBenchModel : public hostsim::DeviceModel {
public:
    explicit FlashBenchModel(hostsim::Function& function) : DeviceModel(function) {}

    void Fit(uint32_t size, const KOR_FLASH_PART& part) {
        flsw_.reset();
        pins_.reset();
        chip_.reset();
        store_.reset();
        const std::string path = function_.folder() + "/memory/bench_flash.bin";
        std::remove(path.c_str());
        store_ = std::make_unique<hostsim::FlashStore>(path, size);
        hostsim::SerialNorPart chip;
        uint8_t capacity = 0;
        while ((1u << capacity) < size) {
            ++capacity;
        }
        chip.jedec = std::array<uint8_t, 3>{(uint8_t)(part.JedecId >> 8), (uint8_t)part.JedecId, capacity};
        chip.erases = {{part.SectorEraseOpcode, part.SectorSize},
                       {part.BlockEraseOpcode, part.BlockSize},
                       {part.ChipEraseOpcode, 0}};
        chip.pageProgramNs = kPageProgramNs;
        chip.eraseNsPerKiB = kEraseNsPerKiB;
        chip_ = std::make_unique<hostsim::SerialNorChip>(
            *store_, chip, [] { return KorGetTimeStamp() * 1000 / KorGetTimeStampsPerMicrosecond(); });
        pins_ = std::make_unique<hostsim::SerialNorPins>(*chip_, kPins);
        pins_->write(kPins.chipSelect);
        flsw_ = std::make_unique<hostsim::FlswRegisters>(*chip_, kFlsw);
    }
    hostsim::FlashStore& store() { return *store_; }

    bool readRegister(uint32_t offset, uint32_t* value) override {
        if (chip_ != nullptr) {
            if (offset == kPinRegister) {
                *value = pins_->read();
                return true;
            }
            if (flsw_->owns(offset)) {
                *value = flsw_->read(offset);
                return true;
            }
            if (offset >= kWindowAt) {
                uint8_t bytes[4] = {0xFF, 0xFF, 0xFF, 0xFF};
                (void)store_->read(offset - kWindowAt, bytes, 4);
                *value =
                    (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 | (uint32_t)bytes[3] << 24;
                return true;
            }
        }
        return DeviceModel::readRegister(offset, value);
    }
    bool writeRegister(uint32_t offset, uint32_t value) override {
        if (chip_ != nullptr) {
            if (offset == kPinRegister) {
                pins_->write(value);
                return true;
            }
            if (flsw_->owns(offset)) {
                flsw_->write(offset, value);
                return true;
            }
            if (offset >= kWindowAt) {
                return true;  // the window is read-only here
            }
        }
        return DeviceModel::writeRegister(offset, value);
    }

private:
    std::unique_ptr<hostsim::FlashStore> store_;
    std::unique_ptr<hostsim::SerialNorChip> chip_;
    std::unique_ptr<hostsim::SerialNorPins> pins_;
    std::unique_ptr<hostsim::FlswRegisters> flsw_;
};

FlashBenchModel* gModel = nullptr;
uint32_t gFlashSize = 0;

KOR_STATUS _BenchFlashSize(KOR_ADAPTER_HANDLE, uint32_t* size) {
    *size = gFlashSize;
    return KOR_SUCCESS;
}

const bench::CountingModule kModule = {
    .module = KOR_TREMIX_MODULE_ID, .firstBus = kBus, .buses = 1, .window = kBar0Size};

struct Figure {
    double wall = 0;
    double callsPerKiB = 0;
    double virtualSeconds = 0;
};

template <typename Step>
bool Measure(Step&& step, uint32_t bytes, Figure* figure) {
    const uint64_t calls = hostsim::kernel::MgmtInvokeCount() - hostsim::kernel::ToolKernelDelayCount();
    const uint64_t virtualStart = KorGetTimeStamp();
    const double start = bench::Now();
    const KOR_STATUS status = step();
    figure->wall = bench::Now() - start;
    figure->virtualSeconds = (double)(KorGetTimeStamp() - virtualStart) / (KorGetTimeStampsPerMicrosecond() * 1e6);
    const uint64_t after = hostsim::kernel::MgmtInvokeCount() - hostsim::kernel::ToolKernelDelayCount();
    figure->callsPerKiB = (double)(after - calls) * 1024.0 / bytes;
    if (status != KOR_SUCCESS) {
        printf("  step failed: 0x%08X\n", (unsigned)status);
    }
    return status == KOR_SUCCESS;
}

void Print(const char* method, const Figure& f, double floor) {
    printf("  %-22s wall %8.3f s  %10.1f accesses/KiB  floor %8.1f  ratio %.3f\n", method, f.wall, f.callsPerKiB, floor,
           f.callsPerKiB / floor);
}

std::vector<uint8_t> Pattern(uint32_t size) {
    std::vector<uint8_t> bytes(size);
    for (uint32_t i = 0; i < size; ++i) {
        bytes[i] = (uint8_t)(i * 13 + (i >> 9));
    }
    return bytes;
}

// Whether a read gave the bytes written; names the first that differs.
bool Same(const char* what, const uint8_t* got, const std::vector<uint8_t>& want) {
    for (size_t i = 0; i < want.size(); ++i) {
        if (got[i] != want[i]) {
            printf("  %s: byte 0x%zX reads 0x%02X, not 0x%02X\n", what, i, got[i], want[i]);
            return false;
        }
    }
    return true;
}

bool Run(const std::string& dir, bool toolDriver) {
    char location[16];
    snprintf(location, sizeof(location), "0000:%02x:00.0", kBus);
    nlohmann::json description = {
        {"settings",
         {{"time_mode", "virtual"},
          {"loaded_drivers", {"voskn"}},
          {"driver_versions", {{"voskn", "1.8.0.0"}}},
          {"tool_driver", {{"installed", true}, {"loaded", true}, {"references", 0}, {"version", "1.0.12"}}}}},
        {"functions",
         {{{"location", location},
           {"family", kFamily},
           {"device_id", "0x1533"},
           {"driver", "voskn"},
           {"interface", "vmnic0"},
           {"bar0_size", kBar0Size},
           {"mac_address", "00:1e:6c:40:00:00"}}}}};
    const std::string host = dir + (toolDriver ? "/tool" : "/base");
    if (!bench::StartCountingHost(host, description, toolDriver, kModule)) {
        return false;
    }
    const char* mode = toolDriver ? "tool-driver" : "base-driver";
    KOR_DEVICE_LOCATION where = {};
    where.Bus = kBus;
    KOR_ADAPTER_HANDLE handle = nullptr;
    bool ok = KorInitializeAdapter(where, nullptr, &handle, 0) == KOR_SUCCESS;
    uint16_t id = kPartId;
    const KOR_FLASH_PART* part = nullptr;
    ok = ok && _KorLookupFlashPart(&id, &part);
    KorAdapter* adapter = ok ? _KorGetAdapterFromHandle(handle) : nullptr;
    if (ok) {
        // The model is made on the function's first register access (the bring-up's).
        hostsim::PciLocation at;
        at.bus = kBus;
        hostsim::Function* f = hostsim::activeHost()->function(at);
        if (f != nullptr) {
            (void)f->model();
        }
        ok = gModel != nullptr;
    }
    if (ok) {
        gModel->Fit(gFlashSize, *part);
        KOR_FLASH_INFO& info = adapter->FlashInfo;
        info.SpiControlRegister = kPinRegister;
        info.SpiDataRegister = kPinRegister;
        info.ClockMask = kPins.clock;
        info.ChipSelectMask = kPins.chipSelect;
        info.DataOutMask = kPins.dataOut;
        info.DataInMask = kPins.dataIn;
        info.DataInShift = 3;
        info.FlswControlRegister = kFlsw.control;
        info.FlswDataRegister = kFlsw.data;
        info.FlswBurstCountRegister = kFlsw.burstCount;
        adapter->Operations.GetFlashSize = _BenchFlashSize;
        ok = _KorApplyFlashPart(adapter, part, gFlashSize) == KOR_SUCCESS;
    }
    const std::vector<uint8_t> image = Pattern(gFlashSize);
    ok = ok && gModel->store().replace(0, image.data(), gFlashSize);
    std::vector<uint8_t> bytes(gFlashSize);
    std::vector<uint32_t> dwords(gFlashSize / 4);
    Figure window, bitBang, flsw, program;
    if (ok) {
        // The window over BAR0's upper half, as a module maps it.
        adapter->FlashInfo.MappedAddress = reinterpret_cast<uint8_t*>(adapter->RegisterBase) + kWindowAt;
        adapter->FlashInfo.WindowSize = gFlashSize;
        adapter->FlashWindowAddress = adapter->RegisterBase + kWindowAt;
        adapter->FlashWindowSize = gFlashSize;
        ok = Measure([&] { return KorMemReadFlashData(handle, 0, gFlashSize, bytes.data(), nullptr); }, gFlashSize,
                     &window) &&
             Same("window read", bytes.data(), image);
        adapter->FlashInfo.MappedAddress = nullptr;
        adapter->FlashInfo.WindowSize = 0;
        adapter->FlashWindowAddress = 0;
        adapter->FlashWindowSize = 0;
    }
    if (ok) {
        bytes.assign(gFlashSize, 0);
        ok = Measure([&] { return KorMemReadFlashData(handle, 0, gFlashSize, bytes.data(), nullptr); }, gFlashSize,
                     &bitBang) &&
             Same("bit-bang read", bytes.data(), image);
    }
    if (ok) {
        ok = Measure([&] { return _KorFlswReadFlashData(handle, 0, gFlashSize, dwords.data(), nullptr); }, gFlashSize,
                     &flsw) &&
             Same("FLSW read", (const uint8_t*)dwords.data(), image);
    }
    if (ok) {
        std::vector<uint8_t> next = image;
        for (uint8_t& b : next) {
            b = (uint8_t)~b;
        }
        ok = Measure([&] { return _KorSerialFlashWriteImage(handle, next.data(), gFlashSize, nullptr); }, gFlashSize,
                     &program);
        std::vector<uint8_t> back(gFlashSize);
        ok = ok && gModel->store().read(0, back.data(), gFlashSize) && Same("serial programming", back.data(), next);
    }
    if (handle != nullptr) {
        KorReleaseAdapter(handle);
    }
    gModel = nullptr;
    bench::StopCountingHost(toolDriver);
    if (!ok) {
        printf("%s: a step failed\n", mode);
        return false;
    }
    printf("%s: %u KiB serial flash (part 0x%04X, page programmed)\n", mode, gFlashSize / 1024, kPartId);
    Print("window, bytes", window, kWindowFloor);
    Print("bit-bang read", bitBang, kBitBangReadFloor);
    Print("FLSW bursts", flsw, kFlswFloor);
    printf("  %-22s wall %8.3f s  %10.1f accesses/KiB  floor %8.1f  ratio %.3f\n", "bit-bang programming", program.wall,
           program.callsPerKiB, kBitBangWriteFloor, program.callsPerKiB / kBitBangWriteFloor);
    printf("  %-22s virtual %.3f s (erase and %u page programs), wall/read ratio: bit-bang %.1fx, FLSW %.3fx the "
           "window\n",
           "full serial programming", program.virtualSeconds, gFlashSize / KOR_SPI_PAGE_SIZE,
           bitBang.wall / window.wall, flsw.wall / window.wall);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const long kib = argc > 1 ? strtol(argv[1], nullptr, 0) : 4096;
    if (kib < 64 || kib * 1024 > (long)kMaxFlash || (kib & (kib - 1)) != 0) {
        printf("usage: bench_flash_methods [KiB]   (a power of two from 64 to %u)\n", kMaxFlash / 1024);
        return 2;
    }
    gFlashSize = (uint32_t)kib * 1024;
    hostsim::registerDeviceModel(kFamily, [](hostsim::Function& f) -> std::unique_ptr<hostsim::DeviceModel> {
        auto model = std::make_unique<FlashBenchModel>(f);
        gModel = model.get();
        return model;
    });
    return bench::RunBaseThenToolDriver("bench_flash_methods", Run);
}
