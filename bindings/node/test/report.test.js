// SPDX-License-Identifier: MIT
'use strict';
// Reading a report: the library's documents, those of a newer library, and
// documents that are no report. No library is needed here.

const assert = require('node:assert/strict');
const { describe, test } = require('node:test');

const fs = require('node:fs');
const path = require('node:path');

const { Likelihood, Report, ReportError, parseReport } = require('..');
const { offeredInterfaces } = require('../lib/vocabulary');
const { SOURCE } = require('./helpers');

const EVIDENCE = { source: 'cpu', category: 'guest', vendor: 'kvm', weight: 95, detail: 'KVMKVMKVM' };
const PROBE = { source: 'cpu', status: 'ok' };

/** A report the library could write, with `changes` over it (a value of
 * undefined drops the member). */
function document(changes = {}) {
  const base = {
    schema_version: 1,
    module_version: '1.0.0',
    vm_score: 95,
    vm_likelihood: 'very_likely',
    hypervisors: ['kvm'],
    containers: [],
    compatibility_layers: [],
    host_hypervisors: [],
    cloud_providers: [],
    evidence: [EVIDENCE],
    probes: [PROBE],
    duration_us: 420,
  };
  return JSON.stringify({ ...base, ...changes });
}

describe('documents the library writes', () => {
  test('a report reads into typed fields and writes back byte for byte', () => {
    const text = document({
      evidence: [EVIDENCE, { ...EVIDENCE, source: 'firmware', vendor: 'unknown', detail: 'a\u00ff"\\\u0001b' }],
    }).replace('\u00ff', '\\u00ff');
    const report = Report.fromJson(text);
    assert.equal(report.schemaVersion, 1);
    assert.equal(report.moduleVersion, '1.0.0');
    assert.equal(report.score, 95);
    assert.equal(report.likelihood, Likelihood.VERY_LIKELY);
    assert.deepEqual(report.hypervisors, ['kvm']);
    assert.equal(report.evidence[1].detail, 'a\u00ff"\\\u0001b');
    assert.equal(report.durationUs, 420);
    assert.equal(report.toJson(), text);
    assert.deepEqual(JSON.parse(JSON.stringify(report)), JSON.parse(text));
  });

  test('members in any order, whitespace between tokens, bytes as well as text', () => {
    const reordered = JSON.stringify(Object.fromEntries(Object.entries(JSON.parse(document())).reverse()), null, 2);
    const expected = Report.fromJson(document());
    assert.deepEqual(Report.fromJson(reordered), expected);
    assert.deepEqual(Report.fromJson(Buffer.from(reordered)), expected);
    assert.deepEqual(Report.fromObject(JSON.parse(reordered)), expected);
    assert.equal(parseReport, Report.fromJson);
  });

  test('the verdict: isVirtualMachine from "likely" up', () => {
    const cases = [
      ['very_likely', 90, true], ['likely', 70, true], ['possible', 69, false],
      ['not_detected', 0, false], ['unknown', 0, false],
    ];
    for (const [word, score, expected] of cases) {
      const report = Report.fromJson(document({ vm_likelihood: word, vm_score: score }));
      assert.equal(report.isVirtualMachine, expected, word);
    }
  });
});

test('the machine is its own hypervisor, as the shared cases say', () => {
  const shared = JSON.parse(fs.readFileSync(path.join(SOURCE, 'doc', 'machine_hypervisor.json'), 'utf8'));
  assert.deepEqual(offeredInterfaces, shared.offered_interfaces);
  for (const { hypervisors, machine } of shared.cases) {
    const report = Report.fromJson(document({ hypervisors }));
    assert.equal(report.machineHypervisor, machine || null, JSON.stringify(hypervisors));
    assert.equal(report.machine, machine || 'vm-other', JSON.stringify(hypervisors));
  }
  const host = { hypervisors: [], host_hypervisors: ['hyperv'], vm_score: 0, vm_likelihood: 'not_detected' };
  assert.equal(Report.fromJson(document(host)).machine, 'hyperv');
  assert.equal(Report.fromJson(document({ ...host, host_hypervisors: [] })).machine, 'none');
});

describe('likelihoods', () => {
  const order = [Likelihood.UNKNOWN, Likelihood.NOT_DETECTED, Likelihood.POSSIBLE, Likelihood.LIKELY,
    Likelihood.VERY_LIKELY];

  test('compare by strength, weakest first', () => {
    for (let i = 0; i < order.length; i++) {
      for (let j = 0; j < order.length; j++) {
        assert.equal(order[i] < order[j], i < j, `${order[i]} < ${order[j]}`);
        assert.equal(order[i] >= order[j], i >= j, `${order[i]} >= ${order[j]}`);
      }
    }
    assert.deepEqual([...order].reverse().sort(Likelihood.compare), order);
  });

  test('are one instance per word, and their word as text', () => {
    assert.equal(Likelihood.of('likely'), Likelihood.LIKELY);
    assert.equal(Report.fromJson(document({ vm_likelihood: 'likely', vm_score: 80 })).likelihood, Likelihood.LIKELY);
    assert.equal(`${Likelihood.NOT_DETECTED}`, 'not_detected');
    assert.ok(Likelihood.LIKELY == 'likely');
    assert.equal(JSON.stringify({ l: Likelihood.POSSIBLE }), '{"l":"possible"}');
    assert.deepEqual([Likelihood.UNKNOWN.strength, Likelihood.VERY_LIKELY.strength], [0, 4]);
    assert.throws(() => new Likelihood('likely'), TypeError);
  });

  test('a word a newer library adds reads, but has no place in the order', () => {
    const newer = Report.fromJson(document({ vm_likelihood: 'almost_certain', vm_score: 99 })).likelihood;
    assert.equal(newer.word, 'almost_certain');
    assert.equal(newer.isKnown, false);
    assert.equal(newer.strength, null);
    assert.equal(newer, Likelihood.of('almost_certain'));
    assert.throws(() => newer < Likelihood.LIKELY, TypeError);
    assert.throws(() => [newer, Likelihood.LIKELY].sort(Likelihood.compare), TypeError);
  });
});

describe('a newer library\'s report', () => {
  test('keeps added members at each level and new words, and writes them back', () => {
    const text = document({
      evidence: [{ ...EVIDENCE, source: 'gpu', category: 'emulator', confidence: { low: 1, high: [2, 3] } }],
      probes: [{ ...PROBE, status: 'partial', took_us: 12 }],
      accelerators: ['tpu'],
      '__proto__': { polluted: true },
    }).replace('"accelerators"', '"__proto__":{"polluted":true},"accelerators"');
    const report = Report.fromJson(text);
    assert.equal(report.evidence[0].source, 'gpu');
    assert.equal(report.evidence[0].category, 'emulator');
    assert.deepEqual(report.evidence[0].extra, { confidence: { low: 1, high: [2, 3] } });
    assert.equal(report.probes[0].status, 'partial');
    assert.deepEqual(report.probes[0].extra, { took_us: 12 });
    assert.deepEqual(Object.keys(report.extra), ['__proto__', 'accelerators']);
    assert.deepEqual(report.extra.accelerators, ['tpu']);
    assert.equal(Object.getPrototypeOf(report.extra), Object.prototype);
    assert.equal({}.polluted, undefined);
    assert.ok(Object.isFrozen(report.extra.accelerators) && Object.isFrozen(report.evidence[0].extra.confidence));
    assert.equal(report.toJson(), text);
  });
});

describe('documents that are no report', () => {
  // [what, the document's text, the member named (null: the document's own)]
  const cases = [
    ['not JSON', '{"schema_version":1,', null],
    ['text after the document', `${document()} {}`, null],
    ['a character outside ASCII', document({ module_version: '1.0.0\u00e9' }), null],
    ['not an object', '[]', null],
    ['nested too deeply', `${'['.repeat(5000)}${']'.repeat(5000)}`, null],
    ['a member missing', document({ probes: undefined }), 'probes'],
    ['a member of a finding missing', document({ evidence: [{ ...EVIDENCE, detail: undefined }] }), 'evidence[0].detail'],
    ['a member repeated', document().replace('"vm_score":95', '"vm_score":95,"vm_score":95'), 'vm_score'],
    ['a member of a probe repeated', document().replace('"status":"ok"', '"status":"ok","status":"ok"'),
      'probes[0].status'],
    ['a repeat inside an added member', document().replace(/}$/, ',"added":{"a":1,"a":2}}'), 'added.a'],
    ['another schema', document({ schema_version: 2 }), 'schema_version'],
    ['a schema version as text', document({ schema_version: '1' }), 'schema_version'],
    ['a version that is not MAJOR.MINOR.PATCH', document({ module_version: '1.0' }), 'module_version'],
    ['a score as text', document({ vm_score: '95' }), 'vm_score'],
    ['a score that is no integer', document({ vm_score: 94.5 }), 'vm_score'],
    ['a score above 99', document({ vm_score: 100 }), 'vm_score'],
    ['a score below 0', document({ vm_score: -1, vm_likelihood: 'unknown' }), 'vm_score'],
    ['a likelihood that does not go with the score', document({ vm_likelihood: 'possible' }), 'vm_likelihood'],
    ['a likelihood that is no word', document({ vm_likelihood: 'Very Likely' }), 'vm_likelihood'],
    ['a likelihood that is no string', document({ vm_likelihood: 4 }), 'vm_likelihood'],
    ['a vendor list that is no array', document({ containers: 'docker' }), 'containers'],
    ['a vendor that is no string', document({ cloud_providers: [1] }), 'cloud_providers[0]'],
    ['"unknown" in a vendor list', document({ hypervisors: ['kvm', 'unknown'] }), 'hypervisors[1]'],
    ['a vendor named twice', document({ host_hypervisors: ['xen', 'xen'] }), 'host_hypervisors[1]'],
    ['a character beyond \\u00ff', document({ hypervisors: ['kvm\u0100'] }).replace('\u0100', '\\u0100'),
      'hypervisors[0]'],
    ['a finding that is no object', document({ evidence: [[]] }), 'evidence[0]'],
    ['a source that is no word', document({ evidence: [{ ...EVIDENCE, source: 'CPU' }] }), 'evidence[0].source'],
    ['a weight as a boolean', document({ evidence: [{ ...EVIDENCE, weight: true }] }), 'evidence[0].weight'],
    ['a weight beyond 32 bits', document({ evidence: [{ ...EVIDENCE, weight: 2 ** 31 }] }), 'evidence[0].weight'],
    ['a detail longer than 160 bytes', document({ evidence: [{ ...EVIDENCE, detail: 'x'.repeat(161) }] }),
      'evidence[0].detail'],
    ['a status that is no string', document({ probes: [{ ...PROBE, status: null }] }), 'probes[0].status'],
    ['probes that are no array', document({ probes: {} }), 'probes'],
    ['a negative duration', document({ duration_us: -1 }), 'duration_us'],
    ['a duration beyond 2^53 - 1', document({ duration_us: 2 ** 53 }), 'duration_us'],
  ];
  for (const [what, text, member] of cases) {
    test(what, () => {
      assert.throws(() => Report.fromJson(text), (error) => {
        assert.ok(error instanceof ReportError, `${error}`);
        assert.equal(error.name, 'ReportError');
        assert.equal(error.member, member, error.message);
        if (member !== null) assert.ok(error.message.startsWith(`${member}: `), error.message);
        return true;
      });
    });
  }

  test('bytes outside ASCII, and values that are no document', () => {
    assert.throws(() => Report.fromJson(Buffer.from([0x7b, 0xc3, 0xa9])), /byte outside ASCII at offset 1/);
    assert.throws(() => Report.fromJson(42), TypeError);
    assert.throws(() => Report.fromObject(null), ReportError);
  });

  test('an error message cuts a long value short', () => {
    assert.throws(() => Report.fromJson(document({ vm_score: 'x'.repeat(100000) })), (error) => {
      assert.ok(error.message.length < 100, error.message);
      return true;
    });
  });
});
