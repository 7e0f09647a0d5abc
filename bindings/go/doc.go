// SPDX-License-Identifier: MIT

// Package oxa tells the calling process whether it runs in a virtual
// machine, under a hypervisor or in a container, and which vendors are
// involved: liboxa's report, typed.
//
//	report, err := oxa.Detect()
//	if err != nil {
//		log.Fatal(err)
//	}
//	if report.IsVirtualMachine() {
//		fmt.Println(report.Likelihood, report.Hypervisors)
//	}
//
// The package calls the installed liboxa through cgo (pkg-config's oxa);
// the library keeps no state, so Detect may be called from any number of
// goroutines at once. ParseReport reads a document the library or
// oxa-detect wrote; Report.MarshalJSON writes one back as the library does.
//
// A later minor version of the library may add members and words. They are
// read and kept, never refused: Extra holds the members (on the report,
// each finding and each probe) and a new word reads as a value of its type
// (Source, Status, ...) whose IsKnown is false.
package oxa
