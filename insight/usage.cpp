#include "insight/usage.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/utf8.h"
#include "insight/words.h"
#include "insight/wording.h"
#include "segment/segmenter.h"
#include "stats/text.h"

namespace tessomar_insight::usage {

namespace utf8 = tessomar_common::utf8;
using tessomar_stats::text::is_cjk;

namespace {


using Words32 = std::u32string_view;

// The particle a role takes: 地 after an adverbial, 得 before a complement, 的 after an attribute.
constexpr char32_t kDi = U'地', kDe = U'的', kDei = U'得';

// Degree adverbs, a closed class the tagger files with all other adverbs: after a verb or an
// adjective they open a complement of degree (跑得很快, 写得不够清楚).
constexpr Words32 kDegreeWords[] = {
    U"很",   U"非常", U"十分", U"特别", U"太",   U"真",   U"挺",   U"极其",   U"相当",   U"格外", U"更",   U"更加",
    U"越来越", U"越发", U"不太", U"不够", U"那么", U"这么", U"多么", U"有点", U"有些", U"不怎么", U"比较",
};
// Words that start with a degree adverb and are none.
constexpr Words32 kNotDegree[] = {
    U"很多", U"很少", U"真正", U"真是", U"真的", U"真相", U"真理", U"真实", U"真心", U"太阳",
    U"太太", U"太空", U"太平", U"特别是", U"相当于", U"那么多", U"更是",
};

// Complements of possibility or result, a closed class: 看得见, 听得懂, 做得到.
constexpr Words32 kResultWords[] = {
    U"见", U"懂", U"到", U"清楚", U"明白", U"出来", U"过来", U"过去", U"起来", U"进去",
    U"回去", U"回来", U"上去", U"下去", U"下来", U"上来", U"出去", U"进来",
};
// Short complements that also start other phrases (写的下一章): only before the end of the
// clause, a particle or a pronoun.
constexpr Words32 kShortResultWords[] = {
    U"下", U"出", U"上", U"开", U"起", U"住", U"动", U"完", U"惯", U"着",
};
// Feelings and states whose degree shows in what comes of them: 笑得眼泪都出来了.
constexpr Words32 kFeelings[] = {U"笑", U"哭", U"急", U"气", U"吓", U"乐", U"疼", U"痛", U"累", U"饿",
                                 U"冻", U"热", U"冷", U"羞", U"怕", U"困"};
// Pastimes done so long or so much that one falls into a state (玩得忘了回家, 喝得醉了).
constexpr Words32 kActivities[] = {U"玩", U"跑", U"笑", U"哭", U"聊", U"跳", U"忙", U"喝", U"吃", U"睡", U"唱"};
constexpr Words32 kFallenInto[] = {U"忘", U"醉", U"累", U"饱", U"撑", U"傻", U"呆", U"晕", U"腻", U"困", U"忘记"};
// Verbs whose complement 了 means "can": 受得了, 忍得了.
constexpr Words32 kLiaoVerbs[] = {U"受", U"忍", U"吃", U"少"};

// Aspect particles and counts of an action: after them a word the tagger calls a noun or a
// nominal verb acts as a verb (习惯了, 分析了形势, 工作了三十年).
constexpr Words32 kAspect[] = {U"了", U"着", U"过", U"起来", U"一下", U"一遍", U"一番"};

// Words before an attribute that make "X的V" a noun phrase: 进行了热烈的讨论, 这是新的开始.
constexpr Words32 kNounPhraseLeads[] = {U"了", U"是", U"的", U"这", U"那", U"这种", U"那种", U"一种",
                                        U"这样", U"那样", U"这个", U"那个", U"有"};

// Characters that are almost never doubled in good Chinese: particles, auxiliaries, prepositions
// and conjunctions (的的, 了了, 是是).
constexpr Words32 kFunctionChars = U"的地得了是在和与及把被就都也还而但并从对向给让吗呢吧";

// Verbs that never reduplicate (modal, linking and thinking verbs): 应该应该 is a slip.
constexpr Words32 kPlainVerbs[] = {
    U"应该", U"可以", U"能够", U"必须", U"需要", U"可能", U"愿意", U"觉得", U"知道", U"认为",
    U"希望", U"开始", U"继续", U"成为", U"没有", U"就是", U"还是", U"不是", U"可是", U"应当",
};

// Reduplication that is good Chinese whatever the tagger says: verbs done "a little" (商量商量,
// which the tagger may call a noun) and the listing words of speech (饼干什么什么的).
constexpr Words32 kGoodRepeats[] = {
    U"什么", U"怎么", U"如何", U"这样", U"那样", U"某某", U"商量", U"研究", U"讨论", U"考虑",
    U"休息", U"活动", U"锻炼", U"整理", U"打扫", U"收拾", U"介绍", U"学习", U"练习", U"检查",
    U"打听", U"了解", U"比较", U"准备", U"安排", U"思考", U"体验", U"放松", U"清理", U"庆祝",
    U"参观", U"表扬", U"批评", U"教育", U"交流", U"沟通", U"调查", U"分析", U"解释", U"锻炼",
    U"高兴", U"热闹", U"凉快", U"暖和", U"轻松", U"痛快", U"快活", U"舒服", U"开心", U"乐和",
};


bool starts_with(Words32 text, Words32 prefix) { return text.substr(0, prefix.size()) == prefix; }
bool all_cjk(Words32 text) { return !text.empty() && std::all_of(text.begin(), text.end(), is_cjk); }


// How strongly the word before a particle reads as the manner of an action.
enum class Manner {
  kNone,
  kStrong,  // adverbs, state words, idioms, sounds, reduplicated forms: before a verb, always 地
  kWeak,    // adjectives: 地 before a verb with more of its phrase after it
  kLoose,   // words the tagger files as verbs or nouns (委屈, 英勇): only before a verb in aspect
};

class UsageFinder {
 public:
  explicit UsageFinder(Words32 text) : text_(text) { tag_into(words_, text, 0); }

  std::vector<Slip> run() {
    std::vector<Slip> wording = wording::wording_slips(text_, words_);
    particles(wording);
    doubled_characters();
    repeats();
    for (Slip& s : wording) out_.push_back(std::move(s));
    std::stable_sort(out_.begin(), out_.end(), [](const Slip& a, const Slip& b) { return a.start < b.start; });
    return std::move(out_);
  }

 private:
  // ---- 的, 地 and 得 ----------------------------------------------------------------------------

  // Each 的, 地 or 得 is judged by the role of the words on either side: an adverbial before a verb
  // takes 地, a verb or adjective before a complement takes 得, an attribute before a noun takes
  // 的. A written 地 or 得 is read as 的 for the judgement, in a copy of its sentence cut again:
  // the segmenter knows 的 best, and cuts 跑地很快 or 认真得写 less well.
  void particles(const std::vector<Slip>& confused) {
    norm_.assign(text_);
    std::vector<std::size_t> replaced;
    // A confused character is read as the one wanted, so its word takes the particle it wants
    // (自已的选择 is 自己的, not 自已地).
    for (const Slip& s : confused) {
      if (s.why.code != "char_confused" || s.end != s.start + 1) continue;
      norm_[s.start] = utf8::to_u32(s.advice).front();
      replaced.push_back(s.start);
    }
    for (const Word& w : words_) {
      const Words32 t = text_.substr(w.start, w.end - w.start);
      const bool di = t == U"地" && (w.tag == "uv" || w.tag == "n");
      const bool dei = t == U"得" && w.tag == "ud";
      const Word* prev = &w == words_.data() ? nullptr : &w - 1;
      if (di || dei) {
        norm_[w.start] = kDe;
        replaced.push_back(w.start);
      } else if (t.size() == 2 && t[0] == kDei && prev != nullptr && prev->end == w.start &&
                 (prev->tag == "d" || prev->tag == "z" || reduplicated(of(*prev)))) {
        // The segmenter joined 得 after an adverb or a doubled form to the verb it leads: 默默得点头.
        norm_[w.start] = kDe;
        replaced.push_back(w.start);
      } else if (t.size() == 2 && all_cjk(t) && t.find(kDi) != Words32::npos && t[0] != t[1] &&
                 !tessomar_segment::segmenter().knows(utf8::from_u32(t))) {
        // The segmenter's guessing joined 地 to a neighbour into a word the dictionary does not
        // know: 玩地很开心, 凉爽地风.
        const std::size_t at = t[0] == kDi ? w.start : w.start + 1;
        norm_[at] = kDe;
        replaced.push_back(at);
      }
    }
    std::sort(replaced.begin(), replaced.end());
    retag(replaced);
    for (std::size_t i = 0; i < nwords_.size(); ++i) judge(i);
  }

  // The words of the copy: the clauses holding a replaced particle are cut again, the others keep
  // their words.
  void retag(const std::vector<std::size_t>& replaced) {
    if (replaced.empty()) {
      nwords_ = words_;
      return;
    }
    // Marks that are always words of their own, so no word crosses them.
    const auto clause_end = [](char32_t c) { return Words32(U"，。！？；：、!?;\n").find(c) != Words32::npos; };
    std::size_t next = 0;  // the next replaced particle
    std::size_t w = 0;     // the next original word
    std::size_t from = 0;
    while (from < text_.size()) {
      std::size_t to = from;
      while (to < text_.size() && !clause_end(text_[to])) ++to;
      if (to < text_.size()) ++to;
      const bool touched = next < replaced.size() && replaced[next] < to;
      while (next < replaced.size() && replaced[next] < to) ++next;
      if (touched) {
        tag_into(nwords_, Words32(norm_).substr(from, to - from), from);
        while (w < words_.size() && words_[w].start < to) ++w;
      } else {
        while (w < words_.size() && words_[w].start < to) nwords_.push_back(words_[w++]);
      }
      from = to;
    }
  }

  Words32 of(const Word& w) const { return Words32(norm_).substr(w.start, w.end - w.start); }
  Words32 of(const Word* w) const { return w != nullptr ? of(*w) : Words32(); }
  const Word* nword(std::size_t i) const { return i < nwords_.size() ? &nwords_[i] : nullptr; }
  std::string shown(Words32 w) const { return utf8::from_u32(w); }
  bool ends_clause(const Word* w) const { return w == nullptr || !is_cjk(norm_[w->start]); }

  // The tag of a character standing alone, for words the tagger cuts or files oddly.
  std::string_view char_tag(char32_t c) {
    auto it = char_tags_.find(c);
    if (it != char_tags_.end()) return it->second;
    const std::string one = utf8::encode(c);
    const auto words = tessomar_segment::segmenter().tag(one);
    const std::string_view tag = words.size() == 1 ? words.front().tag : std::string_view();
    char_tags_.emplace(c, tag);
    return tag;
  }

  // A reduplicated form: AA, ABB or AABB.
  static bool reduplicated(Words32 w) {
    if (!all_cjk(w)) return false;
    if (w.size() == 2) return w[0] == w[1];
    if (w.size() == 3) return w[1] == w[2] && w[0] != w[1];
    if (w.size() == 4) return w[0] == w[1] && w[2] == w[3] && w[0] != w[2];
    return false;
  }

  bool aspect(const Word* w) const {
    if (w == nullptr) return false;
    const Words32 t = of(*w);
    // The segmenter may join 了 to the object after it: 关上了门, 张大了嘴.
    return in(kAspect, t) || (t.size() == 2 && t.front() == U'了' && tag_starts(w, 'v'));
  }
  // A preposition, or a word that opens with one (往前, 把车).
  bool leads_with_preposition(const Word* w) {
    return w != nullptr && (w->tag == "p" || char_tag(of(*w).front()) == "p");
  }

  // Whether `r` heads a verb's phrase; `r2` is the word after it.
  bool verb_like(const Word* r, const Word* r2) {
    if (r == nullptr || ends_clause(r)) return false;
    const Words32 t = of(*r);
    // A copula, a modal or a verb of likeness or cause opens no action here (认真的是他, 高兴的像个
    // 孩子, 热的让人受不了); nor does an action that is itself the subject (他突然的离开让大家难过).
    static constexpr Words32 kNoAction[] = {U"是", U"有", U"的", U"像", U"让", U"使", U"令", U"能", U"比"};
    if (in(kNoAction, t)) return false;
    if (r2 != nullptr && (of(*r2) == U"让" || of(*r2) == U"使" || of(*r2) == U"令")) return false;
    if (r->tag == "vn") return aspect(r2) || tag_starts(r2, 'r');
    if (tag_starts(r, 'v')) return true;
    // A preposition leads the verb's phrase: 温和地对我说, 齐心协力地把车推出来.
    if (r->tag == "p") return true;
    // An idiom or set phrase that starts with a verb: 举手发言, 笑了笑, 跑过来; a verb and its
    // aspect the segmenter took for a noun or a place: 唱着歌, 关上.
    const bool verb_first = char_tag(t.front()).starts_with("v");
    if (r->tag == "i" || r->tag == "l" || r->tag == "c") return verb_first;
    if (verb_first && t.size() >= 2 && (t[1] == U'着' || r->tag == "s" || r->tag == "b")) return true;
    // A word filed as a noun or a number acts as a verb before an aspect particle (习惯了, 点了点头)
    // or when it opens with a preposition (把车推了出来) or goes on to 去 or 来 (上学去了).
    if (aspect(r2)) return true;
    if (char_tag(t.front()) == "p") return true;
    return tag_starts(r, 'n') && r2 != nullptr && (of(*r2) == U"去" || of(*r2) == U"来");
  }

  bool noun_phrase_lead(const Word* w) const {
    if (w == nullptr) return false;
    if (w->tag == "m" || w->tag == "mq" || w->tag == "q") return true;
    return in(kNounPhraseLeads, of(*w));
  }

  // How the word `l` reads as a manner; `lead` and `lead2` are the two words before it.
  Manner manner(const Word& l, const Word* lead, const Word* lead2) {
    const Words32 t = of(l);
    if (!all_cjk(t)) return Manner::kNone;
    // A count said over: 一步一步, 一遍又一遍.
    if ((lead != nullptr && of(*lead) == t && l.tag == "m") ||
        (lead != nullptr && of(*lead) == U"又" && lead2 != nullptr && of(*lead2) == t))
      return Manner::kStrong;
    if (noun_phrase_lead(lead)) return Manner::kNone;
    if (reduplicated(t)) {
      // Doubled nouns and times stand before nouns (妈妈, 星星, 天天); ABB and AABB forms do not.
      const bool noun = tag_starts(&l, 'n') || l.tag == "t";
      return t.size() == 2 && noun ? Manner::kNone : Manner::kStrong;
    }
    if (l.tag == "d" || l.tag == "ad" || l.tag == "z" || l.tag == "o") return Manner::kStrong;
    if ((l.tag == "i" || l.tag == "l") && t.size() >= 3) return Manner::kStrong;
    // An idiom ending on a doubled character, whatever the tagger files it as: 得意洋洋, 喜气洋洋.
    if (t.size() == 4 && t[2] == t[3] && t[0] != t[1] && t[1] != t[2]) return Manner::kStrong;
    // An idiom the tagger files with the nouns opens with a verb (聚精会神); a noun of four does not.
    if (t.size() == 4 && tag_starts(&l, 'n') && char_tag(t.front()).starts_with("v") &&
        char_tag(t[2]).starts_with("v"))
      return Manner::kStrong;
    // A one-character adjective stands before nouns, not verbs: 新的开始.
    if ((l.tag == "a" || l.tag == "an" || l.tag == "b") && t.size() >= 2) return Manner::kWeak;
    if (t.size() >= 2 && (tag_starts(&l, 'v') || tag_starts(&l, 'n') || l.tag == "m")) return Manner::kLoose;
    return Manner::kNone;
  }

  // Whether the particle word `i` stands between an adverbial and the verb it modifies. Where the
  // author wrote 得, an adjective before a verb may be the verb's cause (高兴得跳了起来): only an
  // adverbial form, or an adjective before a preposition or a verb with its object, counts.
  bool adverbial(std::size_t i, const Word& l, bool written_dei) {
    const Manner m = manner(l, i >= 2 ? nword(i - 2) : nullptr, i >= 3 ? nword(i - 3) : nullptr);
    const Word* r = nword(i + 1);
    const Word* r2 = nword(i + 2);
    if (m == Manner::kNone || r == nullptr) return false;
    const std::size_t k = l.start == nwords_[i].start ? i : i - 1;
    // In the predicate's place after an adverbial form, a word that ends the clause and opens with
    // a verb, or that the tagger files with the proper nouns, is the verb: 鸟儿在天空中自由自在地飞翔。
    const bool last_verb = m == Manner::kStrong && ends_clause(r2) && !ends_clause(r) &&
                           (r->tag == "nz" || char_tag(of(*r).front()).starts_with("v")) && predicate_place(k);
    if (!verb_like(r, r2) && !last_verb) return false;
    // A verb that ends the clause may be a noun (热烈的讨论。): it is the verb when the clause has
    // a subject and no verb before the adverbial (鸟儿在天空中自由自在地飞翔。).
    const bool phrase_goes_on = of(*r).size() == 1 || !ends_clause(r2) || predicate_place(k);
    const bool set_phrase = r->tag == "i" || r->tag == "l";
    // Words the tagger files as verbs or two-character names are adjectives often enough (开心,
    // 安静); nouns and numbers only before an action in aspect, a preposition or an object pronoun
    // (用力地推开那扇门).
    const bool named = (l.tag == "nr" || l.tag == "ns") && of(l).size() == 2;
    const bool verb_filed = m == Manner::kLoose && (tag_starts(&l, 'v') || named);
    if (written_dei) {
      if (m == Manner::kStrong || ((m == Manner::kWeak || verb_filed) &&
                                   (leads_with_preposition(r) || tag_starts(r2, 'r') || tag_starts(r2, 'p'))))
        return true;
      // A manner of two characters or more before an action going on (温柔得抚摸着), or before a
      // verb of two that is done to an object (耐心得解释了一遍, 热情得招待了客人): a complement
      // of degree tells what became of the subject, not an action with its object.
      // So is a deliberate act said as A了A (礼貌得敲了敲门) or an action and where it goes (飞快得跑回了
      // 家, 小心得擦去灰尘).
      const Words32 acting = of(*r);
      if (of(l).size() >= 2 && acting.size() >= 2 && acting[1] == U'着' && char_tag(acting.front()).starts_with("v"))
        return true;
      if (of(l).size() < 2 || !tag_starts(r, 'v') || r->tag == "vn") return false;
      const Word* r3 = nword(i + 3);
      const Words32 v = of(*r), next = of(r2), after = of(r3);
      if (next == U"着") return true;
      if (v.size() >= 2)
        return (next == U"了" && (tag_starts(r3, 'n') || tag_starts(r3, 'm') || tag_starts(r3, 'r'))) ||
               (tag_starts(r2, 'n') && r2->tag != "nr" && ends_clause(r3));
      if (next == U"了" && !after.empty() && after.front() == v.front()) return true;
      // 飞快得跑了过来: an action and the way it goes.
      if (next == U"了" && (after == U"过来" || after == U"过去" || after == U"出去" || after == U"进来" || after == U"回来"))
        return true;
      static constexpr Words32 kWhither[] = {U"回", U"去", U"到", U"进", U"出", U"上", U"开", U"走", U"住"};
      return in(kWhither, next) && (after == U"了" || tag_starts(r3, 'n'));
    }
    // A sound or an idiom before a word that ends the clause is its attribute: 咚咚的敲门声,
    // 亲手做的点心.
    if (m == Manner::kStrong) {
      if (phrase_goes_on) return true;
      if (l.tag == "i" || l.tag == "l") return false;
      return l.tag != "o" || tag_starts(r, 'v');
    }
    if (m == Manner::kWeak || verb_filed) return phrase_goes_on || set_phrase;
    return aspect(r2) || leads_with_preposition(r) || tag_starts(r2, 'r');
  }

  // Whether the word `k` opens the predicate of its clause: a noun or pronoun before it, and no
  // verb. Only the few words before it are read, so a clause without punctuation costs no more.
  bool predicate_place(std::size_t k) const {
    static constexpr std::size_t kReach = 12;
    bool subject = false;
    for (std::size_t j = k; j-- > 0 && k - j <= kReach;) {
      const Word& w = nwords_[j];
      if (ends_clause(&w)) break;
      if (tag_starts(&w, 'v') && w.tag != "vn") return false;
      if (tag_starts(&w, 'n') || tag_starts(&w, 'r')) subject = true;
    }
    return subject;
  }

  // How far before an adjective a comparison's 比 is looked for.
  static constexpr std::size_t kComparisonReach = 16;

  // Whether `l` can take a complement: a verb or an adjective, or a single character the tagger
  // files otherwise (气, 病, 下).
  bool predicate(const Word& l) {
    const Words32 t = of(l);
    if (!all_cjk(t) || t == U"是" || t == U"有") return false;
    if (l.tag == "vn") return false;
    if (tag_starts(&l, 'v') || tag_starts(&l, 'a') || l.tag == "b" || l.tag == "z" || l.tag == "ug") return true;
    // The segmenter may join a verb or an adjective to the noun before it: 这件事办的, 天黑的.
    if (t.size() != 1) {
      const std::string_view last = char_tag(t.back());
      return tag_starts(&l, 'n') && (last.starts_with("v") || last.starts_with("a"));
    }
    return !(tag_starts(&l, 'r') || tag_starts(&l, 'm') || tag_starts(&l, 'q') || tag_starts(&l, 'p') ||
             tag_starts(&l, 'c') || tag_starts(&l, 'u') || tag_starts(&l, 'd') || tag_starts(&l, 'y'));
  }

  // The complement after the particle word `i` that `l` takes, if any.
  std::optional<Words32> complement(std::size_t i, const Word& l) {
    const Word* r = nword(i + 1);
    if (r == nullptr || ends_clause(r)) return std::nullopt;
    const Word* r2 = nword(i + 2);
    // An action the tagger files as a noun, graded by an idiom that ends the clause: 分析得头头是道.
    if (l.tag == "vn" && (r->tag == "i" || r->tag == "l") && of(*r).size() >= 4 && ends_clause(r2) &&
        !char_tag(of(*r).front()).starts_with("v"))
      return of(*r);
    if (!predicate(l)) return std::nullopt;
    // A verb and its aspect before 的 make a relative clause, never a complement: 见过的最大的鱼,
    // 吃过的苦 (过 after a noun is the verb: 日子过得很好).
    if ((l.tag == "ug" || l.tag == "ul" || l.tag == "uz") && i >= 2 && tag_starts(nword(i - 2), 'v')) return std::nullopt;
    const Words32 x = of(l), y = of(*r);
    const Words32 rest = Words32(norm_).substr(r->start);
    const bool verb = tag_starts(&l, 'v') || (x.size() == 1 && char_tag(x.front()).starts_with("v"));
    const bool adjective = tag_starts(&l, 'a') || (x.size() == 1 && char_tag(x.front()).starts_with("a"));

    // 看得见, 听得懂, 拿得动, 受得了.
    if (verb) {
      if (in(kResultWords, y)) return y;
      if (in(kShortResultWords, y)) {
        const bool closes = ends_clause(r2) || tag_starts(r2, 'r') || tag_starts(r2, 'y') ||
                            (r2 != nullptr && (of(*r2) == U"了" || of(*r2) == U"吗" || of(*r2) == U"呢"));
        if (closes) return y;
      }
      if (y == U"了" && in(kLiaoVerbs, x)) return y;
      // Too much of a thing, the clause closed by 了: 喝得太多了, 写得太小了.
      if (starts_with(rest, U"太") && rest.size() >= 4 && is_cjk(rest[1]) && rest.substr(2).find(U'了') <= 1)
        return rest.substr(0, rest.substr(2).find(U'了') + 3);
    }
    // A degree adverb and what it grades: 跑得很快, 处理得非常妥当, 写得不够清楚.
    if (!starts_with_any(rest, kNotDegree)) {
      for (Words32 d : kDegreeWords) {
        if (starts_with(rest, d) && rest.size() > d.size() && is_cjk(rest[d.size()])) return y;
      }
    }
    // 好得很.
    if (y == U"很" && ends_clause(r2)) return y;
    // A state that ends the clause: 冷得出奇, 开得正艳, 洗得干干净净, 吃得饱饱的, 冻得通红.
    const bool state = r->tag == "z" || reduplicated(y) || tag_starts(r, 'a');
    // A state before 的 and a noun is that noun's attribute: 最大的鱼 (吃得饱饱的。 ends the clause).
    if (state && y != x && (ends_clause(r2) || (of(r2) == U"的" && ends_clause(nword(i + 3))))) return y;
    if (reduplicated(rest.substr(0, 4)) && rest.size() >= 4) return rest.substr(0, 4);
    // An idiom or set phrase that is no action of its own: 笑得前仰后合, 说得头头是道, 累得走不动.
    const bool cannot = y.size() >= 3 && (y[1] == U'不' || y[2] == U'不');
    if ((r->tag == "i" || r->tag == "l") && y.size() >= 3 && of(r2) != U"的" &&
        (cannot || !char_tag(y.front()).starts_with("v")))
      return y;
    // A verb that cannot reach its result, after a one-character state: 气得说不出话来.
    if (x.size() == 1 && tag_starts(r, 'v') && y.size() >= 3 && y[1] == U'不') return y;
    // An extreme: 热得要命, 吵得要死, 累得不行了.
    if ((y.front() == U'要' || y.front() == U'不') && tag_starts(r, 'v') && (ends_clause(r2) || of(r2) == U"了"))
      return y;
    // 考得怎么样; 醉得站都站不稳.
    if (y == U"怎么样" && verb) return y;
    if (y.size() == 1 && of(r2) == U"都" && rest.size() > 3 && rest[2] == y.front()) return rest.substr(0, 3);
    // A clause of the result: 气得满脸通红, 疼得直咬牙, 紧张得手心直冒汗, 忙得连饭都顾不上吃,
    // 长得又高又壮, 画得像真的一样, 热得让人受不了, 静得能听见钟声.
    if (y.front() == U'满') return y;
    if (y == U"直" || starts_with(rest, U"连")) return y.substr(0, 1);
    if (tag_starts(r, 'n') && of(r2) == U"直") return y;
    // A state of a thing after a one-character state or action: 哭得眼睛都红了, 吓得脸色发白.
    if (x.size() == 1 && tag_starts(r, 'n') && r2 != nullptr) {
      const Word* r3 = nword(i + 3);
      const Words32 z = of(r2);
      const bool grows = z.size() == 2 && z.front() == U'发' && char_tag(z[1]).starts_with("a");
      if (grows || ((z == U"都" || z == U"也") && tag_starts(r3, 'a'))) return y;
      // 笑得眼泪都出来了: a feeling so strong that something comes of it.
      if ((z == U"都" || z == U"也") && in(kFeelings, x) && r3 != nullptr && in(kResultWords, of(*r3))) return y;
    }
    // A state so strong that no one or nothing can: 难得谁也不会做, 累得一步也走不动.
    if (adjective && r2 != nullptr && (of(*r2) == U"也" || of(*r2) == U"都") &&
        (tag_starts(r, 'r') || (r->tag == "m" && y.front() == U'一'))) {
      const Word* r3 = nword(i + 3);
      const Words32 z = of(r3);
      if (!z.empty() && (z.front() == U'不' || z.front() == U'没' || z.find(U'不') != Words32::npos)) return y;
    }
    if (y.front() == U'又' && rest.size() >= 4 && rest.substr(2, 2).find(U'又') != Words32::npos)
      return rest.substr(0, 1);
    if (y == U"像" && (verb || adjective)) return y;
    // A comparison after a one-character verb or adjective: 长得比我还高, 跑得比兔子还快, 唱得比谁都
    // 好听 (他说的比唱的还好听 compares two things said; 我吃的比你多, what was eaten).
    if (x.size() == 1 && y == U"比" && (verb || adjective)) {
      for (std::size_t j = i + 2; j < nwords_.size() && !ends_clause(&nwords_[j]); ++j) {
        const Words32 z = of(nwords_[j]);
        if (z == U"的") break;
        if ((z == U"还" || z == U"更" || z == U"都" || z == U"要") && j + 1 < nwords_.size() &&
            (tag_starts(&nwords_[j + 1], 'a') || tag_starts(&nwords_[j + 1], 'v')))
          return y;
      }
    }
    // A result of one character's state: 瘦得只剩一把骨头, 冷得发抖, 红得发紫; and a state fallen
    // into by doing: 玩得忘了回家, 喝得醉了.
    if (x.size() == 1 && tag_starts(r, 'v') && y.size() >= 2) {
      const bool grows = y[0] == U'发' && (char_tag(y[1]).starts_with("a") || y == U"发抖");
      if ((adjective && y[0] == U'只') || grows) return y;
    }
    if (x.size() == 1 && verb && in(kActivities, x) && in(kFallenInto, y) && r2 != nullptr && of(*r2) == U"了") return y;
    const bool named_state = (l.tag == "nr" || l.tag == "ns") && x.size() == 2;  // 安静, 美丽: filed as names
    if ((y == U"让" || y == U"使" || y == U"令" || y == U"能") && (adjective || named_state)) return y;
    // 好得多 in a comparison: 比昨天好得多.
    const std::size_t from = l.start > kComparisonReach ? l.start - kComparisonReach : 0;
    if (starts_with(rest, U"多") && (rest.size() == 1 || !is_cjk(rest[1])) && adjective &&
        Words32(norm_).substr(from, l.start - from).find(U'比') != Words32::npos)
      return U"多";
    return std::nullopt;
  }

  // Whether the particle word `i` stands between an attribute and its noun: 美丽的花园, 我最喜欢的
  // 一本书. Only for a written 地 or 得, where the noun after it is plain.
  bool attribute(std::size_t i, const Word& l, char32_t written) {
    const Word* r = nword(i + 1);
    const Word* r2 = nword(i + 2);
    if (r == nullptr || ends_clause(r) || verb_like(r, r2)) return false;
    const bool noun = (tag_starts(r, 'n') && r->tag != "nrt") || r->tag == "t" || r->tag == "s";
    const bool count = (r->tag == "m" || r->tag == "mq") && r2 != nullptr && !ends_clause(r2);
    if (!noun && !count) return false;
    // 得 between a noun and a number is the verb "to gain": 人生得一知己, 全队得三分.
    if (written == kDei && !noun && tag_starts(&l, 'n')) return false;
    if (written == kDi) {
      // 地 is also the ground (这块地很大, 扫地): only after an adjective or a word the tagger files
      // with the nouns, and never after an adverbial or a doubled form (沙沙地响).
      // A state word before a noun is its attribute all the same: 漆黑的夜晚, 雪白的墙上.
      if (l.tag == "z" && !reduplicated(of(l)) && of(l).size() == 2) return true;
      if (manner(l, nullptr, nullptr) == Manner::kStrong || reduplicated(of(l))) return false;
      return tag_starts(&l, 'a') || ((tag_starts(&l, 'n') || tag_starts(&l, 'v')) && of(l).size() >= 2);
    }
    if (l.tag == "m" || l.tag == "q" || l.tag == "mq" || l.tag == "d" || l.tag == "ad" || l.tag == "p") return false;
    // 得 after a pronoun is most often "must" (我得走了): only before a noun that a predicate
    // follows (她得声音很好听).
    if (tag_starts(&l, 'r')) return noun && r2 != nullptr && (tag_starts(r2, 'd') || tag_starts(r2, 'v') ||
                                                               tag_starts(r2, 'a') || tag_starts(r2, 'z'));
    return true;
  }

  void judge(std::size_t i) {
    const Word& w = nwords_[i];
    const Words32 t = of(w);
    if (t.empty() || t.back() != kDe || i + 1 >= nwords_.size()) return;
    const std::size_t at = w.end - 1;
    const char32_t written = text_[at];
    // The word before: the word itself where the segmenter wrote 的 into it (悄悄的).
    std::optional<Word> before;
    if (t.size() > 1) {
      before = Word{w.start, at, w.tag};
    } else if (i > 0) {
      before = nwords_[i - 1];
    }
    if (!before) return;
    const Word* r = nword(i + 1);
    const std::string here = utf8::encode(written);
    const auto say = [&](char32_t want, std::string_view code, std::string_view next, Words32 other) {
      out_.push_back({at, at + 1, utf8::encode(want),
                      {std::string(code), {{"word", shown(of(*before))}, {std::string(next), shown(other)}, {"written", here}, {"want", utf8::encode(want)}}}});
    };

    // Where the segmenter wrote the particle into the word (悄悄的, 红红的), only a form that is all
    // manner or state counts, and no complement follows.
    const bool joined = t.size() > 1;
    if (joined && manner(*before, nullptr, nullptr) != Manner::kStrong) return;
    if (written == kDe) {
      if (auto c = joined ? std::nullopt : complement(i, *before)) {
        say(kDei, "de_complement", "complement", *c);
      } else if (adverbial(i, *before, false)) {
        say(kDi, "de_adverbial", "verb", of(r));
      }
      return;
    }
    if (auto c = joined ? std::nullopt : complement(i, *before)) {
      if (written == kDi)
        say(kDei, "de_complement", "complement", *c);
      return;
    }
    if (written == kDei && adverbial(i, *before, true)) {
      say(kDi, "de_adverbial", "verb", of(r));
      return;
    }
    if (attribute(i, *before, written)) {
      say(kDe, "de_attribute", "noun", of(r));
    }
  }

  // ---- Repeats ----------------------------------------------------------------------------------

  // A function character or a one-character adverb written twice or more where the segmenter
  // finds no word in the run (的的, 很很, 了了了; not 的的确确, nor 的 before 的士).
  void doubled_characters() {
    const std::size_t n = text_.size();
    for (std::size_t i = 0; i < n;) {
      const char32_t c = text_[i];
      std::size_t run = i + 1;
      while (run < n && text_[run] == c) ++run;
      // The first copy may end the word before it: 我的的书.
      const Word* first = word_holding(i);
      const bool starts = boundary(i) || (first != nullptr && first->end == i + 1);
      if (run - i >= 2 && is_cjk(c) && starts && boundary(run) && (doubling_slip(i, run) || verb_doubled(i, run))) {
        out_.push_back({i, run, utf8::encode(c), {"char_doubled", {{"char", utf8::encode(c)}, {"n", std::to_string(run - i)}}}});
      }
      i = run;
    }
    // A word and its last character once more: 事情情, 讨论论, 科学家家, 读者者, 现代化化是. The
    // character left over stands alone as a noun after a noun, as a verb after a verb, or as a
    // suffix, measure or number after either; or the segmenter guessed it into a word with the
    // character after it that the dictionary does not know.
    for (std::size_t k = 1; k < words_.size(); ++k) {
      const Word& prev = words_[k - 1];
      const Word& w = words_[k];
      if (prev.end - prev.start < 2 || !is_cjk(text_[w.start])) continue;
      if (text_[w.start] != text_[prev.end - 1] || text_[prev.end - 2] == text_[prev.end - 1]) continue;
      const bool noun = tag_starts(&prev, 'n') && prev.tag != "nr" && prev.tag != "ns" && prev.tag != "nrt";
      const bool verb = tag_starts(&prev, 'v');
      // An adverb, a conjunction or a modal verb never ends on a character standing after it by
      // itself: 已经经走了, 突然然停下, 虽然然很累, 应该该出发 (已经经过 and 非常常见 are other words).
      const bool adverb = prev.tag == "d" || prev.tag == "ad" || prev.tag == "c" ||
                          in(kPlainVerbs, text_.substr(prev.start, prev.end - prev.start));
      if (!noun && !verb && !adverb) continue;
      if (w.end - w.start == 1) {
        const bool bound = tag_starts(&w, 'k') || tag_starts(&w, 'q') || tag_starts(&w, 'm');
        // After an adverb, a verb standing alone is its verb (只有有权限的用户).
        const bool after_adverb = adverb && !tag_starts(&w, 'v');
        if (!(noun && tag_starts(&w, 'n')) && !(verb && tag_starts(&w, 'v')) && !bound && !after_adverb) continue;
      } else if (w.end - w.start != 2 || !all_cjk(text_.substr(w.start, 2)) ||
                 tessomar_segment::segmenter().knows(utf8::from_u32(text_.substr(w.start, 2)))) {
        continue;
      }
      const std::string one = utf8::encode(text_[w.start]);
      const Words32 word = text_.substr(prev.start, prev.end - prev.start);
      out_.push_back({w.start, w.start + 1, "", {"char_extra", {{"word", shown(word)}, {"char", one}}}});
    }
  }

  // Whether the run [from, to) of one character is a slip: a function character, or words of one
  // character each that are adverbs, prepositions, conjunctions or particles.
  bool doubling_slip(std::size_t from, std::size_t to) const {
    if (kFunctionChars.find(text_[from]) != Words32::npos) return true;
    auto it = std::lower_bound(words_.begin(), words_.end(), from,
                               [](const Word& w, std::size_t s) { return w.start < s; });
    for (; it != words_.end() && it->start < to; ++it) {
      if (it->end - it->start != 1) return false;
      const char k = it->tag.empty() ? 'x' : it->tag.front();
      // Suffixes (们, 者) are never doubled either: 同学们们.
      if (std::string_view("dpcuyk").find(k) == std::string_view::npos) return false;
    }
    return true;
  }

  // A one-character verb written twice before the aspect or the result of a single action (买买了,
  // 拿拿起, 吃吃完), where good Chinese says A了A or AA alone (看了看, 看看书); and an aspect
  // particle written twice after its verb (见过过). A verb done "a little" keeps its object or ends
  // the clause, and 过过日子 after a verb of wish is the verb 过.
  bool verb_doubled(std::size_t from, std::size_t to) {
    if (to - from != 2) return false;
    const char32_t c = text_[from];
    const Word* before = from > 0 ? word_holding(from - 1) : nullptr;
    if ((c == U'过' || c == U'着') && before != nullptr && tag_starts(before, 'v') && !ends_clause_at(from - 1)) {
      static constexpr Words32 kWishes[] = {U"想", U"要", U"能", U"会", U"去", U"来", U"愿意", U"可以", U"打算"};
      return !in(kWishes, text_.substr(before->start, before->end - before->start));
    }
    if (!char_tag(c).starts_with("v")) return false;
    for (const Word* w = word_holding(from); w != nullptr && w->start < to; w = word_at(w->end)) {
      if (!tag_starts(w, 'v') || w->end > to) return false;
    }
    const Word* next = word_at(to);
    if (next == nullptr) return false;
    const Words32 after = text_.substr(next->start, next->end - next->start);
    static constexpr Words32 kSingleAction[] = {U"了", U"着", U"过", U"到", U"完", U"起", U"见", U"懂", U"好", U"回", U"进", U"在"};
    return in(kSingleAction, after) || in(kResultWords, after) ||
           (after.size() == 2 && in(kSingleAction, after.substr(0, 1)) && tag_starts(next, 'v'));
  }
  bool ends_clause_at(std::size_t at) const { return !is_cjk(text_[at]); }

  // Whether a word of the segmenter starts at `at`, or the text ends there.
  bool boundary(std::size_t at) const {
    return at == text_.size() || std::binary_search(words_.begin(), words_.end(), Word{at, at, {}},
                                                    [](const Word& a, const Word& b) { return a.start < b.start; });
  }
  // The word that holds the character at `at`.
  const Word* word_holding(std::size_t at) const {
    auto it = std::upper_bound(words_.begin(), words_.end(), at,
                               [](std::size_t s, const Word& w) { return s < w.start; });
    return it == words_.begin() ? nullptr : &*std::prev(it);
  }
  const Word* word_at(std::size_t at) const {
    auto it = std::lower_bound(words_.begin(), words_.end(), at, [](const Word& w, std::size_t s) { return w.start < s; });
    return it != words_.end() && it->start == at ? &*it : nullptr;
  }

  // A unit written twice in a row that good Chinese repeats.
  bool good_repeat(std::size_t at, std::size_t len) const {
    const Words32 unit = text_.substr(at, len);
    if (in(kGoodRepeats, unit)) return true;
    const Word* w = word_at(at);
    if (w == nullptr) return false;
    // Sounds and states repeat (滴答滴答, 通红通红), and so does one of a measure (一步一步);
    // 这件事情这件事情 does not.
    if (w->tag == "o" || w->tag == "z") return true;
    if ((w->tag == "m" || w->tag == "mq") && unit.front() == U'一') return true;
    // Verbs reduplicate as a whole word (研究研究); adjectives only those listed (高兴高兴), not
    // 突然突然.
    // The segmenter knows some reduplicated verbs as one word (商量商量).
    if (w->end > at + len && tag_starts(w, 'v')) return true;
    return w->end - w->start == len && tag_starts(w, 'v') && !in(kPlainVerbs, unit);
  }

  void repeats() {
    const std::size_t n = text_.size();
    for (std::size_t i = 0; i < n;) {
      bool found = false;
      for (std::size_t len = 6; len >= 2 && !found; --len) {
        if (i + 2 * len > n) continue;
        const Words32 unit = text_.substr(i, len);
        if (!std::all_of(unit.begin(), unit.end(), is_cjk)) continue;
        if (std::all_of(unit.begin(), unit.end(), [&](char32_t c) { return c == unit.front(); })) continue;
        if (text_.substr(i + len, len) != unit) continue;
        std::size_t count = 2;
        while (i + (count + 1) * len <= n && text_.substr(i + count * len, len) == unit) ++count;
        const std::size_t end = i + count * len;
        // The repeat must be cut as words where it starts and ends (not 他说他说不出话); the segmenter
        // may join the copies to their neighbours (昨天晚上晚上, 小李小李 as 小 李小李).
        const Word* first = word_holding(i);
        const bool starts = boundary(i) || (first != nullptr && first->end == i + len);
        const Word* last = word_at(end - len);
        const bool ends = boundary(end) || (last != nullptr && last->end > end);
        if (!starts || !ends) continue;
        // The segmenter knows the repeated form as one word: 一闪一闪.
        if (first != nullptr && first->start == i && first->end == end) continue;
        // A verb done "a little" is no action in progress: 正在讨论讨论 is a slip.
        const Word* before = i > 0 ? word_holding(i - 1) : nullptr;
        const Words32 lead =
            before != nullptr && boundary(i) ? text_.substr(before->start, before->end - before->start) : Words32();
        const bool progressive = lead == U"正在" || lead == U"在" || lead == U"正";
        if (!progressive && good_repeat(i, len)) continue;
        // A repeat that makes a clause of its own is spoken emphasis: "好的好的，我这就去。"
        const bool whole_clause = (i == 0 || !is_cjk(text_[i - 1])) && (end == n || !is_cjk(text_[end]));
        if (whole_clause) continue;
        out_.push_back({i, end, shown(unit), {"phrase_repeated", {{"phrase", shown(unit)}, {"n", std::to_string(count)}}}});
        i = end;
        found = true;
      }
      if (!found) ++i;
    }
  }

  Words32 text_;
  std::vector<Word> words_;
  // The text with every written 地 and 得 particle read as 的, and its words.
  std::u32string norm_;
  std::vector<Word> nwords_;
  std::unordered_map<char32_t, std::string_view> char_tags_;
  std::vector<Slip> out_;
};

}  // namespace

std::vector<Slip> word_slips(std::u32string_view text) { return UsageFinder(text).run(); }

}  // namespace tessomar_insight::usage
