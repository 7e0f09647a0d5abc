// SPDX-License-Identifier: MIT

package oxa

// #cgo pkg-config: oxa
// #include <string.h>
// #include <oxa.h>
import "C"

import "unsafe"

// The library's status codes (oxa.h), as DetectionError carries them.
const (
	codeOK                      = C.OXA_OK
	CodeNullArgument StatusCode = C.OXA_ERROR_NULL_ARGUMENT
	CodeNoMemory     StatusCode = C.OXA_ERROR_NO_MEMORY
	CodeInternal     StatusCode = C.OXA_ERROR_INTERNAL
)

// library is the two calls a detection makes: the shared library's, or a
// test's stand-in, which hands out documents of its own and counts frees.
type library interface {
	// detect runs oxa_detect_json: its status and the document pointer it
	// left (a NUL-terminated C string, or nil).
	detect() (int, unsafe.Pointer)
	// free hands a document back: oxa_free, which accepts nil.
	free(unsafe.Pointer)
}

type sharedLibrary struct{}

func (sharedLibrary) detect() (int, unsafe.Pointer) {
	var out *C.char
	status := C.oxa_detect_json(&out)
	return int(status), unsafe.Pointer(out)
}

func (sharedLibrary) free(document unsafe.Pointer) {
	C.oxa_free((*C.char)(document))
}

// goBytes copies a NUL-terminated C string into Go memory.
func goBytes(document unsafe.Pointer) []byte {
	return C.GoBytes(document, C.int(C.strlen((*C.char)(document))))
}

// Version returns the library's version text, "MAJOR.MINOR.PATCH": the
// module_version of every report it writes. It is "" if the library gives
// none, which liboxa never does.
func Version() string {
	text := C.oxa_version()
	if text == nil {
		return ""
	}
	return C.GoString(text)
}

// DetectJSON runs one detection on the calling goroutine's thread and
// returns the report as the library wrote it: one JSON object, printable
// ASCII, no newline. A failed call returns a *DetectionError.
func DetectJSON() ([]byte, error) {
	return documentOf(sharedLibrary{})
}

// Detect runs one detection and returns its report, read as ParseReport
// reads one. A failed call returns a *DetectionError; a document that is no
// report (never, from liboxa) a *ReportError.
func Detect() (*Report, error) {
	document, err := DetectJSON()
	if err != nil {
		return nil, err
	}
	return ParseReport(document)
}

// documentOf runs one detection through lib and copies its document out.
// The pointer the call left goes back to free exactly once, on every path:
// null on a failed call, which oxa_free accepts.
func documentOf(lib library) ([]byte, error) {
	status, document := lib.detect()
	defer lib.free(document)
	if status != codeOK {
		return nil, &DetectionError{Code: StatusCode(status)}
	}
	if document == nil {
		return nil, &DetectionError{Code: StatusCode(status), Reason: "no document"}
	}
	return goBytes(document), nil
}
