/*
 * Turns a launch's arguments into a plain record and leaves printing and ending the process to the
 * caller. One parser, local to the call, learns the help, version and platform options, and the
 * first case that applies settles the result: a refusal beats help, help beats version, and items
 * are gathered only when none of these applied. So "-h --bogus" is refused and "-h -v" gives the
 * help.
 */
#include "desktop/main/command_line.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include "desktop/app/version.h"
#include "desktop/components/text.h"
#include "desktop/i18n/i18n.h"

namespace tessomar_desktop {

namespace {

// The platform layer strips these after the command line is read, so they must not be refused.
const char* const kPlatformValueOptions[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                             "qwindowgeometry", "qwindowicon", "qwindowtitle", "session",
                                             "display", "name", "geometry", "style", "stylesheet"};
const char* const kPlatformFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

void add_hidden(QCommandLineParser& parser, const char* name, bool takes_value) {
  QCommandLineOption option(QString::fromLatin1(name));
  // The value name is what makes the parser take the next argument: without it "-style fusion"
  // would leave "fusion" among the items.
  if (takes_value) option.setValueName(QStringLiteral("value"));
  option.setFlags(QCommandLineOption::HiddenFromHelp);
  parser.addOption(option);
}

// Composed here rather than by the parser, whose headings are English in every language.
std::string help_text(const std::string& program) {
  // Texts line up at a fixed column: "-h, --help" with its indent is 12 characters and gets 5
  // spaces. A head over 15 characters would be cut, since resize also shortens.
  const auto line = [](std::string_view head, std::string_view text) {
    std::string out = "  " + std::string(head);
    out.resize(17, ' ');
    return out + std::string(text) + "\n";
  };
  return std::string(i18n::tr("brand.title")) + "\n" + i18n::trf("cli.usage", {{"p", program}}) + "\n\n" +
         std::string(i18n::tr("cli.options")) + "\n" + line("-h, --help", i18n::tr("cli.help")) +
         line("-v, --version", i18n::tr("cli.version")) + "\n" + std::string(i18n::tr("cli.arguments")) + "\n" +
         line("items", i18n::tr("cli.items"));
}

}  // namespace

CommandLine read_command_line(const QStringList& args) {
  QCommandLineParser parser;
  // Single-dash long options, as the platform layer writes them (-platform offscreen).
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, ui::trq("cli.help"));
  const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, ui::trq("cli.version"));
  parser.addOption(help);
  parser.addOption(version);
  for (const char* name : kPlatformValueOptions) add_hidden(parser, name, true);
  for (const char* name : kPlatformFlags) add_hidden(parser, name, false);

  CommandLine out;
  // An empty list has no first element to read; otherwise the folder is dropped, so "/usr/bin/app"
  // shows as "app".
  const QString program = args.isEmpty() ? QStringLiteral("tessomar-desktop") : QFileInfo(args.first()).fileName();
  if (!parser.parse(args)) {
    out.action = CommandLine::Action::refuse;
    out.exit_code = 2;
    const QStringList unknown = parser.unknownOptionNames();
    // An error without unknown names, such as a closing "-style" with no value, takes the parser's
    // own wording; of several unknown options the first is named.
    const std::string problem =
        unknown.isEmpty() ? parser.errorText().toStdString()
                          : i18n::trf("cli.unknown_option", {{"o", unknown.first().toStdString()}});
    out.output = problem + "\n" + i18n::trf("cli.help_hint", {{"p", program.toStdString()}}) + "\n";
    return out;
  }
  if (parser.isSet(help)) {
    out.action = CommandLine::Action::help;
    out.output = help_text(program.toStdString());
    return out;
  }
  if (parser.isSet(version)) {
    out.action = CommandLine::Action::version;
    out.output = program.toStdString() + " " + kAppVersion + "\n";
    return out;
  }
  // Kept in order and as written; after "--" even a word with a leading dash lands here.
  for (const QString& item : parser.positionalArguments()) out.items.push_back(item.toStdString());
  return out;
}

}  // namespace tessomar_desktop
