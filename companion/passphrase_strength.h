#pragma once
// How easy a passphrase the author sets is to guess, judged the same way in every script.
//
// libpwquality (with the word list of cracklib) knows English words and Latin keyboard habits, and
// nothing of Chinese; without its word list it knows nothing at all. So the judgement is ours first:
// a passphrase is read as characters, and each character the ones before it make easy to foresee
// (the next of a counted run such as 1234, abcd, qwer, 一二三四 or 甲乙丙丁, the same character again,
// a stretch that repeats an earlier one, as in 我爱你我爱你) counts for little. Every passphrase needs
// the same number of characters that count, and enough different characters, in whatever script it
// is written. Full-width Latin is read as half-width first. Then zxcvbn's estimator (dictionaries,
// dates, keyboard walks, repeats, sequences) judges it, with the passphrases Chinese users choose
// (common_passphrases.h) among its words. The word list then adds its verdict on dictionary words;
// a list that is missing or cannot be read is no verdict (never "weak"), and the judgement stands
// without it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tessomar_standin::cloud {

// The shortest passphrase taken, in characters; also how many characters must count.
inline constexpr std::size_t kMinPassphraseChars = 8;

// Why `passphrase` cannot be a passphrase at all, as a phrase of the sentence that refuses it: it is
// not valid UTF-8, or holds NUL or another control character (which the window's field cannot
// type); none when it can.
std::optional<std::string> passphrase_unusable(std::string_view passphrase);

// Why `passphrase` (valid UTF-8, as passphrase_unusable lets through) is easy to guess, as a phrase of the sentence that refuses it;
// none when it is not. `word_list` is the path of cracklib's word list without its suffixes (what
// libpwquality's dictpath setting names); empty for the library's own.
std::optional<std::string> passphrase_weakness(std::string_view passphrase, const std::string& word_list = {});

}  // namespace tessomar_standin::cloud
