// SPDX-License-Identifier: MIT
'use strict';
// The package as a user gets it: `npm pack`, then `npm install --offline`
// of the tarball in a fresh folder with an empty npm cache, which builds the
// addon there; then the README's example runs against that install.

const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { after, before, describe, test } = require('node:test');

const { PACKAGE, buildFake, readmeBlocks, runNode } = require('./helpers');
const packageJson = require('../package.json');

const DOCUMENT = JSON.stringify({
  schema_version: 1, module_version: '1.0.0', vm_score: 99, vm_likelihood: 'very_likely',
  hypervisors: ['kvm', 'qemu'], containers: [], compatibility_layers: [], host_hypervisors: [],
  cloud_providers: [], evidence: [
    { source: 'cpu', category: 'guest', vendor: 'kvm', weight: 95, detail: 'KVMKVMKVM' },
    { source: 'firmware', category: 'guest', vendor: 'qemu', weight: 85, detail: 'QEMU' },
  ], probes: [{ source: 'cpu', status: 'ok' }], duration_us: 7,
});

/** npm with its own empty cache in `folder`, and none of the settings the
 * npm running these tests passes down to its scripts (its prefix among
 * them), but the headers' folder for node-gyp. */
function npm(args, cwd, cache) {
  const env = Object.fromEntries(Object.entries(process.env).filter(([name]) => !/^npm_/i.test(name)));
  if (process.env.npm_config_nodedir) env.npm_config_nodedir = process.env.npm_config_nodedir;
  Object.assign(env, { npm_config_cache: cache, npm_config_update_notifier: 'false' });
  const npmCli = process.env.npm_execpath;
  const [command, prefix] = npmCli && npmCli.endsWith('.js') ? [process.execPath, [npmCli]] : ['npm', []];
  const done = spawnSync(command, [...prefix, ...args, '--no-audit', '--no-fund'],
    { cwd, env, encoding: 'utf8', timeout: 300000 });
  assert.equal(done.status, 0, `npm ${args.join(' ')}:\n${done.stdout}\n${done.stderr}`);
  return done.stdout;
}

describe('the packed package', () => {
  let folder;
  let consumer;
  let files;
  let example;

  before(() => {
    folder = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'oxa-node-pack-'));
    const cache = path.join(folder, 'cache');
    const [packed] = JSON.parse(npm(['pack', '--json', '--pack-destination', folder], PACKAGE, cache));
    files = packed.files.map((file) => file.path);
    assert.equal(packed.filename, `oxa-${packageJson.version}.tgz`);
    consumer = path.join(folder, 'consumer');
    fs.mkdirSync(consumer);
    fs.writeFileSync(path.join(consumer, 'package.json'), '{"name": "consumer", "private": true}\n');
    npm(['install', '--offline', path.join(folder, packed.filename)], consumer, cache);
    const blocks = readmeBlocks('js');
    assert.equal(blocks.length, 1, 'one JavaScript example in the README\'s "Consumers"');
    [example] = blocks;
  });
  after(() => fs.rmSync(folder, { recursive: true, force: true }));

  test('is version 1.0.0 of oxa, the library\'s version, and holds what a build needs, no tests', () => {
    const cmake = fs.readFileSync(path.join(PACKAGE, '..', '..', 'CMakeLists.txt'), 'utf8');
    assert.equal(packageJson.version, cmake.match(/project\(oxa VERSION ([0-9.]+)/)[1]);
    for (const file of ['package.json', 'index.js', 'index.d.ts', 'binding.gyp', 'src/addon.cpp', 'lib/report.js',
      'node_modules/node-addon-api/napi.h']) {
      assert.ok(files.includes(file), `${file} in ${files}`);
    }
    assert.deepEqual(files.filter((file) => /^(test|build)\//.test(file)), []);
  });

  test('installs offline and builds its addon in the fresh folder', () => {
    const installed = path.join(consumer, 'node_modules', 'oxa');
    assert.ok(fs.existsSync(path.join(installed, 'build', 'Release', 'oxa.node')));
    const done = runNode("const oxa = require('oxa'); console.log(require.resolve('oxa'), oxa.version())", {}, consumer);
    assert.equal(done.status, 0, done.stderr);
    assert.equal(done.stdout, `${path.join(fs.realpathSync(installed), 'index.js')} ${packageJson.version}\n`);
  });

  test('runs the README\'s example with the real library', () => {
    const done = runNode(example, {}, consumer);
    assert.equal(done.status, 0, done.stderr);
    assert.equal(done.stderr, '');
    assert.match(done.stdout, /^(very_likely|likely|possible|not_detected|unknown) \(score [0-9]+\)\n/);
  });

  test('runs the README\'s example: the verdict, each finding, or the failure in one line', (t) => {
    const fake = buildFake();
    t.after(() => fs.rmSync(fake, { recursive: true, force: true }));
    const done = runNode(example, { LD_LIBRARY_PATH: fake, OXA_FAKE_DOCUMENT: DOCUMENT }, consumer);
    assert.equal(done.status, 0, done.stderr);
    assert.equal(done.stdout, 'very_likely (score 99)\n  cpu: kvm weighs 95\n  firmware: qemu weighs 85\n');
    const failed = runNode(example, { LD_LIBRARY_PATH: fake, OXA_FAKE_STATUS: '3' }, consumer);
    assert.equal(failed.status, 1);
    assert.equal(failed.stdout, '');
    assert.match(failed.stderr, /^no verdict: oxa_detect_json failed with status 3 \(internal failure\)\n/);
  });
});
