// SPDX-License-Identifier: MIT
'use strict';
// What the package throws; each is a class of the package's exports, so
// that `error instanceof oxa.DetectionError` reads as it does elsewhere.

/** Anything this package throws about the library or its report. */
class OxaError extends Error {
  get name() {
    return this.constructor.name;
  }
}

/** liboxa, or the package's own addon, could not be loaded. */
class LibraryError extends OxaError {}

const MEANINGS = { 0: 'no document', 1: 'null argument', 2: 'out of memory', 3: 'internal failure' };

/** oxa_detect_json gave no document; `status` is its status code. */
class DetectionError extends OxaError {
  constructor(status) {
    super(`oxa_detect_json failed with status ${status} (${MEANINGS[status] ?? 'unknown status'})`);
    this.status = status;
  }
}

/** A document that is no report; `member` names the member at fault
 * ("evidence[2].weight"), null where the fault is the document's own (not
 * JSON, not ASCII). */
class ReportError extends OxaError {
  constructor(message, member = null) {
    super(member === null ? message : `${member}: ${message}`);
    this.member = member;
  }
}

module.exports = { OxaError, LibraryError, DetectionError, ReportError };
