/*
 * Builds the new-project dialog once and redraws it from the library's state. The constructor
 * makes a chip for each category and a card for each template, and connects the controls to
 * operations of the library. Such an operation changes the state; the next render() then marks the
 * chosen chip, puts that category's cards in the grid and fills in texts and colours. The title
 * field belongs to the library and is only laid out here. box_width() decides both the box's width
 * and how many cards fit in a row.
 */
#include "desktop/library/new_project_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "desktop/app/app.h"
#include "desktop/session/card_list.h"
#include "desktop/components/click_label.h"
#include "desktop/components/keyboard.h"
#include "desktop/components/modal.h"
#include "desktop/components/colours.h"
#include "desktop/components/role.h"
#include "desktop/components/scrim.h"
#include "desktop/components/text_input.h"
#include "desktop/components/text.h"
#include "desktop/components/tooltip.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/library/template_texts.h"
#include "desktop/look/assets.h"
#include "workspace/templates.h"

namespace tessomar_desktop {

using tessomar_workspace::TemplateCategory;

namespace {

constexpr int kNewProjectBoxWidth = 860;
constexpr int kTemplateCardWidth = 228;
constexpr int kCardGap = 11;

// The same small drawing of a page on every template card: a heading bar over three text bars.
class SkeletonPreview : public QWidget {
 public:
  explicit SkeletonPreview(QWidget* parent) : QWidget(parent) { setFixedHeight(76); }
  void set_colours(const Rgba& ground, const Rgba& bars) {
    ground_ = ground;
    bars_ = bars;
    update();
  }

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::qcolor(ground_));
    p.drawRoundedRect(rect(), 5, 5);
    p.setBrush(ui::qcolor(bars_));
    // Bars start 12 from the left and stop 12 before the right edge at the latest. In a preview
    // 208 wide the room is 184, so the bar of 200 is cut to 184 and the others keep their lengths.
    const int room = width() - 24;
    int y = 12;
    // The width 108 marks the heading bar, which is higher and moves y on by 17 instead of 12. The
    // bars start at 12, 29, 41 and 53, and the last ends at 59 of the 76 pixels.
    for (int w : {108, 200, 176, 150}) {
      p.drawRoundedRect(12, y, std::min(w, room), w == 108 ? 9 : 6, 3, 3);
      y += w == 108 ? 17 : 12;
    }
  }

 private:
  Rgba ground_;
  Rgba bars_;
};

// The categories in order of their first template.
std::vector<TemplateCategory> categories_of(const std::vector<tessomar_workspace::Template>& all) {
  std::vector<TemplateCategory> out;
  for (const auto& t : all) {
    if (std::find(out.begin(), out.end(), t.category) == out.end()) out.push_back(t.category);
  }
  return out;
}

// Every category shows a line icon, as the other lists of the window do.
const char* category_icon(TemplateCategory category) {
  switch (category) {
    case TemplateCategory::general: return "icons/file.svg";
    case TemplateCategory::book: return "icons/book-open.svg";
    case TemplateCategory::paper: return "icons/file-text.svg";
    case TemplateCategory::column: return "icons/newspaper.svg";
    case TemplateCategory::life: return "icons/leaf.svg";
  }
  return "icons/file.svg";
}

}  // namespace

// Looks the text up at each call, so render() shows it in the interface language; a value without
// a case falls back to its untranslated category word.
std::string category_label(TemplateCategory category) {
  switch (category) {
    case TemplateCategory::general: return std::string(i18n::tr("category.general"));
    case TemplateCategory::book: return std::string(i18n::tr("category.book"));
    case TemplateCategory::paper: return std::string(i18n::tr("category.paper"));
    case TemplateCategory::column: return std::string(i18n::tr("category.column"));
    case TemplateCategory::life: return std::string(i18n::tr("category.life"));
  }
  return std::string(tessomar_workspace::category_word(category));
}

// Members are initialised in the order the class declares them, so box_ has to stay declared
// before the widgets made inside it. heading_ starts without a parent because its page is made
// later, in build_templates(); scrim_, categories_ and cards_ are set while the body runs.
NewProjectDialog::NewProjectDialog(QWidget* parent, App& app)
    : QWidget(parent), box_(new QWidget(this)), title_(new QLabel(box_)), close_(new ui::ClickLabel(box_, "np-close")),
      empty_(new QLabel(box_)), columns_(new QWidget(box_)), heading_(new QLabel()), field_label_(new QLabel(box_)),
      create_(new ui::ClickLabel(box_, "np-create")), footer_(new QLabel(box_)), cancel_(new ui::ClickLabel(box_, "np-cancel")) {
  setObjectName("np-layer");
  // The pointer turns null when the App is destroyed, so a callback that outlives it does nothing.
  QPointer<App> owner(&app);
  // Shared by the scrim, the close mark and the cancel button. It changes the library's state and
  // does not hide the dialog itself.
  const auto close = [owner] {
    if (owner) owner->library().close_new_project();
  };
  scrim_ = new ui::Scrim(this, "np-scrim", ui::scrim_colour(), close);
  ui::mark_modal(this);
  box_->setObjectName("np-box");
  box_->setAttribute(Qt::WA_StyledBackground);
  // The scrim was made after the box and would lie over it, since a later sibling is stacked on
  // top.
  box_->raise();
  ui::large_shadow(box_);

  auto* column = new QVBoxLayout(box_);
  column->setContentsMargins(24, 20, 24, 20);
  column->setSpacing(14);
  ui::set_role(title_, "np-title");
  ui::set_role(close_, "np-close");
  ui::set_role(heading_, "np-heading");
  ui::set_role(field_label_, "np-field-label");
  ui::set_role(create_, "np-create");
  ui::set_role(footer_, "np-footer");
  ui::set_role(cancel_, "np-cancel");
  column->addLayout(build_title_row(close));

  empty_->setMinimumHeight(400);
  empty_->setAlignment(Qt::AlignCenter);
  column->addWidget(empty_);

  std::vector<QWidget*> tab_order;
  columns_->setMinimumHeight(240);
  auto* two = new QHBoxLayout(columns_);
  two->setContentsMargins(0, 0, 0, 0);
  two->setSpacing(0);
  // Chips and cards are made from this one reading, while render() reads the templates again and
  // finds the cards by id, so both readings have to give the same templates.
  const std::vector<tessomar_workspace::Template> all = tessomar_workspace::templates();
  two->addWidget(build_categories(app, all, tab_order));
  two->addWidget(build_templates(app, all, tab_order), 1);
  column->addWidget(columns_, 1);
  column->addLayout(build_field_row(app));

  auto* footer_row = new QHBoxLayout();
  footer_->setTextFormat(Qt::PlainText);
  footer_row->addWidget(footer_, 1);
  cancel_->setCursor(Qt::PointingHandCursor);
  ui::keyboard_button(cancel_, QString(), true, close);
  footer_row->addWidget(cancel_);
  column->addLayout(footer_row);
  // Tab goes down the dialog as it reads: the categories, the templates, the title and its
  // button, the cancel and last the close mark at the top.
  for (QWidget* w : {app.library().new_project_title_input()->editor_widget(), static_cast<QWidget*>(create_),
                     static_cast<QWidget*>(cancel_), static_cast<QWidget*>(close_)}) {
    tab_order.push_back(w);
  }
  // Each control is linked to the one before it, so the loop starts at 1. It runs after the rows
  // are in the box's layout, because setTabOrder() needs both widgets in the same window and the
  // title field joins this one only with its row.
  for (std::size_t i = 1; i < tab_order.size(); ++i) QWidget::setTabOrder(tab_order[i - 1], tab_order[i]);
  // Starts hidden; render() fills the dialog in but does not show it.
  hide();
}

QLayout* NewProjectDialog::build_title_row(const std::function<void()>& close) {
  auto* title_row = new QHBoxLayout();
  title_row->addWidget(title_);
  title_row->addStretch(1);
  close_->setText(QString::fromUtf8("✕"));
  close_->setFixedSize(28, 28);
  close_->setAlignment(Qt::AlignCenter);
  close_->setCursor(Qt::PointingHandCursor);
  ui::text_tooltip(close_, "action.close");
  ui::keyboard_button(close_, QString(), true, close);
  title_row->addWidget(close_);
  return title_row;
}

// The chips get neither text nor icon here: chips_ keeps their parts by category for render() to
// fill in.
QWidget* NewProjectDialog::build_categories(App& app, const std::vector<tessomar_workspace::Template>& all,
                                            std::vector<QWidget*>& tab_order) {
  QPointer<App> owner(&app);
  auto* category_column = new QWidget(columns_);
  category_column->setObjectName("np-cats");
  category_column->setAttribute(Qt::WA_StyledBackground);
  category_column->setFixedWidth(150);
  categories_ = new QVBoxLayout(category_column);
  categories_->setContentsMargins(0, 0, 10, 0);
  categories_->setSpacing(4);
  for (const TemplateCategory c : categories_of(all)) {
    const std::string id = "np-cat-" + std::string(tessomar_workspace::category_word(c));
    auto* chip = new ui::ClickLabel(category_column, id.c_str());
    chip->setCursor(Qt::PointingHandCursor);
    // A label sizes itself by its own text, not by the row inside it.
    chip->setFixedHeight(36);
    auto* chip_row = new QHBoxLayout(chip);
    chip_row->setContentsMargins(12, 9, 12, 9);
    chip_row->setSpacing(8);
    auto* icon = new QLabel(chip);
    icon->setFixedSize(16, 16);
    icon->setAlignment(Qt::AlignCenter);
    auto* label = new QLabel(chip);
    label->setTextFormat(Qt::PlainText);
    chip_row->addWidget(icon);
    chip_row->addWidget(label, 1);
    ui::keyboard_button(chip, QString(), true, [owner, c] {
      if (owner) owner->library().choose_template_category(c);
    });
    categories_->addWidget(chip);
    tab_order.push_back(chip);
    chips_[c] = {chip, icon, label};
  }
  categories_->addStretch(1);
  return category_column;
}

// The cards of all categories are made at once and kept in template_cards_ by id; choosing a
// category only changes which of them render() shows and lays out.
QWidget* NewProjectDialog::build_templates(App& app, const std::vector<tessomar_workspace::Template>& all,
                                           std::vector<QWidget*>& tab_order) {
  QPointer<App> owner(&app);
  auto* scroll = new QScrollArea(columns_);
  scroll->setObjectName("np-tpls");
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  // Tab stops at the templates inside, not at the pane around them.
  scroll->setFocusPolicy(Qt::NoFocus);
  auto* templates_page = new QWidget();
  templates_page->setObjectName("np-tpls-page");
  auto* templates_column = new QVBoxLayout(templates_page);
  templates_column->setContentsMargins(16, 0, 0, 0);
  templates_column->setSpacing(10);
  heading_->setParent(templates_page);
  heading_->setTextFormat(Qt::PlainText);
  templates_column->addWidget(heading_);
  cards_ = new QGridLayout();
  cards_->setSpacing(kCardGap);
  cards_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  templates_column->addLayout(cards_);
  templates_column->addStretch(1);
  for (const tessomar_workspace::Template& t : all) {
    auto* card = new ui::ClickLabel(templates_page, ("np-tpl-" + t.id).c_str());
    card->setFixedSize(kTemplateCardWidth, 160);
    card->setCursor(Qt::PointingHandCursor);
    auto* card_column = new QVBoxLayout(card);
    card_column->setContentsMargins(10, 10, 10, 10);
    card_column->setSpacing(6);
    // The preview has to stay the card's first item: render() takes item 0 of this layout and
    // casts it to SkeletonPreview without a check.
    card_column->addWidget(new SkeletonPreview(card));
    auto* name = new QLabel(card);
    auto* blurb = new QLabel(card);
    ui::set_role(name, "np-template-name");
    ui::set_role(blurb, "np-template-blurb");
    for (QLabel* l : {name, blurb}) {
      l->setTextFormat(Qt::PlainText);
      l->setWordWrap(true);
      card_column->addWidget(l);
    }
    card_column->addStretch(1);
    // The id is copied into the callback, since t belongs to a list that is gone once the
    // constructor ends.
    ui::keyboard_button(card, QString(), true, [owner, id = t.id] {
      if (owner) owner->library().choose_template(id);
    });
    template_cards_[t.id] = {card, name, blurb};
    tab_order.push_back(card);
  }
  // Set only now, when the page has its layout: QScrollArea asks for the layout to be in place
  // before setWidget().
  scroll->setWidget(templates_page);
  scroll->viewport()->setAutoFillBackground(false);
  return scroll;
}

QLayout* NewProjectDialog::build_field_row(App& app) {
  QPointer<App> owner(&app);
  auto* field_row = new QHBoxLayout();
  field_row->setSpacing(10);
  field_label_->setTextFormat(Qt::PlainText);
  field_row->addWidget(field_label_);
  ui::dialog_field(app.library().new_project_title_input());
  field_row->addWidget(app.library().new_project_title_input(), 1);
  create_->setCursor(Qt::PointingHandCursor);
  ui::keyboard_button(create_, QString(), true, [owner] {
    if (owner) owner->library().create_project();
  });
  // Enter in the title creates the project, as the button beside it does.
  connect(app.library().new_project_title_input(), &TextInput::enter_pressed, this, [owner](bool modified) {
    if (owner && !modified && owner->library().state().new_project_open) owner->library().create_project();
  });
  field_row->addWidget(create_);
  return field_row;
}

// Moves the box but does not deal the cards out again; their number in a row changes with the next
// render().
void NewProjectDialog::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place_box();
}

int NewProjectDialog::box_width() const {
  // The dialog covers the window's root; its own size follows the root only after this pass, so
  // a window resized while the dialog was closed is measured on the root.
  const QWidget* cover = parentWidget() != nullptr ? parentWidget() : this;
  // Leaves at least 24 pixels free on either side: a cover 1200 wide gives the full 860, one 800
  // wide gives 752.
  return std::min(kNewProjectBoxWidth, cover->width() - 48);
}

void NewProjectDialog::place_box() {
  scrim_->setGeometry(rect());
  const int w = box_width();
  // At most 85 percent of the height: in a dialog 800 high the box stops at 680, and the scrolling
  // templates pane gives way.
  const int h = std::min(box_->sizeHint().height(), height() * 85 / 100);
  box_->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

void NewProjectDialog::render(const App& app, const Palette& pal) {
  const std::vector<tessomar_workspace::Template> all = tessomar_workspace::templates();
  // An id that no template has leaves nothing chosen: no chip is marked, the heading is hidden and
  // no card is shown.
  const auto chosen_it = std::find_if(all.begin(), all.end(), [&](const auto& t) { return t.id == app.library().state().new_project_template; });
  // A flag beside a plain value rather than an optional: GCC 12 at -O3 takes comparing an optional
  // enum for a read of an uninitialized payload and stops the release build.
  const bool has_chosen = chosen_it != all.end();
  const TemplateCategory chosen_category = has_chosen ? chosen_it->category : TemplateCategory{};

  title_->setText(ui::trq("np.title"));
  empty_->setVisible(all.empty());
  columns_->setVisible(!all.empty());
  empty_->setText(ui::trq("np.no_templates"));

  for (auto& [category, chip] : chips_) {
    const bool marked = has_chosen && chosen_category == category;
    chip.label->setText(ui::qs(category_label(category)));
    ui::set_role(chip.chip, marked ? "np-category-chosen" : "np-category");
    ui::set_role(chip.label, marked ? "np-category-label-chosen" : "np-category-label");
    const QColor icon_colour = ui::qcolor(marked ? pal.accent_ink : pal.ink_soft);
    ui::set_pixmap(chip.icon, icon_pixmap(category_icon(category), icon_colour, 16));
  }

  heading_->setVisible(has_chosen);
  heading_->setText(has_chosen ? ui::qs(category_label(chosen_category)) : QString());
  while (QLayoutItem* item = cards_->takeAt(0)) delete item;
  // The grid has just been emptied; deleting its items leaves the cards themselves, which belong
  // to the page. Taken off the box are its two margins of 24, the category column of 150 and 32
  // more, 16 of it the page's left margin: 860 leaves 630.
  const int room = std::max(kTemplateCardWidth, box_width() - 48 - 150 - 16 - 16);
  // A row of n cards has n - 1 gaps, so one gap is added to the room before dividing: 630 gives
  // 641 / 239, two cards. The result must not be zero, as it is a divisor below.
  const int per_row = std::max(1, (room + kCardGap) / (kTemplateCardWidth + kCardGap));
  // Counts the shown cards only, so hidden ones leave no holes: with two in a row the third shown
  // card goes to row 1, column 0.
  int placed = 0;
  for (const tessomar_workspace::Template& t : all) {
    TemplateCard& card = template_cards_[t.id];
    const bool shown = has_chosen && chosen_category == t.category;
    card.card->setVisible(shown);
    if (!shown) continue;
    cards_->addWidget(card.card, placed / per_row, placed % per_row);
    ++placed;
    card.name->setText(ui::qs(library::template_name(t)));
    card.blurb->setText(ui::qs(data::excerpt(library::template_blurb(t), 42)));
    const bool marked = t.id == app.library().state().new_project_template;
    ui::set_role(card.card, marked ? "np-template-chosen" : "np-template");
    static_cast<SkeletonPreview*>(card.card->layout()->itemAt(0)->widget())->set_colours(pal.bg_muted, pal.line_strong);
  }

  field_label_->setText(ui::trq("field.title"));
  create_->setText(ui::trq("action.create"));
  footer_->setText(ui::trq("np.footer_hint"));
  cancel_->setText(ui::trq("action.cancel"));
  app.library().new_project_title_input()->show();
  // The box is sized by its contents in the fonts their roles give them.
  box_->ensurePolished();
  place_box();
  // Just opened: the author names the project first, so the title field takes the keyboard with
  // the template's name selected, which typing replaces. The dialog is shown later in this pass,
  // already holding it.
  if (title_focus_applied_ != app.library().state().new_project_focus_request) {
    title_focus_applied_ = app.library().state().new_project_focus_request;
    QWidget* field = app.library().new_project_title_input()->editor_widget();
    field->setFocus(Qt::OtherFocusReason);
    if (auto* line = qobject_cast<QLineEdit*>(field)) line->selectAll();
  }
}

}  // namespace tessomar_desktop
