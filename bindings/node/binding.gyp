# SPDX-License-Identifier: MIT
# The addon, built at install by node-gyp against the installed liboxa,
# which pkg-config finds (oxa.pc; PKG_CONFIG_PATH for another prefix).
# NAPI_VERSION 8 (Node.js 12.22, 14.17, 15.12 and later): one binary serves
# every later Node.js.
{
  "targets": [
    {
      "target_name": "oxa",
      "sources": ["src/addon.cpp"],
      "include_dirs": [
        "<!(node -p \"require('node-addon-api').include_dir\")",
        "<!@(pkg-config --variable=includedir oxa)"
      ],
      "defines": ["NAPI_VERSION=8", "NAPI_DISABLE_CPP_EXCEPTIONS", "NODE_ADDON_API_DISABLE_DEPRECATED"],
      "cflags_cc": ["-Wall", "-Wextra", "-Wpedantic"],
      "libraries": ["<!@(pkg-config --libs oxa)"],
      "conditions": [
        ["OS == 'mac'", {
          # The library's install name is @rpath/liboxa.1.dylib: the addon
          # carries the folder it was built against as its run path.
          "xcode_settings": {
            "OTHER_LDFLAGS": ["-Wl,-rpath,<!(pkg-config --variable=libdir oxa)"]
          }
        }]
      ]
    }
  ]
}
