// SPDX-License-Identifier: MIT
'use strict';
// A strict JSON reader (RFC 8259) that keeps each object's members in
// document order, repeats included: JSON.parse keeps the last of a repeated
// member without a word, and a report with one is refused where it stands.

const { ReportError } = require('./errors');

/** An object as its [name, value] pairs, in document order. */
class JsonObject {
  constructor(pairs) {
    this.pairs = pairs;
  }
}

// Deep enough for any report and what a newer library may add to it; a
// hostile document nested deeper is refused, not a stack overflow.
const MAX_DEPTH = 256;
const NUMBER = /-?(?:0|[1-9][0-9]*)(?:\.[0-9]+)?(?:[eE][+-]?[0-9]+)?/y;
const ESCAPES = { '"': '"', '\\': '\\', '/': '/', b: '\b', f: '\f', n: '\n', r: '\r', t: '\t' };

function parse(text) {
  let at = 0;
  const fail = (what) => {
    throw new ReportError(`the document is not JSON: ${what} at offset ${at}`);
  };
  const space = () => {
    while (at < text.length && ' \t\n\r'.includes(text[at])) at++;
  };
  const expect = (char) => {
    if (text[at] !== char) fail(at < text.length ? `expected '${char}'` : 'unexpected end');
    at++;
  };
  const string = () => {
    expect('"');
    let out = '';
    for (;;) {
      if (at >= text.length) fail('unterminated string');
      const char = text[at];
      if (char === '"') {
        at++;
        return out;
      }
      if (char < ' ') fail('control character in a string');
      if (char !== '\\') {
        out += char;
        at++;
        continue;
      }
      const escape = text[at + 1];
      if (escape === 'u') {
        const hex = text.slice(at + 2, at + 6);
        if (!/^[0-9a-fA-F]{4}$/.test(hex)) fail('bad \\u escape');
        out += String.fromCharCode(parseInt(hex, 16));
        at += 6;
      } else if (escape !== undefined && Object.hasOwn(ESCAPES, escape)) {
        out += ESCAPES[escape];
        at += 2;
      } else {
        fail('bad escape');
      }
    }
  };
  const value = (depth) => {
    if (depth > MAX_DEPTH) throw new ReportError('the document is nested too deeply to be a report');
    space();
    const char = text[at];
    if (char === '{') {
      at++;
      const pairs = [];
      space();
      if (text[at] === '}') {
        at++;
        return new JsonObject(pairs);
      }
      for (;;) {
        space();
        const name = string();
        space();
        expect(':');
        pairs.push([name, value(depth + 1)]);
        space();
        if (text[at] === '}') {
          at++;
          return new JsonObject(pairs);
        }
        expect(',');
      }
    }
    if (char === '[') {
      at++;
      const items = [];
      space();
      if (text[at] === ']') {
        at++;
        return items;
      }
      for (;;) {
        items.push(value(depth + 1));
        space();
        if (text[at] === ']') {
          at++;
          return items;
        }
        expect(',');
      }
    }
    if (char === '"') return string();
    for (const [word, constant] of [['true', true], ['false', false], ['null', null]]) {
      if (text.startsWith(word, at)) {
        at += word.length;
        return constant;
      }
    }
    NUMBER.lastIndex = at;
    const number = NUMBER.exec(text);
    if (number === null) fail(at < text.length ? 'unexpected character' : 'unexpected end');
    at = NUMBER.lastIndex;
    return Number(number[0]);
  };
  const result = value(0);
  space();
  if (at !== text.length) fail('text after the document');
  return result;
}

module.exports = { JsonObject, parse };
