// SPDX-License-Identifier: MIT
'use strict';
// The report of one detection, read from the library's JSON document.
//
// Every text of a report stands for bytes a probe read: the library writes
// each byte outside printable ASCII as \u00XX, so each character here is one
// byte, U+0000 to U+00FF (Buffer.from(text, 'latin1') gives the bytes back).
//
// A later minor version of the library may add members and words: they are
// read, kept (`extra`; words outside the vocabulary stay as they were read)
// and written back, never refused. What schema 1 requires is required, with
// its types and ranges.

const { ReportError } = require('./errors');
const { JsonObject, parse } = require('./json');
const vocabulary = require('./vocabulary');

const SCHEMA_VERSION = 1;
const MAX_DETAIL = 160;
const INT32 = [-(2 ** 31), 2 ** 31 - 1];
const VERSION = /^[0-9]+\.[0-9]+\.[0-9]+$/;
// A word a newer library may add: what the library's words look like.
const NEW_WORD = /^[a-z][a-z0-9_-]{0,63}$/;
const REPORT_MEMBERS = [
  'schema_version', 'module_version', 'vm_score', 'vm_likelihood', ...Object.keys(vocabulary.vendors),
  'evidence', 'probes', 'duration_us',
];
const EVIDENCE_MEMBERS = ['source', 'category', 'vendor', 'weight', 'detail'];
const PROBE_MEMBERS = ['source', 'status'];
// The report's vendor lists and the Report's properties that hold them.
const VENDOR_LISTS = Object.keys(vocabulary.vendors).map((member) => [
  member, member.replace(/_([a-z])/g, (_, letter) => letter.toUpperCase()),
]);

const made = Symbol('oxa.Likelihood');
const likelihoods = new Map();
// Score range of each likelihood word.
const SCORES = {
  very_likely: [90, 99], likely: [70, 89], possible: [1, 69], not_detected: [0, 0], unknown: [0, 0],
};

/**
 * The verdict in words; it follows the score. One instance per word, so
 * `===` compares them; `<`, `>=` and the others compare strengths:
 * UNKNOWN < NOT_DETECTED < POSSIBLE < LIKELY < VERY_LIKELY (both lowest have
 * score 0; "unknown" says less). As text (template literals, String(), ==
 * against a string, JSON) it is its word. A word a newer library adds has no
 * strength: ordering it throws a TypeError.
 */
class Likelihood {
  #word;
  #strength;

  constructor(token, word, strength) {
    if (token !== made) throw new TypeError('use Likelihood.of(word)');
    this.#word = word;
    this.#strength = strength;
    Object.freeze(this);
  }

  /** The likelihood of a word, known or not; always the same instance. */
  static of(word) {
    if (typeof word !== 'string') throw new TypeError(`a likelihood word is a string, not ${typeof word}`);
    let likelihood = likelihoods.get(word);
    if (likelihood === undefined) {
      const strength = vocabulary.likelihoods.indexOf(word);
      likelihood = new Likelihood(made, word, strength < 0 ? null : strength);
      likelihoods.set(word, likelihood);
    }
    return likelihood;
  }

  /** For Array.prototype.sort: weakest first. */
  static compare(a, b) {
    return a.valueOf() - b.valueOf();
  }

  get word() {
    return this.#word;
  }

  /** 0 (unknown) to 4 (very_likely); null for a word this package does not know. */
  get strength() {
    return this.#strength;
  }

  get isKnown() {
    return this.#strength !== null;
  }

  valueOf() {
    if (this.#strength === null) {
      throw new TypeError(`${JSON.stringify(this.#word)} is a likelihood word this package cannot order`);
    }
    return this.#strength;
  }

  [Symbol.toPrimitive](hint) {
    return hint === 'number' ? this.valueOf() : this.#word;
  }

  toString() {
    return this.#word;
  }

  toJSON() {
    return this.#word;
  }
}
for (const word of vocabulary.likelihoods) Likelihood[word.toUpperCase()] = Likelihood.of(word);
Object.freeze(Likelihood);

/** One finding. */
class Evidence {
  constructor(fields) {
    Object.assign(this, fields);
    Object.freeze(this);
  }

  /** The object as the report holds it, added members included. */
  toJSON() {
    const { source, category, vendor, weight, detail } = this;
    return { source, category, vendor, weight, detail, ...this.extra };
  }
}

/** The outcome of one probe. */
class Probe {
  constructor(fields) {
    Object.assign(this, fields);
    Object.freeze(this);
  }

  toJSON() {
    return { source: this.source, status: this.status, ...this.extra };
  }
}

/** One detection: the verdict, the vendors named, and every finding and
 * probe outcome behind it. */
class Report {
  constructor(fields) {
    Object.assign(this, fields);
    Object.freeze(this);
  }

  /** True when the verdict is "likely" or "very_likely", the answer of
   * `oxa-detect --quiet`; a likelihood word this package does not know is
   * judged by the score, on the same line. */
  get isVirtualMachine() {
    if (this.likelihood.isKnown) return this.likelihood >= Likelihood.LIKELY;
    return this.score >= SCORES.likely[0];
  }

  /** The machine's own hypervisor: the first of `hypervisors` that is not
   * another's disguise, as the library decides it; null when none is named. */
  get machineHypervisor() {
    const disguise = (vendor) =>
      vocabulary.offeredInterfaces.some(([face, by]) => face === vendor && this.hypervisors.includes(by));
    return this.hypervisors.find((vendor) => !disguise(vendor)) ?? this.hypervisors[0] ?? null;
  }

  /** The machine in one word, as `oxa-detect --brief` prints it: its own
   * hypervisor; "vm-other" for a virtual machine whose findings name none;
   * on a root partition the first host hypervisor; else "none". */
  get machine() {
    return this.machineHypervisor ?? (this.isVirtualMachine ? 'vm-other' : this.hostHypervisors[0] ?? 'none');
  }

  /** The technology that keeps the guest's memory from its host, as
   * `oxa-detect --cvm` names it: the strongest a confidential finding names;
   * null where none does. */
  get confidential() {
    const named = new Set(this.evidence.filter((e) => e.category === 'confidential').map((e) => e.vendor));
    return vocabulary.confidentialTechnologies.find((word) => named.has(word)) ?? null;
  }

  /** Reads a document as the library writes it, members in any order and
   * with any whitespace between tokens; a string, or bytes (ASCII). */
  static fromJson(text) {
    return readReport(parse(asciiText(text)));
  }

  /** Reads a report already parsed (JSON.parse, a database's JSON column);
   * a member given twice there is already lost. */
  static fromObject(value) {
    return readReport(value);
  }

  /** The report as a JSON object under its own member names, in its order,
   * added members last; JSON.stringify(report) gives it. */
  toJSON() {
    const object = {
      schema_version: this.schemaVersion,
      module_version: this.moduleVersion,
      vm_score: this.score,
      vm_likelihood: this.likelihood.word,
    };
    for (const [member, property] of VENDOR_LISTS) object[member] = [...this[property]];
    object.evidence = this.evidence.map((e) => e.toJSON());
    object.probes = this.probes.map((p) => p.toJSON());
    object.duration_us = this.durationUs;
    return { ...object, ...this.extra };
  }

  /** The report as the library writes it: one line, no whitespace,
   * printable ASCII, each other character of a text as \u00xx. A report the
   * library wrote comes back byte for byte. */
  toJson() {
    return dump(this.toJSON());
  }
}

function asciiText(text) {
  if (text instanceof Uint8Array) {
    const offset = text.findIndex((byte) => byte > 0x7f);
    if (offset >= 0) throw new ReportError(`the document holds a byte outside ASCII at offset ${offset}`);
    return Buffer.from(text.buffer, text.byteOffset, text.byteLength).toString('latin1');
  }
  if (typeof text !== 'string') throw new TypeError(`a report document is text, not ${typeof text}`);
  // The library writes printable ASCII only; every other byte is escaped.
  const offset = text.search(/[^\x00-\x7f]/);
  if (offset >= 0) throw new ReportError(`the document holds a character outside ASCII at offset ${offset}`);
  return text;
}

/** A value for an error message, cut short: a hostile document may hold
 * megabytes in one member. */
function shown(value) {
  if (value instanceof JsonObject || (typeof value === 'object' && value !== null && !Array.isArray(value))) {
    return 'an object';
  }
  if (Array.isArray(value)) return 'an array';
  const text = value === undefined ? 'undefined' : JSON.stringify(value);
  return text.length <= 40 ? text : `${text.slice(0, 37)}...`;
}

function memberName(key) {
  return /^[A-Za-z0-9_]{1,40}$/.test(key) ? key : shown(key);
}

function at(where, key) {
  return where ? `${where}.${memberName(key)}` : memberName(key);
}

/** An object's members by name, refusing a member given twice. */
function unique(value, where) {
  const members = new Map();
  for (const [key, member] of value.pairs) {
    if (members.has(key)) throw new ReportError('member appears twice', at(where, key));
    members.set(key, member);
  }
  return members;
}

function isPlainObject(value) {
  return typeof value === 'object' && value !== null && !Array.isArray(value) && !(value instanceof JsonObject);
}

/** A value as plain, frozen JSON values: objects built with
 * Object.fromEntries, so that a member named "__proto__" stays a member. */
function plain(value, where) {
  let result = value;
  if (value instanceof JsonObject) {
    result = Object.fromEntries([...unique(value, where)].map(([k, v]) => [k, plain(v, at(where, k))]));
  } else if (isPlainObject(value)) {
    result = Object.fromEntries(Object.entries(value).map(([k, v]) => [k, plain(v, at(where, k))]));
  } else if (Array.isArray(value)) {
    result = value.map((item, i) => plain(item, `${where}[${i}]`));
  }
  return typeof result === 'object' && result !== null ? Object.freeze(result) : result;
}

/** The required members of an object, in any order, and the others (a
 * newer library's), kept as plain JSON values. */
function members(value, names, where) {
  let map;
  if (value instanceof JsonObject) map = unique(value, where);
  else if (isPlainObject(value)) map = new Map(Object.entries(value));
  else throw new ReportError(`expected an object, got ${shown(value)}`, where || null);
  for (const name of names) {
    if (!map.has(name)) throw new ReportError('member missing', at(where, name));
  }
  const extra = Object.fromEntries(
    [...map].filter(([key]) => !names.includes(key)).map(([key, member]) => [key, plain(member, at(where, key))]),
  );
  return [map, Object.freeze(extra)];
}

function integer(value, [low, high], where) {
  if (typeof value !== 'number' || !Number.isInteger(value)) {
    throw new ReportError(`expected an integer, got ${shown(value)}`, where);
  }
  if (value < low || value > high) throw new ReportError(`${value} is outside ${low} to ${high}`, where);
  return value + 0; // -0 reads as 0
}

function text(value, where) {
  if (typeof value !== 'string') throw new ReportError(`expected a string, got ${shown(value)}`, where);
  // One character per byte: a code point beyond U+00FF is nothing the
  // library writes.
  if (/[^\x00-\xff]/.test(value)) throw new ReportError('holds a character beyond \\u00ff', where);
  return value;
}

function word(value, kind, where) {
  const read = text(value, where);
  if (!NEW_WORD.test(read)) throw new ReportError(`${shown(read)} is no ${kind} word`, where);
  return read;
}

function list(value, where) {
  if (!Array.isArray(value)) throw new ReportError(`expected an array, got ${shown(value)}`, where);
  return value;
}

function vendorList(value, where) {
  const vendors = [];
  list(value, where).forEach((item, i) => {
    const vendor = text(item, `${where}[${i}]`);
    if (vendor === 'unknown') throw new ReportError('"unknown" names no vendor', `${where}[${i}]`);
    if (vendors.includes(vendor)) throw new ReportError(`${shown(vendor)} appears twice`, `${where}[${i}]`);
    vendors.push(vendor);
  });
  return Object.freeze(vendors);
}

function readEvidence(value, where) {
  const [m, extra] = members(value, EVIDENCE_MEMBERS, where);
  const detail = text(m.get('detail'), `${where}.detail`);
  if (detail.length > MAX_DETAIL) {
    throw new ReportError(`${detail.length} bytes, more than ${MAX_DETAIL}`, `${where}.detail`);
  }
  return new Evidence({
    source: word(m.get('source'), 'source', `${where}.source`),
    category: word(m.get('category'), 'category', `${where}.category`),
    vendor: text(m.get('vendor'), `${where}.vendor`),
    weight: integer(m.get('weight'), INT32, `${where}.weight`),
    detail,
    extra,
  });
}

function readProbe(value, where) {
  const [m, extra] = members(value, PROBE_MEMBERS, where);
  return new Probe({
    source: word(m.get('source'), 'source', `${where}.source`),
    status: word(m.get('status'), 'status', `${where}.status`),
    extra,
  });
}

function items(read, value, where) {
  return Object.freeze(list(value, where).map((item, i) => read(item, `${where}[${i}]`)));
}

function readReport(document) {
  const [m, extra] = members(document, REPORT_MEMBERS, '');
  const schemaVersion = m.get('schema_version');
  if (schemaVersion !== SCHEMA_VERSION) {
    throw new ReportError(`expected ${SCHEMA_VERSION}, got ${shown(schemaVersion)}`, 'schema_version');
  }
  const moduleVersion = text(m.get('module_version'), 'module_version');
  if (!VERSION.test(moduleVersion)) {
    throw new ReportError(`${shown(moduleVersion)} is not MAJOR.MINOR.PATCH`, 'module_version');
  }
  const score = integer(m.get('vm_score'), [0, 99], 'vm_score');
  const likelihood = Likelihood.of(word(m.get('vm_likelihood'), 'likelihood', 'vm_likelihood'));
  if (likelihood.isKnown) {
    const [low, high] = SCORES[likelihood.word];
    if (score < low || score > high) {
      throw new ReportError(`"${likelihood}" does not go with vm_score ${score}`, 'vm_likelihood');
    }
  }
  const fields = { schemaVersion, moduleVersion, score, likelihood };
  for (const [member, property] of VENDOR_LISTS) fields[property] = vendorList(m.get(member), member);
  fields.evidence = items(readEvidence, m.get('evidence'), 'evidence');
  fields.probes = items(readProbe, m.get('probes'), 'probes');
  // JavaScript's numbers hold integers exactly up to 2^53 - 1 (285 years).
  fields.durationUs = integer(m.get('duration_us'), [0, Number.MAX_SAFE_INTEGER], 'duration_us');
  fields.extra = extra;
  return new Report(fields);
}

/** A JSON string as the library writes it: printable ASCII as is, each
 * other character as \u00xx (beyond U+00FF, which only an added member may
 * hold, as \uXXXX). */
function escaped(value) {
  return `"${value.replace(/["\\]|[^\x20-\x7e]/g, (char) =>
    char === '"' || char === '\\' ? `\\${char}` : `\\u${char.charCodeAt(0).toString(16).padStart(4, '0')}`,
  )}"`;
}

function dump(value) {
  if (Array.isArray(value)) return `[${value.map(dump).join(',')}]`;
  if (typeof value === 'string') return escaped(value);
  if (typeof value === 'object' && value !== null) {
    return `{${Object.entries(value).map(([k, v]) => `${escaped(k)}:${dump(v)}`).join(',')}}`;
  }
  return JSON.stringify(value);
}

module.exports = { Evidence, Likelihood, Probe, Report, parseReport: Report.fromJson };
