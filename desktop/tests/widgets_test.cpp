// The shared widgets: pager, flow layout, bold spans, status colours, keyboard activation, modal
// shell, shortened labels.

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "desktop/components/chip.h"
#include "desktop/components/elided.h"
#include "desktop/components/flow.h"
#include "desktop/components/keyboard.h"
#include "desktop/components/modal.h"
#include "desktop/components/notice.h"
#include "desktop/components/pager.h"
#include "desktop/components/richline.h"
#include "desktop/components/tooltip.h"
#include "desktop/i18n/i18n.h"
#include "desktop/tests/fixture.h"

namespace tessomar_desktop::ui {
namespace {

using tessomar_desktop::Palette;
using tessomar_desktop::Rgba;
using tessomar_desktop::ThemeKind;

using tsm_desktop_test::QtEnv;

std::string labels(const std::vector<PagerEntry>& entries) {
  std::string out;
  for (const PagerEntry& e : entries) {
    if (!out.empty()) out += ' ';
    out += e.gap ? std::string("…") : std::to_string(e.page + 1);
  }
  return out;
}

TEST(PagerEntries, KeepEndsAndNeighboursAndShowASingleHiddenPage) {
  const std::tuple<std::uint64_t, std::uint64_t, std::string> cases[] = {
      {9, 0, "1 2 3 … 10"},       {9, 3, "1 2 3 4 5 6 … 10"}, {9, 5, "1 … 4 5 6 7 8 9 10"},
      {9, 9, "1 … 8 9 10"},       {9, 4, "1 2 3 4 5 6 7 … 10"}, {1, 0, "1 2"},
      {0, 0, "1"},                {4, 2, "1 2 3 4 5"},
  };
  for (const auto& [last, cur, want] : cases) {
    EXPECT_EQ(labels(pager_entries(last, cur)), want) << "last " << last << " cur " << cur;
  }
}

TEST(PagerView, StepsAndPagesCallTheOperation) {
  QtEnv env;
  QWidget host;
  auto* pager = new Pager(&host);
  std::vector<std::uint64_t> picked;
  auto on_page = [&](std::uint64_t p) { picked.push_back(p); };
  pager->render("trash-proj", 5, 5, 0, on_page);
  EXPECT_TRUE(pager->isHidden());

  pager->render("trash-proj", 6, 5, 0, on_page);
  EXPECT_FALSE(pager->isHidden());
  host.show();
  auto click = [&](const char* id) {
    auto* b = host.findChild<QWidget*>(id);
    ASSERT_NE(b, nullptr) << id;
    QTest::mouseClick(b, Qt::LeftButton);
  };
  click("trash-proj-first");  // disabled on the first page
  click("trash-proj-num-0");  // the current page takes no click
  click("trash-proj-num-1");
  click("trash-proj-next");
  click("trash-proj-last");
  EXPECT_EQ(picked, (std::vector<std::uint64_t>{1, 1, 1}));

  // A page past the end shows as the last page: next and last are disabled.
  picked.clear();
  pager->render("p", 6, 5, 7, on_page);
  click("p-next");
  click("p-last");
  click("p-prev");
  EXPECT_EQ(picked, (std::vector<std::uint64_t>{0}));
}

// Rows rebuilt twice in one turn (what a list does when its data settles): a widget taken out
// before its queued show lands never opens as a window of its own, which would take the keyboard
// from the window.
TEST(FlowLayoutClear, AWidgetTakenOutNeverOpensAsAWindow) {
  QtEnv env;
  QWidget host;
  auto* flow = new FlowLayout(&host, 8);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  QPointer<QFrame> first = new QFrame(&host);
  flow->addWidget(first);
  flow->clear();
  flow->addWidget(new QFrame(&host));
  QCoreApplication::processEvents();
  EXPECT_TRUE(first.isNull() || !first->isVisible());
  for (QWidget* top : QApplication::topLevelWidgets()) EXPECT_FALSE(top != &host && top->isVisible()) << top->metaObject()->className();
}

TEST(BoldSpans, ParseMarkersIntoPlainTextAndRanges) {
  using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;
  const std::tuple<std::string, std::string, Ranges> cases[] = {
      {"a **b** c", "a b c", {{2, 3}}},
      {"open **only", "open only", {}},
      {"x****y", "xy", {}},
      {"**a** and **bc**", "a and bc", {{0, 1}, {6, 8}}},
      {"云**备份**了", "云备份了", {{3, 9}}},
      {"single * star", "single * star", {}},
  };
  for (const auto& [in, plain, ranges] : cases) {
    RichLine p = parse_rich_line(in);
    EXPECT_EQ(p.plain, plain) << in;
    EXPECT_EQ(p.bold, ranges) << in;
  }
  // Outside text never becomes markup.
  QString html = rich_markup("<img src=x> **<b>**");
  EXPECT_FALSE(html.contains("<img"));
  EXPECT_TRUE(html.contains("&lt;img src=x&gt;"));
  EXPECT_TRUE(html.contains("font-weight:700\">&lt;b&gt;</span>"));
}

TEST(StatusColour, FirstMatchingRuleDecides) {
  Palette pal = theme::pal(ThemeKind::paper);
  const Rgba ok = Rgba::hex(1), warn = Rgba::hex(2), faint = Rgba::hex(3), muted = Rgba::hex(4), accent = Rgba::hex(5);
  pal.ok = ok;
  pal.warn = warn;
  pal.ink_faint = faint;
  pal.ink_soft = muted;
  pal.accent = accent;
  const std::pair<std::optional<std::string>, Rgba> cases[] = {
      {std::nullopt, warn}, {"", warn},       {"待定", ok},   {"定稿", ok},     {"Final", warn},  {"final", ok},
      {"archived", faint},  {"归档", faint},  {"待写", muted}, {"修改中", accent}, {"草稿", warn}, {"修改后定", ok},
  };
  for (const auto& [status, colour] : cases) {
    EXPECT_TRUE(status_color(pal, status) == colour) << status.value_or("<none>");
  }
}

TEST(KeyboardButton, EnterAndSpaceRunTheHandlerOnceAndStop) {
  QtEnv env;
  QWidget host;
  auto* layout = new QVBoxLayout(&host);
  auto* button = new QLabel("go", &host);
  layout->addWidget(button);
  int runs = 0;
  keyboard_button(button, "go", true, [&] { ++runs; });
  host.show();
  button->setFocus();
  const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
      {Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}, {Qt::Key_Return, Qt::ShiftModifier},
      {Qt::Key_Space, Qt::NoModifier},  {Qt::Key_Space, Qt::ControlModifier}};
  for (const auto& [key, mods] : keys) {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    EXPECT_TRUE(QApplication::sendEvent(button, &press));
    EXPECT_TRUE(press.isAccepted());
  }
  EXPECT_EQ(runs, 5);
  // Another key is not taken and goes on.
  QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  QApplication::sendEvent(button, &a);
  EXPECT_EQ(runs, 5);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(runs, 6);
  EXPECT_EQ(button->focusPolicy(), Qt::StrongFocus);
  EXPECT_EQ(button->accessibleName(), QString("go"));
  // Wiring again replaces the handler rather than adding one.
  on_click_or_key(button, [&] { runs += 10; });
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(runs, 16);
  set_tab_stop(button, false);
  EXPECT_EQ(button->focusPolicy(), Qt::ClickFocus);
}

TEST(ModalShell, TheScrimSwallowsThePointerAndTheBoxKeepsItsWidth) {
  QtEnv env;
  QWidget root;
  root.resize(900, 700);
  auto* beneath = new QPushButton("beneath", &root);
  beneath->setGeometry(0, 0, 100, 40);
  int clicks = 0;
  QObject::connect(beneath, &QPushButton::clicked, [&] { ++clicks; });
  auto* body = new QLabel("body");
  auto* footer = new QWidget;
  auto* shell = new ModalFrame(&root, modal_title(nullptr, "Title"), body, footer);
  shell->render();
  root.show();
  QTest::mouseClick(shell, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(shell->isVisible());
  EXPECT_EQ(shell->box()->width(), 520);
  EXPECT_LE(shell->box()->height(), 700 * 85 / 100);
  EXPECT_NE(root.findChild<QWidget*>("modal-body"), nullptr);
}

// A body wider than the box (a long field row, a label that cannot wrap) never scrolls sideways:
// Right, End and a sideways wheel leave every label's first characters in view.
TEST(ModalShell, TheBodyNeverScrollsSideways) {
  QtEnv env;
  QWidget root;
  root.resize(900, 700);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  auto* wide = new QLabel(QString(200, QChar(u'标')));
  wide->setMinimumWidth(2000);
  column->addWidget(wide);
  auto* shell = new ModalFrame(&root, modal_title(nullptr, "Title"), body, new QWidget);
  shell->render();
  root.show();
  auto* area = root.findChild<QScrollArea*>("modal-body");
  ASSERT_NE(area, nullptr);
  area->setFocus(Qt::OtherFocusReason);
  for (Qt::Key key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_End}) QTest::keyClick(area, key);
  area->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(area->horizontalScrollBar()->value(), 0);
  EXPECT_GE(wide->mapTo(area->viewport(), QPoint(0, 0)).x(), 0);
}

// A dialog over the modal-view base, its protected steps opened for the test.
class ProbeDialog : public ModalView {
 public:
  ProbeDialog(QWidget* parent, QWidget* body) : ModalView(parent) { frame_parts(nullptr, body, new QWidget(this)); }
  void draw(bool fit_body) { render_frame(fit_body); }
  using ModalView::frame;
};

TEST(ModalShell, AViewStartsHiddenKeepsItsFrameOverItAndFitsItsBodyWhenAsked) {
  QtEnv env;
  QWidget root;
  root.resize(900, 700);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  for (int i = 0; i < 6; ++i) {
    auto* line = new QLabel(QString("A line long enough to wrap once the box is narrow, number %1.").arg(i));
    line->setWordWrap(true);
    column->addWidget(line);
  }
  auto* view = new ProbeDialog(&root, body);
  root.show();
  EXPECT_FALSE(view->isVisible());
  auto* scroll = view->findChild<QWidget*>("modal-body");
  ASSERT_NE(scroll, nullptr);

  view->setGeometry(root.rect());
  view->show();
  view->draw(false);
  EXPECT_EQ(view->frame()->geometry(), view->rect());
  EXPECT_EQ(scroll->minimumHeight(), 0);
  view->resize(600, 500);
  EXPECT_EQ(view->frame()->geometry(), view->rect());

  view->draw(true);
  const int wanted = body->layout()->heightForWidth(520 - 2 * 28 - 24);
  EXPECT_GT(wanted, 0);
  EXPECT_EQ(scroll->minimumHeight(), wanted);
  EXPECT_GE(view->frame()->box()->height(), wanted);
}

// A fitted body shows each of its parts whole the first time it is drawn: a title of fixed height,
// a wrapped line, a field and an error of two lines, with nothing left to scroll.
TEST(ModalShell, AFittedBodyShowsATitleAFieldAndATwoLineErrorWhole) {
  QtEnv env;
  QWidget root;
  root.resize(900, 700);
  const Palette pal = theme::pal(ThemeKind::paper);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(modal_title(body, "Restore from backup"));
  auto* blurb = new QLabel("Bring your backed-up writing onto this computer. Enter the recovery passphrase you set when "
                           "you turned on cloud backup.", body);
  blurb->setWordWrap(true);
  blurb->setStyleSheet("QLabel { font-size: 13px; }");
  column->addWidget(blurb);
  auto* field = new QWidget(body);
  field->setMinimumHeight(32);
  column->addWidget(field);
  auto* error = new CloudErrorRow(body, [](const std::string&) {}, [] {});
  error->render(pal, "That recovery passphrase is wrong, so the key didn't open. Check it and try again (capitals and "
                     "spaces count).", false);
  column->addWidget(error);
  auto* view = new ProbeDialog(&root, body);
  view->setGeometry(root.rect());
  root.show();
  view->show();
  view->draw(true);
  QApplication::processEvents();

  auto* scroll = view->findChild<QScrollArea*>("modal-body");
  ASSERT_NE(scroll, nullptr);
  EXPECT_LE(body->height(), scroll->viewport()->height());
  EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
  auto* message = error->findChild<QLabel*>("modal-error");
  ASSERT_NE(message, nullptr);
  EXPECT_GT(message->heightForWidth(message->width()), QFontMetrics(message->font()).height()) << "the error wraps";
  EXPECT_GE(message->height(), message->heightForWidth(message->width()));
  auto* message_scroll = qobject_cast<QScrollArea*>(message->parentWidget()->parentWidget());
  ASSERT_NE(message_scroll, nullptr);
  EXPECT_GE(message_scroll->viewport()->height(), message->heightForWidth(message->width()));
  EXPECT_FALSE(message_scroll->verticalScrollBar()->isVisible());
}

// The columns of `image` that hold any pixel other than its corner's.
std::vector<int> inked_columns(const QImage& image) {
  std::vector<int> columns;
  const QColor ground = image.pixelColor(0, 0);
  for (int x = 0; x < image.width(); ++x) {
    for (int y = 0; y < image.height(); ++y) {
      if (image.pixelColor(x, y) != ground) {
        columns.push_back(x);
        break;
      }
    }
  }
  return columns;
}

// A shortened label with a padding in its style, given the width it asks for, draws its whole text
// inside that width, in both scripts: what it draws then is what a wider label draws. Given less,
// it ends in "…" and draws nothing past its right padding.
TEST(ElidedLabels, AskedWidthShowsTheWholeTextAndLessShortensIt) {
  QtEnv env;
  for (const QString& text : {QStringLiteral("\u7b2c\u4e00\u7ae0 \u96e8\u591c"), QStringLiteral("The Long Night")}) {
    SCOPED_TRACE(text.toStdString());
    const auto drawn = [&](int width) {
      ElidedLabel label(nullptr);
      label.setStyleSheet(QStringLiteral("QLabel { padding: 0 8px; font-size: 12px; background: white; color: black; }"));
      label.ensurePolished();
      label.set_full_text(text);
      label.resize(width < 0 ? label.sizeHint().width() : width, label.sizeHint().height());
      return std::pair{label.grab().toImage(), label.text()};
    };
    const auto [fitted, fitted_text] = drawn(-1);
    EXPECT_EQ(fitted_text, text);
    const auto [wide, wide_text] = drawn(fitted.width() + 40);
    const std::vector<int> ink = inked_columns(fitted);
    ASSERT_FALSE(ink.empty());
    EXPECT_EQ(ink, inked_columns(wide.copy(0, 0, fitted.width(), fitted.height())));
    // Nothing of the text reached the fitted label's edge: the wide one inks nothing beyond it.
    const std::vector<int> wide_ink = inked_columns(wide);
    EXPECT_LE(wide_ink.back(), fitted.width() - 8);
    const auto [narrow, narrow_text] = drawn(fitted.width() - 20);
    EXPECT_TRUE(narrow_text.endsWith(QChar(0x2026))) << narrow_text.toStdString();
    EXPECT_LE(inked_columns(narrow).back(), narrow.width() - 8);
  }
}

TEST(Notices, CloseIconTakesClicksOnlyAndShowsTheDismissTooltip) {
  QtEnv env;
  QWidget host;
  int closed = 0;
  auto* icon = close_icon(&host, "x-dismiss", [&] { ++closed; });
  host.show();
  EXPECT_EQ(tooltip_text_of(icon).toStdString(), std::string(i18n::tr("toast.dismiss")));
  EXPECT_EQ(icon->focusPolicy(), Qt::NoFocus);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(icon, &enter);
  EXPECT_EQ(closed, 0);
  QTest::mouseClick(icon, Qt::LeftButton);
  EXPECT_EQ(closed, 1);
}

}  // namespace
}  // namespace tessomar_desktop::ui
