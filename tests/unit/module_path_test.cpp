/*
 * Checks path splitting on literal strings, then feeds the running program's own path through the
 * split and the existence check, and last tries existence on entries made in a fresh folder under
 * /tmp.
 */
#include "platform/module_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace {

TEST(SplitPathTest, FolderNameAndExtension) {
  const struct {
    const char* path;
    const char* directory;
    const char* fileName;
    const char* extension;
  } cases[] = {
      {"/usr/bin/norva-search", "/usr/bin/", "norva-search", ""},
      {"/opt/norva/Finder.exe", "/opt/norva/", "Finder", ".exe"},
      {"/opt/x/my.prog.bin", "/opt/x/", "my.prog", ".bin"},
      {"/a.b/prog", "/a.b/", "prog", ""},  // a dot in the folder is no extension
      {"/home/u/dir with spaces/norva search", "/home/u/dir with spaces/", "norva search", ""},
      {"/x/.hidden", "/x/", "", ".hidden"},
      {"/x/trailing.", "/x/", "trailing", "."},
      {"prog", "", "prog", ""},
      {"/", "/", "", ""},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const platform::PathParts parts = platform::SplitPath(c.path);
    EXPECT_EQ(parts.directory, c.directory);
    EXPECT_EQ(parts.fileName, c.fileName);
    EXPECT_EQ(parts.extension, c.extension);
    // Joining the parts must give back the input, so the folder keeps its last slash and the
    // extension its dot: "/opt/x/" + "my.prog" + ".bin".
    EXPECT_EQ(parts.directory + parts.fileName + parts.extension, c.path);
  }
}

TEST(ModuleFileNameTest, TheRunningProgram) {
  const std::string self = platform::GetModuleFileName();
  ASSERT_FALSE(self.empty());
  EXPECT_EQ(self.front(), '/');
  // Tied to the test executable's file name: renaming that binary breaks this line.
  EXPECT_EQ(platform::SplitPath(self).fileName, "norva_unit_tests");
  EXPECT_TRUE(platform::PathExists(self));
}

TEST(PathExistsTest, FilesAndDirectoriesCountMissingOnesDoNot) {
  // A writable array, since mkdtemp replaces the X's in place.
  char pattern[] = "/tmp/norva_module_path_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::string file = dir + "/fileReadme.txt";
  std::ofstream(file) << "text\n";
  const std::string folder = dir + "/folderReadme.txt";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);

  EXPECT_TRUE(platform::PathExists(file));
  EXPECT_TRUE(platform::PathExists(folder));
  EXPECT_FALSE(platform::PathExists(dir + "/missingReadme.txt"));
  // Going through a regular file as if it were a folder fails with ENOTDIR, not ENOENT, and must
  // count as missing too.
  EXPECT_FALSE(platform::PathExists(file + "/below-a-file"));
  EXPECT_FALSE(platform::PathExists(""));

  // rmdir removes only empty folders, so the contents go before dir.
  unlink(file.c_str());
  rmdir(folder.c_str());
  rmdir(dir.c_str());
}

}  // namespace
