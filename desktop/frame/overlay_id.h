#pragma once
// Which studio overlay is open, as the frame holds it. Each feature defines the kinds of its own
// overlays in its folder (`inline constexpr OverlayKind kOutline{"outline"};`) and the frame holds
// an id of one of them, so the frame and the window's centre name none: a feature's new overlay is
// a new kind in its own folder and its registration (desktop/frame/studio_overlays.h).

#include <iosfwd>
#include <string_view>

namespace tessomar_desktop {

// One kind of studio overlay; the object itself is its identity, so define each one once, inline
// in its feature's header.
struct OverlayKind {
  // What the tests and their messages call it.
  std::string_view name;
};

// The id of a studio overlay, or none.
class OverlayId {
 public:
  constexpr OverlayId() = default;
  // An id is a kind's, so a kind stands wherever an id is asked for.
  constexpr OverlayId(const OverlayKind& kind) : kind_(&kind) {}

  // Whether it is an overlay rather than none.
  constexpr explicit operator bool() const { return kind_ != nullptr; }
  constexpr std::string_view name() const { return kind_ != nullptr ? kind_->name : std::string_view("none"); }
  friend constexpr bool operator==(OverlayId, OverlayId) = default;

 private:
  const OverlayKind* kind_ = nullptr;
};

// Its name, for the tests' messages.
std::ostream& operator<<(std::ostream& out, OverlayId id);

}  // namespace tessomar_desktop
