/*
 * Draws the find panel from the studio's state and hands clicks, scope changes and keys back to
 * the studio, which does the searching and opening. The constructor builds the fixed parts once;
 * render fills them on each pass and keeps no copy of the hits. The query field is the studio's
 * own input, borrowed here. Row widgets are made on demand and reused, so a row stands for a
 * position in the hit list and not for one hit.
 */
#include "desktop/search/search.h"
#include "desktop/studio/find_panel.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "common/fs.h"
#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/components/click_label.h"
#include "desktop/components/colours.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/frame/frame.h"
#include "desktop/i18n/i18n.h"
#include "desktop/session/session.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop {

namespace {

namespace utf8 = tessomar_common::utf8;

// The list's greatest height; with few rows it shrinks to what they need.
constexpr int kListHeight = 330;
// The position is the scope's number, compared with find_scope in render, so the order must match
// the numbering the search reads from that value.
constexpr std::array<std::string_view, 3> kScopeLabels{"find.scope_all", "find.scope_project", "find.scope_chapter"};

// The row's two lines as markup, every outside text escaped; the match is marked when its span
// lies inside the snippet. A hit of a project other than the open one (`open_root`, empty when
// none is open) leads with its project's name.
QString hit_markup(const CorpusHit& hit, const std::string& open_root, const Palette& pal) {
  // Ancestors "Part 1" and "Rain" with the title "Dawn" give "Part 1 / Rain · Dawn"; without
  // ancestors the title stands alone.
  std::string place;
  for (const std::string& a : hit.ancestors) place += (place.empty() ? "" : " / ") + a;
  place = place.empty() ? hit.title : place + " · " + hit.title;
  if (!hit.project_path.empty() && (open_root.empty() || !tessomar_common::same_components(hit.project_path, open_root)))
    place = i18n::trf("find.project", {{"p", hit.project}}) + " " + place;
  QString snippet = ui::qs(hit.snippet).toHtmlEscaped();
  // The span counts characters, not bytes, so the snippet is cut as UTF-32, where each code point
  // is one element.
  const std::u32string chars = utf8::to_u32(hit.snippet);
  // A span that is empty, reversed or past the end leaves the plain escaped snippet in place.
  if (hit.match_span && hit.match_span->second <= chars.size() && hit.match_span->first < hit.match_span->second) {
    // Cuts first and escapes afterwards: escaping lengthens the text ("&" becomes five
    // characters), which would shift the indices behind it.
    const auto piece = [&](std::size_t from, std::size_t to) {
      return ui::qs(utf8::from_u32(std::u32string_view(chars).substr(from, to - from))).toHtmlEscaped();
    };
    snippet = piece(0, hit.match_span->first) +
              QString("<span style=\"color: %1; font-weight: 500; background: %2;\">%3</span>")
                  .arg(ui::css(pal.accent_ink), ui::css(pal.accent_soft), piece(hit.match_span->first, hit.match_span->second)) +
              piece(hit.match_span->second, chars.size());
  }
  // One arg call fills all four markers in a single pass, so a "%1" within a title or snippet is
  // not taken for a marker.
  return QString("<div style=\"font-size: 11px; color: %1;\">%2</div><div style=\"font-size: 12.5px; color: %3;\">%4</div>")
      .arg(ui::css(pal.ink_faint), ui::qs(place).toHtmlEscaped(), ui::css(pal.ink_soft), snippet);
}

}  // namespace

FindPanel::FindPanel(QWidget* parent, App& app)
    : OverlayFrame(parent, "find-scrim", "find-box", 96, 620,
                   [owner = QPointer<App>(&app)] {
                     if (owner) owner->frame().close_overlay_return_keyboard();
                   }),
      owner_(&app), title_(new QLabel(this)), hint_(new QLabel(this)), list_(new QScrollArea(this)),
      rows_box_(new QWidget(list_)), rows_column_(new QVBoxLayout(rows_box_)), status_(new QLabel(this)) {
  // The callbacks hold a guarded pointer, which turns null once the App is destroyed; a late call
  // then does nothing.
  QPointer<App> owner(&app);
  scopes_ = add_search_header(title_, hint_, app.studio().find_input(), "find-scope", static_cast<std::uint8_t>(kScopeLabels.size()),
                              [owner](std::uint8_t scope) {
                                if (owner) owner->studio().set_find_scope(scope);
                              });

  list_->setObjectName("find-list");
  list_->setWidgetResizable(true);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  rows_column_->setContentsMargins(6, 6, 6, 6);
  rows_column_->setSpacing(0);
  // The stretch stays last because render inserts each row at its own index, ahead of it; it takes
  // the spare height and keeps the rows at the top.
  rows_column_->addStretch(1);
  list_->setWidget(rows_box_);
  column()->addWidget(list_, 1);
  status_->setObjectName("find-status");
  column()->addWidget(status_);
  status_->setTextFormat(Qt::PlainText);
  take_keys_of(app.studio().find_input()->editor_widget(), [owner](int key, Qt::KeyboardModifiers modifiers) {
    return owner && owner->studio().find_key(key, modifiers);
  });
}

void FindPanel::render(const App& app, const Palette& pal) {
  const StudioState& s = app.studio().state();
  render_search_title(title_, hint_, "find.title");
  app.studio().find_input()->set_placeholder(ui::trq("find.placeholder"));
  // The window's inputs start hidden; this one shows while the panel holds it.
  app.studio().find_input()->show();
  // Selects once per request. The first open_find raises the counter from 0 to 1, this pass sees
  // the difference and selects, and later passes find both equal. Selecting on every pass would
  // let each typed character replace the whole query.
  if (selected_for_ != s.find_select_request) {
    selected_for_ = s.find_select_request;
    QWidget* field = app.studio().find_input()->editor_widget();
    field->setFocus(Qt::OtherFocusReason);
    if (auto* line = qobject_cast<QLineEdit*>(field)) line->selectAll();
  }
  for (std::size_t i = 0; i < scopes_.size(); ++i) {
    const bool on = s.find_scope == i;
    scopes_[i]->setText(ui::trq(kScopeLabels[i]));
    ui::set_role(scopes_[i], on ? "editor-find-scope-on" : "editor-find-scope");
  }

  QPointer<App> owner = owner_;
  const std::size_t listed = std::min(s.find_hits.size(), kFindRows);
  const std::string open_root =
      app.session().project() ? utf8::lossy(app.session().project()->root().native()) : std::string();
  // Rows are added but never removed: after 5 hits, a search with 2 keeps five widgets and hides
  // the last three.
  while (rows_.size() < listed) {
    const std::size_t i = rows_.size();
    const std::string id = "find-hit-" + std::to_string(i);
    auto* row = new ui::ClickLabel(rows_box_, id.c_str());
    row->setTextFormat(Qt::RichText);
    row->setWordWrap(true);
    row->setCursor(Qt::PointingHandCursor);
    // Keeps the index, not the hit, and looks it up at the click, because the hits may have
    // changed since the row was made; the bound check covers a list that has become shorter.
    row->on_click([owner, i] {
      if (owner && i < owner->studio().state().find_hits.size()) owner->studio().open_hit(owner->studio().state().find_hits[i]);
    });
    rows_column_->insertWidget(static_cast<int>(i), row);
    rows_.push_back(row);
  }
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const bool shown = i < listed;
    rows_[i]->setVisible(shown);
    if (!shown) continue;
    rows_[i]->setText(hit_markup(s.find_hits[i], open_root, pal));
    ui::set_role(rows_[i], i == s.find_cursor ? "editor-find-row-lit" : "editor-find-row");
  }
  // The box takes its height from the list, whose own hint knows nothing of rows added this pass.
  rows_column_->activate();
  list_->setVisible(!s.find_hits.empty());
  list_->setFixedHeight(std::min(kListHeight, rows_box_->sizeHint().height()));
  // The cursor can lie beyond the rows when a new answer is shorter, hence the check before
  // indexing.
  if (!rows_.empty() && s.find_cursor < listed) list_->ensureWidgetVisible(rows_[s.find_cursor], 0, 6);

  const SearchState state = app.search().state().states[static_cast<std::size_t>(SearchSlot::find)];
  // Stays empty for a blank query unless a search is running or has failed.
  QString line;
  if (state == SearchState::searching) {
    line = ui::trq("find.searching");
  } else if (state == SearchState::failed) {
    line = ui::trq("find.failed");
  } else if (!utf8::is_blank(s.find_query)) {
    // Counts all hits held, while listed stops at kFindRows: were 50 rows listed of 120 hits, both
    // numbers would be shown.
    const std::size_t n = s.find_hits.size();
    if (n == 0) {
      line = ui::trq("find.none");
    } else if (n == 1) {
      line = ui::trq("find.one");
    } else if (n > listed) {
      line = ui::qs(i18n::trf("find.some", {{"shown", std::to_string(listed)}, {"n", std::to_string(n)}}));
    } else {
      line = ui::qs(i18n::trf("find.many", {{"n", std::to_string(n)}}));
    }
  }
  status_->setText(line);
  ui::set_role(status_, "editor-find-status");
  OverlayFrame::render();
}

}  // namespace tessomar_desktop
