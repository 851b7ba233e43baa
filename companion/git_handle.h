#pragma once
// Owning handles of the libgit2 objects the timeline uses, and libgit2's failures as error values.
// libgit2 keeps its last error per thread, so `fail` must be called right after the failed call.

#include "companion/git_api.h"

#include <memory>
#include <string>

#include "common/result.h"

namespace tessomar_standin::git {

template <class T, void (*Libgit2::*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { (libgit2.*Free)(p); }
};

using Repository = std::unique_ptr<git_repository, Deleter<git_repository, &Libgit2::git_repository_free>>;
using Index = std::unique_ptr<git_index, Deleter<git_index, &Libgit2::git_index_free>>;
using Commit = std::unique_ptr<git_commit, Deleter<git_commit, &Libgit2::git_commit_free>>;
using Tree = std::unique_ptr<git_tree, Deleter<git_tree, &Libgit2::git_tree_free>>;
using TreeEntry = std::unique_ptr<git_tree_entry, Deleter<git_tree_entry, &Libgit2::git_tree_entry_free>>;
using Blob = std::unique_ptr<git_blob, Deleter<git_blob, &Libgit2::git_blob_free>>;
using Reference = std::unique_ptr<git_reference, Deleter<git_reference, &Libgit2::git_reference_free>>;
using Signature = std::unique_ptr<git_signature, Deleter<git_signature, &Libgit2::git_signature_free>>;
using Odb = std::unique_ptr<git_odb, Deleter<git_odb, &Libgit2::git_odb_free>>;
using OdbObject = std::unique_ptr<git_odb_object, Deleter<git_odb_object, &Libgit2::git_odb_object_free>>;
using PackBuilder = std::unique_ptr<git_packbuilder, Deleter<git_packbuilder, &Libgit2::git_packbuilder_free>>;

// libgit2 set up for as long as the value lives; every handle above must be gone before it is.
// libgit2 must have been loaded (load_libgit2).
class Library {
 public:
  Library();
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
};

// `sentence` over libgit2's own text of the failure just reported.
tessomar_common::Error fail(const std::string& sentence);

// The object id as 40 lower-case hex digits.
std::string hex(const git_oid& id);

}  // namespace tessomar_standin::git
