// SPDX-License-Identifier: MIT

package oxa

import (
	"bytes"
	"encoding/json"
	"regexp"
	"sort"
	"strconv"
	"unicode/utf8"
)

// Every text of a report stands for bytes a probe read: the library writes
// each byte outside printable ASCII as \u00XX, and this package reads each
// such escape back as that one byte, so Detail and the other texts hold the
// bytes as read (not UTF-8). A text holding an escape beyond \u00ff is no
// report's.

// Report is one detection: the verdict, the vendors named, and every finding
// and probe outcome behind it, as the library reported them.
type Report struct {
	SchemaVersion int    // member "schema_version": always 1
	ModuleVersion string // the library's version, "MAJOR.MINOR.PATCH"
	Score         int    // member "vm_score": 0-99, the strength of the verdict
	// Likelihood is the verdict in words, which follows the score (member
	// "vm_likelihood").
	Likelihood Likelihood

	Hypervisors         []Vendor // vendors named by counted guest findings
	Containers          []Vendor // container runtimes and managers around the process
	CompatibilityLayers []Vendor // layers that translate for the process
	HostHypervisors     []Vendor // vendors of host findings (a Hyper-V root partition, Xen's dom0)
	CloudProviders      []Vendor // clouds named by the platform's identity strings

	Evidence []Evidence // every finding, in the order recorded
	Probes   []Probe    // every probe's outcome
	// DurationUS is the whole microseconds the probes took (member
	// "duration_us").
	DurationUS int64

	// Extra holds the members a newer library adds, by name, each as its
	// JSON text (compact, strings escaped as the library escapes them). They
	// are written back after the report's own members, in the order read.
	Extra map[string]json.RawMessage
	extras
}

// Evidence is one finding.
type Evidence struct {
	Source   Source   // the probe that made it
	Category Category // what kind of thing it names; only guest findings weigh
	Vendor   Vendor   // the vendor it names; VendorUnknown when it names none
	Weight   int      // how strongly it points at a virtual machine
	Detail   string   // its particulars: at most 160 bytes, as read

	Extra map[string]json.RawMessage // members a newer library adds, as Report's
	extras
}

// Probe is the outcome of one probe.
type Probe struct {
	Source Source // the probe
	Status Status // how its attempt went

	Extra map[string]json.RawMessage // members a newer library adds, as Report's
	extras
}

// extras keeps the order in which an object's added members were read, so
// that they are written back in it.
type extras struct{ order []string }

// IsVirtualMachine reports whether the verdict is "likely" or
// "very_likely": the answer of oxa-detect --quiet. A likelihood word this
// package does not know is judged by the score, on the same line.
func (r *Report) IsVirtualMachine() bool {
	if r.Likelihood.IsKnown() {
		return r.Likelihood.AtLeast(LikelihoodLikely)
	}
	return r.Score >= scoreRanges[LikelihoodLikely][0]
}

// offeredInterfaces are the library's rows {interface, offered by}: where
// the second is named too, the first is its disguise (Hyper-V's
// enlightenments on KVM, QEMU, Xen, VirtualBox and Parallels; KVM's
// signature on VirtualBox and Parallels).
var offeredInterfaces = [][2]Vendor{
	{VendorHyperV, VendorKVM}, {VendorHyperV, VendorQEMU}, {VendorHyperV, VendorXen},
	{VendorHyperV, VendorVirtualBox}, {VendorHyperV, VendorParallels},
	{VendorKVM, VendorVirtualBox}, {VendorKVM, VendorParallels},
	{VendorKVM, VendorUML}, {VendorHyperV, VendorUML}, {VendorXen, VendorUML}, {VendorVMware, VendorUML},
}

// MachineHypervisor is the machine's own hypervisor: the first of
// Hypervisors that is not another's disguise, as the library decides it;
// "" when none is named.
func (r *Report) MachineHypervisor() Vendor {
	named := func(v Vendor) bool {
		for _, h := range r.Hypervisors {
			if h == v {
				return true
			}
		}
		return false
	}
	disguise := func(v Vendor) bool {
		for _, row := range offeredInterfaces {
			if row[0] == v && named(row[1]) {
				return true
			}
		}
		return false
	}
	for _, v := range r.Hypervisors {
		if !disguise(v) {
			return v
		}
	}
	if len(r.Hypervisors) > 0 {
		return r.Hypervisors[0]
	}
	return ""
}

// Machine is the machine in one word, as oxa-detect --brief prints it: its
// own hypervisor; "vm-other" for a virtual machine whose findings name none;
// on a root partition the first host hypervisor; else "none".
func (r *Report) Machine() string {
	if own := r.MachineHypervisor(); own != "" {
		return string(own)
	}
	if r.IsVirtualMachine() {
		return "vm-other"
	}
	if len(r.HostHypervisors) > 0 {
		return string(r.HostHypervisors[0])
	}
	return "none"
}

// Confidential is the technology that keeps the guest's memory from its
// host, as oxa-detect --cvm names it: the strongest a confidential finding
// names; "" where none does.
func (r *Report) Confidential() Vendor {
	for _, technology := range confidentialTechnologies {
		for _, e := range r.Evidence {
			if e.Category == CategoryConfidential && e.Vendor == technology {
				return technology
			}
		}
	}
	return ""
}

// The members of each object; schema 1 requires them all.
var (
	reportMembers = []string{"schema_version", "module_version", "vm_score", "vm_likelihood",
		"hypervisors", "containers", "compatibility_layers", "host_hypervisors", "cloud_providers",
		"evidence", "probes", "duration_us"}
	vendorLists     = reportMembers[4:9]
	evidenceMembers = []string{"source", "category", "vendor", "weight", "detail"}
	probeMembers    = []string{"source", "status"}
)

const (
	schemaVersion = 1
	maxDetail     = 160
	maxInt32      = 1<<31 - 1
	minInt32      = -1 << 31
	maxInt64      = 1<<63 - 1
)

var (
	versionPattern = regexp.MustCompile(`^[0-9]+\.[0-9]+\.[0-9]+$`)
	// A word a newer library may add: what the library's words look like.
	newWordPattern = regexp.MustCompile(`^[a-z][a-z0-9_-]{0,63}$`)
	plainName      = regexp.MustCompile(`^[A-Za-z0-9_]{1,40}$`)
	// Score range of each likelihood word.
	scoreRanges = map[Likelihood][2]int{
		LikelihoodVeryLikely:  {90, 99},
		LikelihoodLikely:      {70, 89},
		LikelihoodPossible:    {1, 69},
		LikelihoodNotDetected: {0, 0},
		LikelihoodUnknown:     {0, 0},
	}
)

// ParseReport reads a document as the library writes it, its members in
// any order and with any whitespace between tokens (oxa-detect --pretty,
// jq -S).
//
// It returns a *ReportError, naming the member at fault, for anything that
// is not such a report: a byte outside ASCII (the library escapes every
// one), a required member missing or given twice, a value of the wrong type
// or out of range. Members and words a later version of the library adds
// are kept (Extra; words whose IsKnown is false).
func ParseReport(document []byte) (*Report, error) {
	for i, b := range document {
		if b >= utf8.RuneSelf {
			return nil, reportError("", "the document holds a byte outside ASCII at offset %d", i)
		}
	}
	return readReport(document)
}

// UnmarshalJSON reads a report as ParseReport does, but as part of a larger
// JSON text, which may hold UTF-8: a character up to U+00FF in a text reads
// as that one byte, as its \u00XX escape does.
func (r *Report) UnmarshalJSON(data []byte) error {
	report, err := readReport(data)
	if err != nil {
		return err
	}
	*r = *report
	return nil
}

// UnmarshalJSON reads one finding as a report holds it.
func (e *Evidence) UnmarshalJSON(data []byte) error {
	if err := checkJSON(data); err != nil {
		return err
	}
	finding, err := readEvidence(data, "evidence")
	if err != nil {
		return err
	}
	*e = finding
	return nil
}

// UnmarshalJSON reads one probe outcome as a report holds it.
func (p *Probe) UnmarshalJSON(data []byte) error {
	if err := checkJSON(data); err != nil {
		return err
	}
	probe, err := readProbe(data, "probe")
	if err != nil {
		return err
	}
	*p = probe
	return nil
}

// checkJSON refuses what is not one JSON value: afterwards the readers below
// meet only well-formed JSON, nested no deeper than encoding/json allows.
func checkJSON(document []byte) error {
	var value json.RawMessage
	if err := json.Unmarshal(document, &value); err != nil {
		return reportError("", "the document is not JSON: %v", err)
	}
	return nil
}

func readReport(document []byte) (*Report, error) {
	if err := checkJSON(document); err != nil {
		return nil, err
	}
	m, err := readMembers(document, reportMembers, "")
	if err != nil {
		return nil, err
	}
	r := &Report{SchemaVersion: schemaVersion}
	if v := bytes.TrimSpace(m.required["schema_version"]); string(v) != strconv.Itoa(schemaVersion) {
		return nil, reportError("schema_version", "expected %d, got %s", schemaVersion, shown(v))
	}
	if r.ModuleVersion, err = readText(m.required["module_version"], "module_version"); err != nil {
		return nil, err
	}
	if !versionPattern.MatchString(r.ModuleVersion) {
		return nil, reportError("module_version", "%s is not MAJOR.MINOR.PATCH", shownText(r.ModuleVersion))
	}
	score, err := readInteger(m.required["vm_score"], 0, 99, "vm_score")
	if err != nil {
		return nil, err
	}
	r.Score = int(score)
	likelihood, err := readWord(m.required["vm_likelihood"], "vm_likelihood", "likelihood")
	if err != nil {
		return nil, err
	}
	r.Likelihood = Likelihood(likelihood)
	if span, known := scoreRanges[r.Likelihood]; known && (r.Score < span[0] || r.Score > span[1]) {
		return nil, reportError("vm_likelihood", "%q does not go with vm_score %d", likelihood, r.Score)
	}
	lists := []*[]Vendor{&r.Hypervisors, &r.Containers, &r.CompatibilityLayers, &r.HostHypervisors,
		&r.CloudProviders}
	for i, name := range vendorLists {
		if *lists[i], err = readVendors(m.required[name], name); err != nil {
			return nil, err
		}
	}
	if err := readItems(m.required["evidence"], "evidence", func(item []byte, where string) error {
		finding, err := readEvidence(item, where)
		r.Evidence = append(r.Evidence, finding)
		return err
	}); err != nil {
		return nil, err
	}
	if err := readItems(m.required["probes"], "probes", func(item []byte, where string) error {
		probe, err := readProbe(item, where)
		r.Probes = append(r.Probes, probe)
		return err
	}); err != nil {
		return nil, err
	}
	if r.DurationUS, err = readInteger(m.required["duration_us"], 0, maxInt64, "duration_us"); err != nil {
		return nil, err
	}
	r.Extra, r.extras = m.extra, m.extras
	return r, nil
}

func readEvidence(item []byte, where string) (e Evidence, err error) {
	m, err := readMembers(item, evidenceMembers, where)
	if err != nil {
		return e, err
	}
	var word string
	if word, err = readWord(m.required["source"], where+".source", "source"); err != nil {
		return e, err
	}
	e.Source = Source(word)
	if word, err = readWord(m.required["category"], where+".category", "category"); err != nil {
		return e, err
	}
	e.Category = Category(word)
	if word, err = readText(m.required["vendor"], where+".vendor"); err != nil {
		return e, err
	}
	e.Vendor = Vendor(word)
	weight, err := readInteger(m.required["weight"], minInt32, maxInt32, where+".weight")
	if err != nil {
		return e, err
	}
	e.Weight = int(weight)
	if e.Detail, err = readText(m.required["detail"], where+".detail"); err != nil {
		return e, err
	}
	if len(e.Detail) > maxDetail {
		return e, reportError(where+".detail", "%d bytes, more than %d", len(e.Detail), maxDetail)
	}
	e.Extra, e.extras = m.extra, m.extras
	return e, nil
}

func readProbe(item []byte, where string) (p Probe, err error) {
	m, err := readMembers(item, probeMembers, where)
	if err != nil {
		return p, err
	}
	var word string
	if word, err = readWord(m.required["source"], where+".source", "source"); err != nil {
		return p, err
	}
	p.Source = Source(word)
	if word, err = readWord(m.required["status"], where+".status", "status"); err != nil {
		return p, err
	}
	p.Status = Status(word)
	p.Extra, p.extras = m.extra, m.extras
	return p, nil
}

// members is an object read: its required members' JSON texts by name, and
// the others, as written back.
type members struct {
	required map[string][]byte
	extra    map[string]json.RawMessage
	extras
}

// readMembers reads an object (well-formed JSON), refusing a member given
// twice and requiring each of names.
func readMembers(value []byte, names []string, where string) (m members, err error) {
	value = bytes.TrimSpace(value)
	if len(value) == 0 || value[0] != '{' {
		if where == "" {
			return m, reportError("", "the document: expected an object, got %s", shown(value))
		}
		return m, reportError(where, "expected an object, got %s", shown(value))
	}
	m.required = make(map[string][]byte, len(names))
	decoder := json.NewDecoder(bytes.NewReader(value))
	if _, err := decoder.Token(); err != nil { // {
		return m, reportError(where, "%v", err)
	}
	seen := make(map[string]bool)
	for decoder.More() {
		token, err := decoder.Token()
		if err != nil {
			return m, reportError(where, "%v", err)
		}
		key, _ := token.(string)
		at := memberPath(where, key)
		if seen[key] {
			return m, reportError(at, "member appears twice")
		}
		seen[key] = true
		var member json.RawMessage
		if err := decoder.Decode(&member); err != nil {
			return m, reportError(at, "%v", err)
		}
		if contains(names, key) {
			m.required[key] = member
			continue
		}
		text, err := canonical(member, at)
		if err != nil {
			return m, err
		}
		if m.extra == nil {
			m.extra = make(map[string]json.RawMessage)
		}
		m.extra[key] = text
		m.order = append(m.order, key)
	}
	for _, name := range names {
		if _, ok := m.required[name]; !ok {
			return m, reportError(memberPath(where, name), "member missing")
		}
	}
	return m, nil
}

// readItems calls read on each element of an array.
func readItems(value []byte, where string, read func(item []byte, where string) error) error {
	value = bytes.TrimSpace(value)
	if len(value) == 0 || value[0] != '[' {
		return reportError(where, "expected an array, got %s", shown(value))
	}
	decoder := json.NewDecoder(bytes.NewReader(value))
	if _, err := decoder.Token(); err != nil { // [
		return reportError(where, "%v", err)
	}
	for i := 0; decoder.More(); i++ {
		var item json.RawMessage
		at := where + "[" + strconv.Itoa(i) + "]"
		if err := decoder.Decode(&item); err != nil {
			return reportError(at, "%v", err)
		}
		if err := read(item, at); err != nil {
			return err
		}
	}
	return nil
}

func readVendors(value []byte, where string) ([]Vendor, error) {
	vendors := []Vendor{}
	seen := make(map[string]bool)
	err := readItems(value, where, func(item []byte, at string) error {
		vendor, err := readText(item, at)
		if err != nil {
			return err
		}
		if Vendor(vendor) == VendorUnknown {
			return reportError(at, "%q names no vendor", vendor)
		}
		if seen[vendor] {
			return reportError(at, "%s appears twice", shownText(vendor))
		}
		seen[vendor] = true
		vendors = append(vendors, Vendor(vendor))
		return nil
	})
	return vendors, err
}

// readInteger reads a JSON integer (no fraction, no exponent) in low..high.
func readInteger(value []byte, low, high int64, where string) (int64, error) {
	value = bytes.TrimSpace(value)
	if len(value) == 0 || (value[0] != '-' && (value[0] < '0' || value[0] > '9')) ||
		bytes.ContainsAny(value, ".eE") {
		return 0, reportError(where, "expected an integer, got %s", shown(value))
	}
	n, err := strconv.ParseInt(string(value), 10, 64)
	if err != nil || n < low || n > high {
		return 0, reportError(where, "%s is outside %d to %d", shown(value), low, high)
	}
	return n, nil
}

// readText reads a JSON string as the bytes it stands for: each character,
// escaped or not, one byte up to U+00FF.
func readText(value []byte, where string) (string, error) {
	value = bytes.TrimSpace(value)
	if len(value) == 0 || value[0] != '"' {
		return "", reportError(where, "expected a string, got %s", shown(value))
	}
	var text string
	if err := json.Unmarshal(value, &text); err != nil {
		return "", reportError(where, "%v", err)
	}
	ascii := true
	for i := 0; i < len(text); i++ {
		if text[i] >= utf8.RuneSelf {
			ascii = false
			break
		}
	}
	if ascii {
		return text, nil
	}
	// encoding/json gives UTF-8, and U+FFFD for a lone surrogate or a byte
	// that is no UTF-8: beyond U+00FF, so refused too.
	raw := make([]byte, 0, len(text))
	for _, r := range text {
		if r > 0xFF {
			return "", reportError(where, `holds a character beyond \u00ff`)
		}
		raw = append(raw, byte(r))
	}
	return string(raw), nil
}

func readWord(value []byte, where, kind string) (string, error) {
	text, err := readText(value, where)
	if err != nil {
		return "", err
	}
	if !newWordPattern.MatchString(text) {
		return "", reportError(where, "%s is no %s word", shownText(text), kind)
	}
	return text, nil
}

func memberPath(where, key string) string {
	name := key
	if !plainName.MatchString(key) {
		name = shownText(key)
	}
	if where == "" {
		return name
	}
	return where + "." + name
}

// shown is a JSON value for an error message, cut short: a hostile document
// may hold megabytes in one member.
func shown(value []byte) string {
	value = bytes.TrimSpace(value)
	if len(value) > 0 && value[0] == '{' {
		return "an object"
	}
	if len(value) > 200 {
		value = value[:200] // enough to show; Compact needs no whole value
	}
	var compact bytes.Buffer
	if json.Compact(&compact, value) == nil {
		value = compact.Bytes()
	}
	return cut(string(value))
}

// shownText is a text for an error message: quoted, cut short.
func shownText(text string) string {
	return cut(strconv.Quote(text))
}

func cut(text string) string {
	if len(text) <= 40 {
		return text
	}
	return text[:37] + "..."
}

// MarshalJSON writes the report as the library does: one line, no
// whitespace, printable ASCII, the report's members in its order and the
// added ones last. A report the library wrote comes back byte for byte.
//
// json.Marshal of a value holding a Report escapes <, > and & once more
// (as \u003c ...), as it does every text; an Encoder with
// SetEscapeHTML(false), or this method called directly, does not.
func (r Report) MarshalJSON() ([]byte, error) {
	b := make([]byte, 0, 1024)
	b = append(b, `{"schema_version":`...)
	b = strconv.AppendInt(b, int64(r.SchemaVersion), 10)
	b = append(b, `,"module_version":`...)
	b = appendText(b, r.ModuleVersion)
	b = append(b, `,"vm_score":`...)
	b = strconv.AppendInt(b, int64(r.Score), 10)
	b = append(b, `,"vm_likelihood":`...)
	b = appendText(b, string(r.Likelihood))
	for i, list := range [][]Vendor{r.Hypervisors, r.Containers, r.CompatibilityLayers,
		r.HostHypervisors, r.CloudProviders} {
		b = append(b, ',')
		b = appendText(b, vendorLists[i])
		b = append(b, ":["...)
		for j, vendor := range list {
			if j > 0 {
				b = append(b, ',')
			}
			b = appendText(b, string(vendor))
		}
		b = append(b, ']')
	}
	b = append(b, `,"evidence":[`...)
	var err error
	for i, e := range r.Evidence {
		if i > 0 {
			b = append(b, ',')
		}
		if b, err = e.appendJSON(b); err != nil {
			return nil, err
		}
	}
	b = append(b, `],"probes":[`...)
	for i, p := range r.Probes {
		if i > 0 {
			b = append(b, ',')
		}
		if b, err = p.appendJSON(b); err != nil {
			return nil, err
		}
	}
	b = append(b, `],"duration_us":`...)
	b = strconv.AppendInt(b, r.DurationUS, 10)
	if b, err = appendExtra(b, r.Extra, r.order, reportMembers); err != nil {
		return nil, err
	}
	return append(b, '}'), nil
}

// MarshalJSON writes the finding as the report holds it.
func (e Evidence) MarshalJSON() ([]byte, error) { return e.appendJSON(nil) }

// MarshalJSON writes the probe outcome as the report holds it.
func (p Probe) MarshalJSON() ([]byte, error) { return p.appendJSON(nil) }

func (e *Evidence) appendJSON(b []byte) ([]byte, error) {
	b = append(b, `{"source":`...)
	b = appendText(b, string(e.Source))
	b = append(b, `,"category":`...)
	b = appendText(b, string(e.Category))
	b = append(b, `,"vendor":`...)
	b = appendText(b, string(e.Vendor))
	b = append(b, `,"weight":`...)
	b = strconv.AppendInt(b, int64(e.Weight), 10)
	b = append(b, `,"detail":`...)
	b = appendText(b, e.Detail)
	b, err := appendExtra(b, e.Extra, e.order, evidenceMembers)
	return append(b, '}'), err
}

func (p *Probe) appendJSON(b []byte) ([]byte, error) {
	b = append(b, `{"source":`...)
	b = appendText(b, string(p.Source))
	b = append(b, `,"status":`...)
	b = appendText(b, string(p.Status))
	b, err := appendExtra(b, p.Extra, p.order, probeMembers)
	return append(b, '}'), err
}

// appendExtra writes an object's added members: those read, in the order
// read, then any others set since, by name.
func appendExtra(b []byte, extra map[string]json.RawMessage, order, own []string) ([]byte, error) {
	if len(extra) == 0 {
		return b, nil
	}
	names := make([]string, 0, len(extra))
	written := make(map[string]bool, len(extra))
	for _, name := range order {
		if _, ok := extra[name]; ok && !written[name] {
			names = append(names, name)
			written[name] = true
		}
	}
	later := make([]string, 0, len(extra)-len(names))
	for name := range extra {
		if !written[name] {
			later = append(later, name)
		}
	}
	sort.Strings(later)
	for _, name := range append(names, later...) {
		if contains(own, name) {
			return b, reportError(name, "an added member by the name of one of the object's own")
		}
		value, err := canonical(extra[name], name)
		if err != nil {
			return b, err
		}
		b = append(b, ',')
		b = appendString(b, name)
		b = append(b, ':')
		b = append(b, value...)
	}
	return b, nil
}

// appendText writes a text of the report (bytes) as the library does:
// printable ASCII as it is, a quote and a backslash after a backslash, each
// other byte as \u00xx.
func appendText(b []byte, text string) []byte {
	const hex = "0123456789abcdef"
	b = append(b, '"')
	for i := 0; i < len(text); i++ {
		c := text[i]
		switch {
		case c == '"' || c == '\\':
			b = append(b, '\\', c)
		case c < 0x20 || c >= 0x7F:
			b = append(b, '\\', 'u', '0', '0', hex[c>>4], hex[c&0xF])
		default:
			b = append(b, c)
		}
	}
	return append(b, '"')
}

// appendString writes a JSON string of an added member (UTF-8, as
// encoding/json reads it) in the same way, a character beyond U+00FF as
// \uxxxx (two, a surrogate pair, beyond U+FFFF).
func appendString(b []byte, text string) []byte {
	const hex = "0123456789abcdef"
	escape := func(b []byte, r rune) []byte {
		return append(b, '\\', 'u', hex[r>>12&0xF], hex[r>>8&0xF], hex[r>>4&0xF], hex[r&0xF])
	}
	b = append(b, '"')
	for _, r := range text {
		switch {
		case r == '"' || r == '\\':
			b = append(b, '\\', byte(r))
		case r >= 0x20 && r < 0x7F:
			b = append(b, byte(r))
		case r > 0xFFFF:
			r -= 0x10000
			b = escape(escape(b, 0xD800+(r>>10)), 0xDC00+(r&0x3FF))
		default:
			b = escape(b, r)
		}
	}
	return append(b, '"')
}

// canonical is an added member's value as it is written back: compact,
// strings escaped as the library escapes, numbers as written; an object
// holding a member twice is refused.
func canonical(value []byte, where string) (json.RawMessage, error) {
	decoder := json.NewDecoder(bytes.NewReader(value))
	decoder.UseNumber()
	out, err := appendCanonical(nil, decoder, where)
	if err != nil {
		return nil, err
	}
	if _, err := decoder.Token(); err == nil {
		return nil, reportError(where, "more than one JSON value")
	}
	return out, nil
}

func appendCanonical(b []byte, decoder *json.Decoder, where string) ([]byte, error) {
	token, err := decoder.Token()
	if err != nil {
		return b, reportError(where, "not JSON: %v", err)
	}
	switch t := token.(type) {
	case json.Delim:
		if t == '[' {
			b = append(b, '[')
			for i := 0; decoder.More(); i++ {
				if i > 0 {
					b = append(b, ',')
				}
				if b, err = appendCanonical(b, decoder, where+"["+strconv.Itoa(i)+"]"); err != nil {
					return b, err
				}
			}
		} else {
			b = append(b, '{')
			seen := make(map[string]bool)
			for i := 0; decoder.More(); i++ {
				key, err := decoder.Token()
				if err != nil {
					return b, reportError(where, "not JSON: %v", err)
				}
				name, _ := key.(string)
				at := memberPath(where, name)
				if seen[name] {
					return b, reportError(at, "member appears twice")
				}
				seen[name] = true
				if i > 0 {
					b = append(b, ',')
				}
				b = append(appendString(b, name), ':')
				if b, err = appendCanonical(b, decoder, at); err != nil {
					return b, err
				}
			}
		}
		if _, err := decoder.Token(); err != nil { // the closing bracket
			return b, reportError(where, "not JSON: %v", err)
		}
		if t == '[' {
			return append(b, ']'), nil
		}
		return append(b, '}'), nil
	case string:
		return appendString(b, t), nil
	case json.Number:
		return append(b, t...), nil
	case bool:
		return strconv.AppendBool(b, t), nil
	default: // null
		return append(b, "null"...), nil
	}
}
