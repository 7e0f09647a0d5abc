// SPDX-License-Identifier: MIT
'use strict';
// What the tests share: the source tree's places, the fake liboxa, and a
// Node.js child with the environment a test chooses.

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const PACKAGE = path.join(__dirname, '..');
const SOURCE = path.join(PACKAGE, '..', '..');

/** A new folder, removed after the test `t`. */
function temporaryFolder(t) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'oxa-node-'));
  t.after(() => fs.rmSync(folder, { recursive: true, force: true }));
  return folder;
}

/** Builds the fake liboxa (test/fake_liboxa.c) as liboxa.so.1 in a new
 * folder, which it returns. */
function buildFake() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'oxa-node-fake-'));
  const done = spawnSync(
    process.env.CC || 'cc',
    ['-std=c11', '-shared', '-fPIC', '-Wl,-soname,liboxa.so.1', `-I${path.join(SOURCE, 'include')}`,
      '-o', path.join(folder, 'liboxa.so.1'), path.join(__dirname, 'fake_liboxa.c')],
    { encoding: 'utf8' },
  );
  if (done.status !== 0) throw new Error(`cannot build the fake liboxa: ${done.stderr}`);
  return folder;
}

/** Runs `script` in a Node.js child beside the package, with `env` over
 * this process's environment (a value of undefined removes a variable). */
function runNode(script, env = {}, cwd = PACKAGE) {
  const environment = { ...process.env, ...env };
  for (const [name, value] of Object.entries(env)) if (value === undefined) delete environment[name];
  return spawnSync(process.execPath, ['-e', script], { cwd, env: environment, encoding: 'utf8', timeout: 120000 });
}

/** The code blocks of one language in the README's "Consumers" section. */
function readmeBlocks(language) {
  const readme = fs.readFileSync(path.join(SOURCE, 'README.md'), 'utf8');
  const section = readme.split('\n## Consumers\n')[1].split('\n## ')[0];
  return [...section.matchAll(new RegExp(`^\`\`\`${language}\\n([\\s\\S]*?)^\`\`\`$`, 'gm'))].map((m) => m[1]);
}

module.exports = { PACKAGE, SOURCE, buildFake, readmeBlocks, runNode, temporaryFolder };
