// SPDX-License-Identifier: MIT

package oxa

import "fmt"

// StatusCode is a status oxa_detect_json returns other than success.
type StatusCode int

func (c StatusCode) String() string {
	switch c {
	case CodeNullArgument:
		return "null argument"
	case CodeNoMemory:
		return "out of memory"
	case CodeInternal:
		return "internal failure"
	}
	return "unknown status"
}

// DetectionError is a detection that gave no document: Code is the status the
// library returned. errors.Is(err, ErrNoMemory) and its like test the code.
type DetectionError struct {
	Code StatusCode
	// Reason, when set, says what went wrong beside the code: "no document"
	// for a success without a document.
	Reason string
}

// The failures of oxa_detect_json, for errors.Is.
var (
	ErrNullArgument error = &DetectionError{Code: CodeNullArgument}
	ErrNoMemory     error = &DetectionError{Code: CodeNoMemory}
	ErrInternal     error = &DetectionError{Code: CodeInternal}
)

func (e *DetectionError) Error() string {
	reason := e.Reason
	if reason == "" {
		reason = e.Code.String()
	}
	return fmt.Sprintf("oxa: oxa_detect_json failed with status %d (%s)", int(e.Code), reason)
}

// Is reports whether target is a DetectionError of the same code and reason
// (ErrNoMemory and its like have none).
func (e *DetectionError) Is(target error) bool {
	t, ok := target.(*DetectionError)
	return ok && t.Code == e.Code && t.Reason == e.Reason
}

// ReportError is a document that is no report: Member names the member at
// fault ("vm_score", "evidence[2].weight"), or is empty when the fault is
// the document's own (not JSON, not ASCII, not an object).
type ReportError struct {
	Member string
	Reason string
}

func (e *ReportError) Error() string {
	if e.Member == "" {
		return "oxa: " + e.Reason
	}
	return "oxa: " + e.Member + ": " + e.Reason
}

func reportError(member, format string, args ...any) error {
	return &ReportError{Member: member, Reason: fmt.Sprintf(format, args...)}
}
