#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "cli/cli_system.h"
#include "engine/Item.h"

namespace twinlex::cli {

// Writes items to a file descriptor as UTF-8, each followed by LF, through one large buffer.
// Stops at the first failure and returns its status.
sys::IoResult writeUtf8Lines(int fd, std::span<const Item> items,
                             std::size_t bufferSize = std::size_t{1} << 20);

}  // namespace twinlex::cli
