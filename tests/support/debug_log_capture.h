// The debug print of the access layer caught in a log file for as long as the record lives:
// every category on, the earlier mask put back when the text is taken.
#pragma once

#include <string>

#include "kor_debug.h"
#include "support.h"

namespace lumora_test {

class DebugLogCapture {
public:
    DebugLogCapture() : file_(dir_.str() + "/debug.log"), mask_(KorGetDebugPrintMask()) {
        opened_ = KorOpenDebugLogFile(file_.c_str()) == KOR_SUCCESS;
        KorSetDebugPrintMask(0xFFFFFFFF);
    }
    ~DebugLogCapture() { Close(); }
    DebugLogCapture(const DebugLogCapture&) = delete;
    DebugLogCapture& operator=(const DebugLogCapture&) = delete;

    // What was printed since the record was made (the file closed first).
    std::string Text() {
        Close();
        return readFile(file_);
    }
    bool Opened() const { return opened_; }

private:
    void Close() {
        if (open_) {
            KorSetDebugPrintMask(mask_);
            KorCloseDebugLogFile();
            open_ = false;
        }
    }
    TempDir dir_;
    std::string file_;
    uint32_t mask_;
    bool opened_ = false;
    bool open_ = true;
};

// Runs `body` with the debug print caught; the text it printed.
template <typename F>
std::string CaptureDebugLog(F body) {
    DebugLogCapture capture;
    EXPECT_TRUE(capture.Opened());
    body();
    return capture.Text();
}

}  // namespace lumora_test
