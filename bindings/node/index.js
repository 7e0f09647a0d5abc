// SPDX-License-Identifier: MIT
'use strict';
// liboxa for Node.js: whether this process runs in a virtual machine, under
// a hypervisor or in a container. README.md of liboxa, "Consumers", and
// index.d.ts document it.

const errors = require('./lib/errors');
const native = require('./lib/native');
const { Evidence, Likelihood, Probe, Report, parseReport } = require('./lib/report');
const vocabulary = require('./lib/vocabulary');

/** Runs one detection off the main thread; resolves to the Report. */
async function detect() {
  return Report.fromJson(await native.detectJson());
}

/** Runs one detection on the calling thread, which waits for the probes. */
function detectSync() {
  return Report.fromJson(native.detectJsonSync());
}

module.exports = {
  detect,
  detectSync,
  detectJson: native.detectJson,
  detectJsonSync: native.detectJsonSync,
  version: native.version,
  parseReport,
  Report,
  Evidence,
  Probe,
  Likelihood,
  vocabulary,
  ...errors,
};
