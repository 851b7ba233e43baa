#include "insight/usage.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "common/fill.h"
#include "common/utf8.h"
#include "segment/segmenter.h"
#include "stats/text.h"

namespace tessomar_insight::usage {

namespace utf8 = tessomar_common::utf8;
using tessomar_common::fill;
using tessomar_stats::text::is_cjk;

namespace {

using Words32 = std::u32string_view;

// Words an editor meets before a verb as its manner; written with 的 there, they want 地. Nouns
// and adjectives that mostly stand before a noun (美丽, 新, 热烈) are left out: "X的" before a
// nominal verb (热烈的讨论, 新的开始) is a noun phrase.
constexpr Words32 kMannerWords[] = {
    U"认真", U"仔细", U"高兴", U"努力", U"大声", U"小声", U"轻声", U"低声", U"小心", U"耐心",
    U"热情", U"兴奋", U"激动", U"愉快", U"开心", U"迅速", U"飞快", U"缓慢", U"安静", U"专心",
    U"用力", U"拼命", U"紧张", U"不停", U"不断", U"逐渐", U"使劲", U"尽情", U"急忙", U"连忙",
    U"赶紧", U"温柔", U"生气", U"伤心", U"难过", U"无奈", U"得意", U"痛快", U"勉强", U"艰难",
    U"顽强", U"坚定", U"轻松", U"主动", U"积极", U"悄然", U"静静", U"默默", U"轻轻", U"慢慢",
    U"悄悄", U"偷偷", U"渐渐", U"匆匆", U"紧紧", U"狠狠", U"深深", U"好好", U"细细", U"小心翼翼",
    U"兴致勃勃", U"不知不觉", U"不慌不忙", U"自言自语", U"一动不动", U"毫不犹豫", U"情不自禁",
    U"恶狠狠", U"笑眯眯", U"兴冲冲", U"慢吞吞", U"急匆匆", U"气呼呼", U"乐呵呵", U"静悄悄",
    U"快速", U"飞速", U"清楚", U"冷冷", U"淡淡", U"呆呆", U"傻傻", U"愣愣", U"直直", U"远远",
    U"早早", U"高高", U"轻快", U"熟练", U"疯狂", U"热心", U"礼貌", U"客气", U"骄傲", U"害羞",
    U"焦急", U"着急", U"欢快", U"高声", U"缓缓", U"徐徐", U"匆忙", U"慌忙", U"慌张", U"悠闲",
    U"满意", U"亲切", U"大步", U"轻声细语", U"好奇",
};

// Characters that start the verbs such a manner word modifies, for the words the tagger takes
// for nouns (走, 回家, 关上门).
constexpr Words32 kVerbChars =
    U"看走跑跳说笑哭叫喊想写读唱玩吃喝打拿放关开推拉摇挥望盯回去来坐站躺睡飞爬流抱握抓转踢扔问答"
    U"点抬低举伸捧搂拍敲听摸擦洗扫收整搬送递交接追赶冲奔逃躲藏找等盼数记背念讲谈聊告吼叹哼唤吹"
    U"弹画描抄填签按踩蹲跪趴靠扶牵拖挂贴撕剪切挖埋种浇摘捡拾丢甩抛迎陪领带穿戴脱换披盖铺叠折卷"
    U"系绑解剥咬嚼吞吐舔尝亲吻拥望瞪瞧盯转滚爬游";

// Words that begin with such a character and are nouns.
constexpr Words32 kVerbCharNouns[] = {
    U"笑容", U"笑声", U"笑脸", U"想法", U"说法", U"看法", U"写法", U"读者", U"问题", U"答案",
    U"叫声", U"哭声", U"回忆", U"飞机", U"走廊", U"跑道", U"唱片", U"点心", U"歌声", U"记忆",
    U"画面", U"画家", U"问候", U"脸", U"样子", U"眼神", U"声音",
};

// Last characters of nouns made from a verb: 玩法, 读者, 笑容, 跑道.
constexpr Words32 kNounEnds = U"法声者容样员机物品处场题案面图具路道室所";

// Verbs (and a few adjectives) that take a complement of degree after 得: 跑得很快, 说得很对.
constexpr Words32 kDegreeVerbs[] = {
    U"跑", U"走", U"跳", U"飞", U"游", U"笑", U"哭", U"睡", U"醒", U"长", U"活", U"站", U"坐",
    U"唱", U"玩", U"学", U"干", U"变", U"过", U"忙", U"累", U"来", U"去", U"落", U"刮", U"开",
    U"亮", U"响", U"转", U"流", U"说", U"讲", U"写", U"画", U"做", U"办", U"演", U"弹", U"打",
    U"踢", U"背", U"记", U"想", U"考", U"读", U"念", U"听", U"看", U"洗", U"扫", U"擦", U"修",
    U"跑步", U"休息", U"表现", U"发展", U"进步", U"准备", U"收拾", U"打扫", U"布置", U"长大",
    U"学习", U"工作", U"睡觉", U"讲话", U"说话", U"回答", U"解释", U"完成", U"处理", U"安排",
    U"表演", U"唱歌", U"跳舞", U"发挥", U"恢复", U"进行", U"下", U"哭泣", U"弹奏", U"演奏",
    U"打扮", U"翻译", U"描写", U"介绍", U"布置", U"整理", U"成长", U"变化", U"传", U"涨",
    U"升", U"降", U"跌", U"掉", U"染", U"煮", U"炒", U"烤", U"蒸", U"炖", U"煎", U"切", U"烧",
};

// What follows 的 in a degree complement: 跑的很快.
constexpr Words32 kDegreeWords[] = {
    U"很", U"非常", U"太", U"十分", U"特别", U"真", U"挺", U"极其", U"相当", U"格外",
    U"更加", U"越来越", U"那么", U"这么", U"多么", U"不太", U"不够", U"不怎么",
};
// Complements of degree that are whole on their own: 说的不错, 开的飞快.
constexpr Words32 kDegreeWholes[] = {U"不错", U"飞快", U"极了", U"正好"};
// Words that start with a degree word and are not one.
constexpr Words32 kNotDegree[] = {
    U"很多", U"很少", U"真正", U"真是", U"真的", U"真相", U"真理", U"真实", U"真心", U"太阳",
    U"太太", U"太空", U"太平", U"特别是", U"相当于", U"那么多",
};

// Complements of possibility or result: 看得见, 听得懂, 做得到.
constexpr Words32 kResultWords[] = {
    U"见", U"懂", U"到", U"清楚", U"明白", U"出来", U"过来", U"过去", U"起来", U"进去",
    U"回去", U"回来", U"上去", U"下去", U"下来", U"上来", U"出去", U"进来",
};
// Short complements that are also the start of other phrases (写的下一章): only before the end
// of the clause, a particle or a pronoun.
constexpr Words32 kShortResultWords[] = {
    U"下", U"出", U"上", U"开", U"起", U"住", U"动", U"完", U"惯", U"着",
};
// Verbs whose complement 了 means "can": 受得了, 忍得了.
constexpr Words32 kLiaoVerbs[] = {U"受", U"忍", U"吃", U"少"};

// Complements of an extreme degree: 热得要命, 急得团团转, 好得很.
constexpr Words32 kExtremeWords[] = {
    U"要命", U"要死", U"不得了", U"不行", U"一塌糊涂", U"团团转", U"发抖", U"直哆嗦", U"满头大汗",
    U"说不出话", U"睡不着", U"合不拢嘴", U"受不了", U"出奇", U"发慌", U"发烫", U"够呛", U"直跺脚",
    U"喘不过气",
};
// Feelings and states that take such a complement even where the tagger calls them nouns (气).
constexpr Words32 kStateChars = U"气急累饿冷热疼痛忙困渴吓乐笑哭羞慌烦闷晒冻饱醉吵挤脏乱好美香甜酸苦辣黑红白亮暗";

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

template <std::size_t N>
bool in(const Words32 (&list)[N], Words32 word) {
  return std::find(std::begin(list), std::end(list), word) != std::end(list);
}
template <std::size_t N>
bool starts_with_any(Words32 text, const Words32 (&list)[N]) {
  return std::any_of(std::begin(list), std::end(list), [&](Words32 w) { return text.substr(0, w.size()) == w; });
}

bool starts_with(Words32 text, Words32 prefix) { return text.substr(0, prefix.size()) == prefix; }
bool ends_with(Words32 text, Words32 suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

struct Word {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string_view tag;
};

class UsageFinder {
 public:
  explicit UsageFinder(Words32 text) : text_(text) {
    const std::string bytes = utf8::from_u32(text);
    std::size_t at = 0;
    for (const auto& w : tessomar_segment::segmenter().tag(bytes)) {
      const std::size_t n = utf8::count_chars(w.text);
      words_.push_back({at, at + n, w.tag});
      at += n;
    }
  }

  std::vector<Slip> run() {
    for (std::size_t i = 0; i < words_.size(); ++i) particle(i);
    repeats();
    std::stable_sort(out_.begin(), out_.end(), [](const Slip& a, const Slip& b) { return a.start < b.start; });
    return std::move(out_);
  }

 private:
  Words32 of(const Word& w) const { return text_.substr(w.start, w.end - w.start); }
  Words32 span(std::size_t from, std::size_t to) const { return text_.substr(from, to - from); }
  std::string shown(Words32 w) const { return utf8::from_u32(w); }
  const Word* word(std::size_t i) const { return i < words_.size() ? &words_[i] : nullptr; }
  bool tag_starts(const Word* w, char c) const { return w != nullptr && !w->tag.empty() && w->tag.front() == c; }

  // A reduplicated form: AA, ABB or AABB.
  static bool reduplicated(Words32 w) {
    if (w.size() == 2) return w[0] == w[1];
    if (w.size() == 3) return w[1] == w[2] && w[0] != w[1];
    if (w.size() == 4) return w[0] == w[1] && w[2] == w[3] && w[0] != w[2];
    return false;
  }

  // Whether the word is a verb here; `next` is the word after it.
  bool verb(const Word& w, const Word* next) const {
    const Words32 t = of(w);
    if (w.tag == "vn") {
      // A nominal verb acts as a verb when an aspect particle or a count of the action follows.
      if (next == nullptr) return false;
      const Words32 n = of(*next);
      return n == U"了" || n == U"着" || n == U"过" || n == U"起来" || n == U"一下" || n == U"一遍" || n == U"一番";
    }
    if (tag_starts(&w, 'v')) return true;
    // A preposition that leads the verb's phrase: 拼命的往前跑, 认真的把作业做完, 乐呵呵的给我们讲.
    if (!t.empty() && Words32(U"往向朝").find(t.front()) != Words32::npos) return true;
    if (t == U"把" || t == U"给" || t == U"跟" || t == U"对" || t == U"从") return true;
    // The tagger takes some verbs and verb phrases for nouns (走, 回家, 关上门).
    if (t.empty() || kVerbChars.find(t.front()) == Words32::npos) return false;
    // A noun of the action, the doer or the place stays a noun: 玩法, 读者, 跑道.
    if (tag_starts(&w, 'n') && t.size() > 1 && kNounEnds.find(t.back()) != Words32::npos) return false;
    return !starts_with_any(t, kVerbCharNouns);
  }

  // The manner word that ends right before 的 at `at`, if any; `stem_word` is the word holding it.
  std::optional<Words32> manner_before(std::size_t at, const Word& stem_word) const {
    const Words32 before = span(stem_word.start, at);
    std::optional<Words32> longest;
    for (Words32 m : kMannerWords) {
      if (ends_with(before, m) && (!longest || m.size() > longest->size())) longest = m;
    }
    if (longest) return longest;
    // Doubled nouns and times (妈妈, 星星, 天天) stand before nouns; ABB and AABB forms do not.
    const bool noun = tag_starts(&stem_word, 'n') || stem_word.tag == "t";
    if (reduplicated(before) && std::all_of(before.begin(), before.end(), is_cjk) && (before.size() > 2 || !noun))
      return before;
    return std::nullopt;
  }

  // A word before a manner word that makes "X的V" a noun phrase: a number or measure, a
  // demonstrative, 了 after a verb that takes a nominal object (进行了热烈的讨论).
  bool noun_phrase_lead(const Word* w) const {
    if (w == nullptr) return false;
    if (w->tag == "m" || w->tag == "mq" || w->tag == "q") return true;
    const Words32 t = of(*w);
    static constexpr Words32 kLeads[] = {U"了",   U"是",   U"的",   U"这",   U"那",   U"这种", U"那种",
                                         U"一种", U"这样", U"那样", U"这个", U"那个", U"有"};
    return in(kLeads, t);
  }

  void particle(std::size_t i) {
    const Word& w = words_[i];
    const Words32 t = of(w);
    if (t.empty() || t.back() != U'的') return;
    const std::size_t at = w.end - 1;
    const Word* next = word(i + 1);
    if (next == nullptr) return;
    // The word before 的: the word itself when the segmenter wrote 的 into it (悄悄的).
    std::optional<Word> before;
    if (t.size() > 1) {
      before = Word{w.start, at, w.tag};
    } else if (i > 0) {
      before = words_[i - 1];
    }
    if (!before) return;
    const Word* lead = t.size() > 1 ? (i > 0 ? &words_[i - 1] : nullptr) : (i > 1 ? &words_[i - 2] : nullptr);

    if (auto manner = manner_before(at, *before); manner && !noun_phrase_lead(lead) && verb(*next, word(i + 2))) {
      // Where the segmenter wrote 的 into the word, the whole rest of it must be the manner word.
      if (t.size() > 1 && of(*before) != *manner) return;
      add(at, U"地", fill("「{}」修饰后面的动词「{}」，这里的「的」应作「地」。", shown(*manner), shown(of(*next))));
      return;
    }
    if (t.size() > 1) return;
    if (auto complement = complement_after(*before, i)) {
      add(at, U"得", fill("「{}」后面跟着补语「{}」，这里的「的」应作「得」。", shown(of(*before)), shown(*complement)));
    }
  }

  // The complement after 的 (word `i`) that `before` takes, if any.
  std::optional<Words32> complement_after(const Word& before, std::size_t i) const {
    const Words32 x = of(before);
    const Word& next = words_[i + 1];
    const Words32 y = of(next);
    const Word* after = word(i + 2);
    const bool verbish = tag_starts(&before, 'v') || before.tag == "ug" ||
                         (x.size() == 1 && kVerbChars.find(x.front()) != Words32::npos) || in(kDegreeVerbs, x);
    const bool stateish = verbish || tag_starts(&before, 'a') ||
                          (x.size() == 1 && kStateChars.find(x.front()) != Words32::npos);
    const Words32 rest = text_.substr(next.start);
    const auto clause_ends = [&](const Word* w) {
      return w == nullptr || !is_cjk(text_[w->start]);
    };

    // 看的见, 听的懂, 拿的动, 受的了.
    if (verbish && before.tag != "vn") {
      if (in(kResultWords, y)) return y;
      if (in(kShortResultWords, y)) {
        const bool closes = clause_ends(after) || tag_starts(after, 'r') || tag_starts(after, 'y') ||
                            (after != nullptr && (of(*after) == U"了" || of(*after) == U"吗" || of(*after) == U"呢"));
        if (closes) return y;
      }
      if (y == U"了" && in(kLiaoVerbs, x)) return y;
    }
    // 收拾的干干净净, 说的清清楚楚.
    if (verbish && rest.size() >= 4 && rest[0] == rest[1] && rest[2] == rest[3] && rest[0] != rest[2] &&
        std::all_of(rest.begin(), rest.begin() + 4, is_cjk))
      return rest.substr(0, 4);
    // Any verb with too much of a thing, the clause closed by 了: 喝的太多了, 睡的太晚了.
    if (tag_starts(&before, 'v') && before.tag != "vn" && starts_with(rest, U"太") && rest.size() >= 4 &&
        is_cjk(rest[1]) && rest.substr(2).find(U'了') <= 1)
      return rest.substr(0, rest.substr(2).find(U'了') + 3);
    // 跑的很快, 说的不错; the segmenter may join the verb to the noun before it (这件事办的).
    const bool takes_degree =
        in(kDegreeVerbs, x) || (x.size() > 1 && tag_starts(&before, 'n') && in(kDegreeVerbs, x.substr(x.size() - 1)));
    if (takes_degree && !starts_with_any(rest, kNotDegree)) {
      for (Words32 d : kDegreeWords) {
        if (starts_with(rest, d) && rest.size() > d.size() && is_cjk(rest[d.size()])) return y;
      }
      for (Words32 d : kDegreeWholes) {
        if (starts_with(rest, d)) return d;
      }
      // A bare adjective that ends the clause: 他画的好, 你说的对.
      const bool bare = rest.size() == 1 || !is_cjk(rest[1]) || rest[1] == U'了';
      if (!rest.empty() && Words32(U"好坏快慢对早晚远").find(rest.front()) != Words32::npos && bare)
        return rest.substr(0, 1);
    }
    // 热的要命, 好的很.
    if (stateish) {
      for (Words32 e : kExtremeWords) {
        if (starts_with(rest, e)) return e;
      }
      if (starts_with(rest, U"很") && (rest.size() == 1 || !is_cjk(rest[1]))) return U"很";
      // A clause of the result: 忙的连饭都顾不上吃, 笑的直不起腰, 安静的能听见心跳.
      if (starts_with(rest, U"连") || (starts_with(rest, U"直") && y != U"直接")) return rest.substr(0, 1);
      if (y == U"能" && tag_starts(&before, 'a')) return y;
      // 好的多 in a comparison: 比昨天好的多.
      if (starts_with(rest, U"多") && (rest.size() == 1 || !is_cjk(rest[1])) && tag_starts(&before, 'a') &&
          text_.substr(0, before.start).rfind(U'比') != Words32::npos)
        return U"多";
    }
    return std::nullopt;
  }

  void add(std::size_t at, Words32 advice, std::string why) {
    out_.push_back({at, at + 1, utf8::from_u32(advice), std::move(why)});
  }

  // Whether a word of the segmenter starts at `at`.
  bool boundary(std::size_t at) const {
    return std::binary_search(words_.begin(), words_.end(), Word{at, at, {}},
                              [](const Word& a, const Word& b) { return a.start < b.start; });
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
        if (!boundary(i) || !boundary(i + len) || good_repeat(i, len)) continue;
        std::size_t count = 2;
        while (i + (count + 1) * len <= n && text_.substr(i + count * len, len) == unit) ++count;
        const std::size_t end = i + count * len;
        // A repeat that makes a clause of its own is spoken emphasis: "好的好的，我这就去。"
        const bool whole_clause = (i == 0 || !is_cjk(text_[i - 1])) && (end == n || !is_cjk(text_[end]));
        if (whole_clause) continue;
        out_.push_back({i, end, shown(unit),
                        count == 2 ? fill("「{}」重复写了两遍。", shown(unit)) : fill("「{}」重复写了{}遍。", shown(unit), count)});
        i = end;
        found = true;
      }
      if (!found) ++i;
    }
  }

  Words32 text_;
  std::vector<Word> words_;
  std::vector<Slip> out_;
};

}  // namespace

std::vector<Slip> word_slips(std::u32string_view text) { return UsageFinder(text).run(); }

}  // namespace tessomar_insight::usage
