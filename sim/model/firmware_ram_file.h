// The file that holds a simulated adapter's firmware RAM: FOLDER/memory/firmware_ram.bin,
// mapped shared so that every process of a host sees one RAM while the adapter stays powered.
// A family lays its own record over the bytes (its first field a magic number that tells a
// record of its layout from a new or foreign file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace hostsim {

class FirmwareRamFile {
public:
    // Maps `bytes` bytes of the function's file, making it (zeroed) when missing. The file is
    // backed before it is mapped, so that no access to the mapping can fault on a full disk.
    // Throws HostError when it cannot.
    FirmwareRamFile(const std::string& functionFolder, size_t bytes);
    ~FirmwareRamFile();
    FirmwareRamFile(const FirmwareRamFile&) = delete;
    FirmwareRamFile& operator=(const FirmwareRamFile&) = delete;

    void* data() const { return data_; }

private:
    int fd_ = -1;
    void* data_ = nullptr;
    size_t bytes_ = 0;
};

// A family's firmware RAM: its record `State` (a `magic` word first, a `shadowRam` view among
// its fields) laid over the function's file. A file that is new or of another layout (its
// magic is not `Magic`) starts zeroed with `initialView` as the shadow-RAM view.
template <typename State, uint32_t Magic>
class FamilyFirmwareRam {
public:
    // Throws HostError when the file cannot be mapped.
    FamilyFirmwareRam(const std::string& functionFolder, const uint16_t* initialView)
        : file_(functionFolder, sizeof(State)) {
        state_ = static_cast<State*>(file_.data());
        if (state_->magic != Magic) {
            memset(static_cast<void*>(state_), 0, sizeof(State));
            memcpy(state_->shadowRam, initialView, sizeof(state_->shadowRam));
            state_->magic = Magic;
            madeNow_ = true;
        }
    }
    FamilyFirmwareRam(const FamilyFirmwareRam&) = delete;
    FamilyFirmwareRam& operator=(const FamilyFirmwareRam&) = delete;

    State& state() { return *state_; }
    const State& state() const { return *state_; }
    // True when the mapping was (re)initialised by this object.
    bool madeNow() const { return madeNow_; }

private:
    FirmwareRamFile file_;
    State* state_ = nullptr;
    bool madeNow_ = false;
};

}  // namespace hostsim
