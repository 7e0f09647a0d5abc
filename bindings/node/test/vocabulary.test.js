// SPDX-License-Identifier: MIT
'use strict';
// The package's words (lib/vocabulary.js) against the report's schema, the
// words the tool may print (`oxa-detect --list`) and the declarations
// (index.d.ts), each read as text: a word added on one side alone fails.

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { describe, test } = require('node:test');

const oxa = require('..');
const { PACKAGE, SOURCE } = require('./helpers');

const vocabulary = oxa.vocabulary;
const schema = JSON.parse(fs.readFileSync(path.join(SOURCE, 'doc', 'report.schema.json'), 'utf8'));
const declarations = fs.readFileSync(path.join(PACKAGE, 'index.d.ts'), 'utf8');

/** The words of `export type NAME = "a" | "b";` in the declarations. */
function union(name) {
  const found = declarations.match(new RegExp(`^export type ${name} =([^;]*);`, 'm'));
  assert.ok(found, `no type ${name} in index.d.ts`);
  return [...found[1].matchAll(/"([^"]*)"/g)].map((m) => m[1]);
}

/** The members of `export interface VendorWords` with their types' names. */
function vendorWordTypes() {
  const body = declarations.match(/^export interface VendorWords \{([^}]*)\}/m)[1];
  return [...body.matchAll(/^\s*(\w+): (\w+);$/gm)].map((m) => [m[1], m[2]]);
}

describe('the vocabulary', () => {
  const evidence = schema.$defs.evidence.properties;

  test('is the schema\'s words, in its order', () => {
    assert.deepEqual([...vocabulary.likelihoods].reverse(), schema.properties.vm_likelihood.enum);
    assert.deepEqual(vocabulary.sources, evidence.source.enum);
    assert.deepEqual(vocabulary.sources, schema.$defs.probe.properties.source.enum);
    assert.deepEqual(vocabulary.categories, evidence.category.enum);
    assert.deepEqual(vocabulary.statuses, schema.$defs.probe.properties.status.enum);
  });

  test('has the schema\'s vendor lists, in report order, whose prose names each word', () => {
    const lists = Object.entries(schema.properties).filter(([, v]) => v.$ref === '#/$defs/vendor_list');
    assert.deepEqual(Object.keys(vocabulary.vendors), lists.map(([name]) => name));
    for (const name of ['containers', 'compatibility_layers']) {
      const prose = schema.properties[name].description;
      for (const word of vocabulary.vendors[name]) {
        assert.match(prose, new RegExp(`(^|[ :,])${word}([ ,.]|$)`), `${word} in the schema's ${name}`);
      }
    }
  });

  test('has the vendor words the tool may print, by group', (t) => {
    const tool = process.env.OXA_DETECT || path.join(SOURCE, 'build', 'tool', 'oxa-detect');
    if (!fs.existsSync(tool)) {
      t.skip(`no ${tool} (set OXA_DETECT)`);
      return;
    }
    const groups = execFileSync(tool, ['--list'], { encoding: 'utf8' }).trimEnd().split('\n\n')
      .map((group) => group.split('\n'));
    const [hypervisors, containers, compatibility, clouds, confidential] = groups;
    // "vm-other" is --brief's word for a guest of no named vendor, never a report's.
    assert.deepEqual(vocabulary.vendors.hypervisors, hypervisors.filter((w) => w !== 'vm-other'));
    assert.deepEqual(vocabulary.vendors.host_hypervisors, vocabulary.vendors.hypervisors);
    assert.deepEqual(vocabulary.vendors.containers, containers);
    assert.deepEqual(vocabulary.vendors.compatibility_layers, compatibility);
    assert.deepEqual(vocabulary.vendors.cloud_providers, clouds);
    assert.deepEqual(vocabulary.confidentialTechnologies, confidential);
    assert.equal(groups.length, 5);
  });

  test('is what index.d.ts declares', () => {
    assert.deepEqual(union('LikelihoodWord'), schema.properties.vm_likelihood.enum);
    assert.deepEqual(union('Source'), vocabulary.sources);
    assert.deepEqual(union('Category'), vocabulary.categories);
    assert.deepEqual(union('Status'), vocabulary.statuses);
    const types = vendorWordTypes();
    assert.deepEqual(types.map(([list]) => list), Object.keys(vocabulary.vendors));
    for (const [list, type] of types) assert.deepEqual(union(type), vocabulary.vendors[list], list);
  });
});

test('index.d.ts declares each export of the package, and no other', () => {
  const declared = [...declarations.matchAll(/^export (?:function|class|const) (\w+)/gm)].map((m) => m[1]);
  assert.deepEqual([...new Set(declared)].sort(), Object.keys(oxa).sort());
});

test('Likelihood has a constant for each word', () => {
  for (const word of vocabulary.likelihoods) {
    assert.equal(oxa.Likelihood[word.toUpperCase()], oxa.Likelihood.of(word));
    assert.ok(declarations.includes(`static readonly ${word.toUpperCase()}: Likelihood;`), word);
  }
});
