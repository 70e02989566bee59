/*
 * Streams items to a file descriptor as UTF-8 lines: the encoder works through one buffer and
 * hands each piece of bytes to a callback that writes it, and a private exception carries a failed
 * write out of the encoder.
 */
#include "cli/cli_output.h"

#include <memory>

#include "documents/Utf8Lines.h"

namespace twinlex::cli {

namespace {

struct WriteFailed {};

}  // namespace

sys::IoResult writeUtf8Lines(int fd, std::span<const Item> items,
                             std::size_t bufferSize) {
    const auto buffer = std::make_unique_for_overwrite<unsigned char[]>(bufferSize);
    sys::IoResult status;
    try {
        documents::encodeUtf8Lines(items, std::span(buffer.get(), bufferSize),
                                   [&](documents::Bytes bytes) {
            status = sys::writeAll(fd, std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                                        bytes.size()));
            // Nothing more is encoded for a reader that has gone.
            if (status.status != sys::IoStatus::Ok) throw WriteFailed{};
        });
    } catch (const WriteFailed&) {
    }
    // The last write's status, so after WriteFailed the failing one.
    return status;
}

}  // namespace twinlex::cli
