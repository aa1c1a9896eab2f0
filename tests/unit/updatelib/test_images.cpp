// Image files: type detection, the reader chosen per kind and type, EEPROM text and
// user-settings files, saved images and the archive path.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host_fixture.h"
#include "images/vem_images.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "readers/vem_readers.h"
#include "support.h"

using lumora_test::readFile;
using lumora_test::TempDir;

namespace {

using Bytes = std::vector<uint8_t>;

// A stand-in for the image library: an FLB whose fourth byte is 'N' holds an NVM image (the
// bytes after that byte); one whose fifth byte is 'P' holds PHY image i at offset 5 + i.
VEM_STATUS FakeNvmSize(const VEM_DEVICE*, const uint8_t* flb, uint32_t length, uint32_t* size) {
    *size = length > 4 && flb[3] == 'N' ? length - 4 : 0;
    return 0;
}
VEM_STATUS FakeNvmRead(const VEM_DEVICE*, const uint8_t* flb, uint32_t, uint8_t* buffer, uint32_t size) {
    memcpy(buffer, flb + 4, size);
    return 0;
}
VEM_STATUS FakePhySize(const VEM_DEVICE*, const uint8_t* flb, uint32_t length, uint32_t index, uint32_t* size) {
    *size = length > 8 && flb[4] == 'P' ? 2 : 0;
    return index < 2 ? 0 : 101;
}
VEM_STATUS FakePhyRead(const VEM_DEVICE*, const uint8_t* flb, uint32_t, uint32_t index, uint8_t* buffer,
                       uint32_t size) {
    memcpy(buffer, flb + 5 + index, size);
    return 0;
}
const VEM_FLB_IMAGE_LIBRARY kFakeLibrary = {FakeNvmSize, FakeNvmRead, FakePhySize, FakePhyRead};

class ImagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        baseline = lumora_test::OutstandingAllocations();
        std::string logPath = dir.str() + "/user.log";
        VemSetLogPrefixes("", "Error:   ", "Warning: ", "");
        VemSetLogFlags(VEM_LOG_FLAG_OPEN_WRITE);
        ASSERT_EQ(VemOpenLogFile(logPath.c_str()), 0u);
        _VemSetFlbImageLibrary(&kFakeLibrary);
    }
    void TearDown() override {
        VemCloseLogFile();
        _VemSetFlbImageLibrary(nullptr);
        _VemSetArchivePath("");
        EXPECT_EQ(lumora_test::OutstandingAllocations(), baseline);
    }

    // The user log written since the last call.
    std::string TakeLog() {
        VemCloseLogFile();
        std::string log = readFile(dir.str() + "/user.log");
        VemSetLogFlags(VEM_LOG_FLAG_OPEN_WRITE);
        EXPECT_EQ(VemOpenLogFile((dir.str() + "/user.log").c_str()), 0u);
        return log;
    }

    std::string Write(const std::string& name, const Bytes& bytes) {
        return dir.write(name, std::string(bytes.begin(), bytes.end()));
    }

    // Size query, then a read into a buffer of that size.
    VEM_STATUS ReadImage(const std::string& path, uint32_t kind, Bytes* image) {
        uint32_t size = 0;
        VEM_STATUS status = _VemReadImageFromFile(nullptr, path.c_str(), kind, nullptr, &size);
        if (status != 0) {
            return status;
        }
        image->assign(size, 0xEE);
        status = _VemReadImageFromFile(nullptr, path.c_str(), kind, image->data(), &size);
        image->resize(size);
        return status;
    }

    int64_t baseline = 0;
    TempDir dir;
};

Bytes Binary(uint32_t length, uint8_t first = 0xA0) {
    Bytes bytes(length);
    for (uint32_t i = 0; i < length; i++) {
        bytes[i] = (uint8_t)(first + i);
    }
    return bytes;
}

Bytes WithByte(Bytes bytes, size_t index, uint8_t value) {
    bytes[index] = value;
    return bytes;
}

TEST_F(ImagesTest, FileTypeComesFromTheFirstBytes) {
    Bytes flb = Binary(41);
    memcpy(flb.data(), "FLB", 3);
    struct Case {
        const char* Name;
        Bytes Content;
        uint32_t Type;
    };
    const Case cases[] = {
        {"40 bytes of text", Bytes(40, ';'), VEM_FILE_TYPE_UNREADABLE},
        {"empty", {}, VEM_FILE_TYPE_UNREADABLE},
        {"comment first", WithByte(Binary(41), 0, ';'), VEM_FILE_TYPE_TEXT},
        {"line feed first", WithByte(Binary(41), 0, '\n'), VEM_FILE_TYPE_TEXT},
        {"carriage return first", WithByte(Binary(41), 0, '\r'), VEM_FILE_TYPE_TEXT},
        {"fifth byte blank", WithByte(Binary(41), 4, ' '), VEM_FILE_TYPE_TEXT},
        {"byte 40 line end", WithByte(Binary(41), 40, '\r'), VEM_FILE_TYPE_TEXT},
        {"FLB", flb, VEM_FILE_TYPE_FLB},
        {"FLB with a blank fifth byte", WithByte(flb, 4, ' '), VEM_FILE_TYPE_TEXT},
        {"binary", Binary(41), VEM_FILE_TYPE_BINARY},
        {"FL only", WithByte(flb, 2, 'X'), VEM_FILE_TYPE_BINARY},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(VemDetermineFileType(Write("probe.bin", test.Content).c_str()), test.Type) << test.Name;
    }
    EXPECT_EQ(VemDetermineFileType((dir.str() + "/missing").c_str()), VEM_FILE_TYPE_UNREADABLE);
    EXPECT_EQ(VemDetermineFileType(dir.str().c_str()), VEM_FILE_TYPE_UNREADABLE);
    EXPECT_EQ(VemDetermineFileType(nullptr), VEM_FILE_TYPE_UNREADABLE);
}

TEST_F(ImagesTest, KindAndTypeChooseTheReader) {
    const std::string text = "; EEPROM words\n0102 a0B1 FFFF 0000\n1234 5678 9abc def0   ; last\n";
    const Bytes words = {0x02, 0x01, 0xB1, 0xA0, 0xFF, 0xFF, 0x00, 0x00,
                         0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A, 0xF0, 0xDE};
    const Bytes binary = Binary(64);
    const Bytes blankFifth = WithByte(Binary(64), 4, ' ');  // looks like text to the probe
    Bytes flb = Binary(64);
    memcpy(flb.data(), "FLBNP", 5);
    Bytes flbWithout = flb;
    flbWithout[3] = 'x';
    flbWithout[4] = 'x';
    const std::string textPath = dir.write("image.eep", text);
    const std::string binaryPath = Write("image.bin", binary);
    const std::string blankPath = Write("blank.bin", blankFifth);
    const std::string flbPath = Write("image.flb", flb);
    const std::string flbWithoutPath = Write("other.flb", flbWithout);

    struct Case {
        const char* Name;
        std::string Path;
        uint32_t Kind;
        VEM_STATUS Status;
        Bytes Image;
    };
    const Case cases[] = {
        {"EEPROM from text", textPath, VEM_IMAGE_KIND_EEPROM, 0, words},
        {"EEPROM from FLB", flbPath, VEM_IMAGE_KIND_EEPROM, 0, Bytes(flb.begin() + 4, flb.end())},
        {"NVM from binary", binaryPath, VEM_IMAGE_KIND_NVM, 0, binary},
        {"NVM from a binary taken for text", blankPath, VEM_IMAGE_KIND_NVM, 0, blankFifth},
        {"NVM from FLB", flbPath, VEM_IMAGE_KIND_NVM, 0, Bytes(flb.begin() + 4, flb.end())},
        {"binary kind from FLB reads it whole", flbPath, VEM_IMAGE_KIND_BINARY, 0, flb},
        {"binary kind from text reads the bytes", textPath, VEM_IMAGE_KIND_BINARY, 0, Bytes(text.begin(), text.end())},
        {"option ROM from FLB reads it whole", flbPath, VEM_IMAGE_KIND_OROM, 0, flb},
        {"PHY image from FLB", flbPath, VEM_IMAGE_KIND_PHY_NVM, 0, {flb[5], flb[6]}},
        {"second PHY image from FLB reads it whole", flbPath, VEM_IMAGE_KIND_PHY_SECOND, 0, flb},
        {"another kind of text", textPath, 12, 0, words},
        {"another kind of FLB", flbPath, 12, 0, flb},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Name);
        Bytes image;
        EXPECT_EQ(ReadImage(test.Path, test.Kind, &image), test.Status);
        EXPECT_EQ(image, test.Image);
    }
    EXPECT_EQ(TakeLog(), "");

    struct Failure {
        const char* Name;
        std::string Path;
        uint32_t Kind;
        std::string Log;
    };
    const Failure failures[] = {
        {"option ROM from binary", binaryPath, VEM_IMAGE_KIND_OROM, ""},
        {"option ROM from text", textPath, VEM_IMAGE_KIND_OROM, ""},
        {"EEPROM from binary bytes", binaryPath, VEM_IMAGE_KIND_EEPROM, ""},
        {"NVM missing from the FLB", flbWithoutPath, VEM_IMAGE_KIND_NVM,
         "Error:   FLB file doesn't contain NVM image for specified device.\n"},
        {"kind 0", binaryPath, 0, ""},
        {"missing file", dir.str() + "/none.bin", VEM_IMAGE_KIND_NVM, ""},
    };
    for (const Failure& test : failures) {
        SCOPED_TRACE(test.Name);
        uint32_t size = 0;
        EXPECT_EQ(_VemReadImageFromFile(nullptr, test.Path.c_str(), test.Kind, nullptr, &size), 104u);
        EXPECT_EQ(TakeLog(),
                  test.Log + "Error:   Failed to load " + test.Path + ". Please verify if the file is valid.\n");
    }
    uint32_t size = 0;
    EXPECT_EQ(_VemReadImageFromFile(nullptr, "", VEM_IMAGE_KIND_NVM, nullptr, &size), 104u);
    EXPECT_EQ(_VemReadImageFromFile(nullptr, binaryPath.c_str(), VEM_IMAGE_KIND_NVM, nullptr, nullptr), 104u);
    TakeLog();

    // Without an image library an FLB cannot give up a device's image.
    _VemSetFlbImageLibrary(nullptr);
    EXPECT_EQ(_VemReadImageFromFile(nullptr, flbPath.c_str(), VEM_IMAGE_KIND_NVM, nullptr, &size), 104u);
    EXPECT_EQ(_VemReadImageFromFlb(nullptr, flbPath.c_str(), VEM_IMAGE_KIND_NVM, 0, nullptr, &size), 100u);
}

TEST_F(ImagesTest, EepromTextWordsAndTheirErrors) {
    // CR, LF and CR LF line ends, lower-case digits, blanks and comments around the words.
    const std::string path = dir.write("words.eep", "0001 0002\r0003\r\n\tabcd  ; x 9999\n\n;only\n00ff");
    uint32_t size = 0;
    ASSERT_EQ(_VemReadImageFromEep(path.c_str(), nullptr, &size), 0u);
    EXPECT_EQ(size, 10u);
    uint16_t words[5] = {};
    ASSERT_EQ(_VemReadImageFromEep(path.c_str(), reinterpret_cast<uint8_t*>(words), &size), 0u);
    EXPECT_EQ(std::vector<uint16_t>(words, words + 5), (std::vector<uint16_t>{1, 2, 3, 0xABCD, 0xFF}));

    uint16_t small[3] = {};
    size = sizeof(small);
    EXPECT_EQ(_VemReadImageFromEep(path.c_str(), reinterpret_cast<uint8_t*>(small), &size), 104u);
    EXPECT_EQ(std::vector<uint16_t>(small, small + 3), (std::vector<uint16_t>{1, 2, 3}));

    struct Case {
        const char* Name;
        std::string Text;
    };
    const Case bad[] = {
        {"0x prefix", "0001 0x0002\n"},
        {"more than 16 bits", "0001 10000\n"},
        {"letter", "0001 00G1\n"},
        {"binary byte", std::string("0001 \x01\x02\n", 8)},
        {"line longer than the reader takes", std::string(3000, 'a') + "\n"},
    };
    for (const Case& test : bad) {
        SCOPED_TRACE(test.Name);
        std::string file = dir.write("bad.eep", test.Text);
        size = 0;
        EXPECT_EQ(_VemReadImageFromEep(file.c_str(), nullptr, &size), 104u);
    }
    // Through the dispatcher the user learns which file failed.
    std::string file = dir.write("bad.eep", ";\n0001 0x0002 0003 0004 0005 0006 0007 0008 0009\n");
    EXPECT_EQ(_VemReadImageFromFile(nullptr, file.c_str(), VEM_IMAGE_KIND_EEPROM, nullptr, &size), 104u);
    EXPECT_EQ(TakeLog(), "Error:   Failed to load " + file + ". Please verify if the file is valid.\n");
    EXPECT_EQ(_VemReadImageFromEep((dir.str() + "/none").c_str(), nullptr, &size), 104u);
    EXPECT_EQ(TakeLog(), "Error:   Can't open file " + dir.str() + "/none.\n");
}

TEST_F(ImagesTest, ReadLineSkipsEmptyAndCommentLines) {
    const std::string path = dir.write("lines.txt", ";comment\n\nfirst ; tail\n" + std::string(30, 'x') + ";" +
                                                        std::string(30, 'y') + "\nlast");
    FILE* file = fopen(path.c_str(), "r");
    ASSERT_NE(file, nullptr);
    char line[16];
    uint32_t counter = 0;
    std::vector<std::string> lines;
    while (_VemReadLine(file, line, sizeof(line), &counter) == 0) {
        lines.push_back(line);
    }
    fclose(file);
    // A line holding only its line end counts; an overlong line comes in pieces, unless a ';'
    // in its first piece ends it.
    EXPECT_EQ(lines, (std::vector<std::string>{"\n", "first ", "xxxxxxxxxxxxxxx", "xxxxxxxxxxxxxxx", "last"}));
    EXPECT_EQ(counter, 7u);
    EXPECT_EQ(_VemReadLine(nullptr, line, sizeof(line), nullptr), 101u);
}

TEST_F(ImagesTest, UserSettingsFileGivesOffsetValuePairs) {
    const std::string path = dir.write("settings.txt",
                                       "; user settings\n"
                                       "   [1A]: 00FF\n"
                                       "\t[2b] :\t1234 ; remark\n"
                                       "[3C] 0001\n"  // no ':' : skipped
                                       "[]: 1\n"      // no offset: skipped
                                       "4D: 2\n"      // no '[': skipped
                                       "[5E:: 3\n"    // no ']': skipped
                                       "[6F]:\n"      // no value: skipped
                                       "[70]::0x\n"   // not hexadecimal: fails when read
                                       "\r\n"
                                       "[81]:ffff\r\n");
    uint32_t bytes = 0;
    void* buffer = _VemAllocArrayBuffer(path.c_str(), VEM_FILE_KIND_USER_SETTINGS, sizeof(VEM_USER_SETTING), &bytes);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(bytes, 4 * sizeof(VEM_USER_SETTING));
    auto* settings = static_cast<VEM_USER_SETTING*>(buffer);
    EXPECT_EQ(_VemReadUserSettingsFromFile(path.c_str(), settings, 2), 0u);
    EXPECT_EQ(settings[0].Offset, 0x1A);
    EXPECT_EQ(settings[0].Value, 0xFF);
    EXPECT_EQ(settings[1].Offset, 0x2B);
    EXPECT_EQ(settings[1].Value, 0x1234);
    EXPECT_EQ(settings[2].Offset, 0);  // stopped after the count asked for
    EXPECT_EQ(_VemReadUserSettingsFromFile(path.c_str(), settings, 4), 101u);
    EXPECT_EQ(TakeLog(), "Error:   Can't convert string to UINT16 (_VemStringToUint16 error).\n");
    KOR_FREE(buffer);

    EXPECT_EQ(_VemAllocArrayBuffer(path.c_str(), 1, 4, &bytes), nullptr);
    EXPECT_EQ(bytes, 0u);
    std::string empty = dir.write("empty.txt", "; nothing\n[1]\n");
    EXPECT_EQ(_VemAllocArrayBuffer(empty.c_str(), VEM_FILE_KIND_USER_SETTINGS, 4, &bytes), nullptr);
    EXPECT_EQ(_VemAllocArrayBuffer((dir.str() + "/none").c_str(), VEM_FILE_KIND_USER_SETTINGS, 4, &bytes), nullptr);
    EXPECT_EQ(TakeLog(), "Error:   Can't open file: " + dir.str() + "/none.\n");
    EXPECT_EQ(_VemReadUserSettingsFromFile((dir.str() + "/none").c_str(), settings, 0), 104u);
}

TEST_F(ImagesTest, SavedImageIsReadOnlyForItsOwner) {
    const Bytes data = Binary(100);
    const std::string path = dir.str() + "/saved.bin";
    ASSERT_EQ(_VemSaveImage(path.c_str(), data.data(), (uint32_t)data.size()), 0u);
    EXPECT_EQ(readFile(path), std::string(data.begin(), data.end()));
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0400u);

    EXPECT_EQ(_VemSaveImage((dir.str() + "/no/such/folder.bin").c_str(), data.data(), 1), 104u);
    EXPECT_EQ(_VemSaveImage(nullptr, data.data(), 1), 101u);

    VEM_IMAGE_HANDLE handle{};
    ASSERT_EQ(_VemCreateImage(nullptr, path.c_str(), VEM_IMAGE_KIND_BINARY, &handle), 0u);
    EXPECT_EQ(Bytes(handle.Payload, handle.Payload + handle.PayloadSize), data);
    EXPECT_EQ(handle.ImageType, VEM_IMAGE_KIND_BINARY);
    EXPECT_EQ(_VemCreateImage(nullptr, path.c_str(), VEM_IMAGE_KIND_NVM, &handle), 101u);  // already holds one
    _VemFreeImageHandle(&handle);
    EXPECT_EQ(handle.Buffer, nullptr);
    EXPECT_EQ(_VemCreateImage(nullptr, "", VEM_IMAGE_KIND_NVM, &handle), 101u);
    // A two-bank NVM image needs the device to find its active bank: refused, nothing kept.
    EXPECT_EQ(_VemCreateImage(nullptr, path.c_str(), VEM_IMAGE_KIND_NVM, &handle), 101u);
    EXPECT_EQ(handle.Buffer, nullptr);
}

TEST_F(ImagesTest, ArchivePathGoesInFrontOrTheNameIsRefused) {
    struct Case {
        std::string Given;
        std::string Stored;
    };
    const Case cases[] = {
        {"", ""},
        {"pkg", "pkg/"},
        {"/opt/pkg/", "/opt/pkg/"},
        {std::string(4093, 'a'), std::string(4093, 'a') + "/"},
        {std::string(4094, 'a'), std::string(4094, 'a')},  // no room left for the '/'
        {std::string(4095, 'a'), std::string(4095, 'a')},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(_VemSetArchivePath(test.Given.c_str()), 0u);
        EXPECT_EQ(std::string(_VemGetArchivePath()), test.Stored) << test.Given.size();
    }
    EXPECT_EQ(_VemSetArchivePath(std::string(4096, 'a').c_str()), 101u);
    EXPECT_STREQ(_VemGetArchivePath(), "");
    TakeLog();

    ASSERT_EQ(_VemSetArchivePath("/opt/pkg"), 0u);
    char name[VEM_FILE_NAME_SIZE] = "config.cfg";
    ASSERT_EQ(_VemAddArchivePathToFileName(name, sizeof(name)), 0u);
    EXPECT_STREQ(name, "/opt/pkg/config.cfg");
    char empty[VEM_FILE_NAME_SIZE] = "";
    EXPECT_EQ(_VemAddArchivePathToFileName(empty, sizeof(empty)), 0u);
    EXPECT_STREQ(empty, "");

    // 9 characters of archive path: a name of 246 fills the buffer exactly, one more is refused.
    const std::string fits(VEM_FILE_NAME_SIZE - 1 - 9, 'n');
    char out[VEM_FILE_NAME_SIZE];
    ASSERT_EQ(_VemMakeArchiveFileName(fits.c_str(), out, sizeof(out)), 0u);
    EXPECT_EQ(std::string(out), "/opt/pkg/" + fits);
    EXPECT_EQ(_VemMakeArchiveFileName((fits + "n").c_str(), out, sizeof(out)), 101u);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(TakeLog(), "Error:   File path '/opt/pkg/" + fits + "n' is too long (at most 255 characters).\n");
    strcpy(name, (fits + "n").c_str());
    EXPECT_EQ(_VemAddArchivePathToFileName(name, sizeof(name)), 101u);
    EXPECT_EQ(std::string(name), fits + "n");  // left as it was
    const std::string tooLong(VEM_FILE_NAME_SIZE, 'x');
    EXPECT_EQ(_VemMakeArchiveFileName(tooLong.c_str(), out, sizeof(out)), 101u);
    EXPECT_EQ(_VemMakeArchiveFileName(nullptr, out, sizeof(out)), 0u);
    EXPECT_STREQ(out, "");
    TakeLog();
}

TEST_F(ImagesTest, FileHelpers) {
    // Copy, append, readability.
    const std::string source = dir.write("source.bin", std::string("\0\1\2three", 8));
    const std::string copy = dir.str() + "/copy.bin";
    ASSERT_EQ(_VemCopyFile(source.c_str(), copy.c_str()), 0u);
    EXPECT_EQ(readFile(copy), std::string("\0\1\2three", 8));
    ASSERT_EQ(_VemCopyFile(dir.write("empty.bin", "").c_str(), copy.c_str()), 0u);
    EXPECT_EQ(readFile(copy), "");
    EXPECT_EQ(_VemCopyFile((dir.str() + "/none").c_str(), copy.c_str()), 104u);
    EXPECT_EQ(_VemCopyFile(source.c_str(), (dir.str() + "/no/dir").c_str()), 104u);
    const std::string text = dir.str() + "/text.txt";
    ASSERT_EQ(_VemAddStringToFile(text.c_str(), "one\n"), 0u);
    ASSERT_EQ(_VemAddStringToFile(text.c_str(), "two\n"), 0u);
    EXPECT_EQ(readFile(text), "one\ntwo\n");
    EXPECT_EQ(_VemAddStringToFile(nullptr, "x"), 101u);
    EXPECT_TRUE(_VemIsFileReadable(""));
    EXPECT_TRUE(_VemIsFileReadable(text.c_str()));
    EXPECT_FALSE(_VemIsFileReadable((dir.str() + "/none").c_str()));
    EXPECT_FALSE(_VemIsFileReadable(dir.str().c_str()));

    // Path parts.
    EXPECT_STREQ(_VemGetFileNameFromPath("/a/b/c.bin"), "c.bin");
    EXPECT_STREQ(_VemGetFileNameFromPath("c.bin"), "c.bin");
    EXPECT_EQ(_VemGetFileNameFromPath(nullptr), nullptr);
    char folder[8];
    ASSERT_EQ(_VemGetDirectoryFromPath("/a/b/c", folder, sizeof(folder)), 0u);
    EXPECT_STREQ(folder, "/a/b/");
    ASSERT_EQ(_VemGetDirectoryFromPath("c", folder, sizeof(folder)), 0u);
    EXPECT_STREQ(folder, "");
    EXPECT_EQ(_VemGetDirectoryFromPath("/abcdefgh/c", folder, sizeof(folder)), 101u);

    // Removing a folder with its files.
    const std::string box = dir.str() + "/box";
    ASSERT_EQ(mkdir(box.c_str(), 0700), 0);
    dir.write("box/a.bin", "a");
    dir.write("box/b.bin", "b");
    ASSERT_EQ(VemRemoveDirectory(box.c_str()), 0u);
    EXPECT_NE(access(box.c_str(), F_OK), 0);
    EXPECT_EQ(VemRemoveDirectory(box.c_str()), 104u);
    EXPECT_EQ(VemRemoveDirectory(""), 101u);
}

TEST_F(ImagesTest, FindFileByPatternLooksInTheCurrentFolder) {
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    TempDir work;
    work.write("nvm_1234.bin", "x");
    work.write("nvm_12345.bin", "x");
    ASSERT_EQ(chdir(work.str().c_str()), 0);
    char name[64];
    struct Case {
        const char* Pattern;
        VEM_STATUS Status;
        const char* Name;
    };
    const Case cases[] = {
        {"nvm_????.bin", 0, "nvm_1234.bin"},
        {"nvm_1?345.bin", 0, "nvm_12345.bin"},
        {"nvm_???.bin", 104, ""},
        {"NVM_1234.bin", 104, ""},
    };
    for (const Case& test : cases) {
        name[0] = '\0';
        EXPECT_EQ(_VemFindFileByPattern(test.Pattern, name, sizeof(name)), test.Status) << test.Pattern;
        EXPECT_STREQ(name, test.Name) << test.Pattern;
    }
    EXPECT_EQ(_VemFindFileByPattern("nvm_????.bin", name, 5), 104u);  // the name does not fit
    ASSERT_EQ(chdir(previous), 0);
}

TEST_F(ImagesTest, OptionRomSignaturesMatchWholeTexts) {
    const std::pair<const char*, uint32_t> cases[] = {
        {"$LDR", 13},  {"$CLP", 2},  {"$OCD", 11}, {"$iSCSI", 3}, {"$ISE", 4}, {"$SC40", 14},
        {"$iFCoE", 5}, {"$CLPX", 0}, {"$CL", 0},   {"$iscsi", 0}, {"", 0},
    };
    for (const auto& [text, type] : cases) {
        EXPECT_EQ(_VemGetOromTypeFromSignature(text), type) << text;
    }
    EXPECT_EQ(_VemGetOromTypeFromSignature(nullptr), 0u);
}

}  // namespace

namespace {

TEST_F(ImagesTest, AnEmptyFlbFileHoldsNoImageOfAnyKind) {
    const std::string path = Write("empty.flb", {});
    for (uint32_t kind : {VEM_IMAGE_KIND_NVM, VEM_IMAGE_KIND_PHY_NVM, VEM_IMAGE_KIND_BINARY}) {
        SCOPED_TRACE(kind);
        uint32_t size = 5;
        EXPECT_EQ(_VemReadImageFromFlb(nullptr, path.c_str(), kind, 0, nullptr, &size), 107u);
        uint8_t buffer[4] = {};
        size = sizeof(buffer);
        EXPECT_EQ(_VemReadImageFromFlb(nullptr, path.c_str(), kind, 0, buffer, &size), 107u);
    }
}

}  // namespace
