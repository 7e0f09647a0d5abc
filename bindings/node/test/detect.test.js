// SPDX-License-Identifier: MIT
'use strict';
// Detections with the real liboxa (the one the addon was built against,
// found as the loader finds it: test.sh names its folder).

const assert = require('node:assert/strict');
const { describe, test } = require('node:test');

const oxa = require('..');
const packageJson = require('../package.json');

function assertReport(report) {
  assert.ok(report instanceof oxa.Report);
  assert.ok(Object.isFrozen(report));
  assert.equal(report.schemaVersion, 1);
  assert.equal(report.moduleVersion, oxa.version());
  assert.ok(Number.isInteger(report.score) && report.score >= 0 && report.score <= 99);
  assert.ok(report.likelihood instanceof oxa.Likelihood && report.likelihood.isKnown);
  assert.equal(report.isVirtualMachine, report.score >= 70);
  for (const list of ['hypervisors', 'containers', 'compatibilityLayers', 'hostHypervisors', 'cloudProviders']) {
    assert.ok(Array.isArray(report[list]) && Object.isFrozen(report[list]), list);
    for (const vendor of report[list]) assert.equal(typeof vendor, 'string');
  }
  assert.ok(report.probes.length > 0);
  for (const probe of report.probes) {
    assert.ok(probe instanceof oxa.Probe);
    assert.ok(oxa.vocabulary.sources.includes(probe.source), probe.source);
    assert.ok(oxa.vocabulary.statuses.includes(probe.status), probe.status);
    assert.deepEqual(probe.extra, {});
  }
  for (const finding of report.evidence) {
    assert.ok(finding instanceof oxa.Evidence);
    assert.ok(oxa.vocabulary.sources.includes(finding.source), finding.source);
    assert.ok(oxa.vocabulary.categories.includes(finding.category), finding.category);
    assert.ok(Number.isInteger(finding.weight));
    assert.ok(finding.detail.length <= 160);
  }
  assert.ok(Number.isInteger(report.durationUs) && report.durationUs >= 0);
  assert.deepEqual(report.extra, {});
}

describe('a detection with the real library', () => {
  test('version() is the package version, as the library and its reports say', () => {
    assert.equal(oxa.version(), packageJson.version);
  });

  test('detect() resolves to a typed report', async () => {
    const pending = oxa.detect();
    assert.ok(pending instanceof Promise);
    assertReport(await pending);
  });

  test('detectSync() returns a typed report', () => {
    assertReport(oxa.detectSync());
  });

  test('detectJson() and its sync variant give the document, which reads back byte for byte', async () => {
    for (const document of [await oxa.detectJson(), oxa.detectJsonSync()]) {
      assert.equal(typeof document, 'string');
      assert.match(document, /^\{"schema_version":1,"module_version":"[0-9.]+","vm_score":[0-9]+,/);
      assert.match(document, /^[\x20-\x7e]*$/);
      const report = oxa.Report.fromJson(document);
      assertReport(report);
      assert.equal(report.toJson(), document);
    }
  });

  test('many detections at once each settle with a report of their own', async () => {
    const runs = await Promise.all(
      Array.from({ length: 64 }, (_, i) => (i % 2 ? oxa.detect() : oxa.detectJson().then(oxa.parseReport))),
    );
    assert.equal(new Set(runs).size, runs.length);
    runs.forEach(assertReport);
  });
});
