// SPDX-License-Identifier: MIT
'use strict';
// The addon, loaded on first use: `require('oxa')` works without liboxa
// (Report.fromJson needs none), and a library that cannot be loaded is a
// LibraryError at the call, tried again at the next one.

const path = require('node:path');
const { DetectionError, LibraryError, OxaError, ReportError } = require('./errors');

const ADDON = path.join(__dirname, '..', 'build', 'Release', 'oxa.node');
const SYSTEM_NAMES = { darwin: 'liboxa.1.dylib', win32: 'oxa.dll' };

let addon = null;

function load() {
  if (addon !== null) return addon;
  try {
    addon = require(ADDON);
  } catch (error) {
    if (error.code === 'MODULE_NOT_FOUND') {
      throw new LibraryError(`the package's addon ${ADDON} is missing: build it with "npm rebuild oxa"`, {
        cause: error,
      });
    }
    const name = SYSTEM_NAMES[process.platform] ?? 'liboxa.so.1';
    throw new LibraryError(
      `liboxa (${name}) could not be loaded: ${error.message.split('\n')[0]}` +
        ' (install liboxa and run ldconfig, or name its folder in LD_LIBRARY_PATH)',
      { cause: error },
    );
  }
  return addon;
}

/** The addon's answer as the document: a number is oxa_detect_json's
 * status, where there is no document. */
function documentOf(answer) {
  if (typeof answer === 'number') throw new DetectionError(answer);
  const offset = answer.search(/[^\x00-\x7f]/);
  if (offset >= 0) {
    throw new ReportError(`the library's document holds a byte outside ASCII at offset ${offset}`);
  }
  return answer;
}

function detectJsonSync() {
  return documentOf(load().detectJsonSync());
}

async function detectJson() {
  return documentOf(await load().detectJson());
}

function version() {
  const text = load().version();
  if (text === null) throw new OxaError('oxa_version returned null');
  return text;
}

module.exports = { detectJson, detectJsonSync, version };
