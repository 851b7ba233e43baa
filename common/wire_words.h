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

}  // namespace tessomar_common::wire
