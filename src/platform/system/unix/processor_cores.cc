#include "platform/system/processor_cores.h"

#include <algorithm>
#include <cmath>
#include <thread>

#if defined(__linux__)
#include <sched.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>
#endif

namespace vorn {

#if defined(__linux__)
namespace {

namespace fs = std::filesystem;

// The whole of a small text file (the kernel's), or nothing.
std::optional<std::string> readText(const fs::path& path) {
  std::ifstream file(path);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) return std::nullopt;
  return text.str();
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

bool contains(const std::vector<std::string_view>& list, std::string_view item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// A whole positive number (leading and trailing white space aside), else 0.
long long positiveNumber(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\n");
  const size_t last = text.find_last_not_of(" \t\n");
  if (first == std::string_view::npos) return 0;
  text = text.substr(first, last - first + 1);
  long long number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return std::max(0LL, number);
}

std::optional<double> ratio(long long quota, long long period) {
  if (quota <= 0 || period <= 0) return std::nullopt;
  return static_cast<double>(quota) / static_cast<double>(period);
}

// cgroup v2: "max 100000" (no quota) or "200000 100000".
std::optional<double> v2Quota(const fs::path& group) {
  const std::optional<std::string> text = readText(group / "cpu.max");
  if (!text) return std::nullopt;
  const std::vector<std::string_view> fields = split(*text, ' ');
  if (fields.size() != 2) return std::nullopt;
  return ratio(positiveNumber(fields[0]), positiveNumber(fields[1]));
}

// cgroup v1: a quota of -1 is none.
std::optional<double> v1Quota(const fs::path& group) {
  const std::optional<std::string> quota = readText(group / "cpu.cfs_quota_us");
  const std::optional<std::string> period = readText(group / "cpu.cfs_period_us");
  if (!quota || !period) return std::nullopt;
  return ratio(positiveNumber(*quota), positiveNumber(*period));
}

// The kernel writes a space, a tab, a newline and a backslash in a mount's
// paths as \040, \011, \012 and \134.
std::string unescapeMountField(std::string_view field) {
  const auto octal = [](char c) { return c >= '0' && c <= '7'; };
  std::string text;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) && octal(field[i + 2]) &&
        octal(field[i + 3])) {
      text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      text += field[i];
    }
  }
  return text;
}

// The folder of the group at `path` in a hierarchy mounted at `mountPoint`
// with `mountRoot` as its root. In a container the mount's root is the
// container's own group, and the path the kernel gives may lie outside it
// ("/../host/job"): the mount point is then the group.
fs::path groupFolder(const fs::path& top, std::string_view mountRoot, std::string_view path) {
  std::string_view below;
  if (mountRoot == "/") {
    below = path;
  } else if (path.starts_with(mountRoot) &&
             (path.size() == mountRoot.size() || path[mountRoot.size()] == '/')) {
    below = path.substr(mountRoot.size());
  } else {
    return top;
  }
  const fs::path folder = (top / fs::path(below).relative_path()).lexically_normal();
  const fs::path inside = folder.lexically_relative(top);
  if (inside.empty() || *inside.begin() == "..") return top;
  return folder;
}

}  // namespace

std::optional<double> linuxCgroupCpuQuota(const fs::path& root) {
  const std::optional<std::string> own = readText(root / "proc/self/cgroup");
  const std::optional<std::string> mounts = readText(root / "proc/self/mountinfo");
  if (!own || !mounts) return std::nullopt;

  // Lines "ID:CONTROLLERS:PATH"; v2's is "0::PATH".
  std::optional<std::string> v2Group;
  std::optional<std::string> v1Group;
  for (const std::string_view line : split(*own, '\n')) {
    const size_t first = line.find(':');
    const size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view id = line.substr(0, first);
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string_view path = line.substr(second + 1);
    if (id == "0" && controllers.empty()) {
      v2Group = std::string(path);
    } else if (contains(split(controllers, ','), "cpu")) {
      v1Group = std::string(path);
    }
  }

  std::optional<double> smallest;
  // Lines "ID PARENT MAJOR:MINOR ROOT MOUNT-POINT OPTIONS [TAGS...] - TYPE SOURCE SUPER-OPTIONS".
  for (const std::string_view line : split(*mounts, '\n')) {
    const size_t dash = line.find(" - ");
    if (dash == std::string_view::npos) continue;
    const std::vector<std::string_view> fields = split(line.substr(0, dash), ' ');
    const std::vector<std::string_view> tail = split(line.substr(dash + 3), ' ');
    if (fields.size() < 5 || tail.size() < 3) continue;
    const bool v2 = tail[0] == "cgroup2" && v2Group;
    const bool v1 = tail[0] == "cgroup" && v1Group && contains(split(tail[2], ','), "cpu");
    if (!v2 && !v1) continue;
    const fs::path top = (root / fs::path(unescapeMountField(fields[4])).relative_path()).lexically_normal();
    // A quota on any group above applies too: the tightest one wins.
    for (fs::path group = groupFolder(top, unescapeMountField(fields[3]), v2 ? *v2Group : *v1Group);;
         group = group.parent_path()) {
      const std::optional<double> quota = v2 ? v2Quota(group) : v1Quota(group);
      if (quota && (!smallest || *quota < *smallest)) smallest = quota;
      if (group.native().size() <= top.native().size()) break;
    }
  }
  return smallest;
}
#endif

int usableProcessorCores() {
  int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
#if defined(__linux__)
  // The standard library counts the machine's processors, not the ones the
  // process may use: a run pinned to two of eight cores would start eight
  // threads on two.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) cores = CPU_COUNT(&set);
  // A quota lets the process run on every core but only for a share of the
  // time: threads beyond it wait for the next period, all of them at once.
  if (const std::optional<double> quota = linuxCgroupCpuQuota("/")) {
    cores = std::min(cores, std::max(1, static_cast<int>(std::ceil(*quota))));
  }
#endif
  return cores;
}

}  // namespace vorn
