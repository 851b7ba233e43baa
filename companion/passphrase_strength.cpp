#include "companion/passphrase_strength.h"

#include <fcntl.h>
#include <libintl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include <pwquality.h>
#include <zxcvbn.h>

#include "common/secret.h"
#include "common/utf8.h"
#include "companion/common_passphrases.h"

namespace tessomar_standin::cloud {

namespace utf8 = tessomar_common::utf8;

namespace {

// The characters of a passphrase, wiped when dropped (as SecretText is).
using Chars = std::vector<char32_t, tessomar_common::WipingAllocator<char32_t>>;
// The characters judged: no passphrase an author types is longer, and the judgement stays quick
// whatever the input holds.
constexpr std::size_t kJudgedChars = 256;

// Orders people count or type along, beyond neighbouring code points (which already cover digits,
// Latin letters and their full-width forms).
constexpr std::u32string_view kOrders[] = {
    U"1234567890", U"qwertyuiop", U"asdfghjkl", U"zxcvbnm", U"〇一二三四五六七八九十", U"零一二三四五六七八九十百千万",
    U"壹贰叁肆伍陆柒捌玖拾", U"甲乙丙丁戊己庚辛壬癸", U"子丑寅卯辰巳午未申酉戌亥", U"鼠牛虎兔龙蛇马羊猴鸡狗猪",
    U"春夏秋冬", U"东南西北", U"金木水火土", U"赵钱孙李周吴郑王",
};

// Full-width Latin letters, digits and signs (and the ideographic space) as their half-width
// forms: a guesser types ｐａｓｓｗｏｒｄ as password.
char32_t half_width(char32_t c) {
  if (c >= 0xFF01 && c <= 0xFF5E) return c - 0xFEE0;
  if (c == 0x3000) return U' ';
  return c;
}

// What only separates the words of a passphrase: it neither counts nor breaks a run.
bool separator(char32_t c) {
  return utf8::is_white_space(c) || c == U'-' || c == U'_' || c == U'.' || c == U',' || c == U'·' || c == U'、' ||
         c == U'，' || c == U'。';
}

// Whether `b` right after `a` is foreseeable: the same character, or a neighbour in some order.
bool follows(char32_t a, char32_t b) {
  if (a == b || a + 1 == b || b + 1 == a) return true;
  for (std::u32string_view order : kOrders) {
    const auto at = order.find(a);
    if (at == std::u32string_view::npos) continue;
    if ((at + 1 < order.size() && order[at + 1] == b) || (at > 0 && order[at - 1] == b)) return true;
  }
  return false;
}

// The shortest stretch taken as a repeat of an earlier one.
constexpr std::size_t kRepeatMin = 3;

// How many characters of `chars` count: one for each that is not foreseeable from those before it,
// and one for each stretch repeating an earlier one (which may overlap it: abcabcabc repeats from
// its fourth character to its end).
std::size_t counting_chars(const Chars& chars) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < chars.size();) {
    std::size_t longest = 0;
    for (std::size_t from = 0; from < i; ++from) {
      std::size_t n = 0;
      while (i + n < chars.size() && chars[from + n] == chars[i + n]) ++n;
      longest = std::max(longest, n);
    }
    ++count;
    if (longest >= kRepeatMin) {
      i += longest;
      continue;
    }
    // The first of a run counts; the rest of it follows.
    ++i;
    while (i < chars.size() && follows(chars[i - 1], chars[i])) ++i;
  }
  return count;
}

constexpr const char* kPattern = "它是常见的词，或者太有规律（连着的数字、键盘上挨着的键、同一个字反复）";
constexpr const char* kRepeats = "它前后对称，或者同一个字、同一串字反复出现";

// Our own judgement, the same for every script.
std::optional<std::string> pattern_weakness(const Chars& chars) {
  if (std::equal(chars.begin(), chars.end(), chars.rbegin()) && !chars.empty()) return std::string(kRepeats);
  if (std::set<char32_t>(chars.begin(), chars.end()).size() < kMinPassphraseChars / 2) return std::string(kRepeats);
  if (counting_chars(chars) < kMinPassphraseChars) return std::string(kPattern);
  return std::nullopt;
}

// The estimated guesses below which a passphrase is easy to guess, as bits: 2^40 guesses is within
// reach of one computer trying a sealed backup key offline for a while.
constexpr double kMinBits = 40;

constexpr const char* kCommon = "它由常见的词、拼音名字、日期、520、1314 这类数字或人人会背的诗句拼成";

// The estimator's verdict on `text` (half-width, NUL-free UTF-8), with the passphrases Chinese
// users choose counted as words of its dictionary.
std::optional<std::string> estimator_weakness(const tessomar_common::SecretText& text) {
  ZxcMatch_t* info = nullptr;
  // The estimator only reads the list (its parameter lacks the const).
  const double bits = ZxcvbnMatch(text.c_str(), const_cast<const char**>(kCommonPassphraseWords), &info);
  bool common = false;
  for (const ZxcMatch_t* m = info; m; m = m->Next) {
    const int type = static_cast<int>(m->Type) & ~static_cast<int>(MULTIPLE_MATCH);
    common = common || type == USER_MATCH || type == USER_LEET_MATCH || type == DATE_MATCH || type == YEAR_MATCH;
  }
  ZxcvbnFreeInfo(info);
  if (bits >= kMinBits) return std::nullopt;
  return std::string(common ? kCommon : kPattern);
}

// Whether cracklib's word list at `path` can be read: without it every check of libpwquality's
// answers that the list did not load, and cracklib prints the failure on standard error.
bool word_list_readable(const std::string& path) {
  for (const char* suffix : {".pwd", ".pwi"}) {
    const int fd = ::open((path + suffix).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    ::close(fd);
  }
  return true;
}

// cracklib's answer when its list did not load, in its own words or the reader's language.
bool list_not_loaded(const char* said) {
  if (!said) return false;
  constexpr const char* kNotLoaded = "error loading dictionary";
  return std::strcmp(said, kNotLoaded) == 0 || std::strcmp(said, ::dgettext("cracklib", kNotLoaded)) == 0;
}

// libpwquality's verdict on `text`; none when it finds nothing, or cannot judge (its word list
// missing, memory short, a setting refused): those say nothing about the passphrase.
std::optional<std::string> library_weakness(const tessomar_common::SecretText& text, const std::string& word_list) {
  std::unique_ptr<pwquality_settings_t, void (*)(pwquality_settings_t*)> settings(pwquality_default_settings(),
                                                                                  pwquality_free_settings);
  if (!settings) return std::nullopt;
  pwquality_set_int_value(settings.get(), PWQ_SETTING_MIN_LENGTH, static_cast<int>(kMinPassphraseChars));
  if (!word_list.empty()) pwquality_set_str_value(settings.get(), PWQ_SETTING_DICT_PATH, word_list.c_str());
  const char* named = nullptr;
  pwquality_get_str_value(settings.get(), PWQ_SETTING_DICT_PATH, &named);
  // Debian's cracklib keeps its list here when no setting names another.
  const std::string list = named && *named ? named : "/var/cache/cracklib/cracklib_dict";
  if (!word_list_readable(list)) pwquality_set_int_value(settings.get(), PWQ_SETTING_DICT_CHECK, 0);
  void* aux = nullptr;
  const int score = pwquality_check(settings.get(), text.c_str(), nullptr, nullptr, &aux);
  if (score >= 0) return std::nullopt;
  // For the dictionary check the aux is cracklib's own sentence (not to be freed); for the other
  // codes it is what pwquality_strerror frees. Its words are English and may quote the word
  // matched: only its code is used.
  const bool not_loaded = score == PWQ_ERROR_CRACKLIB_CHECK && list_not_loaded(static_cast<const char*>(aux));
  char scratch[PWQ_MAX_ERROR_MESSAGE_LEN];
  pwquality_strerror(scratch, sizeof scratch, score, aux);
  if (not_loaded) return std::nullopt;
  switch (score) {
    case PWQ_ERROR_CRACKLIB_CHECK:
    case PWQ_ERROR_BAD_WORDS:
      return std::string(kPattern);
    case PWQ_ERROR_PALINDROME:
    case PWQ_ERROR_MAX_CONSECUTIVE:
    case PWQ_ERROR_MAX_CLASS_REPEAT:
    case PWQ_ERROR_MAX_SEQUENCE:
    case PWQ_ERROR_ROTATED:
      return std::string(kRepeats);
    case PWQ_ERROR_MIN_LENGTH:
      return std::string("它太短");
    case PWQ_ERROR_TOO_SIMILAR:
    case PWQ_ERROR_CASE_CHANGES_ONLY:
    case PWQ_ERROR_MIN_DIGITS:
    case PWQ_ERROR_MIN_UPPERS:
    case PWQ_ERROR_MIN_LOWERS:
    case PWQ_ERROR_MIN_OTHERS:
    case PWQ_ERROR_MIN_CLASSES:
      return std::string("它太容易被猜到");
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> passphrase_unusable(std::string_view passphrase) {
  if (!utf8::is_valid(passphrase)) return std::string("它不是完整的 UTF-8 文字（可能是从别处复制来的乱码）");
  for (std::size_t at = 0; at < passphrase.size();) {
    const char32_t c = utf8::next(passphrase, at);
    if (c == 0) return std::string("它里面有一个空字符（NUL），口令会在那里被截断");
    // Tab, bell, escape and the rest: the window's field cannot type them, so no computer could
    // take the passphrase back in.
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) return std::string("它里面有制表符、响铃、ESC 这类控制字符，窗口里打不出来");
  }
  return std::nullopt;
}

std::optional<std::string> passphrase_weakness(std::string_view passphrase, const std::string& word_list) {
  Chars chars, wide;
  // The passphrase as the estimators read it: half-width, and a date written with 年, 月 and 日
  // (or 号) read as the date it is.
  tessomar_common::SecretText text;
  bool after_digit = false;
  for (std::size_t at = 0; at < passphrase.size() && chars.size() < kJudgedChars;) {
    const char32_t c = half_width(utf8::next(passphrase, at));
    const bool date_mark = after_digit && (c == U'年' || c == U'月' || c == U'日' || c == U'号');
    std::string bytes = utf8::encode(date_mark ? U'.' : c);
    text.append(bytes.begin(), bytes.end());
    tessomar_common::wipe_text(bytes);
    after_digit = c >= U'0' && c <= U'9';
    const char32_t lower = utf8::to_lower(c);
    if (separator(lower)) continue;
    chars.push_back(lower);
    if (lower >= 0x80) wide.push_back(lower);
  }
  std::optional<std::string> why = pattern_weakness(chars);
  if (!why) why = estimator_weakness(text);
  if (!why) {
    why = library_weakness(text, word_list);
    // The word list reads only the Latin letters of a passphrase: an English word inside a
    // sentence of other characters that counts on its own is far harder to guess than the word.
    if (why && counting_chars(wide) >= kMinPassphraseChars / 2) why.reset();
  }
  tessomar_common::wipe_text(text);
  return why;
}

}  // namespace tessomar_standin::cloud
