// SPDX-License-Identifier: MIT
#include "core/json_report.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "core/assessment.h"
#include "core/version.h"

namespace oxa {
namespace {

bool needs_unicode_escape(unsigned char b) { return b < 0x20 || b >= 0x7F; }

// Appends `text` escaped to a std::string or a Cursor (append_escaped).
template <class Out>
void escape_into(Out& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b == '"' || b == '\\') {
      out += '\\';
      out += c;
    } else if (needs_unicode_escape(b)) {
      const char escape[] = {'\\', 'u', '0', '0', kHex[b >> 4], kHex[b & 0xF]};
      out.append(escape, sizeof escape);
    } else {
      out += c;
    }
  }
}

// Writes into room the caller sized, such as the host's block, and never
// past its end: what would not fit is dropped, so a size reckoned short
// cuts the document instead of writing over memory.
class Cursor {
 public:
  Cursor(char* begin, std::size_t size) noexcept : begin_(begin), at_(begin), end_(begin + size) {}

  Cursor& operator+=(char c) noexcept {
    if (at_ != end_) *at_++ = c;
    return *this;
  }
  Cursor& operator+=(std::string_view text) noexcept {
    append(text.data(), text.size());
    return *this;
  }
  void append(const char* text, std::size_t size) noexcept {
    const std::size_t kept = std::min(size, static_cast<std::size_t>(end_ - at_));
    at_ = std::copy_n(text, kept, at_);
  }
  [[nodiscard]] std::size_t written() const noexcept { return static_cast<std::size_t>(at_ - begin_); }

 private:
  char* begin_;
  char* at_;
  char* end_;
};

// Decimal integers take at most 20 characters (INT64_MIN).
constexpr std::size_t kMaxDecimal = 20;

// The characters of an object with these keys and no values: braces,
// quoted keys, colons and the commas between members. Keys are plain
// identifiers, so no key needs an escape.
template <std::size_t N>
constexpr std::size_t object_size(const std::array<const char*, N>& keys) {
  std::size_t n = 2 + (N - 1);
  for (const char* key : keys) n += std::char_traits<char>::length(key) + 3;
  return n;
}

// The values of the members around the vendor lists, each under the name
// of its member, so that the member lists write them.
struct Verdict {
  std::int64_t schema_version;
  std::string_view module_version;
  std::int64_t vm_score;
  std::string_view vm_likelihood;
};
struct Record {
  const std::vector<Evidence>& evidence;
  const std::vector<Probe>& probes;
  std::int64_t duration_us;
};

// The number of characters write_value adds, for each kind of value.
std::size_t value_size(std::int64_t value) {
  char digits[kMaxDecimal];
  return static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
}
std::size_t value_size(std::string_view text) { return escaped_size(text) + 2; }

std::size_t value_size(const Evidence& e) {
  std::size_t n = object_size(kEvidenceMembers);
#define OXA_MEMBER_SIZE_(name) n += value_size(e.name);
  OXA_EVIDENCE_MEMBERS(OXA_MEMBER_SIZE_)
#undef OXA_MEMBER_SIZE_
  return n;
}

std::size_t value_size(const Probe& p) {
  std::size_t n = object_size(kProbeMembers);
#define OXA_MEMBER_SIZE_(name) n += value_size(p.name);
  OXA_PROBE_MEMBERS(OXA_MEMBER_SIZE_)
#undef OXA_MEMBER_SIZE_
  return n;
}

template <class Item>
std::size_t value_size(const std::vector<Item>& items) {
  std::size_t n = 2 + (items.empty() ? 0 : items.size() - 1);
  for (const Item& item : items) n += value_size(item);
  return n;
}

void write_value(Cursor& out, std::int64_t value) {
  char digits[kMaxDecimal];
  auto* const end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, static_cast<std::size_t>(end - digits));
}

void write_value(Cursor& out, std::string_view text) {
  out += '"';
  escape_into(out, text);
  out += '"';
}

void write_value(Cursor& out, const Evidence& e);
void write_value(Cursor& out, const Probe& p);

template <class Item>
void write_value(Cursor& out, const std::vector<Item>& items) {
  out += '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i != 0) out += ',';
    write_value(out, items[i]);
  }
  out += ']';
}

// Writes one member; `separator` opens the object before the first member
// and becomes the comma between the others.
template <class Value>
void write_member(Cursor& out, char& separator, const char* key, const Value& value) {
  out += separator;
  separator = ',';
  out += '"';
  out += key;
  out += "\":";
  write_value(out, value);
}

void write_value(Cursor& out, const Evidence& e) {
  char separator = '{';
#define OXA_WRITE_MEMBER_(name) write_member(out, separator, #name, e.name);
  OXA_EVIDENCE_MEMBERS(OXA_WRITE_MEMBER_)
#undef OXA_WRITE_MEMBER_
  out += '}';
}

void write_value(Cursor& out, const Probe& p) {
  char separator = '{';
#define OXA_WRITE_MEMBER_(name) write_member(out, separator, #name, p.name);
  OXA_PROBE_MEMBERS(OXA_WRITE_MEMBER_)
#undef OXA_WRITE_MEMBER_
  out += '}';
}

}  // namespace

std::size_t escaped_size(std::string_view text) noexcept {
  std::size_t n = 0;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    n += needs_unicode_escape(b) ? 6 : (b == '"' || b == '\\') ? 2 : 1;
  }
  return n;
}

void append_escaped(std::string& out, std::string_view text) { escape_into(out, text); }

JsonReport::JsonReport(const Result& result, std::int64_t duration_us)
    : result_(result), duration_us_(duration_us), assessment_(assess(result)) {
  const Assessment& a = assessment_;
  const Verdict verdict{kSchemaVersion, kVersion, a.score, a.likelihood};
  const Record record{result.evidence, result.probes, duration_us};
  size_ = object_size(kReportMembers);
#define OXA_MEMBER_SIZE_(name) size_ += value_size(verdict.name);
  OXA_VERDICT_MEMBERS(OXA_MEMBER_SIZE_)
#undef OXA_MEMBER_SIZE_
  for (const auto list : kListMembers) size_ += value_size(a.*list);
#define OXA_MEMBER_SIZE_(name) size_ += value_size(record.name);
  OXA_RECORD_MEMBERS(OXA_MEMBER_SIZE_)
#undef OXA_MEMBER_SIZE_
}

std::size_t JsonReport::write(char* out) const noexcept {
  const Assessment& a = assessment_;
  const Verdict verdict{kSchemaVersion, kVersion, a.score, a.likelihood};
  const Record record{result_.evidence, result_.probes, duration_us_};
  Cursor cursor(out, size_);
  char separator = '{';
#define OXA_WRITE_MEMBER_(name) write_member(cursor, separator, #name, verdict.name);
  OXA_VERDICT_MEMBERS(OXA_WRITE_MEMBER_)
#undef OXA_WRITE_MEMBER_
  for (std::size_t i = 0; i < kVendorLists.size(); ++i) {
    write_member(cursor, separator, kVendorLists[i].name, a.*kListMembers[i]);
  }
#define OXA_WRITE_MEMBER_(name) write_member(cursor, separator, #name, record.name);
  OXA_RECORD_MEMBERS(OXA_WRITE_MEMBER_)
#undef OXA_WRITE_MEMBER_
  cursor += '}';
  return cursor.written();
}

std::string to_json(const Result& result, std::int64_t duration_us) {
  const JsonReport report(result, duration_us);
  std::string out(report.size(), '\0');
  out.resize(report.write(out.data()));
  return out;
}

}  // namespace oxa
