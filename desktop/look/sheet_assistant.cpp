// The rules of the side panels of analysis and the assistant: the analysis panel's frame, header and
// tabs (its body's rules are the `an` rules beside the assistant panel's), and the assistant's cards
// of a long run: the plan to confirm, the long card's typesetting, the run's progress and the note
// above a partial result.

#include <QString>

#include "desktop/look/sheet_rules.h"
#include "desktop/look/theme.h"

namespace tessomar_desktop::theme::sheet {

namespace {

constexpr TextRole kAssistantTextRoles[] = {
    {"analysis-tab", &Palette::ink_soft, 12, 400},
    {"analysis-tab-on", &Palette::ink, 12, 700},
    {"ai-card-title", &Palette::ink, 13, 700},
    {"ai-small-soft", &Palette::ink_soft, 11, 400},
};

QString assistant_analysis_rules(const Palette& p) {
  QString s;
  s += QStringLiteral("QWidget#analysis-panel { background: %1; border-left: 1px solid %2; }\n").arg(css(p.surface), css(p.line));
  s += QStringLiteral("QWidget#an-header, QWidget#an-tabs { border-bottom: 1px solid %1; }\n").arg(css(p.line));
  s += QStringLiteral("QScrollArea#analysis-body { background: %1; border: none; }\n").arg(css(p.surface));
  s += rule("QLabel", "analysis-close", QStringLiteral("font-size: 14px; color: %1;").arg(css(p.ink_soft)));
  s += hover("QLabel", "analysis-close", QStringLiteral("color: %1;").arg(css(p.ink)));
  // The chosen tab's underline is drawn in the ink; the others' take their room unseen.
  s += rule("QWidget", "analysis-tab-bar", QStringLiteral("background: transparent; border-radius: 1px;"));
  s += rule("QWidget", "analysis-tab-bar-on", QStringLiteral("background: %1; border-radius: 1px;").arg(css(p.ink)));
  return s;
}

QString assistant_long_run_rules(const Palette& p) {
  QString s;
  s += QStringLiteral("QWidget#ai-confirm, QWidget#ai-longts { background: %1; border-radius: 10px; }\n").arg(css(p.bg_muted));
  s += rule("QLabel", "ai-stop-long",
            QStringLiteral("padding: 6px 10px; border-radius: 6px; border: 1px solid %1; font-size: 12px; color: %2;")
                .arg(css(p.line_strong), css(p.ink_soft)));
  s += rule("QLabel", "ai-partial",
            QStringLiteral("padding: 8px; border-radius: 8px; background: %1; font-size: 11px; color: %2;")
                .arg(css(p.bg_muted), css(p.danger)));
  return s;
}

}  // namespace

QString assistant_rules(const Palette& p) {
  QString s;
  for (const TextRole& r : kAssistantTextRoles) s += text_rule(r, p);
  return s + assistant_analysis_rules(p) + assistant_long_run_rules(p);
}

}  // namespace tessomar_desktop::theme::sheet
