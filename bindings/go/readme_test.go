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

// The README's Go host, in a module set up with the README's command (its
// replace directive pointing at this checkout), built and run against this
// package's library.
func TestTheReadmesHost(t *testing.T) {
	readme, err := os.ReadFile(filepath.Join(source, "README.md"))
	if err != nil {
		t.Fatal(err)
	}
	_, section, _ := strings.Cut(string(readme), "\n## Consumers\n")
	section, _, _ = strings.Cut(section, "\n## ")
	program, module := blocks(section, "go"), blocks(section, "go-mod")
	command := regexp.MustCompile(`(?m)^    (go mod edit .*)$`).FindAllStringSubmatch(section, -1)
	if len(program) != 1 || len(module) != 1 || len(command) != 1 {
		t.Fatalf("the Consumers section holds %d go and %d go-mod blocks and %d go mod edit commands, want one each",
			len(program), len(module), len(command))
	}
	const checkout = "../liboxa/bindings/go"
	here, err := filepath.Abs(".")
	if err != nil {
		t.Fatal(err)
	}
	head, _, found := strings.Cut(module[0], "\nrequire ")
	if !found || !strings.Contains(command[0][1], "="+checkout) {
		t.Fatalf("the README's go.mod has no require line, or its command no %s", checkout)
	}
	folder := t.TempDir()
	files := map[string]string{"go.mod": head, "main.go": program[0]}
	for name, text := range files {
		if err := os.WriteFile(filepath.Join(folder, name), []byte(text), 0o600); err != nil {
			t.Fatal(err)
		}
	}
	goTool := filepath.Join(runtime.GOROOT(), "bin", "go")
	// Nothing to fetch: the one requirement is replaced by this checkout.
	environment := append(os.Environ(), "GOPROXY=off", "GOFLAGS=", "GOWORK=off")
	run := func(args ...string) {
		t.Helper()
		command := exec.Command(goTool, args...)
		command.Dir, command.Env = folder, environment
		if out, err := command.CombinedOutput(); err != nil {
			t.Fatalf("go %s: %v\n%s", strings.Join(args, " "), err, out)
		}
	}
	edit := strings.Fields(strings.ReplaceAll(command[0][1], checkout, here))
	run(edit[1:]...)
	written, err := os.ReadFile(filepath.Join(folder, "go.mod"))
	if err != nil {
		t.Fatal(err)
	}
	if want := strings.Replace(module[0], checkout, here, 1); string(written) != want {
		t.Errorf("the README's command wrote\n%s\nthe README shows\n%s", written, want)
	}
	host := filepath.Join(folder, "host")
	run("build", "-o", host, ".")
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
