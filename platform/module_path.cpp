#include "platform/module_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace platform {
namespace {

// Link targets longer than this are not a program path worth following.
constexpr size_t kMaxLinkLength = 64 * 1024;

}  // namespace

std::string GetModuleFileName() {
  // readlink neither terminates nor says whether it cut the name short:
  // a result that fills the buffer is read again with a larger one.
  for (size_t size = 512; size <= kMaxLinkLength; size *= 2) {
    std::vector<char> buffer(size);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
  }
  return {};
}

PathParts SplitPath(const std::string& path) {
  PathParts parts;
  const size_t slash = path.find_last_of('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  parts.directory = path.substr(0, nameStart);
  const std::string name = path.substr(nameStart);
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) {
    parts.fileName = name;
  } else {
    parts.fileName = name.substr(0, dot);
    parts.extension = name.substr(dot);
  }
  return parts;
}

bool PathExists(const std::string& path) {
  if (path.empty()) return false;
  struct stat status {};
  return stat(path.c_str(), &status) == 0;
}

}  // namespace platform
