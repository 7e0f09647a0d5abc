// SPDX-License-Identifier: MIT

package oxa

import (
	"bytes"
	"errors"
	"os"
	"os/exec"
	"strings"
	"sync"
	"testing"
	"unsafe"
)

// A detection by the library this package is linked to (the build's, in
// the tests): a report every part of which this package reads and writes
// back unchanged.
func TestDetectReadsTheLibrarysReport(t *testing.T) {
	document, err := DetectJSON()
	if err != nil {
		t.Fatal(err)
	}
	if !bytes.HasPrefix(document, []byte(`{"schema_version":1,`)) || bytes.ContainsAny(document, "\n\x00") {
		t.Fatalf("unexpected document: %s", document)
	}
	report, err := ParseReport(document)
	if err != nil {
		t.Fatal(err)
	}
	if written, err := report.MarshalJSON(); err != nil || !bytes.Equal(written, document) {
		t.Errorf("written back as %s (%v), read %s", written, err, document)
	}
	if report.ModuleVersion != Version() || !versionPattern.MatchString(Version()) {
		t.Errorf("module_version %q, Version() %q", report.ModuleVersion, Version())
	}
	if len(report.Probes) == 0 {
		t.Error("no probe outcomes")
	}
	checkKnownWords(t, report)

	again, err := Detect()
	if err != nil {
		t.Fatal(err)
	}
	if again.ModuleVersion != report.ModuleVersion || len(again.Probes) != len(report.Probes) {
		t.Errorf("a second detection differs: %+v, then %+v", report, again)
	}
}

// The tool prints the version the library reports.
func TestVersionIsTheTools(t *testing.T) {
	tool := os.Getenv("OXA_TEST_TOOL")
	if tool == "" {
		t.Skip("OXA_TEST_TOOL (the build's oxa-detect) is not set")
	}
	out, err := exec.Command(tool, "--version").Output()
	if err != nil {
		t.Fatal(err)
	}
	if !strings.Contains(string(out), Version()) {
		t.Errorf("oxa-detect --version says %q, Version() %q", out, Version())
	}
}

// Detections on many goroutines at once (the race detector watches in
// CI): each gets a whole report of its own.
func TestDetectConcurrently(t *testing.T) {
	const goroutines, rounds = 16, 4
	var wait sync.WaitGroup
	failures := make(chan error, goroutines*rounds)
	for g := 0; g < goroutines; g++ {
		wait.Add(1)
		go func() {
			defer wait.Done()
			for i := 0; i < rounds; i++ {
				report, err := Detect()
				if err == nil && report.ModuleVersion != Version() {
					err = errors.New("module_version " + report.ModuleVersion)
				}
				if err != nil {
					failures <- err
				}
			}
		}()
	}
	wait.Wait()
	close(failures)
	for err := range failures {
		t.Error(err)
	}
}

// fakeLibrary answers a detection as told and records what comes back to
// free.
type fakeLibrary struct {
	status   int
	document []byte // NUL-terminated; nil: a null pointer
	freed    []unsafe.Pointer
}

func (f *fakeLibrary) pointer() unsafe.Pointer {
	if f.document == nil {
		return nil
	}
	return unsafe.Pointer(&f.document[0])
}

func (f *fakeLibrary) detect() (int, unsafe.Pointer) { return f.status, f.pointer() }

func (f *fakeLibrary) free(document unsafe.Pointer) { f.freed = append(f.freed, document) }

// Whatever the call answers, the pointer it left goes back to oxa_free
// once, and a failure is a DetectionError with the status.
func TestTheDocumentIsFreedOnceOnEveryPath(t *testing.T) {
	document := []byte("{\"schema_version\":1}\x00")
	cases := []struct {
		name     string
		status   int
		document []byte
		want     error // nil: the document comes back
		message  string
	}{
		{"success", 0, document, nil, ""},
		{"null argument", 1, nil, ErrNullArgument, "status 1 (null argument)"},
		{"no memory", 2, nil, ErrNoMemory, "status 2 (out of memory)"},
		{"internal", 3, nil, ErrInternal, "status 3 (internal failure)"},
		// What liboxa never does: a failure that leaves a pointer, a
		// success without one, a status it does not have.
		{"failure with a document", 3, document, ErrInternal, "status 3 (internal failure)"},
		{"success without a document", 0, nil, &DetectionError{Code: 0, Reason: "no document"},
			"status 0 (no document)"},
		{"unknown status", 7, nil, &DetectionError{Code: 7}, "status 7 (unknown status)"},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			lib := &fakeLibrary{status: c.status, document: c.document}
			got, err := documentOf(lib)
			if len(lib.freed) != 1 || lib.freed[0] != lib.pointer() {
				t.Errorf("freed %v, want the pointer handed out (%v) once", lib.freed, lib.pointer())
			}
			if c.want == nil {
				if err != nil || string(got) != `{"schema_version":1}` {
					t.Errorf("got %q, %v", got, err)
				}
				return
			}
			var detection *DetectionError
			if !errors.As(err, &detection) || detection.Code != StatusCode(c.status) || !errors.Is(err, c.want) {
				t.Fatalf("got %#v, want %v", err, c.want)
			}
			if !strings.HasSuffix(err.Error(), c.message) || got != nil {
				t.Errorf("got %q and %q", err, got)
			}
			for _, other := range []error{ErrNullArgument, ErrNoMemory, ErrInternal} {
				if other != c.want && errors.Is(err, other) {
					t.Errorf("%v is also %v", err, other)
				}
			}
		})
	}
}
