// The about category: the brand tile, the name with the version (a click copies it) and the
// tagline; the software update's row; the links to the product's pages with the maker's credit under
// them.

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "desktop/app/app.h"
#include "desktop/components/colours.h"
#include "desktop/components/flow.h"
#include "desktop/components/keyboard.h"
#include "desktop/components/role.h"
#include "desktop/components/page.h"
#include "desktop/components/text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/settings/settings.h"
#include "desktop/shell/shell.h"
#include "desktop/settings/settings_blocks.h"
#include "desktop/settings/settings_bodies.h"

namespace tessomar_desktop::settings_view {

namespace {

QWidget* identity_row(QWidget* card, QPointer<App> owner, const Palette&) {
  auto* row = new QWidget(card);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(14);
  // The face of the page headings: the display family of the language where it is installed, so
  // that no missing family is looked for.
  const QString family = ui::bold_display_family();

  auto* tile = new QLabel(ui::trq("brand.badge"), row);
  tile->setObjectName("about-badge");
  tile->setTextFormat(Qt::PlainText);
  tile->setAlignment(Qt::AlignCenter);
  tile->setFixedSize(46, 46);
  tile->setFont(QFont(family));
  ui::set_role(tile, "about-badge");
  line->addWidget(tile, 0, Qt::AlignVCenter);

  auto* texts = new QWidget(row);
  // The name with its version and the tagline stack in this column; its stretch of 1 in the row
  // below hands it the width that the fixed 46 px tile leaves over.
  texts->setMinimumWidth(0);
  QVBoxLayout* column = column_of(texts, 3);
  auto* name_line = new QHBoxLayout();
  name_line->setSpacing(8);
  auto* name = new QLabel(ui::trq("settings.about_name"), texts);
  name->setObjectName("about-name");
  name->setTextFormat(Qt::PlainText);
  name->setFont(QFont(family));
  ui::set_role(name, "about-name");
  name_line->addWidget(name, 0, Qt::AlignBaseline);
  auto* version = new QLabel(ui::qs(settings::version_text()), texts);
  version->setObjectName("about-version");
  version->setTextFormat(Qt::PlainText);
  version->setCursor(Qt::PointingHandCursor);
  ui::set_role(version, "about-version");
  // The click holds a guarded pointer, not a plain reference: QPointer turns null once the App is
  // destroyed, so a late click does nothing.
  ui::keyboard_button(
      version, version->text(), true,
      [owner] {
        if (owner) owner->settings().copy_version();
      },
      ui::FocusFrom::tab_only);
  name_line->addWidget(version, 0, Qt::AlignBaseline);
  name_line->addStretch(1);
  column->addLayout(name_line);
  column->addWidget(text_label(texts, ui::trq("settings.about_tagline1"), TextSize::body, &Palette::ink_soft, true));
  line->addWidget(texts, 1);
  return row;
}

QWidget* links_block(QWidget* card, QPointer<App> owner) {
  auto* block = new QWidget(card);
  block->setObjectName("about-links");
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 12, 0, 0);
  column->setSpacing(6);
  auto* links = new QWidget(block);
  auto* flow = new ui::FlowLayout(links, 8);
  struct Link {
    const char* id;
    const char* key;
    const char* address;
  };
  // The order here is the order on screen. Each entry pairs the object name of the link with the
  // translation key of its label and the address it opens.
  const Link all[] = {{"about-site", "settings.website", kWebsiteAddress},
                      {"about-team", "settings.team", kTeamAddress},
                      {"about-feedback", "settings.feedback", kFeedbackAddress}};
  for (std::size_t i = 0; i < std::size(all); ++i) {
    // The dot goes before every link except the first, so it only stands between links: for the
    // three entries, i = 1 and i = 2 each add one, which makes five widgets in the flow.
    if (i > 0) flow->addWidget(separator_dot(links));
    // The address is copied into a string that the closure owns, because the table is a local
    // array that is gone by the time a click arrives. Capturing the entry by reference would leave
    // it dangling.
    flow->addWidget(muted_link(links, all[i].id, ui::trq(all[i].key), [owner, address = std::string(all[i].address)] {
      if (owner) owner->shell().open_url(address);
    }));
  }
  column->addWidget(links);
  column->addWidget(text_label(block, ui::trq("settings.built_by"), TextSize::note, &Palette::ink_faint, true));
  return block;
}

}  // namespace

// Builds the category as one section whose card holds the identity row, the update row and the
// links, from top to bottom.
QWidget* about_body(QWidget* parent, const App& app, QPointer<App> owner, const Palette& pal, const BodyPiece& update) {
  auto* body = new QWidget(parent);
  QVBoxLayout* column = column_of(body, 0);
  Section s = section(body, ui::trq("settings.section_about"), 14);
  // A Section gives out the card's layout but not the card, so the card is reached as the widget
  // the layout is installed on. The blocks are created as its children.
  QWidget* card = s.content->parentWidget();
  s.content->addWidget(identity_row(card, owner, pal));
  // The update row is optional: a piece without a build function is left out, and the links follow
  // the identity row directly.
  if (update.build != nullptr) s.content->addWidget(update.build(card, app, owner, pal));
  s.content->addWidget(links_block(card, owner));
  column->addWidget(s.widget);
  return body;
}

}  // namespace tessomar_desktop::settings_view
