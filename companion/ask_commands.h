#pragma once
// The stand-in's answers to a question about the author's own writing:
//   --json ask [--all] [--limit N] [--ai] -- <question>   the passages of every project of the
//       library (with --all, else of --project) that bear on the question, the most relevant
//       first: one passage per card, at most N (20 when not given)
//   --json answer --stream -- <question>                  the hits of `ask` on standard input;
//       the answer as one JSON object per line
// A question is looked up whole and by its quoted titles (the exact leg), and by its content words
// (the lexical leg): a card ranks by how much of the question it holds. With --ai, the cards nearest
// the question by the embedding model join them (the semantic leg, from each project's semantic
// index built by `index --ai`) when the engine and the model are ready; an engine that fails is
// said in "errors", and the other legs answer. `answer` writes the answer with the local engine when there is one; without
// it, it quotes the passages it was given, with [n] marks, and ends with an error line that says no
// engine is reachable.

#include "companion/cli.h"

namespace tessomar_standin {

inline constexpr std::size_t kAskDefaultLimit = 20;

int ask_command(const Call& call);
int answer_command(const Call& call);

}  // namespace tessomar_standin
