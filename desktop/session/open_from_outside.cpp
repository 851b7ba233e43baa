// Projects opened from outside the library: paths and links the system handed over, and the
// folder picker. Both resolve the chosen path to the project that contains it through the
// companion, off the UI thread, and then take the open road.

#include <QFileDialog>
#include <QTimer>

#include <filesystem>
#include <utility>

#include "common/fs.h"
#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/frame/frame.h"
#include "desktop/i18n/i18n.h"
#include "desktop/session/resolve.h"
#include "desktop/session/session.h"
#include "desktop/shell/open_urls.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop::session {

namespace {

// What a chosen or handed-over path came to: a project root, or the failure to find one together
// with the dry run of making the folder a project.
struct PickAnswer {
  std::string path;
  Fallible<std::string> root;
  std::optional<Fallible<Precheck>> precheck;
};

PickAnswer resolve_or_precheck(const std::string& path) {
  PickAnswer answer{path, resolve_project(path), std::nullopt};
  std::error_code ec;
  if (!answer.root && std::filesystem::is_directory(path, ec)) answer.precheck = precheck_folder(path);
  return answer;
}

// A path in no project: a folder that may become one is offered for adoption, as the picker
// offers it; anything else is refused with the companion's reason.
void take_unresolved(App& app, const Session& session, const PickAnswer& answer) {
  if (answer.precheck && *answer.precheck) {
    session.offer_adoption(answer.path, answer.precheck->value());
    return;
  }
  const std::string& why =
      answer.precheck && !*answer.precheck ? answer.precheck->error().message : answer.root.error().message;
  app.flash_err(i18n::trf("toast.open_project_failed", {{"e", why}}));
}

// The path of a card file given inside `root`, relative to it; empty for a folder or a path
// outside the root.
std::string card_file_in(const std::string& path, const std::string& root) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return {};
  const std::filesystem::path rel = std::filesystem::weakly_canonical(path, ec).lexically_relative(
      std::filesystem::weakly_canonical(root, ec));
  if (ec || rel.empty() || *rel.begin() == "..") return {};
  return rel.generic_string();
}

std::optional<std::string> system_folder_dialog(QWidget* parent, const std::string& accept_label) {
  // The native dialogs choose either files or folders; the toolkit's own shows files in folder mode,
  // and a file's folder belongs to the same project.
  QFileDialog dialog(parent);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, false);
  dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(accept_label));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
  return chosen.front().toStdString();
}

}  // namespace

void Session::drain_pending() {
  if (!app().account().state().signed_in) {
    // The sign-in page is what stands between the author and the item.
    if (open_urls::has_pending()) app().shell().bring_window_forward();
    return;
  }
  std::optional<open_urls::HandedItem> item = open_urls::take_newest();
  if (!item) return;
  if (item->kind == open_urls::HandedItem::Kind::path) {
    open_path_from_system(item->text);
  } else if (take_link.answered()) {
    take_link(item->text);
  } else {
    open_urls::put_link_back(item->text);
  }
}

void Session::open_path_from_system(const std::string& path) {
  app().shell().bring_window_forward();
  const bool busy = state_.open_picking || held_back(Attempt::handed_over, path);
  if (!app().account().state().signed_in || busy) {
    open_urls::enqueue_handed({{open_urls::HandedItem::Kind::path, path}});
    return;
  }
  state_.open_picking = true;
  app().notify();
  app().run_in_background(
      [path] {
        PickAnswer answer = resolve_or_precheck(path);
        std::string card_path = answer.root ? card_file_in(path, answer.root.value()) : std::string();
        return std::make_pair(std::move(answer), std::move(card_path));
      },
      [this](App& app, std::pair<PickAnswer, std::string> answered) {
        state_.open_picking = false;
        app.notify();
        const auto& [answer, card_path] = answered;
        if (!answer.root) {
          take_unresolved(app, *this, answer);
          return;
        }
        // A card file of the project already open is opened in place; any other opens its project
        // on that card.
        if (!card_path.empty() && state_.project &&
            tessomar_common::same_components(state_.project->root(), answer.root.value())) {
          if (const std::optional<std::string> id = card_at(card_path)) app.frame().requests().open_node(*id);
          return;
        }
        open_project_async(answer.root.value(), card_path.empty() ? AfterOpen::studio() : AfterOpen::card_file(card_path));
      });
}

std::optional<std::string_view> Session::open_picker_refusal() const {
  if (state_.open_picking) return "cmdk.open_project_busy";
  return app().frame().requests().long_action_refusal(Attempt::pick_folder, {});
}

std::optional<std::string> Session::ask_folder(const std::string& accept_label) {
  const FolderPicker& pick = pick_folder ? pick_folder : system_folder_dialog;
  return pick(app().window(), accept_label);
}

void Session::open_project_picker() {
  if (!app().account().state().signed_in) return;
  if (const std::optional<std::string_view> refusal = open_picker_refusal()) {
    app().flash(i18n::tr(*refusal));
    return;
  }
  if (!app().save_editor()) return;
  state_.open_picking = true;
  app().notify();
  QPointer<App> self(&app());
  QTimer::singleShot(0, &app(), [this, self] {
    if (!self) return;
    std::optional<std::string> chosen = ask_folder(std::string(i18n::tr("open_project.prompt")));
    if (!self) return;
    if (!chosen) {
      state_.open_picking = false;
      app().notify();
      return;
    }
    app().run_in_background([path = *chosen] { return resolve_or_precheck(path); },
                            [this](App& app, PickAnswer answer) {
                              state_.open_picking = false;
                              app.notify();
                              if (answer.root) {
                                open_project_async(answer.root.value(), AfterOpen::studio());
                              } else {
                                take_unresolved(app, *this, answer);
                              }
                            });
  });
}

}  // namespace tessomar_desktop::session
