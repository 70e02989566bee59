#include "memory/Cgroup.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace twinlex::memory {

namespace {

namespace fs = std::filesystem;

// A path read from the system (always "/..."), under `root`.
fs::path under(const fs::path& root, std::string_view absolute) {
    while (!absolute.empty() && absolute.front() == '/') absolute.remove_prefix(1);
    while (!absolute.empty() && absolute.back() == '/') absolute.remove_suffix(1);
    return absolute.empty() ? root : root / fs::path(std::string(absolute));
}

std::optional<std::string> readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::optional<std::uint64_t> number(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    std::uint64_t value = 0;
    const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || rest != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    for (std::size_t at = 0; at < line.size();) {
        const std::size_t space = std::min(line.find(' ', at), line.size());
        if (space > at) out.push_back(line.substr(at, space - at));
        at = space + 1;
    }
    return out;
}

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// mountinfo writes a space, tab, newline or backslash in a path as \ and three octal digits.
std::string unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() &&
            std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                        text.begin() + static_cast<std::ptrdiff_t>(i) + 4,
                        [](char c) { return c >= '0' && c <= '7'; })) {
            out.push_back(static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Whether a comma-separated list holds `item`.
bool hasItem(std::string_view list, std::string_view item) {
    while (!list.empty()) {
        const std::size_t comma = std::min(list.find(','), list.size());
        if (list.substr(0, comma) == item) return true;
        list.remove_prefix(std::min(comma + 1, list.size()));
    }
    return false;
}

struct Hierarchy {
    bool v2;
    std::string mountRoot;   // the part of the hierarchy the mount shows
    std::string mountPoint;
    std::string cgroup;      // this process's cgroup in it
};

// The value of `name` in a memory.stat file.
std::optional<std::uint64_t> statValue(std::string_view stat, std::string_view name) {
    for (const std::string_view line : lines(stat)) {
        const auto parts = fields(line);
        if (parts.size() == 2 && parts[0] == name) return number(parts[1]);
    }
    return std::nullopt;
}

// The room one cgroup leaves; nothing when it sets no limit.
std::optional<std::uint64_t> roomIn(const fs::path& dir, bool v2) {
    const auto limitText = readText(dir / (v2 ? "memory.max" : "memory.limit_in_bytes"));
    if (!limitText) return std::nullopt;
    const std::optional<std::uint64_t> limit = number(*limitText);
    // "max" in version 2; in version 1 no limit reads as a number near 2^63.
    if (!limit || *limit >= (std::uint64_t{1} << 60)) return std::nullopt;
    const auto usageText = readText(dir / (v2 ? "memory.current" : "memory.usage_in_bytes"));
    std::uint64_t usage = usageText ? number(*usageText).value_or(0) : 0;
    if (const auto stat = readText(dir / "memory.stat")) {
        std::optional<std::uint64_t> inactive = statValue(*stat, v2 ? "inactive_file" : "total_inactive_file");
        if (!inactive && !v2) inactive = statValue(*stat, "inactive_file");
        usage -= std::min(usage, inactive.value_or(0));
    }
    return *limit - std::min(*limit, usage);
}

}  // namespace

namespace {

// Calls `visit(folder, v2)` for each cgroup folder of `controller` from this process's own up to
// the top of each hierarchy that has the controller (the unified one, and version 1's own).
void eachCgroupUp(const fs::path& root, std::string_view controller,
                  const std::function<void(const fs::path&, bool)>& visit) {
    const auto cgroupText = readText(under(root, "/proc/self/cgroup"));
    const auto mountText = readText(under(root, "/proc/self/mountinfo"));
    if (!cgroupText || !mountText) return;

    // This process's cgroup: in the unified hierarchy ("0::/path"), and in version 1's one.
    std::optional<std::string> unified, v1;
    for (const std::string_view line : lines(*cgroupText)) {
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const std::string path(line.substr(second + 1));
        if (line.substr(0, first) == "0" && controllers.empty()) unified = path;
        if (hasItem(controllers, controller)) v1 = path;
    }

    std::vector<Hierarchy> hierarchies;
    for (const std::string_view line : lines(*mountText)) {
        const auto parts = fields(line);
        const auto dash = std::find(parts.begin(), parts.end(), std::string_view("-"));
        if (parts.size() < 5 || parts.end() - dash < 4) continue;
        const std::string_view type = dash[1];
        const std::string_view options = dash[3];
        const bool v2 = type == "cgroup2";
        const bool v1Controller = type == "cgroup" && hasItem(options, controller);
        if (v2 && unified) hierarchies.push_back({true, unescape(parts[3]), unescape(parts[4]), *unified});
        if (v1Controller && v1) hierarchies.push_back({false, unescape(parts[3]), unescape(parts[4]), *v1});
    }

    for (const Hierarchy& h : hierarchies) {
        // The cgroup's folder under the mount: its path less the part the mount leaves out.
        std::string relative = h.cgroup;
        if (h.mountRoot != "/") {
            const bool inside = relative.starts_with(h.mountRoot) &&
                                (relative.size() == h.mountRoot.size() || relative[h.mountRoot.size()] == '/');
            relative = inside ? relative.substr(h.mountRoot.size()) : std::string();
        }
        const fs::path top = under(root, h.mountPoint);
        fs::path dir = under(top, relative);
        std::error_code error;
        // A cgroup path from outside this mount's view (another namespace) is not there.
        if (relative.find("..") != std::string::npos || !fs::is_directory(dir, error)) dir = top;
        for (fs::path at = dir.lexically_normal();; at = at.parent_path()) {
            visit(at, h.v2);
            if (at == top.lexically_normal() || at == at.parent_path() ||
                at.native().size() <= top.lexically_normal().native().size()) {
                break;
            }
        }
    }
}

// The cores' worth one cgroup allows; nothing when it sets no quota.
std::optional<std::size_t> cpuLimitIn(const fs::path& dir, bool v2) {
    std::optional<std::uint64_t> quota, period;
    if (v2) {
        const auto text = readText(dir / "cpu.max");
        if (!text) return std::nullopt;
        const auto parts = fields(lines(*text).empty() ? std::string_view() : lines(*text).front());
        if (parts.size() != 2) return std::nullopt;  // "max PERIOD": no quota
        quota = number(parts[0]);
        period = number(parts[1]);
    } else {
        // No quota reads as -1, which is no number here.
        const auto quotaText = readText(dir / "cpu.cfs_quota_us");
        const auto periodText = readText(dir / "cpu.cfs_period_us");
        if (!quotaText || !periodText) return std::nullopt;
        quota = number(*quotaText);
        period = number(*periodText);
    }
    if (!quota || !period || *period == 0) return std::nullopt;
    return static_cast<std::size_t>(std::max<std::uint64_t>((*quota + *period - 1) / *period, 1));
}

}  // namespace

std::optional<std::uint64_t> cgroupMemoryRoom(const fs::path& root) {
    std::optional<std::uint64_t> least;
    eachCgroupUp(root, "memory", [&](const fs::path& dir, bool v2) {
        if (const auto room = roomIn(dir, v2)) least = std::min(least.value_or(*room), *room);
    });
    return least;
}

std::optional<std::size_t> cgroupCpuLimit(const fs::path& root) {
    std::optional<std::size_t> least;
    eachCgroupUp(root, "cpu", [&](const fs::path& dir, bool v2) {
        if (const auto limit = cpuLimitIn(dir, v2)) least = std::min(least.value_or(*limit), *limit);
    });
    return least;
}

}  // namespace twinlex::memory
