// SPDX-License-Identifier: MIT
// Declarations of the package oxa, written by hand. The word unions below
// are held to lib/vocabulary.js and doc/report.schema.json by
// test/vocabulary.test.js: a word added on one side alone fails there.

/** A word a later library adds: read and kept as it stands. */
export type NewerWord = string & {};

export type LikelihoodWord = "very_likely" | "likely" | "possible" | "not_detected" | "unknown";
export type Source =
  | "cpu"
  | "system"
  | "firmware"
  | "devices"
  | "timing"
  | "container"
  | "compatibility"
  | "confidential";
export type Category = "guest" | "host" | "cloud" | "diagnostic" | "container" | "compatibility" | "confidential";
/** What keeps a guest's memory from its host, strongest first. */
export type ConfidentialTechnology = "tdx" | "sev-snp" | "sev-es" | "sev" | "cca";
export type Status = "ok" | "unavailable" | "error";

export type Hypervisor =
  | "kvm"
  | "qemu"
  | "vmware"
  | "virtualbox"
  | "xen"
  | "hyperv"
  | "bhyve"
  | "acrn"
  | "qnx"
  | "sre"
  | "nvmm"
  | "apple"
  | "parallels"
  | "bochs"
  | "cloud-hypervisor"
  | "firecracker"
  | "crosvm"
  | "openstack"
  | "kubevirt"
  | "uml"
  | "vmm";
export type Container =
  | "docker"
  | "podman"
  | "lxc"
  | "systemd-nspawn"
  | "openvz"
  | "kubernetes"
  | "wsl"
  | "flatpak"
  | "apptainer"
  | "gvisor"
  | "windows-container"
  | "windows-sandbox"
  | "container-other";
export type CompatibilityLayer = "wsl" | "rosetta" | "wine" | "x64-emulation" | "fex";
export type CloudProvider = "aws" | "gcp" | "alibaba" | "azure" | "openstack";

/** The report's vendor lists and the words each may hold. */
export interface VendorWords {
  hypervisors: Hypervisor;
  containers: Container;
  compatibility_layers: CompatibilityLayer;
  host_hypervisors: Hypervisor;
  cloud_providers: CloudProvider;
}

/**
 * The verdict in words; it follows the score. One instance per word, so
 * `===` compares them; `<`, `>=` and the others compare strengths:
 * UNKNOWN < NOT_DETECTED < POSSIBLE < LIKELY < VERY_LIKELY. As text
 * (template literals, String(), JSON) it is its word. A word a newer library
 * adds has no strength: ordering it throws a TypeError.
 */
export class Likelihood {
  private constructor();
  static readonly VERY_LIKELY: Likelihood;
  static readonly LIKELY: Likelihood;
  static readonly POSSIBLE: Likelihood;
  static readonly NOT_DETECTED: Likelihood;
  static readonly UNKNOWN: Likelihood;
  /** The likelihood of a word, known or not; always the same instance. */
  static of(word: LikelihoodWord | NewerWord): Likelihood;
  /** For Array.prototype.sort: weakest first. */
  static compare(a: Likelihood, b: Likelihood): number;
  readonly word: LikelihoodWord | NewerWord;
  /** 0 (unknown) to 4 (very_likely); null for a word this package does not know. */
  readonly strength: number | null;
  readonly isKnown: boolean;
  valueOf(): number;
  toString(): string;
  toJSON(): string;
}

/** A JSON value of a member a newer library adds. */
export type JsonValue = null | boolean | number | string | readonly JsonValue[] | { readonly [name: string]: JsonValue };

/** Members a newer library adds, by name. */
export type Extra = { readonly [name: string]: JsonValue };

/** One finding. */
export class Evidence {
  private constructor();
  /** The probe that made it. */
  readonly source: Source | NewerWord;
  /** What kind of thing it names; only "guest" findings weigh. */
  readonly category: Category | NewerWord;
  /** The vendor it names; "unknown" when it names none. */
  readonly vendor: string;
  /** How strongly it points at a virtual machine. */
  readonly weight: number;
  /** Its particulars, at most 160 bytes (one character per byte). */
  readonly detail: string;
  readonly extra: Extra;
  toJSON(): { [name: string]: JsonValue };
}

/** The outcome of one probe. */
export class Probe {
  private constructor();
  readonly source: Source | NewerWord;
  readonly status: Status | NewerWord;
  readonly extra: Extra;
  toJSON(): { [name: string]: JsonValue };
}

/** One detection: the verdict, the vendors named, and every finding and
 * probe outcome behind it. Every text is one character per byte. */
export class Report {
  private constructor();
  /** Always 1 (member "schema_version"). */
  readonly schemaVersion: 1;
  /** The library's version, "MAJOR.MINOR.PATCH". */
  readonly moduleVersion: string;
  /** 0-99, the strength of the verdict (member "vm_score"). */
  readonly score: number;
  /** The verdict in words (member "vm_likelihood"). */
  readonly likelihood: Likelihood;
  readonly hypervisors: readonly (Hypervisor | NewerWord)[];
  readonly containers: readonly (Container | NewerWord)[];
  readonly compatibilityLayers: readonly (CompatibilityLayer | NewerWord)[];
  readonly hostHypervisors: readonly (Hypervisor | NewerWord)[];
  readonly cloudProviders: readonly (CloudProvider | NewerWord)[];
  readonly evidence: readonly Evidence[];
  readonly probes: readonly Probe[];
  /** Whole microseconds the probes took. */
  readonly durationUs: number;
  readonly extra: Extra;
  /** "likely" or "very_likely": the answer of `oxa-detect --quiet`. */
  readonly isVirtualMachine: boolean;
  /** The machine's own hypervisor: the first of `hypervisors` that is not
   * another's disguise (Hyper-V's interface offered by KVM, Xen, ...); null
   * when none is named. */
  readonly machineHypervisor: Hypervisor | NewerWord | null;
  /** The machine in one word, as `oxa-detect --brief` prints it. */
  readonly machine: Hypervisor | NewerWord | 'vm-other' | 'none';
  /** The technology that keeps the guest's memory from its host, as
   * `oxa-detect --cvm` names it; null where none is named. */
  readonly confidential: ConfidentialTechnology | null;
  /** Reads a document, members in any order; throws ReportError, naming the
   * member, for one that is no report. */
  static fromJson(text: string | Uint8Array): Report;
  /** Reads a report already parsed (JSON.parse); as fromJson. */
  static fromObject(value: unknown): Report;
  /** The report under its own member names, added members last. */
  toJSON(): { [name: string]: JsonValue };
  /** The report as the library writes it, byte for byte. */
  toJson(): string;
}

/** Report.fromJson. */
export function parseReport(text: string | Uint8Array): Report;

/** Runs one detection off the main thread. */
export function detect(): Promise<Report>;
/** Runs one detection on the calling thread. */
export function detectSync(): Report;
/** The document as the library wrote it, from a detection off the main thread. */
export function detectJson(): Promise<string>;
export function detectJsonSync(): string;
/** The library's version, "MAJOR.MINOR.PATCH". */
export function version(): string;

/** The report's words, weakest likelihood first; each vendor list in report
 * order with the words the library may put in it. */
export const vocabulary: {
  readonly likelihoods: readonly LikelihoodWord[];
  readonly sources: readonly Source[];
  readonly categories: readonly Category[];
  readonly statuses: readonly Status[];
  readonly vendors: { readonly [List in keyof VendorWords]: readonly VendorWords[List][] };
};

/** Anything this package throws about the library or its report. */
export class OxaError extends Error {}
/** liboxa, or the package's addon, could not be loaded. */
export class LibraryError extends OxaError {}
/** oxa_detect_json gave no document. */
export class DetectionError extends OxaError {
  /** Its status: 2 out of memory, 3 internal failure (0: success without a document). */
  readonly status: number;
}
/** A document that is no report. */
export class ReportError extends OxaError {
  /** The member at fault ("evidence[2].weight"); null for the document's own fault. */
  readonly member: string | null;
}
