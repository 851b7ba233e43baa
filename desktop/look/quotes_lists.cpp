// The built-in quotation lists. Order matters: the day picks an entry by its position.

#include "desktop/look/quotes.h"

namespace tessomar_desktop::quotes {

// The extern declaration in quotes.h gives this constant external linkage; a const defined without
// it would be private to this file. The literal lives for the whole run, so the views pick_on cuts
// from it stay valid. Seven entries tie each one to a weekday: day 1 is a Monday, so day mod 7 is
// 0 on Sundays and the first entry shows then. Adding or removing an entry ends that pattern.
const std::string_view kGateZh = R"(# 为什么写：古人论写作之由。
# 出处：杜甫、曹丕、《毛诗序》、黄遵宪、白居易、司马迁的诗文，均为公有领域。
文章千古事，得失寸心知。|杜甫《偶题》
盖文章，经国之大业，不朽之盛事。|曹丕《典论·论文》
诗者，志之所之也，在心为志，发言为诗。|《毛诗序》
我手写我口，古岂能拘牵？|黄遵宪《杂感》
文章合为时而著，歌诗合为事而作。|白居易《与元九书》
此人皆意有所郁结，不得通其道，故述往事，思来者。|司马迁《报任安书》
情动于中而形于言，言之不足，故嗟叹之。|《毛诗序》
)";

// Four entries against seven in the Chinese list, so the two are not translations matched by
// position. Day 719163 gives 3 here, the last entry, and 4 there, the fifth. The line is split at
// its first bar, so a comma between author and title stays within the source.
const std::string_view kGateEn = R"(# Why write: short sayings of writers on the reason for writing.
# Sources: Benjamin Franklin, Joan Didion ("Why I Write"), William Wordsworth, Stephen King ("On Writing").
Either write something worth reading or do something worth writing.|Benjamin Franklin
I write entirely to find out what I'm thinking.|Joan Didion, Why I Write
Fill your paper with the breathings of your heart.|William Wordsworth
The scariest moment is always just before you start.|Stephen King, On Writing
)";

// There are 27 entries, and the count matters as much as the order. Day 719163 gives 18, the
// nineteenth entry; one more line, even at the end, would make it 719163 mod 28 = 11, the twelfth.
// The separator must be the ASCII bar, whose byte never occurs inside a multi-byte UTF-8
// character, so the byte search cannot cut a character in two.
const std::string_view kHomeZh = R"(# 怎样写：历代诗人、文论家谈写作的功夫。
# 出处：唐宋诗文、《论语》《周易》《左传》、《文心雕龙》、诗话与书论，均为公有领域。
读书破万卷，下笔如有神。|杜甫《奉赠韦左丞丈二十二韵》
两句三年得，一吟双泪流。|贾岛《题诗后》
吟安一个字，捻断数茎须。|卢延让《苦吟》
语不惊人死不休。|杜甫《江上值水如海势聊短述》
文章本天成，妙手偶得之。|陆游《文章》
纸上得来终觉浅，绝知此事要躬行。|陆游《冬夜读书示子聿》
清水出芙蓉，天然去雕饰。|李白《赠江夏韦太守良宰》
看似寻常最奇崛，成如容易却艰辛。|王安石《题张司业诗》
为人性僻耽佳句。|杜甫《江上值水如海势聊短述》
新诗改罢自长吟。|杜甫《解闷》
辞达而已矣。|《论语·卫灵公》
修辞立其诚。|《周易·乾·文言》
言之无文，行而不远。|《左传·襄公二十五年》
意在笔前，然后作字。|王羲之《题卫夫人笔阵图后》
画竹必先得成竹于胸中。|苏轼《文与可画筼筜谷偃竹记》
立身之道与文章异，立身先须谨重，文章且须放荡。|萧纲《诫当阳公大心书》
千淘万漉虽辛苦，吹尽狂沙始到金。|刘禹锡《浪淘沙》
诗有别材，非关书也。|严羽《沧浪诗话》
不著一字，尽得风流。|司空图《二十四诗品》
汝果欲学诗，功夫在诗外。|陆游《示子遹》
笔落惊风雨，诗成泣鬼神。|杜甫《寄李十二白二十韵》
吟成五个字，用破一生心。|方干《贻钱塘县路明府》
删繁就简三秋树，领异标新二月花。|郑燮 书斋联
博观而约取，厚积而薄发。|苏轼《稼说送张琥》
积学以储宝，酌理以富才。|刘勰《文心雕龙·神思》
情者文之经，辞者理之纬。|刘勰《文心雕龙·情采》
为情而造文。|刘勰《文心雕龙·情采》
)";

// The note at the top runs over three lines and each needs its own #, since a line is judged alone
// and one holding a bar would become an entry. A closing parenthesis directly followed by a double
// quote would end the raw literal, so the titles in the note keep the quote inside the
// parenthesis.
const std::string_view kHomeEn = R"(# How to write: advice from writers and teachers of writing.
# Sources: Strunk's "The Elements of Style", Hawthorne, Flaubert, Nabokov ("Strong Opinions"),
# Jack London, Stephen King ("On Writing"), Hemingway ("A Moveable Feast"), Louis L'Amour, Chekhov,
# Matthew Arnold, Jonathan Swift.
Omit needless words. Vigorous writing is concise.|William Strunk Jr., The Elements of Style
Easy reading is damn hard writing.|Nathaniel Hawthorne
The art of writing is the art of discovering what you believe.|Gustave Flaubert
I have rewritten—often several times—every word I have ever published. My pencils outlast their erasers.|Vladimir Nabokov, Strong Opinions
You can't wait for inspiration. You have to go after it with a club.|Jack London
If you want to be a writer, you must do two things above all others: read a lot and write a lot.|Stephen King, On Writing
The only kind of writing is rewriting.|Ernest Hemingway, A Moveable Feast
Start writing, no matter what. The water does not flow until the faucet is turned on.|Louis L'Amour
Don't tell me the moon is shining; show me the glint of light on broken glass.|Anton Chekhov
Have something to say, and say it as clearly as you can. That is the only secret of style.|Matthew Arnold
Proper words in proper places make the true definition of a style.|Jonathan Swift
)";

// The last of the twelve samples has no source but still ends in a bar: without it pick_on would
// skip the line. With the bar as the last character, the text after it is simply empty. Each
// sample must stay on one line, because a line break ends the entry.
const std::string_view kProseZh = R"(# 正文样张：古代散文名篇中的片段，用来看字号、行距与版心宽度的效果。
# 出处：唐宋明清散文与序记，均为公有领域；最后一段是不署名的中性样张。
庭下如积水空明，水中藻荇交横，盖竹柏影也。何夜无月？何处无竹柏？|苏轼《记承天寺夜游》
潭中鱼可百许头，皆若空游无所依。日光下澈，影布石上，佁然不动。|柳宗元《小石潭记》
野芳发而幽香，佳木秀而繁阴，风霜高洁，水落而石出者，山间之四时也。|欧阳修《醉翁亭记》
风烟俱净，天山共色。从流飘荡，任意东西。自富阳至桐庐一百许里，奇山异水，天下独绝。|吴均《与朱元思书》
夫天地者，万物之逆旅也；光阴者，百代之过客也。而浮生若梦，为欢几何？|李白《春夜宴从弟桃花园序》
落霞与孤鹜齐飞，秋水共长天一色。渔舟唱晚，响穷彭蠡之滨。|王勃《滕王阁序》
土地平旷，屋舍俨然，有良田美池桑竹之属。阡陌交通，鸡犬相闻。|陶渊明《桃花源记》
至若春和景明，波澜不惊，上下天光，一碧万顷；沙鸥翔集，锦鳞游泳。|范仲淹《岳阳楼记》
余幼时即嗜学。家贫，无从致书以观，每假借于藏书之家，手自笔录，计日以还。|宋濂《送东阳马生序》
借书满架，偃仰啸歌，冥然兀坐，万籁有声；而庭阶寂寂，小鸟时来啄食，人至不去。|归有光《项脊轩志》
是日也，天朗气清，惠风和畅。仰观宇宙之大，俯察品类之盛，所以游目骋怀。|王羲之《兰亭集序》
清晨的窗边，一杯茶慢慢凉下去。字一行一行落在纸上，句子有了呼吸，段落有了去处。|
)";

// Twelve entries, as in the Chinese samples, so a given day picks the same position in both
// languages: day 719163 gives 3, the fourth. The unattributed sample is last in both and comes up
// when day mod 12 is 11. Changing the length of one list alone breaks this pairing.
const std::string_view kProseEn = R"(# Prose samples: opening lines and passages of classic English prose, to judge size, leading and width.
# Sources: Dickens, Austen, Melville, Tolstoy (Garnett's translation), Thoreau, Emily and Charlotte
# Brontë, Frost, Joyce, Woolf; all in the public domain. The last sample is neutral and unattributed.
It was the best of times, it was the worst of times, it was the age of wisdom, it was the age of foolishness.|Charles Dickens, A Tale of Two Cities
It is a truth universally acknowledged, that a single man in possession of a good fortune, must be in want of a wife.|Jane Austen, Pride and Prejudice
Call me Ishmael. Some years ago—never mind how long precisely—having little or no money in my purse, I thought I would sail about.|Herman Melville, Moby-Dick
Happy families are all alike; every unhappy family is unhappy in its own way.|Leo Tolstoy, Anna Karenina
I went to the woods because I wished to live deliberately, to front only the essential facts of life.|Henry David Thoreau, Walden
I have dreamt in my life, dreams that have stayed with me ever after, and changed my ideas.|Emily Brontë, Wuthering Heights
There was no possibility of taking a walk that day. We had been wandering, indeed, in the leafless shrubbery an hour in the morning.|Charlotte Brontë, Jane Eyre
Marley was dead: to begin with. There is no doubt whatever about that.|Charles Dickens, A Christmas Carol
Two roads diverged in a wood, and I— I took the one less traveled by, and that has made all the difference.|Robert Frost, The Road Not Taken
Stately, plump Buck Mulligan came from the stairhead, bearing a bowl of lather on which a mirror and a razor lay crossed.|James Joyce, Ulysses
Mrs. Dalloway said she would buy the flowers herself. For Lucy had her work cut out for her.|Virginia Woolf, Mrs Dalloway
Morning light falls across the desk. A cup of tea cools slowly while the sentences find their shape, one quiet line at a time.|
)";

}  // namespace tessomar_desktop::quotes
