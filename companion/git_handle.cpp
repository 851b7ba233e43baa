/*
 * Ties libgit2's setup to a value's lifetime and turns its last error and its object ids into
 * text.
 */
#include "companion/git_handle.h"

namespace tessomar_standin::git {

Library::Library() { git_libgit2_init(); }

Library::~Library() { git_libgit2_shutdown(); }

tessomar_common::Error fail(const std::string& sentence) {
  const git_error* e = git_error_last();
  std::string cause = e && e->message ? e->message : "libgit2 没有说明原因";
  return tessomar_common::Error::msg(std::move(cause)).wrap(sentence);
}

std::string hex(const git_oid& id) {
  // The extra byte holds the terminating null.
  char text[GIT_OID_HEXSZ + 1];
  git_oid_tostr(text, sizeof text, &id);
  return text;
}

}  // namespace tessomar_standin::git
