/*
 * Gives the command-line tests a temporary folder and the byte strings they compare the tool's
 * output with. Input files go into the folder through file(), and readFile() and listFolder()
 * bring back what the tool left there. Expected bytes are built here from UTF-16 items, by
 * utf8Lines() for printed text and by savedFile() for saved files, so they don't depend on the
 * tool's own conversions.
 */
#include "cli_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/support/TempFolder.h"

namespace twinlex::test {

void CliTest::SetUp() { dir_ = makeTempFolder("twinlex-cli-test-"); }

void CliTest::TearDown() { removeTempFolder(dir_); }

// The temporary stream closes at the end of its statement, so the bytes are written out before the
// path is returned. An existing file is overwritten, but folders inside `name` must already exist.
std::string CliTest::file(const std::string& name, std::string_view bytes) {
    const fs::path path = dir_ / fs::u8path(name);
    std::ofstream(path, std::ios::binary).write(bytes.data(),
                                                 static_cast<std::streamsize>(bytes.size()));
    return utf8Path(path);
}

std::string utf8Path(const fs::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> listFolder(const fs::path& path) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path)) names.push_back(utf8Path(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

std::string utf8(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair and steps over its second half: D83D DE42 gives 0x10000 +
            // (0x3D << 10) + 0x242 = 0x1F642.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00u);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // An unpaired surrogate has no UTF-8 form, so U+FFFD stands in for it.
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string utf16le(std::u16string_view text) {
    std::string out;
    for (const char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

std::string utf8Lines(const Items& items) {
    std::string out;
    for (const auto& item : items) out += utf8(item) + '\n';
    return out;
}

std::string savedFile(const Items& items) {
    std::u16string text;
    // Line breaks stand between items and not after the last, so no items and one empty item both
    // give just the signature.
    for (std::size_t i = 0; i < items.size(); ++i) text += (i ? u"\r\n" : u"") + items[i];
    return "\xFF\xFE" + utf16le(text);
}

std::string hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    // unsigned char keeps b >> 4 within 0 to 15 for bytes from 0x80 up.
    for (const unsigned char b : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

}  // namespace twinlex::test
