// SPDX-License-Identifier: MIT

package oxa

import (
	"encoding/json"
	"os"
	"os/exec"
	"path/filepath"
	"reflect"
	"strings"
	"testing"
)

// The package's words against the report's schema, which the C++ tests hold
// to the library's vocabulary, and its vendor words against oxa-detect
// --list: a word added on one side alone fails here.

func words[W ~string](list []W) []string {
	out := make([]string, len(list))
	for i, w := range list {
		out[i] = string(w)
	}
	return out
}

func TestWordsAreTheSchemas(t *testing.T) {
	text, err := os.ReadFile(filepath.Join(source, "doc", "report.schema.json"))
	if err != nil {
		t.Fatal(err)
	}
	type enum struct {
		Enum []string `json:"enum"`
		Ref  string   `json:"$ref"`
	}
	var schema struct {
		Required   []string `json:"required"`
		Properties map[string]enum
		Defs       map[string]struct {
			Required   []string        `json:"required"`
			Properties map[string]enum `json:"properties"`
		} `json:"$defs"`
	}
	if err := json.Unmarshal(text, &schema); err != nil {
		t.Fatal(err)
	}
	evidence, probe := schema.Defs["evidence"], schema.Defs["probe"]
	for _, c := range []struct {
		name        string
		ours, their []string
	}{
		{"likelihoods", words(likelihoods), schema.Properties["vm_likelihood"].Enum},
		{"sources", words(sources), evidence.Properties["source"].Enum},
		{"probe sources", words(sources), probe.Properties["source"].Enum},
		{"categories", words(categories), evidence.Properties["category"].Enum},
		{"statuses", words(statuses), probe.Properties["status"].Enum},
		{"report members", reportMembers, schema.Required},
		{"finding members", evidenceMembers, evidence.Required},
		{"probe members", probeMembers, probe.Required},
	} {
		if !reflect.DeepEqual(c.ours, c.their) {
			t.Errorf("%s: ours %q, the schema's %q", c.name, c.ours, c.their)
		}
	}
	var lists []string
	for _, name := range schema.Required {
		if schema.Properties[name].Ref == "#/$defs/vendor_list" {
			lists = append(lists, name)
		}
	}
	if !reflect.DeepEqual(vendorLists, lists) {
		t.Errorf("vendor lists: ours %q, the schema's %q", vendorLists, lists)
	}
}

func TestVendorsAreTheTools(t *testing.T) {
	tool := os.Getenv("OXA_TEST_TOOL")
	if tool == "" {
		t.Skip("OXA_TEST_TOOL (the build's oxa-detect) is not set")
	}
	out, err := exec.Command(tool, "--list").Output()
	if err != nil {
		t.Fatal(err)
	}
	groups := strings.Split(strings.TrimSuffix(string(out), "\n"), "\n\n")
	if len(groups) != 5 {
		t.Fatalf("oxa-detect --list printed %d groups: %q", len(groups), out)
	}
	// "vm-other" is --brief's word for a virtual machine that names no
	// vendor; no report holds it.
	hypervisors := strings.Replace(groups[0], "\nvm-other", "", 1)
	for i, ours := range [][]Vendor{hypervisorVendors, containerVendors, compatibilityLayerVendors, cloudVendors,
		confidentialTechnologies} {
		theirs := []string{hypervisors, groups[1], groups[2], groups[3], groups[4]}[i]
		if got := strings.Join(words(ours), "\n"); got != theirs {
			t.Errorf("group %d: ours\n%s\nthe tool's\n%s", i, got, theirs)
		}
	}
	for _, vendor := range append(append(HypervisorVendors(), ContainerVendors()...), CloudVendors()...) {
		if !vendor.IsKnown() {
			t.Errorf("%s is unknown", vendor)
		}
	}
}
