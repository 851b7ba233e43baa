// The theme's style sheet on the window's surfaces instead of on the application. Qt restyles every
// widget under a sheet that changes, shown or not, and matches each widget against every rule of
// its kind: one application sheet made a theme switch restyle the whole window (the studio's
// overlays, the pages not shown) against all of its rules. Here the sheet is set on each surface
// (each child of a container that spreads it, see spread_sheet_over_children; each window of its
// own) holding only the rules of the families of roles, properties and names that occur in that
// surface or above it (see family), so a surface is matched against its own rules alone; a surface shown now is restyled at once, a hidden
// one when it is next shown. Every rule a widget could match stays in the order of the whole sheet,
// so a widget looks as it did under it; a widget that comes to carry a role its surface's sheet
// lacks (made later, moved in, or renamed by ui::set_role) gives that surface the role's rules.

#include <QApplication>
#include <QByteArray>
#include <QEvent>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

#include "desktop/look/sheet_rules.h"
#include "desktop/look/theme.h"

namespace tessomar_desktop::theme {

namespace {


// One rule of the whole sheet and what each of its selectors needs of the widget it styles or of
// one above it, as a family: of "#name", or else of "attribute=value" of its first attribute; a
// selector with neither matches by kind alone.
struct Rule {
  QString text;
  std::vector<QString> keys;
  bool always = false;
};

// A theme's whole sheet cut into its rules, once per theme.
struct CutSheet {
  std::vector<Rule> rules;
  QSet<QByteArray> attributes;  // the attribute names the rules ask about
};

// The family of a key: a role or a name up to its first hyphen ("role=tree-" for every row of the
// card tree), any other property whole ("ink="). A surface takes the rules of whole families: a
// view that names its widgets' states by roles of one family (a row lit, a tab chosen) then finds
// them in its surface's sheet, and the surface is not cut again for each.
QString family(const QString& key) {
  const bool named = key.startsWith(u'#') || key.startsWith(QLatin1String("role="));
  const qsizetype from = key.indexOf(u'=') + 1;
  if (!named) return key.left(from);
  const qsizetype start = key.startsWith(u'#') ? 1 : from;
  const qsizetype hyphen = key.indexOf(u'-', start);
  return hyphen < 0 ? key : key.left(hyphen + 1);
}

CutSheet cut(const QString& sheet) {
  static const QRegularExpression attribute(QStringLiteral(R"(\[([A-Za-z_-]+)=\"([^\"]*)\"\])"));
  static const QRegularExpression id(QStringLiteral(R"(#([A-Za-z0-9_-]+))"));
  CutSheet out;
  qsizetype from = 0;
  while (from < sheet.size()) {
    const qsizetype open = sheet.indexOf(u'{', from);
    const qsizetype close = open < 0 ? -1 : sheet.indexOf(u'}', open);
    if (close < 0) break;
    Rule r;
    r.text = sheet.mid(from, close + 1 - from).trimmed() + u'\n';
    for (const QString& selector : sheet.mid(from, open - from).split(u',')) {
      // A name is given once, where a property may come and go (a tile's focus mark).
      if (const QRegularExpressionMatch n = id.match(selector); n.hasMatch()) {
        r.keys.push_back(family(u'#' + n.captured(1)));
      } else if (const QRegularExpressionMatch m = attribute.match(selector); m.hasMatch()) {
        r.keys.push_back(family(m.captured(1) + u'=' + m.captured(2)));
        out.attributes.insert(m.captured(1).toLatin1());
      } else {
        r.always = true;
      }
    }
    out.rules.push_back(std::move(r));
    from = close + 1;
  }
  return out;
}

int index_of(ThemeKind kind) { return static_cast<int>(kind); }

// The families of what `w` carries that rules ask about.
void add_keys(const QWidget* w, const QSet<QByteArray>& attributes, QSet<QString>& keys) {
  // The views set them as dynamic properties: far fewer to read than the names the rules ask about.
  for (const QByteArray& name : w->dynamicPropertyNames()) {
    if (attributes.contains(name)) keys.insert(family(QString::fromLatin1(name) + u'=' + w->property(name.constData()).toString()));
  }
  if (!w->objectName().isEmpty()) keys.insert(family(u'#' + w->objectName()));
}

void add_subtree_keys(const QWidget* w, const QSet<QByteArray>& attributes, QSet<QString>& keys) {
  add_keys(w, attributes, keys);
  for (const QObject* child : w->children()) {
    if (child->isWidgetType()) add_subtree_keys(static_cast<const QWidget*>(child), attributes, keys);
  }
}

// The containers whose children carry the sheet each for itself; asked of every widget polished,
// so a set, not a property that would be looked up by its name.
QSet<const QWidget*>& spreading() {
  static QSet<const QWidget*> containers;
  return containers;
}

bool spreads(const QWidget* w) { return spreading().contains(w); }

// A widget that carries the sheet for itself and what is below it.
bool holds_by_place(const QWidget* w) {
  if (spreads(w)) return false;
  const QWidget* parent = w->parentWidget();
  return parent == nullptr || spreads(parent);
}

class Holders : public QObject {
 public:
  void install(ThemeKind kind, const QString& whole) {
    std::optional<CutSheet>& sheet = sheets_[static_cast<std::size_t>(index_of(kind))];
    if (!sheet) sheet = cut(whole);
    kind_ = kind;
    if (!filtering_) {
      qApp->installEventFilter(this);
      filtering_ = true;
    }
    std::vector<QWidget*> found;
    for (QWidget* top : QApplication::topLevelWidgets()) {
      // A window with a parent (a dialog, a menu) takes its parent's sheet.
      if (top->parentWidget() == nullptr) find_holders(top, found);
    }
    // The ones shown now; the others when they are next shown. Those moved into a surface since
    // they were adopted are in it.
    const QList<QWidget*> all = held_.keys();
    for (QWidget* h : all) {
      if (h->isVisible()) style(h);
    }
  }

  void remove() {
    if (filtering_) qApp->removeEventFilter(this);
    filtering_ = false;
    kind_.reset();
    const QList<QWidget*> all = held_.keys();
    for (QWidget* h : all) h->setStyleSheet(QString());
    held_.clear();
  }

  // Gives `w`'s surface the rules of what `w` carries (and, with `below`, every widget under it),
  // restyling the surface when it lacked some.
  void cover(QWidget* w, bool below) {
    if (!kind_) return;
    QWidget* h = holder_of(w);
    if (h == nullptr) return;
    Held& held = held_[h];
    if (held.kind != kind_) return;  // restyled as a whole when it is next shown
    QSet<QString> keys;
    if (below) {
      add_subtree_keys(w, sheet().attributes, keys);
    } else {
      add_keys(w, sheet().attributes, keys);
    }
    if (held.keys.contains(keys)) return;
    held.keys.unite(keys);
    style(h);
  }

  bool eventFilter(QObject* o, QEvent* e) override {
    const QEvent::Type t = e->type();
    if ((t != QEvent::Polish && t != QEvent::Show && t != QEvent::ParentChange) || !o->isWidgetType() || !kind_) return false;
    auto* w = static_cast<QWidget*>(o);
    if (t == QEvent::Show) {
      if (spreads(w)) {
        // Its children were shown before it; one polished before the container was marked (as
        // it was being made) has had no polish of its own since.
        std::vector<QWidget*> found;
        find_holders(w, found);
        for (QWidget* h : found) {
          if (h->isVisible() && held_[h].kind != kind_) style(h);
        }
      } else if (auto it = held_.find(w); it != held_.end() && it->kind != kind_) {
        style(w);
      }
      return false;
    }
    if (spreads(w)) {
      if (held_.contains(w)) {
        // Adopted while it was being made, before it was marked: its children carry the sheet.
        std::vector<QWidget*> found;
        find_holders(w, found);
        for (QWidget* h : found) {
          if (h->isVisible()) style(h);
        }
      }
      return false;
    }
    const bool holds = holds_by_place(w);
    if (t == QEvent::ParentChange && !holds && held_.contains(w)) {
      // Moved into a surface (a text input placed by its view): the surface's sheet styles it now,
      // so that the rules of both weigh against each other as in the whole sheet.
      held_.remove(w);
      w->setStyleSheet(QString());
    }
    if (holds && !held_.contains(w)) {
      adopt(w);
      // Styled as it is shown (before its first frame): a page or an overlay polished hidden
      // costs nothing until the author opens it, and a surface still being made gathers its
      // roles before its sheet is cut.
      if (w->isVisible()) style(w);
      return false;
    }
    cover(w, t == QEvent::ParentChange);
    return false;
  }

 private:
  struct Held {
    QSet<QString> keys;  // families; only grows: a role a surface held once comes back cheaply
    std::optional<ThemeKind> kind;  // of the sheet it carries; none before its first
  };

  const CutSheet& sheet() const { return *sheets_[static_cast<std::size_t>(index_of(*kind_))]; }

  void adopt(QWidget* w) {
    held_.insert(w, Held{});
    connect(w, &QObject::destroyed, this, [this, w] { held_.remove(w); });
  }

  // Adopts the surfaces at and below `w`, adding each to `found`.
  void find_holders(QWidget* w, std::vector<QWidget*>& found) {
    if (spreads(w) && held_.remove(w)) {
      // Adopted while it was being made, before it was marked.
      w->setStyleSheet(QString());
    }
    if (!spreads(w)) {
      if (!held_.contains(w)) adopt(w);
      found.push_back(w);
      return;
    }
    for (QObject* child : w->children()) {
      if (child->isWidgetType()) find_holders(static_cast<QWidget*>(child), found);
    }
  }

  QWidget* holder_of(QWidget* w) const {
    for (QWidget* at = w; at != nullptr; at = at->parentWidget()) {
      if (spreads(at)) return nullptr;
      if (held_.contains(at)) return at;
    }
    return nullptr;
  }

  void style(QWidget* h) {
    Held& held = held_[h];
    const CutSheet& cut = sheet();
    add_subtree_keys(h, cut.attributes, held.keys);
    // A rule may name an ancestor of the widget it styles.
    for (const QWidget* up = h->parentWidget(); up != nullptr; up = up->parentWidget()) add_keys(up, cut.attributes, held.keys);
    QString text;
    for (const Rule& r : cut.rules) {
      bool in = r.always;
      for (std::size_t i = 0; !in && i < r.keys.size(); ++i) in = held.keys.contains(r.keys[i]);
      if (in) text += r.text;
    }
    held.kind = kind_;
    // A widget's first sheet gives it and its children the sheet's style, but polishes again
    // only part of what those polished without it hold (a label keeps its font): a second sheet
    // polishes all of it again.
    if (h->styleSheet().isEmpty()) h->setStyleSheet(QStringLiteral("QWidget#tsm-no-widget {}"));
    if (h->styleSheet() != text) h->setStyleSheet(text);
  }

  std::array<std::optional<CutSheet>, 4> sheets_;
  std::optional<ThemeKind> kind_;
  QHash<QWidget*, Held> held_;
  bool filtering_ = false;
};

Holders& holders() {
  static auto* h = new Holders;
  return *h;
}

}  // namespace

void sheet::install(ThemeKind kind, const QString& whole) { holders().install(kind, whole); }

void remove_sheets() { holders().remove(); }

void spread_sheet_over_children(QWidget* container) {
  spreading().insert(container);
  QObject::connect(container, &QObject::destroyed, [container] { spreading().remove(container); });
}

void cover_rules_of(QWidget* w) { holders().cover(w, false); }

}  // namespace tessomar_desktop::theme
