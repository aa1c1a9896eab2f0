// The file that holds a simulated adapter's firmware RAM: FOLDER/memory/firmware_ram.bin,
// mapped shared so that every process of a host sees one RAM while the adapter stays powered.
// A family lays its own record over the bytes (its first field a magic number that tells a
// record of its layout from a new or foreign file).
#pragma once

#include <cstddef>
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

}  // namespace hostsim
