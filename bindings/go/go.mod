// SPDX-License-Identifier: MIT
module liboxa.example/oxa

go 1.19
