// The running program's own file, the pieces of a path, and a file status
// test: what the Readme opener needs to find the text beside the program.
#pragma once

#include <string>

namespace platform {

// The full path of the running program's file, read from /proc/self/exe
// and never cut short.  Empty when it cannot be read.
std::string GetModuleFileName();

// A path taken apart: the folder up to and including its last '/', the
// file name without its extension, and the extension from the last '.' of
// the file name on ('.' included).  Folder + name + extension is the path.
struct PathParts {
  std::string directory;
  std::string fileName;
  std::string extension;
};
PathParts SplitPath(const std::string& path);

// Whether something of that name exists: a file, a directory or any other
// entry whose status can be read.
bool PathExists(const std::string& path);

}  // namespace platform
