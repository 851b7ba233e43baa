/*
 * Puts a text on the clipboard and reads it straight back to tell whether it arrived, using the
 * hooks in `clipboard_access()` where they are set and Qt's clipboard otherwise.
 */
#include "desktop/app/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace tessomar_desktop {

ClipboardAccess& clipboard_access() {
  static ClipboardAccess access;
  return access;
}

namespace {

void system_write(const QString& text) {
  if (QClipboard* board = QGuiApplication::clipboard()) board->setText(text);
}

std::optional<QString> system_read() {
  QClipboard* board = QGuiApplication::clipboard();
  if (board == nullptr) return std::nullopt;
  const QMimeData* data = board->mimeData();
  if (data == nullptr || !data->hasText()) return std::nullopt;
  return data->text();
}

}  // namespace

CopyOutcome copy_text_checked(std::string_view text) {
  if (text.empty()) return CopyOutcome::Empty;
  const ClipboardAccess& access = clipboard_access();
  QString written = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  (access.write ? access.write : system_write)(written);
  // `system_write` does nothing when there is no board; that case is caught here, as the read then
  // yields nothing.
  std::optional<QString> back = (access.read ? access.read : system_read)();
  if (!back) return CopyOutcome::NoClipboard;
  // Invalid UTF-8 in `text` was replaced during the conversion to QString, so it ends as Mismatch.
  return back->toUtf8() == QByteArray(text.data(), static_cast<qsizetype>(text.size())) ? CopyOutcome::Copied
                                                                                         : CopyOutcome::Mismatch;
}

}  // namespace tessomar_desktop
