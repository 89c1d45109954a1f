// Token and span handles: the index of an input token in its buffer, and the
// span a token carries, both typed numbers passed by value.
#pragma once

#include "abi/abi.h"

namespace qm {

// The index of an input token in its TokenBuf. A handle, not a number: it
// compares, steps along the buffer (+ n, - n, ++), and is no span (SpanId::of
// gives the token's).
class TokenId {
 public:
  constexpr explicit TokenId(u32 index) noexcept : i_(index) {}
  constexpr u32 index() const noexcept { return i_; }

  friend constexpr bool operator==(TokenId a, TokenId b) noexcept { return a.i_ == b.i_; }
  friend constexpr bool operator!=(TokenId a, TokenId b) noexcept { return a.i_ != b.i_; }
  friend constexpr bool operator<(TokenId a, TokenId b) noexcept { return a.i_ < b.i_; }
  friend constexpr bool operator<=(TokenId a, TokenId b) noexcept { return a.i_ <= b.i_; }
  friend constexpr bool operator>(TokenId a, TokenId b) noexcept { return a.i_ > b.i_; }
  friend constexpr bool operator>=(TokenId a, TokenId b) noexcept { return a.i_ >= b.i_; }

  // The token n places after (before) this one.
  friend constexpr TokenId operator+(TokenId t, u32 n) noexcept { return TokenId(t.i_ + n); }
  friend constexpr TokenId operator-(TokenId t, u32 n) noexcept { return TokenId(t.i_ - n); }
  constexpr TokenId& operator++() noexcept {
    ++i_;
    return *this;
  }

 private:
  u32 i_;
};

inline constexpr TokenId kNoToken{0xffffffffu};

// A span: where the compiler reports a token and how names in it resolve.
// The handle is the number of the wire (abi/wire.h): the call site, the
// mixed site, input token i's own span, or the location of input token i
// with the call site's resolution. One more kind has no number of its own:
// located where one span is, names resolving as in another (a site or an
// input token's own span); the wire defines a handle for each such span
// that the output uses.
class SpanId {
 public:
  // The number of the wire, taken as it is.
  constexpr explicit SpanId(u32 raw) noexcept : raw_(raw) {}
  // The number of the wire; for a span resolved as another
  // (resolved_elsewhere), the handle of where it is located.
  constexpr u32 raw() const noexcept { return raw_; }

  // Input token i's own span.
  static constexpr SpanId of(TokenId i) noexcept { return SpanId(i.index() + kFirstInput); }

  // A span located where this one is, whose names resolve as if written at
  // the call site. The two sites are located at the call site: for them, the
  // call site itself.
  constexpr SpanId resolved_at_call_site() const noexcept {
    u32 located = raw_ & ~kCallSiteResolution;
    return located < kFirstInput ? SpanId(QM_SPAN_CALL_SITE) : SpanId(located | kCallSiteResolution);
  }
  // A span located where this one is, whose names resolve as they do in
  // `other`: the compiler reports it here, and looks its names up where
  // `other` was written (a binding that a macro made is found only by a name
  // with its own resolution).
  constexpr SpanId resolved_as(SpanId other) const noexcept {
    SpanId located(raw_ & ~kCallSiteResolution);
    SpanId resolution = other.resolution();
    if (resolution == SpanId(QM_SPAN_CALL_SITE)) return located.resolved_at_call_site();
    if (resolution == located) return located;
    located.as_ = resolution.raw_;
    return located;
  }
  // Whether the span is of that kind.
  constexpr bool resolves_at_call_site() const noexcept { return (raw_ & kCallSiteResolution) != 0; }
  // Whether names in the span resolve as in another span than the one it is
  // located at, other than the call site: then resolution() is that span.
  constexpr bool resolved_elsewhere() const noexcept { return as_ != kOwnResolution; }
  // The span whose names resolve as this one's do: the call site, a site or
  // an input token's own span.
  constexpr SpanId resolution() const noexcept {
    return resolved_elsewhere() ? SpanId(as_) : resolves_at_call_site() ? SpanId(QM_SPAN_CALL_SITE) : SpanId(raw_);
  }
  // The input token the span is located at; kNoToken for the two sites.
  constexpr TokenId token() const noexcept {
    u32 located = raw_ & ~kCallSiteResolution;
    return located < kFirstInput ? kNoToken : TokenId(located - kFirstInput);
  }

  friend constexpr bool operator==(SpanId a, SpanId b) noexcept { return a.raw_ == b.raw_ && a.as_ == b.as_; }
  friend constexpr bool operator!=(SpanId a, SpanId b) noexcept { return !(a == b); }

  // Input token i has the handle i + kFirstInput, and the flag marks the call
  // site's resolution, so input tokens are fewer than the flag:
  // kMaxInputTokens at most.
  static constexpr u32 kFirstInput = QM_SPAN_FIRST_INPUT;
  static constexpr u32 kCallSiteResolution = QM_SPAN_CALL_SITE_RESOLUTION;

 private:
  static constexpr u32 kOwnResolution = 0xffffffffu;
  u32 raw_;
  // The handle of the span whose resolution this one takes, when that is
  // neither its own nor the call site's (raw_ then has no flag).
  u32 as_ = kOwnResolution;
};

inline constexpr SpanId kCallSite{QM_SPAN_CALL_SITE};
inline constexpr SpanId kMixedSite{QM_SPAN_MIXED_SITE};
inline constexpr u32 kMaxInputTokens = QM_MAX_INPUT_TOKENS;

}  // namespace qm
