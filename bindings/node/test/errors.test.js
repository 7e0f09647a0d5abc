// SPDX-License-Identifier: MIT
'use strict';
// What the package throws when the library fails or is missing: each case
// runs in a child whose loader finds the fake liboxa (test/fake_liboxa.c)
// first, or no liboxa at all. The fake says at exit how many documents it
// handed out and how many came back to oxa_free.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { after, before, describe, test } = require('node:test');

const { buildFake, runNode, temporaryFolder } = require('./helpers');

const REPORT = JSON.stringify({
  schema_version: 1, module_version: '0.0.0', vm_score: 0, vm_likelihood: 'not_detected', hypervisors: [],
  containers: [], compatibility_layers: [], host_hypervisors: [], cloud_providers: [], evidence: [],
  probes: [{ source: 'cpu', status: 'ok' }], duration_us: 1,
});

// Each call of the package, as the child runs it; its outcome printed as
// one JSON line: the error's class, status and member, or what it returned.
const CALLS = `
const oxa = require('.');
const outcome = (value) => value instanceof Error
  ? { error: value.name, status: value.status, member: value.member, isOxa: value instanceof oxa.OxaError }
  : { value: value instanceof oxa.Report ? 'Report' : value };
const settle = (call) => { try { return Promise.resolve(call()).then(outcome, outcome); } catch (e) { return outcome(e); } };
(async () => {
  const calls = { detect: oxa.detect, detectSync: oxa.detectSync, detectJson: oxa.detectJson,
                  detectJsonSync: oxa.detectJsonSync, version: oxa.version };
  const outcomes = {};
  for (const [name, call] of Object.entries(calls)) outcomes[name] = await settle(call);
  outcomes.concurrent = await Promise.all(Array.from({ length: 16 }, () => settle(oxa.detect)));
  console.log(JSON.stringify(outcomes));
})();
`;

function counts(stderr) {
  const line = stderr.match(/^fake liboxa: (\d+) handed out, (\d+) freed, (\d+) foreign$/m);
  assert.ok(line, stderr);
  return { handedOut: Number(line[1]), freed: Number(line[2]), foreign: Number(line[3]) };
}

describe('over a fake liboxa', () => {
  let fake;
  before(() => {
    fake = buildFake();
  });
  after(() => fs.rmSync(fake, { recursive: true, force: true }));

  // [what, OXA_FAKE_STATUS, OXA_FAKE_DOCUMENT, what each detection gives]
  const cases = [
    ['status 2 is a DetectionError with that status', '2', undefined,
      { error: 'DetectionError', status: 2, isOxa: true }],
    ['status 3 is a DetectionError with that status', '3', undefined,
      { error: 'DetectionError', status: 3, isOxa: true }],
    ['status 0 without a document is a DetectionError', '0', undefined,
      { error: 'DetectionError', status: 0, isOxa: true }],
    ['a document that is no report is a ReportError from detect(), text from detectJson()', '0', '{"a":1}',
      { error: 'ReportError', member: 'schema_version', isOxa: true }, { value: '{"a":1}' }],
    ['a document with a byte outside ASCII is a ReportError', '0', `${REPORT.slice(0, -1)}\u00e9}`,
      { error: 'ReportError', member: null, isOxa: true }],
    ['a report reads', '0', REPORT, { value: 'Report' }, { value: REPORT }],
  ];
  for (const [what, status, document, expected, expectedJson = expected] of cases) {
    test(what, () => {
      const env = { LD_LIBRARY_PATH: fake, OXA_FAKE_STATUS: status, OXA_FAKE_DOCUMENT: document };
      const done = runNode(CALLS, env);
      assert.equal(done.status, 0, done.stderr);
      const outcomes = JSON.parse(done.stdout);
      assert.deepEqual(outcomes.detect, expected);
      assert.deepEqual(outcomes.detectSync, expected);
      assert.deepEqual(outcomes.detectJson, expectedJson);
      assert.deepEqual(outcomes.detectJsonSync, expectedJson);
      assert.deepEqual(outcomes.version, { value: '0.0.0' });
      for (const outcome of outcomes.concurrent) assert.deepEqual(outcome, expected);
      // Each document handed out came back to oxa_free exactly once.
      const { handedOut, freed, foreign } = counts(done.stderr);
      assert.equal(handedOut, document === undefined ? 0 : 20);
      assert.deepEqual({ freed, foreign }, { freed: handedOut, foreign: 0 });
    });
  }
});

describe('without liboxa', () => {
  test('each call is a LibraryError naming the library; reading a report needs none', (t) => {
    const empty = temporaryFolder(t);
    const probe = runNode("require('.').version()", { LD_LIBRARY_PATH: empty });
    if (probe.status === 0) {
      t.skip('this system has a liboxa of its own, which the loader finds anyway');
      return;
    }
    const done = runNode(
      `${CALLS.replace('console.log(JSON.stringify(outcomes));',
        "outcomes.message = (() => { try { oxa.version(); } catch (e) { return e.message; } })();" +
        `outcomes.read = outcome(oxa.parseReport(${JSON.stringify(REPORT)}));` +
        'console.log(JSON.stringify(outcomes));')}`,
      { LD_LIBRARY_PATH: empty },
    );
    assert.equal(done.status, 0, done.stderr);
    const outcomes = JSON.parse(done.stdout);
    const missing = { error: 'LibraryError', isOxa: true };
    for (const name of ['detect', 'detectSync', 'detectJson', 'detectJsonSync', 'version']) {
      assert.deepEqual(outcomes[name], missing, name);
    }
    assert.match(outcomes.message, /liboxa \(liboxa\.so\.1\) could not be loaded: .*liboxa\.so\.1/);
    assert.deepEqual(outcomes.read, { value: 'Report' });
  });

  test('a package without its addon says so', (t) => {
    const copy = temporaryFolder(t);
    for (const part of ['index.js', 'lib', 'package.json']) {
      fs.cpSync(path.join(__dirname, '..', part), path.join(copy, part), { recursive: true });
    }
    const done = runNode(CALLS, {}, copy);
    assert.equal(done.status, 0, done.stderr);
    assert.deepEqual(JSON.parse(done.stdout).version, { error: 'LibraryError', isOxa: true });
    const message = runNode("try { require('.').version() } catch (e) { console.log(e.message) }", {}, copy);
    assert.match(message.stdout, /addon .*oxa\.node is missing/);
  });
});
