// The simulated host: a folder holding the host's settings, its file tree (proc/bus/pci,
// etc/vmware/esx.conf, var/db/esximg/vibs, var/log, dev/char/vmkdriver, bin/ with the host
// commands) and one folder per PCI function with its identity, configuration space and
// persistent memories. Everything a run changes lives in files, so the next run and the
// host commands (separate processes) see it.
//
// Layout of a host folder DIR (DIR is also the root of the host's absolute paths):
//   DIR/host.json                     settings (HostSettings)
//   DIR/functions/SSSS:BB:DD.F/       one per function: function.json, config.bin (4 KB),
//                                     memory/<name>.bin (persistent memories, e.g. "nvm")
//   DIR/state/clock                   virtual-clock offset (8 bytes, shared by all processes)
//   DIR/bin/, DIR/proc/, DIR/etc/, DIR/var/, DIR/dev/, DIR/usr/   the host's own tree
//
// Errors inside sim/ are thrown as HostError; the seam catches them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/pci_location.h"

namespace hostsim {

class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The native base drivers in the order of the management-interface table (the index is the
// base-driver id a location carries).
extern const char* const kNativeDrivers[6];
// Index of a native driver name in kNativeDrivers, or -1.
int nativeDriverIndex(const std::string& name);

// The tool kernel driver's module name and its module file under the host root.
constexpr char kToolDriverModule[] = "kztesxin64e";
constexpr char kToolDriverFile[] = "/var/log/vmware/kztesxin64e.ko";

// Identity and binding of one PCI function.
struct FunctionDescription {
    PciLocation location;
    std::string family;     // "gigabit", "10g", "40g", "100g" (a model is chosen by it)
    uint16_t vendorId = 0;  // KOR_MAKER_VENDOR_ID unless a description says otherwise
    uint16_t deviceId = 0;
    uint16_t subsystemVendorId = 0;
    uint16_t subsystemId = 0;
    uint8_t revision = 0;
    uint32_t classCode = 0x020000;  // Ethernet controller
    uint32_t macType = 0;           // the family's MAC-type number for the model (gigabit: the adapter MAC type)
    // Native base driver that owns the function ("selkn", ...): reached through that
    // driver's management interface. Empty with `legacyDriver` set: an older driver that
    // serves /dev/char/vmkdriver/<interfaceName>. Both empty: no driver at all.
    std::string driver;
    std::string legacyDriver;   // e.g. "vosk" (its package is "net-vosk")
    std::string interfaceName;  // "vmnicN", empty when the function has none
    bool inProc = false;        // listed under /proc/bus/pci
    std::string link = "Up";    // "Up" or "Down" (the NIC list's link column)
    std::string macAddress;     // "xx:xx:xx:xx:xx:xx"
    uint32_t bar0Size = 0x200000;
    uint64_t bar0Address = 0;                  // physical address in BAR0 (assigned when 0)
    std::map<std::string, uint32_t> memories;  // persistent memory name -> size in bytes
    std::map<std::string, int64_t> faults;     // fault knobs of this function
    // The PCI Express slot above the function has its power off (host/pci_slots.h): the
    // function is gone until the slot's power comes back.
    bool slotPowerOff = false;
    // A physical function's virtual functions enabled through its SR-IOV capability (NumVFs
    // with VF Enable set; 0: SR-IOV off). The host is made with them, where the family puts them.
    uint32_t sriovVfs = 0;
    // The cable in the function's port (wire/wire_port.h): the location of the port at its
    // other end ("" when none) and its length in metres.
    std::string cablePeer;
    uint32_t cableMetres = 0;

    bool native() const { return !driver.empty(); }
    bool legacy() const { return driver.empty() && !legacyDriver.empty(); }
};

// Host-wide settings.
struct HostSettings {
    std::string systemName = "VMkernel";                // what uname reports
    uint32_t realUserId = 0;                            // what getuid reports
    std::string timeMode = "real";                      // "real" or "virtual"
    std::vector<std::string> loadedDrivers;             // native base drivers whose interfaces exist
    std::map<std::string, std::string> driverVersions;  // driver or package name -> version
    bool toolDriverInstalled = false;                   // the module file exists under the host root
    bool toolDriverLoaded = false;                      // vmkload_mod has loaded it
    int64_t toolDriverReferences = 0;                   // users of the loaded tool driver
    std::string toolDriverVersion = "1.0.0";
    std::vector<std::string> uefiDb = {"UEFI CA 2011", "UEFI CA 2023"};  // parseSB -u db
    std::map<std::string, int64_t> faults;                               // host-wide fault knobs

    bool driverLoaded(const std::string& name) const;
};

// The value of a knob in a set of knobs, 0 when it is not set. A set holds a handful of knobs
// and models ask on every register access, so the knob is looked for by name without making a
// string of it.
inline int64_t KnobValue(const std::map<std::string, int64_t>& knobs, std::string_view knob) {
    for (const auto& [name, value] : knobs) {
        if (name == knob) {
            return value;
        }
    }
    return 0;
}

nlohmann::json toJson(const FunctionDescription& f);
FunctionDescription functionFromJson(const nlohmann::json& j);  // throws HostError
nlohmann::json toJson(const HostSettings& s);
HostSettings settingsFromJson(const nlohmann::json& j);  // throws HostError

class Function;
class DeviceModel;

// Physical memory that device models reach by address (the tool driver's DMA memory).
class PhysicalMemory {
public:
    virtual ~PhysicalMemory() = default;
    virtual bool read(uint64_t address, void* data, size_t length) = 0;
    virtual bool write(uint64_t address, const void* data, size_t length) = 0;
};

class Host {
public:
    // Opens an existing host folder; throws HostError when DIR holds no host, or when its
    // host.json or a function.json cannot be read or is not what a host holds (the text
    // names the file and the fault). A host.json carries a marker that this tool writes.
    static std::unique_ptr<Host> open(const std::string& dir);
    // The absolute folder of the host in DIR, as open() names it (the key of its change
    // counter and the root of its paths).
    static std::string folderOf(const std::string& dir);
    // The settings of the host in DIR, refused as open() refuses them, without reading its
    // functions: for a host command that answers from the settings or from a kept listing.
    static HostSettings settingsOf(const std::string& dir);
    // Makes a new host in DIR from a description {"settings": {...}, "functions": [...]},
    // a preset's or a file's. DIR must not exist or be an empty folder; a folder that holds
    // a host is replaced when `replaceHost` (its host files go, anything else in it stays;
    // hostsim asks for --force first). Any other folder or file is refused.
    static void create(const std::string& dir, const nlohmann::json& description, bool replaceHost = true);
    // The description of a preset: "default" (one function of each family, each owned by
    // its native base driver), "tengig" (the default's and one 10-gigabit physical function of
    // every other generation), "gigabit" (the default's and one gigabit function of every
    // other generation the simulator builds) or "empty" (no function). Throws HostError for other names.
    static nlohmann::json preset(const std::string& name);
    // Removes a host: refuses a folder that is not one before anything goes, then removes
    // only the files and folders a host has. Answers the names of the other entries found
    // in the folder, which stay with it (empty: the folder is gone).
    static std::vector<std::string> remove(const std::string& dir);

    ~Host();
    const std::string& dir() const { return dir_; }
    // A number no other Host object of this process has had: a cache that served this object
    // knows it again by the number, without comparing folder names.
    uint64_t serial() const { return serial_; }

    // Settings, read fresh from host.json on every call (another process may change them).
    HostSettings settings() const;
    // Read-modify-write of the settings under the host's lock; rewrites the file tree.
    void updateSettings(const std::function<void(HostSettings&)>& change);

    // The functions in location order. References stay valid while the Host lives, and so
    // does the list (a host's functions are read once, when it opens): a management call
    // walks it without copying it.
    const std::vector<Function*>& functions() const { return functionList_; }
    Function* function(const PciLocation& location);  // nullptr when absent
    Function* functionByInterface(const std::string& interfaceName);

    // Takes one use of a counted fault knob: when its value is above 0 it is decremented
    // (in the file) and true returned. Function knobs when `location` is given.
    bool consumeFault(const std::string& knob, const PciLocation* location = nullptr);
    // Current value of a knob (0 when unset).
    int64_t fault(const std::string& knob, const PciLocation* location = nullptr) const;

    // Rewrites the host's file tree from the settings and functions (proc/bus/pci config
    // files, esx.conf, package XML files, dev/char/vmkdriver placeholders, bin/).
    void refreshTree();

    // Physical memory for device models (set by the simulated tool driver; may be null).
    void setPhysicalMemory(PhysicalMemory* memory) { physicalMemory_ = memory; }
    PhysicalMemory* physicalMemory() const { return physicalMemory_; }

    // Runs `body` holding the host's inter-process lock (DIR/.lock).
    void withLock(const std::function<void()>& body) const;

private:
    explicit Host(std::string dir);
    void loadFunctions();

    std::string dir_;
    uint64_t serial_;
    std::vector<std::unique_ptr<Function>> functions_;
    std::unordered_map<uint64_t, Function*> byLocation_;  // functions_ by PciLocation::key()
    std::vector<Function*> functionList_;                 // functions_ as plain pointers
    PhysicalMemory* physicalMemory_ = nullptr;
};

// The program that answers the host commands (the wrappers in bin/ run it). Taken from
// the environment variable HOSTSIM_PROGRAM, else the path the build recorded.
std::string hostCommandProgram();

}  // namespace hostsim
