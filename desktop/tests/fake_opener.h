#pragma once
// A stand-in for the system's opener: a program that writes its argument count and arguments, one
// a line, and exits with the status it was given. While it lives, opening and revealing go to it
// (the file manager's bus call is off); nothing reaches the desktop. The opener runs detached, so
// the record is written aside and renamed into place: a test that sees it sees all of it.

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "common/tests/support.h"
#include "desktop/shell/system_open.h"

namespace tsm_desktop_test {

struct FakeOpener {
  std::filesystem::path program;
  std::filesystem::path log;
  FakeOpener(const std::filesystem::path& dir, int code) : program(dir / "fake-open"), log(dir / "opened.txt") {
    tsm_test::write_file(program, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + log.string() + ".part' && mv '" +
                                      log.string() + ".part' '" + log.string() + "'\nexit " + std::to_string(code) +
                                      "\n");
    ::chmod(program.c_str(), 0755);
    tessomar_desktop::system_opener() = {program, false};
  }
  ~FakeOpener() { tessomar_desktop::system_opener() = {}; }
  std::string seen() const { return std::filesystem::exists(log) ? tsm_test::read_file(log) : std::string(); }
};

}  // namespace tsm_desktop_test
