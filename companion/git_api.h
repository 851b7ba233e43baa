#pragma once
// libgit2, loaded when the version timeline is first used rather than linked: libgit2 brings more
// than a dozen libraries of its own (TLS, SSH, Kerberos), and loading them at every start cost
// each command of the companion more time than most of them take. Code inside the companion's
// namespace calls the functions by their usual names, which here are pointers filled by
// `load_libgit2`; no other command pays for them.

#include <git2.h>
#include <git2/sys/odb_backend.h>
#include <git2/sys/refdb_backend.h>
#include <git2/sys/refs.h>
#include <git2/sys/repository.h>

#include "common/result.h"

// Every libgit2 function the companion calls.
#define TSM_LIBGIT2_FUNCTIONS(X)                                                                              \
  X(git_blob_create_from_buffer) X(git_blob_free) X(git_blob_lookup) X(git_blob_rawcontent) X(git_blob_rawsize) \
  X(git_commit_create) X(git_commit_free) X(git_commit_id) X(git_commit_lookup) X(git_commit_message)           \
  X(git_commit_message_raw) X(git_commit_parent) X(git_commit_parentcount) X(git_commit_time) X(git_commit_tree) \
  X(git_commit_tree_id) X(git_error_last) X(git_graph_descendant_of) X(git_ignore_path_is_ignored)              \
  X(git_index_add) X(git_index_clear)                                                                           \
  X(git_index_entrycount) X(git_index_find) X(git_index_find_prefix) X(git_index_free) X(git_index_get_byindex)  \
  X(git_index_get_bypath) X(git_index_new) X(git_index_open) X(git_index_read_tree) X(git_index_remove)          \
  X(git_index_write) X(git_index_write_tree_to) X(git_odb_free) X(git_odb_object_data) X(git_odb_object_free)  \
  X(git_odb_object_size) X(git_odb_object_type) X(git_odb_open) X(git_odb_read) X(git_libgit2_init) X(git_libgit2_opts) X(git_libgit2_shutdown) X(git_oid_equal)    \
  X(git_oid_fromstr) X(git_oid_tostr) X(git_packbuilder_free) X(git_packbuilder_insert) X(git_packbuilder_name)  \
  X(git_packbuilder_new) X(git_packbuilder_write) X(git_reference_create) X(git_reference_create_matching)       \
  X(git_reference_free) X(git_reference_name_to_id) X(git_repository_commondir) X(git_repository_free)          \
  X(git_repository_init_ext) X(git_repository_is_bare) X(git_repository_open_ext) X(git_repository_path)        \
  X(git_repository_workdir) X(git_signature_free) X(git_signature_new) X(git_tree_entry_bypath)                 \
  X(git_tree_entry_free) X(git_tree_entry_id) X(git_tree_entry_type) X(git_tree_free) X(git_tree_lookup)          \
  X(git_repository_new) X(git_repository_set_odb) X(git_repository_set_refdb) X(git_odb_new) X(git_odb_add_backend) \
  X(git_odb_backend_loose) X(git_odb_backend_pack) X(git_refdb_new) X(git_refdb_set_backend) X(git_refdb_free)  \
  X(git_refdb_init_backend) X(git_reference__alloc) X(git_reference__alloc_symbolic) X(git_reference_name)      \
  X(git_reference_type) X(git_reference_target) X(git_reference_symbolic_target) X(git_error_set_str)           \
  X(git_config_open_ondisk) X(git_config_free)

namespace tessomar_standin {

struct Libgit2 {
#define TSM_LIBGIT2_POINTER(name) decltype(&::name) name = nullptr;
  TSM_LIBGIT2_FUNCTIONS(TSM_LIBGIT2_POINTER)
#undef TSM_LIBGIT2_POINTER
};
extern Libgit2 libgit2;

// Loads libgit2 and fills `libgit2` once; later calls answer how the first went.
tessomar_common::Status load_libgit2();

// The names the companion calls: being variables, they hide the library's own declarations, so a
// call cannot reach the library's symbol (and the program does not link it).
#define TSM_LIBGIT2_NAME(name) inline constexpr auto& name = libgit2.name;
TSM_LIBGIT2_FUNCTIONS(TSM_LIBGIT2_NAME)
#undef TSM_LIBGIT2_NAME

}  // namespace tessomar_standin
