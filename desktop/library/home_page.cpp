/*
 * Builds the home page once and afterwards only refreshes it. The constructor creates the widgets,
 * and the build functions lay them out and connect the clicks that do not change; render then
 * writes translated texts, visibility and roles from the state of App, so a change of language
 * needs no more than another render. The project cards are the exception: they are thrown away and
 * made anew when the library or the language has changed. Click handlers hold App through a
 * QPointer and do nothing once it is gone.
 */
#include "desktop/library/home_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/save/save.h"
#include "desktop/session/card_list.h"
#include "desktop/cards/tree_cursor.h"
#include "desktop/components/button.h"
#include "desktop/components/elided.h"
#include "desktop/components/flow.h"
#include "desktop/components/keyboard.h"
#include "desktop/components/page.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/home_figures.h"
#include "desktop/library/library.h"
#include "desktop/look/quotes.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"
#include "desktop/library/library_hint.h"

namespace tessomar_desktop {

namespace {

using library::HeroState;

QString join_titles(const std::string& project, const std::vector<std::string>& ancestors) {
  QString out = ui::qs(project);
  for (const std::string& t : ancestors) out += QString::fromUtf8("　/　") + ui::qs(t);
  return out;
}

// One project of the library: a bar, its title and its figures; a click opens it in the studio.
QWidget* project_card(QWidget* parent, QPointer<App> owner, const ProjectMeta& row, bool english) {
  const QString id = "proj-" + ui::qs(row.root);
  auto* card = new QFrame(parent);
  card->setObjectName(id);
  card->setFixedSize(250, 112);
  card->setCursor(Qt::PointingHandCursor);
  // Ids hold paths, which a style selector cannot name; the card is styled by its role instead.
  ui::set_role(card, "project-card");
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(16, 14, 16, 14);
  column->setSpacing(8);
  auto* bar = new QFrame(card);
  bar->setFixedSize(46, 6);
  ui::set_role(bar, "project-card-bar");
  column->addWidget(bar);
  auto* title = new ui::ElidedLabel(card);
  ui::set_role(title, "project-card-title");
  title->set_full_text(ui::qs(row.title));
  column->addWidget(title);
  auto* stats = ui::plain_label(card);
  // For a project whose record cannot be read, row_line gives a sentence in place of the figures,
  // so the label has to wrap.
  stats->setText(ui::qs(library::row_line("home.card_stats_line", row, english)));
  stats->setWordWrap(true);
  ui::set_role(stats, "project-card-stats");
  column->addWidget(stats);
  column->addStretch(1);
  // The root is copied into the handler because the library rows may be replaced before the click
  // comes.
  ui::keyboard_button(card, ui::qs(row.title), true, [owner, root = row.root] {
    if (owner) owner->session().open_project_async(root, AfterOpen::studio());
  });
  return card;
}

// The buttons of the actions features above the library add, made before the page's own so that
// Tab reaches them first, as they stand left of it.
std::vector<std::pair<QPushButton*, const char*>> action_buttons(QWidget* parent, const std::vector<HomeAction>& actions) {
  // The buttons start without a label; the text key is kept beside each one, and render translates
  // it. Only the pointer to the key is stored, so the key has to live as long as the page, as a
  // string literal does.
  std::vector<std::pair<QPushButton*, const char*>> out;
  for (const HomeAction& action : actions) out.emplace_back(ui::secondary_button(parent, action.id, {}), action.text);
  return out;
}

}  // namespace

// Members are initialised in the order the class declares them, whatever the order written here.
// The declarations therefore have to keep actions_ ahead of added_actions_ and new_project_, and
// greeting_ and hero_ ahead of the labels they are parent to. added_actions_ reads `actions` here,
// before the body moves the list into build_actions.
HomePage::HomePage(QWidget* parent, App& app, std::vector<HomeAction> actions)
    : QWidget(parent), owner_(&app), actions_(new QWidget(this)), added_actions_(action_buttons(actions_, actions)),
      new_project_(ui::primary_button(actions_, "home-act-new-proj", {})), greeting_(new QFrame(this)),
      today_(ui::plain_label(greeting_)), quote_(ui::plain_label(greeting_, "home-quote")), source_(ui::plain_label(greeting_)),
      hero_(new QFrame(this)), hero_kicker_(ui::plain_label(hero_)), hero_path_(new ui::ElidedLabel(hero_)),
      hero_title_(new ui::ElidedLabel(hero_)), hero_stats_(ui::plain_label(hero_)), hero_hint_(ui::plain_label(hero_)),
      hero_arrow_(ui::plain_label(hero_)), uncounted_note_(ui::plain_label(this, "home-total-uncounted")),
      unreadable_note_(ui::plain_label(this, "home-total-unreadable")), recent_(ui::plain_label(this)),
      see_all_(new ui::ClickLabel(this, "home-see-all")), cards_(new QWidget(this)),
      hint_(new LibraryHintRow(this, app)) {
  setObjectName("home-page");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(22);
  column->addWidget(build_actions(std::move(actions)));
  column->addWidget(build_greeting());
  column->addWidget(build_hero());
  column->addLayout(build_totals());
  ui::set_role(uncounted_note_, "home-note");
  ui::set_role(unreadable_note_, "home-note");
  column->addWidget(uncounted_note_);
  column->addWidget(unreadable_note_);
  column->addLayout(build_recent_row());

  cards_->setObjectName("home-cards");
  cards_flow_ = new ui::FlowLayout(cards_, 14);
  column->addWidget(cards_);

  column->addWidget(hint_);
  // Takes up the spare height, so the content stays at the top of a tall window.
  column->addStretch(1);
}

QWidget* HomePage::build_actions(std::vector<HomeAction> actions) {
  QPointer<App> owner = owner_;
  // The page frame draws the title; the actions of an empty library stand at the right under it.
  auto* header = new QHBoxLayout(actions_);
  header->setContentsMargins(0, 0, 0, 0);
  header->addStretch(1);
  header->setSpacing(8);
  // added_actions_ was made from this same list in the same order, so index i names one action in
  // both.
  for (std::size_t i = 0; i < actions.size(); ++i) {
    QPushButton* button = added_actions_[i].first;
    header->addWidget(button);
    // The function is moved out of the local list into the connection, since the list ends with
    // this call.
    QObject::connect(button, &QPushButton::clicked, this, [owner, run = std::move(actions[i].run)] {
      if (owner) run(*owner);
    });
  }
  header->addWidget(new_project_);
  QObject::connect(new_project_, &QPushButton::clicked, this, [owner] {
    if (owner) owner->library().new_project_from_home();
  });
  return actions_;
}

QWidget* HomePage::build_greeting() {
  greeting_->setObjectName("home-greeting");
  ui::set_role(today_, "home-today");
  ui::set_role(source_, "home-quote-source");
  auto* greet = new QHBoxLayout(greeting_);
  greet->setContentsMargins(16, 12, 16, 12);
  greet->setSpacing(18);
  greet->addWidget(today_);
  // The quote wraps rather than ending in "…": cut, it stops mid-sentence. Its source goes under
  // it, so in a narrow window the quote keeps the strip's width instead of a column of short lines.
  auto* quote_column = new QVBoxLayout();
  quote_column->setSpacing(4);
  quote_->setWordWrap(true);
  quote_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  quote_column->addWidget(quote_);
  source_->setObjectName("home-quote-source");
  quote_column->addWidget(source_, 0, Qt::AlignRight);
  // The stretch gives the quote column all the width that the word count on the left does not
  // need.
  greet->addLayout(quote_column, 1);
  return greeting_;
}

// Lays out the hero card but connects no click, because what a click does depends on the state;
// render_hero attaches it. The whole frame is the target, hence the hand cursor on it.
QWidget* HomePage::build_hero() {
  hero_->setObjectName("hero");
  hero_->setCursor(Qt::PointingHandCursor);
  auto* hero_row = new QHBoxLayout(hero_);
  hero_row->setContentsMargins(22, 20, 22, 20);
  hero_row->setSpacing(18);
  auto* hero_text = new QVBoxLayout();
  hero_text->setSpacing(8);
  for (QWidget* w : std::initializer_list<QWidget*>{hero_kicker_, hero_path_, hero_title_, hero_stats_, hero_hint_}) {
    hero_text->addWidget(w);
  }
  hero_kicker_->setObjectName("hero-kicker");
  hero_title_->setObjectName("hero-title");
  hero_stats_->setObjectName("hero-stats");
  hero_hint_->setObjectName("hero-hint");
  hero_hint_->setWordWrap(true);
  ui::set_role(hero_kicker_, "hero-kicker");
  ui::set_role(hero_title_, "hero-title");
  ui::set_role(hero_path_, "hero-path");
  ui::set_role(hero_stats_, "hero-stats");
  ui::set_role(hero_arrow_, "hero-arrow");
  hero_row->addLayout(hero_text, 1);
  hero_arrow_->setText(QString::fromUtf8("→"));
  hero_row->addWidget(hero_arrow_);
  return hero_;
}

QLayout* HomePage::build_totals() {
  auto* totals = new QHBoxLayout();
  totals->setSpacing(14);
  // The index is the link between the three stat arrays and the labels and values in
  // render_library: 0 is projects, 1 cards, 2 characters. The object names below are a list of
  // three, so a fourth card needs a name there and entries in render_library as well.
  for (std::size_t i = 0; i < stat_cards_.size(); ++i) {
    auto* card = new QFrame(this);
    card->setObjectName(QString("stat-card-%1").arg(i));
    auto* c = new QVBoxLayout(card);
    c->setContentsMargins(16, 14, 16, 14);
    c->setSpacing(6);
    stat_labels_[i] = ui::plain_label(card);
    stat_values_[i] = ui::plain_label(card, std::array{"stat-projects", "stat-cards", "stat-chars"}[i]);
    ui::set_role(card, "stat-card");
    ui::set_role(stat_labels_[i], "stat-label");
    ui::set_role(stat_values_[i], "stat-value");
    c->addWidget(stat_labels_[i]);
    c->addWidget(stat_values_[i]);
    stat_cards_[i] = card;
    totals->addWidget(card, 1);
  }
  return totals;
}

QLayout* HomePage::build_recent_row() {
  QPointer<App> owner = owner_;
  auto* recent_row = new QHBoxLayout();
  recent_row->addWidget(recent_);
  recent_row->addStretch(1);
  ui::set_role(recent_, "home-recent");
  ui::set_role(see_all_, "home-see-all");
  see_all_->setCursor(Qt::PointingHandCursor);
  // The cards under this row stop at five projects; this link leads to the page for the rest.
  see_all_->on_click([owner] {
    if (owner) owner->shell().navigate(Screen::projects);
  });
  recent_row->addWidget(see_all_);
  return recent_row;
}

void HomePage::render(const App& app) {
  const bool english = i18n::EN.load();
  const LibraryState& lib = app.library().state();
  // Offered only when the library is known to be empty. With no rows during a load, or after a
  // failed one, there may still be projects that have not been read.
  const bool empty_actions = lib.rows.empty() && !lib.rows_loading && !lib.rows_failed;
  actions_->setVisible(empty_actions);
  for (const auto& [button, text] : added_actions_) button->setText(ui::trq(text));
  new_project_->setText(ui::trq("action.new_project"));

  today_->setText(ui::qs(i18n::trf("home.today_words", {{"n", std::to_string(app.save().today_words())}})));
  const quotes::Quote quote = quotes::pick(english ? quotes::kHomeEn : quotes::kHomeZh);
  quote_->setText(ui::qs(quote.sentence));
  // The role goes with the language, so it is set on each render and not once in build_greeting.
  ui::set_role(quote_, english ? "home-quote-en" : "home-quote-zh");
  source_->setText(ui::trq("quote.source_prefix") + ui::qs(quote.source));

  render_hero(app);
  render_library(app);
}

// Works out the state first, then visibility, then texts, and last the click, which needs the
// finished title.
void HomePage::render_hero(const App& app) {
  const bool open = app.session().project() != nullptr;
  // Without an open project no resume card is looked for, so `resume` holds a value only while a
  // project is open.
  const std::optional<std::string> resume =
      open ? library::resume_card(app.session().state().list, app.cards().state().selected_id) : std::nullopt;
  const HeroState state = library::hero_state(open, resume.has_value(), app.session().state().opening_path.has_value());
  hero_->setProperty("hero_state", static_cast<int>(state));
  const bool writing = state == HeroState::continue_writing;
  hero_path_->setVisible(writing);
  // Figures read for another project, or none read yet, would tell a project with text it has none.
  const LibraryState& lib = app.library().state();
  hero_stats_->setVisible(writing && lib.open_stats_root == app.session().state().project_path);
  hero_arrow_->setVisible(writing);
  hero_kicker_->setVisible(state == HeroState::continue_writing || state == HeroState::start_writing);
  ui::set_role(hero_hint_, state == HeroState::start_writing ? "hero-hint-start" : "hero-hint");

  QString hint;
  // A label that a state does not fill keeps its earlier text, which is why visibility is settled
  // above: the kicker shows only in the two writing states, and path and figures only in the
  // first. The title is set in all four. A new state has to keep to this, or old text shows
  // through.
  switch (state) {
    case HeroState::continue_writing: {
      hero_kicker_->setText(ui::trq("home.continue_writing"));
      // Both the project and `resume` are present here, since hero_state gives continue_writing
      // only for an open project with a resume card.
      hero_path_->set_full_text(join_titles(app.session().project()->title(), data::ancestor_titles(app.session().state().list, *resume)));
      // The lookup may give null; the title is then left empty.
      const Card* card = app.session().card(*resume);
      hero_title_->set_full_text(card ? ui::qs(card->title) : QString());
      hero_stats_->setText(ui::qs(library::open_project_line(lib.open_stats, i18n::EN.load())));
      break;
    }
    case HeroState::start_writing:
      hero_kicker_->setText(ui::trq("home.start_writing"));
      hero_title_->set_full_text(ui::qs(app.session().project()->title()));
      hint = ui::trq("home.hero_empty_hint");
      break;
    case HeroState::opening:
      hero_title_->set_full_text(ui::trq("home.hero_loading"));
      break;
    case HeroState::no_project:
      hero_title_->set_full_text(ui::trq("home.hero_no_project"));
      break;
  }
  // Only the two states without an open project take the safe mode hint, so it cannot replace the
  // hint that start_writing has just set.
  if ((state == HeroState::opening || state == HeroState::no_project) && app.session().state().safe_mode) {
    hint = ui::trq("home.safe_mode_hint");
  }
  hero_hint_->setText(hint);
  hero_hint_->setVisible(!hint.isEmpty());

  QPointer<App> owner = owner_;
  // Comes after the switch because it passes on the title that was set there. State and card id
  // are copied, so a click acts on what this render showed, even if the selection has moved since.
  ui::keyboard_button(hero_, hero_title_->full_text(), true, [owner, state, resume] {
    if (!owner) return;
    switch (state) {
      case HeroState::continue_writing:
        owner->studio().resume_writing(*resume);
        return;
      case HeroState::start_writing:
        owner->shell().navigate(Screen::studio);
        return;
      // A project is already on its way, so a click does nothing until a later render brings
      // another state.
      case HeroState::opening:
        return;
      case HeroState::no_project:
        owner->shell().navigate(Screen::projects);
        return;
    }
  });
}

// The totals cover all the rows, while the cards show five at most: with 12 projects the first
// figure reads 12 above five cards.
void HomePage::render_library(const App& app) {
  const bool english = i18n::EN.load();
  const LibraryState& lib = app.library().state();
  const library::LibraryTotals totals = library::library_totals(lib.rows);
  const std::array<const char*, 3> labels = {"stat.projects", "stat.cards", "stat.total_chars"};
  // Same order as the labels above and as the cards made in build_totals. Only the character count
  // is shortened, in the manner of the language.
  const std::array<std::string, 3> values = {logic::with_thousands(totals.projects), logic::with_thousands(totals.cards),
                                             logic::short_count(totals.chars, english)};
  for (std::size_t i = 0; i < stat_cards_.size(); ++i) {
    stat_labels_[i]->setText(ui::trq(labels[i]));
    stat_values_[i]->setText(ui::qs(values[i]));
  }
  uncounted_note_->setVisible(totals.uncounted > 0);
  uncounted_note_->setText(ui::qs(i18n::trf("home.total_uncounted", {{"n", std::to_string(totals.uncounted)}})));
  unreadable_note_->setVisible(totals.unreadable > 0);
  unreadable_note_->setText(ui::qs(i18n::trf("home.total_unreadable", {{"n", std::to_string(totals.unreadable)}})));

  recent_->setText(ui::trq("home.recent_projects"));
  see_all_->setText(ui::trq("home.see_all_projects"));

  // The cards are rebuilt only when the library or the language moved on.
  const std::size_t shown = std::min<std::size_t>(lib.rows.size(), 5);
  // Revision and language stand for everything the cards display. A change to the rows that left
  // the revision as it was would leave old cards on screen, so whatever changes the rows has to
  // move the revision too.
  ui::DrawnFrom from{{app.library().revision(), english}, {}};
  if (from != cards_drawn_) {
    cards_drawn_ = std::move(from);
    // The old cards have to go before the new ones are added, or both sets would stand in the
    // flow.
    cards_flow_->clear();
    for (std::size_t i = 0; i < shown; ++i) cards_flow_->addWidget(project_card(cards_, owner_, lib.rows[i], english));
  }
  // Hidden when there are no cards, so that the empty box takes no room between the heading and
  // the hint.
  cards_->setVisible(shown > 0);

  hint_->render(app);
}

}  // namespace tessomar_desktop
