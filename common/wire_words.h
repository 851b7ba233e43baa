#pragma once
// The Chinese words of the companion's JSON answers. They are wire values: the companion writes
// them and the window reads them exactly so, whatever the interface language, so they never go
// through the text tables. docs/glossary.md gives each its English word, the one the code uses
// around it.

namespace tessomar_common::wire {

// An answer of the chat (the streamed answer's last event, the stored answer of a question): its
// text and the sources it cites.
inline constexpr char kText[] = "话";
inline constexpr char kSources[] = "出处";

// The search index's status: how many cards the lexical and the semantic index still miss.
inline constexpr char kLexical[] = "词法";
inline constexpr char kSemantic[] = "语义";

// The local engine's situation: its `state` (not installed, installed but not running, running),
// the version of the model application and the address a running server answers at.
inline constexpr char kNotInstalled[] = "没装";
inline constexpr char kInstalledNotRunning[] = "装了没跑";
inline constexpr char kRunning[] = "跑着";
inline constexpr char kVersion[] = "版本";
inline constexpr char kAddress[] = "地址";

// One ability of the local engine: its job, its model, whether that model is installed, and its
// measured speed (generation in tokens per second, embeddings in milliseconds per piece).
inline constexpr char kJob[] = "活儿";
inline constexpr char kModel[] = "模型";
inline constexpr char kInstalled[] = "装好了";
inline constexpr char kTokensPerSecond[] = "token每秒";
inline constexpr char kMsPerPiece[] = "毫秒每段";

// The embedding model's `state` (ready, not downloaded, broken with why, partly downloaded with the
// bytes present of the whole).
inline constexpr char kModelReady[] = "就绪";
inline constexpr char kModelMissing[] = "没下载";
inline constexpr char kModelBroken[] = "坏了";
inline constexpr char kModelPartial[] = "下了一半";
inline constexpr char kWhy[] = "为什么";
inline constexpr char kBytesPresent[] = "已有字节";
inline constexpr char kBytesTotal[] = "共";

}  // namespace tessomar_common::wire
