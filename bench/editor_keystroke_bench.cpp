// One keystroke in the card editor, from the key event to the end of the render pass that follows
// it (the Markdown tree updated from the previous one, the touched lines coloured and painted), on
// cards of 1 KB, 100 KB and 1 MB of Chinese prose with Markdown. Two ways, each in this one
// offscreen process: the editor alone (text input with its highlighter, shown and painted), and
// the whole window with the card open in the studio (the save road's change handler and the
// window's render pass included). The sizes alternate in every run; each run is the mean of its
// keystrokes; median and range of the runs, wall and CPU. Also the resident memory the 1 MB card
// adds to the editor, and the parse that long cards leave for a pause in typing: its cost when run
// at once, and the longest turn of the editor's event loop while it runs on a worker as the editor
// runs it.
//
// A key costs time in proportion to the length of the paragraph it lands in (the paragraph is laid
// out again), so every card holds the same paragraph in its middle, 200 characters of Chinese with
// emphasis, strong text and code, and every run types into the middle of that paragraph and takes
// its keys out again afterwards (untimed), leaving the paragraph as it was: every size and every
// run is measured at the same paragraph length. Each burst starts with the card's Markdown tree
// settled, as after a pause in typing.

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench/support.h"
#include "common/utf8.h"
#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/components/text_input.h"
#include "desktop/editor/markdown_highlighter.h"
#include "desktop/frame/frame.h"
#include "desktop/main/main_window.h"
#include "desktop/main/window_looks.h"
#include "desktop/main/window_texts.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "desktop/studio/studio.h"
#include "desktop/tests/state_access.h"
#include "desktop/views/root_view.h"
#include "project/project.h"
#include "workspace/store.h"

namespace {

using Clock = std::chrono::steady_clock;
using tessomar_desktop::App;
using tessomar_desktop::TextInput;

constexpr int kRuns = 9;
constexpr int kKeys = 40;
constexpr std::size_t kSizes[] = {1024, 100 * 1024, 1024 * 1024};

constexpr std::size_t kParagraphChars = 200;

// The paragraph every run types into: Chinese clauses with emphasis, strong text and inline code,
// `kParagraphChars` characters, no line break.
std::string typed_paragraph() {
  namespace utf8 = tessomar_common::utf8;
  static const char* const marks[] = {"", "*雨声*", "`伞`", "**旧信**"};
  std::mt19937 rng(5);
  std::string out;
  for (int clause = 0; utf8::count_chars(out) < kParagraphChars; ++clause) {
    // The prose starts with a clause of twelve ideographs: ten of them, then a mark.
    out += std::string(utf8::cut_to_bytes(tsm_bench::prose(rng, 36), 30)) + marks[clause % 4] + "，";
  }
  return std::string(utf8::take_chars(out, kParagraphChars));
}

// Chinese prose with headings, lists, emphasis, code and links every few paragraphs, and
// `paragraph` in the middle.
std::string card_text(std::size_t bytes, const std::string& paragraph) {
  std::mt19937 rng(11);
  std::string out;
  int n = 0;
  while (out.size() < bytes) {
    switch (n++ % 6) {
      case 0: out += "## 第" + std::to_string(n) + "节 雨夜\n\n"; break;
      case 1: out += "- 一把 *旧伞*\n- 半本 **日记**\n1. 先去 [车站](https://example.org/s)\n\n"; break;
      case 2: out += "她把 `信` 折好，The rain kept falling.\n\n"; break;
      default: out += tsm_bench::prose(rng, 300) + "\n"; break;
    }
  }
  const std::size_t half = (bytes - paragraph.size()) / 2;
  const std::size_t end = out.rfind("\n\n", half);
  const std::size_t at = end == std::string::npos ? 0 : end + 2;
  out = out.substr(0, at) + paragraph + "\n\n" + out.substr(at);
  // Cut at a character boundary: a card cut inside a character is not UTF-8 and is not opened.
  out.resize(tessomar_common::utf8::cut_to_bytes(out, bytes).size());
  return out;
}

long rss_kb() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == "VmRSS:") {
      status >> value;
      return value;
    }
  }
  return 0;
}

// Types one character at the caret and lets every pass it caused run.
void key(QWidget* target) {
  QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("字"));
  QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString::fromUtf8("字"));
  QApplication::sendEvent(target, &press);
  QApplication::sendEvent(target, &release);
  QApplication::processEvents();
  QApplication::processEvents();
}

// The mean wall and CPU time of `kKeys` keystrokes into the middle of `paragraph` in `plain`'s
// text; the keys are taken out again after, untimed.
tsm_bench::Timing type_burst(QPlainTextEdit* plain, const QString& paragraph) {
  QTextCursor middle = plain->document()->find(paragraph);
  if (middle.isNull()) std::abort();
  middle.setPosition(middle.selectionStart() + static_cast<int>(paragraph.size()) / 2);
  plain->setTextCursor(middle);
  QApplication::processEvents();
  const int length = plain->document()->characterCount();
  const double c0 = tsm_bench::self_cpu();
  const auto t0 = Clock::now();
  for (int i = 0; i < kKeys; ++i) key(plain);
  const tsm_bench::Timing taken{std::chrono::duration<double>(Clock::now() - t0).count() / kKeys,
                                (tsm_bench::self_cpu() - c0) / kKeys};
  // Every key must have landed, or the run timed nothing.
  if (plain->document()->characterCount() != length + kKeys) std::abort();
  QTextCursor typed = plain->textCursor();
  typed.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, kKeys);
  if (typed.selectedText() != QString(kKeys, QChar(0x5B57))) std::abort();
  typed.removeSelectedText();
  QApplication::processEvents();
  return taken;
}

// Starts the parse a pause in typing starts and turns the event loop until its answer is laid on;
// the longest turn, in seconds.
double longest_turn(tessomar_desktop::editor::MarkdownHighlighter& colours) {
  const auto start = Clock::now();
  auto last = start;
  colours.settle_in_background();
  double longest = std::chrono::duration<double>(Clock::now() - last).count();
  last = Clock::now();
  while (colours.unsettled()) {
    QApplication::processEvents();
    const auto now = Clock::now();
    longest = std::max(longest, std::chrono::duration<double>(now - last).count());
    last = now;
    if (now - start > std::chrono::seconds(30)) std::abort();
  }
  return longest;
}

}  // namespace

int main(int argc, char** argv) {
  tessomar_desktop::hand_window_texts();
  tessomar_desktop::hand_window_looks();
  const auto root = tsm_bench::offscreen_data_root("editor-keystroke");
  QApplication qt(argc, argv);
  const std::string paragraph = typed_paragraph();
  const QString typed_into = QString::fromUtf8(paragraph);
  std::vector<std::string> texts;
  for (std::size_t size : kSizes) texts.push_back(card_text(size, paragraph));

  // The editor alone, one per size, each shown at the writing column's size.
  std::vector<std::unique_ptr<TextInput>> editors;
  long before = 0;
  long after = 0;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i == 2) before = rss_kb();
    auto input = std::make_unique<TextInput>(TextInput::Mode::code_editor);
    input->resize(660, 700);
    input->show();
    input->set_text(texts[i]);
    QApplication::processEvents();
    if (i == 2) after = rss_kb();
    editors.push_back(std::move(input));
  }

  // The whole window, with one card per size.
  const auto project = root / "键入";
  if (!tessomar_project::Project::write_scaffold(project, "键入")) return 1;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::ofstream(project / ("卡" + std::to_string(i) + ".md"), std::ios::binary) << texts[i];
  }
  tessomar_desktop::MainWindow window(QString("Tessomar"), [](std::string_view k) { return tessomar_workspace::pref_get(k); });
  App& app = window.app();
  window.resize(1240, 820);
  window.show();
  tsm_desktop_test::state_of(app.account()).signed_in = true;
  app.save().autosave_timer = [](int, std::function<void()>) {};
  app.session().open_project_async(project.string(), tessomar_desktop::AfterOpen::studio());
  while (!app.session().project() || app.session().state().opening_path) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  std::vector<std::string> ids(texts.size());
  for (const auto& card : app.session().state().list) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (card.title == "卡" + std::to_string(i)) ids[i] = card.id;
    }
  }

  std::vector<tsm_bench::Series> alone(texts.size());
  std::vector<tsm_bench::Series> settle(texts.size());
  std::vector<tsm_bench::Series> whole(texts.size());
  std::vector<std::vector<double>> pause_turn(texts.size());
  for (int run = 0; run < kRuns; ++run) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
      alone[i].add(type_burst(editors[i]->plain_editor(), typed_into));
      // The parse a long text's keys left for the pause in typing, and its recolouring.
      const double c0 = tsm_bench::self_cpu();
      const auto t0 = Clock::now();
      editors[i]->highlighter()->settle();
      QApplication::processEvents();
      settle[i].add({std::chrono::duration<double>(Clock::now() - t0).count(), tsm_bench::self_cpu() - c0});
      // The same parse as the editor runs it at a pause, on a worker: the longest the editor's
      // thread goes between two turns of its event loop until the answer is laid on.
      (void)type_burst(editors[i]->plain_editor(), typed_into);
      pause_turn[i].push_back(longest_turn(*editors[i]->highlighter()) * 1e3);
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (!app.studio().select(ids[i])) {
        std::fprintf(stderr, "could not open card %zu: %s\n", i, app.toast().text.value_or("").c_str());
        return 1;
      }
      app.frame().set_mode(tessomar_desktop::StudioMode::body);
      window.root().render(app);
      QApplication::processEvents();
      app.editor()->highlighter()->settle();
      QApplication::processEvents();
      whole[i].add(type_burst(app.editor()->plain_editor(), typed_into));
    }
  }
  const char* names[] = {"1 KB", "100 KB", "1 MB"};
  std::printf("keystroke to painted pass, mean of %d keys per run, %d runs (ms)\n", kKeys, kRuns);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    tsm_bench::print((std::string("editor alone, ") + names[i]).c_str(), alone[i]);
  }
  for (std::size_t i = 0; i < texts.size(); ++i) {
    tsm_bench::print((std::string("whole window, ") + names[i]).c_str(), whole[i]);
  }
  for (std::size_t i = 0; i < texts.size(); ++i) {
    tsm_bench::print((std::string("parse at the pause, ") + names[i]).c_str(), settle[i]);
  }
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const tsm_bench::Spread turn = tsm_bench::spread(pause_turn[i]);
    std::printf("  parse at the pause on a worker, %-7s longest UI-thread turn %5.1f ms [%.1f–%.1f]\n", names[i], turn.median,
                turn.low, turn.high);
  }
  std::printf("ratio 1 MB / 1 KB (median wall): editor alone %.2f, whole window %.2f\n",
              tsm_bench::median(alone[2].wall) / tsm_bench::median(alone[0].wall),
              tsm_bench::median(whole[2].wall) / tsm_bench::median(whole[0].wall));
  std::printf("resident memory added by the 1 MB card in the editor: %.1f MB\n", static_cast<double>(after - before) / 1024.0);
  std::filesystem::remove_all(root);
  return 0;
}
