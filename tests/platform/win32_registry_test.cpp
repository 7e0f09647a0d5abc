// SPDX-License-Identifier: MIT
// The Windows registry binding over a fake of the Win32 calls: each kind of
// value the BIOS key may hold, hostile ones included, and the key closed
// exactly once.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/windows/registry_win32.h"

namespace oxa {
namespace {

using namespace std::string_view_literals;

constexpr long kFileNotFound = 2;
constexpr long kAccessDenied = 5;
constexpr unsigned long kRegDword = 4;

struct FakeWin32 {
  using Key = void*;
  // A value's answer: a failing status, or its type and bytes.
  // Every field given in each case: g++ 12 at -O3 misreads a defaulted
  // member of a table's aggregate as used uninitialized.
  struct Answer {
    unsigned long type;
    std::string bytes;
    long status;
  };

  long open_key(const wchar_t* path, Key* key) noexcept {
    opened_path = path;
    if (open_status != 0) return open_status;
    ++opened;
    *key = this;
    return 0;
  }
  long query(Key /*key*/, const wchar_t* name, unsigned long* type, unsigned char* data,
             unsigned long* size) noexcept {
    const auto it = values.find(name);
    if (it == values.end()) return kFileNotFound;
    const Answer& a = it->second;
    if (a.status != 0) return a.status;
    *type = a.type;
    // As RegQueryValueExW: the size needed when the buffer is too small.
    const bool fits = a.bytes.size() <= *size;
    *size = static_cast<unsigned long>(a.bytes.size());
    if (!fits) return win32::kErrorMoreData;
    std::memcpy(data, a.bytes.data(), a.bytes.size());
    return 0;
  }
  void close(Key /*key*/) noexcept { ++closed; }

  long open_status = 0;
  std::wstring opened_path;
  std::map<std::wstring, Answer> values;
  int opened = 0;
  int closed = 0;
};

// UTF-16 little-endian bytes of code units.
std::string utf16(std::u16string_view units) {
  std::string bytes;
  for (const char16_t u : units) {
    bytes += static_cast<char>(u & 0xff);
    bytes += static_cast<char>(u >> 8);
  }
  return bytes;
}

TEST(Win32Registry, EachKindOfValue) {
  // The table holds views only: the texts that need building are built
  // before it, so that no row allocates.
  const std::string text_4095 = utf16(std::u16string(4095, u'a'));
  const std::string text_4096 = utf16(std::u16string(4096, u'a'));
  const std::string beyond_buffer(3 * kIdentityBufferSize, 'a');
  const std::string binary_4097(4097, 'x');
  const std::string fits(4095, 'a');
  const struct {
    const char* name;
    unsigned long type;
    std::string_view bytes;  // as stored: UTF-16 for the strings
    long status;
    ValueKind kind;
    bool readable;
    std::string_view text;
  } cases[] = {
      {"a string with its NUL", win32::kRegSz, "V\0M\0\0\0"sv, 0, ValueKind::string, true, "VM"},
      {"a string without its NUL", win32::kRegSz, "Q\0E\0M\0U\0"sv, 0, ValueKind::string, true, "QEMU"},
      {"cut at the first NUL", win32::kRegSz, "X\0\0\0H\0\0\0"sv, 0, ValueKind::string, true, "X"},
      {"an expandable string", win32::kRegExpandSz, "i\0n\0"sv, 0, ValueKind::string, true, "in"},
      {"beyond ASCII", win32::kRegSz, "\xe9\0\xac\x20"sv, 0, ValueKind::string, true, "\xc3\xa9\xe2\x82\xac"},
      {"a surrogate pair", win32::kRegSz, "\x3d\xd8\x00\xde"sv, 0, ValueKind::string, true,
       "\xf0\x9f\x98\x80"},
      {"an unpaired high surrogate", win32::kRegSz, "A\0\x3d\xd8"sv, 0, ValueKind::string, false, ""},
      {"a high surrogate before another unit", win32::kRegSz,
       "\x3d\xd8"
       "B\0"sv,
       0, ValueKind::string, false, ""},
      {"a lone low surrogate", win32::kRegSz, "\x00\xde"sv, 0, ValueKind::string, false, ""},
      {"an odd byte count: the last byte is no unit", win32::kRegSz, "A\0B"sv, 0, ValueKind::string, true,
       "A"},
      {"4095 bytes of UTF-8 fit", win32::kRegSz, text_4095, 0, ValueKind::string, true, fits},
      {"4096 do not", win32::kRegSz, text_4096, 0, ValueKind::string, false, ""},
      {"longer than the buffer", win32::kRegSz, beyond_buffer, 0, ValueKind::string, false, ""},
      {"binary data", win32::kRegBinary, "QEMU"sv, 0, ValueKind::data, true, "QEMU"},
      {"empty binary data", win32::kRegBinary, ""sv, 0, ValueKind::data, false, ""},
      {"binary data of 4097 bytes", win32::kRegBinary, binary_4097, 0, ValueKind::data, false, ""},
      {"a number", kRegDword, "\x01\0\0\0"sv, 0, ValueKind::other, false, ""},
      {"unreadable", win32::kRegSz, ""sv, kAccessDenied, ValueKind::absent, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Win32Registry<FakeWin32> registry;
    registry.values[L"SystemManufacturer"] = {c.type, std::string(c.bytes), c.status};
    {
      const auto device = registry.platform_device();
      ASSERT_TRUE(device);
      const auto value = device.read(RegistryKey::manufacturer);
      const RegistryValue v = value.get();
      EXPECT_EQ(v.kind, c.kind);
      EXPECT_EQ(v.readable, c.readable);
      EXPECT_EQ(v.text, c.text);
      if (c.kind == ValueKind::data) {
        EXPECT_EQ(v.data_length, static_cast<std::int64_t>(c.bytes.size()));
      }
      // A value not there is absent.
      EXPECT_EQ(device.read(RegistryKey::model).get().kind, ValueKind::absent);
    }
    EXPECT_EQ(registry.opened, 1);
    EXPECT_EQ(registry.closed, 1);
  }
}

TEST(Win32Registry, EachKeyByItsValueNameAndNoKeyNoDevice) {
  Win32Registry<FakeWin32> registry;
  registry.values[L"SystemManufacturer"] = {win32::kRegSz, utf16(u"Microsoft Corporation"), 0};
  registry.values[L"SystemProductName"] = {win32::kRegSz, utf16(u"Virtual Machine"), 0};
  registry.values[L"SystemVersion"] = {win32::kRegSz, utf16(u"Hyper-V UEFI Release v4.1"), 0};
  {
    const auto device = registry.platform_device();
    EXPECT_EQ(device.read(RegistryKey::manufacturer).get().text, "Microsoft Corporation");
    EXPECT_EQ(device.read(RegistryKey::model).get().text, "Virtual Machine");
    EXPECT_EQ(device.read(RegistryKey::product_name).get().text, "Hyper-V UEFI Release v4.1");
  }
  EXPECT_EQ(registry.closed, 1);
  EXPECT_EQ(registry.opened_path, L"HARDWARE\\DESCRIPTION\\System\\BIOS");

  Win32Registry<FakeWin32> closed_off;
  closed_off.open_status = kFileNotFound;
  EXPECT_FALSE(closed_off.platform_device());
  EXPECT_EQ(closed_off.closed, 0);
}

// The host name Hyper-V's data exchange leaves: "" where Windows holds
// none, nothing where it cannot be read, the key closed once it was opened.
TEST(Win32Registry, HyperVHostNameReadOrRefused) {
  // Views only in the table, as above.
  const std::string longest = utf16(std::u16string(kHostNameUnits, u'h')) + std::string(2, '\0');
  const std::string longest_text(kHostNameUnits, 'h');
  const std::string no_room_for_nul = utf16(std::u16string(kHostNameUnits + 1, u'h'));
  const std::string beyond = utf16(std::u16string(300, u'h'));
  const std::string host = utf16(u"HV-HOST-07");
  const std::string host_and_nul = host + std::string(2, '\0');
  const std::string umlaut = utf16(u"J\u00fcrgen-PC");
  const std::string unpaired = utf16(u"HV\xd800");
  constexpr long kNoValue = -1;
  const struct {
    const char* name;
    long open_status;
    unsigned long type;
    std::string_view bytes;
    long status;  // kNoValue: no such value
    std::optional<std::string_view> expected;
  } cases[] = {
      {"no key", kFileNotFound, 0, "", 0, ""},
      {"key denied", kAccessDenied, 0, "", 0, std::nullopt},
      {"no value", 0, 0, "", kNoValue, ""},
      {"value denied", 0, 0, "", kAccessDenied, std::nullopt},
      {"a name", 0, win32::kRegSz, host, 0, "HV-HOST-07"},
      {"a name with its NUL", 0, win32::kRegSz, host_and_nul, 0, "HV-HOST-07"},
      {"not ASCII", 0, win32::kRegSz, umlaut, 0, "J\xc3\xbcrgen-PC"},
      {"the longest", 0, win32::kRegSz, longest, 0, longest_text},
      {"one unit longer", 0, win32::kRegSz, no_room_for_nul, 0, std::nullopt},
      {"far longer", 0, win32::kRegSz, beyond, 0, std::nullopt},
      {"unpaired surrogate", 0, win32::kRegSz, unpaired, 0, std::nullopt},
      // Text by the BIOS values' rule.
      {"REG_EXPAND_SZ", 0, win32::kRegExpandSz, host, 0, "HV-HOST-07"},
      {"REG_BINARY", 0, win32::kRegBinary, host, 0, std::nullopt},
      {"REG_DWORD", 0, kRegDword, "\7\0\0\0"sv, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWin32 api;
    api.open_status = c.open_status;
    if (c.status != kNoValue) api.values[L"PhysicalHostName"] = {c.type, std::string(c.bytes), c.status};
    const std::optional<std::string> name = read_hyperv_host_name(api);
    EXPECT_EQ(name, c.expected ? std::optional<std::string>(*c.expected) : std::nullopt);
    EXPECT_EQ(api.opened_path, L"SOFTWARE\\Microsoft\\Virtual Machine\\Guest\\Parameters");
    EXPECT_EQ(api.closed, api.opened);
  }
}

}  // namespace
}  // namespace oxa
