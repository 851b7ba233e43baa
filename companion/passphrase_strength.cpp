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

#include "common/secret.h"
#include "common/utf8.h"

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

std::optional<std::string> passphrase_weakness(std::string_view passphrase, const std::string& word_list) {
  Chars chars, wide;
  for (std::size_t at = 0; at < passphrase.size() && chars.size() < kJudgedChars;) {
    const char32_t c = utf8::to_lower(utf8::next(passphrase, at));
    if (separator(c)) continue;
    chars.push_back(c);
    if (c >= 0x80) wide.push_back(c);
  }
  std::optional<std::string> why = pattern_weakness(chars);
  if (!why) {
    tessomar_common::SecretText text(passphrase.begin(), passphrase.end());
    why = library_weakness(text, word_list);
    tessomar_common::wipe_text(text);
    // The word list reads only the Latin letters of a passphrase: an English word inside a
    // sentence of other characters that counts on its own is far harder to guess than the word.
    if (why && counting_chars(wide) >= kMinPassphraseChars / 2) why.reset();
  }
  return why;
}

}  // namespace tessomar_standin::cloud
