// SPDX-License-Identifier: MIT

package oxa

import (
	"os"
	"os/exec"
	"path/filepath"
	"regexp"
	"runtime"
	"strings"
	"testing"
)

// The README's Go host, built as the README says (its go.mod, with the
// replace directive pointing at this checkout) and run against this
// package's library.
func TestTheReadmesHost(t *testing.T) {
	readme, err := os.ReadFile(filepath.Join(source, "README.md"))
	if err != nil {
		t.Fatal(err)
	}
	_, section, _ := strings.Cut(string(readme), "\n## Consumers\n")
	section, _, _ = strings.Cut(section, "\n## ")
	program := blocks(section, "go")
	module := blocks(section, "go-mod")
	if len(program) != 1 || len(module) != 1 {
		t.Fatalf("the Consumers section holds %d go and %d go-mod blocks, want one each", len(program), len(module))
	}
	const checkout = "=> ../liboxa/bindings/go"
	if !strings.Contains(module[0], checkout) {
		t.Fatalf("the README's go.mod has no %q", checkout)
	}
	here, err := filepath.Abs(".")
	if err != nil {
		t.Fatal(err)
	}
	folder := t.TempDir()
	files := map[string]string{
		"go.mod":  strings.Replace(module[0], checkout, "=> "+here, 1),
		"main.go": program[0],
	}
	for name, text := range files {
		if err := os.WriteFile(filepath.Join(folder, name), []byte(text), 0o600); err != nil {
			t.Fatal(err)
		}
	}
	host := filepath.Join(folder, "host")
	build := exec.Command(filepath.Join(runtime.GOROOT(), "bin", "go"), "build", "-o", host, ".")
	build.Dir = folder
	// Nothing to fetch: the one requirement is replaced by this checkout.
	build.Env = append(os.Environ(), "GOPROXY=off", "GOFLAGS=", "GOWORK=off")
	if out, err := build.CombinedOutput(); err != nil {
		t.Fatalf("go build: %v\n%s", err, out)
	}
	out, err := exec.Command(host).CombinedOutput()
	if err != nil {
		t.Fatalf("the host: %v\n%s", err, out)
	}
	verdict := regexp.MustCompile(`^(very_likely|likely|possible|not_detected|unknown) \(score [0-9]+\)\n` +
		`(hypervisors: .*\n)?$`)
	if !verdict.Match(out) {
		t.Errorf("the host printed %q", out)
	}
}

// blocks returns the code blocks of a language in a Markdown text.
func blocks(text, language string) []string {
	pattern := regexp.MustCompile("(?ms)^```" + regexp.QuoteMeta(language) + "\n(.*?)^```$")
	var found []string
	for _, match := range pattern.FindAllStringSubmatch(text, -1) {
		found = append(found, match[1])
	}
	return found
}
