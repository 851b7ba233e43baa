// Writes PNG pictures of the quick-write window in its states (empty, a note, filing, filed, a
// failure), in both languages, for a person to look at. Not a test; run by hand:
//   quick_write_shots <output folder>
// It runs offscreen on a temporary data root.

#include <QTest>

#include "desktop/app/app.h"
#include "desktop/components/text_input.h"
#include "desktop/i18n/i18n.h"
#include "desktop/main/main_window.h"
#include "desktop/tests/shots.h"
#include "desktop/tray/tray.h"
#include "workspace/store.h"

using namespace tessomar_desktop;

int main(int argc, char** argv) {
  // Exit code 2 means a wrong argument count, 1 that the quick-write window or its input was not
  // found.
  if (argc != 2) return 2;
  tsm_desktop_test::Shots shots(argc, argv);
  MainWindow window(QString("Tessomar"), tessomar_workspace::pref_get);
  App& app = window.app();
  tsm_desktop_test::show_signed_in(window, QSize(1240, 820));
  app.tray().open_quick_note();
  window.root().pass(app);
  QWidget* quick = window.findChild<QWidget*>("quicknote-window");
  auto* input = window.findChild<TextInput*>("quicknote-input");
  if (quick == nullptr || input == nullptr) return 1;
  // A reference to the tray's live state: the steps below write the fields directly, so each look
  // is staged without filing a note.
  QuickNoteState& st = tsm_desktop_test::state_of(app.tray()).quick;
  const std::string note = "\u96e8\u591c\u5bc4\u5317\n\u541b\u95ee\u5f52\u671f\u672a\u6709\u671f\uff0c\u5df4\u5c71\u591c\u96e8\u6da8\u79cb\u6c60\u3002";
  // The order matters, since each step starts from what the last one left: "saved" clears the
  // saving flag, "blank" clears closing, and "failed" relies on the error flag set by "blank".
  const std::pair<const char*, std::function<void()>> states[] = {
      {"empty", [&] { input->set_text(""); }},
      {"note", [&] { input->set_text(note); }},
      {"saving", [&] {
         st.saving = true;
         // Looked up when the step runs, not when the table is built, so the second round gets its
         // words in English.
         st.status = std::string(i18n::tr("quicknote.saving"));
       }},
      {"saved", [&] {
         st.saving = false;
         st.closing = true;
         st.status = std::string(i18n::tr("toast.quicknote_saved"));
       }},
      {"blank", [&] {
         st.closing = false;
         input->set_text("");
         st.status = std::string(i18n::tr("toast.quicknote_blank"));
         st.status_error = true;
       }},
      {"failed", [&] {
         input->set_text(note);
         st.status = i18n::trf("toast.quicknote_failed", {{"e", "No space left on device"}});
       }},
  };
  for (bool en : {false, true}) {
    i18n::EN = en;
    // "failed" leaves a message and the error flag behind; without this reset the English "empty"
    // picture would show the Chinese failure.
    st.status.reset();
    st.status_error = false;
    for (const auto& [name, set] : states) {
      set();
      window.root().pass(app);
      // The waits run the event loop, giving pending layout and paint events a chance to be
      // handled before the picture is taken.
      QTest::qWait(50);
      window.root().pass(app);
      QTest::qWait(30);
      // Six states in two languages give twelve files, from zh-empty.png to en-failed.png.
      tsm_desktop_test::picture_of(*quick).save(shots.out + "/" + (en ? "en-" : "zh-") + name + ".png");
    }
  }
  return 0;
}
