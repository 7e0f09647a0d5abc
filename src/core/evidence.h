// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace oxa {

// One weighted finding of a probe. Texts are raw bytes with no encoding.
struct Evidence {
  std::string source;
  std::string category;
  std::string vendor;
  std::string detail;  // at most kMaxDetail bytes
  std::int32_t weight = 0;

  friend bool operator==(const Evidence&, const Evidence&) = default;
};

// How one probe's own attempt went.
struct Probe {
  std::string source;
  std::string status;

  friend bool operator==(const Probe&, const Probe&) = default;
};

// The whole record of one detection run. Probes only append; readers walk
// the arrays directly, in insertion order.
struct Result {
  static constexpr std::size_t kMaxDetail = 160;

  std::vector<Evidence> evidence;
  std::vector<Probe> probes;

  // Records a finding unless one with the same four texts is stored already
  // (the weight is not compared). The detail is cut to kMaxDetail bytes
  // before the comparison. Strong guarantee on allocation failure.
  void add(std::string_view source, std::string_view category, std::string_view vendor, std::int32_t weight,
           std::string_view detail);

  // Records a probe outcome; never deduplicated. Strong guarantee.
  void probe(std::string_view source, std::string_view status);
};

// Text of at most N bytes held in place, for what a probe builds and hands
// on as a view (a finding's detail, the brand string): a temporary string
// longer than the small-string room would cost an allocation each. What
// goes past N bytes is cut.
template <std::size_t N>
class InlineText {
 public:
  InlineText() = default;
  explicit InlineText(std::string_view text) noexcept { *this += text; }
  InlineText& operator=(std::string_view text) noexcept {
    size_ = 0;
    *this += text;
    return *this;
  }

  InlineText& operator+=(std::string_view text) noexcept {
    const std::size_t kept = std::min(text.size(), N - size_);
    std::copy_n(text.data(), kept, text_ + size_);
    size_ += kept;
    return *this;
  }

  [[nodiscard]] std::string_view view() const noexcept { return {text_, size_}; }
  operator std::string_view() const noexcept { return view(); }

 private:
  char text_[N] = {};
  std::size_t size_ = 0;
};

// A finding's detail built in place; cut where add() would cut it.
using Detail = InlineText<Result::kMaxDetail>;

// ASCII-only lower-casing: 'A'-'Z' become 'a'-'z', every other byte is kept.
std::string lower(std::string_view text);

// Byte-exact substring test; an empty needle is found everywhere.
bool contains(std::string_view haystack, std::string_view needle) noexcept;

}  // namespace oxa
