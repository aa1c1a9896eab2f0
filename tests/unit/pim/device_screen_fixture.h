// The console library's screens over adapters run in the device screen program on a
// simulated host made for the test (virtual time), on a pseudo-terminal read back through
// a terminal emulator.
#pragma once

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/host.h"
#include "screen_fixture.h"

namespace lumora_test {

class PimDeviceScreenFixture : public PimScreenFixture {
protected:
    // Makes the host of `preset` (with the changes `edit` makes to its description) and starts
    // the program on the screen `arguments` name.
    void OpenOnHost(std::vector<std::string> arguments, const std::string& preset = "default",
                    const std::function<void(nlohmann::json&)>& edit = nullptr,
                    std::vector<std::pair<std::string, std::string>> environment = {}) {
        nlohmann::json description = hostsim::Host::preset(preset);
        description["settings"]["time_mode"] = "virtual";
        if (edit) {
            edit(description);
        }
        hostDir = host.str() + "/host" + std::to_string(++hosts);
        hostsim::Host::create(hostDir, description);
        arguments.insert(arguments.begin(), PIM_DEVICE_SCREEN_PROGRAM);
        environment.emplace_back("HOSTSIM_DIR", hostDir);
        ASSERT_TRUE(term.Start(arguments, environment));
    }
    // Waits for `text` anywhere on the screen; its place.
    bool WaitForAnywhere(const std::string& text, int* row = nullptr, int* column = nullptr) {
        int r = -1, c = -1;
        bool found = term.WaitFor([&] { return term.Find(text, &r, &c); });
        if (row != nullptr) {
            *row = r;
        }
        if (column != nullptr) {
            *column = c;
        }
        EXPECT_TRUE(found) << "wanted \"" << text << "\"" << term.Dump();
        return found;
    }

    // Whether `text` stands anywhere on the screen now.
    bool Shows(const std::string& text) const {
        int r = -1, c = -1;
        return term.Find(text, &r, &c);
    }
    // Types a value into the focused field through the bit pop-up: its hexadecimal field
    // takes the digits, Enter saves.
    void TypeIntoPopUp(const std::string& digits) {
        Press(keys::Enter);
        ASSERT_TRUE(WaitForAnywhere("Hex: "));
        ASSERT_TRUE(term.Type(digits));
        Press(keys::Enter);
    }
    static std::string ReadWholeFile(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string hostDir;
    int hosts = 0;
};

}  // namespace lumora_test
