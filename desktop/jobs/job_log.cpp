/*
 * Turns a failed call into one log line with the author's words taken out. Arguments go through
 * redact_args, which hides the values of known keys and masks links and long runs in the rest. An
 * error stream is masked, cut to its end, flattened to one line and then shortened by
 * redact_dynamic. log_failure masks the reason itself but writes the tail as it is given, so the
 * tail has to come from stderr_tail or stderr_tail_of.
 */
#include "desktop/jobs/job_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>

#include "common/clock.h"
#include "common/fd.h"
#include "common/fs.h"
#include "common/utf8.h"

namespace tessomar_desktop::jobs {

namespace utf8 = tessomar_common::utf8;

namespace {

constexpr std::string_view kPlaceholder = "<…>";
// The count has to match the list: with one key fewer the last element would be an empty view, and
// an empty argument would then pass for a key.
constexpr std::array<std::string_view, 14> kFreeTextKeys = {
    "--why",  "--name", "--hint", "--title", "--project", "--becomes", "find", "join", "link-info",
    "--ask", "--said", "--q",    "--book",  "--cites"};
constexpr std::size_t kTailChars = 400;
constexpr std::size_t kLongRun = 32;

bool is_free_text_key(std::string_view arg) {
  for (auto key : kFreeTextKeys)
    if (arg == key) return true;
  return false;
}

// `prefix` must be in lower case, since only the text is folded, and `at` must not pass the text's
// end, or the unsigned subtraction wraps round.
bool starts_with_nocase(std::string_view text, std::size_t at, std::string_view prefix) {
  if (text.size() - at < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[at + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// Where a link ends: at white space, a control, a quote or angle bracket, or non-ASCII text.
bool ends_link(unsigned char c) {
  return c <= 0x20 || c >= 0x7f || c == '"' || c == '\'' || c == '<' || c == '>' || c == '`';
}

bool is_token_char(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/' || c == '=' || c == '_' || c == '-';
}

std::string mask_links(std::string_view text) {
  static constexpr std::array<std::string_view, 3> schemes = {"tessomar://", "https://", "http://"};
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    bool matched = false;
    for (auto scheme : schemes) {
      if (starts_with_nocase(text, i, scheme)) {
        std::size_t j = i + scheme.size();
        while (j < text.size() && !ends_link(static_cast<unsigned char>(text[j]))) ++j;
        out += "<链接>";
        i = j;
        matched = true;
        break;
      }
    }
    if (!matched) out += text[i++];
  }
  return out;
}

std::string mask_long_runs(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_token_char(static_cast<unsigned char>(text[i]))) {
      out += text[i++];
      continue;
    }
    std::size_t j = i;
    bool digit = false;
    while (j < text.size() && is_token_char(static_cast<unsigned char>(text[j]))) {
      digit = digit || (text[j] >= '0' && text[j] <= '9');
      ++j;
    }
    // Both conditions count: 40 hex characters with a digit are masked, while a long hyphenated
    // name without one stays readable.
    if (j - i >= kLongRun && digit) {
      out += "<长串>";
    } else {
      out.append(text.substr(i, j - i));
    }
    i = j;
  }
  return out;
}

// Words are parted by white space alone, so a Chinese sentence without spaces counts as one word.
std::size_t count_words(std::u32string_view text) {
  std::size_t words = 0;
  bool in_word = false;
  for (char32_t c : text) {
    bool space = utf8::is_white_space(c);
    if (!space && !in_word) ++words;
    in_word = !space;
  }
  return words;
}

}  // namespace

// Links go first: a long run masked earlier would put a “<” inside the link, which ends it there
// and leaves a second mark behind. The link mark holds no token characters, so the second pass
// leaves it alone.
std::string mask_secrets(std::string_view text) { return mask_long_runs(mask_links(text)); }

std::string redact_dynamic(std::string_view text) {
  const std::string clean = utf8::lossy(text);
  const std::u32string chars = utf8::to_u32(mask_secrets(clean));
  std::u32string out;
  char32_t closing = 0;
  std::size_t run = 0;
  for (char32_t c : chars) {
    if (closing != 0) {
      if (c == closing) {
        out += U'…';
        out += c;
        closing = 0;
        run = 0;
      }
      continue;
    }
    char32_t opens = 0;
    // An apostrophe opens a span too: “can't open” has no second one, so all after it is dropped
    // and the unclosed-quote note is added.
    if (c == U'"' || c == U'\'') opens = c;
    if (c == U'「') opens = U'」';
    if (c == U'『') opens = U'』';
    if (c == U'《') opens = U'》';
    if (opens != 0) {
      out += c;
      closing = opens;
      run = 0;
    } else if (c < 128) {
      out += c;
      run = 0;
    } else {
      ++run;
      if (run <= 8) out += c;
      if (run == 9) out += U'…';
    }
  }
  if (closing != 0) out += U"…<未闭合引号·后文略>";
  // Both limits are measured on the shortened text, and exactly 16 words or 512 characters still
  // pass; the note gives the length before masking.
  if (count_words(out) <= 16 && out.size() <= 512) return utf8::from_u32(out);
  return "<消息含长动态内容·已整体略去（原 " + std::to_string(utf8::count_chars(clean)) + " 字符）>";
}

std::string stderr_tail_of(const tessomar_common::process::Drained& drained) {
  const std::string text = utf8::lossy(drained.bytes);
  // Masked before the cut, so a link the cut would split is still recognised by its scheme.
  const std::string masked = mask_secrets(utf8::trim(text));
  if (masked.empty()) return {};
  const std::size_t total = utf8::count_chars(masked);
  std::string_view last = masked;
  // The cut is counted in characters and turned into a byte offset, so it can't split a UTF-8
  // sequence: of 1000 characters the first 600 go.
  if (total > kTailChars) last.remove_prefix(utf8::char_to_byte(masked, total - kTailChars));
  std::string flat;
  for (char c : last) {
    if (c == '\n') {
      flat += " ⏎ ";
    } else {
      flat += c;
    }
  }
  std::string tail = redact_dynamic(flat);
  // Added after the shortening, so the note is neither counted nor cut.
  if (drained.truncated) tail += " [stderr 超 1 MiB 已截断·这不是最后一句]";
  return tail;
}

std::string stderr_tail(tessomar_common::process::Drain& drain) {
  return stderr_tail_of(tessomar_common::process::join_drain(drain).value_or(tessomar_common::process::Drained{}));
}

std::string redact_args(const std::vector<std::string>& args) {
  std::string out;
  bool redact_rest = false;
  bool redact_next = false;
  for (const auto& arg : args) {
    if (!out.empty()) out += ' ';
    if (redact_rest) {
      out += kPlaceholder;
    } else if (arg == "--") {
      // Checked before a pending key's value: author text goes after `--` (`find -- <query>`), and
      // taking the `--` as the key's value would log the text itself in the clear.
      out += arg;
      // Nothing sets this back, so each later argument is hidden, even one that looks like a flag.
      redact_rest = true;
      redact_next = false;
    } else if (redact_next) {
      out += kPlaceholder;
      redact_next = false;
    } else if (is_free_text_key(arg)) {
      out += arg;
      redact_next = true;
    } else if (auto eq = arg.find('='); eq != std::string::npos && is_free_text_key(arg.substr(0, eq))) {
      out += arg.substr(0, eq);
      out += '=';
      out += kPlaceholder;
    } else {
      out += mask_secrets(arg);
    }
  }
  return out;
}

void log_failure(const std::vector<std::string>& args, std::string_view reason, std::string_view tail) {
  try {
    const std::filesystem::path dir = tessomar_common::root();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::filesystem::path file = dir / "desktop.log";
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0 && static_cast<std::size_t>(st.st_size) > kLogLimit) {
      ::unlink(file.c_str());
    }
    std::string line = "[";
    line += std::to_string(tessomar_common::now_ms());
    line += "] jobs 失败: tessomar ";
    line += redact_args(args);
    line += " · ";
    line += mask_secrets(reason);
    if (!tail.empty()) {
      line += " · stderr尾: ";
      line += tail;
    }
    line += '\n';
    // O_NOFOLLOW makes the open fail when the log's name is a symbolic link, and the line is then
    // lost. The mode applies only when the file is created.
    tessomar_common::Fd fd(
        ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid()) return;
    (void)tessomar_common::write_all(fd.get(), line);
  } catch (...) {
    // The caller's own report of the failure matters more than this line.
  }
}

}  // namespace tessomar_desktop::jobs
