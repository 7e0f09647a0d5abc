// SPDX-License-Identifier: MIT
'use strict';
// index.d.ts compiles under TypeScript's strict checks, and a typed host
// (test/typed_host.ts) type-checks against it.

const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { test } = require('node:test');

const { PACKAGE } = require('./helpers');

test('the declarations type-check with a typed host', (t) => {
  const tsc = path.join(PACKAGE, 'node_modules', 'typescript', 'bin', 'tsc');
  if (!fs.existsSync(tsc)) {
    t.skip('TypeScript (a devDependency) is not installed');
    return;
  }
  const done = spawnSync(process.execPath, [tsc, '--noEmit', '--strict', '--target', 'es2022', '--module', 'node16',
    '--moduleResolution', 'node16',
    path.join(PACKAGE, 'index.d.ts'), path.join(__dirname, 'typed_host.ts')], { encoding: 'utf8' });
  assert.equal(done.status, 0, done.stdout + done.stderr);
});
