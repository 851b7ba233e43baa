#pragma once
// Records that several feature states hold before the feature that defines them is built. Each is
// declared with the least content the window core needs; the feature that owns a record replaces
// its declaration here with its own when it is built. Records of one feature only are declared
// with that feature's state.

#include "workspace/corpus_hit.h"

namespace tessomar_desktop {

// One hit of the companion's corpus search (chat page, insert palette, find panel).
using CorpusHit = tessomar_workspace::corpus::CorpusHit;

// A record shown by a view that its feature defines (notice, history loading state, card marker).
struct PendingRecord {};

}  // namespace tessomar_desktop
