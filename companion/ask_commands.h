#pragma once
// The stand-in's answers to a question about the author's own writing:
//   --json ask [--all] [--limit N] [--ai] -- <question>   the passages of every project of the
//       library (with --all, else of --project) that bear on the question, the most relevant
//       first: one passage per card, at most N (20 when not given)
//   --json answer --stream -- <question>                  the hits of `ask` on standard input;
//       the answer as one JSON object per line
// A question is looked up whole and by its quoted titles (the exact leg), and by its content words
// (the lexical leg): a card ranks by how much of the question it holds, and the words any question
// about one's writing holds (文字, 写过, "write", "the") count only when nothing else is asked about.
// With --ai, the cards nearest the question by the embedding model join them (the semantic leg)
// when the engine and the model are ready: each project's semantic index is first brought up to
// date, a few requests' worth of cards per question, and what is left is said in "errors". An
// engine that fails is said in "errors", and the other legs answer. Each hit's snippet is the
// passage of its card around the place found (passage.h), and a typesetting result saved as a card
// is folded into the card it was made from. `answer` writes the answer with the local engine when
// there is one; without it, it quotes the passages it was given, with [n] marks, and ends with an
// error line that says no engine is reachable.

#include "companion/cli.h"

namespace tessomar_standin {

inline constexpr std::size_t kAskDefaultLimit = 20;

int ask_command(const Call& call);
int answer_command(const Call& call);

}  // namespace tessomar_standin
