// SPDX-License-Identifier: MIT

package oxa

// The report's words. A later minor version of the library may add words;
// a report holding one still reads, the word kept as a value of its type
// whose IsKnown is false.

// Likelihood is the verdict in words; it follows the score.
type Likelihood string

// The likelihoods, strongest first.
const (
	LikelihoodVeryLikely  Likelihood = "very_likely"  // score 90-99
	LikelihoodLikely      Likelihood = "likely"       // 70-89
	LikelihoodPossible    Likelihood = "possible"     // 1-69
	LikelihoodNotDetected Likelihood = "not_detected" // 0, and some probe ran
	LikelihoodUnknown     Likelihood = "unknown"      // 0, and nothing could be checked
)

// Source is the probe that made a finding or reports an outcome.
type Source string

// The probes, in the order of a run.
const (
	SourceCPU           Source = "cpu"
	SourceSystem        Source = "system"
	SourceFirmware      Source = "firmware"
	SourceDevices       Source = "devices"
	SourceTiming        Source = "timing"
	SourceContainer     Source = "container"
	SourceCompatibility Source = "compatibility"
	SourceConfidential  Source = "confidential"
)

// Category is what kind of thing a finding is; only guest findings weigh.
type Category string

// The categories of a finding.
const (
	CategoryGuest         Category = "guest"
	CategoryHost          Category = "host"
	CategoryCloud         Category = "cloud"
	CategoryDiagnostic    Category = "diagnostic"
	CategoryContainer     Category = "container"
	CategoryCompatibility Category = "compatibility"
	CategoryConfidential  Category = "confidential"
)

// Status is how one probe's attempt went.
type Status string

// The outcomes of a probe.
const (
	StatusOK          Status = "ok"          // it ran
	StatusUnavailable Status = "unavailable" // its source could not be reached
	StatusError       Status = "error"       // it ran without a usable outcome
)

// Vendor is a vendor word: an entry of a vendor list, or a finding's vendor
// (VendorUnknown when it names none).
type Vendor string

// VendorUnknown is a finding's vendor when it names none; never in a list.
const VendorUnknown Vendor = "unknown"

// The hypervisors' words (Report.Hypervisors, Report.HostHypervisors).
const (
	VendorKVM             Vendor = "kvm"
	VendorQEMU            Vendor = "qemu"
	VendorVMware          Vendor = "vmware"
	VendorVirtualBox      Vendor = "virtualbox"
	VendorXen             Vendor = "xen"
	VendorHyperV          Vendor = "hyperv"
	VendorBhyve           Vendor = "bhyve"
	VendorACRN            Vendor = "acrn"
	VendorQNX             Vendor = "qnx"
	VendorSRE             Vendor = "sre"
	VendorNVMM            Vendor = "nvmm"
	VendorApple           Vendor = "apple"
	VendorParallels       Vendor = "parallels"
	VendorBochs           Vendor = "bochs"
	VendorCloudHypervisor Vendor = "cloud-hypervisor"
	VendorFirecracker     Vendor = "firecracker"
	VendorCrosvm          Vendor = "crosvm"
	VendorOpenStack       Vendor = "openstack" // also a cloud
	VendorKubeVirt        Vendor = "kubevirt"
	VendorUML             Vendor = "uml" // User-Mode Linux
	VendorVMM             Vendor = "vmm" // OpenBSD's vmm
)

// The containers' words (Report.Containers).
const (
	VendorDocker           Vendor = "docker"
	VendorPodman           Vendor = "podman"
	VendorLXC              Vendor = "lxc"
	VendorSystemdNspawn    Vendor = "systemd-nspawn"
	VendorOpenVZ           Vendor = "openvz"
	VendorKubernetes       Vendor = "kubernetes"
	VendorWSL              Vendor = "wsl" // WSL 2 here; WSL 1 as a compatibility layer
	VendorFlatpak          Vendor = "flatpak"
	VendorApptainer        Vendor = "apptainer"
	VendorGVisor           Vendor = "gvisor"
	VendorWindowsContainer Vendor = "windows-container"
	VendorWindowsSandbox   Vendor = "windows-sandbox"
	VendorContainerOther   Vendor = "container-other"
)

// The compatibility layers' words (Report.CompatibilityLayers), besides
// VendorWSL.
const (
	VendorRosetta      Vendor = "rosetta"
	VendorWine         Vendor = "wine"
	VendorX64Emulation Vendor = "x64-emulation"
	VendorFEX          Vendor = "fex"
)

// The technologies that keep a guest's memory from its host (the vendors of
// confidential findings; Report.Confidential), strongest first.
const (
	VendorTDX    Vendor = "tdx"     // Intel TDX
	VendorSEVSNP Vendor = "sev-snp" // AMD SEV-SNP
	VendorSEVES  Vendor = "sev-es"  // AMD SEV-ES
	VendorSEV    Vendor = "sev"     // AMD SEV
	VendorCCA    Vendor = "cca"     // Arm CCA realms
)

// The clouds' words (Report.CloudProviders), besides VendorOpenStack.
const (
	VendorAWS     Vendor = "aws"
	VendorGCP     Vendor = "gcp"
	VendorAlibaba Vendor = "alibaba"
	VendorAzure   Vendor = "azure"
)

// Each vocabulary in the library's order, which is the schema's and
// oxa-detect --list's.
var (
	likelihoods = []Likelihood{LikelihoodVeryLikely, LikelihoodLikely, LikelihoodPossible,
		LikelihoodNotDetected, LikelihoodUnknown}
	sources = []Source{SourceCPU, SourceSystem, SourceFirmware, SourceDevices, SourceTiming,
		SourceContainer, SourceCompatibility, SourceConfidential}
	categories = []Category{CategoryGuest, CategoryHost, CategoryCloud, CategoryDiagnostic,
		CategoryContainer, CategoryCompatibility, CategoryConfidential}
	statuses          = []Status{StatusOK, StatusUnavailable, StatusError}
	hypervisorVendors = []Vendor{VendorKVM, VendorQEMU, VendorVMware, VendorVirtualBox, VendorXen,
		VendorHyperV, VendorBhyve, VendorACRN, VendorQNX, VendorSRE, VendorNVMM, VendorApple,
		VendorParallels, VendorBochs, VendorCloudHypervisor, VendorFirecracker, VendorCrosvm,
		VendorOpenStack, VendorKubeVirt, VendorUML, VendorVMM}
	containerVendors = []Vendor{VendorDocker, VendorPodman, VendorLXC, VendorSystemdNspawn,
		VendorOpenVZ, VendorKubernetes, VendorWSL, VendorFlatpak, VendorApptainer, VendorGVisor,
		VendorWindowsContainer, VendorWindowsSandbox, VendorContainerOther}
	compatibilityLayerVendors = []Vendor{VendorWSL, VendorRosetta, VendorWine, VendorX64Emulation, VendorFEX}
	cloudVendors              = []Vendor{VendorAWS, VendorGCP, VendorAlibaba, VendorAzure, VendorOpenStack}
	confidentialTechnologies  = []Vendor{VendorTDX, VendorSEVSNP, VendorSEVES, VendorSEV, VendorCCA}
)

// Likelihoods returns the likelihood words, strongest first.
func Likelihoods() []Likelihood { return append([]Likelihood(nil), likelihoods...) }

// Sources returns the probes' words in the order of a run.
func Sources() []Source { return append([]Source(nil), sources...) }

// Categories returns the findings' categories.
func Categories() []Category { return append([]Category(nil), categories...) }

// Statuses returns the probes' outcomes.
func Statuses() []Status { return append([]Status(nil), statuses...) }

// HypervisorVendors returns the words of Hypervisors and HostHypervisors.
func HypervisorVendors() []Vendor { return append([]Vendor(nil), hypervisorVendors...) }

// ContainerVendors returns the words of Containers.
func ContainerVendors() []Vendor { return append([]Vendor(nil), containerVendors...) }

// CompatibilityLayerVendors returns the words of CompatibilityLayers.
func CompatibilityLayerVendors() []Vendor {
	return append([]Vendor(nil), compatibilityLayerVendors...)
}

// CloudVendors returns the words of CloudProviders.
func CloudVendors() []Vendor { return append([]Vendor(nil), cloudVendors...) }

// ConfidentialTechnologies returns the words of Confidential, strongest first.
func ConfidentialTechnologies() []Vendor { return append([]Vendor(nil), confidentialTechnologies...) }

func contains[W comparable](words []W, word W) bool {
	for _, w := range words {
		if w == word {
			return true
		}
	}
	return false
}

// IsKnown reports whether l is one of this package's likelihood words, not
// one a newer library added.
func (l Likelihood) IsKnown() bool { return contains(likelihoods, l) }

// IsKnown reports whether s is one of this package's probe words.
func (s Source) IsKnown() bool { return contains(sources, s) }

// IsKnown reports whether c is one of this package's category words.
func (c Category) IsKnown() bool { return contains(categories, c) }

// IsKnown reports whether s is one of this package's status words.
func (s Status) IsKnown() bool { return contains(statuses, s) }

// IsKnown reports whether v is one of this package's vendor words, of any
// list, or VendorUnknown.
func (v Vendor) IsKnown() bool {
	return v == VendorUnknown || contains(hypervisorVendors, v) || contains(containerVendors, v) ||
		contains(compatibilityLayerVendors, v) || contains(cloudVendors, v) || contains(confidentialTechnologies, v)
}

// Strength places l in the order of strength, weakest first:
// LikelihoodUnknown 0 < LikelihoodNotDetected 1 < LikelihoodPossible 2 <
// LikelihoodLikely 3 < LikelihoodVeryLikely 4 (both lowest have score 0;
// "unknown" says less). ok is false for a word a newer library added, which
// has no place in that order.
func (l Likelihood) Strength() (strength int, ok bool) {
	for i, word := range likelihoods {
		if word == l {
			return len(likelihoods) - 1 - i, true
		}
	}
	return 0, false
}

// AtLeast reports whether l is as strong as other or stronger; false when
// either is a word this package cannot order.
func (l Likelihood) AtLeast(other Likelihood) bool {
	mine, ok := l.Strength()
	theirs, theirsOK := other.Strength()
	return ok && theirsOK && mine >= theirs
}

func (l Likelihood) String() string { return string(l) }
func (s Source) String() string     { return string(s) }
func (c Category) String() string   { return string(c) }
func (s Status) String() string     { return string(s) }
func (v Vendor) String() string     { return string(v) }
