// A quick note typed and not filed when the session ends: the process ended by SIGTERM or SIGHUP
// leaves the note where the next start offers it back in the quick-write window, byte for byte;
// closing the main window (no tray host, so the close quits) files the note first.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/ident.h"
#include "common/process.h"
#include "common/tests/support.h"
#include "desktop/tests/process_home.h"

namespace {

namespace fs = std::filesystem;
namespace process = tessomar_common::process;

// Chinese and English, dialogue marks, an ellipsis, a line break and a character outside the BMP.
const std::string kNote = "雨夜，“有人吗？”她喊了一声……\nRain kept falling 😀 的";

std::string hex(std::string_view bytes) {
  return tessomar_common::hex_of(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

struct QuickNoteEndTest : ::testing::Test, tsm_test::ProcessHome {
  // Runs the typist; once it says "held" it is sent `signo`. Every run must end by itself, with
  // success. Returns its lines.
  std::vector<std::string> run(const std::string& then, int signo = 0) {
    auto child = process::spawn(TSM_QUICKNOTE_TYPIST, {"--then", then, "--text", hex(kNote)}, process::Stdin::null);
    EXPECT_TRUE(child) << child.error().to_string();
    if (!child) return {};
    process::Drain errors = process::drain_thread(std::move(child->err), 1 << 20);
    std::vector<std::string> lines;
    std::string pending;
    char buffer[4096];
    for (bool held = false; !held;) {
      const ssize_t n = ::read(child->out.get(), buffer, sizeof buffer);
      if (n <= 0) break;
      pending.append(buffer, static_cast<std::size_t>(n));
      for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
        lines.push_back(pending.substr(0, end));
        held = held || lines.back() == "held";
      }
    }
    if (signo != 0 && !lines.empty() && lines.back() == "held") ::kill(child->pid, signo);
    auto status = process::wait_blocking(child->pid);
    std::optional<process::Drained> said = process::join_drain(errors);
    EXPECT_TRUE(status && status->success()) << (said ? said->bytes : "");
    return lines;
  }

  // What the quick-write window offers at a start ("" when it does not open).
  std::string offered() {
    const std::vector<std::string> lines = run("show");
    return lines.empty() ? "(no answer)" : lines.front();
  }

  // Every card of the field-notes book holding the note.
  int filed_copies() const {
    int copies = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(tmp / "home" / "tessomar", ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().extension() == ".md" && tsm_test::read_file(it->path()).find(kNote) != std::string::npos) ++copies;
    }
    return copies;
  }
};

TEST_F(QuickNoteEndTest, ANoteTypedWhenTheSessionEndsIsOfferedBackAtTheNextStart) {
  EXPECT_EQ(offered(), "offered ");
  // The second round types the note again over the one offered back.
  const std::pair<int, const char*> ends[] = {{SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
  for (const auto& [signo, name] : ends) {
    SCOPED_TRACE(name);
    const std::vector<std::string> lines = run("hold", signo);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "held");
    EXPECT_EQ(offered(), "offered " + hex(kNote)) << "the next start offers the note byte for byte";
    EXPECT_EQ(offered(), "offered " + hex(kNote)) << "an offer not yet filed stays for the start after";
    EXPECT_EQ(filed_copies(), 0);
  }
}

TEST_F(QuickNoteEndTest, ClosingTheMainWindowFilesTheOpenNoteBeforeTheQuit) {
  const std::vector<std::string> lines = run("close-main");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(filed_copies(), 1);
  EXPECT_EQ(offered(), "offered ") << "a filed note is not offered again";
}

}  // namespace
