#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

#include "cli_system.h"

namespace twinlex::cli {

// Writes items to a file descriptor as UTF-8, each followed by LF, through one large buffer.
// A lone surrogate becomes U+FFFD. After the first failure everything else is dropped.
class Utf8LineWriter {
public:
    explicit Utf8LineWriter(int fd, std::size_t bufferSize = std::size_t{1} << 20);

    void write(std::span<const std::u16string_view> items);
    // Writes what is buffered; the status of the first failure, if any.
    sys::IoResult finish();

private:
    void writeItem(std::u16string_view item);
    void flush();

    int fd_;
    std::unique_ptr<char[]> buffer_;
    std::size_t size_;
    std::size_t used_ = 0;
    sys::IoResult status_;
};

}  // namespace twinlex::cli
