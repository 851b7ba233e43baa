#include "desktop/views/popup_menus.h"

#include <QEvent>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "common/fs.h"
#include "desktop/app/app.h"
#include "desktop/app/surfaces.h"
#include "desktop/cards/cards.h"
#include "desktop/cloud/cloud.h"
#include "desktop/components/elided.h"
#include "desktop/components/role.h"
#include "desktop/components/scrim.h"
#include "desktop/components/keyboard.h"
#include "desktop/components/text.h"
#include "desktop/export/exports.h"
#include "desktop/frame/frame.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/look/assets.h"
#include "desktop/look/font_register.h"
#include "desktop/rooms/rooms.h"
#include "desktop/session/session.h"
#include "desktop/settings/settings.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"
#include "project/status.h"

namespace tessomar_desktop {

PopupMenu::PopupMenu(QWidget* parent, const QString& name, float width, std::function<void()> close)
    : QWidget(parent), scrim_(new QWidget(this)), box_(new QFrame(this)), width_(width), close_(std::move(close)) {
  setObjectName(name + "-layer");
  scrim_->setObjectName(name + "-scrim");
  box_->setObjectName(name + "-menu");
  ui::set_role(box_, "menu-box");
  scrim_->installEventFilter(this);
  auto* column = new QVBoxLayout(box_);
  column->setContentsMargins(5, 5, 5, 5);
  column->setSpacing(0);
  ui::large_shadow(box_);
  // Its scrim covers the window: keys are the menu's while it shows.
  ui::mark_modal(this);
  hide();
}

bool PopupMenu::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scrim_ && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    if (close_) close_();
    return true;
  }
  if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    const QVariant index = watched->property("menu_row");
    if (index.isValid()) {
      pick(index.toULongLong());
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void PopupMenu::set_ids(const QString& scrim, const QString& box) {
  scrim_->setObjectName(scrim);
  box_->setObjectName(box);
}

void PopupMenu::pick(std::size_t index) {
  if (index >= picks_.size()) return;
  // The choice may close this menu and redraw; keep the handler alive while it runs.
  std::function<void()> run = picks_[index];
  if (run) run();
}

void PopupMenu::keyPressEvent(QKeyEvent* event) {
  event->accept();
  if (picks_.empty()) return;
  switch (event->key()) {
    case Qt::Key_Down:
      lit_ = (lit_ + 1) % picks_.size();
      light_row();
      return;
    case Qt::Key_Up:
      lit_ = (lit_ + picks_.size() - 1) % picks_.size();
      light_row();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      pick(lit_);
      return;
    default:
      return;
  }
}

void PopupMenu::hideEvent(QHideEvent* event) {
  lit_ = 0;
  QWidget::hideEvent(event);
}

void PopupMenu::light_row() {
  for (std::size_t i = 0; i < rows_.size(); ++i) ui::set_role(rows_[i], i == lit_ ? "menu-row-lit" : "menu-row");
}

void PopupMenu::render(const std::vector<MenuRow>& rows, float ax, float ay, const Palette& pal) {
  scrim_->setGeometry(rect());
  auto* column = static_cast<QVBoxLayout*>(box_->layout());
  while (QLayoutItem* item = column->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  picks_.clear();
  rows_.clear();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const MenuRow& r = rows[i];
    auto* row = new QWidget(box_);
    row->setObjectName("mi-" + r.label);
    row->setAttribute(Qt::WA_StyledBackground);
    row->setAttribute(Qt::WA_Hover);
    row->setCursor(Qt::PointingHandCursor);
    row->setProperty("menu_row", QVariant::fromValue<qulonglong>(i));
    row->installEventFilter(this);
    ui::set_role(row, "menu-row");
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(10, 7, 10, 7);
    line->setSpacing(9);
    const Rgba& tone = r.danger ? pal.danger : pal.ink;
    auto* mark = new QLabel(r.current ? QStringLiteral("✓") : r.glyph.isEmpty() ? QStringLiteral(" ") : r.glyph, row);
    mark->setTextFormat(Qt::PlainText);
    mark->setFixedWidth(16);
    mark->setAlignment(Qt::AlignCenter);
    ui::set_role(mark, r.danger ? "menu-mark-danger" : "menu-mark");
    if (!r.current && r.icon != nullptr) mark->setPixmap(icon_pixmap(r.icon, ui::qcolor(tone), 13));
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Shortened in its own font to the room its row leaves it, so a long entry ends in "…" rather
    // than being cut at the box's edge.
    auto* label = new ui::ElidedLabel(row);
    label->set_full_text(r.label);
    ui::set_role(label, r.danger ? "menu-label-danger" : "menu-label");
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(mark);
    line->addWidget(label, 1);
    column->addWidget(row);
    // A row added while the menu is already up shows with it at once, not a turn of the loop later.
    row->show();
    picks_.push_back(r.pick);
    rows_.push_back(row);
  }
  lit_ = std::min(lit_, rows_.empty() ? 0 : rows_.size() - 1);
  light_row();
  const float vh = static_cast<float>(height());
  const MenuPlace at = menu_place(ax, ay, width_, menu_height(rows.size()), static_cast<float>(width()), vh);
  box_->setMaximumHeight(static_cast<int>(std::max(vh - 16, 120.0f)));
  box_->setFixedWidth(static_cast<int>(width_));
  box_->adjustSize();
  box_->move(static_cast<int>(at.left), static_cast<int>(at.top));
  box_->raise();
  box_->setVisible(!rows.empty());
}

std::vector<MenuRow> status_menu_rows(const App& app, App& ops) {
  std::vector<MenuRow> rows;
  const StatusMenu* menu = app.shell().menus().get<StatusMenu>();
  if (!menu) return rows;
  const std::string id = menu->card_id;
  const Card* c = app.session().card(id);
  using tessomar_project::CardStatus;
  const std::string current = c && c->status ? *c->status : std::string(status_word(tessomar_project::kDefaultStatus));
  for (CardStatus status : tessomar_project::kCardStatuses) {
    const std::string word(status_word(status));
    std::optional<std::string> chosen =
        status == tessomar_project::kDefaultStatus ? std::nullopt : std::optional<std::string>(word);
    rows.push_back({ui::qs(i18n::status_label(word)), word == current,
                    [&ops, id, chosen] { ops.cards().set_card_status(id, chosen); }});
  }
  return rows;
}

std::vector<MenuRow> sort_menu_rows(const App& app, App& ops) {
  auto label = [](ProjectSort order) -> std::string_view {
    switch (order) {
      case ProjectSort::recent: return "catalog.sort_recent";
      case ProjectSort::name: return "catalog.sort_name";
      case ProjectSort::chars: return "catalog.sort_chars";
    }
    return "catalog.sort_recent";
  };
  std::vector<MenuRow> rows;
  const bool narrowed = app.library().state().browser.attention && library::catalog_ready(app.library().state().browser.catalog);
  for (ProjectSort order : library::offered_sorts(narrowed)) {
    rows.push_back(
        {ui::trq(label(order)), app.library().state().browser.sort == order, [&ops, order] { ops.library().pick_sort(order); }});
  }
  return rows;
}

std::vector<MenuRow> toolbar_menu_rows(const ToolbarMenu& menu, App& ops) {
  std::vector<MenuRow> rows;
  const auto run = [&ops](std::function<void(App&)> op) {
    return [&ops, op = std::move(op)] {
      ops.shell().dismiss_menu();
      op(ops);
    };
  };
  if (menu.history) {
    rows.push_back({ui::trq("toolbar.nav_back_tip"), false, run([](App& a) { a.cards().nav_go(true); })});
    rows.push_back({ui::trq("toolbar.nav_forward_tip"), false, run([](App& a) { a.cards().nav_go(false); })});
  }
  if (menu.help) {
    rows.push_back({ui::trq("keymap.title"), false, run([](App& a) { a.frame().open_overlay(StudioOverlay::shortcuts); })});
  }
  if (menu.share) {
    rows.push_back({ui::trq("share.action"), false, run([](App& a) {
                      if (a.session().project()) a.rooms().open_share(a.session().project()->root().string());
                    })});
  }
  if (menu.exporting) rows.push_back({ui::trq("export.do"), false, run([](App& a) { a.exports().open_export(std::nullopt); })});
  return rows;
}

std::vector<MenuRow> cloud_menu_rows(const App& app, App& ops) {
  const ProjectBrowser& b = app.library().state().browser;
  const char* label = b.refreshing ? "catalog.checking" : "catalog.refresh";
  std::vector<MenuRow> rows{{ui::trq(label), false, [&ops] {
                               ops.shell().dismiss_menu();
                               ops.cloud().refresh_catalog(true);
                             }, {}, "icons/tessomar-refresh.svg"}};
  if ((b.catalog && !b.catalog->books.empty()) || b.catalog_failed) {
    const CloudState& st = app.cloud().state();
    const bool busy = st.pull_busy || (st.restore_dialog && st.restore_dialog->busy());
    const bool retry = st.pull_error || (st.pull_receipt && st.pull_receipt->failed > 0);
    rows.push_back({ui::trq(busy ? "catalog.downloading_all" : retry ? "catalog.retry_all" : "catalog.unlock"), false,
                    [&ops] { ops.cloud().cloud_menu_download(); }, {}, "icons/tessomar-cloud-down.svg"});
  }
  return rows;
}

std::vector<MenuRow> template_menu_rows(const App& app, App& ops) {
  std::vector<MenuRow> rows;
  const std::string& current = app.exports().preview().book_template;
  for (const auto& [value, key] : builtin_templates()) {
    rows.push_back({ui::trq(key), current == value, [&ops, value = value] { ops.exports().pick_pdf_template(value); }});
  }
  // The author's styles by name after the built-in layouts; a line says they are on their way.
  const std::optional<Fallible<std::vector<StyleRow>>>& styles = app.settings().state().paper.style_list;
  if (!styles) {
    rows.push_back({ui::trq("paper.loading"), false, {}});
  } else if (*styles) {
    for (const StyleRow& style : styles->value()) {
      rows.push_back({ui::qs(style.name), current == style.slug, [&ops, slug = style.slug] { ops.exports().pick_pdf_template(slug); }});
    }
  }
  rows.push_back({ui::trq("paper.new_card"), false, [&ops] {
                    ops.shell().dismiss_menu();
                    ops.settings().open_paper_new();
                  }, QStringLiteral("+")});
  return rows;
}

std::vector<MenuRow> prose_font_menu_rows(const App& app, App& ops) {
  const std::optional<std::string> chosen = selected_prose_family(app.prefs());
  auto choose = [&ops](const std::optional<std::string>& family) {
    return [&ops, family] {
      ops.shell().set_prose_font(family);
      ops.shell().dismiss_menu();
    };
  };
  std::vector<MenuRow> rows{{ui::trq("settings.prose_font_default"), !chosen, choose(std::nullopt)}};
  const std::optional<Fallible<std::vector<FontRow>>>& list = app.settings().state().paper.font_list;
  if (!list || !*list) {
    rows.push_back({ui::trq("settings.prose_font_unknown"), false, {}});
    return rows;
  }
  for (const FontRow& font : paper::pickable_fonts(list->value())) {
    rows.push_back({ui::qs(font.name), chosen == font.family, choose(font.family)});
  }
  return rows;
}

std::vector<MenuRow> project_menu_rows(const App& app, App& ops) {
  const ProjectMenu* menu = app.shell().menus().get<ProjectMenu>();
  if (!menu || !menu->target) return {};
  const std::string path = *menu->target;
  const std::string title = app.library().title_of(path);
  // A project the backup status shows backed up offers stopping its backup; any other (no status
  // held, or one that does not fit the library) offers putting it in.
  const std::optional<library::ProjectFlags> flags = app.library().cloud_flags();
  const auto flag = flags ? flags->find(path) : std::map<std::string, library::ProjectFlag>::const_iterator{};
  const bool backed_up = flags && flag != flags->end() && flag->second.flag == library::CloudFlag::on;
  MenuRow cloud_row =
      backed_up ? MenuRow{ui::trq("project.menu_shelf_off"), false, [&ops, path, title] {
                            ops.library().close_project_menu();
                            ops.cloud().open_shelf(path, title, true);
                          }, QStringLiteral("\u2601"), nullptr, true}
                : MenuRow{ui::trq("project.menu_shelf_on"), false, [&ops, path, title] {
                            ops.library().close_project_menu();
                            ops.cloud().open_shelf_on(path, title);
                          }, QStringLiteral("\u2601")};
  return {
      {ui::trq("action.reveal_in_finder"), false, [&ops, path] {
         ops.library().close_project_menu();
         ops.shell().reveal_path(path);
       }, {}, "icons/external-link.svg"},
      {ui::trq("project.menu_settings"), false, [&ops, path] { ops.library().open_project_settings(path); }, QStringLiteral("⚙")},
      {ui::trq("share.menu"), false, [&ops, path] {
         ops.rooms().open_share(path);
       }, QStringLiteral("↗")},
      std::move(cloud_row),
      {ui::trq("project.menu_deinit"), false, [&ops, path, title] { ops.library().open_deinit_confirm(path, title); },
       QStringLiteral("⏏"), nullptr, true},
      {ui::trq("project.menu_delete"), false, [&ops, path, title] { ops.library().open_project_delete(path, title); },
       QStringLiteral("⌫"), nullptr, true},
  };
}

std::vector<MenuRow> trash_menu_rows(const App& app, App& ops) {
  const TrashMenu* menu = app.shell().menus().get<TrashMenu>();
  if (!menu) return {};
  if (menu->on) {
    // An entry of a project that is no longer the open one: only the scrim, which closes it.
    if (!app.session().project() || !tessomar_common::same_components(app.session().project()->root(), menu->on->root)) return {};
    return {
        {ui::trq("action.restore"), false, [&ops] { ops.library().trash_menu_restore(); }, QStringLiteral("⟲")},
        {ui::trq("trash.rm_one"), false, [&ops] { ops.library().trash_menu_purge_entry(); }, {}, "icons/tessomar-trash.svg", true},
        {ui::trq("action.reveal_in_finder"), false, [&ops] { ops.library().trash_menu_reveal(); }, QStringLiteral("↗")},
    };
  }
  std::vector<MenuRow> rows;
  const bool open = app.cards().state().trash_open;
  rows.push_back({ui::trq(open ? "trash.menu_collapse" : "trash.menu_expand"), false, [&ops] { ops.library().trash_menu_toggle_node(); },
                  open ? QStringLiteral("▾") : QStringLiteral("▸")});
  if (app.session().project() && !app.cards().state().trash.cards.empty()) {
    rows.push_back({ui::qs(i18n::trf("trash.menu_purge", {{"n", std::to_string(app.cards().state().trash.cards.size())}})), false,
                    [&ops] { ops.library().trash_menu_purge_cards(); }, {}, "icons/tessomar-trash.svg", true});
  }
  return rows;
}

namespace {

// A menu of the shell's kind `Menu`, made with the window, drawn at its anchor with `rows`.
template <class Menu, class Rows>
Surface popup(std::string_view name, const char* id, float width, std::function<void(App&)> close, Rows rows,
              std::pair<const char*, const char*> ids = {nullptr, nullptr}) {
  return {.name = name,
          .band = SurfaceBand::menu,
          .shown = [](const App& a) { return a.shell().menus().is_open<Menu>(); },
          .make = [id, width, close = std::move(close), ids](QWidget* root, App& app) -> QWidget* {
            auto* menu = new PopupMenu(root, id, width, [close, &app] { close(app); });
            if (ids.first != nullptr) menu->set_ids(ids.first, ids.second);
            return menu;
          },
          .at_start = true,
          .render = [rows = std::move(rows)](QWidget& w, const App& app, const Palette& pal) {
            if (const Menu* menu = app.shell().menus().get<Menu>()) {
              static_cast<PopupMenu&>(w).render(rows(app, *menu), menu->x, menu->y, pal);
            }
          }};
}

}  // namespace

void add_popup_menus(Surfaces& window, App& ops) {
  const auto dismiss = [](App& a) { a.shell().dismiss_menu(); };
  window.add(popup<StatusMenu>("status menu", "status", 180, [](App& a) { a.shell().close_status_menu(); },
                               [&ops](const App& app, const StatusMenu&) { return status_menu_rows(app, ops); }));
  window.add(popup<SortMenu>("sort menu", "sort", 180, dismiss,
                             [&ops](const App& app, const SortMenu&) { return sort_menu_rows(app, ops); }));
  window.add(popup<CloudMenu>("backup menu", "cloud", 200, dismiss,
                              [&ops](const App& app, const CloudMenu&) { return cloud_menu_rows(app, ops); }));
  window.add(popup<TrashMenu>("trash menu", "trash", 240, [](App& a) { a.library().close_trash_menu(); },
                              [&ops](const App& app, const TrashMenu&) { return trash_menu_rows(app, ops); },
                              {"trash-menu-scrim", "trash-menu"}));
  window.add(popup<TemplateMenu>("template menu", "paper-tmpl", 200, dismiss,
                                 [&ops](const App& app, const TemplateMenu&) { return template_menu_rows(app, ops); }));
  window.add(popup<ProseFontMenu>("text font menu", "prose-font", 220, dismiss,
                                  [&ops](const App& app, const ProseFontMenu&) { return prose_font_menu_rows(app, ops); }));
  window.add(popup<ToolbarMenu>("toolbar's more menu", "toolbar-more", 290, dismiss,
                                [&ops](const App&, const ToolbarMenu& menu) { return toolbar_menu_rows(menu, ops); }));
  window.add(popup<ProjectMenu>("project menu", "proj", 240, [](App& a) { a.library().close_project_menu(); },
                                [&ops](const App& app, const ProjectMenu&) { return project_menu_rows(app, ops); },
                                {"proj-menu-scrim", "project-menu"}));
}

}  // namespace tessomar_desktop
