#include "insight/wording.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <string>

#include "common/utf8.h"
#include "segment/segmenter.h"
#include "stats/text.h"

namespace tessomar_insight::wording {

namespace utf8 = tessomar_common::utf8;
using tessomar_stats::text::is_cjk;
using usage::Slip;

namespace {

using Words32 = std::u32string_view;

// ---- The tables ---------------------------------------------------------------------------------

// A set of characters commonly confused by shape or sound. `likelier`: how many times more
// probable the dictionary's best reading of the text around a character must be with a partner
// than as written. `alone`: a partner may also stand as a word of its own (天色己晚 → 已), which
// only characters that hardly ever stand alone allow. `one_way`: only the first character is
// ever a slip for the others (帐 for 账 in money matters; 帐篷 stays and no 账 becomes 帐).
struct ConfusionSet {
  Words32 chars;
  double likelier = 10;
  bool alone = false;
  bool one_way = false;
};

// From the published lists of characters Chinese proofreaders mark most often.
constexpr ConfusionSet kConfusionSets[] = {
    {U"己已巳", 10, true},
    {U"在再"},
    {U"做作"},
    // 好象, 想像 and 图象 are older forms the standard lists replace by 像 and 象.
    {U"象像", 4},
    {U"即既"},
    // 必需 and 必须 are both words of weight: the grammar decides (below).
    {U"须需", 50},
    {U"练炼"},
    {U"辩辨辫瓣"},
    {U"戴带"},
    {U"副付"},
    {U"帐账", 1.4, false, true},
    {U"竞竟"},
    {U"侯候"},
    {U"峻竣"},
    {U"燥躁"},
    {U"概慨"},
    {U"贯惯"},
    {U"积绩迹"},
    {U"幕暮墓慕募"},
    {U"迫追"},
    {U"历厉励"},
    {U"崇祟"},
    {U"坐座"},
    {U"驰弛"},
    {U"拨拔"},
    // 末 written for 未 (末来, 末必); the other way round the dictionary only meets chance words
    // (且未 is no place name 且末).
    {U"末未", 10, false, true},
    {U"栽载"},
    {U"籍藉"},
    {U"检捡拣"},
    {U"博搏"},
    {U"侍待"},
    {U"蓝篮"},
    {U"辟僻避"},
    {U"暴爆"},
    {U"部簿"},
    {U"密蜜"},
    {U"峰锋蜂"},
    {U"挡档"},
    {U"偏遍篇"},
    {U"姿资咨"},
    {U"辑缉"},
    {U"粱梁"},
    {U"苟荀"},
    {U"戌戍戊"},
    {U"折拆析"},
    {U"睛晴"},
    {U"浙淅"},
    {U"俏峭悄"},
    {U"赢嬴"},
};

// Words that say one thing twice: `first` and then `second`, right after it or, with `reach`, at
// most that many characters later within the clause. `drop_first`: the first is the redundant
// part, else the second.
struct Redundant {
  Words32 first;
  Words32 second;
  std::size_t reach = 0;
  bool drop_first = false;
};

constexpr Redundant kRedundant[] = {
    {U"再次", U"重申", 0, true},     {U"大约", U"左右", 12},         {U"大概", U"左右", 12},
    {U"涉及", U"到"},                {U"免费", U"赠送", 0, true},     {U"以免", U"防止"},
    {U"凯旋", U"而归"},              {U"凯旋", U"归来"},              {U"悬殊", U"很大"},
    {U"悬殊", U"太大"},              {U"亲眼", U"目睹", 0, true},     {U"过去的", U"往事", 0, true},
    {U"原因是", U"因为"},            {U"原因是", U"由于"},            {U"日益", U"越来越"},
    {U"不良", U"恶习", 0, true},     {U"目前", U"现在"},
};

// Verbs of place: what follows them names where (坐在窗前, 住在北京), never again.
constexpr Words32 kPlaceVerbs[] = {U"坐", U"站", U"住", U"放", U"躺", U"睡", U"停", U"挂", U"贴",
                                   U"落", U"留", U"生", U"长", U"藏", U"躲", U"写", U"摆", U"蹲"};
// Words after which an action is one still to come or done once more: 不想再听, 明天再来.
constexpr Words32 kAgainLeads[] = {U"想",   U"要",   U"不想", U"不要", U"别",   U"不能", U"不会", U"不敢",
                                   U"不愿", U"还要", U"还想", U"还得", U"可以", U"请",   U"明天", U"下次",
                                   U"以后", U"回头", U"改天", U"然后", U"之后", U"待会儿", U"等会儿", U"了"};
// What a verb takes when it is done once more: 再说一遍, 再试一次.
constexpr Words32 kOnceMore[] = {U"一遍", U"一次", U"一下", U"一回"};
// Words after a verb that make the verb's time a frame for another action (请在听到提示音后留言):
// 在 then opens that frame.
constexpr Words32 kFrames[] = {U"后", U"之后", U"以后", U"前", U"之前", U"以前", U"时", U"时候", U"的时候",
                               U"中", U"过程中", U"期间", U"之际"};
// Localizers that close a phrase of place: 再桌子上 reads 在桌子上.
constexpr Words32 kLocalizers[] = {U"上", U"下", U"里", U"中", U"前", U"后", U"旁", U"边", U"外", U"内",
                                   U"上面", U"下面", U"里面", U"旁边", U"附近", U"中间", U"之间"};
// What one does (做) rather than makes or acts as (作): 做游戏, 做作业, 做饭.
constexpr Words32 kDoneThings[] = {U"游戏", U"作业", U"饭",   U"菜",   U"家务", U"实验", U"生意", U"买卖",
                                   U"手术", U"衣服", U"题",   U"功课", U"早操", U"运动", U"好事", U"坏事"};
// What one wears (戴) rather than carries (带).
constexpr Words32 kWorn[] = {U"眼镜", U"帽子", U"手套", U"口罩", U"耳环", U"戒指", U"项链", U"手表",
                             U"围巾", U"面具", U"耳机", U"领带", U"红领巾", U"头盔", U"安全帽", U"墨镜"};

// ---- Helpers ------------------------------------------------------------------------------------


// The ideographs of the dictionary: the segmenter's routes run over these alone.
bool ideograph(char32_t c) { return c >= 0x4E00 && c <= 0x9FD5; }

// How far either side of a character its dictionary reading is weighed: the longest word holding
// it that matters here has four characters.
constexpr std::size_t kReach = 3;

class WordingFinder {
 public:
  WordingFinder(Words32 text, const std::vector<Word>& words) : text_(text), words_(words) {
    for (const ConfusionSet& s : kConfusionSets) {
      for (std::size_t k = 0; k < s.chars.size() && (!s.one_way || k == 0); ++k) partners_into(s, k);
    }
    std::stable_sort(partners_.begin(), partners_.end(),
                     [](const Partner& a, const Partner& b) { return a.written < b.written; });
  }

  std::vector<Slip> run() {
    for (std::size_t i = 0; i < text_.size(); ++i) {
      if (ideograph(text_[i])) by_dictionary(i);
    }
    for (std::size_t k = 0; k < words_.size(); ++k) by_grammar(k);
    redundant();
    std::stable_sort(out_.begin(), out_.end(), [](const Slip& a, const Slip& b) { return a.start < b.start; });
    // Two rules may find the same character; the first one says it.
    out_.erase(std::unique(out_.begin(), out_.end(), [](const Slip& a, const Slip& b) { return a.start == b.start; }),
               out_.end());
    return std::move(out_);
  }

 private:
  struct Partner {
    char32_t written;
    char32_t want;
    double least_gain;  // log of the set's `likelier`
    bool alone;
  };

  void partners_into(const ConfusionSet& s, std::size_t k) {
    for (std::size_t j = 0; j < s.chars.size(); ++j) {
      if (j != k) partners_.push_back({s.chars[k], s.chars[j], std::log(s.likelier), s.alone});
    }
  }

  Words32 of(const Word& w) const { return text_.substr(w.start, w.end - w.start); }
  Words32 of(const Word* w) const { return w != nullptr ? of(*w) : Words32(); }
  const Word* word(std::size_t k) const { return k < words_.size() ? &words_[k] : nullptr; }
  bool ends_clause(const Word* w) const { return w == nullptr || !is_cjk(text_[w->start]); }

  void say(std::size_t at, char32_t want, Words32 word) {
    out_.push_back({at, at + 1, utf8::encode(want),
                    {"char_confused", {{"written", utf8::encode(text_[at])}, {"want", utf8::encode(want)},
                                       {"word", utf8::from_u32(word)}}}});
  }

  // The character at `i` against each partner: the dictionary's best reading of the characters
  // around it as written and with the partner.
  void by_dictionary(std::size_t i) {
    const auto found = std::lower_bound(partners_.begin(), partners_.end(), text_[i],
                                        [](const Partner& p, char32_t c) { return p.written < c; });
    if (found == partners_.end() || found->written != text_[i]) return;
    const Partner* first = &*found;
    std::size_t from = i, to = i + 1;
    while (from > 0 && i - from < kReach && ideograph(text_[from - 1])) --from;
    while (to < text_.size() && to - i <= kReach && ideograph(text_[to])) ++to;
    if (to - from < 2) return;
    const tessomar_segment::Segmenter& seg = tessomar_segment::segmenter();
    std::u32string window(text_.substr(from, to - from));
    const tessomar_segment::Segmenter::Route as_written = seg.route(window);
    const double written = as_written.weight;
    const std::size_t here = i - from;
    // Whether the character stands as a word by itself where it is written.
    bool written_alone = false;
    for (std::size_t k = 0, start = 0; k < as_written.ends.size(); start = as_written.ends[k++]) {
      if (as_written.ends[k] > here) {
        written_alone = as_written.ends[k] - start == 1;
        break;
      }
    }
    double best_gain = 0;
    std::optional<std::pair<char32_t, std::u32string>> best;
    for (const Partner* p = first; p != partners_.data() + partners_.size() && p->written == text_[i]; ++p) {
      window[here] = p->want;
      const tessomar_segment::Segmenter::Route changed = seg.route(window);
      const double gain = changed.weight - written;
      if (gain < p->least_gain || gain <= best_gain) continue;
      // The partner must make a word with its neighbours, unless the set lets it stand alone: a
      // likelier character alone is no slip (一头象 is an elephant).
      std::size_t start = 0;
      Words32 in_word;
      for (std::size_t end : changed.ends) {
        if (end > here) {
          in_word = Words32(window).substr(start, end - start);
          break;
        }
        start = end;
      }
      if (in_word.size() < 2 && !(p->alone && written_alone)) continue;
      if (in_word.size() >= 2 && !plausible(window, here, start, in_word, text_[i])) continue;
      best_gain = gain;
      best.emplace(p->want, in_word.size() >= 2 ? std::u32string(in_word) : window.substr(here, std::min<std::size_t>(2, window.size() - here)));
    }
    if (best) say(i, best->first, best->second);
  }

  // Whether the word `in_word`, at `start` of `window` and holding the partner at `here`, is a
  // reading of the text and not a chance meeting of characters: a measure after a number or a
  // demonstrative stays a measure and the noun after it a noun (这头象 is no 头像), while a word
  // the character makes with something else stays open (一知已 is 一知己); a numeral or a name
  // joined across words is none (多坐会儿 is no 多座, 且未 no 且末).
  static bool plausible(Words32 window, std::size_t here, std::size_t start, Words32 in_word, char32_t written) {
    if (in_word.size() == 2 && start + 1 == here && start > 0 && noun_alone(written) &&
        Words32(U"这那哪每某几一二两三四五六七八九十百千万").find(window[start - 1]) != Words32::npos)
      return false;
    const auto tags = tessomar_segment::segmenter().tag(utf8::from_u32(in_word));
    if (tags.size() != 1) return true;
    const std::string_view tag = tags.front().tag;
    return tag != "m" && !tag.starts_with("nr") && tag != "ns" && tag != "nt" && tag != "nz";
  }

  static bool noun_alone(char32_t c) {
    const auto tags = tessomar_segment::segmenter().tag(utf8::encode(c));
    return tags.size() == 1 && tags.front().tag.starts_with("n");
  }

  // One pattern per confusion and its context, over the segmenter's words and tags.
  void by_grammar(std::size_t k) {
    const Word& w = words_[k];
    const Words32 t = of(w);
    const Word* prev = k > 0 ? word(k - 1) : nullptr;
    const Word* next = word(k + 1);
    const Words32 after = text_.substr(w.end);
    if (t == U"再" && next != nullptr && !ends_clause(next)) {
      // 坐再窗前, 住再北京, 放再桌子上: after a verb of place, before where.
      const bool place = next->tag == "s" || next->tag == "ns" || tag_starts(next, 'n') || tag_starts(next, 'r');
      if (place && prev != nullptr && in(kPlaceVerbs, of(*prev))) say(w.start, U'在', text_.substr(prev->start, w.end - prev->start));
      return;
    }
    // 在 at the end of a word the segmenter guessed (这种事在也不会 cut as 事在 也): the same.
    const bool guessed_zai = t.size() == 2 && t.back() == U'在' && !tessomar_segment::segmenter().knows(utf8::from_u32(t));
    if ((t == U"在" || guessed_zai) && next != nullptr && !ends_clause(next)) {
      // 再也不, 再见 said alone: words the dictionary cannot weigh against 在 and 也, the commonest
      // characters there are.
      const Words32 n = of(*next);
      const bool never = n.front() == U'也' && (n.size() > 1 ? n[1] == U'不' || n[1] == U'没'
                                                             : of(word(k + 2)).starts_with(U"不") || of(word(k + 2)).starts_with(U"没"));
      if (never || (t.size() == 1 && n == U"见" && ends_clause(word(k + 2)))) {
        say(w.end - 1, U'再', U"再" + std::u32string(n.substr(0, 1)));
        return;
      }
    }
    if (t == U"在" && next != nullptr && verb(*next)) {
      // 在 before a verb is the action under way (他在听音乐) unless what stands around it says
      // the action is still to come or comes again (一在 is always 一再). 在 also opens a frame
      // round a verb's phrase (不要在带有上下文的匹配块之间, 不能在没有工作区的情况下, 在使用 X 时):
      // only a short phrase that closes its clause, all Chinese, is read as the action itself.
      const bool once = prev != nullptr && of(*prev) == U"一";
      if (!once && !closes_as_action(k + 2)) return;
      const Word* next2 = word(k + 2);
      const Word* next3 = word(k + 3);
      const bool again_lead = prev != nullptr && !ends_clause(prev) && (in(kAgainLeads, of(*prev)) || once);
      const bool once_more = (next2 != nullptr && in(kOnceMore, of(*next2))) ||
                             (next3 != nullptr && tag_starts(next2, 'v') && in(kOnceMore, of(*next3)));
      const bool then = first_then(k);
      if (again_lead || once_more || then) say(w.start, U'再', text_.substr(w.start, next->end - w.start));
      return;
    }
    if (t.size() <= 2 && t.front() == U'作' && (prev == nullptr || !(of(*prev) == U"和" || of(*prev) == U"跟" || of(*prev) == U"与"))) {
      // 作完作业, 作对了, 作游戏: doing, with its result or its object.
      const Words32 rest = text_.substr(w.start + 1);
      const bool result = !rest.empty() && (rest.front() == U'完' || rest.front() == U'对' || rest.front() == U'错') &&
                          (t.size() == 1 || !tessomar_segment::segmenter().knows(utf8::from_u32(t)) || t == U"作对");
      const bool object = t.size() == 1 && starts_with_any(after, kDoneThings);
      if (result || object) say(w.start, U'做', text_.substr(w.start, 2));
      return;
    }
    if ((t == U"象" || (t.size() == 2 && t[1] == U'象' && adverb_char(t[0]))) && next != nullptr && !ends_clause(next)) {
      // 象 as the verb of likeness: after an adverb or a subject, before what it is like.
      const bool subject = t.size() == 2 || (prev != nullptr && (tag_starts(prev, 'd') || tag_starts(prev, 'r')));
      const bool like = tag_starts(next, 'r') || tag_starts(next, 'm') || tag_starts(next, 'q') ||
                        (tag_starts(next, 'n') && next->tag != "nz");
      if (subject && like) say(w.end - 1, U'像', std::u32string(text_.substr(w.start, w.end - w.start - 1)) + U"像");
      return;
    }
    if (t == U"即" && next != nullptr && !ends_clause(next)) {
      // 即…又…, 即…也…: the pair is 既…又….
      for (std::size_t j = w.end + 1; j < text_.size() && j < w.end + 10 && is_cjk(text_[j]); ++j) {
        if (text_[j] == U'又' || text_[j] == U'也') {
          say(w.start, U'既', std::u32string{U'既', text_[j]});
          return;
        }
      }
      return;
    }
    if (t == U"必需" && next != nullptr && (tag_starts(next, 'v') || tag_starts(next, 'd') || tag_starts(next, 'p'))) {
      // 必须 before what must be done; 必需 is what is needed (必需品, 所必需的).
      say(w.start + 1, U'须', U"必须");
      return;
    }
    if (t == U"带" && next != nullptr && of(*next) == U"着") {
      // 带着 before a thing worn: 戴着眼镜.
      for (std::size_t j = k + 2; j < words_.size() && j <= k + 4 && !ends_clause(&words_[j]); ++j) {
        if (in(kWorn, of(words_[j]))) {
          say(w.start, U'戴', U"戴着");
          return;
        }
      }
    }
  }

  // A verb, or a word the tagger files otherwise whose one character is a verb (聊/ns).
  bool verb(const Word& w) {
    if (tag_starts(&w, 'v')) return w.tag != "vn";
    const Words32 t = of(w);
    if (t.size() != 1 || !ideograph(t.front())) return false;
    const auto tags = tessomar_segment::segmenter().tag(utf8::encode(t.front()));
    return tags.size() == 1 && tags.front().tag.starts_with("v");
  }

  static bool adverb_char(char32_t c) { return Words32(U"真好就很也都更不还").find(c) != Words32::npos; }

  // Whether the words from `k` on close the clause as a verb's object would: at most four words of
  // Chinese before a mark that ends the clause, none of them a particle of attribute, a frame or a
  // localizer.
  bool closes_as_action(std::size_t k) const {
    for (std::size_t j = k; j < words_.size(); ++j) {
      const Words32 t = of(words_[j]);
      // A line break inside a paragraph goes on with the clause.
      if (t == U"\n") return j + 1 == words_.size() || of(words_[j + 1]) == U"\n";
      if (Words32(U"，。！？；：、").find(t.front()) != Words32::npos) return true;
      if (!is_cjk(t.front()) || j >= k + 4) return false;
      if (t == U"的" || in(kFrames, t) || in(kLocalizers, t)) return false;
    }
    return true;
  }

  // Whether the sentence before word `k` sets an order of actions (先…, 等…了, …完…), so a verb
  // after 在 is the next one: 你先休息一下，在继续干; 吃完饭在写作业.
  bool first_then(std::size_t k) const {
    for (std::size_t j = k; j-- > 0;) {
      const Word& w = words_[j];
      const Words32 t = of(w);
      if (t == U"。" || t == U"！" || t == U"？" || t == U"\n" || t == U"；") break;
      if ((t == U"先" && text_.substr(w.end, 1) != U"在") || (t.size() >= 2 && t.find(U'完') != Words32::npos && tag_starts(&w, 'v')) ||
          (t.size() >= 2 && t.find(U'完') != Words32::npos && (w.tag == "l" || w.tag == "i")))
        return true;
      if (t == U"等" && j == 0) return true;
      if (t == U"等" && !is_cjk(text_[words_[j - 1].start])) return true;
    }
    return false;
  }

  // The pairs of the list, each where its first part starts a word.
  void redundant() {
    for (const Redundant& r : kRedundant) {
      for (std::size_t at = text_.find(r.first); at != Words32::npos; at = text_.find(r.first, at + 1)) {
        const std::size_t after = at + r.first.size();
        std::size_t second = Words32::npos;
        if (r.reach == 0) {
          if (text_.substr(after, r.second.size()) == r.second) second = after;
        } else {
          for (std::size_t j = after; j < text_.size() && j <= after + r.reach && within_clause(text_[j]); ++j) {
            if (text_.substr(j, r.second.size()) == r.second) {
              second = j;
              break;
            }
          }
        }
        if (second == Words32::npos || !starts_word(at)) continue;
        const std::size_t from = r.drop_first ? at : second;
        const std::size_t to = r.drop_first ? at + r.first.size() : second + r.second.size();
        std::u32string phrase(r.first);
        if (second != after) phrase += U"…";
        phrase += r.second;
        out_.push_back({from, to, "",
                        {"word_redundant", {{"phrase", utf8::from_u32(phrase)}, {"drop", utf8::from_u32(text_.substr(from, to - from))}}}});
      }
    }
  }

  // Characters a clause goes on over: words, numbers and spaces.
  static bool within_clause(char32_t c) {
    return is_cjk(c) || (c >= U'0' && c <= U'9') || c == U' ' || c == U'.' || c == U'%';
  }

  bool starts_word(std::size_t at) const {
    return std::binary_search(words_.begin(), words_.end(), Word{at, at, {}},
                              [](const Word& a, const Word& b) { return a.start < b.start; });
  }

  Words32 text_;
  const std::vector<Word>& words_;
  // Each character of a set with each partner, a character's partners side by side.
  std::vector<Partner> partners_;
  std::vector<Slip> out_;
};

}  // namespace

std::vector<Slip> wording_slips(std::u32string_view text, const std::vector<Word>& words) {
  return WordingFinder(text, words).run();
}

}  // namespace tessomar_insight::wording
