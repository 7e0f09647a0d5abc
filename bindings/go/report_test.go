// SPDX-License-Identifier: MIT

package oxa

import (
	"bytes"
	"encoding/json"
	"errors"
	"fmt"
	"os"
	"os/exec"
	"path/filepath"
	"reflect"
	"strings"
	"testing"
)

// The source tree, two folders up.
var source = filepath.Join("..", "..")

// checkKnownWords holds a report the library wrote to this package's
// vocabulary: every word known, every vendor one of its list's.
func checkKnownWords(t *testing.T, r *Report) {
	t.Helper()
	if !r.Likelihood.IsKnown() {
		t.Errorf("likelihood %q unknown", r.Likelihood)
	}
	lists := []struct {
		vendors, words []Vendor
	}{
		{r.Hypervisors, hypervisorVendors},
		{r.Containers, containerVendors},
		{r.CompatibilityLayers, compatibilityLayerVendors},
		{r.HostHypervisors, hypervisorVendors},
		{r.CloudProviders, cloudVendors},
	}
	for i, list := range lists {
		for _, vendor := range list.vendors {
			if !contains(list.words, vendor) {
				t.Errorf("%s: %q is none of its words", vendorLists[i], vendor)
			}
		}
	}
	for _, e := range r.Evidence {
		if !e.Source.IsKnown() || !e.Category.IsKnown() || !e.Vendor.IsKnown() || e.Extra != nil {
			t.Errorf("finding %+v has an unknown word or member", e)
		}
	}
	for _, p := range r.Probes {
		if !p.Source.IsKnown() || !p.Status.IsKnown() || p.Extra != nil {
			t.Errorf("probe %+v has an unknown word or member", p)
		}
	}
	if r.Extra != nil {
		t.Errorf("added members %v", r.Extra)
	}
}

// documentedReports are the reports of the replayed dumps: each dump's
// expected report, and those the documented dumps carry, by name.
func documentedReports(t *testing.T) map[string][]byte {
	t.Helper()
	reports := make(map[string][]byte)
	expected, _ := filepath.Glob(filepath.Join(source, "tests", "replay", "expected", "*.json"))
	for _, path := range expected {
		text, err := os.ReadFile(path)
		if err != nil {
			t.Fatal(err)
		}
		reports["expected/"+filepath.Base(path)] = bytes.TrimSuffix(text, []byte("\n"))
	}
	dumps, _ := filepath.Glob(filepath.Join(source, "tests", "replay", "dumps", "*.json"))
	for _, path := range dumps {
		text, err := os.ReadFile(path)
		if err != nil {
			t.Fatal(err)
		}
		var dump struct {
			Report *string `json:"report"`
		}
		if err := json.Unmarshal(text, &dump); err != nil {
			t.Fatalf("%s: %v", path, err)
		}
		if dump.Report != nil {
			reports["dumps/"+filepath.Base(path)] = []byte(*dump.Report)
		}
	}
	if len(expected) == 0 || len(reports) <= len(expected) {
		t.Fatalf("found %d expected reports and %d documented dumps' reports", len(expected),
			len(reports)-len(expected))
	}
	return reports
}

// Every report the replayed dumps give reads, holds only known words, and
// is written back byte for byte; reordered and indented, it reads the same.
func TestDocumentedReports(t *testing.T) {
	for name, document := range documentedReports(t) {
		t.Run(name, func(t *testing.T) {
			report, err := ParseReport(document)
			if err != nil {
				t.Fatal(err)
			}
			checkKnownWords(t, report)
			if written, err := report.MarshalJSON(); err != nil || !bytes.Equal(written, document) {
				t.Errorf("written back as\n%s (%v)", written, err)
			}
			// As jq -S writes it: members sorted, indented.
			var members map[string]any
			if err := json.Unmarshal(document, &members); err != nil {
				t.Fatal(err)
			}
			sorted, err := json.MarshalIndent(members, "", "  ")
			if err != nil {
				t.Fatal(err)
			}
			reread, err := ParseReport(sorted)
			if err != nil {
				t.Fatal(err)
			}
			if !reflect.DeepEqual(reread, report) {
				t.Errorf("sorted and indented it reads\n%+v, not\n%+v", reread, report)
			}
		})
	}
}

// The machine's own hypervisor: the rows are the shared file's, and the
// cases come out as it says.
func TestTheMachinesOwnHypervisor(t *testing.T) {
	text, err := os.ReadFile(filepath.Join(source, "doc", "machine_hypervisor.json"))
	if err != nil {
		t.Fatal(err)
	}
	var shared struct {
		OfferedInterfaces [][2]Vendor `json:"offered_interfaces"`
		Cases             []struct {
			Hypervisors []Vendor `json:"hypervisors"`
			Machine     Vendor   `json:"machine"`
		} `json:"cases"`
	}
	if err := json.Unmarshal(text, &shared); err != nil {
		t.Fatal(err)
	}
	if !reflect.DeepEqual(shared.OfferedInterfaces, offeredInterfaces) {
		t.Errorf("rows %v, the shared file's %v", offeredInterfaces, shared.OfferedInterfaces)
	}
	for _, c := range shared.Cases {
		report := Report{Hypervisors: c.Hypervisors, Likelihood: LikelihoodVeryLikely, Score: 95}
		want := string(c.Machine)
		if want == "" {
			want = "vm-other"
		}
		if got := report.MachineHypervisor(); got != c.Machine || report.Machine() != want {
			t.Errorf("%v: %q and %q, not %q and %q", c.Hypervisors, got, report.Machine(), c.Machine, want)
		}
	}
	host := Report{HostHypervisors: []Vendor{VendorHyperV}, Likelihood: LikelihoodNotDetected}
	if host.Machine() != "hyperv" || (&Report{Likelihood: LikelihoodNotDetected}).Machine() != "none" {
		t.Errorf("a root partition %q", host.Machine())
	}
}

// One report, field by field.
func TestTheReportsFields(t *testing.T) {
	document, err := os.ReadFile(filepath.Join(source, "tests", "replay", "expected", "hyperv_kvm.json"))
	if err != nil {
		t.Fatal(err)
	}
	report, err := ParseReport(document)
	if err != nil {
		t.Fatal(err)
	}
	want := &Report{
		SchemaVersion: 1, ModuleVersion: "1.0.0", Score: 99, Likelihood: LikelihoodVeryLikely,
		Hypervisors:         []Vendor{VendorHyperV, VendorKVM, VendorQEMU},
		Containers:          []Vendor{},
		CompatibilityLayers: []Vendor{},
		HostHypervisors:     []Vendor{},
		CloudProviders:      []Vendor{},
		Evidence: []Evidence{
			{Source: SourceCPU, Category: CategoryGuest, Vendor: VendorHyperV, Weight: 50, Detail: "Microsoft Hv"},
			{Source: SourceCPU, Category: CategoryGuest, Vendor: VendorKVM, Weight: 95,
				Detail: "KVM interface at 0x40000100"},
			{Source: SourceFirmware, Category: CategoryGuest, Vendor: VendorQEMU, Weight: 85, Detail: "qemu"},
			{Source: SourceTiming, Category: CategoryDiagnostic, Vendor: VendorUnknown, Weight: 0,
				Detail: "cpuid 2000 cycles over baseline (threshold 1000)"},
		},
		Probes: []Probe{
			{Source: SourceCPU, Status: StatusOK}, {Source: SourceSystem, Status: StatusUnavailable},
			{Source: SourceFirmware, Status: StatusOK}, {Source: SourceTiming, Status: StatusOK},
			{Source: SourceDevices, Status: StatusUnavailable}, {Source: SourceCompatibility, Status: StatusOK},
		},
	}
	if !reflect.DeepEqual(report, want) {
		t.Errorf("read\n%+v\nwant\n%+v", report, want)
	}
	if !report.IsVirtualMachine() {
		t.Error("a very likely virtual machine is none")
	}
}

// Texts hold the bytes the probes read: each \u00XX one byte, written back
// as the library writes it (lower-case hex).
func TestTextsAreBytes(t *testing.T) {
	finding := `{"source":"system","category":"container","vendor":"container-other","weight":0,"detail":%s}`
	cases := []struct {
		detail, bytes, written string
	}{
		{`"plain"`, "plain", `"plain"`},
		{`"\u0001\u001f\u007f\u0080\u00e9\u00ff"`, "\x01\x1f\x7f\x80\xe9\xff", `"\u0001\u001f\u007f\u0080\u00e9\u00ff"`},
		{`"q\"b\\s/"`, `q"b\s/`, `"q\"b\\s/"`},
		// Escapes the library does not write read as the same bytes.
		{`"\u00E9\/\t"`, "\xe9/\t", `"\u00e9/\u0009"`},
		{`"\u0000"`, "\x00", `"\u0000"`},
	}
	for _, c := range cases {
		var e Evidence
		if err := json.Unmarshal([]byte(strings.Replace(finding, "%s", c.detail, 1)), &e); err != nil {
			t.Errorf("%s: %v", c.detail, err)
			continue
		}
		if e.Detail != c.bytes {
			t.Errorf("%s read as %q, want %q", c.detail, e.Detail, c.bytes)
		}
		want := strings.Replace(finding, "%s", c.written, 1)
		if written, err := e.MarshalJSON(); err != nil || string(written) != want {
			t.Errorf("%s written back as %s (%v)", c.detail, written, err)
		}
	}
}

// A dump whose container manager names itself with control bytes, a quote,
// a backslash and bytes beyond ASCII, replayed by the tool: the report
// reads those bytes and comes back byte for byte.
func TestAHostileNameComesBack(t *testing.T) {
	tool := os.Getenv("OXA_TEST_TOOL")
	if tool == "" {
		t.Skip("OXA_TEST_TOOL (the build's oxa-detect) is not set")
	}
	text, err := os.ReadFile(filepath.Join(source, "tests", "replay", "dumps", "container_other_documented.json"))
	if err != nil {
		t.Fatal(err)
	}
	var dump map[string]any
	if err := json.Unmarshal(text, &dump); err != nil {
		t.Fatal(err)
	}
	name := "pr\x01o\"t\\\xe9\x7f\xff x\n"
	found := false
	for _, file := range dump["linux"].(map[string]any)["files"].([]any) {
		if file := file.(map[string]any); file["path"] == "/run/systemd/container" {
			file["hex"], found = hexOf(name), true
		}
	}
	if !found {
		t.Fatal("the dump reads no /run/systemd/container")
	}
	path := filepath.Join(t.TempDir(), "hostile.json")
	text, _ = json.Marshal(dump)
	if err := os.WriteFile(path, text, 0o600); err != nil {
		t.Fatal(err)
	}
	document, err := exec.Command(tool, "--replay", path).Output()
	if err != nil {
		t.Fatal(err)
	}
	document = bytes.TrimSuffix(document, []byte("\n"))
	report, err := ParseReport(document)
	if err != nil {
		t.Fatal(err)
	}
	named := false
	for _, e := range report.Evidence {
		named = named || strings.Contains(e.Detail, strings.TrimSuffix(name, "\n"))
	}
	if !named {
		t.Errorf("no finding holds the name's bytes: %+v", report.Evidence)
	}
	if written, _ := report.MarshalJSON(); !bytes.Equal(written, document) {
		t.Errorf("written back as\n%s\nread\n%s", written, document)
	}
}

func hexOf(text string) string {
	const digits = "0123456789abcdef"
	out := make([]byte, 0, 2*len(text))
	for i := 0; i < len(text); i++ {
		out = append(out, digits[text[i]>>4], digits[text[i]&0xF])
	}
	return string(out)
}

// A report of a newer library: members and words this package does not
// know are kept, and written back as read.
func TestANewerLibrarysReport(t *testing.T) {
	document := `{"schema_version":1,"module_version":"1.4.0","vm_score":95,"vm_likelihood":"certain",` +
		`"hypervisors":["newvisor"],"containers":["jail"],"compatibility_layers":[],"host_hypervisors":[],` +
		`"cloud_providers":[],"evidence":[{"source":"gpu","category":"enclave","vendor":"newvisor",` +
		`"weight":95,"detail":"x","confidence":0.5,"tags":["a","\u00e9\u0100\ud83d\ude00"]}],` +
		`"probes":[{"source":"gpu","status":"skipped","reason":null}],"duration_us":12,` +
		`"host":{"name":"h","cores":[1,2e3,-0.5],"ok":true},"z":"last","a":"after z"}`
	report, err := ParseReport([]byte(document))
	if err != nil {
		t.Fatal(err)
	}
	if report.Likelihood.IsKnown() || report.Evidence[0].Source.IsKnown() || report.Evidence[0].Category.IsKnown() ||
		report.Probes[0].Status.IsKnown() || report.Evidence[0].Vendor.IsKnown() || report.Hypervisors[0].IsKnown() {
		t.Errorf("an added word reads as known: %+v", report)
	}
	if report.Likelihood != "certain" || report.Probes[0].Status != "skipped" || report.Containers[0] != "jail" {
		t.Errorf("added words read as %+v", report)
	}
	if _, ok := report.Likelihood.Strength(); ok || report.Likelihood.AtLeast(LikelihoodUnknown) {
		t.Error("an added likelihood has a strength")
	}
	// Judged by the score, as oxa-detect --quiet would.
	if !report.IsVirtualMachine() {
		t.Error("score 95 is no virtual machine")
	}
	wantExtra := map[string]json.RawMessage{
		"host": json.RawMessage(`{"name":"h","cores":[1,2e3,-0.5],"ok":true}`),
		"z":    json.RawMessage(`"last"`),
		"a":    json.RawMessage(`"after z"`),
	}
	if !reflect.DeepEqual(report.Extra, wantExtra) {
		t.Errorf("extra %s", report.Extra)
	}
	if got := string(report.Evidence[0].Extra["tags"]); got != `["a","\u00e9\u0100\ud83d\ude00"]` {
		t.Errorf("the finding's tags %s", got)
	}
	if got := string(report.Probes[0].Extra["reason"]); got != "null" {
		t.Errorf("the probe's reason %s", got)
	}
	written, err := report.MarshalJSON()
	if err != nil || string(written) != document {
		t.Errorf("written back as\n%s (%v)", written, err)
	}

	// Indented and with escapes of its own, it reads the same and is
	// written back as the library would write it.
	var indented bytes.Buffer
	if err := json.Indent(&indented, []byte(strings.Replace(document, `"last"`, `"l\u0061st"`, 1)), "", "\t"); err != nil {
		t.Fatal(err)
	}
	reread, err := ParseReport(indented.Bytes())
	if err != nil {
		t.Fatal(err)
	}
	if written, _ := reread.MarshalJSON(); string(written) != document {
		t.Errorf("indented, written back as\n%s", written)
	}

	// Members set afterwards follow those read, by name; one by the name
	// of a member of the report's own is refused.
	report.Extra["b"] = json.RawMessage(` [ 1 , 2 ] `)
	report.Extra["0"] = json.RawMessage(`{}`)
	delete(report.Extra, "z")
	written, err = report.MarshalJSON()
	if want := `,"host":{"name":"h","cores":[1,2e3,-0.5],"ok":true},"a":"after z","0":{},"b":[1,2]}`; err != nil ||
		!strings.HasSuffix(string(written), want) {
		t.Errorf("with members changed, written as\n%s (%v)", written, err)
	}
	report.Extra["vm_score"] = json.RawMessage(`1`)
	if _, err := report.MarshalJSON(); err == nil {
		t.Error("an added member named vm_score was written")
	}
	report.Extra = map[string]json.RawMessage{"bad": json.RawMessage(`{`)}
	if _, err := json.Marshal(report); err == nil {
		t.Error("an added member that is not JSON was written")
	}
}

// json.Marshal writes a Report with MarshalJSON; an encoder that leaves
// HTML alone writes exactly its bytes.
func TestAReportInsideOtherJSON(t *testing.T) {
	document := `{"schema_version":1,"module_version":"1.0.0","vm_score":0,"vm_likelihood":"not_detected",` +
		`"hypervisors":[],"containers":[],"compatibility_layers":[],"host_hypervisors":[],"cloud_providers":[],` +
		`"evidence":[{"source":"cpu","category":"diagnostic","vendor":"unknown","weight":0,"detail":"<a&b>"}],` +
		`"probes":[{"source":"cpu","status":"ok"}],"duration_us":3}`
	var wrapper struct {
		Host   string  `json:"host"`
		Report *Report `json:"report"`
	}
	// Raw UTF-8 in a larger text (which ParseReport refuses): é is one byte.
	outer := `{"host":"h\u00e9","report":` + strings.Replace(document, "<a&b>", "<a&b>é", 1) + `}`
	if err := json.Unmarshal([]byte(outer), &wrapper); err != nil {
		t.Fatal(err)
	}
	if wrapper.Report.Evidence[0].Detail != "<a&b>\xe9" || wrapper.Report.IsVirtualMachine() {
		t.Errorf("read %+v", wrapper.Report)
	}
	wrapper.Report.Evidence[0].Detail = "<a&b>"
	var out bytes.Buffer
	encoder := json.NewEncoder(&out)
	encoder.SetEscapeHTML(false)
	if err := encoder.Encode(wrapper.Report); err != nil || out.String() != document+"\n" {
		t.Errorf("encoded as %s (%v)", out.String(), err)
	}
	var report Report
	if err := json.Unmarshal([]byte(outer), &report); err == nil {
		t.Error("the wrapper read as a report")
	}
}

// Likelihoods order by strength; a word this package does not know has no
// place in the order.
func TestLikelihoodsOrderByStrength(t *testing.T) {
	weakestFirst := []Likelihood{LikelihoodUnknown, LikelihoodNotDetected, LikelihoodPossible,
		LikelihoodLikely, LikelihoodVeryLikely}
	for i, l := range weakestFirst {
		if strength, ok := l.Strength(); !ok || strength != i {
			t.Errorf("%s has strength %d (%v), want %d", l, strength, ok, i)
		}
		for j, other := range weakestFirst {
			if l.AtLeast(other) != (i >= j) {
				t.Errorf("%s.AtLeast(%s) = %v", l, other, l.AtLeast(other))
			}
		}
		if l.AtLeast("certain") || Likelihood("certain").AtLeast(l) {
			t.Errorf("%s compares with an added word", l)
		}
	}
	if !reflect.DeepEqual(Likelihoods(), []Likelihood{LikelihoodVeryLikely, LikelihoodLikely, LikelihoodPossible,
		LikelihoodNotDetected, LikelihoodUnknown}) {
		t.Errorf("Likelihoods() = %v", Likelihoods())
	}
}

// Documents that are no report, each refused with the member at fault.
func TestBadDocuments(t *testing.T) {
	good, err := os.ReadFile(filepath.Join(source, "tests", "replay", "expected", "hyperv_kvm.json"))
	if err != nil {
		t.Fatal(err)
	}
	base := strings.TrimSuffix(string(good), "\n")
	// with replaces the first occurrence of old, which must be there.
	with := func(old, new string) string {
		if !strings.Contains(base, old) {
			t.Fatalf("%q is not in the document", old)
		}
		return strings.Replace(base, old, new, 1)
	}
	deep := strings.Repeat("[", 20000) + strings.Repeat("]", 20000)
	huge := strings.Repeat("x", 1<<20)
	cases := []struct {
		name, document, member, reason string
	}{
		{"empty", "", "", "not JSON"},
		{"not JSON", "{", "", "not JSON"},
		{"trailing data", base + " {}", "", "not JSON"},
		{"a byte outside ASCII", with("Microsoft Hv", "Microsoft H\xc3\xa9"), "",
			fmt.Sprintf("byte outside ASCII at offset %d", strings.Index(base, "Microsoft Hv")+11)},
		{"an array", "[" + base + "]", "", "the document: expected an object, got ["},
		{"a number", "5", "", "the document: expected an object, got 5"},
		{"a member missing", with(`,"duration_us":0`, ""), "duration_us", "member missing"},
		{"a member twice", with(`"vm_score":99,`, `"vm_score":99,"vm_score":99,`), "vm_score", "member appears twice"},
		{"an added member twice", with(`{"schema_version"`, `{"new":1,"new":2,"schema_version"`), "new", "member appears twice"},
		{"an odd name twice", with(`{"schema_version"`, `{"\u0001":1,"\u0001":2,"schema_version"`), `"\x01"`, "member appears twice"},
		{"a member twice inside an added one", with(`"duration_us":0`, `"duration_us":0,"host":{"a":[{"b":1,"b":2}]}`),
			"host.a[0].b", "member appears twice"},
		{"schema 2", with(`"schema_version":1`, `"schema_version":2`), "schema_version", "expected 1, got 2"},
		{"schema as text", with(`"schema_version":1`, `"schema_version":"1"`), "schema_version", `expected 1, got "1"`},
		{"schema as a fraction", with(`"schema_version":1`, `"schema_version":1.0`), "schema_version", "expected 1, got 1.0"},
		{"a version of two numbers", with(`"1.0.0"`, `"1.0"`), "module_version", `"1.0" is not MAJOR.MINOR.PATCH`},
		{"a version not text", with(`"1.0.0"`, `100`), "module_version", "expected a string, got 100"},
		{"score 100", with(`"vm_score":99`, `"vm_score":100`), "vm_score", "100 is outside 0 to 99"},
		{"score -1", with(`"vm_score":99`, `"vm_score":-1`), "vm_score", "-1 is outside 0 to 99"},
		{"score as a fraction", with(`"vm_score":99`, `"vm_score":99.0`), "vm_score", "expected an integer, got 99.0"},
		{"score with an exponent", with(`"vm_score":99`, `"vm_score":9e1`), "vm_score", "expected an integer, got 9e1"},
		{"score as a bool", with(`"vm_score":99`, `"vm_score":true`), "vm_score", "expected an integer, got true"},
		{"score as text", with(`"vm_score":99`, `"vm_score":"`+huge+`"`), "vm_score", `expected an integer, got "xxxx`},
		{"likelihood and score apart", with(`"very_likely"`, `"likely"`), "vm_likelihood", `"likely" does not go with vm_score 99`},
		{"likelihood no word", with(`"very_likely"`, `"Very Likely"`), "vm_likelihood", `"Very Likely" is no likelihood word`},
		{"likelihood too long", with(`"very_likely"`, `"`+huge+`"`), "vm_likelihood", `"xxxxxxxx`},
		{"likelihood not text", with(`"very_likely"`, `5`), "vm_likelihood", "expected a string, got 5"},
		{"vendors not a list", with(`"containers":[]`, `"containers":{}`), "containers", "expected an array, got an object"},
		{"a vendor twice", with(`["hyperv","kvm","qemu"]`, `["hyperv","kvm","kvm"]`), "hypervisors[2]", `"kvm" appears twice`},
		{"unknown as a vendor", with(`"cloud_providers":[]`, `"cloud_providers":["unknown"]`), "cloud_providers[0]", "names no vendor"},
		{"a vendor not text", with(`"host_hypervisors":[]`, `"host_hypervisors":[null]`), "host_hypervisors[0]", "expected a string, got null"},
		{"a finding not an object", with(`"evidence":[`, `"evidence":[[],`), "evidence[0]", "expected an object, got []"},
		{"a finding without detail", with(`,"detail":"qemu"`, ""), "evidence[2].detail", "member missing"},
		{"a finding's member twice", with(`"source":"cpu","category"`, `"source":"cpu","source":"cpu","category"`),
			"evidence[0].source", "member appears twice"},
		{"a weight beyond 32 bits", with(`"weight":50`, `"weight":2147483648`), "evidence[0].weight", "outside -2147483648 to 2147483647"},
		{"a weight beyond 64 bits", with(`"weight":50`, `"weight":-99999999999999999999`), "evidence[0].weight", "outside"},
		{"a detail of 161 bytes", with(`"Microsoft Hv"`, `"`+strings.Repeat(`\u00e9`, 161)+`"`), "evidence[0].detail", "161 bytes, more than 160"},
		{"a detail beyond \\u00ff", with(`"Microsoft Hv"`, `"\u0100"`), "evidence[0].detail", `beyond \u00ff`},
		{"a detail with a lone surrogate", with(`"Microsoft Hv"`, `"\ud800"`), "evidence[0].detail", `beyond \u00ff`},
		{"a vendor beyond \\u00ff", with(`"vendor":"kvm"`, `"vendor":"\u20ac"`), "evidence[1].vendor", `beyond \u00ff`},
		{"a source no word", with(`"source":"firmware","category"`, `"source":"9","category"`), "evidence[2].source", `"9" is no source word`},
		{"a category no word", with(`"category":"diagnostic"`, `"category":""`), "evidence[3].category", `"" is no category word`},
		{"a probe not an object", with(`"probes":[`, `"probes":["cpu",`), "probes[0]", `expected an object, got "cpu"`},
		{"a probe without status", with(`{"source":"system","status":"unavailable"}`, `{"source":"system"}`), "probes[1].status", "member missing"},
		{"a status no word", with(`"status":"ok"`, `"status":"OK"`), "probes[0].status", `"OK" is no status word`},
		{"a negative duration", with(`"duration_us":0`, `"duration_us":-1`), "duration_us", "outside 0 to 9223372036854775807"},
		{"a duration beyond 64 bits", with(`"duration_us":0`, `"duration_us":9223372036854775808`), "duration_us", "outside"},
		{"nested too deeply", with(`"duration_us":0`, `"duration_us":0,"deep":`+deep), "", "not JSON"},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			report, err := ParseReport([]byte(c.document))
			var bad *ReportError
			if !errors.As(err, &bad) || report != nil {
				t.Fatalf("got %v, %v", report, err)
			}
			if bad.Member != c.member || !strings.Contains(bad.Reason, c.reason) {
				t.Errorf("got member %q, reason %q; want %q, %q", bad.Member, bad.Reason, c.member, c.reason)
			}
			if len(err.Error()) > 200 {
				t.Errorf("a message of %d bytes", len(err.Error()))
			}
		})
	}
}
