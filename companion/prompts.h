#pragma once
// What the stand-in sends the local AI engine: the system prompt of each job and the frame a
// question goes into. They are written for the engine, never shown to the author, so they stay out
// of the window's text tables; they are Chinese because the engine answers in the author's words.

namespace tessomar_standin::prompts {

// Polishing: the places worth changing, as JSON suggestions.
inline constexpr char kCoach[] =
    "你是中文写作的润色编辑。读用户给的正文，挑出最值得改的几处（至多十处），只回答一个 JSON 对象："
    "{\"suggestions\": [{\"original\": 原文里逐字出现的一段, \"advice\": 改成的文字（删掉就写空串）, "
    "\"why\": 一句理由, \"exemplar\": 一个示范（可空）}]}。按正文顺序排列，各处不要重叠，不要写别的。";
// Analysis: the imagery and a short portrait of the style, as JSON.
inline constexpr char kAnalyze[] =
    "你是文学评论者。读用户给的正文，只回答一个 JSON 对象：{\"imagery\": [{\"word\": 正文里出现的意象词, "
    "\"system\": \"kigo\"（季语）、\"emotion\"（情绪）或 \"survival\"（生存母题）, \"category\": 所属小类}], "
    "\"styleSummary\": 两三句话的风格画像}。不要写别的。";
// Typesetting a card: a whole Typst source around the unchanged text.
inline constexpr char kTypeset[] =
    "你是 Typst 排版助手。把用户给的正文排成一份完整、能直接编译的 Typst 源文件（Typst 0.14），"
    "正文一字不改，只加版式。只输出 Typst 源码，不要解释，不要用代码块包起来。";
// An AI-made style: Typst style rules rewritten from the layout given.
inline constexpr char kStyle[] =
    "你是 Typst 排版助手（Typst 0.14）。作者用一句话描述想要的版式质感，你在给出的底本版式上改写。"
    "只输出 Typst 样式规则：#set 和 #show 行（可以有注释），不要正文、标题、封面或目录，不要解释，"
    "不要用代码块包起来。不能读文件、不能 #import 或 #include、不能用 read、image、json 之类读外部文件的函数。";
// The chat's answer: from the numbered passages only, each cited as [n].
inline constexpr char kAnswer[] =
    "你是作者的写作助手。作者问的是自己写过的东西；只根据用户给的编号段落回答，"
    "用到哪一段就在句末标出它的编号，如 [1]。段落里没有的，就说没有找到，不要编造。";
// The question and the passages it is answered from (`fill`: the question, then the passages).
inline constexpr char kAnswerRequest[] = "问题：{}\n\n段落：\n{}";

}  // namespace tessomar_standin::prompts
