// SPDX-License-Identifier: MIT
#include "probes/windows_container_probe.h"

#include <string>
#include <string_view>

#include "core/vocabulary.h"

namespace oxa {

namespace {

struct AccountRow {
  std::string_view account;
  VendorWord vendor;
  std::string_view whose;
};

constexpr AccountRow kAccounts[] = {
    {"ContainerAdministrator", container_vendors::windows_container,
     "a Windows container image's administrator"},
    {"ContainerUser", container_vendors::windows_container, "a Windows container image's user"},
    {"WDAGUtilityAccount", container_vendors::windows_sandbox, "Windows Sandbox's user"},
};

}  // namespace

void detect_container(Result& result, const WindowsContainerSigns& signs) {
  result.probe(sources::container, signs.user_name ? statuses::ok : statuses::unavailable);
  if (!signs.user_name) return;
  const std::string account = lower(*signs.user_name);
  for (const AccountRow& row : kAccounts) {
    if (account != lower(row.account)) continue;
    std::string detail = "runs as ";
    detail += row.account;
    detail += ", ";
    detail += row.whose;
    result.add(sources::container, categories::container, row.vendor, weights::circumstantial, detail);
    return;
  }
}

}  // namespace oxa
