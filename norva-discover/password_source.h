// Reading the admin password: from the terminal without echo, from one line
// of standard input, or from a private file.  The password lives only in a
// SecretBuffer, which is wiped when it goes away; no message holds it.
// Messages are in the language given.
#pragma once

#include <string>

#include "camera/secret_buffer.h"
#include "model/ui_text.h"

namespace discover {

// The longest password taken, in bytes.
constexpr size_t kMaxPasswordBytes = 1024;

enum class PasswordRead { Ok, Failed, Interrupted };

// Reads one line from `fd` into `password` (zero-terminated; the line end,
// LF or CR LF, is not kept).  Fails on a read error, a NUL byte or a line of
// more than kMaxPasswordBytes.  The end of the input ends the line.
PasswordRead ReadPasswordLine(int fd, camera::SecretBuffer& password, std::string& error,
                              model::UiLanguageIndex language = model::kEnglish);

// The first line of the file at `path`, refused when the file is not a
// regular file or can be read by its group or by others.
PasswordRead ReadPasswordFile(const std::string& path, camera::SecretBuffer& password, std::string& error,
                              model::UiLanguageIndex language = model::kEnglish);

// Asks on the controlling terminal with echo off; the terminal's settings
// come back however it ends.  Ctrl+C, SIGTERM and a hang-up end it as
// Interrupted; Ctrl+\ quits the program (SIGQUIT) once they are back.
// Ctrl+Z stops the program with the terminal's own settings, and going on
// turns echo off again and asks again.
PasswordRead PromptPassword(const char* prompt, camera::SecretBuffer& password, std::string& error,
                            model::UiLanguageIndex language = model::kEnglish);

}  // namespace discover
