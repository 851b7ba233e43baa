#include "project/records.h"

#include "common/ident.h"

namespace tessomar_project {

std::string_view node_kind_word(NodeKind kind) {
  switch (kind) {
    case NodeKind::file: return "file";
    case NodeKind::folder: return "folder";
  }
  return "file";
}

std::optional<NodeKind> node_kind_from_word(std::string_view word) {
  for (NodeKind kind : {NodeKind::file, NodeKind::folder})
    if (node_kind_word(kind) == word) return kind;
  return std::nullopt;
}

RecordedKind RecordedKind::from_word(std::string_view word) {
  RecordedKind out;
  out.known_ = node_kind_from_word(word);
  if (!out.known_ && !word.empty()) out.unknown_word_ = std::string(word);
  return out;
}

std::string_view RecordedKind::word() const {
  if (known_) return node_kind_word(*known_);
  return unknown_word_ ? std::string_view(*unknown_word_) : std::string_view();
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

bool Fingerprint::is_hex_digest(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (hex_value(c) < 0) return false;
  return true;
}

Fingerprint::Fingerprint(std::string_view text) {
  if (!is_hex_digest(text)) {
    other_ = std::make_unique<std::string>(text);
    return;
  }
  for (std::size_t i = 0; i < digest_.size(); ++i)
    digest_[i] = static_cast<unsigned char>(hex_value(text[2 * i]) << 4 | hex_value(text[2 * i + 1]));
}

Fingerprint::Fingerprint(const Fingerprint& other)
    : digest_(other.digest_), other_(other.other_ ? std::make_unique<std::string>(*other.other_) : nullptr) {}

Fingerprint& Fingerprint::operator=(const Fingerprint& other) {
  if (this != &other) *this = Fingerprint(other);
  return *this;
}

std::string Fingerprint::text() const {
  return other_ ? *other_ : tessomar_common::hex_of(digest_.data(), digest_.size());
}

void Fingerprint::append_text(std::string& out) const {
  if (other_) {
    out += *other_;
  } else {
    tessomar_common::append_hex(out, digest_.data(), digest_.size());
  }
}

std::string_view Fingerprint::key() const {
  if (other_) return *other_;
  return {reinterpret_cast<const char*>(digest_.data()), digest_.size()};
}

bool Fingerprint::operator==(const Fingerprint& other) const {
  return (other_ == nullptr) == (other.other_ == nullptr) && key() == other.key();
}

bool Fingerprint::equals_text(std::string_view text) const {
  if (other_) return *other_ == text;
  return is_hex_digest(text) && Fingerprint(text).digest_ == digest_;
}

}  // namespace tessomar_project
