// SPDX-License-Identifier: MIT
#include "dump_format.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>

#include "capture/inputs.h"
#include "core/json_report.h"
#include "json_text.h"

namespace oxa::tool {
namespace {

using capture::CpuidRecord;
using capture::kDumpVersion;
using capture::LinuxRecord;
using capture::PathAnswer;
using capture::PropertyRecord;
using capture::SysctlRecord;
using capture::WindowsRecord;
namespace member = capture::member;
using capture::info;
using capture::Input;
using capture::input_of;
using capture::InputRow;

// Lowercase hexadecimal digits indexed by a nibble's value, so hex_bytes writes the byte 0xAB as
// "ab".
constexpr char kDigits[] = "0123456789abcdef";

// The padded form always shows eight digits, as the register values use ("0x0000000d"); the
// unpadded form shows as few as needed ("0xd"), as leaf and subleaf use. Sixteen bytes hold "0x",
// eight digits and the NUL.
std::string hex32(std::uint32_t value, bool padded) {
  char text[16];
  std::snprintf(text, sizeof text, padded ? "0x%08x" : "0x%x", static_cast<unsigned>(value));
  return text;
}

// Always four digits after "0x": 0x1 becomes "0x0001". Seven characters plus the NUL fit the
// eight-byte buffer.
std::string hex16(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(value));
  return text;
}

// Two lowercase digits per byte, high nibble first, with no prefix or separator: the bytes 0x0a
// 0xff give "0aff", and empty input gives "". Reader::bytes reads this form back.
std::string hex_bytes(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // The cast to unsigned char comes before the shift, so a char with its high bit set indexes
    // 8..15 of kDigits rather than a negative position.
    const auto b = static_cast<unsigned char>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
  }
  return out;
}

// Adds a member the object does not have yet.
void put(Json& object, std::string key, Json value) { add_member(object, std::move(key), std::move(value)); }

// Leaf and subleaf are written unpadded and the four registers padded. Reader::hex_word accepts
// any width from one digit up to eight, so both forms read back.
Json cpuid_json(const CpuidRecord& r) {
  Json out = Json::object();
  put(out, member::leaf, hex32(r.leaf, false));
  put(out, member::subleaf, hex32(r.subleaf, false));
  put(out, member::eax, hex32(r.regs.eax, true));
  put(out, member::ebx, hex32(r.regs.ebx, true));
  put(out, member::ecx, hex32(r.regs.ecx, true));
  put(out, member::edx, hex32(r.regs.edx, true));
  return out;
}

// The value member is always written, as 0 when the read failed. Reader::sysctl looks at value
// only when read is true.
Json sysctl_json(const SysctlRecord& r) {
  Json out = Json::object();
  put(out, member::name, r.name);
  put(out, member::read, r.read);
  put(out, member::value, r.read ? r.value : 0);
  return out;
}

// The members after key and kind depend on the kind. A string carries converted, and its bytes as
// hex only when converted. Data carries length, and hex only when bytes were kept. Absent and
// other carry nothing more, which matches what Reader::property expects.
Json property_json(const PropertyRecord& p) {
  Json out = Json::object();
  put(out, member::key, std::string(key_name(p.key)));
  put(out, member::kind, std::string(capture::value_kind_name(p.kind)));
  if (p.kind == ValueKind::string) {
    put(out, member::converted, p.converted);
    if (p.converted) put(out, member::hex, hex_bytes(p.bytes));
  } else if (p.kind == ValueKind::data) {
    put(out, member::length, p.length);
    if (p.has_bytes) put(out, member::hex, hex_bytes(p.bytes));
  }
  return out;
}

Json pci_function_json(const PciFunction& f) {
  Json out = Json::object();
  put(out, member::vendor, hex16(f.vendor));
  put(out, member::device, hex16(f.device));
  put(out, member::subsystem_vendor, hex16(f.subsystem_vendor));
  put(out, member::subsystem, hex16(f.subsystem));
  return out;
}

// Service and properties are written together, and only when service holds an answer.
// pci_functions appears only when the question was asked. A dump with neither gives an empty
// registry object.
Json registry_json(const Dump& dump) {
  Json out = Json::object();
  if (dump.service) {
    put(out, member::service, *dump.service);
    Json properties = Json::array();
    for (const PropertyRecord& p : dump.properties) properties.push_back(property_json(p));
    put(out, member::properties, std::move(properties));
  }
  // null where the registry could not be asked.
  if (dump.pci_asked) {
    // Stays null when the question was asked but produced no list; the reader then sets pci_asked
    // and leaves pci_functions empty.
    Json functions = nullptr;
    if (dump.pci_functions) {
      functions = Json::array();
      for (const PciFunction& f : *dump.pci_functions) functions.push_back(pci_function_json(f));
    }
    put(out, member::pci_functions, std::move(functions));
  }
  return out;
}

// The flat list of timestamps is grouped in fours. A count that is not a multiple of four leaves a
// short final group: ten timestamps give groups of 4, 4 and 2. Reader::timing accepts a short
// group only in last place and flattens the groups back.
Json timing_json(const Dump& dump) {
  Json samples = Json::array();
  for (std::size_t i = 0; i < dump.timestamps.size(); i += 4) {
    Json sample = Json::array();
    for (std::size_t j = i; j < i + 4 && j < dump.timestamps.size(); ++j)
      sample.push_back(dump.timestamps[j]);
    samples.push_back(std::move(sample));
  }
  Json out = Json::object();
  put(out, member::samples, std::move(samples));
  // The timing record is written only when the dump holds one; samples are always written, as []
  // when there are none.
  if (dump.timing) {
    Json record = Json::object();
    put(record, member::available, dump.timing->available);
    put(record, member::valid, dump.timing->valid);
    put(record, member::cycles_over_baseline, dump.timing->cycles_over_baseline);
    put(out, member::record, std::move(record));
  }
  return out;
}

// One answer of a Linux path question, by the shape of its answer.
Json answer_json(const PathAnswer<PathKind>& a) {
  Json entry = Json::object();
  put(entry, member::path, a.path);
  put(entry, member::kind, std::string(capture::path_kind_name(a.answer)));
  return entry;
}

// Text answers: read is always present, and hex only when a text was read, so an empty text gives
// read true with hex "".
Json answer_json(const PathAnswer<std::optional<std::string>>& a) {
  Json entry = Json::object();
  put(entry, member::path, a.path);
  put(entry, member::read, a.answer.has_value());
  if (a.answer) put(entry, member::hex, hex_bytes(*a.answer));
  return entry;
}

// The answer of a question asked once, with a text or nothing.
Json text_answer_json(const std::optional<std::string>& text) {
  // An empty text and a missing text differ here: the first gives read true with hex "", the
  // second gives read false.
  Json answer = Json::object();
  put(answer, member::read, text.has_value());
  if (text) put(answer, member::hex, hex_bytes(*text));
  return answer;
}

// Only sections with content are written: documented only when true, each question's list only
// when it holds entries, and kernel_release only when it was asked. The macro below expands once
// for each question that OXA_LINUX_PATH_QUESTIONS lists.
Json linux_json(const LinuxRecord& signs) {
  Json out = Json::object();
  if (signs.documented) put(out, member::documented, true);
  // A question's list only where it was asked.
  const auto answers = [&](const char* name, const auto& asked) {
    // An empty list is left out, so reading such a dump back gives an empty list again.
    if (asked.empty()) return;
    Json list = Json::array();
    for (const auto& a : asked) list.push_back(answer_json(a));
    put(out, name, std::move(list));
  };
// Of each question's macro arguments, only the record field, which is also the member's name, is
// used here.
#define OXA_WRITE_ANSWERS_(method, Answer, answers_of, ...) answers(member::answers_of, signs.answers_of);
  OXA_LINUX_PATH_QUESTIONS(OXA_WRITE_ANSWERS_)
#undef OXA_WRITE_ANSWERS_
  if (signs.release_asked) put(out, member::kernel_release, text_answer_json(signs.kernel_release));
  return out;
}

Json windows_json(const WindowsRecord& windows) {
  Json out = Json::object();
  if (windows.documented) put(out, member::documented, true);
// Each question's field name serves both as the WindowsRecord member and as the JSON member name.
// The bound `most` is ignored here and used only when reading.
#define OXA_WRITE_WINDOWS_ANSWER_(method, most) \
  if (windows.method.asked) put(out, member::method, text_answer_json(windows.method.text));
  OXA_WINDOWS_QUESTIONS(OXA_WRITE_WINDOWS_ANSWER_)
#undef OXA_WRITE_WINDOWS_ANSWER_
  return out;
}

// Uses append_escaped for the bytes between the quotes, so keys and values escape alike.
void quoted(std::string& out, std::string_view text) {
  out += '"';
  append_escaped(out, text);
  out += '"';
}

// The dump's layout: a container that holds a container puts each member or
// item on a line of its own, indented two spaces a level; any other is
// written on one line, with ", " and ": " between its parts. Strings keep
// every byte, as the report does: printable ASCII as itself, the rest as
// \u00XX (nlohmann's dump() writes \n for a newline and refuses bytes that
// are not UTF-8).
void layout(std::string& out, const Json& value, std::size_t indent) {
  // Strings bypass the library's dump() so that every byte is written in the report's escaping.
  if (value.is_string()) {
    quoted(out, value.get_ref<const std::string&>());
    return;
  }
  // Numbers, booleans and null print through the library's dump().
  if (!value.is_structured()) {
    out += value.dump();
    return;
  }
  const bool object = value.is_object();
  // A single structured child is enough to put every child on its own line: {"a": 1, "b": [2]}
  // spreads over lines, while [1, 2] stays "[1, 2]". An empty container has no children, so it
  // prints as {} or [].
  const bool lines = std::any_of(value.begin(), value.end(), [](const Json& v) { return v.is_structured(); });
  out += object ? '{' : '[';
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (it != value.begin()) out += ',';
    if (lines) {
      out += '\n';
      // Children sit two spaces deeper than the line that holds the container's closing bracket.
      out.append(indent + 2, ' ');
    } else if (it != value.begin()) {
      out += ' ';
    }
    if (object) {
      quoted(out, it.key());
      out += ": ";
    }
    layout(out, *it, indent + 2);
  }
  // The closing bracket gets its own line, at the container's indent, only in the multiline form.
  if (lines) {
    out += '\n';
    out.append(indent, ' ');
  }
  out += object ? '}' : ']';
}

// --- Reading ---

// A member's name as the reader's errors quote it: 'name'.
std::string quoted_name(std::string_view member) {
  std::string text = "'";
  text += member;
  text += '\'';
  return text;
}

// A value from the dump as an error quotes it: 'value', cut to its first 37
// bytes and "..." where it is longer than 40, so that a hostile value of
// megabytes makes no line of megabytes.
std::string quoted_value(std::string_view value) {
  // A value of exactly 40 bytes is shown whole. A value of 41 bytes shows its first 37 bytes plus
  // "...", 40 characters between the quotes. The bytes are copied without escaping.
  constexpr std::size_t kShown = 40;
  constexpr std::size_t kKept = kShown - 3;
  std::string text = "'";
  text += value.size() <= kShown ? value : value.substr(0, kKept);
  if (value.size() > kShown) text += "...";
  text += '\'';
  return text;
}

// A member of something the error names: "registry 'service'".
std::string named(std::string_view where, std::string_view member) {
  std::string text(where);
  text += ' ';
  return text + quoted_name(member);
}

// Record i of a question's answers: "cpuid entry 3".
std::string entry(Input input, std::size_t i) {
  // The noun comes from the input's table row and the index counts from 0, as each_object passes
  // it.
  std::string text(info(input).entry);
  text += ' ';
  return text + std::to_string(i);
}

// The bytes of a string value (read_json has decoded its escapes).
const std::string& string_of(const Json& string) { return string.get_ref<const std::string&>(); }

// The member of `all` whose name is `word`, as the writer names it.
template <class Enum, std::size_t N, class Name>
std::optional<Enum> word_of(std::string_view word, const Enum (&all)[N], Name name) {
  // A linear search for the first enumerator whose written name equals the word exactly; case
  // matters. It returns nullopt when none matches.
  for (const Enum e : all) {
    if (name(e) == word) return e;
  }
  return std::nullopt;
}
template <class Enum, std::size_t N>
std::optional<Enum> word_of(std::string_view word, const capture::NamedEnumerator<Enum> (&all)[N]) {
  // The same search over a table of value-and-name pairs, for enums whose names are kept in a
  // table.
  for (const auto& [value, name] : all) {
    if (name == word) return value;
  }
  return std::nullopt;
}

// Reads sections of the parsed JSON into a Dump. Each method returns false on failure, so callers
// chain them with || and && and stop at the first fault. Only the first message is kept, in error.
class Reader {
 public:
  // Empty while no check has failed; read_dump returns it as the message.
  std::string error;

  // Keeps the first, most specific message: outer callers that fail in turn do not overwrite it.
  // It always returns false so it can be returned directly.
  bool fail(std::string what) {
    if (error.empty()) error = std::move(what);
    return false;
  }

  // A missing member and a member of the wrong JSON type give distinct messages, both naming
  // `where`.
  bool expect(const Json* v, Json::value_t kind, const std::string& where, const char* what) {
    if (v == nullptr) return fail(where + " is missing");
    if (v->type() != kind) return fail(where + " is not " + what);
    return true;
  }

  // "0x" and 1 to as many hexadecimal digits as the word has.
  template <class Word>
  bool hex_word(const Json& object, std::string_view key, const std::string& where, Word& out) {
    // Hex digits the word can hold: 8 for a uint32_t, 4 for a uint16_t. This local kDigits hides
    // the file-level digit table.
    constexpr std::size_t kDigits = 2 * sizeof(Word);
    const std::string name = where + " '" + std::string(key) + "'";
    const auto not_hex = [&] {
      return fail(name + " is not a " + std::to_string(8 * sizeof(Word)) + "-bit hex number (0x and 1 to " +
                  std::to_string(kDigits) + " digits)");
    };
    const Json* v = find_member(object, key);
    if (!expect(v, Json::value_t::string, name, "a string")) return false;
    const std::string& t = string_of(*v);
    // The string must be "0x" or "0X" followed by 1 to kDigits characters: for 32 bits, "0x1" up
    // to "0x12345678" pass, while "0x" and "0x123456789" are refused before parsing.
    if (t.size() < 3 || t.size() > 2 + kDigits || t[0] != '0' || (t[1] != 'x' && t[1] != 'X'))
      return not_hex();
    const auto [end, ec] = std::from_chars(t.data() + 2, t.data() + t.size(), out, 16);
    // Requiring `end` to reach the string's end refuses trailing non-hex text such as "0x1g",
    // which from_chars would otherwise stop at quietly.
    if (ec != std::errc() || end != t.data() + t.size()) return not_hex();
    return true;
  }

  // The value must have the integer type and lie within [min, max] inclusive. `out` changes only
  // on success, and the message quotes the offending value.
  bool number(const Json* v, const std::string& name, std::int64_t min, std::int64_t max, std::int64_t& out) {
    if (!expect(v, Json::value_t::number_integer, name, "a number")) return false;
    const auto value = v->get<std::int64_t>();
    if (value < min || value > max) return fail(name + " is out of range (" + std::to_string(value) + ")");
    out = value;
    return true;
  }

  bool flag(const Json* v, const std::string& name, bool& out) {
    if (!expect(v, Json::value_t::boolean, name, "true or false")) return false;
    out = v->get<bool>();
    return true;
  }

  // Each pair of hex digits, in either case, becomes one byte: "0aFF" gives 0x0a 0xff, and ""
  // gives no bytes. `out` is cleared first, so a failure part way leaves it holding the bytes
  // decoded so far.
  bool bytes(const Json* v, const std::string& name, std::string& out) {
    if (!expect(v, Json::value_t::string, name, "a string")) return false;
    const std::string& t = string_of(*v);
    if (t.size() % 2 != 0) return fail(name + " has an odd number of hex digits");
    out.clear();
    out.reserve(t.size() / 2);
    for (std::size_t i = 0; i < t.size(); i += 2) {
      unsigned byte = 0;
      const auto [end, ec] = std::from_chars(t.data() + i, t.data() + i + 2, byte, 16);
      // Each pair is parsed on its own two-character window; the end check refuses a pair like
      // "0g", where only one digit parses.
      if (ec != std::errc() || end != t.data() + i + 2) return fail(name + " is not hex digits");
      out += static_cast<char>(byte);
    }
    return true;
  }

  // A missing member returns nullptr without an error. A present non-array returns nullptr and
  // records one. Callers tell the two cases apart with error.empty().
  const Json* array(const Json& object, std::string_view key) {
    const Json* v = find_member(object, key);
    if (v != nullptr && !v->is_array()) {
      // Appended, not concatenated: g++ 12 at -O3 misreads "'" + std::string
      // as an overlapping copy (-Wrestrict).
      std::string what = "'";
      what += key;
      fail(what + "' is not an array");
      return nullptr;
    }
    return v;
  }

  // Each entry of a list, an object, handed to `read` with the name an
  // error gives it ("cpuid entry 3"); false at the first that fails.
  template <class Read>
  bool each_object(const Json& list, Input input, Read read) {
    // Entries are numbered from 0 in messages. Entries read before a failure stay in the caller's
    // containers.
    for (std::size_t i = 0; i < list.size(); ++i) {
      const Json& e = list[i];
      const std::string where = entry(input, i);
      if (!e.is_object()) return fail(where + " is not an object");
      if (!read(e, where)) return false;
    }
    return true;
  }

  // Records are appended in the dump's order. A missing list leaves dump.cpuid empty and is not an
  // error.
  bool cpuid(const Json& root, Dump& dump) {
    const Json* list = array(root, member::cpuid);
    if (list == nullptr) return error.empty();
    return each_object(*list, Input::cpuid, [&](const Json& e, const std::string& where) {
      CpuidRecord r;
      if (!hex_word(e, member::leaf, where, r.leaf) || !hex_word(e, member::subleaf, where, r.subleaf) ||
          !hex_word(e, member::eax, where, r.regs.eax) || !hex_word(e, member::ebx, where, r.regs.ebx) ||
          !hex_word(e, member::ecx, where, r.regs.ecx) || !hex_word(e, member::edx, where, r.regs.edx)) {
        return false;
      }
      dump.cpuid.push_back(r);
      return true;
    });
  }

  bool sysctl(const Json& root, Dump& dump) {
    const Json* list = array(root, member::sysctl);
    if (list == nullptr) return error.empty();
    // Errors name entries by the kernel_flag input's noun, though the member is sysctl.
    return each_object(*list, Input::kernel_flag, [&](const Json& e, const std::string& where) {
      SysctlRecord r;
      const Json* name = find_member(e, member::name);
      if (!expect(name, Json::value_t::string, named(where, member::name), "a string")) return false;
      r.name = string_of(*name);
      if (!flag(find_member(e, member::read), named(where, member::read), r.read)) return false;
      // value is required and range-checked only when read is true; otherwise r.value keeps its
      // default.
      if (r.read) {
        std::int64_t value = 0;
        if (!number(find_member(e, member::value), named(where, member::value),
                    std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
                    value)) {
          return false;
        }
        // The range check above keeps the value within int32_t, so the narrowing leaves it
        // unchanged.
        r.value = static_cast<std::int32_t>(value);
      }
      dump.sysctl.push_back(std::move(r));
      return true;
    });
  }

  // A registry value by its kind: nothing more for "absent" and "other".
  bool property(const Json& e, const std::string& where, PropertyRecord& p) {
    // The key must be one of kIdentityKeys, matched by the name key_name gives it. An unrecognised
    // key fails before any other member is looked at.
    const Json* key = find_member(e, member::key);
    if (!expect(key, Json::value_t::string, named(where, member::key), "a string")) return false;
    const std::optional<RegistryKey> known =
        word_of(string_of(*key), kIdentityKeys, [](RegistryKey k) { return key_name(k); });
    if (!known) return fail(where + " has an unknown key");
    p.key = *known;
    // Later messages name the value by the key's text, for example the registry value noun
    // followed by the quoted key.
    const std::string name = named(info(Input::registry_value).entry, string_of(*key));
    const Json* kind = find_member(e, member::kind);
    if (!expect(kind, Json::value_t::string, named(name, member::kind), "a string")) return false;
    const std::optional<ValueKind> value_kind = word_of(string_of(*kind), capture::kValueKinds);
    if (!value_kind) return fail(name + " has an unknown kind " + quoted_value(string_of(*kind)));
    p.kind = *value_kind;
    switch (p.kind) {
      case ValueKind::string:
        return string_value(e, name, p);
      case ValueKind::data:
        return data_value(e, name, p);
      case ValueKind::absent:
      case ValueKind::other:
        break;
    }
    return true;
  }

  // A string value: its text where it was converted (the default).
  bool string_value(const Json& e, const std::string& name, PropertyRecord& p) {
    // converted defaults to true when the member is missing. Only an explicit false skips the
    // text.
    p.converted = true;
    if (const Json* c = find_member(e, member::converted);
        c != nullptr && !flag(c, named(name, member::converted), p.converted)) {
      return false;
    }
    if (!p.converted) return true;
    if (!bytes(find_member(e, member::hex), named(name, member::hex), p.bytes)) return false;
    p.has_bytes = true;
    // What a conversion into the buffer gives: text up to its NUL.
    if (p.bytes.find('\0') != std::string::npos) return fail(named(name, member::hex) + " holds a NUL byte");
    // The bytes must leave room for the terminating NUL: a buffer of N bytes takes at most N-1.
    if (p.bytes.size() >= kIdentityBufferSize) {
      return fail(named(name, member::hex) + " is longer than " + std::to_string(kIdentityBufferSize - 1) +
                  " bytes");
    }
    return true;
  }

  // A data value: its length, its bytes, or both where they agree.
  bool data_value(const Json& e, const std::string& name, PropertyRecord& p) {
    // With only hex present, the length is its byte count. With only length present, bytes stay
    // empty and has_bytes false. With both present, the explicit length wins and is then checked
    // against the bytes.
    const Json* hex = find_member(e, member::hex);
    if (hex != nullptr) {
      if (!bytes(hex, named(name, member::hex), p.bytes)) return false;
      p.has_bytes = true;
    }
    // This default is overwritten below when a length member exists.
    p.length = static_cast<std::int64_t>(p.bytes.size());
    const Json* length = find_member(e, member::length);
    if (length == nullptr && hex == nullptr)
      return fail(name + " has neither " + quoted_name(member::length) + " nor " + quoted_name(member::hex));
    if (length != nullptr &&
        !number(length, named(name, member::length), std::numeric_limits<std::int64_t>::min(),
                std::numeric_limits<std::int64_t>::max(), p.length)) {
      return false;
    }
    // The probe reads exactly that many bytes: they must all be there.
    if (data_length_is_read(p.length) && p.bytes.size() != static_cast<std::size_t>(p.length)) {
      // For example, a length of 4 with hex "0a0b" fails with "reports 4 bytes but holds 2", as
      // long as data_length_is_read(4) holds.
      return fail(name + " reports " + std::to_string(p.length) + " bytes but holds " +
                  std::to_string(p.bytes.size()));
    }
    return true;
  }

  // A dump without them was taken before runs asked for them; null: the
  // registry could not be asked. No registry lists more than its bound.
  bool pci_functions(const Json& registry, Dump& dump) {
    // Three states: a missing member leaves pci_asked false; null sets pci_asked and leaves no
    // list; an array sets both.
    const Json* list = find_member(registry, member::pci_functions);
    if (list == nullptr) return true;
    dump.pci_asked = true;
    if (list->is_null()) return true;
    const std::string name = named(member::registry, member::pci_functions);
    if (!list->is_array()) return fail(name + " is not an array or null");
    // The size bound is checked before any entry is parsed, so an oversized list is refused
    // without reading its entries.
    if (list->size() > kMaxPciFunctions) {
      return fail(name + " holds more than " + std::to_string(kMaxPciFunctions) + " functions");
    }
    // Functions are collected locally and stored in the dump only when every entry parsed.
    PciFunctions functions;
    const bool read = each_object(*list, Input::pci_functions, [&](const Json& e, const std::string& where) {
      PciFunction f;
      if (!hex_word(e, member::vendor, where, f.vendor) || !hex_word(e, member::device, where, f.device) ||
          !hex_word(e, member::subsystem_vendor, where, f.subsystem_vendor) ||
          !hex_word(e, member::subsystem, where, f.subsystem)) {
        return false;
      }
      functions.add(f);
      return true;
    });
    if (read) dump.pci_functions = functions;
    return read;
  }

  bool registry(const Json& root, Dump& dump) {
    const Json* reg = find_member(root, member::registry);
    if (reg == nullptr) return true;
    if (!reg->is_object()) return fail(quoted_name(member::registry) + " is not an object");
    // PCI functions are read before service and properties; a failure there stops the whole
    // registry section.
    if (!pci_functions(*reg, dump)) return false;
    if (const Json* service = find_member(*reg, member::service); service != nullptr) {
      bool present = false;
      // The error names the service member through the registry_device input's entry and member
      // names from the input table.
      if (!flag(service, named(info(Input::registry_device).entry, info(Input::registry_device).member),
                present))
        return false;
      dump.service = present;
    }
    const Json* list = find_member(*reg, member::properties);
    if (list == nullptr) return true;
    if (!list->is_array()) return fail(named(member::registry, member::properties) + " is not an array");
    // Each key once: the list never holds more than there are keys.
    return each_object(*list, Input::registry_value, [&](const Json& e, const std::string& where) {
      PropertyRecord p;
      if (!property(e, where, p)) return false;
      // A linear scan for repeats. It stays short because each key may appear only once, so the
      // list never outgrows kIdentityKeys.
      for (const PropertyRecord& seen : dump.properties) {
        if (seen.key == p.key)
          return fail(named(info(Input::registry_value).entry, key_name(p.key)) + " appears twice");
      }
      dump.properties.push_back(std::move(p));
      return true;
    });
  }

  bool timing(const Json& root, Dump& dump) {
    const Json* t = find_member(root, member::timing);
    if (t == nullptr) return true;
    if (!t->is_object()) return fail(quoted_name(member::timing) + " is not an object");
    if (const Json* samples = find_member(*t, member::samples); samples != nullptr) {
      if (!samples->is_array()) return fail(named(member::timing, member::samples) + " is not an array");
      for (std::size_t i = 0; i < samples->size(); ++i) {
        const Json& s = (*samples)[i];
        const std::string where = entry(Input::timestamp, i);
        // Only the last may be short: write_dump groups whatever was read.
        const bool last = i + 1 == samples->size();
        // Every group must be non-empty with at most four ticks, and exactly four unless it is the
        // last. [[1,2,3,4],[5,6]] passes; [[1,2],[3,4,5,6]] fails at entry 0.
        if (!s.is_array() || s.size() > 4 || (s.size() < 4 && !last) || s.empty()) {
          return fail(where + " is not an array of four timestamps");
        }
        for (const Json& tick : s) {
          std::int64_t value = 0;
          // Each tick must be a non-negative integer. The cast to uint64 therefore keeps its
          // value.
          if (!number(&tick, where, 0, std::numeric_limits<std::int64_t>::max(), value)) return false;
          dump.timestamps.push_back(static_cast<std::uint64_t>(value));
        }
      }
    }
    if (const Json* r = find_member(*t, member::record); r != nullptr) {
      if (!r->is_object()) return fail(named(member::timing, member::record) + " is not an object");
      // All three record members are required once the record is present. cycles_over_baseline
      // cannot be negative.
      Timing record;
      std::int64_t cycles = 0;
      const std::string where = std::string(member::timing) + ' ' + member::record;
      if (!flag(find_member(*r, member::available), named(where, member::available), record.available) ||
          !flag(find_member(*r, member::valid), named(where, member::valid), record.valid) ||
          !number(find_member(*r, member::cycles_over_baseline), named(where, member::cycles_over_baseline),
                  0, std::numeric_limits<std::int64_t>::max(), cycles)) {
        return false;
      }
      record.cycles_over_baseline = static_cast<std::uint64_t>(cycles);
      dump.timing = record;
    }
    return true;
  }

  // A path as the probes name one: absolute, no NUL, no longer than a path
  // the system takes.
  bool sign_path(const Json& entry, const std::string& where, std::string& out) {
    // Errors name the path under the entry, for example an entry noun and index followed by
    // 'path'.
    const Json* path = find_member(entry, member::path);
    if (!expect(path, Json::value_t::string, named(where, member::path), "a string")) return false;
    out = string_of(*path);
    // An empty path, one not starting with '/', and one containing a NUL byte are all refused with
    // the same message.
    if (out.empty() || out.front() != '/' || out.find('\0') != std::string::npos) {
      return fail(where + " 'path' is not an absolute path");
    }
    if (out.size() > kMaxPathBytes) {
      return fail(where + " 'path' is longer than " + std::to_string(kMaxPathBytes) + " bytes");
    }
    return true;
  }

  // One answer of a Linux path question, by the shape of its answer.
  bool answer(const Json& e, const std::string& where, std::size_t /*most*/, PathAnswer<PathKind>& a) {
    // Only the kind word matters here; `most` bounds text answers only.
    const Json* kind = find_member(e, member::kind);
    if (!expect(kind, Json::value_t::string, named(where, member::kind), "a string")) return false;
    const std::optional<PathKind> known = word_of(string_of(*kind), capture::kPathKinds);
    if (!known) return fail(where + " has an unknown kind " + quoted_value(string_of(*kind)));
    a.answer = *known;
    return true;
  }

  // A text: none longer than an answer of the system can be.
  bool answer(const Json& e, const std::string& where, std::size_t most,
              PathAnswer<std::optional<std::string>>& a) {
    // read false leaves the answer nullopt. A text must not exceed the question's `most` bytes.
    bool read = false;
    if (!flag(find_member(e, member::read), named(where, member::read), read)) return false;
    if (!read) return true;
    std::string text;
    if (!bytes(find_member(e, member::hex), named(where, member::hex), text)) return false;
    if (text.size() > most) return fail(where + " holds more than " + std::to_string(most) + " bytes");
    a.answer = std::move(text);
    return true;
  }

  // The answers of a Linux path question, each path once.
  template <class Answer>
  bool answers(const Json& signs, PathQuestion question, std::vector<PathAnswer<Answer>>& out) {
    // `most` comes from kPathQuestions at the question's enumerator index. The JSON member name
    // comes from the question's input row.
    const Input input = input_of(question);
    const std::size_t most = kPathQuestions[static_cast<std::size_t>(question)].most;
    const char* section = info(input).member;
    const Json* list = find_member(signs, section);
    if (list == nullptr) return true;
    if (!list->is_array()) return fail(named(member::linux_signs, section) + " is not an array");
    // The repeat check runs only after every entry has parsed, so a malformed entry is reported
    // before a duplicate path.
    return each_object(*list, input,
                       [&](const Json& e, const std::string& where) {
                         PathAnswer<Answer> a;
                         if (!sign_path(e, where, a.path) || !answer(e, where, most, a)) return false;
                         out.push_back(std::move(a));
                         return true;
                       }) &&
           each_path_once(input, out);
  }

  // The first entry that repeats an earlier one's path, found by sorting
  // (n log n, and no hash an adversary can make collide).
  template <class Answer>
  bool each_path_once(Input input, const std::vector<PathAnswer<Answer>>& answers) {
    // Sorts indices rather than entries, so answers keep their order and the indices still name
    // dump positions.
    std::vector<std::size_t> order(answers.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // By path, and in the dump's order among equal paths.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      const int by_path = answers[a].path.compare(answers[b].path);
      return by_path < 0 || (by_path == 0 && a < b);
    });
    std::size_t first = answers.size();
    for (std::size_t i = 1; i < order.size(); ++i) {
      // After sorting, equal paths sit next to each other in dump order, so each non-first
      // occurrence is a repeat. For paths /b,/a,/b,/a the sorted order is 1,3,0,2, the repeats are
      // 3 and 2, and entry 2 is reported as repeating '/b'.
      if (answers[order[i]].path == answers[order[i - 1]].path) first = std::min(first, order[i]);
    }
    if (first == answers.size()) return true;
    return fail(entry(input, first) + " repeats " + quoted_value(answers[first].path));
  }

  // Whether a section was written by hand from a documented layout: its
  // "documented" flag, false where it has none.
  bool documented(const Json& section, const char* name, bool& out) {
    // A missing flag leaves `out` unchanged; LinuxRecord and WindowsRecord start with it false.
    const Json* flagged = find_member(section, member::documented);
    return flagged == nullptr || flag(flagged, named(name, member::documented), out);
  }

  bool linux_signs(const Json& root, Dump& dump) {
    const Json* signs = find_member(root, member::linux_signs);
    if (signs == nullptr) return true;
    if (!signs->is_object()) return fail(quoted_name(member::linux_signs) + " is not an object");
    // The record is built locally and stored only after every question parsed.
    LinuxRecord record;
    if (!documented(*signs, member::linux_signs, record.documented)) return false;
#define OXA_READ_ANSWERS_(method, Answer, answers_of, ...) \
  if (!answers(*signs, PathQuestion::method, record.answers_of)) return false;
    OXA_LINUX_PATH_QUESTIONS(OXA_READ_ANSWERS_)
#undef OXA_READ_ANSWERS_
    if (!text_answer(*signs, Input::kernel_release, std::numeric_limits<std::size_t>::max(),
                     record.release_asked, record.kernel_release))
      return false;
    dump.linux_signs = std::move(record);
    return true;
  }

  // The answer of a question asked once, with a text of at most `most`
  // bytes or nothing: {"read": ..., "hex": ...} at the question's place in
  // `section`. Not there: not asked.
  bool text_answer(const Json& section, Input input, std::size_t most, capture::OnceAnswer& out) {
    // Forwards a OnceAnswer's asked flag and text to the overload below.
    return text_answer(section, input, most, out.asked, out.text);
  }
  bool text_answer(const Json& section, Input input, std::size_t most, bool& asked,
                   std::optional<std::string>& out) {
    // The input's row gives the member to look up, plus the section and entry nouns used in
    // messages.
    const InputRow& row = info(input);
    const Json* answer = find_member(section, row.member);
    if (answer == nullptr) return true;
    if (!answer->is_object()) return fail(named(row.section, row.member) + " is not an object");
    bool read = false;
    if (!flag(find_member(*answer, member::read), named(row.entry, member::read), read)) return false;
    // asked is set once the read flag has parsed, so an answer with read false still counts as
    // asked.
    asked = true;
    if (!read) return true;
    std::string text;
    if (!bytes(find_member(*answer, member::hex), named(row.entry, member::hex), text)) return false;
    if (text.size() > most)
      return fail(std::string(row.entry) + " holds more than " + std::to_string(most) + " bytes");
    out = std::move(text);
    return true;
  }

  bool windows(const Json& root, Dump& dump) {
    const Json* section = find_member(root, member::windows);
    if (section == nullptr) return true;
    if (!section->is_object()) return fail(quoted_name(member::windows) + " is not an object");
    // This check relies on linux_signs being read before windows, which read_dump's order ensures.
    if (dump.linux_signs)
      return fail("a dump holds " + quoted_name(member::linux_signs) + " or " + quoted_name(member::windows) +
                  ", not both");
    WindowsRecord record;
    if (!documented(*section, member::windows, record.documented)) return false;
// Each question's `most` bounds the length of its text.
#define OXA_READ_WINDOWS_ANSWER_(method, most) \
  if (!text_answer(*section, Input::method, most, record.method)) return false;
    OXA_WINDOWS_QUESTIONS(OXA_READ_WINDOWS_ANSWER_)
#undef OXA_READ_WINDOWS_ANSWER_
    dump.windows = std::move(record);
    return true;
  }

  // Readings must be non-negative and never decrease. Equal readings pass: [5,5,9] is accepted,
  // while [5,4] fails at entry 1.
  bool clock(const Json& root, Dump& dump) {
    const Json* list = array(root, member::clock_ns);
    if (list == nullptr) return error.empty();
    for (std::size_t i = 0; i < list->size(); ++i) {
      std::int64_t value = 0;
      // Non-negative, as a steady clock reads: the run's difference of two
      // readings then cannot overflow.
      if (!number(&(*list)[i], entry(Input::clock_reading, i), 0, std::numeric_limits<std::int64_t>::max(),
                  value)) {
        return false;
      }
      // A steady clock never goes back; a run's duration is never negative.
      if (!dump.clock.empty() && value < dump.clock.back()) {
        return fail(entry(Input::clock_reading, i) + " is earlier than the one before it");
      }
      dump.clock.push_back(value);
    }
    return true;
  }
};

}  // namespace

std::string write_dump(const Dump& dump) {
  // The JSON tree is handed to dismantle when doc leaves scope, whether write_dump returns or an
  // exception leaves early.
  struct Document {
    Json json = Json::object();
    ~Document() { dismantle(json); }
  } doc;
  put(doc.json, member::dump_version, kDumpVersion);
  put(doc.json, member::architecture, std::string(capture::architecture_name(dump.architecture)));
  // cpuid, sysctl, registry, timing and clock_ns are always written, as empty containers when
  // there is nothing in them. linux_signs, windows and report appear only when present.
  Json cpuid = Json::array();
  for (const CpuidRecord& r : dump.cpuid) cpuid.push_back(cpuid_json(r));
  put(doc.json, member::cpuid, std::move(cpuid));
  Json sysctl = Json::array();
  for (const SysctlRecord& r : dump.sysctl) sysctl.push_back(sysctl_json(r));
  put(doc.json, member::sysctl, std::move(sysctl));
  put(doc.json, member::registry, registry_json(dump));
  put(doc.json, member::timing, timing_json(dump));
  put(doc.json, member::clock_ns, dump.clock);
  if (dump.linux_signs) put(doc.json, member::linux_signs, linux_json(*dump.linux_signs));
  if (dump.windows) put(doc.json, member::windows, windows_json(*dump.windows));
  // The report is stored as a string member and written with the same byte escaping as every other
  // string.
  if (dump.report) put(doc.json, member::report, *dump.report);

  std::string out;
  layout(out, doc.json, 0);
  // The dump ends with one newline after the root's closing brace.
  return out + '\n';
}

// Checks run in a fixed order: JSON syntax and size, a root object, the exact version, the
// architecture, then each section, and the report last. The result holds either a dump or the
// first error message.
DumpRead read_dump(std::string_view text) {
  const JsonRead read = read_json(text, capture::kDumpMembers);
  // A document with too many values is reported apart from other parse faults.
  if (read.fault == JsonRead::Fault::too_many) {
    return {std::nullopt, "more than " + std::to_string(kMaxJsonValues) + " JSON values"};
  }
  if (read.fault != JsonRead::Fault::none) {
    return {std::nullopt, "not valid JSON (numbers must be integers of at most 64 bits)"};
  }
  const Json& root = read.value;
  if (!root.is_object()) return {std::nullopt, "not a dump: not a JSON object"};
  const Json* version = find_member(root, member::dump_version);
  if (version == nullptr) return {std::nullopt, "not a dump: no " + quoted_name(member::dump_version)};
  // The version must be an integer equal to kDumpVersion. No other version is read, older or
  // newer.
  if (!version->is_number_integer() || version->get<std::int64_t>() != kDumpVersion) {
    return {std::nullopt, "not a dump this tool reads: " + quoted_name(member::dump_version) + " is not " +
                              std::to_string(kDumpVersion)};
  }

  Reader reader;
  Dump dump;
  // Dumps from before arm64 name no architecture: they are x86-64's.
  if (const Json* architecture = find_member(root, member::architecture); architecture != nullptr) {
    const std::optional<Architecture> known =
        architecture->is_string() ? word_of(string_of(*architecture), capture::kArchitectures) : std::nullopt;
    if (known) dump.architecture = *known;
    if (!known) {
      std::string names;
      // The message lists every known name joined by " or ".
      for (const auto& a : capture::kArchitectures) {
        names += names.empty() ? "" : " or ";
        names += a.name;
      }
      return {std::nullopt, quoted_name(member::architecture) + " is not " + names};
    }
  }
  // The order matters: windows comes after linux_signs so that the check for both sections sees
  // the Linux record. Short-circuiting stops at the first failure, and reader.error holds its
  // message.
  if (!reader.cpuid(root, dump) || !reader.sysctl(root, dump) || !reader.registry(root, dump) ||
      !reader.timing(root, dump) || !reader.clock(root, dump) || !reader.linux_signs(root, dump) ||
      !reader.windows(root, dump)) {
    return {std::nullopt, reader.error};
  }
  if (const Json* report = find_member(root, member::report); report != nullptr) {
    // The report is optional. When present it must be a string, and it is kept byte for byte as
    // read_json decoded it.
    if (!report->is_string()) return {std::nullopt, quoted_name(member::report) + " is not a string"};
    dump.report = string_of(*report);
  }
  return {std::move(dump), {}};
}

}  // namespace oxa::tool
