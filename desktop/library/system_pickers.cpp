/*
 * Runs the toolkit's own file dialogs modally and turns what was chosen into path strings, then
 * narrows a one-folder answer to a canonical path. Dismissing a dialog gives no value, while an
 * accepted one gives a list that may be empty, and `first_folder` treats the two alike.
 */
#include "desktop/library/system_pickers.h"

#include <QAbstractItemView>
#include <QDialog>
#include <QFileDialog>

#include <filesystem>
#include <system_error>

namespace tessomar_desktop::library {

namespace {

std::optional<std::vector<std::string>> chosen(const QFileDialog& dialog) {
  std::vector<std::string> paths;
  for (const QString& path : dialog.selectedFiles()) {
    if (!path.isEmpty()) paths.push_back(path.toStdString());
  }
  return paths;
}

}  // namespace

std::optional<std::vector<std::string>> system_import_picker(QWidget* parent) {
  // The toolkit's dialog offers files or folders; its own views, set to extended selection in
  // folder mode with files shown, take both at once.
  QFileDialog dialog(parent);
  // Set before the views are looked up below: a native dialog would have no Qt item views to
  // switch to extended selection.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, false);
  for (QAbstractItemView* view : dialog.findChildren<QAbstractItemView*>()) {
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  }
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return chosen(dialog);
}

std::optional<std::vector<std::string>> system_folder_picker(QWidget* parent) {
  QFileDialog dialog(parent);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return chosen(dialog);
}

std::optional<std::string> canonical_folder(const std::string& path) {
  namespace fs = std::filesystem;
  // A relative path would resolve against the process's working directory, so it is refused before
  // the file system is asked.
  if (path.empty() || path.front() != '/') return std::nullopt;
  std::error_code ec;
  // Needs an existing path and resolves symbolic links, so a link to a folder comes back as the
  // folder it leads to.
  fs::path canonical = fs::canonical(path, ec);
  if (ec || !fs::is_directory(canonical, ec) || ec) return std::nullopt;
  return canonical.string();
}

std::optional<std::string> first_folder(const std::optional<std::vector<std::string>>& answer) {
  if (!answer || answer->empty()) return std::nullopt;
  return canonical_folder(answer->front());
}

}  // namespace tessomar_desktop::library
